/*
 * Implements three small editor controls, for a dash, an 8 by 8 pattern and a centre point, on one
 * base that ties them to a command. Setup pulls the command's value into the editor's own fields,
 * Draw paints from those fields, and a mouse press runs through TrackPress, which feeds pointer
 * positions back while the button is down. The fields change during the drag; the command gets the
 * result through Commit once it ends. Setting a property changes the same fields, and a dash,
 * pattern or centre coordinate already held is not committed again.
 */
#include "ui/palettes/formatting/style_editors.h"

#include "components/commands/command.h"
#include "components/commands/prop_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cstring>

TClass CDashEditView::sClass(kCDashEditViewClassTag, kCControlClassTag, 0,
                             &CDashEditView::RegisterClass);
TClass CPatEditView::sClass(kCPatEditViewClassTag, kCControlClassTag, 0,
                            &CPatEditView::RegisterClass);
TClass CMoveCenterView::sClass(kCMoveCenterViewClassTag, kCControlClassTag, 0,
                               &CMoveCenterView::RegisterClass);

namespace {

// Control flags each editor adds.
constexpr uint16_t kDashEditControlFlags = 0x2000;
constexpr uint16_t kPatEditControlFlags = 0x2100;
constexpr uint16_t kCenterControlFlags = 0x2100;
// Also the distance within which a press catches a dash marker, and the shortest segment a drag
// can leave.
constexpr Fixed kOnePixel = IntToFixed(1);
// The dash editor's ruler: it starts 10 pixels in, its markers run from 3 pixels below the top
// to 20 above the bottom, and the add position lies 10 pixels in from the right.
constexpr Fixed kRulerStart = IntToFixed(10);
constexpr Fixed kMarkerTop = IntToFixed(3);
constexpr Fixed kMarkerBottomInset = IntToFixed(20);
constexpr Fixed kAddInset = IntToFixed(10);
constexpr Fixed kSampleY = IntToFixed(1);
constexpr Fixed kSampleWidth = IntToFixed(2);
constexpr uint16_t kMarkerGrey = 0x8000;
// The centre marker's half size, and the bound of the fractions it snaps to.
constexpr Fixed kMarkerHalf = IntToFixed(2);
constexpr int32_t kSnapBound = 10;
// 1.0 in 16.16, the right or bottom edge when used as a centre fraction.
constexpr Fixed kFull = 0x10000;
// The colour kind of the program's black and white inks, and their components.
constexpr int16_t kColorKindInk = 50;
constexpr uint16_t kInkWhite = 0;
constexpr uint16_t kInkBlack = 1;
// The centre editor's icon.
constexpr int16_t kCenterIconResource = 3050;

RInk InkOf(const TDirectColor& colour) {
    return RInk(static_cast<const TColor&>(colour));
}

RInk GreyInk() {
    return InkOf(TDirectColor(kColorGrey, kMarkerGrey));
}

RInk DocumentInk(uint16_t component) {
    return InkOf(TDirectColor(kColorKindInk, component));
}

void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    // An ink without a record leaves the shape with the ink it was built with.
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// An open polyline through the points.
void DrawPolyline(IFocus* focus, const std::vector<TPoint>& points, const RInk& ink) {
    // Starts at the second point, so an empty list or a single point draws nothing.
    for (size_t i = 1; i < points.size(); ++i)
        DrawLine(focus, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, ink);
}

void DrawRect(IFocus* focus, TRect r, int16_t fill, const RInk& ink) {
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(fill);
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// A value that stands for one value of the selection: typed, and not a list of differing ones
// (a list of one value is that value).
bool IsSingleValue(TValue& value) {
    if (value.IsEmpty()) return false;
    // A record can be of list kind too, but it is one value made of fields, so it must not be
    // taken for a mixed selection.
    if (!(value.Kind() == kKindList && value.Type() != kTypeRecord)) return true;
    const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&value));
    if (list->ElementCount() != 1) return false;
    // Elements count from 1.
    TempRef<TValue> first(list->NthElement(1));
    if (!first) return false;
    // Replaces the caller's list by its one element, so that code after the test can read the type
    // and payload directly.
    value = TValue(*first.Get());
    return !value.IsEmpty();
}

// The value as the type (the caller's), or null.
TValue* AsType(const TValue* value, uint32_t type) {
    // A missing value, an empty one and one that can't be converted all end as null, so callers
    // have one failure to test for. The result is a separate reference even when the type already
    // fits, and the callers here hold it in a TempRef.
    if (!value || value->IsEmpty()) return nullptr;
    try {
        if (value->Type() == type) return new TValue(*value);
        TValue* converted = value->Promote(type);
        if (converted && converted->Type() == type) return converted;
        // A conversion that ended in some other type is of no use to the caller, and its reference
        // would leak if it were just dropped.
        if (converted) converted->Release();
    } catch (CException* e) {
        e->Release();
    }
    return nullptr;
}

