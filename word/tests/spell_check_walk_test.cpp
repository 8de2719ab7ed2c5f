// The spelling check of a dialog over a word text: the words it stops at, their suggestions and
// replacement, and what Change, Change All, Skip, Ignore All and Learn do to the text and the
// walk.
#include "components/kernel/traversal.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/kernel_fixture.h"
#include "text/engine/text_block_list.h"
#include "text/linguistics/ling_service.h"
#include "text/linguistics/personal_dict.h"
#include "text/search/spell_check_handler.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"
#include "word/testing/spelling_language.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using le_test::Entry;
using le_test::TDictionary;
using le_test::TTempFolder;
using word_testing::TStyledTextPlace;

// Start hands this to AddDictionary beside the text's own language, so the number the engine uses
// and the language stored in the text stay two separate values.
constexpr uint16_t kEngineEnglish = 16;

// A view of the fake dialog: it keeps the text and the default state it is given.
class TFakeView final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    // Only the two tags below are recorded. Any other tag, or a null value, leaves the view as it
    // was, and the result is 0 in each case.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        if (tag == 0x7D01A && value) {
            // The acquired string is held in a TempRef, which releases it at the end of the block.
            // A value without a string is recorded as empty text, not skipped.
            TempRef<CStr> text(value->AcquireStr());
            shown = text ? text->ToUTF16() : std::u16string();
        }
        if (tag == 0x19181A && value) isDefault = value->GetBoolean();
        return 0;
    }
    std::u16string shown;
    bool isDefault = false;
};

TClass TFakeView::sClass(ClassId(0xF37D1), kCObjectClassTag, 0, &TFakeView::RegisterClass);

// Stands in for the dialog the handler talks to. It owns one reference to each of its three views
// and hands them out by tag, so a test can read back what the handler showed and which button it
// made the default.
class TFakeDialogHost final : public ISpellDialogHost {
public:
    TFakeDialogHost() {
        for (const uint32_t tag : {kSpellStatusView, kMsgSpellSkip, kMsgSpellChange})
            views[tag] = new TFakeView;
    }
    ~TFakeDialogHost() {
        for (auto& [tag, view] : views)
            view->Release();
    }
    // A copy would hold the same view pointers and release them a second time in its destructor.
    TFakeDialogHost(const TFakeDialogHost&) = delete;
    TFakeDialogHost& operator=(const TFakeDialogHost&) = delete;
    // Looks the tag up with find, not with the index operator, so asking for an unknown view
    // answers null and adds no entry to the map.
    CObject* FindView(CObject*, uint32_t tag) override {
        const auto found = views.find(tag);
        return found == views.end() ? nullptr : found->second;
    }
    bool TakeReplacementField(CObject*, CSpellCheckHandler*) override { return takes; }
    // Pass only one of the three tags made in the constructor: the index operator adds a null
    // entry for any other, and the destructor calls Release on every entry.
    TFakeView* View(uint32_t tag) { return views[tag]; }
    std::map<uint32_t, TFakeView*> views;
    // The answer TakeReplacementField gives. A test sets it to false to play a dialog whose
    // replacement field cannot be taken over.
    bool takes = true;
};

