// Components in a document file: saved, closed and read back. Their container slots with transforms
// and client data, the component list's names and flag words, the stored use counts with and
// without auto-delete, and the type list answered from unloaded components, with stored items
// too short for a class index or naming a class the document does not know.
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/host_messages.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/lists/var_item_list.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "runtime/application/application.h"
#include "core/strings/str_list.h"
#include "storage/item_addresses/address.h"
#include "storage/item_containers/bento_item_record.h"
#include "storage/container/cm_api.h"
#include "storage/documents/document.h"
#include "storage/tests/document_file_fixture.h"
#include "storage/tests/independent_dump.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace component_store_test {

constexpr uint32_t kStoredClassTag = 0x7E64842; // a component shown in containers
constexpr uint32_t kHostClassTag = 0x7E65842;   // a component that offers containers
constexpr uint32_t kTenantPart = 0xC0000000;
constexpr int32_t kStoredType = 7;
constexpr int32_t kHostType = 9;

// Registers the constructor and the stored form of a component kind.
template <class Kind>
void RegisterStoreKind(TClass* cls) {
    const int32_t maker = RegisterMaker(cls->tag, &Kind::Make);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    gClassList->RegisterClass(cls, 0, sizeof(Kind), &Kind::Stored);
}

class CStoredComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterStoreKind<CStoredComponent>(&sClass); }
    TClass* Class() const override { return &sClass; }
    CStoredComponent(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, 0, index) {}
    CStoredComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    CStr* CreateDefaultName() override {
        return new CStr(("Part " + std::to_string(ComponentIndex())).c_str());
    }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CStoredComponent(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CStoredComponent(item, size);
    }
};
TClass CStoredComponent::sClass(kStoredClassTag, kCMivoComponentClassTag, 1,
                                &CStoredComponent::RegisterClass);

// A host kind: it hands out tenant numbers and keeps a hidden tenant when asked.
class CStoreHost : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterStoreKind<CStoreHost>(&sClass);
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgDeInstallTenant, &DeInstallTenant);
    }
    TClass* Class() const override { return &sClass; }
    CStoreHost(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, kCompFixed, index) {}
    CStoreHost(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    CStr* CreateDefaultName() override { return new CStr(u"Page"); }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CStoreHost(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CStoreHost(item, size);
    }
    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!out) return static_cast<uintptr_t>(kStatusNotHandled);
        out->Set(TAddress(self, 0).Item(), kTenantPart | ++sTenants);
        return 0;
    }
    static uintptr_t DeInstallTenant(CObject* self, TMessage* message) {
        if (TAddress* hidden = host_messages::AddressIn(message, kElemContHiddenTenant))
            hidden->Set(TAddress(self, 0).Item(), kTenantPart | (0x100 + ++sTenants));
        return 0;
    }
    static inline uint32_t sTenants = 0;
};
TClass CStoreHost::sClass(kHostClassTag, kCMivoComponentClassTag, 1, &CStoreHost::RegisterClass);

int32_t StoreTypeOf(uint32_t classTag) {
    return classTag == kStoredClassTag ? kStoredType : classTag == kHostClassTag ? kHostType : 0;
}

// The stored kind's class data: its new components are openable; its icon is a resource of a
// domain of its own (only its address counts here).
constexpr int16_t kStoredIcon = 40;
int sStoredIconDomain = 0;
// The stored kind's class data: its new components are openable.
bool StoreClassData(int32_t type, TComponentClassData* data) {
    if (type != kStoredType) return false;
    data->classTag = kStoredClassTag;
    data->flags = kCompOpenable;
    data->iconNumber = kStoredIcon;
    data->iconDomain = reinterpret_cast<CDomain*>(&sStoredIconDomain);
    return true;
}

// The application's component types while a test runs.
class TStoreTypes {
public:
    TStoreTypes() : before(SetComponentTypeCalls({&StoreTypeOf, &StoreClassData})) {}
    ~TStoreTypes() { SetComponentTypeCalls(before); }

private:
    TComponentTypeCalls before;
};

