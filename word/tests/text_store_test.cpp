// The stored form of a text: saved and read back, and a stream written high byte first.
#include "core/kernel/class_list.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// Drives a styled text through a store and reload cycle and checks what comes back. A typical test
// edits the text through the place, notes the state it expects, calls FlattenCluster to write the
// objects and DisposeClusterObjects to drop them, then asks the place for the text, which reads it
// from the store. The order matters: expected values are gathered before the disposal, and stored
// bytes are altered after it, so that the next read meets them. Other tests spoil the stored form
// and expect kStatusBadCluster.
class TextStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
    }
    // The place goes first, while the kernel that the base class set up is still there.
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    TStyledTextPlace* place = nullptr;
};

TEST_F(TextStoreTest, ASavedTextReadsTheSameCharactersAndRuns) {
    // Eighteen characters: the paragraph end is at 11 and "Second" starts at 12. Splitting at 8
    // leaves blocks of 8 and 10 characters, so the reload has to join the text across a block
    // boundary that lies inside a word.
    place->Insert(0, u"Hello world\rSecond");
    place->AddRun(6, place->emphasis);
    place->Blocks()->SplitBlock(place->Blocks()->Block(1), 8);
    const std::u16string before = place->Blocks()->Text();
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    ASSERT_NE(place->Text(), nullptr);
    EXPECT_EQ(place->Blocks()->Text(), before);
    EXPECT_EQ(place->Blocks()->BlockCount(), 2);
    // Blocks and runs count from 1: run 1 covers 0 to 6, and run 2 is the emphasis that starts at
    // 6.
    ASSERT_EQ(place->Runs()->Count(), 2);
    EXPECT_EQ(place->Blocks()->PosOfTP(place->Runs()->RunAt(2).start), 6);
    EXPECT_EQ(place->Runs()->RunAt(2).style, place->emphasis);
    EXPECT_NE(place->Text()->TextFlags() & kTextFlagWordsMarked, 0u);
}

TEST_F(TextStoreTest, CharactersWrittenHighByteFirstReadTheSame) {
    place->Insert(0, u"H\u00E9llo \u4E16\u754C");
    const std::u16string before = place->Blocks()->Text();
    gClassList->FlattenCluster(&place->cluster);
    // Fetched while the block is still in memory; the handle stays usable after the disposal and
    // leads to the stored value rewritten below.
    const RItem chars = place->Blocks()->Block(1)->Characters();
    place->cluster.DisposeClusterObjects();
    std::vector<uint8_t> hiLo;
    // Each character gives two bytes, high byte first: U+4E16 becomes 4E 16, and U+00E9 becomes 00
    // E9. The eight characters make 16 bytes.
    for (char16_t c : before) {
        hiLo.push_back(static_cast<uint8_t>(c >> 8));
        hiLo.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    chars.Record()->SetSize(0, 0);
    chars.Record()->Write(0, hiLo.data(), static_cast<int32_t>(hiLo.size()));
    // The bytes alone do not tell their order; the record has to carry it, or the reader would
    // take the pairs the wrong way round.
    chars.Record()->SetByteOrder(true);
    ASSERT_NE(place->Text(), nullptr);
    EXPECT_EQ(place->Blocks()->Text(), before);
}

// The dictionary entry of a registered class in the place's container, or null.
const TDocuClassEntry* StoredEntry(TStyledTextPlace* place, uint32_t tag, int32_t* index) {
    CDocuClassList* dict = place->container->DocuClassList();
    for (int32_t i = 1; i <= dict->Count(); ++i)
        if (dict->ClassType(i) == tag) {
            *index = i;
            return dict->CachedEntry(i);
        }
    return nullptr;
}

TEST_F(TextStoreTest, ABlockStoresItsMarksEmbeddedAndReadsThemBack) {
    place->Insert(0, u"Hello world\rSecond");
    place->Blocks()->SplitBlock(place->Blocks()->Block(1), 8);
    {
        TBlockCursor cursor(place->Blocks(), 0);
        cursor.SetCharBits(0, kMarkWordStart, kMarkAll);
        cursor.SetCharBits(6, kMarkWordStart | 0x8, kMarkAll);
        // Position 8 is the first character of the second block after the split, hence the piece
        // start mark.
        cursor.SetCharBits(8, 0xC | kMarkPieceStart, kMarkAll);
        // Position 18 is the text's end, behind the last character; it has marks too, which is why
        // the loops below run up to and including TextLength.
        cursor.SetCharBits(18, 0x4, kMarkAll);
    }
    // Marks that the text says are renewed are kept as read (else reading marks the words anew).
    place->Text()->SetTextFlags(kTextFlagWordsMarked, kTextFlagWordsMarked);
    std::vector<uint8_t> before;
    for (int32_t i = 0; i <= place->Blocks()->TextLength(); ++i)
        before.push_back(TBlockCursor(place->Blocks(), 0).CharBits(i));
    gClassList->FlattenCluster(&place->cluster);
    int32_t blockEntry = 0;
    const TDocuClassEntry* entry = StoredEntry(place, kCUniBlockClassTag, &blockEntry);
    ASSERT_NE(entry, nullptr);
    const TStoredField* marks = nullptr;
    for (const TStoredField& f : entry->fields)
        if (f.tag == 0x15E4025) marks = &f;
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks->kind & kFieldEmbedded, kFieldEmbedded) << "a part of the block";
    // The field's type is itself a number in the dictionary's class list, so it is looked up there
    // to learn which class is embedded.
    EXPECT_EQ(place->container->DocuClassList()->ClassType(static_cast<int32_t>(marks->type)),
              kCBitArrayClassTag);
    place->cluster.DisposeClusterObjects();
    ASSERT_NE(place->Text(), nullptr);
    std::vector<uint8_t> after;
    for (int32_t i = 0; i <= place->Blocks()->TextLength(); ++i)
        after.push_back(TBlockCursor(place->Blocks(), 0).CharBits(i));
    EXPECT_EQ(after, before);
    for (int32_t i = 1; i <= place->Blocks()->BlockCount(); ++i) {
        CUniBlock* b = place->Blocks()->Block(i);
        // One more than the characters, for the position at the block's end: 9 marks for the block
        // of 8, 11 for the block of 10.
        EXPECT_EQ(b->Marks()->Count(), b->Length() + 1);
        EXPECT_EQ(b->Marks()->Width(), 4);
    }
    // Edited after reading, the marks follow the characters.
    int32_t at = place->Blocks()->NewTPAt(0, kTPTemporary);
    // Start and end are the same position, so this inserts. The two new characters move the marks
    // set at 6 to 8.
    place->Blocks()->ReplaceRange(u"ab", 2, at, at);
    place->Blocks()->DisposeTP(&at);
    EXPECT_EQ(TBlockCursor(place->Blocks(), 0).CharBits(8), before[6]);
}

