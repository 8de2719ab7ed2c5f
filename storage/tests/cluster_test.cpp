#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/cluster_objects.h"
#include "core/lists/list32.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/streams/item_stream.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/tests/cluster_store_fixture.h"
#include "storage/tests/failing_allocation.h"
#include "storage/documents/document.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kStoredObjectPointerType = kTypeObject | 0x10;
constexpr uint32_t kNodeFamily = 0xF2010;
constexpr uint32_t kStoredClusterType = 0x74657374;

// Which layout CNode registers: 1 as first written; 2 a later version with a field removed,
// one added, one widened and a pointer array grown; 3 one of fields of two, four and eight bytes
// and one pointer only, whose raw part the reader takes by its short loop.
int gNodeLayout = 1;

class CNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CNode(item, size);
    }

    CNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++sLive; }
    explicit CNode(const CObject* parent) : CObject(parent) { ++sLive; }
    ~CNode() override {
        --sLive;
        if (sGone) sGone->push_back({number, next[0] == nullptr && next[1] == nullptr});
        label.Dispose();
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
    TSimpleValue label;  // a value field, stored as an entry

    static int sLive;
    // When set, each node's number as it goes, and whether its pointers were cut by then.
    struct TGone {
        int32_t number;
        bool cut;
        bool operator==(const TGone&) const = default;
    };
    static std::vector<TGone>* sGone;
};
int CNode::sLive = 0;
std::vector<CNode::TGone>* CNode::sGone = nullptr;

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
        gClassList->AddField(c, NodeField(5), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CNode, next));
        gClassList->AddField(c, NodeField(7), kTypeValueRef, 0, VL_FIELD_OFFSET(CNode, label));
    } else if (gNodeLayout == 3) {
        gClassList->AddField(c, NodeField(1), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, number));
        gClassList->AddField(c, NodeField(2), kTypeInt16, 0, VL_FIELD_OFFSET(CNode, small));
        gClassList->AddField(c, NodeField(4), kTypeDouble, 0, VL_FIELD_OFFSET(CNode, real));
        gClassList->AddField(c, NodeField(5), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CNode, next));
    } else {
        gClassList->AddField(c, NodeField(5), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CNode, next), 2);
        gClassList->AddField(c, NodeField(1), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, number));
        gClassList->AddField(c, NodeField(2), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, widened));
        gClassList->AddField(c, NodeField(6), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, added));
        gClassList->AddField(c, NodeField(4), kTypeDouble, 0, VL_FIELD_OFFSET(CNode, real));
    }
}
TClass CNode::sClass(ClassId(kNodeFamily), kCObjectClassTag, 1, &CNode::RegisterClass);

// A stored document: the class dictionary and one cluster value.
// A new cluster of the container whose head is a fresh node, held by the cluster alone.
CNode* NewCluster(CClusterContainer* container, RClusterItem* cluster) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(container, &placeholder, kStoredClusterType, 1);
    auto* head = new CNode(placeholder);
    cluster->SetClusterHead(head, &placeholder);
    head->Release();
    return head;
}

struct TStored {
    Bytes dict;
    Bytes cluster;
    bool loHi = true;        // the dictionary's byte order
    bool clusterLoHi = true; // the cluster value's
};