// The segment lengths of a dash value; false when the value holds no whole dash record.
bool DashLengths(const TValue* value, std::vector<Fixed>* out) {
    // Cleared first, so a false answer leaves no lengths from an earlier call. A record with a
    // count of 0 is whole: it answers true with an empty list.
    out->clear();
    TempRef<TValue> dash(AsType(value, kTypeEditDash));
    if (!dash || dash->size < 2 || !dash->payload) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(dash->payload);
    int16_t k = 0;
    std::memcpy(&k, bytes, 2);
    // The count comes from the data, so it is checked against the payload size before the loop
    // trusts it; a count larger than the bytes present would read past the end.
    if (k < 0 || TDashRecord::ByteSize(k) > dash->size) return false;
    for (int16_t i = 0; i < k; ++i) {
        Fixed length = 0;
        // The lengths follow the 2-byte count directly: for k = 2 they lie at offsets 2 and 6.
        // Those offsets need not be aligned for a Fixed, hence memcpy rather than a cast pointer.
        std::memcpy(&length, bytes + 2 + 4 * i, 4);
        out->push_back(length);
    }
    return true;
}

// The 8 pattern bytes of a value; all zero when it gives none.
T8Pattern PatternOf(const TValue* value) {
    T8Pattern pattern{};
    TempRef<TValue> bytes(AsType(value, kTypeEditPattern));
    // A payload shorter than 8 bytes is ignored as a whole, not copied in part.
    if (bytes && bytes->payload && bytes->size >= 8)
        std::memcpy(pattern.rows, reinterpret_cast<const void*>(bytes->payload), 8);
    return pattern;
}

// a / b as a 16.16 quotient rounded to nearest; -1 for b = 0.
Fixed Quotient(Fixed a, Fixed b) {
    // Happens for a view of no width or height; Snap then clamps the -1 to 0.
    if (b == 0) return -1;
    const int64_t n = static_cast<int64_t>(a) * 65536;
    // Half the divisor is added away from zero before dividing, which rounds to nearest for a
    // positive b. For example, 50 pixels of 200 give 0x4000, a quarter. The 64-bit steps keep a ×
    // 65536 from overflowing.
    const int64_t q = (n >= 0 ? n + b / 2 : n - b / 2) / b;
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// a × b (16.16) rounded half up.
Fixed Product(Fixed a, Fixed b) {
    // Undoes Quotient: 0x4000 of 200 pixels is 50 pixels. The product has 32 fraction bits, and
    // the shift drops 16 of them after the 0x8000 has rounded it.
    return static_cast<Fixed>((static_cast<int64_t>(a) * b + 0x8000) >> 16);
}

// Tracks the pressed button over the view and hands each pointer position to `move`; answers
// whether the pointer moved and where it was released. Without a tracker (no window to capture
// the mouse) the press is also the release.
template <class TMove>
bool TrackPress(CView* view, const TPoint& where, uint32_t modifiers, TEventData* event,
                TPoint* released, TMove move) {
    *released = where;
    bool moved = false;
    try {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            view, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
        tracker->NoAutoScrolling();
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            // The move is handled before the end of tracking is tested, because one change can
            // carry both bits; testing the end first would lose the last step.
            if (changes & kTrackMoved) {
                moved = true;
                move(tracker->CurrentPoint());
            }
            *released = tracker->CurrentPoint();
            if (changes & (kTrackReleased | kTrackReleasedForever | kTrackCancelled)) break;
        }
    } catch (CException* e) {
        // A cancel exception goes on to the caller, with its reference left alone because it is
        // still in flight. Other exceptions end the tracking quietly, and the caller finishes with
        // the last position stored in `released`.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
    }
    return moved;
}

} // namespace

// ---- the editors' common part ----

CStyleEditorControl::CStyleEditorControl(const CObject* owner, CView* container, const TRect* frame,
                                         uint32_t tag, CCommand* command, uint16_t controlFlags)
    : CControl(owner, nullptr, frame, tag, 0, nullptr, nullptr, 0, controlFlags, 0) {
    // The editors paint in the pass after the normal one: their Draw methods return early unless
    // kPassAfter is set.
    SetStateA(kStateDrawsAfter, true);
    SetMouseMask(1);
    // The command is in place before the view joins its container, so the control is complete by
    // the time the container knows it. Both may be null.
    if (command) SetCommand(command);
    if (container) container->AddSubView(this, nullptr, 0);
}

RInk CStyleEditorControl::BackgroundInk() {
    return kWhiteInk;
}