class ComponentStoreTest : public DocumentFileTest {
protected:
    ComponentStoreTest() : DocumentFileTest("stored.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        CStoreHost::sTenants = 0;
    }
    static CComponentList* List(CMivoDocument* document) {
        return static_cast<CComponentList*>(document->ComponentList());
    }
    static int32_t Make(CMivoDocument* document, uint32_t classTag, uint16_t flags = 0) {
        CComponentList* list = List(document);
        const RClusterItem item =
            list->CreateComponent(document, classTag, flags, nullptr, nullptr, nullptr);
        return list->IndexOfItem(item);
    }
    static std::string Name(CComponentList* list, int32_t index) {
        CStr name;
        return list->GetComponentName(index, &name)->ToUTF8();
    }
    static bool Loaded(CComponentList* list, int32_t index) {
        return list->ComponentItemAt(index).ClusterHead() != nullptr;
    }
    static int32_t UseCount(CComponentList* list, int32_t index) {
        return list->ComponentItemAt(index).Item().Record()->StoredUseCount();
    }
    static cluster_byte_order::Bytes ItemBytes(Sorvex::IItemRecord* record) {
        cluster_byte_order::Bytes b(static_cast<size_t>(record->Size()));
        record->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    static void SetItemBytes(Sorvex::IItemRecord* record, const cluster_byte_order::Bytes& b) {
        record->SetSize(0, 0);
        record->Write(0, b.data(), static_cast<int32_t>(b.size()));
    }

    // A document with a host, a shown component in two of its containers (one with a
    // transform, both with client data), a component without auto-delete and a hidden one;
    // saved and read back. Answers the entries in `entries`: host, shown, kept, hidden.
    CMivoDocument* SavedDocument(std::vector<int32_t>* entries) {
        CMivoDocument* document = NewDocument();
        document->Initialize(nullptr, nullptr);
        CComponentList* list = List(document);
        const int32_t host = Make(document, kHostClassTag);
        const int32_t shown = Make(document, kStoredClassTag);
        const int32_t kept = Make(document, kStoredClassTag);
        const int32_t hidden = Make(document, kStoredClassTag);
        list->SetComponentName(shown, CStr(u"Chart"));
        list->SetComponentFlags2(kept, 0x0002);
        auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(shown));
        const TToken hostToken(list->ComponentObjectAt(host), nullptr);
        CContainers* slots = component->MakeContainers(0);
        slots->InstallInContainer(&hostToken, kContConnected, "abcd", 4);
        slots->InstallInContainer(&hostToken, 0, "xy", 2);
        TContData head;
        head.flags = kContHasTransform | kContConnected;
        head.transform.a = 0x20000;
        head.transform.d = 0x10000;
        head.transform.tx = 0x12345;
        head.transform.ty = -0x30000;
        head.transform.complexity = kMatrixAffine;
        slots->ReplaceAt(1, nullptr, &head, nullptr, 0);
        component->ClusterItem()->ChangeUseCount(true); // as the host's tenant entry holds one
        static_cast<CMivoComponent*>(list->ComponentObjectAt(kept))->SetAutoDelete(false);
        static_cast<CMivoComponent*>(list->ComponentObjectAt(hidden))->ShowHide(false);
        *entries = {host, shown, kept, hidden};
        transform = head.transform;
        Save(document);
        return Reopen();
    }

    // The saved document's list as it was made: names, both flag words, lookups, use counts.
    void ExpectEntries(CComponentList* list, const std::vector<int32_t>& e) {
        const int32_t host = e[0], shown = e[1], kept = e[2], hidden = e[3];
        EXPECT_EQ(Name(list, host), "Page");
        EXPECT_EQ(Name(list, shown), "Chart");
        EXPECT_EQ(Name(list, kept), "Part " + std::to_string(kept));
        EXPECT_EQ(list->ComponentFlags(host), kCompFixed);
        EXPECT_EQ(list->ComponentFlags(shown), kCompAutoDelete);
        EXPECT_EQ(list->ComponentFlags(kept), 0);
        EXPECT_EQ(list->ComponentFlags2(kept), 0x0002);
        EXPECT_EQ(list->ComponentFlags(hidden), kCompAutoDelete | kCompHidden);
        EXPECT_EQ(list->LookupByName(CStr(u"CHART")), shown);
        EXPECT_EQ(list->LookupByName(CStr(Name(list, hidden).c_str())), 0);
        // Stored use counts: the list's item holds one use of each; a component without
        // auto-delete one of its own, and the placed one one for its tenant.
        EXPECT_EQ(UseCount(list, kept), UseCount(list, hidden) + 1);
        EXPECT_EQ(UseCount(list, shown), UseCount(list, hidden) + 1);
    }

    // The shown component's slots as they were made.
    void ExpectSlots(CMivoComponent* component, CComponentList* list, int32_t host) {
        CContainers* slots = component->Containers();
        ASSERT_NE(slots, nullptr);
        ASSERT_EQ(slots->Count(), 2);
        TAddress address;
        TContData head;
        char data[4] = {};
        int32_t size = 0;
        slots->GetAt(1, &address, &head, data, 4, &size);
        EXPECT_EQ(address.Part(), kTenantPart | 1);
        EXPECT_EQ(address.Item(), list->ComponentItemAt(host).Item().Record());
        EXPECT_EQ(head.flags, kContHasTransform | kContConnected);
        EXPECT_EQ(head.transform, transform);
        EXPECT_EQ(size, 4);
        EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
        slots->GetAt(2, &address, &head, data, 4, &size);
        EXPECT_EQ(address.Part(), kTenantPart | 2);
        EXPECT_EQ(head.flags, 0);
        EXPECT_EQ(size, 2);
        EXPECT_EQ(std::memcmp(data, "xy", 2), 0);
        EXPECT_EQ(
            CContainers::ResolveAddr(slots, &static_cast<const TAddress&>(slots->SlotAddress(2))),
            2);
    }

    // The persistent ids of the entries' clusters in the open file.
    static std::vector<uint32_t> ItemIds(CComponentList* list, const std::vector<int32_t>& e) {
        std::vector<uint32_t> ids;
        for (const int32_t index : e)
            ids.push_back(
                static_cast<Sorvex::IBentoItemRecord*>(list->ComponentItemAt(index).Item().Record())
                    ->ItemID());
        return ids;
    }

