// The engine's language codes that its rules name, and the readers of the big-endian numbers of
// its dictionary files.
#pragma once

#include <cstdint>

constexpr uint8_t LE_LANG_SECOND = 2; // Cyrillic character set
constexpr uint8_t LE_LANG_CATALAN = 3;
constexpr uint8_t LE_LANG_FRENCH = 5;
constexpr uint8_t LE_LANG_GERMAN = 6;
constexpr uint8_t LE_LANG_SPANISH = 8;
constexpr uint8_t LE_LANG_ITALIAN = 9;
constexpr uint8_t LE_LANG_DUTCH = 11;
constexpr uint8_t LE_LANG_PORTUGUESE = 12;
constexpr uint8_t LE_LANG_MORFO = 14;
constexpr uint8_t LE_LANG_GREEK = 15;
constexpr uint8_t LE_LANG_ENGLISH = 16;
constexpr uint8_t LE_LANG_17 = 17;
constexpr uint8_t LE_LANG_OF_HEADER_0 = 19;

inline uint16_t le_be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t le_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
