/*
 * Draws, creates, edits and converts elliptical arcs in a drawing. An object's record holds the
 * oval the arc is cut from, a start angle and a signed sweep; angles run clockwise from the top,
 * 65536 units to a turn. Resizing works on the extent, the quadrants of the oval that the sweep
 * covers, so ComputeExtend leads from oval to extent and OvalOfExtent or ChangeDefRect leads back.
 * Changes go into the record first, and Recalc then derives the header's bounds from it. The
 * shared geometry, feedback and tracking helpers take a record offset or a class tag, so they are
 * not bound to this tool's record.
 */
#include "draw/tools/arc_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_point.h"
#include "core/streams/element_conversion.h"
#include "core/strings/str.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/rect_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

TClass CArcDTool::sClass(kCArcDToolClassTag, kCDrawToolClassTag, 0, &CArcDTool::RegisterClass);

namespace {

constexpr int32_t kArcToolKind = 2;
// In 16.16 fixed point: a square from 10 to 110 both ways, so a newly created arc lies on a circle
// of diameter 100.
const TRect kArcDefaultOval(0xA0000, 0xA0000, 0x6E0000, 0x6E0000);
constexpr int16_t kArcLineDrawMode = 1;
constexpr uint32_t kArcLineStyleClass = 0x01460042;
constexpr int32_t kArcShapeKindNoAttributes = 4;
constexpr int32_t kArcShapeKindUnmapped = 6;
constexpr int32_t kArcShapeKindHilite = 3;
constexpr uint16_t kArcShapeAttrMapped = 0x20;
constexpr Fixed kArcInvalidationHandle = 0x20000;
// Flags taken from an object of another kind when it becomes an arc; Convert masks them out of the
// record.
constexpr uint32_t kArcConvertedClears = kDrawObjAxisParallel | kDrawObjCanHoldComponent;
constexpr int16_t kArcFeedbackColorKind = 10;
constexpr uint16_t kArcFeedbackGrey = 0x8000;
// The rounds of the arrow's chord search.
constexpr int32_t kArcArrowSearchFirst = 40;
// The search counts down from 40 and stops at 20, so it makes at most 20 rounds. The counter
// doubles as the size of a coarse step, which therefore shrinks from round to round.
constexpr int32_t kArcArrowSearchLast = 20;
// Half a unit in 16.16 fixed point: a chord this close to the wanted arrow length is taken as it
// is.
constexpr int64_t kArcChordTolerance = 0x8000;
// The 15-degree steps of an angle constraint: 48 half steps a turn.
constexpr int32_t kArcConstraintHalfSteps = 48;
// A 24th of a turn is 2730.67 units; this is that value rounded down, and SnapAngle adds the lost
// thirds back.
constexpr int32_t kArcStepUnits = 0xAAA;

CObject* MakeArcTool() {
    return new CArcDTool;
}

int32_t ArcSign(int32_t v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The angle within [0, one turn).
int32_t ArcPositive(int32_t angle) {
    // The remainder keeps the sign of a negative angle, hence the added turn and the second
    // remainder: -0x4000 becomes 0xC000. NormalizeTurn differs in that it keeps negative angles
    // negative.
    return ((angle % kArcTurn) + kArcTurn) % kArcTurn;
}

// Worked out in double, since the squares of two 16.16 differences would overflow 32 bits.
int64_t ArcChord(const TPoint& a, const TPoint& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    return static_cast<int64_t>(std::llround(std::sqrt(dx * dx + dy * dy)));
}

// Bounds of the shape once the mapping is applied to it. For a turned arc this follows the curve
// itself, so it can be tighter than the bounds of its turned extent rectangle.
TRect ArcMappedBounds(RShape shape, const TSMatrix& mapping) {
    RTransform t;
    t.Init();
    t.SetMapping(mapping);
    shape.SetTransform(t.Record());
    TRect r;
    shape.LocalBounds(&r);
    return r;
}

} // namespace

// ---- the TArc of a record ----

TArc ArcAt(THandle* handle, uint32_t offset) {
    // The arc lies packed in the record: 16 bytes of rectangle, four of start angle, four of sweep
    // and one byte for the wedge. Fields are copied one by one because the packed bytes need not
    // match the layout or alignment of TArc. PutArcAt and EleConv rely on the same order, so the
    // three must change together.
    TArc arc{};
    const uint8_t* p = handle->Lock() + offset;
    std::memcpy(&arc.rect, p, 16);
    std::memcpy(&arc.startAngle, p + 16, 4);
    std::memcpy(&arc.arcAngle, p + 20, 4);
    arc.wedge = p[24];
    return arc;
}

// Writes the bytes that ArcAt reads and nothing else: the header's bounds stay as they were until
// Recalc runs.
void PutArcAt(THandle* handle, uint32_t offset, const TArc& arc) {
    uint8_t* p = handle->Lock() + offset;
    std::memcpy(p, &arc.rect, 16);
    std::memcpy(p + 16, &arc.startAngle, 4);
    std::memcpy(p + 20, &arc.arcAngle, 4);
    // The record has a single byte for the wedge, so just the low byte of the field survives being
    // stored.
    p[24] = static_cast<uint8_t>(arc.wedge);
}

// The end of the sweep as an angle. The added turn lifts a moderately negative sum above zero
// before it is normalized: start 0 with sweep -0x4000 gives 0xC000, the left of the oval.
int32_t ArcEndAngle(const TArc& arc) {
    return CArcDTool::NormalizeTurn(arc.startAngle + arc.arcAngle + kArcTurn);
}

// ---- the feedback ----

XShapeDToolMouseFeedback::XShapeDToolMouseFeedback(IFocus* focus, const RShape& s, int16_t fill,
                                                   bool radius, const TSMatrix* mapping,
                                                   Fixed lineWidth)
    : focus(focus), shape(s), radius(radius) {
    // The focus is counted here and released in the destructor, so it outlives the feedback that
    // draws with it.
    if (focus) focus->AddRef();
    if (mapping) {
        transform.Init();
        transform.SetMapping(*mapping);
    }
    // Zero stands for a hairline, one pixel wide at whatever scale. With kNoLineWidth the style is
    // left without a record, and Prepare then sets none on the shapes.
    if (lineWidth != kNoLineWidth) {
        if (lineWidth == 0)
            style.SetPixelLineWidth(kFixedOne);
        else
            style.SetLineWidth(lineWidth);
    }
    Prepare(shape, fill);
    // The radius line begins with no length and gets its ends from SetRadius. It is prepared just
    // like the arc, so both share the mapping, line width and grey.
    if (radius) {
        TLine line{0, 0, 0, 0};
        radiusLine = RShape(&line, kShapeCopy);
        Prepare(radiusLine, kFillOpenFrame);
    }
}

// Runs once for each shape, from the constructor. The setters below replace the geometry alone, so
// transform and style have to be complete before this is called.
void XShapeDToolMouseFeedback::Prepare(RShape& s, int16_t fill) {
    s.SetFill(fill);
    if (transform.Record()) s.SetTransform(transform.Record());
    if (style.Record()) s.SetStyle(style.Record());
    s.SetInk(RInk(TDirectColor(kArcFeedbackColorKind, kArcFeedbackGrey, 0, 0, 0)).Record());
}

XShapeDToolMouseFeedback::~XShapeDToolMouseFeedback() {
    if (focus) focus->Release();
}

// Answers for two interface ids and hands back a counted pointer, which the caller must release.
// For another id the result is null and the count is unchanged.
IVLUnknown* XShapeDToolMouseFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XShapeDToolMouseFeedback::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

// Later shapes cover earlier ones, so the marker lies over the curve and the label comes last,
// where neither can hide it.
void XShapeDToolMouseFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    on->DrawShape(shape);
    if (radius) on->DrawShape(radiusLine);
    if (markerShown) on->DrawShape(marker);
    label.Draw(on);
}

