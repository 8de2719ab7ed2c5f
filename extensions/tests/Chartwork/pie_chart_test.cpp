// The pie chart: its type's settings and the segments its displayer makes of the shown
// series' values.
#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/tests/Chartwork/chart_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

class PieChartTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->Do2D();
        pie = InstallPieType(contents);
    }
    // A series of the values shown by a pie displayer; its displayer.
    CGPieDisplayer* PieSeries(std::initializer_list<std::optional<double>> values) {
        CGSeries* s = AddSeries(values, 1, kCGPieDisplayerClassTag);
        TempRef<CGPieDisplayer> d(new CGPieDisplayer(nullptr, contents));
        s->SetDisplay(d.Get(), true);
        return d.Get();
    }
    // The drawn angles of each segment (NaN for a value without one).
    static std::vector<std::pair<double, double>> Angles(CGPieDisplayer* d, int n) {
        std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        EXPECT_TRUE(d->SegmentAngles(a.data(), b.data(), n));
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(a[size_t(i)], b[size_t(i)]);
        return out;
    }
    CGPie* pie = nullptr;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A new pie starts its first segment at twelve o'clock (a quarter turn back from three) and
// shows the first series; the start-angle property reads 0.
TEST_F(PieChartTest, ANewPieStartsAtTwelveAndShowsTheFirstSeries) {
    EXPECT_EQ(pie->StartAngle(), -0x4000);
    EXPECT_EQ(pie->SeriesIndex(), 1);
    TValue angle;
    ASSERT_EQ(pie->GetProperty(kPropCgPieStartAngle, &angle, nullptr, true), 0);
    EXPECT_EQ(angle.Type(), kTypeCgAngle);
    EXPECT_EQ(angle.payload, 0u);
    ASSERT_NE(pie->PieAxis(), nullptr) << "the pie reads its values through an axis of its own";
    EXPECT_EQ(pie->PieAxis()->AxisKind(), kListTagSeriesY);
    EXPECT_FALSE(pie->FrameFlags() & kTypeFrameWalls);
}

// The start angle is limited to a turn either way before the quarter turn is taken off.
TEST_F(PieChartTest, TheStartAngleIsLimitedToATurn) {
    struct Case {
        Fixed property, stored;
    } cases[] = {{0x20000, 0xC000}, {0x8000, 0x4000}, {-0x20000, -0x14000}, {0, -0x4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        TValue v(kTypeFixed, static_cast<uint32_t>(c.property));
        pie->SetProperty(kPropCgPieStartAngle, &v, nullptr);
        EXPECT_EQ(pie->StartAngle(), c.stored);
    }
}

// Each value's segment is its share of the sum, clockwise from the start; the last one ends
// the turn exactly. A zero sum gives every value the same slice; a zero among others a sliver
// of its own; a value that is no number no segment at all.
TEST_F(PieChartTest, SegmentsAreTheValuesSharesOfTheTurn) {
    pie->SetStartAngle(0);
    struct Case {
        const char* what;
        std::initializer_list<std::optional<double>> values;
        std::vector<std::pair<double, double>> angles;
    } cases[] = {
        {"1, 1, 2", {1, 1, 2}, {{0, 90}, {90, 180}, {180, 360}}},
        {"all zero", {0, 0, 0, 0}, {{0, 90}, {90, 180}, {180, 270}, {270, 360}}},
        {"a gap", {1, std::nullopt, 3}, {{0, 90}, {kNaN, kNaN}, {90, 360}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGPieDisplayer* d = PieSeries(c.values);
        const auto got = Angles(d, int(c.angles.size()));
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.angles[i].first)) {
                EXPECT_TRUE(std::isnan(got[i].first)) << i;
                continue;
            }
            EXPECT_NEAR(got[i].first, c.angles[i].first, 1e-9) << i;
            EXPECT_NEAR(got[i].second, c.angles[i].second, 1e-9) << i;
        }
    }
}

// A zero among other values takes the least slice: a millionth of the sum.
TEST_F(PieChartTest, AZeroValueGetsASliverOfItsOwn) {
    pie->SetStartAngle(0);
    const auto got = Angles(PieSeries({1, 0, 3}), 3);
    const double sliver = 360.0 * 4e-6 / (4 + 4e-6);
    EXPECT_NEAR(got[1].second - got[1].first, sliver, 1e-9);
    EXPECT_GT(got[1].second, got[1].first);
    EXPECT_DOUBLE_EQ(got[2].second, 360.0);
}

