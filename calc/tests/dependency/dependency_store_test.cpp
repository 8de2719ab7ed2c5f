// The dependency store: adding and removing dependents, the dependency indexes it answers, its
// stored form in a cluster (golden bytes, the other byte order) and damaged stored forms.
#include "calc/calculator/calc_interface.h"
#include "calc/dependency/dependency_store.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_byte_order.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

using cluster_byte_order::Bytes;

constexpr uint32_t kDependencyClusterType = 0x64657073;

// The references an item record has besides the one the caller holds.
int32_t References(Sorvex::IItemRecord* item) {
    // The count is read from what Release answers; the AddRef before it keeps the record alive and
    // leaves the count as it was.
    item->AddRef();
    return item->Release() - 1;
}

class DependencyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        container = new CMemoryClusterStore;
        // Two items, so that the tests can tell the same formula index in different items apart.
        formulas = RItem(container->MakeItem(4, 0, nullptr));
        other = RItem(container->MakeItem(4, 0, nullptr));
    }
    void TearDown() override {
        // The cluster and the items are let go while their container and the class list still
        // exist.
        cluster = RClusterItem();
        formulas = RItem();
        other = RItem();
        container->Release();
        CClassList::ShutDown();
    }

    // A store heading its own cluster.
    CDependencyStore* NewStore() {
        CObject* placeholder = nullptr;
        // The cluster hands out a placeholder for its head, the store is built on it, and
        // SetClusterHead then puts the store in its place. After the Release below the cluster
        // keeps the store alive, so callers get a borrowed pointer that ends with
        // DisposeClusterObjects.
        cluster = RClusterItem(container, &placeholder, kDependencyClusterType, 1);
        auto* store = new CDependencyStore(placeholder);
        cluster.SetClusterHead(store, &placeholder);
        store->Release();
        return store;
    }
    TAddress Formula(uint32_t index) const { return TAddress(formulas.Record(), index); }

    Bytes ClusterBytes() const {
        const RItem item = cluster.Item();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    void SetClusterBytes(const Bytes& b, bool loHi) {
        // Emptied first, so that nothing of longer earlier contents stays behind the new bytes.
        // The record's byte order has to match the bytes written, as the next read goes by it.
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        cluster.Item().Record()->SetByteOrder(!loHi);
    }
    // Reads the cluster; 0 when it read, else the error code thrown (nothing stays alive).
    int32_t ReadError() {
        try {
            // Dereferencing reads the cluster in when its objects are not in memory, so callers
            // dispose of them first. A null head without an exception falls through to -1 and
            // counts as a failure too.
            if (*cluster) return 0;
        } catch (CException* e) {
            // The code is taken before the exception is released; an exception of another class
            // gives -1.
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            e->Release();
            EXPECT_EQ(cluster.ClusterHead(), nullptr);
            return code;
        }
        return -1;
    }

    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
    RItem formulas;
    RItem other;
};

