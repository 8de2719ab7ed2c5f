// A small text stored as its own cluster and read back: its parts with their texts, flags,
// address data and sizes, each part record as it lies in the stored item, from this program's
// byte order and from a machine that writes high byte first; stored parts that name no area,
// miss their separator or lie outside the text are refused.
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/kernel_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/small_text.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        Text()->SetOwner(place->Text(), nullptr, 0, nullptr);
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
    // The parts, and the owner read back from the stored owner item.
    std::vector<TSeenPart> Seen() {
        EXPECT_EQ(Text()->Owner(), place->Text());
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

// The owner is stored as its cluster's item: a text read back tells its owner without being
// given it again, and a first owner is not replaced by a later one.
TEST_F(SmallTextStoreTest, TheOwnerComesBackFromItsStoredItem) {
    Fill();
    const uint32_t part = Text()->NewPart(0x0A000105, 0, nullptr, false);
    Write();
    ASSERT_NE(Text(), nullptr);
    EXPECT_EQ(Text()->Owner(), place->Text());
    EXPECT_NE(Text()->NotifyOwner(kSmallTextPartChanged, part), kStatusSmallTextNotNotified);
    const RItem stored = Text()->OwnerItem().Item();
    EXPECT_EQ(stored.Record(), place->Text()->ClusterItem());
    // A later owner of another cluster is told, but the stored item stays the first one.
    TStyledTextPlace other;
    Text()->SetOwner(other.Text(), nullptr, 0, nullptr);
    EXPECT_EQ(Text()->Owner(), other.Text());
    EXPECT_EQ(Text()->OwnerItem().Item().Record(), stored.Record());
    Text()->SetOwner(place->Text(), nullptr, 0, nullptr);
}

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
    // Parts read unchanged are no copies of one another: each answers a revision of its own.
    EXPECT_NE(Text()->PartRevision(before[0].part), Text()->PartRevision(before[1].part));
    EXPECT_NE(Text()->PartRevision(before[1].part), Text()->PartRevision(before[2].part));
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

TEST_F(SmallTextStoreTest, PartsWrittenHighByteFirstReadTheSame) {
    Fill();
    const auto before = Seen();
    Text()->SetClusterDirty();
    gClassList->FlattenCluster(&item);
    // The items beside the cluster and what each holds.
    CTextBlockList* blocks = Text()->TextBlocks();
    CTPList* tps = blocks->TPList();
    std::vector<bool> freeEntry(static_cast<size_t>(tps->Count()) + 1, false);
    for (int32_t at = tps->FreeHead(); at != 0; at = tps->Entry(at).FreeLink())
        freeEntry[static_cast<size_t>(at)] = true;
    const RItem entries = tps->DataItem();
    std::vector<RItem> chars;
    for (int32_t i = 1; i <= blocks->BlockCount(); ++i)
        chars.push_back(blocks->Block(i)->Characters());
    const RItem partsItem = Text()->Partitions()->DataItem();
    const RItem areasItem = Text()->Partitions()->Areas()->DataItem();
    item.DisposeClusterObjects();

    CDocuClassList* dict = place->container->DocuClassList();
    bool unexpected = false;
    const Bytes hi = cluster_byte_order::ToHiLo(
        ItemBytes(item.Item()), dict, [](uint32_t, uint8_t*, size_t) {}, nullptr,
        [&](uint32_t entry, uint8_t* p, size_t length) {
            const size_t width =
                entry == kEntryTPChainHeads ? 4 : (entry == kCObjectListClassTag ? 2 : 0);
            if (width == 0) unexpected = true;
            for (size_t k = 0; width && k + width <= length; k += width)
                std::reverse(p + k, p + k + width);
        });
    EXPECT_FALSE(unexpected);
    SetItemBytes(item.Item(), hi, false);
    const auto turn = [](const RItem& stored, auto&& each) {
        if (stored.IsEmpty()) return;
        Bytes b = ItemBytes(stored);
        each(b);
        SetItemBytes(stored, b, false);
    };
    turn(entries, [&](Bytes& b) {
        for (size_t i = 1; i < freeEntry.size(); ++i) {
            uint8_t* e = b.data() + (i - 1) * kTPEntrySize;
            std::reverse(e, e + (freeEntry[i] ? 4 : kTPEntrySize));
        }
    });
    for (const RItem& c : chars)
        turn(c, [](Bytes& b) {
            for (size_t k = 0; k + 1 < b.size(); k += 2)
                std::swap(b[k], b[k + 1]);
        });
    // The part records field by field: pointers, flag word, area index, part flags, address.
    turn(partsItem, [](Bytes& b) {
        for (size_t at = 0; at + kSmallPieceElemBytes <= b.size(); at += kSmallPieceElemBytes)
            for (const auto& [offset, width] : std::vector<std::pair<size_t, size_t>>{
                     {0, 4}, {4, 4}, {10, 2}, {12, 2}, {14, 2}, {16, 4}})
                std::reverse(&b[at + offset], &b[at + offset + width]);
    });
    // The sizes: each a use count, a width and a height, 32 bits each.
    turn(areasItem, [](Bytes& b) {
        for (size_t at = 0; at + 4 <= b.size(); at += 4)
            std::reverse(&b[at], &b[at + 4]);
    });
    ASSERT_EQ(ReadError(item), 0);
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

// The texts of a list's markers, in list order.
std::vector<std::u16string> MarkerTexts(CSmallText* text, CCalculatedText* list) {
    std::vector<std::u16string> texts;
    if (!list) return texts;
    CTextBlockList* blocks = text->TextBlocks();
    const std::u16string whole = blocks->Text();
    TTextElemIter it(list);
    TTextElemRecord r;
    while (it.NextValid(&r)) {
        const int32_t a = blocks->PosOfTP(r.head.range.start);
        const int32_t b = blocks->PosOfTP(r.head.range.end);
        texts.push_back(whole.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
    }
    return texts;
}

// An index entry over characters [from, to) of the part.
uint32_t IndexEntryIn(CSmallText* text, uint32_t part, int32_t from, int32_t to) {
    TTextElemRecord record;
    EXPECT_TRUE(text->Partitions()->GetTextElem(part, &record));
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t start = blocks->PosOfTP(record.head.range.start);
    const int32_t a = blocks->NewTPAt(start + from, 0);
    const int32_t b = blocks->NewTPAt(start + to, 0);
    const uint32_t code = text->CreateINDEXEntry({a, b, 0}, 0, 0);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    return code;
}

// While a part is hidden its index markers are kept aside, out of the index: through a save
// and reopen, and while text is appended to the part; showing the part makes them index
// entries again, and deleting it lets them go.
TEST_F(SmallTextStoreTest, AHiddenPartsMarkersSurviveASaveAndComeBackWhenShown) {
    Text()->SetOwner(place->Text(), nullptr, 0, nullptr);
    const uint32_t shown = Text()->NewPart(0x0A000201, 0, nullptr, false);
    const uint32_t part = Text()->NewPart(0x0A000202, 0, nullptr, false);
    SetText(shown, u"keep me");
    SetText(part, u"hidden words");
    ASSERT_NE(IndexEntryIn(Text(), shown, 0, 4), 0u);
    ASSERT_NE(IndexEntryIn(Text(), part, 0, 6), 0u);
    const auto markers = [&] { return MarkerTexts(Text(), Text()->TextMarkers(false)); };
    const auto hidden = [&] { return MarkerTexts(Text(), Text()->HiddenMarkers()); };
    using Texts = std::vector<std::u16string>;

    EXPECT_EQ(Text()->ShowHidePart(part, false), 0);
    EXPECT_EQ(markers(), Texts{u"keep"});
    EXPECT_EQ(hidden(), Texts{u"hidden"});
    Write();
    ASSERT_NE(Text(), nullptr);
    EXPECT_EQ(markers(), Texts{u"keep"});
    EXPECT_EQ(hidden(), Texts{u"hidden"}) << "kept through the save";
    Text()->Concat(part, u"!", 1, 0);
    EXPECT_EQ(Text()->Text(part), u"hidden words!");
    EXPECT_NE(Text()->PartFlags(part) & kPartHidden, 0);
    EXPECT_EQ(markers(), Texts{u"keep"});
    EXPECT_EQ(hidden(), Texts{u"hidden"});

    EXPECT_EQ(Text()->ShowHidePart(part, true), 0);
    EXPECT_EQ(markers(), (Texts{u"keep", u"hidden"}));
    EXPECT_EQ(Text()->HiddenMarkers(), nullptr) << "an empty list goes";
    ASSERT_NE(Text()->IndexList(false), nullptr);

    // An index entry made inside a hidden part is hidden at once; the part's deletion lets
    // its hidden markers go.
    Text()->ShowHidePart(part, false);
    EXPECT_EQ(IndexEntryIn(Text(), part, 7, 12), 0u);
    EXPECT_EQ(hidden(), (Texts{u"hidden", u"words"}));
    Text()->DeletePart(part);
    EXPECT_EQ(Text()->HiddenMarkers(), nullptr);
    EXPECT_EQ(markers(), Texts{u"keep"});
}

// Stored hidden markers are outside data: one whose pointer the text does not hold refuses the
// load.
TEST_F(SmallTextStoreTest, AHiddenMarkerOutsideTheTextRefusesTheLoad) {
    for (const size_t offset : {size_t{0}, size_t{4}}) {
        item = RClusterItem();
        delete place;
        place = new TStyledTextPlace;
        ASSERT_NE(CSmallText::NewInCluster(place->Text(), &item), nullptr);
        const uint32_t part = Text()->NewPart(0x0A000301, 0, nullptr, false);
        SetText(part, u"one two");
        IndexEntryIn(Text(), part, 0, 3);
        Text()->ShowHidePart(part, false);
        ASSERT_NE(Text()->HiddenMarkers(), nullptr);
        Write();
        const RItem markersItem = Text()->HiddenMarkers()->DataItem();
        ASSERT_FALSE(markersItem.IsEmpty());
        Bytes b = ItemBytes(markersItem);
        item.DisposeClusterObjects();
        const int32_t stray = 0x7FFFF0;
        std::memcpy(&b[offset], &stray, 4);
        SetItemBytes(markersItem, b, true);
        EXPECT_EQ(ReadError(item), kStatusBadCluster) << offset;
    }
}

} // namespace