// The marker is a filled circle of radius 3 around the point. It takes no transform, unlike the
// arc and the radius line, so the point must already be in the coordinates of the focus.
void XShapeDToolMouseFeedback::ShowMarker(const TPoint& at) {
    constexpr Fixed kMarkerRadius = 0x30000;
    TRect r(at.x - kMarkerRadius, at.y - kMarkerRadius, at.x + kMarkerRadius, at.y + kMarkerRadius);
    marker.SetOval(&r, kShapeCopy);
    marker.SetFill(kFillClosedFrame);
    marker.SetInk(RInk(TDirectColor(kArcFeedbackColorKind, kArcFeedbackGrey, 0, 0, 0)).Record());
    markerShown = true;
}

// Hands out a counted reference that the receiver must release, or null when the feedback was made
// without a focus.
IFocus* XShapeDToolMouseFeedback::AcquireOverlayFocus() {
    if (focus) focus->AddRef();
    return focus;
}

void XShapeDToolMouseFeedback::SetArc(const TArc& arc) {
    TArc a = arc;
    shape.SetArc(&a, kShapeCopy);
}

void XShapeDToolMouseFeedback::SetRoundRect(const TRoundRect& rect) {
    TRoundRect r = rect;
    shape.SetRoundRect(&r, kShapeCopy);
}

void XShapeDToolMouseFeedback::SetLine(const TPoint& from, const TPoint& to) {
    TLine line{from.x, from.y, to.x, to.y};
    shape.SetLine(&line, kShapeCopy);
}

// Draws from the centre of the oval to the curve at the angle. Both points are unmapped, as the
// transform given in Prepare turns the line along with the arc. Does nothing for feedback made
// without a radius line.
void XShapeDToolMouseFeedback::SetRadius(const TRect& oval, int32_t angle) {
    if (!radius) return;
    const TPoint c = oval.Center();
    const TPoint p = CArcDTool::PointAtAngle(oval, angle);
    TLine line{c.x, c.y, p.x, p.y};
    radiusLine.SetLine(&line, kShapeCopy);
}

// ---- the shared geometry ----

int32_t CArcDTool::NormalizeTurn(int32_t angle) {
    // Drops whole turns but keeps the sign, so a sweep keeps its sense: 0x14000 becomes 0x4000 and
    // -0x14000 becomes -0x4000. A whole turn comes out as 0, so a full oval's sweep must not be
    // passed through here. The negation is done in 64 bits because the lowest 32-bit value has no
    // positive counterpart.
    if (angle > 0) return angle & 0xFFFF;
    if (angle < 0) return -static_cast<int32_t>(static_cast<uint32_t>(-int64_t{angle}) & 0xFFFF);
    return 0;
}

TPoint CArcDTool::PointAtAngle(const TRect& oval, int32_t angle) {
    // Zero is at the top and angles grow clockwise, as y grows downwards: a quarter turn gives the
    // right end of the oval, half a turn the bottom. On an oval that is no circle this is the
    // parameter of the ellipse, not the angle seen from the centre.
    const double t = double(angle) * 2.0 * M_PI / kArcTurn;
    const TPoint c = oval.Center();
    const double rx = (double(oval.right) - oval.left) / 2.0;
    const double ry = (double(oval.bottom) - oval.top) / 2.0;
    return TPoint(c.x + static_cast<Fixed>(std::lround(rx * std::sin(t))),
                  c.y - static_cast<Fixed>(std::lround(ry * std::cos(t))));
}

int32_t CArcDTool::AngleOfPoint(const TRect& oval, const TPoint& point) {
    const TPoint c = oval.Center();
    // The quarter turn moves the zero to the top, where PointAtAngle has it. Sums at or below zero
    // are raised by a turn, so that NormalizeTurn does not leave a negative angle.
    int32_t a = oval.FxPtToAngle(TPoint(point.x - c.x, point.y - c.y)) + kQuarterTurn;
    if (a <= 0) a += kArcTurn;
    return NormalizeTurn(a);
}

// The extent is made of whole quadrants, not of the tight bounds of the curve. For the oval
// 10..110 with start 0 and a sweep of a quarter turn it is 60..110 across and 10..60 down. One
// corner at least is always a corner of the oval, which is what lets OvalOfExtent work backwards.
TRect CArcDTool::ComputeExtend(const TArc& arc) {
    const TRect& r = arc.rect;
    int32_t sweep = arc.arcAngle;
    // Exactly one turn is left alone here, since normalizing would make it 0 and shrink a full
    // oval to a single quadrant. The next test then returns the whole oval for it.
    if (std::abs(sweep) > kArcTurn) sweep = NormalizeTurn(sweep);
    if (std::abs(sweep) > kArcHalfTurn) return r;
    const int32_t s = ArcSign(sweep) >= 0 ? 1 : -1;
    const TPoint c = r.Center();
    // Begins as a point at the centre, so each corner added brings in the quadrant between the
    // centre and that corner.
    TRect out(c.x, c.y, c.x, c.y);
    // The corner of the quadrant where the arc lies at an end; on an axis, the side into which
    // the arc runs from its start or from which it arrives at its end.
    auto corner = [&](int32_t angle, bool start) {
        // The signs pick a side of the oval: xs is 1 on the right and -1 on the left, ys is 1 at
        // the bottom and -1 at the top. An angle right on an axis gives 0 for one of them.
        const int32_t t = ArcPositive(angle);
        int32_t xs = t == 0 || t == kArcHalfTurn ? 0 : (t < kArcHalfTurn ? 1 : -1);
        int32_t ys = t == kQuarterTurn || t == 3 * kQuarterTurn
                         ? 0
                         : (t > kQuarterTurn && t < 3 * kQuarterTurn ? 1 : -1);
        const int32_t cosSign = t == kQuarterTurn || t == 3 * kQuarterTurn
                                    ? 0
                                    : (t > kQuarterTurn && t < 3 * kQuarterTurn ? -1 : 1);
        const int32_t sinSign = xs;
        // Settles an angle on an axis by the sense of the sweep. With start 0 and a positive
        // sweep, cosSign is 1 and the start counts as right of the top; an arc that ends at 0 with
        // a positive sweep came from the left, so xs is -1. Without this an arc touching an axis
        // could claim an empty quadrant.
        if (xs == 0) xs = start ? cosSign * s : -s * cosSign;
        if (ys == 0) ys = start ? sinSign * s : -s * sinSign;
        out |= TPoint(xs > 0 ? r.right : r.left, ys > 0 ? r.bottom : r.top);
    };
    corner(arc.startAngle, true);
    corner(arc.startAngle + sweep, false);
    return out;
}

void CArcDTool::ChangeDefRect(uint32_t tag, int32_t value, TRect* d, const TRect* e,
                              bool relative) {
    // dc is the side being moved and db the one opposite, both of the oval; ec and eb are the same
    // two sides of the extent.
    Fixed* dc = nullptr;
    Fixed* db = nullptr;
    Fixed ec = 0, eb = 0;
    switch (tag) {
    case kPropRectLeft:
        dc = &d->left, db = &d->right, ec = e->left, eb = e->right;
        break;
    case kPropRectTop:
        dc = &d->top, db = &d->bottom, ec = e->top, eb = e->bottom;
        break;
    case kPropRectRight:
        dc = &d->right, db = &d->left, ec = e->right, eb = e->left;
        break;
    case kPropRectBottom:
        dc = &d->bottom, db = &d->top, ec = e->bottom, eb = e->top;
        break;
    default:
        return;
    }
    // The target is given for the extent, so an absolute value is compared with the extent's side,
    // not with the oval's.
    const Fixed delta = relative ? value : value - ec;
    if (delta == 0) return;
    // Keeps the extent's opposite side in place while one side moves. For the oval 10..110 with
    // extent 60..110, moving the right side by 10 gives 0..120: the centre stays at 60 and the
    // extent is 60..120. Moving the left side by -10 instead shifts the oval's left by twice as
    // much, to -10, so the centre and with it the extent's left side come to 50.
    const bool nearCoincides = *dc == ec;
    const bool farCoincides = *db == eb;
    *dc += nearCoincides ? delta : 2 * delta;
    if (!farCoincides) *db -= delta;
    // A large delta can carry one side past the other, so the rectangle is put through Validate
    // before it is used.
    d->Validate();
}