    // Turns one stored element of a list of the class into the other byte order; false for a
    // list this test does not know.
    static bool TurnElement(uint32_t classTag, uint8_t* p, size_t size) {
        using cluster_byte_order::Reverse;
        if (classTag == kCContainersClassTag) {
            // The item's id stays high byte first; the part, the flag word and the transform
            // turn; the client data are bytes.
            if (size < 10) return true;
            Reverse(p + 4, 4);
            const bool withTransform = (p[8] & kContHasTransform) != 0;
            Reverse(p + 8, 2);
            if (!withTransform || size < 44) return true;
            for (size_t k = 0; k < 8; ++k)
                Reverse(p + 10 + 4 * k, 4);
            Reverse(p + 42, 2);
            return true;
        }
        if (classTag == kCVarItemListClassTag) {
            // The component list's entries: the item's 4-byte id, then the two flag words.
            if (size < 4) return true;
            Reverse(p, 4);
            for (size_t at = 4; at + 2 <= size; at += 2)
                Reverse(p + at, 2);
            return true;
        }
        if (classTag == kCStrListClassTag) {
            for (size_t at = 0; at + 2 <= size; at += 2)
                Reverse(p + at, 2);
            return true;
        }
        if (classTag == kCVarListClassTag) {
            // The values of the document's property dictionary: the value's type, then its
            // data, here a number of 2 or 4 bytes.
            if (size != 6 && size != 8) return false;
            Reverse(p, 4);
            Reverse(p + 4, size - 4);
            return true;
        }
        return false;
    }

    // Makes the closed file one that a machine writing high byte first wrote: every cluster
    // whose lists this test knows is stored again high byte first. Answers the ids of the
    // clusters turned.
    std::vector<uint32_t> TurnFileHighByteFirst() {
        std::vector<uint32_t> turned;
        OpenContainer();
        CMContainer bento = container->BentoContainer();
        CMProperty itemData = container->ItemDataProperty();
        CMType lohi = container->TypeNamed(kClusterLoHiType);
        CMType hilo = container->TypeNamed(kClusterHiLoType);
        for (CMObject o = CMNextObjectHaving(bento, nullptr, itemData); o;
             o = CMNextObjectHaving(bento, o, itemData)) {
            CMValue value = CMUseValue(o, itemData, lohi);
            if (!value) continue;
            cluster_byte_order::Bytes bytes(CMGetValueSize(value));
            CMReadValueData(value, bytes.data(), 0, bytes.size());
            bool known = true, unexpected = false;
            const cluster_byte_order::Bytes hi = cluster_byte_order::ToHiLo(
                bytes, container->DocuClassList(),
                [&](uint32_t classTag, uint8_t* p, size_t size) {
                    known = TurnElement(classTag, p, size) && known;
                },
                &unexpected);
            if (known && !unexpected) {
                CMWriteValueData(value, hi.data(), 0, hi.size());
                CMSetValueType(value, hilo);
                turned.push_back(CMObjectID(o));
            }
            CMReleaseValue(value);
        }
        container->MarkChanged();
        container->Save();
        Close();
        return turned;
    }

    // What the independent reader tools/cfdump sees of each object's item data, by the
    // object's id: "<type name> <use count, or - when none is stored> <data in hexadecimal>".
    std::map<uint32_t, std::string> IndependentDump() {
        const std::string script =
            "import json,sys\n"
            "d=json.load(sys.stdin)\n"
            "for o in d['objects']:\n"
            "  use='-'\n"
            "  data=None\n"
            "  for p in o['properties']:\n"
            "    for v in p['values']:\n"
            "      if p['name']=='Varnholtia:UseCount' and 'useCount' in v: "
            "use=str(v['useCount'])\n"
            "      if p['name']=='Varnholtia:ItemData': data=(v['typeName'],v['data'])\n"
            "  if data: print(o['id'],data[0],use,data[1])\n";
        const std::string out =
            IndependentDumpOf(TestSourcePath("tools/cfdump").c_str(), Path(), script);
        std::map<uint32_t, std::string> objects;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const size_t space = line.find(' ');
            if (space != std::string::npos)
                objects[static_cast<uint32_t>(std::stoul(line.substr(0, space)))] =
                    line.substr(space + 1);
        }
        return objects;
    }

    // The parts of a dump line: type name, use count, data.
    static std::vector<std::string> Fields(const std::string& line) {
        std::istringstream in(line);
        std::vector<std::string> fields(3);
        in >> fields[0] >> fields[1] >> fields[2];
        return fields;
    }

    static std::string Hex(const std::vector<uint8_t>& bytes) {
        std::string hex;
        char two[3];
        for (const uint8_t b : bytes) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return hex;
    }

    TEnglishProgramResources english;
    TSMatrix transform;
};

