// The word contents as the text engine sees it: its own range, the edit session, ordering
// ranges and the pending length-change request.
#include "core/tests/kernel_fixture.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

namespace {

using word_testing::TStyledTextPlace;

class WordContentsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(WordContentsTest, TheLengthChangeRequestIsServedOnceByAChangeOfLength) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    place->Insert(0, u"abc");
    EXPECT_EQ(text->LengthChangesServed(), 0);
    text->RequestLengthChange();
    int32_t from = blocks->NewTPAt(0, 0), to = blocks->NewTPAt(3, 0);
    blocks->ReplaceRange(u"xyz", 3, from, to); // the same length
    EXPECT_TRUE(text->LengthChangePending());
    blocks->ReplaceRange(u"xy", 2, from, to);
    EXPECT_FALSE(text->LengthChangePending());
    EXPECT_EQ(text->LengthChangesServed(), 1);
}

TEST_F(WordContentsTest, RangesAreOrderedAndTheSessionEndsTheCurrentRange) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    place->Insert(0, u"0123456789");
    TTextRange r{blocks->NewTPAt(7, 0), blocks->NewTPAt(2, 0), 0};
    text->OrderRange(&r);
    EXPECT_EQ(blocks->PosOfTP(r.start), 2);
    EXPECT_EQ(blocks->PosOfTP(r.end), 7);
    EXPECT_EQ(blocks->SelectionSide(r.end), 1);
    text->OpenEditSession(blocks->NewTPAt(4, 0));
    EXPECT_NE(text->TextFlags() & kTextFlagEditSession, 0u);
    EXPECT_EQ(blocks->CurrentRangeEnd(), 4);
    EXPECT_EQ(blocks->NewTPOffset(r.start, 5), 0); // behind the session's end
    text->CloseEditSession();
    EXPECT_EQ(blocks->CurrentRangeEnd(), 10);
}

TEST_F(WordContentsTest, CharacterChangesCountUnlessTheyAreMinorOrChangeNothing) {
    CWordContents* text = place->Text();
    CTextBlockList* blocks = text->TextBlocks();
    place->Insert(0, u"abc");
    // The end sticks behind what is put in its place.
    int32_t from = blocks->NewTPAt(0, 0), to = blocks->NewTPAt(3, kTPAfter);
    const int32_t before = place->document->ChangeCount();
    int32_t result = -1;
    blocks->ReplaceRange(u"abc", 3, from, to, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(place->document->ChangeCount(), before);
    blocks->ReplaceRange(u"abd", 3, from, to, &result);
    EXPECT_EQ(result, 3);
    const int32_t counted = place->document->ChangeCount();
    EXPECT_GT(counted, before);
    text->SetTextFlags(kTextFlagMinorChanges, kTextFlagMinorChanges);
    blocks->ReplaceRange(u"xyz", 3, from, to, &result);
    EXPECT_EQ(place->document->ChangeCount(), counted);
    EXPECT_EQ(blocks->Text(), u"xyz\r");
}

} // namespace
