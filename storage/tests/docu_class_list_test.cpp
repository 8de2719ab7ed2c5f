// The class dictionary's stored form (the use-counted list's stream form), its reading in
// either byte order and from old entries, and fallback classes: asked of the object when its
// class enters the dictionary, used when the class is missing, and reported by name.
#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/streams/item_stream.h"
#include "core/kernel/object.h"
#include "core/strings/str.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "storage/item_containers/cluster_container.h"
#include "storage/tests/item_containers/bento_crash_driver.h"
#include "storage/tests/cluster_store_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPlainFamily = 0xF2040;
constexpr uint32_t kFancyFamily = 0xF2041;
constexpr uint32_t kClassListClusterType = 0x64696374;

bool gFancyRegistered = true;
int gReplacedOffers = 0;
uint32_t gReplacedTag = 0;
std::string gReplacedName;

class CPlain : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPlain), &Make);
        gClassList->AddField(c, MakeId(kPlainFamily, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CPlain, number));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CPlain(item, size);
    }
    CPlain(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}
    explicit CPlain(const CObject* parent) : CObject(parent) {}
    void FlattenExtra(int16_t phase, void* block) override {
        CObject::FlattenExtra(phase, block);
        if (phase != kFlattenReplaced) return;
        auto* r = static_cast<TReplacedClass*>(block);
        ++gReplacedOffers;
        gReplacedTag = r->missingTag;
        gReplacedName = r->className ? r->className->ToUTF8() : "";
    }
    int32_t number = 0;
};
TClass CPlain::sClass(ClassId(kPlainFamily), kCObjectClassTag, 1, &CPlain::RegisterClass);

// A class that a later program lacks; it names CPlain as the class to read it as.
class CFancy : public CPlain {
public:
    static TClass sClass;
    static void RegisterClass() {
        if (!gFancyRegistered) return;
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CFancy), &Make);
        gClassList->AddField(c, MakeId(kFancyFamily, 1, TIdKind::kField), kTypeInt32, 0,
                             VL_FIELD_OFFSET(CFancy, extra));
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CFancy(item, size);
    }
    CFancy(const RItem& item, TClassInstanceSize size) : CPlain(item, size) {}
    explicit CFancy(const CObject* parent) : CPlain(parent) {}
    void FlattenExtra(int16_t phase, void* block) override {
        CPlain::FlattenExtra(phase, block);
        if (phase != kFlattenAskFallback) return;
        auto* request = static_cast<TFallbackRequest*>(block);
        request->fallbackTag = CPlain::sClass.tag;
        request->className = new CStr("Fancy");
    }
    int32_t extra = 0;
};
TClass CFancy::sClass(ClassId(kFancyFamily), ClassId(kPlainFamily), 1, &CFancy::RegisterClass);

void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

Bytes StreamBytes(TItemStream* s) {
    s->Flush();
    RItem item;
    s->BufferItem(&item);
    Bytes b(static_cast<size_t>(item.Size()));
    if (!b.empty()) item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
    return b;
}

Bytes DictBytes(CDocuClassList* dict) {
    auto* s = new TItemStream;
    dict->WriteDict(*s);
    Bytes b = StreamBytes(s);
    s->Release();
    return b;
}

// Loads the bytes into a new dictionary (high byte first when `hiLo`).
CDocuClassList* Load(const Bytes& b, bool hiLo, CStr** names = nullptr) {
    RItem item;
    item.New(nullptr, 0, 0);
    if (!b.empty()) item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
    auto* s = new TItemStream(&item);
    s->SetSex(hiLo);
    auto* dict = new CDocuClassList;
    try {
        dict->LoadDict(*s, names);
    } catch (...) {
        s->Release();
        dict->Release();
        throw;
    }
    s->Release();
    return dict;
}