TEST_F(DependencyStoreTest, AddingAnswersTheIndexWithItsKindBits) {
    CDependencyStore* store = NewStore();
    // Counts are compared with a starting value, because the fixture holds references of its own.
    const int32_t base = References(formulas.Record());
    // Flag 0x8000 on a new element gives bit 31.
    const int32_t first = store->AddDependent(0, Formula(7), 0x8000);
    // Index 0 asks for a new element. The flags join the element number 16 bits higher: 1 with
    // 0x8000 gives 0x80000001.
    EXPECT_EQ(static_cast<uint32_t>(first), 0x80000001u);
    EXPECT_EQ(References(formulas.Record()), base + 1);
    // The kind bits of the index stay; those of the new entry join them.
    const int32_t second = store->AddDependent(first, Formula(9), 0x4000);
    // The element is found although its index comes with bit 31 set: 0x80000001 joined by
    // 0x40000000 is 0xC0000001, still element 1.
    EXPECT_EQ(static_cast<uint32_t>(second), 0xC0000001u);
    // The same dependency twice is listed twice.
    EXPECT_EQ(store->AddDependent(second, Formula(9), 0x4000), second);
    ASSERT_EQ(store->DependentCount(1), 3);
    // A listing carries the kind bits of its own call only, over the formula index: 7 with 0x8000
    // is 0x80000007, while 9 with 0x4000 is 0x40000009 without bit 31.
    EXPECT_EQ(store->DependentAt(1, 0).value, 0x80000007u);
    EXPECT_EQ(store->DependentAt(1, 1).value, 0x40000009u);
    EXPECT_EQ(store->DependentAt(1, 2).item, formulas.Record());
    // Each listing holds a reference to the item, the repeated one included.
    EXPECT_EQ(References(formulas.Record()), base + 3);
    // A part with no kind bits on a new element of its own.
    EXPECT_EQ(store->AddDependent(0, TAddress(other.Record(), 3), 0x2000), 2);
    // An index naming no element gets the kind bits and nothing is listed.
    EXPECT_EQ(static_cast<uint32_t>(store->AddDependent(40, Formula(1), 0x8000)), 0x80000028u);
    // 40 is 0x28, so the answer 0x80000028 looks like that of a successful call. Only the
    // unchanged count and references show that nothing was entered.
    EXPECT_EQ(store->Count(), 2);
    EXPECT_EQ(References(formulas.Record()), base + 3);
}

TEST_F(DependencyStoreTest, RemovingTheOnlyDependentFreesTheElement) {
    CDependencyStore* store = NewStore();
    const int32_t base = References(formulas.Record());
    const int32_t index = store->AddDependent(0, Formula(5), 0x8000);
    // The answer is the index the caller has to keep from now on; 0 says that no dependents are
    // left, and the kind bits go as well.
    EXPECT_EQ(store->RemoveDependent(index, Formula(5), 0x8000), 0);
    EXPECT_FALSE(store->ElementValid(1));
    EXPECT_EQ(References(formulas.Record()), base);
    // The freed index is given to the next new element.
    EXPECT_EQ(store->AddDependent(0, Formula(6), 0), 1);
}

TEST_F(DependencyStoreTest, RemovingLeavesOthersAndIgnoresWhatIsNotListed) {
    CDependencyStore* store = NewStore();
    // The answer of each call is passed to the next, which keeps the three in one element, listed
    // as 1, 2, 1.
    int32_t index = store->AddDependent(0, Formula(1), 0);
    index = store->AddDependent(index, Formula(2), 0);
    index = store->AddDependent(index, Formula(1), 0);
    struct Case {
        TAddress formula;
        uint16_t flags;
        const char* what;
    };
    // A listing matches only when item, formula index and kind bits all agree; each case differs
    // in one of them.
    const Case unlisted[] = {
        {Formula(3), 0, "another formula index"},
        {Formula(1), 0x8000, "the same formula under other kind bits"},
        {TAddress(other.Record(), 1), 0, "the same index in another item"},
    };
    for (const Case& c : unlisted) {
        EXPECT_EQ(store->RemoveDependent(index, c.formula, c.flags), index) << c.what;
        EXPECT_EQ(store->DependentCount(1), 3) << c.what;
    }
    // Bad indexes change nothing.
    const int32_t base = References(formulas.Record());
    // An index that names no element comes back as it was given, 0 as well as 77.
    EXPECT_EQ(store->RemoveDependent(0, Formula(1), 0), 0);
    EXPECT_EQ(store->RemoveDependent(77, Formula(1), 0), 77);
    // The last listing goes first; the index keeps its kind bits.
    const auto withKind = static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(index));
    EXPECT_EQ(store->RemoveDependent(withKind, Formula(1), 0), withKind);
    ASSERT_EQ(store->DependentCount(1), 2);
    // From 1, 2, 1 the rest is 1, 2. Had the first listing gone, it would be 2, 1.
    EXPECT_EQ(store->DependentAt(1, 0).value, 1u);
    EXPECT_EQ(store->DependentAt(1, 1).value, 2u);
    EXPECT_EQ(References(formulas.Record()), base - 1);
}

