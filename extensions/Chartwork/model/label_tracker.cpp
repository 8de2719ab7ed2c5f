/*
 * Runs one mouse drag of a series' value labels. WantToTrack checks the hit against the chart's
 * selection, gathers the values that move and builds a tracker on the stack, whose MouseDown loops
 * until the button is released or the drag is cancelled. While the mouse moves, the series itself
 * carries the trial offset of the first value, so that the displayer can measure the outlines,
 * which the feedback object draws in an overlay. The trial offset is put back at the end, and a
 * finished move reaches the series only through posted messages. Begin must run before a move, as
 * later offsets are counted from its start offset.
 */
#include "extensions/Chartwork/model/label_tracker.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"

#include <algorithm>

namespace {

constexpr uint32_t kElemLabelValue = 0x7D017;
constexpr int32_t kStatusNoLabelService = static_cast<int32_t>(0x80041018);
constexpr int32_t kLabelsMoved = 0;
constexpr int32_t kLabelsNotMoved = 0x8000;
// A chart type's setting bit: its axes are swapped (the chart drawn turned).
constexpr uint8_t kSettingSwapped = 0x80;

// Posts one property of value n of the series as a recorded change.
void PostLabelProperty(CGSeries* series, int32_t n, uint32_t tag, uint32_t type, int32_t payload) {
    // Does nothing without an application, a dispatcher or a series.
    if (!gApplication || !gApplication->MsgDispatcher() || !series) return;
    TGSel sel;
    sel.part = kCgPartLabel;
    sel.index = static_cast<int16_t>(n);
    TValue* code = sel.NewValue();
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    // For n = 0 the token has no part code, so the change addresses the series as a whole; n = 3
    // addresses the label of value 3.
    TToken token(series, tag, n > 0 ? code : nullptr);
    code->Release();
    message->SetElement(kElemDirectObject, &token, false);
    TValue value(type, static_cast<uint32_t>(payload));
    message->SetElement(kElemLabelValue, &value, false);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), series, nullptr, kPostRecord);
}

} // namespace

// ---- the tracker ----

CGLabelTracker::CGLabelTracker(CView* view_, CGFocus* focus_, const TPoint& start,
                               CGSeries* series_, const int32_t* values_, int32_t count,
                               bool mirror_)
    : mirror(mirror_), view(view_), startPoint(start), currentPoint(start),
      contents(series_ ? series_->Contents() : nullptr), series(series_), focus(focus_) {
    if (values_ && count > 0) values.assign(values_, values_ + count);
    // An empty list becomes the whole series, so values[0] can be read everywhere below without a
    // check.
    if (values.empty()) values.push_back(0);
    RebuildDragShape();
}

CGLabelTracker::~CGLabelTracker() {
    for (RShape& s : outlines)
        s.Dispose();
}

void CGLabelTracker::RebuildDragShape() {
    for (RShape& s : outlines)
        s.Dispose();
    outlines.clear();
    CGDisplayer* displayer = series ? series->Displayer() : nullptr;
    // Without a displayer or a focus the outlines stay empty; the old ones are already disposed
    // of.
    if (!displayer || !focus) return;
    // Measured, not drawn: the outlines only.
    const bool trying = focus->InTryState();
    const bool overlap = (focus->Flags() & kCGFocusTextsOverlap) != 0;
    // Both bits are set for the measuring and then put back one by one to what they were, because
    // the caller goes on using the same focus.
    focus->SetFlagBits(kCGFocusLabelsOnly | kCGFocusTextsOverlap, true);
    auto collect = [&](int32_t v) {
        RShape shape;
        displayer->DrawLabelAt(focus, v, v, 0, 1, &shape);
        // A value that yields no shape adds none, so an outline's place in the list need not match
        // its value's place in values.
        if (shape.Type() != kShapeEmpty) outlines.push_back(shape);
    };
    // A lone 0 stands for the whole series and is spread out to the values 1 to n.
    if (values.size() == 1 && values[0] == 0) {
        const int16_t n = series->NumOfValues(0, nullptr);
        for (int32_t v = 1; v <= n; ++v)
            collect(v);
    } else {
        for (int32_t v : values)
            if (v > 0) collect(v);
    }
    focus->SetFlagBits(kCGFocusLabelsOnly, trying);
    focus->SetFlagBits(kCGFocusTextsOverlap, overlap);
}

