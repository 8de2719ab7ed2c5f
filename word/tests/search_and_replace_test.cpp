// Search and replace over a word text as the application's search object runs it: finding from
// the start, a miss, replacing one match and all of them, and the options that reset the walk.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "text/engine/text_block_list.h"
#include "text/search/search_and_replace.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/testing/styled_text_place.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using word_testing::TStyledTextPlace;

class SearchAndReplaceTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        saR = new CSaR(nullptr);
        TToken whole(text, nullptr);
        saR->SetScope(&whole, true);
    }
    void TearDown() override {
        saR->Release();
        delete place;
        KernelTest::TearDown();
    }
    void Type(const std::u16string& chars) {
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    std::u16string Text() {
        CTextBlockList* blocks = text->TextBlocks();
        const TTextRange body = text->BodyRange();
        const int32_t from = blocks->PosOfTP(body.start), to = blocks->PosOfTP(body.end);
        std::u16string out(static_cast<size_t>(to - from), u'\0');
        TBlockCursor cursor(blocks, from);
        const int32_t got = cursor.ProcessRange(out.data(), to - from, nullptr);
        out.resize(static_cast<size_t>(got));
        return out;
    }
    // The status a search throws, 0 when it throws nothing.
    int32_t NextStatus(bool fromStart) {
        return ErrorStatusOf([&] { saR->Next(fromStart, false); });
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CSaR* saR = nullptr;
};

TEST_F(SearchAndReplaceTest, ASearchFromTheStartFindsTheMatchesAndThenReportsNothingFound) {
    Type(u"one two one");
    saR->SetSearchText(CStr(u"one"));
    EXPECT_TRUE(saR->Next(true, false));
    EXPECT_TRUE(saR->Next(false, false));
    // A miss after matches asks to go on from the start (no application here to ask), and a
    // miss from the start is the not-found error.
    saR->SetSearchText(CStr(u"three"));
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
    EXPECT_EQ(NextStatus(false), kStatusSaRNotFound);
}

TEST_F(SearchAndReplaceTest, ReplaceChangesTheShownMatchAndReplaceAllEveryMatch) {
    Type(u"one two one three one");
    saR->SetSearchText(CStr(u"one"));
    saR->SetReplaceText(CStr(u"1"));
    ASSERT_TRUE(saR->Next(true, false));
    TToken replaced;
    saR->Replace(true, &replaced);
    EXPECT_EQ(Text(), u"1 two one three one");
    // The answer names the text that went in.
    EXPECT_FALSE(replaced.IsEmpty());
    EXPECT_EQ(replaced.Object(), text);
    // The walk goes on behind the replacement.
    ASSERT_TRUE(saR->Next(false, false));
    saR->Replace(true, &replaced);
    EXPECT_EQ(Text(), u"1 two 1 three one");
    saR->SetReplaceText(CStr(u"eins"));
    EXPECT_EQ(saR->ReplaceAll(), 1);
    EXPECT_EQ(Text(), u"1 two 1 three eins");
    // The replacing-all bit is only set while Replace All runs.
    EXPECT_EQ(saR->SearchOptions() & kSearchReplacingAll, 0);
}

TEST_F(SearchAndReplaceTest, AnEmptyReplacementDeletesAndAReplacementContainingTheTextEnds) {
    Type(u"aa b aa");
    saR->SetSearchText(CStr(u"a"));
    saR->SetReplaceText(CStr(u"aa"));
    // Each replacement is passed, not searched again.
    EXPECT_EQ(saR->ReplaceAll(), 4);
    EXPECT_EQ(Text(), u"aaaa b aaaa");
    saR->SetSearchText(CStr(u"aa"));
    saR->SetReplaceText(CStr(u""));
    EXPECT_EQ(saR->ReplaceAll(), 4);
    EXPECT_EQ(Text(), u" b ");
    EXPECT_EQ(saR->ReplaceAll(), 0);
}

TEST_F(SearchAndReplaceTest, OptionsAndTextsAnswerWhetherTheyChanged) {
    Type(u"One one");
    const TValue on(kTypeBoolean, uintptr_t{1});
    EXPECT_EQ(saR->SetProperty(kPropSaRMatchCase, &on, nullptr), kStatusChanged);
    EXPECT_EQ(saR->SetProperty(kPropSaRMatchCase, &on, nullptr), 0);
    saR->SetSearchText(CStr(u"one"));
    ASSERT_TRUE(saR->Next(true, false));
    // The same text again keeps the position: the next search goes on from the match, misses
    // and (nobody here to ask) goes on from the start to the same match.
    saR->SetSearchText(CStr(u"one"));
    EXPECT_TRUE(saR->ShowingMatch());
    EXPECT_TRUE(saR->Next(false, false));
    // A case-blind search finds both.
    const TValue off(kTypeBoolean, uintptr_t{0});
    saR->SetProperty(kPropSaRMatchCase, &off, nullptr);
    EXPECT_TRUE(saR->Next(true, false));
    EXPECT_TRUE(saR->Next(false, false));
    // Whole words only: "on" is inside both words.
    saR->SetSearchText(CStr(u"on"));
    saR->SetProperty(kPropSaRWholeWords, &on, nullptr);
    EXPECT_EQ(NextStatus(true), kStatusSaRNotFound);
}

TEST_F(SearchAndReplaceTest, TheDialogsTextsComeBackAsTheyWereGiven) {
    saR->SetSearchText(CStr(u"x^ty"));
    TValue answer;
    ASSERT_EQ(saR->GetProperty(kPropSaRSearchText, &answer, nullptr, false), 0);
    TempRef<CStr> text(answer.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"x^ty");
    EXPECT_TRUE(saR->NothingToFind() == false);
    saR->SetSearchText(CStr(u""));
    EXPECT_TRUE(saR->NothingToFind());
}

TEST_F(SearchAndReplaceTest, FormatRecordsTakeStyleAttributesOnlyAndGoWhenEmpty) {
    TRecord* formats = nullptr;
    const TValue size(kTypeFixed, uintptr_t{12 << 16});
    // A tag that is no style attribute is refused and makes no record.
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, 0x12345678, &size), kStatusRefused);
    EXPECT_EQ(formats, nullptr);
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, kCharPropSize, &size), kStatusChanged);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, kCharPropSize, &size), 0);
    // An empty value removes the attribute; the last one takes the record along.
    const TValue none;
    EXPECT_EQ(CTextStyles::SetSaRProp(&formats, kCharPropSize, &none), kStatusChanged);
    EXPECT_EQ(formats, nullptr);
}

