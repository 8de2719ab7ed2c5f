// Style runs of a word contents: the run of a new text, combining and converting runs as they
// are inserted, merging, finding the run of a position, and taking the text out of its
// document.
#include "core/kernel/class_list.h"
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
    const int32_t uses = place->sheet->UseCountAt(place->emphasis);
    place->AddRun(0, place->emphasis);
    ASSERT_EQ(Runs()->Count(), 1);
    // The run's use of the character style went to the paragraph variant that carries it.
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), uses + 1);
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
    const Case cases[] = {{6, 2, false}, {4, 2, true},   {9, 3, true},
                          {0, 1, true},  {12, 3, false}, {2, 1, false}};
    for (const Case& c : cases) {
        int32_t p = Blocks()->NewTPAt(c.position, kTPTemporary);
        TFoundRun found;
        EXPECT_EQ(Runs()->FindRun(p, &found), c.exact) << c.position;
        EXPECT_EQ(found.run, c.run) << c.position;
        EXPECT_EQ(found.paraRun, 1);
        Blocks()->DisposeTP(&p);
    }
}

// At one start a paragraph run stands before a character run when both have a style. A run
// given another style at its own start keeps the list's order only when it keeps its kind and
// whether it has a style: otherwise the list is put in order again before it is read.
TEST_F(StyleRunsTest, ARunRestyledAtItsStartIntoAnotherOrderIsPutInOrder) {
    // A run rewritten in place, its style's use passed on, its start kept or that of another run.
    const auto rewrite = [&](int32_t index, int32_t style, int32_t startOf) {
        TStyleRun run = Runs()->RunAt(index);
        const TStyleRun old = run;
        if (style > 0) place->sheet->UseFreeAt(style, true);
        run.style = static_cast<int16_t>(style);
        if (startOf != index)
            run.start =
                Blocks()->TPList()->CloneTP(Runs()->RunAt(startOf).start, kTPSourceFlags, 0);
        Runs()->ReplaceRunAt(index, run);
        if (old.style > 0) place->sheet->DeleteAt(old.style);
        if (run.start != old.start) {
            int32_t gone = old.start;
            Blocks()->DisposeTP(&gone);
        }
    };
    const auto fresh = [&] {
        delete place;
        place = new TStyledTextPlace;
        place->Insert(0, u"Hello world, again");
        place->AddRun(4, place->emphasis);
        place->AddRun(9, place->bodyText);
        ASSERT_EQ(Runs()->Count(), 3);
    };
    // Two character runs at 9, the second made a paragraph run.
    fresh();
    rewrite(2, place->emphasis, 3);
    ASSERT_EQ(RunPos(2), 9);
    ASSERT_EQ(RunPos(3), 9);
    rewrite(3, place->body, 3);
    EXPECT_TRUE(Runs()->IsParaRun(2)) << "a paragraph run before a character run at one start";
    EXPECT_FALSE(Runs()->IsParaRun(3));
    // A character run without a style before a paragraph run at one start is in order; given a
    // style, it goes behind it.
    fresh();
    rewrite(3, 0, 3);
    rewrite(2, place->body, 3);
    ASSERT_EQ(RunPos(2), 9);
    ASSERT_EQ(RunPos(3), 9);
    ASSERT_EQ(Runs()->RunAt(2).style, 0);
    ASSERT_TRUE(Runs()->IsParaRun(3));
    rewrite(2, place->emphasis, 2);
    EXPECT_TRUE(Runs()->IsParaRun(2)) << "a paragraph run before a character run at one start";
    EXPECT_EQ(Runs()->RunAt(3).style, place->emphasis);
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

TEST_F(StyleRunsTest, DeletingTheTextsClusterGivesBackItsStyleUses) {
    const int32_t uses = place->sheet->UseCountAt(place->emphasis);
    place->Insert(0, u"Hello world");
    place->AddRun(4, place->emphasis);
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), uses + 1);
    gClassList->DeleteCluster(&place->cluster);
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), uses);
}

TEST_F(StyleRunsTest, ValidationDropsRunsWithoutAUsableStyleAndKeepsAParagraphRunFirst) {
    place->Insert(0, u"Hello world");
    place->AddRun(4, place->emphasis);
    // A stored run may name no style, or a style that is gone.
    TStyleRun bad;
    bad.start = Blocks()->NewTPAt(6, 0);
    bad.style = 77;
    uint8_t bytes[kStyleRunBytes];
    bad.ToBytes(bytes);
    Runs()->InsertBefore(Runs()->Count() + 1, bytes, true);
    TStyleRun none = bad;
    none.start = Blocks()->NewTPAt(0, 0);
    none.style = 0;
    none.ToBytes(bytes);
    Runs()->InsertBefore(1, bytes, true);
    Runs()->RemoveRun(2, false); // the paragraph run goes too
    // and one stands out of order.
    TStyleRun late;
    late.start = Blocks()->NewTPAt(8, kTPAfter);
    late.style = static_cast<int16_t>(place->bodyText);
    place->sheet->UseFreeAt(place->bodyText, true);
    late.ToBytes(bytes);
    Runs()->InsertBefore(2, bytes, true);
    Runs()->ValidateRuns();
    ASSERT_EQ(Runs()->Count(), 3);
    EXPECT_TRUE(Runs()->IsParaRun(1));
    EXPECT_EQ(Runs()->RunAt(1).style, place->body);
    EXPECT_EQ(RunPos(1), 0);
    EXPECT_EQ(Runs()->RunAt(2).style, place->emphasis);
    EXPECT_EQ(RunPos(2), 4);
    EXPECT_EQ(RunPos(3), 8);
    EXPECT_EQ(Runs()->ParaRunCount(), 1);
}

