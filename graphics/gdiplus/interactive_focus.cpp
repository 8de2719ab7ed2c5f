/*
 * Puts a currency check in front of the display focus: most overrides call IsCurrent first and
 * then either forward to the base class or give a neutral answer, such as an empty rectangle, the
 * unchanged point or null. Invalidation converts its area to window pixels and leaves through
 * InvalidateArea, while scrolling goes to the update handler or, through the main thread, to
 * ScrollPixels. A hit test is one state object shared by the calls between BeginHitTest and
 * EndHitTest, with candidates moving from its current slot to its best slot.
 */
#include "graphics/gdiplus/interactive_focus.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_views.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"
#include "graphics/gdiplus/window_invalidation.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Sorvex::Win {

using HostGraphics::TCombineMode;
using HostGraphics::TRegion;

// Defined here because the header only forward-declares TValue, and destroying the unique_ptr
// members needs the complete type.
THitTestState::THitTestState() = default;
THitTestState::~THitTestState() = default;

namespace {

// Runs inside the base-class initialiser, so a null view throws before any part of the focus is
// built and no destructor has to undo anything.
CView* RequireView(CView* view) {
    if (!view) ThrowError(kStatusMissing);
    return view;
}

} // namespace

XGDIPlusInteractiveFocus::XGDIPlusInteractiveFocus(CView* view, HWND w, CObject* doc,
                                                   IWinUpdateHandler* handler)
    : XGDIPlusDisplayFocus(RequireView(view), w, doc) {
    SetView(view);
    updateHandler = handler;
    // This reference is paired with the Release in the destructor.
    if (updateHandler) updateHandler->AddRef();
    // A failing save only leaves the token at 0.
    baseToken = graphics.Use().Save();
}

XGDIPlusInteractiveFocus::~XGDIPlusInteractiveFocus() {
    hitTest.reset();
    // The saved states above the base token go first, so that each finds its own token.
    RestoreToBase();
    // Restoring the base token must come last: in GDI+, restoring a state also discards the states
    // saved after it, so the tokens above it would no longer be found.
    if (graphics.native) graphics.Check(graphics.native->Restore(baseToken), false);
    if (updateHandler) updateHandler->Release();
}

IVLUnknown* XGDIPlusInteractiveFocus::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::kIID_IFocusHitTest) {
        AddRef();
        return static_cast<Sorvex::IFocusHitTest*>(this);
    }
    return XGDIPlusDisplayFocus::AcquireInterface(iid);
}

// Locked drawing counts as current without looking at the seed, so a focus is not recomputed in
// the middle of a paint. Without a view or the view service there is nothing to compare with, and
// the answer is also true. Otherwise a differing seed makes the view compute this same focus
// again, and only a null result means stale.
bool XGDIPlusInteractiveFocus::IsCurrent() {
    if (drawingDepth > 0) return true;
    CView* view = GetView();
    if (!gFocusViews || !view) return true;
    if (gFocusViews->FocusSeed(view) == SeedOfFocus()) return true;
    return gFocusViews->CalcFocus(view, this, 0) != nullptr;
}

// Follows the same tests as IsCurrent but drops the result of CalcFocus, so a caller that must
// know whether the focus is usable asks IsCurrent.
void XGDIPlusInteractiveFocus::Refresh() {
    CView* view = GetView();
    if (drawingDepth > 0 || !gFocusViews || !view) return;
    if (gFocusViews->FocusSeed(view) != SeedOfFocus()) gFocusViews->CalcFocus(view, this, 0);
}

// ---- IFocus and its companions behind the currency rule ----

uint8_t XGDIPlusInteractiveFocus::ClipShape(int16_t mode, RShape shape, int16_t part) {
    if (!IsCurrent()) return 0;
    return XGDIPlusDisplayFocus::ClipShape(mode, shape, part);
}

bool XGDIPlusInteractiveFocus::HasVisibleClip() {
    return IsCurrent() && XGDIPlusDisplayFocus::HasVisibleClip();
}

bool XGDIPlusInteractiveFocus::IsRectVisible(const TRect& rect) {
    return IsCurrent() && XGDIPlusDisplayFocus::IsRectVisible(rect);
}

void XGDIPlusInteractiveFocus::GetClipBounds(TRect* out) {
    if (!out) ThrowError(kStatusMissing);
    if (!IsCurrent()) {
        *out = TRect(0, 0, 0, 0);
        return;
    }
    XGDIPlusDisplayFocus::GetClipBounds(out);
}

RShape XGDIPlusInteractiveFocus::GetClipShape() {
    if (!IsCurrent()) return RShape();
    return XGDIPlusDisplayFocus::GetClipShape();
}

