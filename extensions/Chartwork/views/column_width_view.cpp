/*
 * Draws a sample chart of two groups of two columns and lets the user drag one bar to set the
 * column overlap and another to set the cluster gap. Both values are 16.16 fractions of a column's
 * width; the geometry methods turn them into positions, and ValueAt turns a position back into a
 * value. ReadValues fetches them from the target of the view's panel, a drag or SetProperty
 * changes and marks them in the state bits, and SendValues writes back only the marked ones. That
 * happens at once, or on kMsgCloseOK in a panel that delays its changes.
 */
#include "extensions/Chartwork/views/column_width_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/dialog_panel.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/panels/panel.h"

#include <algorithm>
#include <cmath>

TClass CGColumnWidthView::sClass(kCGColumnWidthViewClassTag, kCControlClassTag, 0,
                                 &CGColumnWidthView::RegisterClass);

namespace {

// The view flags every such view has: it clips to its bounds and takes mouse hits.
constexpr uint16_t kColumnsViewFlags = 0xC100;
constexpr uint16_t kColumnsOwnViewFlag = 0x4000;
constexpr uint16_t kColumnsControlFlag = 0x0200;
// The values at construction and before the target answers.
constexpr int32_t kStartGap = 0x8000;
constexpr int32_t kStartOverlap = 0x4000;
// The step of the values a handle gives: 5 % of a column's width, as 16.16.
constexpr int64_t kStepTimesHundred = 0x50000;
// Has to agree with kStepTimesHundred: 20 steps × 0x50000 / 100 = 0x10000, one whole column width.
constexpr int32_t kStepsPerWhole = 20;
// The grey of the guide lines and of the columns without values.
constexpr int kColumnsGreyLevel = 6;
// The answer for a press the view keeps to itself, even one that hits no handle.
constexpr int32_t kColumnsMouseTaken = 1;

double ColumnsPoints(Fixed f) {
    return f / 65536.0;
}

Fixed ColumnsToFixed(double points) {
    return static_cast<Fixed>(std::trunc(points * 65536.0 + 0.5));
}

double ColumnsFraction(int32_t v) {
    return v / 65536.0;
}

// A value in steps of 5 %: floor(v × 20 + 0.5) steps of 0x50000 / 100.
int32_t ColumnsStepped(double v, int32_t lo, int32_t hi) {
    // Infinity goes to the limit on its side; NaN fails the comparison and gives the lower limit.
    if (!std::isfinite(v)) return v > 0 ? hi : lo;
    const double steps = std::floor(v * kStepsPerWhole + 0.5);
    // Bounds the step count first, so that the cast to int64_t and the product below cannot
    // overflow.
    const double limited = std::clamp(steps, -1.0e6, 1.0e6);
    // Multiplies before dividing, so the fraction is lost only once: 0.52 gives 10 steps and
    // exactly 0x8000, while a single step is cut to 3276. The limits come after the stepping, so
    // they can be reached even when they are no multiple of a step.
    const int64_t value = static_cast<int64_t>(limited) * kStepTimesHundred / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(value, lo, hi));
}

void ColumnsFill(IFocus* focus, const TRect& r, const RInk& ink, int16_t fill) {
    TRect box = r;
    RShape shape(kShapeRect, &box, kShapeCopy);
    shape.SetInk(ink.Record());
    shape.SetFill(fill);
    focus->DrawShape(shape);
}

void ColumnsLine(IFocus* focus, double x, double top, double bottom, const RInk& ink) {
    TLine line{ColumnsToFixed(x), ColumnsToFixed(top), ColumnsToFixed(x), ColumnsToFixed(bottom)};
    RShape shape(&line, kShapeCopy);
    shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

TRect ColumnsBox(double left, double top, double right, double bottom) {
    return TRect(ColumnsToFixed(left), ColumnsToFixed(top), ColumnsToFixed(right),
                 ColumnsToFixed(bottom));
}

uintptr_t ColumnsSendHandler(CObject* self, TMessage* message) {
    // The cast through uint32_t keeps a negative status from being sign-extended into a wider
    // uintptr_t.
    return static_cast<uint32_t>(static_cast<CGColumnWidthView*>(self)->DelayedSend(message));
}

uintptr_t ColumnsValidateHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGColumnWidthView*>(self)->Validate(message));
}

} // namespace

