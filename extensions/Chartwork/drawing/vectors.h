// TGVector: the point and direction of chart space (x along the categories or first value
// axis, y up along the values, z into the depth), with the arithmetic, rotation, projection,
// segment and box-limit operations the chart types, displayers and the chart focus compute
// with. TGCVector is a vector made from a device point. Both are plain values; TGVector is
// stored as a field of the classes that keep one.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CGView3DParam;
class TGQuader;
class TStruct;
struct TGMatrix;

constexpr uint32_t kTypeCGVector = 0x16CB040;
constexpr uint32_t kTypeCGCVector = 0x16DB040;
constexpr uint32_t kCgFieldVectorX = 0x16CB015;
constexpr uint32_t kCgFieldVectorY = 0x16CB025;
constexpr uint32_t kCgFieldVectorZ = 0x16CB035;

// An eye at this distance or beyond projects in parallel.
constexpr double kCgParallelEyeDistance = 2500.0;

// A 16.16 device coordinate of a chart length: trunc(v * 65536 + 0.5), with NaN as 0 and the
// result held inside the 32-bit range, so that no outside value reaches a device point as
// undefined arithmetic.
Fixed CgToFixed(double v);

struct TGVector {
    static TStruct sStruct;
    static void RegisterClass();

    double x = 0, y = 0, z = 0;

    bool Equal(const TGVector& v) const { return x == v.x && y == v.y && z == v.z; }
    // This is strictly longer than v (LongerXY: in x and y only).
    bool Longer(const TGVector& v) const;
    bool LongerXY(const TGVector& v) const;
    // This lies strictly to the right of the directed line from a to b (y up; z ignored).
    bool IsRight(const TGVector& a, const TGVector& b) const;

    // Results go into this; the arguments may be this itself.
    TGVector& Sum(const TGVector& a, const TGVector& b);
    TGVector& Sum(const TGVector& a, const TGVector& b, const TGVector& c);
    TGVector& Dif(const TGVector& a, const TGVector& b);
    TGVector& Dif(const TGVector& a, const TGVector& b, const TGVector& c);
    // The cross product a x b.
    TGVector& Mul(const TGVector& a, const TGVector& b);
    TGVector& SumAndScale(const TGVector& a, const TGVector& b, int16_t s);
    // s is a plain integer, not a fixed-point number.
    TGVector& SumAndScale(const TGVector& a, const TGVector& b, int32_t s);
    TGVector& SumAndScale(const TGVector& a, const TGVector& b, const double& s);
    TGVector& Scale(const double& s);
    // f is 16.16.
    TGVector& Scale(int32_t f);
    TGVector& Scale(const double& sx, const double& sy, const double& sz);
    TGVector& Scale(const TGVector& v, int32_t f);
    TGVector& Scale(const TGVector& v, const double& s);
    double Scalar(const TGVector& v) const;
    double Length() const;
    // Scales to the length; a zero vector stays as it is.
    TGVector& SetLength(const double& length);
    TGVector& SetLength(int32_t length);
    // Scales so that the length in the x-y plane becomes L (nothing when it is 0).
    TGVector& SetLengthXY(const double& length);
    // Scales by L / x when x is not 0; x becomes L in every case. SetLengthY likewise for y.
    TGVector& SetLengthX(const double& length);
    TGVector& SetLengthY(const double& length);
    // Cosine and (in the x-y plane, signed from v to this) sine of the angle between this and
    // v; 0 when either vector is zero.
    double GetCos(const TGVector& v) const;
    double GetSin(const TGVector& v) const;

    // this = m * this.
    TGVector& Rotate(const TGMatrix* m);
    // The same in x and y only.
    TGVector& Rotate2D(const TGMatrix* m);
    TGVector RotateUMR(const TGMatrix* m) const;
    // Central projection from the eye onto the plane z = 0 (parallel for an eye at 2500 or
    // beyond, or a NaN distance); z becomes 0. A point at the eye's own depth has no image: it
    // keeps x and y rather than dividing by zero.
    TGVector& Convert(const TGVector& eye);
    // The same projection as a device point (y negated); this is unchanged.
    void Convert2TPoint(TPoint* out, const TGVector& eye) const;
    // Rotation by the view's matrix, then the projection from its viewpoint.
    TGVector& RotateConvert(const CGView3DParam* view);

    // Moves this and *other towards each other by d each.
    void Inset(TGVector* other, const double& d);
    // Removes p percent of the segment, half at each end.
    void Inset(TGVector* other, const int16_t& p);
    // The midpoint of the shortest connection between the lines p1-p2 and q1-q2.
    TGVector& GetIntersection3D(const TGVector& p1, const TGVector& p2, const TGVector& q1,
                                const TGVector& q2);
    // The crossing of the two lines in the x-y (x-z) plane, taken on the second line.
    TGVector& GetIntersection2DXY(const TGVector& p1, const TGVector& p2, const TGVector& q1,
                                  const TGVector& q2);
    TGVector& GetIntersection2DXZ(const TGVector& p1, const TGVector& p2, const TGVector& q1,
                                  const TGVector& q2);
    // Distances to v, which m (when given) rotates first.
    double Distance(const TGVector& v, const TGMatrix* m = nullptr) const;
    double Distance2(const TGVector& v, const TGMatrix* m = nullptr) const;
    // This lies strictly nearer to b than to a (both rotated by m when given).
    bool Distance(const TGVector& a, const TGVector& b, const TGMatrix* m) const;
    // t of the point a + t(b - a) nearest to this; 0 when a and b coincide.
    double ClosestPointAsFactor(const TGVector& a, const TGVector& b,
                                const TGMatrix* m = nullptr) const;

    // Beyond the box's bounds (its offsets widen x and y on one side), by the tolerant
    // comparison.
    bool LimitCheckTB(const TGQuader& q) const;
    bool LimitCheckLR(const TGQuader& q) const;
    bool LimitCheckT(const TGQuader& q) const;
    bool LimitCheckB(const TGQuader& q) const;
    bool LimitCheckL(const TGQuader& q) const;
    bool LimitCheckR(const TGQuader& q) const;
    // Beyond the middle of the y offset band.
    bool LimitCheckTM(const TGQuader& q) const;
    bool LimitCheckBM(const TGQuader& q) const;
    bool LimitCheck(const TGQuader& q) const;
    TGVector& Limit(const TGQuader& q);
    TGVector& LimitM(const TGQuader& q);
    TGVector& LimitTB(const TGQuader& q);
    // Clips the segment from this to other against the box (or one range or side); false when
    // nothing of it lies inside.
    bool LimitTGVector(TGVector& other, const TGQuader& q);
    bool LimitTGVectorTB(TGVector& other, const TGQuader& q);
    bool LimitTGVectorLR(TGVector& other, const TGQuader& q);
    bool LimitTGVectorT(TGVector& other, const TGQuader& q);
    bool LimitTGVectorB(TGVector& other, const TGQuader& q);
    bool LimitTGVectorL(TGVector& other, const TGQuader& q);
    bool LimitTGVectorR(TGVector& other, const TGQuader& q);
};

// A vector of chart space from a 16.16 device point (y not negated, z 0).
struct TGCVector : TGVector {
    static TStruct sStruct;
    static void RegisterClass();

    explicit TGCVector(const TPoint& p);
};
