// The document's property-list chain, its generic addresses, and the undo records a save keeps
// for the document's next opening.
#include "storage/mivo_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "core/lists/object_list.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster.h"
#include "runtime/undo/undo_behavior.h"
#include "runtime/undo/undoer.h"
#include "storage/address.h"

#include <vector>

namespace {

constexpr uint32_t kFieldDocumentPropertyLists = 0x14511C5;
constexpr uint32_t kFieldSavedUndoAddresses = 0x14511B5;
// A field's type bit: the field holds a pointer to an object of the class.
constexpr uint32_t kUndoRecordsPointerFieldBit = 0x10;
// The class of the saved undo addresses (an address list of the calculation area).
constexpr uint32_t kSavedUndoListClassTag = 0x147A842;
// A generic part carries its tag in the top byte and a slot index in the low 24 bits. Slot 3 is
// given out as kGenericAddrPart | 3, and GenericIndex gets the 3 back by masking the tag off.
// Index 0 is no slot: it stands for the document itself.
constexpr uint32_t kGenericAddrTopMask = 0xFF000000;
constexpr uint32_t kGenericAddrIndexMask = 0x00FFFFFF;
// The group the records kept across a save come back in.
constexpr int16_t kSavedUndoGroup = 1;

uint32_t GenericIndex(uint32_t part) {
    return part & kGenericAddrIndexMask;
}

} // namespace

// One table of functions serves all documents. Its entries may be unset: keeping records needs
// make, and reading addresses back needs at. A table that sets make must set append too, because
// KeepSavedUndoRecords calls append without testing it.
CMivoDocument::TSavedUndoList CMivoDocument::sSavedUndoList;

// Hands back the table that was in force, so a caller can put it back later.
CMivoDocument::TSavedUndoList CMivoDocument::SetSavedUndoList(const TSavedUndoList& list) {
    const TSavedUndoList before = sSavedUndoList;
    sSavedUndoList = list;
    return before;
}

// Both members are registered as pointer fields: the pointer bit is or-ed into the class tag, so
// 0x147A842 becomes 0x147A852. The offsets reach inside the holder structs to the raw pointers, so
// moving head or list within a holder stays correct only through these offset expressions.
void CMivoDocument::RegisterGenericAddrMembers(int32_t c) {
    gClassList->AddField(c, kFieldDocumentPropertyLists,
                         kCListClassTag | kUndoRecordsPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, propertyLists.head));
    gClassList->AddField(c, kFieldSavedUndoAddresses,
                         kSavedUndoListClassTag | kUndoRecordsPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, savedUndo.list));
}

CMivoDocument::TPropertyListsHold::~TPropertyListsHold() {
    PropertyChain::Release(head);
}

CMivoDocument::TSavedUndoHold::~TSavedUndoHold() {
    // The member is cleared before the release, so code that runs during the release finds no list
    // here.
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
    // The cluster is marked dirty only when the chain really held the list.
    if (PropertyChain::Remove(propertyLists.head, list)) SetClusterDirty();
}

CList* CMivoDocument::GetPropertyList(uint32_t key) const {
    return PropertyChain::Find(propertyLists.head, key);
}

// The other methods pick a list by its key and static_cast it with no further test. This check is
// what ties each key to its class; a stored chain that breaks the pairing is rejected as a bad
// cluster.
void CMivoDocument::CheckStoredGenericAddrs() const {
    for (const CList* list : PropertyChain::CheckedStored(propertyLists.head)) {
        if (list->ListKey() == kListKeyGenericObjects && !list->IsA(kCObjectListClassTag))
            ThrowError(kStatusBadCluster);
        if (list->ListKey() == kListKeyGenericValues && !list->IsA(kCVarListClassTag))
            ThrowError(kStatusBadCluster);
    }
    const auto stored = [](const void* link) { return static_cast<const CObject*>(link); };
    if (savedUndo.list && !stored(savedUndo.list)->IsA(kSavedUndoListClassTag))
        ThrowError(kStatusBadCluster);
}

// ---- generic addresses ----