void CGColumnWidthView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGColumnWidthView), nullptr);
    EnterControlMaker(kCGColumnWidthViewClassTag, &MakeTemplateControl<CGColumnWidthView>);
    RegisterMessageMethod(&sClass, kMsgCloseOK, &ColumnsSendHandler);
    RegisterMessageMethod(&sClass, kMsgCgChanged, &ColumnsValidateHandler);
}

CGColumnWidthView::CGColumnWidthView(const CObject* owner) : CControl(owner) {
    SetViewFlags(kColumnsViewFlags | kColumnsOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kColumnsControlFlag));
}

CGColumnWidthView::CGColumnWidthView(const CObject* owner, CView* parent, const TRect* frame,
                                     uint16_t viewFlags)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 0, 0,
               static_cast<uint16_t>(viewFlags | kColumnsViewFlags)) {
    SetViewFlags(kColumnsOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kColumnsControlFlag));
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CGColumnWidthView::~CGColumnWidthView() = default;

// ---- the sample's geometry ----

double CGColumnWidthView::Margin() const {
    return ColumnsPoints(Size().x / 20);
}

double CGColumnWidthView::UsableWidth() const {
    return ColumnsPoints(Size().x - Size().x / 10);
}

// The usable width holds two equal groups: a view 200 points wide has a margin of 10 and groups of
// 90.
double CGColumnWidthView::GroupWidth() const {
    return UsableWidth() / 2;
}

// A group consists of half a gap, a column, the overlap, a column and half a gap, which is gap +
// overlap + 2 column widths. A positive overlap therefore moves the columns apart and a negative
// one lays them over each other. The sum must stay above zero. With a group of 90, gap 0.5 and
// overlap 0, a column is 90 / 2.5 = 36 wide.
double CGColumnWidthView::ColumnWidth() const {
    return GroupWidth() / (ColumnsFraction(gap) + ColumnsFraction(overlap) + 2);
}

double CGColumnWidthView::HandleX(int handle) const {
    const double c = ColumnWidth();
    const double g = ColumnsFraction(gap), o = ColumnsFraction(overlap);
    return handle == kCgOverlapHandle ? Margin() + c * (g / 2 + 1) : Margin() + c * (o + g / 2 + 2);
}

int CGColumnWidthView::HandleAt(const TPoint& where) const {
    const double x = ColumnsPoints(where.x), y = ColumnsPoints(where.y),
                 h = ColumnsPoints(Size().y);
    // Where both handles are in reach, the overlap handle wins because it is tried first.
    for (int handle : {kCgOverlapHandle, kCgGapHandle}) {
        // The bar and its knob, from top to bottom.
        const double top = handle == kCgOverlapHandle ? 0.5 * h : 0.05 * h;
        const double bottom = handle == kCgOverlapHandle ? 0.95 * h : 0.8 * h;
        if (std::abs(x - HandleX(handle)) <= 2 + kCgHandleSlop && y >= top - kCgHandleSlop &&
            y <= bottom + kCgHandleSlop)
            return handle;
    }
    return 0;
}

