// The address lists: addresses kept in element headers with the uses of a counting list, the
// storage steps, cloning into another document (whole lists and single elements), their stored
// forms (golden bytes, the other byte order) and damaged stored forms.
#include "storage/address_lists/fixed_addr_list.h"
#include "storage/address_lists/var_addr_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/lists/bit_array.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/exception_expect.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"
#include "storage/item_containers/memory_container.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using cluster_byte_order::Bytes;

constexpr uint32_t kAddressClusterType = 0x61646472;

// Reads the persistent use count straight from the item's record. A newly made item answers 1
// here, and an element of a counting list that names it adds 1, so the numbers below read as one
// plus the elements naming the item.
int32_t Uses(const RItem& item) {
    return static_cast<XClusterItemRecord*>(item.Record())->ItemUses();
}

// A container with its document and a cluster whose head is an address list.
struct TPlace {
    // Container and document are held by plain pointers, and the destructor gives back the
    // reference that creation left with this struct.
    CMemoryClusterStore* container = nullptr;
    CMivoDocument* document = nullptr;
    RClusterItem cluster;

    TPlace() {
        container = new CMemoryClusterStore;
        document = new CMivoDocument;
        container->SetDocument(document);
    }
    ~TPlace() {
        // The cluster handle is let go first, while the container its item belongs to is still
        // alive. Releasing the container before this line would leave the handle to be destroyed
        // after its container.
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
    template <class List, class... Args>
    List* NewList(Args... args) {
        // The cluster item fills in a placeholder object, the list is built on it, and
        // SetClusterHead then puts the list in the placeholder's place. The list's constructor
        // needs the placeholder, so the cluster has to exist before the list does.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kAddressClusterType, 1);
        auto* list = new List(placeholder, args...);
        cluster.SetClusterHead(list, &placeholder);
        // The cluster keeps the list from here on. The pointer returned is borrowed: it stops
        // being usable once the cluster's objects are disposed of, so tests fetch the list again
        // through the cluster afterwards.
        list->Release();
        return list;
    }
    RItem NewItem() const { return RItem(container->MakeItem(4, 0, nullptr)); }
    // Gives the bytes the cluster item holds at the moment. They reflect the list only after
    // FlattenCluster, so callers flatten first.
    Bytes ClusterBytes() const {
        const RItem item = cluster.Item();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
};

using cluster_item_bytes::ItemBytes;
using cluster_item_bytes::ReadError;
using cluster_item_bytes::SetItemBytes;

class AddressListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The class list and the converter table are set up before the first place is made,
        // because writing and reading clusters look classes up there. TearDown undoes this in
        // reverse order.
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TPlace;
        a = place->NewItem();
        b = place->NewItem();
    }
    void TearDown() override {
        // The items belong to the container of the place, so their handles are dropped before the
        // place is deleted.
        a = RItem();
        b = RItem();
        delete place;
        CClassList::ShutDown();
    }

    TPlace* place = nullptr;
    RItem a;
    RItem b;
};

// Follows one element through insert, replace and delete and checks the uses after each step: a
// use is tied to the item named, not to the part or the data.
TEST_F(AddressListsTest, HeadersHoldAddressesAndCountingListsTheirUses) {
    auto* list = place->NewList<CFixedAddrList>(int16_t{4}, 0, int16_t{0}, kAddrListCounting, 0u);
    const int32_t uses = Uses(a);
    const TAddress first(a.Record(), 5);
    const int32_t data = 0x11223344;
    EXPECT_EQ(list->InsertBefore(1, &first, &data, true), 1);
    EXPECT_EQ(Uses(a), uses + 1);
    // The same item again: the part changes, no further use is taken.
    const TAddress moved(a.Record(), 6);
    list->ReplaceAt(1, &moved, nullptr);
    EXPECT_EQ(Uses(a), uses + 1);
    TAddress read;
    int32_t back = 0;
    list->GetAt(1, &read, &back);
    EXPECT_EQ(read, moved);
    EXPECT_EQ(back, data) << "null data left the data alone";
    // Another item: the old one gives its use back.
    const TAddress other(b.Record(), 1);
    list->ReplaceAt(1, &other, nullptr);
    EXPECT_EQ(Uses(a), uses);
    // One use is the item's own and one is the list's, taken when the element was turned from a to
    // b.
    EXPECT_EQ(Uses(b), 2);
    list->DeleteAt(1);
    EXPECT_EQ(Uses(b), 1);
    // Null address and data: an empty header and zero bytes.
    EXPECT_EQ(list->InsertBefore(1, nullptr, nullptr, true), 1);
    list->GetAt(1, &read, &back);
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_EQ(back, 0);
    THandle h;
    // The element in memory is a header followed by 4 data bytes, but the size answered leaves the
    // header out. The handle obtained here is given back with ReleaseAddress for the same
    // position.
    EXPECT_EQ(list->ComputeAddress(1, &h, false), 4) << "callers see the data only";
    list->ReleaseAddress(1, &h, false);
}

