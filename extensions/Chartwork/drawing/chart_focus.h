// CGFocus: the focus a chart is drawn, measured and hit-tested through, over the drawing focus
// of a view, for one pass. It projects chart-space vectors (rotated by the view parameters and
// seen from their eye point in the 3D modes) and turns them into 16.16 device points with the
// view's scales and offsets; it clips the device focus to the view while a clipping region is
// set; and in its measuring (try) state it draws nothing and records how far the drawing
// reached, so that CalcTryState can grow the margins of the sides that overflowed.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "extensions/Chartwork/model/view_cache.h"

#include <cstdint>

class CCharStyle;
class CDrawStyleList;
class CFixedList;
class CFormatList;
class CGContainer;
class CGContents;
class CGView3DParam;
class CStr;
class CTextStyles;
class CView;
class IFocus;
class RShape;
class RTransform;
class TGText;
struct TDrawStyleModification;
struct TGStorePerView;
struct TInkData;
struct TLine;
struct TStyleData;
namespace Sorvex {
class IHiliteService;
class ISorvexIconModel;
} // namespace Sorvex

// The focus modes: drawing in a chart view, without a view, and in a view inside a chart
// container (a legend view).
constexpr uint16_t kCGFocusModeChart = 1;
constexpr uint16_t kCGFocusModeNoView = 2;
constexpr uint16_t kCGFocusModeInContainer = 3;

// Flag bits: the creator passes the low bits, 0x0800 and 0x1000; the rest is state.
constexpr uint16_t kCGFocusClipY = 0x0001;
constexpr uint16_t kCGFocusClipX = 0x0002;
constexpr uint16_t kCGFocusScale = 0x0004;
constexpr uint16_t kCGFocusRotate = 0x0008;
constexpr uint16_t kCGFocusClipYAside = 0x0010;
constexpr uint16_t kCGFocusClipXAside = 0x0020;
constexpr uint16_t kCGFocusAxesSwapped = 0x0100;
constexpr uint16_t kCGFocusTextsOverlap = 0x0200;
constexpr uint16_t kCGFocusOvalClip = 0x0400;
constexpr uint16_t kCGFocusFlat = 0x0800;
constexpr uint16_t kCGFocusOpaque = 0x1000;
constexpr uint16_t kCGFocusLabelsOnly = 0x2000; // the try state: nothing is drawn
constexpr uint16_t kCGFocusMeasureLimits = 0x4000;
constexpr uint16_t kCGFocusClipping = 0x8000;
// The usual flag words: scale and rotate; and with clipping on both ranges.
constexpr uint16_t kCGFocusFlagsDraw = kCGFocusScale | kCGFocusRotate;
constexpr uint16_t kCGFocusFlagsHilite = kCGFocusFlagsDraw | kCGFocusClipY | kCGFocusClipX;

// Highlighting modes: outline and area highlighting (0: normal drawing).
constexpr uint32_t kCGFocusHiliteOutline = 0x0145C87A;
constexpr uint32_t kCGFocusHiliteArea = 0x0145C88A;

// The key of the cache a focus outside a chart view makes for itself.
constexpr uint16_t kCGFocusOwnCacheKey = 0xFFFF;
// The style attribute bit surfaces and dots get while a TGFocusHold lives.
constexpr uint16_t kCGFocusHeldStyleBit = 0x200;
// The largest depth a try state starts with.
constexpr double kCGFocusTryDepth = 100.0;
// Mode byte: a tracking drawing is running.
constexpr uint8_t kCGFocusTracking = 0x02;
// The first x of the last placed text's corners while none is placed yet.
constexpr Fixed kCGFocusNoTextBox = 0x7FFFFFFF;
// MakeTextTransform's `how` bits: draw the text's background; passed to the rotation centre.
constexpr uint16_t kCGTextBackground = 0x0001;
constexpr uint16_t kCGTextRotCenterOption = 0x0002;