void XGDIPlusInteractiveFocus::GetCTM(TSMatrix* out) {
    if (!out) ThrowError(kStatusMissing);
    if (!IsCurrent()) {
        *out = TSMatrix();
        return;
    }
    XGDIPlusDisplayFocus::GetCTM(out);
}

int16_t XGDIPlusInteractiveFocus::CTMComplexity() {
    return IsCurrent() ? XGDIPlusDisplayFocus::CTMComplexity() : 0;
}

void XGDIPlusInteractiveFocus::FillLinearGradient(RShape shape, RInk start, RInk end,
                                                  uint16_t angle) {
    if (IsCurrent()) XGDIPlusDisplayFocus::FillLinearGradient(shape, start, end, angle);
}

void XGDIPlusInteractiveFocus::FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx,
                                                  Fixed fy) {
    if (IsCurrent()) XGDIPlusDisplayFocus::FillRadialGradient(shape, centre, outer, fx, fy);
}

HDC XGDIPlusInteractiveFocus::AcquireDC(bool offsetOrigin) {
    if (!IsCurrent()) return nullptr;
    return XGDIPlusDisplayFocus::AcquireDC(offsetOrigin);
}

HRGN XGDIPlusInteractiveFocus::ShapeToRegion(TShapeData* shape, int16_t part, int32_t extra,
                                             bool halfShift, bool* exact) {
    if (!IsCurrent()) {
        // Unlike the other overrides, a stale focus still converts the shape, but under an
        // identity world transformation. The cached world matrix has to be dropped after the
        // reset, or the conversion could still use the old one.
        LeaveDeviceSpace();
        graphics.Use().ResetWorldTransform();
        InvalidateWorldCache();
    }
    return XGDIPlusDisplayFocus::ShapeToRegion(shape, part, extra, halfShift, exact);
}

// ---- IDisplayFocus ----

::TPoint XGDIPlusInteractiveFocus::LocalToDevice(::TPoint point) {
    return IsCurrent() ? XGDIPlusDisplayFocus::LocalToDevice(point) : point;
}

::TPoint XGDIPlusInteractiveFocus::DeviceToLocal(::TPoint point) {
    return IsCurrent() ? XGDIPlusDisplayFocus::DeviceToLocal(point) : point;
}

::TPoint XGDIPlusInteractiveFocus::ConvertScreenPoint(::TPoint point, CView* view,
                                                      bool fromWindow) {
    return IsCurrent() ? XGDIPlusDisplayFocus::ConvertScreenPoint(point, view, fromWindow) : point;
}

void XGDIPlusInteractiveFocus::GetMousePosition(::TPoint* out) {
    if (!out) ThrowError(kStatusMissing);
    if (!IsCurrent()) {
        *out = ::TPoint(0, 0);
        return;
    }
    XGDIPlusDisplayFocus::GetMousePosition(out);
}

// Exactly one of the two areas is used, and the region wins when both are given. With an update
// handler the rectangle is dereferenced, so it must not be null when there is no region.
void XGDIPlusInteractiveFocus::InvalidateArea(const RECT* rect, HRGN region) {
    if (updateHandler) {
        if (region)
            updateHandler->InvalidatePixelRegion(region);
        else
            updateHandler->InvalidatePixels(*rect);
        return;
    }
    InvalidatePixels(rect, region);
}

void XGDIPlusInteractiveFocus::InvalidateRect(const TRect& rect) {
    // With neither a window nor a handler there is nowhere to send the area, so nothing is
    // converted.
    if (!IsCurrent() || (!window && !updateHandler)) return;
    const RECT pixels = WorldToDeviceRect(rect);
    InvalidateArea(&pixels, nullptr);
}

void XGDIPlusInteractiveFocus::InvalidateShape(RShape shape) {
    // The cheap tests stand before IsCurrent, which may make the view recompute the focus.
    if (!shape.Record() || (!window && !updateHandler) || !IsCurrent()) return;
    if (shape.Type() == kShapeWinRegion) {
        TRegion* region = shape.GetRegion();
        if (!region) return;
        if (shape.Attributes() & kRegionInDevice) {
            InvalidateArea(nullptr, region);
            return;
        }
        // A region in focus coordinates moves with the world translation.
        TRegion moved(*region);
        const float* e = WorldMatrix().Elements();
        // Elements 4 and 5 are the matrix's translation; its scale and rotation are not applied
        // here. The casts cut toward zero, so an offset of 10.7 moves the region by 10 and -10.7
        // by -10.
        moved.Translate(static_cast<int32_t>(e[4]), static_cast<int32_t>(e[5]));
        InvalidateArea(nullptr, &moved);
        return;
    }
    // The converted region belongs to this function, and the unique_ptr deletes it after the
    // invalidation. A null result invalidates nothing.
    std::unique_ptr<TRegion> region(ShapeToRegion(shape.Record(), 4, 1, true, nullptr));
    if (region) InvalidateArea(nullptr, region.get());
}