Bytes StoredItemBytes(const RItem& item) {
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

// The stored form of a container's class dictionary.
Bytes DictBytes(CClusterContainer* container) {
    TItemStream* s = new TItemStream;
    container->DocuClassList()->WriteDict(*s);
    s->Flush();
    RItem dictItem;
    s->BufferItem(&dictItem);
    s->Release();
    return StoredItemBytes(dictItem);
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
        CClusterContainer* container = NewClusterStore();
        RClusterItem cluster;
        auto* head = NewCluster(container, &cluster);
        head->number = 0x11223344;
        head->small = -2;
        head->byte = 7;
        head->real = 1.5;
        auto* a = new CNode(head);
        a->number = 5;
        a->label.Set(kTypeInt32, 77);
        auto* b = new CNode(head);
        b->number = 6;
        a->next[0] = b;
        head->next[0] = a;
        head->AddObserver(b);

        TStored stored;
        gClassList->FlattenCluster(&cluster);
        stored.cluster = StoredItemBytes(cluster.Item());
        stored.dict = DictBytes(container);
        cluster.DisposeClusterObjects();
        CloseClusterStore(container);
        return stored;
    }

    // Reads the stored document back: the head stays held by `cluster`.
    CObject* Read(const TStored& stored, RClusterItem* cluster, CClusterContainer** out) {
        CClusterContainer* container = NewClusterStore();
        *out = container;
        RItem dictItem;
        dictItem.New(nullptr, 0, 0);
        dictItem.Record()->Write(0, stored.dict.data(), static_cast<int32_t>(stored.dict.size()));
        {
            TItemStream* s = new TItemStream(&dictItem);
            s->SetSex(!stored.loHi);
            container->DocuClassList()->LoadDict(*s);
            s->Release();
        }
        // The cluster value as a file holds it, of the cluster type of its byte order.
        RItem item(StoredCluster(container, stored.cluster, stored.clusterLoHi));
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
        if (container) CloseClusterStore(container);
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
    EXPECT_EQ(head->next[0]->label.Type(), kTypeInt32);
    EXPECT_EQ(head->next[0]->label.payload, 77u);
    EXPECT_TRUE(head->label.IsEmpty());
    CNode* b = head->next[0]->next[0];
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->number, 6);
    EXPECT_EQ(b->ClusterItem(), cluster.Item().Record());
    EXPECT_TRUE(head->HasObservers());
    EXPECT_FALSE(head->Flags() & kObjClusterDirty);
    EXPECT_EQ(cluster.ClusterType(), kStoredClusterType);
    EXPECT_EQ(CNode::sLive, 3);
    // The dictionary's stored size is the registry's.
    EXPECT_EQ(container->DocuClassList()->StoredBytes(head->DocuClassIndex()),
              gClassList->Record(CNode::sClass.classIndex)->storedBytes);
    EXPECT_EQ(gClassList->Record(CNode::sClass.classIndex)->storedBytes, 21);
    // Written again, the cluster has the same bytes.
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(StoredItemBytes(cluster.Item()), stored.cluster);
    cluster.UnloadCluster();
    EXPECT_EQ(CNode::sLive, 0);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

// Pointers stored null read as null beside pointers that name objects, in the first slot and
// the second: by the reader's general loop with one pointer a field (layout 1, whose one-byte
// field keeps it from the short loop) and two (layout 2), and by its short loop (layout 3); and
// every read of the cluster cut short, which fails at one place or another after some pointers
// were read, leaves no object alive and none half held.
TEST_F(ClusterTest, NullPointersReadAsNullBesideNamedOnesAndACutReadKeepsNoObject) {
    for (const int layout : {1, 3, 2}) {
        SCOPED_TRACE(layout == 1   ? "one pointer a field"
                     : layout == 3 ? "one pointer a field, the short loop"
                                   : "two pointers a field");
        Restart(layout);
        TStored stored;
        {
            CClusterContainer* container = NewClusterStore();
            RClusterItem cluster;
            auto* head = NewCluster(container, &cluster);
            auto* a = new CNode(head);
            auto* b = new CNode(head);
            auto* c = new CNode(head);
            head->number = 10;
            a->number = 11;
            b->number = 12;
            c->number = 13;
            // head -> a -> b -> c in the first slots, with nulls between; in layout 2 the
            // second slots name b from the head and the head from c, null elsewhere.
            head->next[0] = a;
            a->next[0] = b;
            b->next[0] = c;
            if (layout == 2) {
                b->AddRef();
                head->next[1] = b;
                head->AddRef();
                c->next[1] = head;
            }
            gClassList->FlattenCluster(&cluster);
            stored.cluster = StoredItemBytes(cluster.Item());
            stored.dict = DictBytes(container);
            cluster.DisposeClusterObjects();
            cluster = RClusterItem();
            CloseClusterStore(container);
        }
        ASSERT_EQ(CNode::sLive, 0);
        {
            RClusterItem cluster;
            CClusterContainer* container = nullptr;
            auto* head = static_cast<CNode*>(Read(stored, &cluster, &container));
            ASSERT_NE(head, nullptr);
            ASSERT_EQ(CNode::sLive, 4);
            CNode* a = head->next[0];
            ASSERT_NE(a, nullptr);
            CNode* b = a->next[0];
            ASSERT_NE(b, nullptr);
            CNode* c = b->next[0];
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(head->number, 10);
            EXPECT_EQ(a->number, 11);
            EXPECT_EQ(b->number, 12);
            EXPECT_EQ(c->number, 13);
            EXPECT_EQ(c->next[0], nullptr);
            EXPECT_EQ(head->next[1], layout == 2 ? b : nullptr);
            EXPECT_EQ(a->next[1], nullptr);
            EXPECT_EQ(b->next[1], nullptr);
            EXPECT_EQ(c->next[1], layout == 2 ? head : nullptr);
            // Written again, the same bytes.
            gClassList->FlattenCluster(&cluster);
            EXPECT_EQ(StoredItemBytes(cluster.Item()), stored.cluster);
            cluster.UnloadCluster();
            EXPECT_EQ(CNode::sLive, 0);
            cluster = RClusterItem();
            CloseClusterStore(container);
        }
        for (size_t cut = 8; cut < stored.cluster.size(); ++cut) {
            SCOPED_TRACE(cut);
            TStored shorter = stored;
            shorter.cluster.resize(cut);
            RClusterItem cluster;
            CClusterContainer* container = nullptr;
            try {
                if (Read(shorter, &cluster, &container)) cluster.UnloadCluster();
            } catch (CException* e) {
                e->Release();
            }
            EXPECT_EQ(cluster.ClusterHead(), nullptr);
            cluster = RClusterItem();
            if (container) CloseClusterStore(container);
            ASSERT_EQ(CNode::sLive, 0);
        }
    }
}

// Tokens in value fields name the cluster's objects by index; one naming an object outside
// the cluster reads back as a token without object.
TEST_F(ClusterTest, TokensNameObjectsOfTheClusterByIndex) {
    constexpr uint32_t kTag = 0x7A11A;
    TStored stored;
    {
        CClusterContainer* container = NewClusterStore();
        RClusterItem cluster;
        auto* head = NewCluster(container, &cluster);
        auto* a = new CNode(head);
        head->next[0] = a;
        auto* outsider = new CNode(nullptr);
        auto* part = new TValue(kTypeInt32, 12);
        TToken inside(a, kTag, part);
        TToken outside(outsider, part);
        part->Release();
        head->label.DoSet(&inside, true);
        a->label.DoSet(&outside, true);
        gClassList->FlattenCluster(&cluster);
        stored.cluster = StoredItemBytes(cluster.Item());
        stored.dict = DictBytes(container);
        cluster.DisposeClusterObjects();
        CloseClusterStore(container);
        outsider->Release();
    }
    RClusterItem cluster;
    CClusterContainer* container = nullptr;
    auto* head = static_cast<CNode*>(Read(stored, &cluster, &container));
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(TToken::IsToken(&head->label));
    const auto& inside = static_cast<const TToken&>(static_cast<const TValue&>(head->label));
    ASSERT_NE(head->next[0], nullptr);
    EXPECT_EQ(*inside, head->next[0]);
    EXPECT_EQ(inside.Property(), kTag);
    ASSERT_NE(inside.PartCode(), nullptr);
    EXPECT_EQ(inside.PartCode()->GetInt32(), 12);
    const auto& outside =
        static_cast<const TToken&>(static_cast<const TValue&>(head->next[0]->label));
    ASSERT_TRUE(TToken::IsToken(&outside));
    EXPECT_EQ(outside.Object(), nullptr);
    EXPECT_EQ(outside.PartCode(), nullptr);
    // Written again, the cluster has the same bytes.
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(StoredItemBytes(cluster.Item()), stored.cluster);
    cluster.UnloadCluster();
    EXPECT_EQ(CNode::sLive, 0);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

// A cluster saved in a container file, with the class dictionary, reads back from the file
// once it is opened again; a second save writes only what changed.
TEST_F(ClusterTest, ClustersAndTheirDictionaryAreSavedInTheFileAndReadBack) {
    TestChild::TTempFolder folder;
    const TFilePath spec(folder.path + "/clusters.vtst");
    auto open = [&](bool fresh) {
        TempRef<TStream> stream;
        stream.Attach(fresh ? spec.Create(kPermReadWriteExclusive)
                            : spec.Open(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, "VTst");
        if (fresh)
            container->OpenNew(stream.Get());
        else
            container->OpenOnStream(stream.Get(), true, false, false);
        return container;
    };
    CBentoContainer* container = open(true);
    {
        RClusterItem cluster;
        auto* head = NewCluster(container, &cluster);
        head->number = 41;
        auto* a = new CNode(head);
        a->number = 42;
        head->next[0] = a;
        container->SetRootItem(cluster.Item().Record());
        container->Save(); // the cluster is written as it is marked changed
        EXPECT_FALSE(head->Flags() & kObjClusterDirty);
        cluster.DisposeClusterObjects();
    }
    container->Close();
    container->Release();
    EXPECT_EQ(CNode::sLive, 0);

    container = open(false);
    {
        RItem root;
        container->RootItem(&root);
        RClusterItem cluster(root);
        ASSERT_NE(cluster.ClusterExtension(), nullptr);
        auto* head = static_cast<CNode*>(*cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(cluster.ClusterType(), kStoredClusterType);
        EXPECT_EQ(head->number, 41);
        ASSERT_NE(head->next[0], nullptr);
        EXPECT_EQ(head->next[0]->number, 42);
        head->number = 43;
        head->SetClusterDirty();
        container->Save();
        cluster.DisposeClusterObjects();
    }
    container->Close();
    container->Release();

    container = open(false);
    {
        RItem root;
        container->RootItem(&root);
        RClusterItem cluster(root);
        auto* head = static_cast<CNode*>(*cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->number, 43);
        cluster.DisposeClusterObjects();
    }
    container->Close();
    container->Release();
}

TEST_F(ClusterTest, ObjectsOfADocumentsClusterTellItOfTheirChanges) {
    auto* document = new CDocument;
    auto* container = NewClusterStore();
    container->SetDocument(document);
    RClusterItem cluster;
    auto* head = NewCluster(container, &cluster);
    auto* member = new CNode(head);
    EXPECT_EQ(member->Document(), document);
    EXPECT_EQ(member->SearchDocument(), document);
    member->IncDirty();
    EXPECT_EQ(document->ChangeCount(), 1);
    member->DecDirty();
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_FALSE(document->IsChanged());
    member->SetNitDirty();
    EXPECT_TRUE(document->IsChanged());
    TValue value;
    EXPECT_EQ(member->GetProperty(kPropDocument, &value, nullptr, false), 0);
    EXPECT_EQ(value.ObjectPayload(), static_cast<CObject*>(document));
    value.Dispose();
    member->Release();
    cluster.DisposeClusterObjects();
    CloseClusterStore(container);
    document->Release();
}

// Containers of three classes: no cluster store, a store right after the container's own
// part, and a store further on.
class TPlainContainer final : public CItemContainer {};
struct TStubStore : IClusterStore {
    Sorvex::IItemRecord* MakeClusterItem(uint32_t, int16_t) override { return nullptr; }
    CDocuClassList* DocuClassList() override { return nullptr; }
    uint32_t PersistentId(Sorvex::IItemRecord*) override { return 0; }
    Sorvex::IItemRecord* ItemForId(uint32_t) const override { return nullptr; }
    void DropItemUse(Sorvex::IItemRecord*) override {}
    void ClusterWritten(Sorvex::IItemRecord*) override {}
    void ClusterRead(Sorvex::IItemRecord*) override {}
    void ClusterDropped(Sorvex::IItemRecord*) override {}
    void ReplaceAfterWrite(Sorvex::IItemRecord*, const RItem&) override {}
};
struct TPadding {
    virtual ~TPadding() = default;
    int64_t bytes[3] = {};
};
class TNearStore final : public CItemContainer, public TStubStore {};
class TFarStore final : public CItemContainer, public TPadding, public TStubStore {};

TEST(ClusterStoreOf, AnswersForEachContainerWhateverWasAskedBefore) {
    // The answer is kept for the class last asked about: containers of different classes in
    // turn, the same class twice, and none, each against the cast it stands for.
    auto* plain = new TPlainContainer;
    auto* near = new TNearStore;
    auto* far = new TFarStore;
    auto* farToo = new TFarStore;
    CItemContainer* const order[] = {near,    plain, far,   farToo, far,     near, near,
                                     nullptr, plain, plain, farToo, nullptr, near};
    for (CItemContainer* c : order)
        EXPECT_EQ(ClusterStoreOf(c), c ? dynamic_cast<IClusterStore*>(c) : nullptr);
    EXPECT_NE(ClusterStoreOf(far), nullptr);
    EXPECT_EQ(ClusterStoreOf(plain), nullptr);
    for (CItemContainer* c :
         {static_cast<CItemContainer*>(plain), static_cast<CItemContainer*>(near),
          static_cast<CItemContainer*>(far), static_cast<CItemContainer*>(farToo)})
        c->Release();
}

// An object of a cluster that someone still holds when its container closes is cut loose from
// the item record that goes: it names no item and no document any more.
TEST_F(ClusterTest, AnObjectThatOutlivesItsContainerNamesNoFreedItem) {
    auto* document = new CDocument;
    auto* container = NewClusterStore();
    container->SetDocument(document);
    RClusterItem cluster;
    auto* head = NewCluster(container, &cluster);
    auto* member = new CNode(head);
    head->next[0] = member;
    member->AddRef();              // held beyond the close
    auto* other = new CNode(head); // held by nothing of the cluster
    ASSERT_EQ(member->Document(), document);
    cluster = RClusterItem();
    CloseClusterStore(container);
    for (CNode* kept : {member, other}) {
        EXPECT_EQ(kept->ClusterItem(), nullptr);
        EXPECT_EQ(kept->Document(), nullptr);
        EXPECT_EQ(kept->ItemContainer(), nullptr);
        EXPECT_FALSE(kept->Flags() & kObjInCluster);
        kept->SetNitDirty();           // tells no document
        auto* child = new CNode(kept); // and its objects are in none either
        EXPECT_EQ(child->ClusterItem(), nullptr);
        EXPECT_EQ(child->Document(), nullptr);
        child->Release();
        auto* copy = new CObject(static_cast<const CObject&>(*kept)); // nor its copies
        EXPECT_EQ(copy->ClusterItem(), nullptr);
        EXPECT_EQ(copy->Document(), nullptr);
        copy->Release();
    }
    EXPECT_FALSE(document->IsChanged());
    other->Release();
    member->Release();
    EXPECT_EQ(CNode::sLive, 0);
    document->Release();
}

// Objects of a closed container's cluster that someone outside held keep what they reach: when
// the last outside hold goes, what only it kept goes too, cycles among them cut, while an object
// still held outside keeps its cycle whole.
TEST_F(ClusterTest, ACycleHeldFromOutsideAClosedContainerGoesWithItsLastHold) {
    struct TCase {
        const char* what;
        int ring;      // nodes in the cycle the head reaches, each pointing to the next
        int held;      // the node of the cycle held outside
        bool twoHolds; // held twice: the first release leaves it and its cycle whole
        bool deleted;  // the cluster deleted from its document before the close
        bool walk;     // each node held and let go again first, as a paste of a copy does
        int loose;     // nodes held outside that nothing of the cluster holds
    };
    // A closed cluster larger than this waits for its last hold from outside.
    constexpr int kLarge = static_cast<int>(CObject::kClosedClusterPassedAlways) + 1;
    const TCase cases[] = {
        {"a <-> b, b held", 2, 1, false, false, false, 1},
        {"a <-> b, a held, the one the head reached", 2, 0, false, false, false, 1},
        {"a <-> b, b held twice", 2, 1, true, false, false, 1},
        {"a ring of three, the middle held", 3, 1, false, false, false, 1},
        {"one node pointing to itself", 1, 0, false, false, false, 1},
        {"a <-> b of a deleted cluster, b held", 2, 1, false, true, false, 0},
        {"a large ring walked, held twice", kLarge, 1, true, false, true, 0},
        {"a ring of four walked among many held nodes", 4, 1, false, false, true, kLarge},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = CNode::sLive; // what a case that failed left
        auto* container = NewClusterStore();
        RClusterItem cluster;
        auto* head = NewCluster(container, &cluster);
        std::vector<CNode*> ring;
        for (int i = 0; i < c.ring; ++i) {
            ring.push_back(new CNode(head));
            ring.back()->number = i + 1;
        }
        head->next[0] = ring[0]; // takes the first node's reference
        for (int i = 0; i < c.ring; ++i) {
            CNode* to = ring[static_cast<size_t>((i + 1) % c.ring)];
            ring[static_cast<size_t>(i)]->next[0] = to;
            if (i + 1 == c.ring) to->AddRef(); // the others' were theirs from the start
        }
        CNode* held = ring[static_cast<size_t>(c.held)];
        held->AddRef();
        if (c.twoHolds) held->AddRef();
        std::vector<CNode*> loose; // held by nothing of the cluster: untouched
        for (int i = 0; i < c.loose; ++i)
            loose.push_back(new CNode(head));
        if (c.deleted) cluster.DeleteCluster();
        cluster = RClusterItem();
        CloseClusterStore(container);
        ASSERT_EQ(CNode::sLive - before, c.ring + c.loose); // the head gone
        EXPECT_EQ(held->ClusterItem(), nullptr);
        EXPECT_EQ(held->Document(), nullptr);
        // A release that leaves the large cluster held walks nothing: it takes no memory.
        if (c.walk)
            for (int round = 0; round < 2; ++round)
                for (CNode* node : ring) {
                    node->AddRef();
                    FailingAllocation::FailNextOfSize(sizeof(CObject*));
                    EXPECT_NO_THROW(node->Release());
                    EXPECT_FALSE(FailingAllocation::Failed());
                    FailingAllocation::FailNextOfSize(0);
                }
        if (c.twoHolds) {
            held->Release();
            ASSERT_EQ(CNode::sLive - before, c.ring + c.loose);
            for (int i = 0; i < c.ring; ++i)
                EXPECT_EQ(ring[static_cast<size_t>(i)]->next[0],
                          ring[static_cast<size_t>((i + 1) % c.ring)]);
        }
        held->Release();
        // A large cluster still held from outside keeps its cycle until that hold goes.
        const bool waits = c.ring + c.loose >= kLarge && c.loose > 0;
        EXPECT_EQ(CNode::sLive - before, c.loose + (waits ? c.ring : 0));
        for (CNode* node : loose) {
            EXPECT_EQ(node->number, 0);
            node->Release();
        }
        EXPECT_EQ(CNode::sLive - before, 0);
    }
}

// The last outside hold on a closed container's cycle let go of while memory runs out (in a
// destructor, say): no throw, and the counts stay whole, the cycle kept.
TEST_F(ClusterTest, TheLastHoldOnAClosedCycleLetGoWithoutMemoryThrowsNothing) {
    bool failedOnce = false;
    for (size_t bytes = 8; bytes <= 512; bytes += 8) {
        SCOPED_TRACE(bytes);
        const int before = CNode::sLive;
        auto* container = NewClusterStore();
        RClusterItem cluster;
        auto* head = NewCluster(container, &cluster);
        auto* a = new CNode(head);
        auto* b = new CNode(head);
        head->next[0] = a;
        a->next[0] = b;
        b->next[0] = a;
        a->AddRef();
        b->AddRef(); // the outside hold
        cluster = RClusterItem();
        CloseClusterStore(container);
        ASSERT_EQ(CNode::sLive - before, 2);
        FailingAllocation::FailNextOfSize(bytes);
        EXPECT_NO_THROW(b->Release());
        const bool failed = FailingAllocation::Failed();
        FailingAllocation::FailNextOfSize(0);
        if (!failed) {
            EXPECT_EQ(CNode::sLive - before, 0);
            continue;
        }
        failedOnce = true;
        ASSERT_EQ(CNode::sLive - before, 2);
        EXPECT_EQ(a->RefCount(), 1);
        EXPECT_EQ(b->RefCount(), 1);
        EXPECT_EQ(a->next[0], b);
        a->next[0] = nullptr; // what a lets go of takes both
        b->Release();
        EXPECT_EQ(CNode::sLive - before, 0);
    }
    EXPECT_TRUE(failedOnce);
}

// Data items keep spare room as they grow; what they answer is still their exact size, and a
// size grown again reads zeros wherever nothing was written.
TEST_F(ClusterTest, DataItemsResizeToTheExactSizeAndClearWhatTheyGain) {
    auto* container = NewClusterStore();
    Sorvex::IItemRecord* item = container->MakeItem(0, 0, nullptr);
    ASSERT_NE(item, nullptr);
    std::vector<uint8_t> full(1000, 0xAB);
    for (int32_t at = 0; at < 1000; at += 100) // piece by piece, as a stream writes
        item->Write(at, full.data(), 100);
    EXPECT_EQ(item->Size(), 1000);
    struct Step {
        int32_t size;
        int32_t writtenUpTo; // bytes still holding what was written; zeros behind them
    };
    for (const Step& step : {Step{600, 600}, Step{900, 600}, Step{100, 100}, Step{1200, 100},
                             Step{0, 0}, Step{50, 0}}) {
        ASSERT_TRUE(item->SetSize(step.size, kAllocThrow));
        ASSERT_EQ(item->Size(), step.size);
        std::vector<uint8_t> read(static_cast<size_t>(step.size));
        ASSERT_EQ(item->Read(0, read.data(), step.size), step.size);
        for (int32_t i = 0; i < step.size; ++i)
            ASSERT_EQ(read[static_cast<size_t>(i)], i < step.writtenUpTo ? 0xAB : 0)
                << "size " << step.size << " byte " << i;
    }
    item->Release();
    CloseClusterStore(container);
}

// An item counts the objects that live in it (what a first flatten sizes its tables from):
// as they are made, read, and go from the front or the middle of its list.
TEST_F(ClusterTest, AnItemCountsTheObjectsThatLiveInIt) {
    const TStored stored = WriteSample();
    CClusterContainer* container = NewClusterStore();
    RClusterItem cluster;
    auto* head = NewCluster(container, &cluster);
    const Sorvex::IItemRecord* item = cluster.Item().Record();
    const uint32_t base = ClusterMemberCount(item);
    EXPECT_GE(base, 1u); // the head
    auto* a = new CNode(head);
    auto* b = new CNode(head);
    auto* c = new CNode(head); // newest: the front of the item's list
    EXPECT_EQ(ClusterMemberCount(item), base + 3);
    b->Release(); // from the middle
    EXPECT_EQ(ClusterMemberCount(item), base + 2);
    c->Release(); // from the front
    EXPECT_EQ(ClusterMemberCount(item), base + 1);
    a->Release();
    EXPECT_EQ(ClusterMemberCount(item), base);
    cluster = RClusterItem();
    CloseClusterStore(container);

    RClusterItem read;
    CClusterContainer* readContainer = nullptr;
    ASSERT_NE(Read(stored, &read, &readContainer), nullptr);
    EXPECT_EQ(ClusterMemberCount(read.Item().Record()), 3u); // head, a and b
    read.DisposeClusterObjects();
    EXPECT_EQ(ClusterMemberCount(read.Item().Record()), 0u);
    read = RClusterItem();
    CloseClusterStore(readContainer);
}

TEST_F(ClusterTest, FlattenedFormIsFixed) {
    const TStored stored = WriteSample();
    const uint16_t headFlags = kObjInCluster | kObjStoresObservers;
    const Bytes expected = {
        0x74, 0x73, 0x65, 0x74, 0x01, 0x00, 0x03, 0x00, // type, version 1, format 3
        // head: class 1, length 29, raw 21
        0x01, 0xC0, 0x00, 0x00, 0x1D, 0x15, static_cast<uint8_t>(headFlags),
        static_cast<uint8_t>(headFlags >> 8),           // CObject flags
        0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0x07,       // number, small, byte
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F, // 1.5
        0x02, 0x00, 0x00, 0x00,                         // next: object 2
        0x57, 0xC0, 0x03, 0x00, 0x02, 0x03, 0x00,       // observer entry 0x3C057: object 3
        // a: class 1, length 35, raw 21, next: object 3
        0x01, 0xC0, 0x00, 0x00, 0x23, 0x15, 0x10, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        // value entry of its label: field tag, length 8, int32 type, 77
        0x75, 0x80, 0x00, 0x79, 0x08, 0x00, 0x48, 0x03, 0x00, 0x4D, 0x00, 0x00, 0x00,
        // b
        0x01, 0xC0, 0x00, 0x00, 0x16, 0x15, 0x10, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(stored.cluster, expected);
}

} // namespace

namespace {

TEST_F(ClusterTest, ChangedClassIsReadFieldByFieldAndMarkedDirty) {
    const TStored stored = WriteSample();
    Restart(2);
    RClusterItem cluster;
    CClusterContainer* container = nullptr;
    auto* head = static_cast<CNode*>(Read(stored, &cluster, &container));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(container->DocuClassList()->ClassState(1), 1);
    EXPECT_EQ(head->number, 0x11223344);
    EXPECT_EQ(head->widened, -2); // a 16-bit field now registered as 32 bits, converted
    EXPECT_EQ(head->small, 0);    // no longer registered
    EXPECT_EQ(head->byte, 0);     // removed: skipped
    EXPECT_EQ(head->added, 0);    // new: left as constructed
    EXPECT_EQ(head->real, 1.5);
    ASSERT_NE(head->next[0], nullptr);
    EXPECT_EQ(head->next[1], nullptr); // the array grew: the new element stays null
    EXPECT_EQ(head->next[0]->next[0]->number, 6);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    // Written again it takes the current layout, and reads back fast.
    gClassList->FlattenCluster(&cluster);
    TStored again;
    again.cluster = StoredItemBytes(cluster.Item());
    again.dict = DictBytes(container);
    cluster = RClusterItem();
    CloseClusterStore(container);
    RClusterItem second;
    auto* reread = static_cast<CNode*>(Read(again, &second, &container));
    EXPECT_EQ(reread->widened, -2);
    EXPECT_FALSE(reread->Flags() & kObjClusterDirty);
    second = RClusterItem();
    CloseClusterStore(container);
}

// Reverses the sample cluster's numbers, as a machine writing high byte first stores them.
Bytes ToHiLo(const Bytes& lo) {
    Bytes b = lo;
    auto swap = [&](size_t at, int n) { std::reverse(b.begin() + at, b.begin() + at + n); };
    swap(0, 4);
    swap(4, 2);
    swap(6, 2);
    size_t at = 8;
    for (int record = 0; record < 3; ++record) {
        at += 1 + 4 + 1; // class index, record length, raw length (packed, most significant first)
        swap(at, 2);     // flags
        swap(at + 2, 4);
        swap(at + 6, 2);
        swap(at + 9, 8);
        swap(at + 17, 4);
        at += 21;
        if (record == 0) {
            swap(at, 4); // observer entry tag
            swap(at + 5, 2);
            at += 7;
        }
        if (record == 1) {
            swap(at, 4); // value entry: tag, type and the 32-bit number
            swap(at + 5, 4);
            swap(at + 9, 4);
            at += 13;
        }
    }
    return b;
}

TEST_F(ClusterTest, DataWrittenHighByteFirstAreReadAndMarkedDirty) {
    TStored stored = WriteSample();
    const Bytes loHi = stored.cluster;
    stored.cluster = ToHiLo(stored.cluster);
    stored.clusterLoHi = false;
    RClusterItem cluster;
    CClusterContainer* container = nullptr;
    auto* head = static_cast<CNode*>(Read(stored, &cluster, &container));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->number, 0x11223344);
    EXPECT_EQ(head->small, -2);
    EXPECT_EQ(head->real, 1.5);
    EXPECT_EQ(head->next[0]->next[0]->number, 6);
    EXPECT_EQ(head->next[0]->label.payload, 77u);
    EXPECT_TRUE(head->HasObservers());
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    EXPECT_EQ(cluster.ClusterType(), kStoredClusterType);
    // Written again: low byte first, and the value's byte order says so.
    gClassList->FlattenCluster(&cluster);
    EXPECT_TRUE(cluster.Item().Record()->IsNativeOrder());
    EXPECT_EQ(StoredItemBytes(cluster.Item()), loHi);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

TEST_F(ClusterTest, BadInputFailsAndLeavesNothingAlive) {
    const TStored good = WriteSample();
    struct Case {
        const char* what;
        size_t at; // byte to change, or the length to cut to
        int kind;  // 0 cut, 1 set byte
        uint8_t value;
    };
    const std::vector<Case> cases = {
        {"cut in the header", 5, 0, 0},
        {"cut in the head's raw part", 20, 0, 0},
        {"cut in the last record", good.cluster.size() - 3, 0, 0},
        {"class index out of range", 8, 1, 9},
        {"class index 0", 8, 1, 0},
        {"record length past the value", 12, 1, 0x7F},
        {"raw length not the class's", 13, 1, 0x14},
        {"object index names nothing", 31, 1, 4},
        {"negative object index", 34, 1, 0x80},
        {"observer entry runs past the record", 39, 1, 0x09},
        {"current records under an old header", 4, 1, 0},
        {"value entry runs past the record", 73, 1, 0x30},
        {"value entry shorter than its type", 73, 1, 0x02},
    };
    for (const Case& c : cases) {
        TStored bad = good;
        if (c.kind == 0)
            bad.cluster.resize(c.at);
        else
            bad.cluster[c.at] = c.value;
        EXPECT_NE(ReadError(bad), 0) << c.what;
        EXPECT_EQ(CNode::sLive, 0) << c.what;
    }
}

TEST_F(ClusterTest, UnknownHeadClassFails) {
    TStored stored = WriteSample();
    // A dictionary naming a class that is not registered.
    TStored unknown = stored;
    const uint32_t tag = CNode::sClass.tag;
    for (size_t i = 0; i + 4 <= unknown.dict.size(); ++i) {
        uint32_t v;
        std::memcpy(&v, &unknown.dict[i], 4);
        if (v == tag) {
            v = ClassId(0xF2011);
            std::memcpy(&unknown.dict[i], &v, 4);
        }
    }
    EXPECT_EQ(ReadError(unknown), kStatusClassUnknown);
    EXPECT_EQ(CNode::sLive, 0);
}

} // namespace

namespace {

bool gLeafRegistered = true;

// A class that a later program may lack.
class CLeaf : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        if (!gLeafRegistered) return;
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CLeaf), &Make);
        gClassList->AddField(c, MakeId(0xF2012, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CLeaf, value));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CLeaf(item, size);
    }
    CLeaf(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CLeaf(const CObject* parent) : CObject(parent) {}
    int32_t value = 0;
};
TClass CLeaf::sClass(ClassId(0xF2012), kCObjectClassTag, 1, &CLeaf::RegisterClass);

TEST_F(ClusterTest, ObjectOfAMissingClassReadsAsNull) {
    auto* container = NewClusterStore();
    RClusterItem cluster;
    auto* head = NewCluster(container, &cluster);
    auto* leaf = new CLeaf(head);
    leaf->value = 42;
    head->next[0] = reinterpret_cast<CNode*>(leaf); // stored as an object index only
    head->number = 1;
    gClassList->FlattenCluster(&cluster);
    head->next[0] = nullptr;
    leaf->Release();
    TStored stored;
    stored.cluster = StoredItemBytes(cluster.Item());
    stored.dict = DictBytes(container);
    cluster = RClusterItem();
    CloseClusterStore(container);

    gLeafRegistered = false;
    Restart(1);
    RClusterItem again;
    auto* back = static_cast<CNode*>(Read(stored, &again, &container));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->number, 1);
    EXPECT_EQ(back->next[0], nullptr);
    EXPECT_TRUE(again.ClusterExtension()->state & kClusterObjectsLost);
    again = RClusterItem();
    CloseClusterStore(container);
    gLeafRegistered = true;
}

} // namespace

