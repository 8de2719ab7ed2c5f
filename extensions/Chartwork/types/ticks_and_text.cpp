/*
 * Lays out and draws the ticks, labels and title of one axis position. The constructor works out
 * the mark vectors, label offset and title direction from the position's flags and the chart
 * type's lengths; the draw, invalidate and transform calls then apply them at a tick point or at
 * the middle of the axis. The SetTickDir family turns a finished layout without adding marks. The
 * title lies beyond LabelReach, which reads the extent measured while labels were drawn, so labels
 * are best drawn first. Title calls borrow the shared text state through TTitleMode, which puts it
 * back.
 */
#include "extensions/Chartwork/types/ticks_and_text.h"

#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/ternary_type.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Position flags read here.
constexpr uint32_t kPosLabels = 0x2;
constexpr uint32_t kPosOtherSide = 0x8;
constexpr uint32_t kPosSuppressed = 0x10;
// On a flat chart the Along3 and Along2 marks lie on opposite sides of the axis line. In 3D,
// Along3 follows the position's second plane direction, Along2 the first, and Across runs against
// the wall vector.
constexpr uint32_t kPosMajorAlong3 = 0x100;
constexpr uint32_t kPosMajorAlong2 = 0x200;
constexpr uint32_t kPosMajorAcross = 0x400;
constexpr uint32_t kPosMinorAlong3 = 0x1000;
constexpr uint32_t kPosMinorAlong2 = 0x2000;
constexpr uint32_t kPosMinorAcross = 0x4000;
constexpr uint32_t kPosSwapWalls = 0x100000;
// Label format bit: the labels lie on the other side of the axis.
constexpr uint16_t kFormatOtherSide = 0x4;
constexpr double kTextsFixedUnit = 65536.0;
// A full turn in the units CentreFor works in: 0x4000 is a quarter turn, 0x8000 a half.
constexpr double kTurn = 65536.0;
// A title's text turns a quarter when its axis runs upright (clockwise degrees).
constexpr int32_t kUprightTitle = 270;

Fixed Rounded(double v) {
    return static_cast<Fixed>(std::lround(v));
}

} // namespace

