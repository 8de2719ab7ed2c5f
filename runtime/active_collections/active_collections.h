// The program-wide registry of the collection objects that exist now, keyed by owner and kind,
// so that asking an owner twice for the same collection gives the same object while it lives.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

class CFixedList;

constexpr uint32_t kCActiveCollectionsClassTag = ClassId(1156);

class CActiveCollections : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The registry, made on first use, with a reference for the caller.
    static CActiveCollections* AcquireInstance();

    // The collection registered for exactly this owner and kind, with a reference, or null.
    CObject* AcquireCollection(CObject* owner, uint32_t kind);
    // Enters a collection; a new owner and kind pair holds its owner by a zombie hold, an
    // existing pair has its collection replaced.
    void RegisterCollection(CObject* collection, CObject* owner, uint32_t kind);
    // Removes every entry of the collection (its destructor calls this).
    void RevokeCollection(CObject* collection);

private:
    CActiveCollections();
    ~CActiveCollections() override;

    struct TEntry {
        CObject* collection; // not counted: the collection revokes itself
        CObject* owner;      // zombie hold
        uint32_t kind;
    };
    int32_t FindEntry(CObject* owner, uint32_t kind, TEntry* entry);

    CFixedList* entries;
    static CActiveCollections* sInstance;
};
