// CSpNameDict: the range names of a sheet, kept with the component as one of its property lists
// and stored with it. The key is the name's text; beside each name stands the number of the
// name's entry in the sheet's reference list, whose tag holds the name's index back.
#pragma once

#include "core/dictionaries/dictionary.h"

#include <cstdint>

class CStr;

constexpr uint32_t kCSpNameDictClassTag = 0x01669842;
// The key of the names among the component's property lists.
constexpr uint32_t kSpNameListKey = 0x01454857;

class CSpNameDict : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpNameDict(const CObject* owner);
    CSpNameDict(const RItem& item, TClassInstanceSize size);

    // The index of the name (made when it is new) with the reference entry beside it.
    int32_t AddName(const CStr& name, uint32_t reference);
    // The index of the name, or 0.
    int32_t FindName(const CStr& name);
    // The reference entry beside the name at the index (0 for none).
    uint32_t ReferenceAt(int32_t index);
    // Read from a cluster, the names must have their 32-bit values beside them; anything else
    // is refused as damaged.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
};