TGTicksAndText::TGTicksAndText(CGFocus* focus_, CGScaler* axis_, int16_t position_,
                               const TGVector* start_, const TGVector* end_)
    : TGText(focus_, axis_->TextStyle(), axis_->NumberFormat(), 0, kTGTextRecordExtent, 0),
      axis(axis_), position(position_) {
    background = axis->LabelBackStyle();
    longestOffset = &longest;
    // The caller's line counts only when both ends are given; with just one, the axis supplies
    // both. The two further vectors come from the axis either way.
    if (start_ && end_) {
        start = *start_;
        end = *end_;
        axis->GetScalerPosition(focus, nullptr, nullptr, static_cast<uint16_t>(position), &extraA,
                                &extraB);
    } else {
        axis->GetScalerPosition(focus, &start, &end, static_cast<uint16_t>(position), &extraA,
                                &extraB);
    }
    titleAnchor.Sum(start, end);
    titleAnchor.Scale(0.5);
    const TGScalerPos& pos = axis->Position(position);
    // A suppressed position keeps its line and title anchor, but gets no marks, a zero title
    // direction and no wrap width of its own.
    if (pos.flags & kPosSuppressed) return;
    CGContents* contents = axis->Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    double l1 = 0, l2 = 0, l4 = 0;
    TickLengths(&l1, &l2, &l4);
    const double g = l1, n = l2, j = g + l4;
    const uint32_t f = pos.flags;
    const bool threeD = focus && focus->Is3D();
    // The label distance: beyond the tick marks when they point to the labels' side.
    const bool ticksToLabels =
        threeD ? (f & kPosMajorAcross) != 0
               : (f & ((pos.labelFormat & kFormatOtherSide) ? kPosMajorAlong2 : kPosMajorAlong3));
    // With a major length of 5 and a gap of 6, labels on the marks' side start at 11 points,
    // others at 6. A nonzero extraA already moves the labels off the line, so the mark's length is
    // then not added.
    double k = extraA.Length() == 0 && ticksToLabels ? j : l4;
    // SetTickDir takes a zero offset to mean no labels, so a distance of zero is raised to one
    // point.
    if (k == 0) k = 1;
    double t = extraB.Length() == 0 && ticksToLabels ? j : l4;
    if (t == 0) t = 1;
    TGVector side{};
    if (threeD && type) {
        const uint8_t d2 = pos.direction[0], d3 = pos.direction[1];
        const uint8_t wall = (f & kPosSwapWalls) ? d3 : d2;
        TGVector p3, pt, p2;
        type->GetPlaneVector(&p3, d3);
        type->GetPlaneVector(&pt, wall);
        type->GetPlaneVector(&p2, d2);
        auto scaled = [](TGVector v, double s) { return v.Scale(s); };
        if (f & kPosMajorAlong3) majorA = scaled(p3, g);
        if (f & kPosMajorAcross) majorB = scaled(pt, -g);
        if (f & kPosMinorAlong3) minorA = scaled(p3, n);
        if (f & kPosMinorAcross) minorB = scaled(pt, -g);
        if (f & kPosMajorAlong2) majorC = scaled(p2, g);
        if (f & kPosMinorAlong2) minorC = scaled(p2, n);
        side = scaled(pt, -1);
    } else {
        TGVector d;
        d.Dif(end, start);
        // The line's normal, a quarter turn counterclockwise: a line running right, (10, 0), gives
        // (0, 10), cut to length 1 below. A line without length has no normal and takes straight
        // up.
        TGVector u{-d.y, d.x, 0};
        if (u.Length() == 0) u = TGVector{0, 1, 0};
        u.SetLength(1.0);
        const bool s = (f & kPosOtherSide) != 0;
        auto scaled = [&](double len) {
            TGVector v = u;
            return v.Scale(len);
        };
        // For a line running right, Along3 marks point down and Along2 marks up; kPosOtherSide
        // swaps the two.
        if (f & kPosMajorAlong3) majorA = scaled(s ? g : -g);
        if (f & kPosMinorAlong3) minorA = scaled(s ? n : -n);
        if (f & kPosMajorAlong2) majorC = scaled(s ? -g : g);
        if (f & kPosMinorAlong2) minorC = scaled(s ? -n : n);
        const bool labelsOther = (pos.labelFormat & kFormatOtherSide) != 0;
        // Keeps default labels on the side of the Along3 marks and kFormatOtherSide labels on that
        // of the Along2 marks, whatever kPosOtherSide says. With both bits clear this is -1,
        // matching the -g of majorA; this is also why ticksToLabels picks its flag by the format
        // bit.
        side = scaled(s == labelsOther ? -1 : 1);
    }
    offsetVector = (f & kPosLabels) ? TextLength(side, k) : TGVector{};
    CentreFor(side, &centreX, &centreY);
    titleDirection = TextLength(side, t);
    // A title of an upright axis reads upwards beside it.
    TGVector d;
    d.Dif(end, start);
    if (focus && !threeD && std::fabs(d.y) > std::fabs(d.x)) {
        // CentreFor reads angle, so the title's turn is set just for this call. For a title left
        // of the axis, 0x8000 plus 270 degrees (0xC000) wraps to 0x4000, which puts the bottom
        // edge of the text towards the axis.
        const int32_t saved = angle;
        angle = kUprightTitle;
        CentreFor(side, &titleCentreX, &titleCentreY);
        angle = saved;
    } else {
        titleCentreX = centreX;
        titleCentreY = centreY;
    }
    // Comes last because it reads centreX to tell whether the labels are centred.
    CalcGoodTextWidth(&start, &end);
}