// ---- lines, dots, circle parts and curves ----

// A point of a line list: a chart-space vector and its flag word. In a CFixedList it takes
// kCgLinePointBytes (the vector, then the word, no padding). A point whose x is a NaN is a gap.
struct T3DLinePoint {
    TGVector v;
    uint16_t flags = 0;
};
constexpr int16_t kCgLinePointBytes = 26;
// The line ends after the point (a break).
constexpr uint16_t kCgLineBreak = 0x0001;
// A point of a quadratic curve list: the vector, then one byte: 1 on the curve, 0 a control
// point (kCgQuadraticPointBytes in the list).
struct T3DQuadraticPoint {
    TGVector v;
    uint8_t onCurve = 1;
};
constexpr int16_t kCgQuadraticPointBytes = 25;

// Draw flags of circle parts, beside those of surfaces: close through the centre even for a
// full circle; keep circles round under unequal scales; frame the arc apart from the sector;
// the circle lies in the x-z plane (turning about y).
constexpr uint32_t kCgCircleThroughCentre = 0x00000100;
constexpr uint32_t kCgCircleRound = 0x00000400;
constexpr uint32_t kCgCircleFrameArc = 0x00008000;
constexpr uint32_t kCgCircleXZ = 0x00020000;
// An area band's border breaks at points on these planes.
constexpr double kCgAreaBorderPlane = 97.0;

// ---- surfaces, boxes and shading ----

// Draw flags of a surface.
constexpr uint32_t kCGDrawFill = 0x00000001;
constexpr uint32_t kCGDrawShade = 0x00000002;
// Draw3DBox: frame edge 1 to 4 of the face (point 1 to 2, 2 to 3, 3 to 4, 4 to 1).
constexpr uint32_t kCGDrawEdge1 = 0x00000004;
constexpr uint32_t kCGDrawEdges = 0x0000003C;
constexpr uint32_t kCGDrawFrame = 0x00000040;
constexpr uint32_t kCGDrawCull = 0x00000080;
constexpr uint32_t kCGDrawNoYClip = 0x00000200; // Draw3DBox: the face is never clipped in y
constexpr uint32_t kCGDrawNoClamp = 0x00000400; // 2D: points are not clamped into the box
constexpr uint32_t kCGDrawFrameApart = 0x00000800;
constexpr uint32_t kCGDrawNoPattern = 0x00001000;
constexpr uint32_t kCGDrawFillOnly = 0x00002000;
constexpr uint32_t kCGDrawPatternKind2 = 0x00004000;
constexpr uint32_t kCGDrawPatternKind3 = 0x00040000;
// The pattern-removing tags a surface drawn without its pattern gets.
constexpr uint32_t kCGNoPatternTag = 0x0148C01A;
constexpr uint32_t kCGNoPatternTag2 = 0x0148C03A;
constexpr uint32_t kCGNoPatternTag3 = 0x0148C05A;
// The brightness of an unshaded surface.
constexpr uint16_t kCGFullBrightness = 0x4000;

// Draw3DBox's box flags: side wall 1 to 4 (along face edge k); cut surfaces take the cut
// colour; the side walls are tested for visibility.
constexpr uint16_t kCGBoxSide1 = 0x01;
constexpr uint16_t kCGBoxSides = 0x0F;
constexpr uint16_t kCGBoxCutColor = 0x40;
constexpr uint16_t kCGBoxTestSides = 0x80;
// Draw3DBox's answer: the visible sides (0x01 to 0x08), the front and the back face.
constexpr uint16_t kCGBoxFront = 0x10;
constexpr uint16_t kCGBoxBack = 0x20;

