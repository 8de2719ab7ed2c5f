#include "components/component_list/component_list.h"

#include "components/component_list/inventory_list.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/color_list.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/ruler_desc.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list32.h"
#include "core/numeric/compare_bits.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

TClass CComponentList::sClass(kCComponentListClassTag, kCUDictClassTag, 1,
                              &CComponentList::RegisterClass);

namespace {

// An entry's bytes: the component's flag word and the second flag word, a record of two 16-bit
// fields stored in the document's byte order.
constexpr uint32_t kComponentEntryBytes = 4;
// The names are the key list's strings, reported as changes of the name property.
constexpr uint32_t kComponentNameListKey = 0x7D01A;
constexpr uint16_t kComponentNameListFlags = 0x200;
// A stored cluster begins with its type (4 bytes), version (2) and format (2); then the packed
// class index of its head. A packed number takes at most five bytes.
constexpr int32_t kClusterHeadClassAt = 8;
constexpr int32_t kPackedNumberMostBytes = 5;
// Flags of subsets.
constexpr uint16_t kSubsetListFlags = 0x182;
// The notice the first component that lists no entries of its own hears when the listing
// options change.
constexpr uint32_t kNoticeListingOptions = 0x1048CA;
// The second flag word's bit that options bit 0 leaves out.
constexpr uint16_t kSecondFlagLeftOut = 0x2;
// Properties the subset filter answers.
constexpr uint32_t kPropEntryToken = 0x7D11A;
constexpr uint32_t kPropEntryIconName = 0x7D01A;
constexpr uint32_t kPropEntryExpansion = 0x10482A;
constexpr uint32_t kPropEntryAutoDelete = 0x145483A;
constexpr uint32_t kPropEntryFlag8000 = 0x146085A;
constexpr uint32_t kPropSubsetRowState = 0x10481A;
constexpr int16_t kSubsetRowState = 16787;
constexpr uint16_t kFlagsAutoDeleteMask = 0x0402;
constexpr uint16_t kFlag8000 = 0x8000;
// Preferences of the sorting of components: the kind first, reversed primary, reversed
// secondary.
constexpr uint32_t kPrefSortByKind = 0x145025A;
constexpr uint32_t kPrefSortPrimaryReversed = 0x145024A;
constexpr uint32_t kPrefSortSecondaryReversed = 0x145026A;
// Entry values of subsets: the component index in the low 24 bits, a part in the top 8.
constexpr uint32_t kSubsetIndexBits = 0x00FFFFFF;
// The part of a component that an entry of its own names (the entry's top 8 bits).
constexpr uint32_t kTypeSubsetEntryPart = 0x1464800;

struct TEntryWords {
    uint16_t flags = 0;
    uint16_t flags2 = 0;
};
static_assert(sizeof(TEntryWords) == kComponentEntryBytes, "an entry keeps its stored width");

void RegisterComponentEntry();
TStruct sComponentEntryStruct(kRecordComponentEntry, 0, 0, &RegisterComponentEntry);

void RegisterComponentEntry() {
    const int32_t c = gClassList->RegisterClass(
        &sComponentEntryStruct, 1, static_cast<int16_t>(kComponentEntryBytes), nullptr);
    gClassList->AddField(c, kFieldComponentEntryFlags, kTypeComponentEntryWord, 0,
                         offsetof(TEntryWords, flags));
    gClassList->AddField(c, kFieldComponentEntryFlags2, kTypeComponentEntryWord, 0,
                         offsetof(TEntryWords, flags2));
}

// What a subset lets through.
struct TSubsetFilterData {
    uint32_t classTag = 0;
    uint16_t options = 0;
};

std::mutex& SubsetDataLock() {
    static std::mutex lock;
    return lock;
}
std::map<const CList*, TSubsetFilterData>& SubsetData() {
    static std::map<const CList*, TSubsetFilterData> data;
    return data;
}

bool SubsetDataOf(const CList* subset, TSubsetFilterData* out) {
    std::lock_guard<std::mutex> hold(SubsetDataLock());
    const auto it = SubsetData().find(subset);
    if (it == SubsetData().end()) return false;
    *out = it->second;
    return true;
}

bool BooleanPreference(uint32_t tag) {
    if (!gApplication) return false;
    TValue value;
    try {
        if (gApplication->GetPropertyPreference(tag, &value) != 0 || value.IsEmpty()) return false;
        return value.GetBoolean();
    } catch (CException* e) {
        e->Release(); // a preference that cannot be read counts as false
        return false;
    }
}

CObject* MakeStoredComponentList(const RItem& item, TClassInstanceSize size) {
    return new CComponentList(item, size);
}

std::vector<CComponentList::TKind>& Kinds() {
    static std::vector<CComponentList::TKind> kinds;
    return kinds;
}

// ---- the shared lists' kinds ----

CObject* MakeColorListKind(CObject* home, CMivoDocument* document) {
    auto* list = new CColorList(home, 0);
    list->AttachToDocument(document);
    return list;
}

void InitColorListKind(CObject* list, CMivoDocument*, int16_t resource) {
    static_cast<CColorList*>(list)->InitList(resource);
}

void JoinColorListKind(CObject* list, CMivoDocument* document) {
    static_cast<CColorList*>(list)->AttachToDocument(document);
}

CObject* MakeDrawStyleListKind(CObject* home, CMivoDocument* document) {
    return new CDrawStyleList(home, document);
}

void InitDrawStyleListKind(CObject* list, CMivoDocument*, int16_t resource) {
    static_cast<CDrawStyleList*>(list)->InitList(resource);
}

void JoinDrawStyleListKind(CObject* list, CMivoDocument* document) {
    static_cast<CDrawStyleList*>(list)->AttachToDocument(document);
}

CObject* MakeUnitListKind(CObject* home, CMivoDocument*) {
    return new CUnitList(home);
}

void InitUnitListKind(CObject* list, CMivoDocument*, int16_t resource) {
    static_cast<CUnitList*>(list)->InitList(resource);
}

CObject* MakeRulerDescListKind(CObject* home, CMivoDocument*) {
    return new CRulerDescList(home);
}

void InitRulerDescListKind(CObject* list, CMivoDocument*, int16_t resource) {
    static_cast<CRulerDescList*>(list)->InitList(resource);
}

// The document's side of its component list.
class TDocumentComponentLists final : public CMivoDocument::IComponentLists {
public:
    CObject* MakeComponentList(CMivoDocument* document) override {
        return new CComponentList(document);
    }
    RClusterItem CreateComponent(CMivoDocument* document, uint32_t classTag) override {
        CComponentList* list = ListOf(document);
        return list ? list->CreateComponent(document, classTag) : RClusterItem();
    }
    RClusterItem CreateComponentWith(CMivoDocument* document, uint32_t classTag, const TValue* data,
                                     const TValue* properties, TMessage* message) override {
        CComponentList* list = ListOf(document);
        if (!list || !::IsA(TStruct::FindClassInfo(classTag), kCMivoComponentClassTag))
            return RClusterItem();
        return list->CreateComponent(document, classTag, 0, data, properties, message);
    }
    void InitList(CMivoDocument* document, const RClusterItem& item, int16_t resource) override {
        RClusterItem cluster = item;
        CObject* list = *cluster;
        if (!list) return;
        const CComponentList::TKind* kind = CComponentList::Kind(list->Class()->tag);
        if (kind && kind->init) kind->init(list, document, resource);
    }
    void LeaveLists(CMivoDocument* document) override {
        // The colour list lets go through the document's own hook (installed with its maker).
        if (CDrawStyleList* styles = document->DrawStyleList()) styles->AttachToDocument(nullptr);
    }
    void EndInitializing(CMivoDocument* document) override {
        CComponentList* list = ListOf(document);
        for (int32_t i = 1; list && i <= list->Count(); ++i) {
            const RClusterItem item = list->ComponentItemAt(i);
            CObject* head = item.Item().Record() ? item.ClusterHead() : nullptr;
            if (head && head->IsA(kCMivoComponentClassTag))
                static_cast<CMivoComponent*>(head)->SetInitializing(false);
        }
    }
    void LoadList(CMivoDocument* document, RClusterItem* item) override {
        CObject* list = **item;
        if (!list) return;
        const CComponentList::TKind* kind = CComponentList::Kind(list->Class()->tag);
        if (kind && kind->join) kind->join(list, document);
    }
    void ForEachComponent(CMivoDocument* document, uint32_t classTag, TVisit visit,
                          void* data) override {
        if (CComponentList* list = ListOf(document)) list->Walk(classTag, visit, data);
    }
    void AddComponent(CMivoDocument* document, const RClusterItem& item) override {
        if (CComponentList* list = ListOf(document)) list->AddComponent(item);
    }
    CIndList* CreateInventoryList(CMivoDocument* document) override {
        return ::CreateInventoryList(ListOf(document), document);
    }
    CIndList* CreateStatisticsList(CMivoDocument* document) override {
        CComponentList* list = ListOf(document);
        return list ? list->CreateSubset(document, 0, kSubsetWithStatistics) : nullptr;
    }
    void ListingOptionsChanged(CMivoDocument* document) override {
        CComponentList* list = ListOf(document);
        if (!list) return;
        if (list->HasObservers()) {
            std::vector<CIndList*> shown;
            TObserverIterator observers(list);
            for (CObject* o = nullptr; observers.PlusPlus(&o);) {
                if (!CObject::IsA(o, kCIndListClassTag)) continue;
                auto* index = static_cast<CIndList*>(o);
                if (index->ObservedList() != list) continue;
                index->AddRef();
                shown.push_back(index);
            }
            // Each puts its rows in order again; a rebuild through the subset filter would
            // lose the rows that components list of their own.
            for (CIndList* index : shown) {
                if (index->ListFlags() & kListKeepSorted) index->ClearListFlags(kListOrderSettled);
                index->Sort();
                index->Release();
            }
        }
        for (int32_t i = 1; i <= list->Count(); ++i) {
            if (!list->ComponentValid(i) || (list->ComponentFlags(i) & kCompListsOwnEntries) ||
                (list->ComponentFlags2(i) & kSecondFlagLeftOut))
                continue;
            if (CObject* component = list->ComponentObjectAt(i))
                component->Changed(kNoticeListingOptions, false);
            break;
        }
    }
    CIndList* CreateNamesList(CMivoDocument* document) override {
        CComponentList* list = ListOf(document);
        return list ? list->CreateSubset(document, 0, kSubsetDefiningNames | kSubsetNoExpanding)
                    : nullptr;
    }
    CIndList* CreateClassList(CMivoDocument* document, uint32_t classTag) override {
        CComponentList* list = ListOf(document);
        return list ? list->CreateSubset(document, classTag, kSubsetNoRowState) : nullptr;
    }
    void RemoveComponent(CMivoDocument* document, const RClusterItem& item) override {
        CComponentList* list = ListOf(document);
        const int32_t index = list ? list->IndexOfItem(item) : 0;
        if (index) list->RemoveComponent(index);
    }
    int32_t ComponentCount(CMivoDocument* document) override {
        CComponentList* list = ListOf(document);
        return list ? list->Count() : 0;
    }
    CObject* ComponentAt(CMivoDocument* document, int32_t index) override {
        CComponentList* list = ListOf(document);
        return list && list->ComponentValid(index) ? list->ComponentObjectAt(index) : nullptr;
    }
    RClusterItem FindComponent(CMivoDocument* document, uint32_t classTag) override {
        CComponentList* list = ListOf(document);
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentClassAt(i) == classTag)
                return list->ComponentItemAt(i);
        return RClusterItem();
    }
    CObject* FirstFlaggedComponent(CMivoDocument* document, uint16_t mask) override {
        CComponentList* list = ListOf(document);
        for (int32_t i = 1; list && i <= list->Count(); ++i) {
            if (!list->ComponentValid(i) || (list->ComponentFlags(i) & mask) != mask) continue;
            if (CObject* component = list->ComponentObjectAt(i)) return component;
        }
        return nullptr;
    }

private:
    static CComponentList* ListOf(CMivoDocument* document) {
        CObject* list = document ? document->ComponentList() : nullptr;
        return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                           : nullptr;
    }
};

