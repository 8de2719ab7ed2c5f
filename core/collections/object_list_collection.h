// An object list shown to scripting and to property queries as a collection: its element count
// as a property and an element by index through a message. The list is held by a zombie hold
// only, so the collection outlives it and then answers that the list is gone.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

class CObjectList;

constexpr uint32_t kCObjectListCollectionClassTag = ClassId(559);

constexpr uint32_t kPropCollectionCount = 0x24181A;
constexpr uint32_t kMsgCollectionItem = 0x241824;
constexpr uint32_t kParamCollectionIndex = 0x241817;
constexpr uint32_t kParamCollectionResult = 0x7D067;

// Takes a collection that goes out of the program-wide registry of living collections; the
// registry belongs to the runtime, which installs this when the program starts.
extern void (*gRevokeActiveCollection)(CObject* collection);

class CObjectListCollection : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A null list fails with 0x80041018.
    CObjectListCollection(const CObject* parent, CObjectList* list);
    ~CObjectListCollection() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // Handler of the element message: the object at the index, or the collection itself when
    // the message names no index.
    static uintptr_t Item(CObject* self, const TValue* index, TValue* result);

private:
    CObjectList* list; // zombie hold
};
