/*
 * Does the vector arithmetic of chart space, from sums and rotations to projection onto device
 * points and clipping against the chart box. Most operations write their result into the vector
 * they are called on and return it, so calls can be chained. The box tests and limits share the
 * range helpers, which work out the bounds from a TGQuader on each call, and the segment clips all
 * run through ClipSegment with a list of axes and sides. Device coordinates are 16.16 numbers, and
 * CgToFixed does the rounding and range limiting on the way out.
 */
#include "extensions/Chartwork/drawing/vectors.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/numeric/float_helpers.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/snapped_trig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr int kVectorVersion = 1;
constexpr uint16_t kVectorStructFlags = 1;
constexpr double kChartFixedOne = 65536.0;

// a lies beyond b upwards (or downwards), not equal within the tolerance.
bool Above(double a, double b) {
    // The tolerance test comes first, so a value a rounding error past a bound still counts as on
    // it.
    return !CgNearlyEqual(a, b) && (VHCompare(a, b) & 4) != 0;
}
bool Below(double a, double b) {
    return !CgNearlyEqual(a, b) && (VHCompare(a, b) & 2) != 0;
}

double Clamp(double v, double lo, double hi) {
    // A NaN fails both comparisons and is returned unchanged.
    return v < lo ? lo : (v > hi ? hi : v);
}

// The effective ranges of the box: the offsets widen x and y on one side.
struct TRange {
    double lo, hi;
};
TRange RangeX(const TGQuader& q) {
    // Only one end moves, depending on the offset's sign: 0 to 10 becomes 0 to 12 with offset 2,
    // and -2 to 10 with offset -2.
    return {q.X0() + std::min(q.OffsetX(), 0.0), q.X1() + std::max(q.OffsetX(), 0.0)};
}
TRange RangeY(const TGQuader& q) {
    return {q.Y0() + std::min(q.OffsetY(), 0.0), q.Y1() + std::max(q.OffsetY(), 0.0)};
}
TRange RangeZ(const TGQuader& q) {
    return {q.Z0(), q.Z1()};
}

// Returns a reference so that one clipping routine can both read and write whichever axis it is
// given.
double& Comp(TGVector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Moves p onto the bound of the axis along the segment to o; false when the bound lies
// outside the segment.
bool MoveOnto(TGVector& p, const TGVector& o, int axis, double bound) {
    const double pc = Comp(p, axis), oc = Comp(const_cast<TGVector&>(o), axis);
    // k is the share of the way from o to p. With o at 4, p at 12 and the bound at 10 it is 6 / 8
    // = 0.75.
    const double k = (bound - oc) / (pc - oc);
    // The negated form also turns away a NaN, and a segment parallel to the bound gives no finite
    // k to accept. On false p has not been changed.
    if (!(k >= 0.0 && k <= 1.0)) return false;
    p.x = o.x + k * (p.x - o.x);
    p.y = o.y + k * (p.y - o.y);
    p.z = o.z + k * (p.z - o.z);
    // Stored outright, because the interpolation above may miss the bound by a rounding error.
    Comp(p, axis) = bound;
    return true;
}

// Sides of an axis a clip tests.
constexpr int kSideHigh = 1;
constexpr int kSideLow = 2;
constexpr int kSidesBoth = kSideHigh | kSideLow;

// Tests p against one axis's range, the high end first.
bool ClipPoint(TGVector& p, const TGVector& o, int axis, TRange r, int sides) {
    const double c = Comp(p, axis);
    if ((sides & kSideHigh) && Above(c, r.hi)) return MoveOnto(p, o, axis, r.hi);
    if ((sides & kSideLow) && Below(c, r.lo)) return MoveOnto(p, o, axis, r.lo);
    return true;
}

struct TAxisClip {
    int axis;
    int sides;
};

// Clips a then b against the listed axes in order.
bool ClipSegment(TGVector& a, TGVector& b, const TGQuader& q, const TAxisClip* clips, int n) {
    const TRange ranges[3] = {RangeX(q), RangeY(q), RangeZ(q)};
    for (int k = 0; k < n; ++k)
        if (!ClipPoint(a, b, clips[k].axis, ranges[clips[k].axis], clips[k].sides)) return false;
    // The second end is clipped towards the first one's new position, which still lies on the same
    // line. After a false result either end may already have been moved.
    for (int k = 0; k < n; ++k)
        if (!ClipPoint(b, a, clips[k].axis, ranges[clips[k].axis], clips[k].sides)) return false;
    return true;
}

} // namespace