namespace {

// Found by the fuzz target: a stored field type whose values keep their data elsewhere must not
// be built from the stored bytes.
TEST_F(ClusterTest, StoredFieldOfAnIndirectTypeIsNotTakenAsAValue) {
    TStored stored = WriteSample();
    const uint8_t int16Type[] = {0x80, 0xB8, 0x03, 0x00};
    const uint8_t indirectType[] = {0x40, 0x20, 0x04, 0x00};
    auto at = std::search(stored.dict.begin(), stored.dict.end(), std::begin(int16Type),
                          std::end(int16Type));
    ASSERT_NE(at, stored.dict.end());
    std::copy(std::begin(indirectType), std::end(indirectType), at);
    RClusterItem cluster;
    CClusterContainer* container = nullptr;
    auto* head = static_cast<CNode*>(Read(stored, &cluster, &container));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->small, 0);
    EXPECT_EQ(head->number, 0x11223344);
    EXPECT_EQ(head->byte, 7);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

} // namespace

namespace {

// The head points to itself and to an object of another cluster: indices 1 and 0. Read back,
// the second pointer is null; letting go of the cluster destroys the head all the same.
// Clusters of many nodes, each naming the next and one earlier node (cycles, and nodes named
// twice), past the sizes where the tables of the read and of the letting go grow: reading one
// back restores every pointer, and letting it go leaves alive exactly the nodes that one node
// held from outside reaches.
TEST_F(ClusterTest, ManyNodesInCyclesComeBackAndGoAsTheirReferencesSay) {
    Restart(2); // the layout that stores both pointers of a node
    struct TCase {
        int nodes;
        int heldOutside; // the node held from outside while the cluster is let go; -1 none
    };
    for (const TCase c : {TCase{1, -1}, TCase{63, -1}, TCase{64, 40}, TCase{65, -1},
                          TCase{700, 350}, TCase{3000, -1}}) {
        SCOPED_TRACE(c.nodes);
        // Node i names node i + 1 and node back[i] (at most i): the model of the pointers.
        std::mt19937 random(static_cast<uint32_t>(c.nodes));
        std::vector<int> back(static_cast<size_t>(c.nodes));
        for (int i = 0; i < c.nodes; ++i)
            back[static_cast<size_t>(i)] = std::uniform_int_distribution<int>(0, i)(random);
        auto* container = NewClusterStore();
        RClusterItem cluster;
        std::vector<CNode*> nodes{NewCluster(container, &cluster)};
        for (int i = 1; i < c.nodes; ++i) {
            nodes.push_back(new CNode(nodes.front()));
            nodes.back()->number = i;
            nodes[static_cast<size_t>(i - 1)]->next[0] = nodes.back();
        }
        for (int i = 0; i < c.nodes; ++i) {
            nodes[static_cast<size_t>(back[static_cast<size_t>(i)])]->AddRef();
            nodes[static_cast<size_t>(i)]->next[1] =
                nodes[static_cast<size_t>(back[static_cast<size_t>(i)])];
        }
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CNode::sLive, 0);

        auto* head = static_cast<CNode*>(*cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(CNode::sLive, c.nodes);
        nodes.assign(1, head);
        for (int i = 1; i < c.nodes; ++i)
            nodes.push_back(nodes.back()->next[0]);
        for (int i = 0; i < c.nodes; ++i) {
            CNode* n = nodes[static_cast<size_t>(i)];
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->number, i);
            EXPECT_EQ(n->next[1], nodes[static_cast<size_t>(back[static_cast<size_t>(i)])]);
        }
        EXPECT_EQ(nodes.back()->next[0], nullptr);
        // Each node read back holds exactly the references of the model: one from the node
        // before it (the extension's for the head) and one from each node naming it back.
        std::vector<int32_t> counts(static_cast<size_t>(c.nodes), 1);
        for (int i = 0; i < c.nodes; ++i)
            ++counts[static_cast<size_t>(back[static_cast<size_t>(i)])];
        for (int i = 0; i < c.nodes; ++i)
            EXPECT_EQ(nodes[static_cast<size_t>(i)]->RefCount(), counts[static_cast<size_t>(i)])
                << i;

        CNode* held = c.heldOutside < 0 ? nullptr : nodes[static_cast<size_t>(c.heldOutside)];
        if (held) held->AddRef();
        cluster.DisposeClusterObjects();
        // What the held node reaches in the model: the nodes after it, and those they name back.
        std::vector<char> reached(static_cast<size_t>(c.nodes), 0);
        if (held) {
            std::vector<int> todo{c.heldOutside};
            while (!todo.empty()) {
                const int i = todo.back();
                todo.pop_back();
                if (reached[static_cast<size_t>(i)]) continue;
                reached[static_cast<size_t>(i)] = 1;
                if (i + 1 < c.nodes) todo.push_back(i + 1);
                todo.push_back(back[static_cast<size_t>(i)]);
            }
        }
        EXPECT_EQ(CNode::sLive, std::count(reached.begin(), reached.end(), 1));
        if (held) {
            // The survivors' own cycles are cut here, then the outside reference goes.
            std::vector<CNode*> alive;
            for (int i = 0; i < c.nodes; ++i)
                if (reached[static_cast<size_t>(i)]) alive.push_back(nodes[static_cast<size_t>(i)]);
            for (CNode* n : alive)
                n->AddRef();
            for (CNode* n : alive)
                for (CNode*& p : n->next)
                    if (CNode* t = p) {
                        p = nullptr;
                        t->Release();
                    }
            for (CNode* n : alive)
                n->Release();
            held->Release();
        }
        EXPECT_EQ(CNode::sLive, 0);
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

// Walks large enough that a document's flatten keeps their tables for the next one (tables of
// 2^21 slots, walks of some 5.2 * 10^5 objects and more): each writes its own objects, also
// where the kept table names them from the walk before or a later cluster's nodes take the
// addresses of nodes gone meanwhile; a small cluster's flatten between two large ones, as a
// save writes them, leaves the kept tables to the next large one; and they go with the
// document. Node i names nodes 2i + 1 and 2i + 2, so that letting go recurses only as deep as
// the tree.
TEST_F(ClusterTest, ADocumentsLargeWalksKeepTheirTablesPastSmallOnesAndEachWriteTheirOwnObjects) {
    Restart(2); // the layout that stores both pointers of a node
    constexpr int kLarge = 530000;
    constexpr size_t kKeptSlots = size_t{1} << 21;
    auto* container = NewClusterStore();
    const auto build = [container](RClusterItem* cluster, int n) {
        std::vector<CNode*> nodes{NewCluster(container, cluster)};
        for (int i = 1; i < n; ++i) {
            auto* node = new CNode(nodes.front());
            node->number = i;
            nodes[static_cast<size_t>((i - 1) / 2)]->next[(i - 1) % 2] = node;
            nodes.push_back(node);
        }
    };
    // Lets go of the cluster's objects and reads them back, node by node in the order of their
    // numbers.
    const auto readBack = [](RClusterItem& cluster, int n) {
        cluster.DisposeClusterObjects();
        ASSERT_EQ(CNode::sLive, 0);
        std::vector<CNode*> order{static_cast<CNode*>(*cluster)};
        ASSERT_NE(order.front(), nullptr);
        EXPECT_EQ(CNode::sLive, n);
        for (size_t k = 0; k < order.size(); ++k) {
            ASSERT_EQ(order[k]->number, static_cast<int32_t>(k));
            for (CNode* next : order[k]->next)
                if (next) order.push_back(next);
        }
        EXPECT_EQ(order.size(), static_cast<size_t>(n));
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CNode::sLive, 0);
    };
    const auto keptSlots = [container] {
        const std::shared_ptr<TWalkTables>& kept = container->DocuClassList()->WalkTables();
        return kept ? kept->indices.Capacity() : 0;
    };

    RClusterItem large;
    build(&large, kLarge);
    gClassList->FlattenCluster(&large);
    EXPECT_EQ(keptSlots(), kKeptSlots);
    // Flattened again at once, as a second save does: the same objects at the same addresses as
    // the kept table's last walk.
    const Bytes first = StoredItemBytes(large.Item());
    gClassList->FlattenCluster(&large);
    ASSERT_EQ(StoredItemBytes(large.Item()), first);
    RClusterItem small;
    build(&small, 50);
    gClassList->FlattenCluster(&small);
    EXPECT_EQ(keptSlots(), kKeptSlots);
    small.DisposeClusterObjects();
    readBack(large, kLarge);
    // The other cluster's nodes take the addresses of the first one's.
    RClusterItem other;
    build(&other, kLarge);
    gClassList->FlattenCluster(&other);
    EXPECT_EQ(keptSlots(), kKeptSlots);
    readBack(other, kLarge);

    const std::weak_ptr<TWalkTables> kept = container->DocuClassList()->WalkTables();
    large = RClusterItem();
    other = RClusterItem();
    small = RClusterItem();
    CloseClusterStore(container);
    EXPECT_TRUE(kept.expired());
}

// A flatten that runs out of memory as it makes its walk's tables throws, and every object is
// held as before it: the head's reference taken for the walk goes too.
TEST_F(ClusterTest, AFlattenOutOfMemoryForItsTablesHoldsNoObjectMore) {
    constexpr int kNodes = 1237; // its object list's room: a size no other allocation here asks
    auto* container = NewClusterStore();
    RClusterItem cluster;
    std::vector<CNode*> nodes{NewCluster(container, &cluster)};
    for (int i = 1; i < kNodes; ++i) {
        auto* node = new CNode(nodes.front());
        nodes[static_cast<size_t>((i - 1) / 2)]->next[(i - 1) % 2] = node;
        nodes.push_back(node);
    }
    const int32_t headRefs = nodes.front()->RefCount();
    {
        const FailingAllocation::TFailNext fail(kNodes * sizeof(CObject*));
        EXPECT_THROW(gClassList->FlattenCluster(&cluster), std::bad_alloc);
        EXPECT_TRUE(FailingAllocation::Failed());
    }
    EXPECT_EQ(nodes.front()->RefCount(), headRefs);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CNode::sLive, 0);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

// Letting go of a tree of nodes, each held by the one pointer that leads to it (node i names
// nodes 2i + 1 and 2i + 2), as built and as read back: every node goes, newest first, each
// with its pointers already cut, as the cycle-finding pass lets them go. With one node held
// from outside (the pass's own way), that node and those below it live on.
TEST_F(ClusterTest, ATreeOfSinglyHeldNodesGoesNewestFirstWithItsPointersCut) {
    Restart(2); // the layout that stores both pointers of a node
    struct TCase {
        int nodes;
        int heldOutside; // -1 none
    };
    for (const TCase c : {TCase{2, -1}, TCase{7, -1}, TCase{300, -1}, TCase{7, 2}, TCase{300, 1}}) {
        SCOPED_TRACE(testing::Message() << c.nodes << " nodes, held " << c.heldOutside);
        auto* container = NewClusterStore();
        RClusterItem cluster;
        std::vector<CNode*> nodes{NewCluster(container, &cluster)};
        for (int i = 1; i < c.nodes; ++i) {
            nodes.push_back(new CNode(nodes.front()));
            nodes.back()->number = i;
            nodes[static_cast<size_t>((i - 1) / 2)]->next[(i - 1) % 2] = nodes.back();
        }
        gClassList->FlattenCluster(&cluster);
        // Those below the held node in the tree, itself included.
        std::vector<char> below(static_cast<size_t>(c.nodes), 0);
        for (int i = 0; i < c.nodes; ++i)
            below[static_cast<size_t>(i)] =
                c.heldOutside >= 0 &&
                (i == c.heldOutside || (i > 0 && below[static_cast<size_t>((i - 1) / 2)]));
        for (const bool readBack : {false, true}) {
            SCOPED_TRACE(readBack ? "read back" : "as built");
            CNode* held = nullptr;
            if (readBack) {
                auto* head = static_cast<CNode*>(*cluster);
                ASSERT_NE(head, nullptr);
                nodes.assign(1, head);
                for (int i = 1; i < c.nodes; ++i) {
                    CNode* n = nodes[static_cast<size_t>((i - 1) / 2)]->next[(i - 1) % 2];
                    ASSERT_NE(n, nullptr);
                    EXPECT_EQ(n->number, i);
                    EXPECT_EQ(n->RefCount(), 1);
                    nodes.push_back(n);
                }
                if (c.heldOutside >= 0) held = nodes[static_cast<size_t>(c.heldOutside)];
            }
            if (held) held->AddRef();
            std::vector<CNode::TGone> gone;
            CNode::sGone = &gone;
            cluster.DisposeClusterObjects();
            CNode::sGone = nullptr;
            std::vector<CNode::TGone> expected;
            for (int i = c.nodes - 1; i >= 0; --i)
                if (!held || !below[static_cast<size_t>(i)]) expected.push_back({i, true});
            EXPECT_EQ(gone, expected);
            EXPECT_EQ(CNode::sLive, static_cast<int>(c.nodes - expected.size()));
            if (held) {
                EXPECT_EQ(held->RefCount(), 1);
                held->Release(); // goes with what it holds
            }
            EXPECT_EQ(CNode::sLive, 0);
        }
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

// A read notes, for the reads after it, which classes have fields read from the entries: a
// value field registered after a read without it must be read from the next read on.
TEST_F(ClusterTest, AValueFieldRegisteredAfterAReadIsReadFromItsEntry) {
    auto* container = NewClusterStore();
    RClusterItem cluster;
    CNode* head = NewCluster(container, &cluster);
    head->label.Set(kTypeInt32, 77);
    gClassList->FlattenCluster(&cluster);
    auto readLabel = [&] {
        cluster.DisposeClusterObjects();
        const TSimpleValue& label = static_cast<CNode*>(*cluster)->label;
        return label.IsEmpty() ? -1 : static_cast<int>(label.payload);
    };
    // Registered again without the value field, read, then with it.
    const int32_t c = gClassList->RegisterClass(&CNode::sClass, 0, sizeof(CNode), &CNode::Make);
    gClassList->AddField(c, NodeField(1), kTypeInt32, 0, VL_FIELD_OFFSET(CNode, number));
    EXPECT_EQ(readLabel(), -1);
    EXPECT_EQ(readLabel(), -1);
    gClassList->AddField(c, NodeField(7), kTypeValueRef, 0, VL_FIELD_OFFSET(CNode, label));
    EXPECT_EQ(readLabel(), 77);
    EXPECT_EQ(readLabel(), 77);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

TEST_F(ClusterTest, HeadPointingToItselfIsStoredAsIndexOneAndGoesWithItsCluster) {
    auto* container = NewClusterStore();
    RClusterItem cluster;
    auto* head = NewCluster(container, &cluster);
    RClusterItem other;
    auto* elsewhere = NewCluster(container, &other);
    head->AddRef();
    head->next[0] = head;
    elsewhere->AddRef();
    head->next[1] = elsewhere;
    gClassList->FlattenCluster(&cluster);
    Bytes value = StoredItemBytes(cluster.Item());
    // The pointer field of the head's raw part: after flags, number, small, byte and real.
    const size_t at = 8 + 1 + 4 + 1 + 2 + 4 + 2 + 1 + 8;
    EXPECT_EQ(Bytes(value.begin() + at, value.begin() + at + 4), (Bytes{1, 0, 0, 0}));
    cluster.DisposeClusterObjects(); // the head's cycle is cut
    EXPECT_EQ(CNode::sLive, 1);
    auto* back = static_cast<CNode*>(*cluster);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->next[0], back);
    EXPECT_EQ(back->next[1], nullptr); // no second element was stored for it
    cluster.UnloadCluster();
    EXPECT_EQ(CNode::sLive, 1);
    cluster = RClusterItem();
    other = RClusterItem();
    CloseClusterStore(container);
}

// A head that, as it goes, visits its cluster's extension, as the objects of a released
// cluster do when they mark their cluster changed.
class CVisitingHead : public CObject {
public:
    explicit CVisitingHead(XClusterExtension* extension) : extension(extension) {}
    ~CVisitingHead() override {
        extension->AddRef();
        sSeen = extension->ClusterHead();
        extension->Release();
        ++sGone;
    }
    XClusterExtension* extension;
    static CObject* sSeen;
    static int sGone;
};
CObject* CVisitingHead::sSeen = nullptr;
int CVisitingHead::sGone = 0;

TEST_F(ClusterTest, AnExtensionLetGoOfOutlivesTheVisitsOfItsGoingHead) {
    auto* extension = new XClusterExtension;
    auto* head = new CVisitingHead(extension);
    extension->SetHead(head);
    head->Release();
    EXPECT_EQ(extension->Release(), 0);
    EXPECT_EQ(CVisitingHead::sGone, 1);
    EXPECT_EQ(CVisitingHead::sSeen, nullptr); // the head had already left
}

} // namespace

namespace {

// Holds three objects of any class (strings, lists) of its own cluster.
class CHolderNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CHolderNode), &Make);
        gClassList->AddField(c, MakeId(0xF2013, 1, TIdKind::kField), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CHolderNode, held), 3);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CHolderNode(item, size);
    }
    CHolderNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CHolderNode(const CObject* parent) : CObject(parent) {}
    ~CHolderNode() override {
        for (CObject*& o : held)
            if (o) o->Release();
    }
    CStr* Text(int k) const { return static_cast<CStr*>(held[k]); }
    CObject* held[3] = {};
};
TClass CHolderNode::sClass(ClassId(0xF2013), kCObjectClassTag, 1, &CHolderNode::RegisterClass);