// The stream form of a dictionary with the given entries (use count 1 each).
Bytes DictForm(const std::vector<Bytes>& entries, bool hiLo) {
    auto put32 = [&](Bytes& b, uint32_t v) {
        if (hiLo) v = __builtin_bswap32(v);
        Put32(b, v);
    };
    Bytes b;
    b.push_back(static_cast<uint8_t>(entries.size())); // packed count
    put32(b, 0);                                       // data type
    b.push_back(0);                                    // no freed slots
    uint32_t offset = 0;
    for (const Bytes& e : entries) {
        put32(b, offset);
        offset += 4 + static_cast<uint32_t>(e.size());
    }
    put32(b, offset);
    for (const Bytes& e : entries) {
        put32(b, 1);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

// An entry: header length, flags, tag, version, base, fallback (when the header has room),
// then field records {tag, type, kind, count, size}.
Bytes Entry(int16_t header, uint16_t flags, uint32_t tag, int16_t version, int16_t base,
            uint32_t fallback, const std::vector<std::array<uint32_t, 5>>& fields, bool hiLo) {
    Bytes b;
    auto put16 = [&](uint16_t v) { Put16(b, hiLo ? __builtin_bswap16(v) : v); };
    auto put32 = [&](uint32_t v) { Put32(b, hiLo ? __builtin_bswap32(v) : v); };
    put16(static_cast<uint16_t>(header));
    put16(flags);
    put32(0);
    put32(tag);
    put16(static_cast<uint16_t>(version));
    put16(static_cast<uint16_t>(base));
    if (header >= 20) put32(fallback);
    for (const auto& f : fields) {
        put32(f[0]);
        put32(f[1]);
        b.push_back(static_cast<uint8_t>(f[2]));
        b.push_back(static_cast<uint8_t>(f[3]));
        put16(static_cast<uint16_t>(f[4]));
    }
    return b;
}

class DocuClassListTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        CClassList::ShutDown();
        gFancyRegistered = true;
    }
    void Start() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
};

const std::array<uint32_t, 5> kPlainField = {MakeId(kPlainFamily, 1, TIdKind::kField), kTypeInt32,
                                             kFieldPlain, 0, 4};
const std::array<uint32_t, 5> kObjectField = {kFieldObjectFlags, kTypeUInt16, kFieldPlain, 0, 2};

TEST_F(DocuClassListTest, StoredFormIsTheUseCountedListsStreamForm) {
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kClassListClusterType, 1);
    auto* head = new CPlain(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    gClassList->FlattenCluster(&cluster);
    // The class of the object (asked for a fallback: none), then its base.
    const Bytes expected =
        DictForm({Entry(20, kEntryAsked, CPlain::sClass.tag, 1, 2, 0, {kPlainField}, false),
                  Entry(20, 0, kCObjectClassTag, 1, 0, 0, {kObjectField}, false)},
                 false);
    EXPECT_EQ(DictBytes(container->DocuClassList()), expected);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

TEST_F(DocuClassListTest, ReadsEitherByteOrderAndWidensOldEntries) {
    for (const bool hiLo : {false, true}) {
        for (const int16_t header : {int16_t{16}, int16_t{20}}) {
            const Bytes b =
                DictForm({Entry(header, 0, CPlain::sClass.tag, 1, 2, 0, {kPlainField}, hiLo),
                          Entry(header, 0, kCObjectClassTag, 1, 0, 0, {kObjectField}, hiLo)},
                         hiLo);
            CDocuClassList* dict = Load(b, hiLo);
            TDocuClassEntry e;
            ASSERT_TRUE(dict->Entry(1, &e)) << hiLo << header;
            EXPECT_EQ(e.tag, CPlain::sClass.tag);
            EXPECT_EQ(e.baseIndex, 2);
            EXPECT_EQ(e.fallbackTag, 0u);
            ASSERT_EQ(e.fields.size(), 1u);
            EXPECT_EQ(e.fields[0].tag, kPlainField[0]);
            EXPECT_EQ(e.fields[0].size, 4);
            EXPECT_EQ(dict->ClassState(1), 0);
            EXPECT_EQ(dict->UseCountAt(1), 1);
            EXPECT_EQ(dict->StoredBytes(1), 6);
            // Written again: the program's byte order, headers of 20 bytes.
            const Bytes again = DictBytes(dict);
            EXPECT_EQ(again,
                      DictForm({Entry(20, 0, CPlain::sClass.tag, 1, 2, 0, {kPlainField}, false),
                                Entry(20, 0, kCObjectClassTag, 1, 0, 0, {kObjectField}, false)},
                               false));
            dict->Release();
        }
    }
}

TEST_F(DocuClassListTest, DamagedFormsAreRefused) {
    const Bytes good = DictForm({Entry(20, 0, CPlain::sClass.tag, 1, 2, 0, {kPlainField}, false),
                                 Entry(20, 0, kCObjectClassTag, 1, 0, 0, {kObjectField}, false)},
                                false);
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    };
    const size_t first = 1 + 4 + 1 + 12 + 4; // the first entry, after its use count
    const std::vector<Case> cases = {
        {"count beyond the offsets", 0, 0x70},
        {"offset beyond the bytes", 1 + 4 + 1 + 4, 0x7F},
        {"header longer than the entry", first, 0x7F},
        {"header between old and current", first, 18},
        {"base entry beyond the list", first + 14, 9},
        {"fields not whole records", first, 21},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        bad[c.at] = c.value;
        bool refused = false;
        try {
            Load(bad, false)->Release();
        } catch (CException* e) {
            refused = true;
            e->Release();
        }
        EXPECT_TRUE(refused) << c.what;
    }
    const Bytes cut(good.begin(), good.end() - 3);
    EXPECT_THROW(
        try { Load(cut, false)->Release(); } catch (CException* e) {
            e->Release();
            throw 1;
        },
        int);
}

