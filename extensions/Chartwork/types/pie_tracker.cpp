/*
 * Lets the user pull pie segments out with the mouse and records the result as property changes.
 * MouseDown runs the whole drag: it sets up an overlay, calls Prepare, then turns each mouse
 * change into MoveTo, Release or Abort. Prepare must come before MoveTo, since it sets the
 * rotations and the reference point the distance is measured from. During the drag the stored
 * pullOut of each segment stays untouched and the displayer holds the live distance; the final
 * value travels in a posted message. The feedback object repaints the chart in the overlay
 * meanwhile.
 */
#include "extensions/Chartwork/types/pie_tracker.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kElemPullOutValue = 0x7D017;
constexpr int32_t kStatusNoPieService = static_cast<int32_t>(0x80041018);

TGVector PieDif(const TGVector& a, const TGVector& b) {
    return TGVector{a.x - b.x, a.y - b.y, a.z - b.z};
}

TGVector PieSum(const TGVector& a, const TGVector& b) {
    return TGVector{a.x + b.x, a.y + b.y, a.z + b.z};
}

// Posts the pull-out of one value of the series as a recorded property change.
void PostPullOut(CGSeries* series, int32_t index, double distance) {
    // Without an application, a dispatcher or a series nothing is posted, and the stored pull-out
    // stays as it was.
    if (!gApplication || !gApplication->MsgDispatcher() || !series) return;
    TGSel sel;
    sel.part = kCgPartValue;
    sel.index = static_cast<int16_t>(index);
    TValue* code = sel.NewValue();
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    TToken token(series, kPropCgPullOut, code);
    code->Release();
    message->SetElement(kElemDirectObject, &token, false);
    TValue value(kTypeDouble, &distance, sizeof(double), false);
    message->SetElement(kElemPullOutValue, &value, false);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), series, nullptr, kPostRecord);
}

} // namespace

// Keeps a pull-out between 0 and twice the radius. With radius 50, a distance of 120 becomes 100
// and -5 becomes 0; an infinite or undefined distance also becomes 0.
double CgLimitPullOut(double distance, double radius) {
    if (!std::isfinite(distance) || distance < 0) return 0;
    return std::min(distance, 2 * radius);
}

// ---- the tracker ----

CGPieTracker::CGPieTracker(CView* view_, CGFocus* focus_, const TPoint& start,
                           CGContents* contents_, const int32_t* indexes_, int32_t count)
    : view(view_), startPoint(start), currentPoint(start), contents(contents_), focus(focus_) {
    type = contents ? dynamic_cast<CGPie*>(contents->GetType()) : nullptr;
    CGSeries* shown = type ? type->ShownSeries() : nullptr;
    displayer = shown ? dynamic_cast<CGPieDisplayer*>(shown->Displayer()) : nullptr;
    if (indexes_ && count > 0) indexes.assign(indexes_, indexes_ + count);
    // segments runs parallel to indexes: entry i of both describes the same value, which the later
    // loops rely on.
    segments.resize(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i)
        if (displayer) displayer->GetSegment(indexes[i], &segments[i]);
    // The tracking bit stays set in the focus for the tracker's lifetime and is cleared by the
    // destructor, so the focus must outlive the tracker.
    if (focus) focus->SetModeByte(static_cast<uint8_t>(focus->ModeByte() | kCGFocusTracking));
}

CGPieTracker::~CGPieTracker() {
    if (focus) focus->SetModeByte(static_cast<uint8_t>(focus->ModeByte() & ~kCGFocusTracking));
}

// Moves a segment by p along its middle direction and sets its two faces half the depth to either
// side. With no rotation, p 10 and depth (0, 0, 20), the bottom offset is (10, 0, -10) and the top
// offset (10, 0, 10).
void CGPieTracker::PlaceSegment(TGPieSegment* s, double p) const {
    const TGVector h{s->depth.x / 2, s->depth.y / 2, s->depth.z / 2};
    TGVector v{p, 0, 0};
    v.Rotate(&s->rotation);
    s->bottomOffset = PieDif(v, h);
    s->topOffset = PieSum(v, h);
}

