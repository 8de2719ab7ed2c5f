// The chart kinds drawn about a centre: the polar chart and its angle bases (sectors of the
// turn, the quarters shown, where a value lies), the spider chart's legs and the ternary
// chart's triangle, their displayers' points, and each kind drawn into a recording focus with
// ordinary and degenerate data.
#include "chart_fixture.h"
#include "even_text_service.h"
#include "recording_device_focus.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/spider_displayer.h"
#include "extensions/Chartwork/displayers/ternary_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/spider_type.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "graphics/shapes/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Values = std::initializer_list<std::optional<double>>;

// Whether a text was drawn that reads exactly so.
bool Shows(const TRecordingDeviceFocus& device, const std::u16string& words) {
    for (const TDrawnShape& s : device.drawn)
        if (s.kind == kShapeText && s.text == words) return true;
    return false;
}

class RoundChartTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        contents->Do2D();
        // A visible standard line (black ink) for the grids, legs and axes.
        standardLine = NewFill(TDirectColor(kColorRGB, 0, 0, 0));
        styles->SetStandardStyle(kStdLine1, standardLine);
        focus = std::make_unique<CGFocus>(&device, contents, nullptr, kCGFocusModeNoView,
                                          kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    }
    void TearDown() override {
        focus.reset();
        made = TempRef<CView>();
        ChartStylesTest::TearDown();
    }
    template <class T>
    T* Install() {
        auto* type = new T(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        return type;
    }
    // A series drawn by a displayer of the class D, its lists of the tags filled.
    template <class D>
    D* Series(std::initializer_list<std::pair<uint32_t, Values>> lists, bool line = true) {
        auto* series = new CGSeries(contents);
        contents->AddSeries(series, 1);
        series->Release();
        for (const auto& [tag, values] : lists)
            Fill(NewList(series, tag, 0), values);
        TempRef<D> d(new D(nullptr, contents));
        series->SetDisplay(d.Get(), false);
        TCommonProperties& common = series->CommonProperties();
        common.seriesFlags =
            line ? common.seriesFlags | kCommonLineSeries : common.seriesFlags & ~kCommonLineSeries;
        common.foreColor = NewFill(TDirectColor(kColorRGB, 0x2000, 0x4000, 0xFFFF));
        return d.Get();
    }
    // The chart laid out in the test's focus, then drawn by a chart view into the recording
    // device.
    void Draw(CGType* type) {
        type->ValidateCache(focus.get());
        device.drawn.clear();
        made =
            TempRef<CView>(contents->StdView(TRect(0, 0, IntToFixed(400), IntToFixed(300)), 0, 0));
        auto* view = CObject::IsA(made.Get(), kCGContainerClassTag)
                         ? static_cast<CGContainer*>(made.Get())
                         : nullptr;
        ASSERT_NE(view, nullptr);
        view->GraphContainer()->DoDraw(&device);
    }
    // Every drawn point is a finite device point.
    void ExpectFinite() const {
        for (const TDrawnShape& s : device.drawn)
            for (const TPoint& p : s.points) {
                EXPECT_GT(p.x, -IntToFixed(30000));
                EXPECT_LT(p.x, IntToFixed(30000));
                EXPECT_GT(p.y, -IntToFixed(30000));
                EXPECT_LT(p.y, IntToFixed(30000));
            }
    }
    size_t Count(int16_t kind) const {
        size_t n = 0;
        for (const TDrawnShape& s : device.drawn)
            n += s.kind == kind;
        return n;
    }
    uint32_t Key() const { return focus->ViewCache()->ViewKey(); }

public:
    // The chart of the installed type drawn again; what it drew.
    void DrawChart() { Draw(contents->GetType()); }
    const TRecordingDeviceFocus& Device() const { return device; }

protected:
    static void ExpectDirection(const TGVector& p, double degrees, double length) {
        EXPECT_NEAR(std::hypot(p.x, p.y), length, 1e-9);
        if (length > 1e-9) {
            EXPECT_NEAR(std::atan2(p.x, p.y), std::remainder(degrees * M_PI / 180, 2 * M_PI), 1e-9)
                << degrees;
        }
    }

    TEvenTextService measuring; // labels are measured as they are drawn
    TRecordingDeviceFocus device;
    std::unique_ptr<CGFocus> focus;
    TempRef<CView> made;
    int16_t standardLine = 0;
};

