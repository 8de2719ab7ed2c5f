// The geometry of cubic Bezier paths in 16.16 fixed point that the Bezier tool needs: points of
// a segment, splitting one, its tight bounds, the point at a given distance from its start (an
// arrow head's base), the parameter of a point on it, its nearest point, and the cubic outlines
// of rectangles, rounded rectangles, ovals and polylines. No state.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class TSMatrix;

// a * (1 - t) + b * t in 16.16.
TPoint LerpPoint(const TPoint& a, const TPoint& b, Fixed t);
// The point of the segment at t.
TPoint CubicPointAt(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3,
                    Fixed t);
// The tight bounds of the path (3s + 1 points, fewer count as their points only): every
// segment's ends and its points where x or y turns. Mapped through the matrix when given.
TRect CubicPathBounds(const TPoint* points, int32_t count, const TSMatrix* mapping);
// The point of the segment whose distance from p0 is `length`; p0 when the segment never gets
// that far from it.
TPoint CalcArrow(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3,
                 Fixed length);
// The parameter (16.16) of a point on or near the segment; one half when it lies on no piece.
Fixed FindCubicParameter(const TPoint* p0, const TPoint* p1, const TPoint* p2, const TPoint* p3,
                         const TPoint* point);
// The distance from the point to the segment (sampled finely enough for hit tests) and the
// parameter of the nearest sample.
Fixed CubicDistance(const TPoint* seg, const TPoint& point, Fixed* t);
// Splits seg[0..3] at t: the first half into first[0..3], the second into second[0..3].
void SplitCubic(const TPoint* seg, Fixed t, TPoint* first, TPoint* second);

// Closed cubic outlines (their last point repeats the first).
std::vector<TPoint> RectCubics(const TRect& r);
std::vector<TPoint> OvalCubics(const TRect& r);
std::vector<TPoint> RoundRectCubics(const TRect& r, Fixed ovalWidth, Fixed ovalHeight);
// Straight segments through the points, each with its control points on its ends.
std::vector<TPoint> PolylineCubics(const TPoint* points, int32_t count);
// The count raised to the next well-formed one (1, 4, 7, ...): 2 and 3 give 4, 0 stays.
int32_t WellFormedCubicCount(int32_t count);
// The cubic outline of an arc (angles as fractions of a turn, 0 up, clockwise), through the
// centre and closed for a wedge.
struct TArc;
std::vector<TPoint> ArcCubics(const TArc& arc);
// The path as a polyline: each segment cut into `steps` straight pieces (its anchors kept).
std::vector<TPoint> FlattenCubics(const TPoint* points, int32_t count, int32_t steps);
