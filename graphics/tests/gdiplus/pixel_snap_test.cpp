// Pixel alignment of boxes and contours.
#include "graphics/gdiplus/pixel_snap.h"

#include "graphics/tests/gdiplus/offscreen_focus.h"

#include <gtest/gtest.h>

#include <vector>

using HostGraphics::TPointF;
using HostGraphics::TRectF;
using Sorvex::Win::SnapBox;
using Sorvex::Win::SnapContour;
using Sorvex::Win::SnapCurve;
using Sorvex::Win::TSnapEnds;

namespace {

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
        SnapContour(points, c.closed, c.ends, c.fill, {c.width, c.width});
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
    std::vector<int32_t> words = {
        1, 2, 10 << 16 | 0x4CCC, 20 << 16 | 0x4CCC, 60 << 16 | 0x4CCC, 20 << 16 | 0x4CCC};
    RShape polyline(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
    polyline.SetFill(kFillOpenFrame);
    EXPECT_EQ(o.focus->DrawShape(polyline), 0);
    EXPECT_EQ(o.Pixel(30, 20), 0xFF000000u);
    EXPECT_EQ(o.Pixel(30, 19), 0xFFFFFFFFu);
    EXPECT_EQ(o.Pixel(30, 21), 0xFFFFFFFFu);
}

TEST(PixelSnap, CurveControlPointsFollowTheirEndPoints) {
    // An open straight run and a closed square of straight cubics: the ends snap as a contour
    // would, each control point moves with the end beside it, and the run stays closed.
    std::vector<TPointF> open = {{10.3f, 20.3f}, {20.3f, 20.3f}, {30.3f, 20.3f}, {40.3f, 20.3f}};
    SnapCurve(open.data(), 4, TSnapEnds::kFlat, 1, {1, 1});
    const std::vector<TPointF> openExpected = {
        {10.5f, 20.5f}, {20.5f, 20.5f}, {29.5f, 20.5f}, {39.5f, 20.5f}};
    std::vector<TPointF> closed = {{10.3f, 10.3f}, {20.3f, 10.3f}, {30.3f, 10.3f}, {40.3f, 10.3f},
                                   {40.3f, 20.3f}, {40.3f, 30.3f}, {40.3f, 40.3f}, {30.3f, 40.3f},
                                   {20.3f, 40.3f}, {10.3f, 40.3f}, {10.3f, 30.3f}, {10.3f, 20.3f},
                                   {10.3f, 10.3f}};
    SnapCurve(closed.data(), 13, TSnapEnds::kFlat, 3, {1, 1});
    const std::vector<TPointF> closedExpected = {{10, 10}, {20, 10}, {30, 10}, {40, 10}, {40, 20},
                                                 {40, 30}, {40, 40}, {30, 40}, {20, 40}, {10, 40},
                                                 {10, 30}, {10, 20}, {10, 10}};
    for (const auto& [points, expected] :
         {std::pair{open, openExpected}, std::pair{closed, closedExpected}})
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, expected[i].x, 1e-4) << points.size() << " point " << i;
            EXPECT_NEAR(points[i].y, expected[i].y, 1e-4) << points.size() << " point " << i;
        }
}

TEST(PixelSnap, AlignedCurveHairlinesCoverOneRowAndColumn) {
    // A square 10.3 .. 60.3 as straight cubics and as on-curve quadratic points, framed one
    // pixel wide: aligned, its edges lie on pixel centres.
    std::vector<int32_t> cubics = {1, 13};
    std::vector<int32_t> quadratics = {1, 5, 0};
    const double corners[5][2] = {
        {10.3, 10.3}, {60.3, 10.3}, {60.3, 60.3}, {10.3, 60.3}, {10.3, 10.3}};
    auto fixed = [](double v) { return static_cast<int32_t>(v * 65536); };
    for (int32_t side = 0; side < 4; ++side)
        for (int32_t step = 0; step < 3; ++step) {
            const double t = step / 3.0;
            cubics.push_back(
                fixed(corners[side][0] + t * (corners[side + 1][0] - corners[side][0])));
            cubics.push_back(
                fixed(corners[side][1] + t * (corners[side + 1][1] - corners[side][1])));
        }
    cubics.push_back(fixed(10.3));
    cubics.push_back(fixed(10.3));
    for (const auto& corner : corners) {
        quadratics.push_back(fixed(corner[0]));
        quadratics.push_back(fixed(corner[1]));
    }
    const RShape shapes[] = {RShape(reinterpret_cast<TCubics*>(cubics.data()), kShapeCopy),
                             RShape(reinterpret_cast<TQuadratics*>(quadratics.data()), kShapeCopy)};
    for (const RShape& shape : shapes) {
        for (bool aligned : {false, true}) {
            TOffscreenFocus o;
            o.G().Clear(0xFFFFFFFF);
            o.G().SetSmoothingMode(HostGraphics::kSmoothingAntiAlias);
            o.focus->SetPixelAlignment(aligned);
            RShape framed = shape;
            framed.SetFill(kFillClosedFrame);
            EXPECT_EQ(o.focus->DrawShape(framed), 0);
            const bool sharp = o.Pixel(30, 10) == 0xFF000000u && o.Pixel(30, 9) == 0xFFFFFFFFu &&
                               o.Pixel(30, 11) == 0xFFFFFFFFu && o.Pixel(60, 30) == 0xFF000000u &&
                               o.Pixel(61, 30) == 0xFFFFFFFFu;
            EXPECT_EQ(sharp, aligned) << shape.Type();
        }
    }
}

TEST(PixelSnap, OffsetArcEndsAreSnappedAgain) {
    // The lower half of the oval (10, 10, 50, 30) filled inside its frame: the aligned oval's
    // centre lies at y 20, and its ends come to the pixel centre at 20.5.
    TArc arc{TRect(10 << 16, 10 << 16, 50 << 16, 30 << 16), 0x4000, 0x8000, 0, {}};
    for (bool aligned : {false, true}) {
        TOffscreenFocus o;
        o.G().Clear(0xFFFFFFFF);
        o.G().SetSmoothingMode(HostGraphics::kSmoothingAntiAlias);
        o.focus->SetPixelAlignment(aligned);
        RShape half(&arc, kShapeCopy);
        half.SetFill(8);
        EXPECT_EQ(o.focus->DrawShape(half), 0);
        EXPECT_EQ(o.Pixel(30, 19), 0xFFFFFFFFu) << aligned;
        EXPECT_EQ(o.Pixel(30, 21), 0xFF000000u) << aligned;
        const uint32_t edge = o.Pixel(30, 20);
        EXPECT_EQ(edge == 0xFF000000u, !aligned) << std::hex << edge;
        if (aligned) {
            EXPECT_NEAR(static_cast<int>(edge & 0xFF), 0x80, 0x20);
        }
    }
}