TEST_F(ComponentStoreTest, ADocumentWrittenHighByteFirstIsReadAndWrittenBackInThisOrder) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    const std::vector<uint32_t> ids = ItemIds(List(document), e);
    const uint32_t root = static_cast<Sorvex::IBentoItemRecord*>(cluster.Item().Record())->ItemID();
    const std::vector<uint32_t> turned = TurnFileHighByteFirst();
    // The components' clusters and the document's, which holds the component list.
    for (const uint32_t id : ids)
        EXPECT_NE(std::find(turned.begin(), turned.end(), id), turned.end()) << id;
    ASSERT_NE(std::find(turned.begin(), turned.end(), root), turned.end());
    const std::map<uint32_t, std::string> before = IndependentDump();
    for (const uint32_t id : ids)
        EXPECT_EQ(Fields(before.at(id))[0], "Varnholtia:Cluster:HiLo") << id;

    for (int pass = 0; pass < 2; ++pass) {
        // Read back, and once more after this machine wrote it again.
        document = Reopen();
        ASSERT_NE(document, nullptr) << pass;
        CComponentList* list = List(document);
        ASSERT_NE(list, nullptr);
        const int32_t host = e[0], shown = e[1], hidden = e[3];
        ExpectEntries(list, e);
        EXPECT_EQ(list->ComponentType(host), kHostType);
        EXPECT_EQ(list->ComponentType(hidden), kStoredType);
        for (const int32_t index : e)
            EXPECT_FALSE(Loaded(list, index)) << index;
        auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(shown));
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->ComponentFlags(), kCompAutoDelete);
        ExpectSlots(component, list, host);
        if (pass == 0) {
            for (const int32_t index : e)
                ASSERT_NE(list->ComponentObjectAt(index), nullptr);
            Save(document);
        }
    }
    // Written again by this machine: low byte first.
    Close();
    const std::map<uint32_t, std::string> after = IndependentDump();
    for (const uint32_t id : ids)
        EXPECT_EQ(Fields(after.at(id))[0], "Varnholtia:Cluster:LoHi") << id;
}

TEST_F(ComponentStoreTest, TheIndependentReaderSeesSlotsFlagsAndUseCounts) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    const std::vector<uint32_t> ids = ItemIds(list, e);
    std::vector<int32_t> uses;
    for (const int32_t index : e)
        uses.push_back(UseCount(list, index));
    Close();
    const std::map<uint32_t, std::string> dump = IndependentDump();
    for (size_t k = 0; k < ids.size(); ++k) {
        const std::vector<std::string> f = Fields(dump.at(ids[k]));
        EXPECT_EQ(f[0], "Varnholtia:Cluster:LoHi") << k;
        // A use count of 1 is the file's default and is not stored.
        EXPECT_EQ(f[1], uses[k] == 1 ? "-" : std::to_string(uses[k])) << k;
    }
    EXPECT_EQ(uses[2], uses[3] + 1) << "without auto-delete, one reference of its own";
    EXPECT_EQ(uses[1], uses[3] + 1) << "placed in a tenant entry";
    // The shown component's first slot after its address: the flag word and the transform
    // low byte first, then its client data.
    std::vector<uint8_t> element = {0x03, 0x00};
    for (const int32_t v : {transform.a, transform.b, transform.u, transform.c, transform.d,
                            transform.v, transform.tx, transform.ty})
        for (int shift = 0; shift < 32; shift += 8)
            element.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    element.push_back(static_cast<uint8_t>(transform.complexity));
    element.push_back(static_cast<uint8_t>(transform.complexity >> 8));
    element.insert(element.end(), {'a', 'b', 'c', 'd'});
    EXPECT_NE(Fields(dump.at(ids[1]))[2].find(Hex(element)), std::string::npos);
    // The second slot: a plain flag word and two bytes.
    EXPECT_NE(Fields(dump.at(ids[1]))[2].find(Hex({0x00, 0x00, 'x', 'y'})), std::string::npos);
}

TEST_F(ComponentStoreTest, SlotsNamesFlagsAndUseCountsComeBack) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    ASSERT_NE(list, nullptr);
    const int32_t host = e[0], shown = e[1], hidden = e[3];
    ExpectEntries(list, e);

    // The types come from the stored items: nothing is read for them.
    for (const int32_t index : e)
        EXPECT_FALSE(Loaded(list, index)) << index;
    EXPECT_EQ(list->ComponentType(host), kHostType);
    EXPECT_EQ(list->ComponentType(shown), kStoredType);
    EXPECT_EQ(list->ComponentType(hidden), kStoredType);
    EXPECT_EQ(list->ComponentType(list->Count() + 5), 0);
    for (const int32_t index : e)
        EXPECT_FALSE(Loaded(list, index)) << index;

    auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(shown));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->ComponentIndex(), shown);
    EXPECT_EQ(component->ComponentFlags(), kCompAutoDelete);
    ExpectSlots(component, list, host);
}

// How many objects of the open file hold a record (an item asked for since it opened).
int32_t RecordsMade(CBentoContainer* container) {
    int32_t n = 0;
    CMContainer bento = container->BentoContainer();
    for (CMObject o = CMNextObjectWithUserData(bento, nullptr); o;
         o = CMNextObjectWithUserData(bento, o))
        ++n;
    return n;
}

