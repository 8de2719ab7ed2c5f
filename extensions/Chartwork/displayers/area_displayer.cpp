/*
 * Draws a chart series as a filled area, either as one polygon over a run of values or one value
 * at a time. Helpers turn a value's number into a base point and a top point, using the series'
 * start and step vectors, the Y axis' scaling and, in the flat modes, the value's place in its
 * stack. The plain area joins neighbouring tops with sloping edges and splits a segment that
 * crosses the height of the series' start, calling its own drawing method again for each half. The
 * step area gives each value a level plateau and draws the risers towards its neighbours. The XY
 * area leaves the outline to CGDrawPointPolygon. The drawing methods keep no state between calls;
 * mode, axes and view are read afresh from the series and the focus.
 */
#include "extensions/Chartwork/displayers/area_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"

#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/clip_box.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Geometry kind 5 (all at once in the flat modes); the area also draws from the left edge of
// its category, as a line does.
constexpr uint32_t kAreaClearedFeatures = 0x4000;
constexpr uint32_t kAreaNewFeatures = 0xA201;
constexpr uint32_t kBarAreaNewFeatures = 0xA000;
// The XY area draws no symbols and is a filled figure, not a line.
constexpr uint32_t kAreaXYClearedFeatures = 0x4981;
constexpr uint32_t kAreaXYNewFeatures = 0xA000;

constexpr uint16_t kAreaFlatModes = kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer;
// Two bits, 0x2000000 and 0x20, and AreaStacked asks for both.
constexpr uint32_t kAreaAxisStacked = 0x2000020;
constexpr uint32_t kAreaAxisReversed = 0x80;
// The chart type draws its values shifted onto the category borders.
constexpr uint16_t kAreaTypeOnBorders = 0x4004;
// The cut mode of the contents: cut faces black, no box being drawn.
constexpr uint8_t kAreaCutModeBits = kView3DCutBlack | kView3DDrawingBox;
constexpr int32_t kAreaClipRegion = 0x58000;
// The clip box of the outline: the flat modes, one-layer 3D, 3D.
constexpr double kAreaClipFlat = 150.0;
constexpr double kAreaClip3D = 100.0;
// The fill and frame flags of an area polygon.
constexpr uint32_t kAreaPolyFlags = 0x41;
// The draw flags and side walls of a flat segment and of a 3D one; the framed edges and walls
// of the ends.
constexpr uint32_t kAreaFlatEdges = 0x2B;
constexpr uint16_t kAreaFlatSides = 0xCA;
constexpr uint32_t kArea3DEdges = 0xAB;
// Unlike kAreaFlatSides, which already holds the top bit 0x02 and the bottom bit 0x08, this leaves
// both out. DisplayValue3D adds them according to the face flags of the segment.
constexpr uint16_t kArea3DSides = 0xC0;
// Neither base set holds the two end edges. They are added just at the ends of a run, so that no
// line is drawn between two joined segments.
constexpr uint32_t kAreaLeftEdge = 0x04;
constexpr uint32_t kAreaRightEdge = 0x10;
constexpr uint16_t kAreaLeftSide = 0x01;
constexpr uint16_t kAreaTopSide = 0x02;
constexpr uint16_t kAreaRightSide = 0x04;
constexpr uint16_t kAreaBottomSide = 0x08;
// The segment halves of a split: no right end on the left half, no left end on the right one.
constexpr uint8_t kAreaLeftHalfEnds = 0x37;
// Both are masks for the end flags: this one drops bit 0x04, the left one bit 0x08. The other bits
// up to 0x20 pass to the halves unchanged.
constexpr uint8_t kAreaRightHalfEnds = 0x3B;
// The step area's plateau, riser faces and their box flags.
constexpr uint32_t kBarAreaFlatEdges = 0x2B;
constexpr uint16_t kBarAreaPlateauSides = 0x4A;
constexpr uint32_t kBarAreaRiserEdges = 0xBF;
constexpr uint16_t kBarAreaOneFace = 0x10;
constexpr uint32_t kBarArea3DEdges = 0xAB;

