// Lists, value arrays and embedded structures inside object clusters: written, read back in
// the same container (whose storage items keep the item lists' elements), and refused cleanly
// when their stored forms are damaged.
#include "core/dictionaries/dictionary.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "core/lists/list_companions.h"
#include "core/lists/object_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/lists/use_var_list.h"
#include "core/kernel/value.h"
#include "core/lists/var_item_list.h"
#include "core/lists/var_list.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kListsObjectPointerType = kTypeObject | 0x10;
constexpr uint32_t kHolderFamily = 0xF2030;
constexpr uint32_t kPairFamily = 0xF2031;
constexpr uint32_t kPointFamily = 0xF2032;
constexpr uint32_t kListsClusterType = 0x6C697374;
constexpr int kSlots = 8;

uint32_t Field(uint32_t family, int i) {
    return MakeId(family, i, TIdKind::kField);
}

// A structure embedded in the holder: a number and a value.
struct TPair {
    int32_t number = 0;
    TSimpleValue value;
};
TStruct sPairStruct(StructId(kPairFamily), 0, 1, [] {
    const int32_t c = gClassList->RegisterClass(&sPairStruct, 0, sizeof(TPair), nullptr);
    gClassList->AddField(c, Field(kPairFamily, 1), kTypeInt32, 0, offsetof(TPair, number));
    gClassList->AddField(c, Field(kPairFamily, 2), kTypeValueRef, 0, offsetof(TPair, value));
});

// The element structure of a fixed-size list.
struct TPoint {
    int32_t x;
    int32_t y;
};
TStruct sPointStruct(StructId(kPointFamily), 0, 1, [] {
    const int32_t c = gClassList->RegisterClass(&sPointStruct, 0, sizeof(TPoint), nullptr);
    gClassList->AddField(c, Field(kPointFamily, 1), kTypeInt32, 0, offsetof(TPoint, x));
    gClassList->AddField(c, Field(kPointFamily, 2), kTypeInt32, 0, offsetof(TPoint, y));
});

class CHolder : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CHolder), &Make);
        gClassList->AddField(c, Field(kHolderFamily, 1), kListsObjectPointerType, 0,
                             VL_FIELD_OFFSET(CHolder, slots), kSlots);
        gClassList->AddField(c, Field(kHolderFamily, 2), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CHolder, number));
        gClassList->AddField(c, Field(kHolderFamily, 3), kTypeValueRef, 0,
                             VL_FIELD_OFFSET(CHolder, values), 2);
        gClassList->AddField(c, Field(kHolderFamily, 4), StructId(kPairFamily), 0,
                             VL_FIELD_OFFSET(CHolder, pair));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CHolder(item, size);
    }
    CHolder(const RItem& item, TClassInstanceSize size) : CObject(item, size) { ++sLive; }
    explicit CHolder(const CObject* parent) : CObject(parent) { ++sLive; }
    ~CHolder() override {
        --sLive;
        for (TSimpleValue& v : values)
            v.Dispose();
        pair.value.Dispose();
        for (CObject*& o : slots)
            if (CObject* p = o) {
                o = nullptr;
                p->Release();
            }
    }

    // With `sRecordsWhenAsked`, the item lists it holds keep their ids until asked when read.
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        if (phase == kFlattenReadExtra && sRecordsWhenAsked)
            for (CObject* o : slots)
                if (CObject::IsA(o, kCVarItemListClassTag))
                    static_cast<CVarItemList*>(o)->MakeRecordsWhenAsked();
        CObject::FlattenExtra(phase, parameterBlock);
    }

    CObject* slots[kSlots] = {};
    int32_t number = 0;
    TSimpleValue values[2];
    TPair pair;
    static int sLive;
    static inline bool sRecordsWhenAsked = false;
    // Sets `sRecordsWhenAsked` for its scope, cleared however the scope is left.
    struct TRecordsWhenAsked {
        TRecordsWhenAsked() { sRecordsWhenAsked = true; }
        ~TRecordsWhenAsked() { sRecordsWhenAsked = false; }
        TRecordsWhenAsked(const TRecordsWhenAsked&) = delete;
        TRecordsWhenAsked& operator=(const TRecordsWhenAsked&) = delete;
    };
};
int CHolder::sLive = 0;
TClass CHolder::sClass(ClassId(kHolderFamily), kCObjectClassTag, 1, &CHolder::RegisterClass);

Bytes ItemBytes(const RItem& item) {
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

void SetItemBytes(const RItem& item, const Bytes& b) {
    item.Record()->SetSize(0, 0);
    item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
}

template <class T>
T* Slot(CHolder* h, int i) {
    return static_cast<T*>(h->slots[i]);
}

class ClusterListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        container = new CMemoryClusterStore;
    }
    void TearDown() override {
        cluster = RClusterItem();
        container->Release();
        CClassList::ShutDown();
        EXPECT_EQ(CHolder::sLive, 0);
    }

    // A head holding one list of each stored kind; two more holders as list elements.
    CHolder* Build() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
        auto* head = new CHolder(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        head->number = 9;

        auto* small = new CList32(head, 0, 0, 0, 0);
        for (int32_t v : {7, -1, 0x12345678})
            small->InsertBefore(small->Count() + 1, v, true);
        head->slots[0] = small;

        auto* large = new CList32(head, 0, 0, 0, 0);
        for (int32_t i = 1; i <= 40; ++i)
            large->InsertBefore(i, i * 3, true);
        head->slots[1] = large;

        auto* a = new CHolder(head);
        a->number = 1;
        auto* b = new CHolder(head);
        b->number = 2;
        auto* objects = new CObjectList(head, 0, -8, true, 0, 0);
        objects->InsertBefore(1, a, true);
        objects->InsertBefore(2, nullptr, true);
        objects->InsertBefore(3, b, true);
        head->slots[2] = objects;

        auto* uses = new CUseVarList(head, 0, 0, 0, 0);
        uses->InsertInOrder("first", 5);
        uses->InsertInOrder("second", 6);
        uses->InsertInOrder("third", 5);
        uses->UseAt(3);
        uses->DeleteAt(2); // a freed slot: the table of freed slots is stored
        head->slots[3] = uses;

        auto* var = new CVarList(head, 0, 0, 0, 0);
        var->InsertBefore(1, "abc", 3, true);
        var->InsertBefore(2, nullptr, 0, true);
        var->InsertBefore(3, "defgh", 5, true);
        head->slots[4] = var;

        auto* points = new CFixedList(head, sizeof(TPoint), 0, 0, 0, StructId(kPointFamily));
        const TPoint p1{1, 2}, p2{-3, 4};
        points->InsertBefore(1, &p1, true);
        points->InsertBefore(2, &p2, true);
        head->slots[5] = points;

        auto* index = new CIndexToObjectList(head, 0, -8, 0, 0);
        auto* c = new CHolder(head);
        c->number = 3;
        index->InsertInOrder(c);
        index->UseAt(1); // two uses
        c->Release();
        head->slots[6] = index;

        a->Release();
        b->Release();
        head->values[1].Set(kTypeInt32, 55);
        head->pair.number = 4;
        head->pair.value.Set(kTypeInt32, 66);
        return head;
    }

    // Writes, drops and reads the cluster again.
    CHolder* Reload() {
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CHolder::sLive, 0);
        return static_cast<CHolder*>(*cluster);
    }

    // The code thrown by reading the bytes, or 0; nothing of the cluster stays alive.
    int32_t ReadError(const Bytes& bytes) {
        cluster.DisposeClusterObjects();
        SetItemBytes(cluster.Item(), bytes);
        int32_t code = 0;
        try {
            *cluster;
        } catch (CException* e) {
            code = e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                    : -1;
            e->Release();
        }
        EXPECT_EQ(cluster.ClusterHead(), nullptr);
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CHolder::sLive, 0);
        return code;
    }

    CMemoryClusterStore* container = nullptr;
    RClusterItem cluster;
};

TEST_F(ClusterListsTest, EveryStoredListKindComesBack) {
    Build();
    const CHolder* head = Reload();
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->Flags() & kObjClusterDirty);
    EXPECT_EQ(head->number, 9);

    auto* small = Slot<CList32>(const_cast<CHolder*>(head), 0);
    ASSERT_EQ(small->Count(), 3);
    EXPECT_TRUE(small->InMemory());
    EXPECT_EQ(small->At(1), 7);
    EXPECT_EQ(small->At(2), -1);
    EXPECT_EQ(small->At(3), 0x12345678);

    auto* large = Slot<CList32>(const_cast<CHolder*>(head), 1);
    ASSERT_EQ(large->Count(), 40);
    EXPECT_FALSE(large->InMemory());
    EXPECT_EQ(large->At(1), 3);
    EXPECT_EQ(large->At(40), 120);

    auto* objects = Slot<CObjectList>(const_cast<CHolder*>(head), 2);
    ASSERT_EQ(objects->Count(), 3);
    ASSERT_NE(objects->At(1), nullptr);
    EXPECT_EQ(static_cast<CHolder*>(objects->At(1))->number, 1);
    EXPECT_EQ(objects->At(2), nullptr);
    EXPECT_EQ(static_cast<CHolder*>(objects->At(3))->number, 2);
    EXPECT_EQ(objects->At(1)->RefCount(), 1); // the list's reference only

    auto* uses = Slot<CUseVarList>(const_cast<CHolder*>(head), 3);
    ASSERT_EQ(uses->Count(), 3);
    EXPECT_EQ(uses->FreeCount(), 1);
    EXPECT_TRUE(uses->SlotFree(2));
    EXPECT_EQ(uses->UseCountAt(3), 2);
    char buffer[8] = {};
    uint32_t size = 0;
    uses->GetAt(3, buffer, sizeof buffer, &size);
    EXPECT_EQ(std::string(buffer, size), "third");
    // A freed slot is reused first, as before storing.
    EXPECT_EQ(uses->InsertInOrder("fourth", 6), 2);

    auto* var = Slot<CVarList>(const_cast<CHolder*>(head), 4);
    ASSERT_EQ(var->Count(), 3);
    var->GetAt(3, buffer, sizeof buffer, &size);
    EXPECT_EQ(std::string(buffer, size), "defgh");
    EXPECT_EQ(var->ElementSize(2), 0u);

    auto* points = Slot<CFixedList>(const_cast<CHolder*>(head), 5);
    ASSERT_EQ(points->Count(), 2);
    EXPECT_EQ(points->DataType(), StructId(kPointFamily));
    EXPECT_GT(points->StructureIndex(), 0);
    EXPECT_EQ(container->DocuClassList()->ClassType(points->StructureIndex()),
              StructId(kPointFamily));
    TPoint p{};
    points->GetAt(2, &p);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 4);

    auto* index = Slot<CIndexToObjectList>(const_cast<CHolder*>(head), 6);
    ASSERT_EQ(index->Count(), 1);
    ASSERT_NE(index->At(1), nullptr);
    EXPECT_EQ(static_cast<CHolder*>(index->At(1))->number, 3);
    EXPECT_EQ(index->UseCountAt(1), 2);
    EXPECT_EQ(CHolder::sLive, 4);
}

TEST_F(ClusterListsTest, ValueArraysAndEmbeddedStructuresComeBack) {
    Build();
    const CHolder* head = Reload();
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(head->values[0].IsEmpty());
    EXPECT_EQ(head->values[1].Type(), kTypeInt32);
    EXPECT_EQ(head->values[1].payload, 55u);
    EXPECT_EQ(head->pair.number, 4);
    EXPECT_EQ(head->pair.value.Type(), kTypeInt32);
    EXPECT_EQ(head->pair.value.payload, 66u);
}

TEST_F(ClusterListsTest, WrittenAgainTheClusterHasTheSameBytes) {
    Build();
    gClassList->FlattenCluster(&cluster);
    const Bytes first = ItemBytes(cluster.Item());
    Reload();
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(ItemBytes(cluster.Item()), first);
}

// The entries of the head's record, found by their tags.
size_t Find(const Bytes& b, uint32_t tag) {
    const uint8_t t[4] = {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8),
                          static_cast<uint8_t>(tag >> 16), static_cast<uint8_t>(tag >> 24)};
    for (size_t i = 0; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], t, 4) == 0) return i;
    return b.size();
}

TEST_F(ClusterListsTest, ValueArrayIsAnIndexedEntryOfItsSetElements) {
    Build();
    gClassList->FlattenCluster(&cluster);
    const Bytes b = ItemBytes(cluster.Item());
    const size_t at = Find(b, Field(kHolderFamily, 3) | kEntryIndexed);
    ASSERT_LT(at, b.size());
    // 4-byte length 10; element 1 (element 0 is empty): length 8, int32, 55.
    const Bytes expected = {0xC0, 0x00, 0x00, 0x0A, 0x01, 0x08, 0x00,
                            0x48, 0x03, 0x00, 0x37, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(at) + 4,
                    b.begin() + static_cast<long>(at) + 4 + static_cast<long>(expected.size())),
              expected);
    // The plain tag is not used for an array.
    EXPECT_EQ(Find(b, Field(kHolderFamily, 3)), b.size());
}