TEST_F(ComponentStoreTest, EachEntryMakesItsRecordWhenFirstAskedForAndGivesWhatWasSaved) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    std::vector<uint32_t> ids;
    {
        // The ids of the components' items, as the list made them.
        CMivoDocument* made = SavedDocument(&e);
        ASSERT_NE(made, nullptr);
        ids = ItemIds(List(made), e);
    }
    CMivoDocument* document = Reopen();
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    // Asked for in another order than the list's: the item saved there. The kept and the
    // hidden components are named by their entries alone: nothing made their records before.
    for (const size_t k : {size_t{2}, size_t{0}, size_t{3}, size_t{1}}) {
        const int32_t before = RecordsMade(container);
        RClusterItem item = list->ComponentItemAt(e[k]);
        ASSERT_NE(item.Item().Record(), nullptr) << k;
        EXPECT_EQ(static_cast<Sorvex::IBentoItemRecord*>(item.Item().Record())->ItemID(), ids[k]);
        const int32_t made = RecordsMade(container);
        if (k >= 2) {
            EXPECT_EQ(made, before + 1) << k;
        }
        // Asked again: the same record, and none made.
        EXPECT_EQ(list->ComponentItemAt(e[k]).Item().Record(), item.Item().Record()) << k;
        EXPECT_EQ(RecordsMade(container), made) << k;
    }
    for (size_t k = 0; k < e.size(); ++k)
        EXPECT_EQ(list->IndexOfItem(list->ComponentItemAt(e[k])), e[k]) << k;
    ExpectEntries(list, e);
    auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(e[1]));
    ASSERT_NE(component, nullptr);
    ExpectSlots(component, list, e[0]);
}

// A component's cluster is read where it lies in the file: its item's data are not loaded for
// the read (nor kept loaded afterwards), one loaded before reads the same, and every cluster
// read either way is written back and saved as it was read; each takes its entry's flags.
TEST_F(ComponentStoreTest, EachComponentsClusterIsReadWhereItLiesAndSavedAgainAsItWasRead) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    std::vector<cluster_byte_order::Bytes> read;
    bool someHidden = false;
    for (size_t k = 0; k < e.size(); ++k) {
        RClusterItem item = list->ComponentItemAt(e[k]);
        ASSERT_NE(item.Item().Record(), nullptr) << k;
        auto* record = static_cast<XBentoItemRecord*>(item.Item().Record());
        ASSERT_FALSE(record->IsLoaded()) << k;
        read.push_back(ItemBytes(record));
        const bool preloaded = k == 2; // the kept one: its data in memory before it is read
        if (preloaded) {
            record->LockPtr(false);
            record->UnlockPtr(false);
            ASSERT_TRUE(record->IsLoaded());
        }
        auto* component = static_cast<CMivoComponent*>(list->ComponentObjectAt(e[k]));
        ASSERT_NE(component, nullptr) << k;
        EXPECT_EQ(record->IsLoaded(), preloaded) << k;
        EXPECT_EQ(ItemBytes(record), read[k]) << k;
        // The component takes its entry's flag word as it is read (the hidden one's among them).
        EXPECT_EQ(component->ComponentFlags(), list->ComponentFlags(e[k])) << k;
        someHidden = someHidden || (component->ComponentFlags() & kCompHidden);
    }
    EXPECT_TRUE(someHidden) << "the saved document has a hidden component";
    ExpectEntries(list, e);
    ExpectSlots(static_cast<CMivoComponent*>(list->ComponentObjectAt(e[1])), list, e[0]);
    // Each written again from what was read, and saved: the same bytes, and read back alike.
    for (size_t k = 0; k < e.size(); ++k) {
        RClusterItem item = list->ComponentItemAt(e[k]);
        list->ComponentObjectAt(e[k])->SetClusterDirty();
        gClassList->FlattenCluster(&item);
        EXPECT_EQ(ItemBytes(item.Item().Record()), read[k]) << k;
    }
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    list = List(document);
    for (size_t k = 0; k < e.size(); ++k) {
        ASSERT_NE(list->ComponentObjectAt(e[k]), nullptr) << k;
        EXPECT_EQ(ItemBytes(list->ComponentItemAt(e[k]).Item().Record()), read[k]) << k;
    }
    ExpectEntries(list, e);
    ExpectSlots(static_cast<CMivoComponent*>(list->ComponentObjectAt(e[1])), list, e[0]);
}

TEST_F(ComponentStoreTest, AListWhoseEntriesWereNeverAskedForIsWrittenAsItWasRead) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    ASSERT_NE(SavedDocument(&e), nullptr);
    Close();
    for (const bool someAsked : {false, true}) {
        CMivoDocument* document = Reopen();
        ASSERT_NE(document, nullptr);
        CComponentList* list = List(document);
        const cluster_byte_order::Bytes read = ItemBytes(cluster.Item().Record());
        if (someAsked) {
            ASSERT_NE(list->ComponentItemAt(e[2]).Item().Record(), nullptr);
        }
        // Written again, and saved, with no entry (or one) asked for: the same bytes.
        list->SetClusterDirty();
        gClassList->FlattenCluster(&cluster);
        EXPECT_EQ(ItemBytes(cluster.Item().Record()), read) << someAsked;
        Save(document);
        EXPECT_EQ(ItemBytes(cluster.Item().Record()), read) << someAsked;
        // Read back, the list is as it was made.
        document = Reopen();
        ASSERT_NE(document, nullptr);
        ExpectEntries(List(document), e);
        Close();
    }
}

