/*
 * Moves list elements into values and back, and puts change records into message parameters. Type
 * 0 stands for the 32-bit integer type in both directions. Object pointers use the payload's full
 * width, while inline types use its low 32 bits.
 */
#include "core/lists/list_value.h"

#include "core/lists/list.h"
#include "core/kernel/value.h"

namespace {

bool IsObjectType(uint32_t type) {
    return (type & 0xF) == 2 && (type & kTypeStorageMask) == kTypeByReference;
}

// Releases a converted value when it goes out of scope.
struct TConverted {
    TValue* value;
    ~TConverted() {
        if (value) value->Release();
    }
};

} // namespace

int32_t ListValueInt32(const TValue* value) {
    return value ? static_cast<int32_t>(static_cast<uint32_t>(value->payload)) : 0;
}

void SetListValue(TValue* out, uint32_t type, uint32_t payload) {
    out->Set(type ? type : kTypeInt32, payload);
}

void SetListObjectValue(TValue* out, uint32_t type, CObject* object) {
    if (!object) {
        out->Dispose();
        return;
    }
    // Only a type without level bits takes the object setter; with level bits the pointer goes in
    // as a plain payload under the full type.
    if ((type & kTypeLevelMask) == 0)
        out->Set(object, type);
    else
        out->Set(type, reinterpret_cast<uintptr_t>(object));
}

bool ConvertListValue(const TValue* value, uint32_t type, uintptr_t* payload) {
    if (!value || value->IsEmpty()) return false;
    if (!type) type = kTypeInt32;
    // An object is handed over as it is, with no conversion and no added reference, so the pointer
    // lasts only as long as something else holds the object. A null object falls through to the
    // conversion.
    if (IsObjectType(type & ~kTypeLevelMask) || value->Type() == kTypeObjectPtr) {
        CObject* object = value->ObjectPayload();
        if (object) {
            *payload = reinterpret_cast<uintptr_t>(object);
            return true;
        }
    }
    TConverted converted{value->Convert(type)};
    // Every path that returns false leaves *payload unwritten.
    if (!converted.value) return false;
    *payload = IsInlineType(converted.value->Type())
                   ? static_cast<uint32_t>(converted.value->payload)
                   : converted.value->payload;
    return true;
}

void SetListChangePointer(TValue* parameter, TListChangeInfo* info) {
    parameter->Set(kTypeListChangePtr, reinterpret_cast<uintptr_t>(info));
}

void SetListChangeCopy(TValue* parameter, TListChangeInfo* record, int32_t bytes) {
    // The value keeps a copy of its own, so that a posted message owns its record.
    parameter->Set(kTypeListChangeBytes, record, static_cast<int16_t>(bytes), false);
}