TEST_F(ClusterListsTest, DamagedListEntriesFailAndLeaveNothingAlive) {
    Build();
    gClassList->FlattenCluster(&cluster);
    const Bytes good = ItemBytes(cluster.Item());
    struct Case {
        const char* what;
        uint32_t tag;
        size_t offset; // from the entry's tag
        uint8_t value;
    };
    const std::vector<Case> cases = {
        {"memory list entry shorter than its count", kCList32ClassTag, 4, 0x08},
        {"object list entry of another length", kCObjectListClassTag, 4, 0x04},
        {"variable list offsets out of order", kCVarListClassTag, 4 + 4 + 4, 0x7F},
        {"variable list bytes beyond the entry", kCVarListClassTag, 4 + 4 + 12, 0x40},
        {"freed-slot table of the wrong size", 0xCE017, 5 + 4, 0x03},
        {"freed-slot count that disagrees", 0xCE017, 5, 0x05},
        {"negative use count of an index list", kCIndexToObjectListClassTag, 5 + 2 + 3, 0x80},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        const size_t at = Find(bad, c.tag);
        ASSERT_LT(at + c.offset, bad.size()) << c.what;
        bad[at + c.offset] = c.value;
        EXPECT_NE(ReadError(bad), 0) << c.what;
    }
    // An entry that is missing where elements were stored.
    Bytes renamed = good;
    renamed[Find(renamed, kCObjectListClassTag)] ^= 0x01;
    EXPECT_NE(ReadError(renamed), 0);
    // The undamaged value still reads.
    cluster.DisposeClusterObjects();
    SetItemBytes(cluster.Item(), good);
    EXPECT_NE(*cluster, nullptr);
}

// A plain 32-bit list hands its words out as values of its stored data type: a data type that
// makes a word an address (an object, an interface, a pointer word, a heap block) is refused.
TEST_F(ClusterListsTest, APlainListWhoseDataTypeIsAnAddressIsRefused) {
    const struct {
        uint32_t type;
        int32_t answer;
    } cases[] = {
        {kTypeInt32, 0},
        {kTypeTag, 0},
        {kTypeObject, kStatusBadCluster},
        {kTypeObjectPtr, kStatusBadCluster},
        {kTypeInterface, kStatusBadCluster},
        {0x0003C050, kStatusBadCluster},  // a pointer to a thing
        {kTypeDouble, kStatusBadCluster}, // its payload would be the word taken as an address
    };
    for (const auto& c : cases) {
        CHolder* head = Build();
        auto* typed = new CList32(head, 0, 0, 0, c.type);
        typed->InsertBefore(1, 0x41414141, true);
        head->slots[7] = typed;
        gClassList->FlattenCluster(&cluster);
        const Bytes stored = ItemBytes(cluster.Item());
        if (c.answer != 0) {
            EXPECT_EQ(ReadError(stored), c.answer) << std::hex << c.type;
        } else {
            cluster.DisposeClusterObjects();
            SetItemBytes(cluster.Item(), stored);
            const auto* read = static_cast<CHolder*>(*cluster);
            ASSERT_NE(read, nullptr) << std::hex << c.type;
            TValue element;
            Slot<CList32>(const_cast<CHolder*>(read), 7)->VGetAt(1, &element);
            EXPECT_EQ(element.Type(), c.type);
            EXPECT_EQ(element.payload, 0x41414141u);
            cluster.DisposeClusterObjects();
        }
        cluster = RClusterItem();
    }
}

} // namespace

namespace {

TEST_F(ClusterListsTest, DeletingAClusterTakesOutItsObjectsAndStorage) {
    CHolder* head = Build();
    gClassList->FlattenCluster(&cluster);
    const int32_t holderEntry = head->DocuClassIndex();
    ASSERT_GT(holderEntry, 0);
    const uint32_t largeId = container->PersistentId(Slot<CList32>(head, 1)->DataItem().Record());
    ASSERT_GT(RItem(container->ItemForId(largeId)).Size(), 0);
    // A second cluster whose item only the first one's deletion would drop.
    CObject* placeholder = nullptr;
    RClusterItem other(container, &placeholder, kListsClusterType, 1);
    auto* otherHead = new CHolder(placeholder);
    other.SetClusterHead(otherHead, &placeholder);
    otherHead->Release();
    EXPECT_EQ(CHolder::sLive, 5);

    cluster.DeleteCluster();
    EXPECT_EQ(cluster.ClusterHead(), nullptr);
    EXPECT_EQ(cluster.Item().Size(), 0);
    // The list's storage item lost its only use; its data went with the list.
    EXPECT_EQ(RItem(container->ItemForId(largeId)).Size(), 0);
    EXPECT_EQ(CHolder::sLive, 1);
    EXPECT_TRUE(container->DocuClassList()->SlotFree(holderEntry));
    EXPECT_EQ(*cluster, nullptr); // nothing to read any more

    // Dropping the last use of a cluster item deletes its cluster.
    container->DropItemUse(other.Item().Record());
    EXPECT_EQ(CHolder::sLive, 0);
    EXPECT_EQ(other.Item().Size(), 0);
}

TEST_F(ClusterListsTest, TakingAnObjectOutTakesWhatOnlyItKeptAlive) {
    CHolder* head = Build();
    auto* a = new CHolder(head);
    auto* b = new CHolder(head);
    auto* shared = new CHolder(head);
    a->slots[0] = b;
    a->slots[1] = shared;
    shared->AddRef();
    head->slots[7] = shared;
    const int live = CHolder::sLive;
    head->ClearClusterDirty();
    gClassList->DeleteFromDocument(a); // our reference to a
    EXPECT_EQ(CHolder::sLive, live - 2);
    EXPECT_EQ(shared->RefCount(), 1);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);

    // An object outside any container is only released.
    auto* loose = new CHolder(static_cast<CObject*>(nullptr));
    gClassList->DeleteFromDocument(loose);
    EXPECT_EQ(CHolder::sLive, live - 2);
}

} // namespace

namespace {

constexpr uint32_t kWithListFamily = 0xF2033;

// An object with a list inside it: the list is an embedded object of its class.
class CWithList : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWithList), &Make);
        gClassList->AddField(c, Field(kWithListFamily, 1), kCList32ClassTag, 0,
                             VL_FIELD_OFFSET(CWithList, list));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CWithList(item, size);
    }
    CWithList(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CWithList(const CObject* parent) : CObject(parent), list(this, 0, 0, 0, 0) {}
    CList32 list;
};
TClass CWithList::sClass(ClassId(kWithListFamily), kCObjectClassTag, 1, &CWithList::RegisterClass);

TEST_F(ClusterListsTest, ListEmbeddedInAnObjectComesBack) {
    CHolder* head = Build();
    auto* with = new CWithList(head);
    for (int32_t v : {11, 22, 33})
        with->list.InsertBefore(with->list.Count() + 1, v, true);
    head->slots[7] = with;
    head = Reload();
    ASSERT_NE(head, nullptr);
    auto* back = Slot<CWithList>(head, 7);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->list.Count(), 3);
    EXPECT_EQ(back->list.At(1), 11);
    EXPECT_EQ(back->list.At(3), 33);
}

} // namespace

namespace {

bool AnswerNothing(TListFilterData*) {
    return false;
}
constexpr uint32_t kTestFilterTag = 0x74667C01;
TRegisterListFilter sTestFilter(&AnswerNothing, kTestFilterTag);

TEST_F(ClusterListsTest, RegisteredFilterTravelsByItsTag) {
    CHolder* head = Build();
    Slot<CList32>(head, 0)->SetFilter(&AnswerNothing); // the function only: the tag is found
    head = Reload();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Slot<CList32>(head, 0)->Filter(), &AnswerNothing);
    EXPECT_EQ(Slot<CList32>(head, 0)->FilterTag(), kTestFilterTag);
    EXPECT_EQ(Slot<CList32>(head, 1)->Filter(), nullptr);
}

} // namespace

// ---- elements converted on reading ----

namespace {

Bytes DictBytes(CMemoryClusterStore* container) {
    TItemStream* s = new TItemStream;
    container->DocuClassList()->WriteDict(*s);
    s->Flush();
    RItem dictItem;
    s->BufferItem(&dictItem);
    s->Release();
    return ItemBytes(dictItem);
}

void LoadDictBytes(CMemoryClusterStore* container, const Bytes& b) {
    RItem dictItem;
    dictItem.New(nullptr, 0, 0);
    dictItem.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
    TItemStream* s = new TItemStream(&dictItem);
    container->DocuClassList()->LoadDict(*s);
    s->Release();
}

using cluster_byte_order::Get32At;
using cluster_byte_order::Packed;
using cluster_byte_order::Reverse;
using cluster_byte_order::ToHiLo;

void Put32At(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// One tagged block {tag, packed length, type, data}.
Bytes Block(uint32_t tag, uint32_t type, const Bytes& data) {
    Bytes b(4);
    Put32At(b, 0, tag);
    b.push_back(static_cast<uint8_t>(4 + data.size()));
    b.resize(b.size() + 4);
    Put32At(b, 5, type);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Reverses the tag, type and number of every block of an element (numbers of their type's width).
void BlocksToHiLo(uint8_t* p, size_t size) {
    for (size_t at = 0; at < size;) {
        const uint8_t length = p[at + 4];
        Reverse(p + at, 4);
        Reverse(p + at + 5, 4);
        Reverse(p + at + 9, length - 4u);
        at += 5 + length;
    }
}

TEST_F(ClusterListsTest, FixedListOfAChangedStructureIsReadFieldByField) {
    CHolder* head = Build();
    gClassList->FlattenCluster(&cluster);
    const RItem data = Slot<CFixedList>(head, 5)->DataItem();
    cluster.DisposeClusterObjects();

    // The dictionary as another layout of the point stored it: version 7, y first as a 16-bit
    // number, then x.
    Bytes dict = DictBytes(container);
    const size_t tag = Find(dict, StructId(kPointFamily));
    const size_t x = Find(dict, Field(kPointFamily, 1));
    ASSERT_LT(x, dict.size());
    ASSERT_EQ(Find(dict, Field(kPointFamily, 2)), x + 12);
    dict[tag + 4] = 7;
    Bytes fieldX(dict.begin() + static_cast<long>(x), dict.begin() + static_cast<long>(x + 12));
    Bytes fieldY(dict.begin() + static_cast<long>(x + 12),
                 dict.begin() + static_cast<long>(x + 24));
    auto layout = [&](uint32_t typeY, uint8_t sizeY) {
        Bytes b = dict;
        Bytes y = fieldY;
        Put32At(y, 4, typeY);
        y[10] = sizeY;
        std::copy(y.begin(), y.end(), b.begin() + static_cast<long>(x));
        std::copy(fieldX.begin(), fieldX.end(), b.begin() + static_cast<long>(x + 12));
        return b;
    };
    const Bytes stored = layout(kTypeInt16, 2);

    // A stored element structure larger than the stored elements (y a 64-bit real: 16 bytes
    // with x) is damage.
    LoadDictBytes(container, layout(kTypeDouble, 8));
    EXPECT_NE(ReadError(ItemBytes(cluster.Item())), 0);
    EXPECT_EQ(ItemBytes(data).size(), 2 * sizeof(TPoint));

    struct Case {
        const char* what;
        Bytes elements;
        bool reads;
    };
    // Each element as it lay in memory: y, two bytes of padding, x.
    // (The damaged one first: the good one is written again in the current layout.)
    const std::vector<Case> cases = {
        {"item shorter than its count", {2, 0, 0xEE, 0xEE, 1, 0, 0, 0}, false},
        {"two points",
         {2, 0, 0xEE, 0xEE, 1, 0, 0, 0, 4, 0, 0xEE, 0xEE, 0xFD, 0xFF, 0xFF, 0xFF},
         true},
    };
    for (const Case& c : cases) {
        LoadDictBytes(container, stored);
        SetItemBytes(data, c.elements);
        if (!c.reads) {
            EXPECT_NE(ReadError(ItemBytes(cluster.Item())), 0) << c.what;
            continue;
        }
        auto* read = static_cast<CHolder*>(*cluster);
        ASSERT_NE(read, nullptr) << c.what;
        auto* points = Slot<CFixedList>(read, 5);
        ASSERT_EQ(points->Count(), 2);
        EXPECT_EQ(points->ElementSize(), static_cast<int32_t>(sizeof(TPoint)));
        TPoint p{};
        points->GetAt(1, &p);
        EXPECT_EQ(p.x, 1);
        EXPECT_EQ(p.y, 2);
        points->GetAt(2, &p);
        EXPECT_EQ(p.x, -3);
        EXPECT_EQ(p.y, 4);
        // The stored layout was given back: the next save names the structure as it is.
        EXPECT_EQ(points->StructureIndex(), 0);
        // The stored item keeps the old layout until the cluster names the converted one.
        EXPECT_NE(points->DataItem().Record(), data.Record());
        EXPECT_EQ(ItemBytes(data), c.elements);
        EXPECT_TRUE(read->Flags() & kObjClusterDirty);
        auto* old = static_cast<XClusterItemRecord*>(data.Record());
        EXPECT_EQ(old->ItemUses(), 1);
        // A read let go unwritten leaves the old item as it was.
        cluster.DisposeClusterObjects();
        EXPECT_EQ(old->ItemUses(), 1);
        LoadDictBytes(container, stored);
        read = static_cast<CHolder*>(*cluster);
        ASSERT_NE(read, nullptr);

        // Written in the new layout, the cluster names the old item no more: it goes.
        read = Reload();
        EXPECT_EQ(old->ItemUses(), 0);
        points = Slot<CFixedList>(read, 5);
        ASSERT_GT(points->StructureIndex(), 0);
        EXPECT_EQ(container->DocuClassList()->ClassState(points->StructureIndex()), 0);
        points->GetAt(2, &p);
        EXPECT_EQ(p.x, -3);
        EXPECT_EQ(p.y, 4);
        EXPECT_FALSE(read->Flags() & kObjClusterDirty);
        cluster.DisposeClusterObjects();
    }
}

// A fixed list's item is stored with its counted elements only, however the list came by spare
// room: a copy of a list grown and shrunk twice (its spare slots hold the elements deleted)
// stores the bytes of a list built directly.
TEST_F(ClusterListsTest, AFixedListStoresOnlyItsCountedElements) {
    const TPoint kept[] = {{1, 2}, {-3, 4}, {5, -6}};
    Bytes wanted(sizeof kept);
    std::memcpy(wanted.data(), kept, sizeof kept);
    for (const bool grown : {false, true}) {
        CHolder* head = Build();
        auto* list = new CFixedList(head, sizeof(TPoint), 0, 0, 0, StructId(kPointFamily));
        for (int round = 0; grown && round < 2; ++round) {
            for (int32_t i = 1; i <= 40; ++i) {
                const TPoint stale{0x5A5A5A5A, i};
                list->InsertBefore(list->Count() + 1, &stale, true);
            }
            while (list->Count() > 0)
                list->DeleteAt(list->Count());
        }
        for (const TPoint& p : kept)
            list->InsertBefore(list->Count() + 1, &p, true);
        CFixedList* stored = list;
        if (grown) {
            TClonePB pb;
            pb.destination = head;
            stored = static_cast<CFixedList*>(list->Clone(&pb));
            list->Release();
            ASSERT_GT(stored->DataItem().Size(), static_cast<int32_t>(sizeof kept))
                << "the copy has spare room";
        }
        head->slots[7] = stored;
        gClassList->FlattenCluster(&cluster);
        EXPECT_EQ(ItemBytes(stored->DataItem()), wanted) << grown;
        cluster.UnloadCluster();
        const auto* read = static_cast<CHolder*>(*cluster);
        ASSERT_NE(read, nullptr);
        auto* back = Slot<CFixedList>(const_cast<CHolder*>(read), 7);
        ASSERT_EQ(back->Count(), 3) << grown;
        EXPECT_EQ(ItemBytes(back->DataItem()), wanted) << grown;
    }
}

// A list outside any document keeps its elements in a memory item, grown by the heap with
// spare slots past its count; a copy into a document takes that item whole. No byte of the copy
// may be what the heap held before (here a known pattern, left in freed blocks of the sizes the
// item passes through), and the list stores its elements only.
TEST_F(ClusterListsTest, ACopyIntoADocumentTakesNoOldHeapBytes) {
    constexpr uint8_t kOld = 0xA5;
    constexpr int32_t kCount = 40;
    struct TKind {
        const char* name;
        // Filled with kCount elements, element i holding i in each of its 32-bit words.
        std::function<CList*()> make;
        const RItem& (*item)(CList*);
        int32_t width;
    };
    const TKind kinds[] = {
        {"32-bit list",
         [] {
             auto* list = new CList32(nullptr, 0, 0, 0, 0);
             for (int32_t i = 1; i <= kCount; ++i)
                 list->InsertBefore(list->Count() + 1, i, true);
             return list;
         },
         [](CList* list) -> const RItem& { return static_cast<CList32*>(list)->DataItem(); }, 4},
        {"fixed list",
         [] {
             auto* list = new CFixedList(nullptr, sizeof(TPoint), 0, 0, 0, StructId(kPointFamily));
             for (int32_t i = 1; i <= kCount; ++i) {
                 const TPoint p{i, i};
                 list->InsertBefore(list->Count() + 1, &p, true);
             }
             return list;
         },
         [](CList* list) -> const RItem& { return static_cast<CFixedList*>(list)->DataItem(); }, 8},
    };
    for (const TKind& kind : kinds) {
        CHolder* head = Build();
        // Freed blocks of the pattern for the list's growth to reuse. Under the sanitizers the
        // heap holds freed blocks back, so there the spare bytes hold the allocator's own fill
        // instead: the check that they are zero catches both.
        std::vector<void*> blocks;
        for (size_t size = 16; size <= 2048; size += 8)
            for (int copy = 0; copy < 4; ++copy) {
                void* block = std::malloc(size);
                std::memset(block, kOld, size);
                blocks.push_back(block);
            }
        for (void* block : blocks)
            std::free(block);
        CList* list = kind.make();
        const RItem& outside = kind.item(list);
        Bytes elements;
        for (int32_t i = 1; i <= kCount; ++i)
            for (int32_t word = 0; word < kind.width / 4; ++word)
                elements.insert(elements.end(), reinterpret_cast<const uint8_t*>(&i),
                                reinterpret_cast<const uint8_t*>(&i) + 4);
        ASSERT_FALSE(outside.IsEmpty()) << kind.name;
        ASSERT_GT(outside.Size(), kCount * kind.width) << kind.name << ": spare slots";
        TClonePB pb;
        pb.destination = head;
        auto* copy = static_cast<CList*>(list->Clone(&pb));
        list->Release();
        const RItem& inside = kind.item(copy);
        ASSERT_EQ(inside.ItemContainer(), container) << kind.name;
        const Bytes bytes = ItemBytes(inside);
        ASSERT_GE(bytes.size(), elements.size()) << kind.name;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + kCount * kind.width), elements) << kind.name;
        const Bytes spare(bytes.begin() + kCount * kind.width, bytes.end());
        EXPECT_EQ(spare, Bytes(spare.size(), 0)) << kind.name;
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), kOld), 0) << kind.name;