// The store of two elements: one with two dependents (the second under flag 0x8000), one with
// a dependent of another item.
CDependencyStore* Fill(CDependencyStore* store, const TAddress& a, const TAddress& b,
                       const TAddress& c) {
    int32_t index = store->AddDependent(0, a, 0);
    // The answer, now with bit 31, can be dropped because no further dependent goes into this
    // element. The 0 in the next call opens the second one.
    store->AddDependent(index, b, 0x8000);
    store->AddDependent(0, c, 0);
    return store;
}

// The numbers fit only a store filled with the formula indexes 0x00010203 and 4 and with 9 in the
// other item. A failed ASSERT here leaves this helper, not the test that called it.
void ExpectFilled(CDependencyStore* store, Sorvex::IItemRecord* formulas,
                  Sorvex::IItemRecord* other) {
    ASSERT_EQ(store->Count(), 2);
    ASSERT_EQ(store->DependentCount(1), 2);
    EXPECT_EQ(store->DependentAt(1, 0).item, formulas);
    EXPECT_EQ(store->DependentAt(1, 0).value, 0x00010203u);
    EXPECT_EQ(store->DependentAt(1, 1).item, formulas);
    // Formula 4 under flag 0x8000: the kind bit is part of the stored key and has to survive the
    // reading.
    EXPECT_EQ(store->DependentAt(1, 1).value, 0x80000004u);
    ASSERT_EQ(store->DependentCount(2), 1);
    EXPECT_EQ(store->DependentAt(2, 0).item, other);
    EXPECT_EQ(store->DependentAt(2, 0).value, 9u);
}

TEST_F(DependencyStoreTest, StoredFormHoldsIdsAndKeysAndReadsBackInBothByteOrders) {
    // The four bytes of 0x00010203 differ, so a key read in the wrong order cannot pass for the
    // right one.
    Fill(NewStore(), Formula(0x00010203), Formula(4), TAddress(other.Record(), 9));
    // Taken with the store filled, so it includes the store's two references to this item.
    const int32_t base = References(formulas.Record());
    gClassList->FlattenCluster(&cluster);
    // The container gives out the ids, so the expected bytes are built from them. Only their low
    // 16 bits are filled in; a larger id would not match.
    const uint32_t f = container->PersistentId(formulas.Record());
    const uint32_t o = container->PersistentId(other.Record());
    ASSERT_NE(f, 0u);
    ASSERT_NE(o, 0u);
    // The golden elements: offsets 0, 16, 24, then {id high byte first, key} per entry.
    const Bytes golden = {
        0x42,       0x00, 0x0D,
        0x00,    // the entry's tag
        12 + 24, // its packed length
        0,          0,    0,
        0,          16,   0,
        0,          0,    24,
        0,          0,    0, // offsets
        0,          0,    uint8_t(f >> 8),
        uint8_t(f), 0x03, 0x02,
        0x01,       0x00, //
        0,          0,    uint8_t(f >> 8),
        uint8_t(f), 0x04, 0x00,
        0x00,       0x80, //
        0,          0,    uint8_t(o >> 8),
        uint8_t(o), 0x09, 0x00,
        0x00,       0x00,
    };
    const Bytes lo = ClusterBytes();
    // Searched for and not compared as a whole, because the cluster holds more than these
    // elements.
    EXPECT_NE(std::search(lo.begin(), lo.end(), golden.begin(), golden.end()), lo.end());

    // With the objects gone, the next dereference has to build the store from the bytes.
    cluster.DisposeClusterObjects();
    EXPECT_EQ(References(formulas.Record()), base - 2) << "the dropped store held two";
    auto* read = static_cast<CDependencyStore*>(*cluster);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Class(), &CDependencyStore::sClass);
    ExpectFilled(read, formulas.Record(), other.Record());
    // The store read back has turned the ids into items again and holds its two references as
    // before.
    EXPECT_EQ(References(formulas.Record()), base);
    // Written again, the same bytes.
    read->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(ClusterBytes(), lo);

    // High byte first: the keys are turned, the ids read as they are.
    CDocuClassList* dict = container->DocuClassList();
    // An entry is eight bytes, a four-byte id and then a four-byte key. Only the key is reversed:
    // 03 02 01 00 becomes 00 01 02 03. The id has its high byte first in both forms.
    const Bytes hi = cluster_byte_order::ToHiLo(lo, dict, [](uint8_t* p, size_t size) {
        for (size_t at = 0; at + 8 <= size; at += 8)
            cluster_byte_order::Reverse(p + at + 4, 4);
    });
    // Without this the store still in memory would answer and the turned bytes would not be read.
    cluster.DisposeClusterObjects();
    SetClusterBytes(hi, false);
    read = static_cast<CDependencyStore*>(*cluster);
    ASSERT_NE(read, nullptr);
    ExpectFilled(read, formulas.Record(), other.Record());
}

