// The sheet selection: its ranges under holds, widening over merged cells, validation after a
// structural edit, identifiers among the sheet's selections, and its stored form.
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_byte_order.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "storage/item_addresses/address.h"
#include "storage/item_addresses/generic_addrs.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Drives a sheet selection first in memory, then through the bytes of a stored cluster. A counting
// subclass records each change notice, and the fixture keeps the selections it creates so that
// teardown can release them before the base fixture goes. The storing fixture makes a selection
// the head of a cluster, flattens it, lets a test reorder or patch the bytes, and loads a new
// selection from the same item. Ranges here have exclusive ends and one-based indices, and a
// current range index of 0 means that no range is current.
class TCountingSelection : public CSpSelection {
public:
    using CSpSelection::CSpSelection;
    void SelectionChanged() override {
        ++changes;
        CSpSelection::SelectionChanged();
    }
    int changes = 0;
};

class SpSelectionTest : public SpViewTest {
protected:
    // The creation reference passes to the list, which TearDown releases. A test that releases one
    // of these itself must take it out of the list first.
    TCountingSelection* NewSelection() {
        auto* s = new TCountingSelection(sheet, 0, nullptr, 0);
        selections.push_back(s);
        return s;
    }
    void TearDown() override {
        for (CSpSelection* s : selections)
            s->Release();
        SpViewTest::TearDown();
    }
    // The ends are exclusive: Merge(2, 2, 4, 4) joins columns 2 and 3 of rows 2 and 3.
    void Merge(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        TRefRange u;
        u.InitFrom(T3DRange::Of(cs, rs, 1, ce, re, 2));
        sheet->CreateUnionList()->AddReference(u);
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    // Frees each entry until nothing is found at its index, so an entry with several references
    // goes too. Tests that run several layouts on the one sheet need this, or an earlier merge
    // would widen a later range.
    void Unmerge() {
        if (CUnionList* unions = sheet->Unions())
            for (int32_t i = 1; i <= unions->Count(); ++i)
                while (unions->GetRefAt(i, nullptr))
                    unions->UseFreeReference(i, false);
    }
    std::vector<CSpSelection*> selections;
};

// A selection that a generic address of a sheet holds (as an undo record or a saved selection
// keeps it) goes after the sheet's own parts when the last reference to the sheet goes: it must
// not reach the sheet any more.
TEST_F(SpSelectionTest, ASelectionHeldByASheetsAddressGoesSafelyWithTheSheet) {
    auto* own = new CSpContents(document, 0);
    own->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    // Created directly and not through NewSelection, so TearDown does not release it a second
    // time.
    auto* s = new TCountingSelection(own, 0, nullptr, 0);
    s->AddRange(R(2, 2, 3, 3));
    TAddress address;
    own->MakeGenericAddr(&address, s, nullptr);
    // Makes sure the address really registered with the sheet; otherwise the releases below would
    // not exercise the intended order.
    ASSERT_NE(own->GetPropertyList(kListKeyGenericObjects), nullptr);
    s->Release(); // the address holds it alone
    own->Release();
}

TEST_F(SpSelectionTest, TenAdditionsUnderOneHoldAnnounceOnce) {
    TCountingSelection* s = NewSelection();
    {
        // The inner block ends the hold: its destructor lets the one collected notice out before
        // the count is checked again.
        TSpSelectionHold hold(s);
        for (int16_t i = 1; i <= 10; ++i)
            s->AddRange(R(i, i, static_cast<int16_t>(i + 1), static_cast<int16_t>(i + 1)));
        EXPECT_EQ(s->changes, 0);
    }
    EXPECT_EQ(s->changes, 1);
    EXPECT_EQ(s->RangeCount(), 10);
    // Later additions leave the first range current, so the edit cell stays at (1, 1, 1) although
    // nine more ranges follow.
    EXPECT_EQ(s->CurrentRangeIndex(), 1);
    EXPECT_EQ(s->EditCell(), T3DCoords(1, 1, 1));
    // Without a hold every addition announces itself.
    s->AddRange(R(20, 20, 21, 21));
    EXPECT_EQ(s->changes, 2);
    // A hold that moves on to another selection lets the first announce.
    TCountingSelection* other = NewSelection();
    TSpSelectionHold hold(s);
    s->AddRange(R(30, 30, 31, 31));
    // Assigning gives up the hold on the first selection, whose pending notice raises its count
    // from 2 to 3, and takes one on the other. The hold is a local, so it ends before TearDown
    // releases both selections.
    hold = other;
    EXPECT_EQ(s->changes, 3);
    EXPECT_EQ(other->HoldCount(), 1);
}

TEST_F(SpSelectionTest, RangesAreWidenedOverMergedCells) {
    struct TCase {
        const char* what;
        T3DRange merged, range, expected;
    };
    // In the corner case the range has columns 3 to 5 and rows 4 to 5. Taking in the merged
    // columns gives 4 x 2 = 8 cells, taking in the merged rows 3 x 4 = 12, so the columns win. In
    // the equal case both candidates have 12 cells and the rows win.
    const TCase cases[] = {
        {"inside: the start cell", R(2, 2, 4, 4), R(3, 3, 4, 4), R(2, 2, 3, 3)},
        {"over a corner: the candidate with fewer cells", R(2, 2, 4, 5), R(3, 4, 6, 6),
         R(2, 4, 6, 6)},
        {"equal candidates: the rows", R(2, 2, 4, 4), R(3, 3, 6, 6), R(3, 2, 6, 6)},
        {"out along rows only: unchanged", R(3, 1, 5, 6), R(2, 2, 7, 5), R(2, 2, 7, 5)},
        {"apart: unchanged", R(10, 10, 12, 12), R(2, 2, 4, 4), R(2, 2, 4, 4)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Unmerge();
        TRefRange u;
        u.InitFrom(c.merged);
        sheet->CreateUnionList()->AddReference(u);
        CSpSelection* s = NewSelection();
        T3DRange r = c.range;
        // The return value must say whether the range changed, so it is compared with the table
        // and not listed there.
        EXPECT_EQ(s->ExtendOverMergedCells(&r), !(c.range == c.expected));
        EXPECT_EQ(r, c.expected);
    }
    // A corner case that grows twice: the scan starts again after each change.
    Unmerge();
    Merge(2, 2, 4, 4);
    Merge(5, 5, 7, 7);
    CSpSelection* s = NewSelection();
    // The first merged cell ties at 12 cells and widens the rows to R(3, 2, 6, 6). Against the
    // second, widening columns would give 16 cells and widening rows 15, hence R(3, 2, 6, 7). The
    // first then sticks out along one axis alone and changes nothing more.
    T3DRange r = R(3, 3, 6, 6);
    EXPECT_TRUE(s->ExtendOverMergedCells(&r));
    EXPECT_EQ(r, R(3, 2, 6, 7));
}

TEST_F(SpSelectionTest, ValidationDropsEmptyRangesAndKeepsTheCurrentOne) {
    CSpSelection* s = NewSelection();
    // The only range emptied by a structural edit: nothing is left.
    s->AddRange(R(2, 2, 3, 3));
    // Start and end column are both 2, so the range holds no cell. ReplaceRange lets such a range
    // stand; dropping it is left to ValidateRanges.
    s->ReplaceRange(1, R(2, 2, 2, 3));
    s->ValidateRanges(false);
    EXPECT_EQ(s->RangeCount(), 0);
    EXPECT_EQ(s->CurrentRangeIndex(), 0);
    EXPECT_TRUE(s->EditCell().IsNull());
    // Three ranges, the last current.
    s->AddRange(R(1, 1, 2, 2));
    s->AddRange(R(3, 3, 4, 4));
    s->RemoveRangeAt(1);
    s->AddRange(R(5, 5, 6, 6));
    s->AddRange(R(7, 7, 8, 8));
    // Pins the starting point: the ranges at (3, 3), (5, 5) and (7, 7), with the middle one
    // current.
    ASSERT_EQ(s->RangeCount(), 3);
    ASSERT_EQ(s->CurrentRangeIndex(), 2);
    // An empty range before the current one goes; the index follows the same range.
    s->ReplaceRange(1, R(3, 3, 4, 3));
    s->ValidateRanges(false);
    ASSERT_EQ(s->RangeCount(), 2);
    EXPECT_EQ(s->CurrentRangeIndex(), 1);
    T3DRange current;
    s->GetRange(1, &current);
    EXPECT_EQ(current, R(5, 5, 6, 6));
    // The current range itself goes: no current range, the others keep their order.
    s->AddRange(R(9, 9, 10, 10));
    s->ReplaceRange(1, R(5, 5, 6, 5));
    s->ValidateRanges(false);
    // The index does not pass to a neighbour when the current range is dropped.
    EXPECT_EQ(s->CurrentRangeIndex(), 0);
    ASSERT_EQ(s->RangeCount(), 2);
    T3DRange first, second;
    s->GetRange(1, &first);
    s->GetRange(2, &second);
    EXPECT_EQ(first, R(7, 7, 8, 8));
    EXPECT_EQ(second, R(9, 9, 10, 10));
}

TEST_F(SpSelectionTest, TheFirstRangeGetsAnEditCellOffMergedCells) {
    Merge(2, 2, 4, 4);
    CSpSelection* s = NewSelection();
    // The range covers columns 3 to 5 of row 2. Cell (3, 2) lies under the merged cell, so the
    // edit cell moves on to (4, 2).
    s->AddRange(R(3, 2, 6, 3));
    EXPECT_EQ(s->EditCell(), T3DCoords(4, 2, 1)) << "the first free cell in reading order";
    EXPECT_EQ(s->MergedCellIndex(), 0);
    s->ClearRanges(0);
    // No cell of this range is free, so the edit cell falls back to the merged cell's start, and
    // the index names its one-based entry among the merged cells.
    s->AddRange(R(2, 2, 4, 4));
    EXPECT_EQ(s->EditCell(), T3DCoords(2, 2, 1)) << "the merged cell's start";
    EXPECT_EQ(s->MergedCellIndex(), 1);
}

TEST_F(SpSelectionTest, IdentifiersAreTheSmallestFreeNumber) {
    CSpSelection* a = NewSelection();
    CSpSelection* b = NewSelection();
    CSpSelection* c = NewSelection();
    EXPECT_EQ(a->SelectionIdentifier(), 1);
    EXPECT_EQ(b->SelectionIdentifier(), 2);
    EXPECT_EQ(c->SelectionIdentifier(), 3);
    // Entry 1 is b, as the list follows creation order. Left in, it would be released again in
    // TearDown.
    selections.erase(selections.begin() + 1);
    b->Release();
    // Asking for an identifier does not reserve it: the selection created next still gets 2.
    EXPECT_EQ(sheet->MakeSelIdentifier(), 2);
    EXPECT_EQ(NewSelection()->SelectionIdentifier(), 2);
}

// ---- the stored form ----

class SpSelectionStoreTest : public SpSelectionTest {
protected:
    void SetUp() override {
        SpSelectionTest::SetUp();
        container = new CMemoryClusterStore;
        container->SetDocument(document);
    }
    // Cluster objects go first, then the reference to the item, then the store, and the sheet's
    // fixture last, so nothing is taken down before what relies on it.
    void TearDown() override {
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        container->Release();
        SpSelectionTest::TearDown();
    }
    // A selection as the head of a cluster.
    CSpSelection* NewStored() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kCSpSelectionClassTag, 1);
        auto* s = new CSpSelection(sheet, 3, nullptr, 0, nullptr, placeholder);
        cluster.SetClusterHead(s, &placeholder);
        // The cluster keeps the selection alive from here. The returned pointer is borrowed and
        // dangles once Read or TearDown disposes of the cluster's objects.
        s->Release();
        return s;
    }
    // Marks the cluster dirty and sets low byte first before flattening; the size is taken
    // afterwards, when the record holds the new form.
    cluster_byte_order::Bytes Written() {
        (*cluster)->SetClusterDirty();
        cluster.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&cluster);
        const RItem item = cluster.Item();
        cluster_byte_order::Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    // The live objects must go first, so that dereferencing the cluster builds the head from the
    // new bytes. The byte order is set before that load. Gives null when the head is no selection;
    // otherwise the cluster owns the result, and the next Read ends it.
    CSpSelection* Read(const cluster_byte_order::Bytes& bytes, bool highByteFirst) {
        cluster.DisposeClusterObjects();
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        cluster.Item().Record()->SetByteOrder(highByteFirst);
        CObject* head = *cluster;
        return CObject::IsA(head, kCSpSelectionClassTag) ? static_cast<CSpSelection*>(head)
                                                         : nullptr;
    }
    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
};