        head->slots[7] = copy;
        gClassList->FlattenCluster(&cluster);
        EXPECT_EQ(ItemBytes(inside), elements) << kind.name;
        cluster.DisposeClusterObjects();
    }
}

TEST_F(ClusterListsTest, FixedListsWhoseItemIsHighByteFirstAreTurned) {
    CHolder* head = Build();
    auto* uses = new CUseFixedList(head, 4, 0, 0, 0, kTypeInt32);
    const int32_t first = 0x01020304, second = -2;
    uses->InsertIfNotThere(&first);
    uses->InsertIfNotThere(&second);
    uses->InsertIfNotThere(&first);
    head->slots[7] = uses;
    gClassList->FlattenCluster(&cluster);
    const RItem points = Slot<CFixedList>(head, 5)->DataItem();
    const RItem counted = uses->DataItem();
    cluster.DisposeClusterObjects();
    for (const RItem* item : {&points, &counted}) {
        Bytes b = ItemBytes(*item);
        for (size_t at = 0; at + 4 <= b.size(); at += 4)
            Reverse(&b[at], 4);
        SetItemBytes(*item, b);
        item->Record()->SetByteOrder(true);
    }

    auto* read = static_cast<CHolder*>(*cluster);
    ASSERT_NE(read, nullptr);
    TPoint p{};
    Slot<CFixedList>(read, 5)->GetAt(2, &p);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 4);
    auto* list = Slot<CUseFixedList>(read, 7);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->UseCountAt(1), 2);
    EXPECT_EQ(list->UseCountAt(2), 1);
    int32_t value = 0;
    list->GetAt(1, &value);
    EXPECT_EQ(value, first);
    list->GetAt(2, &value);
    EXPECT_EQ(value, second);
    EXPECT_TRUE(points.Record()->IsNativeOrder());
    EXPECT_TRUE(counted.Record()->IsNativeOrder());
    EXPECT_TRUE(read->Flags() & kObjClusterDirty);
}

TEST_F(ClusterListsTest, VariableSizeListsOfAHighByteFirstClusterAreTurned) {
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
    auto* head = new CHolder(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    head->number = 0x0A0B0C0D;

    Bytes blocks = Block(0x1000, kTypeInt32, {0x78, 0x56, 0x34, 0x12});
    const Bytes shortBlock = Block(0x2000, kTypeInt16, {0xFE, 0xFF});
    blocks.insert(blocks.end(), shortBlock.begin(), shortBlock.end());
    auto* tagged = new CVarList(head, 0, 0, kVarListTaggedBlocks, 0);
    tagged->InsertBefore(1, blocks.data(), static_cast<uint32_t>(blocks.size()), true);
    tagged->InsertBefore(2, nullptr, 0, true);
    head->slots[0] = tagged;
    auto* counted = new CUseVarList(head, 0, 0, kVarListTaggedBlocks, 0);
    counted->InsertInOrder(blocks.data(), static_cast<uint32_t>(blocks.size()));
    counted->UseAt(1);
    head->slots[1] = counted;
    auto* numbers = new CVarList(head, 0, 0, 0, kTypeInt32);
    const int32_t number = 0x11223344;
    numbers->InsertBefore(1, &number, 4, true);
    head->slots[2] = numbers;
    // A point structure in front of the blocks.
    auto* structured = new CVarList(head, 0, 0, kVarListTaggedBlocks, StructId(kPointFamily));
    Bytes pointed(sizeof(TPoint) + blocks.size());
    const TPoint point{0x01020304, -5};
    std::memcpy(pointed.data(), &point, sizeof point);
    std::copy(blocks.begin(), blocks.end(), pointed.begin() + sizeof(TPoint));
    structured->InsertBefore(1, pointed.data(), static_cast<uint32_t>(pointed.size()), true);
    head->slots[3] = structured;

    gClassList->FlattenCluster(&cluster);
    const Bytes lo = ItemBytes(cluster.Item());
    CDocuClassList* dict = container->DocuClassList();
    // Elements of the tagged lists hold blocks (after the use count in the counted one); the
    // number list's element is one number.
    const Bytes hiLo = ToHiLo(lo, dict, [&](uint8_t* p, size_t size) {
        if (size == 4) {
            Reverse(p, 4);
        } else if (size == blocks.size()) {
            BlocksToHiLo(p, size);
        } else if (size == blocks.size() + 4) {
            Reverse(p, 4);
            BlocksToHiLo(p + 4, size - 4);
        } else if (size == pointed.size()) {
            Reverse(p, 4);
            Reverse(p + 4, 4);
            BlocksToHiLo(p + 8, size - 8);
        }
    });
    cluster.DisposeClusterObjects();
    SetItemBytes(cluster.Item(), hiLo);
    cluster.Item().Record()->SetByteOrder(true);

    auto* read = static_cast<CHolder*>(*cluster);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->number, 0x0A0B0C0D);
    EXPECT_TRUE(read->Flags() & kObjClusterDirty);
    Bytes buffer(64);
    uint32_t size = 0;
    auto* list = Slot<CVarList>(read, 0);
    ASSERT_EQ(list->Count(), 2);
    list->GetAt(1, buffer.data(), static_cast<uint32_t>(buffer.size()), &size);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), blocks);
    EXPECT_EQ(list->ElementSize(2), 0u);
    auto* uses = Slot<CUseVarList>(read, 1);
    EXPECT_EQ(uses->UseCountAt(1), 2);
    uses->GetAt(1, buffer.data(), static_cast<uint32_t>(buffer.size()), &size);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), blocks);
    Slot<CVarList>(read, 2)->GetAt(1, buffer.data(), 4, &size);
    int32_t value = 0;
    std::memcpy(&value, buffer.data(), 4);
    EXPECT_EQ(value, number);
    Slot<CVarList>(read, 3)->GetAt(1, buffer.data(), static_cast<uint32_t>(buffer.size()), &size);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), pointed);

    // A block whose length runs past its element is damage.
    Bytes bad = hiLo;
    const Bytes swappedTag = {0x00, 0x00, 0x10, 0x00};
    auto it = std::search(bad.begin(), bad.end(), swappedTag.begin(), swappedTag.end());
    ASSERT_NE(it, bad.end());
    *(it + 4) = 0x40;
    EXPECT_NE(ReadError(bad), 0);
}

} // namespace

namespace {

// The old form: a 32-bit list as head, its data after the raw part passed over, its elements in
// its own data chunk, read before the (empty) chunk of its observers.
TEST_F(ClusterListsTest, OldFormPassesOverTheDataListsKeptAfterTheirRawPart) {
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
    auto* head = new CList32(placeholder, 0, 0, 0, 0);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    for (int32_t v : {5, -6, 7})
        head->InsertBefore(head->Count() + 1, v, true);
    gClassList->FlattenCluster(&cluster);
    const Bytes current = ItemBytes(cluster.Item());
    // Header, class index, 4-byte record length, raw length, raw part.
    size_t at = 8;
    const uint8_t entry = current[at++];
    at += 4;
    const uint32_t rawLength = Packed(current, &at);
    const Bytes raw(current.begin() + static_cast<long>(at),
                    current.begin() + static_cast<long>(at + rawLength));
    auto old = [&](const Bytes& skipped) {
        Bytes b(current.begin(), current.begin() + 8);
        b[4] = b[5] = 0; // cluster version 0: the old form
        b.push_back(entry);
        b.push_back(static_cast<uint8_t>(rawLength));
        b.insert(b.end(), raw.begin(), raw.end());
        b.insert(b.end(), skipped.begin(), skipped.end());
        const Bytes chunk = {0x0C, 5, 0, 0, 0, 0xFA, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0x00, 0xFF};
        b.insert(b.end(), chunk.begin(), chunk.end());
        return b;
    };
    struct Case {
        const char* what;
        Bytes skipped;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"data passed over", {0x02, 0xAA, 0xBB}, true},
        {"nothing kept there", {0x00}, true},
        {"a length beyond the value", {0x7F}, false},
    };
    for (const Case& c : cases) {
        if (!c.reads) {
            EXPECT_NE(ReadError(old(c.skipped)), 0) << c.what;
            continue;
        }
        cluster.DisposeClusterObjects();
        SetItemBytes(cluster.Item(), old(c.skipped));
        auto* list = static_cast<CList32*>(*cluster);
        ASSERT_NE(list, nullptr) << c.what;
        ASSERT_EQ(list->Count(), 3) << c.what;
        EXPECT_EQ(list->At(1), 5);
        EXPECT_EQ(list->At(2), -6);
        EXPECT_EQ(list->At(3), 7);
        EXPECT_TRUE(list->Flags() & kObjClusterDirty);
    }
}

} // namespace