TEST_F(DependencyStoreTest, DamagedStoredElementsFailAndHoldNothing) {
    Fill(NewStore(), Formula(1), Formula(2), TAddress(other.Record(), 3));
    gClassList->FlattenCluster(&cluster);
    const Bytes good = ClusterBytes();
    cluster.DisposeClusterObjects();
    // Counted with no store in memory: a failed read has to come back to exactly these numbers.
    const int32_t baseF = References(formulas.Record());
    const int32_t baseO = References(other.Record());
    const uint32_t o = container->PersistentId(other.Record());
    // Where the elements and their offsets lie.
    const Bytes head = {0x42, 0x00, 0x0D, 0x00, 12 + 24};
    const auto entry = std::search(good.begin(), good.end(), head.begin(), head.end());
    ASSERT_NE(entry, good.end());
    // The five bytes of the head end with the packed length. Three offsets of four bytes follow,
    // 0, 16 and 24, and the elements start 12 bytes further on.
    const size_t offsets = static_cast<size_t>(entry - good.begin()) + head.size();
    const size_t elements = offsets + 12;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // The second element starts at 16 and byte 3 is the low byte of its id, which is changed to
    // name no item. In the other case the second offset, low byte first, goes from 16 to 12, so
    // the first element ends halfway through its second eight-byte entry.
    const Case cases[] = {
        {"an id naming no item",
         [&](Bytes& b) { b[elements + 16 + 3] = static_cast<uint8_t>(o + 50); }},
        {"an element cut inside an entry", [&](Bytes& b) { b[offsets + 4] = 12; }},
    };
    for (const Case& c : cases) {
        // Each case starts from the good bytes, so damage does not add up.
        Bytes bad = good;
        c.damage(bad);
        SetClusterBytes(bad, true);
        EXPECT_NE(ReadError(), 0) << c.what;
        cluster.DisposeClusterObjects();
        // References taken for entries before the failure have to be given back too.
        EXPECT_EQ(References(formulas.Record()), baseF) << c.what;
        EXPECT_EQ(References(other.Record()), baseO) << c.what;
    }
    // The undamaged bytes still read by the same road, so the failures above come from the damage
    // and not from how the bytes were put in.
    SetClusterBytes(good, true);
    EXPECT_EQ(ReadError(), 0);
}

TEST_F(DependencyStoreTest, DestroyingTheStoreReleasesEveryDependent) {
    const int32_t base = References(formulas.Record());
    // Outside a cluster the test holds the only reference, so the Release below destroys the
    // store.
    auto* store = new CDependencyStore(nullptr);
    Fill(store, Formula(1), Formula(2), TAddress(other.Record(), 3));
    EXPECT_EQ(References(formulas.Record()), base + 2);
    store->Release();
    EXPECT_EQ(References(formulas.Record()), base);
}

// A calculator that hands out the test's store, and an interface whose parts keep their
// dependency indexes and reference flags in tables.
class TStoreCalculator final : public CCalculator {
public:
    CDependencyStore* CreateDepStore(CObject*, uint16_t) override { return store; }
    // Not counted: the fixture's cluster keeps the store alive, and the calculator must not be
    // used after it.
    CDependencyStore* store = nullptr;
};