// ---- the polar chart ----

// An automatic angle axis takes the largest number of sectors its tick limit allows that
// divides the turn evenly; a fixed step gives the sectors and the minor count it implies.
TEST_F(RoundChartTest, TheAngleBasesDivideTheTurnIntoEvenSectors) {
    CGPolar* polar = Install<CGPolar>();
    CGScaler* angle = polar->AngleAxis();
    ASSERT_NE(angle, nullptr);
    ASSERT_NE(polar->AngleBase(), nullptr) << "a new polar chart measures in radians";
    EXPECT_EQ(polar->AngleBase()->FullTurn(), kPolarRadianTurn);
    const struct {
        uint32_t base;
        double turn;
        int16_t limit;
        int16_t sectors, minor;
    } cases[] = {
        {kCGPolarBase360ClassTag, 360, 40, 40, 2},
        {kCGPolarBase360ClassTag, 360, 39, 24, 3},
        {kCGPolarBase360ClassTag, 360, 23, 12, 3},
        {kCGPolarBase360ClassTag, 360, 11, 8, 3},
        {kCGPolarBase360ClassTag, 360, 7, 4, 2},
        {kCGPolarBase360ClassTag, 360, 3, 2, 2},
        {kCGPolarBase400ClassTag, 400, 39, 8, 2},
        {kCGPolarBase400ClassTag, 400, 23, 8, 2},
        {kCGPolarBase400ClassTag, 400, 5, 4, 2},
        {kCGPolarBase1ClassTag, 1, 39, 8, 2},
        {kCGPolarBaseVarioClassTag, kPolarRadianTurn, 30, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.turn << " limit " << c.limit);
        angle->SetScaling(c.base);
        auto* base = dynamic_cast<CGPolarBaseVario*>(angle->Scaling());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->FullTurn(), c.turn);
        angle->SetFlags(angle->Flags() | kScalerStepAuto | kScalerMinorAuto);
        angle->State().majorLimit = c.limit;
        EXPECT_FALSE(base->CalcTicks(focus->ViewCache(), 0));
        EXPECT_EQ(angle->State().majorLimit, c.sectors);
        EXPECT_EQ(angle->State().minorPerMajor, c.minor);
        EXPECT_DOUBLE_EQ(angle->State().majorStep, c.turn / c.sectors);
    }
    angle->SetScaling(kCGPolarBase360ClassTag);
    angle->SetFlags((angle->Flags() & ~kScalerStepAuto) | kScalerMinorAuto);
    const struct {
        double step;
        int16_t sectors, minor;
    } fixed[] = {{30, 12, 3}, {9, 40, 2}, {45, 8, 3}, {100, 3, 2}};
    for (const auto& f : fixed) {
        angle->State().majorStep = f.step;
        polar->AngleBase()->CalcTicks(focus->ViewCache(), 0);
        EXPECT_EQ(angle->State().majorLimit, f.sectors) << f.step;
        EXPECT_EQ(angle->State().minorPerMajor, f.minor) << f.step;
    }
}

TEST_F(RoundChartTest, OnlyARadianTurnAsksForLabelsInMultiplesOfPi) {
    CGPolar* polar = Install<CGPolar>();
    EXPECT_EQ(polar->AngleBase()->DesiredPicFormatKind(), kPolarPiFormat);
    for (uint32_t base :
         {kCGPolarBase1ClassTag, kCGPolarBase360ClassTag, kCGPolarBase400ClassTag}) {
        polar->AngleAxis()->SetScaling(base);
        EXPECT_EQ(polar->AngleBase()->DesiredPicFormatKind(), 0u) << std::hex << base;
    }
}

