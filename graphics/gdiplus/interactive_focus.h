// XGDIPlusInteractiveFocus: a display focus that lives longer than one paint, made by a window
// for a view so that commands, trackers and drawing tools can invalidate, scroll and hit-test at
// any time. Before each operation it makes sure that it still matches its view (the view's focus
// seed is the one it was computed for, or the view computes it again); a stale focus does
// nothing. While a hit test runs, the shapes drawn into it are tested against a point instead of
// being painted.
#pragma once

#include "graphics/gdiplus/display_focus.h"

#include <memory>

class TValue;

namespace Sorvex::Win {

class IWinUpdateHandler;

// One candidate of a hit test: the hit bits, the part and the distance (16.16 pixels) go to a
// THitDescription's part, index and extra.
struct THitCandidate {
    int32_t bits = 0;
    int32_t part = 0;
    Fixed distance = 0;
    RShape shape;
};

// The state of a running hit test.
struct THitTestState {
    ::TPoint point;
    // The point in device pixels as the focus placed it when the test began: shapes drawn later
    // under another transformation (a picture's own matrix) are tested where they are drawn.
    HostGraphics::TPointF devicePoint;
    THitCandidate current;
    std::unique_ptr<TValue> currentObject;
    int32_t shapeCounter = 0;
    THitCandidate best;
    std::unique_ptr<TValue> bestObject;
    int32_t bestCounter = 0; // 0: no hit
    bool keepLooking = false;

    THitTestState();
    ~THitTestState();
};

// The hit settings of a shape without a transformation record.
constexpr int32_t kDefaultHitMask = 0x7FE;
constexpr Fixed kDefaultHitTolerance = 0x20000;
// BeginBuffered's answer on a stale focus.
constexpr int32_t kStatusStaleFocus = static_cast<int32_t>(0x8006B018);

class XGDIPlusInteractiveFocus final : public XGDIPlusDisplayFocus, public Sorvex::IFocusHitTest {
public:
    // Over the view's window; a null view throws 0x80041018. The update handler, when given,
    // takes over invalidation and scrolling (held with a reference).
    XGDIPlusInteractiveFocus(CView* view, HWND window, CObject* document,
                             IWinUpdateHandler* updateHandler);
    ~XGDIPlusInteractiveFocus() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XGDIPlusFocus::AddRef(); }
    int32_t Release() override { return XGDIPlusFocus::Release(); }

    // IFocus, behind the currency rule.
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t part) override;
    bool HasVisibleClip() override;
    bool IsRectVisible(const TRect& rect) override;
    void GetClipBounds(TRect* out) override;
    RShape GetClipShape() override;
    int32_t DrawShape(RShape shape) override;
    // IFocusCTM
    void GetCTM(TSMatrix* out) override;
    int16_t CTMComplexity() override;
    // IFocusGradients
    void FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) override;
    void FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) override;
    // IFocusDCDrawing
    HDC AcquireDC(bool offsetOrigin) override;
    HRGN ShapeToRegion(TShapeData* shape, int16_t part, int32_t extra, bool halfShift,
                       bool* exact) override;

    // IDisplayFocus
    ::TPoint LocalToDevice(::TPoint point) override;
    ::TPoint DeviceToLocal(::TPoint point) override;
    ::TPoint ConvertScreenPoint(::TPoint point, CView* view, bool fromWindow) override;
    void GetMousePosition(::TPoint* out) override;
    void InvalidateShape(RShape shape) override;
    void InvalidateRect(const TRect& rect) override;
    void ScrollRect(const TRect& rect, int32_t dx, int32_t dy) override;
    int32_t SaveOrRestoreBits(RShape& bits, RShape* otherBits, TIntRect* rect,
                              uint32_t options) override;
    void Refresh() override;
    void Lock() override { ++drawingDepth; }
    void Unlock() override { --drawingDepth; }
    bool IsLocked() override { return drawingDepth > 0; }
    IFocus* AcquireOffscreenFocus(RShape area, bool unclipped) override;
    int32_t DrawOffscreenFocus(IFocus* offscreen) override;

    // IFocusHitTest: BeginHitTest(point, object, counter, keep looking); SetHitTarget replaces
    // the object, counter and flag; EndHitTest copies out the best candidate, object and
    // counter; ReportHit(shape, bits, part, distance) records a candidate and accepts it.
    void BeginHitTest(::TPoint* where, TValue* target, int32_t counter,
                      uint8_t keepLooking) override;
    void SetHitTarget(TValue* target, int32_t counter, uint8_t keepLooking) override;
    void EndHitTest(THitDescription* hit, TSimpleValue* target, int32_t* counter) override;
    TValue* GetHitTarget() override;
    bool IsHitTesting() override { return hitTest != nullptr; }
    bool HasHit() override;
    void ReportHit(RShape shape, int32_t bits, int32_t part, int32_t distance) override;
    void AcceptHit() override;

    // Back to the state the focus was made in (its graphics state saved at construction), for
    // handing the focus out again.
    void ResetState() { XGDIPlusFocus::ResetState(&baseToken); }
    // Whether the focus may act now: drawing, current, or recomputed by its view.
    bool IsCurrent();
    // The scrolling itself, on the main thread: the pixels of `rect` (window pixels) within the
    // visible part move by dx, dy and the strip they uncover is invalidated.
    void ScrollPixels(const RECT& rect, int32_t dx, int32_t dy);
    const THitTestState* HitTestState() const { return hitTest.get(); }

private:
    THitTestState& RunningHitTest();
    // The hit test of one shape with the ink and style given, under its matrix when given.
    void HitTestShape(const RShape& shape, const RInk& ink, const RStyle& style,
                      const HostGraphics::TMatrix* matrix);
    void HitTestRegion(const RShape& shape, int32_t mask, Fixed tolerance);
    void HitTestGeometry(const RShape& shape, const RInk& ink, const RStyle& style,
                         const HostGraphics::TMatrix* matrix, int32_t mask, Fixed tolerance);
    // Sends a window-pixel area to the update handler or invalidates the window.
    void InvalidateArea(const RECT* rect, HRGN region);

    std::unique_ptr<THitTestState> hitTest;
    uint32_t baseToken = 0;
    int8_t drawingDepth = 0;
    IWinUpdateHandler* updateHandler = nullptr;
};

// The distance from `point` to the segment from a to b, as the hit test measures it (32-bit
// floats; a foot beyond an end gives the distance to that end).
float DistanceToSegment(HostGraphics::TPointF point, HostGraphics::TPointF a,
                        HostGraphics::TPointF b);
// The least distance from the point to the segments of a flattened path (closed figures with
// their closing segment), stopping at 0; the largest float for an empty path.
float DistanceToOutline(const HostGraphics::TPath& path, HostGraphics::TPointF point);

} // namespace Sorvex::Win