// Dropping a list from memory and taking it out of the document are different events. Only the
// second may change the use counts, since the stored list still names its items after the first.
TEST_F(AddressListsTest, CountingListsGiveTheirUsesBackOnlyWhenTakenOut) {
    for (bool variable : {false, true}) {
        TPlace other;
        const RItem x = other.NewItem();
        const TAddress address(x.Record(), 2);
        CList* list = nullptr;
        if (variable) {
            auto* v = other.NewList<CVarAddrList>(0, int16_t{0}, kAddrListCounting, 0u);
            // Both elements name the same item, and both count: 1 for the item itself plus 2 gives
            // the 3 expected below. The second element has no data, so a header alone must count
            // as well.
            v->InsertInOrder(&address, "ab", 2);
            v->InsertInOrder(&address, nullptr, 0);
            list = v;
        } else {
            auto* f =
                other.NewList<CFixedAddrList>(int16_t{2}, 0, int16_t{0}, kAddrListCounting, 0u);
            f->InsertInOrder(&address, "ab");
            f->InsertInOrder(&address, nullptr);
            list = f;
        }
        EXPECT_EQ(Uses(x), 3) << variable;
        // Written and dropped from memory: the uses are persistent and stay.
        gClassList->FlattenCluster(&other.cluster);
        // The list object dies here, and any pointer to it with it. Dereferencing the cluster
        // afterwards builds a new list from the stored bytes.
        other.cluster.DisposeClusterObjects();
        EXPECT_EQ(Uses(x), 3) << variable;
        list = static_cast<CList*>(*other.cluster);
        ASSERT_NE(list, nullptr);
        // Taken out of the document (step 11): every use goes back.
        list->FlattenExtra(kFlattenTakenOut, nullptr);
        EXPECT_EQ(Uses(x), 1) << variable;
    }
}

TEST_F(AddressListsTest, StoredFormsAreIdsAndPartsInBothByteOrders) {
    // The variable list: elements of 2 and 0 data bytes, and one too short for a header.
    auto* var = place->NewList<CVarAddrList>(0, int16_t{0}, kAddrListCounting, 0u);
    // The four bytes of the part all differ, so a part stored or read in the wrong byte order
    // cannot pass unnoticed.
    const TAddress first(a.Record(), 0x01020304);
    const TAddress second(b.Record(), 7);
    var->InsertInOrder(&first, "xy", 2);
    var->InsertInOrder(&second, nullptr, 0);
    gClassList->FlattenCluster(&place->cluster);
    const uint32_t ia = place->container->PersistentId(a.Record());
    const uint32_t ib = place->container->PersistentId(b.Record());
    const Bytes lo = place->ClusterBytes();
    // An element is a 4-byte id with its high byte first, a 4-byte part in native order, then the
    // data. Part 0x01020304 therefore appears as 04 03 02 01, while the id is not turned. The ids
    // here are expected to fit in two bytes.
    const Bytes expected = {
        0, 0, uint8_t(ia >> 8), uint8_t(ia), 0x04, 0x03, 0x02, 0x01, 'x', 'y',
        0, 0, uint8_t(ib >> 8), uint8_t(ib), 0x07, 0x00, 0x00, 0x00,
    };
    // Element boundaries as 4-byte numbers, one more than there are elements: the first runs from
    // 0 to 10 (8 header bytes and 2 of data), the second from 10 to 18 (a header alone).
    const Bytes offsets = {0, 0, 0, 0, 10, 0, 0, 0, 18, 0, 0, 0};
    Bytes whole = {0x42, 0x00, 0x0D, 0x00, 12 + 18};
    whole.insert(whole.end(), offsets.begin(), offsets.end());
    whole.insert(whole.end(), expected.begin(), expected.end());
    // The cluster holds other bytes around the list's own, so the expected run is searched for
    // rather than compared at a fixed place.
    EXPECT_NE(std::search(lo.begin(), lo.end(), whole.begin(), whole.end()), lo.end());

    // Shared by the three readings below. An ASSERT inside a lambda leaves only the lambda, so a
    // failed check here does not stop the test itself.
    auto expectRead = [&](CVarAddrList* read) {
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Count(), 2);
        TAddress address;
        char data[4] = {};
        int16_t size = 0;
        // The 4 is the room in the buffer; the real length of the data comes back through size, 2
        // for the first element and 0 for the second.
        read->GetAt(1, &address, data, 4, &size);
        EXPECT_EQ(address, first);
        EXPECT_EQ(size, 2);
        EXPECT_EQ(std::memcmp(data, "xy", 2), 0);
        read->GetAt(2, &address, data, 4, &size);
        EXPECT_EQ(address, second);
        EXPECT_EQ(size, 0);
    };
    place->cluster.DisposeClusterObjects();
    expectRead(static_cast<CVarAddrList*>(*place->cluster));

    CDocuClassList* dict = place->container->DocuClassList();
    // The conversion knows the list's structure but not what its elements contain, so the callback
    // turns the part at offset 4. The id stays as it is, being high byte first in both orders, and
    // an element under 8 bytes has no part to turn.
    const Bytes hi = cluster_byte_order::ToHiLo(lo, dict, [](uint8_t* p, size_t size) {
        if (size >= 8) cluster_byte_order::Reverse(p + 4, 4);
    });
    place->cluster.DisposeClusterObjects();
    // The objects are disposed of before the bytes are exchanged, so that the next dereference
    // reads the new bytes. The false marks them as being in the other byte order.
    SetItemBytes(place->cluster.Item(), hi, false);
    expectRead(static_cast<CVarAddrList*>(*place->cluster));
    // Written again and read back.
    (*place->cluster)->SetClusterDirty();
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    expectRead(static_cast<CVarAddrList*>(*place->cluster));
}