// The type's lengths are 16.16 fixed point, so 0x50000 is 5 points. Without a type the lengths are
// 5, 3 and 6.
void TGTicksAndText::TickLengths(double* major, double* minor, double* gap) const {
    CGContents* contents = axis ? axis->Contents() : nullptr;
    CGType* type = contents ? contents->GetType() : nullptr;
    *major = type ? type->MajorTickLength() / kTextsFixedUnit : 5;
    *minor = type ? type->MinorTickLength() / kTextsFixedUnit : 3;
    *gap = type ? type->LabelGap() / kTextsFixedUnit : 6;
}

void TGTicksAndText::CalcGoodTextWidth(const TGVector* start_, const TGVector* end_) {
    TGVector a = start, b = end;
    if (start_ && end_)
        a = *start_, b = *end_;
    else if (focus)
        axis->GetScalerPosition(focus, &a, &b, static_cast<uint16_t>(position), nullptr, nullptr);
    int32_t first = 0, last = 0;
    const TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    if (CGScaling* scaling = axis->Scaling())
        scaling->GetMajorStartEnd(&first, &last, cache ? cache->ViewKey() : 0);
    // Both ends are projected before they are subtracted, so the length is the one seen in the
    // view.
    if (focus) focus->TransformDot(&a), focus->TransformDot(&b);
    TGVector d;
    d.Dif(b, a);
    if (focus) focus->ScaleDot(&d);
    const double length = d.Length() * kTextsFixedUnit;
    // Infinite, NaN or too large lengths would not survive the conversion to fixed point, and give
    // 0 instead.
    axisLength = std::isfinite(length) && length < INT32_MAX ? Rounded(length) : 0;
    goodWidth = 0; // a third of the view's width
    // Centred means that the anchor is at neither the left edge (0) nor the right edge (0x10000)
    // of the text.
    const bool centred = centreX != 0 && centreX != 0x10000;
    if (last > first && centred) {
        const int32_t interval = std::max<int16_t>(axis->LabelInterval(), 1);
        // An axis of 300 points with ticks from 0 to 10 and a label interval of 2 gives 300 * 2 /
        // 10 = 60 points. Doubles keep the product and the difference from overflowing.
        goodWidth = Rounded(double(axisLength) * interval / (double(last) - first));
    }
}

// Replaces only marks that already exist: the A marks point against the direction, the B and C
// marks along it.
void TGTicksAndText::SetTickDir(const TGVector& direction) {
    double l1 = 0, l2 = 0, l4 = 0;
    TickLengths(&l1, &l2, &l4);
    const TGVector minor = ChartLength(direction, l2);
    TGVector back = minor;
    back.Scale(-1.0);
    if (minorB) minorB = minor;
    if (minorA) minorA = back;
    if (minorC) minorC = minor;
    const TGVector major = ChartLength(direction, l1);
    back = major;
    back.Scale(-1.0);
    if (majorB) majorB = major;
    if (majorA) majorA = back;
    if (majorC) majorC = major;
    // A zero offset stays zero, so a position without labels gains none. Any other becomes the
    // major length plus the gap, wherever the marks point.
    if (offsetVector.Length() != 0) offsetVector = TextLength(direction, l1 + l4);
}

void TGTicksAndText::SetTickTextDir(const TGVector& direction) {
    SetTickDir(direction);
    if (focus && (focus->Flags() & kCGFocusLabelsOnly)) return;
    CentreFor(direction, &centreX, &centreY);
}

void TGTicksAndText::SetTitleTextDir(const TGVector& direction) {
    SetTickDir(direction);
    // The title keeps its distance and takes only the new direction; if either is zero,
    // titleDirection stays as it was.
    const double length = titleDirection.Length();
    TGVector turned = direction;
    if (turned.Length() != 0 && length != 0) {
        turned.SetLength(length);
        titleDirection = turned;
    }
    if (focus && (focus->Flags() & kCGFocusLabelsOnly)) return;
    CentreFor(direction, &titleCentreX, &titleCentreY);
}