TEST(PolarPiLabelTest, RadiansReadAsReducedMultiplesOfPi) {
    const struct {
        double radians;
        const char16_t* text;
    } cases[] = {
        {0, u"0"},
        {M_PI / 4, u"\u03C0/4"},
        {M_PI / 2, u"\u03C0/2"},
        {3 * M_PI / 4, u"3\u03C0/4"},
        {M_PI, u"\u03C0"},
        {3 * M_PI / 2, u"3\u03C0/2"},
        {2 * M_PI, u"2\u03C0"},
        {6 * M_PI / 40, u"3\u03C0/20"}, // a step of 40 sectors, reduced
        {-M_PI / 6, u"\u2212\u03C0/6"},
        {1.0, u"0.3183\u03C0"},
        {std::nan(""), u"?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CgMultipleOfPiText(c.radians), std::u16string(c.text)) << c.radians;
}

// A radian axis writes its angles as multiples of π, a degree axis as plain numbers.
TEST_F(RoundChartTest, TheAngleLabelsAreInTheUnitOfTheAxis) {
    CGPolar* polar = Install<CGPolar>();
    Series<CGPolarDisplayer>({{kListTagPolarAngles, {1}}, {kListTagPolarRadii, {5}}});
    // Quarters, whatever room the labels have.
    CGScaler* angle = polar->AngleAxis();
    angle->SetFlags(angle->Flags() & ~kScalerStepAuto);
    angle->State().majorStep = kPolarRadianTurn / 4;
    DrawChart();
    for (const char16_t* w : {u"0", u"\u03C0/2", u"\u03C0", u"3\u03C0/2"})
        EXPECT_TRUE(Shows(device, w)) << "radians";
    angle->SetScaling(kCGPolarBase360ClassTag);
    angle->SetFlags(angle->Flags() & ~kScalerStepAuto);
    angle->State().majorStep = 90;
    DrawChart();
    for (const char16_t* w : {u"0", u"90", u"180", u"270"})
        EXPECT_TRUE(Shows(device, w)) << "degrees";
    EXPECT_FALSE(Shows(device, u"\u03C0/2"));
}

TEST_F(RoundChartTest, TheQuarterBitsChooseTheRangeOfAnglesShown) {
    CGPolar* polar = Install<CGPolar>();
    polar->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
    const struct {
        uint8_t quarters;
        double lower, upper;
    } cases[] = {{0xF, 0, 360}, {0x6, 90, 270},  {0x1, 0, 90},  {0x8, 270, 360},
                 {0x3, 0, 180}, {0xC, 180, 360}, {0x9, 0, 360}, {0x4, 180, 270}};
    for (const auto& c : cases) {
        double lower = -1, upper = -1;
        polar->AngleBase()->ShownRange(c.quarters, &lower, &upper);
        EXPECT_EQ(lower, c.lower) << int(c.quarters);
        EXPECT_EQ(upper, c.upper) << int(c.quarters);
    }
}

// A value lies at its angle (clockwise from the radial axis's direction) and at its radial
// position less the radial axis's start, so that the start lies at the centre.
TEST_F(RoundChartTest, APolarValueLiesAtItsAngleAndItsDistanceFromTheRadialStart) {
    CGPolar* polar = Install<CGPolar>();
    polar->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
    polar->SetRadialAngle(90);
    CGScaler* radial = polar->RadialAxis();
    radial->SetFlags(radial->Flags() & ~kScalerIncludeZero);
    CGPolarDisplayer* d =
        Series<CGPolarDisplayer>({{kListTagPolarAngles, {0, 90, 360, 720.5, -90, std::nullopt, 45}},
                                  {kListTagPolarRadii, {20, 30, 40, 50, 60, 70, std::nullopt}}});
    Draw(polar);
    const double lower = radial->GetLower(Key());
    EXPECT_EQ(polar->RadialOffset(), -radial->ScaleLower(Key()));
    auto radius = [&](double r) {
        return radial->Scaling()->Scale(r, Key()) - radial->ScaleLower(Key());
    };
    const struct {
        int32_t index;
        double degrees, r;
    } cases[] = {{1, 90, 20}, {2, 180, 30}, {3, 90 + 360, 40}, {4, 90.5, 50}, {5, 0, 60}};
    for (const auto& c : cases) {
        TGVector p;
        ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), c.index, &p)) << c.index;
        ExpectDirection(p, c.degrees, radius(c.r));
    }
    TGVector p;
    EXPECT_FALSE(d->GetFirstVectorAt(focus.get(), 6, &p)) << "no angle";
    EXPECT_FALSE(d->GetFirstVectorAt(focus.get(), 7, &p)) << "no radius";
    EXPECT_LE(lower, 20.0);
    EXPECT_GE(radial->GetUpper(Key()), 60.0) << "the radial range comes from the radii";
    EXPECT_NEAR(radius(lower), 0, 1e-9) << "the radial start lies at the centre";
}