// The stored start angle turns every segment: a quarter turn moves each by 90 degrees.
TEST_F(PieChartTest, TheStartAngleTurnsEverySegment) {
    pie->SetStartAngle(0x4000);
    const auto got = Angles(PieSeries({1, 1, 2}), 3);
    EXPECT_DOUBLE_EQ(got[0].first, 90);
    EXPECT_DOUBLE_EQ(got[0].second, 180);
    EXPECT_DOUBLE_EQ(got[2].second, 450);
}

// A segment's geometry for dragging it: its angles without the least slice, its pull-out at
// most twice the radius (none without one), the radius, and the depth of the mode.
TEST_F(PieChartTest, ASegmentIsPulledOutAtMostTwiceTheRadius) {
    pie->SetStartAngle(0);
    CGPieDisplayer* d = PieSeries({1, 1, 2});
    ASSERT_NE(d->PullOutList(), nullptr) << "the displayer makes the series' pull-out list";
    double far = 250, near = 30;
    d->SetDrawOut(1, &far);
    d->SetDrawOut(3, &near);
    struct Case {
        int index;
        double start, end, pull;
    } cases[] = {{1, 0, 90, 200}, {2, 90, 180, 0}, {3, 180, 360, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TGPieSegment s;
        d->GetSegment(c.index, &s);
        EXPECT_DOUBLE_EQ(s.startAngle, c.start);
        EXPECT_DOUBLE_EQ(s.endAngle, c.end);
        EXPECT_DOUBLE_EQ(s.pullOut, c.pull);
        EXPECT_DOUBLE_EQ(s.radius, 100);
        EXPECT_TRUE(s.depth.Equal(TGVector{})) << "a flat pie has no depth";
    }
    // Its cached point: the outer middle of the segment, pulled out with it.
    TGVector at;
    d->MakeCacheAt(nullptr, 1, &at);
    EXPECT_NEAR(at.x, 300 * std::cos(45 * M_PI / 180), 1e-9);
    EXPECT_NEAR(at.y, -300 * std::sin(45 * M_PI / 180), 1e-9);
}

// A zero sum counts each numeric value as one segment of the same size.
TEST_F(PieChartTest, AZeroSumMakesEqualSegments) {
    pie->SetStartAngle(0);
    CGPieDisplayer* d = PieSeries({0, 0, 0});
    TGPieSegment s;
    d->GetSegment(2, &s);
    EXPECT_DOUBLE_EQ(s.startAngle, 120);
    EXPECT_DOUBLE_EQ(s.endAngle, 240);
}

// The depth of the cylinder: three times the type's y move upwards in the flat mode with
// depth, 50 times the series' thickness back in full 3D.
TEST_F(PieChartTest, TheDepthFollowsTheDisplayMode) {
    CGPieDisplayer* d = PieSeries({1, 2});
    auto mode = [this](uint16_t m) {
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | m));
    };
    mode(kDisplay2DDepth);
    EXPECT_NEAR(d->DepthVector().y, -3 * pie->GetYMove(), 1e-12);
    EXPECT_EQ(d->DepthVector().x, 0);
    mode(kDisplay3D);
    EXPECT_NEAR(d->DepthVector().z, -50 * 0.2, 1e-12);
}

// A pie keeps round: both scales the smaller, and in the flat mode with depth the pie is
// three times as wide as high.
TEST_F(PieChartTest, KeepProportionsKeepsThePieRound) {
    double sx = 4, sy = 2;
    pie->KeepProportions(&sx, &sy);
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 2);
    contents->SetDisplayFlags(
        static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | kDisplay2DDepth));
    sx = 3, sy = 2;
    pie->KeepProportions(&sx, &sy);
    EXPECT_EQ(sx, 3);
    EXPECT_EQ(sy, 1);
    sx = 9, sy = 2;
    pie->KeepProportions(&sx, &sy);
    EXPECT_EQ(sx, 6);
    EXPECT_EQ(sy, 2);
}

// The legend lists as many categories as there are names or values of the shown series,
// whichever is more; only the shown series is in the graph.
TEST_F(PieChartTest, TheLegendCountsNamesOrValuesOfTheShownSeries) {
    CGValueList* names = NewList(nullptr, kListTagCategories, 0);
    Fill(names, {1, 2, 3, 4, 5});
    CGPieDisplayer* d = PieSeries({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(pie->NumOfCatsInLegend(), 7);
    Fill(names, {6, 7, 8});
    EXPECT_EQ(pie->NumOfCatsInLegend(), 8);
    PieSeries({1});
    EXPECT_TRUE(pie->IsSeriesShownInGraph(1));
    EXPECT_FALSE(pie->IsSeriesShownInGraph(2));
    EXPECT_TRUE(pie->IsSeriesInDisplay(d->Series()));
    EXPECT_FALSE(pie->IsSeriesInDisplay(contents->SeriesList()->GetCGSeries(2, 3)));
}

} // namespace
