// Storage items named by more than one reference of a cluster. Cluster items may be named by
// many references (addresses, links); a data item belongs to the one field that owns it, and a
// cluster in which any other reference names it is refused when it is read, since writing it
// again would let one owner change or empty the bytes the other one stores.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_item_bytes.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSharingFamily = 0xF2034;
constexpr uint32_t kSharingClusterType = 0x73686172;
// The stored reference type of a data item (a cluster item's is kTypeStorageItemRef).
constexpr uint32_t kDataItemType = 0x1F4000;

// The references that an item record has.
int32_t Refs(const RItem& item) {
    item.Record()->AddRef();
    return item.Record()->Release();
}

uint32_t Field(int i) {
    return MakeId(kSharingFamily, i, TIdKind::kField);
}

// Two owned data items, two cluster items and one data item that is only named, not owned.
class CItemHolder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CItemHolder), &Make);
        gClassList->AddField(c, Field(1), kDataItemType, 0, VL_FIELD_OFFSET(CItemHolder, data), 2);
        gClassList->AddField(c, Field(2), kTypeStorageItemRef, 0,
                             VL_FIELD_OFFSET(CItemHolder, clusters), 2);
        gClassList->AddField(c, Field(3), kDataItemType, kFieldNotOwned,
                             VL_FIELD_OFFSET(CItemHolder, named));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CItemHolder(item, size);
    }
    CItemHolder(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++sLive; }
    explicit CItemHolder(const CObject* parent) : CObject(parent) { ++sLive; }
    ~CItemHolder() override { --sLive; }

    RItem data[2];
    RItem clusters[2];
    RItem named;
    static int sLive;
};
int CItemHolder::sLive = 0;
TClass CItemHolder::sClass(ClassId(kSharingFamily), kCObjectClassTag, 1,
                           &CItemHolder::RegisterClass);

class ClusterSharedItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        container = new CMemoryClusterStore;
        dataA = RItem(container->MakeItem(4, 0, nullptr));
        dataB = RItem(container->MakeItem(4, 0, nullptr));
        clusterA = RItem(container->MakeClusterItem(kSharingClusterType, 1));
        clusterB = RItem(container->MakeClusterItem(kSharingClusterType, 1));
    }
    void TearDown() override {
        cluster = RClusterItem();
        dataA = dataB = clusterA = clusterB = RItem();
        container->Release();
        CClassList::ShutDown();
        EXPECT_EQ(CItemHolder::sLive, 0);
    }

    // A cluster whose head holds the references that `fill` gives it, written and let go.
    void Write(const std::function<void(CItemHolder*)>& fill) {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kSharingClusterType, 1);
        auto* head = new CItemHolder(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        fill(head);
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        ASSERT_EQ(CItemHolder::sLive, 0);
    }

    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
    RItem dataA, dataB, clusterA, clusterB;
};

TEST_F(ClusterSharedItemTest, ADataItemNamedByAnyOtherReferenceRefusesTheCluster) {
    struct Case {
        const char* what;
        std::function<void(CItemHolder*)> fill;
    };
    const std::vector<Case> cases = {
        {"two owners", [this](CItemHolder* h) { h->data[0] = h->data[1] = dataA; }},
        {"an owner and a cluster reference",
         [this](CItemHolder* h) {
             h->clusters[0] = dataA;
             h->data[1] = dataA;
         }},
        {"an owner and a reference that owns nothing",
         [this](CItemHolder* h) {
             h->data[0] = dataB;
             h->named = dataB;
         }},
    };
    const int32_t heldA = Refs(dataA), heldB = Refs(dataB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.fill);
        EXPECT_EQ(cluster_item_bytes::ReadError(cluster), kStatusBadCluster);
        EXPECT_EQ(CItemHolder::sLive, 0);
        // What the refused read held is given back.
        EXPECT_EQ(Refs(dataA), heldA);
        EXPECT_EQ(Refs(dataB), heldB);
    }
}

TEST_F(ClusterSharedItemTest, ClusterItemsAndItemsThatNoFieldOwnsMayBeNamedTwice) {
    Write([&](CItemHolder* h) {
        h->data[0] = dataA;
        h->data[1] = dataB;
        h->clusters[0] = h->clusters[1] = clusterA;
        h->named = clusterB;
    });
    ASSERT_EQ(cluster_item_bytes::ReadError(cluster), 0);
    auto* back = static_cast<CItemHolder*>(cluster.ClusterHead());
    EXPECT_EQ(back->data[0].Record(), dataA.Record());
    EXPECT_EQ(back->data[1].Record(), dataB.Record());
    EXPECT_EQ(back->clusters[0].Record(), clusterA.Record());
    EXPECT_EQ(back->clusters[1].Record(), clusterA.Record());
    EXPECT_EQ(back->named.Record(), clusterB.Record());
    cluster.DisposeClusterObjects();

    // A cluster item named by two references and by one that owns nothing reads too.
    Write([&](CItemHolder* h) {
        h->clusters[0] = h->clusters[1] = clusterB;
        h->named = clusterB;
    });
    ASSERT_EQ(cluster_item_bytes::ReadError(cluster), 0);
    back = static_cast<CItemHolder*>(cluster.ClusterHead());
    EXPECT_EQ(back->named.Record(), clusterB.Record());
    EXPECT_EQ(back->clusters[1].Record(), clusterB.Record());
}

} // namespace