// The polar chart draws its grid circles and spokes, its axes and labels, the area of one
// series and the line of another.
TEST_F(RoundChartTest, APolarChartDrawsItsGridAxesAndSeries) {
    CGPolar* polar = Install<CGPolar>();
    polar->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
    Series<CGPolarAreaDisplayer>(
        {{kListTagPolarAngles, {0, 90, 180, 270}}, {kListTagPolarRadii, {10, 20, 30, 40}}});
    Series<CGPolarDisplayer>(
        {{kListTagPolarAngles, {45, 135, 225}}, {kListTagPolarRadii, {5, 15, 25}}});
    Draw(polar);
    ExpectFinite();
    EXPECT_GE(Count(kShapePolygons), 2u) << "the area and the line at least";
    EXPECT_GE(Count(kShapeLine), 8u) << "spokes and ticks";
    EXPECT_GE(Count(kShapeText), 4u) << "angle and radial labels";
    bool area = false;
    for (const TDrawnShape& s : device.drawn)
        area =
            area || (s.kind == kShapePolygons && s.points.size() == 4 && s.fill != kFillOpenFrame);
    EXPECT_TRUE(area) << "the area's four points filled";
}

// ---- the spider chart ----

TEST_F(RoundChartTest, TheSpiderHasALegForEveryValueOfTheLongestSeries) {
    CGSpider* spider = Install<CGSpider>();
    Series<CGSpiderDisplayer>({{kListTagSeriesY, {1, 2, 3, 4}}});
    Series<CGSpiderDisplayer>({{kListTagSeriesY, {1, 2, 3, 4, 5, 6}}});
    Series<CGSpiderDisplayer>({{kListTagSeriesY, {1, 2, 3, 4, 5}}});
    Draw(spider);
    ASSERT_EQ(spider->LegCount(), 6);
    for (int32_t leg = 1; leg <= 6; ++leg) {
        TGVector v;
        spider->GetBorderVector(&v, leg, 100.0);
        ExpectDirection(v, 60.0 * (leg - 1), 100.0);
    }
    TGVector two;
    spider->GetBorderVector(&two, 2, 100.0);
    EXPECT_GT(two.x, 0) << "leg 2 at two o'clock";
    EXPECT_GT(two.y, 0);
    ExpectFinite();
    EXPECT_GE(Count(kShapeText), 6u) << "every leg labels its ticks";
}

// A value lies on its leg at its distance from the leg's inner end, as the leg's own view
// scales it; a missing value has no point, and the ring joins its neighbours.
TEST_F(RoundChartTest, ASpiderValueLiesOnItsLegAndAGapJoinsTheNeighbours) {
    CGSpider* spider = Install<CGSpider>();
    CGSpiderDisplayer* d =
        Series<CGSpiderDisplayer>({{kListTagSeriesY, {10, std::nullopt, 30, 40}}});
    Draw(spider);
    CGScaler* axis = spider->ValueAxis();
    for (int32_t i : {1, 3, 4}) {
        const uint32_t key = CGSpider::LegKey(Key(), i);
        double v = 10.0 * i;
        const double distance = axis->Scaling()->Scale(v, key) - axis->ScaleLower(key);
        TGVector p;
        ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), i, &p)) << i;
        ExpectDirection(p, 90.0 * (i - 1), distance);
    }
    TGVector p;
    EXPECT_FALSE(d->GetFirstVectorAt(focus.get(), 2, &p));
    TValue out;
    EXPECT_EQ(d->GetProperty(kListTagSeriesX, &out, nullptr, false), kStatusPropertyRefused);
    // The ring: points 1, 3, 4 and back to 1.
    bool ring = false;
    for (const TDrawnShape& s : device.drawn)
        if (s.kind == kShapePolygons && s.points.size() == 4 && s.points.front() == s.points.back())
            ring = true;
    EXPECT_TRUE(ring);
}