// Works on the caller's copy and touches no record. Returns 1 when the arc changed, 0 when the
// value made no difference, and -1 when the tag is no geometry property, which tells
// SetObjProperty to try its other groups.
int32_t CArcDTool::ChangeArc(uint32_t tag, const TValue* value, bool relative, TArc* arc) {
    switch (tag) {
    case kPropRectWidth:
    case kPropRectHeight:
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom:
    case kPropObjectRect: {
        const TRect extent = ComputeExtend(*arc);
        TRect d = arc->rect;
        // This property means the oval itself, as GetObjProperty answers it, whereas the width,
        // height and single sides below refer to the extent.
        if (tag == kPropObjectRect) {
            if (!CAreaDTool::ChangeRect(tag, &d, value, false)) return 0;
        } else {
            const Fixed v = FixedOf(value);
            // A width is set by moving the right side by the difference, so the left side of the
            // extent stays: width 70 on an extent of 50 moves it by 20. Height works the same way
            // through the bottom.
            if (tag == kPropRectWidth)
                ChangeDefRect(kPropRectRight, relative ? v : v - (extent.right - extent.left), &d,
                              &extent, true);
            else if (tag == kPropRectHeight)
                ChangeDefRect(kPropRectBottom, relative ? v : v - (extent.bottom - extent.top), &d,
                              &extent, true);
            else
                ChangeDefRect(tag, v, &d, &extent, relative);
        }
        if (d == arc->rect) return 0;
        arc->rect = d;
        return 1;
    }
    case kPropStartAngle:
    case kPropArcAngle: {
        int32_t v = FixedOf(value);
        // Angles are stored as given, without normalizing, so a sweep of a whole turn or a
        // negative one survives.
        int32_t& field = tag == kPropStartAngle ? arc->startAngle : arc->arcAngle;
        if (relative) v += field;
        if (v == field) return 0;
        field = v;
        return 1;
    }
    default:
        return -1;
    }
}

int32_t CArcDTool::StoreChangedArc(CDrawTool* tool, CDrawContents* contents, int32_t index,
                                   THandle* handle, uint32_t offset, const TArc& arc) {
    // The order matters: the reflow information is collected while the record still holds the old
    // arc, Recalc reads the new arc from the record, and the reflow starts when the new bounds are
    // known.
    contents->CollectReflowInformation(index, true);
    PutArcAt(handle, offset, arc);
    tool->Recalc(contents, index, false);
    contents->InitiateReflow(index, false);
    return kStatusDrawChanged;
}

// Finds the oval whose extent is e2, given the old extent e and the old oval d, for a sweep that
// does not change. Each direction is solved alone: an extent as wide as the oval gives the sides
// directly; otherwise it covers half the oval, and the other half is mirrored over the centre.
// With e 60..110, d 10..110 and e2 60..130, the right side is 130 and the left 2 * 60 - 130 = -10.
TRect CArcDTool::OvalOfExtent(const TRect& e2, const TRect& e, const TRect& d) {
    TRect out = d;
    if (e.right - e.left == d.right - d.left) {
        out.left = e2.left, out.right = e2.right;
    } else if (e.left == d.left) {
        out.left = e2.left, out.right = 2 * e2.right - e2.left;
    } else {
        out.right = e2.right, out.left = 2 * e2.left - e2.right;
    }
    if (e.bottom - e.top == d.bottom - d.top) {
        out.top = e2.top, out.bottom = e2.bottom;
    } else if (e.top == d.top) {
        out.top = e2.top, out.bottom = 2 * e2.bottom - e2.top;
    } else {
        out.bottom = e2.bottom, out.top = 2 * e2.top - e2.bottom;
    }
    return out;
}

// Finds the point on the curve whose straight distance from the arc's end is the arrow's length,
// and cuts the arc back to it. If no arrow fits, base equals tip and the arc is unchanged; Draw
// tests for that.
void CArcDTool::CalcArrow(TArc* arc, TPoint* tip, TPoint* base, int32_t length, bool atStart) {
    const int32_t d = ArcPositive(atStart ? arc->startAngle : arc->startAngle + arc->arcAngle);
    *tip = PointAtAngle(arc->rect, d);
    *base = *tip;
    const double t = double(d) * 2.0 * M_PI / kArcTurn;
    const double sn = std::sin(t), cs = std::cos(t);
    // The local diameter of the curve: at the top and bottom the curve runs across, so the width
    // counts, and at the sides the height.
    const double s = sn * sn * (double(arc->rect.bottom) - arc->rect.top) +
                     cs * cs * (double(arc->rect.right) - arc->rect.left);
    if (s == 0) return;
    // For a circle the chord is the diameter times the sine of half the angle, so q is that sine.
    // From 0.5 on the head would span a sixth of a turn or more, and no arrow is made.
    const double q = double(length) / s;
    if (q >= 0.5 || q <= 0) return;
    // Into the arc: from the start in its direction, from the end against it.
    const int32_t into = (atStart ? 1 : -1) * (arc->arcAngle >= 0 ? 1 : -1);
    auto baseAt = [&](int32_t step) { return PointAtAngle(arc->rect, d + into * step); };
    // The first guess, exact for a circle apart from rounding: length 10 on diameter 100 gives q =
    // 0.1 and a step of 2090 units, about 11.5 degrees. On an oval the curvature changes along the
    // way, so the search below may have to correct it.
    int32_t step = static_cast<int32_t>(std::lround(2.0 * std::asin(q) * kArcTurn / (2 * M_PI)));
    TPoint point = baseAt(step);
    int64_t chord = ArcChord(point, *tip);
    if (std::llabs(chord - length) > kArcChordTolerance) {
        // A search by turn units: coarse steps while it comes closer, then single ones.
        int32_t bestStep = step;
        TPoint bestPoint = point;
        int64_t bestChord = chord;
        int32_t by = 1;
        bool failed = false;
        // Too long a chord means the step went too far into the arc, so the step is shortened; too
        // short a chord lengthens it.
        step += bestChord > length ? -by : by;
        for (int32_t n = kArcArrowSearchFirst; n > kArcArrowSearchLast; --n) {
            point = baseAt(step);
            chord = ArcChord(point, *tip);
            const bool closer = std::llabs(chord - length) < std::llabs(bestChord - length);
            // A single step that comes no closer means the best step has been found.
            if (!closer && by < 2) break;
            if (std::llabs(chord - length) <= kArcChordTolerance) {
                bestStep = step, bestPoint = point, bestChord = chord;
                break;
            }
            if (closer) {
                bestStep = step, bestPoint = point, bestChord = chord;
                // The first two rounds go by single units to confirm the direction; after that the
                // round's number, 38 and falling, is the step size until one overshoots.
                if (!failed && n < kArcArrowSearchFirst - 1) by = n;
            } else {
                // After an overshoot the search goes back to the best step and on from there by
                // single units; failed keeps it from speeding up again.
                failed = true;
                by = 1;
            }
            step = bestStep + (bestChord > length ? -by : by);
        }
        step = bestStep;
        point = bestPoint;
    }
    *base = point;
    // Cutting at the start moves the start angle and shortens the sweep by the same amount, so the
    // other end stays. At the end the sweep alone is shortened. The signs make both work for a
    // negative sweep, which grows towards zero.
    if (atStart) {
        arc->startAngle += into * step;
        arc->arcAngle -= (arc->arcAngle >= 0 ? step : -step);
    } else {
        arc->arcAngle -= (arc->arcAngle >= 0 ? step : -step);
    }
}