// The factors are 16.16 parts of the box, with y running from -1 at the top to 0 at the bottom. A
// text of 100 by 20 with the default factors turns about (50, -10).
void TGTicksAndText::GetTitleRotCenter(const double& w, const double& h, double* cx,
                                       double* cy) const {
    *cx = w * (titleCentreX / kTextsFixedUnit);
    *cy = h * (titleCentreY / kTextsFixedUnit);
}

// The count starts at 1, so the maker holds the first use. The object deletes itself here, and a
// caller must not touch it after giving back its own use.
void TGTicksAndText::GiveBack() {
    if (--useCount <= 0) delete this;
}

TGVector TGTicksAndText::ChartLength(const TGVector& direction, double points) const {
    TGVector v = direction;
    if (v.Length() == 0) return v;
    v.SetLength(1.0);
    CGView3DParam* view = focus ? focus->ViewParam() : nullptr;
    // A missing or non-positive scale counts as 1, which keeps the divisions below valid.
    const double sx = view && view->XScale() > 0 ? view->XScale() : 1;
    const double sy = view && view->YScale() > 0 ? view->YScale() : 1;
    // In 3D one factor, the mean of both scales, serves all directions: 5 points at scales 1 and 3
    // become 2.5 units. A flat chart divides x and y by their own scales.
    if (focus && focus->Is3D()) return v.Scale(points * 2 / (sx + sy));
    v.x *= points / sx;
    v.y *= points / sy;
    v.z = 0;
    return v;
}

TGVector TGTicksAndText::TextLength(const TGVector& direction, double points) const {
    if (focus && focus->Is3D()) return ChartLength(direction, points);
    TGVector v = direction;
    if (v.Length() == 0) return v;
    v.SetLength(points);
    v.z = 0;
    return v;
}

// Picks the point of the text box that sits on the anchor, so that the text lies on the
// direction's side. For unturned text, right gives the middle of the left edge (0, -0x8000), up
// the middle of the bottom edge (0x8000, 0) and down the middle of the top edge (0x8000,
// -0x10000); directions between them slide along the border.
void TGTicksAndText::CentreFor(const TGVector& direction, Fixed* cx, Fixed* cy) const {
    TGVector v = direction;
    if (focus) focus->RotateDot(&v);
    // A direction with no part in the view plane leaves both factors untouched, so the caller's
    // earlier values stand.
    if (v.x == 0 && v.y == 0) return;
    // The direction's angle counterclockwise from the right, less the text's (clockwise)
    // turn, as a fraction of a full turn.
    double a = std::atan2(v.y, v.x) / (2 * M_PI) * kTurn + angle / 360.0 * kTurn;
    // fmod keeps the sign, so straight down arrives as -0x4000 and becomes 0xC000 on the next
    // line.
    a = std::fmod(a, kTurn);
    if (a < 0) a += kTurn;
    // An angle just short of a full turn can round up to 0x10000; the mask wraps it to 0.
    const int32_t d = static_cast<int32_t>(std::lround(a)) & 0xFFFF;
    int32_t x, y;
    if (d <= 0x2000)
        x = 0, y = 4 * d + 0x8000;
    else if (d < 0x6000)
        x = 4 * d - 0x8000, y = 0x10000;
    else if (d <= 0xA000)
        x = 0x10000, y = 4 * (0xA000 - d);
    else if (d < 0xE000)
        x = 4 * (0xE000 - d), y = 0;
    else
        x = 0, y = 4 * d - 0x38000;
    // From the top (-1) over the middle to the bottom (0) of the box.
    constexpr double r = 0x8000;
    // With r at the middle, the three cases all come to y - 0x10000: 0x4000 gives -0xC000, and
    // 0xC000 gives -0x4000.
    double mapped;
    if (y < 0x8000)
        mapped = -0x10000 - std::round((r - 0x10000) * 2 * y / kTextsFixedUnit);
    else if (y == 0x8000)
        mapped = -r;
    else
        mapped = -std::round(r * 2 * (0x10000 - y) / kTextsFixedUnit);
    *cx = x;
    *cy = Rounded(mapped);
}

