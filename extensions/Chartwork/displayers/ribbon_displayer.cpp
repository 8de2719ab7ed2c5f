/*
 * Draws a series as a band made of one slab between each pair of neighbouring values.
 * DisplayValueCaller fetches both value points through ValuePoint, records where the band starts,
 * ends or is interrupted, and hands the segment to the plain or the mitred drawing, which both
 * finish in DrawSlab. CutTGVarGrid draws nothing but works out the band's edges from the same
 * points, thickness and joint vectors, so a change to the geometry has to be made in both places.
 * Start, step and scaling are looked up under the focus's view key, and shapeFlags chooses between
 * the two kinds of segment.
 */
#include "extensions/Chartwork/displayers/ribbon_displayer.h"

#include "extensions/Chartwork/displayers/displayer_maker.h"

#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kFieldRibbonShape = 0x16AE015;
// Geometry kind 2, one that may shift left.
constexpr uint32_t kRibbonClearedFeatures = 0x8000 | 0x2000;
constexpr uint32_t kRibbonNewFeatures = 0x4200;
constexpr uint32_t kRibbonLabelsMoved = kLabelMiddle | kLabelNearAxis;
// The record flags of a value: first, last, gap before, gap after.
constexpr uint8_t kRibbonFirst = 0x01;
constexpr uint8_t kRibbonLast = 0x02;
// Bits 0x01 and 0x02 concern the ends of the series, while the gap bits are set there and also
// beside missing values inside it.
constexpr uint8_t kRibbonGapBefore = 0x04;
constexpr uint8_t kRibbonGapAfter = 0x08;
// The slab's box and face flags, and what a gap before or after adds (the band's end caps).
constexpr uint32_t kRibbonBoxFlags = 0xAB;
constexpr uint32_t kRibbonBoxCapBefore = 0x04;
constexpr uint32_t kRibbonBoxCapAfter = 0x10;
constexpr uint16_t kRibbonFaceFlags = 0xCA;
constexpr uint16_t kRibbonFaceCapBefore = 0x01;
constexpr uint16_t kRibbonFaceCapAfter = 0x04;
// The chart type's flags by which the band's ends lie level with their neighbours.
constexpr uint16_t kRibbonTypeLevelEnds = 0x4004;
// The joint vectors are worked out at this length; below this the two directions cancel.
constexpr double kRibbonJointLength = 1000.0;
// Two vectors of length 1000 add up to about 1000 times the bend in radians, so a joint counts as
// straight below roughly 0.001 radian.
constexpr double kRibbonStraight = 1.0;
constexpr int32_t kRibbonNotUnderstood = static_cast<int32_t>(0x8007D118);
constexpr uint32_t kRibbonFixedType = 0xB6000;

CGType* RibbonTypeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->GetType() : nullptr;
}
uint32_t RibbonViewId(const CGFocus* focus) {
    // Zero stands in as the key when there is no focus or no view cache.
    return focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
}
bool LevelEnds(const CGType* type) {
    // Both bits of the mask have to be set; one alone does not level the ends.
    return type && (type->Options() & kRibbonTypeLevelEnds) == kRibbonTypeLevelEnds;
}
TGVector RibbonPlus(const TGVector& a, const TGVector& b) {
    return TGVector{a.x + b.x, a.y + b.y, a.z + b.z};
}
TGVector RibbonMinus(const TGVector& a, const TGVector& b) {
    return TGVector{a.x - b.x, a.y - b.y, a.z - b.z};
}
// The y of the edge from a to b at x (a's when the edge is vertical).
double EdgeYAt(const TGVector& a, const TGVector& b, double x) {
    if (b.x == a.x) return a.y;
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

} // namespace

TClass CGHorBarDisplayer::sClass(kCGHorBarDisplayerClassTag, kCGStdDisplayerClassTag, 0,
                                 &CGHorBarDisplayer::RegisterClass);

void CGHorBarDisplayer::RegisterClass() {
    const int32_t c = CGRegisterDisplayer<CGHorBarDisplayer>(&sClass);
    // Registers shapeFlags as a field of the class, under the index that the registration
    // returned.
    gClassList->AddField(c, kFieldRibbonShape, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CGHorBarDisplayer, shapeFlags));
}

CGHorBarDisplayer::CGHorBarDisplayer(const CObject* owner, CGContents* contents)
    : CGStdDisplayer(owner, contents) {
    SetFeatures((Features() & ~kRibbonClearedFeatures) | kRibbonNewFeatures);
}

CGHorBarDisplayer::CGHorBarDisplayer(const RItem& item, TClassInstanceSize size)
    : CGStdDisplayer(item, size) {}