class CGFocus {
public:
    // A chart focus over the view's drawing focus (null: none, for geometry only). Without
    // view parameters of the caller's, modes 1 and 3 draw with the contents' own and the other
    // modes with a default set of their own; given ones are taken over in mode 2 and other
    // modes, and held in modes 1 and 3. In a chart view (the view's super view in mode 1, the
    // one above that in mode 3) the focus works in that view's cache, holds the contents'
    // layout record for it and lets the chart type fit scales and offsets to the view (mode 3:
    // the legend scale, and no offsets).
    CGFocus(IFocus* focus, CGContents* contents, CView* view, uint16_t mode, uint16_t flags,
            CGView3DParam* viewParams);
    virtual ~CGFocus();
    CGFocus(const CGFocus&) = delete;
    CGFocus& operator=(const CGFocus&) = delete;

    CGContents* Contents() const { return contents; }
    CView* View() const { return view; }
    IFocus* UnderlyingFocus() const { return underlying; }
    CGView3DParam* ViewParam() const { return viewParams; }
    // The cache the focus works in: its chart view's, else its own.
    TGViewCache* ViewCache() const { return cache; }
    // The chart view the focus draws in (modes 1 and 3), and the contents' layout record for
    // it, handed back to the contents when the focus goes (null without a chart view).
    CGContainer* Container() const { return container; }
    TGStorePerView* Store() const { return store; }
    // The document's text styles and number formats (null outside a document).
    CTextStyles* TextStyles() const { return textStyles; }
    CFormatList* FormatList() const { return formatList; }
    uint16_t Mode() const { return mode; }
    void SetMode(uint16_t m) { mode = m; }
    uint16_t Flags() const { return flags; }
    // Sets or clears state bits of the flag word (the displayers mark their extras pass).
    void SetFlagBits(uint16_t bits, bool on) {
        flags = on ? uint16_t(flags | bits) : uint16_t(flags & ~bits);
    }
    uint8_t ModeByte() const { return modeByte; }
    void SetModeByte(uint8_t b) { modeByte = b; }
    bool Is3D() const { return is3D; }
    bool Draws3D() const { return is3D; }
    bool Is2D() const { return is2D; }
    bool HitTesting() const { return hitTesting; }
    bool OutlineOnly() const { return outlineOnly; }
    void SetOutlineOnly(bool on) { outlineOnly = on; }
    int16_t LineColor() const { return lineColor; }
    void SetLineColor(int16_t color) { lineColor = color; }
    // Lines and frames are drawn next in the contents' black draw style.
    void SetLineColorBlack();
    bool PlainDot() const { return plainStyles; }
    // The style attributes a surface or dot drawn now gets from its own.
    uint16_t StyleAttributes(uint16_t attributes) const {
        return plainStyles ? attributes : uint16_t(attributes | kCGFocusHeldStyleBit);
    }

    // ---- projection ----
    // In the 3D modes: rotated and projected (with the rotate flag), else projected only.
    void TransformDot(TGVector* v) const;
    void RotateDot(TGVector* v) const;
    void ConvertDot(TGVector* v) const;
    void ScaleDot(TGVector* v) const;
    // A projected point as a device point: scaled (with the scale flag), offset, y negated.
    void TranslateDot(TPoint* out, const TGVector& v) const;
    void TranslateDotWOSize(TPoint* out, const TGVector& v) const;
    void TransAllDot(TPoint* out, TGVector* v) const;
    void TransAllDot(TLine* out, TGVector* a, TGVector* b) const;
    // The descent of the text style's font (the document's text style of the index, else the
    // printable default), 16.16 points.
    Fixed TextStyleDescent(int32_t textStyle) const;

    // ---- clipping region ----
    // Box clipping goes aside while the device focus clips to the view's area, grown by the
    // argument on every side (an oval with the oval flag). Nothing without a device focus.
    void SetClippingRegion(int32_t grow);
    void UnSetClippingRegion();

    // ---- highlighting ----
    // Holds the service (a reference) with the mode for a highlighting pass; Clear lets it go.
    void SetHiliteService(Sorvex::IHiliteService* service, uint32_t mode);
    void ClearHiliteService();
    Sorvex::IHiliteService* HiliteService() const { return hiliteService; }
    uint32_t HiliteMode() const { return hiliteMode; }