// The view key goes into the series and scaling calls. Without a focus or a cache it is 0.
uint32_t AreaViewId(const CGFocus* focus) {
    return focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
}
CGContents* AreaContents(const CGDisplayer* d) {
    return d->Series() ? d->Series()->Contents() : nullptr;
}
CGType* AreaType(const CGDisplayer* d) {
    CGContents* contents = AreaContents(d);
    return contents ? contents->GetType() : nullptr;
}
// Just the dimension bits of the display flags. Without contents the result is 0, for which every
// mode test in this code fails, so drawing takes the flat path.
uint16_t AreaMode(const CGDisplayer* d) {
    CGContents* contents = AreaContents(d);
    return contents ? static_cast<uint16_t>(contents->DisplayFlags() & kDisplayDimensions) : 0;
}
// An axis without scaling leaves the value as it is, so value and coordinate are then the same
// number.
double AreaScale(CGScaler* axis, double value, uint32_t viewId) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, viewId) : value;
}
// The mask holds both bits but the comparison names one: black cut faces must be on and the box
// must be off.
bool AreaCutMode(const CGDisplayer* d) {
    CGContents* contents = AreaContents(d);
    const CGView3DParam* view = contents ? contents->ViewParams() : nullptr;
    return view && (view->Flags() & kAreaCutModeBits) == kView3DCutBlack;
}
// The axis flags alone are not enough. Outside the flat modes a stacked axis is ignored and each
// value stands on its own zero base.
bool AreaStacked(const CGDisplayer* d) {
    CGType* type = AreaType(d);
    CGScaler* y = type ? type->Axis(2) : nullptr;
    return y && (y->Flags() & kAreaAxisStacked) == kAreaAxisStacked &&
           (AreaMode(d) & kAreaFlatModes);
}
bool CategoryAxisReversed(const CGDisplayer* d) {
    CGType* type = AreaType(d);
    CGScaler* x = type ? type->Axis(1) : nullptr;
    return x && (x->Flags() & kAreaAxisReversed);
}
TGVector AreaPlus(const TGVector& a, const TGVector& b) {
    return TGVector{a.x + b.x, a.y + b.y, a.z + b.z};
}
TGVector AreaMinus(const TGVector& a, const TGVector& b) {
    return TGVector{a.x - b.x, a.y - b.y, a.z - b.z};
}
// The depth a segment takes: the depth step over 1 + the depth gap.
TGVector AreaDepth(const CGDisplayer* d, CGFocus* focus) {
    // The series is used without a test here and in CategoryPoint, so callers must have checked
    // it.
    TGVector z = d->Series()->GetIteratorZ(AreaViewId(focus));
    CGType* type = AreaType(d);
    if (CGScaler* depth = type ? type->Axis(3) : nullptr)
        z.Scale(CGStdDisplayer::DepthFactor(depth->ClusterGap()));
    return z;
}

// The category point of value i (from 1).
TGVector CategoryPoint(const CGDisplayer* d, uint32_t viewId, int32_t i) {
    TGVector p;
    // Value 1 lies on the start itself. With a step of 10 in x, value 4 lies 3 * 10 = 30 further
    // on.
    p.SumAndScale(d->Series()->GetStart(viewId), d->Series()->GetIterator(viewId), double(i - 1));
    return p;
}

// The base and top of value i at the point p: on the zero base and at the value, or the two
// ends of its stack (whose faces go into *faces). False when the value is missing; then top is
// the point itself and base its zero base (unstacked).
bool AreaEnds(const CGDisplayer* d, uint32_t viewId, int32_t i, const TGVector& p, bool stacked,
              TGVector* base, TGVector* top, uint8_t* faces) {
    CGType* type = AreaType(d);
    CGScaler* y = type ? type->Axis(2) : nullptr;
    CGValueList* values = d->ValueList();
    *base = p;
    *top = p;
    // Both points have been set to p by now, so they hold something defined even when there are no
    // values.
    if (!values) return false;
    // A result of 0 means that the value has no place in the stack; base and top then stay at p.
    // Otherwise bits 0x1 and 0x2 tell which of the bottom and top faces belong to this value. They
    // are or-ed into *faces, so a caller can gather the faces of both ends of a segment in one
    // variable.
    if (stacked) {
        double low = 0, high = 0;
        const uint16_t r = values->GetStackPosition(y, i, &low, &high);
        if (r == 0) return false;
        base->y += AreaScale(y, low, viewId);
        top->y += AreaScale(y, high, viewId);
        if (faces) {
            if (r & 0x1) *faces |= kAreaBottomFace;
            if (r & 0x2) *faces |= kAreaTopFace;
        }
        return true;
    }
    // The base is moved before the value is looked up. A missing unstacked value therefore still
    // returns a usable base, which CGAreaDisplayer::DisplayValueCaller draws to.
    base->y += y ? y->GetScalerZeroBase(viewId) : 0.0;
    double value = 0;
    if (values->GetNumAt(i, &value, y) == 0) return false;
    top->y += AreaScale(y, value, viewId);
    if (faces) *faces |= kAreaFaces;
    return true;
}

bool ValueExists(const CGDisplayer* d, int32_t i, double* coordinate, uint32_t viewId) {
    CGType* type = AreaType(d);
    CGScaler* y = type ? type->Axis(2) : nullptr;
    CGValueList* values = d->ValueList();
    double value = 0;
    // The test for i < 1 lets callers ask for the value before the first one. *coordinate is left
    // untouched when the value is missing, and is scaled but not moved by the series' start.
    if (!values || i < 1 || values->GetNumAt(i, &value, y) == 0) return false;
    if (coordinate) *coordinate = AreaScale(y, value, viewId);
    return true;
}

