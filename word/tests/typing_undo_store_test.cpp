// A typing undo record stored with its text: its fields lie in the stored cluster as they
// are registered, read back from this program's byte order and from a machine that writes
// high byte first; ranges that no longer name pointers of the text are forgotten on reading.
#include "core/lists/object_list.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/kernel_fixture.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/undo_word.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using cluster_byte_order::Bytes;
using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;
using word_testing::TStyledTextPlace;

// The property list that holds the record in the test's text, so that it is stored with it.
constexpr uint32_t kListKeyHeldRecords = 0x7F2A17;

class TypingUndoStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        place->Insert(0, u"stored typing undo");
        CWordContents* text = place->Text();
        CTextBlockList* blocks = text->TextBlocks();
        auto* record = new CUndoWord(text, 0, kUndoKindTransposition(), text);
        record->SetRange({blocks->NewTPAt(2, 0), blocks->NewTPAt(4, 0), 0});
        record->SetElementKey(0x01020304);
        CStr name(u"mark");
        record->PreserveName(&name);
        auto* held = new CObjectList(text, 0, 0, true, 0, kCObjectClassTag);
        held->SetListKey(kListKeyHeldRecords);
        held->InsertBefore(1, record, true);
        record->Release();
        text->AddPropertyList(held);
    }
    void TearDown() override {
        delete place;
        KernelTest::TearDown();
    }
    static uint32_t kUndoKindTransposition() { return kUndoKindTranspose; }
    CUndoWord* Record() {
        auto* held = static_cast<CObjectList*>(place->Text()->GetPropertyList(kListKeyHeldRecords));
        return held && held->Count() == 1 ? static_cast<CUndoWord*>(held->At(1)) : nullptr;
    }
    std::pair<int32_t, int32_t> Span(const TSimpleTextSelection& r) {
        CTextBlockList* blocks = place->Blocks();
        return {blocks->PosOfTP(r.start), blocks->PosOfTP(r.end)};
    }
    void Write() {
        gClassList->FlattenCluster(&place->cluster);
        place->cluster.DisposeClusterObjects();
    }
    void ExpectReadBack() {
        CUndoWord* back = Record();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->PipeHead(), place->Text());
        EXPECT_EQ(back->UndoKind(), kUndoKindTranspose);
        EXPECT_EQ(back->ElementKey(), 0x01020304u);
        EXPECT_EQ(Span(back->Range()), std::make_pair(2, 4));
        ASSERT_NE(back->Name(), nullptr);
        EXPECT_EQ(back->Name()->ToUTF16(), u"mark");
        // The text held only by the zombie hold, not counted: undo transposes it again.
        back->UndoRedo();
        EXPECT_TRUE(back->Undone());
    }

    TStyledTextPlace* place = nullptr;
};

TEST_F(TypingUndoStoreTest, TheRecordIsStoredWithItsTextAndReadBack) {
    Write();
    ExpectReadBack();
}

TEST_F(TypingUndoStoreTest, ARecordWrittenHighByteFirstReadsTheSame) {
    Write();
    CDocuClassList* dict = place->container->DocuClassList();
    bool unexpected = false;
    const Bytes lo = ItemBytes(place->cluster.Item());
    const Bytes hi = cluster_byte_order::ToHiLo(
        lo, dict, [](uint32_t, uint8_t*, size_t) {}, nullptr,
        [&](uint32_t entry, uint8_t* p, size_t length) {
            // The name's characters in 16-bit units, the text's pointer chains and the held
            // list's object indices.
            const size_t width = entry == kCStrClassTag || entry == kCObjectListClassTag ? 2
                                 : entry == kEntryTPChainHeads                          ? 4
                                                                                         : 0;
            if (width == 0) unexpected = true;
            for (size_t k = 0; width && k + width <= length; k += width)
                std::reverse(p + k, p + k + width);
        });
    EXPECT_FALSE(unexpected);
    // The undo kind and the element key stand side by side in the record's raw part, each in
    // the byte order of its writer.
    const Bytes kindAndKeyLo = {0x04, 0x0A, 0x5E, 0x01, 0x04, 0x03, 0x02, 0x01};
    const Bytes kindAndKeyHi = {0x01, 0x5E, 0x0A, 0x04, 0x01, 0x02, 0x03, 0x04};
    EXPECT_NE(std::search(lo.begin(), lo.end(), kindAndKeyLo.begin(), kindAndKeyLo.end()),
              lo.end());
    EXPECT_NE(std::search(hi.begin(), hi.end(), kindAndKeyHi.begin(), kindAndKeyHi.end()),
              hi.end());
    SetItemBytes(place->cluster.Item(), hi, false);
    ASSERT_EQ(ReadError(place->cluster), 0);
    ExpectReadBack();
}

// A cluster that holds a text and a selection of it: the selection names the text as its
// owner object and its record list names the selection, neither holding a reference. Letting
// the cluster go, reading it again and letting it go once more releases every object once.
TEST_F(TypingUndoStoreTest, ACaretStoredWithItsTextGoesAndComesBackWithoutASecondRelease) {
    CWordContents* text = place->Text();
    auto* held = static_cast<CObjectList*>(text->GetPropertyList(kListKeyHeldRecords));
    auto* selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(selection->OwnerObject(), text);
    held->InsertBefore(2, selection, true);
    selection->Release();
    Write();
    auto* back = static_cast<CWordContents*>(*place->cluster);
    ASSERT_NE(back, nullptr);
    auto* list = static_cast<CObjectList*>(back->GetPropertyList(kListKeyHeldRecords));
    ASSERT_EQ(list->Count(), 2);
    auto* read = static_cast<CTextSelList*>(list->At(2));
    EXPECT_EQ(read->OwnerObject(), back);
    EXPECT_EQ(read->Text(), static_cast<ITextContents*>(back));
    place->cluster.DisposeClusterObjects();
}

} // namespace
