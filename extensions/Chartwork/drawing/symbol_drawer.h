// TGSymbol: the chart module's one symbol drawer (gSymbol), which draws the marks of data
// points (circle, box, diamond, their filled forms, cross, X and star, in four sizes), the
// symbols of legend entries and the highlight symbols of selected parts. It keeps one pair of
// ready-made shapes per symbol kind (the symbol and the background that blanks the area under
// it), moved to each point drawn, rebuilt only when the size changes and restyled only when a
// colour changes. TGSymbolPB: what one drawing of a symbol needs (the focus, the document's
// draw styles, the kind, the colours, the flags, the place and the size).
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDrawStyleList;
class CGFocus;
class CGSeries;
class IFocus;
struct TGVector;

// Symbol kind 0: a plain rectangle (a legend entry of a series without symbols or a category).
constexpr int16_t kCgSymbolRectangle = 0;
// The data-point symbols: outline and filled circle, box and diamond, cross, X, star.
constexpr int16_t kCgSymbolCircle = 1;
constexpr int16_t kCgSymbolFilledCircle = 2;
constexpr int16_t kCgSymbolBox = 3;
constexpr int16_t kCgSymbolFilledBox = 4;
constexpr int16_t kCgSymbolDiamond = 5;
constexpr int16_t kCgSymbolFilledDiamond = 6;
constexpr int16_t kCgSymbolCross = 7;
constexpr int16_t kCgSymbolX = 8;
constexpr int16_t kCgSymbolStar = 9;
// The number of data-point symbols; kinds above it wrap round.
constexpr int32_t kCgSymbolKindCount = 9;
// The series' default symbol (a kind that stands for the default one), and a legend entry
// that shows its line without a symbol.
constexpr int16_t kCgSymbolDefault = -1;
constexpr int16_t kCgSymbolLineOnly = -3;

// Symbol flags.
constexpr uint16_t kCgSymBackdrop = 0x0001;       // 3D: a backdrop behind the symbol
constexpr uint16_t kCgSymBackdropSquare = 0x0002; // the backdrop is a square
constexpr uint16_t kCgSymBackdropDisc = 0x0004;   // the backdrop is a disc
constexpr uint16_t kCgSymBackdropBits = 0x0007;
constexpr uint16_t kCgSym3D = 0x0008;             // drawn as 3D geometry
constexpr uint16_t kCgSymHilite = 0x0010;         // handed to the highlighter, not drawn
constexpr uint16_t kCgSymPlaneXY = 0x0020;
constexpr uint16_t kCgSymPlaneXZ = 0x0040;
constexpr uint16_t kCgSymPlaneYZ = 0x0080;
constexpr uint16_t kCgSymPlaneBits = 0x00E0;
constexpr uint16_t kCgSymSize2 = 0x0100; // half sizes of 2, 3, 4 and 5 points
constexpr uint16_t kCgSymSize3 = 0x0200;
constexpr uint16_t kCgSymSize4 = 0x0400;
constexpr uint16_t kCgSymSize5 = 0x0800;
constexpr uint16_t kCgSymKeepSize = 0x1000; // 3D: the series keeps its own size
constexpr uint16_t kCgSymSizeBits = 0x1F00;
constexpr uint16_t kCgSymNoLine = 0x4000; // the series draws no line: the legend shows the symbol

// The half size of a symbol for its size bits (16.16 points); 0 when no size bit is set.
Fixed CgSymbolHalfSize(uint16_t flags);
// The kind actually drawn: the default symbol as the rectangle, kinds above the last wrapped.
int16_t CgSymbolKindDrawn(int16_t kind);

struct TGSymbolPB {
    // For the values of a series drawn inside a chart: the focus clips to the view's area
    // grown by 5.5 points (the caller ends it with CGFocus::UnSetClippingRegion). extraFlags,
    // when not 0, give the backdrop bits and ask for 3D geometry in a 3D chart.
    TGSymbolPB(CGFocus* chartFocus, CGSeries* series, uint16_t extraFlags);
    // For legends and the symbol grid (no chart focus): the area behind the symbol in the ink
    // of the draw style inkIndex (none for index 0); a series without symbols shows its line.
    TGSymbolPB(IFocus* focus, CDrawStyleList* styles, CGSeries* series, int16_t inkIndex);
    // A legend entry without a series: kind 0, flags 0.
    TGSymbolPB(IFocus* focus, CDrawStyleList* styles, int16_t inkIndex)
        : TGSymbolPB(focus, styles, nullptr, inkIndex) {}
    TGSymbolPB(const TGSymbolPB&) = delete;
    TGSymbolPB& operator=(const TGSymbolPB&) = delete;

    // Kind, colours, flags and size from another series of the same kind of chart; false,
    // changing nothing, when that series has no symbol.
    bool SetSeries(CGSeries* series);

