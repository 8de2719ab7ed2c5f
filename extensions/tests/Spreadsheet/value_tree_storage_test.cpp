// A value tree kept in a document cluster: its nodes, its records and its shape come back as
// written, records of the other byte order are turned, damaged nodes are refused.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using cluster_byte_order::Bytes;

constexpr uint32_t kTreeClusterType = 0x74726565; // 'tree'

// A tree that lets a test damage one node before it is written.
class TDamageableTree final : public CSpValueTree {
public:
    using CSpValueTree::CSpValueTree;
    // Passes the node straight to the inherited WriteNode, so a test can place words in the tree
    // that inserting cells would not produce.
    void Damage(int32_t index, const TTreeNode& node) { WriteNode(index, node); }
};

// Sizes the buffer from the item before reading, so the result is exactly the stored length. An
// item of size zero gives an empty vector and no Read call.
Bytes StoredBytes(const RItem& item) {
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

// The record is cut to nothing before the write, so no tail of a longer older content stays behind
// the new bytes.
void PutBytes(const RItem& item, const Bytes& b) {
    item.Record()->SetSize(0, 0);
    item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
}

// Each test builds a tree as the head of a cluster in memory, flattens the cluster into its stored
// bytes, disposes the live objects and dereferences the cluster, which reads the tree back from
// those bytes. The cluster member carries the state between these steps. A tree pointer taken
// before the disposal must not be used after it.
class ValueTreeStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        container = new CMemoryClusterStore;
    }
    void TearDown() override {
        // The teardown runs against the order of SetUp: the cluster handle, which was made on the
        // container, is emptied while the container is still held, and the class list goes last,
        // after the objects whose classes it knows.
        C3DimTree::InvalidateCache();
        cluster = RClusterItem();
        container->Release();
        CClassList::ShutDown();
    }

    // A tree as the head of a new cluster, with a number and a text cell at each place.
    template <class T = CSpValueTree>
    T* Build(const std::vector<T3DCoords>& places) {
        // The cluster is made with a placeholder as its head, because the tree's constructor wants
        // an object of the cluster to join. SetClusterHead then puts the tree in the placeholder's
        // place. After the Release below the cluster keeps the tree alive, so the pointer returned
        // is borrowed and lasts until the cluster's objects are disposed.
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kTreeClusterType, 1);
        auto* tree = new T(nullptr, true, placeholder);
        cluster.SetClusterHead(tree, &placeholder);
        tree->Release();
        int n = 0;
        for (const T3DCoords& c : places) {
            TExtendedDataParams p;
            // The kind follows the position in the list: n is i + 1, so places 0, 2 and 4 get the
            // numbers 1001, 1003 and 1005, and places 1 and 3 get text. The tests rely on this
            // when they pick a cell by its place.
            if (++n % 2) {
                p.flags = kCellKindFixed;
                p.value1 = static_cast<uint32_t>(1000 + n);
            } else {
                static const char16_t kText[] = u"ab";
                p.flags = kCellKindText;
                p.payload = reinterpret_cast<uint8_t*>(const_cast<char16_t*>(kText));
                // The length counts bytes, not characters: two char16_t of two bytes each, without
                // the terminating zero.
                p.payloadLength = 4;
            }
            tree->NewCell(c, &p);
        }
        return tree;
    }

    // Flattening must come before the disposal, since it writes the live objects out. The static
    // tree cache is dropped as well, so later lookups are answered by the tree read back. The
    // dynamic_cast gives null if the head came back as another class, which callers assert on.
    CSpValueTree* Reload() {
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        C3DimTree::InvalidateCache();
        return dynamic_cast<CSpValueTree*>(*cluster);
    }

    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
};

// Order matters here, because Build picks the kind of each cell by position. The first and fourth
// places differ only in their column, so they part late in the tree. The largest coordinates are
// column 100, row 900 and plane 3, so doubling takes the capacities to 128, 1024 and 4.
const std::vector<T3DCoords> kPlaces = {{5, 3, 2}, {1, 1, 1}, {100, 7, 1}, {6, 3, 2}, {40, 900, 3}};

TEST_F(ValueTreeStorageTest, ATreeComesBackWithItsNodesRecordsAndShape) {
    CSpValueTree* tree = Build(kPlaces);
    // Everything to compare is copied into locals first, because Reload disposes this tree.
    const int32_t nodes = tree->NodeCount();
    const int16_t capacities[3] = {tree->Capacity(0), tree->Capacity(1), tree->Capacity(2)};
    std::vector<int32_t> indexes;
    for (const T3DCoords& c : kPlaces)
        indexes.push_back(tree->FindCellIndex(c));

    CSpValueTree* back = Reload();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Class(), &CSpValueTree::sClass);
    EXPECT_EQ(back->NodeCount(), nodes);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(back->Capacity(d), capacities[d]);
    ASSERT_NE(back->CellData(), nullptr);
    EXPECT_EQ(back->CellData()->Count(), static_cast<int32_t>(kPlaces.size()));
    for (size_t i = 0; i < kPlaces.size(); ++i) {
        // The very same index is expected, not just some index: the nodes store it, and the record
        // is then fetched by it.
        EXPECT_EQ(back->FindCellIndex(kPlaces[i]), indexes[i]);
        TExtendedDataParams record;
        back->CellData()->GetExtendedCellData(indexes[i], &record);
        EXPECT_EQ(record.Kind(), i % 2 == 0 ? kCellKindFixed : kCellKindText);
        if (i % 2 == 0) {
            // For i = 2 Build had n = 3 and stored 1003, which is 1001 + 2.
            EXPECT_EQ(record.value1, 1001u + i);
        }
        FreeExtendedData(&record);
        T3DCoords where;
        EXPECT_EQ(back->IndexToCoords(indexes[i], &where), 0);
        EXPECT_EQ(where, kPlaces[i]);
    }
    // The place lies inside the grown capacities, so the miss comes from the walk down the nodes
    // and not from a bounds check. It has to be looked up before the cell is added there below.
    EXPECT_EQ(back->FindCellIndex({2, 2, 1}), 0);
    // The tree read back takes new cells as before.
    TExtendedDataParams p;
    p.flags = kCellKindFixed;
    p.value1 = 7;
    const int32_t added = back->NewCell({2, 2, 1}, &p);
    EXPECT_EQ(back->FindCellIndex({2, 2, 1}), added);
}