// Without its connecting line a spider series draws nothing of its own, while the same
// series as an area is still filled; a single value makes a ring of two equal points.
TEST_F(RoundChartTest, ASpiderLineNeedsItsLineFlagButAnAreaDoesNot) {
    CGSpider* spider = Install<CGSpider>();
    CGSpiderDisplayer* line = Series<CGSpiderDisplayer>({{kListTagSeriesY, {1, 2, 3}}}, false);
    Draw(spider);
    const size_t legsOnly = Count(kShapePolygons);
    TempRef<CGSpiderAreaDisplayer> area(new CGSpiderAreaDisplayer(nullptr, contents));
    line->Series()->SetDisplay(area.Get(), false);
    Draw(spider);
    EXPECT_EQ(Count(kShapePolygons), legsOnly + 1) << "the filled area";
    CGSpider* one = spider;
    CGSpiderDisplayer* single = Series<CGSpiderDisplayer>({{kListTagSeriesY, {5}}});
    Draw(one);
    ExpectFinite();
    TGVector p;
    EXPECT_TRUE(single->GetFirstVectorAt(focus.get(), 1, &p));
}

TEST_F(RoundChartTest, ASpiderWithoutSeriesDrawsNothing) {
    CGSpider* spider = Install<CGSpider>();
    Draw(spider);
    EXPECT_TRUE(device.drawn.empty());
}

// ---- the ternary chart ----

TEST_F(RoundChartTest, TernarySharesLieAtTheirWeightedCorners) {
    CGTernary* ternary = Install<CGTernary>();
    const TGVector x = *ternary->GetXStart(), y = *ternary->GetYStart(), z = *ternary->GetZStart();
    EXPECT_EQ(x.x, -50.0);
    EXPECT_EQ(y.x, 50.0);
    EXPECT_EQ(z.y, kTernaryHalfHeight);
    const struct {
        double a, b, c;
        TGVector want;
    } cases[] = {{1, 0, 0, y},
                 {0, 1, 0, z},
                 {0, 0, 1, x},
                 {1, 1, 1, TGVector{0, -14.433756729740645, kTernaryHalfHeight}},
                 {2, 2, 4, TGVector{-12.5, -21.650635094610966, kTernaryHalfHeight}},
                 {1, 1, 2, TGVector{-12.5, -21.650635094610966, kTernaryHalfHeight}}};
    for (const auto& c : cases) {
        TGVector p;
        ASSERT_TRUE(ternary->PointOf(c.a, c.b, c.c, &p));
        EXPECT_NEAR(p.x, c.want.x, 1e-9) << c.a << c.b << c.c;
        EXPECT_NEAR(p.y, c.want.y, 1e-9) << c.a << c.b << c.c;
        EXPECT_NEAR(p.z, c.want.z, 1e-9) << c.a << c.b << c.c;
    }
    TGVector p;
    EXPECT_FALSE(ternary->PointOf(0, 0, 0, &p)) << "no point for shares summing to 0";
    EXPECT_FALSE(ternary->PointOf(1, -1, 0, &p));
}