TEST_F(SpSelectionStoreTest, ASelectionComesBackInEitherByteOrder) {
    CSpSelection* s = NewStored();
    s->AddRange(R(2, 3, 5, 6));
    // The row end 16001 is 0x3E81, two different bytes, so a word left unswapped would come back
    // as another number.
    s->AddRange(R(8, 1, 9, 16001));
    s->AddRange(R(1, 10, 3, 11));
    const cluster_byte_order::Bytes lo = Written();
    bool unexpected = false;
    const cluster_byte_order::Bytes hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected,
        [&](uint32_t tag, uint8_t* p, size_t length) {
            // The ranges beyond the first: 16-bit words.
            if (tag != kEntrySpSelRanges) {
                // An entry this callback cannot reorder is reported and not passed over, as its
                // words would otherwise stay low byte first unnoticed.
                unexpected = true;
                return;
            }
            for (size_t k = 0; k + 2 <= length; k += 2)
                cluster_byte_order::Reverse(p + k, 2);
        });
    EXPECT_FALSE(unexpected);
    // Without a real difference the second round below would prove nothing about the other order.
    EXPECT_NE(hi, lo);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst);
        CSpSelection* back = Read(highByteFirst ? hi : lo, highByteFirst);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->RangeCount(), 3);
        T3DRange r;
        back->GetRange(2, &r);
        EXPECT_EQ(r, R(8, 1, 9, 16001));
        EXPECT_EQ(back->CurrentRangeIndex(), 1);
        EXPECT_EQ(back->EditCell(), T3DCoords(2, 3, 1));
    }
}