TEST_F(AddressListsTest, VariableElementsTooShortForAHeaderAreSkipped) {
    auto* var = place->NewList<CVarAddrList>(0, int16_t{0}, kAddrListCounting, 0u);
    const TAddress first(a.Record(), 3);
    // One data byte after the 8-byte header makes an element of 9 bytes. It stands before the
    // short one, so the short element has to be stepped over by its own length and not by a
    // header's.
    var->InsertInOrder(&first, "q", 1);
    // An element of four bytes: no header, nothing it names.
    var->CVarList::InsertBefore(2, "abcd", 4, true);
    gClassList->FlattenCluster(&place->cluster);
    const uint32_t ia = place->container->PersistentId(a.Record());
    const Bytes lo = place->ClusterBytes();
    // The length is 12 bytes of boundaries, 9 for the first element and 4 for the second, 25 in
    // all. The boundaries are 0, 9 and 13, and the four short bytes are stored unchanged, with no
    // id made of them.
    const Bytes stored = {
        0x42, 0x00, 0x0D, 0x00, 12 + 9 + 4,       0,           0, 0, 0, 9, 0,   0,   0,   13,  0,
        0,    0,    0,    0,    uint8_t(ia >> 8), uint8_t(ia), 3, 0, 0, 0, 'q', 'a', 'b', 'c', 'd'};
    EXPECT_NE(std::search(lo.begin(), lo.end(), stored.begin(), stored.end()), lo.end());
    place->cluster.DisposeClusterObjects();
    EXPECT_EQ(ReadError(place->cluster), 0);
    auto* read = static_cast<CVarAddrList*>(*place->cluster);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(read->AddressAt(1), first);
    EXPECT_TRUE(read->AddressAt(2).IsEmpty());
    // Sizes are answered without the header, so an element of four bytes, shorter than a header,
    // answers 0 and not a negative size.
    EXPECT_EQ(read->ElementSize(2), 0u);
    // Step 11 passes over it too.
    EXPECT_EQ(Uses(a), 2);
    read->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(Uses(a), 1);
}

