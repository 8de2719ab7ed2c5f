// TListOwners: the object that each list handed out with a filter of its own belongs to, for
// that filter to find (a list's reference constant is 32 bits wide and holds no pointer). Each
// entry holds its object as the table was made to (not at all, by a reference, or by a zombie
// hold, for an object that the list may outlive) and gives the hold back when the list goes.
#pragma once

#include <map>

class CList;
class CObject;

class TListOwners {
public:
    enum class EHold { kNone, kReference, kZombie };

    explicit TListOwners(EHold hold) : hold(hold) {}
    TListOwners(const TListOwners&) = delete;
    TListOwners& operator=(const TListOwners&) = delete;

    // The list belongs to the object from now on (an earlier owner's hold is given back).
    void Set(const CList* list, CObject* owner);
    // The list's owner; null for a list of none, or whose zombie-held owner has died.
    CObject* Find(const CList* list) const;
    // The list goes: its entry is dropped and the owner's hold given back.
    void Forget(const CList* list);

private:
    void Hold(CObject* owner) const;
    void GiveBack(CObject* owner) const;

    std::map<const CList*, CObject*> owners;
    EHold hold;
};