TEST_F(DocuClassListTest, StoredSizesBeyondAnyRawPartAreCappedNotWrapped) {
    // 300 fields of 255 elements of 32767 bytes: more than 2^31 bytes in all.
    std::vector<std::array<uint32_t, 5>> fields;
    for (uint32_t k = 0; k < 300; ++k)
        fields.push_back(
            {MakeId(kPlainFamily, 10 + k, TIdKind::kField), kTypeInt32, kFieldPlain, 255, 0x7FFF});
    CDocuClassList* dict =
        Load(DictForm({Entry(20, 0, 0xF2051, 1, 0, 0, fields, false)}, false), false);
    EXPECT_EQ(dict->StoredBytes(1), std::numeric_limits<int32_t>::max());
    dict->Release();
}

TEST_F(DocuClassListTest, MissingClassIsReadAsItsFallbackAndNeverWrittenBack) {
    // Written by a program that has CFancy.
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kClassListClusterType, 1);
    auto* head = new CFancy(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    head->number = 12;
    head->extra = 34;
    gClassList->FlattenCluster(&cluster);
    TDocuClassEntry e;
    ASSERT_TRUE(container->DocuClassList()->Entry(head->DocuClassIndex(), &e));
    EXPECT_EQ(e.fallbackTag, CPlain::sClass.tag);
    EXPECT_EQ(e.name, u"Fancy");
    EXPECT_TRUE(e.flags & kEntryAsked);
    const Bytes dict = DictBytes(container->DocuClassList());
    Bytes value(static_cast<size_t>(cluster.Item().Size()));
    cluster.Item().Record()->Read(0, value.data(), static_cast<int32_t>(value.size()));
    cluster = RClusterItem();
    CloseClusterStore(container);

    // Read by one that lacks it.
    CClassList::ShutDown();
    gFancyRegistered = false;
    Start();
    container = NewClusterStore();
    CStr* names = nullptr;
    {
        RItem item;
        item.New(nullptr, 0, 0);
        item.Record()->Write(0, dict.data(), static_cast<int32_t>(dict.size()));
        auto* s = new TItemStream(&item);
        container->DocuClassList()->LoadDict(*s, &names);
        s->Release();
    }
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->ToUTF8(), "Fancy");
    names->Release();
    EXPECT_TRUE(container->DocuClassList()->NamedClassesMissing());
    RItem item(container->MakeClusterItem(0, 1));
    item.Record()->Write(0, value.data(), static_cast<int32_t>(value.size()));
    cluster = RClusterItem(item);
    gReplacedOffers = 0;
    CObject* read = *cluster;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Class(), &CPlain::sClass);
    EXPECT_EQ(static_cast<CPlain*>(read)->number, 12);
    EXPECT_EQ(gReplacedOffers, 1);
    EXPECT_EQ(gReplacedTag, ClassId(kFancyFamily));
    EXPECT_EQ(gReplacedName, "Fancy");
    EXPECT_TRUE(cluster.ClusterExtension()->state & kClusterNoWriteBack);
    EXPECT_FALSE(read->Flags() & kObjClusterDirty);
    // Unloading does not write it back, even when changed.
    read->SetClusterDirty();
    cluster.UnloadCluster();
    Bytes after(static_cast<size_t>(cluster.Item().Size()));
    cluster.Item().Record()->Read(0, after.data(), static_cast<int32_t>(after.size()));
    EXPECT_EQ(after, value);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