TEST_F(AddressListsTest, FixedListStoredFormIsIdAndPartAndReadsInTheOtherByteOrder) {
    // The flags are zero, so this list takes no uses of its items; it only names them.
    auto* list = place->NewList<CFixedAddrList>(int16_t{4}, 0, int16_t{0}, uint16_t{0}, 0u);
    const TAddress first(a.Record(), 0x01020304);
    const TAddress second(b.Record(), 9);
    const int32_t one = 0x0A0B0C0D, two = -1;
    list->InsertInOrder(&first, &one);
    list->InsertInOrder(&second, &two);
    // The elements of a fixed list lie in a data item of their own. The handle is taken while the
    // list lives, so the item can be examined after the list is disposed of.
    const RItem data = list->DataItem();
    gClassList->FlattenCluster(&place->cluster);
    const uint32_t ia = place->container->PersistentId(a.Record());
    const uint32_t ib = place->container->PersistentId(b.Record());
    place->cluster.DisposeClusterObjects();
    // Two elements of 12 bytes: id with the high byte first, part in native order, and 4 bytes of
    // data kept as the caller gave them. The value 0x0A0B0C0D is thus 0D 0C 0B 0A.
    const Bytes golden = {
        0, 0, uint8_t(ia >> 8), uint8_t(ia), 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A,
        0, 0, uint8_t(ib >> 8), uint8_t(ib), 0x09, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
    };
    EXPECT_EQ(ItemBytes(data), golden);

    auto expectRead = [&](CFixedAddrList* read) {
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Count(), 2);
        TAddress address;
        int32_t value = 0;
        read->GetAt(1, &address, &value);
        EXPECT_EQ(address, first);
        EXPECT_EQ(value, one);
        read->GetAt(2, &address, &value);
        EXPECT_EQ(address, second);
        EXPECT_EQ(value, two);
    };
    expectRead(static_cast<CFixedAddrList*>(*place->cluster));
    place->cluster.DisposeClusterObjects();
    // While a list is in use its elements name items by address. After it is dropped the data item
    // must hold ids again, or the next reading would take memory contents for ids.
    EXPECT_EQ(ItemBytes(data), golden) << "the dropped list leaves the stored form";

    // High byte first: the parts are turned, the ids and the raw data read as they are.
    Bytes hi = golden;
    // Steps over whole elements of 12 bytes and turns only the part at offset 4. The 4 data bytes
    // from offset 8 are opaque to the list, so no reader could know to turn them back.
    for (size_t at = 0; at < hi.size(); at += 12)
        cluster_byte_order::Reverse(&hi[at + 4], 4);
    SetItemBytes(data, hi, false);
    expectRead(static_cast<CFixedAddrList*>(*place->cluster));
    // Reading converts the elements in place, so the item must also be marked native; otherwise
    // the parts would be turned a second time at the next reading.
    EXPECT_TRUE(data.Record()->IsNativeOrder());
}

// Edits the fixed address list of a cluster written here: its stored element size through
// `size`, the entry that gives the width of the header the size counts through `mark` (the
// tag's place, the data, their length).
void EditFixedAddrList(Bytes& b, CDocuClassList* dict, const std::function<void(int16_t*)>& size,
                       const std::function<void(uint8_t*, uint8_t*, size_t)>& mark) {
    // Two callbacks are run over the stored objects of the one class, the first for fields and the
    // second for tagged entries. Either function passed in may be empty, and the matching part is
    // then left as it is.
    cluster_byte_order::EditObjectsOfClass(
        b, dict, kCFixedAddrListClassTag,
        [&](const TStoredField& f, uint8_t* at) {
            if (f.tag != cluster_byte_order::kElementSizeField || !size) return;
            int16_t v = 0;
            // The value is copied out and back with memcpy, since its place in the byte buffer
            // need not be aligned for an int16_t.
            std::memcpy(&v, at, sizeof v);
            size(&v);
            std::memcpy(at, &v, sizeof v);
        },
        [&](uint32_t tag, uint8_t* tagAt, uint8_t* data, size_t length) {
            if (tag == cluster_byte_order::kStoredHeaderBytesEntry && mark)
                mark(tagAt, data, length);
        });
}