// The displayer reads the three shares from their lists: a missing share counts 0, and a value
// whose shares are all missing has no point.
TEST_F(RoundChartTest, ATernaryValueTakesItsSharesAndAMissingShareCountsZero) {
    CGTernary* ternary = Install<CGTernary>();
    CGTernaryDisplayer* d =
        Series<CGTernaryDisplayer>({{kListTagTernaryFirst, {1, 0, std::nullopt, 2}},
                                    {kListTagTernarySecond, {0, 1, std::nullopt, 2}},
                                    {kListTagTernaryThird, {0, std::nullopt, std::nullopt, 4}}});
    Draw(ternary);
    TGVector p;
    ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), 1, &p));
    EXPECT_NEAR(p.x, ternary->GetYStart()->x, 1e-9);
    EXPECT_NEAR(p.y, ternary->GetYStart()->y, 1e-9);
    ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), 2, &p)) << "the missing third share is 0";
    EXPECT_NEAR(p.y, ternary->GetZStart()->y, 1e-9);
    EXPECT_FALSE(d->GetFirstVectorAt(focus.get(), 3, &p)) << "no share at all";
    ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), 4, &p));
    EXPECT_NEAR(p.x, -12.5, 1e-9);
    TValue out;
    for (uint32_t plain : {kListTagSeriesX, kListTagSeriesY, 0x16B483Au})
        EXPECT_EQ(d->GetProperty(plain, &out, nullptr, false), kStatusPropertyRefused);
    for (uint32_t own : {kListTagTernaryFirst, kListTagTernarySecond, kListTagTernaryThird})
        EXPECT_EQ(d->GetProperty(own, nullptr, nullptr, false), 0) << std::hex << own;
    EXPECT_EQ(d->Setting(), 0x20000);
}

// The grid of an axis with ticks 0, 0.1, ... 1 has 11 lines, the first on the edge opposite
// its end corner, the last shrunk to that corner; the area closes its outline.
TEST_F(RoundChartTest, ATernaryChartDrawsItsGridsAxesAndAClosedArea) {
    CGTernary* ternary = Install<CGTernary>();
    Series<CGTernaryAreaDisplayer>({{kListTagTernaryFirst, {1, 0, 0}},
                                    {kListTagTernarySecond, {0, 1, 0}},
                                    {kListTagTernaryThird, {0, 0, 1}}});
    for (int i = 1; i <= 3; ++i)
        ternary->Axis(i)->Position(0).flags |= kPosMajorGrid;
    Draw(ternary);
    ExpectFinite();
    bool triangle = false;
    for (const TDrawnShape& s : device.drawn)
        if (s.kind == kShapePolygons && s.points.size() == 4 &&
            s.points.front() == s.points.back() && s.fill != kFillOpenFrame)
            triangle = true;
    EXPECT_TRUE(triangle) << "three corners and back to the first";
    int32_t first = 0, last = 0;
    ternary->Axis(1)->Scaling()->GetMajorStartEnd(&first, &last, Key());
    EXPECT_EQ(last - first, 10) << "ticks 0, 0.1, ... 1";
    EXPECT_GE(Count(kShapeLine), 3u * 11u) << "eleven grid lines an axis";
    EXPECT_GE(Count(kShapeText), 3u * 6u) << "every axis labels its ticks";
}

// A drop from a point whose foot lies beyond a corner ends on the edge's line beyond it.
// A ternary axis's title lies along its edge of the triangle: the base level, the sides turned
// by 60 and 300 degrees; an axis without automatic text layout keeps the orientation it has.
TEST_F(RoundChartTest, TernaryAxisTitlesLieAlongTheirEdges) {
    CGTernary* ternary = Install<CGTernary>();
    const double turns[] = {0, 60, 300};
    for (int16_t i = 1; i <= 3; ++i) {
        CGScaler* axis = ternary->Axis(i);
        ASSERT_NE(axis, nullptr) << i;
        axis->SetFlags(axis->Flags() | kScalerAutoLayout2D);
        EXPECT_NEAR(ternary->AxisTitleTurn(focus.get(), axis, 0), turns[i - 1], 0.01) << i;
    }
    CGScaler* second = ternary->Axis(2);
    second->SetFlags(second->Flags() & ~kScalerAutoLayout2D);
    second->StateFor(Key()).titleOrientation[0] = 0x1555; // along the base: no turn
    EXPECT_NEAR(ternary->AxisTitleTurn(focus.get(), second, 0), 0, 0.01);
    EXPECT_EQ(ternary->AxisTitleTurn(focus.get(), second, 99), 0) << "no such position";
}