// An empty string, an ASCII text and UTF-16 with a character beyond the basic plane.
const char16_t kWideText[] = u"A\U0001F600\u00E9";

TStored WriteTexts() {
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
    auto* head = new CHolderNode(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    for (CObject*& text : head->held)
        text = new CStr(static_cast<const CObject*>(head));
    *head->Text(1) = "hello, cluster world";
    *head->Text(2) = kWideText;
    gClassList->FlattenCluster(&cluster);
    TStored stored;
    stored.cluster = StoredItemBytes(cluster.Item());
    stored.dict = DictBytes(container);
    cluster.DisposeClusterObjects();
    cluster = RClusterItem();
    CloseClusterStore(container);
    return stored;
}

// The strings' cluster as a machine writing high byte first stores it.
Bytes TextsToHiLo(const Bytes& lo) {
    Bytes b = lo;
    auto swap = [&](size_t at, int n) { std::reverse(b.begin() + at, b.begin() + at + n); };
    swap(0, 4);
    swap(4, 2);
    swap(6, 2);
    size_t at = 8 + 1 + 4 + 1; // the head: class index, record length, raw length
    swap(at, 2);               // flags
    for (int k = 0; k < 3; ++k)
        swap(at + 2 + 4 * k, 4);
    at += 14;
    for (int s = 0; s < 3; ++s) {
        if (at + 1 + 4 + 1 + 6 + 5 > b.size()) {
            ADD_FAILURE() << "string " << s << " has no text entry";
            return b;
        }
        at += 1 + 4 + 1;
        for (int k = 0; k < 3; ++k) // flags, encoding, second word
            swap(at + 2 * k, 2);
        at += 6;
        swap(at, 4); // the text entry's tag, then its packed length
        const size_t n = b[at + 4];
        at += 5;
        if (at + n > b.size()) {
            ADD_FAILURE() << "string " << s << " runs past the value";
            return b;
        }
        if (s == 2)
            for (size_t u = 0; u < n; u += 2)
                swap(at + u, 2);
        at += n;
    }
    EXPECT_EQ(at, b.size());
    return b;
}

// Letting go of a head whose parts lie in an object list that keeps their references, beside
// a node with a child of its own and a list that keeps none (naming some of the parts), as
// built and as read back: every node goes newest first (the child, the parts from the last,
// the node), each with its pointers already cut, as the cycle-finding pass lets them go. A part
// held from outside, or named twice by the list, takes the whole pass: the held one lives on.
TEST_F(ClusterTest, PartsInAnObjectListGoNewestFirstAsThePassLetsThemGo) {
    Restart(2); // the layout that stores both pointers of a node
    struct TCase {
        int parts;
        int heldOutside; // the part held from outside; -1 none
        bool twice;      // the list names its first part twice
    };
    for (const TCase c : {TCase{1, -1, false}, TCase{5, -1, false}, TCase{300, -1, false},
                          TCase{5, 3, false}, TCase{5, -1, true}}) {
        SCOPED_TRACE(testing::Message() << c.parts << " parts, held " << c.heldOutside
                                        << (c.twice ? ", one named twice" : ""));
        auto* container = NewClusterStore();
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
        auto* head = new CHolderNode(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        auto* parts = new CObjectList(head, 0, -8, true, 0, 0);
        auto* node = new CNode(static_cast<const CObject*>(head));
        node->number = 1000;
        node->next[0] = new CNode(static_cast<const CObject*>(head));
        node->next[0]->number = 1001;
        auto* loose = new CObjectList(head, 0, -8, false, 0, 0);
        head->held[0] = parts;
        head->held[1] = node;
        head->held[2] = loose;
        for (int i = 0; i < c.parts; ++i) {
            auto* part = new CNode(static_cast<const CObject*>(head));
            part->number = i;
            parts->InsertBefore(parts->Count() + 1, part, true);
            part->Release(); // the list holds it
            if (i % 2 == 0) loose->InsertBefore(loose->Count() + 1, part, true);
        }
        if (c.twice) parts->InsertBefore(parts->Count() + 1, parts->At(1), true);
        gClassList->FlattenCluster(&cluster);
        for (const bool readBack : {false, true}) {
            SCOPED_TRACE(readBack ? "read back" : "as built");
            if (readBack) {
                head = static_cast<CHolderNode*>(*cluster);
                ASSERT_NE(head, nullptr);
                parts = static_cast<CObjectList*>(head->held[0]);
                ASSERT_EQ(parts->Count(), c.parts + (c.twice ? 1 : 0));
            }
            CNode* held =
                c.heldOutside < 0 ? nullptr : static_cast<CNode*>(parts->At(c.heldOutside + 1));
            if (held) held->AddRef();
            std::vector<CNode::TGone> gone;
            CNode::sGone = &gone;
            cluster.DisposeClusterObjects();
            CNode::sGone = nullptr;
            if (!c.twice) {
                std::vector<CNode::TGone> expected{{1001, true}};
                for (int i = c.parts - 1; i >= 0; --i)
                    if (i != c.heldOutside) expected.push_back({i, true});
                expected.push_back({1000, true});
                EXPECT_EQ(gone, expected);
            }
            EXPECT_EQ(CNode::sLive, held ? 1 : 0);
            if (held) {
                EXPECT_EQ(held->RefCount(), 1);
                held->Release();
            }
            EXPECT_EQ(CNode::sLive, 0);
        }
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

TEST_F(ClusterTest, StringsKeepTheirTextInBothByteOrders) {
    const TStored stored = WriteTexts();
    TStored hiLo = stored;
    hiLo.cluster = TextsToHiLo(stored.cluster);
    hiLo.clusterLoHi = false;
    for (const TStored* form : {&stored, static_cast<const TStored*>(&hiLo)}) {
        RClusterItem cluster;
        CClusterContainer* container = nullptr;
        auto* head = static_cast<CHolderNode*>(Read(*form, &cluster, &container));
        ASSERT_NE(head, nullptr);
        for (CObject* s : head->held)
            ASSERT_TRUE(s && s->IsA(kCStrClassTag));
        EXPECT_TRUE(head->Text(0)->IsEmpty());
        EXPECT_EQ(head->Text(0)->Encoding(), 0); // an empty string has no encoding
        EXPECT_EQ(head->Text(1)->ToUTF8(), "hello, cluster world");
        EXPECT_EQ(head->Text(1)->Encoding(), kStrEncoding8Bit);
        EXPECT_EQ(head->Text(2)->ToUTF16(), std::u16string(kWideText));
        EXPECT_EQ(head->Text(2)->Encoding(), kStrEncodingUTF16);
        EXPECT_EQ(head->Text(2)->Len(), 4);
        // Written again, the strings keep the same bytes, low byte first.
        gClassList->FlattenCluster(&cluster);
        EXPECT_EQ(StoredItemBytes(cluster.Item()), stored.cluster);
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

// Holds a string, in a field that says so, and an object of any class.
class CTextHolder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CTextHolder), &Make);
        gClassList->AddField(c, MakeId(0xF2014, 1, TIdKind::kField), kCStrClassTag | 0x10, 0,
                             VL_FIELD_OFFSET(CTextHolder, text));
        gClassList->AddField(c, MakeId(0xF2014, 2, TIdKind::kField), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CTextHolder, any));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CTextHolder(item, size);
    }
    CTextHolder(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++sLive; }
    explicit CTextHolder(const CObject* parent) : CObject(parent) { ++sLive; }
    ~CTextHolder() override {
        --sLive;
        if (text) text->Release();
        if (any) any->Release();
    }
    CStr* text = nullptr;
    CObject* any = nullptr;
    static int sLive;
};
int CTextHolder::sLive = 0;
TClass CTextHolder::sClass(ClassId(0xF2014), kCObjectClassTag, 1, &CTextHolder::RegisterClass);

TEST_F(ClusterTest, AStoredPointerMustNameAnObjectOfTheClassItsFieldDeclares) {
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
    auto* head = new CTextHolder(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    head->text = new CStr(static_cast<const CObject*>(head));
    *head->text = "named";
    head->any = new CTextHolder(head);
    gClassList->FlattenCluster(&cluster);
    TStored stored;
    stored.cluster = StoredItemBytes(cluster.Item());
    stored.dict = DictBytes(container);
    cluster.DisposeClusterObjects();
    cluster = RClusterItem();
    CloseClusterStore(container);
    {
        RClusterItem back;
        CClusterContainer* again = nullptr;
        auto* read = static_cast<CTextHolder*>(Read(stored, &back, &again));
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->text, nullptr);
        EXPECT_EQ(read->text->ToUTF8(), "named");
        back = RClusterItem();
        CloseClusterStore(again);
    }
    // The head's raw part: flags, then the string's object index and the other one's. Swapped,
    // the string field names the other holder, which its owner would use as a string.
    constexpr size_t kText = 8 + 1 + 4 + 1 + 2;
    TStored swapped = stored;
    std::swap_ranges(swapped.cluster.begin() + kText, swapped.cluster.begin() + kText + 4,
                     swapped.cluster.begin() + kText + 4);
    ASSERT_NE(swapped.cluster, stored.cluster);
    EXPECT_EQ(ReadError(swapped), kStatusBadCluster);
}

TEST_F(ClusterTest, StringsFlattenedFormIsFixed) {
    const TStored stored = WriteTexts();
    const uint8_t object = kObjInCluster;
    const Bytes expected = {
        0x74, 0x73, 0x65, 0x74, 0x01, 0x00, 0x03, 0x00, // type, version 1, format 3
        // head: class 1, length 15, raw 14: flags, strings 2, 3 and 4
        0x01, 0xC0, 0x00, 0x00, 0x0F, 0x0E, object, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
        0x00, 0x04, 0x00, 0x00, 0x00,
        // the empty string: class 3, length 12, raw 6 (flags, encoding 0, second word),
        // text entry 0xC8042 of no bytes
        0x03, 0xC0, 0x00, 0x00, 0x0C, 0x06, object, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x80, 0x0C,
        0x00, 0x00,
        // "hello, cluster world" in encoding 0x200
        0x03, 0xC0, 0x00, 0x00, 0x20, 0x06, object, 0x00, 0x00, 0x02, 0x00, 0x00, 0x42, 0x80, 0x0C,
        0x00, 0x14, 'h', 'e', 'l', 'l', 'o', ',', ' ', 'c', 'l', 'u', 's', 't', 'e', 'r', ' ', 'w',
        'o', 'r', 'l', 'd',
        // UTF-16: A, U+1F600 as a surrogate pair, U+00E9
        0x03, 0xC0, 0x00, 0x00, 0x14, 0x06, object, 0x00, 0x00, 0x80, 0x00, 0x00, 0x42, 0x80, 0x0C,
        0x00, 0x08, 0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0x00};
    EXPECT_EQ(stored.cluster, expected);
}

} // namespace