// Older documents name the text itself in a block's owner field: the field is set so here
// before the text is written.
void NameTheTextAsOwner(CUniBlock* block, CObject* owner) {
    ASSERT_TRUE(word_testing::NameBlockOwner(block, owner));
}

TEST_F(TextStoreTest, ABlockWhoseOwnerIsTheTextTakesTheTextsBlockList) {
    place->Insert(0, u"Hello world\rSecond");
    place->Blocks()->SplitBlock(place->Blocks()->Block(1), 8);
    const std::u16string before = place->Blocks()->Text();
    // The first block is read after its list, the second before it would be in a file whose
    // objects come in another order: both owners name the text.
    NameTheTextAsOwner(place->Blocks()->Block(1), place->Text());
    NameTheTextAsOwner(place->Blocks()->Block(2), place->Text());
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    ASSERT_NE(place->Text(), nullptr);
    EXPECT_EQ(place->Blocks()->Text(), before);
    ASSERT_EQ(place->Blocks()->BlockCount(), 2);
    // Checking the text alone would not show the repair: each block must point to the list again,
    // not to the text its stored owner named.
    for (int32_t i = 1; i <= 2; ++i)
        EXPECT_EQ(place->Blocks()->Block(i)->BlockList(), place->Blocks());
    // Repaired, the text is written again in the current form and reads as any other.
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    ASSERT_NE(place->Text(), nullptr);
    EXPECT_EQ(place->Blocks()->Text(), before);
    EXPECT_EQ(place->Blocks()->Block(1)->BlockList(), place->Blocks());
}

TEST_F(TextStoreTest, ABlockWhoseOwnerIsNeitherItsListNorTheTextIsRefused) {
    place->Insert(0, u"Hello");
    // The run list belongs to the same text but is neither the block's list nor the text itself,
    // so the owner is a real object of the wrong sort.
    NameTheTextAsOwner(place->Blocks()->Block(1), place->Runs());
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    // Writing and disposing succeed; the refusal comes only when the cluster is dereferenced,
    // which reads it.
    EXPECT_EQ(ErrorStatusOf([&] { (void)*place->cluster; }), kStatusBadCluster);
}

TEST_F(TextStoreTest, AnOddValueSizeIsRefused) {
    place->Insert(0, u"Hello");
    gClassList->FlattenCluster(&place->cluster);
    const RItem chars = place->Blocks()->Block(1)->Characters();
    place->cluster.DisposeClusterObjects();
    // Five bytes hold two whole 16-bit characters and one byte over, so the value cannot be a run
    // of characters.
    chars.Record()->SetSize(5, 0);
    EXPECT_EQ(ErrorStatusOf([&] { (void)*place->cluster; }), kStatusBadCluster);
}

} // namespace
