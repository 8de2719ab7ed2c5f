// Copies of a text's store: the same characters, marks and runs in blocks, pointers and storage
// of their own, so that editing the copy leaves the source as it was; style uses are held and
// given back per copy, also into another document.
#include "core/kernel/class_list.h"
#include "core/tests/kernel_fixture.h"
#include "text/styles/text_style_ref.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TCopiedText = word_testing::TStyledTextCopy;
using word_testing::TStyledTextPlace;

// Reads one position more than the text has characters, since the loop includes TextLength(). Two
// results are equal only when the texts have the same length and the same marks, the end position
// included.
std::vector<uint8_t> AllMarks(CTextBlockList* blocks) {
    std::vector<uint8_t> marks;
    TBlockCursor cursor(blocks, 0);
    for (int32_t i = 0; i <= blocks->TextLength(); ++i)
        marks.push_back(cursor.CharBits(i));
    return marks;
}

// A run as a plain position and style. The runs themselves hold text pointers, which belong to
// each store's own list, so they cannot be compared between a source and its copy.
struct TRunAt {
    int32_t position;
    int16_t style;
    bool operator==(const TRunAt&) const = default;
};

std::vector<TRunAt> AllRuns(CTextBlockList* blocks, CStyleRunsList* runs) {
    // Runs count from 1 and are read in list order, so comparing two results also compares the
    // order of the runs.
    std::vector<TRunAt> out;
    for (int32_t i = 1; i <= runs->Count(); ++i)
        out.push_back({blocks->PosOfTP(runs->RunAt(i).start), runs->RunAt(i).style});
    return out;
}

class TextCloneTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        // The paragraph's end is at 11 and "Second" starts at 12. The emphasis begins at 6 and the
        // split falls at 9, inside "world", so a copy has to carry a run that reaches across two
        // blocks.
        place->Insert(0, u"Hello world\rSecond paragraph");
        place->AddRun(6, place->emphasis);
        place->Blocks()->SplitBlock(place->Blocks()->Block(1), 9);
        TBlockCursor cursor(place->Blocks(), 0);
        // Marks go to 0 and 6 in the first block and to 14 in the second, so both blocks have some
        // to copy.
        cursor.SetCharBits(0, kMarkWordStart, kMarkWordStart);
        cursor.SetCharBits(6, kMarkWordStart | 0x8, kMarkAll);
        cursor.SetCharBits(14, 0x4 | kMarkPieceStart, kMarkAll);
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(TextCloneTest, ACopyReadsTheSameCharactersMarksAndRunsFromBlocksOfItsOwn) {
    const std::u16string text = place->Blocks()->Text();
    const std::vector<uint8_t> marks = AllMarks(place->Blocks());
    const auto runs = AllRuns(place->Blocks(), place->Runs());
    TCopiedText copy(place, place->Text(), 0);
    ASSERT_EQ(copy.Blocks()->BlockCount(), 2);
    EXPECT_EQ(copy.Blocks()->Text(), text);
    EXPECT_EQ(AllMarks(copy.Blocks()), marks);
    EXPECT_EQ(AllRuns(copy.Blocks(), copy.Runs()), runs);
    // Each pair of blocks must agree in index and start but differ in the block object and in the
    // storage records of its characters and marks. A shared record would let an edit of one text
    // show up in the other.
    for (int32_t i = 1; i <= 2; ++i) {
        CUniBlock* mine = copy.Blocks()->Block(i);
        CUniBlock* theirs = place->Blocks()->Block(i);
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(mine->BlockList(), copy.Blocks());
        EXPECT_EQ(mine->Index(), i);
        EXPECT_EQ(mine->Start(), theirs->Start());
        EXPECT_NE(mine->Characters().Record(), theirs->Characters().Record());
        EXPECT_NE(mine->Marks()->DataItem().Record(), theirs->Marks()->DataItem().Record());
    }
    EXPECT_NE(copy.Blocks()->TPList(), place->Blocks()->TPList());
    EXPECT_EQ(copy.Blocks()->Contents(), copy.Text());
    EXPECT_EQ(copy.Runs()->Contents(), copy.Text());
    // The two ends are pointers from different lists, so each is turned into a position by its own
    // block list before they are compared.
    EXPECT_EQ(copy.Blocks()->PosOfTP(copy.Text()->BodyRange().end),
              place->Blocks()->PosOfTP(place->Text()->BodyRange().end));
}