// Solves HandleX for the value of the dragged handle while the other value stays fixed. Any change
// to the layout in ColumnWidth or HandleX has to be made here too, or the handle no longer follows
// the mouse.
int32_t CGColumnWidthView::ValueAt(int handle, double x) const {
    const double d = x - Margin();
    const double g = ColumnsFraction(gap), o = ColumnsFraction(overlap), G = GroupWidth();
    if (handle == kCgOverlapHandle) {
        // At or left of the margin the column width would be zero or negative; the overlap grows
        // towards this side, so its maximum is the answer.
        if (d <= 0) return kCgMaxColumnOverlap;
        // The distance gives the column width, and group width / column width − (gap + 2) is the
        // overlap. At x = 50 in the 200-point view with gap 0.5: 40 / 1.25 = 32, then 90 / 32 −
        // 2.5 = 0.3125, which is stepped to 0.3.
        const double v = G / (d / (g / 2 + 1)) - (g + 2);
        return ColumnsStepped(v, -kCgMaxColumnOverlap, kCgMaxColumnOverlap);
    }
    // A quarter of the usable width is half a group, where the divisor below becomes zero. The gap
    // grows without bound as the handle nears that point.
    if (d <= UsableWidth() / 4) return kCgMaxClusterGap;
    const double e = o + 2;
    // With overlap 0, x = 91 gives (90 × 2 − 81 × 2) / (81 − 45) = 0.5. At the group's right edge
    // the gap is 0, and beyond it the negative result is limited to 0.
    const double v = (G * e - d * e) / (d - G / 2);
    return ColumnsStepped(v, 0, kCgMaxClusterGap);
}

// Changes and marks the value but does not send it; callers do that when the drag ends, so the
// target is not set for every mouse movement. Answers false when the stepped value stays the same.
bool CGColumnWidthView::DragHandleTo(int handle, double x) {
    if (!HasValues() || (handle != kCgOverlapHandle && handle != kCgGapHandle)) return false;
    const int32_t v = ValueAt(handle, x);
    int32_t* member = handle == kCgOverlapHandle ? &overlap : &gap;
    if (v == *member) return false;
    *member = v;
    TakeChange(handle == kCgOverlapHandle ? kColumnsOverlapChanged : kColumnsGapChanged,
               handle == kCgOverlapHandle ? kPropAxisColumnOverlap : kPropAxisClusterGap);
    return true;
}

// ---- properties ----

int32_t CGColumnWidthView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag != kPropAxisClusterGap && tag != kPropAxisColumnOverlap)
        return CControl::GetProperty(tag, out, parameter, flag);
    if (!HasValues()) return kStatusPropertyRefused;
    if (out)
        out->Set(kTypeCgRelative,
                 static_cast<uint32_t>(tag == kPropAxisClusterGap ? gap : overlap));
    return 0;
}

int32_t CGColumnWidthView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kPropAxisClusterGap && tag != kPropAxisColumnOverlap)
        return CControl::SetProperty(tag, value, parameter);
    if (!value || value->IsEmpty()) return kStatusPropertyRefused;
    const bool isGap = tag == kPropAxisClusterGap;
    // A relative value carries its signed 16.16 number as raw bits in the payload, so it is read
    // back through uint32_t; other types are converted by GetFixed.
    const int32_t v = value->Type() == kTypeCgRelative
                          ? static_cast<int32_t>(static_cast<uint32_t>(value->payload))
                          : value->GetFixed();
    // A value outside what the axis takes is refused here rather than cut to the limit.
    const int32_t lo = isGap ? 0 : -kCgMaxColumnOverlap;
    const int32_t hi = isGap ? kCgMaxClusterGap : kCgMaxColumnOverlap;
    if (v < lo || v > hi) return kStatusPropertyRefused;
    int32_t* member = isGap ? &gap : &overlap;
    // An equal value is neither marked nor sent, and 0 instead of kCgChanged tells the caller so.
    if (v == *member) return 0;
    *member = v;
    TakeChange(isGap ? kColumnsGapChanged : kColumnsOverlapChanged, tag);
    SendUnlessDelayed();
    return kCgChanged;
}

void CGColumnWidthView::TakeChange(uint8_t bit, uint32_t tag) {
    state |= bit;
    Changed(tag, false);
    Invalidate(nullptr, nullptr, 0);
}

// ---- the target ----