TDocumentComponentLists sDocumentComponentLists;

// Whether a description names a component made as new components are (through the
// constructor registry, initialised and named), rather than a kind of the document's lists.
bool DescribesNewComponent(const TValue& description) {
    if (description.typeId == kTypeComponentTypeNumber) return true;
    const uint32_t classTag = description.GetTag();
    return !CComponentList::Kind(classTag) &&
           ::IsA(TStruct::FindClassInfo(classTag), kCMivoComponentClassTag);
}

// A component of a new document made from its description (its class tag, or a component
// type number): kept when unused, unlike a component made for a moment.
bool MakeDescribedComponent(CMivoDocument* document, const TValue& description) {
    CObject* held = document ? document->ComponentList() : nullptr;
    if (!CObject::IsA(held, kCComponentListClassTag)) return false;
    auto* list = static_cast<CComponentList*>(held);
    RClusterItem item =
        DescribesNewComponent(description)
            ? list->CreateComponent(document, description, 0, nullptr, nullptr, nullptr)
            : list->CreateComponent(document, description.GetTag());
    if (item.Item().IsEmpty()) return false;
    CObject* head = item.ClusterHead();
    if (CObject::IsA(head, kCMivoComponentClassTag)) {
        // Kept without auto-delete, with the stored reference of its own that goes with it.
        auto* component = static_cast<CMivoComponent*>(head);
        component->SetAutoDelete(false);
        component->SetComponentFlags(
            static_cast<uint16_t>(component->ComponentFlags() & ~kCompAutoDelete));
    }
    const int32_t index = list->IndexOfItem(item);
    list->SetComponentFlags(index,
                            static_cast<uint16_t>(list->ComponentFlags(index) & ~kCompAutoDelete));
    return true;
}

