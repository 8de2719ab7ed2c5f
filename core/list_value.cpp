/*
 * Fills and reads TValue records for lists: inline 32-bit words, objects, and pointers to list
 * change records. The setters that write the fields by hand dispose the old content first and then
 * set type, size and payload together, while objects go through the value's own setters.
 * ConvertListValue goes the other way and hands out a raw payload only when the held and the
 * wanted type agree in kind.
 */
#include "core/list_value.h"

#include "core/list.h"
#include "core/value.h"

namespace {

constexpr uint32_t kStorageMask = 0xC0;
constexpr uint32_t kStoredByReference = 0x40;
constexpr uint32_t kLevelMask = 0x30;

// Types whose payload is a 32-bit inline word.
bool IsInlineWord(uint32_t type) {
    // Type 0 is no inline word here, so ConvertListValue turns a wanted type of 0 into kTypeInt32
    // before asking.
    return type != 0 && (type & kStorageMask) != kStoredByReference;
}

bool IsObjectType(uint32_t type) {
    return (type & 0xF) == 2 && (type & 0xF0) != 0;
}

} // namespace

int32_t ListValueInt32(const TValue* value) {
    return value ? static_cast<int32_t>(static_cast<uint32_t>(value->payload)) : 0;
}

void SetListValue(TValue* out, uint32_t type, uint32_t payload) {
    out->Dispose();
    out->typeId = type ? type : kTypeInt32;
    out->size = 4;
    out->payload = payload;
}

void SetListObjectValue(TValue* out, uint32_t type, CObject* object) {
    if ((type & kLevelMask) == 0) {
        out->SetObject(object);
        out->typeId = type;
        return;
    }
    out->SetObjectPtr(object);
    out->typeId = type;
}

bool ConvertListValue(const TValue* value, uint32_t type, uintptr_t* payload) {
    if (!value || value->IsEmpty()) return false;
    const uint32_t have = value->Type();
    if (IsObjectType(type) || have == kTypeObject || have == kTypeObjectPtr) {
        CObject* object = value->GetObject();
        // A null object is a valid result only when the value itself is of an object type; a
        // number asked for as an object fails.
        if (!object && have != kTypeObject && have != kTypeObjectPtr) return false;
        *payload = reinterpret_cast<uintptr_t>(object);
        return true;
    }
    if (!IsInlineWord(have) || !IsInlineWord(type ? type : kTypeInt32)) return false;
    *payload = static_cast<uint32_t>(value->payload);
    return true;
}

void SetListChangePointer(TValue* parameter, TListChangeInfo* info) {
    parameter->Dispose();
    parameter->typeId = kTypeListChangePtr;
    parameter->size = sizeof(void*);
    parameter->payload = reinterpret_cast<uintptr_t>(info);
}

void SetListChangeCopy(TValue* parameter, TListChangeInfo* copy, int32_t bytes) {
    parameter->Dispose();
    parameter->typeId = kTypeListChangeBytes;
    parameter->size = static_cast<int16_t>(bytes);
    parameter->payload = reinterpret_cast<uintptr_t>(copy);
}