namespace {

// The desktop is stored as index -2, as a pointer and as an observer; read back the pointer
// names the desktop again, while a special observer index adds no observer.
TEST_F(ClusterTest, DesktopIsIndexMinusTwoAndSpecialObserversAreNotRestored) {
    auto* desktop = new CNode(static_cast<const CObject*>(nullptr));
    gDesktop = desktop;
    auto* container = NewClusterStore();
    RClusterItem cluster;
    auto* head = NewCluster(container, &cluster);
    desktop->AddRef();
    head->next[0] = desktop;
    head->AddObserver(desktop);
    gClassList->FlattenCluster(&cluster);
    const Bytes value = StoredItemBytes(cluster.Item());
    const size_t pointerAt = 8 + 1 + 4 + 1 + 2 + 4 + 2 + 1 + 8;
    EXPECT_EQ(Bytes(value.begin() + pointerAt, value.begin() + pointerAt + 4),
              (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    // The observer entry: tag 0x3C057, two bytes, index -2.
    EXPECT_EQ(Bytes(value.begin() + pointerAt + 4, value.end()),
              (Bytes{0x57, 0xC0, 0x03, 0x00, 0x02, 0xFE, 0xFF}));
    cluster.DisposeClusterObjects();
    EXPECT_EQ(desktop->RefCount(), 1);
    auto* back = static_cast<CNode*>(*cluster);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->next[0], desktop);
    EXPECT_EQ(desktop->RefCount(), 2); // the pointer holds a reference
    EXPECT_FALSE(back->HasObservers());
    cluster = RClusterItem();
    CloseClusterStore(container);
    gDesktop = nullptr;
    EXPECT_EQ(desktop->RefCount(), 1);
    desktop->Release();
}

// The old form keeps an object's observers in its first data chunk, whether or not its stored
// flags say so.
TEST_F(ClusterTest, OldFormReadsObserversWithoutTheirFlag) {
    TStored old;
    old.dict = WriteSample().dict;
    auto record = [](int32_t number, int32_t next, const Bytes& chunks) {
        Bytes b = {0x01, 0x15, kObjInCluster, 0x00}; // class 1, raw length 21, flags
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(number >> (8 * i)));
        b.insert(b.end(), 2 + 1 + 8, 0); // small, byte, real
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(next >> (8 * i)));
        b.insert(b.end(), {0, 0, 0, 0, 0}); // the label's value element: none
        b.insert(b.end(), chunks.begin(), chunks.end());
        return b;
    };
    old.cluster = {0x74, 0x73, 0x65, 0x74, 0x00, 0x00, 0x03, 0x00}; // version 0: the old form
    // The head points to object 2, which observes it; object 2 has no chunks.
    for (const Bytes& r : {record(1, 2, {0x02, 0x02, 0x00, 0xFF}), record(2, 0, {0xFF})})
        old.cluster.insert(old.cluster.end(), r.begin(), r.end());
    RClusterItem cluster;
    CClusterContainer* container = nullptr;
    auto* head = static_cast<CNode*>(Read(old, &cluster, &container));
    ASSERT_NE(head, nullptr);
    ASSERT_NE(head->next[0], nullptr);
    EXPECT_EQ(head->next[0]->number, 2);
    EXPECT_TRUE(head->HasObservers());
    TObserverIterator it(head);
    CObject* observer = nullptr;
    ASSERT_TRUE(it.PlusPlus(&observer));
    EXPECT_EQ(observer, head->next[0]);
    EXPECT_FALSE(head->next[0]->HasObservers());
    cluster = RClusterItem();
    CloseClusterStore(container);
}

// A list whose notice flags are set is read with its observers and gets those flags back.
TEST_F(ClusterTest, ListNoticeFlagsComeBackAfterItsObserversAreRead) {
    constexpr uint16_t kNotices = kObjNoticeFirstLast | kObjNoticeEachObserver;
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
    auto* head = new CHolderNode(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    auto* list = new CList32(head, 0, 0, 0, 0);
    head->held[0] = list;
    list->AddObserver(head);
    list->SetFlags(kNotices);
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    auto* back = static_cast<CHolderNode*>(*cluster);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->held[0], nullptr);
    ASSERT_TRUE(back->held[0]->IsA(kCList32ClassTag));
    TObserverIterator it(back->held[0]);
    CObject* observer = nullptr;
    ASSERT_TRUE(it.PlusPlus(&observer));
    EXPECT_EQ(observer, back);
    EXPECT_EQ(back->held[0]->Flags() & kNotices, kNotices);
    EXPECT_FALSE(back->held[0]->Flags() & kObjStoresObservers);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

} // namespace

namespace {

// An object whose extra write changes the copy of itself that its raw part is taken from, as
// objects that store a field otherwise than they hold it do.
class CStampNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CStampNode), &Make);
        gClassList->AddField(c, MakeId(0xF2015, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CStampNode, stamp));
        gClassList->AddField(c, MakeId(0xF2015, 2, TIdKind::kField), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CStampNode, next));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CStampNode(item, size);
    }
    CStampNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CStampNode(const CObject* parent) : CObject(parent) {}
    ~CStampNode() override {
        if (next) next->Release();
    }
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
        if (phase == kFlattenWriteExtra && storedStamp != 0 && pb && pb->image)
            std::memcpy(pb->image + VL_FIELD_OFFSET(CStampNode, stamp), &storedStamp,
                        sizeof storedStamp);
        CObject::FlattenExtra(phase, parameterBlock);
    }

    int32_t stamp = 0;
    CStampNode* next = nullptr;
    int32_t storedStamp = 0; // not a field: what the extra write stores for `stamp`, 0 none
};
TClass CStampNode::sClass(ClassId(0xF2015), kCObjectClassTag, 1, &CStampNode::RegisterClass);