namespace {

// The references that an item record has besides the given ones.
int32_t Refs(Sorvex::IItemRecord* record) {
    record->AddRef();
    return record->Release();
}

// The 4-byte id at the start of a stored element.
uint32_t SlotId(const Bytes& b, size_t element, size_t elementSize) {
    uint32_t id = 0;
    std::memcpy(&id, b.data() + element * elementSize, sizeof id);
    return id;
}

// The entry that marks an item list's stored ids as 4 bytes wide, and the fields of a fixed
// list's element size and item.
using cluster_byte_order::kElementSizeField;
using cluster_byte_order::kStoredIdBytesEntry;
constexpr uint32_t kFixedItemField = 0xCF815;
constexpr uint32_t kListCountField = 0xCE015;

// Edits the fixed item lists of a written cluster in place: `field` sees each one's raw fields
// with their bytes, `mark` the tag of each one's entry that marks 4-byte ids.
void EditFixedItemListFields(Bytes& b, CDocuClassList* dict,
                             const std::function<void(const TStoredField&, uint8_t*)>& field,
                             const std::function<void(uint8_t*)>& mark) {
    cluster_byte_order::EditObjectsOfClass(b, dict, kCFixedItemListClassTag, field,
                                           [&](uint32_t tag, uint8_t* tagAt, uint8_t*, size_t) {
                                               if (tag == kStoredIdBytesEntry && mark) mark(tagAt);
                                           });
}

// The same for each list's stored element size.
void EditFixedItemLists(Bytes& b, CDocuClassList* dict, const std::function<void(int16_t*)>& size,
                        const std::function<void(uint8_t*)>& mark) {
    EditFixedItemListFields(
        b, dict,
        [&](const TStoredField& f, uint8_t* at) {
            if (f.tag != kElementSizeField || !size) return;
            int16_t v = 0;
            std::memcpy(&v, at, sizeof v);
            size(&v);
            std::memcpy(at, &v, sizeof v);
        },
        mark);
}

// Gives an entry a tag that no reader knows, so that it is passed over.
void Untag(uint8_t* tagAt) {
    tagAt[0] = static_cast<uint8_t>(tagAt[0] + 1);
}

class ClusterItemListsTest : public ClusterListsTest {
protected:
    // A holder in the head's last slot with a fixed and a variable-size item list, whose
    // elements name two data items of the container (and one of the memory container).
    // Without `full` the head holds nothing else.
    CHolder* BuildItemLists(bool full = true) {
        CHolder* head = nullptr;
        if (full) {
            head = Build();
        } else {
            CObject* placeholder = nullptr;
            cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
            head = new CHolder(placeholder);
            cluster.SetClusterHead(head, &placeholder);
            head->Release();
        }
        auto* holder = new CHolder(head);
        head->slots[7] = holder;
        first = RItem(container->MakeItem(4, 0, nullptr));
        second = RItem(container->MakeItem(8, 0, nullptr));
        elsewhere.New(4, kItemZeroFill);
        auto* fixed = new CFixedItemList(holder, 4, 0, 0, 0, 0);
        fixed->InsertInOrder(first.Record(), "abcd");
        fixed->InsertInOrder(nullptr, "efgh");
        fixed->InsertInOrder(second.Record(), "ijkl");
        fixed->InsertInOrder(elsewhere.Record(), "mnop");
        holder->slots[0] = fixed;
        auto* var = new CVarItemList(holder, 0, 0, 0, 0);
        var->InsertBefore(1, second.Record(), "xyz", 3, true);
        var->InsertBefore(2, nullptr, "", 0, true);
        var->InsertBefore(3, first.Record(), "uv", 2, true);
        holder->slots[1] = var;
        return head;
    }

    static CHolder* Holder(CHolder* head) { return Slot<CHolder>(head, 7); }

    // Records of another container are not stored: they come back as none.
    void ExpectLists(CHolder* head, bool read = true) {
        auto* fixed = Slot<CFixedItemList>(Holder(head), 0);
        ASSERT_EQ(fixed->Count(), 4);
        const std::vector<std::pair<Sorvex::IItemRecord*, std::string>> fixedWanted = {
            {first.Record(), "abcd"},
            {nullptr, "efgh"},
            {second.Record(), "ijkl"},
            {read ? nullptr : elsewhere.Record(), "mnop"}};
        for (int32_t i = 1; i <= 4; ++i) {
            char bytes[4] = {};
            RItem record;
            fixed->GetAt(i, &record, bytes);
            EXPECT_EQ(record.Record(), fixedWanted[static_cast<size_t>(i - 1)].first) << i;
            EXPECT_EQ(std::string(bytes, 4), fixedWanted[static_cast<size_t>(i - 1)].second);
        }
        auto* var = Slot<CVarItemList>(Holder(head), 1);
        ASSERT_EQ(var->Count(), 3);
        const std::vector<std::pair<Sorvex::IItemRecord*, std::string>> varWanted = {
            {second.Record(), "xyz"}, {nullptr, ""}, {first.Record(), "uv"}};
        for (int32_t i = 1; i <= 3; ++i) {
            char bytes[8] = {};
            uint32_t size = 0;
            RItem record;
            var->GetAt(i, &record, bytes, sizeof bytes, &size);
            EXPECT_EQ(record.Record(), varWanted[static_cast<size_t>(i - 1)].first) << i;
            EXPECT_EQ(std::string(bytes, size), varWanted[static_cast<size_t>(i - 1)].second);
        }
    }

    RItem first, second, elsewhere;
};

TEST_F(ClusterItemListsTest, ItemListsComeBackWithTheirRecords) {
    CHolder* head = BuildItemLists();
    // Container's, test's, fixed list's, variable-size list's.
    EXPECT_EQ(Refs(first.Record()), 4);
    const RItem data = Slot<CFixedItemList>(Holder(head), 0)->DataItem();
    gClassList->FlattenCluster(&cluster);
    // Written, the list still holds its live records.
    ExpectLists(head, false);
    EXPECT_EQ(Refs(first.Record()), 4);
    cluster.UnloadCluster();
    EXPECT_EQ(CHolder::sLive, 0);
    // Dropped, the item holds the records as persistent ids, and the lists' references went.
    EXPECT_EQ(Refs(first.Record()), 2);
    EXPECT_FALSE(data.Record()->LoaderOwnsData());
    // Each element a 4-byte id and the data, whatever the width of a pointer.
    const Bytes stored = ItemBytes(data);
    const size_t width = 4 + 4;
    ASSERT_EQ(stored.size(), 4 * width);
    EXPECT_EQ(SlotId(stored, 0, width), container->PersistentId(first.Record()));
    EXPECT_EQ(SlotId(stored, 1, width), 0u);
    EXPECT_EQ(SlotId(stored, 2, width), container->PersistentId(second.Record()));
    EXPECT_EQ(SlotId(stored, 3, width), 0u);
    // The cluster's own bytes name no record by its address.
    const Bytes clusterBytes = ItemBytes(cluster.Item());
    for (auto* record : {first.Record(), second.Record()}) {
        Bytes address(sizeof record);
        std::memcpy(address.data(), &record, sizeof record);
        EXPECT_EQ(
            std::search(clusterBytes.begin(), clusterBytes.end(), address.begin(), address.end()),
            clusterBytes.end());
    }

    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
    EXPECT_TRUE(data.Record()->LoaderOwnsData());
    EXPECT_EQ(Refs(first.Record()), 4);
    // Both lists are objects of the cluster.
    for (int i : {0, 1})
        EXPECT_EQ(Holder(head)->slots[i]->ClusterItem(), cluster.Item().Record());
    // Written again, the cluster has the same bytes.
    head = Reload();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(ItemBytes(cluster.Item()), clusterBytes);
    ExpectLists(head);
}

// Read with its records left to their first use, a variable-size list gives each element's
// record (made then) and data in one ask, as it does with its records made at once.
TEST_F(ClusterItemListsTest, RecordsLeftWaitingAreMadeWhenTheRecordAndDataAreAskedTogether) {
    BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    cluster.UnloadCluster();
    const int32_t refs = Refs(first.Record());
    auto* head = [&] {
        const CHolder::TRecordsWhenAsked asked;
        return static_cast<CHolder*>(*cluster);
    }();
    ASSERT_NE(head, nullptr);
    auto* var = Slot<CVarItemList>(Holder(head), 1);
    ASSERT_EQ(var->Count(), 3);
    EXPECT_EQ(Refs(first.Record()), refs + 1) << "the fixed list's record only: the id waits";
    EXPECT_TRUE(var->HoldsRecord(3));
    const std::vector<std::pair<Sorvex::IItemRecord*, std::string>> wanted = {
        {second.Record(), "xyz"}, {nullptr, ""}, {first.Record(), "uv"}};
    for (int32_t i = 1; i <= 3; ++i) {
        char bytes[8] = {};
        uint32_t size = 99;
        RItem record;
        var->GetAt(i, &record, bytes, sizeof bytes, &size);
        EXPECT_EQ(record.Record(), wanted[static_cast<size_t>(i - 1)].first) << i;
        EXPECT_EQ(std::string(bytes, size), wanted[static_cast<size_t>(i - 1)].second) << i;
    }
    EXPECT_EQ(Refs(first.Record()), refs + 2) << "made, the list holds the record";
    ExpectLists(head);
}

// Records left waiting and then made all together come a run at a time: past the first run,
// and with elements holding none between, each element holds the record that it would have
// been given alone, and each record is held once for each element naming it.
TEST_F(ClusterItemListsTest, WaitingRecordsMadeTogetherAreTheOnesMadeAlone) {
    CHolder* holder = Holder(BuildItemLists(false));
    auto* var = new CVarItemList(holder, 0, 0, 0, 0);
    holder->slots[2] = var;
    RItem odd(container->MakeItem(2, 0, nullptr));
    // 150 elements (more than two runs): the two items in turn, none at every seventh, and a
    // third item at element 140 alone.
    constexpr int32_t kCount = 150, kOdd = 140;
    std::vector<Sorvex::IItemRecord*> wanted;
    for (int32_t i = 1; i <= kCount; ++i) {
        Sorvex::IItemRecord* r = i == kOdd    ? odd.Record()
                                 : i % 7 == 0 ? nullptr
                                 : i % 2      ? first.Record()
                                              : second.Record();
        wanted.push_back(r);
        const std::string data = i == kOdd ? "Q!" : "e" + std::to_string(i);
        var->InsertBefore(i, r, data.data(), static_cast<uint32_t>(data.size()), true);
    }
    const auto named = [&](Sorvex::IItemRecord* r, int32_t upTo) {
        return static_cast<int32_t>(std::count(wanted.begin(), wanted.begin() + upTo, r));
    };
    gClassList->FlattenCluster(&cluster);
    cluster.UnloadCluster();
    const int32_t firstRefs = Refs(first.Record()), secondRefs = Refs(second.Record());
    const auto ReadWaiting = [&] {
        auto* head = [&] {
            const CHolder::TRecordsWhenAsked asked;
            return static_cast<CHolder*>(*cluster);
        }();
        return head ? Slot<CVarItemList>(Holder(head), 2) : nullptr;
    };

    // All made together, and all made one by one: the same records, each held once.
    for (const bool together : {true, false}) {
        CVarItemList* read = ReadWaiting();
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->Count(), kCount);
        // The other lists' records are made at once, this list's ids wait.
        EXPECT_EQ(Refs(first.Record()), firstRefs + 1) << "the ids wait";
        if (together) {
            read->MakeWaitingRecords();
            EXPECT_EQ(Refs(first.Record()), firstRefs + 1 + named(first.Record(), kCount))
                << "all made before any is asked for";
        }
        for (int32_t i = 1; i <= kCount; ++i) {
            EXPECT_EQ(read->At(i), wanted[static_cast<size_t>(i - 1)]) << together << " " << i;
            char bytes[8] = {};
            uint32_t size = 0;
            read->GetAt(i, bytes, sizeof bytes, &size);
            EXPECT_EQ(std::string(bytes, size), i == kOdd ? "Q!" : "e" + std::to_string(i));
        }
        EXPECT_EQ(Refs(first.Record()), firstRefs + 1 + named(first.Record(), kCount)) << together;
        EXPECT_EQ(Refs(second.Record()), secondRefs + 1 + named(second.Record(), kCount))
            << together;
        cluster.DisposeClusterObjects();
        EXPECT_EQ(Refs(first.Record()), firstRefs) << together;
        EXPECT_EQ(Refs(second.Record()), secondRefs) << together;
    }
}