class TPartsInterface final : public CCalcInterface {
public:
    using CCalcInterface::CCalcInterface;
    void SetDepIndex(uint32_t part, int32_t depIndex) override { indexes[part] = depIndex; }
    int32_t GetDepIndex(uint32_t part, int32_t**, int32_t*, uint16_t* refFlags, bool) override {
        // Callers that do not want the flags pass null; the other out parameters are left
        // untouched.
        if (refFlags) *refFlags = flags[part];
        // Looking up a part enters it with 0, the value for no dependencies. The test uses this to
        // tell a part that was asked about from one that was passed over.
        return indexes[part];
    }
    std::map<uint32_t, int32_t> indexes;
    std::map<uint32_t, uint16_t> flags;
};

TEST_F(DependencyStoreTest, InterfacesMakeAndBreakDependenciesOfTheirParts) {
    CDependencyStore* store = NewStore();
    auto* calculator = new TStoreCalculator;
    calculator->store = store;
    // The registration keeps the calculator alive after the test's own reference is released.
    CMivoService::RegisterService(calculator, kServiceCalculator);
    calculator->Release();
    {
        TempRef<TPartsInterface> calc(new TPartsInterface(store)); // a component in the cluster
        calc->CreateRemoveDependencies(0, Formula(1), nullptr, true);
        EXPECT_TRUE(calc->indexes.empty()) << "part 0 has no dependencies";

        calc->CreateRemoveDependencies(5, Formula(1), nullptr, true);
        calc->CreateRemoveDependencies(5, Formula(2), nullptr, true);
        // The mask takes off the two kind bits, as DependentCount wants the bare element number:
        // 0x80000001 becomes 1.
        const int32_t element = calc->indexes[5] & 0x3FFFFFFF;
        ASSERT_NE(element, 0);
        EXPECT_EQ(store->DependentCount(element), 2);
        calc->CreateRemoveDependencies(5, Formula(1), nullptr, false);
        EXPECT_EQ(store->DependentCount(element), 1);
        calc->CreateRemoveDependencies(5, Formula(2), nullptr, false);
        // Breaking the last dependency frees the element, and the 0 is written back through
        // SetDepIndex. A stale index here could later name an element given to another part.
        EXPECT_EQ(calc->indexes[5], 0);
        calc->CreateRemoveDependencies(6, Formula(2), nullptr, false);
        EXPECT_EQ(calc->indexes.count(6), 1u) << "looked up";
        EXPECT_EQ(calc->indexes[6], 0) << "nothing to break";

        // A reference flagged for a parameter to the formula's own receiver makes none; to
        // another part of the component, or without the flag, it does.
        calc->flags[7] = 0x2000;
        // The dependency is left out only when the flag is set and the receiver is the same
        // component and the same part. Receiver 8 for part 7 differs in the part, and part 9 below
        // lacks the flag, so both of those are entered.
        const TAddress receiver(store, 7);
        calc->CreateRemoveDependencies(7, Formula(3), &receiver, true);
        EXPECT_EQ(calc->indexes[7], 0);
        const TAddress otherReceiver(store, 8);
        calc->CreateRemoveDependencies(7, Formula(3), &otherReceiver, true);
        EXPECT_NE(calc->indexes[7], 0);
        calc->flags[9] = 0;
        const TAddress sameWithoutFlag(store, 9);
        calc->CreateRemoveDependencies(9, Formula(3), &sameWithoutFlag, true);
        EXPECT_NE(calc->indexes[9], 0);
        calc->CreateRemoveDependencies(7, Formula(3), nullptr, false);
        calc->CreateRemoveDependencies(9, Formula(3), nullptr, false);
    }
    // Taken out before the fixture lets go of the store, which the calculator knows only by a bare
    // pointer; later tests would otherwise still find it registered.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
}

} // namespace