// Makes the dragged rectangle one quadrant of an oval twice its size, with the arc running from
// where the button went down to the pointer. Pressing at (50, 50) and dragging to (80, 20) gives
// the oval 50..110 by 20..80, start at three quarters, which is (50, 50), and a positive quarter
// sweep up to (80, 20). The start is always at a side of the oval, so the arc leaves it
// vertically.
void CArcDTool::QuarterOfDrag(const TRect& r, const TPoint& s, const TPoint& c, TArc* arc) {
    if (c.x < s.x) {
        arc->startAngle = kQuarterTurn;
        if (c.y < s.y) {
            arc->rect = TRect(2 * r.left - r.right, r.top, r.right, 2 * r.bottom - r.top);
            arc->arcAngle = -kQuarterTurn;
        } else {
            arc->rect = TRect(2 * r.left - r.right, 2 * r.top - r.bottom, r.right, r.bottom);
            arc->arcAngle = kQuarterTurn;
        }
    } else {
        arc->startAngle = 3 * kQuarterTurn;
        if (c.y < s.y) {
            arc->rect = TRect(r.left, r.top, 2 * r.right - r.left, 2 * r.bottom - r.top);
            arc->arcAngle = kQuarterTurn;
        } else {
            arc->rect = TRect(r.left, 2 * r.top - r.bottom, 2 * r.right - r.left, r.bottom);
            arc->arcAngle = -kQuarterTurn;
        }
    }
}

int32_t CArcDTool::SnapAngle(int32_t a) {
    // Counts half steps of 7.5 degrees and raises an odd count to the next even one, which rounds
    // to the nearest 15 degrees. 0x1000, or 22.5 degrees, is 3 half steps, becomes 4 and gives 2 *
    // 2730 + 1 = 5461, which is 30 degrees. A count of 48 is a whole turn and becomes 0.
    int32_t k = static_cast<int32_t>((int64_t{std::abs(a)} * kArcConstraintHalfSteps) >> 16);
    if (k & 1) ++k;
    if (k >= kArcConstraintHalfSteps) k = 0;
    // The k / 3 makes up for the fraction missing in kArcStepUnits, so that quarter turns come out
    // exact: k = 12 gives 6 * 2730 + 4 = 16384.
    const int32_t g = (k / 2) * kArcStepUnits + k / 3;
    return a < 0 ? -g : g;
}

void CArcDTool::AngleHandles(const TArc& arc, const TSMatrix& mapping, TPoint* start, TPoint* end) {
    *start = AngleToPoint(arc.rect, arc.startAngle) * mapping;
    *end = AngleToPoint(arc.rect, ArcEndAngle(arc)) * mapping;
}

bool CArcDTool::AngleHandlesHitTest(const TArc& arc, const TSMatrix& mapping, const TPoint& where,
                                    CDrawView* view, TSingleObjHitData* hit) {
    if (!view || !hit) return false;
    TPoint points[2];
    AngleHandles(arc, mapping, &points[0], &points[1]);
    // Number 0 is the start and 1 the end; TrackAngleHandle reads hit.number by this rule. The
    // start is tried first and so wins where both handles lie together.
    for (int16_t k = 0; k < 2; ++k) {
        TRect square;
        if (!view->HitTestHandle(points[k], where, square)) continue;
        hit->part = kHitPartAngle;
        hit->number = k;
        hit->handleRect = square;
        return true;
    }
    return false;
}

TRect CArcDTool::ArcInvalidationRect(CDrawContents* contents, THandle* handle, const TArc& arc,
                                     int16_t lineStyle) {
    // How far the hilite's marks reach beyond the points they sit on; the rectangle is widened by
    // it at the end, after the points are in.
    const TPoint reach = HiliteReach(contents, kArcInvalidationHandle);
    const TDrawObjHeader h = drawrec::Header(handle);
    const bool transformed = (h.flags & kDrawObjTransformed) != 0;
    const TSMatrix mapping =
        transformed ? GetMapping(contents, handle, ComputeExtend(arc).Center()) : TSMatrix();
    TRect r = h.bounds;
    // The header's bounds fit the turned curve, but the hilite frames the turned extent, whose
    // corners may stick out. So the extent's own mapped bounds are used, widened by half the line.
    if (transformed) {
        TRect extent = ComputeExtend(arc);
        r = ArcMappedBounds(RShape(kShapeRect, &extent, kShapeCopy), mapping);
        const Fixed width = GetLineWidth(contents, lineStyle);
        if (width != kNoLineWidth) r.Inset(-(width / 2));
    }
    TPoint start, end;
    AngleHandles(arc, mapping, &start, &end);
    r |= start;
    r |= end;
    r.Inset(-reach.x, -reach.y);
    return r;
}

void CArcDTool::DrawAngleHandles(IFocus* focus, const TArc& arc, const TSMatrix& mapping,
                                 bool invalidate) {
    CDrawModule* module = CDrawModule::sDrawModule;
    if (!module || !focus) return;
    TPoint start, end;
    AngleHandles(arc, mapping, &start, &end);
    if (Sorvex::ISorvexIconModel* mark = module->HandleMark(kMarkEndAngle)) {
        if (invalidate)
            mark->InvalidateAt(&end, focus);
        else
            mark->DrawAt(&end, focus, 0);
    }
    // With a sweep of zero or a whole turn both handles fall on one point, and the end mark alone
    // is drawn there.
    if (start == end) return;
    if (Sorvex::ISorvexIconModel* mark = module->HandleMark(kMarkStartAngle)) {
        if (invalidate)
            mark->InvalidateAt(&start, focus);
        else
            mark->DrawAt(&start, focus, 0);
    }
}

void CArcDTool::RefuseMasterEdit(CDrawContents* contents, CDrawSelection* selection) {
    // Throws instead of returning a status, so an edit stops here before anything has changed. The
    // status depends on whether one or several master objects are selected and on whether unlocked
    // ones are among them.
    const int32_t want = contents->WantChange(0, 0, nullptr);
    if (want < 0) ThrowError(want);
    int32_t count = 0;
    bool unlocked = false;
    CDrawSelection::CountMasterObjects(selection, &count, &unlocked);
    if (count == 1) ThrowError(unlocked ? kStatusMasterCopyMixed : kStatusMasterCopy);
    if (count >= 2) ThrowError(unlocked ? kStatusLockedMasterMixed : kStatusLockedMaster);
}

