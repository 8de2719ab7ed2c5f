/*
 * Maintains one list of entries that link a collection to its owner and kind, searched from the
 * front by FindEntry. Each entry has one zombie hold on its owner, taken when the entry is added
 * and given back when it is revoked or the registry is destroyed. Collections are not held, so a
 * collection must be revoked before its memory goes. A hook installed during static initialisation
 * lets the foundation do that without calling this class directly.
 */
#include "runtime/active_collections/active_collections.h"

#include "core/collections/object_list_collection.h"
#include "core/lists/fixed_list.h"

TClass CActiveCollections::sClass(kCActiveCollectionsClassTag, kCObjectClassTag, 0,
                                  &CActiveCollections::RegisterClass);

CActiveCollections* CActiveCollections::sInstance = nullptr;

namespace {

// A collection that goes leaves the registry, which is made for it if need be.
void RevokeActiveCollection(CObject* collection) {
    CActiveCollections* registry = CActiveCollections::AcquireInstance();
    registry->RevokeCollection(collection);
    registry->Release();
}

struct TInstallRevokeHook {
    TInstallRevokeHook() { gRevokeActiveCollection = &RevokeActiveCollection; }
} sInstallRevokeHook;

} // namespace

CActiveCollections::CActiveCollections()
    : entries(new CFixedList(this, sizeof(TEntry), 0, 0, 0, 0)) {}

CActiveCollections::~CActiveCollections() {
    TEntry entry;
    for (int32_t i = entries->Count(); i >= 1; --i) {
        entries->GetAt(i, &entry);
        ZombieFree(entry.owner);
    }
    entries->Release();
    if (sInstance == this) sInstance = nullptr;
}

CActiveCollections* CActiveCollections::AcquireInstance() {
    if (!sInstance) {
        // The program keeps the registry to its end: this first reference is never given back.
        sInstance = new CActiveCollections;
    }
    // Counted on top of the registry's own reference, so a caller's Release never destroys it.
    sInstance->AddRef();
    return sInstance;
}

// Positions start at 1, which leaves 0 free to mean not found. After a miss, entry may hold the
// last one looked at, so test the result first.
int32_t CActiveCollections::FindEntry(CObject* owner, uint32_t kind, TEntry* entry) {
    for (int32_t i = 1; i <= entries->Count(); ++i) {
        entries->GetAt(i, entry);
        if (entry->owner == owner && entry->kind == kind) return i;
    }
    return 0;
}

CObject* CActiveCollections::AcquireCollection(CObject* owner, uint32_t kind) {
    TEntry entry;
    if (FindEntry(owner, kind, &entry) == 0) return nullptr;
    entry.collection->AddRef();
    return entry.collection;
}

void CActiveCollections::RegisterCollection(CObject* collection, CObject* owner, uint32_t kind) {
    TEntry entry;
    if (const int32_t index = FindEntry(owner, kind, &entry)) {
        // The pair already holds its owner, so no second hold is taken.
        entry.collection = collection;
        entries->ReplaceAt(index, &entry);
        return;
    }
    entry = TEntry{collection, owner, kind};
    entries->InsertBefore(entries->Count() + 1, &entry, true);
    owner->ZombieHold();
}

void CActiveCollections::RevokeCollection(CObject* collection) {
    TEntry entry;
    // Runs backwards because DeleteAt closes the gap: after deleting 2 of 3, the old 3 becomes 2
    // and was already checked.
    for (int32_t i = entries->Count(); i >= 1; --i) {
        entries->GetAt(i, &entry);
        if (entry.collection != collection) continue;
        entries->DeleteAt(i);
        ZombieFree(entry.owner);
    }
}