// Appends the point to an outline limited by hand to the plot box's top and bottom: the edge
// from the previous point (as computed) to this one is cut where it crosses a plane.
void AppendLimited(CGFocus* focus, CFixedList* outline, const TGVector& previous,
                   const TGVector& point, const TGQuader& box, bool firstPoint) {
    // The outline gets the limited point, while the caller keeps the true one as the next
    // previous. Limited points would give the next edge a wrong slope and so a wrong crossing.
    TGVector clamped = point;
    if (clamped.LimitCheckTB(box)) clamped.LimitTB(box);
    // For the first point, previous holds nothing yet and must not be used. With both points
    // inside, the edge needs no cutting.
    if (firstPoint || (!previous.LimitCheckTB(box) && !point.LimitCheckTB(box))) {
        focus->Add3DPolyPoint(outline, &clamped);
        return;
    }
    // When both points lie beyond the same plane, the edge does not enter the box, and the limited
    // point alone carries the outline along the border.
    const bool beyondOne = (previous.LimitCheckT(box) && point.LimitCheckT(box)) ||
                           (previous.LimitCheckB(box) && point.LimitCheckB(box));
    if (!beyondOne) {
        // Works on copies, as the cut moves the points. With the box from 0 to 100, an edge from
        // (0, 50) to (10, 150) is cut at (5, 100), and the limited point (10, 100) follows.
        // Without the crossing point the outline would slope from (0, 50) straight to (10, 100).
        TGVector a = previous, b = point;
        if (a.LimitTGVectorTB(b, box)) {
            focus->Add3DPolyPoint(outline, &a);
            focus->Add3DPolyPoint(outline, &b);
        }
    }
    focus->Add3DPolyPoint(outline, &clamped);
}

// Closes the two outlines into one polygon and draws it, through the chart's clip box when the
// area leaves it.
void DrawAreaPolygon(CGFocus* focus, CFixedList* top, CFixedList* base, uint16_t mode, int16_t fore,
                     bool clipBox) {
    // The join takes the base outline over, so callers pass it with Forget and must not use it
    // afterwards.
    focus->JoinFixedLists(top, base);
    if (clipBox) {
        // Passed as the two depth limits in the flat and one-layer modes, where just x and y get
        // numbers.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        TGClipBox box;
        if (mode & (kDisplay2D | kDisplay2DDepth))
            box.Set(-kAreaClipFlat, kAreaClipFlat, -kAreaClipFlat, kAreaClipFlat, nan, nan);
        else if (mode & kDisplay3DOneLayer)
            box.Set(-kAreaClip3D, kAreaClip3D, -kAreaClip3D, kAreaClip3D, nan, nan);
        else
            box.Set(-kAreaClip3D, kAreaClip3D, -kAreaClip3D, kAreaClip3D, -kAreaClip3D,
                    kAreaClip3D);
        // When the clip box gives back no list, control falls through and the polygon is drawn as
        // it stands.
        if (TempRef<CFixedList> clipped(box.ClipPolygon(top)); clipped) {
            focus->End2DPAreaPoly(clipped.Get(), fore, kAreaPolyFlags);
            return;
        }
    }
    focus->End3DPoly(top, fore, kAreaPolyFlags);
}

// While it lives, the focus clips to the chart's region when the contents cut there.
class TAreaClipRegion {
public:
    // The member is null when clipping is off, and the destructor goes by that. The parameter has
    // the same name, so the body needs this->focus: the plain name would still be non-null with
    // clipping off.
    TAreaClipRegion(CGFocus* focus, bool on) : focus(on ? focus : nullptr) {
        if (this->focus) this->focus->SetClippingRegion(kAreaClipRegion);
    }
    // Runs on each way out of the drawing method, early returns included, so the region that was
    // set is taken off again.
    ~TAreaClipRegion() {
        if (focus) focus->UnSetClippingRegion();
    }
    // A copy would take the same clipping region off a second time.
    TAreaClipRegion(const TAreaClipRegion&) = delete;
    TAreaClipRegion& operator=(const TAreaClipRegion&) = delete;

private:
    CGFocus* focus;
};

} // namespace

TClass CGAreaDisplayer::sClass(kCGAreaDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                               &CGAreaDisplayer::RegisterClass);
TClass CGBarAreaDisplayer::sClass(kCGBarAreaDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                                  &CGBarAreaDisplayer::RegisterClass);
// The parent tag follows the C++ base: the XY area derives from the XY line, the other two from
// the standard displayer.
TClass CGAreaXYDisplayer::sClass(kCGAreaXYDisplayerClassTag, kCGLineXYDisplayerClassTag, 0,
                                 &CGAreaXYDisplayer::RegisterClass);

void CGAreaDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGAreaDisplayer>(&sClass);
}
void CGBarAreaDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGBarAreaDisplayer>(&sClass);
}
void CGAreaXYDisplayer::RegisterClass() {
    CGRegisterDisplayer<CGAreaXYDisplayer>(&sClass);
}

CGAreaDisplayer::CGAreaDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    // Clears before it sets, and keeps the remaining feature bits that the base constructor chose.
    SetFeatures((Features() & ~kAreaClearedFeatures) | kAreaNewFeatures);
}
// Building from a stored item leaves the features to the base class; the adjustment made in the
// constructor above is not repeated.
CGAreaDisplayer::CGAreaDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}

CGBarAreaDisplayer::CGBarAreaDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    SetFeatures((Features() & ~kAreaClearedFeatures) | kBarAreaNewFeatures);
}
CGBarAreaDisplayer::CGBarAreaDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}

CGAreaXYDisplayer::CGAreaXYDisplayer(const CObject* owner, CGContents* contents)
    : CGLineXYDisplayer(owner, contents) {
    SetFeatures((Features() & ~kAreaXYClearedFeatures) | kAreaXYNewFeatures);
}
CGAreaXYDisplayer::CGAreaXYDisplayer(const RItem& item, TClassInstanceSize size)
    : CGLineXYDisplayer(item, size) {}

// Each class overrides this so that the copy has its own type. An object is made just when
// CGStdCloneToMake says so, and it is built with the owner constructor, which sets the feature
// bits.
CObject* CGAreaDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGAreaDisplayer(pb->destination, contents);
    // Called in both cases, with the new object already in pb->result if one was made. The base
    // class does the rest of the cloning.
    return CGStdDisplayer::Clone(pb);
}
CObject* CGBarAreaDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGBarAreaDisplayer(pb->destination, contents);
    return CGStdDisplayer::Clone(pb);
}
CObject* CGAreaXYDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGAreaXYDisplayer(pb->destination, contents);
    return CGLineXYDisplayer::Clone(pb);
}

// ---- the area ----

void CGAreaDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series || !AreaType(this)) return;
    const uint32_t v = AreaViewId(focus);
    const bool stacked = AreaStacked(this);
    const bool cut = AreaCutMode(this);
    const TGViewCache* cache = focus->ViewCache();
    // Declared before the outlines and the returns below, so the region stays in force until the
    // polygon has been drawn.
    TAreaClipRegion region(focus, cut);
    focus->SetLineColor(series->GetBackColor(0));
    // Two outlines grow side by side, one point or cut edge at a time: the tops and the bases.
    // DrawAreaPolygon joins them into one figure.
    TempRef<CFixedList> top(focus->Start3DPoly(nullptr));
    TempRef<CFixedList> base(focus->Start3DPoly(nullptr));
    if (!top || !base) return;
    TGVector previousTop, previousBase;
    bool any = false;
    for (int32_t i = first; i <= last; ++i) {
        TGVector b, t;
        // The area ends at the first missing value.
        if (!AreaEnds(this, v, i, CategoryPoint(this, v, i), stacked, &b, &t, nullptr)) break;
        // In cut mode the clipping region does the limiting, and without a cache there is no box
        // to limit to. In both cases the points go in as computed.
        if (cut || !cache) {
            focus->Add3DPolyPoint(top.Get(), &t);
            focus->Add3DPolyPoint(base.Get(), &b);
        } else {
            AppendLimited(focus, top.Get(), previousTop, t, cache->box, !any);
            AppendLimited(focus, base.Get(), previousBase, b, cache->box, !any);
        }
        // The points as computed are kept, not the limited ones, because AppendLimited needs the
        // true edge.
        previousTop = t;
        previousBase = b;
        any = true;
    }
    // With the first value missing there is no polygon, and the two holders release the empty
    // outlines.
    if (!any) return;
    // The polygon takes the base outline over (and releases it).
    DrawAreaPolygon(focus, top.Get(), base.Forget(), AreaMode(this), series->GetForeColor(0), true);
}

