// CWindowListCollection: the scripting collection of the desktop's open windows (kinds 1 to
// 100), counted and answered by index from the front-most one.
#pragma once

#include "core/collections/object_list_collection.h"
#include "core/kernel/identifier.h"

class CDesktop;

constexpr uint32_t kCWindowListCollectionClassTag = 0x24A042;
// An index outside 1 to the count.
constexpr int32_t kStatusWindowIndexOutOfRange = static_cast<int32_t>(0x800CE018);

class CWindowListCollection : public CObjectListCollection {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CWindowListCollection(const CObject* owner, CDesktop* desktop);

    // The count: the desktop's open windows of kinds 1 to 100.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The window at the index (front-most first), or the collection itself without an index;
    // an index outside 1..count throws kStatusWindowIndexOutOfRange.
    static uintptr_t WindowItem(CObject* self, const TValue* index, TValue* result);

private:
    CDesktop* desktop; // not counted: the desktop outlives its collections
};