// Passes the result through unchanged. The collision bits are only added, and only while the focus
// is in its try state.
bool TGTicksAndText::Collided(bool placed, uint32_t collision) {
    if (!placed && collision && focus && focus->InTryState())
        if (TGViewCache* cache = focus->ViewCache()) cache->layoutWord |= collision;
    return placed;
}

void TGTicksAndText::DrawMarks(const TGVector& point) {
    if (!focus) return;
    for (const std::optional<TGVector>* v : {&majorA, &majorB, &majorC})
        if (*v) focus->DrawDirect3DLine(point, **v, nullptr);
}

bool TGTicksAndText::DrawMajorTick(const TGVector& point, const double* value, uint32_t collision,
                                   bool textOnly) {
    // The marks are drawn before the label is considered, so a tick without a number still shows.
    // A label that is not wanted counts as placed.
    if (!textOnly) DrawMarks(point);
    if (!value || !std::isfinite(*value) || !(axis->Position(position).flags & kPosLabels))
        return true;
    TGVector at;
    at.Sum(point, extraA);
    return Collided(DrawNumber(at, *value), collision);
}

// The position's label flag is not read here, so a text is drawn even where DrawMajorTick would
// leave its number out.
bool TGTicksAndText::DrawMajorTickString(const TGVector& point, CStr* text, bool withTicks,
                                         uint32_t collision) {
    if (withTicks) DrawMarks(point);
    if (!text) return true;
    TGVector at;
    at.Sum(point, extraA);
    return Collided(DrawString(at, text), collision);
}

bool TGTicksAndText::DrawMajorTickString(const TGVector& point, int32_t part, bool withTicks,
                                         uint32_t collision) {
    if (withTicks) DrawMarks(point);
    if (part == 0) return true;
    TGVector at;
    at.Sum(point, extraA);
    return Collided(DrawSTIndex(at, part), collision);
}

// Repeats the tests and the anchor of DrawMajorTick; the two must change together, or the wrong
// area is redrawn. The tick marks are not covered.
bool TGTicksAndText::InvalidateMajorTick(const TGVector& point, const double* value) {
    if (!value || !std::isfinite(*value) || !(axis->Position(position).flags & kPosLabels))
        return true;
    TGVector at;
    at.Sum(point, extraA);
    return InvalidateNumber(at, *value);
}

bool TGTicksAndText::InvalidateMajorTickString(const TGVector& point, CStr* text) {
    if (!text) return true;
    TGVector at;
    at.Sum(point, extraA);
    return InvalidateString(at, text);
}

bool TGTicksAndText::InvalidateMajorTickString(const TGVector& point, int32_t part) {
    if (part == 0) return true;
    TGVector at;
    at.Sum(point, extraA);
    return InvalidateSTIndex(at, part);
}

bool TGTicksAndText::GetAxisLabelTransform(RTransform* out, const TGVector& point, int32_t part,
                                           TRect* box) {
    if (!focus || !box) return false;
    uint16_t how = 0;
    // Fills box and how, which the mapping below needs, so box may hold bounds even when the call
    // returns false.
    if (!GetTextBounds(part, box, &how)) return false;
    TGVector at;
    at.Sum(point, extraA);
    return focus->MakeTextTransform(out, at, &offsetVector, *box, this, how);
}

void TGTicksAndText::DrawMinorTick(const TGVector& point) {
    if (!focus) return;
    for (const std::optional<TGVector>* v : {&minorA, &minorB, &minorC})
        if (*v) focus->DrawDirect3DLine(point, **v, nullptr);
}

TGVector TGTicksAndText::LabelReach() const {
    TGVector reach = offsetVector;
    TGVector measured = longest;
    const TGViewCache* cache = focus ? focus->ViewCache() : nullptr;
    // Nothing measured here yet: the axis may still remember a reach for this view.
    if (measured.Length() == 0 && axis && cache &&
        (axis->Position(position).flags & kPosLabelsShown))
        axis->RememberedLabelReach(position, cache->ViewKey(), &measured);
    // The longer vector replaces the other and is not added to it: an offset of 11 and a measured
    // 40 give 40.
    if (measured.Length() > reach.Length()) reach = measured;
    return reach;
}