// The stored element size is the data and the 8-byte stored header, whatever the width of a
// pointer, and says so in a mark; what 64-bit writes stored before (the memory's header, no
// mark) and the stored size of a writer that sets no mark both read.
TEST_F(AddressListsTest, TheStoredElementSizeCountsTheStoredHeaderAndOlderSizesStillRead) {
    const TAddress first(a.Record(), 0x01020304), second(b.Record(), 9);
    const int32_t one = 0x0A0B0C0D, two = -1;
    // The size with the memory's header: 4 for the item, the width of a pointer, and 4 for the
    // part. That is 16 with 8-byte pointers; with 4-byte pointers it is 12, the same as the stored
    // size.
    const auto older = static_cast<int16_t>(4 + sizeof(void*) + 4);
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "two elements");
        auto* list = place->NewList<CFixedAddrList>(int16_t{4}, 0, int16_t{0}, uint16_t{0}, 0u);
        if (!empty) {
            list->InsertInOrder(&first, &one);
            list->InsertInOrder(&second, &two);
        }
        gClassList->FlattenCluster(&place->cluster);
        CDocuClassList* dict = place->container->DocuClassList();
        const Bytes written = place->ClusterBytes();
        place->cluster.DisposeClusterObjects();
        // Counted so that the checks inside the callbacks cannot pass by not being run: exactly
        // one size and one mark must be found.
        int sizes = 0, marks = 0;
        Bytes seen = written;
        EditFixedAddrList(
            seen, dict,
            [&](int16_t* size) {
                EXPECT_EQ(*size, 4 + 8);
                ++sizes;
            },
            [&](uint8_t*, uint8_t* data, size_t length) {
                ASSERT_EQ(length, 2u);
                int16_t width = 0;
                std::memcpy(&width, data, sizeof width);
                EXPECT_EQ(width, 8);
                ++marks;
            });
        ASSERT_EQ(sizes, 1);
        ASSERT_EQ(marks, 1);
        struct Case {
            const char* what;
            int16_t size;
            int16_t markedWidth; // 0: the mark passed over
            int16_t dataSize;    // read; -1: refused
        };
        // With elements present, the length of the data item tells which size an unmarked 12 is.
        // An empty list has no such evidence and takes it for the memory's size: with 8-byte
        // pointers 12 - 16 + 4 leaves 0 data bytes. Size 7 is too small for the 8-byte header with
        // or without a mark.
        const Case cases[] = {
            {"as written", 12, 8, 4},
            {"the memory's size that 64-bit writes stored before", older, 0, 4},
            // An empty list tells the two apart only by its mark.
            {"the stored size without the mark", 12, 0, int16_t(empty ? 12 - older + 4 : 4)},
            {"a marked size too small for the header", 7, 8, -1},
            {"an unmarked size too small for any header", 7, 0, -1},
            {"a mark of another width", 12, 12, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Bytes bytes = written;
            // The edits start from a fresh copy of the bytes first written, so one case does not
            // carry over into the next.
            EditFixedAddrList(
                bytes, dict, [&](int16_t* size) { *size = c.size; },
                [&](uint8_t* tagAt, uint8_t* data, size_t) {
                    if (c.markedWidth == 0)
                        ++tagAt[0]; // a tag that no reader knows
                    else
                        std::memcpy(data, &c.markedWidth, sizeof c.markedWidth);
                });
            SetItemBytes(place->cluster.Item(), bytes, true);
            if (c.dataSize < 0) {
                EXPECT_EQ(ReadError(place->cluster), static_cast<int32_t>(kStatusBadCluster));
                continue;
            }
            auto* read = static_cast<CFixedAddrList*>(*place->cluster);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->DataSize(), c.dataSize);
            ASSERT_EQ(read->Count(), empty ? 0 : 2);
            if (!empty) {
                TAddress address;
                int32_t value = 0;
                read->GetAt(1, &address, &value);
                EXPECT_EQ(address, first);
                EXPECT_EQ(value, one);
                read->GetAt(2, &address, &value);
                EXPECT_EQ(address, second);
                EXPECT_EQ(value, two);
            }
            // Written again, it is stored as this program writes it.
            if (c.dataSize == 4) {
                // Whatever form was read, the bytes written must equal those of the first write,
                // mark included. The case read with 0 data bytes is left out, because its element
                // size really is another one.
                read->SetClusterDirty();
                gClassList->FlattenCluster(&place->cluster);
                EXPECT_EQ(place->ClusterBytes(), written);
            }
            place->cluster.DisposeClusterObjects();
        }
        // Lets go of this round's cluster before the next round makes a new list in the same
        // place.
        place->cluster = RClusterItem();
    }
}

// A counting fixed list in the source place naming a and b; its clone into the target place.
class AddressListCloneTest : public AddressListsTest {
protected:
    void SetUp() override {
        AddressListsTest::SetUp();
        target = new TPlace;
        // Serves only as the destination of the clone requests: an object living in the target
        // document, which tells the copy where it is to belong.
        owner = target->NewList<CVarAddrList>(0, int16_t{0}, uint16_t{0}, 0u);
        source = place->NewList<CFixedAddrList>(int16_t{2}, 0, int16_t{0}, kAddrListCounting, 0u);
        // Item a is named twice, with different parts, so that the tests can see whether two
        // elements naming one item share one clone. It also makes the source's uses of a two and
        // not one.
        const TAddress first(a.Record(), 1), second(b.Record(), 2), third(a.Record(), 3);
        source->InsertInOrder(&first, "p1");
        source->InsertInOrder(&second, "p2");
        source->InsertInOrder(&third, "p3");
        memory = new CMemoryContainer;
    }
    void TearDown() override {
        // The transfer is ended before the container it clones into is released. The call is made
        // for each test of the fixture, including those that begin no transfer.
        target->document->EndAddressTransfer();
        memory->Release();
        delete target;
        AddressListsTest::TearDown();
    }
    // Runs the first pass of cloning, with the phase the parameter block starts with. The copy
    // belongs to the caller, who releases it; the second pass is a further Clone call on the copy
    // itself.
    CFixedAddrList* CloneSource(TClonePB* pb) {
        pb->destination = owner;
        return static_cast<CFixedAddrList*>(source->Clone(pb));
    }