CObject* CGHorBarDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGHorBarDisplayer(pb->destination, contents);
    CObject* made = CGStdDisplayer::Clone(pb);
    // The base may return this object itself or none at all, and the flags are carried over in the
    // making pass only.
    if (auto* copy = dynamic_cast<CGHorBarDisplayer*>(made);
        copy && copy != this && pb && pb->phase == kClonePassMake)
        copy->shapeFlags = shapeFlags;
    return made;
}

void CGHorBarDisplayer::AdaptSeriesToDisplayer() {
    CGSeries* series = Series();
    // A placement with neither bit is left as it is; otherwise both are cleared before the new one
    // goes in.
    if (!series || !(series->LabelPlacement() & kRibbonLabelsMoved)) return;
    series->SetLabelPlacement((series->LabelPlacement() & ~kRibbonLabelsMoved) | kLabelOver);
}

int32_t CGHorBarDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    CGSeries* series = Series();
    switch (tag) {
    case kPropCgRibbonEqualThickness:
        // A null out skips the value, but the answer still tells that the property is offered.
        if (out) out->Set(kTypeBoolean, (shapeFlags & kRibbonEqualThickness) ? 1u : 0u);
        return 0;
    case kPropCgRibbonThickness:
        if (!series) return kCgNotOffered;
        if (out)
            out->Set(kRibbonFixedType,
                     static_cast<uint32_t>(static_cast<int32_t>(
                         series->CommonProperties().relativeSize * 65536.0 + 0.5)));
        return 0;
    default:
        return CGStdDisplayer::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CGHorBarDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    CGSeries* series = Series();
    switch (tag) {
    case kPropCgRibbonEqualThickness:
        if (!value) return kRibbonNotUnderstood;
        return ReadPropValueMask(value, &shapeFlags, kRibbonEqualThickness);
    case kPropCgRibbonThickness: {
        if (!series) return kCgNotOffered;
        if (!value) return kRibbonNotUnderstood;
        double& size = series->CommonProperties().relativeSize;
        // The present size is the starting value for the read, rounded to the nearest 1/65536: 0.3
        // becomes 19661.
        int32_t fixed = static_cast<int32_t>(size * 65536.0 + 0.5);
        // The limits 0 and 0x10000 stand for no thickness and one whole category step.
        const int32_t answer = ReadPropValueRelative(value, &fixed, 0, 0x10000);
        size = fixed / 65536.0;
        return answer;
    }
    default:
        return CGStdDisplayer::SetProperty(tag, value, parameter);
    }
}

// Values count from 1, so value 3 lies two steps from the start. The point is written only after
// every check has passed; CutTGVarGrid relies on this to keep its own estimates when a neighbour
// is missing.
bool CGHorBarDisplayer::ValuePoint(CGFocus* focus, int32_t k, TGVector* point) {
    CGSeries* series = Series();
    CGType* type = RibbonTypeOf(series);
    CGValueList* values = ValueList();
    if (!series || !type || !values) return false;
    CGScaler* y = type->Axis(2);
    double v = 0;
    if (values->GetNumAt(k, &v, y) == 0) return false;
    const uint32_t id = RibbonViewId(focus);
    point->SumAndScale(series->GetStart(id), series->GetIterator(id), double(k - 1));
    // Without a scaling the raw number is added to the start's y.
    point->y += y && y->Scaling() ? y->Scaling()->Scale(v, id) : v;
    return true;
}

double CGHorBarDisplayer::HalfThickness(CGFocus* focus) {
    CGSeries* series = Series();
    if (!series) return 0;
    // The thickness is a share of the category step: a step of 40 and a size of 0.5 give a band 20
    // thick and a half of 10.
    return series->GetIterator(RibbonViewId(focus)).x * series->CommonProperties().relativeSize *
           0.5;
}

TGVector CGHorBarDisplayer::DepthStep(CGFocus* focus) {
    CGSeries* series = Series();
    if (!series) return TGVector{};
    TGVector z = series->GetIteratorZ(RibbonViewId(focus));
    CGType* type = RibbonTypeOf(series);
    // The cluster gap narrows the step only when the type has a depth axis; otherwise the full
    // step is used.
    if (CGScaler* depth = type ? type->Axis(3) : nullptr) z.Scale(DepthFactor(depth->ClusterGap()));
    return z;
}