struct TInstallComponentLists {
    TInstallComponentLists() {
        CMivoDocument::SetComponentLists(&sDocumentComponentLists);
        CMivoDocument::SetDescribedComponentMaker(&MakeDescribedComponent);
        CComponentList::RegisterKind(
            {kCColorListClassTag, &MakeColorListKind, &InitColorListKind, &JoinColorListKind});
        CComponentList::RegisterKind({kCDrawStyleListClassTag, &MakeDrawStyleListKind,
                                      &InitDrawStyleListKind, &JoinDrawStyleListKind});
        CComponentList::RegisterKind(
            {kCUnitListClassTag, &MakeUnitListKind, &InitUnitListKind, nullptr});
        CComponentList::RegisterKind(
            {kCRulerDescListClassTag, &MakeRulerDescListKind, &InitRulerDescListKind, nullptr});
    }
} sInstallComponentLists;

} // namespace

void CComponentList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CComponentList), &MakeStoredComponentList);
}

CComponentList::CComponentList(const CObject* owner) : CUDict(owner, kDictNoValueList) {
    SetKeyListType(kDictKeyStrings, kComponentNameListFlags);
    if (CList* names = KeyList()) names->SetListKey(kComponentNameListKey);
    SetValueList(new CVarItemList(this, 0, static_cast<int>(kComponentEntryBytes), 0,
                                  kRecordComponentEntry));
}

void CComponentList::WriteEntry(int32_t index, Sorvex::IItemRecord* record, uint16_t flags,
                                uint16_t flags2) {
    CVarItemList* entries = Entries();
    if (!entries) ThrowError(kStatusMissing);
    const TEntryWords words{flags, flags2};
    entries->ReplaceAt(index, record, &words, kComponentEntryBytes);
    // This thread's read of the entry keeps its flags; another thread's sees the change.
    const bool read = Reading() && Reading()->index == index;
    ++entryChanges;
    if (read) {
        tReading.entry.flags = flags;
        tReading.entry.flagsKnown = true;
        tReading.changes = entryChanges;
    }
}

void CComponentList::DeleteAt(int32_t index) {
    ++entryChanges;
    CUDict::DeleteAt(index);
}

void CComponentList::SetArrayCount(int32_t n, uint16_t how) {
    ++entryChanges;
    CUDict::SetArrayCount(n, how);
}

bool CComponentList::VReplaceAt(int32_t index, const TValue* value) {
    ++entryChanges;
    return CUDict::VReplaceAt(index, value);
}

CComponentList::CComponentList(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

void CComponentList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // The entries are read after the list (the cluster holds them after it): told now, they
    // keep each item's id until the entry is asked for. Entries a cluster holds before the
    // list make their records at once, as they always did.
    if (phase == kFlattenReadExtra)
        if (CVarItemList* entries = Entries()) entries->MakeRecordsWhenAsked();
    CUDict::FlattenExtra(phase, parameterBlock);
}

CComponentList::~CComponentList() {
    if (typeList) typeList->Release();
}

// ---- component types ----

namespace {

TComponentTypeCalls& InstalledTypeCalls() {
    static TComponentTypeCalls calls;
    return calls;
}

} // namespace

TComponentTypeCalls SetComponentTypeCalls(const TComponentTypeCalls& calls) {
    const TComponentTypeCalls before = InstalledTypeCalls();
    InstalledTypeCalls() = calls;
    return before;
}

int32_t LookupComponentType(uint32_t classTag) {
    const TComponentTypeCalls& calls = InstalledTypeCalls();
    return classTag && calls.lookupType ? calls.lookupType(classTag) : 0;
}

bool GetComponentClassData(int32_t type, TComponentClassData* data) {
    TValue* wanted = data->defaultValue;
    *data = TComponentClassData();
    data->defaultValue = wanted;
    const TComponentTypeCalls& calls = InstalledTypeCalls();
    if (type > 0 && calls.classData && calls.classData(type, data)) return true;
    *data = TComponentClassData();
    data->defaultValue = wanted;
    if (wanted) *wanted = TValue();
    return false;
}

CList32* CComponentList::TypeList() {
    if (typeList) return typeList;
    CDocument* document = Document();
    CObject* home = CObject::IsA(document, kCItemDocumentClassTag)
                        ? static_cast<CItemDocument*>(document)->RuntimeOnlyHome()
                        : nullptr;
    auto* made = new CList32(home, Count(), 0, 0, 0);
    try {
        for (int32_t i = 1; i <= Count(); ++i)
            made->InsertBefore(i, ComponentValid(i) ? LookupComponentType(ComponentClassAt(i)) : 0,
                               true);
    } catch (...) {
        made->Release();
        throw;
    }
    typeList = made;
    return typeList;
}

void CComponentList::ComponentTypesChanged() {
    if (typeList) typeList->Release();
    typeList = nullptr;
}

int32_t CComponentList::ComponentType(int32_t index) {
    CList32* types = TypeList();
    return index >= 1 && index <= types->Count() ? types->At(index) : 0;
}

void CComponentList::NoteEntryType(int32_t index) {
    if (!typeList || index < 1) return;
    while (typeList->Count() < Count())
        typeList->InsertBefore(typeList->Count() + 1, 0, true);
    if (index <= typeList->Count())
        typeList->ReplaceAt(
            index, ComponentValid(index) ? LookupComponentType(ComponentClassAt(index)) : 0);
}