// Draws the segment from value a to value a + 1, so the last value starts none: three values give
// segments 1 and 2. The points go in pairs, p1 and p2 as base and top on the left, p3 and p4 on
// the right.
void CGAreaDisplayer::DisplayValueCaller(CGFocus* focus, int32_t a, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series || a >= last) return;
    const uint32_t v = AreaViewId(focus);
    const bool stacked = AreaStacked(this);
    TGVector p1, p2, p3, p4;
    uint8_t ends = 0;
    const bool left = AreaEnds(this, v, a, CategoryPoint(this, v, a), stacked, &p1, &p2, &ends);
    const bool right =
        AreaEnds(this, v, a + 1, CategoryPoint(this, v, a + 1), stacked, &p3, &p4, &ends);
    // A missing stacked value has no base to draw to. An unstacked one has its zero base, and the
    // segment runs to that point instead.
    if (stacked && (!left || !right)) return;
    // Set outright because AreaEnds adds no face flags for a missing value.
    if (!stacked) ends = kAreaFaces;
    // An end is closed at the border of the series or next to a gap. With values 1 to 5 and 3
    // missing, segment 1 gets both ends, since a + 2 = 3 is missing, and so does segment 4, since
    // a - 1 = 3 is missing and a + 1 is the last value.
    if (a == 1 || !ValueExists(this, a - 1, nullptr, v)) ends |= kAreaLeftEnd;
    if (a + 1 == last || !ValueExists(this, a + 2, nullptr, v)) ends |= kAreaRightEnd;
    if (!(AreaMode(this) & kDisplay3D)) {
        DisplayValue2D2DD(focus, &p1, &p2, &p3, &p4, ends, a);
        return;
    }
    if (CategoryAxisReversed(this)) {
        // The right pair first, the ends exchanged: the segment keeps its face on screen.
        uint8_t swapped = ends & kAreaFaces;
        // Left and right have changed places with the points, so their end flags must change too;
        // the top and bottom flags are not affected.
        if (ends & kAreaLeftEnd) swapped |= kAreaRightEnd;
        if (ends & kAreaRightEnd) swapped |= kAreaLeftEnd;
        DisplayValue3D(focus, &p3, &p4, &p1, &p2, swapped, a);
        return;
    }
    DisplayValue3D(focus, &p1, &p2, &p3, &p4, ends, a);
}

bool CGAreaDisplayer::SplitAtZero(CGFocus* focus, TGVector*, TGVector* p2, TGVector* p3,
                                  TGVector* p4, uint8_t ends, int32_t index, bool in3D) {
    // The line to split at is the height of the series' start. The return value tells the caller
    // whether the whole segment has been drawn here.
    const double y0 = Series()->GetStart(AreaViewId(focus)).y;
    const double lo = std::min(p2->y, p4->y), hi = std::max(p2->y, p4->y);
    // Both comparisons are strict, which does two things. The tops differ in height, so the
    // division below cannot be by zero. And a half, having one top exactly on y0, is not split
    // again when it comes back here through the drawing method.
    if (!(lo < y0 && y0 < hi)) return false;
    // t is the negative of the share of the way from p2 to the crossing, hence the minus signs
    // below. With tops at (0, 30) and (40, -10) and y0 = 0, t = 30 / -40 = -0.75 and the crossing
    // lies at x = 0 + 0.75 * 40 = 30.
    const double t = (p2->y - y0) / (p4->y - p2->y);
    // y is y0 itself, not a computed height, so rounding cannot put the crossing beside the line
    // and start another split.
    TGVector c{p2->x - t * (p4->x - p2->x), y0, p2->z};
    if (p2->z != p3->z) c.z = p2->z - (p4->z - p2->z) * t;
    TGVector l0{p2->x, y0, p2->z};
    // The crossing is base and top of both halves at once. The drawing methods take pointers to
    // changeable points, so each gets a copy of its own.
    TGVector leftTop = *p2, c1 = c, c2 = c, c3 = c, c4 = c;
    TGVector rightBase = *p3, rightTop = *p4;
    // The left half loses its right end flag and the right half its left one, so no wall or edge
    // is drawn where they meet.
    auto leftHalf = [&] {
        if (in3D)
            DisplayValue3D(focus, &l0, &leftTop, &c1, &c2, ends & kAreaLeftHalfEnds, index);
        else
            DisplayValue2D2DD(focus, &l0, &leftTop, &c1, &c2, ends & kAreaLeftHalfEnds, index);
    };
    auto rightHalf = [&] {
        if (in3D)
            DisplayValue3D(focus, &c3, &c4, &rightBase, &rightTop, ends & kAreaRightHalfEnds,
                           index);
        else
            DisplayValue2D2DD(focus, &c3, &c4, &rightBase, &rightTop, ends & kAreaRightHalfEnds,
                              index);
    };
    // The farther half first.
    const CGView3DParam* view = focus->ViewParam();
    // Without view parameters the eye is taken to be at 500 on the z axis, and no rotation is
    // passed. The order matters because the half drawn second covers the first where they overlap.
    const TGVector eye = view ? view->Viewpoint() : TGVector{0, 0, 500};
    if (eye.Distance(l0, *p3, view ? &view->Rotation() : nullptr)) {
        leftHalf();
        rightHalf();
    } else {
        rightHalf();
        leftHalf();
    }
    return true;
}

