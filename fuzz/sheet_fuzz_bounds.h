// How the sheet fuzz targets read the bounds of cells and ranges from their input: two bytes give
// a bound near the sheet's start or end, a whole-dimension mark or a raw 16-bit number, so that
// short inputs reach the edges of the sheet as often as its middle.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

inline int16_t SheetFuzzBound(uint8_t a, uint8_t b) {
    switch (a >> 6) {
    case 0:
        return static_cast<int16_t>(a & 0x3F);
    case 1:
        return static_cast<int16_t>(kSpEndLine - (a & 0x3F));
    case 2:
        return (a & 1) ? kSpWholeEnd : kSpWholeStart;
    default:
        return static_cast<int16_t>((a << 8) | b);
    }
}

// A range from twelve bytes: column, row and plane start, then their ends.
inline T3DRange SheetFuzzRange(const uint8_t* bytes) {
    T3DRange r;
    r.colStart = SheetFuzzBound(bytes[0], bytes[1]);
    r.rowStart = SheetFuzzBound(bytes[2], bytes[3]);
    r.planeStart = SheetFuzzBound(bytes[4], bytes[5]);
    r.colEnd = SheetFuzzBound(bytes[6], bytes[7]);
    r.rowEnd = SheetFuzzBound(bytes[8], bytes[9]);
    r.planeEnd = SheetFuzzBound(bytes[10], bytes[11]);
    return r;
}