    TPlace* target = nullptr;
    CObject* owner = nullptr;
    CFixedAddrList* source = nullptr;
    CMemoryContainer* memory = nullptr;
};

TEST_F(AddressListCloneTest, TheTransferPassCarriesTheAddressesIntoTheDocument) {
    TClonePB pb;
    CFixedAddrList* copy = CloneSource(&pb);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ListFlags() & kAddrListNotYetTransferred);
    // The copy's elements still name the source's items and exist in that form only in memory, so
    // the data item is held loaded until the transfer has replaced them.
    EXPECT_EQ(copy->DataItem().Record()->HoldCount(), 1);
    // One use of its own, two for the source's elements 1 and 3, and two for the same elements of
    // the copy.
    EXPECT_EQ(Uses(a), 1 + 2 + 2) << "the source's uses and the copy's";
    EXPECT_TRUE(copy->UnTransfered(3));
    target->document->BeginAddressTransfer(memory);
    pb.phase = kClonePhaseTransfer;
    // The same parameter block goes back to the copy with the phase changed. This call works on
    // the elements in place and is not used for its result.
    copy->Clone(&pb);
    EXPECT_FALSE(copy->ListFlags() & kAddrListNotYetTransferred);
    EXPECT_EQ(copy->DataItem().Record()->HoldCount(), 0);
    EXPECT_EQ(Uses(a), 1 + 2) << "the copy gave back its uses of the source's items";
    const TAddress first = copy->AddressAt(1), third = copy->AddressAt(3);
    EXPECT_EQ(first.Item(), target->document->TransferredClone(a.Record()));
    EXPECT_EQ(first.Part(), 1u);
    EXPECT_EQ(third.Item(), first.Item()) << "one clone for one item";
    EXPECT_EQ(third.Part(), 3u);
    char data[2] = {};
    copy->GetAt(2, data);
    EXPECT_EQ(std::memcmp(data, "p2", 2), 0);
    EXPECT_EQ(pb.flags & kCloneSomeDeleted, 0);
    copy->Release();
}

// The failed elements are either kept with an empty address or deleted, as the flag says. In both
// cases the copy gives its uses of the source's items back, so the count of a returns to 3.
TEST_F(AddressListCloneTest, AFailedTransferDeletesTheElementWhenAsked) {
    for (bool deleteFailed : {false, true}) {
        TClonePB pb;
        CFixedAddrList* copy = CloneSource(&pb);
        // No transfer begun: no clone can be made.
        pb.phase = kClonePhaseTransfer;
        pb.flags = deleteFailed ? kCloneDeleteFailed : 0;
        copy->Clone(&pb);
        // All three elements fail, so deletion must empty the list even though positions shift
        // while it is under way.
        EXPECT_EQ(copy->Count(), deleteFailed ? 0 : 3) << deleteFailed;
        EXPECT_EQ((pb.flags & kCloneSomeDeleted) != 0, deleteFailed);
        if (!deleteFailed) {
            EXPECT_TRUE(copy->AddressAt(1).IsEmpty());
        }
        EXPECT_EQ(Uses(a), 3) << deleteFailed;
        copy->Release();
    }
}

TEST_F(AddressListCloneTest, RequestedElementsWaitInTheBitArrayUntilTransferred) {
    auto* list = target->NewList<CFixedAddrList>(int16_t{2}, 0, int16_t{0}, uint16_t{0}, 0u);
    const TAddress first(a.Record(), 1), second(b.Record(), 2);
    list->InsertInOrder(&first, "p1");
    list->InsertInOrder(&second, "p2");
    target->document->BeginAddressTransfer(memory);
    Sorvex::IItemRecord* data = list->DataItem().Record();
    // Requested in descending order, and both before any transfer, to show that the bit array
    // remembers positions and not an order of requests.
    list->RequestClone(2);
    list->RequestClone(1);
    EXPECT_EQ(list->AddressAt(2), second) << "the address is left until the transfer";
    ASSERT_NE(list->PendingClones(), nullptr);
    // The hold belongs to the bit array as a whole: two requests raise it by 1, not by 2.
    EXPECT_EQ(data->HoldCount(), 1);
    EXPECT_TRUE(list->UnTransfered(1));
    EXPECT_TRUE(list->UnTransfered(2));
    char bytes[2] = {};
    EXPECT_TRUE(list->TransferOne(2, bytes));
    EXPECT_EQ(std::memcmp(bytes, "p2", 2), 0);
    EXPECT_FALSE(list->UnTransfered(2));
    // Element 1 is still waiting, so the array and its hold on the data must outlast the first
    // transfer.
    EXPECT_NE(list->PendingClones(), nullptr);
    EXPECT_EQ(list->AddressAt(2).Item(), target->document->TransferredClone(b.Record()));
    // The last one drops the bit array and the keep-loaded count, once.
    EXPECT_TRUE(list->TransferOne(1, bytes));
    EXPECT_EQ(list->PendingClones(), nullptr);
    EXPECT_EQ(data->HoldCount(), 0);
    EXPECT_EQ(list->AddressAt(1).Item(), target->document->TransferredClone(a.Record()));
}