void CGColumnWidthView::ReadValues() {
    // Drops the marks of unsent changes but keeps kColumnsDelayed; without that bit EnterDelayed
    // would add the view to the panel's delayed commands again.
    state = static_cast<uint8_t>(kColumnsNoValues | (state & kColumnsDelayed));
    // These stand in for whatever the target does not answer. One answer of the right type is
    // enough to clear kColumnsNoValues, and the other value then keeps its default.
    gap = kStartGap;
    overlap = 0;
    CPanel* panel = CgTargetPanel(this);
    if (panel) {
        TValue answer;
        if (panel->panelTarget.GetProperty(kPropAxisClusterGap, &answer) >= 0 &&
            answer.Type() == kTypeCgRelative) {
            gap = static_cast<int32_t>(static_cast<uint32_t>(answer.payload));
            state &= static_cast<uint8_t>(~(kColumnsNoValues | kColumnsGapChanged));
        }
        TValue other;
        if (panel->panelTarget.GetProperty(kPropAxisColumnOverlap, &other) >= 0 &&
            other.Type() == kTypeCgRelative) {
            overlap = static_cast<int32_t>(static_cast<uint32_t>(other.payload));
            state &= static_cast<uint8_t>(~(kColumnsNoValues | kColumnsOverlapChanged));
        }
    }
    Changed(0, false);
    Invalidate(nullptr, nullptr, 0);
}

void CGColumnWidthView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    EnterDelayed();
    ReadValues();
}

void CGColumnWidthView::EnterDelayed() {
    // Runs from both Setup and HierachyChange, so the bit makes the registration happen once. The
    // panel is used unchecked below, which relies on CgPanelDelays being true only when there is a
    // target panel.
    if ((state & kColumnsDelayed) || !CgPanelDelays(this)) return;
    CgTargetPanel(this)->AddDelayedCommand(this);
    state |= kColumnsDelayed;
}

void CGColumnWidthView::HierachyChange(THierachyInfo* info, int32_t kind) {
    CControl::HierachyChange(info, kind);
    EnterDelayed();
}

void CGColumnWidthView::SendValues() {
    CPanel* panel = CgTargetPanel(this);
    if (!HasValues() || !panel) return;
    if (state & kColumnsGapChanged) {
        TValue v(kTypeCgRelative, static_cast<uint32_t>(gap));
        // The mark goes before the property is set, so a nested SendValues during that call does
        // not send the gap a second time.
        state &= static_cast<uint8_t>(~kColumnsGapChanged);
        panel->panelTarget.SetProperty(kPropAxisClusterGap, &v);
    }
    if (state & kColumnsOverlapChanged) {
        TValue v(kTypeCgRelative, static_cast<uint32_t>(overlap));
        state &= static_cast<uint8_t>(~kColumnsOverlapChanged);
        panel->panelTarget.SetProperty(kPropAxisColumnOverlap, &v);
    }
}

void CGColumnWidthView::SendUnlessDelayed() {
    if (!CgPanelDelays(this)) SendValues();
}

int32_t CGColumnWidthView::DelayedSend(TMessage* message) {
    // A query only asks whether the message is handled, so it must not send anything; a null
    // message counts as a real one.
    if (message && message->IsQuery()) return 0;
    SendValues();
    return 0;
}

int32_t CGColumnWidthView::Validate(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    ReadValues();
    return 0;
}

// ---- mouse and drawing ----

int32_t CGColumnWidthView::HandleMouseDown(int32_t, const TPoint& where, uint32_t modifiers,
                                           uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                           TEventData* event) {
    if (!HasValues()) return 0;
    // Further clicks of a multiple click are swallowed, so they start no new drag.
    if (clicks > 1) return kColumnsMouseTaken;
    const int handle = HandleAt(where);
    dragged = 0;
    if (!handle) return kColumnsMouseTaken;
    if (!CgFollowsMouseItself(this)) {
        // A posed dialog hands the drag on (FaceDrag).
        dragged = handle;
        dragStart = where;
        return kColumnsMouseTaken;
    }
    try {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            this, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
        // A cancel leaves the loop without restoring the old value, and what the drag had reached
        // is still sent below. The move is handled before the release, so a change reporting both
        // takes in the last position.
        for (;;) {
            const uint16_t change = tracker->WaitForChange();
            if (change & kTrackCancelled) break;
            if (change & kTrackMoved)
                DragHandleTo(handle, ColumnsPoints(tracker->CurrentPoint().x));
            if (change & kTrackReleased) break;
        }
    } catch (CException* e) {
        // A view that cannot follow the mouse keeps what the drag reached.
        e->Release();
    }
    SendUnlessDelayed();
    return kColumnsMouseTaken;
}