TAddress* CMivoDocument::MakeGenericAddr(TAddress* out, CObject* object, const TValue* value) {
    // The document without a value needs no slot and gets part 0. Every other request appends a
    // new slot, even for an object that already has one. The document with a value is stored as a
    // null object beside that value.
    const bool withValue = value && !value->IsEmpty();
    if (object == this || !object) {
        if (!withValue) {
            out->Set(ClusterItem(), 0);
            return out;
        }
        object = nullptr; // the document with that value
    }
    auto* objects = static_cast<CObjectList*>(GetPropertyList(kListKeyGenericObjects));
    if (!objects) {
        objects = new CObjectList(this, 0, 0, true, 0, kTypeObjectPtr);
        objects->SetListKey(kListKeyGenericObjects);
        AddPropertyList(objects);
    }
    // Appended, never inserted in order: an address given out earlier keeps its index.
    const int32_t index = objects->InsertBefore(objects->Count() + 1, object, true);
    // Index 0x1000000 would spill into the tag byte. The slot is already appended by then, so it
    // is emptied before the throw and does not go on naming the object.
    if (static_cast<uint32_t>(index) > kGenericAddrIndexMask) {
        objects->ReplaceAt(index, nullptr);
        ThrowError(kStatusBadParameter);
    }
    if (withValue) {
        auto* values = static_cast<CVarList*>(GetPropertyList(kListKeyGenericValues));
        if (!values) {
            values = new CVarList(this, 0, 0, 0, kTypeFlattenedValue);
            values->SetListKey(kListKeyGenericValues);
            AddPropertyList(values);
        }
        // Values sit at the same index as their objects, but the value list grows only when a
        // value arrives. If slots 1 and 2 had none and slot 3 has one, the count goes from 0 to 3
        // and the value lands at 3. Readers must therefore compare an index with Count first.
        if (values->Count() < index) values->SetArrayCount(index, 0);
        values->VReplaceAt(index, value);
    }
    SetClusterDirty();
    out->Set(ClusterItem(), kGenericAddrPart | static_cast<uint32_t>(index));
    return out;
}

// Gives null for an empty address or one of another item, and also for a slot that was emptied. A
// non-zero index without a table is an error. No reference is added here for the caller.
CObject* CMivoDocument::ResolveGenericAddr(const TAddress& address) {
    if (address.IsEmpty() || address.Item() != ClusterItem()) return nullptr;
    const uint32_t index = GenericIndex(address.Part());
    if (index == 0) return this;
    auto* objects = static_cast<CObjectList*>(GetPropertyList(kListKeyGenericObjects));
    if (!objects) ThrowError(kStatusBadParameter);
    objects->CheckIndex(static_cast<int32_t>(index));
    return objects->At(static_cast<int32_t>(index));
}

TToken* CMivoDocument::ResolveGenericAddr(const TAddress& address, TToken* token) {
    if (address.IsEmpty() || address.Item() != ClusterItem()) return nullptr;
    const int32_t index = static_cast<int32_t>(GenericIndex(address.Part()));
    if (index == 0) {
        token->SetToken(this, nullptr);
        return token;
    }
    // This call also checks the index against the object table, so a bad one throws before the
    // values are looked at.
    CObject* object = ResolveGenericAddr(address);
    TValue part;
    auto* values = static_cast<CVarList*>(GetPropertyList(kListKeyGenericValues));
    if (values && index <= values->Count()) values->VGetAt(index, &part);
    // A null object with a value is how MakeGenericAddr stores the document with that value. A
    // null object without one is an emptied slot, for which the token is cleared and null
    // returned.
    if (!object && !part.IsEmpty()) object = this;
    if (!object) {
        token->Dispose();
        return nullptr;
    }
    // The token holds its part by reference: it gets a copy of its own.
    TValue* held = part.IsEmpty() ? nullptr : new TValue(part);
    // The local reference to the copy has to be given up on both ways out, after a failed SetToken
    // as well as after a good one.
    try {
        token->SetToken(object, held);
    } catch (...) {
        if (held) held->Release();
        throw;
    }
    if (held) held->Release();
    return token;
}

// Empties the slots that name the object but keeps their positions. Suppose slot 2 holds the
// object alone and slot 5 holds it with value A: a call without a value empties both, a call with
// A empties only slot 5, and a call with B empties neither.
void CMivoDocument::InvalGenericAddr(CObject* object, const TValue* value) {
    auto* objects = static_cast<CObjectList*>(GetPropertyList(kListKeyGenericObjects));
    if (!objects) return;
    auto* values = static_cast<CVarList*>(GetPropertyList(kListKeyGenericValues));
    const TValue empty;
    for (int32_t i = 1; i <= objects->Count(); ++i) {
        if (objects->At(i) != object) continue;
        TValue stored;
        if (values && i <= values->Count()) values->VGetAt(i, &stored);
        if (!stored.IsEmpty()) {
            if (value && !value->IsEmpty() && !stored.Equal(*value)) continue;
            // A non-empty stored value can only have come from the value list, so values is not
            // null here.
            values->VReplaceAt(i, &empty);
        } else if (value && !value->IsEmpty()) {
            continue;
        }
        objects->ReplaceAt(i, nullptr);
    }
}