bool CStyleEditorControl::CommandValue(TValue* out) {
    CCommand* command = Command();
    // False leaves `out` as it was. True says just that the command is available; `out` can still
    // be empty, so callers test the value as well.
    if (!command || command->Available(this) == 0) return false;
    CCommand::TCommandInfo info;
    // The command writes straight into the caller's value. It should come in empty, since the
    // fallback below runs only if it is still empty afterwards.
    info.value = out;
    command->GetInfo(this, &info);
    // A property command reads its target's value anew (its target follows the selection),
    // into its own value: it then tells its controls of a change only when the value changed.
    // (Read into a fresh value, every read would look like a change, and each control told of
    // it would set itself up and read again, for ever.)
    if (out->IsEmpty() && command->IsA(kCPropCommandClassTag)) {
        auto* property = static_cast<CPropCommand*>(command);
        property->Setup(this, 0);
        *out = property->CurrentValue();
    }
    return true;
}

int32_t CStyleEditorControl::SetDisabledFromCommand() {
    CCommand* command = Command();
    const bool unavailable = !command || command->Available(this) == 0;
    const TValue disabled(kTypeBoolean, uintptr_t{unavailable ? 1u : 0u});
    // Calls the base version by name, so the SetProperty overrides of the editors, with their
    // extra redraw, are not run from Setup. The status is passed back because the pattern and
    // centre editors use it to decide whether to redraw and report a change.
    return CControl::SetProperty(kPropUnavailable, &disabled, nullptr);
}

void CStyleEditorControl::Commit(const TValue& value) {
    // The dirty bit is added to the flags already set, and before the command runs, so a command
    // that looks at the control finds it changed. Without a command the flag is all that happens.
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kControlDirty));
    if (CCommand* command = Command()) command->Perform(this, &value, 0, 0);
}

// ---- the dash editor ----

CDashEditView::CDashEditView(const CObject* owner, CView* container, const TRect* frame,
                             uint32_t tag, CCommand* command)
    : CStyleEditorControl(owner, container, frame, tag, command, kDashEditControlFlags) {}

// The x of the right end of segment j, counted from 1; j = 0 gives the start of the ruler. With
// lengths of 5 and 3 pixels, boundary 1 is at 15 and boundary 2 at 18. A j beyond the last segment
// gives the last boundary.
Fixed CDashEditView::Boundary(int32_t j) const {
    Fixed x = kRulerStart;
    for (int32_t i = 0; i < j && i < static_cast<int32_t>(lengths.size()); ++i)
        x += lengths[static_cast<size_t>(i)];
    return x;
}

Fixed CDashEditView::AddPosition() const {
    return W() - kAddInset;
}

// Writes the layout DashLengths reads: a 2-byte count, then 4 bytes for each length. An empty dash
// still gives a record, with a count of 0, so clearing the dash can be sent like any other change.
std::vector<uint8_t> CDashEditView::Record() const {
    const auto k = static_cast<int16_t>(lengths.size());
    std::vector<uint8_t> bytes(static_cast<size_t>(TDashRecord::ByteSize(k)));
    std::memcpy(bytes.data(), &k, 2);
    for (int16_t i = 0; i < k; ++i)
        std::memcpy(bytes.data() + 2 + 4 * i, &lengths[static_cast<size_t>(i)], 4);
    return bytes;
}

void CDashEditView::SendDash() {
    const std::vector<uint8_t> bytes = Record();
    const TValue dash(kTypeEditDash, bytes.data(), static_cast<int16_t>(bytes.size()), false);
    Commit(dash);
}

