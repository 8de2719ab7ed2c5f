#include "core/class_list.h"
#include "core/cluster.h"
#include "core/docu_class_list.h"
#include "core/exception.h"
#include "core/item_stream.h"
#include "core/object.h"
#include "core/type_registry.h"
#include "core/value.h"
#include "storage/cluster_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kObjectPointerType = kTypeObject | 0x10;
constexpr uint32_t kNodeFamily = 0xF2010;
constexpr uint32_t kClusterType = 0x74657374;

// Which layout CNode registers: 1 as first written; 2 a later version with a field removed,
// one added, one widened and a pointer array grown.
int gNodeLayout = 1;

class CNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) { return new CNode(item, size); }

    CNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++sLive; }
    explicit CNode(const CObject* parent) : CObject(parent) { ++sLive; }
    ~CNode() override {
        --sLive;
        for (CNode*& n : next)
            if (n) n->Release();
    }

    int32_t number = 0;
    int16_t small = 0;
    uint8_t byte = 0;
    double real = 0;
    CNode* next[2] = {};
    int32_t widened = 0; // layout 2: `small` registered as 32 bits here
    int32_t added = 0;   // layout 2 only

    static int sLive;
};
int CNode::sLive = 0;

uint32_t NodeField(int i) {
    return MakeId(kNodeFamily, i, TIdKind::kField);
}

void CNode::RegisterClass() {
    sClass.version = static_cast<int16_t>(gNodeLayout);
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CNode), &Make);
    if (gNodeLayout == 1) {
        gClassList->AddField(c, NodeField(1), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, number));
        gClassList->AddField(c, NodeField(2), kTypeInt16, 0, VL_FIELD_OFFSET(CNode, small));
        gClassList->AddField(c, NodeField(3), kTypeUInt8, 0, VL_FIELD_OFFSET(CNode, byte));
        gClassList->AddField(c, NodeField(4), kTypeDouble, 0, VL_FIELD_OFFSET(CNode, real));
        gClassList->AddField(c, NodeField(5), kObjectPointerType, 0, VL_FIELD_OFFSET(CNode, next));
    } else {
        gClassList->AddField(c, NodeField(5), kObjectPointerType, 0, VL_FIELD_OFFSET(CNode, next),
                             2);
        gClassList->AddField(c, NodeField(1), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, number));
        gClassList->AddField(c, NodeField(2), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, widened));
        gClassList->AddField(c, NodeField(6), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, added));
        gClassList->AddField(c, NodeField(4), kTypeDouble, 0, VL_FIELD_OFFSET(CNode, real));
    }
}
TClass CNode::sClass(ClassId(kNodeFamily), kCObjectClassTag, 1, &CNode::RegisterClass);

// A stored document: the class dictionary and one cluster value.
struct TStored {
    Bytes dict;
    Bytes cluster;
    bool loHi = true;
};