// Continues a drag that HandleMouseDown recorded in dragged; answers false when there is none.
bool CGColumnWidthView::FaceDrag(const TPoint& where, bool released) {
    if (!dragged) return false;
    // The handle jumps to the mouse's x, so a press slightly beside it would change the value
    // without any movement; the test for the starting point prevents that.
    if (where.x != dragStart.x || where.y != dragStart.y)
        DragHandleTo(dragged, ColumnsPoints(where.x));
    if (released) {
        dragged = 0;
        SendUnlessDelayed();
    }
    return true;
}

// Paints the sample in the kPassBefore pass and then lets CControl draw; other passes go straight
// to CControl.
void CGColumnWidthView::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || pass != kPassBefore) return CControl::Draw(focus, pass);
    const double w = ColumnsPoints(Size().x), h = ColumnsPoints(Size().y);
    ColumnsFill(focus, ColumnsBox(0, 0, w, h), kWhiteInk, kFillPaint);
    const double L = Margin(), G = GroupWidth(), c = ColumnWidth();
    const RInk& grey = kGrayInks[kColumnsGreyLevel];
    for (int i = 0; i <= 2; ++i)
        ColumnsLine(focus, L + i * G, 0, h, grey);
    const double g = ColumnsFraction(gap), o = ColumnsFraction(overlap);
    const RInk& outline = HasValues() ? kBlackInk : grey;
    for (int k = 1; k <= 2; ++k)
        for (int s = 1; s <= 2; ++s) {
            // The column's centre: for the second column (s = 2) of the first group with gap 0.5,
            // overlap 0 and width 36 it is (0.25 + 1.5) × 36 + 10 = 73, so its right edge is at
            // 91, where the gap handle stands.
            const double m = ((s - 1) * o + g / 2 + (s - 0.5)) * c + (k - 1) * G + L;
            ColumnsFill(focus, ColumnsBox(m - c / 2, 0.8 * h - s * 0.3 * h, m + c / 2, 0.8 * h),
                        kWhiteInk, kFillPaint);
            // Each column is filled white and framed before the next, so with a negative overlap
            // the taller second column covers part of the first.
            ColumnsFill(focus, ColumnsBox(m - c / 2, 0.8 * h - s * 0.3 * h, m + c / 2, 0.8 * h),
                        outline, kFillClosedFrame);
        }
    if (HasValues()) {
        const double x1 = HandleX(kCgOverlapHandle), x2 = HandleX(kCgGapHandle);
        // The bars and knobs span the same heights that HandleAt tests, so the two must change
        // together. The overlap knob sits at the bottom and the gap knob at the top, which keeps
        // them apart when the bars are close.
        ColumnsFill(focus, ColumnsBox(x1 - 1, 0.5 * h, x1 + 1, 0.95 * h), kBlackInk, kFillPaint);
        ColumnsFill(focus, ColumnsBox(x1 - 2, 0.85 * h, x1 + 2, 0.95 * h), kBlackInk, kFillPaint);
        ColumnsFill(focus, ColumnsBox(x2 - 1, 0.05 * h, x2 + 1, 0.8 * h), kBlackInk, kFillPaint);
        ColumnsFill(focus, ColumnsBox(x2 - 2, 0.05 * h, x2 + 2, 0.15 * h), kBlackInk, kFillPaint);
    }
    CControl::Draw(focus, pass);
}

bool CGColumnWidthView::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}