int32_t CDashEditView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        // Answered from the command, not from `lengths`, so a selection with differing dashes is
        // reported as the command gives it, although the editor shows no segments for it.
        case kPropDashEditDash: {
            TValue value;
            CommandValue(&value);
            if (out) out->AddToList(&value, true, true);
            return 0;
        }
        case kPropDashEditSelected:
            // Segments are numbered from 1, and 0 means none is selected. Here and below a null
            // `out` asks for the status alone.
            if (selected <= 0) return kStatusEditorNothing;
            if (out) out->AddToList(kTypeSegmentNumber, static_cast<uintptr_t>(selected), true);
            return 0;
        case kPropDashEditLength:
            if (selected <= 0 || selected > static_cast<int32_t>(lengths.size()))
                return kStatusEditorNothing;
            // The cast through uint32_t keeps a negative Fixed from being sign-extended into the
            // upper half of a 64-bit uintptr_t.
            if (out)
                out->AddToList(kTypeSegmentLength,
                               static_cast<uintptr_t>(static_cast<uint32_t>(
                                   lengths[static_cast<size_t>(selected - 1)])),
                               true);
            return 0;
        default:
            break;
        }
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CDashEditView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter) return CControl::SetProperty(tag, value, parameter);
    const auto k = static_cast<int32_t>(lengths.size());
    switch (tag) {
    case kPropDashEditDash: {
        std::vector<Fixed> now;
        // A value that holds no dash empties the editor instead of being refused.
        if (!DashLengths(value, &now)) now.clear();
        // Stops a dash that comes back from the command from being sent again.
        if (now == lengths) return 0;
        lengths = std::move(now);
        // A shorter dash pulls the selection back to its last segment: 4 selected and 2 lengths
        // left gives 2, and an empty dash gives 0.
        selected =
            static_cast<int16_t>(std::min<int32_t>(selected, static_cast<int32_t>(lengths.size())));
        InvalidateView(nullptr);
        SendDash();
        return kStatusStyleEditorChanged;
    }
    case kPropDashEditSelected: {
        // A null value reads as 0 and so clears the selection.
        const int32_t number = value ? value->GetInt32() : 0;
        // A number outside the dash is refused: the editor reads and writes inside it only.
        if (number > k || number < 0) return kStatusEditorNothing;
        if (number == selected) return 0;
        selected = static_cast<int16_t>(number);
        InvalidateView(nullptr);
        return kStatusStyleEditorChanged;
    }
    // Works on the selected segment. A length other than 0 replaces it; a length of 0 removes it
    // along with the segments after it, as dragging it off the right end does. With 4 segments and
    // the second selected, 0 leaves one segment and no selection.
    case kPropDashEditLength: {
        if (selected <= 0) return kStatusEditorNothing;
        const Fixed length = value ? value->GetFixed() : 0;
        const int32_t s = selected;
        if (length != 0) {
            if (s > k + 1) return 0;
            // One past the end grows the dash by a segment first, so that the assignment below has
            // an element to write.
            if (s == k + 1) lengths.push_back(0);
            lengths[static_cast<size_t>(s - 1)] = length;
        } else {
            if (s > k) return 0;
            lengths.resize(static_cast<size_t>(s - 1));
            selected = 0;
        }
        InvalidateView(nullptr);
        SendDash();
        return kStatusStyleEditorChanged;
    }
    case kPropUnavailable: {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        if (status > 0) InvalidateView(nullptr);
        return status;
    }
    default:
        return CControl::SetProperty(tag, value, parameter);
    }
}

void CDashEditView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    TValue value;
    // Both tests must hold: an unavailable command, an empty value and a mixed selection all leave
    // hasValue false and the dash empty.
    hasValue = CommandValue(&value) && IsSingleValue(value);
    std::vector<Fixed> now;
    if (hasValue && !DashLengths(&value, &now)) now.clear();
    lengths = std::move(now);
    const auto k = static_cast<int16_t>(lengths.size());
    // Selects the first segment when none was selected, and otherwise keeps the number within the
    // dash: with 3 segments 0 becomes 1 and 5 becomes 3. The outer min comes last, so that an
    // empty dash ends at 0 and not at 1.
    selected = std::min(std::max<int16_t>(selected, 1), k);
    SetDisabledFromCommand();
    Changed(0, true);
    InvalidateView(nullptr);
}

// Decides what a press takes hold of and answers whether there is something to drag. `grabbed`
// holds the segment number from 1 while a drag lasts, and 0 otherwise; MouseMove and MouseRelease
// do nothing at 0.
bool CDashEditView::MousePress(const TPoint& where) {
    grabbed = 0;
    appended = false;
    const auto k = static_cast<int32_t>(lengths.size());
    // The band in which the markers are drawn: in a view 60 pixels high, y from 3 to 40.
    const bool onRuler = where.y >= kMarkerTop && where.y <= H() - kMarkerBottomInset;
    if (k > 0 && onRuler)
        for (int32_t j = 1; j <= k; ++j)
            if (std::abs(where.x - Boundary(j)) <= kOnePixel) {
                grabbed = j;
                break;
            }
    if (!grabbed && k < kDashEditMaxSegments && onRuler &&
        std::abs(where.x - AddPosition()) <= kOnePixel) {
        // The new segment fills the gap up to the add position, so its marker starts under the
        // pointer. In a view 110 pixels wide with a last boundary at 40, it gets 100 - 40 = 60
        // pixels. The lower bound covers a dash that already reaches the add position.
        lengths.push_back(std::max(AddPosition() - Boundary(k), kOnePixel));
        grabbed = k + 1;
        appended = true;
    }
    if (!grabbed) {
        // A press away from the markers clears the selection; the redraw and report are skipped if
        // there was none.
        if (selected != 0) {
            selected = 0;
            InvalidateView(nullptr);
            Changed(0, true);
        }
        return false;
    }
    return true;
}

void CDashEditView::DragTo(Fixed x) {
    if (grabbed <= 0 || grabbed > static_cast<int32_t>(lengths.size())) return;
    const Fixed start = Boundary(grabbed - 1);
    // Keeps the upper bound at one pixel or more, since std::clamp needs its bounds in order. With
    // a start at 15 and the add position at 100, the segment may be 1 to 85 pixels long: x = 12
    // gives 1 and x = 130 gives 85.
    const Fixed longest = std::max(AddPosition() - start, kOnePixel);
    lengths[static_cast<size_t>(grabbed - 1)] = std::clamp(x - start, kOnePixel, longest);
}