// A build may give a class a new field without raising its version. A document that an earlier
// build wrote names the class at that version with the fields it had then: its objects are read
// by tag, and saved again under an entry of the fields they have now, which reads back.
TEST_F(DocuClassListTest, AFieldAddedAtTheSameVersionIsReadByTagAndSavedUnderANewEntry) {
    // Written by a build whose CPlain had no fields of its own.
    const int32_t c = gClassList->RegisterClass(&CPlain::sClass, 0, sizeof(CPlain), &CPlain::Make);
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kClassListClusterType, 1);
    auto* head = new CPlain(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    gClassList->FlattenCluster(&cluster);
    auto valueOf = [](RClusterItem& held) {
        Bytes b(static_cast<size_t>(held.Item().Size()));
        held.Item().Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    };
    Bytes dict = DictBytes(container->DocuClassList());
    Bytes value = valueOf(cluster);
    cluster = RClusterItem();
    CloseClusterStore(container);

    // Read, changed and saved by the build that has the field, then read back.
    gClassList->AddField(c, kPlainField[0], kTypeInt32, 0, VL_FIELD_OFFSET(CPlain, number));
    for (int32_t number : {0, 7}) {
        container = NewClusterStore();
        RItem item;
        item.New(nullptr, 0, 0);
        item.Record()->Write(0, dict.data(), static_cast<int32_t>(dict.size()));
        auto* s = new TItemStream(&item);
        container->DocuClassList()->LoadDict(*s);
        s->Release();
        RItem stored(container->MakeClusterItem(0, 1));
        stored.Record()->Write(0, value.data(), static_cast<int32_t>(value.size()));
        cluster = RClusterItem(stored);
        auto* read = static_cast<CPlain*>(*cluster);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->number, number);
        if (number == 0) {
            CDocuClassList* classes = container->DocuClassList();
            for (int32_t i = 1; i <= classes->Count(); ++i) {
                if (classes->ClassType(i) == CPlain::sClass.tag) {
                    EXPECT_EQ(classes->ClassState(i), 1) << "the stored layout differs";
                }
            }
            read->number = 7;
            read->SetClusterDirty();
            EXPECT_EQ(ErrorStatusOf([&] { gClassList->FlattenCluster(&cluster); }), 0);
            dict = DictBytes(container->DocuClassList());
            value = valueOf(cluster);
        }
        cluster = RClusterItem();
        CloseClusterStore(container);
    }
}

// A read keeps what it works out from the dictionary and the registered classes (how each
// entry's raw part is read) for the next read: it must follow every change of either.
TEST_F(DocuClassListTest, ReadsFollowEveryChangeOfTheDictionaryAndTheRegisteredClasses) {
    auto* container = NewClusterStore();
    CObject* placeholder = nullptr;
    RClusterItem cluster(container, &placeholder, kClassListClusterType, 1);
    auto* head = new CPlain(placeholder);
    cluster.SetClusterHead(head, &placeholder);
    head->Release();
    head->number = 12;
    gClassList->FlattenCluster(&cluster);
    const Bytes dict = DictBytes(container->DocuClassList());
    auto readNumber = [&] {
        cluster.DisposeClusterObjects();
        return static_cast<CPlain*>(*cluster)->number;
    };
    auto loadDict = [&](const Bytes& b) {
        cluster.DisposeClusterObjects();
        RItem item;
        item.New(nullptr, 0, 0);
        item.Record()->Write(0, b.data(), static_cast<int32_t>(b.size()));
        auto* s = new TItemStream(&item);
        container->DocuClassList()->LoadDict(*s);
        s->Release();
    };
    EXPECT_EQ(readNumber(), 12);
    EXPECT_EQ(readNumber(), 12);
    // The class registered again without its field: the stored number is passed over, then
    // read again once the field is back.
    const int32_t c = gClassList->RegisterClass(&CPlain::sClass, 0, sizeof(CPlain), &CPlain::Make);
    EXPECT_EQ(readNumber(), 0);
    gClassList->AddField(c, kPlainField[0], kTypeInt32, 0, VL_FIELD_OFFSET(CPlain, number));
    EXPECT_EQ(readNumber(), 12);
    // A dictionary whose entry stores a field of another tag in the same bytes, then the
    // dictionary as written.
    const std::array<uint32_t, 5> otherField = {MakeId(kPlainFamily, 2, TIdKind::kField),
                                                kTypeInt32, kFieldPlain, 0, 4};
    loadDict(DictForm({Entry(20, kEntryAsked, CPlain::sClass.tag, 1, 2, 0, {otherField}, false),
                       Entry(20, 0, kCObjectClassTag, 1, 0, 0, {kObjectField}, false)},
                      false));
    EXPECT_EQ(readNumber(), 0);
    loadDict(dict);
    EXPECT_EQ(readNumber(), 12);
    cluster = RClusterItem();
    CloseClusterStore(container);
}