namespace {

// The lower and upper point of each pair.
void OrderPair(const TGVector& a, const TGVector& b, TGVector* lower, TGVector* upper) {
    // With equal heights a counts as the lower point. The results must not be the same objects as
    // the inputs, since *lower is written before the inputs are read for *upper.
    const bool aLower = a.y <= b.y;
    *lower = aLower ? a : b;
    *upper = aLower ? b : a;
}

} // namespace

void CGAreaDisplayer::DisplayValue2D2DD(CGFocus* focus, TGVector* p1, TGVector* p2, TGVector* p3,
                                        TGVector* p4, uint8_t ends, int32_t index) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    // Has to come first: the box below needs top and base in the same order on both sides, which
    // fails for a segment crossing the line.
    if (SplitAtZero(focus, p1, p2, p3, p4, ends, index, false)) return;
    TGVector ll, ul, lr, ur;
    // Below the zero base the top point is the lower one. Ordering each pair gives Draw3DBox its
    // corners in the same turn for positive and negative values.
    OrderPair(*p1, *p2, &ll, &ul);
    OrderPair(*p3, *p4, &lr, &ur);
    uint32_t edges = kAreaFlatEdges;
    uint16_t sides = kAreaFlatSides;
    // A segment standing alone gets both ends: edges 0x2B + 0x04 + 0x10 = 0x3F and sides 0xCA +
    // 0x01 + 0x04 = 0xCF.
    if (ends & kAreaLeftEnd) edges |= kAreaLeftEdge, sides |= kAreaLeftSide;
    if (ends & kAreaRightEnd) edges |= kAreaRightEdge, sides |= kAreaRightSide;
    focus->SetLineColor(series->GetBackColor(0));
    focus->Draw3DBox(series->GetForeColor(0), edges, ll, ul, ur, lr, sides, nullptr);
}

void CGAreaDisplayer::DisplayValue3D(CGFocus* focus, TGVector* p1, TGVector* p2, TGVector* p3,
                                     TGVector* p4, uint8_t ends, int32_t index) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    if (SplitAtZero(focus, p1, p2, p3, p4, ends, index, true)) return;
    TGVector ll, ul, lr, ur;
    OrderPair(*p1, *p2, &ll, &ul);
    OrderPair(*p3, *p4, &lr, &ur);
    // AreaDepth uses the series and the focus view, both known to be there at this point.
    TGVector depth = AreaDepth(this, focus);
    TGVector front;
    // Moves the front face by half the depth. As the box then extends by the full depth, it
    // reaches from -0.5 to +0.5 of it around the series' own plane.
    front.Scale(depth, -0.5);
    ll = AreaPlus(ll, front), ul = AreaPlus(ul, front), ur = AreaPlus(ur, front),
    lr = AreaPlus(lr, front);
    uint32_t edges = kArea3DEdges;
    uint16_t sides = kArea3DSides;
    // In a stack just the faces reported for these values are added; unstacked segments come with
    // kAreaFaces set.
    if (ends & kAreaTopFace) sides |= kAreaTopSide;
    if (ends & kAreaBottomFace) sides |= kAreaBottomSide;
    if (ends & kAreaLeftEnd) edges |= kAreaLeftEdge, sides |= kAreaLeftSide;
    if (ends & kAreaRightEnd) edges |= kAreaRightEdge, sides |= kAreaRightSide;
    focus->SetLineColor(series->GetBackColor(0));
    focus->Draw3DBox(series->GetForeColor(0), edges, ll, ul, ur, lr, sides, &depth);
}

// Tells where a grid level lies against the segment from index to index + 1, in scaled
// coordinates. With 20 on the left and 40 on the right the reach is 30: level 30 goes through, 31
// is above and -1 is below. A missing value on either side gives kAreaGridNone.
uint8_t CGAreaDisplayer::CutTGVarGrid(CGFocus* focus, int32_t index, const double& level) {
    const uint32_t v = AreaViewId(focus);
    double right = 0, left = 0;
    if (!ValueExists(this, index + 1, &right, v)) return kAreaGridNone;
    CGType* type = AreaType(this);
    const bool onBorders = type && (type->Options() & kAreaTypeOnBorders) == kAreaTypeOnBorders;
    // With values on the category borders the right value alone sets the reach, and the left one
    // need not exist.
    double reach = right;
    if (!onBorders) {
        if (!ValueExists(this, index, &left, v)) return kAreaGridNone;
        reach = (left + right) / 2;
    }
    if (level < 0) return kAreaGridBelow;
    return level <= reach ? kAreaGridThrough : kAreaGridAbove;
}

// ---- the step area ----

void CGBarAreaDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series || !AreaType(this)) return;
    const uint32_t v = AreaViewId(focus);
    const bool stacked = AreaStacked(this);
    const bool cut = AreaCutMode(this);
    const TGViewCache* cache = focus->ViewCache();
    const int16_t fore = series->GetForeColor(0);
    const uint16_t mode = AreaMode(this);
    TGVector half;
    // A plateau reaches half a category step to each side of its point.
    half.Scale(series->GetIterator(v), 0.5);
    TAreaClipRegion region(focus, cut);
    focus->SetLineColor(series->GetBackColor(0));
    const uint8_t crossing = PerformManualClipping(focus, v);
    // Left empty here and started at the first value that exists, so a gap at the beginning makes
    // no polygon.
    TempRef<CFixedList> top, base;
    // Draws the current run, if it has points, and leaves both holders empty for the next one.
    // base is given away by Forget when the polygon is drawn; otherwise Clear releases it.
    auto close = [&] {
        if (top && base && top->Count() > 0)
            DrawAreaPolygon(focus, top.Get(), base.Forget(), mode, fore, false);
        top.Clear();
        base.Clear();
    };
    for (int32_t i = first; i <= last; ++i) {
        TGStdDisplayerCache r;
        if (!AreaEnds(this, v, i, CategoryPoint(this, v, i), stacked, &r.base, &r.top, nullptr)) {
            // A gap closes the plateaus so far; those after it make a new polygon.
            close();
            continue;
        }
        // Works on the base and top together, so it has to come before each is limited by itself
        // and before the plateau's corners are made from them.
        if (crossing & 0x7F)
            ClipVectorsIfNeeded(focus, v, static_cast<int16_t>(i), crossing & 0x0C, &r);
        if (!cut && cache) {
            // The plateaus are level, so moving a point to the top or bottom of the box is enough;
            // no slanted edge has to be cut as in AppendLimited.
            r.base.LimitTB(cache->box);
            r.top.LimitTB(cache->box);
        }
        if (!top) top.Attach(focus->Start3DPoly(nullptr));
        if (!base) base.Attach(focus->Start3DPoly(nullptr));
        if (!top || !base) return;
        // Each value adds two points to each outline. With a step of 10 and value 1 at x = 0, its
        // plateau runs from -5 to 5 and the next from 5 to 15, so joining the points draws the
        // riser at x = 5.
        TGVector a = AreaMinus(r.top, half), b = AreaPlus(r.top, half);
        focus->Add3DPolyPoint(top.Get(), &a, &b);
        a = AreaMinus(r.base, half), b = AreaPlus(r.base, half);
        focus->Add3DPolyPoint(base.Get(), &a, &b);
    }
    // The last run has no gap after it to close it.
    close();
}

void CGBarAreaDisplayer::DisplayValueCaller(CGFocus* focus, int32_t a, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    const uint32_t v = AreaViewId(focus);
    const bool stacked = AreaStacked(this);
    const uint16_t mode = AreaMode(this);
    // The neighbours below are also worked out at this point, not at their own, since just their
    // heights are used.
    const TGVector p = CategoryPoint(this, v, a);
    TGVector base, top;
    if (!AreaEnds(this, v, a, p, stacked, &base, &top, nullptr)) return;
    // The riser ends at the tops of the neighbours; at the series' ends the category point.
    TGVector ends[2] = {p, p};
    const int32_t neighbours[2] = {a - 1, a + 1};
    for (int k = 0; k < 2; ++k) {
        const int32_t n = neighbours[k];
        if (n < 1 || n > last) continue;
        TGVector nb, nt;
        if (!AreaEnds(this, v, n, p, stacked, &nb, &nt, nullptr)) {
            if (stacked || !(mode & (kDisplay3DOneLayer | kDisplay3D))) return;
            ends[k] = base;
            continue;
        }
        // Just the height is taken over; the drawing methods put the riser at the plateau's edge.
        ends[k].y = nt.y;
    }
    // A riser the neighbour's figure covers is the neighbour's to draw.
    const double own = top.y - base.y;
    for (TGVector& end : ends) {
        const double reach = end.y - base.y;
        if ((reach > 0) == (own > 0) && std::fabs(reach) > std::fabs(own)) end = top;
    }
    if (mode & kDisplay3D)
        DisplayValue3D(focus, base, top, ends[0], ends[1]);
    else
        DisplayValue2D2DD(focus, base, top, ends[0], ends[1]);
}

void CGBarAreaDisplayer::DisplayValue2D2DD(CGFocus* focus, const TGVector& base,
                                           const TGVector& top, const TGVector& left,
                                           const TGVector& right) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    TGVector half;
    half.Scale(series->GetIterator(AreaViewId(focus)), 0.5);
    TGVector lower, upper;
    // left and right are compared with top below, not with upper: for a negative value the riser
    // belongs to the lower edge of the box.
    OrderPair(base, top, &lower, &upper);
    focus->SetLineColor(series->GetBackColor(0));
    focus->Draw3DBox(series->GetForeColor(0), kBarAreaFlatEdges, AreaMinus(lower, half),
                     AreaMinus(upper, half), AreaPlus(upper, half), AreaPlus(lower, half),
                     kBarAreaPlateauSides, nullptr);
    // Equal heights mean no riser. The exact comparison works because the caller copies top into
    // the end when the neighbour draws the riser.
    if (left.y != top.y) {
        const TGVector edge = AreaMinus(top, half);
        focus->Draw3DLine(TGVector{edge.x, left.y, edge.z}, edge);
    }
    if (right.y != top.y) {
        const TGVector edge = AreaPlus(top, half);
        focus->Draw3DLine(TGVector{edge.x, right.y, edge.z}, edge);
    }
}

