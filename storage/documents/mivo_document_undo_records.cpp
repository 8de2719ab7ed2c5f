// The document's property-list chain, its generic addresses, the undo records a save keeps
// for the document's next opening, and where its section list is stored.
#include "storage/documents/mivo_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "core/lists/object_list.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"
#include "storage/item_addresses/address.h"
#include "storage/item_addresses/generic_addrs.h"

#include <vector>

namespace {

constexpr uint32_t kFieldDocumentPropertyLists = 0x14511C5;
constexpr uint32_t kFieldSavedUndoAddresses = 0x14511B5;
constexpr uint32_t kFieldSectionList = 0x14510F5;
// The class of the section list (a list of the sections area).
constexpr uint32_t kSectionListClassTag = 0x1486042;
// A field's type bit: the field holds a pointer to an object of the class.
constexpr uint32_t kUndoRecordsPointerFieldBit = 0x10;
// The class of the saved undo addresses (an address list of the calculation area).
constexpr uint32_t kSavedUndoListClassTag = 0x147A842;
// The group the records kept across a save come back in.
constexpr int16_t kSavedUndoGroup = 1;

} // namespace

CMivoDocument::TSavedUndoList CMivoDocument::sSavedUndoList;
CMivoDocument::TRecordHeadAddrs CMivoDocument::sRecordHeadAddrs;

CMivoDocument::TRecordHeadAddrs CMivoDocument::SetRecordHeadAddrs(const TRecordHeadAddrs& calls) {
    const TRecordHeadAddrs before = sRecordHeadAddrs;
    sRecordHeadAddrs = calls;
    return before;
}

CMivoDocument::TSavedUndoList CMivoDocument::SetSavedUndoList(const TSavedUndoList& list) {
    const TSavedUndoList before = sSavedUndoList;
    sSavedUndoList = list;
    return before;
}

void CMivoDocument::RegisterGenericAddrMembers(int32_t c) {
    gClassList->AddField(c, kFieldDocumentPropertyLists,
                         kCListClassTag | kUndoRecordsPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, propertyLists.head));
    gClassList->AddField(c, kFieldSectionList, kSectionListClassTag | kUndoRecordsPointerFieldBit,
                         0, VL_FIELD_OFFSET(CMivoDocument, sections.list));
    gClassList->AddField(c, kFieldSavedUndoAddresses,
                         kSavedUndoListClassTag | kUndoRecordsPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, savedUndo.list));
}

CMivoDocument::TPropertyListsHold::~TPropertyListsHold() {
    PropertyChain::Release(head);
}

CMivoDocument::TSectionListHold::~TSectionListHold() {
    if (CList* held = list) {
        list = nullptr;
        held->Release();
    }
}

CMivoDocument::TSavedUndoHold::~TSavedUndoHold() {
    if (CList* held = list) {
        list = nullptr;
        held->Release();
    }
}

// ---- the property-list chain ----

void CMivoDocument::AddPropertyList(CList* list) {
    if (!list) return;
    PropertyChain::Insert(propertyLists.head, list, false);
    SetClusterDirty();
}

void CMivoDocument::RemovePropertyList(CList* list) {
    if (PropertyChain::Remove(propertyLists.head, list)) SetClusterDirty();
}

CList* CMivoDocument::GetPropertyList(uint32_t key) const {
    return PropertyChain::Find(propertyLists.head, key);
}

void CMivoDocument::CheckStoredGenericAddrs() const {
    for (const CList* list : PropertyChain::CheckedStored(propertyLists.head))
        TGenericAddrTable::CheckStored(list);
    const auto stored = [](const void* link) { return static_cast<const CObject*>(link); };
    if (savedUndo.list && !stored(savedUndo.list)->IsA(kSavedUndoListClassTag))
        ThrowError(kStatusBadCluster);
    if (sections.list && !stored(sections.list)->IsA(kSectionListClassTag))
        ThrowError(kStatusBadCluster);
}

// ---- generic addresses ----