void CDashEditView::MouseMove(const TPoint& where) {
    if (grabbed <= 0) return;
    selected = static_cast<int16_t>(grabbed);
    DragTo(where.x);
    // Reports the new length to listeners on each move, but leaves the command alone; the dash is
    // sent by MouseRelease.
    Changed(kPropDashEditLength, false);
    InvalidateView(nullptr);
}

void CDashEditView::MouseRelease(const TPoint& where, bool moved) {
    if (grabbed <= 0) return;
    if (!moved) {
        // A click selects the boundary's segment; one just appended waits for a drag.
        if (!appended && selected != grabbed) {
            selected = static_cast<int16_t>(grabbed);
            InvalidateView(nullptr);
            Changed(0, true);
        }
        grabbed = 0;
        return;
    }
    // Judged by the raw pointer position, because DragTo holds the boundary at the add position
    // and so would not show that the pointer went past it.
    if (where.x < AddPosition()) {
        selected = static_cast<int16_t>(grabbed);
        DragTo(where.x);
    } else {
        // Dragged off the right end: the segment goes, and every one after it.
        lengths.resize(static_cast<size_t>(grabbed - 1));
        selected = 0;
    }
    grabbed = 0;
    InvalidateView(nullptr);
    SendDash();
}

int32_t CDashEditView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                       uint8_t, int16_t, int32_t, CMouseCommand*,
                                       TEventData* event) {
    // 0 leaves other buttons to the caller, while 1 takes the press, also when the editor is
    // disabled or nothing was hit.
    if (!(button & (1 | kTrackLeftButton))) return 0;
    if (Disabled()) {
        VHBeep();
        return 1;
    }
    // Without something grabbed there is nothing to follow, so no tracker is started.
    if (!MousePress(where)) return 1;
    TPoint released;
    const bool moved = TrackPress(this, where, modifiers, event, &released,
                                  [this](const TPoint& p) { MouseMove(p); });
    MouseRelease(released, moved);
    return 1;
}

void CDashEditView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter)) return;
    const Fixed w = W();
    const Fixed h = H();
    const RInk grey = GreyInk();
    const Fixed top = kMarkerTop;
    const Fixed bottom = h - kMarkerBottomInset;
    const auto k = static_cast<int32_t>(lengths.size());
    for (int32_t j = 1; j <= k; ++j) {
        const Fixed d = Boundary(j);
        // With positive lengths the later boundaries lie further right still, so the loop can end
        // at the first that passes the add position.
        if (d > w - kAddInset) break;
        if (j == selected) {
            const Fixed e = Boundary(j - 1);
            const Fixed mid = (e + d) / 2;
            const Fixed midY = ((h - kOnePixel) + (h - kMarkerBottomInset)) / 2;
            // The selected segment gets a bracket in place of a plain marker. In a view 60 pixels
            // high, with the segment from 15 to 25, this line runs from (0, 59) to (20, 59), up to
            // (20, 49.5), across to (25, 49.5) and up to (25, 3). The second polyline adds the
            // left arm, from (15, 40) down to (15, 49.5) and across to the middle.
            DrawPolyline(
                focus, {{0, h - kOnePixel}, {mid, h - kOnePixel}, {mid, midY}, {d, midY}, {d, top}},
                grey);
            DrawPolyline(focus, {{e, h - kMarkerBottomInset}, {e, midY}, {mid, midY}}, grey);
        } else {
            DrawLine(focus, d, top, d, bottom, grey);
        }
    }
    // The add marker shows while there is room before it and the dash is below the segment limit
    // that MousePress checks too.
    if (Boundary(k) < w - kAddInset && k < kDashEditMaxSegments)
        DrawLine(focus, w - kAddInset, top, w - kAddInset, bottom, grey);
    // The sample line, dashed as edited.
    TLine line{kRulerStart, kSampleY, w - kAddInset, kSampleY};
    RShape sample(&line, kShapeCopy);
    sample.SetFill(kFillOpenFrame);
    RStyle style;
    style.SetPixelLineWidth(kSampleWidth);
    // A named local, so the bytes SetDash is given a pointer to last until the sample has been
    // drawn.
    const std::vector<uint8_t> record = Record();
    // An empty dash is not set at all, which leaves the sample's style without one.
    if (k > 0) style.SetDash(reinterpret_cast<const TDashRecord*>(record.data()));
    sample.SetStyle(style.Record());
    sample.SetInk(kBlackInk.Record());
    focus->DrawShape(sample);
}

// ---- the pattern editor ----