    // Hooks of a focus that collects and sorts what it draws; this one draws at once.
    virtual void HTSwitchToLine() {}
    virtual void HTSwitchToFill() {}
    virtual void StartObjGroup() {}
    virtual void EndObjGroup() {}
    virtual void StartBackFacing() {}
    virtual void EndBackFacing() {}
    virtual bool CGFocusDoesSorting() const { return false; }

    // ---- surfaces, boxes and shading ----
    // Point lists, made by the focus and released by the caller: polygon lists of TGVectors
    // and line-point lists of T3DLinePoints. Points are numbered from 1; equality is exact.
    CFixedList* Start3DPoly(TGVector* first);
    // Appends p unless it equals the last point.
    void Add3DPolyPoint(CFixedList* list, TGVector* p);
    // p1 unless it equals the last point, then p2 unless it equals p1.
    void Add3DPolyPoint(CFixedList* list, TGVector* p1, TGVector* p2);
    // On an empty list all three as given; otherwise each unless it equals the one before.
    void Add3DPolyPoint(CFixedList* list, TGVector* p1, TGVector* p2, TGVector* p3);
    void ReplaceLast3DPolyPoint(CFixedList* list, TGVector* p);
    bool Get3DPolyPoint(CFixedList* list, int32_t i, TGVector* out);
    // Line-point lists of area bands.
    CFixedList* Start2DPAreaPoly(T3DLinePoint* first);
    void Add2DPAreaPolyPoint(CFixedList* list, T3DLinePoint* p, bool always);
    void Add2DPAreaPolyPoint(CFixedList* list, T3DLinePoint* p1, T3DLinePoint* p2);
    bool Get2DPAreaPolyPoint(CFixedList* list, int32_t i, T3DLinePoint* out);
    // Appends the points of `other` from its last to its first, then releases it.
    void JoinFixedLists(CFixedList* list, CFixedList* other);

    // Closes a polygon list into a surface drawn at once: shaded by the view's light, culled
    // when it faces away, clamped into the box, projected. u1 to u3, when all are given, stand
    // for the first three points in the normal. False when nothing was made.
    virtual bool End3DPoly(CFixedList* list, int16_t color, uint32_t flags, TGVector* u1 = nullptr,
                           TGVector* u2 = nullptr, TGVector* u3 = nullptr);
    // The same for a line-point list; fill and frame fill once more after framing.
    bool EndExtended3DPoly(CFixedList* list, int16_t color, uint32_t flags, TGVector* u1 = nullptr,
                           TGVector* u2 = nullptr, TGVector* u3 = nullptr);
    // The same for the line-point list of an area band, framed by its border lines.
    bool End2DPAreaPoly(CFixedList* list, int16_t color, uint32_t flags, TGVector* u1 = nullptr,
                        TGVector* u2 = nullptr, TGVector* u3 = nullptr);
    // The side walls of the polygon extruded by depth: side k (from point k to k + 1, the last
    // back to the first) when bit k - 1 of `sides` is set, in the cut colour when that bit of
    // `cuts` is; `frame` frames every wall.
    virtual void Draw3DPolyDepth(CFixedList* list, TGVector* depth, bool frame, int16_t color,
                                 uint32_t flags, uint16_t sides, uint16_t cuts);
    // A box from the face p1 .. p4 and the depth (none: the face alone): the face clipped at
    // the box's y range, the walls of boxFlags, the visible face, the edges of `flags`.
    // Answers the visibility word (kCGBoxFront, kCGBoxBack, the visible sides).
    virtual uint16_t Draw3DBox(int16_t color, uint32_t flags, const TGVector& p1,
                               const TGVector& p2, const TGVector& p3, const TGVector& p4,
                               uint16_t boxFlags, TGVector* depth);
    // Fills with the colour (framed apart when the line colour shows) and frames in the line
    // colour; FillWillFrameSelf only fills.
    void FillAndFrame(int16_t color, RShape& shape, TDrawStyleModification* mod = nullptr);
    void FillWillFrameSelf(int16_t color, RShape& shape, TDrawStyleModification* mod = nullptr);
    // The normal points to the viewer's side (a surface whose points run clockwise as the
    // viewer sees them has its normal pointing away).
    bool Back(const TGVector& n) const;
    bool Back(const TGVector& a, const TGVector& b, const TGVector& c) const;
    // The projected triangle faces the viewer (always in the flat 2D mode); the pointer form
    // leaves the points changed.
    bool CanDisp(const TGVector& a, const TGVector& b, const TGVector& c) const;
    bool CanDisp(TGVector* a, TGVector* b, TGVector* c) const;
    // The draw styles of the contents' document (null without).
    CDrawStyleList* DrawStyles() const { return drawStyles; }
    // A polygon shape of one contour of the device points (closed or open by its fill mode).
    static RShape MakePolygonShape(const TPoint* points, int32_t count);