Fixed CgToFixed(double v) {
    const double f = v * kChartFixedOne + 0.5;
    // NaN must be caught first: it would fail both range tests below and reach the cast.
    if (!(f == f)) return 0;
    // The limits are applied before the cast, since converting a double outside the integer's
    // range is undefined. In range, 1.5 becomes 98304.5 and is cut to 98304.
    if (f >= double(std::numeric_limits<Fixed>::max())) return std::numeric_limits<Fixed>::max();
    if (f <= double(std::numeric_limits<Fixed>::min())) return std::numeric_limits<Fixed>::min();
    return static_cast<Fixed>(f); // toward zero
}

TStruct TGVector::sStruct(kTypeCGVector, 0, kVectorVersion, &TGVector::RegisterClass);
TStruct TGCVector::sStruct(kTypeCGCVector, kTypeCGVector, kVectorVersion,
                           &TGCVector::RegisterClass);

void TGVector::RegisterClass() {
    // Without a class list there is nothing to register with, and the call does nothing.
    if (!gClassList) return;
    const int32_t c =
        gClassList->RegisterClass(&sStruct, kVectorStructFlags, sizeof(TGVector), nullptr);
    gClassList->AddField(c, kCgFieldVectorX, kTypeDouble, 0, offsetof(TGVector, x));
    gClassList->AddField(c, kCgFieldVectorY, kTypeDouble, 0, offsetof(TGVector, y));
    gClassList->AddField(c, kCgFieldVectorZ, kTypeDouble, 0, offsetof(TGVector, z));
}

void TGCVector::RegisterClass() {
    // No fields are added here, as TGCVector has no data members beyond those of TGVector.
    if (gClassList) gClassList->RegisterClass(&sStruct, 0, sizeof(TGCVector), nullptr);
}

TGCVector::TGCVector(const TPoint& p) {
    x = p.x / kChartFixedOne;
    y = p.y / kChartFixedOne;
    z = 0;
}

// ---- comparison ----

bool TGVector::Longer(const TGVector& v) const {
    // Comparing squared lengths gives the same order as comparing lengths and saves two square
    // roots.
    return v.x * v.x + v.y * v.y + v.z * v.z < x * x + y * y + z * z;
}

bool TGVector::LongerXY(const TGVector& v) const {
    return v.x * v.x + v.y * v.y < x * x + y * y;
}

bool TGVector::IsRight(const TGVector& a, const TGVector& b) const {
    // The sign of a cross product decides. For a line from (0, 0) to (0, 1), the point (1, 0)
    // gives 1 > 0 and is right of it; a point on the line gives equality, hence false.
    return (b.y - a.y) * (x - a.x) > (y - a.y) * (b.x - a.x);
}

// ---- arithmetic ----

TGVector& TGVector::Sum(const TGVector& a, const TGVector& b) {
    *this = {a.x + b.x, a.y + b.y, a.z + b.z};
    return *this;
}

TGVector& TGVector::Sum(const TGVector& a, const TGVector& b, const TGVector& c) {
    *this = {a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
    return *this;
}

TGVector& TGVector::Dif(const TGVector& a, const TGVector& b) {
    *this = {a.x - b.x, a.y - b.y, a.z - b.z};
    return *this;
}

TGVector& TGVector::Dif(const TGVector& a, const TGVector& b, const TGVector& c) {
    *this = {a.x - b.x - c.x, a.y - b.y - c.y, a.z - b.z - c.z};
    return *this;
}

// All three components are computed before the assignment, so a or b may be this vector. Writing
// them one at a time would feed a changed x into the later terms. The x axis times the y axis
// gives the z axis.
TGVector& TGVector::Mul(const TGVector& a, const TGVector& b) {
    *this = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - b.x * a.y};
    return *this;
}

TGVector& TGVector::SumAndScale(const TGVector& a, const TGVector& b, int16_t s) {
    // The cast selects the double overload; passing s as it is would call this same function
    // again.
    return SumAndScale(a, b, double(s));
}

TGVector& TGVector::SumAndScale(const TGVector& a, const TGVector& b, int32_t s) {
    return SumAndScale(a, b, double(s));
}