// In a counting list, an element cloned on request holds one use throughout: its source's until
// the transfer, which moves it to the clone. (The request took a second use of the source,
// never given back, so a copied item stayed in its document for good.)
TEST_F(AddressListCloneTest, ARequestedCloneMovesTheElementsOneUse) {
    auto* list = target->NewList<CFixedAddrList>(int16_t{2}, 0, int16_t{0}, kAddrListCounting, 0u);
    const TAddress first(a.Record(), 1);
    // Already 3 at this point, because the fixture's source list names a twice. The insertion
    // makes it 4, the request leaves it at 4, and the transfer brings it back to 3.
    const int32_t before = Uses(a);
    list->InsertInOrder(&first, "p1");
    ASSERT_EQ(Uses(a), before + 1);
    target->document->BeginAddressTransfer(memory);
    list->RequestClone(1);
    EXPECT_EQ(Uses(a), before + 1) << "the element's own use, no more";
    char bytes[2] = {};
    ASSERT_TRUE(list->TransferOne(1, bytes));
    EXPECT_EQ(Uses(a), before) << "the use went over to the clone";
    EXPECT_NE(list->AddressAt(1).Item(), a.Record());
    // The element names the clone by now, so deleting it must give back the clone's use and leave
    // a's count alone.
    list->DeleteAt(1);
    EXPECT_EQ(Uses(a), before);
}

TEST_F(AddressListsTest, ListsThatNeedTheirDataItemFailWithoutOne) {
    // Built without a cluster and told not to allocate, the list has no data item. Marking it as
    // not yet transferred would have to hold that item loaded, so the call fails with a status.
    auto* fixed = new CFixedAddrList(nullptr, 4, 0, kAddrListNoAllocation, 0, 0);
    EXPECT_ERROR_STATUS(fixed->SetNotYetTransferred(true), kStatusMissing);
    fixed->Release();
    auto* var = new CVarAddrList(nullptr, 0, 0, 0, 0);
    EXPECT_ERROR_STATUS(var->SetNotYetTransferred(true), kStatusMissing);
    var->Release();
}