namespace {

// Carries the arguments of ScrollPixels through the single integer that a main-thread call takes.
struct TScrollWork {
    XGDIPlusInteractiveFocus* focus;
    RECT rect;
    int32_t dx;
    int32_t dy;
};

uintptr_t RunScroll(uintptr_t argument) {
    auto* work = reinterpret_cast<TScrollWork*>(argument);
    work->focus->ScrollPixels(work->rect, work->dx, work->dy);
    return 0;
}

} // namespace

void XGDIPlusInteractiveFocus::ScrollRect(const TRect& rect, int32_t dx, int32_t dy) {
    if (!IsCurrent()) return;
    const ::TPoint a = XGDIPlusDisplayFocus::LocalToDevice(::TPoint(rect.left, rect.top));
    const ::TPoint b = XGDIPlusDisplayFocus::LocalToDevice(::TPoint(rect.right, rect.bottom));
    // The corners may swap under a mirroring matrix, so the edges are sorted again: y values of
    // 20.0 and 5.0 give top 5 and bottom 20. FixedRound turns the 16.16 values into whole pixels.
    RECT pixels{FixedRound(std::min(a.x, b.x)), FixedRound(std::min(a.y, b.y)),
                FixedRound(std::max(a.x, b.x)), FixedRound(std::max(a.y, b.y))};
    if (updateHandler) {
        updateHandler->ScrollPixels(pixels, dx, dy);
        return;
    }
    // The record lives on this stack frame, so the call relies on RunOnMainThread returning only
    // after RunScroll has finished with it.
    TScrollWork work{this, pixels, dx, dy};
    RunOnMainThread(&RunScroll, reinterpret_cast<uintptr_t>(&work));
}

void XGDIPlusInteractiveFocus::ScrollPixels(const RECT& rect, int32_t dx, int32_t dy) {
    // The base version is called directly, which leaves out a second currency check. The context
    // is lent, so both the normal and the throwing path below end in ReleaseDC.
    HDC context = XGDIPlusDisplayFocus::AcquireDC(false);
    try {
        // The clip box of the lent context, in its own pixels, within the rectangle.
        TRegion visible = context->clip;
        // The clip is held relative to the surface, while the rectangle counts from the context's
        // origin. With originX at 100, a clip edge at 120 becomes 20.
        visible.Translate(-context->originX, -context->originY);
        // HostGraphics::TRect takes a width and height where RECT holds edges, so 10 to 50 is
        // passed as 10 with width 40.
        visible.Combine(TRegion(HostGraphics::TRect{rect.left, rect.top, rect.right - rect.left,
                                                    rect.bottom - rect.top}),
                        TCombineMode::kIntersect);
        if (!visible.IsEmpty()) {
            const HostGraphics::TRect box = visible.Bounds();
            const RECT clip{box.x, box.y, box.x + box.width, box.y + box.height};
            TRegion uncovered;
            CView* view = GetView();
            if (gScreenScrollNote) gScreenScrollNote(view, false);
            // ScrollDC moves the pixels within the clip box and fills the uncovered region, which
            // is then invalidated so that the strip gets painted.
            ScrollDC(context, dx, dy, &rect, &clip, &uncovered, nullptr);
            if (gScreenScrollNote) gScreenScrollNote(view, true);
            // The window's pending update region has to move with the pixels; otherwise areas
            // still waiting for paint would be repainted at their old place. The access reference
            // is released on both paths.
            if (IWinWindowAccess* access = AcquireWindowAccess()) {
                try {
                    access->ScrollUpdateRgn(static_cast<int16_t>(dx), static_cast<int16_t>(dy),
                                            clip);
                } catch (...) {
                    access->Release();
                    throw;
                }
                access->Release();
            }
            InvalidateDeep(window, nullptr, &uncovered, true);
        }
    } catch (...) {
        XGDIPlusDisplayFocus::ReleaseDC();
        throw;
    }
    XGDIPlusDisplayFocus::ReleaseDC();
}

