// Pixel alignment of boxes and contours.
#include "graphics/gdiplus/pixel_snap.h"

#include "graphics/tests/gdiplus/offscreen_focus.h"

#include <gtest/gtest.h>

#include <vector>

using HostGraphics::TPointF;
using HostGraphics::TRectF;
using Sorvex::Win::SnapBox;
using Sorvex::Win::SnapContour;
using Sorvex::Win::TSnapEnds;

namespace {

// Checks how boxes and contours are moved onto the pixel grid, first as plain numbers and then by
// drawing. The two table tests hand a copy of each shape to SnapContour or SnapBox, which change
// it in place, and compare the coordinates. Odd frame widths are expected on pixel centres (.5)
// and even ones on pixel edges, while fills without a frame go to edges. The last test draws an
// aligned line through a focus and samples the rows around it.
struct TContourCase {
    const char* name;
    std::vector<TPointF> points;
    bool closed;
    TSnapEnds ends;
    int16_t fill;
    float width;
    std::vector<TPointF> expected;
};

} // namespace

TEST(PixelSnap, AxisParallelSegmentsOfContours) {
    constexpr TSnapEnds kFlat = TSnapEnds::kFlat;
    // In the first case y 20.3 goes to the centre 20.5, and the ends 10.3 and 40.3 go to 10.5 and
    // 39.5. With square caps the ends become 11 and 40 instead, as each cap adds half a pixel. The
    // diagonal is parallel to no axis and stays as it is.
    const TContourCase cases[] = {
        {"right, flat",
         {{10.3f, 20.3f}, {40.3f, 20.3f}},
         false,
         kFlat,
         1,
         1,
         {{10.5f, 20.5f}, {39.5f, 20.5f}}},
        {"right, square caps",
         {{10.3f, 20.3f}, {40.3f, 20.3f}},
         false,
         TSnapEnds::kExtended,
         1,
         1,
         {{11, 20.5f}, {40, 20.5f}}},
        {"left, flat",
         {{40.3f, 20.3f}, {10.3f, 20.3f}},
         false,
         kFlat,
         1,
         1,
         {{39.5f, 20.5f}, {10.5f, 20.5f}}},
        {"down, flat",
         {{5.3f, 10.2f}, {5.3f, 30.7f}},
         false,
         kFlat,
         1,
         1,
         {{5.5f, 10.25f}, {5.5f, 30.5f}}},
        {"up, flat",
         {{5.3f, 30.7f}, {5.3f, 10.2f}},
         false,
         kFlat,
         1,
         1,
         {{5.5f, 30.5f}, {5.5f, 10.25f}}},
        {"down, square caps",
         {{5.3f, 10.2f}, {5.3f, 30.7f}},
         false,
         TSnapEnds::kExtended,
         1,
         1,
         {{5.5f, 10.75f}, {5.5f, 30}}},
        {"even width", {{10.3f, 20.3f}, {40.3f, 20.3f}}, false, kFlat, 1, 2, {{10, 20}, {40, 20}}},
        {"diagonal",
         {{1.3f, 1.3f}, {5.7f, 9.1f}},
         false,
         kFlat,
         1,
         1,
         {{1.3f, 1.3f}, {5.7f, 9.1f}}},
        {"closed fill on edges",
         {{10.3f, 10.3f}, {40.6f, 10.3f}, {40.6f, 30.6f}, {10.3f, 30.6f}},
         true,
         kFlat,
         3,
         1,
         {{10, 10}, {41, 10}, {41, 31}, {10, 31}}},
        {"inner points keep their place along",
         {{10.3f, 20.3f}, {30.3f, 20.3f}, {30.3f, 50.3f}},
         false,
         kFlat,
         1,
         1,
         {{10.5f, 20.5f}, {30.5f, 20.5f}, {30.5f, 49.5f}}},
    };
    for (const TContourCase& c : cases) {
        std::vector<TPointF> points = c.points;
        // The pair gives the line width along x and y, equal in these cases.
        SnapContour(points, c.closed, c.ends, c.fill, {c.width, c.width});
        // Has to be fatal, because the loop below indexes both lists by the same count.
        ASSERT_EQ(points.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_FLOAT_EQ(points[i].x, c.expected[i].x) << c.name << " point " << i;
            EXPECT_FLOAT_EQ(points[i].y, c.expected[i].y) << c.name << " point " << i;
        }
    }
}

TEST(PixelSnap, BoxEdgesOnCentresForOddFramesElseOnEdges) {
    struct TCase {
        int16_t fill;
        float width;
        TRectF expected;
    };
    // The edges are snapped and the size follows from them. The box runs from 10.3 to 40.7 in x:
    // on edges that is 10 to 41, a width of 31, though 30.4 alone would round to 30. On centres it
    // is 10.5 to 40.5, a width of 30.
    const TCase cases[] = {{2, 1, {10.5f, 20.5f, 30, 10}},
                           {2, 2, {10, 21, 31, 10}},
                           {3, 1, {10, 21, 31, 10}},
                           {8, 3, {10.5f, 20.5f, 30, 10}},
                           {9, 0.25f, {10.5f, 20.5f, 30, 10}}};
    for (const TCase& c : cases) {
        TRectF box{10.3f, 20.6f, 30.4f, 10.1f};
        SnapBox(box, c.fill, {c.width, c.width});
        EXPECT_FLOAT_EQ(box.x, c.expected.x) << c.fill << " " << c.width;
        EXPECT_FLOAT_EQ(box.y, c.expected.y) << c.fill << " " << c.width;
        EXPECT_FLOAT_EQ(box.width, c.expected.width) << c.fill << " " << c.width;
        EXPECT_FLOAT_EQ(box.height, c.expected.height) << c.fill << " " << c.width;
    }
}

TEST(PixelSnap, AlignedPolylineHairlineCoversOneRow) {
    TOffscreenFocus o;
    o.G().Clear(0xFFFFFFFF);
    o.G().SetSmoothingMode(HostGraphics::kSmoothingAntiAlias);
    o.focus->SetPixelAlignment(true);
    // One contour of two points in 16.16 fixed point; 0x4CCC is just under 0.3, so the line runs
    // from (10.3, 20.3) to (60.3, 20.3).
    std::vector<int32_t> words = {
        1, 2, 10 << 16 | 0x4CCC, 20 << 16 | 0x4CCC, 60 << 16 | 0x4CCC, 20 << 16 | 0x4CCC};
    RShape polyline(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
    polyline.SetFill(kFillOpenFrame);
    EXPECT_EQ(o.focus->DrawShape(polyline), 0);
    EXPECT_EQ(o.Pixel(30, 20), 0xFF000000u);
    // Unaligned, a line one pixel wide at 20.3 would reach from 19.8 to 20.8 and tint row 19 as
    // well.
    EXPECT_EQ(o.Pixel(30, 19), 0xFFFFFFFFu);
    EXPECT_EQ(o.Pixel(30, 21), 0xFFFFFFFFu);
}