CVarItemList* CComponentList::Entries() const {
    CList* values = ValueList();
    return CObject::IsA(values, kCVarItemListClassTag) ? static_cast<CVarItemList*>(values)
                                                       : nullptr;
}

CComponentList::TKind CComponentList::RegisterKind(const TKind& kind) {
    for (TKind& k : Kinds()) {
        if (k.classTag != kind.classTag) continue;
        TKind before = k;
        k = kind;
        return before;
    }
    Kinds().push_back(kind);
    return TKind();
}

void CComponentList::UnregisterKind(uint32_t classTag) {
    auto& kinds = Kinds();
    for (auto it = kinds.begin(); it != kinds.end(); ++it) {
        if (it->classTag != classTag) continue;
        kinds.erase(it);
        return;
    }
}

const CComponentList::TKind* CComponentList::Kind(uint32_t classTag) {
    for (const TKind& k : Kinds())
        if (k.classTag == classTag) return &k;
    return nullptr;
}

RClusterItem CComponentList::CreateComponent(CMivoDocument* document, uint32_t classTag,
                                             uint16_t flags) {
    auto* store = document ? dynamic_cast<IClusterStore*>(document->Container()) : nullptr;
    if (!store) return RClusterItem();
    if (!Entries()) ThrowError(kStatusMissing);
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, classTag, 1);
    CObject* made = nullptr;
    try {
        if (const TKind* kind = Kind(classTag); kind && kind->make) {
            made = kind->make(placeholder, document);
        } else if (gConstructorList && gConstructorList->FindConstructor(classTag)) {
            TMessage message(classTag, nullptr);
            TValue home(placeholder, kTypeObjectPtr);
            message.AddElement(kParamStyleHome, &home, true);
            made = gConstructorList->Construct(&message);
        }
    } catch (...) {
        // Nothing keeps the new item: its stored uses go with it, so no empty object stays.
        if (placeholder) placeholder->Release();
        cluster.DeleteClusterAndItem();
        throw;
    }
    if (!made) {
        if (placeholder) placeholder->Release();
        cluster.DeleteClusterAndItem();
        return RClusterItem();
    }
    cluster.SetClusterHead(made, &placeholder);
    made->Release(); // the cluster holds its head
    auto* component =
        made->IsA(kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(made) : nullptr;
    if (component)
        component->SetComponentFlags(static_cast<uint16_t>(component->ComponentFlags() | flags));
    EnterComponent(cluster, flags);
    // Made and entered: deleted later, it takes its entry out of the list with it (one still
    // being made leaves the entry to the list).
    if (component) component->SetInitializing(false);
    return cluster;
}

int32_t CComponentList::AddComponent(const RClusterItem& item) {
    if (item.Item().IsEmpty() || !item.ClusterHead()) ThrowError(kStatusMissing);
    return EnterComponent(item, 0);
}

