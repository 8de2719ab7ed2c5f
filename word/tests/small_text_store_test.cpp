// A small text stored as its own cluster and read back: its parts with their texts, flags,
// address data and sizes, each part record as it lies in the stored item; stored parts that
// name no area, miss their separator or lie outside the text are refused.
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/small_text.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using cluster_item_bytes::Bytes;
using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;
using word_testing::TStyledTextPlace;

constexpr int32_t kOne = 0x10000;

// One part as it is seen from outside, comparable across a save.
struct TSeenPart {
    uint32_t part;
    std::u16string text;
    uint16_t flags;
    uint32_t address;
    int32_t width, height;
    bool operator==(const TSeenPart&) const = default;
};

class SmallTextStoreTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &item), nullptr);
    }
    void TearDown() override {
        item = RClusterItem();
        delete place;
        KernelTest::TearDown();
    }
    CSmallText* Text() { return CSmallText::OfCluster(item); }
    // Three parts, two of one size, one unbounded, and a deleted one between them.
    void Fill() {
        const TRect wide(0, 0, 40 * kOne, 12 * kOne);
        SetText(Text()->NewPart(0x0A000101, 0, &wide, false), u"first");
        const uint32_t gone = Text()->NewPart(0x0A000102, 0, nullptr, false);
        SetText(Text()->NewPart(0x0A000103, kPartRealWhiteSpace, &wide, false), u"two\tcells");
        SetText(Text()->NewPart(0x0A000104, kPartVertical, nullptr, false), u"");
        Text()->DeletePart(gone);
    }
    void SetText(uint32_t part, const char16_t* chars) {
        const std::u16string s = chars;
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        ASSERT_TRUE(Text()->SetDataForPart(part, &v));
    }
    std::vector<TSeenPart> Seen() {
        std::vector<TSeenPart> seen;
        CSmallPieces* parts = Text()->Partitions();
        TTextElemIter it(parts);
        TTextElemRecord r;
        while (it.NextValid(&r)) {
            const uint32_t part = it.CurrentCode();
            TSmallTextInfo area{};
            parts->GetArea(part, &area);
            seen.push_back({part, Text()->Text(part), Text()->PartFlags(part),
                            Text()->GetAddrDataPart(part), area.width, area.height});
        }
        return seen;
    }
    // Writes the small text and lets go of it: the next use reads it.
    void Write() {
        Text()->SetClusterDirty();
        gClassList->FlattenCluster(&item);
        item.DisposeClusterObjects();
    }
    // The stored part records, to be edited: one record of the part list.
    Bytes PartRecords() { return ItemBytes(Text()->Partitions()->DataItem()); }

    TStyledTextPlace* place = nullptr;
    RClusterItem item;
};

TEST_F(SmallTextStoreTest, PartsAreStoredWithTheirTextAndReadBack) {
    Fill();
    const auto before = Seen();
    ASSERT_EQ(before.size(), 3u);
    const std::u16string whole = Text()->TextBlocks()->Text();
    Write();
    ASSERT_NE(Text(), nullptr);
    EXPECT_EQ(Seen(), before);
    EXPECT_EQ(Text()->TextBlocks()->Text(), whole);
    EXPECT_EQ(Text()->Partitions()->Owner(), Text());
    // The text read goes on as a small text: a new part reuses the freed slot.
    const uint32_t again = Text()->NewPart(0, 0, nullptr, false);
    EXPECT_EQ(again & kElementIndexMask, 2u);
    SetText(again, u"new");
    EXPECT_EQ(Text()->Text(again), u"new");
    EXPECT_EQ(Text()->Text(before[0].part), u"first");
}

// The class reads from a document and is made by a document's component list.
TEST_F(SmallTextStoreTest, TheClassIsRegisteredWithItsConstructor) {
    const int32_t index = gClassList->IndexOf(kCSmallTextClassTag);
    ASSERT_GT(index, 0);
    EXPECT_EQ(gClassList->Record(index)->classFlags & 1, 1);
    ASSERT_NE(gConstructorList, nullptr);
    EXPECT_NE(gConstructorList->FindConstructor(kCSmallTextClassTag), 0);
}

TEST_F(SmallTextStoreTest, APartRecordLiesInItsItemLowByteFirst) {
    Fill();
    const auto before = Seen();
    Write();
    const Bytes stored = PartRecords();
    ASSERT_EQ(stored.size() % kSmallPieceElemBytes, 0u);
    ASSERT_GE(stored.size(), 3u * kSmallPieceElemBytes);
    // The third part: its area index, flags and address data, low byte first.
    const uint8_t* e = stored.data() + 2 * kSmallPieceElemBytes;
    EXPECT_EQ(e[8], 2) << "the range flags of a part";
    EXPECT_EQ(e[10] & kElemValid, kElemValid);
    EXPECT_EQ(e[12] | e[13] << 8, 1) << "the size shared with the first part";
    EXPECT_EQ(e[14] | e[15] << 8, kPartRealWhiteSpace);
    EXPECT_EQ(e[16] | e[17] << 8 | e[18] << 16 | uint32_t(e[19]) << 24, 0x0A000103u);
    EXPECT_EQ(Seen(), before);
}

// Stored parts are outside data: each damage refuses the load clearly, with no object of the
// cluster left alive.
TEST_F(SmallTextStoreTest, DamagedStoredPartsRefuseTheLoad) {
    struct Case {
        const char* what;
        size_t offset;
        size_t width;
        int32_t value; // kEndAtStart: the end pointer becomes the start pointer
    };
    constexpr int32_t kEndAtStart = -0x7000;
    const Case cases[] = {
        {"an area index beyond the area list", 12, 2, 9},
        {"a negative area index", 12, 2, -1},
        {"a start pointer the text does not hold", 0, 4, 0x7FFFF0},
        {"an end pointer the text does not hold", 4, 4, 0x7FFFF0},
        {"an end before the part's text, where no separator is", 4, 4, kEndAtStart},
    };
    for (const Case& c : cases) {
        // A fresh small text for each damage: a refused read leaves none.
        item = RClusterItem();
        delete place;
        place = new TStyledTextPlace;
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &item), nullptr);
        Fill();
        Write();
        const RItem partsItem = Text()->Partitions()->DataItem();
        ASSERT_FALSE(partsItem.IsEmpty());
        Bytes b = PartRecords();
        item.DisposeClusterObjects();
        int32_t value = c.value;
        if (value == kEndAtStart) std::memcpy(&value, &b[0], 4);
        std::memcpy(&b[c.offset], &value, c.width);
        SetItemBytes(partsItem, b, true);
        EXPECT_EQ(ReadError(item), kStatusBadCluster) << c.what;
    }
}

} // namespace