// SetUp makes the text, the dialog object and the host; the service and the handler come only with
// Start, which a test calls first when it needs a running check. Both stay null in a test that
// doesn't.
class SpellCheckWalkTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        // The host is a member of the fixture, so the one installed before is kept and put back in
        // TearDown; otherwise a pointer to a destroyed host would stay installed for later tests.
        before = SetSpellDialogHost(&host);
        // Any object will do as the dialog here: the fake host ignores the dialog argument and
        // finds its views by tag alone.
        dialog = CStr::Create("dialog");
    }
    void TearDown() override {
        // The handler was built on the dialog and the service, so it is released before both of
        // them.
        if (handler) handler->Release();
        dialog->Release();
        SetSpellDialogHost(before);
        delete service;
        delete place;
        // A changed word queues layout work: no reflow thread outlives the test.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // The text, checked against a dictionary of the words for the text's own language.
    void Start(const std::u16string& chars, std::vector<std::string> words) {
        // The whole body is replaced, so the characters given start at position 0 and the tests
        // can count positions from there.
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        TDictionary d;
        for (const std::string& w : words)
            d.entries.push_back(Entry(w));
        // Present in every dictionary made here. It gives the lower-case "london" of two tests a
        // suggestion, while "teh" gets none.
        d.entries.push_back(Entry("London", 1));
        d.Write(folder.path + "words.dict");
        service = new CLingService;
        service->AddDictionary(word_testing::SpellingLanguageOf(text), kEngineEnglish, 0x80,
                               folder.path + "words.dict", "");
        handler = new CSpellCheckHandler(dialog, service);
        // The scope names the whole text. The Skip that follows has no word to pass yet: it starts
        // the walk and moves to the first unknown word, so a test has a word shown as soon as
        // Start returns.
        TToken scope;
        scope.SetToken(text, nullptr);
        handler->SetScope(&scope, true);
        handler->SpellAction(kMsgSpellSkip, false);
    }
    // Gives the characters of the whole store, which go on after the words put in by Start. That
    // is why the tests compare a prefix of known length.
    std::u16string Text() { return text->TextBlocks()->Text(); }
    // Sets a handler property the way a dialog field would. The TempRef keeps the string alive
    // until SetProperty has returned.
    void SetString(uint32_t tag, const char16_t* chars) {
        TValue value;
        TempRef<CStr> s(CStr::Create(CStr(chars)));
        value.Set(s.Get(), kTypeCStr);
        handler->SetProperty(tag, &value, nullptr);
    }
    std::u16string Word() { return handler->Word().ToUTF16(); }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    TFakeDialogHost host;
    ISpellDialogHost* before = nullptr;
    CObject* dialog = nullptr;
    TTempFolder folder;
    CLingService* service = nullptr;
    CSpellCheckHandler* handler = nullptr;
};

TEST_F(SpellCheckWalkTest, StopsAtEachUnknownWordAndChangesIt) {
    // The unknown word stands at 0 and again at 15, so the test can change the first and skip the
    // second. The text is 22 characters long, the length compared below.
    Start(u"teh dog sat on teh mat", {"the", "dog", "sat", "on", "mat"});
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"teh");
    EXPECT_EQ(handler->Result(), kSpellUnknownNoSuggestions);
    // Without suggestions the word itself is proposed.
    EXPECT_EQ(handler->Replacement().ToUTF16(), u"teh");
    EXPECT_FALSE(handler->HasSuggestions());
    EXPECT_TRUE(host.View(kMsgSpellChange)->isDefault);
    EXPECT_FALSE(host.View(kMsgSpellSkip)->isDefault);
    // A typed replacement is checked at once.
    SetString(kPropSpellReplacement, u"the");
    EXPECT_EQ(handler->Result(), 0);
    // Change replaces the occurrence shown and walks on. The typed replacement is not remembered
    // for later ones, so the walk stops again at the "teh" at 15.
    handler->SpellAction(kMsgSpellChange, false);
    EXPECT_EQ(Text().substr(0, 22), u"the dog sat on teh mat");
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"teh");
    // Skip leaves the word; the walk ends with no word and empty fields.
    handler->SpellAction(kMsgSpellSkip, false);
    EXPECT_FALSE(handler->HasWord());
    EXPECT_TRUE(handler->Word().ToUTF16().empty());
    EXPECT_TRUE(handler->Replacement().ToUTF16().empty());
    EXPECT_EQ(handler->Suggestions()->Count(), 0);
    EXPECT_TRUE(host.View(kMsgSpellSkip)->isDefault);
    EXPECT_EQ(Text().substr(0, 22), u"the dog sat on teh mat");
}

TEST_F(SpellCheckWalkTest, ChangeAllReplacesLaterOccurrencesWithoutStopping) {
    // The word stands at 0, 8 and 16. The action replaces the first and the walk replaces the
    // other two as it meets them; nothing else is unknown, so this one action ends the check.
    Start(u"teh cat teh dog teh", {"the", "cat", "dog"});
    ASSERT_TRUE(handler->HasWord());
    SetString(kPropSpellReplacement, u"the");
    handler->SpellAction(kMsgSpellChangeAll, false);
    EXPECT_EQ(Text().substr(0, 19), u"the cat the dog the");
    EXPECT_FALSE(handler->HasWord());
}

TEST_F(SpellCheckWalkTest, ChangeAllWithTheWordItselfDoesNothingAndStays) {
    Start(u"teh cat teh", {"the", "cat"});
    ASSERT_TRUE(handler->HasWord());
    // Nothing was typed, and without suggestions the proposed replacement is "teh" itself.
    // Replacing a word by itself is refused with result 0, and the walk does not move on.
    EXPECT_EQ(handler->SpellAction(kMsgSpellChangeAll, false), 0);
    EXPECT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"teh");
    EXPECT_EQ(Text().substr(0, 11), u"teh cat teh");
}