    CGFocus* chartFocus = nullptr;        // not held; null outside a chart
    IFocus* focus = nullptr;              // not held
    CDrawStyleList* drawStyles = nullptr; // the document's, not held
    int16_t kind = kCgSymbolRectangle;
    TGVector* position3D = nullptr; // the value's point in chart space
    double* size3D = nullptr;       // the 3D symbol size, written by DrawSymbol
    RInk backgroundInk;             // the ink of the area behind the symbol; empty when none
    int16_t backColour = 0;
    int16_t foreColour = 0; // draw-style indexes
    uint16_t flags = 0;
    TPoint position;       // the centre
    TPoint legendHalfSize; // half the width and height of a legend entry
    bool clipping = false; // the first constructor set the chart focus's clipping region

private:
    void FillFromSeries(CGSeries* series, bool legend, uint16_t extraFlags);
    double ownSize3D = 0; // where size3D points unless a caller points it elsewhere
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

// One symbol kind's ready-made shapes, valid for one back colour, fore colour and size.
struct TSymbolCacheEntry {
    RShape symbolShape;
    RShape backgroundShape;
    int16_t backColour = -1;
    int16_t foreColour = -1;
    uint16_t flags = 0;
    // The symbol's parts (two outlines or fills, two or four lines), restyled in place.
    RShape parts[4];
    int partCount = 0;
};

class TGSymbol {
public:
    TGSymbol();
    TGSymbol(const TGSymbol&) = delete;
    TGSymbol& operator=(const TGSymbol&) = delete;

    // Makes room in the cache for the kinds 0 .. kind.
    void SymbolNumCheck(int16_t kind);
    // Forgets the colours of every entry (colour -1) or of those using the colour, so that
    // the next drawing restyles them.
    void InvalColorCache(int16_t colour);
    // Builds or restyles the cache entry of the block's kind.
    void Make2DShape(TGSymbolPB* pb);
    // A symbol at the block's 2D position (always true).
    bool Draw2DSymbol(TGSymbolPB* pb);
    // A legend entry at the block's position: the series' line and its symbol, or for kind 0
    // a box in the fore colour (always true). plainStyle: the chart is drawn flat.
    bool Draw2DLegendSymbol(TGSymbolPB* pb, bool plainStyle);
    // A symbol at the block's 3D point: as 3D geometry when the chart and the flags ask for
    // it, else projected and drawn in 2D. False when a 3D backdrop drew nothing.
    bool DrawSymbol(TGSymbolPB* pb);
    // The series' symbol at each of the chart-space points through the chart focus, with one
    // block for all (extraFlags as the block's); nothing while the focus only measures. The
    // block's clipping region goes again however the drawing ends.
    void DrawSeriesSymbols(CGFocus* focus, CGSeries* series, uint16_t extraFlags,
                           const TGVector* points, size_t count);
    // The 3D forms of the kinds 1 to 9.
    void DrawSymbolCircle(TGSymbolPB* pb);
    void DrawSymbolFCircle(TGSymbolPB* pb);
    void DrawSymbolBox(TGSymbolPB* pb);
    void DrawSymbolFBox(TGSymbolPB* pb);
    void DrawSymbolDiamond(TGSymbolPB* pb);
    void DrawSymbolFDiamond(TGSymbolPB* pb);
    void DrawSymbolCross(TGSymbolPB* pb);
    void DrawSymbolX(TGSymbolPB* pb);
    void DrawSymbolStar(TGSymbolPB* pb);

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

    // The cache, for those who check what it holds: the highest kind held (-1: none) and the
    // entry of a kind (null past it).
    int16_t LastCached() const { return lastCached; }
    const TSymbolCacheEntry* CacheEntry(int16_t kind) const;

private:
    void OutsidePoints(const TPoint& a, const TPoint& b, TPoint* p, TPoint* q) const;
    void BuildShapes(TSymbolCacheEntry* e, int16_t kind, uint16_t flags);
    void DrawCached(TGSymbolPB* pb, int16_t kind, bool hilite);
    // The four points of a square (box) or diamond around the 3D point in the flags' plane;
    // false for a plane the flags do not name.
    bool PlanePoints(TGSymbolPB* pb, bool diamond, TGVector out[4]) const;
    void Draw3DOutline(TGSymbolPB* pb, bool diamond);
    void Draw3DFilled(TGSymbolPB* pb, bool diamond);
    // The circle in the symbol's plane, outlined or filled in the foreground colour.
    void Draw3DCircle(TGSymbolPB* pb, bool filled);
    void Draw3DLines(TGSymbolPB* pb, bool cross, bool diagonals);

    int16_t kindCount = kCgSymbolKindCount;
    int16_t lastCached = -1;
    std::vector<TSymbolCacheEntry> shapeCache;
    TPoint hiliteHalfSize{kCgHiliteHalfSize, kCgHiliteHalfSize};
    Fixed legendHalfWidth = 0;
    Fixed legendHalfHeight = 0;
    RShape legendLine;
    int16_t legendBackColour = -1;
    int16_t legendForeColour = -1;
};

// The module's symbol drawer.
extern TGSymbol gSymbol;
