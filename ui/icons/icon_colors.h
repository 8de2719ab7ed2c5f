// The colours of the pixel-image icons: the program-wide table of thirteen system colours that
// the icons follow, and the colour-conversion tables ('CoCo') that map an image's stored colours
// to them. A table starts with a flag byte (bit 7: its targets must be computed again; bit 0:
// images that use it are drawn dimmed) and an entry count n, then n entries of 16 bytes: the
// source colour, the target colour (three little-endian 16-bit components each), a kind byte
// (bit 7: the entry maps to the light colour of the two-tone mapping; bits 0-6 how the target is
// computed), an amount byte (bits 0-3: k, a fraction k/15) and two signed system-colour indexes.
// The tables are read once and stay until shut-down (a module's until its end); a system colour
// change marks each of them for computing again and moves the colour generation on, so that icons
// rebuild what they made from the old colours.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/resource_spec.h"

#include <cstdint>
#include <span>
#include <vector>

// A damaged icon resource (sizes or counts beyond its data).
constexpr int32_t kStatusDamagedIcon = kStatusBadParameter;

struct TIconColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    bool operator==(const TIconColor&) const = default;
};

constexpr int kIconSystemColorCount = 13;
// The table id's bit that asks for the two-tone mapping.
constexpr uint16_t kIconTwoTone = 0x8000;
// Result bits of a colour conversion: the images are drawn dimmed; a colour had no entry; no
// colour had one; the table is missing.
constexpr uint16_t kIconMapDimmed = 0x0001;
constexpr uint16_t kIconMapUnmatched = 0x0200;
constexpr uint16_t kIconMapNoneMatched = 0x0400;
constexpr uint16_t kIconMapMissingTable = 0x0700;
// Flag bits of a table.
constexpr uint8_t kIconMapRecompute = 0x80;
constexpr size_t kIconMapEntrySize = 16;
constexpr size_t kIconMapHeaderSize = 2;

// Throws kStatusDamagedIcon for a table whose entries do not fit its bytes.
void CheckIconColorMap(std::span<const uint8_t> table);
// Interpolates one component from a towards b by the fraction k/15 (k the low four bits).
uint16_t IconInterpolate(uint16_t a, uint16_t b, uint8_t amount);

class TIconSystemColors {
public:
    // Reads a system colour as 0x00BBGGRR.
    using TReadSysColor = uint32_t (*)(int32_t index);

    // The program's one instance.
    static TIconSystemColors& Shared();

    TIconSystemColors();
    TIconSystemColors(const TIconSystemColors&) = delete;
    TIconSystemColors& operator=(const TIconSystemColors&) = delete;

    // Converts `count` colours in place through the table (`tableId` without the two-tone bit;
    // 0: nothing is done), loaded from the resources `where` names when it is not yet loaded.
    // Answers the result bits (kIconMapDimmed is the only one callers look at). A damaged table
    // throws kStatusDamagedIcon.
    uint16_t MapColors(TIconColor* colors, int count, int16_t tableId, bool highlight,
                       const TResSpec& where);
    // The same through a table's bytes, whose targets are computed again first when its flag
    // asks for it.
    uint16_t MapThrough(std::vector<uint8_t>& table, TIconColor* colors, int count, int16_t tableId,
                        bool highlight);
    // Rereads the thirteen colours, marks every table for computing again and moves the
    // generation on.
    void UpdateSystemColors(TReadSysColor read);
    // Lets every loaded table go.
    void FreeColorMaps();
    // Lets the tables read from the domain's resources go (at the module's end: a later domain
    // may be made at the same address).
    void ForgetDomain(CDomain* domain);

    const TIconColor& Color(int index) const { return colors[index]; }
    uint8_t Generation() const { return generation; }
    size_t LoadedMaps() const { return maps.size(); }

private:
    struct TMap {
        int16_t id;
        CWinResContainer* file;
        CDomain* domain;
        std::vector<uint8_t> bytes; // the table, its targets as last computed
    };
    TMap* FindMap(int16_t id, const TResSpec& where);
    void Recompute(std::vector<uint8_t>& table);

    std::vector<TMap> maps; // newest first
    TIconColor colors[kIconSystemColorCount];
    uint8_t generation = 1;
    TReadSysColor reader = nullptr; // the last reader, for the highlight colour
};
