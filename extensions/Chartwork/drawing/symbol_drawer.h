// TGSymbol: the chart module's one symbol drawer (gSymbol), which draws the marks of data
// points and of legend entries; TGSymbolPB: what one drawing of a symbol needs (the focus, the
// document's draw styles, the colours, the place and the size).
//
// Here is its least form: a legend entry without a series, drawn as the rectangle of its half
// sizes around its position, painted in its foreground colour; and the highlight symbols that
// mark selected parts, small filled squares.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/ink.h"

#include <cstdint>

class CDrawStyleList;
class IFocus;

// Symbol kind 0: a plain rectangle (a legend entry of a series without symbols or a category).
constexpr int16_t kCgSymbolRectangle = 0;
// The data-point symbols there are (numbered from 1).
constexpr int32_t kCgSymbolKindCount = 9;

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

// Highlight-symbol modes (the low 7 bits): drawn dimmed, drawn opaque (two kinds); the others
// draw nothing. The dimmed ones at this opacity.
constexpr uint8_t kCgHiliteModeMask = 0x7F;
constexpr uint8_t kCgHiliteDimmed = 4;
constexpr uint8_t kCgHiliteOpaque = 6;
constexpr uint8_t kCgHiliteOpaqueToo = 8;
constexpr float kCgHiliteDimmedOpacity = 0.3f;
// Half the side of a highlight symbol's square.
constexpr Fixed kCgHiliteHalfSize = 3 << 16;

class TGSymbol {
public:
    // Draws a legend entry's symbol at the block's position (always true). plainStyle: the
    // chart is drawn flat.
    bool Draw2DLegendSymbol(TGSymbolPB* pb, bool plainStyle);

    // A highlight symbol centred at a device point, by the mode (see kCgHiliteDimmed).
    void DrawHiliteSymbol(IFocus* focus, const TPoint& at, uint8_t mode);
    // Two highlight symbols just outside the ends of the segment a-b: above and below a
    // steep one, beside a flat one.
    void DrawHiliteSymbolsOutside(IFocus* focus, const TPoint& a, const TPoint& b, uint8_t mode);
    // The device redraws where those would be; a device focus without a display interface
    // throws kStatusMissing.
    void InvalidateHiliteSymbol(IFocus* focus, const TPoint& at);
    void InvalidateHiliteSymbolsOutside(IFocus* focus, const TPoint& a, const TPoint& b);
    // The number of data-point symbols.
    int32_t KindCount() const { return kindCount; }
    // Half the width and height of a highlight symbol.
    const TPoint& HiliteHalfSize() const { return hiliteHalfSize; }

private:
    void OutsidePoints(const TPoint& a, const TPoint& b, TPoint* p, TPoint* q) const;

    int32_t kindCount = kCgSymbolKindCount;
    TPoint hiliteHalfSize{kCgHiliteHalfSize, kCgHiliteHalfSize};
};

// The module's symbol drawer.
extern TGSymbol gSymbol;
