// The point-list operations behind joining and splitting curve objects. Their rule belongs to
// the curve tools, which install it at start-up; the drawing calls it through here.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

// Two point lists to join, and how.
struct TPointListJoin {
    const TPoint* first = nullptr;
    int32_t firstCount = 0;
    bool firstCubic = false;
    const TPoint* second = nullptr;
    int32_t secondCount = 0;
    bool secondCubic = false;
    bool atFirstsEnd = true; // else at the first list's first point
    bool secondReversed = false;
};

// The joined list (new, freed with Free), its count and whether it is cubic.
using TJoinPointLists = TPoint* (*)(const TPointListJoin& join, int32_t* count, bool* cubic);
// Points 1 ... index (the first part) or index ... count (new), null for an empty part.
using TSplitPointList = TPoint* (*)(const TPoint* points, int32_t count, bool firstPart,
                                    int32_t index, int32_t* outCount);

struct TCurveListServices {
    TJoinPointLists join = nullptr;
    TSplitPointList split = nullptr;
};

void SetCurveListServices(const TCurveListServices& services);
// The installed operations; either may be null before the tools are there.
const TCurveListServices& CurveListServices();