CPatEditView::CPatEditView(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                           CCommand* command)
    : CStyleEditorControl(owner, container, frame, tag, command, kPatEditControlFlags) {
    // An eighth of the shorter side keeps the cells square: a frame of 90 by 80 pixels gets cells
    // of 10. The grid starts at the top left, so a longer side has a strip without cells.
    if (frame) cellSize = std::min(frame->right - frame->left, frame->bottom - frame->top) / 8;
}

bool CPatEditView::Cell(int32_t row, int32_t column) const {
    if (row < 0 || row > 7 || column < 0 || column > 7) return false;
    // The leftmost column is the top bit: column 0 tests 0x80, column 2 tests 0x20 and column 7
    // tests 0x01. SetCell uses the same order.
    return (pattern.rows[row] & (0x80 >> column)) != 0;
}

// Position and cell size are both 16.16, so their integer quotient is a plain cell number: with
// cells of 10 pixels, x = 35 gives column 3, and x = 85 gives 8, which is outside. The outputs can
// be written even when the answer is false, so use them only after true.
bool CPatEditView::CellAt(const TPoint& where, int32_t* row, int32_t* column) const {
    // A frame smaller than 8 pixels has no cells to edit.
    if (cellSize <= 0 || where.x < 0 || where.y < 0) return false;
    *row = where.y / cellSize;
    *column = where.x / cellSize;
    return *row >= 0 && *row < 8 && *column >= 0 && *column < 8;
}

// Does not check its range; row and column must come from a successful CellAt. Just the one cell
// is invalidated, so a stroke does not redraw the whole grid.
void CPatEditView::SetCell(int32_t row, int32_t column, bool on) {
    const auto bit = static_cast<uint8_t>(0x80 >> column);
    pattern.rows[row] =
        static_cast<uint8_t>(on ? pattern.rows[row] | bit : pattern.rows[row] & ~bit);
    TRect cell(column * cellSize, row * cellSize, (column + 1) * cellSize, (row + 1) * cellSize);
    Invalidate(nullptr, &cell, 1);
}

void CPatEditView::SendPattern() {
    Changed(0, true);
    const TValue value(kTypeEditPattern, pattern.rows, 8, false);
    Commit(value);
}

void CPatEditView::MousePress(const TPoint& where) {
    // -1 means no stroke is running. A press outside the cells leaves it so, and MouseMove then
    // ignores the rest of the drag.
    lastRow = lastColumn = -1;
    int32_t row = 0;
    int32_t column = 0;
    if (!CellAt(where, &row, &column)) return;
    // The first cell decides for the whole stroke: starting on a clear cell paints, starting on a
    // set one erases. Flipping each cell on its own would undo cells the pointer crosses twice.
    paintState = !Cell(row, column);
    SetCell(row, column, paintState);
    lastRow = row;
    lastColumn = column;
}

void CPatEditView::MouseMove(const TPoint& where) {
    if (lastRow < 0) return;
    int32_t row = 0;
    int32_t column = 0;
    // Positions within the cell handled last change nothing, so they cause no redraw.
    if (!CellAt(where, &row, &column) || (row == lastRow && column == lastColumn)) return;
    SetCell(row, column, paintState);
    lastRow = row;
    lastColumn = column;
}

void CPatEditView::MouseRelease(const TPoint& where) {
    // The release point may not have been reported as a move, so it is applied before the stroke
    // ends. It must come before the reset below, which would make MouseMove ignore it.
    MouseMove(where);
    lastRow = lastColumn = -1;
    SendPattern();
}

int32_t CPatEditView::Invert(bool query) {
    // A query changes nothing and answers only whether inverting is possible now.
    if (query) return Disabled() ? kStatusEditorNothing : 0;
    if (Disabled()) return kStatusEditorNothing;
    for (uint8_t& row : pattern.rows)
        row = static_cast<uint8_t>(~row);
    InvalidateView(nullptr);
    SendPattern();
    return 0;
}

