// The geometry of point lists in 16.16 fixed point that the polygon and curve tools share: the
// bounds of a stroked polyline with its joins and caps (what a polygon's bounds and its partial
// redraw are), the sideways offset of a polyline (a border inside or outside the path), the
// orientation of a closed polygon, the nearest point of an edge (inserting a point on it) and
// the list operations behind joining and splitting curve objects. No state; the lists answered
// come from Malloc and belong to the caller, who frees them with Free.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "draw/drawings/curve_point_lists.h"

#include <cstdint>

class TSMatrix;

// Joins and caps of a stroke.
constexpr int kStrokeJoinMiter = 0;
constexpr int kStrokeJoinRound = 1;
constexpr int kStrokeJoinBevel = 2;
constexpr int kStrokeCapButt = 0;
constexpr int kStrokeCapSquare = 1;
constexpr int kStrokeCapRound = 2;

// floor(x * 65536 + 0.5).
Fixed DoubleToFixed(double x);

// The length of b - a.
Fixed PointDistance(const TPoint& a, const TPoint& b);
// Moves start back by `back` and end ahead by `ahead` along the segment's direction.
void ExtendSegment(TPoint* start, TPoint* end, Fixed back, Fixed ahead);
// Two points beside the end: end + left * N and end - right * N (N the left unit normal).
void SegmentEndCorners(const TPoint& start, const TPoint& end, Fixed left, Fixed right,
                       TPoint out[2]);
// Shifts the segment sideways by d * N.
void OffsetSegment(TPoint* start, TPoint* end, Fixed d);
// The crossing of the two infinite lines; false (and nothing written) for parallel lines.
bool IntersectLines(const TPoint& a1, const TPoint& a2, const TPoint& b1, const TPoint& b2,
                    TPoint* out);
// The angle in radians from the direction p -> q to the direction r -> s, in [-pi, pi].
double TurnAngle(const TPoint& p, const TPoint& q, const TPoint& r, const TPoint& s);
// Whether the directions (dx1, dy1) and (dx2, dy2) run along one line (either way).
bool DirectionsParallel(double dx1, double dy1, double dx2, double dy2);
// The point of the segment a -> b nearest to `point` (of its line when unbounded), with its
// distance when asked for.
TPoint NearestPointOnSegment(const TPoint& point, const TPoint& a, const TPoint& b, Fixed* distance,
                             bool unbounded);
// Whether the inside of the closed polygon lies to the right of its first edge (y downwards);
// false for fewer than 3 points.
bool PolygonInsideProbe(const TPoint* points, int32_t count);
// Moves a polyline of at least 2 points sideways by d, in place.
void OffsetPolyline(TPoint* points, int32_t count, Fixed d, bool closed);
// Two points that bound the stroke of `width` around v on the path prev -> v -> next, mapped
// through the matrix when there is one.
void StrokeCornerPoints(const TPoint& prev, const TPoint& v, const TPoint& next,
                        const TSMatrix* matrix, Fixed width, int join, Fixed miterLimit,
                        TPoint out[2]);
// The bounds of the polyline stroked with `inset` inside and `outset` outside the path.
TRect PolylineStrokeBounds(const TPoint* points, int32_t count, bool closed, const TSMatrix* matrix,
                           Fixed inset, Fixed outset, int cap, int join, Fixed miterLimit);
// A cubic list of straight segments through the points (3 * count - 2 points); with fewer than
// 2 points the input itself is answered and the count left.
TPoint* PolylineToCubics(const TPoint* points, int32_t* count);

// The joined list (new), its count and whether it is cubic.
TPoint* JoinPointLists(const TPointListJoin& join, int32_t* count, bool* cubic);
// Points 1 ... index (the first part) or index ... count; both hold point `index` (1-based).
// Null for an empty part.
TPoint* SplitPointList(const TPoint* points, int32_t count, bool firstPart, int32_t index,
                       int32_t* outCount);
// The closed list (its last point repeats its first) as a ring that starts and ends at point
// `start` (1-based; 1 or count gives a plain copy), new.
TPoint* RingFromPoint(const TPoint* points, int32_t count, int32_t start);