void CGPieTracker::Prepare() {
    for (size_t i = 0; i < segments.size(); ++i) {
        TGPieSegment& s = segments[i];
        s.rotation.SetRotZ((s.startAngle + s.endAngle) / 2);
        PlaceSegment(&s, s.pullOut);
        // Only the first segment gives the reference: the middle of its outer arc on the bottom
        // face, at radius plus pull-out. The distance found from it is applied to all dragged
        // segments.
        if (i == 0) {
            const TGVector h{s.depth.x / 2, s.depth.y / 2, s.depth.z / 2};
            TGVector q{s.radius + s.pullOut, 0, 0};
            q.Rotate(&s.rotation);
            reference = PieDif(q, h);
            if (focus) focus->RotateDot(&reference);
        }
    }
}

// Turns the mouse's way on the screen into a signed distance along the first segment's line, in
// chart units. Both q and c are in rotated view coordinates, and their projections give the pull
// direction on the screen. A way of (30, 40) against a direction along x has length 50 and cosine
// 0.6, so s is 30 at scale 1 and 15 at scale 2.
double CGPieTracker::CGPieGetDistance(const TGVector& delta, const TGVector& q) const {
    if (segments.empty() || !focus) return 0;
    const CGView3DParam* params = focus->ViewParam();
    const TGVector eye = params ? params->Viewpoint() : TGVector{0, 0, kCgParallelEyeDistance};
    const double scale = params && params->XScale() != 0 ? params->XScale() : 1.0;
    TGVector q1 = q;
    q1.Convert(eye);
    const TGVector& d = segments[0].depth;
    TGVector c{d.x * -0.5, d.y * -0.5, d.z * -0.5};
    focus->RotateDot(&c);
    TGVector c1 = c;
    c1.Convert(eye);
    // The pull direction on the screen, and the mouse's way along it in chart units.
    TGVector u = PieDif(q1, c1);
    // With no mouse movement, or with the segment's line seen end-on, there is no direction to
    // measure against, so the distance is 0.
    if (u.Length() == 0 || delta.Length() == 0) return 0;
    const double g = delta.GetCos(u);
    const double s = delta.Length() * g / scale;
    TGVector w = u;
    w.SetLength(s);
    const TGVector t = PieSum(q1, w);
    // Back from the screen onto the segment's own line: where the ray through t meets it.
    const bool parallel = !(std::fabs(eye.z) < kCgParallelEyeDistance);
    const TGVector from = parallel ? TGVector{t.x, t.y, t.z + 1} : eye;
    TGVector r;
    r.GetIntersection3D(from, t, c, q);
    double answer = PieDif(r, q).Length();
    // When the intersection gives no finite point, the distance measured on the screen stands in
    // for it.
    if (!std::isfinite(answer)) answer = std::fabs(s);
    // Length has no sign, so the cosine supplies it: a negative one means the mouse went towards
    // the centre.
    return g < 0 ? -answer : answer;
}

void CGPieTracker::MoveTo(const TPoint& point) {
    currentPoint = point;
    moved = true;
    // The points are 16.16 and their y grows downwards, hence the division and the changed sign: a
    // move from y 100 to 90 gives +10. The way is taken from the press, not from the last move, so
    // errors don't add up.
    const TGVector delta{(double(currentPoint.x) - startPoint.x) / 65536.0,
                         -(double(currentPoint.y) - startPoint.y) / 65536.0, 0};
    distance = CGPieGetDistance(delta, reference);
    for (size_t i = 0; i < segments.size(); ++i) {
        TGPieSegment& s = segments[i];
        // Each segment is limited on its own. With pull-outs 0 and 30 and a distance of -10, the
        // first stays at 0 and the second goes to 20.
        double p = CgLimitPullOut(s.pullOut + distance, s.radius);
        TGPieSegment live = s;
        PlaceSegment(&live, p);
        s.bottomOffset = live.bottomOffset;
        s.topOffset = live.topOffset;
        if (displayer) displayer->SetDrawOut(indexes[i], &p);
    }
}