int32_t CPatEditView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter && tag == kPropPatEditPattern) {
        if (Disabled()) return kStatusEditorNothing;
        // With a single pattern the editor answers from its own rows. Otherwise it hands on the
        // command's value, so the caller can tell a mixed selection or an enumeration from a blank
        // pattern.
        if (hasValue) {
            if (out) out->AddToList(kTypeEditPattern, pattern.rows, 8, false, true);
        } else {
            TValue value;
            CommandValue(&value);
            if (out) out->AddToList(&value, true, true);
        }
        return 0;
    }
    if (!parameter && tag == kPropPatEditChoice) {
        const uint8_t zeros[10] = {};
        if (out) out->AddToList(kTypePatternChoice, zeros, 10, false, true);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CPatEditView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && tag == kPropPatEditPattern) {
        const T8Pattern now = PatternOf(value);
        // Both sides are plain rows by now, so a value without a usable pattern equals an
        // all-clear grid and is not sent when the grid is already clear.
        if (std::memcmp(now.rows, pattern.rows, 8) == 0) return 0;
        pattern = now;
        const TValue sent(kTypeEditPattern, pattern.rows, 8, false);
        Commit(sent);
        InvalidateView(nullptr);
        Changed(kPropPatEditPattern, true);
        return kStatusStyleEditorChanged;
    }
    if (!parameter && tag == kPropUnavailable) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        if (status > 0) InvalidateView(nullptr);
        return status;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CPatEditView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    // Kept for the comparison at the end, which spares a redraw and a report when the command's
    // pattern is the one already shown.
    const T8Pattern old = pattern;
    pattern = T8Pattern{};
    TValue value;
    // The order matters: IsSingleValue may replace a list of one by its element, and the type test
    // has to see that element. An enumeration is no set of pattern bytes, so it leaves the grid
    // clear and hasValue false.
    hasValue = CommandValue(&value) && IsSingleValue(value) && value.Type() != kTypeEnumeration;
    if (hasValue) pattern = PatternOf(&value);
    if (SetDisabledFromCommand() <= 0 && std::memcmp(old.rows, pattern.rows, 8) != 0) {
        InvalidateView(nullptr);
        Changed(kPropPatEditPattern, true);
    }
}

int32_t CPatEditView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                      uint8_t, int16_t, int32_t, CMouseCommand*,
                                      TEventData* event) {
    if (!(button & (1 | kTrackLeftButton))) return 0;
    if (Disabled()) {
        VHBeep();
        return 1;
    }
    MousePress(where);
    TPoint released;
    // Whether the pointer moved is ignored, since a click alone already flips a cell. The pattern
    // goes to the command once, on release.
    TrackPress(this, where, modifiers, event, &released, [this](const TPoint& p) { MouseMove(p); });
    MouseRelease(released);
    return 1;
}

void CPatEditView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter)) return;
    // The frame turns grey when the editor is disabled, which is why a change of kPropUnavailable
    // invalidates the view.
    DrawRect(focus, TRect(0, 0, W(), H()), kFillClosedFrame,
             Disabled() ? kGrayInks[6] : DocumentInk(kInkBlack));
    const RInk black = DocumentInk(kInkBlack);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            if (Cell(r, c))
                DrawRect(focus,
                         TRect(c * cellSize, r * cellSize, (c + 1) * cellSize, (r + 1) * cellSize),
                         kFillPaint, black);
}

// ---- the centre editor ----

CMoveCenterView::CMoveCenterView(const CObject* owner, CView* container, const TRect* frame,
                                 uint32_t tag, CCommand* command)
    : CStyleEditorControl(owner, container, frame, tag, command, kCenterControlFlags) {
    // The icon behind the marker comes from the icon service; without one the editor shows
    // the marker alone.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return;
    TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!service) return;
    TResSpec picture;
    picture.id = kCenterIconResource;
    // This reference is kept for drawing and released in the destructor, while the registry and
    // the service are held just during construction.
    icon = static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
        Sorvex::kSingleIconModel, &picture, nullptr, 0, Sorvex::IID_ISorvexIconModel));
}

CMoveCenterView::~CMoveCenterView() {
    if (icon) icon->Release();
}

Fixed CMoveCenterView::Snap(Fixed fraction) {
    // Brings positions outside the view, and Quotient's -1, to the nearest edge before the ratio
    // is sought.
    fraction = std::clamp(fraction, Fixed{0}, kFull);
    int32_t n = 0;
    int32_t m = 1;
    FxToRatio(fraction, &n, &m, kSnapBound);
    // Guards the division below; without a usable ratio the fraction stays unsnapped.
    if (m <= 0) return fraction;
    if (n == m) return kFull;
    // The ratio goes back to 16.16 with the remainder cut off: 1/2 gives 32768 and 1/3 gives
    // 21845.
    return static_cast<Fixed>(static_cast<int64_t>(n) * 65536 / m);
}

// Packs the fractions as a raw TPoint, x before y, the form Setup copies back out. They are
// fractions of the view's size, not pixels.
TValue CMoveCenterView::CenterValue() const {
    const TPoint centre{centerX, centerY};
    return TValue(kTypeCenterPoint, &centre, static_cast<int16_t>(sizeof centre), false);
}

// Used for the press, each move and the release, so the marker shows the snapped place during the
// drag. It sends nothing; Commit does that at the end.
void CMoveCenterView::MoveTo(const TPoint& where) {
    centerX = Snap(Quotient(where.x, W()));
    centerY = Snap(Quotient(where.y, H()));
    noValue = false;
    InvalidateView(nullptr);
}

void CMoveCenterView::Commit() {
    Changed(0, true);
    // The class name is needed: this Commit without arguments hides the one in the base that takes
    // a value.
    CStyleEditorControl::Commit(CenterValue());
}