TEST_F(ClusterTest, TheRawPartIsTakenFromTheImageTheExtraWriteLeaves) {
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
    auto* head = new CStampNode(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    head->stamp = 1;
    head->storedStamp = 0x0A0B0C0D;
    head->next = new CStampNode(head);
    head->next->stamp = 2;
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(head->stamp, 1); // the object itself keeps what it holds

    // The head's record: class index, length, raw length 10 (flags, stamp, next).
    const Bytes stored = StoredItemBytes(cluster.Item());
    ASSERT_GT(stored.size(), 24u);
    EXPECT_EQ(stored[13], 10);
    EXPECT_EQ(Bytes(stored.begin() + 16, stored.begin() + 24),
              (Bytes{0x0D, 0x0C, 0x0B, 0x0A, 0x02, 0x00, 0x00, 0x00}));

    cluster.DisposeClusterObjects();
    auto* back = static_cast<CStampNode*>(*cluster);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->stamp, 0x0A0B0C0D);
    ASSERT_NE(back->next, nullptr);
    EXPECT_EQ(back->next->stamp, 2);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

} // namespace

namespace {

// An object that names another of its cluster without holding a reference on it (as a
// selection names its owner object, or an undo record its text) and holds one on it as well.
class CWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CWatcher(item, size);
    }
    CWatcher(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++sLive; }
    explicit CWatcher(const CObject* parent) : CObject(parent) { ++sLive; }
    ~CWatcher() override {
        --sLive;
        if (held) held->Release();
    }
    CObject* watched = nullptr; // not counted
    CObject* held = nullptr;    // counted
    static int sLive;
};
int CWatcher::sLive = 0;
constexpr uint32_t kWatcherFamily = 0xF2018;
const uint32_t kWatchedField = MakeId(kWatcherFamily, 1, TIdKind::kField);

void CWatcher::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWatcher), &Make);
    gClassList->AddField(c, kWatchedField, kStoredObjectPointerType, kFieldNotOwned,
                         VL_FIELD_OFFSET(CWatcher, watched));
    gClassList->MarkFieldUncounted(kWatchedField);
    gClassList->AddField(c, MakeId(kWatcherFamily, 2, TIdKind::kField), kStoredObjectPointerType, 0,
                         VL_FIELD_OFFSET(CWatcher, held));
}
TClass CWatcher::sClass(ClassId(kWatcherFamily), kCObjectClassTag, 0, &CWatcher::RegisterClass);

// The watcher heads the cluster, holds a node of it and names that node once more without a
// reference. Letting the cluster go releases the node once; read back, the name takes no
// reference either.
TEST_F(ClusterTest, AFieldThatHoldsNoReferenceGivesNoneBackAndTakesNoneWhenRead) {
    auto* container = NewClusterStore();
    RClusterItem cluster;
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kStoredClusterType, 1);
    auto* watcher = new CWatcher(placeholder);
    cluster.SetClusterHead(watcher, &placeholder);
    watcher->Release();
    auto* node = new CNode(watcher);
    watcher->watched = node;
    watcher->held = node;
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CWatcher::sLive, 0);
    EXPECT_EQ(CNode::sLive, 0);
    auto* back = static_cast<CWatcher*>(*cluster);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->held, nullptr);
    EXPECT_EQ(back->watched, back->held);
    EXPECT_EQ(back->held->RefCount(), 1);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CWatcher::sLive, 0);
    EXPECT_EQ(CNode::sLive, 0);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

namespace {

// An object whose one pointer field holds a reference until the test marks the field
// uncounted; its destructor follows the same switch.
class CSwitchHolder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CSwitchHolder(item, size);
    }
    CSwitchHolder(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CSwitchHolder(const CObject* parent) : CObject(parent) {}
    ~CSwitchHolder() override {
        if (other && sCounted) other->Release();
    }
    CObject* other = nullptr;
    static bool sCounted;
};
bool CSwitchHolder::sCounted = true;
constexpr uint32_t kSwitchFamily = 0xF2019;
const uint32_t kSwitchedField = MakeId(kSwitchFamily, 1, TIdKind::kField);

void CSwitchHolder::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CSwitchHolder), &Make);
    gClassList->AddField(c, kSwitchedField, kStoredObjectPointerType, 0,
                         VL_FIELD_OFFSET(CSwitchHolder, other));
}
TClass CSwitchHolder::sClass(ClassId(kSwitchFamily), kCObjectClassTag, 0,
                             &CSwitchHolder::RegisterClass);

} // namespace

// Letting a cluster go finds each class's counted pointers once and keeps them: a field marked
// uncounted after a first letting go must count no more, or the node that only the test still
// holds would be cut and deleted with the second head.
TEST_F(ClusterTest, LettingGoFollowsAFieldMarkedUncountedAfterAnEarlierRelease) {
    auto* container = NewClusterStore();
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "counted" : "uncounted");
        CSwitchHolder::sCounted = counted;
        if (!counted) gClassList->MarkFieldUncounted(kSwitchedField);
        CObject* placeholder = nullptr;
        RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
        auto* holder = new CSwitchHolder(placeholder);
        cluster.SetClusterHead(holder, &placeholder);
        holder->Release();
        auto* node = new CNode(holder);
        holder->other = node;
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CNode::sLive, counted ? 0 : 1);
        if (!counted) {
            EXPECT_EQ(node->RefCount(), 1);
            node->Release();
        }
        EXPECT_EQ(CNode::sLive, 0);
    }
    CSwitchHolder::sCounted = true;
    CloseClusterStore(container);
}

// Heads of two classes, whose counted pointers lie at different places, let go by turns (as a
// close lets go of one head after another, the last class's plan at hand): each takes exactly
// the nodes below it, whether it holds none, one or a chain of two of its cluster, and a chain
// whose last node points back at the head goes too (its cycle found only through the plans).
TEST_F(ClusterTest, HeadsOfTwoClassesLetGoByTurnsEachTakeTheirOwnNodes) {
    auto* container = NewClusterStore();
    struct TCase {
        bool switchHolder; // else a node heads the cluster
        int nodes;         // below the head, in a chain
        bool cycle;        // the last node holds the head
    };
    const TCase cases[] = {{true, 1, true},  {false, 2, true}, {true, 0, false}, {false, 0, false},
                           {false, 1, true}, {true, 1, false}, {true, 2, true},  {false, 2, false},
                           {true, 0, false}, {false, 1, true}, {true, 1, true},  {false, 1, false}};
    std::vector<RClusterItem> clusters;
    for (const TCase& c : cases) {
        CObject* placeholder = nullptr;
        RClusterItem& cluster =
            clusters.emplace_back(container, &placeholder, kStoredClusterType, 1);
        CObject* head = c.switchHolder ? static_cast<CObject*>(new CSwitchHolder(placeholder))
                                       : new CNode(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        CObject* last = head;
        for (int k = 0; k < c.nodes; ++k) {
            auto* node = new CNode(head);
            if (last == head && c.switchHolder)
                static_cast<CSwitchHolder*>(head)->other = node;
            else
                static_cast<CNode*>(last)->next[0] = node;
            last = node;
        }
        if (c.cycle && last != head) {
            head->AddRef();
            static_cast<CNode*>(last)->next[0] = static_cast<CNode*>(head);
        }
    }
    int live = CNode::sLive;
    for (size_t i = 0; i < clusters.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "cluster " << i);
        clusters[i].DisposeClusterObjects();
        live -= cases[i].nodes + (cases[i].switchHolder ? 0 : 1);
        EXPECT_EQ(CNode::sLive, live);
    }
    EXPECT_EQ(CNode::sLive, 0);
    clusters.clear();
    CloseClusterStore(container);
}

// The walks' table of objects by address against a map: inserts of new and known objects (some
// right after a find of them, as a walk does, or into the slot that find gave), erases of
// present and absent ones, through many growths or in a table made large at once, with
// addresses that share their low bits and crowd the same home slots.
TEST(ObjectIndexTable, AnswersAsAMapThroughInsertsErasesAndGrowth) {
    auto address = [](uint32_t k) {
        // 16 bytes apart in runs, and runs 1 MB apart: many keys alike in their low bits.
        return reinterpret_cast<const CObject*>(uintptr_t(0x10000000) + (k % 64) * 16 +
                                                uintptr_t(k / 64) * 0x100000);
    };
    for (const size_t reserved : {size_t{0}, size_t{5000}}) {
        SCOPED_TRACE(testing::Message() << "reserved " << reserved);
        std::mt19937 rng(11);
        TObjectIndexTable table;
        table.Reserve(reserved);
        std::unordered_map<const CObject*, int32_t> model;
        EXPECT_EQ(table.Find(address(1)), 0);
        for (int step = 0; step < 60000; ++step) {
            const CObject* o =
                address(static_cast<uint32_t>(rng() % (step < 30000 ? 20000 : 3000)));
            switch (rng() % 5) {
            case 0:
            case 1: {
                const auto index = static_cast<int32_t>(rng() % 100000 + 1);
                EXPECT_EQ(table.Insert(o, index), model.emplace(o, index).second);
                break;
            }
            case 4: {
                // A find, and the miss entered where that find ended (an erased slot it passed
                // or the free one), as a walk enters a new object.
                size_t slot = 0;
                const auto known = model.find(o);
                ASSERT_EQ(table.Find(o, &slot), known == model.end() ? 0 : known->second) << step;
                if (known == model.end()) {
                    const auto index = static_cast<int32_t>(rng() % 100000 + 1);
                    table.InsertAt(slot, o, index);
                    model.emplace(o, index);
                    ASSERT_EQ(table.Find(o), index) << step;
                }
                break;
            }
            case 2:
                table.Erase(o);
                model.erase(o);
                break;
            default: {
                const auto known = model.find(o);
                ASSERT_EQ(table.Find(o), known == model.end() ? 0 : known->second) << step;
            }
            }
            ASSERT_EQ(table.Size(), model.size());
            // Emptied now and then as a walk's end empties it, its memory kept.
            if (step % 20000 == 19999) {
                const size_t capacity = table.Capacity();
                table.Clear();
                model.clear();
                ASSERT_EQ(table.Capacity(), capacity);
                ASSERT_EQ(table.Size(), 0u);
            }
        }
        for (const auto& [o, index] : model)
            EXPECT_EQ(table.Find(o), index);
        EXPECT_FALSE(table.Insert(nullptr, 1));
        EXPECT_EQ(table.Find(nullptr), 0);
    }
    // A table never grown: the first find gives no slot, and the insert into it makes one.
    TObjectIndexTable empty;
    size_t slot = 0;
    EXPECT_EQ(empty.Find(address(7), &slot), 0);
    empty.InsertAt(slot, address(7), 3);
    EXPECT_EQ(empty.Find(address(7)), 3);
    EXPECT_EQ(empty.Size(), 1u);
}

// A table emptied for the next walk keeps its memory and answers for none of what it held,
// also once the count of its rounds has come round to where the first objects were entered;
// what it holds then grows it and is found as in a new table.
TEST(ObjectIndexTable, EmptiedItFindsNothingItHeldThroughEveryRoundAndKeepsItsMemory) {
    auto address = [](uint32_t k) {
        return reinterpret_cast<const CObject*>(uintptr_t(k + 1) * 16);
    };
    TObjectIndexTable table;
    table.Reserve(100);
    const size_t capacity = table.Capacity();
    ASSERT_GE(capacity, 202u);
    for (uint32_t k = 0; k < 100; ++k)
        ASSERT_TRUE(table.Insert(address(k), static_cast<int32_t>(k + 1)));
    table.Erase(address(3));
    // Through a full count of rounds (16 bits), one object entered in some of them.
    for (uint32_t round = 0; round < 70000; ++round) {
        table.Clear();
        ASSERT_EQ(table.Size(), 0u);
        for (const uint32_t k : {0u, 3u, 50u, 99u})
            ASSERT_EQ(table.Find(address(k)), 0) << round << " " << k;
        if (round % 1000 == 0) {
            size_t slot = 0;
            const uint32_t k = round / 1000 % 100;
            ASSERT_EQ(table.Find(address(k), &slot), 0) << round;
            table.InsertAt(slot, address(k), 7);
            ASSERT_EQ(table.Find(address(k)), 7) << round;
        }
    }
    EXPECT_EQ(table.Capacity(), capacity);
    table.Clear();
    // Filled again well past its size, as a larger walk fills it.
    for (uint32_t k = 0; k < 1000; ++k)
        ASSERT_TRUE(table.Insert(address(k), static_cast<int32_t>(k + 2)));
    EXPECT_GT(table.Capacity(), capacity);
    for (uint32_t k = 0; k < 1000; ++k)
        ASSERT_EQ(table.Find(address(k)), static_cast<int32_t>(k + 2)) << k;
}

// A table filled only as a walk fills it, each new object entered where its find ended: it
// grows as it fills (a table that never grew would fill up and a find would never end), and
// keeps every object, also when erased slots are taken again.
TEST(ObjectIndexTable, FilledOnlyWhereItsFindsEndedItGrowsAndKeepsEveryObject) {
    auto address = [](uint32_t k) {
        return reinterpret_cast<const CObject*>(uintptr_t(k + 1) * 16);
    };
    TObjectIndexTable table;
    constexpr uint32_t kObjects = 5000; // from the first table of 64 slots, seven growths
    auto enter = [&](uint32_t k) {
        size_t slot = 0;
        ASSERT_EQ(table.Find(address(k), &slot), 0) << k;
        table.InsertAt(slot, address(k), static_cast<int32_t>(k + 1));
    };
    for (uint32_t k = 0; k < kObjects; ++k)
        enter(k);
    ASSERT_EQ(table.Size(), kObjects);
    // Half taken out and entered again into the erased slots, then as many new ones.
    for (uint32_t k = 0; k < kObjects; k += 2)
        table.Erase(address(k));
    for (uint32_t k = 0; k < kObjects; k += 2)
        enter(k);
    for (uint32_t k = kObjects; k < 2 * kObjects; ++k)
        enter(k);
    ASSERT_EQ(table.Size(), 2 * kObjects);
    for (uint32_t k = 0; k < 2 * kObjects; ++k) {
        size_t slot = 0;
        ASSERT_EQ(table.Find(address(k), &slot), static_cast<int32_t>(k + 1)) << k;
    }
    // Missed finds end too, once the table is full of what it holds.
    EXPECT_EQ(table.Find(address(3 * kObjects)), 0);
}

