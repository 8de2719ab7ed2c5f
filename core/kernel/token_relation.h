// The relation of the parts that two tokens name, asked of objects that know it through
// IVLTokenRelation. Relations are sets of bits: 1 equal, 2 before, 4 after.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class TToken;
class TValue;

// {20333C6B-3439-11D7-9428-000393B08A22}
inline constexpr TGUID IID_IVLTokenRelation = {
    0x20333C6B, 0x3439, 0x11D7, {0x94, 0x28, 0x00, 0x03, 0x93, 0xB0, 0x8A, 0x22}};

class IVLTokenRelation : public IVLUnknown {
public:
    // Whether the part of this object stands in the relation to the other token: a
    // non-negative answer when it can tell.
    virtual int32_t TestRelation(const TValue* partCode, int32_t relation, const TToken* other) = 0;

protected:
    ~IVLTokenRelation() = default;
};

constexpr int32_t kRelationUnknown = -3;    // no live objects, or neither knows the relation
constexpr int32_t kRelationNoConverse = -2; // only b knows relations, and there is no converse

// The relation with bits 2 and 4 swapped, bit 1 kept.
int32_t ConverseRelation(int32_t relation);
int32_t TestTokenRelation(const TToken* a, int32_t relation, const TToken* b);