TEST_F(ComponentStoreTest, AnEntryNamingNoItemFailsTheReadClearlyThoughItsRecordWaits) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    // The kept component's item goes from the file; its entry still names it. The entries'
    // records wait for their first use, but the ids are checked as the list is read.
    const uint32_t gone = static_cast<Sorvex::IBentoItemRecord*>(
                              List(document)->ComponentItemAt(e[2]).Item().Record())
                              ->ItemID();
    OpenContainer();
    CMObject object = CMObjectWithID(container->BentoContainer(), gone);
    ASSERT_NE(object, nullptr);
    CMRemoveObject(object);
    container->MarkChanged();
    container->Save();
    EXPECT_ERROR_STATUS(Reopen(), kStatusBadCluster);
}

TEST_F(ComponentStoreTest, ShortItemsAndUnknownClassIndexesGiveTypeZero) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    // The kept component's item: cut before its class index. The hidden one's: a class index
    // far beyond the document's class dictionary.
    Sorvex::IItemRecord* cut = list->ComponentItemAt(e[2]).Item().Record();
    Sorvex::IItemRecord* unknown = list->ComponentItemAt(e[3]).Item().Record();
    cluster_byte_order::Bytes head = ItemBytes(cut);
    head.resize(8);
    SetItemBytes(cut, head);
    cluster_byte_order::Bytes far = ItemBytes(unknown);
    ASSERT_GE(far.size(), 13u);
    far.resize(8);
    far.insert(far.end(), {0xBF, 0xF0}); // packed: 0x3FF0
    SetItemBytes(unknown, far);
    EXPECT_EQ(list->ComponentType(e[2]), 0);
    EXPECT_EQ(list->ComponentType(e[3]), 0);
    EXPECT_EQ(list->ComponentType(e[1]), kStoredType);
    EXPECT_EQ(list->ComponentClassAt(e[2]), 0u);
    EXPECT_EQ(list->ComponentClassAt(e[3]), 0u);
    // Reading such an item is a clear error, not a crash.
    EXPECT_ERROR_STATUS(list->ComponentObjectAt(e[2]), kStatusBadCluster);
}

// A walk over entries whose unread items lie in two files: each item's class is read through
// the class dictionary of its own file, switching there and back.
TEST_F(ComponentStoreTest, AWalkReadsEachItemsClassThroughItsOwnFilesDictionary) {
    const TStoreTypes types;
    // The other file holds components of the stored kind alone: its dictionary numbers their
    // class as the first file numbers another.
    const std::string otherPath = Path() + ".other";
    {
        CMivoDocument* other = NewDocument();
        other->Initialize(nullptr, nullptr);
        Make(other, kStoredClassTag);
        Save(other);
        Close();
        ASSERT_EQ(std::rename(Path().c_str(), otherPath.c_str()), 0);
    }
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    TempRef<CBentoContainer> otherContainer;
    {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(otherPath).Open(kPermReadWriteExclusive));
        otherContainer.Attach(new CBentoContainer(nullptr, "C#+D"));
        otherContainer->OpenOnStream(stream.Get(), true, false, false);
    }
    RClusterItem otherCluster;
    {
        RItem root;
        otherContainer->RootItem(&root);
        otherCluster = RClusterItem(root);
    }
    auto* otherDocument = static_cast<CMivoDocument*>(*otherCluster);
    ASSERT_TRUE(CObject::IsA(otherDocument, kCMivoDocumentClassTag));
    CComponentList* otherList = List(otherDocument);
    // The other file's component, not read yet, takes the place of the kept one.
    int32_t foreign = 0;
    for (int32_t i = 1; i <= otherList->Count() && !foreign; ++i)
        if (otherList->ComponentClassAt(i) == kStoredClassTag) foreign = i;
    ASSERT_NE(foreign, 0);
    auto* entries = static_cast<CVarItemList*>(list->ValueList());
    auto* otherEntries = static_cast<CVarItemList*>(otherList->ValueList());
    RItem kept, stranger;
    uint8_t keptWords[4] = {}, strangerWords[4] = {};
    uint32_t keptSize = 0, strangerSize = 0;
    entries->GetAt(e[2], &kept, keptWords, sizeof keptWords, &keptSize);
    otherEntries->GetAt(foreign, &stranger, strangerWords, sizeof strangerWords, &strangerSize);
    ASSERT_NE(stranger.Record(), nullptr);
    ASSERT_FALSE(Loaded(otherList, foreign));
    {
        // Read through the first file's dictionary, its class would be another.
        const cluster_byte_order::Bytes bytes = ItemBytes(stranger.Record());
        ASSERT_GT(bytes.size(), 8u);
        void* cursor = const_cast<uint8_t*>(bytes.data() + 8); // the head's class index
        const auto index = static_cast<int32_t>(ReadPackedUInt32(&cursor));
        CDocuClassList* classes = container->DocuClassList();
        ASSERT_TRUE(index > classes->Count() || classes->ClassType(index) != kStoredClassTag);
    }
    entries->ReplaceAt(e[2], stranger.Record(), strangerWords, strangerSize);
    std::vector<Sorvex::IItemRecord*> seen;
    list->Walk(
        kStoredClassTag,
        [](CObject* component, void* data) {
            static_cast<std::vector<Sorvex::IItemRecord*>*>(data)->push_back(
                static_cast<CMivoComponent*>(component)->ClusterItem());
        },
        &seen);
    entries->ReplaceAt(e[2], kept.Record(), keptWords, keptSize); // as it was
    EXPECT_EQ(seen, (std::vector<Sorvex::IItemRecord*>{
                        list->ComponentItemAt(e[1]).Item().Record(), stranger.Record(),
                        list->ComponentItemAt(e[3]).Item().Record()}));
    kept = RItem();
    stranger = RItem();
    otherDocument->AddRef();
    otherDocument->CloseDocument();
    otherDocument->Release();
    otherCluster = RClusterItem();
    otherContainer->Close();
}