int32_t CArcDTool::TrackAngleHandle(CDrawTool* tool, CDrawContents* contents,
                                    CDrawSelection* selection, int32_t index, IFocus* focus,
                                    THandle* handle, uint32_t offset, Fixed lineWidth,
                                    const TSingleObjHitData& hit, TViewHitTest* test,
                                    uint8_t buttons, uint32_t time) {
    // Drags one end of the arc with live feedback and sends the result when the button is
    // released. Returns 1 when changes were sent and 0 when the drag never started or was
    // cancelled; the record itself is not written here.
    if (!contents || !focus || !test) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    view->LookupCursor(kCursorEditDrag);
    const bool startHandle = hit.number == 0;
    const TArc old = ArcAt(handle, offset);
    TArc arc = old;
    const TRect extent = ComputeExtend(old);
    const TSMatrix mapping = GetMapping(contents, handle, extent.Center());
    // The pointer is taken back through the inverse, so that angles are measured on the unturned
    // oval of the record.
    const TSMatrix inverse = mapping.Invert();
    const bool pie = old.wedge != 0;
    TArc first = old;
    RShape shape(&first, kShapeCopy);
    // An open arc gets a radius line to show the angle being dragged; a pie needs none, since its
    // closed outline already has the radii.
    auto* feedback = new XShapeDToolMouseFeedback(
        focus, shape, pie ? kFillClosedFrame : kFillOpenFrame, !pie, &mapping, lineWidth);
    TempRef<IVLUnknown> painter(feedback);
    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    HoldDragOverlay(focus, feedback, &service, &hold);
    TempRef<CMouseTracker> tracker(new CMouseTracker(
        view, buttons, test->point, time, test->modifiers, kCreateDragThreshold, nullptr));
    // A press without enough movement ends here, before RefuseMasterEdit, so a mere click on a
    // master object's handle raises no error.
    uint16_t change = AwaitDragStart(tracker.Get());
    if (change == 0) return 0;
    RefuseMasterEdit(contents, selection);

    const int32_t endAngle = ArcEndAngle(old);
    // The sense of the sweep as a signed whole turn, which can be added to a sweep to bring it
    // back to that sense. Zero for an arc with no sweep yet.
    int32_t direction = old.arcAngle > 0 ? kArcTurn : old.arcAngle < 0 ? -kArcTurn : 0;
    int32_t previous = old.arcAngle;
    bool released = false;
    for (;;) {
        if (change == kTrackCancelled) break;
        if (change & (kTrackMoved | kTrackModifiersChanged)) {
            const TPoint pointer = tracker->CurrentPoint();
            const TPoint p = pointer * inverse;
            int32_t a = AngleOfPoint(old.rect, p);
            if (MeansFirst(kModKeyAngle, tracker->CurrentModifiers(), kModMeaningConstrain))
                a = SnapAngle(a);
            // Moving the start keeps the end where it was, so the sweep changes as well. Moving
            // the end changes the sweep alone.
            if (startHandle) {
                arc.startAngle = a;
                arc.arcAngle = endAngle - a;
            } else {
                arc.arcAngle = a - old.startAngle;
            }
            // Crossing the zero at the top makes the difference jump by a turn, which this undoes:
            // from start 0xC000 to a pointer at 0x2000 the difference is -0xA000, and adding a
            // turn gives the sweep 0x6000.
            if (direction != 0 && ArcSign(arc.arcAngle) != 0 &&
                ArcSign(arc.arcAngle) != ArcSign(direction))
                arc.arcAngle += direction;
            // A jump of more than half a turn in the sweep's own sense means the pointer went back
            // past the fixed end, so the arc turns round. With start 0, going from 0x400 to 0xFC00
            // is a jump of 0xF800; the direction flips and the sweep becomes -0x400 instead of
            // nearly a full oval.
            if (direction != 0 &&
                int64_t{arc.arcAngle - previous} * ArcSign(direction) > kArcHalfTurn) {
                direction = -direction;
                arc.arcAngle += direction;
            }
            // An arc that had no sweep takes its sense from the first movement.
            if (direction == 0 && arc.arcAngle != 0)
                direction = arc.arcAngle > 0 ? kArcTurn : -kArcTurn;
            previous = arc.arcAngle;
            feedback->SetArc(arc);
            feedback->SetRadius(old.rect, a);
            TValue angle(kTypeAngleValue,
                         static_cast<uint32_t>(startHandle ? arc.startAngle : arc.arcAngle));
            TValue* text = nullptr;
            try {
                text = angle.Convert(kTypeCStr);
            } catch (CException* e) {
                e->Release(); // no label without a text of the angle
            }
            if (text) {
                if (CStr* str = text->AcquireStr()) {
                    feedback->Label().SetTextAndPosition(str, &pointer);
                    str->Release();
                }
                text->Release();
            }
            hold.overlay->Refresh();
        }
        if (change & kTrackReleased) {
            released = true;
            break;
        }
        change = tracker->WaitForChange();
    }
    // The tracker and the overlay go before the outcome is looked at, so the feedback is off the
    // screen on a cancelled drag as well as before the object changes.
    tracker.Clear();
    hold.Drop();
    if (!released) return 0;
    {
        // The changes of the dragged object, one undoable step.
        TUndoGroup step;
        const TRect newExtent = ComputeExtend(arc);
        // The object turns about the centre of its extent, and the new sweep moves that centre.
        // Left alone, the turned arc would jump when dropped. Shifting it by where the old mapping
        // puts the new centre, less the centre itself, holds it still. With a clockwise quarter
        // turn about (60, 60) and a new centre (85, 35), the mapped centre is (85, 85) and the
        // shift (0, 50).
        if (mapping.complexity > kMatrixIdentity && newExtent.Center() != extent.Center()) {
            TValue position;
            // The position is read before any change is sent, so the correction starts from the
            // object as the drag found it.
            const int32_t status = tool->GetObjProperty(contents, index, handle, 0,
                                                        kPropObjectPosition, &position, 0, false);
            if (status < 0) ThrowError(status);
            position.ConvertToSingle();
            TPoint at;
            if (position.payload && position.size >= int16_t{sizeof at}) {
                std::memcpy(&at, reinterpret_cast<const void*>(position.payload), sizeof at);
                const TPoint centre = newExtent.Center();
                const TPoint moved = centre * mapping;
                at.x += moved.x - centre.x;
                at.y += moved.y - centre.y;
                TValue point;
                point.Set(kTypePoint, &at, sizeof at, false);
                SendObjectData(contents, index, kPropObjectPosition, point, false);
            }
        }
        // The start goes first and the sweep follows for both handles, because moving the start
        // changes the sweep too.
        if (startHandle)
            SendObjectData(contents, index, kPropStartAngle,
                           TValue(kTypeFixed, static_cast<uint32_t>(arc.startAngle)), false);
        SendObjectData(contents, index, kPropArcAngle,
                       TValue(kTypeFixed, static_cast<uint32_t>(arc.arcAngle)), false);
    }
    return 1;
}

int32_t CArcDTool::CreateQuarter(uint32_t classTag, bool pie, CDrawContents* contents,
                                 IFocus* focus, CDrawSelection* selection, uint8_t buttons,
                                 const TPoint& point, uint32_t time, bool centred,
                                 const TValue* parameters) {
    // Supplies the quarter arc's own part of a drag that creates an object: the feedback, the
    // geometry and the properties sent. RunMouseCreation drives it.
    class TQuarterCreation final : public TMouseCreation {
    public:
        TQuarterCreation(IFocus* focus, uint32_t classTag, bool pie) : classTag(classTag) {
            arc.arcAngle = kQuarterTurn;
            arc.wedge = pie ? 1 : 0;
            TArc a = arc;
            RShape shape(&a, kShapeCopy);
            feedback =
                new XShapeDToolMouseFeedback(focus, shape, pie ? kFillClosedFrame : kFillOpenFrame,
                                             false, nullptr, kNoLineWidth);
        }
        ~TQuarterCreation() { feedback->Release(); }
        TQuarterCreation(const TQuarterCreation&) = delete;
        TQuarterCreation& operator=(const TQuarterCreation&) = delete;

        // The caller gets a reference of its own; the one from the constructor is given up in the
        // destructor.
        IVLUnknown* Feedback() override {
            feedback->AddRef();
            return feedback;
        }
        void Track(const TPoint& start, const TPoint& current, const TPoint& pointer,
                   bool constrain, bool centred, const TCreationUnits& units,
                   TCreationCoords& coords) override {
            TPoint p = current;
            const TRect r =
                TrackCreationRect(start, &p, pointer, constrain, centred, units, feedback->Label());
            // Begins as a copy, so the wedge is kept and a pie is still shown closed.
            // QuarterOfDrag sets the oval and both angles; p is used instead of current because
            // TrackCreationRect may adjust it.
            TArc next = arc;
            QuarterOfDrag(r, start, p, &next);
            if (next.rect != arc.rect || next.arcAngle != arc.arcAngle ||
                next.startAngle != arc.startAngle) {
                arc = next;
                feedback->SetArc(arc);
                coords.Show(r);
            }
        }
        uint32_t ClassTag() const override { return classTag; }
        // Nothing is added here because the oval travels with the two angles in AddProperties.
        void AddGeometry(TMessage*) override {}
        void AddProperties(TRecord* properties) override {
            AddRectAndFixedPair(properties, arc.rect, kPropStartAngle, arc.startAngle,
                                kPropArcAngle, arc.arcAngle);
        }

    private:
        XShapeDToolMouseFeedback* feedback; // counted
        uint32_t classTag;
        TArc arc{};
    };
    TQuarterCreation creation(focus, classTag, pie);
    return RunMouseCreation(creation, contents, focus, selection, buttons, point, time, centred,
                            parameters);
}

// ---- CArcDTool ----

void CArcDTool::RegisterClass() {
    RegisterMaker(kCArcDToolClassTag, &MakeArcTool);
}