// A walk asks the class of every component's head, the same entry again and again: each answer
// is the entry's as it stands, after the dictionary was loaded anew in place, an entry's last
// use went, or an index beyond the entries was asked between.
TEST_F(DocuClassListTest, TheClassOfAnEntryFollowsEveryChangeOfTheDictionary) {
    TStruct* plain = &CPlain::sClass;
    TStruct* fancy = &CFancy::sClass;
    auto* other = new CDocuClassList;
    const int32_t otherFancy = other->MakeDocuClassIndex(fancy, nullptr);
    other->MakeDocuClassIndex(plain, nullptr);
    const Bytes stored = DictBytes(other);
    other->Release();

    auto* dict = new CDocuClassList;
    const int32_t first = dict->MakeDocuClassIndex(plain, nullptr);
    const int32_t second = dict->MakeDocuClassIndex(fancy, nullptr);
    ASSERT_EQ(first, otherFancy); // the stored dictionary names another class at this index
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(dict->ClassType(first), plain->tag);
        EXPECT_EQ(dict->ClassType(0), 0u);
        EXPECT_EQ(dict->ClassType(dict->Count() + 1), 0u);
        EXPECT_EQ(dict->ClassType(first), plain->tag);
        EXPECT_EQ(dict->ClassType(second), fancy->tag);
    }

    EXPECT_EQ(dict->ClassType(first), plain->tag);
    RItem item;
    item.New(nullptr, 0, 0);
    item.Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
    auto* s = new TItemStream(&item);
    dict->LoadDict(*s);
    s->Release();
    EXPECT_EQ(dict->ClassType(first), fancy->tag);

    // The last entry's uses given back one by one, its class asked after each: it names none
    // once they are gone.
    const int32_t count = dict->Count();
    const uint32_t last = dict->ClassType(count);
    EXPECT_NE(last, 0u);
    int uses = 0;
    for (; uses < 4 && dict->ClassType(count) == last; ++uses)
        dict->DeleteAt(count);
    EXPECT_LT(uses, 4);
    EXPECT_EQ(dict->ClassType(count), 0u);
    EXPECT_EQ(dict->ClassType(first), fancy->tag);
    dict->Release();
}

