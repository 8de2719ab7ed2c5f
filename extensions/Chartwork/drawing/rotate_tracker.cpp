/*
 * Runs a mouse drag that turns a chart, in the order Setup, Track, Finish. Setup copies the view
 * parameters, and Track hands that same copy to the overlay painter, whose Rotate changes it on
 * each mouse move. Finish therefore reads the final angles from the tracker's own params. The undo
 * target decides whether anything is stored: Track drops it on cancel or error, and without it
 * Finish only releases what the tracker holds.
 */
#include "extensions/Chartwork/drawing/rotate_tracker.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// The chart focus of a drag: scaled and rotated.
constexpr uint16_t kRotateFocusFlags = kCGFocusScale | kCGFocusRotate;
// The series counted for the size of the chart, and the trackball circle's frame.
constexpr uint16_t kRotateSeriesCount = 3;
constexpr uint32_t kElemNewValue = 0x7D017;
constexpr uint16_t kRotatePostFlags = kPostRecord;
constexpr Fixed kDialogBackdropGrow = 1 << 16;
constexpr int32_t kStatusNoService = static_cast<int32_t>(0x80041018);

// A point on the trackball sphere: the mouse relative to the centre in points, pulled onto the
// circle when outside it, lifted to the sphere.
TGVector SpherePoint(const TPoint& p, const TPoint& c, double radius, double radiusSquared) {
    TGVector u{(double(p.x) - c.x) / 65536.0, (double(p.y) - c.y) / 65536.0, 0.0};
    const double len = std::sqrt(u.x * u.x + u.y * u.y);
    // Outside the circle only the direction from the centre counts: with radius 100, a mouse 300
    // points to the right becomes x = 100.
    if (len > radius && len > 0) {
        u.x *= radius / len;
        u.y *= radius / len;
    }
    // With radius 100, a mouse 60 points from the centre is lifted to z = 80. The max keeps
    // rounding from passing a negative number to the square root.
    u.z = std::sqrt(std::max(0.0, radiusSquared - u.x * u.x - u.y * u.y));
    return u;
}

// The parameters for a chart focus of the drag's kind: a focus of the dialog's kind takes over
// the reference it is given (the document's holds one of its own), so it gets one.
CGView3DParam* ParamsForFocus(CGView3DParam* params, int16_t kind) {
    if (params && kind == kCgRotateInDialog) params->AddRef();
    return params;
}

// Sends one angle as a set-data message naming the property of the target, with the degrees
// converted to a fraction of a turn. Without an application, dispatcher or target nothing is
// posted.
void PostAngle(CObject* target, uint32_t element, double degrees) {
    if (!gApplication || !gApplication->MsgDispatcher() || !target) return;
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    TToken token(target, element, nullptr);
    message->SetElement(kElemDirectObject, &token, false);
    TValue value(kTypeCgTurnFraction, static_cast<uint32_t>(CgAngleToTurn(degrees)));
    message->SetElement(kElemNewValue, &value, false);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), target, nullptr, kRotatePostFlags);
}

} // namespace

// 90 degrees becomes 5898240 and, divided by 360, 16384, a quarter of 65536. NaN and infinity give
// 0, and the clamp keeps the conversion to a 64-bit integer within range.
int32_t CgAngleToTurn(double degrees) {
    const double scaled = std::trunc(degrees * 65536.0 + 0.5);
    if (!std::isfinite(scaled)) return 0;
    const int64_t whole = static_cast<int64_t>(std::clamp(scaled, -9.0e15, 9.0e15));
    return static_cast<int32_t>(whole / 360);
}

double CgTurnToAngle(int32_t turn) {
    return turn * 360.0 / 65536.0;
}

double CgTrackballTurn(const TPoint& from, const TPoint& to, const TPoint& centre, double radius,
                       TGVector* axis) {
    // The small addition leaves a point on the rim with z = 0.001 instead of 0, so the vector has
    // some length even when the radius is 0.
    const double r2 = radius * radius + 0.000001;
    const TGVector u = SpherePoint(from, centre, radius, r2);
    const TGVector v = SpherePoint(to, centre, radius, r2);
    TGVector a;
    a.Mul(u, v);
    if (axis) *axis = a;
    // Rounding may push the cosine past 1, where std::acos gives NaN. From the centre to 60 points
    // beside it, with radius 100, the cosine is 0.8 and the turn about 36.87 degrees.
    const double c = std::clamp(u.GetCos(v), -1.0, 1.0);
    return std::acos(c) * kRadToDeg;
}

// ---- the feedback ----