int32_t XGDIPlusInteractiveFocus::SaveOrRestoreBits(RShape& bits, RShape* otherBits, TIntRect* rect,
                                                    uint32_t options) {
    if (!IsCurrent()) return kStatusStaleFocus;
    return XGDIPlusDisplayFocus::SaveOrRestoreBits(bits, otherBits, rect, options);
}

IFocus* XGDIPlusInteractiveFocus::AcquireOffscreenFocus(RShape area, bool unclipped) {
    if (!IsCurrent()) return nullptr;
    return XGDIPlusDisplayFocus::AcquireOffscreenFocus(area, unclipped);
}

int32_t XGDIPlusInteractiveFocus::DrawOffscreenFocus(IFocus* offscreen) {
    if (!IsCurrent()) return 0;
    return XGDIPlusDisplayFocus::DrawOffscreenFocus(offscreen);
}

// ---- IFocusHitTest ----

THitTestState& XGDIPlusInteractiveFocus::RunningHitTest() {
    // Turns a call outside a running test into a thrown error, so the hit-test methods that go
    // through here need no null check of their own.
    if (!hitTest) ThrowError(kStatusMissing);
    return *hitTest;
}

void XGDIPlusInteractiveFocus::BeginHitTest(::TPoint* where, TValue* target, int32_t counter,
                                            uint8_t keepLooking) {
    if (!where) ThrowError(kStatusMissing);
    // Tests don't nest: a second begin throws and leaves the running one untouched.
    if (hitTest) ThrowError(kStatusBadParameter);
    // The state is filled locally and installed last, so an exception on the way leaves no
    // half-built test behind.
    auto state = std::make_unique<THitTestState>();
    state->point = *where;
    LeaveDeviceSpace();
    // The point is 16.16 fixed, so 98304 becomes 1.5 before the matrix is applied.
    // LeaveDeviceSpace has to come first, so that the matrix read is the focus's own world matrix.
    state->devicePoint = WorldMatrix().Apply(
        {static_cast<float>(where->x) / 65536.0f, static_cast<float>(where->y) / 65536.0f});
    if (target) state->currentObject = std::make_unique<TValue>(*target);
    state->shapeCounter = counter;
    state->keepLooking = keepLooking != 0;
    hitTest = std::move(state);
}

void XGDIPlusInteractiveFocus::SetHitTarget(TValue* target, int32_t counter, uint8_t keepLooking) {
    THitTestState& state = RunningHitTest();
    // Replaces what the next candidates are credited to; the best hit so far, with its object and
    // counter, stays as it is.
    state.currentObject = target ? std::make_unique<TValue>(*target) : nullptr;
    state.shapeCounter = counter;
    state.keepLooking = keepLooking != 0;
}

// Any of the three outputs may be null. Without a hit the target is left disposed, the counter is
// 0 and the description holds the defaults of an empty candidate. The test ends in each of these
// cases, so a new one can begin.
void XGDIPlusInteractiveFocus::EndHitTest(THitDescription* hit, TSimpleValue* target,
                                          int32_t* counter) {
    THitTestState& state = RunningHitTest();
    if (hit)
        *hit = THitDescription{state.best.shape, state.best.bits, state.best.part,
                               state.best.distance};
    if (target) {
        target->Dispose();
        if (state.bestObject) target->DoSet(state.bestObject.get(), true);
    }
    if (counter) *counter = state.bestCounter;
    hitTest.reset();
}

// The pointer is borrowed from the running test: SetHitTarget and EndHitTest destroy the object
// behind it.
TValue* XGDIPlusInteractiveFocus::GetHitTarget() {
    return RunningHitTest().currentObject.get();
}

bool XGDIPlusInteractiveFocus::HasHit() {
    // The counter is the only mark of a hit, so a candidate accepted while shapeCounter is 0 reads
    // as no hit.
    return RunningHitTest().bestCounter != 0;
}

void XGDIPlusInteractiveFocus::ReportHit(RShape shape, int32_t bits, int32_t part,
                                         int32_t distance) {
    THitTestState& state = RunningHitTest();
    state.current.bits = bits;
    state.current.part = part;
    state.current.distance = distance;
    state.current.shape = shape;
    AcceptHit();
}

// The latest accepted candidate wins: distances are not compared here, so one at 0x10000 replaces
// one at 0x8000. The object is copied rather than moved, because the current target must go on
// serving later shapes and a later SetHitTarget must not change the best one.
void XGDIPlusInteractiveFocus::AcceptHit() {
    THitTestState& state = RunningHitTest();
    state.best = state.current;
    state.bestObject =
        state.currentObject ? std::make_unique<TValue>(*state.currentObject) : nullptr;
    state.bestCounter = state.shapeCounter;
}

} // namespace Sorvex::Win
