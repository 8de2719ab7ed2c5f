#include "desktop/palettes/palette_resources.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"

#include <cstring>

namespace {

// A 'PalS' group's head: its user-interface kind and the byte size of its entries; an entry's
// fixed fields around its name: the tag, then the state word and two bytes not read.
constexpr int32_t kStatesHeadSize = 6;
constexpr int32_t kGroupHeadSize = 6;
constexpr int32_t kEntryTagSize = 4;
constexpr int32_t kEntryTailSize = 4;

template <typename T>
T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Reads the flattened string at `offset` into `out`, never past `end`; the offset after it, or
// -1 when the string does not fit.
int32_t ReadString(const uint8_t* bytes, int32_t offset, int32_t end, CStr* out) {
    if (offset >= end) return -1;
    THandle at(const_cast<uint8_t*>(bytes));
    at += offset;
    try {
        out->Unflatten(&at, end - offset, 0, 0);
    } catch (CException* e) {
        e->Release();
        return -1;
    }
    return at.offset <= end ? at.offset : -1;
}

} // namespace

bool ReadPaletteResource(const uint8_t* bytes, int32_t size, TPaletteResource* out) {
    if (!bytes || !out || size < kPaletteResourceHeaderSize) return false;
    TPaletteResource read;
    read.flags = Read<uint16_t>(bytes);
    read.order = Read<int16_t>(bytes + 2);
    read.tag = Read<uint32_t>(bytes + 4);
    read.uiKind = Read<uint32_t>(bytes + 8);
    read.width = Read<uint16_t>(bytes + 16);
    read.height = Read<uint16_t>(bytes + 18);
    // A palette is known by its tag, in the program's preferences and to the areas that make
    // its content.
    if (read.tag == 0) return false;
    const int32_t afterTitle = ReadString(bytes, kPaletteResourceHeaderSize, size, &read.title);
    if (afterTitle < 0) return false;
    // The tool groups are the content's own; a resource that ends after its title has none.
    if (afterTitle + 2 <= size) read.toolGroups = Read<int16_t>(bytes + afterTitle);
    *out = read;
    return true;
}

std::vector<TPaletteDefaultState> ReadPaletteDefaultStates(const uint8_t* bytes, int32_t size,
                                                           uint32_t uiKind) {
    std::vector<TPaletteDefaultState> states;
    if (!bytes || size < kStatesHeadSize || Read<uint32_t>(bytes) != 0) return states;
    const int16_t groups = Read<int16_t>(bytes + 4);
    int32_t at = kStatesHeadSize;
    for (int16_t g = 0; g < groups && g < kLargestPaletteStateGroups; ++g) {
        if (size - at < kGroupHeadSize) break;
        const uint32_t kind = Read<uint32_t>(bytes + at);
        const int32_t length = Read<uint16_t>(bytes + at + 4);
        at += kGroupHeadSize;
        if (length > size - at) break;
        const int32_t end = at + length;
        if (kind == 0 || kind == uiKind) {
            int32_t entry = at;
            while (entry < end && static_cast<int32_t>(states.size()) < kLargestPaletteStates) {
                if (end - entry < kEntryTagSize) return states;
                TPaletteDefaultState state;
                state.tag = Read<uint32_t>(bytes + entry);
                const int32_t afterName =
                    ReadString(bytes, entry + kEntryTagSize, end, &state.name);
                if (afterName < 0 || end - afterName < kEntryTailSize) return states;
                state.open = (Read<uint16_t>(bytes + afterName) & kPaletteDefaultOpen) != 0;
                states.push_back(std::move(state));
                entry = afterName + kEntryTailSize;
            }
        }
        at = end;
    }
    return states;
}
