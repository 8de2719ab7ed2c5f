/*
 * Rounds coordinates to pixel edges or pixel centres, chosen for each axis from the fill and the
 * line width. Boxes and points are rounded directly. Curves are reduced to their anchor points,
 * snapped as a contour, and their control points are then shifted to follow.
 */
#include "graphics/gdiplus/pixel_snap.h"

#include "graphics/shapes/shape.h"

#include <algorithm>
#include <cmath>

namespace Sorvex::Win {

using HostGraphics::TPointF;
using HostGraphics::TRectF;

namespace {

// On centres 10.3 and 10.7 both give 10.5; on edges they give 10 and 11.
float Snap(float c, bool centre) {
    return centre ? std::floor(c) + 0.5f : std::floor(c + 0.5f);
}

// The end of a segment along its direction: `start` or end, running towards higher values
// (`forward`) or lower, for the end style; a point inside a contour keeps its value.
float SnapEnd(float v, bool start, bool forward, int style, bool centre, bool vertical) {
    if (style == 0) return v;
    if (!centre) return std::floor(v + 0.5f);
    const bool flat = style == static_cast<int>(TSnapEnds::kFlat);
    const float near = std::floor(v + 0.5f);
    const float low = std::floor(v);
    if (!vertical) {
        // Equal flags mean the end with the lower coordinate, whichever way the segment runs. Both
        // ends are pulled inwards: 2.2 to 7.9 becomes 2.5 to 7.5 when flat, and 3 to 7 when
        // extended.
        if (start == forward) return flat ? near + 0.5f : low + 1;
        return flat ? near - 0.5f : low;
    }
    // Vertical segments keep a quarter pixel at their upper end.
    if (start == forward) return flat ? near + 0.25f : low + 0.75f;
    return flat ? near - 0.5f : low;
}

} // namespace

bool SnapsToPixelCentres(int16_t fill, float deviceWidth) {
    const bool framed = fill == kFillOpenFrame || fill == kFillClosedFrame ||
                        (fill >= kFillPaintOutline && fill <= kFillPaintWithFrame);
    // Widths from 0.5 to 1.5 and from 2.5 to 3.5 count as odd, and so do hairlines below 0.5,
    // whose remainder is negative. A width of 2 leaves 1.5 and goes on edges.
    return framed && std::fmod(deviceWidth - 0.5f, 2.0f) <= 1;
}

void SnapBox(TRectF& box, int16_t fill, TPointF deviceWidth) {
    const bool centreX = SnapsToPixelCentres(fill, deviceWidth.x);
    const bool centreY = SnapsToPixelCentres(fill, deviceWidth.y);
    // Each edge is rounded by itself, so the size can change: on edges, x 10.4 with width 5.2
    // becomes 10 to 16, width 6.
    const float left = Snap(box.x, centreX), right = Snap(box.x + box.width, centreX);
    const float top = Snap(box.y, centreY), bottom = Snap(box.y + box.height, centreY);
    box = {left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

void SnapContour(std::vector<TPointF>& points, bool closed, TSnapEnds ends, int16_t fill,
                 TPointF deviceWidth) {
    const size_t n = points.size();
    if (n < 2) return;
    const size_t segments = closed ? n : n - 1;
    const bool centreX = SnapsToPixelCentres(fill, deviceWidth.x);
    const bool centreY = SnapsToPixelCentres(fill, deviceWidth.y);
    for (size_t i = 0; i < segments; ++i) {
        TPointF& a = points[i];
        TPointF& b = points[(i + 1) % n];
        const int startStyle = !closed && i == 0 ? static_cast<int>(ends) : 0;
        const int endStyle = !closed && i + 1 == segments ? static_cast<int>(ends) : 0;
        // A horizontal segment sets the y of its points and a vertical one the x, so a
        // right-angled corner gets both in turn. A diagonal sets nothing, but an end it shares
        // with such a segment still moves.
        if (a.y == b.y && a.x != b.x) {
            const bool right = b.x > a.x;
            a.y = b.y = Snap(a.y, centreY);
            a.x = SnapEnd(a.x, true, right, startStyle, centreY, false);
            b.x = SnapEnd(b.x, false, right, endStyle, centreY, false);
        } else if (a.x == b.x && a.y != b.y) {
            const bool down = a.y < b.y;
            a.x = b.x = Snap(a.x, centreX);
            a.y = SnapEnd(a.y, true, down, startStyle, centreX, true);
            b.y = SnapEnd(b.y, false, down, endStyle, centreX, true);
        }
    }
}

void SnapCurve(TPointF* points, int32_t count, TSnapEnds ends, int16_t fill, TPointF deviceWidth) {
    if (count < 4 || (count - 1) % 3 != 0) return;
    const bool closed = points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
    std::vector<TPointF> anchors;
    // The repeated closing point is left out, so a closed run of 13 points gives the 4 anchors 0,
    // 3, 6 and 9.
    for (int32_t i = 0; i < (closed ? count - 1 : count); i += 3)
        anchors.push_back(points[i]);
    SnapContour(anchors, closed, ends, fill, deviceWidth);
    for (size_t k = 0; k < anchors.size(); ++k) {
        const auto at = static_cast<int32_t>(k * 3);
        // Taken before the anchor is overwritten below, since the control points need the same
        // shift.
        const TPointF move{anchors[k].x - points[at].x, anchors[k].y - points[at].y};
        // The control points beside the anchor, the one before it wrapping round a closed run.
        const int32_t before = at > 0 ? at - 1 : (closed ? count - 2 : -1);
        for (const int32_t i : {before, at + 1})
            if (i >= 0 && i < count) points[i] = {points[i].x + move.x, points[i].y + move.y};
        points[at] = anchors[k];
    }
    // Copies the snapped start so that the run still closes exactly.
    if (closed) points[count - 1] = points[0];
}

void SnapPoint(TPointF& point, int16_t fill, TPointF deviceWidth) {
    point = {Snap(point.x, SnapsToPixelCentres(fill, deviceWidth.x)),
             Snap(point.y, SnapsToPixelCentres(fill, deviceWidth.y))};
}

} // namespace Sorvex::Win