TEST_F(SpSelectionStoreTest, StoredRangesOutsideTheSheetAreDropped) {
    CSpSelection* s = NewStored();
    s->AddRange(R(2, 3, 5, 6));
    s->AddRange(R(4, 4, 5, 5));
    s->AddRange(R(6, 6, 7, 7));
    cluster_byte_order::Bytes lo = Written();
    // The ranges stand as 16-bit words after their tag and length; the second gets the
    // plane 0 and the third an end beyond the sheet.
    const uint32_t tag = kEntrySpSelRanges;
    auto at = std::search(lo.begin(), lo.end(), reinterpret_cast<const uint8_t*>(&tag),
                          reinterpret_cast<const uint8_t*>(&tag) + 4);
    ASSERT_NE(at, lo.end());
    // Four tag bytes and one length byte precede the data; 36 bytes are three ranges of six 16-bit
    // words.
    size_t ranges = static_cast<size_t>(at - lo.begin()) + 5; // tag, packed length 36
    // Ranges and fields count from 0 here: word(1, 4, 0) writes at offset 12 + 8 = 20, word(2, 0,
    // 16002) at 24.
    const auto word = [&](size_t range, int field, int16_t value) {
        std::memcpy(&lo[ranges + range * 12 + static_cast<size_t>(field) * 2], &value, 2);
    };
    word(1, 4, 0);     // plane start
    word(2, 0, 16002); // column end
    CSpSelection* back = Read(lo, false);
    ASSERT_NE(back, nullptr);
    // Each bad range is dropped by itself, and the good one stays current.
    ASSERT_EQ(back->RangeCount(), 1);
    T3DRange r;
    back->GetRange(1, &r);
    EXPECT_EQ(r, R(2, 3, 5, 6));
    EXPECT_EQ(back->CurrentRangeIndex(), 1);
}

