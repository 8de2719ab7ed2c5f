// The hyphenation handler over a word text: its messages, hyphenating the scope's texts through
// the linguistic service and its dictionaries, and removing the points again.
#include "components/kernel/traversal.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/tests/kernel_fixture.h"
#include "text/engine/text_block_list.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/ling_service.h"
#include "text/search/hyphenate_handler.h"
#include "text/tests/linguistics/engine/le_test_dictionary.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class HyphenateHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        le_test::TDictionary main;
        main.entries = {le_test::Entry("hyphenation")};
        main.Write(folder.path + "english.dict");
        le_test::THyphDictionary patterns;
        patterns.groups = {{"yp", {{"", 0}}}, {"na", {{"", 0}}}, {"at", {{"", 0}}}};
        patterns.Write(folder.path + "english.hyph");
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
        // Typed while the service knows no dictionary: no points yet.
        const std::u16string chars = u"some hyphenation here";
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        service = new CLingService;
        service->AddDictionary(0x8007, 16, 0x80, folder.path + "english.dict",
                               folder.path + "english.hyph");
        previous = InstallLingServer(service);
    }
    void TearDown() override {
        InstallLingServer(previous);
        delete service;
        delete place;
        EXPECT_EQ(le_open_session_count(), 0);
        KernelTest::TearDown();
    }
    // The positions that carry a hyphenation mark.
    std::vector<int32_t> Points() {
        std::vector<int32_t> points;
        TBlockCursor cursor(blocks, 0);
        for (int32_t p = 0; p < cursor.TextLength(); ++p)
            if (cursor.CharBits(p) & kMarkHyphenation) points.push_back(p);
        return points;
    }
    int32_t Send(CHyphenateHandler* handler, uint32_t tag) {
        TMessage message(tag, nullptr);
        return handler->HandleMessage(&message);
    }
    le_test::TTempFolder folder;
    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CLingService* service = nullptr;
    CLingService* previous = nullptr;
};

TEST_F(HyphenateHandlerTest, MessagesAndTheirQueries) {
    TSafeObjPtr handler(new CHyphenateHandler(nullptr));
    auto* h = static_cast<CHyphenateHandler*>(handler.Get());
    EXPECT_EQ(Send(h, kMsgHyphenate | kMsgQueryBit), 0);
    EXPECT_EQ(Send(h, kMsgRemoveHyphenation | kMsgQueryBit), 0);
    EXPECT_EQ(Send(h, 0x014A3034), kStatusBadParameter);
    // Without a scope nothing is walked and the handler stays reset.
    EXPECT_EQ(Send(h, kMsgRemoveHyphenation), 0);
    TToken position;
    EXPECT_FALSE(h->CurrentPos(&position));
}

TEST_F(HyphenateHandlerTest, TheDialogMakesItByItsClassAndItHoldsTheDialogAsAZombie) {
    // Any object can stand for the dialog.
    TSafeObjPtr dialog(new CHyphenateHandler(nullptr));
    TValue dialogValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(dialog.Get()));
    TMessage make(kCHyphenateHandlerClassTag, nullptr, 0, 1, 0x0148204A, kEncodeCopy, &dialogValue);
    CObject* made = gConstructorList->Construct(&make);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(CObject::IsA(made, kCHyphenateHandlerClassTag));
    EXPECT_TRUE(CObject::IsA(made, kCTraversalClassTag));
    EXPECT_EQ(static_cast<CHyphenateHandler*>(made)->Dialog(), dialog.Get());
    EXPECT_EQ(dialog->ZombieCount(), 1);
    made->Release();
    EXPECT_EQ(dialog->ZombieCount(), 0);
}

TEST_F(HyphenateHandlerTest, HyphenatesAndClearsTheTextsOfItsScope) {
    TSafeObjPtr handler(new CHyphenateHandler(nullptr));
    auto* h = static_cast<CHyphenateHandler*>(handler.Get());
    const TToken scope(text, nullptr);
    h->SetScope(&scope, true);
    // Removing points from a text that has none changes nothing.
    EXPECT_EQ(Send(h, kMsgRemoveHyphenation), 0);
    EXPECT_TRUE(Points().empty());
    // "hyphenation" starts at 5: hy-phen-a-tion.
    const std::vector<int32_t> expected = {5 + 2, 5 + 6, 5 + 7};
    EXPECT_EQ(Send(h, kMsgHyphenate), 0);
    EXPECT_EQ(Points(), expected);
    TToken position;
    EXPECT_FALSE(h->CurrentPos(&position));
    // Twice gives the same points as once.
    EXPECT_EQ(Send(h, kMsgHyphenate), 0);
    EXPECT_EQ(Points(), expected);
    EXPECT_EQ(Send(h, kMsgRemoveHyphenation), 0);
    EXPECT_TRUE(Points().empty());
}

// Text put in is hyphenated as it comes, unless the caller keeps the characters' own marks (a
// copy, a paste that keeps optional hyphens).
TEST_F(HyphenateHandlerTest, ReplacingHyphenatesTheNewWordsUnlessTheCallerKeepsTheirMarks) {
    const std::u16string word = u"hyphenation ";
    // "hyphenation" put in at 0: hy-phen-a-tion.
    const std::vector<int32_t> hyphenated = {2, 6, 7};
    for (const uint16_t flags : {uint16_t(0), kReplaceQuietWordCheck}) {
        const int32_t at = blocks->NewTPAt(0, 0);
        const TTextRange point{at, at, 0};
        text->ReplaceText(&point, nullptr, word.data(), static_cast<int32_t>(word.size()), flags);
        blocks->FreeTP(at);
        std::vector<int32_t> inWord;
        for (int32_t p : Points())
            if (p < static_cast<int32_t>(word.size())) inWord.push_back(p);
        EXPECT_EQ(inWord, flags ? std::vector<int32_t>() : hyphenated) << "flags " << flags;
        const int32_t from = blocks->NewTPAt(0, 0);
        const int32_t to = blocks->NewTPAt(static_cast<int32_t>(word.size()), 0);
        const TTextRange inserted{from, to, 0};
        text->ReplaceText(&inserted, nullptr, nullptr, 0, 0);
        blocks->FreeTP(from);
        blocks->FreeTP(to);
    }
}

} // namespace