// A visit closes the document, held by nobody but its file's cluster: the walk goes on over a
// list that is still there, passes over the entries that can no longer be read, and leaves the
// file free to be opened again.
TEST_F(ComponentStoreTest, AVisitThatClosesTheDocumentEndsTheWalkSafely) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    struct TWalk {
        std::function<void()> close;
        int visits = 0;
    } walk{[this] { Close(); }};
    List(document)->Walk(
        kStoredClassTag,
        [](CObject*, void* data) {
            auto* w = static_cast<TWalk*>(data);
            if (w->visits++ == 0) w->close();
        },
        &walk);
    EXPECT_EQ(walk.visits, 1);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    ExpectEntries(List(document), e);
}

TEST_F(ComponentStoreTest, AListEntryCutShortIsAClearError) {
    const TStoreTypes types;
    std::vector<int32_t> e;
    CMivoDocument* document = SavedDocument(&e);
    ASSERT_NE(document, nullptr);
    CComponentList* list = List(document);
    // The kept component's entry keeps its item and only one byte of its flag words.
    auto* entries = static_cast<CVarItemList*>(list->ValueList());
    RItem record;
    entries->GetAt(e[2], &record, nullptr, 0, nullptr);
    const uint8_t cut = 0;
    entries->ReplaceAt(e[2], record.Record(), &cut, 1);
    record = RItem();
    list->SetClusterDirty();
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    list = List(document);
    EXPECT_ERROR_STATUS(list->ComponentFlags(e[2]), kStatusBadCluster);
    EXPECT_ERROR_STATUS(list->ComponentFlags2(e[2]), kStatusBadCluster);
    // The other entries are sound.
    EXPECT_EQ(list->ComponentFlags(e[1]), kCompAutoDelete);
    EXPECT_EQ(list->LookupByName(CStr(u"Chart")), e[1]);
}

TEST_F(ComponentStoreTest, IconsAndNamesComeFromTheTypesClassData) {
    const TStoreTypes types;
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CComponentList* list = List(document);
    const int32_t part = Make(document, kStoredClassTag);
    const int32_t host = Make(document, kHostClassTag);
    list->SetComponentName(part, CStr(u"Sales"));
    struct Case {
        int32_t index;
        int16_t icon;
        CDomain* domain;
        const char* name;
    };
    const Case cases[] = {
        {part, kStoredIcon + 1, reinterpret_cast<CDomain*>(&sStoredIconDomain), "Sales"},
        {host, 3321, BaseDomain(), "Page"}, // a type without class data
    };
    for (const Case& c : cases) {
        TValue out;
        list->CollectComponentIconAndName(c.index, &out);
        out.ConvertToSingle();
        ASSERT_EQ(out.Type(), kTypeIconTitle) << c.name;
        auto* title = reinterpret_cast<TIconTitle*>(out.payload);
        EXPECT_EQ(title->icon.id, c.icon) << c.name;
        EXPECT_EQ(title->icon.domain, c.domain) << c.name;
        ASSERT_NE(title->name, nullptr);
        EXPECT_EQ(title->name->ToUTF8(), c.name);
        title->name->Release(); // the receiver owns the name
        title->name = nullptr;
    }
    list->CollectComponentIconAndName(part, nullptr); // nothing to fill
}

// A document's clone steps answered by making a new component of the stored kind in it.
class CTearOffWitness : public CDocuBehavior {
public:
    explicit CTearOffWitness(CMivoDocument* document) : document(document) {}
    bool CloneControl(int step, int, TMessage*, bool* result) override {
        steps.push_back(step);
        *result = true;
        return true;
    }
    bool ClonePiece(const TToken*, TToken* result, CObject*, const TValue*,
                    int32_t* index) override {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item =
            list->CreateComponent(document, kStoredClassTag, 0, nullptr, nullptr, nullptr);
        *result = TToken(item.ClusterHead(), nullptr);
        *index = 1;
        return true;
    }
    CMivoDocument* document; // the target
    std::vector<int> steps;
};

