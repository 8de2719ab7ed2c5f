// The palettes' resources: a 'ToPa' resource describes one palette (its flags, its place in the
// palette list, its tag, the user-interface kind it exists for, its default size and its
// title), and a 'PalS' resource gives the palettes that a first start opens (their default
// states, by user-interface kind). Both come from the resource files of the program and its
// modules; the readers here check every length against the bytes they have.
#pragma once

#include "core/strings/str.h"

#include <cstdint>
#include <vector>

// 'ToPa' and 'PalS'.
constexpr uint32_t kResTypePalette = 0x546F5061;
constexpr uint32_t kResTypePaletteStates = 0x50616C53;

// A 'ToPa' resource (integers little-endian): flags (16), order (signed 16), tag (32),
// user-interface kind (32, 0 for every kind), 4 bytes not read, default width and height in
// pixels (16 each, 0: none), the title as a flattened string, the tool-group count (signed 16)
// and the tool groups.
constexpr int32_t kPaletteResourceHeaderSize = 20;

struct TPaletteResource {
    uint16_t flags = 0;
    int16_t order = 0;
    uint32_t tag = 0;
    uint32_t uiKind = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    CStr title;
    int16_t toolGroups = 0;
};

// Reads a 'ToPa' resource; false when it is shorter than its fields, its title runs past its
// end or it names no tag.
bool ReadPaletteResource(const uint8_t* bytes, int32_t size, TPaletteResource* out);

// One default state of a 'PalS' resource: the palette's tag, its name, open or closed.
struct TPaletteDefaultState {
    uint32_t tag = 0;
    CStr name;
    bool open = false;
};
// The state word's bit that opens the palette.
constexpr uint16_t kPaletteDefaultOpen = 0x0002;
// The most groups and entries a 'PalS' resource is read for.
constexpr int16_t kLargestPaletteStateGroups = 256;
constexpr int32_t kLargestPaletteStates = 4096;

// Reads a 'PalS' resource: a 32-bit field that must be 0 (else nothing is read), a signed 16-bit
// group count, then per group its user-interface kind (32, 0 for all), the byte size of its
// entries (16) and the entries {tag (32), name (flattened string), state (16), 2 bytes not
// read}. The entries of the groups for `uiKind` (and for all kinds) in resource order; a
// damaged group ends the reading with the entries before it.
std::vector<TPaletteDefaultState> ReadPaletteDefaultStates(const uint8_t* bytes, int32_t size,
                                                           uint32_t uiKind);