int32_t CComponentList::EnterComponent(const RClusterItem& cluster, uint16_t flags) {
    CVarItemList* entries = Entries();
    if (!entries) ThrowError(kStatusMissing);
    CObject* made = cluster.ClusterHead();
    auto* component =
        CObject::IsA(made, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(made) : nullptr;
    const uint16_t own = component ? component->ComponentFlags() : flags;
    const int32_t index = NewElement(kDictKeyStrings);
    WriteEntry(index, cluster.Item().Record(), own, 0);
    if (component) {
        component->SetComponentIndex(index);
        if (!(own & kCompUnnamed)) {
            CStr* name = nullptr;
            try {
                name = component->CreateDefaultName();
            } catch (CException* e) {
                e->Release(); // a component without a default name stays without
            }
            if (name) {
                if (!name->IsEmptyOrWhite()) SetComponentName(index, *name);
                name->Release();
            }
        }
    }
    NoteEntryType(index);
    SetClusterDirty();
    return index;
}

void CComponentList::RemoveComponent(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return;
    if (typeList && index <= typeList->Count()) typeList->ReplaceAt(index, 0);
    DeleteAt(index);
    SetClusterDirty();
}

int32_t CComponentList::IndexOfItem(const RClusterItem& item) {
    Sorvex::IItemRecord* wanted = item.Item().Record();
    if (!wanted) return 0;
    for (int32_t i = 1; i <= Count(); ++i)
        if (ComponentValid(i) && ComponentItemAt(i).Item().Record() == wanted) return i;
    return 0;
}

bool CComponentList::ComponentValid(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return false;
    // The entry's record read in place: every component asks when its cluster is read, the
    // document's own lists while the document's cluster is read, so a record not made yet is
    // not made for the asking.
    CVarItemList* entries = Entries();
    return entries && entries->HoldsRecord(index);
}

namespace {

// A component's stored cluster, read whole when it is short, so that its head's class and then
// its objects are read from one copy of its bytes.
constexpr int32_t kStoredHeadBytes = 2048;

// The cluster store of the container a walk's items were last found in: nearly every entry's
// item lies in the list's own container, whose store is then found once for the walk. The
// container is held while its store is kept.
class TWalkStore {
public:
    TWalkStore() = default;
    TWalkStore(const TWalkStore&) = delete;
    TWalkStore& operator=(const TWalkStore&) = delete;
    ~TWalkStore() {
        if (container) container->Release();
    }
    // The store of `held` (one reference, which this takes).
    IClusterStore* Of(CItemContainer* held) {
        if (held == container) {
            held->Release();
            return store;
        }
        if (container) container->Release();
        container = held;
        store = ClusterStoreOf(held);
        return store;
    }

private:
    CItemContainer* container = nullptr;
    IClusterStore* store = nullptr;
};

struct TStoredHead {
    uint8_t bytes[kStoredHeadBytes];
    int32_t size = -1;                      // -1: not read whole
    XClusterExtension* extension = nullptr; // the item's, found for the class
    IClusterStore* store = nullptr;         // its container's, found for the class
    CDocuClassList* classes = nullptr;      // that store's dictionary, the class told by it
    TWalkStore* known = nullptr;            // the walk's, when a walk reads
};

// The class that a stored cluster's head names by its index in the class dictionary of the
// record's container; 0 when it names none. `bytes` hold the cluster from the class's place on.
// With `found`, the container's store is kept there when the class was looked up in it, and
// with `dictionary` the store's class dictionary.
uint32_t StoredHeadClass(Sorvex::IItemRecord* record, const uint8_t* bytes, int32_t available,
                         IClusterStore** found = nullptr, TWalkStore* known = nullptr,
                         CDocuClassList** dictionary = nullptr) {
    available = std::min<int32_t>(available, kPackedNumberMostBytes);
    uint8_t number[kPackedNumberMostBytes + 3] = {};
    // Nearly always the whole widest number: copied as one fixed run, not byte by byte.
    if (available == kPackedNumberMostBytes)
        std::memcpy(number, bytes, kPackedNumberMostBytes);
    else
        std::memcpy(number, bytes, static_cast<size_t>(available));
    void* cursor = number;
    const uint32_t classIndex = ReadPackedUInt32(&cursor);
    if (static_cast<uint8_t*>(cursor) - number > available) return 0; // cut short
    CItemContainer* container = record->ItemContainer();
    IClusterStore* store = nullptr;
    if (known && container) {
        store = known->Of(container);
    } else {
        if (container) container->Release(); // the item keeps its container
        store = ClusterStoreOf(container);
    }
    CDocuClassList* classes = store ? store->DocuClassList() : nullptr;
    // An index the dictionary does not know names no class.
    if (!classes || classIndex < 1 || classIndex > static_cast<uint32_t>(classes->Count()))
        return 0;
    if (found) *found = store;
    if (dictionary) *dictionary = classes;
    return classes->ClassType(static_cast<int32_t>(classIndex));
}

// The class of a component's head: the loaded head's, else the one that its stored cluster names
// by its index in the class dictionary of the document's container; 0 when it names none. With
// `stored`, a short cluster whose bytes lie in the file is read whole into it for its read.
uint32_t ComponentClassOf(RClusterItem& item, TStoredHead* stored = nullptr) {
    // The extension found once for the head and the store: an item without one heads no cluster.
    XClusterExtension* extension = item.ClusterExtension();
    if (!extension) return 0;
    if (stored) stored->extension = extension;
    if (CObject* head = extension->ClusterHead()) return head->Class()->tag;
    Sorvex::IItemRecord* record = item.Item().Record();
    const int32_t size = record->Size();
    if (size < kClusterHeadClassAt + 1) return 0;
    if (stored && size <= kStoredHeadBytes && record->ReadsInPlace()) {
        if (record->Read(0, stored->bytes, size) != size) return 0;
        stored->size = size;
        return StoredHeadClass(record, stored->bytes + kClusterHeadClassAt,
                               size - kClusterHeadClassAt, &stored->store, stored->known,
                               &stored->classes);
    }
    uint8_t bytes[kPackedNumberMostBytes] = {};
    const int32_t available = std::min<int32_t>(size - kClusterHeadClassAt, kPackedNumberMostBytes);
    if (record->Read(kClusterHeadClassAt, bytes, available) != available) return 0;
    return StoredHeadClass(record, bytes, available);
}

} // namespace

uint32_t CComponentList::ComponentClassAt(int32_t index) {
    RClusterItem item = ComponentItemAt(index);
    return item.Item().Record() ? ComponentClassOf(item) : 0;
}

RClusterItem CComponentList::ComponentItemAt(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return RClusterItem();
    CVarItemList* entries = Entries();
    if (!entries) return RClusterItem();
    RItem record;
    entries->GetAt(index, &record, nullptr, 0, nullptr);
    return RClusterItem(std::move(record));
}

RClusterItem CComponentList::ItemAndFlagsAt(CVarItemList* entries, int32_t index, uint16_t* flags,
                                            bool* known) {
    *known = false;
    if (!entries || !ElementValid(index)) return RClusterItem(); // the index's range with it
    RItem record;
    TEntryWords words;
    uint32_t size = 0;
    entries->GetAt(index, &record, &words, kComponentEntryBytes, &size);
    *known = size >= kComponentEntryBytes;
    *flags = words.flags;
    return RClusterItem(std::move(record));
}

CObject* CComponentList::ComponentObjectAt(int32_t index) {
    RClusterItem item = ComponentItemAt(index);
    if (!item.Item().Record()) return nullptr;
    // A component read now takes its index from here.
    TReadingScope scope(this, {index, item.Item().Record(), 0, false});
    return *item; // the cluster keeps its head while the list holds the item
}

// g++ takes the model from the definition, clang++ from the declaration.
thread_local CComponentList::TThreadReading CComponentList::tReading
    [[gnu::tls_model("initial-exec")]];

CComponentList::TReadingScope::TReadingScope(CComponentList* l, TReadingEntry now, bool documents)
    : was(tReading) {
    tReading = TThreadReading{l, now, l->entryChanges, documents};
}

CComponentList::TReadingScope::~TReadingScope() {
    tReading = was;
}

bool CComponentList::IsDocumentsList() const {
    // In a cluster the list and the items of its entries are of one container, so a
    // component read from an entry has the list's document.
    if (!(Flags() & kObjInCluster)) return false;
    CDocument* document = Document();
    return CObject::IsA(document, kCMivoDocumentClassTag) &&
           static_cast<CMivoDocument*>(document)->ComponentList() == this;
}

CComponentList* CComponentList::ListReading(Sorvex::IItemRecord* record) {
    return WalkReading(record) ? tReading.list : nullptr;
}

bool CComponentList::WalkEntryOf(Sorvex::IItemRecord* record, int32_t* index, uint16_t* flags) {
    const TReadingEntry* entry = WalkReading(record);
    if (!entry || !entry->flagsKnown) return false;
    *index = entry->index;
    *flags = entry->flags;
    return true;
}

int32_t CComponentList::IndexBeingRead(Sorvex::IItemRecord* record) {
    if (!record) return 0;
    if (const TReadingEntry* entry = ValidReading(); entry && entry->record == record)
        return entry->index;
    if (Count() <= INT16_MAX) return 0; // every stored index holds its entry's
    for (int32_t i = 1; i <= Count(); ++i)
        if (ComponentValid(i) && ComponentItemAt(i).Item().Record() == record) return i;
    return 0;
}

void CComponentList::Walk(uint32_t classTag, void (*visit)(CObject*, void*), void* data) {
    // A visit may close the document and with it let go of this list: the walk holds it, and
    // passes over the entries that can no longer be read.
    TempRef<CComponentList> self;
    self.Assign(this);
    // Every entry's record is asked for: those still waiting are made together first, so that
    // the clusters are then read one after the other (an entry that cannot be made is passed
    // over below, as is every entry after it that cannot).
    if (CVarItemList* entries = Entries()) {
        try {
            entries->MakeWaitingRecords();
        } catch (CException* e) {
            e->Release();
        }
    }
    // Each component read then finds this list without asking its document.
    const bool documents = IsDocumentsList();
    // The entries are found once, and again only when a visit gave the dictionary another
    // value list; the list is held meanwhile. So is the container whose store the items use.
    TempRef<CList> values;
    CVarItemList* entries = nullptr;
    TWalkStore store;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (CList* now = ValueList(); now != values.Get()) {
            values.Assign(now);
            entries = Entries();
        }
        // Each entry's item is looked up once for its validity, its class and its head, and
        // held until the component is read.
        CObject* component = nullptr;
        try {
            // Its record made now, if no one asked before, and its flags for the read.
            uint16_t flags = 0;
            bool flagsKnown = false;
            RClusterItem item = ItemAndFlagsAt(entries, i, &flags, &flagsKnown);
            if (!item.Item().Record()) continue;
            // The class is told from the cluster's bytes, which are then read from that copy.
            TStoredHead stored;
            stored.known = &store;
            if (classTag && ComponentClassOf(item, &stored) != classTag) continue;
            // The component read takes its index and the flags found here; a walk within it
            // (over another entry) leaves them as they were.
            TReadingScope scope(this, {i, item.Item().Record(), flags, flagsKnown}, documents);
            // The cluster keeps its head while the list holds the item.
            component = stored.size >= 0
                            ? item.HeadFromBytes(stored.extension, stored.store, stored.bytes,
                                                 stored.size, stored.classes)
                            : *item;
        } catch (CException* e) {
            e->Release(); // an entry that cannot be read is passed over
            continue;
        }
        if (component && (!classTag || component->IsA(classTag))) visit(component, data);
    }
}