TEST_F(ComponentStoreTest, ATornOffCopyKeepsItselfAndTheName) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CComponentList* list = List(document);
    const int32_t original = Make(document, kStoredClassTag);
    list->SetComponentName(original, CStr(u"Sales chart"));
    auto* witness = new CTearOffWitness(document);
    document->AttachBehavior(witness);
    const int32_t count = list->Count();
    static_cast<CMivoComponent*>(list->ComponentObjectAt(original))->TearOff(document, 1);
    EXPECT_EQ(witness->steps, (std::vector<int>{0, 1}));
    ASSERT_EQ(list->Count(), count + 1);
    const int32_t copy = count + 1;
    EXPECT_EQ(Name(list, copy), "Sales chart");
    EXPECT_EQ(list->ComponentFlags(copy), 0) << "no auto-delete";
    EXPECT_EQ(UseCount(list, copy), UseCount(list, original) + 1);
    document->DetachBehavior(witness);
    witness->Release();
}

TEST_F(ComponentStoreTest, TheTypeListFollowsNewAndRemovedEntries) {
    const TStoreTypes types;
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CComponentList* list = List(document);
    const int32_t first = Make(document, kStoredClassTag);
    CList32* typeList = list->TypeList();
    ASSERT_NE(typeList, nullptr);
    EXPECT_EQ(typeList->Count(), list->Count());
    EXPECT_EQ(list->ComponentType(first), kStoredType);
    const int32_t host = Make(document, kHostClassTag);
    EXPECT_EQ(list->TypeList(), typeList) << "made once";
    EXPECT_EQ(typeList->Count(), list->Count());
    EXPECT_EQ(list->ComponentType(host), kHostType);
    list->RemoveComponent(first);
    EXPECT_EQ(list->ComponentType(first), 0);
    // Made by its type number or its class, a component of a registered type gets the flags
    // of the type's class data; a number without entry names no component class.
    const TValue byNumber(kTypeComponentTypeNumber, static_cast<uintptr_t>(kStoredType));
    const TValue byClass(kTypeTag, static_cast<uintptr_t>(kStoredClassTag));
    const TValue byHost(kTypeTag, static_cast<uintptr_t>(kHostClassTag));
    for (const TValue* kind : {&byNumber, &byClass}) {
        const int32_t made =
            list->IndexOfItem(list->CreateComponent(document, *kind, 0, nullptr, nullptr, nullptr));
        EXPECT_EQ(list->ComponentFlags(made), kCompOpenable | kCompAutoDelete);
        EXPECT_EQ(list->ComponentType(made), kStoredType);
    }
    const int32_t madeHost =
        list->IndexOfItem(list->CreateComponent(document, byHost, 0, nullptr, nullptr, nullptr));
    EXPECT_EQ(list->ComponentFlags(madeHost), kCompFixed) << "no class data: its own flags";
    const TValue unknown(kTypeComponentTypeNumber, static_cast<uintptr_t>(kStoredType + 1));
    EXPECT_ERROR_STATUS(list->CreateComponent(document, unknown, 0, nullptr, nullptr, nullptr),
                        kStatusNotAComponentClass);
}

// An application whose preferences order subsets of components.
class CSortingApp : public CApplication {
public:
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        for (const auto& [tag, on] : preferences) {
            if (tag != property) continue;
            *into = TValue(kTypeBoolean, on ? 1u : 0u);
            return 0;
        }
        return kStatusNotHandled;
    }
    std::vector<std::pair<uint32_t, bool>> preferences;
};

TEST_F(ComponentStoreTest, SubsetsSortByNameOrTypeAndReverseByPreference) {
    const TStoreTypes types;
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CComponentList* list = List(document);
    // Two hosts (type 9) and two stored components (type 7), named across the kinds.
    struct Made {
        uint32_t classTag;
        const char16_t* name;
    };
    for (const Made& m : {Made{kHostClassTag, u"b-host"}, Made{kStoredClassTag, u"c-part"},
                          Made{kHostClassTag, u"d-host"}, Made{kStoredClassTag, u"a-part"}}) {
        const int32_t index = Make(document, m.classTag);
        list->SetComponentName(index, CStr(m.name));
        // Fixed ones would sort first: only the kinds and names decide here.
        list->SetComponentFlags(index, 0);
    }
    auto* app = new CSortingApp;
    struct Case {
        bool byType, primaryReversed, secondaryReversed;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {false, false, false, {"a-part", "b-host", "c-part", "d-host"}},
        {false, true, false, {"d-host", "c-part", "b-host", "a-part"}},
        {true, false, false, {"a-part", "c-part", "b-host", "d-host"}},
        {true, true, false, {"b-host", "d-host", "a-part", "c-part"}},
        {true, false, true, {"c-part", "a-part", "d-host", "b-host"}},
        {true, true, true, {"d-host", "b-host", "c-part", "a-part"}},
    };
    for (const Case& c : cases) {
        app->preferences = {{0x145025A, c.byType},
                            {0x145024A, c.primaryReversed},
                            {0x145026A, c.secondaryReversed}};
        CIndList* subset = list->CreateSubset(document, 0, 0);
        std::vector<std::string> order;
        for (int32_t i = 1; i <= subset->Count(); ++i) {
            const std::string name = Name(list, subset->At(i));
            if (!name.empty()) order.push_back(name); // the document's own lists carry none
        }
        subset->Release();
        EXPECT_EQ(order, c.order) << c.byType << c.primaryReversed << c.secondaryReversed;
    }
    app->Release();
}

} // namespace component_store_test