    // ---- try state ----
    // The measuring state: nothing is drawn, and how far the drawing reaches is recorded
    // (switching it on starts a new record).
    void SetTryState(bool on);
    bool InTryState() const { return (flags & kCGFocusLabelsOnly) != 0; }
    // Records a drawn extent or point (device coordinates) while measuring; the drawing
    // operations call them.
    void RecordExtent(const TRect& extent);
    void RecordPoint(const TPoint& p);
    // While measuring, records the two ends of a line and answers true (nothing is drawn).
    bool MeasuresOnly(const TPoint& p, const TPoint& q) {
        if (!InTryState()) return false;
        RecordPoint(p);
        RecordPoint(q);
        return true;
    }
    bool HasExtent() const { return InTryState() && minX <= maxX && minY <= maxY; }
    TRect Extent() const { return TRect(minX, minY, maxX, maxY); }
    // For each side the recorded drawing reached beyond the cache's drawing rectangle: the
    // margin it needs is the overshoot plus the side's extra space; a smaller margin is raised
    // to it and the side's overflow bit set in the cache's layout word.
    void CalcTryState();

    // ---- lines, dots, circle parts and curves ----
    // One line, clipped to the box's ranges the focus clips, projected and drawn with the draw
    // style (lineColor in the form without one). The form with ink and style is not clipped.
    virtual void Draw3DLine(TInkData* ink, TStyleData* style, const TGVector& a, const TGVector& b);
    virtual void Draw3DLine(int16_t color, const TGVector& a, const TGVector& b);
    virtual void Draw3DLine(const TGVector& a, const TGVector& b);
    // A line from a along dir; the direction's length is taken without the view's scales.
    virtual void DrawDirect3DLine(const TGVector& a, const TGVector& dir,
                                  TDrawStyleModification* mod);
    // A line between two points already projected, converted without scaling.
    virtual void DrawLine(const TGVector& a, const TGVector& b);
    // A line shape drawn as the pass asks: hit tested, highlighted or drawn with the style.
    void DrawLineShape(int16_t color, RShape& shape);
    // A line-point list drawn as polylines: NaN points are gaps, flagged points end a line,
    // the parts beyond the clipped ranges are cut away.
    void End3DLine(CFixedList* points, int16_t color);
    // An area band's border in lineColor, broken at the points on the planes +-97.
    void Draw2DPAreaBorder(CFixedList* points);
    // One dot in lineColor; none beyond a clipped range.
    virtual void Draw3DDot(const TGVector& p);
    // A circle or sector from start to end degrees about the centre (the origin when null),
    // of quadratic curve pieces (the quick form: straight pieces, in the x-y plane); true
    // when something was drawn.
    virtual bool Draw3DCirclePart(int16_t color, TGVector* centre, const double& radius,
                                  const double& start, const double& end, uint32_t flags);
    virtual bool DrawQuick3DCirclePart(int16_t color, TGVector* centre, const double& radius,
                                       const double& start, const double& end, uint32_t flags);
    // Quadratic point lists (the caller releases them) and their closing into a drawn curve.
    CFixedList* Start3DQuadratic(TGVector* first, bool onCurve);
    void Add3DQuadraticPoint(CFixedList* list, TGVector* p, bool onCurve);
    virtual bool End3DQuadratic(CFixedList* list, int16_t color, uint32_t flags,
                                TGVector* u1 = nullptr, TGVector* u2 = nullptr,
                                TGVector* u3 = nullptr);
    // Line-point lists (the caller releases them): a new list (with the first point when
    // given); a point appended with its flags; point i (from 1), false past the count or at a
    // gap.
    CFixedList* Start3DLine(T3DLinePoint* first);
    void Add3DLinePoint(CFixedList* list, TGVector* p, uint16_t flags);
    bool Get3DLinePoint(CFixedList* list, int32_t i, T3DLinePoint* out);
    // A quadratic curve shape of one contour; bit 31 - (k mod 32) of word k / 32 marks point
    // k a control point (onCurve[k] == 0).
    static RShape MakeQuadraticShape(const TPoint* points, const uint8_t* onCurve, int32_t count);

protected:
    // The contents' draw style `color` draws the shape in the mode (with the modification when
    // given); without draw styles the shape is drawn plainly with that fill mode.
    void DrawWithStyle(int16_t color, RShape& shape, int16_t mode,
                       const TDrawStyleModification* mod);
    // A point of a circle: the centre plus the radius vector v, kept round under unequal scales
    // when asked (RoundCircles).
    TGVector CirclePoint(const TGVector& centre, const TGVector& v, bool round) const;

public:
    // ---- texts ----
    // Each places a text at pos, moved by dir when one is given, as the text object describes
    // it (style, rotation, offsets, background, highlight kind): a small text of the chart by
    // its index, a string (in the style of text-style entry styleIndex when 1 or more, in the
    // ink of draw style colorIndex when above 0), a prepared text shape, or a number formatted
    // by the text's number format (onlyWider: drawn only when wider than the one before last).
    // It is drawn, hit-tested or highlighted; in the try state it is only measured, and a label
    // that would overlap the last one placed is refused. False: the text is not shown (no
    // width, refused); true otherwise, also when the chart hides its texts.
    virtual bool DrawText(const TGVector& pos, TGVector* dir, int32_t smallText, TGText* text);
    virtual bool DrawText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text,
                          int32_t styleIndex, int32_t colorIndex);
    virtual bool DrawText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text);
    virtual bool DrawText(const TGVector& pos, TGVector* dir, RShape* shape, TGText* text);
    virtual bool DrawText(const TGVector& pos, TGVector* dir, const double& number, TGText* text,
                          bool onlyWider);
    // The number as the text's number format shows it (one reference for the caller).
    CStr* NumberString(const double& number, TGText* text);
    // Make the device redraw where the text would be, with its selection handles: false, or
    // true when the chart hides its texts or there is nothing to show. A device focus without
    // a display interface throws kStatusMissing.
    virtual bool InvalidateText(const TGVector& pos, TGVector* dir, int32_t smallText,
                                TGText* text);
    virtual bool InvalidateText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text,
                                int32_t styleIndex, int32_t colorIndex);
    virtual bool InvalidateText(const TGVector& pos, TGVector* dir, CStr* string, TGText* text);
    virtual bool InvalidateText(const TGVector& pos, TGVector* dir, RShape* shape, TGText* text);
    virtual bool InvalidateText(const TGVector& pos, TGVector* dir, const double& number,
                                TGText* text, bool onlyWider);
    // The mapping of bounds onto where the text lands (into out) and whether it may be drawn;
    // hit-tests, draws handles or outline of a highlighted text, and measures and tests
    // overlap in the try state (see kCGTextBackground for `how`).
    bool MakeTextTransform(RTransform* out, const TGVector& pos, TGVector* dir, const TRect& bounds,
                           TGText* text, uint16_t how);
    // The same placement, invalidating the text's area and its handles; false.
    bool MakeTextTransform2(RTransform* out, const TGVector& pos, TGVector* dir,
                            const TRect& bounds, TGText* text, uint16_t how);
    // The device corners of the last text placed in the try state (first x kCGFocusNoTextBox:
    // none), and the last two measures of formatted numbers.
    const TPoint* LastTextQuad() const { return lastTextQuad; }
    // The next text is tested against no earlier one.
    void ForgetLastText() { lastTextQuad[0].x = kCGFocusNoTextBox; }
    int32_t NumberWidth() const { return numberWidth; }
    int32_t PreviousNumberWidth() const { return previousNumberWidth; }

    // ---- icons and highlight symbols ----
    // The icon drawn centred at pos (converted, not projected); faint: at reduced opacity.
    void DrawCenteredIcon(const TGVector& pos, Sorvex::ISorvexIconModel* icon, int32_t faint);
    // Highlight symbols of the given kind at a projected point, at the ends of a line (moved
    // inwards by inset percent of its length in total when inset is not 0), at four corners,
    // and at five points on a circle part (start, end in degrees about z; the centre too when
    // given); the Invalidate forms make the device redraw the same places.
    void DisplayHiliteSymbol(const TGVector& p, uint8_t kind);
    void InvalidateHiliteSymbol(const TGVector& p);
    void DisplayHiliteSymbolsForLine(uint8_t kind, const TGVector& a, const TGVector& b,
                                     int16_t inset);
    void InvalidateHiliteSymbolsForLine(const TGVector& a, const TGVector& b, int16_t inset);
    void DisplayHiliteSymbolsForRect(uint8_t kind, const TGVector& a, const TGVector& b,
                                     const TGVector& c, const TGVector& d);
    void InvalidateHiliteSymbolsForRect(const TGVector& a, const TGVector& b, const TGVector& c,
                                        const TGVector& d);
    void DisplayHiliteSymbolsFor3DCirclePart(TGVector* centre, const double& radius,
                                             const double& start, const double& end, uint8_t kind);
    void InvalidateHiliteSymbolsFor3DCirclePart(TGVector* centre, const double& radius,
                                                const double& start, const double& end);