TEST_F(RoundChartTest, ATernaryDropEndsOnTheEdgesLine) {
    CGTernary* ternary = Install<CGTernary>();
    ternary->ValidateCache(focus.get());
    device.drawn.clear();
    ternary->Drop2X(focus.get(), TGVector{80, 0, kTernaryHalfHeight}, 1, nullptr);
    ASSERT_EQ(Count(kShapeLine), 1u);
    TPoint foot;
    TGVector f{80, -kTernaryHalfHeight, kTernaryHalfHeight};
    focus->TransAllDot(&foot, &f);
    EXPECT_EQ(device.drawn[0].points[1], foot) << "straight down onto the base's line";

    // A drop of a series that drops its symbol shows the series' symbol at the foot; a plain
    // drop a dot there.
    auto* d = Series<CGTernaryDisplayer>({{kListTagTernaryFirst, {1}}});
    d->Series()->CommonProperties().symbolIndex = kCgSymbolDiamond;
    for (uint32_t how : {0u, 2u}) {
        SCOPED_TRACE(how);
        device.drawn.clear();
        ternary->Drop2X(focus.get(), TGVector{80, 0, kTernaryHalfHeight}, how, d);
        const int16_t kind = how == 2 ? kShapePicture : kShapePoint;
        ASSERT_EQ(Count(kind), 1u);
        for (const TDrawnShape& s : device.drawn)
            if (s.kind == kind) {
                EXPECT_EQ(s.points.front(), foot);
            }
        EXPECT_EQ(focus->Flags() & kCGFocusClipping, 0);
    }
}

// ---- value labels ----

// The series shows none of the words without a label place, and all of them over its values
// once it has one.
void ExpectLabels(RoundChartTest* test, CGSeries* series,
                  const std::vector<std::u16string>& words) {
    ASSERT_NE(series, nullptr);
    test->DrawChart();
    for (const std::u16string& w : words)
        EXPECT_FALSE(Shows(test->Device(), w)) << "no label without a place";
    series->CommonProperties().seriesFlags |= kCommonLabelOver;
    test->DrawChart();
    for (const std::u16string& w : words)
        EXPECT_TRUE(Shows(test->Device(), w)) << std::string(w.begin(), w.end());
}

TEST_F(RoundChartTest, APolarSeriesLabelsItsRadii) {
    CGPolar* polar = Install<CGPolar>();
    polar->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
    auto* d = Series<CGPolarDisplayer>(
        {{kListTagPolarAngles, {30, 150}}, {kListTagPolarRadii, {17, 23}}});
    ExpectLabels(this, d->Series(), {u"17", u"23"});
}

// A label moved away from its value is joined to it by its leader line once the series has
// leader lines, drawn even when the series has no extra colour.
TEST_F(RoundChartTest, AMovedPolarLabelIsJoinedToItsValueByItsLeaderLine) {
    CGPolar* polar = Install<CGPolar>();
    polar->AngleAxis()->SetScaling(kCGPolarBase360ClassTag);
    CGSeries* series =
        Series<CGPolarDisplayer>({{kListTagPolarAngles, {0}}, {kListTagPolarRadii, {17}}})
            ->Series();
    series->SetLabelPlacement(kCommonLabelOver);
    series->SetLabelOffset(1, IntToFixed(40), 0x4000); // 40 points up
    DrawChart();
    const size_t without = Count(kShapeLine);
    series->SetSpiderLegs(0, 1);
    DrawChart();
    EXPECT_EQ(Count(kShapeLine), without + 1) << "one leader line";
    // Without an extra colour of its own (as a new series), in the series' colour.
    bool coloured = false;
    for (const TDrawnShape& d : device.drawn)
        coloured = coloured || (d.kind == kShapeLine && d.hasInk &&
                                d.color.components[2] == 0xFFFF && d.color.components[0] == 0x2000);
    EXPECT_TRUE(coloured);
}

