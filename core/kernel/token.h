// TToken: a value that names a part of an object: the object, a property tag and a part code.
// A value record whose flag word carries kValueIsToken is a token, wherever it is held (for
// instance as an element of a message).
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

constexpr uint32_t kTypeToken = 0x00064040;
constexpr uint16_t kValueIsToken = 0x8000;
// A value handed to something that wants a token is not one.
constexpr int32_t kStatusNotAToken = static_cast<int32_t>(0x8007D048);

class TToken : public TValue {
public:
    TToken(); // names nothing
    TToken(CObject* object, uint32_t property, uint32_t partCode);

    // The object (with a reference held by the token), the property and the part.
    void SetToken(CObject* object, uint32_t property, uint32_t partCode);

    static bool IsToken(const TSimpleValue* value) {
        return value && (value->flags & kValueIsToken) && value->typeId == kTypeToken;
    }
    // The value as a token; a value that is not one throws 0x8007D048.
    static const TToken* Verify(const TSimpleValue* value);

    // The object without a reference; null for a token that names nothing.
    CObject* Object() const;
    uint32_t Property() const;
    uint32_t PartCode() const;
};

uint32_t TokenTypeManager(int32_t operation, void* block);
