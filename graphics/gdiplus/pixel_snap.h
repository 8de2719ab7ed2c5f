// Pixel alignment of the shape walker: under it, a rectangle's edges and the axis-parallel
// segments of contours are moved onto device pixels, so that thin lines and fill edges come out
// sharp. Lines of an odd device width (1, 3, ...) lie on pixel centres, even ones and plain
// fills on pixel edges.
#pragma once

#include "host/graphics/graphics_matrix.h"

#include <cstdint>
#include <vector>

namespace Sorvex::Win {

// How the ends of an open contour are capped, for the snapping of its first and last point.
enum class TSnapEnds : uint8_t { kFlat = 1, kExtended = 2 };

// Whether a fill's edges of a line `deviceWidth` pixels wide go on pixel centres.
bool SnapsToPixelCentres(int16_t fill, float deviceWidth);

// Snaps the device box's edges; `deviceWidth` is the line width along x and along y.
void SnapBox(HostGraphics::TRectF& box, int16_t fill, HostGraphics::TPointF deviceWidth);

// Snaps the axis-parallel segments of a contour in device pixels (no repeated closing point):
// the cross coordinate always, the ends of an open contour as its caps ask; diagonal segments
// stay where they are.
void SnapContour(std::vector<HostGraphics::TPointF>& points, bool closed, TSnapEnds ends,
                 int16_t fill, HostGraphics::TPointF deviceWidth);

// Snaps a run of cubic Béziers (1 + 3k points, a closed run repeating its first point at the
// end) as the contour of its segment end points; each control point moves with the end point
// beside it, so that straight segments stay straight.
void SnapCurve(HostGraphics::TPointF* points, int32_t count, TSnapEnds ends, int16_t fill,
               HostGraphics::TPointF deviceWidth);

// Snaps a lone point, each coordinate as the cross coordinate of a segment along the other axis.
void SnapPoint(HostGraphics::TPointF& point, int16_t fill, HostGraphics::TPointF deviceWidth);

} // namespace Sorvex::Win