// ---- flags and names ----

namespace {

TEntryWords EntryWords(CVarItemList* entries, int32_t index) {
    TEntryWords words;
    if (!entries) return words;
    uint32_t size = 0;
    entries->GetAt(index, &words, kComponentEntryBytes, &size);
    if (size >= kComponentEntryBytes) return words;
    // A reserved entry holds nothing; an entry of a component cut short is damage.
    if (entries->At(index)) ThrowError(kStatusBadCluster);
    return TEntryWords();
}

bool NotHiddenFilter(CUDict* dict, int32_t index, uint32_t) {
    return !(static_cast<CComponentList*>(dict)->ComponentFlags(index) & kCompHidden);
}

} // namespace

uint16_t CComponentList::ComponentFlags(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return 0;
    return EntryWords(Entries(), index).flags;
}

bool CComponentList::ValidComponentFlags(int32_t index, uint16_t* flags) {
    // The walk reading this entry's component found them (and holds its record).
    if (const TReadingEntry* entry = ValidReading();
        entry && entry->index == index && entry->flagsKnown) {
        *flags = entry->flags;
        return true;
    }
    if (index < 1 || index > Count() || !ElementValid(index)) return false;
    CVarItemList* entries = Entries();
    // Every component read asks: whether the entry holds a record and its words in one look.
    TEntryWords words;
    uint32_t size = 0;
    if (!entries || !entries->GetHeldData(index, &words, kComponentEntryBytes, &size)) return false;
    *flags = size >= kComponentEntryBytes ? words.flags : EntryWords(entries, index).flags;
    return true;
}

uint16_t CComponentList::ComponentFlags2(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return 0;
    return EntryWords(Entries(), index).flags2;
}

void CComponentList::SetComponentFlags(int32_t index, uint16_t flags) {
    SetEntryWord(index, false, flags);
}

void CComponentList::SetComponentFlags2(int32_t index, uint16_t flags) {
    SetEntryWord(index, true, flags);
}

void CComponentList::SetEntryWord(int32_t index, bool second, uint16_t value) {
    if (!ComponentValid(index)) return;
    CVarItemList* entries = Entries();
    TEntryWords words = EntryWords(entries, index);
    uint16_t& word = second ? words.flags2 : words.flags;
    if (word == value) return;
    word = value;
    RItem record; // held while the entry is written again
    entries->GetAt(index, &record, nullptr, 0, nullptr);
    WriteEntry(index, record.Record(), words.flags, words.flags2);
    SetClusterDirty();
    NotifyChangeAt(index, 0);
}

CStr* CComponentList::GetComponentName(int32_t index, CStr* name) {
    if (!name) return nullptr;
    *name = CStr();
    if (index < 1 || index > Count() || !ElementValid(index)) return name;
    if (!Key(index, nullptr, name)) *name = CStr();
    return name;
}

uint16_t CComponentList::CompareComps(int32_t a, int32_t b) {
    CStrList* keys = KeyKind() == kDictKeyStrings ? static_cast<CStrList*>(KeyList()) : nullptr;
    if (keys && a >= 1 && b >= 1 && a <= keys->Count() && b <= keys->Count())
        return keys->StrCompare(a, keys, b);
    CStr na, nb;
    GetComponentName(a, &na);
    GetComponentName(b, &nb);
    return na.Compare(nb);
}

void CComponentList::SetComponentName(int32_t index, const CStr& name) {
    if (name.IsEmptyOrWhite()) ThrowError(kStatusComponentNameEmpty);
    if (!ComponentValid(index)) ThrowError(kStatusBadListIndex);
    CStr current;
    if (KeyKind() == kDictKeyStrings && GetComponentName(index, &current)->IsEmpty()) {
        // An entry without a name has no key the dictionary can rename: it is given one
        // first, then renamed, so that its hash and name index are made as for any other.
        static_cast<CStrList*>(KeyList())->ReplaceAt(index, name);
        AddHash(index, name.HashValue(kEqualRelaxed));
        IndexKey(index);
    }
    UpdateKey(index, name);
    SetClusterDirty();
    RenewWindowTitles(index);
}

// The windows that show a renamed component whole carry its name in their titles.
void CComponentList::RenewWindowTitles(int32_t index) {
    CDocument* document = Document();
    IDocumentWindows* shown = DocumentWindows();
    if (!document || !shown || !document->WindowList()) return;
    CObject* component = nullptr;
    try {
        component = ComponentObjectAt(index);
    } catch (CException* e) {
        e->Release(); // a component that cannot be read has no window open
    }
    if (!component) return;
    const std::vector<CObject*> all(*document->WindowList());
    for (CObject* window : all)
        shown->ComponentRenamed(window, component);
}