// A class looked up again after a stored dictionary was loaded in place of the one it was
// found in: the entry it was last given now holds another class (with as many entries in
// all), and the walk over the new entries must find the class's own, or its objects would be
// written under another class's layout.
TEST_F(DocuClassListTest, WritesFollowADictionaryLoadedInPlaceOfTheOneLookedUpIn) {
    TStruct* plain = &CPlain::sClass;
    TStruct* fancy = &CFancy::sClass;
    auto* other = new CDocuClassList;
    other->MakeDocuClassIndex(fancy, nullptr);
    other->MakeDocuClassIndex(plain, nullptr);
    const Bytes stored = DictBytes(other);
    auto* dict = new CDocuClassList;
    const int32_t first = dict->MakeDocuClassIndex(plain, nullptr);
    dict->MakeDocuClassIndex(fancy, nullptr);
    ASSERT_EQ(dict->MakeDocuClassIndex(plain, nullptr), first);
    ASSERT_EQ(dict->Count(), other->Count());
    ASSERT_NE(other->Descriptor(first), plain);

    RItem item;
    item.New(nullptr, 0, 0);
    item.Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
    auto* s = new TItemStream(&item);
    dict->LoadDict(*s);
    s->Release();
    ASSERT_EQ(dict->Count(), other->Count());
    const int32_t again = dict->MakeDocuClassIndex(plain, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(dict->Descriptor(again), plain);
    EXPECT_EQ(dict->ClassType(again), plain->tag);
    other->Release();
    dict->Release();
}

// A document file whose class list a save writes only when it changed.
class SavedClassListTest : public DocuClassListTest {
protected:
    std::string Path() const { return folder.path + "/doc.vtst"; }
    CBentoContainer* Open(bool fresh) {
        const TFilePath spec(Path());
        TempRef<TStream> stream(fresh ? spec.Create(kPermReadWriteExclusive)
                                      : spec.Open(kPermReadWriteExclusive));
        auto* c = new CBentoContainer(nullptr, "VTst");
        if (fresh)
            c->OpenNew(stream.Get());
        else
            c->OpenOnStream(stream.Get(), true, false, false);
        return c;
    }
    static void Done(CBentoContainer* c) {
        c->Close();
        c->Release();
    }
    // A new cluster of the container with a head of class T holding `number`; answers its
    // item's identifier.
    template <class T>
    static uint32_t AddCluster(CBentoContainer* c, int32_t number) {
        CObject* placeholder = nullptr;
        RClusterItem cluster(c, &placeholder, kClassListClusterType, 1);
        auto* head = new T(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        head->number = number;
        gClassList->FlattenCluster(&cluster);
        return static_cast<XBentoItemRecord*>(cluster.Item().Record())->ItemID();
    }
    // The head of the stored cluster.
    static CObject* HeadOf(CBentoContainer* c, uint32_t id, RClusterItem* cluster) {
        *cluster = RClusterItem(RItem(c->ItemForReference(BentoCrash::StoredRef(id))));
        return **cluster;
    }
    uintmax_t FileSize() const { return std::filesystem::file_size(Path()); }

    TestChild::TTempFolder folder;
};

TEST_F(SavedClassListTest, ASaveWritesTheListOnlyWhenItChangedAndAClassNewToTheDocumentReadsBack) {
    CBentoContainer* c = Open(true);
    const uint32_t plainId = AddCluster<CPlain>(c, 7);
    c->Save();
    const Bytes first = DictBytes(c->DocuClassList());
    Done(c);

    // Opened, read and saved with nothing made: the list is as it was, and the save adds no
    // bytes for it.
    c = Open(false);
    {
        RClusterItem cluster;
        CObject* head = HeadOf(c, plainId, &cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(static_cast<CPlain*>(head)->number, 7);
    }
    EXPECT_EQ(DictBytes(c->DocuClassList()), first);
    const uintmax_t before = FileSize();
    c->Save();
    EXPECT_EQ(FileSize(), before);
    // A class new to the document: its entries join the list, which the save writes.
    const uint32_t fancyId = AddCluster<CFancy>(c, 9);
    const Bytes second = DictBytes(c->DocuClassList());
    ASSERT_NE(second, first);
    c->Save();
    Done(c);

    c = Open(false);
    EXPECT_EQ(DictBytes(c->DocuClassList()), second);
    {
        RClusterItem cluster;
        CObject* head = HeadOf(c, fancyId, &cluster);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->Class(), &CFancy::sClass);
        EXPECT_EQ(static_cast<CFancy*>(head)->number, 9);
        RClusterItem plain;
        head = HeadOf(c, plainId, &plain);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->Class(), &CPlain::sClass);
    }
    Done(c);
}

// A list that differs from the stored one only in memory (read in place of it, as from an older
// form that the read widens) is written, though no class was used since.
TEST_F(SavedClassListTest, AListReadInPlaceOfTheStoredOneIsWritten) {
    CBentoContainer* c = Open(true);
    AddCluster<CPlain>(c, 7);
    c->Save();
    const Bytes stored = DictBytes(c->DocuClassList());
    Done(c);

    // The same classes in the old entry form (no fallback tag), and one class more.
    const std::array<uint32_t, 5> fancyField = {MakeId(kFancyFamily, 1, TIdKind::kField),
                                                kTypeInt32, kFieldPlain, 0, 4};
    const Bytes old =
        DictForm({Entry(16, kEntryAsked, CPlain::sClass.tag, 1, 2, 0, {kPlainField}, false),
                  Entry(16, 0, kCObjectClassTag, 1, 0, 0, {kObjectField}, false),
                  Entry(16, 0, CFancy::sClass.tag, 1, 1, 0, {fancyField}, false)},
                 false);
    c = Open(false);
    {
        RItem item;
        item.New(nullptr, 0, 0);
        item.Record()->Write(0, old.data(), static_cast<int32_t>(old.size()));
        auto* s = new TItemStream(&item);
        c->DocuClassList()->LoadDict(*s);
        s->Release();
    }
    const Bytes widened = DictBytes(c->DocuClassList());
    ASSERT_NE(widened, old);
    ASSERT_NE(widened, stored);
    c->Save();
    Done(c);
    c = Open(false);
    EXPECT_EQ(DictBytes(c->DocuClassList()), widened);
    Done(c);
    // Loaded in place and saved again with the stored form: written back as it was.
    c = Open(false);
    {
        RItem item;
        item.New(nullptr, 0, 0);
        item.Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        auto* s = new TItemStream(&item);
        c->DocuClassList()->LoadDict(*s);
        s->Release();
    }
    c->Save();
    Done(c);
    c = Open(false);
    EXPECT_EQ(DictBytes(c->DocuClassList()), stored);
    Done(c);
}

} // namespace