namespace {

// The document's table over its own property-list chain.
class TDocumentGenericAddrs final : public TGenericAddrTable {
public:
    explicit TDocumentGenericAddrs(CMivoDocument* document)
        : TGenericAddrTable(document), document(document) {}
    CList* GetList(uint32_t key) const override { return document->GetPropertyList(key); }
    void AddList(CList* list) override { document->AddPropertyList(list); }
    void RemoveList(CList* list) override { document->RemovePropertyList(list); }

private:
    CMivoDocument* document;
};

} // namespace

TAddress* CMivoDocument::MakeGenericAddr(TAddress* out, CObject* object, const TValue* value) {
    return TDocumentGenericAddrs(this).Make(out, object, value);
}

CObject* CMivoDocument::ResolveGenericAddr(const TAddress& address) {
    return TDocumentGenericAddrs(this).Resolve(address);
}

TToken* CMivoDocument::ResolveGenericAddr(const TAddress& address, TToken* token) {
    return TDocumentGenericAddrs(this).Resolve(address, token);
}

void CMivoDocument::InvalGenericAddr(CObject* object, const TValue* value) {
    TDocumentGenericAddrs(this).Inval(object, value);
}

bool CMivoDocument::DisposeGenericAddr(uint32_t part) {
    return TDocumentGenericAddrs(this).Dispose(part);
}

// ---- undo records kept across saving ----

void CMivoDocument::KeepSavedUndoRecords(CBehavior* undo) {
    DropSavedUndoAddresses(); // one left by a failed save
    if (!undo || !undo->IsA(kCUndoBehaviorClassTag) || !sSavedUndoList.make) return;
    CUndoer* first = nullptr;
    std::vector<CUndoer*> records;
    static_cast<CUndoBehavior*>(undo)->GetUndoers(&first, &records);
    if (!first) return;
    records.insert(records.begin(), first);
    savedUndo.list = sSavedUndoList.make(this);
    for (CUndoer* record : records) {
        // Only records stored with the document, or with an object of it that gives them an
        // address of its own, come back with it.
        CObject* head = record->ClusterHead();
        TAddress address;
        if (head == this)
            MakeGenericAddr(&address, record, nullptr);
        else if (!head || !sRecordHeadAddrs.make || !sRecordHeadAddrs.make(head, record, &address))
            continue;
        sSavedUndoList.append(savedUndo.list, address);
    }
    SetClusterDirty();
}

void CMivoDocument::DropSavedUndoAddresses() {
    CList* list = savedUndo.list;
    if (!list) return;
    savedUndo.list = nullptr;
    SetClusterDirty(); // the next save writes the document without the list
    try {
        if (sSavedUndoList.at) {
            for (int32_t i = 1; i <= list->Count(); ++i) {
                const TAddress address = sSavedUndoList.at(list, i);
                if (address.Item() == ClusterItem())
                    DisposeGenericAddr(address.Part());
                else if (sRecordHeadAddrs.dispose && !address.IsEmpty())
                    sRecordHeadAddrs.dispose(address);
            }
        }
    } catch (...) {
        list->Release();
        throw;
    }
    list->Release();
}

void CMivoDocument::RestoreSavedUndoRecords(CBehavior* undo) {
    CList* list = savedUndo.list;
    if (!list) return;
    std::vector<CUndoer*> records;
    if (sSavedUndoList.at) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            const TAddress address = sSavedUndoList.at(list, i);
            const bool own = address.Item() == ClusterItem();
            if (!own && (!sRecordHeadAddrs.resolve || address.IsEmpty())) continue;
            CObject* object = nullptr;
            try {
                object = own ? ResolveGenericAddr(address) : sRecordHeadAddrs.resolve(address);
            } catch (CException* e) {
                e->Release(); // an index the table does not hold names nothing
            }
            if (object && object->IsA(kCUndoerClassTag)) {
                object->AddRef();
                records.push_back(static_cast<CUndoer*>(object));
            }
        }
    }
    DropSavedUndoAddresses();
    for (CUndoer* record : records) {
        if (undo && undo->IsA(kCUndoBehaviorClassTag))
            static_cast<CUndoBehavior*>(undo)->AddUndo(record, kSavedUndoGroup);
        record->Release();
    }
}