void CGLabelTracker::Begin() {
    CGType* type = contents ? contents->GetType() : nullptr;
    // Turned handling needs three things: the type's swapped bit, neither of the 3D display flags,
    // and a type whose class tag is exactly the XY type's.
    rotated = type && (type->SettingByte() & kSettingSwapped) &&
              !(contents->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) &&
              type->Class()->tag == kCGXYTypeClassTag;
    startOffset = series ? series->GetLabelOffsetVector(values[0]) : TPoint();
}

TPoint CGLabelTracker::OffsetFor(Fixed dx, Fixed dy) const {
    const bool whole = values.size() == 1 && values[0] == 0;
    const bool single = values.size() == 1 && values[0] != 0;
    TPoint v;
    // In a turned chart a single value still follows the mouse directly; only a whole series or
    // several values get the axes exchanged. From a start offset of (10, 5), a move by (3, 4)
    // gives (13, 9) here, and (14, 2) in the turned branch without mirroring.
    if (!rotated || single) {
        v.x = startOffset.x + dx;
        v.y = mirror && whole ? startOffset.y - dy : startOffset.y + dy;
    } else {
        // A turned chart: the mouse's x runs along the chart's y.
        v.x = startOffset.x + dy;
        v.y = mirror && whole ? startOffset.y + dx : startOffset.y - dx;
    }
    return v;
}

void CGLabelTracker::MoveTo(const TPoint& point) {
    if (!series) return;
    currentPoint = point;
    moved = true;
    // The offset is worked out from the start point each time, not from the last move, so repeated
    // moves do not add up. Only the first value's offset is touched during the drag.
    series->SetLabelOffsetVector(
        values[0], OffsetFor(currentPoint.x - startPoint.x, currentPoint.y - startPoint.y));
    RebuildDragShape();
}

void CGLabelTracker::Release() {
    if (!series) return;
    int32_t distance = 0, angle = 0;
    // The distance and angle must be read while the series still holds the trial offset. Only then
    // is the start offset put back, so that the recorded changes set out from the state before the
    // drag.
    series->GetLabelOffset(values[0], &distance, &angle);
    series->SetLabelOffsetVector(values[0], startOffset);
    // Every moved label takes the first one's offset, as one step.
    TUndoGroup group;
    for (int32_t v : values) {
        PostLabelProperty(series, v, kPropCgLabelDistance, kTypeCgLength, distance);
        PostLabelProperty(series, v, kPropCgLabelAngle, kTypeCgTurn, angle);
    }
}

void CGLabelTracker::Abort() {
    // A drag called off leaves the labels where they were.
    if (series && moved) series->SetLabelOffsetVector(values[0], startOffset);
}

int32_t CGLabelTracker::MouseDown(const TPoint& point, uint8_t modifiers, int16_t clicks,
                                  TEventData* event) {
    int32_t answer = kLabelsNotMoved;
    if (!view || !series) return answer;
    TempRef<IFocus> viewFocus;
    viewFocus.Attach(view->Focus(0));
    if (!viewFocus) return answer;
    TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
    // Thrown before the try block: no offset has changed yet and there is no overlay to drop.
    if (!service) ThrowError(kStatusNoLabelService);
    XGLabelMoveFeedback* feedback = nullptr;
    Sorvex::IViewOverlay* overlay = nullptr;
    // Shared by each way out after this point: the overlay goes first, then this function's own
    // reference to the feedback it draws with.
    auto drop = [&]() {
        Sorvex::DropViewOverlay(overlay);
        if (feedback) feedback->Release();
        feedback = nullptr;
    };
    try {
        Begin();
        // A double click is no drag: it leaves before a feedback or an overlay is made and answers
        // that nothing moved.
        if (clicks > 1) {
            drop();
            return answer;
        }
        feedback = new XGLabelMoveFeedback(outlines);
        overlay = static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(viewFocus.Get(), feedback, 0, false, Sorvex::IID_IViewOverlay));
        TempRef<CMouseTracker> tracker(
            new CMouseTracker(view, kTrackLeftButton, point, modifiers, 0, event));
        for (;;) {
            const uint16_t change = tracker->WaitForChange();
            // Cancelling is tested first, so a move reported together with it is not carried out,
            // and the answer goes back to "not moved" even after earlier moves.
            if (change & kTrackCancelled) {
                Abort();
                answer = kLabelsNotMoved;
                break;
            }
            // A move is handled before a release, so when one change reports both, the last mouse
            // position still counts.
            if (change & kTrackMoved) {
                answer = kLabelsMoved;
                MoveTo(tracker->CurrentPoint());
                feedback->SetShapes(outlines);
                if (overlay) overlay->Refresh();
            }
            if (change & kTrackReleased) {
                // A press and release without a move posts nothing, so a plain click leaves no
                // undo step.
                if (answer == kLabelsMoved) Release();
                break;
            }
        }
    } catch (...) {
        // A failure in the middle of the drag must not leave the trial offset in the series.
        Abort();
        drop();
        throw;
    }
    drop();
    if (answer == kLabelsMoved && contents) {
        contents->InvalidateCache(true, true);
        contents->InvalidateViews();
    }
    return answer;
}