TEST_F(AddressListsTest, DamagedStoredFormsFailAndHoldNothing) {
    // The fixed list: an id naming no item, and a data item too short for its elements.
    auto* list = place->NewList<CFixedAddrList>(int16_t{4}, 0, int16_t{0}, uint16_t{0}, 0u);
    const TAddress first(a.Record(), 1), second(b.Record(), 2);
    list->InsertInOrder(&first, "abcd");
    list->InsertInOrder(&second, "efgh");
    // The damage is done to the data item, not to the cluster, so its handle is kept past the life
    // of the list.
    const RItem data = list->DataItem();
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    const Bytes good = ItemBytes(data);
    const int32_t usesA = Uses(a);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Offset 12 + 3 is the lowest id byte of the second element, so the first element has already
    // been resolved when the reading fails. The cut leaves 23 bytes where two elements need 24,
    // and the last case leaves 0.
    const Case cases[] = {
        {"an id naming no item", [](Bytes& b) { b[12 + 3] = 0x7F; }},
        {"an element cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"no elements at all", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        SetItemBytes(data, bad, true);
        EXPECT_NE(ReadError(place->cluster), 0) << c.what;
        place->cluster.DisposeClusterObjects();
        // The reading may not leave behind a use of a taken for the good first element.
        EXPECT_EQ(Uses(a), usesA) << c.what;
    }
    // With the good bytes back the same cluster reads without error, so the failed attempts left
    // no lasting state in it.
    SetItemBytes(data, good, true);
    EXPECT_EQ(ReadError(place->cluster), 0);
}

TEST_F(AddressListsTest, DamagedVariableListsFailAndHoldNothing) {
    auto* var = place->NewList<CVarAddrList>(0, int16_t{0}, uint16_t{0}, 0u);
    const TAddress first(a.Record(), 1);
    var->InsertInOrder(&first, "z", 1);
    gClassList->FlattenCluster(&place->cluster);
    place->cluster.DisposeClusterObjects();
    Bytes bad = place->ClusterBytes();
    const uint32_t ia = place->container->PersistentId(a.Record());
    // A variable list keeps its elements inside the cluster item, so the element is found there by
    // its full 9 bytes: id, part 1 and the single data byte.
    const Bytes id = {0, 0, uint8_t(ia >> 8), uint8_t(ia), 1, 0, 0, 0, 'z'};
    auto at = std::search(bad.begin(), bad.end(), id.begin(), id.end());
    ASSERT_NE(at, bad.end());
    // Changes the lowest byte of the id, so that it names no item while all lengths and boundaries
    // stay valid. The failure can then come only from resolving the id.
    at[3] = 0x7E;
    SetItemBytes(place->cluster.Item(), bad, true);
    const int32_t before = Uses(a);
    EXPECT_EQ(ReadError(place->cluster), kStatusBadCluster);
    place->cluster.DisposeClusterObjects();
    EXPECT_EQ(Uses(a), before);
}

TEST_F(AddressListCloneTest, TheDocumentTransfersAddressesThroughOneCloneAnItem) {
    CMivoDocument* document = target->document;
    TAddress empty;
    EXPECT_TRUE(document->TransferAddress(&empty, true)) << "an empty address is left alone";
    TAddress address(a.Record(), 4);
    // The address is emptied when the transfer fails, so that a caller going on with it does not
    // keep naming an item of the other document.
    EXPECT_FALSE(document->TransferAddress(&address, false)) << "no transfer begun";
    EXPECT_TRUE(address.IsEmpty());

    document->BeginAddressTransfer(memory);
    const int32_t uses = Uses(a);
    TAddress requested(a.Record(), 4);
    // Makes the clone at once but leaves the address naming the old item, for the transfer to
    // change later. With counting on, it takes one use of the old item for the time between.
    document->CloneByAddr(&requested, true);
    EXPECT_EQ(requested, TAddress(a.Record(), 4)) << "the address is left unchanged";
    EXPECT_EQ(Uses(a), uses + 1);
    Sorvex::IItemRecord* clone = document->TransferredClone(a.Record());
    ASSERT_NE(clone, nullptr);
    // The transfer finds that clone; counting moves one use from the old item.
    TAddress moved(a.Record(), 5);
    // The clone made by the request is found again and not made a second time; the part 5 is
    // carried over. The use taken by the request is given back, which returns the count to where
    // it began.
    EXPECT_TRUE(document->TransferAddress(&moved, true));
    EXPECT_EQ(moved, TAddress(clone, 5));
    EXPECT_EQ(Uses(a), uses);
    // An address already of the transfer's container stays.
    TAddress again = moved;
    EXPECT_TRUE(document->TransferAddress(&again, true));
    EXPECT_EQ(again, moved);
}

TEST_F(AddressListsTest, VariableListClonesAreTransferredInTheTransferPass) {
    TPlace target;
    CObject* owner = target.NewList<CVarAddrList>(0, int16_t{0}, uint16_t{0}, 0u);
    auto* source = place->NewList<CVarAddrList>(0, int16_t{0}, kAddrListCounting, 0u);
    const TAddress first(a.Record(), 1);
    source->InsertInOrder(&first, "abc", 3);
    // A target kind is refused, but for the kind of address values without a value.
    TClonePB refused;
    refused.destination = owner;
    // A value other than zero asks for a particular kind of target, and an address list cannot
    // turn itself into one.
    refused.value1 = 0x1234;
    EXPECT_ERROR_STATUS(source->Clone(&refused), kStatusCloneRequestRefused);
    TClonePB pb;
    pb.destination = owner;
    pb.value1 = kClonePurposePiece;
    auto* copy = static_cast<CVarAddrList*>(source->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->ListFlags() & kAddrListNotYetTransferred);
    // One use of its own, one for the source's element and one for the copy's. The transfer takes
    // the copy's away, which leaves the 2 checked below.
    EXPECT_EQ(Uses(a), 3);
    auto* memory = new CMemoryContainer;
    target.document->BeginAddressTransfer(memory);
    pb.phase = kClonePhaseTransfer;
    copy->Clone(&pb);
    EXPECT_FALSE(copy->ListFlags() & kAddrListNotYetTransferred);
    EXPECT_EQ(copy->AddressAt(1).Item(), target.document->TransferredClone(a.Record()));
    EXPECT_EQ(Uses(a), 2);
    char data[3] = {};
    int16_t size = 0;
    copy->GetAt(1, data, 3, &size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(data, "abc", 3), 0);
    // The copy goes first, as its element names an item of the transfer's container; then the
    // transfer is ended, and the container is released last.
    copy->Release();
    target.document->EndAddressTransfer();
    memory->Release();
}

} // namespace