// A table of many megabytes (made in large pages where the system has them), reserved or grown
// to that size, holds and finds every object, and emptied finds none of them while it takes
// others: objects as a pool lays them out, and layouts whose addresses repeat the table's span
// (a power-of-two size, chunks a megabyte apart), whose homes the span's step moves apart.
TEST(ObjectIndexTable, ALargeTableReservedOrGrownHoldsEveryObjectThroughARound) {
    constexpr uint32_t kObjects = 200000;
    struct TLayout {
        const char* what;
        uintptr_t (*offset)(uint32_t k);
    };
    const TLayout layouts[] = {
        {"112 bytes apart", [](uint32_t k) { return uintptr_t(k) * 112; }},
        {"4 KB apart", [](uint32_t k) { return uintptr_t(k) * 4096; }},
        {"chunks of 1,024 a megabyte apart",
         [](uint32_t k) { return uintptr_t(k / 1024) * 0x100000 + uintptr_t(k % 1024) * 96; }},
    };
    struct TCase {
        const char* what;
        size_t reserved;
        size_t slots; // after the first round
    };
    const TCase cases[] = {
        {"reserved", kObjects, size_t{1} << 19}, // 8 MB
        {"grown", 0, size_t{1} << 20},           // through tables of 4 and 16 MB
        {"reserved small, grown", 100, size_t{1} << 20},
    };
    for (const TLayout& layout : layouts)
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << layout.what << ", " << c.what);
            auto address = [&](uint32_t k) {
                return reinterpret_cast<const CObject*>(uintptr_t(0x7f0000000000) +
                                                        layout.offset(k));
            };
            TObjectIndexTable table;
            table.Reserve(c.reserved);
            for (uint32_t k = 0; k < kObjects; ++k)
                ASSERT_TRUE(table.Insert(address(k), static_cast<int32_t>(k + 1))) << k;
            EXPECT_EQ(table.Capacity(), c.slots);
            for (uint32_t k = 0; k < kObjects; ++k)
                ASSERT_EQ(table.Find(address(k)), static_cast<int32_t>(k + 1)) << k;
            EXPECT_EQ(table.Find(address(kObjects)), 0);
            table.Clear();
            for (uint32_t k = 0; k < kObjects; k += 2)
                ASSERT_TRUE(table.Insert(address(kObjects + k), static_cast<int32_t>(k + 1))) << k;
            EXPECT_EQ(table.Capacity(), c.slots);
            for (uint32_t k = 0; k < kObjects; k += 2) {
                ASSERT_EQ(table.Find(address(k)), 0) << k;
                ASSERT_EQ(table.Find(address(kObjects + k)), static_cast<int32_t>(k + 1)) << k;
            }
        }
}

// Addresses that crowd the table's address order into long runs make it take mixed homes, so
// that no walk of a large cluster probes for long: clusters made in bursts at scattered places
// (whose places overlap in the table), and objects whose homes lie side by side, which only a
// find of an object not held meets. Objects laid out in the order they were made keep the
// address order, which a walk reads in order. Each layout is entered as the walk enters
// objects, then finds of objects not held, then every object is found with its index.
TEST(ObjectIndexTable, CrowdedAddressesTakeMixedHomesAndOrderedOnesKeepTheirOrder) {
    constexpr size_t kObjects = 200000;
    constexpr uintptr_t kBase = 0x7f0000000000;
    constexpr uint64_t kSpread = uint64_t{4} << 30;
    struct TCase {
        const char* what;
        size_t burst; // objects made in a row, from a place drawn at random; 0: one row
        size_t apart; // bytes between objects of a row
        unsigned seed;
        size_t reserved;
        bool mixes;
    };
    const TCase cases[] = {
        {"one row, 96 bytes apart, reserved", 0, 96, 1, kObjects, false},
        {"one row, 96 bytes apart, grown", 0, 96, 1, 0, false},
        {"bursts of 4,096, reserved", 4096, 88, 2, kObjects, true},
        {"bursts of 4,096, grown", 4096, 88, 1, 0, true},
        {"bursts of 1,024, reserved", 1024, 88, 3, kObjects, true},
        {"side by side, found past", 0, 16, 1, kObjects, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937_64 random(c.seed);
        auto somewhere = [&] { return kBase + (random() % kSpread & ~uintptr_t{15}); };
        std::vector<const CObject*> objects(kObjects);
        uintptr_t at = kBase;
        for (size_t k = 0; k < kObjects; ++k) {
            if (c.burst && k % c.burst == 0) at = somewhere();
            objects[k] = reinterpret_cast<const CObject*>(at);
            at += c.apart;
        }
        TObjectIndexTable table;
        table.Reserve(c.reserved);
        for (size_t k = 0; k < kObjects; ++k) {
            size_t slot = 0;
            ASSERT_EQ(table.Find(objects[k], &slot), 0) << k;
            table.InsertAt(slot, objects[k], static_cast<int32_t>(k + 1));
        }
        for (int k = 0; k < 1000; ++k) {
            size_t slot = 0;
            // Odd addresses, which no object has: within the first row, or anywhere.
            const uintptr_t notHeld =
                k < 500 ? kBase + 1 + 16 * uintptr_t(random() % kObjects) : somewhere() + 1;
            ASSERT_EQ(table.Find(reinterpret_cast<const CObject*>(notHeld), &slot), 0) << k;
        }
        ASSERT_EQ(table.Size(), kObjects);
        for (size_t k = 0; k < kObjects; ++k)
            ASSERT_EQ(table.Find(objects[k]), static_cast<int32_t>(k + 1)) << k;
        const TObjectIndexTable::TProbeCounts probes = table.CountProbes();
        EXPECT_EQ(table.MixesHomes(), c.mixes);
        EXPECT_LE(probes.total, 2 * kObjects);
        EXPECT_LE(probes.longestRun, 128u);
    }
}

// A node that reads another cluster of its container while its own raw part is read, as an
// object may look at a cluster it names.
RClusterItem* gReadWhileRead = nullptr;
int32_t gReadInside = 0;
// When not 0, the field that the reading node marks uncounted before the inner read: the
// registered classes change, so the inner read works out new plans for the dictionary in place
// of those that the outer read is using.
uint32_t gUncountedWhileRead = 0;

class CReadingNode : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CReadingNode), &Make);
        gClassList->AddField(c, MakeId(0xF2016, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CReadingNode, number));
        gClassList->AddField(c, MakeId(0xF2016, 2, TIdKind::kField), kStoredObjectPointerType, 0,
                             VL_FIELD_OFFSET(CReadingNode, next));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CReadingNode(item, size);
    }
    CReadingNode(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CReadingNode(const CObject* parent) : CObject(parent) {}
    ~CReadingNode() override {
        if (next) next->Release();
    }
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        CObject::FlattenExtra(phase, parameterBlock);
        if (phase != kFlattenRawRead || !gReadWhileRead) return;
        RClusterItem* other = std::exchange(gReadWhileRead, nullptr);
        if (gUncountedWhileRead) gClassList->MarkFieldUncounted(gUncountedWhileRead);
        gReadInside = static_cast<CLeaf*>(**other)->value;
    }
    int32_t number = 0;
    CObject* next = nullptr;
};
TClass CReadingNode::sClass(ClassId(0xF2016), kCObjectClassTag, 1, &CReadingNode::RegisterClass);

TEST_F(ClusterTest, AClusterReadWhileAnotherOfItsContainerIsReadLeavesBothWhole) {
    auto* container = NewClusterStore();
    // The outer cluster: a reading node, a second one of its class read after the inner read,
    // and a node. The inner one, flattened last, is of a class the dictionary took in last.
    RClusterItem outer;
    CObject* placeholder = nullptr;
    outer = RClusterItem(container, &placeholder, kStoredClusterType, 1);
    auto* head = new CReadingNode(placeholder);
    outer.SetClusterHead(head, &placeholder);
    head->Release();
    head->number = 1;
    auto* second = new CReadingNode(head);
    second->number = 2;
    head->next = second;
    auto* node = new CNode(head);
    node->number = 3;
    second->next = node;
    gClassList->FlattenCluster(&outer);
    RClusterItem inner;
    inner = RClusterItem(container, &placeholder, kStoredClusterType, 1);
    auto* leaf = new CLeaf(placeholder);
    inner.SetClusterHead(leaf, &placeholder);
    leaf->Release();
    leaf->value = 42;
    gClassList->FlattenCluster(&inner);
    inner.DisposeClusterObjects();

    // The global never outlives the cluster it names, however the test ends.
    struct TReadWhileReadReset {
        ~TReadWhileReadReset() {
            gReadWhileRead = nullptr;
            gUncountedWhileRead = 0;
        }
    } reset;
    // Read twice: the second time with what the first read kept of the dictionary. Then twice
    // with the classes changed inside: the outer read keeps reading by the plans it began with,
    // which go with it (the sanitizer build sees any use after they went).
    for (int round = 0; round < 4; ++round) {
        outer.DisposeClusterObjects();
        inner.DisposeClusterObjects();
        gReadWhileRead = &inner;
        gUncountedWhileRead = round >= 2 ? MakeId(0xF2016, 8 + round, TIdKind::kField) : 0;
        gReadInside = 0;
        const uint64_t stampBefore = gClassList->Stamp();
        auto* back = static_cast<CReadingNode*>(*outer);
        ASSERT_NE(back, nullptr) << round;
        // The classes changed inside the read in the rounds meant to change them, and only
        // there: a field marked once stays marked, so each such round marks a field of its own.
        EXPECT_EQ(gClassList->Stamp() != stampBefore, round >= 2) << round;
        EXPECT_EQ(gReadWhileRead, nullptr) << round;
        EXPECT_EQ(gReadInside, 42) << round;
        EXPECT_EQ(back->number, 1) << round;
        ASSERT_TRUE(back->next && back->next->IsA(CReadingNode::sClass.tag)) << round;
        auto* next = static_cast<CReadingNode*>(back->next);
        EXPECT_EQ(next->number, 2) << round;
        ASSERT_TRUE(next->next && next->next->IsA(CNode::sClass.tag)) << round;
        EXPECT_EQ(static_cast<CNode*>(next->next)->number, 3) << round;
        EXPECT_EQ(CNode::sLive, 1) << round;
    }
    outer = RClusterItem();
    inner = RClusterItem();
    CloseClusterStore(container);
}

// Clusters headed by objects of two classes read by turns, twice over (as a document's
// components of a few kinds are): each object is read by its own class's plan, whichever plan
// the read before used last.
TEST_F(ClusterTest, ClustersOfTwoClassesReadByTurnsEachReadByItsOwnPlan) {
    auto* container = NewClusterStore();
    const bool watcherHeads[] = {false, true, true, false, true, false, false};
    std::vector<RClusterItem> clusters;
    for (size_t i = 0; i < std::size(watcherHeads); ++i) {
        CObject* placeholder = nullptr;
        RClusterItem& cluster =
            clusters.emplace_back(container, &placeholder, kStoredClusterType, 1);
        if (watcherHeads[i]) {
            auto* watcher = new CWatcher(placeholder);
            cluster.SetClusterHead(watcher, &placeholder);
            watcher->Release();
            auto* node = new CNode(watcher);
            node->number = static_cast<int32_t>(100 + i);
            watcher->watched = node;
            watcher->held = node;
        } else {
            auto* head = new CNode(placeholder);
            cluster.SetClusterHead(head, &placeholder);
            head->Release();
            head->number = static_cast<int32_t>(i);
            head->real = 0.5 * static_cast<double>(i);
        }
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
    }
    EXPECT_EQ(CNode::sLive, 0);
    EXPECT_EQ(CWatcher::sLive, 0);
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < clusters.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", cluster " << i);
            CObject* head = *clusters[i];
            ASSERT_NE(head, nullptr);
            if (watcherHeads[i]) {
                ASSERT_TRUE(head->IsA(CWatcher::sClass.tag));
                auto* watcher = static_cast<CWatcher*>(head);
                ASSERT_TRUE(watcher->held && watcher->held->IsA(CNode::sClass.tag));
                EXPECT_EQ(watcher->watched, watcher->held);
                EXPECT_EQ(static_cast<CNode*>(watcher->held)->number, 100 + int32_t(i));
                EXPECT_EQ(watcher->held->RefCount(), 1);
            } else {
                ASSERT_TRUE(head->IsA(CNode::sClass.tag));
                auto* node = static_cast<CNode*>(head);
                EXPECT_EQ(node->number, int32_t(i));
                EXPECT_EQ(node->real, 0.5 * static_cast<double>(i));
                EXPECT_EQ(node->next[0], nullptr);
            }
            // Every other cluster stays loaded through the next round's reads.
            if ((i + round) % 2 == 0) clusters[i].DisposeClusterObjects();
        }
    }
    for (RClusterItem& cluster : clusters)
        cluster.DisposeClusterObjects();
    EXPECT_EQ(CNode::sLive, 0);
    EXPECT_EQ(CWatcher::sLive, 0);
    clusters.clear();
    CloseClusterStore(container);
}

// A chain of `count` nodes of the current layout (node i names node i + 1), numbered from
// `first`, flattened and stored.
TStored WriteChain(int count, int32_t first) {
    CClusterContainer* container = NewClusterStore();
    RClusterItem cluster;
    CNode* last = NewCluster(container, &cluster);
    last->number = first;
    for (int i = 1; i < count; ++i) {
        auto* n = new CNode(last);
        n->number = first + i;
        last->next[0] = n;
        last = n;
    }
    gClassList->FlattenCluster(&cluster);
    TStored stored;
    stored.cluster = StoredItemBytes(cluster.Item());
    stored.dict = DictBytes(container);
    cluster.DisposeClusterObjects();
    cluster = RClusterItem();
    CloseClusterStore(container);
    return stored;
}

