// Joining a dragged end of a line or an open curve to another object's end: finding the end it
// was dropped on, and the drawing's join message that makes the two one.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CDrawContents;
class CObject;
class TMessage;

// Another object's end that a dragged end meets.
struct TCurveJoin {
    int32_t index = 0;
    bool atEnd = false; // its last point, else its first
    TPoint where;
};

// The first object in order, other than `self`, whose line or curve end lies within `reach` of
// the point (view coordinates; a reach of 0 asks for the point exactly); hidden objects, group
// members and locked master objects are left out.
bool FindCurveJoin(CDrawContents* contents, int32_t self, const TPoint& point, const TPoint& reach,
                   TCurveJoin* out);
// The join message of the drawing (counted): object `index` by its last point (`ownEnd`) or its
// first, to the end the join found.
TMessage* MakeJoinMessage(CObject* sender, CDrawContents* contents, int32_t index, bool ownEnd,
                          const TCurveJoin& join);