// Ranges that an earlier build stored under the selection's own tag are read back as well.
TEST_F(SpSelectionStoreTest, RangesStoredUnderTheEarlierTagAreRead) {
    CSpSelection* s = NewStored();
    s->AddRange(R(2, 3, 5, 6));
    s->AddRange(R(4, 4, 5, 5));
    cluster_byte_order::Bytes lo = Written();
    const uint32_t tag = kEntrySpSelRanges, earlier = kEntrySpSelRangesEarlier;
    auto at = std::search(lo.begin(), lo.end(), reinterpret_cast<const uint8_t*>(&tag),
                          reinterpret_cast<const uint8_t*>(&tag) + 4);
    ASSERT_NE(at, lo.end());
    // Only the tag changes; length and data stay, so both tags must be read with the same layout.
    std::memcpy(&*at, &earlier, 4);
    CSpSelection* back = Read(lo, false);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->RangeCount(), 2);
    T3DRange r;
    back->GetRange(2, &r);
    EXPECT_EQ(r, R(4, 4, 5, 5));
}

TEST_F(SpSelectionStoreTest, AStoredCurrentIndexBeyondTheRangesBecomesZero) {
    CSpSelection* s = NewStored();
    s->AddRange(R(2, 3, 5, 6));
    s->AddRange(R(4, 4, 5, 5));
    cluster_byte_order::Bytes lo = Written();
    // The edit cell (2, 3, 1) and the current range index 1 stand one after the other.
    const uint8_t stored[] = {2, 0, 3, 0, 1, 0, 1, 0, 0, 0};
    auto at = std::search(lo.begin(), lo.end(), std::begin(stored), std::end(stored));
    ASSERT_NE(at, lo.end());
    // Three words of edit cell take bytes 0 to 5, so byte 6 is the low byte of the index, which
    // becomes 9 with two ranges present.
    at[6] = 9;
    CSpSelection* back = Read(lo, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->RangeCount(), 2);
    // The index is reset, not clamped to the last range, and both ranges survive.
    EXPECT_EQ(back->CurrentRangeIndex(), 0);
}

} // namespace
