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
class CDocumentFormats;
class CGContents;
class CGView3DParam;
class CStr;
class CView;
class IFocus;
class RShape;
class RTransform;
class TGText;
struct TLine;
namespace Sorvex {
class IHiliteService;
class ISorvexIconModel;
}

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

class CGFocus {
public:
    // A chart focus over the view's drawing focus (null: none, for geometry only). Without
    // view parameters of the caller's, the focus uses a default set of its own; given ones
    // are taken over in mode 2 and other modes, and held in modes 1 and 3.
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
    uint16_t Mode() const { return mode; }
    void SetMode(uint16_t m) { mode = m; }
    uint16_t Flags() const { return flags; }
    uint8_t ModeByte() const { return modeByte; }
    void SetModeByte(uint8_t b) { modeByte = b; }
    bool Is3D() const { return is3D; }
    bool Draws3D() const { return is3D; }
    bool Is2D() const { return is2D; }
    bool HitTesting() const { return hitTesting; }
    bool OutlineOnly() const { return outlineOnly; }
    void SetOutlineOnly(bool on) { outlineOnly = on; }
    int16_t LineStyle() const { return lineStyle; }
    void SetLineStyle(int16_t style) { lineStyle = style; }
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

    // ---- try state ----
    // The measuring state: nothing is drawn, and how far the drawing reaches is recorded
    // (switching it on starts a new record).
    void SetTryState(bool on);
    bool InTryState() const { return (flags & kCGFocusLabelsOnly) != 0; }
    // Records a drawn extent or point (device coordinates) while measuring; the drawing
    // operations call them.
    void RecordExtent(const TRect& extent);
    void RecordPoint(const TPoint& p);
    bool HasExtent() const { return InTryState() && minX <= maxX && minY <= maxY; }
    TRect Extent() const { return TRect(minX, minY, maxX, maxY); }
    // For each side the recorded drawing reached beyond the cache's drawing rectangle: the
    // margin it needs is the overshoot plus the side's extra space; a smaller margin is raised
    // to it and the side's overflow bit set in the cache's layout word.
    void CalcTryState();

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
    virtual bool DrawText(const TGVector& pos, TGVector* dir, const double& number,
                          TGText* text, bool onlyWider);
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
    bool MakeTextTransform(RTransform* out, const TGVector& pos, TGVector* dir,
                           const TRect& bounds, TGText* text, uint16_t how);
    // The same placement, invalidating the text's area and its handles; false.
    bool MakeTextTransform2(RTransform* out, const TGVector& pos, TGVector* dir,
                            const TRect& bounds, TGText* text, uint16_t how);
    // The device corners of the last text placed in the try state (first x kCGFocusNoTextBox:
    // none), and the last two measures of formatted numbers.
    const TPoint* LastTextQuad() const { return lastTextQuad; }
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
                                             const double& start, const double& end,
                                             uint8_t kind);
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

private:
    friend class TGFocusHold;
    void Translate(TPoint* out, const TGVector& v, bool scaled) const;

    CGContents* contents;      // not held
    CView* view;               // not held
    IFocus* underlying;        // one reference; null when none
    TGViewCache ownCache;      // used when the view is in no chart view
    TGViewCache* cache;        // ownCache or the chart view's
    CGView3DParam* viewParams; // one reference
    CDocumentFormats* formats = nullptr;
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
    int16_t lineStyle = 0;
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