namespace {

class OldClusterTest : public DocuClassListTest {
protected:
    void SetUp() override {
        DocuClassListTest::SetUp();
        container = NewClusterStore();
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kClassListClusterType, 1);
        auto* head = new CPlain(placeholder);
        cluster.SetClusterHead(head, &placeholder);
        head->Release();
        gClassList->FlattenCluster(&cluster); // enters CPlain as entry 1
        cluster.DisposeClusterObjects();
    }
    void TearDown() override {
        cluster = RClusterItem();
        CloseClusterStore(container);
        DocuClassListTest::TearDown();
    }
    // Header of the old form (version 0), then the records.
    void SetValue(const Bytes& records) {
        Bytes b;
        Put32(b, kClassListClusterType);
        Put16(b, 0);
        Put16(b, 3);
        b.insert(b.end(), records.begin(), records.end());
        Sorvex::IItemRecord* r = cluster.Item().Record();
        r->SetSize(0, 0);
        r->Write(0, b.data(), static_cast<int32_t>(b.size()));
    }
    // One old record of CPlain: class 1, raw length 6 (flags, number), then its chunks.
    static Bytes Record(int32_t number, const Bytes& chunks) {
        Bytes b = {0x01, 0x06};
        Put16(b, kObjInCluster);
        Put32(b, static_cast<uint32_t>(number));
        b.insert(b.end(), chunks.begin(), chunks.end());
        return b;
    }
    int32_t ReadError() {
        int32_t code = 0;
        try {
            *cluster;
        } catch (CException* e) {
            code = e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                    : -1;
            e->Release();
        }
        EXPECT_EQ(cluster.ClusterHead(), nullptr);
        return code;
    }

    CClusterContainer* container = nullptr;
    RClusterItem cluster;
};

TEST_F(OldClusterTest, OldFormIsReadAndMarkedForWritingInTheCurrentForm) {
    // Unknown chunks of the object are skipped up to their end byte.
    SetValue(Record(77, {0x02, 0xAA, 0xBB, 0x00, 0xFF}));
    CObject* head = *cluster;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(static_cast<CPlain*>(head)->number, 77);
    EXPECT_EQ(cluster.ClusterVersion(), 1);
    EXPECT_TRUE(head->Flags() & kObjClusterDirty);
    SaveClusterStore(container); // writes the changed cluster
    EXPECT_FALSE(head->Flags() & kObjClusterDirty);
    // Now in the current form: version 1, format 3.
    Bytes b(8);
    cluster.Item().Record()->Read(0, b.data(), 8);
    EXPECT_EQ(b, (Bytes{0x74, 0x63, 0x69, 0x64, 0x01, 0x00, 0x03, 0x00}));
    cluster.DisposeClusterObjects();
    head = *cluster;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(static_cast<CPlain*>(head)->number, 77);
    EXPECT_FALSE(head->Flags() & kObjClusterDirty);
}

TEST_F(OldClusterTest, DamagedOldFormsFail) {
    SetValue(Record(1, {0x02, 0xAA})); // chunks without their end
    EXPECT_NE(ReadError(), 0);
    SetValue(Record(1, {0x05, 0xAA, 0xFF})); // a chunk longer than the value
    EXPECT_NE(ReadError(), 0);
    Bytes unknown = Record(1, {0xFF});
    unknown[0] = 0x09; // no such class entry
    SetValue(unknown);
    EXPECT_NE(ReadError(), 0);
}

} // namespace