TEST_F(SpellCheckWalkTest, IgnoreAllPassesTheWordForTheRestOfTheRun) {
    // Both "zork", at 0 and 9, and "cat", at 14, are missing from the dictionary. Stopping at
    // "cat" next proves that the second "zork" was passed.
    Start(u"zork dog zork cat", {"dog"});
    ASSERT_EQ(Word(), u"zork");
    handler->SpellAction(kMsgSpellIgnoreAll, false);
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"cat");
    char word[] = "zork";
    // Asks the service directly, without the handler: the ignored word is now accepted there, not
    // merely skipped by this walk.
    EXPECT_EQ(service->Verify(word, 4, word_testing::SpellingLanguageOf(text), false), 0);
}

TEST_F(SpellCheckWalkTest, LearnAddsTheWordToTheSelectedDictionaryAndTheNextCheckAcceptsIt) {
    Start(u"zork dog zork cat", {"dog"});
    ASSERT_EQ(Word(), u"zork");
    const std::string path = folder.path + "mine.vpd";
    CPersonalDict* mine = service->CreatePersDict(path);
    // Learn writes to the selected dictionary, so the test first makes sure that creating one also
    // selects it.
    ASSERT_EQ(service->SelectedDict(), mine);
    handler->SpellAction(kMsgSpellLearn, false);
    // The walk goes on past the word's later occurrence.
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"cat");
    mine->LoadWordList();
    // One entry, although the word occurs twice in the text: the second occurrence was accepted,
    // not learned again.
    EXPECT_EQ(mine->Words(), std::vector<std::string>{"zork+"});
    // A check from the start stops at the other word only.
    TToken scope;
    scope.SetToken(text, nullptr);
    // Setting the scope again puts the walk back to the start, so the Skip below passes both
    // places of "zork" once more before it reaches "cat".
    handler->SetScope(&scope, true);
    handler->SpellAction(kMsgSpellSkip, false);
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"cat");
    // The word is in the file once the dictionary is saved.
    mine->Save();
    std::ifstream in(path);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("zork"), std::string::npos);
}

TEST_F(SpellCheckWalkTest, LearnIntoAReadOnlyDictionaryIsRefusedBeforeAnythingChanges) {
    Start(u"zork dog", {"dog"});
    ASSERT_EQ(Word(), u"zork");
    le_test::TCompiledUserDictionary compiled;
    le_test::TUserEntry entry;
    // The dictionary starts with exactly one word, so a count of 1 at the end shows that nothing
    // was added.
    entry.word = "alpha";
    compiled.entries.push_back(entry);
    compiled.Write(folder.path + "shared.vps");
    CPersonalDict* shared = service->OpenPersDict(folder.path + "shared.vps");
    ASSERT_TRUE(shared->ReadOnly());
    try {
        handler->SpellAction(kMsgSpellLearn, false);
        ADD_FAILURE() << "a read-only dictionary learned a word";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusSpellReadOnlyDictionary);
        // Exceptions are thrown as pointers to counted objects, so the code that catches one has
        // to release it.
        e->Release();
    }
    // The refusal leaves the walk where it was: the same word is still shown and can be handled in
    // another way.
    EXPECT_EQ(Word(), u"zork");
    EXPECT_EQ(shared->CountWords(), 1);
}

TEST_F(SpellCheckWalkTest, SuggestionsAndTheKeepEntry) {
    Start(u"in london. The dog", {"in", "the", "dog"});
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(handler->Result(), LE_ACCEPT_CORRECTED);
    ASSERT_TRUE(handler->HasSuggestions());
    // The keep entry first, then the service's alternatives; the first of them is proposed.
    TempRef<CStr> second(handler->Suggestions()->GetAt(2, nullptr));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ToUTF16(), u"London");
    EXPECT_EQ(handler->Replacement().ToUTF16(), u"London");
    // Choosing the keep entry makes the word itself the replacement and checks it.
    TempRef<CStr> keep(handler->Suggestions()->GetAt(1, nullptr));
    ASSERT_TRUE(keep);
    SetString(kPropSpellChosen, keep->ToUTF16().c_str());
    EXPECT_EQ(handler->Replacement().ToUTF16(), Word());
    // Choosing a suggestion takes it without a check.
    SetString(kPropSpellChosen, u"London");
    EXPECT_EQ(handler->Replacement().ToUTF16(), u"London");
    // The change keeps what the engine split off the word (the full stop).
    handler->SpellAction(kMsgSpellChange, false);
    EXPECT_EQ(Text().substr(0, 18), u"in London. The dog");
}