CArcDTool::CArcDTool() : CDrawTool(nullptr, kToolNameList, kArcToolKind, false) {}

TArc CArcDTool::ArcOf(CDrawContents* contents, int32_t index) {
    // The record is held just long enough to copy the arc, so callers may open it again
    // afterwards.
    THeldDrawRecord record(contents, index, false, kArcRecordBytes);
    return ArcAt(&record.handle, kArcOffset);
}

// The centre of the extent is the pivot, not the centre of the oval. Everything that maps an arc
// has to use the same one, or the drawing, its handles and its bounds drift apart.
TSMatrix CArcDTool::MappingOf(CDrawContents* contents, THandle* handle, const TArc& arc) {
    return GetMapping(contents, handle, ComputeExtend(arc).Center());
}

void CArcDTool::EleConv(TVListEleConvPB* pb) {
    // Reads the six four-byte values with their byte order converted, then the wedge byte as it
    // is. Fewer than 24 bytes are left unread, and data that ends after the angles is accepted
    // without a wedge. target and left advance together for whoever reads on.
    if (pb->left < 24) return;
    pb->source->ReadSexed(6, 4, pb->target);
    pb->target += 24;
    pb->left -= 24;
    if (pb->left < 1) return;
    pb->source->Read(1, pb->target);
    pb->target += 1;
    pb->left -= 1;
}

int32_t CArcDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                          const TValue* parameters) {
    // The record must have the arc's size before it is held and written below.
    contents->SetObjectDataSize(index, kArcRecordBytes);
    const int16_t style = contents->DefaultLine(false);
    CDrawStyleList* styles = contents->StyleList();
    {
        THeldDrawRecord record(contents, index, true, kArcRecordBytes);
        TArc arc{};
        arc.rect = kArcDefaultOval;
        arc.arcAngle = kQuarterTurn;
        PutArcAt(&record.handle, kArcOffset, arc);
        const auto previous = drawrec::Header(&record.handle).drawStyle;
        // The object gives up its use of the old style and takes one of the default line below,
        // which keeps the style list's use counts in step with the records.
        if (previous != 0 && styles) styles->UseFreeAt(previous, false);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), style);
    }
    if (style != 0 && styles) styles->UseFreeAt(style, true);
    // The record is released by now, as Recalc holds it again. Recalc comes last and quietly, so
    // the bounds fit whatever the arc has become and no change of mapping is announced for a new
    // object.
    const int32_t status = CDrawTool::Create(contents, index, value, parameters);
    Recalc(contents, index, true);
    return status;
}

int32_t CArcDTool::Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                           uint32_t fromClass, uint32_t toClass, bool own) {
    if (fromClass == toClass)
        return ConvertToSameKind(contents, index, kCArcDToolClassTag, kArcRecordBytes);
    const int16_t ownIndex = ToolInfoIndexOf(contents, kCArcDToolClassTag);
    if (own) return CDrawTool::Convert(contents, index, size, other, fromClass, toClass, own);
    if (!other) return kStatusCannotConvertKind;
    // Another kind becomes an arc over its whole extent.
    const TRect extent = other->Extend(contents, index);
    const bool fromArea = other->IsA(kCAreaDToolClassTag);
    if (fromArea) {
        TDrawObjHeader head{};
        contents->ObjectHead(index, &head);
        // An area with a tenant is refused before anything is written, so the object stays as it
        // was.
        if (head.tenant != 0) return kStatusCannotConvertTenant;
        THeldDrawRecord record(contents, index, true, kAreaRecordBytes);
        const int16_t fill = drawrec::Header(&record.handle).drawStyle;
        const int16_t border = drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset);
        // An arc has no fill, so the use of the fill style is freed. The border style becomes the
        // arc's line; its use moves with it and needs no counting.
        if (fill != 0)
            if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(fill, false);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), border);
    }
    contents->SetObjectDataSize(index, kArcRecordBytes);
    THeldDrawRecord record(contents, index, true, kArcRecordBytes);
    TArc arc{};
    arc.rect = extent;
    // A whole turn shows the full oval, and ComputeExtend returns all of its rectangle, so the
    // object keeps its extent through the conversion.
    arc.arcAngle = kArcTurn;
    PutArcAt(&record.handle, kArcOffset, arc);
    record.handle.Lock()[kArcOffset + kArcStoredBytes] = 0;
    drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) & ~kArcConvertedClears);
    drawrec::PutFieldAt<int16_t>(&record.handle, kDrawObjToolInfoOffset, ownIndex);
    return kStatusDrawChanged;
}

void CArcDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                     uint16_t, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty() || !contents) return;
    const TDrawObjHeader h = drawrec::Header(handle);
    CDrawStyleList* styles = contents->StyleList();
    // The line is all there is to see of an arc, so without a style nothing is drawn.
    if (h.drawStyle == 0 || !styles) return;
    TArc arc = ArcAt(handle, kArcOffset);
    arc.wedge = 0;
    // Taken before the arrows cut the arc back: a shorter sweep can have another extent and so
    // another pivot, and the curve would shift away from its arrowheads.
    const TSMatrix mapping = MappingOf(contents, handle, arc);
    const bool transformed = (h.flags & kDrawObjTransformed) != 0;
    if (h.flags & (kDrawObjArrowStart | kDrawObjArrowEnd)) {
        Fixed w = GetLineWidth(contents, h.drawStyle);
        if (w == kNoLineWidth) w = 0;
        const Fixed a = ArrowHeadWidth(w);
        for (const bool atStart : {true, false}) {
            if (!(h.flags & (atStart ? kDrawObjArrowStart : kDrawObjArrowEnd))) continue;
            TPoint tip, base;
            // The true end, kept before CalcArrow shortens the sweep. The correction for an arrow
            // at the end is measured from here.
            const int32_t endBefore = arc.startAngle + arc.arcAngle;
            CalcArrow(&arc, &tip, &base, a, atStart);
            if (base == tip) continue;
            TPoint b = DrawArrow(focus, base, tip, contents, h.drawStyle, mapping);
            // For a turned arc or a hit test the cut made by CalcArrow is good enough, and the
            // finer fit to the arrowhead is left out.
            if (hitTest || transformed) continue;
            // The arc meets the arrow's base, a quarter of the line's width into the head.
            const double dx = double(tip.x) - b.x, dy = double(tip.y) - b.y;
            const double len = std::sqrt(dx * dx + dy * dy);
            if (len > 0) {
                b.x += static_cast<Fixed>(std::lround(dx * (w / 4.0) / len));
                b.y += static_cast<Fixed>(std::lround(dy * (w / 4.0) / len));
            }
            const int32_t angle = AngleOfPoint(arc.rect, b);
            if (atStart) {
                const int32_t end = arc.startAngle + arc.arcAngle;
                // The normalized difference is brought to the sense of the sweep, so a shift
                // further into the arc is small and one back towards the tip is nearly a turn. For
                // a positive sweep 0x100 ahead is applied, while 0x100 behind becomes 0xFF00 and
                // is dropped. The sweep is then reckoned anew so that the end stays.
                int32_t delta = NormalizeTurn(angle - ArcPositive(arc.startAngle) + kArcTurn);
                if (arc.arcAngle < 0 && delta > 0) delta -= kArcTurn;
                if (arc.arcAngle > 0 && delta < 0) delta += kArcTurn;
                if (std::abs(delta) < kArcHalfTurn) {
                    arc.startAngle += delta;
                    arc.arcAngle = end - arc.startAngle;
                }
            } else {
                // Takes the shorter way round: with the end at 0x4000 and the meeting angle at
                // 0x3E00 the difference is 0xFE00, which becomes -0x200. The start may have been
                // moved by its own arrow, so the sweep is counted from its present value.
                int32_t delta = NormalizeTurn(angle - ArcPositive(endBefore) + kArcTurn);
                if (delta > kArcHalfTurn) delta -= kArcTurn;
                if (delta < -kArcHalfTurn) delta += kArcTurn;
                arc.arcAngle = endBefore + delta - arc.startAngle;
            }
        }
    }
    RShape shape(&arc, kShapeCopy);
    RTransform t;
    t.Init();
    if (transformed) t.SetMapping(mapping);
    shape.SetTransform(t.Record());
    if (hitTest) SetShapeHitCode(shape, kHitCodeLine, kHitWeightLine);
    styles->Draw(h.drawStyle, shape, kArcLineDrawMode, focus);
}

void CArcDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TArc arc = ArcAt(pb.handle, kArcOffset);
    const TSMatrix mapping = MappingOf(pb.contents, pb.handle, arc);
    // The frame and its handles go round the extent, not the oval, while the angle handles sit on
    // the curve and appear from their own hilite level on.
    DrawRectHilite(pb, ComputeExtend(arc), mapping);
    if (pb.level >= kHiliteLevelExtraHandles) DrawAngleHandles(pb.focus, arc, mapping, false);
}

void CArcDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty()) return;
    const TArc arc = ArcAt(pb.handle, kArcOffset);
    const TSMatrix mapping = MappingOf(pb.contents, pb.handle, arc);
    ChangeRectHilite(pb, ComputeExtend(arc), mapping);
    // The angle handles change when the whole hilite does, not with one numbered handle, and when
    // they were shown before or will be after. They are invalidated rather than drawn.
    if (pb.handleNumber < 0 &&
        (pb.oldLevel >= kHiliteLevelExtraHandles || pb.newLevel >= kHiliteLevelExtraHandles))
        DrawAngleHandles(pb.focus, arc, mapping, true);
}

void CArcDTool::HitHilite(CDrawContents* contents, int32_t index, THandle*, uint32_t, int32_t,
                          IFocus* focus, int16_t) {
    if (focus) focus->DrawShape(GetShape(contents, index, kArcShapeKindHilite, 0));
}

void CArcDTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                          THandle* handle, bool flag) {
    CDrawTool::HitCursor(hit, test, contents, handle, flag);
    // The base class chooses first. The resize cursor replaces its choice over an angle handle
    // just where that was none or the plain body cursor.
    if (hit->part == kHitPartAngle && (hit->cursorTag == 0 || hit->cursorTag == kCursorBody))
        hit->cursorTag = kCursorResize;
}

bool CArcDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                        THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                        bool flag) {
    if (!(mode & kHitModeHandles))
        return HitTestByDrawing(mode, test, contents, index, handle, size, hit, focus);
    // Null when the focus belongs to no drawing view; AngleHandlesHitTest then reports no hit.
    auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
    const TArc arc = ArcAt(handle, kArcOffset);
    const TSMatrix mapping = MappingOf(contents, handle, arc);
    // The extent's handles are tried first, so one of them wins where an angle handle overlaps it.
    const bool found = RectHandlesHitTest(ComputeExtend(arc), test->point, hit, mapping, view) ||
                       AngleHandlesHitTest(arc, mapping, test->point, view, hit);
    if (found) HitCursor(hit, test, contents, handle, flag);
    return found;
}

TRect CArcDTool::Extend(CDrawContents* contents, int32_t index) {
    return ComputeExtend(ArcOf(contents, index));
}

// Turns the given rectangle in place from a wanted extent into the oval that has it.
void CArcDTool::Extend2DefRect(CDrawContents* contents, int32_t index, TRect* rect) {
    const TArc arc = ArcOf(contents, index);
    *rect = OvalOfExtent(*rect, ComputeExtend(arc), arc.rect);
}

TRect CArcDTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                  int16_t) {
    // Callers may come without the record. It is then held in a pointer outside the block, because
    // handle refers into it until the return.
    std::unique_ptr<THeldDrawRecord> held;
    if (!handle || handle->IsEmpty()) {
        held = std::make_unique<THeldDrawRecord>(contents, index, false, kArcRecordBytes);
        handle = &held->handle;
    }
    return ArcInvalidationRect(contents, handle, ArcAt(handle, kArcOffset),
                               drawrec::Header(handle).drawStyle);
}

// Derives the header's bounds from the arc, mapping, style and arrows in the record, and so has to
// run after each change of one of these.
void CArcDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect extent;
    {
        THeldDrawRecord record(contents, index, true, kArcRecordBytes);
        TArc arc = ArcAt(&record.handle, kArcOffset);
        arc.wedge = 0;
        extent = ComputeExtend(arc);
        const TDrawObjHeader h = drawrec::Header(&record.handle);
        TRect bounds = extent;
        // The bounds of a turned arc come from the mapped curve, about the same pivot as in Draw.
        if (h.flags & kDrawObjTransformed) {
            RShape shape(&arc, kShapeCopy);
            bounds = ArcMappedBounds(shape, GetMapping(contents, &record.handle, extent.Center()));
        }
        if (h.drawStyle != 0) {
            // Insetting by a negative amount widens. The line reaches beyond the curve, and an
            // arrowhead, centred on the curve, reaches half its width beyond it.
            bounds.Inset(-BorderOutset(contents, h.drawStyle));
            if (h.flags & (kDrawObjArrowStart | kDrawObjArrowEnd)) {
                Fixed w = GetLineWidth(contents, h.drawStyle);
                if (w == kNoLineWidth) w = 0;
                bounds.Inset(-(ArrowHeadWidth(w) / 2));
            }
        }
        drawrec::PutFieldAt(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    // Sent after the block has released the record, and with the extent as it was before mapping
    // and widening. A quiet call leaves it out.
    if (!quiet) DrawObjChangedMapping(contents, index, &extent);
}

void CArcDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    // Collected while the arc is still in its old place; the reflow begins after the record has
    // been written and released.
    contents->CollectReflowInformation(index, false);
    {
        THeldDrawRecord record(contents, index, true, kArcRecordBytes);
        TArc arc = ArcAt(&record.handle, kArcOffset);
        // Moving the oval is enough, since the angles are relative to it.
        arc.rect.Offset(offset.x, offset.y);
        PutArcAt(&record.handle, kArcOffset, arc);
    }
    contents->InitiateReflow(index, false);
}

void CArcDTool::PostSetBounds(CDrawContents* contents, int32_t index, const TRect& scale,
                              int32_t handle) {
    const TArc arc = ArcOf(contents, index);
    const TRect extent = ComputeExtend(arc);
    // The scaling applies to the extent, which is what the handles surround. The result is turned
    // back into an oval, as that is what the record stores.
    const TRect scaled = ScaledBounds(extent, scale, handle);
    TRect before = arc.rect;
    TRect after = OvalOfExtent(scaled, extent, arc.rect);
    SetDefRectWithMove(contents, index, &before, &after, false);
}

RShape CArcDTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t) {
    // An open curve encloses nothing, so what it offers for clipping is an empty shape.
    if (kind == kShapeKindClip) {
        RShape empty;
        empty.SetFill(kFillClosedFrame);
        return empty;
    }
    THeldDrawRecord record(contents, index, false, kArcRecordBytes);
    TArc arc = ArcAt(&record.handle, kArcOffset);
    arc.wedge = 0;
    RShape shape(&arc, kShapeCopy);
    // This kind asks for the bare curve, without attributes, transform or style.
    if (kind == kShapeRect) return shape;
    if (kind != kArcShapeKindNoAttributes && kind != kArcShapeKindUnmapped)
        shape.SetAttributes(shape.Attributes() | kArcShapeAttrMapped);
    // The unmapped kind skips the mapping and the style together, while the kind without
    // attributes still gets both.
    if (kind != kArcShapeKindUnmapped) {
        if (drawrec::Flags(&record.handle) & kDrawObjTransformed) {
            RTransform t = shape.GetTransform();
            if (!t.Record()) t.Init();
            t.SetMapping(MappingOf(contents, &record.handle, arc));
            shape.SetTransform(t.Record());
        }
        if (CDrawStyleList* styles = contents->StyleList())
            styles->ApplyStyleProperties(kind, drawrec::Header(&record.handle).drawStyle,
                                         kArcLineStyleClass, &shape);
    }
    // Set after the style, so the arc is an open line whatever fill the style has put on the
    // shape.
    shape.SetFill(kFillOpenFrame);
    return shape;
}

