// TGSymbol: the chart module's one symbol drawer (gSymbol), which draws the marks of data
// points and of legend entries; TGSymbolPB: what one drawing of a symbol needs (the focus, the
// document's draw styles, the colours, the place and the size).
//
// Here is its least form: a legend entry without a series, drawn as the rectangle of its half
// sizes around its position, painted in its foreground colour.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/ink.h"

#include <cstdint>

class CDrawStyleList;
class IFocus;

// Symbol kind 0: a plain rectangle (a legend entry of a series without symbols or a category).
constexpr int16_t kCgSymbolRectangle = 0;

struct TGSymbolPB {
    // A legend entry without a series: kind 0, flags 0, the area behind it in the ink of the
    // draw style inkIndex (none for index 0).
    TGSymbolPB(IFocus* focus, CDrawStyleList* styles, int16_t inkIndex);

    IFocus* focus;              // not held
    CDrawStyleList* drawStyles; // the document's, not held
    int16_t kind = kCgSymbolRectangle;
    RInk backgroundInk; // the ink of the area behind the symbol; empty when none
    int16_t backColour = 0;
    int16_t foreColour = 0; // draw-style indexes
    uint16_t flags = 0;
    TPoint position;       // the centre
    TPoint legendHalfSize; // half the width and height of a legend entry
};

class TGSymbol {
public:
    // Draws a legend entry's symbol at the block's position (always true). plainStyle: the
    // chart is drawn flat.
    bool Draw2DLegendSymbol(TGSymbolPB* pb, bool plainStyle);
};

// The module's symbol drawer.
extern TGSymbol gSymbol;