void CGBarAreaDisplayer::DisplayValue3D(CGFocus* focus, const TGVector& base, const TGVector& top,
                                        const TGVector& left, const TGVector& right) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    const uint32_t v = AreaViewId(focus);
    // Just the x part of the step is used here, so the plateau widens along x alone, while the
    // flat version takes half of the whole step vector.
    const TGVector half{series->GetIterator(v).x * 0.5, 0, 0};
    TGVector depth = AreaDepth(this, focus);
    TGVector front, back;
    front.Scale(depth, -0.5);
    back.Scale(depth, 0.5);
    const bool reversed = CategoryAxisReversed(this);
    const int16_t fore = series->GetForeColor(0);
    focus->SetLineColor(series->GetBackColor(0));
    // The corners come by value, so the exchange does not touch the caller's points. On a reversed
    // axis a changes with d and b with c, which swaps left and right and keeps the turn of the
    // corners on screen. The result passes on the box sides that Draw3DBox reports.
    auto face = [&](uint32_t edges, TGVector a, TGVector b, TGVector c, TGVector d, uint16_t sides,
                    TGVector* extrude) {
        if (reversed) {
            std::swap(a, d);
            std::swap(b, c);
        }
        return focus->Draw3DBox(fore, edges, a, b, c, d, sides, extrude);
    };
    // The risers, each a face across the full depth in the plane of its edge.
    struct TRiser {
        // Points at the left or right argument and so is valid just during this call.
        const TGVector* end;
        TGVector edge;
    };
    const TRiser risers[2] = {{&left, AreaMinus(top, half)}, {&right, AreaPlus(top, half)}};
    // Drawn before the plateau's box, which may cover them; their lines are drawn again on its
    // visible face at the end.
    for (const TRiser& r : risers) {
        if (r.end->y == top.y) continue;
        const TGVector from{r.edge.x, r.end->y, r.edge.z};
        // The corners go from front to top to back and down again, so the face already spans the
        // depth and needs no extrusion.
        face(kBarAreaRiserEdges, AreaPlus(from, front), AreaPlus(r.edge, front),
             AreaPlus(r.edge, back), AreaPlus(from, back), kBarAreaOneFace, nullptr);
    }
    TGVector lower, upper;
    OrderPair(base, top, &lower, &upper);
    lower = AreaPlus(lower, front);
    upper = AreaPlus(upper, front);
    // Starts at the front and extends by the full depth. The sides reported back decide where the
    // riser lines go.
    const uint16_t seen =
        face(kBarArea3DEdges, AreaMinus(lower, half), AreaMinus(upper, half), AreaPlus(upper, half),
             AreaPlus(lower, half), kBarAreaPlateauSides, &depth);
    // The risers' lines on the plateau's face that shows.
    if (!(seen & (kCGBoxFront | kCGBoxBack))) return;
    // The front is taken if it shows, otherwise the back; the lines must lie in the plane of the
    // face on which they are seen.
    const TGVector& on = (seen & kCGBoxFront) ? front : back;
    for (const TRiser& r : risers) {
        if (r.end->y == top.y) continue;
        const TGVector from{r.edge.x, r.end->y, r.edge.z};
        focus->Draw3DLine(AreaPlus(from, on), AreaPlus(r.edge, on));
    }
}

// ---- the XY area ----

int16_t CGAreaXYDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    // Goes past the direct base class, CGLineXYDisplayer, to CGDisplayer, so the colour is handled
    // as for a general displayer and not as a line's. SetColor does the same, and the two have to
    // stay in step.
    return CGDisplayer::GetColor(part, where, ioFlags);
}

void CGAreaXYDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    CGDisplayer::SetColor(colour, flags, part);
}

void CGAreaXYDisplayer::DisplaySelf(CGFocus* focus, TValue*) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    // Takes the whole series from value 1 in one go, whatever the display mode; a series without
    // values gives an empty range.
    DisplayAllAtOnce(focus, 1, series->NumOfValues(0, nullptr));
}

void CGAreaXYDisplayer::DisplayAllAtOnce(CGFocus* focus, int32_t first, int32_t last) {
    // No splitting, stacking or limiting from the code above is applied to the XY points; the
    // range is passed on as it came.
    CGDrawPointPolygon(this, focus, first, last, true);
}
