// Twips (a twentieth of a point), the unit of the word-processing files that the importers
// read, in the 16.16 fixed-point points of the program.
#pragma once

#include <algorithm>
#include <cstdint>

// Rounded half away from zero; sizes beyond the fixed-point range are clamped to it.
inline int32_t TwipsToFixedPoints(int64_t twips) {
    constexpr int64_t twipsPerPoint = 20;
    const int64_t scaled = twips * 65536;
    const int64_t q = (scaled + (scaled >= 0 ? 10 : -10)) / twipsPerPoint;
    return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}