TEST_F(ValueTreeStorageTest, AnEmptyTreeComesBackEmpty) {
    // With no places the loop in Build never runs, so the tree is stored without a node or a cell.
    // Its capacities are still 1, the value from which doubling starts, where only coordinate 0
    // would fit.
    Build({});
    CSpValueTree* back = Reload();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsEmpty());
    EXPECT_EQ(back->NodeCount(), 0);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(back->Capacity(d), 1);
}

// Each case overwrites the root with one bad node. The top byte of word0 carries the dimension
// tested and the rest of it the 0-child; the top byte of word1 carries the leaf flags.
TEST_F(ValueTreeStorageTest, DamagedNodesAreRefusedWhole) {
    struct TCase {
        const char* what;
        TTreeNode node;
    };
    const TTreeNode loop{0x00000001u, 0x00000000u}; // the root again as its 0-child
    // As a child number this is 16777200, far past the few nodes that five cells need.
    const TTreeNode beyond{0x00FFFFF0u, 0x00000000u};
    const TTreeNode badDimension{0x07000000u, 0x00000000u};
    const TTreeNode strayFlags{0x00000000u, 0x22000000u};
    for (const TCase& c : {TCase{"loop", loop}, TCase{"beyond", beyond},
                           TCase{"dimension", badDimension}, TCase{"flags", strayFlags}}) {
        SCOPED_TRACE(c.what);
        TDamageableTree* tree = Build<TDamageableTree>(kPlaces);
        // The root tests the plane (the last dimension to grow), as the first node made.
        tree->Damage(tree->Root(), c.node);
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        // The damage is expected to surface when the cluster is read, not when it is flattened.
        // ErrorStatusOf turns the error raised by the dereference into a status that can be
        // compared.
        EXPECT_EQ(ErrorStatusOf([&] { (void)*cluster; }), kStatusBadCluster);
        // A refused read must leave no half-built tree behind as the head.
        EXPECT_EQ(cluster.ClusterHead(), nullptr);
        cluster.DisposeClusterObjects();
    }
}

TEST_F(ValueTreeStorageTest, RecordsOfAHighByteFirstClusterAreTurned) {
    CSpValueTree* tree = Build(kPlaces);
    // By the alternation in Build, place 1 holds text and place 0 the number 1001. Their indexes
    // are taken now, as the tree is disposed before the converted bytes are read.
    const int32_t textIndex = tree->FindCellIndex(kPlaces[1]);
    const int32_t numberIndex = tree->FindCellIndex(kPlaces[0]);
    gClassList->FlattenCluster(&cluster);
    bool unexpected = false;
    const Bytes hiLo = cluster_byte_order::ToHiLo(
        StoredBytes(cluster.Item()), container->DocuClassList(),
        [](uint32_t, uint8_t* p, size_t size) {
            // A record as a high-byte-first machine keeps it: with its flags word turned the
            // record reads as one of the other order, which the conversion turns field by
            // field (the flags word back too).
            if (size < 2) return;
            std::swap(p[0], p[1]);
            CCellDataList::ConvertRecord(p, static_cast<uint32_t>(size));
            // On a low-byte-first host a flags word 0x0102 lies as 02 01. The first swap makes it
            // 01 02, ConvertRecord turns it back to 02 01, and this swap leaves it as 01 02, high
            // byte first like the other fields.
            std::swap(p[0], p[1]);
        },
        &unexpected);
    EXPECT_FALSE(unexpected);
    // The live objects must go before the stored bytes are replaced, so that the dereference below
    // reads the new bytes.
    cluster.DisposeClusterObjects();
    PutBytes(cluster.Item(), hiLo);
    // The bytes alone do not tell their order. This mark makes the reader turn them; without it
    // the words would be taken in host order.
    cluster.Item().Record()->SetByteOrder(true);
    C3DimTree::InvalidateCache();
    auto* back = dynamic_cast<CSpValueTree*>(*cluster);
    ASSERT_NE(back, nullptr);
    TExtendedDataParams number;
    back->CellData()->GetExtendedCellData(numberIndex, &number);
    EXPECT_EQ(number.Kind(), kCellKindFixed);
    EXPECT_EQ(number.value1, 1001u);
    FreeExtendedData(&number);
    TExtendedDataParams text;
    back->CellData()->GetExtendedCellData(textIndex, &text);
    EXPECT_EQ(text.Kind(), kCellKindText);
    ASSERT_EQ(text.payloadLength, 4u);
    // The first byte of the text u"ab" in low-byte-first order is 0x61. Had the characters not
    // been turned back, the high byte 0x00 would stand here.
    EXPECT_EQ(text.payload[0], uint8_t{0x61});
    FreeExtendedData(&text);
}

} // namespace
