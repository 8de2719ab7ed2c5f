// Style runs of a word contents: the run of a new text, combining and converting runs as they
// are inserted, merging, finding the run of a position, and taking the text out of its
// document.
#include "core/tests/kernel_fixture.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

namespace {

using word_testing::TStyledTextPlace;

class StyleRunsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    CStyleRunsList* Runs() { return place->Runs(); }
    CTextBlockList* Blocks() { return place->Blocks(); }
    int32_t RunPos(int32_t i) { return Blocks()->PosOfTP(Runs()->RunAt(i).start); }

    TStyledTextPlace* place = nullptr;
};

TEST_F(StyleRunsTest, ANewTextHasOneParagraphRunOfTheDefaultStyle) {
    Runs()->ValidateRuns();
    ASSERT_EQ(Runs()->Count(), 1);
    EXPECT_EQ(RunPos(1), 0);
    EXPECT_EQ(Runs()->RunAt(1).style, place->body);
    EXPECT_TRUE(Runs()->IsParaRun(1));
}

TEST_F(StyleRunsTest, ACharacterRunAtZeroCombinesWithTheParagraphRun) {
    place->Insert(0, u"Hello");
    place->AddRun(0, place->emphasis);
    ASSERT_EQ(Runs()->Count(), 1);
    EXPECT_TRUE(Runs()->IsParaRun(1));
    EXPECT_NE(Runs()->RunAt(1).style, place->body); // a variant carrying the character style
    EXPECT_EQ(Runs()->RunCharStyle(1)->Index(), place->emphasis);
}

TEST_F(StyleRunsTest, AParagraphStyleInsideAParagraphIsStoredAsItsCharacterStyle) {
    place->Insert(0, u"Hello world");
    place->AddRun(0, place->emphasis);
    const int32_t i = place->AddRun(5, place->body);
    ASSERT_EQ(Runs()->Count(), 2);
    EXPECT_EQ(Runs()->RunAt(i).style, place->bodyText);
    EXPECT_FALSE(Runs()->IsParaRun(i));
    EXPECT_EQ(Blocks()->TPList()->TPFlags(Runs()->RunAt(i).start) & kTPAfter, kTPAfter);
    EXPECT_EQ(Blocks()->TPList()->TPFlags(Runs()->RunAt(1).start) & kTPAfter, 0);
}

TEST_F(StyleRunsTest, ARunEqualToTheOneBeforeGoesAtTheNextMerge) {
    place->Insert(0, u"Hello world");
    place->AddRun(3, place->emphasis);
    place->AddRun(7, place->emphasis);
    EXPECT_EQ(Runs()->Count(), 3);
    Runs()->ClearMerged();
    Runs()->MergeRuns(1, INT32_MAX);
    ASSERT_EQ(Runs()->Count(), 2);
    EXPECT_EQ(RunPos(2), 3);
}

TEST_F(StyleRunsTest, FindRunGivesTheRunThatHoldsThePosition) {
    place->Insert(0, u"Hello world, again");
    place->AddRun(4, place->emphasis);
    place->AddRun(9, place->bodyText);
    ASSERT_EQ(Runs()->Count(), 3);
    struct Case {
        int32_t position, run;
        bool exact;
    };
    const Case cases[] = {{6, 2, false}, {4, 2, true}, {9, 3, true}, {0, 1, true},
                          {12, 3, false}, {2, 1, false}};
    for (const Case& c : cases) {
        int32_t p = Blocks()->NewTPAt(c.position, kTPTemporary);
        TFoundRun found;
        EXPECT_EQ(Runs()->FindRun(p, &found), c.exact) << c.position;
        EXPECT_EQ(found.run, c.run) << c.position;
        EXPECT_EQ(found.paraRun, 1);
        Blocks()->DisposeTP(&p);
    }
}

TEST_F(StyleRunsTest, TakingTheTextOutOfItsDocumentLeavesNoRunPointerOrStyleUse) {
    const int32_t uses = place->sheet->UseCountAt(place->emphasis);
    const int32_t bodyUses = place->sheet->UseCountAt(place->body);
    place->Insert(0, u"Hello world");
    place->AddRun(4, place->emphasis);
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), uses + 1);
    const int32_t p = Runs()->RunAt(2).start;
    Runs()->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(Runs()->Count(), 0);
    EXPECT_FALSE(Blocks()->TPList()->GetTP(p).IsLive());
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), uses);
    EXPECT_EQ(place->sheet->UseCountAt(place->body), bodyUses - 1);
}

} // namespace