XGRotateFeedback::XGRotateFeedback(CView* view_, IFocus* focus_, int16_t kind_,
                                   CGView3DParam* params_, CGType* chartType_,
                                   const TPoint* lastPoint_, const RShape& backdrop_,
                                   const RShape& circle_, bool drawWholeChart_)
    : lastPoint(lastPoint_ ? *lastPoint_ : TPoint()), view(view_), focus(focus_), kind(kind_),
      params(params_), chartType(chartType_), backdrop(backdrop_), circle(circle_),
      drawWholeChart(drawWholeChart_) {
    if (view) view->AddRef();
    if (focus) focus->AddRef();
    if (params) params->AddRef();
    if (chartType) chartType->AddRef();
    // Setup sizes the drawn circle by the same formula; change both together, or the visible rim
    // and the one that limits the mouse will differ.
    radius = 100.0 * (params ? params->XScale() : 1.0);
    radiusSquared = radius * radius + 0.000001;
}

XGRotateFeedback::~XGRotateFeedback() {
    if (chartType) chartType->Release();
    if (params) params->Release();
    if (focus) focus->Release();
    if (view) view->Release();
}

IFocus* XGRotateFeedback::AcquireOverlayFocus() {
    // The caller receives a reference of its own, apart from the one the destructor releases.
    if (focus) focus->AddRef();
    return focus;
}

void XGRotateFeedback::Rotate(const TPoint& newPoint) {
    if (!params) return;
    const TPoint c(params->XOffset(), params->YOffset());
    TGVector axis;
    const double angle = CgTrackballTurn(lastPoint, newPoint, c, radius, &axis);
    // Each step starts where the last one ended, so the turns add up in the parameters along the
    // mouse's path.
    lastPoint = newPoint;
    params->AddRotateAnyScaler(&axis, angle);
}

void XGRotateFeedback::DrawFeedback(IFocus* f) {
    if (!f || !chartType || !params) return;
    CGContents* contents = chartType->Contents();
    // This focus is made anew for each drawing from the current parameters, and is separate from
    // the tracker's chartFocus. Its outline setting comes from drawWholeChart alone.
    CGFocus chart(f, contents, view, kind, kRotateFocusFlags, ParamsForFocus(params, kind));
    chart.SetOutlineOnly(!drawWholeChart);
    f->DrawShape(backdrop);
    chartType->DisplaySelf(&chart);
    f->DrawShape(circle);
}

// ---- the tracker ----

void TGRotateTracker::Setup(IFocus* focus_, CGContents* contents_, CObject* undoTarget_,
                            const TPoint& down, CView* view_, int16_t kind_,
                            CGView3DParam* dialogParams) {
    // Checked before any reference is taken, so a throw leaves nothing to release. The members are
    // overwritten without a release, so call Setup on a fresh tracker or after Finish.
    if (!focus_ || !contents_ || !view_) ThrowError(kStatusNoService);
    focus = focus_;
    focus->AddRef();
    contents = contents_;
    contents->AddRef();
    view = view_;
    view->AddRef();
    undoTarget = undoTarget_;
    if (undoTarget) undoTarget->AddRef();
    kind = kind_;
    lastPoint = down;
    moved = false;
    // The working parameters live in memory only, beside the chart's document.
    CMivoDocument* document = contents->ChartDocument();
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    params = new CGView3DParam(home ? home : contents);
    // The values are copied, so the source parameters stay as they were while the drag turns the
    // copy. With no source, the new object keeps its initial values.
    CGView3DParam* from = kind == kCgRotateInDialog ? dialogParams : contents->ViewParams();
    if (from) *params = *from;
    chartFocus =
        new CGFocus(focus, contents, view, kind, kRotateFocusFlags, ParamsForFocus(params, kind));
    radius = 100.0 * params->XScale();
    TRect area(0, 0, view->Size().x, view->Size().y);
    // A negative inset grows the rectangle, here by one point in 16.16 on each side.
    if (kind == kCgRotateInDialog) area.Inset(-kDialogBackdropGrow);
    backdrop = RShape(kShapeRect, &area, kShapeCopy);
    // Surfaces are framed, not filled, while the chart turns; a small chart is drawn whole.
    chartFocus->SetOutlineOnly(true);
    if (undoTarget) {
        CGType* type = contents->GetType();
        const int32_t series =
            contents->SeriesList() ? contents->SeriesList()->CountSeries(kRotateSeriesCount) : 0;
        const int32_t values =
            type ? type->MaxNumOfSeriesValues(static_cast<int16_t>(series), kRotateSeriesCount) : 0;
        // Five series of 10 values make 50 and lift the outline setting; five of 11 make 55 and
        // keep it.
        if (series * values <= kCgRotateWholeChartLimit) chartFocus->SetOutlineOnly(false);
    } else {
        backdrop.SetFill(kFillPaint);
    }
    backdrop.SetInk(kWhiteInk.Record());
    // Radius 100 becomes 6553600 in 16.16. The limit of 2.0e9 stays below 2147483647, the largest
    // signed 32-bit value.
    const Fixed b = static_cast<Fixed>(std::trunc(std::min(radius * 65536.0 + 0.5, 2.0e9)));
    circleRect = TRect(params->XOffset() - b, params->YOffset() - b, params->XOffset() + b,
                       params->YOffset() + b);
    circle = RShape(kShapeOval, &circleRect, kShapeCopy);
    circle.SetFill(kFillClosedFrame);
}