// A run of waiting records that stops at an id naming no item, or at a look-up that fails,
// keeps the records made before it (each held once) and leaves that element and the ones after
// it waiting: made once the store answers again, and all let go with the cluster's objects.
TEST_F(ClusterItemListsTest, WaitingRecordsMadeTogetherStopAtAnIdThatFailsAndKeepTheOnesBefore) {
    CHolder* holder = Holder(BuildItemLists(false));
    auto* var = new CVarItemList(holder, 0, 0, 0, 0);
    holder->slots[2] = var;
    RItem odd(container->MakeItem(2, 0, nullptr));
    // Three runs of the two items in turn, with a third item at element 100, in the second run.
    constexpr int32_t kCount = 150, kOdd = 100;
    std::vector<Sorvex::IItemRecord*> wanted;
    for (int32_t i = 1; i <= kCount; ++i) {
        Sorvex::IItemRecord* r = i == kOdd ? odd.Record()
                                 : i % 2   ? first.Record()
                                           : second.Record();
        wanted.push_back(r);
        var->InsertBefore(i, r, "e", 1, true);
    }
    const auto named = [&](Sorvex::IItemRecord* r, int32_t upTo) {
        return static_cast<int32_t>(std::count(wanted.begin(), wanted.begin() + upTo, r));
    };
    const uint32_t oddId = container->PersistentId(odd.Record());
    ASSERT_NE(oddId, 0u);
    gClassList->FlattenCluster(&cluster);
    cluster.UnloadCluster();
    const int32_t firstRefs = Refs(first.Record()), secondRefs = Refs(second.Record()),
                  oddRefs = Refs(odd.Record());
    const auto ExpectHeld = [&](int32_t upTo, const char* what) {
        // The fixed list holds each of the two items once more.
        EXPECT_EQ(Refs(first.Record()), firstRefs + 1 + named(first.Record(), upTo)) << what;
        EXPECT_EQ(Refs(second.Record()), secondRefs + 1 + named(second.Record(), upTo)) << what;
        EXPECT_EQ(Refs(odd.Record()), oddRefs + named(odd.Record(), upTo)) << what;
    };
    struct Case {
        const char* what;
        int32_t status; // 0: the id names no item
    };
    for (const Case& k :
         {Case{"an id naming no item", 0}, Case{"a failing look-up", kStatusMissing}}) {
        auto* head = [&] {
            const CHolder::TRecordsWhenAsked asked;
            return static_cast<CHolder*>(*cluster);
        }();
        ASSERT_NE(head, nullptr) << k.what;
        auto* read = Slot<CVarItemList>(Holder(head), 2);
        ASSERT_EQ(read->Count(), kCount) << k.what;
        const int32_t thrown = k.status ? k.status : kStatusBadCluster;
        container->FailId(oddId, k.status);
        EXPECT_ERROR_STATUS(read->MakeWaitingRecords(), thrown);
        ExpectHeld(kOdd - 1, k.what);
        for (int32_t i = 1; i < kOdd; ++i)
            EXPECT_EQ(read->At(i), wanted[static_cast<size_t>(i - 1)]) << k.what << " " << i;
        EXPECT_ERROR_STATUS(read->At(kOdd), thrown);
        ExpectHeld(kOdd - 1, k.what); // asked again, the ones made are not made twice

        container->FailId(0);
        read->MakeWaitingRecords();
        ExpectHeld(kCount, k.what);
        for (int32_t i = 1; i <= kCount; ++i)
            EXPECT_EQ(read->At(i), wanted[static_cast<size_t>(i - 1)]) << k.what << " " << i;
        cluster.DisposeClusterObjects();
        EXPECT_EQ(Refs(first.Record()), firstRefs) << k.what;
        EXPECT_EQ(Refs(second.Record()), secondRefs) << k.what;
        EXPECT_EQ(Refs(odd.Record()), oddRefs) << k.what;
    }
}

TEST_F(ClusterItemListsTest, DiscardedChangesLeaveTheWrittenRecords) {
    CHolder* head = BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    // Changes that are never written go with the loaded objects.
    Slot<CFixedItemList>(Holder(head), 0)->ReplaceAt(2, second.Record(), nullptr);
    Slot<CFixedItemList>(Holder(head), 0)->ReplaceAt(1, nullptr, nullptr);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(Refs(second.Record()), 2);
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
}

TEST_F(ClusterItemListsTest, AListOutlivingItsClusterReleasesNothingTwice) {
    CHolder* head = BuildItemLists();
    auto* kept = Slot<CFixedItemList>(Holder(head), 0);
    kept->AddRef();
    cluster.UnloadCluster();
    EXPECT_EQ(kept->At(1), nullptr); // its item holds ids now
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(kept->At(1), nullptr); // the records are the new list's
    kept->Release();
    ExpectLists(head);
    EXPECT_EQ(Refs(first.Record()), 4);
}

TEST_F(ClusterItemListsTest, ItemListsOfAHighByteFirstClusterAreTurned) {
    CHolder* head = BuildItemLists(false);
    gClassList->FlattenCluster(&cluster);
    const RItem data = Slot<CFixedItemList>(Holder(head), 0)->DataItem();
    CDocuClassList* dict = container->DocuClassList();
    const Bytes lo = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    // The fixed list's item: each element's 4-byte id reversed, the bytes as they are.
    Bytes b = ItemBytes(data);
    const size_t width = 4 + 4;
    for (size_t at = 0; at < b.size(); at += width)
        Reverse(&b[at], 4);
    SetItemBytes(data, b);
    data.Record()->SetByteOrder(true);
    // The variable-size list's elements: the 4-byte id reversed, the bytes raw.
    bool unexpected = false;
    Bytes hi = ToHiLo(
        lo, dict,
        [](uint32_t, uint8_t* p, size_t size) {
            if (size >= 4) Reverse(p, 4);
        },
        &unexpected);
    EXPECT_FALSE(unexpected);
    SetItemBytes(cluster.Item(), hi);
    cluster.Item().Record()->SetByteOrder(true);
    auto* read = static_cast<CHolder*>(*cluster);
    ASSERT_NE(read, nullptr);
    ExpectLists(read);
    EXPECT_TRUE(data.Record()->IsNativeOrder());
}

TEST_F(ClusterItemListsTest, ListsWrittenWithPointerWideIdsStillOpenAndAreWrittenAgainNarrow) {
    if (sizeof(void*) <= 4) GTEST_SKIP() << "pointers are as wide as the ids";
    CHolder* head = BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    const RItem data = Slot<CFixedItemList>(Holder(head), 0)->DataItem();
    CDocuClassList* dict = container->DocuClassList();
    Bytes bytes = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    // As 64-bit writes stored the list before: each id in a pointer-wide slot, the element
    // size with it, no mark.
    int lists = 0;
    EditFixedItemLists(
        bytes, dict,
        [&](int16_t* size) {
            EXPECT_EQ(*size, 4 + 4);
            *size = 8 + 4;
            ++lists;
        },
        Untag);
    ASSERT_EQ(lists, 1);
    const Bytes narrow = ItemBytes(data);
    ASSERT_EQ(narrow.size(), 4u * 8);
    Bytes wide;
    for (size_t at = 0; at < narrow.size(); at += 8) {
        wide.insert(wide.end(), narrow.begin() + static_cast<ptrdiff_t>(at),
                    narrow.begin() + static_cast<ptrdiff_t>(at + 4));
        wide.insert(wide.end(), 4, 0);
        wide.insert(wide.end(), narrow.begin() + static_cast<ptrdiff_t>(at + 4),
                    narrow.begin() + static_cast<ptrdiff_t>(at + 8));
    }
    SetItemBytes(data, wide);
    data.Record()->SetLoaderOwnsData(false);
    SetItemBytes(cluster.Item(), bytes);
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
    // The narrow form went into a new item; the one read keeps what the stored cluster names.
    EXPECT_NE(Slot<CFixedItemList>(Holder(head), 0)->DataItem().Record(), data.Record());
    EXPECT_EQ(ItemBytes(data), wide);
    // Written again, the list carries 4-byte ids and the element size of the stored form.
    gClassList->FlattenCluster(&cluster);
    const RItem now = Slot<CFixedItemList>(Holder(head), 0)->DataItem();
    Bytes again = ItemBytes(cluster.Item());
    lists = 0;
    EditFixedItemLists(again, dict,
                       [&](int16_t* size) {
                           EXPECT_EQ(*size, 4 + 4);
                           ++lists;
                       },
                       {});
    EXPECT_EQ(lists, 1);
    cluster.UnloadCluster();
    EXPECT_EQ(ItemBytes(now), narrow);
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
}

TEST_F(ClusterItemListsTest, ListsWrittenWithFourByteIdsWithoutTheMarkRead) {
    // As a writer whose pointers are 4 bytes wide stores the list: nothing marks the ids.
    CHolder* head = BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    const RItem data = Slot<CFixedItemList>(Holder(head), 0)->DataItem();
    Bytes bytes = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    int marks = 0;
    EditFixedItemLists(bytes, container->DocuClassList(), {}, [&](uint8_t* tag) {
        Untag(tag);
        ++marks;
    });
    ASSERT_EQ(marks, 1);
    SetItemBytes(cluster.Item(), bytes);
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
    EXPECT_EQ(Slot<CFixedItemList>(Holder(head), 0)->DataItem().Record(), data.Record());
}

