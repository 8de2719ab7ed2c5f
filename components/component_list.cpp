#include "components/component_list.h"

#include "components/mivo_component.h"
#include "components/styles/color_list.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster_store.h"
#include "storage/mivo_document.h"

#include <vector>

TClass CComponentList::sClass(kCComponentListClassTag, kCUDictClassTag, 1,
                              &CComponentList::RegisterClass);
TClass CUnitList::sClass(kCUnitListClassTag, kCStyleListClassTag, 0, &CUnitList::RegisterClass);
TClass CRulerDescList::sClass(kCRulerDescListClassTag, kCStyleListClassTag, 0,
                              &CRulerDescList::RegisterClass);

namespace {

// An entry's bytes: the component's class, high byte first.
constexpr uint32_t kComponentEntryBytes = 4;
// Flags of the unit and ruler-description lists (as the other shared lists).
constexpr uint16_t kSharedStyleListFlags = 0x480;

CObject* MakeStoredComponentList(const RItem& item, TClassInstanceSize size) {
    return new CComponentList(item, size);
}

CObject* MakeStoredUnitList(const RItem& item, TClassInstanceSize size) {
    return new CUnitList(item, size);
}

CObject* MakeStoredRulerDescList(const RItem& item, TClassInstanceSize size) {
    return new CRulerDescList(item, size);
}

std::vector<CComponentList::TKind>& Kinds() {
    static std::vector<CComponentList::TKind> kinds;
    return kinds;
}

void PutClass(uint8_t bytes[kComponentEntryBytes], uint32_t classTag) {
    for (uint32_t k = 0; k < kComponentEntryBytes; ++k)
        bytes[k] = static_cast<uint8_t>(classTag >> (8 * (kComponentEntryBytes - 1 - k)));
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

CObject* MakeRulerDescListKind(CObject* home, CMivoDocument*) {
    return new CRulerDescList(home);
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

private:
    static CComponentList* ListOf(CMivoDocument* document) {
        CObject* list = document ? document->ComponentList() : nullptr;
        return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                           : nullptr;
    }
};

TDocumentComponentLists sDocumentComponentLists;

struct TInstallComponentLists {
    TInstallComponentLists() {
        CMivoDocument::SetComponentLists(&sDocumentComponentLists);
        CComponentList::RegisterKind(
            {kCColorListClassTag, &MakeColorListKind, &InitColorListKind, &JoinColorListKind});
        CComponentList::RegisterKind({kCDrawStyleListClassTag, &MakeDrawStyleListKind,
                                      &InitDrawStyleListKind, &JoinDrawStyleListKind});
        CComponentList::RegisterKind({kCUnitListClassTag, &MakeUnitListKind, nullptr, nullptr});
        CComponentList::RegisterKind(
            {kCRulerDescListClassTag, &MakeRulerDescListKind, nullptr, nullptr});
    }
} sInstallComponentLists;

} // namespace

void CComponentList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CComponentList), &MakeStoredComponentList);
}

void CUnitList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 1, sizeof(CUnitList), &MakeStoredUnitList);
}

void CRulerDescList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 1, sizeof(CRulerDescList), &MakeStoredRulerDescList);
}

CUnitList::CUnitList(const CObject* owner)
    : CStyleList(owner, nullptr, kSharedStyleListFlags, 0) {}

CRulerDescList::CRulerDescList(const CObject* owner)
    : CStyleList(owner, nullptr, kSharedStyleListFlags, 0) {}

CComponentList::CComponentList(const CObject* owner) : CUDict(owner, kDictNoValueList) {
    SetValueList(new CVarItemList(this, 0, static_cast<int>(kComponentEntryBytes), 0, 0));
}

CComponentList::CComponentList(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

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

RClusterItem CComponentList::CreateComponent(CMivoDocument* document, uint32_t classTag) {
    auto* store = document ? dynamic_cast<IClusterStore*>(document->Container()) : nullptr;
    if (!store) return RClusterItem();
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, classTag, 1);
    CObject* made = nullptr;
    if (const TKind* kind = Kind(classTag); kind && kind->make) {
        made = kind->make(placeholder, document);
    } else if (gConstructorList && gConstructorList->FindConstructor(classTag)) {
        TMessage message(classTag, nullptr);
        TValue home(placeholder, kTypeObjectPtr);
        message.AddElement(kParamStyleHome, &home, true);
        made = gConstructorList->Construct(&message);
    }
    if (!made) {
        if (placeholder) placeholder->Release();
        cluster.DeleteCluster();
        return RClusterItem();
    }
    cluster.SetClusterHead(made, &placeholder);
    made->Release(); // the cluster holds its head
    CVarItemList* entries = Entries();
    if (!entries) ThrowError(kStatusMissing);
    uint8_t bytes[kComponentEntryBytes];
    PutClass(bytes, classTag);
    // Keys are given in order of making; a number no entry has.
    uint32_t key = static_cast<uint32_t>(Count()) + 1;
    while (Lookup(key) != 0)
        ++key;
    const int32_t index = Set(key, nullptr);
    entries->ReplaceAt(index, cluster.Item().Record(), bytes, kComponentEntryBytes);
    if (made->IsA(kCMivoComponentClassTag))
        static_cast<CMivoComponent*>(made)->SetComponentIndex(static_cast<int16_t>(index));
    SetClusterDirty();
    return cluster;
}

uint32_t CComponentList::ComponentClassAt(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    uint8_t bytes[kComponentEntryBytes] = {};
    uint32_t size = 0;
    CVarItemList* entries = Entries();
    if (!entries) return 0;
    entries->GetAt(index, nullptr, bytes, kComponentEntryBytes, &size);
    if (size < kComponentEntryBytes) return 0;
    uint32_t tag = 0;
    for (uint8_t b : bytes)
        tag = (tag << 8) | b;
    return tag;
}

RClusterItem CComponentList::ComponentItemAt(int32_t index) {
    if (index < 1 || index > Count()) return RClusterItem();
    CVarItemList* entries = Entries();
    if (!entries) return RClusterItem();
    RItem record;
    entries->GetAt(index, &record, nullptr, 0, nullptr);
    return RClusterItem(record);
}

CObject* CComponentList::ComponentObjectAt(int32_t index) {
    RClusterItem item = ComponentItemAt(index);
    if (!item.Item().Record()) return nullptr;
    return *item; // the cluster keeps its head while the list holds the item
}

void CComponentList::Walk(uint32_t classTag, void (*visit)(CObject*, void*), void* data) {
    for (int32_t i = 1; i <= Count(); ++i) {
        if (classTag && ComponentClassAt(i) != classTag) continue;
        CObject* component = nullptr;
        try {
            component = ComponentObjectAt(i);
        } catch (CException* e) {
            e->Release(); // an entry that cannot be read is passed over
            continue;
        }
        if (component && (!classTag || component->IsA(classTag))) visit(component, data);
    }
}