TEST_F(SpellCheckWalkTest, KeepingTheWordAtAParagraphEndChangesNothing) {
    // The engine's word takes in the full stop at 9, and the paragraph's end at 10 follows it
    // directly. Putting the word back must lose neither, which the 18 characters compared at the
    // end show.
    Start(u"in london.\rThe dog", {"in", "the", "dog"});
    ASSERT_TRUE(handler->HasWord());
    // The status names the word without the paragraph's end.
    const std::u16string status = host.View(kSpellStatusView)->shown;
    EXPECT_NE(status.find(u"london."), std::u16string::npos);
    EXPECT_EQ(status.find(u'\r'), std::u16string::npos);
    TempRef<CStr> keep(handler->Suggestions()->GetAt(1, nullptr));
    ASSERT_TRUE(keep);
    SetString(kPropSpellChosen, keep->ToUTF16().c_str());
    handler->SpellAction(kMsgSpellChange, false);
    EXPECT_EQ(Text().substr(0, 18), u"in london.\rThe dog");
}

TEST_F(SpellCheckWalkTest, AReplacementTheDialogCannotGiveChangesNothing) {
    Start(u"teh dog teh", {"the", "dog"});
    // The handler asks the host for the replacement field before a change. With this answer the
    // typed "the" is not written, although it is a known word.
    host.takes = false;
    SetString(kPropSpellReplacement, u"the");
    handler->SpellAction(kMsgSpellChange, false);
    EXPECT_EQ(Text().substr(0, 11), u"teh dog teh");
    // The check goes on all the same.
    EXPECT_TRUE(handler->HasWord());
}

TEST_F(SpellCheckWalkTest, MovingTheSelectionAwayClearsTheWordShown) {
    Start(u"teh dog teh", {"the", "dog"});
    ASSERT_TRUE(handler->HasWord());
    host.View(kSpellStatusView)->shown.clear();
    handler->ChangedNotification(nullptr, nullptr, 0);
    EXPECT_FALSE(handler->HasWord());
    EXPECT_EQ(handler->Result(), 0);
    EXPECT_TRUE(host.View(kMsgSpellSkip)->isDefault);
    // The check starts again from the beginning with the next Skip.
    handler->SpellAction(kMsgSpellSkip, false);
    ASSERT_TRUE(handler->HasWord());
    EXPECT_EQ(Word(), u"teh");
}

TEST_F(SpellCheckWalkTest, ACallWithoutWordOrLanguageChangesNothing) {
    Start(u"teh dog", {"the", "dog"});
    ASSERT_TRUE(handler->HasWord());
    const int32_t result = handler->Result();
    const uint8_t word[] = "qwx";
    // Each case breaks one condition and keeps the others valid: no text, length 0, a negative
    // length, language 0. A failure therefore points at a single check.
    struct TCase {
        const uint8_t* text;
        int32_t length;
        uint16_t language;
    };
    for (const TCase& c : {TCase{nullptr, 3, 0x8007}, TCase{word, 0, 0x8007},
                           TCase{word, -1, 0x8007}, TCase{word, 3, 0}}) {
        EXPECT_EQ(handler->DoSpellAction(c.text, c.length, c.language), kSpellNoWord);
        EXPECT_TRUE(handler->HasWord());
        EXPECT_EQ(Word(), u"teh");
        EXPECT_EQ(handler->Result(), result);
    }
}

// Start is not called, so the fixture's handler stays null; the handlers here are made only to see
// their constructor throw.
TEST_F(SpellCheckWalkTest, ACheckNeedsItsDialogAndTheService) {
    CLingService own;
    for (const auto& [d, s] : {std::pair<CObject*, CLingService*>{nullptr, &own},
                               std::pair<CObject*, CLingService*>{dialog, nullptr}}) {
        int32_t status = 0;
        try {
            TempRef<CSpellCheckHandler> made(new CSpellCheckHandler(d, s));
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            // An exception of another class gives 0, as does a constructor that returns normally,
            // so either one fails the comparison below.
            status = error ? error->ErrorCode() : 0;
            e->Release();
        }
        EXPECT_EQ(status, kStatusSpellNoDialog);
    }
}

} // namespace