// False means the part is not a generic address at all. A generic part whose slot is out of range,
// or whose table is gone, still answers true.
bool CMivoDocument::DisposeGenericAddr(uint32_t part) {
    if ((part & kGenericAddrTopMask) != kGenericAddrPart) return false;
    auto* objects = static_cast<CObjectList*>(GetPropertyList(kListKeyGenericObjects));
    const int32_t index = static_cast<int32_t>(GenericIndex(part));
    if (!objects || index < 1 || index > objects->Count()) return true; // nothing held
    auto* values = static_cast<CVarList*>(GetPropertyList(kListKeyGenericValues));
    if (values && index <= values->Count()) {
        const TValue empty;
        values->VReplaceAt(index, &empty);
    }
    // The slot is emptied, not deleted: the other addresses keep their indexes.
    objects->ReplaceAt(index, nullptr);
    bool anyHeld = false;
    for (int32_t i = 1; i <= objects->Count() && !anyHeld; ++i)
        anyHeld = objects->At(i) != nullptr;
    // A null object alone does not prove a slot free, since the document with a value is stored
    // that way. The values are searched too before the tables are thrown away.
    if (!anyHeld && values) {
        for (int32_t i = 1; i <= values->Count() && !anyHeld; ++i) {
            TValue stored;
            values->VGetAt(i, &stored);
            anyHeld = !stored.IsEmpty();
        }
    }
    if (!anyHeld) {
        if (values) RemovePropertyList(values);
        RemovePropertyList(objects);
    }
    SetClusterDirty();
    return true;
}

// ---- undo records kept across saving ----

void CMivoDocument::KeepSavedUndoRecords(CBehavior* undo) {
    DropSavedUndoAddresses(); // one left by a failed save
    if (!undo || !undo->IsA(kCUndoBehaviorClassTag) || !sSavedUndoList.make) return;
    CUndoer* first = nullptr;
    std::vector<CUndoer*> records;
    static_cast<CUndoBehavior*>(undo)->GetUndoers(&first, &records);
    if (!first) return;
    // GetUndoers delivers the first record apart from the rest. It goes to the front because
    // RestoreSavedUndoRecords adds the records in the order of this list.
    records.insert(records.begin(), first);
    savedUndo.list = sSavedUndoList.make(this);
    for (CUndoer* record : records) {
        // Only records stored with the document come back with it.
        if (record->ClusterHead() != this) continue;
        TAddress address;
        MakeGenericAddr(&address, record, nullptr);
        sSavedUndoList.append(savedUndo.list, address);
    }
    SetClusterDirty();
}

void CMivoDocument::DropSavedUndoAddresses() {
    CList* list = savedUndo.list;
    if (!list) return;
    // From here the local pointer alone carries the list's reference, so both the normal and the
    // failing way out must release it.
    savedUndo.list = nullptr;
    try {
        if (sSavedUndoList.at) {
            for (int32_t i = 1; i <= list->Count(); ++i) {
                const TAddress address = sSavedUndoList.at(list, i);
                // Emptying the last used slot removes the tables. Any address after that finds
                // nothing held and is passed over.
                if (address.Item() == ClusterItem()) DisposeGenericAddr(address.Part());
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
    // Works in three steps: collect the records, drop the addresses with their slots, then hand
    // the records over.
    std::vector<CUndoer*> records;
    if (sSavedUndoList.at) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            const TAddress address = sSavedUndoList.at(list, i);
            if (address.Item() != ClusterItem()) continue;
            CObject* object = nullptr;
            try {
                object = ResolveGenericAddr(address);
            } catch (CException* e) {
                e->Release(); // an index the table does not hold names nothing
            }
            if (object && object->IsA(kCUndoerClassTag)) {
                // The reference keeps the record alive while DropSavedUndoAddresses empties the
                // slot that named it. It is given up after the hand-over.
                object->AddRef();
                records.push_back(static_cast<CUndoer*>(object));
            }
        }
    }
    DropSavedUndoAddresses();
    for (CUndoer* record : records) {
        // Without a fitting undo behavior the records are just released; the saved addresses are
        // gone either way.
        if (undo && undo->IsA(kCUndoBehaviorClassTag))
            static_cast<CUndoBehavior*>(undo)->AddUndo(record, kSavedUndoGroup);
        record->Release();
    }
}