// Where the only stored pointer naming object `index` lies in a cluster's bytes; none when no
// four bytes past the header say `index`, or more than one do.
std::optional<size_t> OnlyPointerTo(const Bytes& cluster, int32_t index) {
    Bytes named(4);
    std::memcpy(named.data(), &index, 4);
    const auto at = std::search(cluster.begin() + 8, cluster.end(), named.begin(), named.end());
    if (at == cluster.end() ||
        std::search(at + 1, cluster.end(), named.begin(), named.end()) != cluster.end())
        return std::nullopt;
    return static_cast<size_t>(at - cluster.begin());
}

// Each pointer is checked as it is set: one naming nothing, met after the pointers before it
// took their references, fails the read, and those references go back with every object.
TEST_F(ClusterTest, APointerNamingNothingAfterOthersWereSetLeavesNothingAlive) {
    for (const int layout : {1, 3}) {
        SCOPED_TRACE(layout);
        Restart(layout);
        const TStored good = WriteChain(6, 0x100);
        // The fifth node names the sixth (index 6); the pointers of the four before it are set
        // by then.
        const std::optional<size_t> at = OnlyPointerTo(good.cluster, 6);
        ASSERT_TRUE(at.has_value());
        for (const int32_t index : {7, -3, 0x7FFFFFFF}) {
            SCOPED_TRACE(index);
            TStored bad = good;
            std::memcpy(bad.cluster.data() + *at, &index, 4);
            EXPECT_EQ(ReadError(bad), kStatusBadCluster);
            EXPECT_EQ(CNode::sLive, 0);
        }
    }
}

// Holders in a chain through `any`, each with its text: the head (1), its text (2), the second
// holder (3), its text (4), the third (5), its text (6), and so on.
TStored WriteTextHolders(int holders = 4) {
    TStored stored;
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kStoredClusterType, 1);
    auto* holder = new CTextHolder(placeholder);
    cluster.SetClusterHead(holder, &placeholder);
    holder->Release();
    for (int i = 0; i < holders; ++i) {
        holder->text = new CStr(static_cast<const CObject*>(holder));
        *holder->text = "held";
        if (i + 1 < holders)
            holder = static_cast<CTextHolder*>(holder->any = new CTextHolder(holder));
    }
    gClassList->FlattenCluster(&cluster);
    stored.cluster = StoredItemBytes(cluster.Item());
    stored.dict = DictBytes(container);
    cluster.DisposeClusterObjects();
    cluster = RClusterItem();
    CloseClusterStore(container);
    return stored;
}

// A pointer naming an object of another class than its field declares, met after the pointers
// before it took their references, fails the read, and those references go back with every
// object.
TEST_F(ClusterTest, APointerOfTheWrongClassAfterOthersWereSetLeavesNothingAlive) {
    const TStored good = WriteTextHolders();
    ASSERT_EQ(CTextHolder::sLive, 0);
    // The last holder's text named the third holder: the six pointers before it are set by then.
    const std::optional<size_t> at = OnlyPointerTo(good.cluster, 8);
    ASSERT_TRUE(at.has_value());
    TStored bad = good;
    const int32_t holder = 5;
    std::memcpy(bad.cluster.data() + *at, &holder, 4);
    {
        RClusterItem cluster;
        CClusterContainer* container = nullptr;
        CObject* read = Read(good, &cluster, &container);
        for (int i = 0; i < 3 && read; ++i)
            read = static_cast<CTextHolder*>(read)->any;
        ASSERT_NE(read, nullptr);
        EXPECT_NE(static_cast<CTextHolder*>(read)->text, nullptr);
        EXPECT_EQ(CTextHolder::sLive, 4);
        cluster.UnloadCluster();
        EXPECT_EQ(CTextHolder::sLive, 0);
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
    EXPECT_EQ(ReadError(bad), kStatusBadCluster);
    EXPECT_EQ(CTextHolder::sLive, 0);
}

// A record's pointers to objects read by then are set while the records are read, at the end
// of each run of 16. A failure after some were set so gives their references back with every
// object: a record cut short, and a pointer to an object read before it but of another class
// than its field declares, which is left to the pass after the records to refuse.
TEST_F(ClusterTest, AFailureAfterPointersWereSetWithTheRecordsLeavesNothingAlive) {
    const TStored good = WriteTextHolders(12); // 24 records
    struct TCase {
        const char* what;
        bool cut;          // the last record one byte short
        int32_t wrongText; // the third holder's text names this object instead; 0 none
    };
    for (const TCase c : {TCase{"the last record cut short", true, 0},
                          TCase{"a text naming the second holder, read before", false, 3},
                          TCase{"a text naming the head", false, 1}}) {
        SCOPED_TRACE(c.what);
        TStored bad = good;
        if (c.cut) bad.cluster.pop_back();
        if (c.wrongText != 0) {
            // The third holder's text (6), set with the records at the end of the 16th.
            const std::optional<size_t> at = OnlyPointerTo(good.cluster, 6);
            ASSERT_TRUE(at.has_value());
            std::memcpy(bad.cluster.data() + *at, &c.wrongText, 4);
        }
        EXPECT_EQ(ReadError(bad), kStatusBadCluster);
        EXPECT_EQ(CTextHolder::sLive, 0);
    }
}

// Every object read back holds one reference for each stored one that names it: those set as
// the records were read (a pointer to the head, to the one before, to itself, to the next,
// within the first 16 records), those the pass after the records set (the last records', one
// to a later run), those of a list's parts; and the read's own on
// each goes back, also when the reach check's first pass in the holders' order misses objects
// (each part's child: the list's parts are reached after every pointer was followed) and takes
// back what it gave.
TEST_F(ClusterTest, EveryObjectReadHoldsAReferenceForEachStoredOneThatNamesIt) {
    enum class TShape { kChain, kPointersBack, kPartsWithChildren };
    struct TCase {
        const char* what;
        TShape shape;
        int layout;
    };
    // The objects below the head in a fixed order: along the first pointers, or the list of the
    // head's first field with each part followed by its child.
    auto below = [](CObject* head, TShape shape) {
        std::vector<CObject*> out;
        if (shape == TShape::kPartsWithChildren) {
            auto* parts = static_cast<CObjectList*>(static_cast<CHolderNode*>(head)->held[0]);
            out.push_back(parts);
            for (int32_t i = 1; i <= parts->Count(); ++i) {
                auto* part = static_cast<CNode*>(parts->At(i));
                out.push_back(part);
                out.push_back(part->next[0]);
            }
            return out;
        }
        for (CNode* n = static_cast<CNode*>(head)->next[0]; n; n = n->next[0])
            out.push_back(n);
        return out;
    };
    for (const TCase c : {TCase{"a chain", TShape::kChain, 1},
                          TCase{"pointers back and to itself", TShape::kPointersBack, 2},
                          TCase{"parts with a child each", TShape::kPartsWithChildren, 1}}) {
        SCOPED_TRACE(c.what);
        Restart(c.layout);
        TStored stored;
        std::vector<int32_t> counts; // as built, in the order of `below`
        {
            auto* container = NewClusterStore();
            RClusterItem cluster;
            CObject* head = nullptr;
            if (c.shape == TShape::kPartsWithChildren) {
                CObject* placeholder = nullptr;
                cluster = RClusterItem(container, &placeholder, kStoredClusterType, 1);
                auto* holder = new CHolderNode(placeholder);
                cluster.SetClusterHead(holder, &placeholder);
                holder->Release();
                auto* parts = new CObjectList(holder, 0, -8, true, 0, 0);
                holder->held[0] = parts;
                for (int i = 0; i < 8; ++i) { // 18 records
                    auto* part = new CNode(static_cast<const CObject*>(holder));
                    part->number = i;
                    part->next[0] = new CNode(static_cast<const CObject*>(holder));
                    part->next[0]->number = 100 + i;
                    parts->InsertBefore(parts->Count() + 1, part, true);
                    part->Release(); // the list holds it
                }
                head = holder;
            } else {
                CNode* node = NewCluster(container, &cluster);
                head = node;
                for (int i = 1; i <= 20; ++i) {
                    node->next[0] = new CNode(node);
                    node = node->next[0];
                    node->number = i;
                }
                if (c.shape == TShape::kPointersBack) {
                    // The first names the head, the second the first, the third itself, the
                    // fourth the 19th (read in the second run), the last the 18th.
                    const std::vector<CObject*> nodes = below(head, c.shape);
                    const std::pair<size_t, CObject*> back[] = {
                        {0, head}, {1, nodes[0]}, {2, nodes[2]}, {3, nodes[18]}, {19, nodes[17]}};
                    for (const auto& [from, named] : back) {
                        named->AddRef();
                        static_cast<CNode*>(nodes[from])->next[1] = static_cast<CNode*>(named);
                    }
                }
            }
            for (CObject* o : below(head, c.shape))
                counts.push_back(o->RefCount());
            gClassList->FlattenCluster(&cluster);
            stored.cluster = StoredItemBytes(cluster.Item());
            stored.dict = DictBytes(container);
            cluster.DisposeClusterObjects();
            cluster = RClusterItem();
            CloseClusterStore(container);
        }
        ASSERT_EQ(CNode::sLive, 0);
        RClusterItem cluster;
        CClusterContainer* container = nullptr;
        CObject* head = Read(stored, &cluster, &container);
        ASSERT_NE(head, nullptr);
        const std::vector<CObject*> read = below(head, c.shape);
        ASSERT_EQ(read.size(), counts.size());
        for (size_t i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(read[i], nullptr);
            EXPECT_EQ(read[i]->RefCount(), counts[i]);
        }
        if (c.shape == TShape::kPointersBack) {
            EXPECT_EQ(static_cast<CNode*>(read[0])->next[1], head);
            EXPECT_EQ(static_cast<CNode*>(read[1])->next[1], read[0]);
            EXPECT_EQ(static_cast<CNode*>(read[2])->next[1], read[2]);
            EXPECT_EQ(static_cast<CNode*>(read[3])->next[1], read[18]);
            EXPECT_EQ(static_cast<CNode*>(read[19])->next[1], read[17]);
        }
        cluster.UnloadCluster();
        EXPECT_EQ(CNode::sLive, 0);
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

// Records the head no longer reaches go with the read, also when they name one another: each
// pointer is followed from the object whose field it is, so that a cycle is not taken as
// reached from the head.
TEST_F(ClusterTest, RecordsTheHeadNoLongerReachesGoAlsoInACycle) {
    struct TCase {
        const char* what;
        int layout;
        int nodes; // after the head; the last names the first of them
    };
    for (const TCase c : {TCase{"a node naming itself", 3, 1}, TCase{"a cycle of two", 1, 2},
                          TCase{"a cycle of three, the short loop", 3, 3}}) {
        SCOPED_TRACE(c.what);
        Restart(c.layout);
        TStored stored;
        {
            CClusterContainer* container = NewClusterStore();
            RClusterItem cluster;
            auto* head = NewCluster(container, &cluster);
            head->number = 0x2222;
            std::vector<CNode*> cycle;
            for (int i = 0; i < c.nodes; ++i) {
                cycle.push_back(new CNode(head));
                cycle.back()->number = 0x3000 + i;
                if (i > 0) cycle[static_cast<size_t>(i - 1)]->next[0] = cycle.back();
            }
            head->next[0] = cycle.front();
            cycle.front()->AddRef();
            cycle.back()->next[0] = cycle.front();
            gClassList->FlattenCluster(&cluster);
            stored.cluster = StoredItemBytes(cluster.Item());
            stored.dict = DictBytes(container);
            cluster.DisposeClusterObjects();
            cluster = RClusterItem();
            CloseClusterStore(container);
        }
        ASSERT_EQ(CNode::sLive, 0);
        // The head's pointer (to index 2, which the cycle's last node names too) made null.
        Bytes two(4);
        two[0] = 2;
        const auto at =
            std::search(stored.cluster.begin() + 8, stored.cluster.end(), two.begin(), two.end());
        ASSERT_NE(at, stored.cluster.end());
        std::fill(at, at + 4, 0);
        RClusterItem cluster;
        CClusterContainer* container = nullptr;
        auto* head = static_cast<CNode*>(Read(stored, &cluster, &container));
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->number, 0x2222);
        EXPECT_EQ(head->next[0], nullptr);
        EXPECT_EQ(CNode::sLive, 1);
        cluster.UnloadCluster();
        EXPECT_EQ(CNode::sLive, 0);
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

// A read makes room at once for as many objects as the cluster's extension says its last
// flatten or read had, but never for more than the cluster's bytes can hold: room for a count
// past them, asked for, is refused here whatever memory the machine has.
TEST_F(ClusterTest, AnExtensionsCountOfObjectsPastWhatItsBytesHoldReadsAsUsual) {
    auto* container = NewClusterStore();
    RClusterItem cluster;
    CNode* head = NewCluster(container, &cluster);
    auto* a = new CNode(head);
    a->number = 41;
    head->next[0] = a;
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(cluster.ClusterExtension()->objectCount, 2u);
    const auto bytes = static_cast<uint32_t>(cluster.Item().Size());
    ASSERT_LT(bytes, 4099u);
    for (const uint32_t count : {0xFFFFFFFFu, 0x40000000u, 4099u, 3u, 0u}) {
        SCOPED_TRACE(count);
        cluster.DisposeClusterObjects();
        ASSERT_EQ(CNode::sLive, 0);
        cluster.ClusterExtension()->objectCount = count;
        const bool past = count > bytes;
        const FailingAllocation::TFailNext refused(past ? size_t{count} * sizeof(CObject*) : 0);
        auto* back = static_cast<CNode*>(*cluster);
        EXPECT_FALSE(FailingAllocation::Failed());
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->next[0], nullptr);
        EXPECT_EQ(back->next[0]->number, 41);
        EXPECT_EQ(CNode::sLive, 2);
        EXPECT_EQ(cluster.ClusterExtension()->objectCount, 2u);
    }
    cluster.DisposeClusterObjects();
    cluster = RClusterItem();
    CloseClusterStore(container);
}

} // namespace