int32_t CComponentList::LookupByName(const CStr& name) {
    if (KeyKind() != kDictKeyStrings && KeyKind() != kDictKeyGeneral) return 0;
    return LookupVis(name, &NotHiddenFilter, 0);
}

bool CComponentList::ComponentVisible(int32_t index) {
    if (!ComponentValid(index)) return false;
    if (ComponentFlags(index) & (kCompHidden | kCompUnnamed)) return false;
    CStr name;
    GetComponentName(index, &name);
    return !name.IsEmpty();
}

int32_t CComponentList::CountVisible(uint32_t classTag) {
    int32_t n = 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ComponentVisible(i)) continue;
        if (classTag) {
            CObject* component = nullptr;
            try {
                component = ComponentObjectAt(i);
            } catch (CException* e) {
                e->Release(); // an entry that cannot be read is not counted
            }
            if (!CObject::IsA(component, classTag)) continue;
        }
        ++n;
    }
    return n;
}

namespace {

// The icon of an entry whose type the application does not know: one of the main program's.
constexpr int16_t kUnknownComponentIcon = 3321;

} // namespace

void CComponentList::CollectComponentIconAndName(int32_t index, TValue* list) {
    if (!list) return;
    TComponentClassData data;
    const int32_t type = ComponentType(index);
    const bool known = type != 0 && GetComponentClassData(type, &data);
    auto* title = static_cast<TIconTitle*>(SiMalloc(sizeof(TIconTitle)));
    *title = TIconTitle{};
    title->icon.id = known ? static_cast<int16_t>(data.iconNumber + 1) : kUnknownComponentIcon;
    title->icon.domain = known ? data.iconDomain : BaseDomain();
    title->name = new CStr; // the receiver owns it
    try {
        GetComponentName(index, title->name);
    } catch (...) {
        title->name->Release();
        Free(title);
        throw;
    }
    list->AddToList(kTypeIconTitle, title, static_cast<int16_t>(sizeof(TIconTitle)), true, true);
}

// ---- subsets ----

namespace {

// Whether the index belongs in a subset with that data (none: every visible component).
// A component that is not fixed and answers its statistics setting.
bool KeepsStatistics(CComponentList* list, int32_t index) {
    if (list->ComponentFlags(index) & kCompFixed) return false;
    CObject* component = nullptr;
    try {
        component = list->ComponentObjectAt(index);
    } catch (CException* e) {
        e->Release();
    }
    return component &&
           component->GetProperty(kPropStatisticsSetting, nullptr, nullptr, false) >= 0;
}

// A component that carries the list of the names it defines.
bool DefinesNames(CComponentList* list, int32_t index) {
    CObject* component = nullptr;
    try {
        component = list->ComponentObjectAt(index);
    } catch (CException* e) {
        e->Release();
    }
    return CObject::IsA(component, kCMivoComponentClassTag) &&
           static_cast<CMivoComponent*>(component)->GetPropertyList(kPropListDefinedNames);
}

bool BelongsToSubset(CComponentList* list, int32_t index, const TSubsetFilterData* data) {
    if (!list->ComponentVisible(index)) return false;
    const uint16_t options = data ? data->options : 0;
    if (options & kSubsetOnlyExpanding) return false;
    if (options & kSubsetWithStatistics) return KeepsStatistics(list, index);
    if (options & kSubsetDefiningNames) return DefinesNames(list, index);
    if (data && data->classTag) {
        CObject* component = nullptr;
        try {
            component = list->ComponentObjectAt(index);
        } catch (CException* e) {
            e->Release();
        }
        return CObject::IsA(component, data->classTag);
    }
    return !((options & kSubsetNoSecondFlagged) &&
             (list->ComponentFlags2(index) & kSecondFlagLeftOut));
}

int32_t OperandValue(const TListOperand& operand) {
    int32_t v = 0;
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

uint16_t CompareSubsetEntries(CComponentList* list, int32_t a, int32_t b) {
    if (a == b) return kCompareEqual;
    const int32_t ia = static_cast<int32_t>(static_cast<uint32_t>(a) & kSubsetIndexBits);
    const int32_t ib = static_cast<int32_t>(static_cast<uint32_t>(b) & kSubsetIndexBits);
    if (!list->ComponentValid(ia) || !list->ComponentValid(ib)) return ia == ib ? kCompareEqual : 0;
    const uint16_t order = list->CompareInInventory(ia, ib, CComponentList::kSecondOrderOther);
    if (order != kCompareEqual) return order;
    if (ia == ib) {
        const uint32_t pa = static_cast<uint32_t>(a) >> 24, pb = static_cast<uint32_t>(b) >> 24;
        return pa == pb ? kCompareEqual : (pa < pb ? kCompareLess : kCompareGreater);
    }
    return ia < ib ? kCompareLess : kCompareGreater;
}

} // namespace

uint16_t CComponentList::CompareInInventory(int32_t a, int32_t b, int secondOrder) {
    const bool fixedA = ComponentFlags(a) & kCompFixed;
    const bool fixedB = ComponentFlags(b) & kCompFixed;
    if (fixedA != fixedB) return fixedA ? kCompareLess : kCompareGreater;
    const auto byKind = [&]() -> int {
        const int32_t ka = ComponentType(a), kb = ComponentType(b);
        return ka == kb ? 0 : (ka < kb ? -1 : 1);
    };
    const auto byName = [&]() -> int {
        const uint16_t code = CompareComps(a, b);
        return (code & kCompareLess) ? -1 : (code & kCompareGreater) ? 1 : 0;
    };
    const bool kindFirst = BooleanPreference(kPrefSortByKind);
    int order = kindFirst ? byKind() : byName();
    if (order != 0) {
        if (BooleanPreference(kPrefSortPrimaryReversed)) order = -order;
    } else {
        const bool namesSecond =
            secondOrder == kSecondOrderOther ? kindFirst : secondOrder == kSecondOrderNames;
        order = namesSecond ? byName() : byKind();
        if (order != 0 && BooleanPreference(kPrefSortSecondaryReversed)) order = -order;
    }
    return order == 0 ? kCompareEqual : (order < 0 ? kCompareLess : kCompareGreater);
}

CIndList* CComponentList::CreateSubset(CObject* owner, uint32_t classTag, uint16_t options) {
    auto* subset = new CIndList(owner, this, 0, kSubsetListFlags, 0, 0);
    if (classTag || options) {
        std::lock_guard<std::mutex> hold(SubsetDataLock());
        SubsetData()[subset] = TSubsetFilterData{classTag, options};
    }
    subset->SetFilter(&ComponentsSubsetFilter);
    subset->SetListFlags(kListKeepSorted);
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ComponentValid(i)) continue;
        const uint16_t flags = ComponentFlags(i);
        if (flags & (kCompUnnamed | kCompHidden)) continue;
        if (classTag) {
            CObject* component = nullptr;
            try {
                component = ComponentObjectAt(i);
            } catch (CException* e) {
                e->Release();
            }
            if (!CObject::IsA(component, classTag)) continue;
        }
        if (flags & kCompListsOwnEntries) {
            if (!(options & kSubsetNoExpanding)) {
                CObject* component = ComponentObjectAt(i);
                if (CObject::IsA(component, kCMivoComponentClassTag))
                    static_cast<CMivoComponent*>(component)->AddToInventoryList(subset);
            }
            continue;
        }
        if (options & kSubsetOnlyExpanding) continue;
        if ((options & kSubsetWithStatistics) && !KeepsStatistics(this, i)) continue;
        if ((options & kSubsetDefiningNames) && !DefinesNames(this, i)) continue;
        if ((options & kSubsetNoSecondFlagged) && (ComponentFlags2(i) & kSecondFlagLeftOut))
            continue;
        subset->InsertInOrder(i);
    }
    subset->Sort();
    subset->ClearListFlags(kListKeepSorted);
    return subset;
}