// The variable-size item lists of a cluster written here, rewritten: each element of their
// elements entry becomes what `element` makes of it, and their entry marking 4-byte ids is left
// out with `dropMark`; *marks counts the marks found.
Bytes RewriteVarItemLists(const Bytes& b, CDocuClassList* dict,
                          const std::function<Bytes(const Bytes&)>& element, bool dropMark,
                          int* marks) {
    using cluster_byte_order::Get32At;
    auto putLength = [](Bytes& out, size_t length) {
        uint8_t packed[kPackedMaxBytes];
        THandle at(packed);
        const int32_t n = at.WritePseudoPackedUInt32(static_cast<uint32_t>(length));
        out.insert(out.end(), packed, packed + n);
    };
    auto put32 = [](Bytes& out, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    Bytes out(b.begin(), b.begin() + 8);
    size_t at = 8;
    while (at < b.size()) {
        const size_t objectAt = at;
        const auto index = static_cast<int32_t>(Packed(b, &at));
        const size_t lengthAt = at;
        const size_t end = Packed(b, &at) + at;
        const size_t bodyAt = at;
        Packed(b, &at);
        cluster_byte_order::WalkRaw(&at, dict, index, [](const TStoredField&, size_t) {});
        if (dict->CachedEntry(index)->tag != kCVarItemListClassTag) {
            out.insert(out.end(), b.begin() + static_cast<long>(objectAt),
                       b.begin() + static_cast<long>(end));
            at = end;
            continue;
        }
        Bytes body(b.begin() + static_cast<long>(bodyAt), b.begin() + static_cast<long>(at));
        while (at < end) {
            const uint32_t tag = Get32At(b, at);
            at += 4;
            const size_t length = Packed(b, &at);
            Bytes data(b.begin() + static_cast<long>(at),
                       b.begin() + static_cast<long>(at + length));
            at += length;
            if (tag == kStoredIdBytesEntry) {
                ++*marks;
                if (dropMark) continue;
            }
            if (tag == kCVarListClassTag) {
                // count + 1 offsets, then the elements
                size_t n = 0;
                while (4 * (n + 1) + Get32At(data, 4 * n) != data.size())
                    ++n;
                Bytes offsets, elements;
                for (size_t k = 0; k < n; ++k) {
                    put32(offsets, static_cast<uint32_t>(elements.size()));
                    const size_t from = 4 * (n + 1) + Get32At(data, 4 * k);
                    const size_t to = 4 * (n + 1) + Get32At(data, 4 * (k + 1));
                    const Bytes made = element(Bytes(data.begin() + static_cast<long>(from),
                                                     data.begin() + static_cast<long>(to)));
                    elements.insert(elements.end(), made.begin(), made.end());
                }
                put32(offsets, static_cast<uint32_t>(elements.size()));
                data = offsets;
                data.insert(data.end(), elements.begin(), elements.end());
            }
            put32(body, tag);
            putLength(body, data.size());
            body.insert(body.end(), data.begin(), data.end());
        }
        out.insert(out.end(), b.begin() + static_cast<long>(objectAt),
                   b.begin() + static_cast<long>(lengthAt));
        putLength(out, body.size());
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

Bytes Joined(Bytes head, const std::string& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(ClusterItemListsTest,
       VariableItemListsWrittenWithPointerWideIdsStillOpenAndAreWrittenNarrow) {
    if (sizeof(void*) <= 4) GTEST_SKIP() << "pointers are as wide as the ids";
    CHolder* head = BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    CDocuClassList* dict = container->DocuClassList();
    const Bytes written = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    // Written, each element is its record's 4-byte id and the data, and a mark says so.
    std::vector<Bytes> stored;
    int marks = 0;
    const Bytes wide = RewriteVarItemLists(
        written, dict,
        [&](const Bytes& e) {
            stored.push_back(e);
            // As 64-bit writes stored them before: the id in a pointer-wide slot, no mark.
            if (e.size() < 4) return e;
            Bytes slot(e.begin(), e.begin() + 4);
            slot.insert(slot.end(), sizeof(void*) - 4, 0);
            slot.insert(slot.end(), e.begin() + 4, e.end());
            return slot;
        },
        true, &marks);
    EXPECT_EQ(marks, 1);
    auto id = [&](const RItem& item) {
        const uint32_t persistent = container->PersistentId(item.Record());
        Bytes b(4);
        std::memcpy(b.data(), &persistent, 4);
        return b;
    };
    EXPECT_EQ(stored, (std::vector<Bytes>{Joined(id(second), "xyz"), Bytes(4, 0),
                                          Joined(id(first), "uv")}));
    SetItemBytes(cluster.Item(), wide);
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
    // Written again, the list is stored narrow, as this program writes it.
    Slot<CVarItemList>(Holder(head), 1)->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(ItemBytes(cluster.Item()), written);
    cluster.UnloadCluster();
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
}

TEST_F(ClusterItemListsTest, VariableItemListsWithFourByteIdsWithoutTheMarkRead) {
    // As a writer whose pointers are 4 bytes wide stores the list: nothing marks the ids.
    BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    const Bytes written = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    int marks = 0;
    SetItemBytes(cluster.Item(), RewriteVarItemLists(
                                     written, container->DocuClassList(),
                                     [](const Bytes& e) { return e; }, true, &marks));
    ASSERT_EQ(marks, 1);
    auto* head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    ExpectLists(head);
}

TEST_F(ClusterItemListsTest, MarkedVariableItemListsWhoseDataBeginWithZerosReadAsWritten) {
    // Without the mark these elements could be taken for pointer-wide ids.
    CHolder* head = BuildItemLists(false);
    first = RItem(container->MakeItem(4, 0, nullptr));
    auto* var = new CVarItemList(head, 0, 0, 0, 0);
    const Bytes zeros = {0, 0, 0, 0, 'a', 'b', 'c', 'd'};
    var->InsertInOrder(first.Record(), zeros.data(), static_cast<uint32_t>(zeros.size()));
    var->InsertInOrder(nullptr, zeros.data(), 4);
    head->slots[0] = var;
    gClassList->FlattenCluster(&cluster);
    cluster.UnloadCluster();
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    var = Slot<CVarItemList>(head, 0);
    ASSERT_EQ(var->Count(), 2);
    Bytes bytes(16);
    uint32_t size = 0;
    RItem record;
    var->GetAt(1, &record, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    EXPECT_EQ(record.Record(), first.Record());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + size), zeros);
    var->GetAt(2, &record, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    EXPECT_EQ(record.Record(), nullptr);
    EXPECT_EQ(size, 4u);
}

TEST_F(ClusterItemListsTest, AListWhoseItemIsItsClustersOwnIsRefused) {
    BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    const Bytes written = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    const uint32_t own = container->PersistentId(cluster.Item().Record());
    ASSERT_NE(own, 0u);
    // Emptied, the list reads no ids from the cluster's bytes that could fail it instead.
    for (bool empty : {false, true}) {
        Bytes bytes = written;
        int items = 0;
        EditFixedItemListFields(bytes, container->DocuClassList(),
                                [&](const TStoredField& f, uint8_t* at) {
                                    if (f.tag == kFixedItemField && f.size == 4) {
                                        std::memcpy(at, &own, sizeof own);
                                        ++items;
                                    }
                                    if (f.tag == kListCountField && f.size == 4 && empty)
                                        std::memset(at, 0, 4);
                                },
                                {});
        ASSERT_EQ(items, 1);
        EXPECT_EQ(ReadError(bytes), static_cast<int32_t>(kStatusBadCluster)) << empty;
        EXPECT_EQ(Refs(first.Record()), 2) << empty;
    }
}

TEST_F(ClusterItemListsTest, DamagedStoredIdsFailAndHoldNothing) {
    CHolder* head = BuildItemLists();
    gClassList->FlattenCluster(&cluster);
    const RItem data = Slot<CFixedItemList>(Holder(head), 0)->DataItem();
    const Bytes good = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    const Bytes goodData = ItemBytes(data);
    const size_t width = 4 + 4;
    const uint32_t secondId = container->PersistentId(second.Record());
    struct Case {
        const char* what;
        uint32_t id; // put into the fixed list's second element
    };
    for (const Case& c : std::vector<Case>{
             {"id beyond the items", 999},
             {"id with its top bit set", 0x80000000u | secondId},
             {"all bits set", ~uint32_t{0}},
             {"id of the item holding the ids", container->PersistentId(data.Record())}}) {
        Bytes b = goodData;
        std::memcpy(&b[width], &c.id, sizeof c.id);
        SetItemBytes(data, b);
        data.Record()->SetLoaderOwnsData(false);
        EXPECT_EQ(ReadError(good), static_cast<int32_t>(kStatusBadCluster)) << c.what;
        EXPECT_EQ(Refs(first.Record()), 2) << c.what;
        EXPECT_EQ(Refs(second.Record()), 2) << c.what;
    }
    // A variable-size list element naming no item.
    SetItemBytes(data, goodData);
    Bytes bad = good;
    const uint32_t firstId = container->PersistentId(first.Record());
    Bytes needle(sizeof firstId);
    std::memcpy(needle.data(), &firstId, sizeof firstId);
    needle.push_back('u');
    auto at = std::search(bad.begin(), bad.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bad.end());
    *at = 0x77;
    EXPECT_EQ(ReadError(bad), static_cast<int32_t>(kStatusBadCluster));
    EXPECT_EQ(Refs(first.Record()), 2);
    // The undamaged value still reads.
    SetItemBytes(cluster.Item(), good);
    ASSERT_NE(*cluster, nullptr);
    ExpectLists(static_cast<CHolder*>(cluster.ClusterHead()));
}

// A list read with its records left waiting checks its ids a run at a time: one that names no
// item (or cannot be an id) fails the read as a list read at once fails, in the first run, the
// second or the last, and the read holds no record; the undamaged bytes still read.
TEST_F(ClusterItemListsTest, DamagedIdsOfAListLeftWaitingFailTheReadInAnyRun) {
    CHolder* holder = Holder(BuildItemLists(false));
    auto* var = new CVarItemList(holder, 0, 0, 0, 0);
    holder->slots[2] = var;
    constexpr int32_t kCount = 150;
    for (int32_t i = 1; i <= kCount; ++i) {
        const std::string data = "k" + std::to_string(1000 + i);
        var->InsertBefore(i, i % 2 ? first.Record() : second.Record(), data.data(),
                          static_cast<uint32_t>(data.size()), true);
    }
    gClassList->FlattenCluster(&cluster);
    cluster.UnloadCluster();
    const Bytes good = ItemBytes(cluster.Item());
    const int32_t firstRefs = Refs(first.Record()), secondRefs = Refs(second.Record());
    const auto damaged = [&](int32_t element, uint32_t id) {
        const uint32_t was =
            container->PersistentId(element % 2 ? first.Record() : second.Record());
        const std::string data = "k" + std::to_string(1000 + element);
        Bytes needle(sizeof was);
        std::memcpy(needle.data(), &was, sizeof was);
        needle.insert(needle.end(), data.begin(), data.end());
        Bytes bad = good;
        auto at = std::search(bad.begin(), bad.end(), needle.begin(), needle.end());
        EXPECT_NE(at, bad.end()) << element;
        if (at != bad.end()) std::memcpy(&*at, &id, sizeof id);
        return bad;
    };
    const CHolder::TRecordsWhenAsked asked;
    for (const int32_t element : {1, 64, 65, 100, kCount})
        for (const uint32_t id : {999u, ~uint32_t{0}}) {
            EXPECT_EQ(ReadError(damaged(element, id)), static_cast<int32_t>(kStatusBadCluster))
                << element << " " << id;
            EXPECT_EQ(Refs(first.Record()), firstRefs) << element;
            EXPECT_EQ(Refs(second.Record()), secondRefs) << element;
        }
    SetItemBytes(cluster.Item(), good);
    auto* head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    auto* read = Slot<CVarItemList>(Holder(head), 2);
    ASSERT_EQ(read->Count(), kCount);
    for (int32_t i = 1; i <= kCount; ++i)
        EXPECT_EQ(read->At(i), i % 2 ? first.Record() : second.Record()) << i;
}

TEST_F(ClusterItemListsTest, TwoListsNamingOneItemFail) {
    CHolder* head = BuildItemLists();
    auto* other = new CFixedItemList(Holder(head), 4, 0, 0, 0, 0);
    other->InsertInOrder(first.Record(), "qrst");
    Holder(head)->slots[2] = other;
    gClassList->FlattenCluster(&cluster);
    const uint32_t mine =
        container->PersistentId(Slot<CFixedItemList>(Holder(head), 0)->DataItem().Record());
    const uint32_t theirs = container->PersistentId(other->DataItem().Record());
    Bytes b = ItemBytes(cluster.Item());
    cluster.UnloadCluster();
    // The second list's raw part names the first list's item.
    Bytes needle(4);
    Put32At(needle, 0, theirs);
    size_t found = 0;
    for (size_t at = 0; at + 4 <= b.size(); ++at)
        if (std::equal(needle.begin(), needle.end(), b.begin() + static_cast<long>(at))) {
            Put32At(b, at, mine);
            ++found;
        }
    ASSERT_GE(found, 1u);
    EXPECT_NE(ReadError(b), 0);
    EXPECT_EQ(Refs(first.Record()), 2);
}

} // namespace

namespace {

// Objects of an index list that point back at what holds the list form a cycle that the
// list's references alone keep alive.
TEST_F(ClusterListsTest, CyclesThroughAnIndexListAreLetGo) {
    struct Case {
        const char* what;
        std::function<void(CHolder* head, CIndexToObjectList* index, CHolder* member)> make;
    };
    const std::vector<Case> cases = {
        {"member points at the head",
         [](CHolder* head, CIndexToObjectList*, CHolder* member) {
             head->AddRef();
             member->slots[0] = head;
         }},
        {"member points at the list",
         [](CHolder*, CIndexToObjectList* index, CHolder* member) {
             index->AddRef();
             member->slots[0] = index;
         }},
        {"member points at itself",
         [](CHolder*, CIndexToObjectList*, CHolder* member) {
             member->AddRef();
             member->slots[0] = member;
         }},
    };
    for (const Case& c : cases) {
        CHolder* head = Build();
        auto* index = Slot<CIndexToObjectList>(head, 6);
        c.make(head, index, static_cast<CHolder*>(index->At(1)));
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CHolder::sLive, 0) << c.what;
        // Written and read back, the same.
        head = Build();
        index = Slot<CIndexToObjectList>(head, 6);
        c.make(head, index, static_cast<CHolder*>(index->At(1)));
        gClassList->FlattenCluster(&cluster);
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CHolder::sLive, 0) << c.what;
        try {
            if (*cluster) cluster.DisposeClusterObjects();
        } catch (CException* e) {
            e->Release();
        }
        EXPECT_EQ(CHolder::sLive, 0) << c.what;
    }
}

// A stored index list whose flag says it keeps no references (damage: the program never writes
// one) still owns every reference of its objects, as its destructor takes them all: read back,
// it keeps them, and a cycle through it goes with the cluster.
TEST_F(ClusterListsTest, AStoredIndexListKeepsItsReferencesWhateverItsFlagSays) {
    CHolder* head = Build();
    auto* member = static_cast<CHolder*>(Slot<CIndexToObjectList>(head, 6)->At(1));
    head->AddRef();
    member->slots[0] = head;
    gClassList->FlattenCluster(&cluster);
    Bytes b = ItemBytes(cluster.Item());
    int cleared = 0;
    cluster_byte_order::EditObjectsOfClass(
        b, container->DocuClassList(), kCIndexToObjectListClassTag,
        [&](const TStoredField& f, uint8_t* p) {
            if (f.tag != kFieldObjectListKeepReferences) return;
            EXPECT_NE(p[0], 0) << "an index list is written keeping its references";
            std::fill(p, p + f.size, uint8_t{0});
            ++cleared;
        },
        nullptr);
    ASSERT_EQ(cleared, 1);
    cluster.DisposeClusterObjects();
    ASSERT_EQ(CHolder::sLive, 0);
    SetItemBytes(cluster.Item(), b);
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    auto* index = Slot<CIndexToObjectList>(head, 6);
    EXPECT_TRUE(index->KeepUseCounts());
    EXPECT_EQ(index->UseCountAt(1), 2);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);
}

// Takes the head out of the index list in its slot 6 where it stands, with the list's
// reference on it: a head in its own list would otherwise keep itself for good.
void TakeHeadOutOfItsList(CHolder* head) {
    auto* index = Slot<CIndexToObjectList>(head, 6);
    const int32_t at = index->Find(head);
    ASSERT_GT(at, 0);
    index->TakeElements(&at, 1);
    head->Release();
}

// A head that stands in an index list of its own cluster is held by its cluster while the
// list owns its references: read back, it and its list stay, whole. The list's stored uses
// include the cluster's reference, which the cluster takes itself: the head comes back with the
// references it had, round after round, not with one more at each.
TEST_F(ClusterListsTest, AHeadInItsOwnIndexListComesBackAlive) {
    CHolder* head = Build();
    Slot<CIndexToObjectList>(head, 6)->InsertInOrder(head);
    const int32_t uses = head->RefCount();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        gClassList->FlattenCluster(&cluster);
        Bytes b = ItemBytes(cluster.Item());
        TakeHeadOutOfItsList(head);
        cluster.DisposeClusterObjects();
        ASSERT_EQ(CHolder::sLive, 0);
        SetItemBytes(cluster.Item(), b);
        head = static_cast<CHolder*>(*cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(cluster.ClusterHead(), head);
        EXPECT_EQ(head->number, 9);
        EXPECT_EQ(CHolder::sLive, 4);
        auto* index = Slot<CIndexToObjectList>(head, 6);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(index->Count(), 2);
        EXPECT_EQ(index->Find(head), 2);
        EXPECT_EQ(static_cast<CHolder*>(index->At(1))->number, 3);
        EXPECT_EQ(head->RefCount(), uses);
    }
    TakeHeadOutOfItsList(head);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);
}

// A head stored in its own index list with one use (damage: its count includes its cluster's
// reference, so the program writes two at least) would leave the list no reference of its own,
// and the head would go while the list still named it: the read refuses it, nothing left alive.
TEST_F(ClusterListsTest, AHeadInItsOwnIndexListStoredWithOneUseIsRefused) {
    CHolder* head = Build();
    Slot<CIndexToObjectList>(head, 6)->InsertInOrder(head);
    gClassList->FlattenCluster(&cluster);
    Bytes b = ItemBytes(cluster.Item());
    TakeHeadOutOfItsList(head);
    // The entry's tag and length, then per element a 16-bit index and a 32-bit count.
    const size_t at = Find(b, kCIndexToObjectListClassTag);
    ASSERT_LT(at + 17, b.size());
    ASSERT_EQ(b[at + 11], 1) << "the head, the list's second element";
    ASSERT_GE(b[at + 13], 2);
    b[at + 13] = 1;
    EXPECT_EQ(ReadError(b), kStatusBadCluster);
}