// The title is drawn in title mode: its wrap width, its rotation centre and, beside an upright
// axis, the quarter turn that makes it read upwards; all given back afterwards.
class TGTicksAndText::TTitleMode {
public:
    // Reads the focus without a check, so callers must have ruled out a null one.
    explicit TTitleMode(TGTicksAndText* t)
        : text(t), flags(t->flags), cx(t->centreX), cy(t->centreY), angle(t->angle),
          matrix(t->matrix) {
        // Extent recording is off so that the title is not measured as a label, which would push
        // it further out next time.
        t->flags = (t->flags & ~kTGTextRecordExtent) | kTGTextTitle;
        t->centreX = t->titleCentreX, t->centreY = t->titleCentreY;
        TGVector d;
        d.Dif(t->end, t->start);
        CGContents* contents = t->axis ? t->axis->Contents() : nullptr;
        CGType* type = contents ? contents->GetType() : nullptr;
        if (!t->focus->Is3D() && type && type->KindIsA(kCGTernaryTypeClassTag)) {
            // Along its edge of the triangle.
            const double turn =
                static_cast<CGTernary*>(type)->AxisTitleTurn(t->focus, t->axis, t->position);
            // The angle is rounded to whole degrees, while the matrix keeps the exact turn.
            t->angle = static_cast<int32_t>(std::lround(turn));
            t->matrix.SetRotZ(turn);
        } else if (!t->focus->Is3D() && std::fabs(d.y) > std::fabs(d.x)) {
            t->angle = kUprightTitle;
            t->matrix.SetRotZ(double(t->angle));
        }
    }
    ~TTitleMode() {
        text->flags = flags, text->centreX = cx, text->centreY = cy, text->angle = angle;
        text->matrix = matrix;
    }
    // A copy would put the saved state back a second time.
    TTitleMode(const TTitleMode&) = delete;
    TTitleMode& operator=(const TTitleMode&) = delete;

private:
    TGTicksAndText* text;
    uint32_t flags;
    Fixed cx, cy;
    int32_t angle;
    TGMatrix matrix;
};

bool TGTicksAndText::DrawAxisTitle(int32_t part, uint32_t collision) {
    if (part == 0 || !focus) return true;
    TGVector at;
    at.Sum(titleAnchor, extraB);
    // Beyond the widest label, then the title's own distance.
    TGVector dir = LabelReach();
    dir.Sum(dir, titleDirection);
    bool placed = true;
    {
        // The inner block ends title mode before the result is handled.
        TTitleMode mode(this);
        placed = focus->DrawText(at, &dir, part, this);
    }
    return Collided(placed, collision);
}

bool TGTicksAndText::InvalidateAxisTitle(int32_t part) {
    // No title gives false here, whereas DrawAxisTitle reports it as placed.
    if (part == 0 || !focus) return false;
    TGVector at;
    at.Sum(titleAnchor, extraB);
    TGVector dir = LabelReach();
    dir.Sum(dir, titleDirection);
    TTitleMode mode(this);
    return focus->InvalidateText(at, &dir, part, this);
}

bool TGTicksAndText::GetAxisTitleTransform(RTransform* out, int32_t part, TRect* box) {
    if (!focus || !box) return false;
    // Title mode starts before the bounds are taken, so the text is measured as it is drawn; early
    // returns restore the state too.
    TTitleMode mode(this);
    uint16_t how = 0;
    if (!GetTextBounds(part, box, &how)) return false;
    TGVector at;
    at.Sum(titleAnchor, extraB);
    TGVector dir = LabelReach();
    dir.Sum(dir, titleDirection);
    return focus->MakeTextTransform(out, at, &dir, *box, this, how);
}