bool CComponentList::ComponentsSubsetFilter(TListFilterData* data) {
    auto* subset = data->list;
    auto* observed = CObject::IsA(subset, kCIndListClassTag)
                         ? static_cast<CIndList*>(subset)->ObservedList()
                         : nullptr;
    auto* list = CObject::IsA(observed, kCComponentListClassTag)
                     ? static_cast<CComponentList*>(observed)
                     : nullptr;
    TSubsetFilterData filterData;
    const bool hasData = subset && SubsetDataOf(subset, &filterData);
    switch (data->code) {
    case kFilterCompare: {
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        if (!list) return false;
        d->result = CompareSubsetEntries(list, OperandValue(d->first), OperandValue(d->second));
        return true;
    }
    case kFilterGetElementProperty: {
        if (!list || !observed || data->index < 1 || data->index > subset->Count()) return false;
        const auto entry = static_cast<uint32_t>(static_cast<CIndList*>(subset)->At(data->index));
        const auto index = static_cast<int32_t>(entry & kSubsetIndexBits);
        if (!list->ComponentValid(index)) return false;
        const uint16_t flags = list->ComponentFlags(index);
        TValue* out = data->value;
        if (const uint32_t group = entry & ~kSubsetIndexBits) {
            // An entry a component lists of its own (its character styles, its fills): the
            // component answers for that part of it.
            CObject* component = list->ComponentObjectAt(index);
            if (!component || !out) return false;
            TempRef<TValue> part(new TValue(kTypeSubsetEntryPart, group));
            if (data->tag == kPropEntryToken) {
                TToken token(component, part.Get());
                out->AddToList(&token, true, true);
                data->result = 0;
                return true;
            }
            // The rows show the part's title.
            const uint32_t tag = data->tag == kPropEntryIconName ? kPropElementValue : data->tag;
            data->result = component->GetProperty(tag, out, part.Get(), false);
            return data->result >= 0;
        }
        switch (data->tag) {
        case kPropElementToken:
        case kPropEntryToken: {
            CObject* component = list->ComponentObjectAt(index);
            if (!component || !out) return false;
            TToken token(component, nullptr);
            out->AddToList(&token, true, true);
            data->result = 0;
            return true;
        }
        case kPropElementValue:
        case kPropEntryIconName: {
            if (!out) return false;
            auto* name = new CStr;
            list->GetComponentName(index, name);
            out->AddToList(name, kTypeCStr, true);
            name->Release();
            data->result = 0;
            return true;
        }
        case kPropEntryExpansion: {
            if (!out) return false;
            if (!(flags & kCompExpandable)) {
                // A component that lists no entries of its own may still show a sub-node of
                // its own under its row (a picture's link and colour profile): it tells.
                CObject* component = list->ComponentObjectAt(index);
                TValue own;
                if (component &&
                    component->GetProperty(kPropEntryExpansion, &own, nullptr, false) >= 0 &&
                    !own.IsEmpty() && own.GetInt32() != 0) {
                    out->AddToList(&own, true, true);
                    data->result = 0;
                    return true;
                }
            }
            const int16_t state = (flags & kCompExpandable) ? ((flags & 0x0040) ? 3 : 1) : 0;
            out->AddToList(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(state)), true);
            data->result = 0;
            return true;
        }
        case kPropEntryAutoDelete:
            if ((flags & kFlagsAutoDeleteMask) != 0x0002 || !out) return false;
            out->AddToList(kTypeBoolean, (flags & kCompAutoDelete) ? 1u : 0u, true);
            data->result = 0;
            return true;
        case kPropEntryFlag8000:
            if (!out) return false;
            out->AddToList(kTypeBoolean, (flags & kFlag8000) ? 1u : 0u, true);
            data->result = 0;
            return true;
        default: {
            CObject* component = list->ComponentObjectAt(index);
            if (!component) return false;
            data->result = component->GetProperty(data->tag, out, nullptr, false);
            return data->result >= 0;
        }
        }
    }
    case kFilterGetListProperty:
        if (hasData && (filterData.options & kSubsetNoRowState)) return false;
        if (data->tag == kPropSubsetRowState && data->value) {
            data->value->AddToList(kTypeInt16, static_cast<uintptr_t>(kSubsetRowState), true);
            data->result = 0;
            return true;
        }
        return false;
    case kFilterRemoved: {
        std::lock_guard<std::mutex> hold(SubsetDataLock());
        SubsetData().erase(subset);
        return true;
    }
    case kFilterTestInsert: {
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        auto* target = CObject::IsA(d->observed, kCComponentListClassTag)
                           ? static_cast<CComponentList*>(d->observed)
                           : list;
        if (!target) return false;
        d->result = target->ComponentValid(d->index) &&
                    !(target->ComponentFlags(d->index) & kCompListsOwnEntries) &&
                    BelongsToSubset(target, d->index, hasData ? &filterData : nullptr);
        return true;
    }
    default:
        return false;
    }
}