protected:
    void CheckXYMinMax(int32_t x, int32_t y);
    void CheckXYMinMax(const TPoint& p) { CheckXYMinMax(p.x, p.y); }
    void CheckXYMinMax(const TRect& r);
    void CheckXYMinMax(const TPoint* points, int32_t count);
    // The cache keeps the largest depth met.
    void CheckZMax(const double& z);
    // Stretches the vertical chart component of p about the centre by xScale / yScale, so that a
    // circle stays round under unequal scales.
    void RoundCircles(const TGVector& centre, TGVector* p) const;

    // ---- surfaces, boxes and shading ----
    // The brightness of a surface of the normal under the view's light (0x4000 full).
    uint16_t Shade(const TGVector& n) const;
    uint16_t Shade(const TGVector& a, const TGVector& b, const TGVector& c) const;
    // Closes the points into a surface drawn at once, the steps End3DPoly and the curve
    // lists share: the style modification, shading and culling by the normal points (u1 to
    // u3 when all are given, else the first three), clamping into the box, projection, and
    // the pass (measuring, hit testing, highlighting or drawing). With curve flags (1 on the
    // curve, 0 a control point) the shape is a closed quadratic curve, whose frame is drawn
    // as an open outline. False when nothing was made.
    bool CloseSurface(const TGVector* points, int32_t count, const uint8_t* onCurve, int16_t color,
                      uint32_t flags, TGVector* u1, TGVector* u2, TGVector* u3);

