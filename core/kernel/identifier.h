// The one number space shared by classes, structures, value types, messages, fields, record
// elements, properties, change notices and status codes:
//     identifier = (family << 11) | (index << 4) | kind
// Identifiers are written into documents, so these helpers are the only place that composes them.
#pragma once

#include <cstdint>

enum class TIdKind : uint32_t {
    kValueType = 0x0, // value type or plain structure
    kBaseRoot = 0x1,  // the root descriptor of CBase
    kClass = 0x2,
    kMessage = 0x4,
    kField = 0x5,   // persistent field of a structure
    kElement = 0x7, // record element or message parameter
    kStatus = 0x8,
    kNotice = 0x9, // change notice
    kProperty = 0xA,
    kDocProperty = 0xB, // passed on to the object's document
    kQuery = 0xC,       // a message tag with bit 3 set
};

constexpr uint32_t kIdFamilyMask = 0x7FFFF800;
constexpr uint32_t kIdErrorBit = 0x80000000;
constexpr uint32_t kIdOwnIndex = 4; // a class or structure is index 4 of its own family

constexpr uint32_t MakeId(uint32_t family, uint32_t index, TIdKind kind) {
    return (family << 11) | ((index & 0x7F) << 4) | static_cast<uint32_t>(kind);
}
constexpr uint32_t ClassId(uint32_t family) {
    return MakeId(family, kIdOwnIndex, TIdKind::kClass);
}
constexpr uint32_t StructId(uint32_t family) {
    return MakeId(family, kIdOwnIndex, TIdKind::kValueType);
}
// An error status: bit 31 set, kind 8.
constexpr int32_t ErrorStatus(uint32_t family, uint32_t index) {
    return static_cast<int32_t>(kIdErrorBit | MakeId(family, index, TIdKind::kStatus));
}
// A status that only informs (bit 31 clear).
constexpr int32_t InfoStatus(uint32_t family, uint32_t index) {
    return static_cast<int32_t>(MakeId(family, index, TIdKind::kStatus));
}

constexpr uint32_t IdFamily(uint32_t id) {
    return (id & kIdFamilyMask) >> 11;
}
constexpr uint32_t IdIndex(uint32_t id) {
    return (id >> 4) & 0x7F;
}
constexpr TIdKind IdKind(uint32_t id) {
    return static_cast<TIdKind>(id & 0xF);
}
// Codes of one family share this value; alert texts fall back to it.
constexpr uint32_t IdFamilyKey(uint32_t id) {
    return id & kIdFamilyMask;
}
