// The resources of the pixel-image icons as they are read: the rules of an 'Icon' resource and
// the header of a 'cicn' image, each checked against the bytes the resource really has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr int kIconRuleMostEntries = 5;
constexpr size_t kIconRuleEntrySize = 8;
constexpr size_t kIconHeaderSize = 6;
constexpr size_t kIconImageHeaderSize = 10;
constexpr size_t kIconImageColorSize = 6;
// The side of an icon whose resource is missing.
constexpr int32_t kMissingIconResourceSide = 20;
// Bits of a state: the highlighted form.
constexpr uint16_t kIconStateHighlighted = 0x8000;
// Bit of an entry's variant: the shape carries no colour set.
constexpr uint16_t kIconVariantNoColors = 0x0001;
// `flags` bits.
constexpr uint8_t kIconMirrorVertical = 0x01;
constexpr uint8_t kIconMirrorHorizontal = 0x02;
constexpr uint8_t kIconShapeAttribute = 0x04;
// Shape attributes: a mirrored icon; the icon attribute that flag bit 2 asks for.
constexpr uint16_t kIconShapeMirrored = 0x0020;
constexpr uint16_t kIconShapeMarked = 0x8000;

struct TIconRuleEntry {
    int16_t device = 0;
    int16_t colorTable = 0;
    int16_t bitsId = 0;
    int16_t variant = 0;
};

struct TIconRules {
    uint8_t state = 0;
    uint8_t count = 0;
    TIconRuleEntry entries[kIconRuleMostEntries];
    const TIconRuleEntry& Last() const { return entries[count ? count - 1 : 0]; }
};

// The rule an 'Icon' resource gives a state (false: none); a rule past the data throws.
bool FindIconRule(std::span<const uint8_t> resource, int state, TIconRules* out);

// The header of a 'cicn' resource, checked against its bytes (damaged: kStatusDamagedIcon).
struct TIconImageHeader {
    int16_t rows = 0;
    int16_t depth = 0;
    int16_t rowBytes = 0;
    int16_t colors = 0;
    size_t pixelsAt = 0;
};
void ReadIconImageHeader(std::span<const uint8_t> resource, TIconImageHeader* out);

// The palette index of pixel x of an image row of `depth` (1, 2, 4 or 8) bits per pixel, the
// first pixel in the high bits of the row's first byte. The caller checks that the row holds x.
inline uint32_t IconPixelIndex(const uint8_t* row, int32_t x, int depth) {
    const size_t bit = size_t(x) * size_t(depth);
    const uint32_t mask = (1u << depth) - 1;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
}
