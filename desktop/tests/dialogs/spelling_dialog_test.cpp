// The spelling dialog's replacement field: what the user typed there replaces the word, in one
// undo step; a field left as it was shown gives the suggestion chosen in the list, and an
// emptied one changes nothing.
#include "desktop/dialogs/spelling_dialog.h"
#include "desktop/dialogs/word_finder_window.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/linguistics/ling_service.h"
#include "text/search/spell_check_handler.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"
#include "word/testing/spelling_language.h"
#include "word/testing/typing_place.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;

class SpellingDialogTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        typing = new word_testing::TTypingPlace(main);
        before = SetSpellDialogHost(SpellingDialogHost());
        dialog = CStr::Create("dialog");
    }
    void TearDown() override {
        // Cleared as they go: the cases of a test tear down and set up again in one run.
        if (handler) handler->Release();
        handler = nullptr;
        if (dialog) dialog->Release();
        dialog = nullptr;
        SetSpellDialogHost(before);
        before = nullptr;
        delete service;
        service = nullptr;
        delete typing;
        typing = nullptr;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        DispatchTest::TearDown();
    }
    // The text, checked against a dictionary with suggestions for the language of its words.
    void Start(const std::u16string& chars) {
        CWordContents* text = typing->Text();
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        const uint16_t language = word_testing::SpellingLanguageOf(typing->Text());
        TDictionary d;
        for (const char* w : {"cat", "sat", "the", "to"})
            d.entries.push_back(Entry(w));
        d.passes = TDictionary::SuggestionPasses();
        d.Write(folder.path + "words.dict");
        service = new CLingService;
        service->AddDictionary(language, 16, 0x80, folder.path + "words.dict", "");
        handler = new CSpellCheckHandler(dialog, service);
        TToken scope;
        scope.SetToken(typing->Text(), nullptr);
        handler->SetScope(&scope, true);
        handler->SpellAction(kMsgSpellSkip, false);
    }
    // One click on a button of the dialog, as the program's event makes it.
    void Click(uint32_t action, const std::u16string* typed) {
        main->OpenGroup(true);
        SpellDialogAction(handler, action, typed);
        main->CloseGroup(true);
    }

    word_testing::TTypingPlace* typing = nullptr;
    ISpellDialogHost* before = nullptr;
    CObject* dialog = nullptr;
    TTempFolder folder;
    CLingService* service = nullptr;
    CSpellCheckHandler* handler = nullptr;
};

TEST_F(SpellingDialogTest, TheTypedReplacementChangesTheWordInOneUndoStep) {
    struct TCase {
        uint32_t action;
        std::optional<std::u16string> typed;
        std::u16string after;
    };
    const TCase cases[] = {
        // Typed text wins over the suggestion the list proposed ("the").
        {kMsgSpellChange, u"ten", u"ten cat teh"},
        {kMsgSpellChange, u"tea pot", u"tea pot cat teh"},
        // Change All remembers the typed text for the word's later places.
        {kMsgSpellChangeAll, u"ten", u"ten cat ten"},
        // A field left as shown: the proposed replacement.
        {kMsgSpellChange, std::nullopt, u"the cat teh"},
        // An emptied field names no replacement: the word stays (with a beep).
        {kMsgSpellChange, u"", u"teh cat teh"},
        // Skip ignores the field.
        {kMsgSpellSkip, u"ten", u"teh cat teh"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(CStr(c.after.c_str()).ToUTF8());
        TearDown();
        SetUp();
        Start(u"teh cat teh");
        ASSERT_TRUE(handler->HasWord());
        ASSERT_EQ(handler->Word().ToUTF16(), u"teh");
        ASSERT_EQ(handler->Replacement().ToUTF16(), u"the");
        typing->undo->KillUndo();
        Click(c.action, c.typed ? &*c.typed : nullptr);
        EXPECT_EQ(typing->Chars(), c.after);
        if (c.after == u"teh cat teh") {
            EXPECT_TRUE(typing->undo->Undoers().empty());
            continue;
        }
        // The click is one step of the text's undo, which gives the text back whole.
        typing->undo->Undo();
        EXPECT_EQ(typing->Chars(), u"teh cat teh");
    }
}

// Find Words asks the program's service in its current language, with the typed text's spaces
// around it dropped; anagrams of fewer letters follow those of all of them.
TEST_F(SpellingDialogTest, TheWordFinderListsTheWordsOfTheCurrentLanguage) {
    Start(u"teh cat");
    using V = std::vector<std::u16string>;
    // Without the program's service there is nothing to ask.
    CLingService* program = InstallLingServer(nullptr);
    EXPECT_TRUE(FindWordsFor(u"c?t", false).empty());
    InstallLingServer(service);
    EXPECT_EQ(FindWordsFor(u"  c?t ", false), V{u"cat"});
    EXPECT_EQ(FindWordsFor(u"t*", false), (V{u"the", u"to"}));
    EXPECT_EQ(FindWordsFor(u"tas", true), V{u"sat"});
    EXPECT_EQ(FindWordsFor(u"eht", true), V{u"the"});
    // After the words of all the letters come those of three letters or more.
    EXPECT_EQ(FindWordsFor(u"tcas", true), (V{u"cat", u"sat"}));
    EXPECT_EQ(FindWordsFor(u"ehto", true), V{u"the"});
    EXPECT_TRUE(FindWordsFor(u"   ", false).empty());
    EXPECT_TRUE(FindWordsFor(u"zz?", false).empty());
    InstallLingServer(program);
}

} // namespace