TEST_F(SearchAndReplaceTest, TheMessagesRefuseWhatCannotBeDone) {
    // (message tag, answer of its query) with nothing to search for and no match shown.
    struct TCase {
        uint32_t tag;
        int32_t query;
    } cases[] = {
        {kMsgSaRFindFromDialog, kStatusSaRNothingToFind},
        {kMsgSaRReplaceAll, kStatusSaRNothingToFind},
        {kMsgSaRReplace, kStatusSaRNoMatchShown},
        {kMsgSaRClearSearchFormats, kStatusSaRNoSearchFormats},
        {kMsgSaRClearReplaceFormats, kStatusSaRNoReplaceFormats},
        {kMsgSaRFind, 0},
    };
    for (const TCase& c : cases) {
        TMessage query(c.tag | kMsgQueryBit, nullptr);
        EXPECT_EQ(static_cast<int32_t>(saR->Message(&query)), c.query) << std::hex << c.tag;
    }
    // With a text and a match the same queries are answered yes.
    Type(u"abc");
    saR->SetSearchText(CStr(u"b"));
    ASSERT_TRUE(saR->Next(true, false));
    for (const uint32_t tag : {kMsgSaRFindFromDialog, kMsgSaRReplaceAll, kMsgSaRReplace}) {
        TMessage query(tag | kMsgQueryBit, nullptr);
        EXPECT_EQ(static_cast<int32_t>(saR->Message(&query)), 0) << std::hex << tag;
    }
    // A format record described in words, and dropped by its message.
    TRecord* formats = nullptr;
    const TValue size(kTypeFixed, uintptr_t{12 << 16});
    CTextStyles::SetSaRProp(&formats, kCharPropSize, &size);
    saR->SetReplaceFormats(formats);
    TValue described;
    EXPECT_EQ(saR->GetProperty(kPropSaRReplaceFormatsText, &described, nullptr, false), 0);
    TMessage clear(kMsgSaRClearReplaceFormats, nullptr);
    EXPECT_EQ(static_cast<int32_t>(saR->Message(&clear)), 0);
    EXPECT_EQ(saR->ReplaceFormats(), nullptr);
}

TEST_F(SearchAndReplaceTest, AReplacementWithFormatsOnlyKeepsTheText) {
    Type(u"one two");
    saR->SetSearchText(CStr(u"two"));
    TRecord* formats = nullptr;
    const TValue size(kTypeFixed, uintptr_t{20 << 16});
    CTextStyles::SetSaRProp(&formats, kCharPropSize, &size);
    saR->SetReplaceFormats(formats);
    ASSERT_TRUE(saR->Next(true, false));
    TToken at;
    saR->Replace(true, &at);
    EXPECT_EQ(Text(), u"one two");
}

} // namespace