// Draws the segment from value a to a + 1; at a equal to last there is no segment and only the
// extras can follow. A missing value at either end leaves the segment out.
void CGHorBarDisplayer::DisplayValueCaller(CGFocus* focus, int32_t a, int32_t last) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    TGVector p, q;
    if (!ValuePoint(focus, a, &p)) return;
    TGVector probe;
    uint8_t flags = 0;
    if (a == 1)
        flags |= kRibbonFirst | kRibbonGapBefore;
    else if (!ValuePoint(focus, a - 1, &probe))
        flags |= kRibbonGapBefore;
    if (last == a + 1 || last == a) flags |= kRibbonLast | kRibbonGapAfter;
    // The far end of this segment is value a + 1, so a gap after it depends on value a + 2: with
    // last 5 and a 3, value 5 is probed.
    if (a < last - 1 && !ValuePoint(focus, a + 2, &probe)) flags |= kRibbonGapAfter;
    if (a < last) {
        if (!ValuePoint(focus, a + 1, &q)) return;
        if (shapeFlags & kRibbonEqualThickness) {
            TGVector before, after;
            const bool hasBefore = a > 1 && ValuePoint(focus, a - 1, &before);
            const bool hasAfter = a + 1 < last && ValuePoint(focus, a + 2, &after);
            // An unset neighbour is still a zero vector. The gap flag makes DisplayValueEqT
            // replace it, so it never bends the joint.
            if (!hasBefore) flags |= kRibbonGapBefore;
            if (!hasAfter) flags |= kRibbonGapAfter;
            DisplayValueEqT(focus, &before, &p, &q, &after, flags, a);
        } else {
            DisplayValueNEqT(focus, &p, &q, flags, a);
        }
    }
    CGContents* contents = series->Contents();
    if (contents && (contents->DisplayFlags() & kDisplay3D)) {
        Draw1ExtraForSeries(focus, a, nullptr, nullptr);
        if (a < last) Draw1ExtraForSeries(focus, a + 1, nullptr, nullptr);
    }
}

// Takes the front corners in the order lower left, upper left, upper right, lower right and
// extrudes them by the full depth step. Callers must have checked focus and series, as neither is
// tested here.
void CGHorBarDisplayer::DrawSlab(CGFocus* focus, const TGVector corners[4], uint8_t flags,
                                 int32_t) {
    CGSeries* series = Series();
    TGVector z = DepthStep(focus);
    focus->SetLineColor(series->GetBackColor(0));
    uint32_t box = kRibbonBoxFlags;
    uint16_t face = kRibbonFaceFlags;
    // Ends are closed only beside a gap; at a joint the next slab covers the end.
    if (flags & kRibbonGapBefore) box |= kRibbonBoxCapBefore, face |= kRibbonFaceCapBefore;
    if (flags & kRibbonGapAfter) box |= kRibbonBoxCapAfter, face |= kRibbonFaceCapAfter;
    focus->Draw3DBox(series->GetForeColor(0), box, corners[0], corners[1], corners[2], corners[3],
                     face, &z);
}

void CGHorBarDisplayer::DisplayValueNEqT(CGFocus* focus, TGVector* from, TGVector* to,
                                         uint8_t flags, int32_t index) {
    if (!focus || !Series()) return;
    const double h = HalfThickness(focus);
    TGVector front = DepthStep(focus);
    // Moving the front back by half the step centres the slab on the value plane, since DrawSlab
    // extrudes by the whole step.
    front.Scale(-0.5);
    const TGVector up{0, h, 0};
    const TGVector p = RibbonPlus(*from, front), q = RibbonPlus(*to, front);
    const TGVector corners[4] = {RibbonMinus(p, up), RibbonPlus(p, up), RibbonPlus(q, up),
                                 RibbonMinus(q, up)};
    DrawSlab(focus, corners, flags, index);
}

// Adds the two directions to get their bisector, then lengthens it so that the mitre keeps the
// thickness. For b (0, 0), p (10, 0) and q (10, 10) the bend is a right angle, and the result is
// (-h, h), of length 1.414 h.
TGVector CGHorBarDisplayer::JointVector(const TGVector& b, const TGVector& p, const TGVector& q,
                                        double h) {
    TGVector t = RibbonMinus(b, p), u = RibbonMinus(q, p);
    t.SetLength(kRibbonJointLength);
    u.SetLength(kRibbonJointLength);
    TGVector v = RibbonPlus(t, u);
    double bend = 0;
    if (v.Length() < kRibbonStraight)
        v = TGVector{-t.y, t.x, 0};
    else
        bend = std::numbers::pi - std::acos(std::clamp(t.GetCos(u), -1.0, 1.0));
    v.SetLength(h / std::cos(bend / 2));
    // Adding the vector must give the upper corner and subtracting it the lower one. For a level
    // band the perpendicular comes out as (0, -1000) before scaling and is turned over here.
    if (v.y < 0) v = TGVector{-v.x, -v.y, -v.z};
    return v;
}

