/*
 * Hands out numbered addresses for objects, with or without a value, and turns them back into what
 * they stood for. Make appends the object to one list of the owner's chain and puts its value
 * under the same index in another; that index goes into the address's part. Resolve and Dispose go
 * by the index, while Inval searches for the object. Slots are emptied and not removed, so the
 * remaining indexes stay valid until Dispose finds both lists empty and takes them out.
 */
#include "storage/item_addresses/generic_addrs.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/lists/object_list.h"
#include "core/lists/var_list.h"
#include "storage/item_addresses/address.h"

TAddress* TGenericAddrTable::Make(TAddress* out, CObject* object, const TValue* value) {
    const bool withValue = value && !value->IsEmpty();
    // The owner and null mean the same here. Without a value they need no slot, only part 0; with
    // one, the slot stores a null object, which the token form of Resolve reads as the owner.
    if (object == owner || !object) {
        if (!withValue) {
            out->Set(owner->ClusterItem(), 0);
            return out;
        }
        object = nullptr; // the owner with that value
    }
    auto* objects = static_cast<CObjectList*>(GetList(kListKeyGenericObjects));
    if (!objects) {
        objects = new CObjectList(owner, 0, 0, true, 0, kTypeObjectPtr);
        objects->SetListKey(kListKeyGenericObjects);
        AddList(objects);
    }
    // Appended, never inserted in order: an address given out earlier keeps its index.
    const int32_t index = objects->InsertBefore(objects->Count() + 1, object, true);
    // The index has to fit the low 24 bits: 0x00FFFFFF is the last that does, and 0x01000000 would
    // run into the kind bits. The slot just appended is emptied before the throw.
    if (static_cast<uint32_t>(index) > kGenericAddrIndexMask) {
        objects->ReplaceAt(index, nullptr);
        ThrowError(kStatusBadParameter);
    }
    if (withValue) {
        auto* values = static_cast<CVarList*>(GetList(kListKeyGenericValues));
        if (!values) {
            values = new CVarList(owner, 0, 0, 0, kTypeFlattenedValue);
            values->SetListKey(kListKeyGenericValues);
            AddList(values);
        }
        // The value list grows only when a value needs it, so it may be shorter than the object
        // list. If the third object is the first with a value, the count goes from 0 to 3 here.
        // Readers therefore compare an index with Count() first.
        if (values->Count() < index) values->SetArrayCount(index, 0);
        values->VReplaceAt(index, value);
    }
    owner->SetClusterDirty();
    // Index 5, for example, gives part 0x90000005.
    out->Set(owner->ClusterItem(), kGenericAddrPart | static_cast<uint32_t>(index));
    return out;
}

CObject* TGenericAddrTable::Resolve(const TAddress& address) {
    if (address.IsEmpty() || address.Item() != owner->ClusterItem()) return nullptr;
    // Only the index bits count, so part 0 and part 0x90000000 both mean the owner.
    const uint32_t index = address.Part() & kGenericAddrIndexMask;
    if (index == 0) return owner;
    auto* objects = static_cast<CObjectList*>(GetList(kListKeyGenericObjects));
    if (!objects) ThrowError(kStatusBadParameter);
    objects->CheckIndex(static_cast<int32_t>(index));
    // Null both for an emptied slot and for the owner with a value; the token form tells them
    // apart by the stored value.
    return objects->At(static_cast<int32_t>(index));
}

TToken* TGenericAddrTable::Resolve(const TAddress& address, TToken* token) {
    if (address.IsEmpty() || address.Item() != owner->ClusterItem()) return nullptr;
    const auto index = static_cast<int32_t>(address.Part() & kGenericAddrIndexMask);
    if (index == 0) {
        token->SetToken(owner, nullptr);
        return token;
    }
    CObject* object = Resolve(address);
    TValue part;
    auto* values = static_cast<CVarList*>(GetList(kListKeyGenericValues));
    if (values && index <= values->Count()) values->VGetAt(index, &part);
    if (!object && !part.IsEmpty()) object = owner;
    // Nothing is left in the slot, so the token is emptied too. For another item's address, above,
    // null is answered with the token untouched.
    if (!object) {
        token->Dispose();
        return nullptr;
    }
    // The token holds its part by reference: it gets a copy of its own.
    TValue* held = part.IsEmpty() ? nullptr : new TValue(part);
    try {
        token->SetToken(object, held);
    } catch (...) {
        if (held) held->Release();
        throw;
    }
    if (held) held->Release();
    return token;
}

void TGenericAddrTable::Inval(CObject* object, const TValue* value) {
    auto* objects = static_cast<CObjectList*>(GetList(kListKeyGenericObjects));
    if (!objects) return;
    auto* values = static_cast<CVarList*>(GetList(kListKeyGenericValues));
    const TValue empty;
    // Say an object is in slot 2 without a value and in slot 5 with value v. Passing v empties
    // only slot 5; passing no value empties both.
    for (int32_t i = 1; i <= objects->Count(); ++i) {
        if (objects->At(i) != object) continue;
        TValue stored;
        if (values && i <= values->Count()) values->VGetAt(i, &stored);
        if (!stored.IsEmpty()) {
            if (value && !value->IsEmpty() && !stored.Equal(*value)) continue;
            // The list exists here, since a stored value can only have come from it.
            values->VReplaceAt(i, &empty);
        } else if (value && !value->IsEmpty()) {
            continue;
        }
        objects->ReplaceAt(i, nullptr);
    }
}

bool TGenericAddrTable::Dispose(uint32_t part) {
    if ((part & kGenericAddrKindMask) != kGenericAddrPart) return false;
    auto* objects = static_cast<CObjectList*>(GetList(kListKeyGenericObjects));
    const auto index = static_cast<int32_t>(part & kGenericAddrIndexMask);
    if (!objects || index < 1 || index > objects->Count()) return true; // nothing held
    auto* values = static_cast<CVarList*>(GetList(kListKeyGenericValues));
    if (values && index <= values->Count()) {
        const TValue empty;
        values->VReplaceAt(index, &empty);
    }
    // The slot is emptied, not deleted: the other addresses keep their indexes.
    objects->ReplaceAt(index, nullptr);
    bool anyHeld = false;
    for (int32_t i = 1; i <= objects->Count() && !anyHeld; ++i)
        anyHeld = objects->At(i) != nullptr;
    // Null objects alone do not prove the table empty: the owner with a value has a null object,
    // so the values are searched as well.
    if (!anyHeld && values) {
        for (int32_t i = 1; i <= values->Count() && !anyHeld; ++i) {
            TValue stored;
            values->VGetAt(i, &stored);
            anyHeld = !stored.IsEmpty();
        }
    }
    if (!anyHeld) {
        // With both lists gone, the next Make starts a new list and numbers from 1 again.
        if (values) RemoveList(values);
        RemoveList(objects);
    }
    owner->SetClusterDirty();
    return true;
}

// The other methods cast a list by its key alone, so a stored list of the wrong class has to be
// refused when it is read.
void TGenericAddrTable::CheckStored(const CList* list) {
    if (list->ListKey() == kListKeyGenericObjects && !list->IsA(kCObjectListClassTag))
        ThrowError(kStatusBadCluster);
    if (list->ListKey() == kListKeyGenericValues && !list->IsA(kCVarListClassTag))
        ThrowError(kStatusBadCluster);
}