TEST_F(StyleRunsTest, CopyingRunsFromAnotherDocumentTransfersTheStylesAndKeepsWhatFollows) {
    TStyledTextPlace other;
    const int32_t quote = other.AddStyle(kCCharStyleClassTag, u"Quote", 0);
    other.Insert(0, u"abcdefgh");
    other.AddRun(2, quote);
    place->Insert(0, u"0123456789");
    place->AddRun(5, place->emphasis);
    CTextBlockList* from = other.Blocks();
    const TTextRange source{from->NewTPAt(0, 0), from->NewTPAt(6, 0), 0};
    const TTextRange target{Blocks()->NewTPAt(1, 0), Blocks()->NewTPAt(4, 0), 0};
    Runs()->CopyRunsFrom(target, other.Text(), source, false);
    const int32_t copied = place->sheet->FindNamedStyle(CStr(u"Quote"), kCCharStyleClassTag);
    ASSERT_GT(copied, 0);
    int32_t at = Blocks()->NewTPAt(3, kTPTemporary);
    TFoundRun found;
    Runs()->FindRun(at, &found);
    EXPECT_EQ(Runs()->RunAt(found.run).style, copied);
    Blocks()->DisposeTP(&at);
    // From the target's end on the text keeps the style it had there.
    at = Blocks()->NewTPAt(4, kTPTemporary);
    Runs()->FindRun(at, &found);
    EXPECT_EQ(Runs()->RunCharStyle(found.run)->Index(), place->bodyText);
    Blocks()->DisposeTP(&at);
    at = Blocks()->NewTPAt(6, kTPTemporary);
    Runs()->FindRun(at, &found);
    EXPECT_EQ(Runs()->RunAt(found.run).style, place->emphasis);
    Blocks()->DisposeTP(&at);
}

} // namespace

namespace {

// Text before the first run has the first run's style; a run put in before the first one at a
// later position leaves that text its style.
TEST_F(StyleRunsTest, ARunInFrontOfTheFirstLeavesTheTextBeforeItItsStyle) {
    place->Insert(0, u"Hello world");
    Runs()->RemoveRun(1, false); // a text whose runs start later, as a fresh store's may
    place->AddRun(6, place->emphasis);
    const auto styleAt = [&](int32_t position) {
        const int32_t tp = Blocks()->NewTPAt(position, 0);
        TFoundRun found;
        Runs()->FindRun(tp, &found);
        Blocks()->FreeTP(tp);
        const CCharStyle* style = Runs()->RunCharStyle(found.run);
        return style ? style->Index() : 0;
    };
    ASSERT_EQ(styleAt(1), place->emphasis);
    place->AddRun(3, place->bodyText);
    EXPECT_EQ(styleAt(1), place->emphasis) << "the text before the new run";
    EXPECT_EQ(styleAt(4), place->bodyText);
    EXPECT_EQ(styleAt(7), place->emphasis);
    EXPECT_EQ(RunPos(1), 0);
}

// A run at the end of the text styles nothing and is not kept, except a paragraph run that
// starts the text's last, empty paragraph: its style (a break before it, say) holds for that
// paragraph and what is typed there.
TEST_F(StyleRunsTest, AtTheTextsEndOnlyTheRunOfAnEmptyLastParagraphIsKept) {
    const struct {
        const char16_t* text;
        bool character; // a character style, else the paragraph style
        bool kept;
    } cases[] = {{u"First\r", false, true}, {u"First\r", true, false}, {u"First", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text[5] ? "empty last paragraph" : "after text")
                                        << (c.character ? ", character style" : ""));
        TStyledTextPlace text;
        text.Insert(0, c.text);
        const int32_t end = text.Blocks()->PosOfTP(text.Text()->EndOfTextTP());
        ASSERT_EQ(end, static_cast<int32_t>(std::u16string(c.text).size()));
        const int32_t style = c.character ? text.emphasis : text.AddColumnsStyle(u"Two", 2, 0);
        const int32_t before = text.Runs()->Count();
        const int32_t uses = text.sheet->UseCountAt(style);
        text.AddRun(end, style);
        if (!c.kept) {
            EXPECT_EQ(text.Runs()->Count(), before);
            EXPECT_EQ(text.sheet->UseCountAt(style), uses) << "its use is given back";
            continue;
        }
        ASSERT_EQ(text.Runs()->Count(), before + 1);
        const TStyleRun last = text.Runs()->RunAt(text.Runs()->Count());
        EXPECT_EQ(text.Blocks()->PosOfTP(last.start), end);
        EXPECT_EQ(last.style, style);
        EXPECT_TRUE(text.Runs()->IsParaRun(text.Runs()->Count()));
    }
}

} // namespace
