// THandleDrawer: the standard selection handles as small bitmaps (4 bits a pixel, 15 for a set
// pixel), each centred on its point: a solid, checkered or cross square, a plain or dotted
// outline, a disc and a dotted ring for turning. Each shape is built once and only moved after.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class IFocus;
class RShape;

class THandleDrawer {
public:
    // The cross when `cross`, else the checkered square when `checkered`, else the solid one.
    static void DrawHandle(IFocus* focus, const ::TPoint& where, bool checkered, bool cross);
    // The dotted outline when `dotted`, else the plain outline.
    static void DrawSelectedHandle(IFocus* focus, const ::TPoint& where, bool dotted);
    static void DrawCircleHandle(IFocus* focus, const ::TPoint& where);
    static void DrawRotationHandle(IFocus* focus, const ::TPoint& where);
    // Repaints the area of the solid handle at the point (nothing before one was drawn); a null
    // focus is 0x80041018, one without a display side the missing-interface error.
    static void InvalidateHandle(IFocus* focus, const ::TPoint& where);

    enum TKind : int { kSolid, kCheckered, kCross, kOutline, kDottedOutline, kDisc, kRing };
    // The shape of a kind placed at the point (built on first use).
    static const RShape& ShapeAt(TKind kind, const ::TPoint& where);
    // Whether pixel (x, y) of a kind's pattern is set, and the pattern's size in pixels.
    static bool PixelSet(TKind kind, int32_t x, int32_t y);
    static int32_t PatternSize(TKind kind);
};