void CGHorBarDisplayer::DisplayValueEqT(CGFocus* focus, TGVector* before, TGVector* from,
                                        TGVector* to, TGVector* after, uint8_t flags,
                                        int32_t index) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    const bool level = LevelEnds(RibbonTypeOf(series));
    const TGVector& p = *from;
    const TGVector& q = *to;
    TGVector b = *before, n = *after;
    if (flags & kRibbonGapBefore) {
        // Mirroring q through p makes the joint straight, so the band ends square to its own
        // direction.
        b = TGVector{2 * p.x - q.x, 2 * p.y - q.y, 2 * p.z - q.z};
        // With p (0, 0) and q (10, 5) the neighbour becomes (-10, 5) instead of (-10, -5); the two
        // directions are then symmetrical and the end is cut vertically.
        if ((flags & kRibbonFirst) && level) b.y = q.y;
    }
    if (flags & kRibbonGapAfter) {
        n = TGVector{2 * q.x - p.x, 2 * q.y - p.y, 2 * q.z - p.z};
        if ((flags & kRibbonLast) && level) n.y = p.y;
    }
    const double h = HalfThickness(focus);
    const TGVector v = JointVector(b, p, q, h);
    // The next segment computes this same joint as its first one, from the same three points, so
    // both slabs share the edge.
    const TGVector m = JointVector(p, q, n, h);
    TGVector front = DepthStep(focus);
    front.Scale(-0.5);
    const TGVector pf = RibbonPlus(p, front), qf = RibbonPlus(q, front);
    const TGVector corners[4] = {RibbonMinus(pf, v), RibbonPlus(pf, v), RibbonPlus(qf, m),
                                 RibbonMinus(qf, m)};
    DrawSlab(focus, corners, flags, index);
}

// Tests the band at position a, between values a and a + 1, and needs a + 1 in every case. A grid
// line exactly on an edge counts as passing through.
uint8_t CGHorBarDisplayer::CutTGVarGrid(CGFocus* focus, int32_t a, const double& gridY) {
    CGSeries* series = Series();
    CGType* type = RibbonTypeOf(series);
    if (!series || !type) return kRibbonNoBand;
    const double h = HalfThickness(focus);
    const bool level = LevelEnds(type);
    TGVector pa, pb;
    if (!ValuePoint(focus, a + 1, &pb)) return kRibbonNoBand;
    const TGVector start = series->GetStart(RibbonViewId(focus));
    double lower = 0, upper = 0;
    if (!(shapeFlags & kRibbonEqualThickness)) {
        const double g = pb.y - start.y;
        // A level type takes the height of value a + 1 alone; otherwise it is the mean of both
        // ends. Heights 100 and 140 with h 10 give 130 to 150, or 110 to 130.
        double middle = g;
        if (!level) {
            if (!ValuePoint(focus, a, &pa)) return kRibbonNoBand;
            middle = (pa.y - start.y + g) / 2;
        }
        lower = start.y + middle - h;
        upper = start.y + middle + h;
    } else {
        TGVector after;
        if (!ValuePoint(focus, a, &pa)) {
            if (!level || !ValuePoint(focus, a + 2, &after)) return kRibbonNoBand;
            // With value a missing, a level type continues the line through the next two values
            // backwards to estimate it.
            pa = TGVector{2 * pb.x - after.x, 2 * pb.y - after.y, 2 * pb.z - after.z};
        }
        TGVector before = TGVector{2 * pa.x - pb.x, 2 * pa.y - pb.y, 2 * pa.z - pb.z};
        TGVector next = TGVector{2 * pb.x - pa.x, 2 * pb.y - pa.y, 2 * pb.z - pa.z};
        // The results are ignored on purpose: a missing neighbour leaves the straight continuation
        // set above in place.
        ValuePoint(focus, a - 1, &before);
        ValuePoint(focus, a + 2, &next);
        const TGVector v = JointVector(before, pa, pb, h);
        const TGVector m = JointVector(pa, pb, next, h);
        // The band's edges where the line through the segment's middle crosses them.
        const TGVector step = series->GetIterator(RibbonViewId(focus));
        // Position 1 is tested half a step from the start, midway between values 1 and 2; a level
        // type is tested at value a + 1.
        const double x = level ? pb.x : start.x + (a - 0.5) * step.x;
        lower = EdgeYAt(RibbonMinus(pa, v), RibbonMinus(pb, m), x);
        upper = EdgeYAt(RibbonPlus(pa, v), RibbonPlus(pb, m), x);
        if (lower > upper) std::swap(lower, upper);
    }
    if (gridY < lower) return kRibbonGridBelow;
    if (gridY > upper) return kRibbonGridAbove;
    return kRibbonGridThrough;
}