TGVector& TGVector::SumAndScale(const TGVector& a, const TGVector& b, const double& s) {
    *this = {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
    return *this;
}

TGVector& TGVector::Scale(const double& s) {
    return Scale(s, s, s);
}

TGVector& TGVector::Scale(int32_t f) {
    // The division yields a double, so this reaches the plain factor overload: 32768 scales by
    // 0.5.
    return Scale(f / kChartFixedOne);
}

TGVector& TGVector::Scale(const double& sx, const double& sy, const double& sz) {
    x *= sx, y *= sy, z *= sz;
    return *this;
}

TGVector& TGVector::Scale(const TGVector& v, int32_t f) {
    *this = v;
    return Scale(f);
}

TGVector& TGVector::Scale(const TGVector& v, const double& s) {
    *this = v;
    return Scale(s);
}

double TGVector::Scalar(const TGVector& v) const {
    return x * v.x + y * v.y + z * v.z;
}

double TGVector::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

TGVector& TGVector::SetLength(const double& length) {
    const double l = Length();
    // Skipping zero avoids a division by zero. For (3, 0, 4) and length 10 the factor is 2, giving
    // (6, 0, 8).
    if (l != 0) Scale(length / l);
    return *this;
}

TGVector& TGVector::SetLength(int32_t length) {
    return SetLength(length / kChartFixedOne);
}

TGVector& TGVector::SetLengthXY(const double& length) {
    const double l = std::sqrt(x * x + y * y);
    // z is scaled by the same factor, so the direction in space is kept: (3, 4, 5) set to 10
    // becomes (6, 8, 10).
    if (l != 0) Scale(length / l);
    return *this;
}

TGVector& TGVector::SetLengthX(const double& length) {
    if (x != 0) Scale(length / x);
    // Covers the case x == 0, where no scaling took place, and removes any rounding error left by
    // it.
    x = length;
    return *this;
}

TGVector& TGVector::SetLengthY(const double& length) {
    if (y != 0) Scale(length / y);
    y = length;
    return *this;
}

double TGVector::GetCos(const TGVector& v) const {
    // One root of the product of both squared lengths replaces two separate roots.
    const double d = std::sqrt(v.Scalar(v) * Scalar(*this));
    return d == 0 ? 0.0 : Scalar(v) / d;
}

double TGVector::GetSin(const TGVector& v) const {
    // A zero vector has no angle: 0, as for the cosine, never a division by zero.
    const double d = std::sqrt(v.Scalar(v) * Scalar(*this));
    return d == 0 ? 0.0 : (v.x * y - v.y * x + v.z * z) / d;
}

// ---- rotation and projection ----

TGVector& TGVector::Rotate(const TGMatrix* m) {
    *this = RotateUMR(m);
    return *this;
}

TGVector& TGVector::Rotate2D(const TGMatrix* m) {
    // The new x is held back because the row for y still needs the old one.
    const double nx = m->m00 * x + m->m01 * y;
    y = m->m10 * x + m->m11 * y;
    x = nx;
    return *this;
}

TGVector TGVector::RotateUMR(const TGMatrix* m) const {
    return {m->m00 * x + m->m01 * y + m->m02 * z, m->m10 * x + m->m11 * y + m->m12 * z,
            m->m20 * x + m->m21 * y + m->m22 * z};
}

TGVector& TGVector::Convert(const TGVector& e) {
    if (e.z < kCgParallelEyeDistance && z != e.z) {
        // t stretches the ray from the eye through the point until it meets z = 0. With the eye at
        // depth 10 and the point at 5, t = -10 / -5 = 2, so the point's offset from the eye
        // doubles.
        const double t = -e.z / (z - e.z);
        x = e.x + t * (x - e.x);
        y = e.y + t * (y - e.y);
    }
    z = 0;
    return *this;
}

void TGVector::Convert2TPoint(TPoint* out, const TGVector& eye) const {
    TGVector p = *this;
    p.Convert(eye);
    out->x = CgToFixed(p.x);
    const Fixed y16 = CgToFixed(p.y);
    // The smallest Fixed has no positive counterpart, so negating it would overflow; the largest
    // value takes its place.
    out->y = y16 == std::numeric_limits<Fixed>::min() ? std::numeric_limits<Fixed>::max() : -y16;
}

TGVector& TGVector::RotateConvert(const CGView3DParam* view) {
    const TGMatrix& r = view->Rotation();
    const TGVector& e = view->Viewpoint();
    // All three rotated coordinates are computed before x and y are overwritten. The depth test
    // below uses the rotated z, giving the result of Rotate followed by Convert in one pass.
    const double rx = r.m00 * x + r.m01 * y + r.m02 * z;
    const double ry = r.m10 * x + r.m11 * y + r.m12 * z;
    const double rz = r.m20 * x + r.m21 * y + r.m22 * z;
    if (e.z < kCgParallelEyeDistance && rz != e.z) {
        const double t = -e.z / (rz - e.z);
        x = e.x + (rx - e.x) * t;
        y = e.y + t * (ry - e.y);
    } else {
        x = rx;
        y = ry;
    }
    z = 0;
    return *this;
}

// ---- segments ----

void TGVector::Inset(TGVector* other, const double& d) {
    TGVector dir;
    dir.Dif(*other, *this);
    const double l = dir.Length();
    // Coinciding ends have no direction to move along, and both stay where they are.
    if (l == 0) return;
    // Ends at 0 and 10 with d = 2 move to 2 and 8. d is not limited to half the length: with d = 6
    // they pass each other, to 6 and 4.
    dir.Scale(d / l);
    const TGVector a = *this, b = *other;
    Sum(a, dir);
    other->Dif(b, dir);
}

void TGVector::Inset(TGVector* other, const int16_t& p) {
    TGVector dir;
    dir.Dif(*other, *this);
    // The factor is half of one percent. A length of 10 with p = 20 takes 1 off each end and
    // leaves 8.
    Inset(other, dir.Length() * p * 0.005);
}

TGVector& TGVector::GetIntersection3D(const TGVector& p1, const TGVector& p2, const TGVector& q1,
                                      const TGVector& q2) {
    TGVector u, v, w;
    u.Dif(p2, p1), v.Dif(q2, q1), w.Dif(q1, p1);
    const double a = u.Scalar(w), b = v.Scalar(w), c = u.Scalar(v), d = u.Scalar(u),
                 f = v.Scalar(v);
    // h is zero for parallel lines, so the two lines need different directions. s and t then place
    // the nearest point on each line, and their average is the result.
    const double h = f * d - c * c;
    const double s = (f * a - c * b) / h, t = (a * c - d * b) / h;
    TGVector one, two;
    one.SumAndScale(p1, u, s);
    two.SumAndScale(q1, v, t);
    Sum(one, two);
    return Scale(0.5);
}

TGVector& TGVector::GetIntersection2DXY(const TGVector& p1, const TGVector& p2, const TGVector& q1,
                                        const TGVector& q2) {
    // t is a position on the second line and also sets z there, so the first line's depth plays no
    // part. Neither line is cut to its end points: (0, 0)-(1, 0) and (2, -1)-(2, 1) give t = 0.5
    // and the crossing (2, 0). Parallel lines make the divisor zero.
    const double t = ((q1.y - p1.y) * (p2.x - p1.x) + (p1.x - q1.x) * (p2.y - p1.y)) /
                     ((p2.y - p1.y) * (q2.x - q1.x) - (p2.x - p1.x) * (q2.y - q1.y));
    *this = {q1.x + t * (q2.x - q1.x), q1.y + t * (q2.y - q1.y), q1.z + t * (q2.z - q1.z)};
    return *this;
}

TGVector& TGVector::GetIntersection2DXZ(const TGVector& p1, const TGVector& p2, const TGVector& q1,
                                        const TGVector& q2) {
    // The same formula with z in the place of y; here y follows from t along the second line.
    const double t = ((q1.z - p1.z) * (p2.x - p1.x) + (p1.x - q1.x) * (p2.z - p1.z)) /
                     ((p2.z - p1.z) * (q2.x - q1.x) - (p2.x - p1.x) * (q2.z - q1.z));
    *this = {q1.x + t * (q2.x - q1.x), q1.y + t * (q2.y - q1.y), q1.z + t * (q2.z - q1.z)};
    return *this;
}

double TGVector::Distance(const TGVector& v, const TGMatrix* m) const {
    return std::sqrt(Distance2(v, m));
}

double TGVector::Distance2(const TGVector& v, const TGMatrix* m) const {
    // Only v is rotated, so this vector must already be in the rotated space when m is given.
    const TGVector w = m ? v.RotateUMR(m) : v;
    TGVector d;
    d.Dif(*this, w);
    return d.Scalar(d);
}

bool TGVector::Distance(const TGVector& a, const TGVector& b, const TGMatrix* m) const {
    return Distance2(b, m) < Distance2(a, m);
}

double TGVector::ClosestPointAsFactor(const TGVector& a, const TGVector& b, const TGMatrix*) const {
    TGVector ab, ap;
    ab.Dif(b, a);
    ap.Dif(*this, a);
    const double l2 = ab.Scalar(ab);
    if (CgNearlyEqual(0.0, l2)) return 0.0;
    // The factor is not held between 0 and 1: with a at 0 and b at 10 on one axis, a point at 15
    // gives 1.5.
    return ap.Scalar(ab) / l2;
}

// ---- limits ----

bool TGVector::LimitCheckT(const TGQuader& q) const {
    return Above(y, RangeY(q).hi);
}
bool TGVector::LimitCheckB(const TGQuader& q) const {
    return Below(y, RangeY(q).lo);
}
bool TGVector::LimitCheckR(const TGQuader& q) const {
    return Above(x, RangeX(q).hi);
}
bool TGVector::LimitCheckL(const TGQuader& q) const {
    return Below(x, RangeX(q).lo);
}
bool TGVector::LimitCheckTB(const TGQuader& q) const {
    return LimitCheckT(q) || LimitCheckB(q);
}
bool TGVector::LimitCheckLR(const TGQuader& q) const {
    return LimitCheckL(q) || LimitCheckR(q);
}

bool TGVector::LimitCheckTM(const TGQuader& q) const {
    // With Y1 = 10 and an offset of 4 the limit is 12, where LimitCheckT allows up to 14.
    return Above(y, q.Y1() + q.OffsetY() / 2);
}

bool TGVector::LimitCheckBM(const TGQuader& q) const {
    return Below(y, q.Y0() + q.OffsetY() / 2);
}

bool TGVector::LimitCheck(const TGQuader& q) const {
    // z is tested against the plain bounds, since the offsets affect x and y only.
    return LimitCheckLR(q) || LimitCheckTB(q) || Above(z, q.Z1()) || Below(z, q.Z0());
}

TGVector& TGVector::Limit(const TGQuader& q) {
    // Clamping is exact, unlike the tolerant checks: a point just past a bound that LimitCheck
    // accepts is still pulled onto it.
    x = Clamp(x, RangeX(q).lo, RangeX(q).hi);
    y = Clamp(y, RangeY(q).lo, RangeY(q).hi);
    z = Clamp(z, q.Z0(), q.Z1());
    return *this;
}

TGVector& TGVector::LimitM(const TGQuader& q) {
    // Both ends shift by half the offset, so the width stays the same: 0 to 10 with offset 4
    // becomes 2 to 12, where Limit would use 0 to 14.
    x = Clamp(x, q.X0() + q.OffsetX() / 2, q.X1() + q.OffsetX() / 2);
    y = Clamp(y, q.Y0() + q.OffsetY() / 2, q.Y1() + q.OffsetY() / 2);
    z = Clamp(z, q.Z0(), q.Z1());
    return *this;
}

TGVector& TGVector::LimitTB(const TGQuader& q) {
    y = Clamp(y, RangeY(q).lo, RangeY(q).hi);
    return *this;
}

bool TGVector::LimitTGVector(TGVector& other, const TGQuader& q) {
    // The axes are handled in the order x, y, z, and each move changes the other coordinates along
    // the segment.
    const TAxisClip clips[] = {{0, kSidesBoth}, {1, kSidesBoth}, {2, kSidesBoth}};
    return ClipSegment(*this, other, q, clips, 3);
}

bool TGVector::LimitTGVectorTB(TGVector& other, const TGQuader& q) {
    // Only y is tested; x and z follow the segment and may lie outside the box.
    const TAxisClip clip{1, kSidesBoth};
    return ClipSegment(*this, other, q, &clip, 1);
}

bool TGVector::LimitTGVectorLR(TGVector& other, const TGQuader& q) {
    const TAxisClip clip{0, kSidesBoth};
    return ClipSegment(*this, other, q, &clip, 1);
}

bool TGVector::LimitTGVectorT(TGVector& other, const TGQuader& q) {
    // One side only: an end below the box is left there.
    const TAxisClip clip{1, kSideHigh};
    return ClipSegment(*this, other, q, &clip, 1);
}

bool TGVector::LimitTGVectorB(TGVector& other, const TGQuader& q) {
    const TAxisClip clip{1, kSideLow};
    return ClipSegment(*this, other, q, &clip, 1);
}

bool TGVector::LimitTGVectorL(TGVector& other, const TGQuader& q) {
    const TAxisClip clip{0, kSideLow};
    return ClipSegment(*this, other, q, &clip, 1);
}

bool TGVector::LimitTGVectorR(TGVector& other, const TGQuader& q) {
    const TAxisClip clip{0, kSideHigh};
    return ClipSegment(*this, other, q, &clip, 1);
}