int32_t CArcDTool::SetAnchorMover(CDrawContents* contents, const THitData& hit, TPoint* anchor,
                                  TPoint* mover, int32_t) {
    // The number counts the handles of the extent, so the anchor and the mover have to be taken
    // from it and not from the oval.
    return CAreaDTool::RectAnchorMover(Extend(contents, hit.index), hit.objectHit.number, anchor,
                                       mover);
}

int32_t CArcDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                               uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                               const TValue* parameters) {
    return CreateQuarter(kCArcDToolClassTag, false, contents, focus, selection, buttons, point,
                         time, centred, parameters);
}

int32_t CArcDTool::MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                               IFocus* focus, THandle* handle, uint32_t,
                               const TSingleObjHitData& hit, TViewHitTest* test, uint8_t buttons,
                               uint32_t time) {
    // Only the angle handles are edited here; 0 tells the caller that nothing was done with any
    // other part.
    if (hit.part != kHitPartAngle || !handle) return 0;
    const Fixed width = GetLineWidth(contents, drawrec::Header(handle).drawStyle);
    return TrackAngleHandle(this, contents, selection, index, focus, handle, kArcOffset, width, hit,
                            test, buttons, time);
}

// Shared by kinds that keep arrows in the object flags. Returns false and leaves out alone for
// other tags, so the caller can go on looking.
bool AnswerArrowProperty(uint32_t objectFlags, uint32_t tag, TValue* out) {
    switch (tag) {
    case kPropArrowStart:
        out->Set(kTypeBoolean, (objectFlags & kDrawObjArrowStart) ? 1 : 0);
        return true;
    case kPropArrowEnd:
        out->Set(kTypeBoolean, (objectFlags & kDrawObjArrowEnd) ? 1 : 0);
        return true;
    case kPropArrowMode: {
        const uint32_t both = objectFlags & (kDrawObjArrowStart | kDrawObjArrowEnd);
        const uint32_t mode = both == 0                    ? kArrowNone
                              : both == kDrawObjArrowStart ? kArrowStart
                              : both == kDrawObjArrowEnd   ? kArrowEnd
                                                           : kArrowBoth;
        out->Set(kTypeTag, mode);
        return true;
    }
    default:
        return false;
    }
}

// Changes the caller's copy of the flags and returns whether the tag was an arrow property with a
// value, not whether a flag changed; SetObjProperty compares the flags itself.
bool ChangeArrowFlags(uint32_t tag, const TValue* value, uint32_t* flags) {
    if (tag != kPropArrowStart && tag != kPropArrowEnd && tag != kPropArrowMode) return false;
    if (!value) return false;
    if (tag == kPropArrowMode) {
        // The mode replaces both arrows, so a tag that names none of the modes tested below leaves
        // the object without arrows.
        const uint32_t mode = value->GetTag();
        *flags &= ~(kDrawObjArrowStart | kDrawObjArrowEnd);
        if (mode == kArrowStart || mode == kArrowBoth) *flags |= kDrawObjArrowStart;
        if (mode == kArrowEnd || mode == kArrowBoth) *flags |= kDrawObjArrowEnd;
    } else {
        const uint32_t bit = tag == kPropArrowStart ? kDrawObjArrowStart : kDrawObjArrowEnd;
        *flags = value->GetBoolean() ? *flags | bit : *flags & ~bit;
    }
    return true;
}

int32_t CArcDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                  uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                  bool flag) {
    const TArc arc = ArcAt(handle, kArcOffset);
    if (AnswerArrowProperty(drawrec::Flags(handle), tag, out)) return 0;
    switch (tag) {
    case kPropObjectRect:
        // Answers the oval, matching what ChangeArc sets for this tag, so a value read here can be
        // set again.
        out->Set(kTypeRect, &arc.rect, sizeof arc.rect, false);
        return 0;
    case kPropStartAngle:
        out->Set(kTypeAngleValue, static_cast<uint32_t>(arc.startAngle));
        return 0;
    case kPropArcAngle:
        out->Set(kTypeAngleValue, static_cast<uint32_t>(arc.arcAngle));
        return 0;
    default:
        break;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoLine)) {
        // An arc has a single line, so element 0 or -1 is accepted and other elements are refused.
        if (element != 0 && element != -1) return kStatusRefused;
        return styles->GetLineStyleProp(drawrec::Header(handle).drawStyle, tag, out, flag);
    }
    // Refused outright, so that a fill property is not passed on to the base class as if an arc
    // had a fill.
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill)) return kStatusRefused;
    return CDrawTool::GetObjProperty(contents, index, handle, size, tag, out, element, flag);
}

int32_t CArcDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                  uint32_t size, uint32_t tag, const TValue* value, int16_t element,
                                  uint16_t flags) {
    const bool relative = (flags & kSetRelative) != 0;
    TArc arc = ArcAt(handle, kArcOffset);
    // The groups are tried in turn: geometry, arrows, line style, fill, then the base class. A
    // result of 0 means the tag belonged here but nothing changed, and no reflow or redraw
    // follows.
    if (const int32_t changed = ChangeArc(tag, value, relative, &arc); changed >= 0)
        return changed ? StoreChangedArc(this, contents, index, handle, kArcOffset, arc) : 0;
    if (uint32_t now = drawrec::Flags(handle); ChangeArrowFlags(tag, value, &now)) {
        // Arrowheads widen the bounds, so a real change needs Recalc, and setting a flag to what
        // it was skips it.
        if (now == drawrec::Flags(handle)) return 0;
        drawrec::PutFlags(handle, now);
        Recalc(contents, index, false);
        return kStatusDrawChanged;
    }
    CDrawStyleList* styles = contents->StyleList();
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoLine)) {
        int16_t line = drawrec::Header(handle).drawStyle;
        // The change may leave the object with another style index in line, so it is written back
        // before Recalc, which reads the style from the record to find the width.
        const int32_t status = ChangeStyleProp(styles, true, &line, tag, value, relative);
        drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, drawStyle), line);
        Recalc(contents, index, false);
        return status;
    }
    if (styles && (styles->PropertyInfo(tag) & kDrawInfoFill)) return kStatusRefused;
    return CDrawTool::SetObjProperty(contents, index, handle, size, tag, value, element, flags);
}

bool CArcDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // Arrows and angles belong to the object as a whole, so they are not claimed when the question
    // is about elements.
    if (!forElements && (tag == kPropArrowStart || tag == kPropArrowEnd || tag == kPropArrowMode ||
                         tag == kPropStartAngle || tag == kPropArcAngle))
        return true;
    return CDrawTool::KnownProperty(contents, tag, forElements);
}

void CArcDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                 TCDSelPropCache* cache) {
    CDrawTool::GetAllProperties(contents, index, handle, cache);
    const int16_t line = drawrec::Header(handle).drawStyle;
    // The one style is entered in both groups, the lines alone and the fills and lines together.
    cache->styles[kStylesFillAndLine].InsertStyleIndex(line);
    cache->styles[kStylesLine].InsertStyleIndex(line);
    const TArc arc = ArcAt(handle, kArcOffset);
    cache->MergeSlot(kSlotWedgeStart, kTypeAngleValue, static_cast<uint32_t>(arc.startAngle));
    cache->MergeSlot(kSlotWedgeAngle, kTypeAngleValue, static_cast<uint32_t>(arc.arcAngle));
    const uint32_t arrows = drawrec::Flags(handle) & (kDrawObjArrowStart | kDrawObjArrowEnd);
    // Both sets gather over the selected objects. A flag found in anySet and in anyClear is on in
    // some objects and off in others, which is why the clear ones are recorded as well.
    cache->anySet |= arrows;
    cache->anyClear |= ~arrows & (kDrawObjArrowStart | kDrawObjArrowEnd);
    cache->flags |= kCacheAngleSlots | kCacheHasArrows;
}