int32_t CMoveCenterView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (!parameter && (tag == kPropCenterPoint || tag == kPropCenterX || tag == kPropCenterY)) {
        if (Disabled()) return kStatusEditorNothing;
        if (!out) return 0;
        if (tag == kPropCenterPoint) {
            const TValue centre = CenterValue();
            // AddToList takes a pointer to a non-const value, hence the cast.
            out->AddToList(const_cast<TValue*>(&centre), true, true);
        } else {
            const Fixed v = tag == kPropCenterX ? centerX : centerY;
            out->AddToList(kTypeCenterFraction, static_cast<uintptr_t>(static_cast<uint32_t>(v)),
                           true);
        }
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CMoveCenterView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && (tag == kPropCenterX || tag == kPropCenterY)) {
        TempRef<TValue> fraction(AsType(value, kTypeCenterFraction));
        // A value that does not convert to a fraction is refused, so the marker keeps its place.
        if (!fraction) return kStatusEditorNothing;
        const Fixed v = fraction->GetFixed();
        Fixed& field = tag == kPropCenterX ? centerX : centerY;
        // An equal coordinate still counts as a change while there is no value, because setting it
        // makes the centre definite and brings the marker into view. The fraction is stored as
        // given; only the mouse path snaps.
        if (v == field && !noValue) return 0;
        field = v;
        noValue = false;
        Changed(tag, true);
        InvalidateView(nullptr);
        // Sends both coordinates, though just one was set: the command takes the whole point.
        CStyleEditorControl::Commit(CenterValue());
        return kStatusStyleEditorChanged;
    }
    if (!parameter && tag == kPropUnavailable) {
        const int32_t status = CControl::SetProperty(tag, value, parameter);
        if (status > 0) {
            InvalidateView(nullptr);
            Changed(0, true);
        }
        return status;
    }
    return CControl::SetProperty(tag, value, parameter);
}

void CMoveCenterView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    const Fixed oldX = centerX;
    const Fixed oldY = centerY;
    const bool hadValue = !noValue;
    // Assumes no value until a whole point has been read. If none comes, centerX and centerY keep
    // their old numbers, and Draw leaves out the marker.
    noValue = true;
    TValue value;
    if (CommandValue(&value) && !value.IsEmpty()) {
        TempRef<TValue> point(AsType(&value, kTypeCenterPoint));
        // The size is checked first, since the copy reads a full TPoint from the payload.
        if (point && point->payload && point->size >= static_cast<int16_t>(sizeof(TPoint))) {
            TPoint centre;
            std::memcpy(&centre, reinterpret_cast<const void*>(point->payload), sizeof centre);
            centerX = centre.x;
            centerY = centre.y;
            noValue = false;
        }
    }
    if (SetDisabledFromCommand() <= 0 &&
        (centerX != oldX || centerY != oldY || hadValue != !noValue)) {
        InvalidateView(nullptr);
        Changed(0, true);
    }
}

int32_t CMoveCenterView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                         uint8_t, int16_t, int32_t, CMouseCommand*,
                                         TEventData* event) {
    if (!(button & (1 | kTrackLeftButton))) return 0;
    if (Disabled()) {
        VHBeep();
        return 1;
    }
    // The marker jumps to the pointer at once, so a plain click sets the centre too.
    MoveTo(where);
    TPoint released;
    TrackPress(this, where, modifiers, event, &released, [this](const TPoint& p) { MoveTo(p); });
    // The release point may differ from the last move, and it has to be applied before Commit
    // reads the fractions.
    MoveTo(released);
    Commit();
    return 1;
}

void CMoveCenterView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter)) return;
    const Fixed w = W();
    const Fixed h = H();
    DrawRect(focus, TRect(0, 0, w, h), kFillClosedFrame,
             Disabled() ? kGrayInks[6] : DocumentInk(kInkBlack));
    if (icon) {
        const TPoint middle{w / 2, h / 2};
        // Drawn after the frame and before the marker, so that the marker stays on top.
        icon->DrawAt(&middle, focus,
                     Disabled() ? Sorvex::kIconStateDimmed : Sorvex::kIconStateNormal);
    }
    if (noValue) return;
    // Turns the fraction back into a position: a centerX of 0x4000 in a view 200 pixels wide gives
    // 50, and the marker spans 48 to 52.
    const Fixed cx = Product(centerX, w);
    const Fixed cy = Product(centerY, h);
    const TRect marker(cx - kMarkerHalf, cy - kMarkerHalf, cx + kMarkerHalf, cy + kMarkerHalf);
    // White fill first, then the black outline, so the marker stands out against the icon, dark or
    // light.
    DrawRect(focus, marker, kFillPaint, DocumentInk(kInkWhite));
    DrawRect(focus, marker, kFillClosedFrame, DocumentInk(kInkBlack));
}
