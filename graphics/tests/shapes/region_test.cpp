#include "core/kernel/memory.h"
#include "graphics/shapes/region_inset.h"
#include "graphics/shapes/region_polygons.h"
#include "graphics/tests/status_of.h"
#include "host/graphics/graphics_region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

using HostGraphics::TCombineMode;
using HostGraphics::TRegion;

namespace {

TRegion Box(int32_t l, int32_t t, int32_t r, int32_t b) {
    return TRegion(HostGraphics::TRect{l, t, r - l, b - t});
}

TRegion Union(std::initializer_list<TRegion> parts) {
    TRegion out;
    for (const TRegion& p : parts)
        out.Combine(p, TCombineMode::kUnion);
    return out;
}

// The contours of a polygon block in whole pixels, the block freed.
using TContours = std::vector<std::vector<std::pair<int32_t, int32_t>>>;
TContours Pixels(TPolygons* polygons) {
    TContours out;
    const TPolygon* c = nullptr;
    for (int32_t i = 0; i < polygons->contourCount; ++i) {
        c = polygons->NextContour(c);
        out.emplace_back();
        for (int32_t k = 0; k < c->count; ++k) {
            EXPECT_EQ(c->points[k].x & 0xFFFF, 0);
            EXPECT_EQ(c->points[k].y & 0xFFFF, 0);
            out.back().push_back({c->points[k].x >> 16, c->points[k].y >> 16});
        }
    }
    Free(polygons);
    return out;
}

TContours Traced(const TRegion& region) {
    const std::vector<uint8_t> data = region.Data();
    return Pixels(WinRegion2TPolygons(static_cast<uint32_t>(data.size()), data.data()));
}

// The pixels inside the closed contours by the even-odd rule: how a consumer reads them back.
TRegion Filled(const TContours& contours) {
    TRegion out;
    for (const auto& contour : contours) {
        std::vector<HostGraphics::TPixelPoint> points;
        for (const auto& [x, y] : contour)
            points.push_back({x, y});
        out.Combine(TRegion::Polygon(points.data(), static_cast<int32_t>(points.size()),
                                     HostGraphics::TFillMode::kAlternate),
                    TCombineMode::kXor);
    }
    return out;
}

// A QuickDraw region: its words after the size word, big-endian.
std::vector<uint8_t> QuickDraw(std::initializer_list<int> words) {
    std::vector<uint8_t> out(2);
    for (const int w : words) {
        out.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    out[0] = static_cast<uint8_t>(out.size() >> 8);
    out[1] = static_cast<uint8_t>(out.size() & 0xFF);
    return out;
}

} // namespace

TEST(RegionInset, GrowsAndShrinksByWholePixels) {
    struct TCase {
        const char* name;
        TRegion region;
        int32_t dx, dy;
        TRegion expected;
    };
    const TCase cases[] = {
        {"unchanged", Box(0, 0, 10, 10), 0, 0, Box(0, 0, 10, 10)},
        {"shrunk away", Box(0, 0, 10, 10), 5, 0, TRegion()},
        {"shrunk", Box(0, 0, 10, 10), 2, 3, Box(2, 3, 8, 7)},
        {"grown", Box(0, 0, 10, 10), -2, -3, Box(-2, -3, 12, 13)},
        // 4 pixels apart, each grown by 2 towards the other: they meet.
        {"joined", Union({Box(0, 0, 3, 5), Box(7, 0, 10, 5)}), -2, 0, Box(-2, 0, 12, 5)},
        {"line grown", Box(0, 4, 10, 5), 0, -3, Box(0, 1, 10, 8)},
        {"band shrunk away", Box(0, 0, 10, 5), 0, 3, TRegion()},
        // An L: its foot loses 1 on either side horizontally, both arms 1 at either end.
        {"L shrunk", Union({Box(0, 0, 4, 10), Box(0, 6, 10, 10)}), 1, 1,
         Union({Box(1, 1, 3, 9), Box(1, 7, 9, 9)})},
        {"empty", TRegion(), -4, -4, TRegion()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRegion r(c.region);
        InsetRegion(&r, c.dx, c.dy);
        EXPECT_TRUE(r == c.expected);
        // Never a rectangle with right <= left, never two touching rectangles in one band.
        const std::vector<HostGraphics::TRect> rects = r.Rects();
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_GT(rects[i].width, 0);
            if (i + 1 < rects.size() && rects[i + 1].y == rects[i].y) {
                EXPECT_LT(rects[i].x + rects[i].width, rects[i + 1].x);
            }
        }
    }
}

TEST(RegionInset, OvalsAndPolygonsGrowBackToCover) {
    // Grown and shrunk again, a convex region is the same or smaller, and covers what it shrank.
    const HostGraphics::TPixelPoint diamond[4] = {{20, 0}, {40, 20}, {20, 40}, {0, 20}};
    for (const TRegion& shape :
         {TRegion::Ellipse(0, 0, 40, 30),
          TRegion::Polygon(diamond, 4, HostGraphics::TFillMode::kAlternate)}) {
        TRegion grown(shape);
        InsetRegion(&grown, -3, -3);
        TRegion outside(shape);
        outside.Combine(grown, TCombineMode::kExclude);
        EXPECT_TRUE(outside.IsEmpty());
        TRegion shrunk(shape);
        InsetRegion(&shrunk, 3, 3);
        EXPECT_FALSE(shrunk.IsEmpty());
        TRegion beyond(shrunk);
        beyond.Combine(shape, TCombineMode::kExclude);
        EXPECT_TRUE(beyond.IsEmpty());
        // Every pixel kept lies 3 pixels inside: its neighbours 3 away are in the shape.
        for (const HostGraphics::TRect& r : shrunk.Rects())
            for (const auto& [ox, oy] : {std::pair{-3, 0}, {3, 0}, {0, -3}, {0, 3}})
                EXPECT_TRUE(shape.Contains(r.x + (ox > 0 ? r.width - 1 : 0) + ox,
                                           r.y + (oy > 0 ? r.height - 1 : 0) + oy));
    }
}

TEST(RegionInset, HugeDistancesStayBounded) {
    TRegion r = Box(0, 0, 10, 10);
    InsetRegion(&r, INT32_MIN, INT32_MIN);
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(kLargestRegionInset, -kLargestRegionInset));
    InsetRegion(&r, INT32_MAX, INT32_MAX);
    EXPECT_TRUE(r.Contains(5, 5));
    InsetRegion(&r, INT32_MAX, 0);
    EXPECT_TRUE(r.IsEmpty());
    const RegionHolder holder(0, 0, 0, 10, 6, 4, 4);
    EXPECT_FALSE(holder.Region()->Contains(0, 0));
    EXPECT_TRUE(holder.Region()->Contains(1, 0));
}