TEST_F(TextCloneTest, EditingTheCopyLeavesTheSourceAsItWas) {
    const std::u16string text = place->Blocks()->Text();
    const std::vector<uint8_t> marks = AllMarks(place->Blocks());
    const auto runs = AllRuns(place->Blocks(), place->Runs());
    TCopiedText copy(place, place->Text(), 0);
    int32_t at = copy.Blocks()->NewTPAt(2, kTPTemporary);
    // Both ends of the range are the same pointer, so nothing is removed and the three characters
    // go in at 2: "Hello" becomes "HeXYZllo". The character put at 0 below then makes it
    // "JeXYZllo".
    copy.Blocks()->ReplaceRange(u"XYZ", 3, at, at);
    copy.Blocks()->DisposeTP(&at);
    {
        TBlockCursor cursor(copy.Blocks(), 0);
        cursor.SetCharBits(0, 0, kMarkAll);
        cursor.PutChar(u'J', 0);
    }
    TStyleRun run;
    run.start = copy.Blocks()->NewTPAt(20, 0);
    run.style = static_cast<int16_t>(place->emphasis);
    // A run in the list stands for one use of its style, and InsertRun is handed a run whose use
    // is already counted. Without this line the sheet would count one use too few.
    place->sheet->UseFreeAt(place->emphasis, true);
    copy.Runs()->InsertRun(run);
    EXPECT_EQ(copy.Blocks()->Text().substr(0, 8), u"JeXYZllo");
    EXPECT_EQ(place->Blocks()->Text(), text);
    EXPECT_EQ(AllMarks(place->Blocks()), marks);
    EXPECT_EQ(AllRuns(place->Blocks(), place->Runs()), runs);
}

// The source has one body run and one emphasis run, so a copy on the same sheet adds exactly one
// use of each. Deleting the copy's cluster takes both back and leaves the source's own uses.
TEST_F(TextCloneTest, EachCopyHoldsAndGivesBackItsOwnStyleUses) {
    const int32_t emphasis = place->sheet->UseCountAt(place->emphasis);
    const int32_t body = place->sheet->UseCountAt(place->body);
    {
        TCopiedText copy(place, place->Text(), 0);
        EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), emphasis + 1);
        EXPECT_EQ(place->sheet->UseCountAt(place->body), body + 1);
        gClassList->DeleteCluster(&copy.cluster);
    }
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), emphasis);
    EXPECT_EQ(place->sheet->UseCountAt(place->body), body);
}

TEST_F(TextCloneTest, ACopyIntoAnotherDocumentNamesThatDocumentsStyles) {
    const int32_t quote = place->AddStyle(kCCharStyleClassTag, u"Quote", 0);
    place->AddRun(2, quote);
    TStyledTextPlace other;
    // The other sheet holds the same-named style at another place.
    other.AddStyle(kCCharStyleClassTag, u"Extra", 0);
    const int32_t moved = other.AddStyle(kCCharStyleClassTag, u"Quote", 0);
    ASSERT_NE(moved, quote);
    const int32_t uses = other.sheet->UseCountAt(moved);
    const int32_t sourceUses = place->sheet->UseCountAt(quote);
    {
        TCopiedText copy(&other, place->Text(), kCloneKindBetweenDocuments);
        EXPECT_EQ(copy.Blocks()->Text(), place->Blocks()->Text());
        const auto runs = AllRuns(copy.Blocks(), copy.Runs());
        // The run at 2 goes between the two the source already had. Each style is expected under
        // the index it has in the other document.
        const std::vector<TRunAt> expected = {{0, static_cast<int16_t>(other.body)},
                                              {2, static_cast<int16_t>(moved)},
                                              {6, static_cast<int16_t>(other.emphasis)}};
        EXPECT_EQ(runs, expected);
        EXPECT_EQ(other.sheet->UseCountAt(moved), uses + 1);
        // The copy's uses count on the other document's sheet only; the source's count stays as it
        // was before the copy.
        EXPECT_EQ(place->sheet->UseCountAt(quote), sourceUses);
        // The handle's container, which takes no reference (the record's would).
        EXPECT_EQ(copy.Blocks()->Block(1)->Characters().ItemContainer(),
                  static_cast<CItemContainer*>(other.container));
        gClassList->DeleteCluster(&copy.cluster);
    }
    EXPECT_EQ(other.sheet->UseCountAt(moved), uses);
}

} // namespace
