// A list of objects, 1-based. Observer lists use it without use counts: they hold their
// observers by zombie holds, which the owner of the list manages.
#pragma once

#include "core/identifier.h"
#include "core/object.h"

#include <vector>

constexpr uint32_t kCObjectListClassTag = ClassId(414);

class CObjectList : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    int32_t Count() const { return static_cast<int32_t>(elements.size()); }
    CObject* At(int32_t index) const;          // null outside 1..Count
    int32_t Find(const CObject* object) const; // 0 when absent
    void Append(CObject* object) { elements.push_back(object); }
    void DeleteAt(int32_t index);
    void RemoveAll() { elements.clear(); }

private:
    std::vector<CObject*> elements;
};