Bytes ItemBytes(const RItem& item) {
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->ReadAt(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

class ClusterTest : public ::testing::Test {
protected:
    void SetUp() override { Start(1); }
    void TearDown() override {
        CClassList::ShutDown();
        gNodeLayout = 1;
        EXPECT_EQ(CNode::sLive, 0);
    }
    void Start(int layout) {
        gNodeLayout = layout;
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    void Restart(int layout) {
        CClassList::ShutDown();
        Start(layout);
    }

    // head -> a -> b, head observed by b; a second pointer of the head names an object of
    // another cluster, stored as 0.
    TStored WriteSample() {
        CClusterContainer* container = new CClusterContainer;
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kClusterType, 1);
        auto* head = new CNode(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        head->number = 0x11223344;
        head->small = -2;
        head->byte = 7;
        head->real = 1.5;
        auto* a = new CNode(head);
        a->number = 5;
        auto* b = new CNode(head);
        b->number = 6;
        a->next[0] = b;
        head->next[0] = a;
        head->AddObserver(b);

        TStored stored;
        gClassList->FlattenCluster(&cluster);
        stored.cluster = ItemBytes(cluster.Item());
        TItemStream* s = new TItemStream;
        container->DocuClassList()->WriteDict(*s);
        s->Flush();
        RItem dictItem;
        s->BufferItem(&dictItem);
        s->Release();
        stored.dict = ItemBytes(dictItem);
        cluster.DisposeClusterObjects();
        container->Release();
        return stored;
    }

    // Reads the stored document back: the head stays held by `cluster`.
    CObject* Read(const TStored& stored, RClusterItem* cluster, CClusterContainer** out) {
        CClusterContainer* container = new CClusterContainer;
        *out = container;
        RItem dictItem;
        dictItem.New(nullptr, 0, 0);
        dictItem.Record()->WriteAt(0, stored.dict.data(), static_cast<int32_t>(stored.dict.size()));
        {
            TItemStream* s = new TItemStream(&dictItem);
            s->SetSex(!stored.loHi);
            container->DocuClassList()->LoadDict(*s);
            s->Release();
        }
        RItem item(container->MakeClusterItem(0, 1));
        item.Record()->WriteAt(0, stored.cluster.data(), static_cast<int32_t>(stored.cluster.size()));
        item.Record()->SetLoHi(stored.loHi);
        *cluster = RClusterItem(item);
        return **cluster;
    }

    // The code thrown by reading, or 0.
    int32_t ReadError(const TStored& stored) {
        RClusterItem cluster;
        CClusterContainer* container = nullptr;
        int32_t code = 0;
        try {
            Read(stored, &cluster, &container);
        } catch (CException* e) {
            code = e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                     : -1;
            e->Release();
        }
        EXPECT_EQ(cluster.ClusterHead(), nullptr);
        cluster = RClusterItem();
        if (container) container->Release();
        return code;
    }
};

TEST_F(ClusterTest, RoundTripRestoresFieldsPointersAndObservers) {
    const TStored stored = WriteSample();
    EXPECT_EQ(CNode::sLive, 0);
    RClusterItem cluster;
    CClusterContainer* container = nullptr;
    CObject* object = Read(stored, &cluster, &container);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsA(CNode::sClass.tag));
    auto* head = static_cast<CNode*>(object);
    EXPECT_EQ(head->number, 0x11223344);
    EXPECT_EQ(head->small, -2);
    EXPECT_EQ(head->byte, 7);
    EXPECT_EQ(head->real, 1.5);
    ASSERT_NE(head->next[0], nullptr);
    EXPECT_EQ(head->next[0]->number, 5);
    CNode* b = head->next[0]->next[0];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->number, 6);
    EXPECT_EQ(b->ClusterItem(), cluster.Item().Record());
    EXPECT_TRUE(head->HasObservers());
    EXPECT_FALSE(head->Flags() & kObjClusterDirty);
    EXPECT_EQ(cluster.ClusterType(), kClusterType);
    EXPECT_EQ(CNode::sLive, 3);
    // Written again, the cluster has the same bytes.
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(ItemBytes(cluster.Item()), stored.cluster);
    cluster.UnloadCluster();
    EXPECT_EQ(CNode::sLive, 0);
    cluster = RClusterItem();
    container->Release();
}

TEST_F(ClusterTest, FlattenedFormIsFixed) {
    const TStored stored = WriteSample();
    const uint16_t headFlags = kObjInCluster | kObjStoresObservers;
    const Bytes expected = {
        0x74, 0x73, 0x65, 0x74, 0x01, 0x00, 0x03, 0x00, // type, version 1, format 3
        // head: class 1, length 29, raw 21
        0x01, 0xC0, 0x00, 0x00, 0x1D, 0x15,
        static_cast<uint8_t>(headFlags), static_cast<uint8_t>(headFlags >> 8), // CObject flags
        0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0x07,                              // number, small, byte
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,                        // 1.5
        0x02, 0x00, 0x00, 0x00,                                                // next: object 2
        0x57, 0xC0, 0x03, 0x00, 0x02, 0x03, 0x00, // observer entry 0x3C057: object 3
        // a: class 1, length 22, raw 21, next: object 3
        0x01, 0xC0, 0x00, 0x00, 0x16, 0x15, 0x10, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        // b
        0x01, 0xC0, 0x00, 0x00, 0x16, 0x15, 0x10, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(stored.cluster, expected);
}

} // namespace
