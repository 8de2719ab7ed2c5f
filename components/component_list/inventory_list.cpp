/*
 * Builds a document's inventory list as a filtered, sorted subset of its component list and adds
 * one synthetic row, the components folder, stored as entry -1. CreateInventoryList records which
 * document belongs to the list before it installs InventoryFilter, because the filter receives
 * only the list and must look the document up. The filter then answers comparisons, row
 * properties, renames and insertion tests itself and passes what it does not settle to
 * CComponentList::ComponentsSubsetFilter. When the list is removed, its table entry goes too.
 */
#include "components/component_list/inventory_list.h"

#include "components/component_list/component_list.h"
#include "core/kernel/handle.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/lists/list_owners.h"
#include "core/numeric/compare_bits.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"

#include <cstring>
#include <mutex>

namespace {

// The ordinary components: no components that list entries of their own, none left out.
constexpr uint16_t kInventoryOptions = kSubsetNoSecondFlagged | kSubsetNoExpanding;
// What the folder row answers.
constexpr uint32_t kPropRowName = 0x7D01A;
constexpr uint32_t kPropRowText = 0x6A03A;
constexpr uint32_t kPropRowToken = 0x7D11A;
constexpr uint32_t kPropRowElementToken = 0x6A01A;
constexpr uint32_t kPropRowSubTree = 0x7D18A;
constexpr uint32_t kPropRowSubTreeInfo = 0x10482A;
constexpr uint32_t kPropRowSetExpansion = 0x10483A;
// Sub-tree states: there is one, closed; there is one, open.
constexpr int16_t kFolderClosed = 1;
constexpr int16_t kFolderOpen = 3;
constexpr uint32_t kTypePartTag = 0x3E800;

// The document of each inventory list (the filter is a plain function).
std::mutex& DocumentsLock() {
    static std::mutex lock;
    return lock;
}
// Shared by all inventory lists, so every access here is made under DocumentsLock.
TListOwners& Documents() {
    static TListOwners documents(TListOwners::EHold::kNone);
    return documents;
}

CMivoDocument* DocumentOf(const CList* list) {
    std::lock_guard<std::mutex> hold(DocumentsLock());
    return static_cast<CMivoDocument*>(Documents().Find(list));
}

// Reads the 32-bit entry out of a comparison operand. A missing, empty or too short operand gives
// 0, which cannot be mistaken for the folder's -1, so such a comparison goes on to the shared
// filter.
int32_t OperandEntry(const TListOperand& operand) {
    int32_t v = 0;
    if (operand.handle && !operand.handle->IsEmpty() && operand.size >= 4)
        std::memcpy(&v, operand.handle->Lock(), 4);
    return v;
}

// No document, a failed read and an empty value all count as closed.
bool FolderOpen(CMivoDocument* document) {
    TValue open;
    return document &&
           document->GetDocuPropertyOrDefault(kDocuPropInventoryFolderOpen, &open) == 0 &&
           !open.IsEmpty() && open.GetBoolean();
}

// The folder row's properties.
bool FolderProperty(TListFilterData* data, CMivoDocument* document) {
    TValue* out = data->value;
    if (!out || !document) return false;
    switch (data->tag) {
    case kPropRowName:
    case kPropRowText: {
        // Without a title the answer is false and data->result stays as it was, as for an unknown
        // tag.
        TempRef<CStr> title(
            NewResGetVarString(kInventoryFolderTitleList, kInventoryFolderTitle, nullptr));
        if (!title) return false;
        out->AddToList(title.Get(), kTypeCStr, true);
        break;
    }
    case kPropRowToken:
    case kPropRowElementToken: {
        // The row has no component behind it, so its token names the document plus a part code.
        auto* part = new TValue(kTypePartTag, kPartInventoryFolderRow);
        TToken token(document, part);
        part->Release();
        out->AddToList(&token, true, true);
        break;
    }
    case kPropRowSubTree: {
        auto* components = CObject::IsA(document->ComponentList(), kCComponentListClassTag)
                               ? static_cast<CComponentList*>(document->ComponentList())
                               : nullptr;
        if (!components) return false;
        // This is the counterpart of kSubsetNoExpanding in kInventoryOptions: components kept out
        // of the main list for expanding appear beneath the folder. Each request makes a new
        // subset, and TempRef drops this function's reference at the end of the case.
        TempRef<CIndList> shared(components->CreateSubset(document, 0, kSubsetOnlyExpanding));
        out->AddToList(shared.Get(), kCObjectClassTag, true);
        break;
    }
    case kPropRowSubTreeInfo:
        out->AddToList(kTypeInt16,
                       static_cast<uintptr_t>(FolderOpen(document) ? kFolderOpen : kFolderClosed),
                       true);
        break;
    default:
        return false;
    }
    data->result = 0;
    return true;
}

bool InventoryFilter(TListFilterData* data) {
    CList* list = data->list;
    switch (data->code) {
    case kFilterCompare: {
        // The folder comes before every component.
        auto* d = reinterpret_cast<TListCompareFilterData*>(data);
        const int32_t a = OperandEntry(d->first), b = OperandEntry(d->second);
        if (a == kInventoryFolderEntry || b == kInventoryFolderEntry) {
            // With a = -1 and b = 5 the result is kCompareLess, with the two swapped
            // kCompareGreater, and -1 against -1 is equal. Two ordinary components never get here
            // and are ordered by the shared filter.
            d->result = a == b ? kCompareEqual
                               : (a == kInventoryFolderEntry ? kCompareLess : kCompareGreater);
            return true;
        }
        break;
    }
    case kFilterGetElementProperty:
    case kFilterSetElementProperty: {
        auto* indexed = static_cast<CIndList*>(list);
        // Positions count from 1; one outside the list is left to the shared filter.
        if (!list || data->index < 1 || data->index > indexed->Count()) break;
        const int32_t entry = indexed->At(data->index);
        if (entry != kInventoryFolderEntry) {
            // A name typed into a component's row renames the component.
            if (data->code != kFilterSetElementProperty || data->tag != kPropRowName ||
                entry <= 0 || !data->value)
                break;
            auto* components = CObject::IsA(indexed->ObservedList(), kCComponentListClassTag)
                                   ? static_cast<CComponentList*>(indexed->ObservedList())
                                   : nullptr;
            CObject* component = components && components->ComponentValid(entry)
                                     ? components->ComponentObjectAt(entry)
                                     : nullptr;
            if (!component) return false;
            // The component's own status becomes the result, so a refused rename still counts as
            // handled.
            data->result = component->SetProperty(kPropRowName, data->value, nullptr);
            return true;
        }
        CMivoDocument* document = DocumentOf(list);
        // Reads of the folder row end here even when they fail, since -1 is no component index the
        // shared filter could look up.
        if (data->code == kFilterGetElementProperty) return FolderProperty(data, document);
        if (data->tag != kPropRowSetExpansion || !document || !data->value) return false;
        // Stored under the property FolderOpen reads, so the next kPropRowSubTreeInfo request
        // reports the new state.
        const TValue open(kTypeBoolean, data->value->GetBoolean() ? 1u : 0u);
        document->SetDocuProperty(kDocuPropInventoryFolderOpen, &open);
        data->result = 0;
        return true;
    }
    case kFilterTestInsert: {
        // A component without a name has no row to show (the document's own lists).
        auto* d = reinterpret_cast<TIndListTestData*>(data);
        // The shared test runs first and writes its verdict into the same record that d views; the
        // name test can only turn an acceptance into a refusal.
        if (!CComponentList::ComponentsSubsetFilter(data)) return false;
        if (d->result && CObject::IsA(d->observed, kCComponentListClassTag)) {
            CStr name;
            d->result = !static_cast<CComponentList*>(d->observed)
                             ->GetComponentName(d->index, &name)
                             ->IsEmpty();
        }
        return true;
    }
    case kFilterRemoved: {
        // The table is keyed by the list's address, so a stale entry could match a later list
        // allocated there. The break lets the shared filter see the removal as well.
        std::lock_guard<std::mutex> hold(DocumentsLock());
        Documents().Forget(list);
        break;
    }
    default:
        break;
    }
    return CComponentList::ComponentsSubsetFilter(data);
}

} // namespace

CIndList* CreateInventoryList(CComponentList* list, CMivoDocument* document) {
    if (!list || !document) return nullptr;
    // The list lives while the document is open and is never stored with it: its owner is the
    // document's run-time home, outside every cluster.
    CObject* owner = document->RuntimeOnlyHome();
    CIndList* inventory = list->CreateSubset(owner ? owner : document, 0, kInventoryOptions);
    {
        // The lock is confined to this block because InventoryFilter takes the same non-recursive
        // mutex; holding it across the calls below could deadlock.
        std::lock_guard<std::mutex> hold(DocumentsLock());
        Documents().Set(inventory, document);
    }
    inventory->SetFilter(&InventoryFilter);
    // CreateSubset ran before this filter was installed, so its entries had not passed the name
    // test.
    inventory->RebuildIndirection(); // through the inventory's own test
    // Kept in order: components made and renamed take their places.
    inventory->SetListFlags(kListKeepSorted);
    // The folder is not in the observed component list, so it is added by hand once the rebuild is
    // done.
    inventory->InsertInOrder(kInventoryFolderEntry);
    inventory->Sort();
    return inventory;
}
