// The question a component placed in a container asks its container for one band of its text
// (a horizontal strip of the height of the next line): where in that band its lines may go.
// The container answers up to ten intervals inside its outline and outside the objects that
// text flows around, and moves the band down when it holds none.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

constexpr int32_t kLargestBandIntervals = 10;

// The band, relative to the top-left corner of the container's frame: top, bottom, left limit
// (0: none) and right limit (kBandNoRightLimit: none). The answer moves top and bottom.
struct TTwoSides {
    Fixed top = 0;
    Fixed bottom = 0;
    Fixed left = 0;
    Fixed right = 0;
};
constexpr Fixed kBandNoRightLimit = 0x7FFFFFFF;

// The answer, its fields one after the other: the frame's height for a rectangle (else 0),
// flags (bit 0: an obstacle met the band), the interval count and the intervals (left, right,
// relative to the frame's left edge, sorted by their left ends).
#pragma pack(push, 2)
struct TBandResult {
    int32_t height = 0;
    uint8_t flags = 0;
    uint8_t spare = 0;
    int32_t count = 0;
    Fixed intervals[kLargestBandIntervals][2] = {};
};
#pragma pack(pop)
static_assert(sizeof(TBandResult) == 90, "the answer keeps its layout");
constexpr uint8_t kBandMetObstacle = 0x1;

// The message: the tenant's address as direct object, the band, the minimum width (optional,
// 16.16), the text's matrix (optional, for vertical text) and the result, the last three as
// pointers.
constexpr uint32_t kMsgCalcIrregularSect = 0x01451894;
constexpr uint32_t kParamIrregularBand = 0x014518B7;
constexpr uint32_t kParamIrregularMinimum = 0x014518C7;
constexpr uint32_t kParamIrregularMatrix = 0x01451B27;
constexpr uint32_t kParamIrregularResult = 0x014518D7;
constexpr uint32_t kTypeTwoSidesPtr = 0x0145A850;
constexpr uint32_t kTypeBandResultPtr = 0x0145B050;
constexpr uint32_t kTypeTextMatrixPtr = 0x0009F850;