TEST(RegionPolygons, TracesOutlinesOfPieces) {
    {
        SCOPED_TRACE("rectangle");
        const TContours c = Traced(Box(1, 2, 5, 6));
        const TContours expected = {{{1, 2}, {5, 2}, {5, 6}, {1, 6}, {1, 2}}};
        EXPECT_EQ(c, expected);
    }
    {
        SCOPED_TRACE("empty");
        const TContours c = Traced(TRegion());
        const TContours expected = {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
        EXPECT_EQ(c, expected);
    }
    struct TCase {
        const char* name;
        TRegion region;
        size_t contours;
        size_t points; // of the first contour, its first point repeated
    };
    const TCase cases[] = {
        {"L", Union({Box(0, 0, 10, 4), Box(0, 4, 4, 10)}), 1, 7},
        {"ring",
         [] {
             TRegion r = Box(0, 0, 20, 20);
             r.Combine(Box(5, 5, 15, 15), TCombineMode::kExclude);
             return r;
         }(),
         2, 5},
        {"two apart", Union({Box(0, 0, 10, 10), Box(20, 0, 30, 10)}), 2, 5},
        // Touching at one corner only: two outlines, not one figure of eight.
        {"corner to corner", Union({Box(0, 0, 10, 10), Box(10, 10, 20, 20)}), 2, 5},
        {"plus", Union({Box(10, 0, 20, 30), Box(0, 10, 30, 20)}), 1, 13},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TContours traced = Traced(c.region);
        ASSERT_EQ(traced.size(), c.contours);
        EXPECT_EQ(traced[0].size(), c.points);
        for (const auto& contour : traced)
            EXPECT_EQ(contour.front(), contour.back());
        // Rectilinear outlines read back as the very pixels they came from.
        EXPECT_TRUE(Filled(traced) == c.region);
    }
}

TEST(RegionPolygons, StaircasesBecomeDiagonals) {
    // Ten one-pixel steps: row y holds x < y + 1.
    TRegion steps;
    for (int32_t y = 0; y < 10; ++y)
        steps.Combine(Box(0, y, y + 1, y + 1), TCombineMode::kUnion);
    const TContours traced = Traced(steps);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].size(), 6u); // five corners: the steps are one edge
    // A staircase that bulges from its chord keeps a corner near the bulge: a quarter of a
    // circle of radius 30.
    TRegion quarter = TRegion::Ellipse(-30, -30, 30, 30);
    quarter.Combine(Box(0, 0, 30, 30), TCombineMode::kIntersect);
    const TContours round = Traced(quarter);
    ASSERT_EQ(round.size(), 1u);
    EXPECT_GT(round[0].size(), 6u);
    EXPECT_LT(round[0].size(), 40u);
    // What the smoothed outline encloses stays within about a pixel of the region.
    TRegion grown(quarter), shrunk(quarter);
    InsetRegion(&grown, -2, -2);
    InsetRegion(&shrunk, 2, 2);
    const TRegion filled = Filled(round);
    TRegion outside(filled);
    outside.Combine(grown, TCombineMode::kExclude);
    EXPECT_TRUE(outside.IsEmpty());
    TRegion lost(shrunk);
    lost.Combine(filled, TCombineMode::kExclude);
    EXPECT_TRUE(lost.IsEmpty());
}

