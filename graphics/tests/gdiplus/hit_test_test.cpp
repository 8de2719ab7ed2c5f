// Hit tests of the interactive focus: shapes drawn while a hit test runs are tested against the
// point instead of being painted.
#include "graphics/gdiplus/interactive_focus.h"

#include "core/kernel/value.h"
#include "graphics/tests/gdiplus/interactive_fixture.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using HostGraphics::TPointF;
using Sorvex::Win::DistanceToSegment;

namespace {

constexpr int32_t kMissing = static_cast<int32_t>(0x80041018);
constexpr int32_t kRefused = static_cast<int32_t>(0x8003B018);

RShape Filled(double l, double t, double r, double b) {
    TRect rect(F(l), F(t), F(r), F(b));
    RShape shape(kShapeRect, &rect, kShapeCopy);
    shape.SetFill(kFillPaint);
    return shape;
}

// An open frame through the points, drawn with a one-pixel pen.
RShape Polyline(std::initializer_list<std::pair<double, double>> points) {
    std::vector<int32_t> words{1, static_cast<int32_t>(points.size())};
    for (const auto& [x, y] : points) {
        words.push_back(F(x));
        words.push_back(F(y));
    }
    RShape shape(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

RShape Line(double x1, double y1, double x2, double y2) {
    TLine line{F(x1), F(y1), F(x2), F(y2)};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

void SetHitSettings(RShape& shape, int32_t mask, Fixed tolerance) {
    RTransform transform;
    transform.SetHitTest(mask, tolerance);
    shape.SetTransform(transform.Record());
}

// An interactive focus over a test window, drawing without pixel alignment so that shapes stay
// where their numbers put them.
struct THitFixture : ::testing::Test {
    TTestWindow window{u"VorlanoHitTestWindow", &DefWindowProcW, 120, 120};
    TInteractive focus{window.hwnd};
    THitFixture() { focus->SetPixelAlignment(false); }

    // Runs one hit test at the point over the shapes; answers the best counter.
    int32_t Test(double x, double y, const std::vector<RShape>& shapes, bool keepLooking = true,
                 THitDescription* hit = nullptr) {
        TPoint point(F(x), F(y));
        focus->BeginHitTest(&point, nullptr, 0, keepLooking);
        for (const RShape& s : shapes)
            focus->DrawShape(s);
        int32_t counter = -1;
        THitDescription description;
        focus->EndHitTest(&description, nullptr, &counter);
        EXPECT_EQ(counter != 0, description.shape.Record() != nullptr);
        if (hit) *hit = description;
        return counter;
    }
};

} // namespace

TEST_F(THitFixture, StateRulesAndFailures) {
    TPoint point(F(5), F(5));
    EXPECT_EQ(StatusOf([&] { focus->BeginHitTest(nullptr, nullptr, 0, true); }), kMissing);
    EXPECT_EQ(StatusOf([&] { focus->HasHit(); }), kMissing);
    EXPECT_EQ(StatusOf([&] { focus->AcceptHit(); }), kMissing);
    EXPECT_EQ(StatusOf([&] { focus->EndHitTest(nullptr, nullptr, nullptr); }), kMissing);
    EXPECT_FALSE(focus->IsHitTesting());
    TValue object(kTypeInt32, 7);
    focus->BeginHitTest(&point, &object, 0, true);
    EXPECT_TRUE(focus->IsHitTesting());
    EXPECT_EQ(StatusOf([&] { focus->BeginHitTest(&point, nullptr, 0, true); }), kRefused);
    EXPECT_FALSE(focus->HasHit());
    focus->DrawShape(Filled(0, 0, 10, 10));
    EXPECT_TRUE(focus->HasHit());
    TValue answer;
    int32_t counter = 0;
    THitDescription hit;
    focus->EndHitTest(&hit, &answer, &counter);
    EXPECT_FALSE(focus->IsHitTesting());
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(answer.Equal(object));
    EXPECT_EQ(hit.part, 0x7FE & 3); // the fill bits the default mask grants
    EXPECT_EQ(hit.index, 1);
}

TEST_F(THitFixture, KeepLookingMakesTheLastHitWinElseTheFirst) {
    const std::vector<RShape> shapes{Filled(0, 0, 50, 50), Filled(60, 60, 70, 70),
                                     Filled(10, 10, 40, 40), Filled(20, 20, 30, 30)};
    EXPECT_EQ(Test(25, 25, shapes, true), 4);
    EXPECT_EQ(Test(25, 25, shapes, false), 1);
    EXPECT_EQ(Test(15, 15, shapes, true), 3);
    EXPECT_EQ(Test(65, 65, shapes, false), 2);
    EXPECT_EQ(Test(90, 90, shapes, true), 0);
}

TEST_F(THitFixture, DefaultSettingsAreMask0x7FEAndTolerance2) {
    // A horizontal one-pixel line: its outline reaches 0.5 from the line.
    struct TCase {
        double y;
        bool hit;
    } cases[] = {{50, true}, {51.9, true}, {52.6, false}, {47.6, true}, {46.5, false}};
    for (const TCase& c : cases) {
        THitDescription hit;
        EXPECT_EQ(Test(50, c.y, {Line(20, 50, 80, 50)}, true, &hit) != 0, c.hit) << c.y;
        if (c.hit) {
            EXPECT_EQ(hit.part, 0x7FE & 7) << c.y;
            const double expected = std::max(0.0, std::fabs(c.y - 50) - 0.5);
            EXPECT_NEAR(hit.extra / 65536.0, expected, 1e-3) << c.y;
        }
    }
    // The shape's own settings replace them.
    RShape strict = Line(20, 50, 80, 50);
    SetHitSettings(strict, 0x7FF, F(0.25));
    THitDescription hit;
    EXPECT_EQ(Test(50, 51.9, {strict}), 0);
    EXPECT_EQ(Test(50, 50.6, {strict}, true, &hit), 1);
    EXPECT_EQ(hit.part, 7);
    RShape unmasked = Line(20, 50, 80, 50);
    SetHitSettings(unmasked, 0x7F8, F(2));
    EXPECT_EQ(Test(50, 50, {unmasked}), 0);
}

TEST_F(THitFixture, RegionShapesGrowByTheTolerance) {
    // An L: (10,10)-(30,20) and (10,20)-(20,30); the bounding box has the empty corner
    // (20,20)-(30,30).
    auto region = [] {
        auto* r = new HostGraphics::TRegion(HostGraphics::TRect{10, 10, 20, 10});
        r->Combine(HostGraphics::TRegion(HostGraphics::TRect{10, 20, 10, 10}),
                   HostGraphics::TCombineMode::kUnion);
        RShape shape(r, 0);
        shape.SetFill(kFillPaint);
        return shape;
    };
    struct TCase {
        const char* name;
        int32_t mask;
        double x, y;
        int32_t counter;
        int32_t bits;
    } cases[] = {
        {"inside", 0x7FE, 15, 15, 1, 0x2},
        {"within the tolerance", 0x7FE, 9, 15, 1, 0x2},
        {"box only", 0x7FE, 27, 27, 1, 0},
        {"box only, bit 1 asked", 0x7FF, 27, 27, 1, 0x1},
        {"outside the grown box", 0x7FE, 40, 15, 0, 0},
        {"mask 0", 0, 15, 15, 0, 0},
    };
    for (const TCase& c : cases) {
        RShape shape = region();
        SetHitSettings(shape, c.mask, F(2));
        THitDescription hit;
        EXPECT_EQ(Test(c.x, c.y, {shape}, true, &hit), c.counter) << c.name;
        if (c.counter) {
            EXPECT_EQ(hit.part, c.bits) << c.name;
        }
    }
}

TEST(HitTestDistance, SegmentsMeasureToTheirNearestPoint) {
    struct TCase {
        TPointF p, a, b;
        float distance;
    } cases[] = {
        {{5, 3}, {0, 0}, {10, 0}, 3},               // horizontal, foot on the segment
        {{13, 4}, {0, 0}, {10, 0}, 5},              // beyond the end: to the end point
        {{-3, -4}, {0, 0}, {10, 0}, 5},             // before the start
        {{2, 5}, {0, 0}, {0, 10}, 2},               // vertical
        {{3, 14}, {0, 0}, {0, 10}, 5},              // vertical, beyond its end
        {{0, 2}, {0, 0}, {2, 2}, std::sqrt(2.0f)},  // diagonal, perpendicular foot
        {{5, 3}, {0, 0}, {2, 2}, std::sqrt(10.0f)}, // diagonal, beyond its end
        {{1, 1}, {1, 1}, {1, 1}, 0},                // a point
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(DistanceToSegment(c.p, c.a, c.b), c.distance, 1e-5) << c.p.x << "," << c.p.y;
}

TEST_F(THitFixture, EquallyNearPolygonSegmentsReportTheEarlier) {
    // Both segments' outlines lie 2.15 from the point on the bisector of the corner.
    for (bool reversed : {false, true}) {
        RShape shape = reversed ? Polyline({{10, 10}, {10, 0}, {0, 0}})
                                : Polyline({{0, 0}, {10, 0}, {10, 10}});
        SetHitSettings(shape, 0x7FE, F(3));
        THitDescription hit;
        ASSERT_EQ(Test(11.75, -1.75, {shape}, true, &hit), 1);
        EXPECT_EQ(hit.index, 1) << reversed;
        EXPECT_NEAR(hit.extra / 65536.0, std::sqrt(4.625), 1e-3);
    }
    // Nearer to the second segment, the second is the part; on the pen outline the distance is 0.
    THitDescription hit;
    RShape shape = Polyline({{0, 0}, {10, 0}, {10, 10}});
    ASSERT_EQ(Test(11, 8, {shape}, true, &hit), 1);
    EXPECT_EQ(hit.index, 2);
    ASSERT_EQ(Test(10.2, 5, {shape}, true, &hit), 1);
    EXPECT_EQ(hit.index, 2);
    EXPECT_EQ(hit.extra, 0);
}

TEST_F(THitFixture, CoincidentPointsAreNeverHitOffThePenOutline) {
    RShape dot = Polyline({{30, 30}, {30, 30}, {30, 30}});
    EXPECT_EQ(Test(30.6, 30, {dot}), 0);
    EXPECT_EQ(Test(31.5, 30, {dot}), 0);
    // The same place with a real segment is hit within the tolerance.
    EXPECT_EQ(Test(31.5, 30, {Polyline({{29, 30}, {30, 30}})}), 1);
}

// An open frame of cubic segments through the points, drawn with a one-pixel pen.
RShape Cubics(std::initializer_list<std::pair<double, double>> points) {
    std::vector<int32_t> words{1, static_cast<int32_t>(points.size())};
    for (const auto& [x, y] : points) {
        words.push_back(F(x));
        words.push_back(F(y));
    }
    RShape shape(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    return shape;
}

// A straight cubic, its control points on its line, is hit along all of the curve within the
// tolerance: also where control points beyond an end carry it past the chord between its ends.
TEST_F(THitFixture, AStraightCubicIsHitAlongAllOfItsCurve) {
    struct TCase {
        const char* name;
        RShape shape;
        double x, y;
        double distance; // from the pen's outline; negative: no hit
    };
    const TCase cases[] = {
        {"thirds, on the line", Cubics({{10, 50}, {40, 50}, {70, 50}, {100, 50}}), 55, 50, 0},
        {"thirds, beside it", Cubics({{10, 50}, {40, 50}, {70, 50}, {100, 50}}), 55, 51.5, 1},
        {"controls on the ends", Cubics({{10, 50}, {10, 50}, {100, 50}, {100, 50}}), 55, 51.5, 1},
        {"diagonal", Cubics({{10, 10}, {40, 40}, {70, 70}, {100, 100}}), 55, 55, 0},
        {"out and back", Cubics({{10, 50}, {100, 50}, {10, 50}, {10, 50}}), 30, 51.5, 1},
        {"past the far end, on it", Cubics({{10, 50}, {-60, 50}, {160, 50}, {100, 50}}), 105, 50,
         0},
        {"past the far end, beside it", Cubics({{10, 50}, {-60, 50}, {160, 50}, {100, 50}}), 105,
         51.5, 1},
        {"before the start, beside it", Cubics({{10, 50}, {-60, 50}, {160, 50}, {100, 50}}), 5,
         51.5, 1},
        {"past the reach of the curve", Cubics({{10, 50}, {-60, 50}, {160, 50}, {100, 50}}), 118,
         50, -1},
    };
    for (const TCase& c : cases) {
        THitDescription hit;
        const int32_t found = Test(c.x, c.y, {c.shape}, true, &hit);
        if (c.distance < 0) {
            EXPECT_EQ(found, 0) << c.name;
            continue;
        }
        EXPECT_EQ(found, 1) << c.name;
        EXPECT_NEAR(hit.extra / 65536.0, c.distance, 0.05) << c.name;
    }
}

TEST_F(THitFixture, KindsWithoutAnAreaAreNeverHit) {
    RShape text(kShapeText);
    text.SetFill(kFillPaint);
    RShape bitmap(kShapeBitmap);
    bitmap.SetFill(kFillPaint);
    EXPECT_EQ(Test(5, 5, {text, bitmap, RShape()}), 0);
}

TEST_F(THitFixture, PicturePartsAreTestedUnderThePicturesMatrix) {
    RShape a = Filled(0, 0, 10, 10), b = Filled(20, 0, 30, 10);
    TShapeData* parts[] = {a.Record(), b.Record()};
    RShape picture;
    picture.SetPicture(2, parts);
    picture.SetFill(kFillPaint);
    THitDescription hit;
    ASSERT_EQ(Test(25, 5, {picture}, true, &hit), 1);
    EXPECT_EQ(hit.shape.Record(), b.Record());
    EXPECT_EQ(Test(15, 5, {picture}), 0);
    // Moved by its own matrix, the picture is hit where it is drawn.
    RTransform moved;
    TSMatrix m;
    m.tx = F(100);
    m.UpdateComplexity();
    moved.SetMapping(m);
    picture.SetTransform(moved.Record());
    ASSERT_EQ(Test(105, 5, {picture}, true, &hit), 1);
    EXPECT_EQ(hit.shape.Record(), a.Record());
    EXPECT_EQ(Test(5, 5, {picture}), 0);
}
