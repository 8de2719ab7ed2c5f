// The descriptors of a module ('Quib' resources): the module's main name and versions, or one
// part it offers, and the parts it needs from other modules. They come from the module's
// resource files, so every length is checked against the resource's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kStatusQuibNoMainDescriptor = static_cast<int32_t>(0x802F1018);
constexpr int32_t kStatusQuibBadDescriptor = static_cast<int32_t>(0x802F1028);
constexpr int32_t kStatusQuibPartNotFound = static_cast<int32_t>(0x802F1058);
constexpr int32_t kStatusQuibProviderTooOld = static_cast<int32_t>(0x802F1068);
constexpr int32_t kStatusQuibProviderIncompatible = static_cast<int32_t>(0x802F1078);

// One part that a descriptor needs. Names are length-prefixed strings (the length byte
// included) and are compared byte for byte.
struct TQuibPartDependency {
    int32_t wanted = 0;
    int32_t minimum = 0;
    std::string name;

    // 0 when a provider with these versions serves the dependency, else 0x802F1068 (too old)
    // or 0x802F1078 (newer and no longer compatible with the wanted version).
    int32_t Check(int32_t current, int32_t oldestCompatible) const;
};

struct TQuibDescriptor {
    int32_t version = 0;          // decoded from big-endian
    int32_t oldestCompatible = 0; // decoded from big-endian
    int16_t regionCode = 0;
    std::string name; // length-prefixed
    // The rest of the name area: the display name as a flattened string (may be empty).
    std::string displayName;
    std::vector<TQuibPartDependency> dependencies;
};

// Reads a descriptor; throws 0x802F1028 when its format version is not 1 or a length runs past
// the end of the data.
TQuibDescriptor ReadQuibDescriptor(const uint8_t* data, size_t size);

// A length-prefixed name as text, for messages and tests.
std::string QuibNameText(const std::string& lengthPrefixed);
// Text as a length-prefixed name (at most 255 bytes kept).
std::string QuibName(const std::string& text);