// ---- the feedback ----

XGLabelMoveFeedback::XGLabelMoveFeedback(const std::vector<RShape>& shapes_) : shapes(shapes_) {}

XGLabelMoveFeedback::~XGLabelMoveFeedback() {
    for (RShape& s : shapes)
        s.Dispose();
}

void XGLabelMoveFeedback::SetShapes(const std::vector<RShape>& shapes_) {
    for (RShape& s : shapes)
        s.Dispose();
    shapes = shapes_;
}

void XGLabelMoveFeedback::DrawOverlay(IFocus* focus) {
    if (!focus) return;
    for (const RShape& s : shapes)
        focus->DrawShape(s);
}

// ---- starting the drag ----

bool CGSeries::WantToTrack(CView* view, IFocus* focus, TToken* hit, const TPoint& point,
                           CGContents* contents, uint8_t modifiers, int16_t clicks, int32_t* result,
                           TToken*, uint32_t, uint8_t) {
    if (result) *result = 0;
    TGSel sel;
    // Answering false means the hit is not a label of this series. A label that is hit but not
    // selected is answered true with 0x8000: handled, but nothing moved.
    if (!hit || hit->Object() != this || !TGSel::From(hit->PartCode(), &sel) ||
        sel.part != kCgPartLabel)
        return false;
    CGSelection* selection = contents ? contents->GetSelection(0, nullptr) : nullptr;
    if (!selection || selection->IndexOfToken(*hit) == 0) {
        if (result) *result = kLabelsNotMoved;
        return true;
    }
    // The clicked value first, then the other selected values of this series.
    std::vector<int32_t> values{sel.index};
    for (const TToken& t : selection->Tokens()) {
        TGSel other;
        if (t.Object() != this || !TGSel::From(t.PartCode(), &other)) continue;
        // A value may be selected by its label or by its own part, or by both; it is taken once.
        // With value 5 clicked and 2, 5 and 7 selected, the list is 5, 2, 7, and value 5 leads the
        // drag.
        if ((other.part == kCgPartLabel || other.part == kCgPartValue) &&
            other.index != sel.index &&
            std::find(values.begin(), values.end(), other.index) == values.end())
            values.push_back(other.index);
    }
    CGFocus chart(focus, contents, view, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    // A value drawn below its base (a negative bar) moves its label the other way up.
    bool mirror = false;
    CGDisplayer* displayer = Displayer();
    if (displayer && displayer->Class()->tag == kCGStdDisplayerClassTag && sel.index != 0) {
        TGStdDisplayerCache record;
        if (displayer->GetCacheAt(&chart, sel.index, &record))
            mirror = record.top.y < record.base.y;
    }
    CGLabelTracker tracker(view, &chart, point, this, values.data(),
                           static_cast<int32_t>(values.size()), mirror);
    const int32_t answer = tracker.MouseDown(point, modifiers, clicks);
    if (result) *result = answer;
    return true;
}