void CGPieTracker::Release() {
    CGSeries* shown = type ? type->ShownSeries() : nullptr;
    // One group encloses the messages of all dragged segments.
    TUndoGroup group;
    for (size_t i = 0; i < segments.size(); ++i) {
        TGPieSegment& s = segments[i];
        const double p = CgLimitPullOut(s.pullOut + distance, s.radius);
        // The live distance goes; the change itself comes through the posted message.
        double old = s.pullOut;
        if (displayer) displayer->SetDrawOut(indexes[i], &old);
        PostPullOut(shown, indexes[i], p);
    }
}

void CGPieTracker::Abort() {
    // A drag called off leaves the segments where they were.
    for (size_t i = 0; i < segments.size(); ++i) {
        double old = segments[i].pullOut;
        if (displayer) displayer->SetDrawOut(indexes[i], &old);
    }
}

int32_t CGPieTracker::MouseDown(const TPoint& point, uint8_t modifiers, int16_t clicks,
                                TEventData* event) {
    int32_t answer = kCgTrackNotMoved;
    // These cases end before any overlay or feedback exists, so there is nothing to give back.
    if (!view || !type || !displayer || segments.empty()) return answer;
    TempRef<IFocus> viewFocus;
    viewFocus.Attach(view->Focus(0));
    if (!viewFocus) return answer;
    TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
    if (!service) ThrowError(kStatusNoPieService);
    auto* feedback = new XGPieSegmentMoveFeedback(view, type, this);
    Sorvex::IViewOverlay* overlay = nullptr;
    // Captures overlay by reference, because it is assigned only later; both ways out of the try
    // block use it.
    auto drop = [&]() {
        Sorvex::DropViewOverlay(overlay);
        feedback->Release();
    };
    try {
        overlay = static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(viewFocus.Get(), feedback, 0, true, Sorvex::IID_IViewOverlay));
        Prepare();
        if (focus) focus->SetLineColorBlack();
        // A press with more than one click starts no drag and is answered as not moved.
        if (clicks <= 1) {
            TempRef<CMouseTracker> tracker(
                new CMouseTracker(view, kTrackLeftButton, point, modifiers, 0, event));
            for (;;) {
                const uint16_t change = tracker->WaitForChange();
                if (change & kTrackCancelled) {
                    Abort();
                    break;
                }
                // Movement is handled before the release, so a change that reports both takes in
                // the last position before it is recorded.
                if (change & kTrackMoved) {
                    answer = kCgTrackMoved;
                    MoveTo(tracker->CurrentPoint());
                    if (overlay) {
                        if (overlay->IsHidden()) overlay->Show();
                        overlay->Refresh();
                    }
                }
                if (change & kTrackReleased) {
                    // A press released where it went down changes nothing, and so records
                    // no step that would take the place of the last one in the undo list.
                    if (moved) Release();
                    break;
                }
            }
        }
    } catch (...) {
        Abort();
        drop();
        throw;
    }
    drop();
    // This also holds for a drag cancelled after moving, since the chart must then be redrawn with
    // the restored distances.
    if (answer == kCgTrackMoved && contents) {
        contents->InvalidateCache(true, true);
        contents->InvalidateViews();
    }
    return answer;
}

// ---- the feedback ----

XGPieSegmentMoveFeedback::XGPieSegmentMoveFeedback(CView* view_, CGPie* type_, CGPieTracker*)
    : view(view_), type(type_) {
    // The feedback holds its own references to view and type until its destructor, as the overlay
    // may call it at any time in between.
    if (view) view->AddRef();
    if (type) type->AddRef();
    const TPoint size = view ? view->Size() : TPoint();
    TRect area(0, 0, size.x, size.y);
    backdrop = RShape(kShapeRect, &area, kShapeCopy);
    backdrop.SetFill(kFillPaint);
    backdrop.SetInk(kWhiteInk.Record());
}

XGPieSegmentMoveFeedback::~XGPieSegmentMoveFeedback() {
    backdrop.Dispose();
    if (type) type->Release();
    if (view) view->Release();
}

void XGPieSegmentMoveFeedback::DrawOverlay(IFocus* f) {
    if (!f || !type || !view) return;
    CGContents* contents = type->Contents();
    if (!contents) return;
    // The white backdrop covers the view first, so the previous position of the segments doesn't
    // show through the newly drawn chart.
    f->DrawShape(backdrop);
    CGFocus chart(f, contents, view, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    type->DisplaySelf(&chart);
}