uint16_t TGRotateTracker::Track(const TPoint& down, uint8_t modifiers, int16_t clicks,
                                TEventData* event) {
    if (!contents || !view || !focus) return kCgRotateCancelled;
    // The second click of a double click starts no drag; the views are only redrawn.
    if (clicks > 1) {
        contents->InvalidateViews();
        return kCgRotateCancelled;
    }
    TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
    if (!service) ThrowError(kStatusNoService);
    auto* feedback = new XGRotateFeedback(view, focus, kind, params, contents->GetType(), &down,
                                          backdrop, circle, undoTarget != nullptr);
    Sorvex::IViewOverlay* overlay = nullptr;
    // Shared by the normal and the error exit. The overlay was created with the feedback as its
    // painter, so it is dropped before the feedback's reference is released.
    auto drop = [&]() {
        Sorvex::DropViewOverlay(overlay);
        feedback->Release();
    };
    uint16_t answer = kCgRotateCancelled;
    bool cancelled = false;
    try {
        overlay = static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(focus, feedback, 0, false, Sorvex::IID_IViewOverlay));
        TempRef<CMouseTracker> tracker(
            new CMouseTracker(view, kTrackLeftButton, down, modifiers, 0, event));
        for (;;) {
            const uint16_t change = tracker->WaitForChange();
            if (change & kTrackCancelled) {
                cancelled = true;
                // moved may already be true here, so only the missing undo target keeps Finish
                // from posting the angles of a cancelled drag.
                if (undoTarget) undoTarget->Release();
                undoTarget = nullptr;
                break;
            }
            answer = kCgRotateDone;
            if (change & kTrackMoved) {
                // A chart that may not change now ends the drag with its status.
                const int32_t may = static_cast<CObject*>(contents)->CObject::WantChange(
                    kPropCgRotationX, 0, nullptr);
                // The throw lands in the handler below, which also drops the undo target, so no
                // angle is stored.
                if (may < 0) ThrowError(may);
                feedback->Rotate(tracker->CurrentPoint());
                moved = true;
                // Refreshed after Rotate, so that the drawing uses the new angles. Without an
                // overlay the turn still counts.
                if (overlay) overlay->Refresh();
            }
            // Tested last, so a change that reports both a move and the release still applies its
            // final point.
            if (change & kTrackReleased) break;
        }
    } catch (...) {
        drop();
        if (chartFocus) chartFocus->SetOutlineOnly(false);
        if (undoTarget) undoTarget->Release();
        undoTarget = nullptr;
        throw;
    }
    drop();
    if (cancelled) {
        contents->InvalidateViews();
        return kCgRotateCancelled;
    }
    if (undoTarget) {
        contents->InvalidateCache(false, true);
        contents->InvalidateViews();
    }
    return answer;
}

// Also called by the destructor, so it must bear being run twice: each pointer is cleared once
// released. A caller without an undo target has to read the angles from params before this.
void TGRotateTracker::Finish() {
    if (chartFocus) chartFocus->SetOutlineOnly(false);
    // A click without a move leaves the chart's properties untouched and adds no undo step.
    if (undoTarget && params && moved) {
        // The three angles change together, and undo together.
        TUndoGroup group;
        PostAngle(undoTarget, kPropCgRotationX, params->RotX());
        PostAngle(undoTarget, kPropCgRotationY, params->RotY());
        PostAngle(undoTarget, kPropCgRotationZ, params->RotZ());
    }
    // Deleted while the focus, contents, view and parameters it was built on are still held.
    delete chartFocus;
    chartFocus = nullptr;
    backdrop.Dispose();
    circle.Dispose();
    if (contents) contents->Release();
    contents = nullptr;
    if (undoTarget) undoTarget->Release();
    undoTarget = nullptr;
    if (params) params->Release();
    params = nullptr;
    if (view) view->Release();
    view = nullptr;
    if (focus) focus->Release();
    focus = nullptr;
}
