/*
 * A map from list to owner in which storing, replacing and dropping an entry go through Hold and
 * GiveBack, so that both follow the table's one hold kind.
 */
#include "core/lists/list_owners.h"

#include "core/kernel/object.h"

void TListOwners::Hold(CObject* owner) const {
    if (!owner) return;
    if (hold == EHold::kReference) owner->AddRef();
    if (hold == EHold::kZombie) owner->ZombieHold();
}

void TListOwners::GiveBack(CObject* owner) const {
    if (!owner) return;
    if (hold == EHold::kReference) owner->Release();
    if (hold == EHold::kZombie) CObject::ZombieFree(owner);
}

void TListOwners::Set(const CList* list, CObject* owner) {
    CObject*& entry = owners[list];
    // Held before the earlier owner is given back, so setting the same owner again cannot free it.
    Hold(owner);
    CObject* earlier = entry;
    entry = owner;
    GiveBack(earlier);
}

CObject* TListOwners::Find(const CList* list) const {
    const auto found = owners.find(list);
    if (found == owners.end()) return nullptr;
    return hold == EHold::kZombie ? CObject::TestZombie(found->second) : found->second;
}

void TListOwners::Forget(const CList* list) {
    const auto found = owners.find(list);
    if (found == owners.end()) return;
    CObject* owner = found->second;
    // The entry goes first, so nothing run by GiveBack can still find it.
    owners.erase(found);
    GiveBack(owner);
}