TEST_F(RoundChartTest, ASpiderSeriesLabelsItsValues) {
    Install<CGSpider>();
    auto* d = Series<CGSpiderDisplayer>({{kListTagSeriesY, {11, 13, 19}}});
    ExpectLabels(this, d->Series(), {u"11", u"13", u"19"});
}

TEST_F(RoundChartTest, ATernaryLabelNamesItsThreeShares) {
    Install<CGTernary>();
    auto* d = Series<CGTernaryDisplayer>({{kListTagTernaryFirst, {0.2}},
                                          {kListTagTernarySecond, {0.3}},
                                          {kListTagTernaryThird, {0.5}}});
    ExpectLabels(this, d->Series(), {u"0.2; 0.3; 0.5"});
}

// A ternary series' drop lines, drawn as lines, run in the series' colour to the edges.
TEST_F(RoundChartTest, ATernarySeriesDropsLinesInItsColour) {
    Install<CGTernary>();
    CGSeries* series = Series<CGTernaryDisplayer>({{kListTagTernaryFirst, {0.2}},
                                                   {kListTagTernarySecond, {0.3}},
                                                   {kListTagTernaryThird, {0.5}}})
                           ->Series();
    const auto coloured = [&] {
        size_t n = 0;
        for (const TDrawnShape& d : device.drawn)
            n += d.kind == kShapeLine && d.hasInk && d.color.components[0] == 0x2000 &&
                 d.color.components[2] == 0xFFFF;
        return n;
    };
    DrawChart();
    const size_t without = coloured();
    series->CommonProperties().seriesFlags |=
        kSeriesDropLineX | kSeriesDropLineY | kSeriesDropLineZ | kSeriesDropStyleLine;
    DrawChart();
    EXPECT_EQ(coloured(), without + 3) << "one to each edge";
}

// Degenerate data (an empty series, a single value, zero and negative values, a huge angle)
// draws without a crash and without a point outside the device's range.
TEST_F(RoundChartTest, DegeneratePolarDataDrawsWithoutAWrongPoint) {
    const Values empty = {};
    CGPolar* polar = Install<CGPolar>();
    Series<CGPolarAreaDisplayer>({{kListTagPolarAngles, empty}, {kListTagPolarRadii, empty}});
    Series<CGPolarDisplayer>({{kListTagPolarAngles, {0}}, {kListTagPolarRadii, {0}}});
    Series<CGPolarDisplayer>({{kListTagPolarAngles, {-30, 1e300}}, {kListTagPolarRadii, {-5, -1}}});
    Draw(polar);
    ExpectFinite();
    EXPECT_FALSE(device.drawn.empty());
}

TEST_F(RoundChartTest, DegenerateSpiderDataDrawsWithoutAWrongPoint) {
    const Values empty = {};
    CGSpider* spider = Install<CGSpider>();
    Series<CGSpiderAreaDisplayer>({{kListTagSeriesY, empty}});
    Series<CGSpiderDisplayer>({{kListTagSeriesY, {0}}});
    Series<CGSpiderDisplayer>({{kListTagSeriesY, {-3, 0, -7}}});
    Draw(spider);
    ExpectFinite();
    EXPECT_FALSE(device.drawn.empty());
}

TEST_F(RoundChartTest, DegenerateTernaryDataDrawsWithoutAWrongPoint) {
    const Values empty = {};
    CGTernary* ternary = Install<CGTernary>();
    Series<CGTernaryAreaDisplayer>({{kListTagTernaryFirst, empty}});
    Series<CGTernaryDisplayer>({{kListTagTernaryFirst, {0}}, {kListTagTernarySecond, {0}}});
    Series<CGTernaryDisplayer>({{kListTagTernaryFirst, {-1, 5}},
                                {kListTagTernarySecond, {2, -5}},
                                {kListTagTernaryThird, {0, 0}}});
    Draw(ternary);
    ExpectFinite();
    EXPECT_FALSE(device.drawn.empty());
}

} // namespace
