// How lists turn their elements into values and back, and how change records ride in
// messages: the few value operations the list kinds need, in one place.
#pragma once

#include <cstdint>

class CObject;
class TValue;
struct TListChangeInfo;

// The value's 32-bit payload.
int32_t ListValueInt32(const TValue* value);
// Sets a 32-bit value of the type (0x34800 when the type is 0).
void SetListValue(TValue* out, uint32_t type, uint32_t payload);
// Sets an object value of an object type (counted or not, as the type says).
void SetListObjectValue(TValue* out, uint32_t type, CObject* object);
// Converts the value to the type; false when it cannot be converted. The converted payload is
// stored in *payload (pointer-wide, so that object values fit).
bool ConvertListValue(const TValue* value, uint32_t type, uintptr_t* payload);

// A change-record parameter: a pointer to a record that outlives the delivery, or a copy of
// the record's bytes.
void SetListChangePointer(TValue* parameter, TListChangeInfo* info);
void SetListChangeCopy(TValue* parameter, TListChangeInfo* copy, int32_t bytes);