private:
    friend class TGFocusHold;
    void Translate(TPoint* out, const TGVector& v, bool scaled) const;

    CGContents* contents;      // not held
    CView* view;               // not held
    IFocus* underlying;        // one reference; null when none
    TGViewCache ownCache;      // used when the view is in no chart view
    TGViewCache* cache;        // ownCache or the chart view's
    CGView3DParam* viewParams; // one reference

    CGContainer* container = nullptr; // not held: the view's chart view
    TGStorePerView* store = nullptr;  // owned; handed back at the end
    CDrawStyleList* drawStyles = nullptr;
    CTextStyles* textStyles = nullptr;
    CFormatList* formatList = nullptr;
    Sorvex::IHiliteService* hiliteService = nullptr; // one reference
    uint32_t hiliteMode = 0;
    uint16_t mode;
    uint16_t flags;
    uint8_t modeByte = 0;
    bool is3D = false;
    bool is2D = false;
    bool outlineOnly = false;
    bool hitTesting = false;
    bool plainStyles = true;
    int16_t lineColor = 0;
    Fixed minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;

    // ---- texts ----
    // The device corners of a text at pos + dir (steps shared by drawing and invalidating),
    // with the device points of pos and of the anchor; false for a text without width.
    bool PlaceText(const TGVector& pos, TGVector* dir, const TRect& bounds, TGText* text,
                   uint16_t how, TPoint corners[4], TPoint* device, TPoint* anchor);
    bool TextsHidden() const;
    // In the try state: whether the text's corners keep clear of the last text placed; the
    // corners of one that does are kept.
    bool PassesOverlap(const TPoint corners[4], const TGText* text);
    // A title's longest offset, from the text's extent along dir.
    void RecordTextExtent(const TGVector& dir, TGText* text, const TPoint corners[4],
                          const TPoint& device, const TPoint& anchor) const;
    bool DrawTextShape(const TGVector& pos, TGVector* dir, RShape& shape, TGText* text,
                       CCharStyle* style, int16_t colour);
    // The number as a text shape, with the width bookkeeping; false: nothing to show.
    bool FormatNumber(const double& number, TGText* text, bool onlyWider, RShape* out);
    CCharStyle* CharStyleAt(int32_t index) const;
    RShape TextShape(CStr* string, CCharStyle* style) const;

    TPoint lastTextQuad[4] = {{kCGFocusNoTextBox, 0}, {}, {}, {}};
    int32_t numberWidth = 0;
    int32_t previousNumberWidth = 0;

    // ---- surfaces, boxes and shading ----
    // What differs between the closing operations: the polygon's frame (End3DPoly), filled
    // once more after framing (EndExtended3DPoly), border lines of the area band's line-point
    // list (End2DPAreaPoly).
    enum class TSurfaceKind : uint8_t { kPolygon, kExtended, kAreaBand };
    // Closes a polygon list (kPolygon) or a line-point list (the others).
    bool CloseList(CFixedList* list, int16_t color, uint32_t flags, TGVector* u1, TGVector* u2,
                   TGVector* u3, TSurfaceKind kind);
    bool CloseSurfaceAs(const TGVector* points, int32_t count, const uint8_t* onCurve,
                        int16_t color, uint32_t flags, TGVector* u1, TGVector* u2, TGVector* u3,
                        TSurfaceKind kind, CFixedList* band);
    // The pass's drawing of a closed surface shape.
    void DrawSurface(RShape& shape, int16_t color, uint32_t flags, TDrawStyleModification* mod,
                     bool openOutline, TSurfaceKind kind, CFixedList* band);
    void DrawHairline(RShape& shape, int16_t fillMode);
};

// While it lives, surfaces and dots drawn through the focus get the held style bit.
class TGFocusHold {
public:
    explicit TGFocusHold(CGFocus* focus);
    ~TGFocusHold();
    TGFocusHold(const TGFocusHold&) = delete;
    TGFocusHold& operator=(const TGFocusHold&) = delete;

private:
    CGFocus* focus;
};
