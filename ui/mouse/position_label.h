// The position label that a drag in a window shows near the pointer: a text on a white box
// (the ruler controller labels a dragged guide with its position). The drawing area, whose mouse
// feedback draws the same label, installs its maker at start-up; without one the drags show no
// label.
#pragma once

#include "core/numeric/fixed_geometry.h"

class CStr;
class IFocus;

class IPositionLabel {
public:
    virtual ~IPositionLabel() = default;
    // An empty text hides the label; otherwise it shows the text at the position.
    virtual void SetTextAndPosition(const CStr* text, const TPoint* position) = 0;
    // Nothing while hidden.
    virtual void Draw(IFocus* focus) = 0;
};

using TPositionLabelMaker = IPositionLabel* (*)();

// Installs the maker and answers the one installed before (tests put it back).
TPositionLabelMaker SetPositionLabelMaker(TPositionLabelMaker maker);
// A new label (the caller's), or null without a maker.
IPositionLabel* MakePositionLabel();