// An index list that nothing reaches any more (the head's pointer to it lost) goes with the
// read and takes every reference of its objects: when one of them stays, held by the head, the
// cluster is damaged and refused, with nothing left alive; else the list goes alone.
TEST_F(ClusterListsTest, AnUnreachedIndexListNamingAnObjectThatStaysIsRefused) {
    const struct {
        const char* what;
        bool memberInSlot;
        bool headInList;
        bool refused;
    } cases[] = {{"its member held by the head too", true, false, true},
                 {"the head in it", false, true, true},
                 {"naming only what goes with it", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CHolder* head = Build();
        auto* index = Slot<CIndexToObjectList>(head, 6);
        if (c.memberInSlot) {
            head->slots[7] = index->At(1);
            head->slots[7]->AddRef();
        }
        if (c.headInList) index->InsertInOrder(head);
        gClassList->FlattenCluster(&cluster);
        Bytes b = ItemBytes(cluster.Item());
        int slot = 0; // the head's pointers come first
        cluster_byte_order::EditObjectsOfClass(
            b, container->DocuClassList(), ClassId(kHolderFamily),
            [&](const TStoredField& f, uint8_t* p) {
                if (f.tag == Field(kHolderFamily, 1) && slot++ == 6)
                    std::fill(p, p + f.size, uint8_t{0});
            },
            nullptr);
        ASSERT_GE(slot, kSlots);
        if (c.headInList) TakeHeadOutOfItsList(head);
        if (c.refused) {
            EXPECT_EQ(ReadError(b), kStatusBadCluster);
            continue;
        }
        cluster.DisposeClusterObjects();
        SetItemBytes(cluster.Item(), b);
        head = static_cast<CHolder*>(*cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->slots[6], nullptr);
        EXPECT_EQ(CHolder::sLive, 3) << "the head and the two of its object list";
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CHolder::sLive, 0);
    }
}

} // namespace

namespace {

// Lists whose elements have a memory form. Stored, an element is the marker 0xC0 followed by its
// bytes each turned with 0x5A; in memory, the marker 0x3E followed by the plain bytes.
constexpr uint8_t kStoredMarker = 0xC0;
constexpr uint8_t kMemoryMarker = 0x3E;
constexpr uint8_t kTurn = 0x5A;

struct TFormCounts {
    int loaded = 0;
    int writtenBack = 0;
};
TFormCounts sForms;

Bytes MemoryForm(const std::string& text) {
    Bytes b(text.size() + 1);
    b[0] = kMemoryMarker;
    std::copy(text.begin(), text.end(), b.begin() + 1);
    return b;
}

Bytes StoredForm(const std::string& text) {
    Bytes b{kStoredMarker};
    for (char c : text)
        b.push_back(static_cast<uint8_t>(c) ^ kTurn);
    return b;
}

// Turns an element between its forms; a marker of the other form is damage.
void TurnElement(void* parameterBlock, uint8_t from, uint8_t to, int32_t status) {
    auto* element = static_cast<TVarElementPB*>(parameterBlock);
    if (element->size == 0) return;
    if (element->data[0] != from) ThrowError(status);
    element->data[0] = to;
    for (uint32_t k = 1; k < element->size; ++k)
        element->data[k] ^= kTurn;
}

template <class Base, uint32_t BaseTag, uint32_t Family>
class TCodedList : public Base {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(TCodedList), &Make);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new TCodedList(item, size);
    }
    TCodedList(const RItem& item, TClassInstanceSize size) : Base(item, size) {}
    explicit TCodedList(const CObject* owner) : Base(owner, 0, 0, kVarListMemoryForm, 0) {}

    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        Base::FlattenExtra(phase, parameterBlock);
        if (phase == kFlattenElementLoaded) {
            TurnElement(parameterBlock, kStoredMarker, kMemoryMarker, kStatusBadCluster);
            ++sForms.loaded;
        } else if (phase == kFlattenElementWriteBack) {
            TurnElement(parameterBlock, kMemoryMarker, kStoredMarker, kStatusBadParameterForm);
            ++sForms.writtenBack;
        }
    }
};
template <class Base, uint32_t BaseTag, uint32_t Family>
TClass TCodedList<Base, BaseTag, Family>::sClass(ClassId(Family), BaseTag, 1,
                                                 &TCodedList<Base, BaseTag, Family>::RegisterClass);

using CCodedVarList = TCodedList<CVarList, kCVarListClassTag, 0xF2050>;
using CCodedUseVarList = TCodedList<CUseVarList, kCUseVarListClassTag, 0xF2051>;

const std::vector<std::string> kTexts = {"abc", "", "hello world"};

Bytes ElementAt(CVarList* list, int32_t index) {
    uint32_t size = 0;
    list->GetAt(index, nullptr, 0, &size);
    Bytes b(size);
    list->GetAt(index, b.data(), size, &size);
    return b;
}

Bytes PackedAt(CVarList* list, int32_t index) {
    const uint8_t* p = list->PackedBytes();
    return Bytes(p + list->OffsetAt(index), p + list->OffsetAt(index + 1));
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

class MemoryFormListsTest : public ClusterListsTest {
protected:
    // A head with a plain and a use-counted list, each holding the texts in their memory form.
    CHolder* BuildCoded() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
        auto* head = new CHolder(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        auto* plain = new CCodedVarList(head);
        auto* counted = new CCodedUseVarList(head);
        for (const std::string& t : kTexts) {
            const Bytes m = MemoryForm(t);
            plain->InsertBefore(plain->Count() + 1, m.data(), static_cast<uint32_t>(m.size()),
                                true);
            counted->InsertInOrder(m.data(), static_cast<uint32_t>(m.size()));
        }
        head->slots[0] = plain;
        head->slots[1] = counted;
        sForms = {};
        return head;
    }
    std::vector<CVarList*> Lists(CHolder* head) {
        return {Slot<CVarList>(head, 0), Slot<CVarList>(head, 1)};
    }
};

TEST_F(MemoryFormListsTest, ElementsAreStoredInTheirStoredFormAndLoadedInTheirMemoryForm) {
    BuildCoded();
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(sForms.writtenBack, 6);
    const Bytes stored = ItemBytes(cluster.Item());
    EXPECT_TRUE(Contains(stored, StoredForm("hello world")));
    EXPECT_FALSE(Contains(stored, MemoryForm("hello world")));
    cluster.DisposeClusterObjects();

    sForms = {};
    CHolder* head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    for (CVarList* list : Lists(head)) {
        ASSERT_EQ(list->Count(), 3);
        EXPECT_TRUE(list->InPointerMode());
        // Elements become their memory form only when they are taken out.
        EXPECT_EQ(list->EntryState(3), TVarEntry::kPacked);
        for (int32_t i = 1; i <= 3; ++i)
            EXPECT_EQ(ElementAt(list, i), MemoryForm(kTexts[static_cast<size_t>(i - 1)]));
        EXPECT_EQ(ElementAt(list, 3), MemoryForm("hello world")); // converted once
    }
    EXPECT_EQ(sForms.loaded, 6);
    EXPECT_EQ(sForms.writtenBack, 0);
}

TEST_F(MemoryFormListsTest, ChangedElementsAreWrittenBackAndUnchangedOnesKept) {
    BuildCoded();
    CHolder* head = Reload();
    auto* list = Slot<CVarList>(head, 0);
    const Bytes firstStored = PackedAt(list, 1);
    EXPECT_EQ(firstStored, StoredForm("abc"));
    EXPECT_EQ(ElementAt(list, 1), MemoryForm("abc")); // read only
    uint32_t size = 0;
    auto* third = static_cast<uint8_t*>(list->AcquireAt(3, kVarAccessChange, &size));
    ASSERT_EQ(size, MemoryForm("hello world").size());
    third[1] = 'j';
    const Bytes longer = MemoryForm("longer text");
    auto* second = static_cast<uint8_t*>(
        list->AcquireWithSize(2, static_cast<uint32_t>(longer.size()), kVarAccessChange));
    std::memcpy(second, longer.data(), longer.size());

    sForms = {};
    gClassList->FlattenCluster(&cluster);
    // The plain list wrote back its two changed elements; the unchanged lists wrote nothing.
    EXPECT_EQ(sForms.writtenBack, 2);
    EXPECT_EQ(PackedAt(list, 1), firstStored);
    EXPECT_EQ(PackedAt(list, 2), StoredForm("longer text"));
    EXPECT_EQ(PackedAt(list, 3), StoredForm("jello world"));
    // The blocks keep their memory form and are no longer changed.
    EXPECT_EQ(ElementAt(list, 3), MemoryForm("jello world"));
    sForms = {};
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(sForms.writtenBack, 0);

    cluster.DisposeClusterObjects();
    head = static_cast<CHolder*>(*cluster);
    list = Slot<CVarList>(head, 0);
    EXPECT_EQ(ElementAt(list, 1), MemoryForm("abc"));
    EXPECT_EQ(ElementAt(list, 2), MemoryForm("longer text"));
    EXPECT_EQ(ElementAt(list, 3), MemoryForm("jello world"));
}

TEST_F(MemoryFormListsTest, DamagedStoredElementsFailWithTheClusterError) {
    BuildCoded();
    gClassList->FlattenCluster(&cluster);
    Bytes bytes = ItemBytes(cluster.Item());
    const Bytes target = StoredForm("hello world");
    auto at = std::search(bytes.begin(), bytes.end(), target.begin(), target.end());
    ASSERT_NE(at, bytes.end());
    *at = 0x00; // the plain list's third element loses its marker
    cluster.DisposeClusterObjects();
    SetItemBytes(cluster.Item(), bytes);

    CHolder* head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    auto* list = Slot<CVarList>(head, 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_ERROR_STATUS(ElementAt(list, 3), kStatusBadCluster);
        // The element stays as stored; its neighbours are sound.
        EXPECT_EQ(list->EntryState(3), TVarEntry::kPacked);
    }
    EXPECT_EQ(ElementAt(list, 1), MemoryForm("abc"));
    // Nor can the list be cloned; nothing is made.
    EXPECT_ERROR_STATUS(list->SimpleClone(nullptr, 0, 0), kStatusBadCluster);
    // Written again, the element that was never loaded keeps its stored bytes.
    gClassList->FlattenCluster(&cluster);
    EXPECT_TRUE(Contains(ItemBytes(cluster.Item()), Bytes(at, at + 1 + 11)));
}

TEST_F(MemoryFormListsTest, UseCountsOfAHighByteFirstClusterAreTurnedBeforeAnyElementIsLoaded) {
    CHolder* head = BuildCoded();
    Slot<CUseVarList>(head, 1)->UseAt(3); // two uses
    Slot<CObject>(head, 0)->Release();
    head->slots[0] = nullptr;
    gClassList->FlattenCluster(&cluster);
    const Bytes hiLo = ToHiLo(ItemBytes(cluster.Item()), container->DocuClassList(),
                              [](uint8_t* p, size_t) { Reverse(p, 4); });
    cluster.DisposeClusterObjects();
    SetItemBytes(cluster.Item(), hiLo);
    cluster.Item().Record()->SetByteOrder(true);

    sForms = {};
    head = static_cast<CHolder*>(*cluster);
    ASSERT_NE(head, nullptr);
    auto* counted = Slot<CUseVarList>(head, 1);
    EXPECT_EQ(sForms.loaded, 0);
    EXPECT_EQ(counted->EntryState(1), TVarEntry::kPacked);
    EXPECT_EQ(counted->UseCountAt(3), 2);
    EXPECT_EQ(counted->UseCountAt(1), 1);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(ElementAt(counted, i), MemoryForm(kTexts[static_cast<size_t>(i - 1)]));
}

TEST_F(MemoryFormListsTest, AnElementThatCannotBeWrittenBackStaysChanged) {
    auto* list = new CCodedVarList(nullptr);
    const Bytes wrong = StoredForm("abc"); // a memory form with the other marker
    list->InsertBefore(1, wrong.data(), static_cast<uint32_t>(wrong.size()), true);
    EXPECT_ERROR_STATUS(list->WriteBackPointerData(), kStatusBadParameterForm);
    EXPECT_TRUE(list->InPointerMode());
    const Bytes right = MemoryForm("abc");
    auto* p = static_cast<uint8_t*>(
        list->AcquireWithSize(1, static_cast<uint32_t>(right.size()), kVarAccessChange));
    std::memcpy(p, right.data(), right.size());
    list->WriteBackPointerData();
    EXPECT_EQ(PackedAt(list, 1), StoredForm("abc"));
    EXPECT_EQ(ElementAt(list, 1), right);
    list->Release();
}

TEST_F(MemoryFormListsTest, ACloneHoldsEveryElementInItsMemoryForm) {
    BuildCoded();
    CHolder* head = Reload();
    auto* list = Slot<CVarList>(head, 0);
    uint32_t size = 0;
    list->AcquireAt(2, kVarAccessChange, &size); // element 2 taken out and marked changed
    auto* copy = static_cast<CVarList*>(list->SimpleClone(nullptr, 0, 0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Count(), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(copy->EntryState(i), TVarEntry::kBlock) << i;
        EXPECT_EQ(ElementAt(copy, i), MemoryForm(kTexts[static_cast<size_t>(i - 1)])) << i;
    }
    copy->Release();
}

} // namespace

namespace {

// A list that keeps no references names one of two holders that hold each other and that
// nothing else reaches: reading lets the pair go, and the list must not go on naming it.
TEST_F(ClusterListsTest, ALooseListForgetsACycleThatReadingLetsGo) {
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
    auto* head = new CHolder(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    auto* loose = new CObjectList(head, 0, -8, false, 0, 0);
    head->slots[0] = loose;
    auto* a = new CHolder(head);
    auto* b = new CHolder(head);
    a->number = 1;
    b->number = 2;
    // Each takes the other's first reference: a cycle of counted references. The test keeps
    // one more on `a` while the cluster is written, since the list holds none.
    a->slots[0] = b;
    b->slots[0] = a;
    a->AddRef();
    loose->InsertBefore(1, a, true);
    gClassList->FlattenCluster(&cluster);

    // What was written stays; in memory the cycle is cut by hand.
    loose->ReplaceAt(1, nullptr);
    CObject* other = a->slots[0];
    a->slots[0] = nullptr;
    other->Release();
    a->Release();
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);

    auto* read = static_cast<CHolder*>(*cluster);
    ASSERT_NE(read, nullptr);
    auto* list = Slot<CObjectList>(read, 0);
    ASSERT_NE(list, nullptr);
    for (int32_t i = 1; i <= list->Count(); ++i)
        EXPECT_EQ(list->At(i), nullptr);
    EXPECT_EQ(CHolder::sLive, 1);
    // Written back, the list names nothing that went.
    read->SetClusterDirty();
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);
}

// Parts that a list keeping their references holds, each also holding the next in a ring:
// read back, each has the list's reference and its neighbour's, and letting go of the cluster
// cuts the ring.
TEST_F(ClusterListsTest, PartsOfAListHeldInARingComeBackWithBothReferences) {
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
    auto* head = new CHolder(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    auto* parts = new CObjectList(head, 0, -8, true, 0, 0);
    head->slots[0] = parts;
    constexpr int kParts = 4;
    for (int i = 0; i < kParts; ++i) {
        auto* part = new CHolder(head);
        part->number = i;
        parts->InsertBefore(parts->Count() + 1, part, true);
        part->Release();
    }
    for (int i = 1; i <= kParts; ++i) {
        CObject* next = parts->At(i % kParts + 1);
        next->AddRef();
        static_cast<CHolder*>(parts->At(i))->slots[0] = next;
    }
    gClassList->FlattenCluster(&cluster);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);

    auto* read = static_cast<CHolder*>(*cluster);
    ASSERT_NE(read, nullptr);
    auto* list = Slot<CObjectList>(read, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), kParts);
    for (int i = 1; i <= kParts; ++i) {
        auto* part = static_cast<CHolder*>(list->At(i));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->number, i - 1);
        EXPECT_EQ(part->RefCount(), 2);
        EXPECT_EQ(part->slots[0], list->At(i % kParts + 1));
    }
    EXPECT_EQ(CHolder::sLive, kParts + 1);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);
}

