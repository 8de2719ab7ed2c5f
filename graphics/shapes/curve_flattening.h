// Curve contours as point lists: quadratic B-splines (control points off the curve, two in a row
// implying the point midway between them) and cubic Bezier chains, cut into straight pieces
// that stay within a flatness of the curve.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstddef>
#include <cstdint>

struct TArc;
#include <vector>

// A flattened outline stops growing at this many points.
constexpr size_t kLargestFlattenedPoints = 32766;

// The points of an outline in 16.16, each piece within `flatness` whole units of its curve.
class TCurveOutline {
public:
    explicit TCurveOutline(double flatness) : flatness(flatness) {}
    void Start(const TPoint& p) { Add(p); }
    void Line(const TPoint& p) { Add(p); }
    // The pieces after a up to b.
    void Quadratic(const TPoint& a, const TPoint& c, const TPoint& b);
    void Cubic(const TPoint& a, const TPoint& c1, const TPoint& c2, const TPoint& b);
    std::vector<TPoint>& Points() { return points; }

private:
    int Steps(double deviation) const;
    void Add(const TPoint& p) {
        if (points.size() < kLargestFlattenedPoints) points.push_back(p);
    }
    double flatness;
    std::vector<TPoint> points;
};

// The steps a quadratic contour is walked in: a start, straight lines and quadratic pieces (from
// the point reached, through a control point, to an end).
class IQuadraticSteps {
public:
    virtual void Start(const TPoint& p) = 0;
    virtual void Line(const TPoint& p) = 0;
    virtual void Quadratic(const TPoint& a, const TPoint& c, const TPoint& b) = 0;

protected:
    ~IQuadraticSteps() = default;
};

// Walks a quadratic contour whose `n` points (perhaps mapped) are given apart from its flags, as
// the screen draws it: when `closed`, from its first on-curve point (or the midpoint of its last
// and first points) around to it again; when not, from its first on-curve point to its last
// point, a trailing point off the curve reached by a straight line.
void WalkQuadraticContour(const TQuadratic* q, const TPoint* points, int32_t n,
                          IQuadraticSteps* out, bool closed);
// A quadratic contour whose points (`points`, as many as the contour's count, perhaps mapped) are
// given apart from its flags: from its first on-curve point (or the midpoint of its last and
// first points) around to it again; when not `closed`, from its first on-curve point to its last
// point.
void FlattenQuadraticContour(const TQuadratic* q, const std::vector<TPoint>& points,
                             TCurveOutline* out, bool closed = true);
// A cubic contour: on-curve points 0, 3, 6, ..., the two between each pair control points.
void FlattenCubicContour(const std::vector<TPoint>& points, TCurveOutline* out);
// The points of an arc of a shape (0 up, turning clockwise), through its centre for a wedge.
std::vector<TPoint> ArcOutline(const TArc& arc);