TEST(RegionPolygons, HugeRegionsAreCutToSixteenBits) {
    const TRegion huge = Union({Box(-1000000, -1000000, 0, 0), Box(0, 0, 1000000, 1000000)});
    const TContours traced = Traced(huge);
    ASSERT_EQ(traced.size(), 2u);
    for (const auto& contour : traced)
        for (const auto& [x, y] : contour) {
            EXPECT_GE(x, kTracedPixelLow);
            EXPECT_LE(x, kTracedPixelHigh);
            EXPECT_GE(y, kTracedPixelLow);
            EXPECT_LE(y, kTracedPixelHigh);
        }
    // A block whose count runs past its bytes is refused.
    std::vector<uint8_t> data = Union({Box(0, 0, 1, 1), Box(2, 2, 3, 3)}).Data();
    EXPECT_EQ(StatusOf([&] { WinRegion2TPolygons(uint32_t(data.size() - 4), data.data()); }),
              kStatusBadParameter);
}

TEST(RegionPolygons, QuickDrawRegions) {
    // The box alone.
    {
        const std::vector<uint8_t> box = QuickDraw({2, 1, 6, 5});
        const TContours expected = {{{1, 2}, {5, 2}, {5, 6}, {1, 6}, {1, 2}}};
        EXPECT_EQ(Pixels(MacRegion2TPolygons(uint32_t(box.size()), box.data())), expected);
    }
    // An L: rows 0 to 3 hold x 0 to 10, rows 4 to 9 x 0 to 4.
    const std::vector<uint8_t> ell =
        QuickDraw({0, 0, 10, 10, 0, 0, 10, 0x7FFF, 4, 4, 10, 0x7FFF, 10, 0, 4, 0x7FFF, 0x7FFF});
    const TContours traced = Pixels(MacRegion2TPolygons(uint32_t(ell.size()), ell.data()));
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].size(), 7u);
    EXPECT_TRUE(Filled(traced) == Union({Box(0, 0, 10, 4), Box(0, 4, 4, 10)}));
    // Scan lines out of order give the box; too few bytes are refused.
    const std::vector<uint8_t> disordered =
        QuickDraw({0, 0, 10, 10, 5, 0, 10, 0x7FFF, 2, 0, 10, 0x7FFF, 0x7FFF});
    const TContours box = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
    EXPECT_EQ(Pixels(MacRegion2TPolygons(uint32_t(disordered.size()), disordered.data())), box);
    EXPECT_EQ(StatusOf([&] { MacRegion2TPolygons(9, ell.data()); }), kStatusBadParameter);
    // A region whose lines never close is closed below its last line; one cut short reads only
    // what it has.
    const std::vector<uint8_t> open = QuickDraw({0, 0, 10, 10, 0, 0, 10, 0x7FFF});
    EXPECT_EQ(Pixels(MacRegion2TPolygons(uint32_t(open.size()), open.data())), box);
    EXPECT_EQ(Pixels(MacRegion2TPolygons(uint32_t(ell.size() - 7), ell.data())).size(), 1u);
}