// The same pair, one of them holding a part through a list that keeps its references: the
// list's reference reaches the part only when something reaches the list's holder, so reading
// lets the part go with the pair, and the loose list names none of them.
TEST_F(ClusterListsTest, APartThatOnlyAnUnreachedListHoldsGoesWithIt) {
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
    auto* head = new CHolder(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    auto* loose = new CObjectList(head, 0, -8, false, 0, 0);
    head->slots[0] = loose;
    auto* a = new CHolder(head);
    auto* b = new CHolder(head);
    a->number = 1;
    b->number = 2;
    a->slots[0] = b;
    b->slots[0] = a;
    auto* parts = new CObjectList(head, 0, -8, true, 0, 0);
    a->slots[1] = parts;
    auto* part = new CHolder(head);
    part->number = 3;
    parts->InsertBefore(1, part, true);
    part->Release(); // the list holds it
    a->AddRef();
    loose->InsertBefore(1, a, true);
    gClassList->FlattenCluster(&cluster);

    loose->ReplaceAt(1, nullptr);
    CObject* other = a->slots[0];
    a->slots[0] = nullptr;
    other->Release();
    a->Release();
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);

    auto* read = static_cast<CHolder*>(*cluster);
    ASSERT_NE(read, nullptr);
    auto* list = Slot<CObjectList>(read, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->At(1), nullptr);
    EXPECT_EQ(CHolder::sLive, 1);
    cluster.DisposeClusterObjects();
    EXPECT_EQ(CHolder::sLive, 0);
}

constexpr uint32_t kListChangerFamily = 0xF2035;

// A holder whose last read step changes the first element of the list in its first slot, as
// its `number` says: 1 empties it, 2 puts the object of its second slot there, 3 inserts an
// empty element before it (the element moves to the second place).
class CListChanger : public CHolder {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CListChanger), &Make);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CListChanger(item, size);
    }
    CListChanger(const RItem& item, TClassInstanceSize size) : CHolder(item, size) {}
    explicit CListChanger(const CObject* parent) : CHolder(parent) {}

    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        CHolder::FlattenExtra(phase, parameterBlock);
        if (phase != kFlattenReadExtra) return;
        auto* list = static_cast<CObjectList*>(slots[0]);
        if (!list || list->Count() < 1) return;
        if (number == 1) list->ReplaceAt(1, nullptr);
        if (number == 2) list->ReplaceAt(1, slots[1]);
        if (number == 3) list->InsertBefore(1, nullptr, true);
    }
};
TClass CListChanger::sClass(ClassId(kListChangerFamily), ClassId(kHolderFamily), 1,
                            &CListChanger::RegisterClass);

// A part that a list keeping its references holds, in a cycle with another: an object read
// after the list changes the list's element, and the part goes with its pair unless the list
// still holds it. The reader's shortcut must not count the list's reference it took at first.
TEST_F(ClusterListsTest, AListElementChangedByALaterReadStepHoldsOnlyWhatItNowHolds) {
    const struct {
        const char* what;
        int32_t change;
        bool partStays;
    } cases[] = {{"emptied", 1, false},
                 {"another object put there", 2, false},
                 {"moved to the next element", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
        auto* head = new CHolder(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        auto* parts = new CObjectList(head, 0, -8, true, 0, 0);
        head->slots[0] = parts;
        // Written after the list, so read after it too.
        auto* changer = new CListChanger(head);
        changer->number = c.change;
        head->slots[1] = changer;
        parts->AddRef();
        changer->slots[0] = parts;
        changer->slots[1] = new CHolder(head);
        auto* part = new CHolder(head);
        auto* pair = new CHolder(head);
        part->number = 7;
        part->slots[0] = pair;
        pair->slots[0] = part;
        part->AddRef();
        parts->InsertBefore(1, part, true);
        part->Release(); // the list and the pair hold it
        gClassList->FlattenCluster(&cluster);
        // The written cycle is cut by hand in memory.
        pair->slots[0] = nullptr;
        part->Release();
        cluster.DisposeClusterObjects();
        ASSERT_EQ(CHolder::sLive, 0);

        auto* read = static_cast<CHolder*>(*cluster);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(CHolder::sLive, c.partStays ? 5 : 3);
        auto* list = Slot<CObjectList>(read, 0);
        ASSERT_NE(list, nullptr);
        if (c.partStays) {
            ASSERT_EQ(list->Count(), 2);
            auto* back = static_cast<CHolder*>(list->At(2));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->number, 7);
            EXPECT_EQ(back->RefCount(), 2);
        }
        cluster.DisposeClusterObjects();
        EXPECT_EQ(CHolder::sLive, 0);
    }
}

} // namespace

namespace {

// A dictionary of each stored key kind comes back with its keys found by key (byte runs and
// general keys are kept in a variable-size list, which is a 32-bit list too: its slots are no
// tags).
TEST_F(ClusterListsTest, DictionariesOfEveryKeyKindComeBack) {
    const std::string bytes = "run of bytes";
    struct Case {
        const char* what;
        void (*fill)(CUDict* dict, const std::string& bytes);
        bool (*found)(CUDict* dict, const std::string& bytes);
    };
    const std::vector<Case> cases = {
        {"tags", [](CUDict* d, const std::string&) { d->Set(0x1234u, nullptr); },
         [](CUDict* d, const std::string&) { return d->Lookup(0x1234u) == 1; }},
        {"strings", [](CUDict* d, const std::string&) { d->Set(CStr(u"Name"), nullptr); },
         [](CUDict* d, const std::string&) { return d->Lookup(CStr(u"Name")) == 1; }},
        {"byte runs",
         [](CUDict* d, const std::string& b) {
             d->Set(b.data(), static_cast<int32_t>(b.size()), nullptr);
         },
         [](CUDict* d, const std::string& b) {
             return d->Lookup(b.data(), static_cast<int32_t>(b.size())) == 1;
         }},
        {"general keys",
         [](CUDict* d, const std::string& b) {
             d->Set(0x1234u, nullptr);
             d->Set(b.data(), static_cast<int32_t>(b.size()), nullptr);
         },
         [](CUDict* d, const std::string& b) {
             return d->KeyKind() == kDictKeyGeneral && d->Lookup(0x1234u) == 1 &&
                    d->Lookup(b.data(), static_cast<int32_t>(b.size())) == 2;
         }},
    };
    // A new cluster whose head holds an empty dictionary.
    const auto newDict = [this] {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kListsClusterType, 1);
        auto* head = new CHolder(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        auto* dict = new CUDict(head, 0);
        head->slots[0] = dict;
        return dict;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fill(newDict(), bytes);
        CHolder* read = Reload();
        ASSERT_NE(read, nullptr);
        auto* back = Slot<CUDict>(read, 0);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(c.found(back, bytes));
        cluster.DisposeClusterObjects();
    }
    // A string reference among general keys is a pointer of this process: stored, it is refused.
    auto* strings = new CStrList(nullptr, 0, 0);
    strings->SetArrayCount(1, 0);
    strings->ReplaceAt(1, CStr(u"Name"));
    CUDict* dict = newDict();
    dict->Set(0x1234u, nullptr);
    dict->Set(strings, 1, nullptr);
    ASSERT_EQ(dict->KeyKind(), kDictKeyGeneral);
    gClassList->FlattenCluster(&cluster);
    EXPECT_EQ(ReadError(ItemBytes(cluster.Item())), static_cast<int32_t>(kStatusBadCluster));
    strings->Release();
}

} // namespace

namespace {

// References held from outside while a cluster is deleted: each object goes exactly once,
// when the last of the deletion and the references is done, cycles of the cluster included.
TEST_F(ClusterListsTest, AnObjectHeldAcrossItsClustersDeletionGoesWithItsLastReference) {
    struct TCase {
        const char* name;
        // Adds objects to the head built and answers those to hold, one reference each.
        std::function<std::vector<CObject*>(CHolder*)> shape;
        bool letGoFirst;             // the references go before the deletion
        bool storeGoesFirst = false; // the cluster's store goes before the references
    };
    auto member = [](CHolder* head) {
        return std::vector<CObject*>{Slot<CObjectList>(head, 2)->At(1)};
    };
    // a and b hold each other; the head holds a.
    auto pair = [](CHolder* head) {
        auto* a = new CHolder(head);
        auto* b = new CHolder(head);
        a->slots[0] = b;
        b->slots[0] = a;
        a->AddRef();
        head->slots[7] = a;
        return std::vector<CObject*>{a};
    };
    // a holds the head that holds it.
    auto backToHead = [](CHolder* head) {
        auto* a = new CHolder(head);
        a->slots[0] = head;
        head->AddRef();
        head->slots[7] = a;
        return std::vector<CObject*>{a};
    };
    const TCase cases[] = {
        {"head", [](CHolder* head) { return std::vector<CObject*>{head}; }, false},
        {"member", member, false},
        {"member let go first", member, true},
        {"cycle of two", pair, false},
        {"cycle back to the head", backToHead, false},
        {"cycle back to the head let go first", backToHead, true},
        {"member, its store gone first", member, false, true},
        {"head, its store gone first", [](CHolder* head) { return std::vector<CObject*>{head}; },
         false, true},
        {"both of a cycle",
         [&](CHolder* head) {
             std::vector<CObject*> held = pair(head);
             held.push_back(static_cast<CHolder*>(held[0])->slots[0]);
             return held;
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHolder* head = Build();
        std::vector<TempRef<CObject>> held;
        for (CObject* o : c.shape(head)) {
            o->AddRef();
            held.emplace_back(o);
        }
        if (c.letGoFirst) held.clear();
        std::vector<CObject*> named;
        for (const TempRef<CObject>& h : held)
            named.push_back(static_cast<CHolder*>(h.Get())->slots[0]);
        cluster.DeleteCluster();
        EXPECT_EQ(cluster.Item().Size(), 0);
        // What is held is whole until it is let go: its fields still name what they named,
        // and that is alive (a partner of a cycle names the held one back).
        for (size_t i = 0; i < held.size(); ++i) {
            auto* h = static_cast<CHolder*>(held[i].Get());
            EXPECT_GE(h->RefCount(), 1);
            EXPECT_EQ(h->slots[0], named[i]);
            if (named[i]) {
                EXPECT_GE(named[i]->RefCount(), 1);
            }
            if (CObject::IsA(named[i], CHolder::sClass.tag)) {
                if (CObject* back = static_cast<CHolder*>(named[i])->slots[0];
                    back && back->IsA(CHolder::sClass.tag)) {
                    EXPECT_EQ(back, h);
                }
            }
        }
        // A store that goes first takes its records with it: what is held is then no object
        // of a cluster, and goes by its count alone.
        if (c.storeGoesFirst) {
            cluster = RClusterItem();
            container->Release();
            container = nullptr;
        }
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_GT(CHolder::sLive, 0);
            // The last reference frees what is left; one before it leaves its object alive.
            const int32_t left = held[i].Reset();
            if (i + 1 == held.size())
                EXPECT_EQ(left, 0);
            else
                EXPECT_GT(left, 0);
        }
        EXPECT_EQ(CHolder::sLive, 0);
        cluster = RClusterItem();
        if (!container) container = new CMemoryClusterStore;
    }
}

} // namespace
