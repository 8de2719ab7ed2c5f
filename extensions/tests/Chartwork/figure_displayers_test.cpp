// The stock-price, pyramid and ribbon displayers and the line's own properties: what each draws
// for a small table of values (the chart-space corners and lines it hands the chart focus, their
// flags and colours), how missing values, values beyond the plot box and odd styles are drawn,
// and the properties they answer.
#include "chart_fixture.h"
#include "recording_device_focus.h"

#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/displayers/area_displayer.h"
#include "extensions/Chartwork/displayers/bubble_displayer.h"
#include "extensions/Chartwork/displayers/cone_displayer.h"
#include "extensions/Chartwork/displayers/hilo_displayer.h"
#include "extensions/Chartwork/displayers/pyramid_displayer.h"
#include "extensions/Chartwork/displayers/ribbon_displayer.h"
#include "extensions/Chartwork/displayers/tube_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Values = std::initializer_list<std::optional<double>>;

// A chart focus that keeps the lines and boxes it is handed, in chart space.
class TFigureFocus : public CGFocus {
public:
    TFigureFocus(IFocus* device, CGContents* contents)
        : CGFocus(device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  new CGView3DParam(nullptr)) {}
    struct TLine {
        TGVector a, b;
        int16_t colour;
    };
    struct TBox {
        int16_t colour;
        uint32_t flags;
        TGVector p[4];
        uint16_t boxFlags;
        std::optional<TGVector> depth;
    };
    void Draw3DLine(const TGVector& a, const TGVector& b) override {
        lines.push_back({a, b, LineColor()});
    }
    uint16_t Draw3DBox(int16_t colour, uint32_t flags, const TGVector& p1, const TGVector& p2,
                       const TGVector& p3, const TGVector& p4, uint16_t boxFlags,
                       TGVector* depth) override {
        TBox box{colour, flags, {p1, p2, p3, p4}, boxFlags, std::nullopt};
        if (depth) box.depth = *depth;
        boxes.push_back(box);
        return boxAnswer;
    }
    // A polygon's points, colour, flags and the line colour it is framed in.
    struct TPolygon {
        std::vector<TGVector> points;
        int16_t colour;
        uint32_t flags;
        int16_t lineColour;
    };
    bool End3DPoly(CFixedList* list, int16_t colour, uint32_t flags, TGVector*, TGVector*,
                   TGVector*) override {
        TPolygon polygon{{}, colour, flags, LineColor()};
        TGVector p;
        for (int32_t i = 1; Get3DPolyPoint(list, i, &p); ++i)
            polygon.points.push_back(p);
        polygons.push_back(polygon);
        return true;
    }
    bool Draw3DCirclePart(int16_t colour, TGVector* centre, const double& radius,
                          const double& start, const double& end, uint32_t flags) override {
        circles.push_back({colour, *centre, radius, end - start, flags, LineColor()});
        return true;
    }
    struct TCircle {
        int16_t colour;
        TGVector centre;
        double radius, sweep;
        uint32_t flags;
        int16_t lineColour;
    };
    std::vector<TLine> lines;
    std::vector<TBox> boxes;
    std::vector<TCircle> circles;
    std::vector<TPolygon> polygons;
    uint16_t boxAnswer = 0; // what Draw3DBox answers (kCGBoxFront: the face is seen)
};

bool Same(const TGVector& a, const TGVector& b) {
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 &&
           std::fabs(a.z - b.z) < 1e-9;
}
::testing::AssertionResult At(const TGVector& v, double x, double y, double z = 0) {
    if (Same(v, TGVector{x, y, z})) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ", " << v.z << ") is not ("
                                         << x << ", " << y << ", " << z << ")";
}

class FigureDisplayerTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        CategoryTypeWithAxes(&x, &y);
        Mode(kDisplay2D);
        focus = std::make_unique<TFigureFocus>(&device, contents);
    }
    void TearDown() override {
        focus.reset();
        ChartTest::TearDown();
    }
    void Mode(uint16_t mode) {
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | mode));
    }
    // A series of the values drawn by a new displayer of the class, its values 40 apart along
    // x from the origin, 30 deep; the lists of the tags given are filled and bound.
    template <class T>
    T* Drawn(Values values, std::initializer_list<std::pair<uint32_t, Values>> lists = {}) {
        CGSeries* series = AddSeries(values);
        for (const auto& [tag, v] : lists)
            Fill(NewList(series, tag, 0), v);
        TempRef<T> d(new T(nullptr, contents));
        series->SetDisplay(d.Get(), true);
        d->RegisterCGSeriesProperties(series, false);
        series->SetDrawVectors(focus->ViewCache()->ViewKey(), TGVector{}, TGVector{40, 0, 0},
                               TGVector{0, 0, 30});
        return d.Get();
    }
    TGStdDisplayerCache Record(CGDisplayer* d, int16_t i) {
        TGStdDisplayerCache r;
        d->MakeCacheAt(focus.get(), i, &r);
        return r;
    }
    // The extra of value i drawn at its record's top.
    void Extra(CGDisplayer* d, int16_t i) { d->ShowExtraAtValue(focus.get(), i, Record(d, i).top); }
    // What the solid of value 1 draws at its ends, upper end first: a cap (a closed outline) or
    // a rim (an open one), in 3D seen from above (a turn of -30 degrees about x) or from below
    // (30 degrees), every facet facing the viewer.
    std::vector<int16_t> EndsSeenFrom(CGTubeDisplayer* d, double turn) {
        Mode(kDisplay3D);
        auto seen = std::make_unique<TFigureFocus>(&device, contents);
        seen->ViewParam()->SetRotate(turn, 0, 0);
        seen->boxAnswer = kCGBoxFront;
        d->Series()->CommonProperties().barWidth = 20;
        TGStdDisplayerCache r;
        d->MakeCacheAt(seen.get(), 1, &r);
        device.drawn.clear();
        d->DisplayValue(seen.get(), r.base, r.top, kStdEdgeEnds, 1);
        std::vector<int16_t> fills;
        for (const TDrawnShape& shape : device.drawn)
            fills.push_back(shape.fill);
        return fills;
    }
    static int32_t SetStyle(CGDisplayer* d, uint32_t tag, const char (&style)[5]) {
        TValue v;
        v.Set(kTypeEnumeration, CgTag(style));
        return d->SetProperty(tag, &v, nullptr);
    }
    static uint32_t StyleOf(CGDisplayer* d, uint32_t tag) {
        TValue v;
        EXPECT_EQ(d->GetProperty(tag, &v, nullptr, false), 0);
        return static_cast<uint32_t>(v.payload);
    }

    CGScaler* x = nullptr;
    CGScaler* y = nullptr;
    TRecordingDeviceFocus device;
    std::unique_ptr<TFigureFocus> focus;
};

// ---- high-low ----

// A high-low bar runs from the high to the low value in the series' fore colour; its ticks are
// three units long, to the right at the high and to the left at the low, or both ways.
TEST_F(FigureDisplayerTest, AHighLowBarRunsFromHighToLowWithTheTicksOfItsStyle) {
    auto* d = Drawn<CGHiLoDisplayer>({10, 20}, {{kListTagHigh, {30, 40}}, {kListTagLow, {5, 15}}});
    d->Series()->CommonProperties().foreColor = 3;
    ASSERT_EQ(SetStyle(d, kPropCgHiLoStyle, "HiRL"), kCgChanged);
    Extra(d, 2);
    ASSERT_EQ(focus->lines.size(), 3u);
    EXPECT_TRUE(At(focus->lines[0].a, 40, 40));
    EXPECT_TRUE(At(focus->lines[0].b, 40, 15));
    EXPECT_TRUE(At(focus->lines[1].b, 43, 40)) << "the high's tick to the right";
    EXPECT_TRUE(At(focus->lines[2].b, 37, 15)) << "the low's tick to the left";
    for (const auto& line : focus->lines)
        EXPECT_EQ(line.colour, 3);
}

// How many lines each style draws at a value: the candlestick bodies' styles are plain bars on
// a high-low series, and the styles with the ordinary value add its tick.
TEST_F(FigureDisplayerTest, EachHighLowStyleDrawsItsLines) {
    const struct {
        const char* style;
        size_t lines;
    } cases[] = {{"HiLO", 1}, {"HiRL", 3}, {"HiLi", 3}, {"CaHo", 1}, {"CaFi", 1},
                 {"NCFi", 1}, {"NCHo", 1}, {"HiRM", 4}, {"HLoM", 2}, {"HiLM", 4}};
    auto* d = Drawn<CGHiLoDisplayer>({10}, {{kListTagHigh, {30}}, {kListTagLow, {5}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        TValue v;
        v.Set(kTypeEnumeration, (uint32_t(c.style[0]) << 24) | (uint32_t(c.style[1]) << 16) |
                                    (uint32_t(c.style[2]) << 8) | uint32_t(c.style[3]));
        d->SetProperty(kPropCgHiLoStyle, &v, nullptr);
        focus->lines.clear();
        Extra(d, 1);
        EXPECT_EQ(focus->lines.size(), c.lines);
    }
    // The ordinary value's tick lies at its own height.
    EXPECT_TRUE(At(focus->lines.back().a, -3, 10));
    EXPECT_TRUE(At(focus->lines.back().b, 3, 10));
}

// Without ordinary values the line runs through the middles of high and low; a value without
// its low is a gap.
TEST_F(FigureDisplayerTest, AHighLowSeriesWithoutValuesHasItsPointsMidwayBetweenHighAndLow) {
    auto* d = Drawn<CGHiLoDisplayer>(
        {}, {{kListTagHigh, {30, 40, 50}}, {kListTagLow, {10, std::nullopt, 20}}});
    EXPECT_EQ(d->NumOfValues(nullptr), 3);
    const TGStdDisplayerCache first = Record(d, 1);
    EXPECT_EQ(first.top.y, 20.0);
    EXPECT_EQ(first.top.x, 0.0);
    EXPECT_TRUE(std::isnan(Record(d, 2).top.x));
    EXPECT_EQ(Record(d, 3).top.y, 35.0);
    EXPECT_EQ(Record(d, 3).edges & 0x04, 0x04) << "after the gap";
}

// A bar wholly beyond the chart's upper limit draws nothing.
TEST_F(FigureDisplayerTest, ABarBeyondTheChartsLimitIsNotDrawn) {
    auto* d = Drawn<CGHiLoDisplayer>({10}, {{kListTagHigh, {400}}, {kListTagLow, {300}}});
    Extra(d, 1);
    EXPECT_TRUE(focus->lines.empty());
}

// The value axis's range covers the high and low values; the count is the longest list's.
TEST_F(FigureDisplayerTest, TheRangeAndCountCoverHighAndLow) {
    auto* d = Drawn<CGHiLoDisplayer>({10, 20}, {{kListTagHigh, {30, 90, 50}}, {kListTagLow, {-5}}});
    double lo = 0, hi = 0;
    ASSERT_TRUE(d->GetMinMax(kListTagSeriesY, y, &lo, &hi));
    EXPECT_EQ(lo, -5.0);
    EXPECT_EQ(hi, 90.0);
    EXPECT_EQ(d->NumOfValues(nullptr), 3);
    // The chart type's range of the value axis takes the displayer's in.
    ASSERT_TRUE(contents->GetType()->CheckMinMaxValue(&lo, &hi, 1, kListTagSeriesY, y, 1));
    EXPECT_EQ(lo, -5.0);
    EXPECT_EQ(hi, 90.0);
}

// The style property answers its tag; setting the stored one again answers "no change"; a
// tag not in the table is the plain bar; the candlestick refuses the second style tag.
TEST_F(FigureDisplayerTest, TheStylePropertyAnswersChangesAndFallsBackToTheBar) {
    auto* d = Drawn<CGHiLoDisplayer>({10}, {{kListTagHigh, {30}}, {kListTagLow, {5}}});
    EXPECT_EQ(StyleOf(d, kPropCgHiLoStyle), CgTag("HiLO"));
    EXPECT_EQ(SetStyle(d, kPropCgHiLoStyle, "HiLi"), kCgChanged);
    EXPECT_EQ(SetStyle(d, kPropCgHiLoStyle2, "HiLi"), 0);
    EXPECT_EQ(d->Style(), kHiLoFullTicks);
    EXPECT_EQ(SetStyle(d, kPropCgHiLoStyle, "Oops"), kCgChanged);
    EXPECT_EQ(d->Style(), kHiLoBar);
    auto* c = Drawn<CGCandleDisplayer>({10});
    EXPECT_EQ(StyleOf(c, kPropCgCandleStyle), CgTag("CaHo")) << "a candlestick starts hollow";
    TValue v;
    EXPECT_EQ(c->GetProperty(kPropCgHiLoStyle2, &v, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(c->GetProperty(kListTagSeriesY, &v, nullptr, false), kStatusPropertyRefused);
}

// ---- candlesticks ----

// A candlestick's body runs between open and close, three units to each side, in the back
// colour; "NCFi" leaves a rising body (close not below open) hollow and fills a falling one;
// the wicks run from the body's ends to the high and the low.
TEST_F(FigureDisplayerTest, ACandlestickBodyIsHollowOrFilledByItsDirection) {
    auto* d = Drawn<CGCandleDisplayer>({10, 10, 10}, {{kListTagHigh, {50, 50, 50}},
                                                      {kListTagLow, {0, 0, 0}},
                                                      {kListTagOpen, {20, 30, 40}},
                                                      {kListTagClose, {30, 30, 20}}});
    d->Series()->CommonProperties().backColor = 4;
    EXPECT_FALSE(d->Features() & kDispLineSeries) << "no line";
    ASSERT_EQ(SetStyle(d, kPropCgCandleStyle, "NCFi"), kCgChanged);
    const uint32_t expected[] = {0x3C, 0x3C, 0x3D};
    for (int16_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        focus->boxes.clear();
        focus->lines.clear();
        Extra(d, i);
        ASSERT_EQ(focus->boxes.size(), 1u);
        EXPECT_EQ(focus->boxes[0].flags, expected[i - 1]);
        EXPECT_EQ(focus->boxes[0].colour, 4);
        ASSERT_EQ(focus->lines.size(), 2u);
    }
    // The falling body: from the open (the larger) to the close, wicks up from the open.
    const TFigureFocus::TBox& body = focus->boxes[0];
    const double cx = 80;
    EXPECT_TRUE(At(body.p[0], cx - 3, 20));
    EXPECT_TRUE(At(body.p[1], cx - 3, 40));
    EXPECT_TRUE(At(body.p[2], cx + 3, 40));
    EXPECT_TRUE(At(body.p[3], cx + 3, 20));
    EXPECT_TRUE(At(focus->lines[0].a, cx, 40));
    EXPECT_TRUE(At(focus->lines[0].b, cx, 50));
    EXPECT_TRUE(At(focus->lines[1].b, cx, 0));
}

// A low above the high draws the same candlestick as the high above the low.
TEST_F(FigureDisplayerTest, LowAboveHighDrawsTheSameCandlestick) {
    auto* d = Drawn<CGCandleDisplayer>({10, 10}, {{kListTagHigh, {50, 0}},
                                                  {kListTagLow, {0, 50}},
                                                  {kListTagOpen, {20, 20}},
                                                  {kListTagClose, {30, 30}}});
    Extra(d, 1);
    Extra(d, 2);
    ASSERT_EQ(focus->lines.size(), 4u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(focus->lines[k].a.y, focus->lines[k + 2].a.y);
        EXPECT_EQ(focus->lines[k].b.y, focus->lines[k + 2].b.y);
    }
}

// A candlestick set to a high-low style with the ordinary value draws the plain bar only; one
// without its ordinary value is not drawn at all.
TEST_F(FigureDisplayerTest, ACandlestickDrawsTheBarForBarStylesAndNothingWithoutItsValue) {
    auto* d = Drawn<CGCandleDisplayer>({10, std::nullopt}, {{kListTagHigh, {50, 50}},
                                                            {kListTagLow, {0, 0}},
                                                            {kListTagOpen, {20, 20}},
                                                            {kListTagClose, {30, 30}}});
    SetStyle(d, kPropCgCandleStyle, "HiRM");
    Extra(d, 1);
    EXPECT_EQ(focus->lines.size(), 1u);
    EXPECT_TRUE(focus->boxes.empty());
    focus->lines.clear();
    d->DrawAllExtrasForSeries(focus.get(), kDisplayerExtrasNoLabels);
    EXPECT_EQ(focus->lines.size(), 1u) << "the second value has no record";
}

// ---- pyramids ----

// A flat pyramid is one face whose upper corners meet at the value; a negative value points
// down with its broad end at the base; a mirrored X axis swaps left and right. The chart cuts
// in its black style, so the face is drawn within the chart's clipping region.
TEST_F(FigureDisplayerTest, AFlatPyramidPointsToItsValue) {
    const struct {
        double value;
        uint32_t axisFlags;
        double a[2], b[2], c[2], d[2];
    } cases[] = {{30, 0, {-5, 0}, {0, 30}, {0, 30}, {5, 0}},
                 {-30, 0, {0, -30}, {-5, 0}, {5, 0}, {0, -30}},
                 {30, 0x80, {5, 0}, {0, 30}, {0, 30}, {-5, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        x->SetFlags(c.axisFlags | kScalerCategoryAxis);
        auto* d = Drawn<CGPyramidDisplayer>({c.value});
        d->Series()->CommonProperties().barWidth = 10;
        focus->boxes.clear();
        const TGStdDisplayerCache r = Record(d, 1);
        d->DisplayValue(focus.get(), r.base, r.top, 0, 1);
        ASSERT_EQ(focus->boxes.size(), 1u);
        const auto& box = focus->boxes[0];
        EXPECT_EQ(box.flags, 0xBFu);
        const double x0 = r.base.x;
        EXPECT_TRUE(At(box.p[0], x0 + c.a[0], c.a[1]));
        EXPECT_TRUE(At(box.p[1], x0 + c.b[0], c.b[1]));
        EXPECT_TRUE(At(box.p[2], x0 + c.c[0], c.c[1]));
        EXPECT_TRUE(At(box.p[3], x0 + c.d[0], c.d[1]));
    }
}

// In 3D a pyramid is six faces of 0xBF, the upper end first; the pointed end's four corners
// are the apex; in the mode with depth a pyramid taller than the box becomes a frustum whose
// top face lies on the box, its corners halfway in.
TEST_F(FigureDisplayerTest, ADeepPyramidIsSixFacesAndIsCutIntoAFrustumAtTheBox) {
    Mode(kDisplay3D);
    auto* d = Drawn<CGPyramidDisplayer>({60});
    d->Series()->CommonProperties().barWidth = 20;
    d->DisplayValue(focus.get(), Record(d, 1).base, Record(d, 1).top, 0, 1);
    ASSERT_EQ(focus->boxes.size(), 6u);
    for (const auto& box : focus->boxes)
        EXPECT_EQ(box.flags, 0xBFu);
    for (const TGVector& p : focus->boxes[0].p)
        EXPECT_TRUE(At(p, 0, 60)) << "the apex";

    Mode(kDisplay2DDepth);
    const double top = focus->ViewCache()->box.Y1();
    auto* tall = Drawn<CGPyramidDisplayer>({2 * top});
    tall->Series()->CommonProperties().barWidth = 20;
    focus->boxes.clear();
    const TGStdDisplayerCache r = Record(tall, 1);
    tall->DisplayValue(focus.get(), r.base, r.top, 0, 1);
    ASSERT_EQ(focus->boxes.size(), 6u);
    for (const TGVector& p : focus->boxes[0].p) {
        EXPECT_DOUBLE_EQ(p.y, top);
        EXPECT_DOUBLE_EQ(std::fabs(p.x - r.base.x), 5.0) << "half of the half width";
    }
}

// ---- ribbons ----

// A flat run of values is a slab of the band's thickness from one value to the next, half a
// depth step toward the viewer (the series' depth step points away from it) and extruded by
// the whole step; the first value's slab has its
// start cap. The last value draws no slab of its own, nor does one next to a missing value.
TEST_F(FigureDisplayerTest, ARibbonSlabRunsFromValueToValueAtItsThickness) {
    auto* d = Drawn<CGHorBarDisplayer>({10, 10, std::nullopt, 10});
    d->Series()->CommonProperties().relativeSize = 0.5; // h = 40 * 0.5 / 2
    d->DisplayValueCaller(focus.get(), 1, 4);
    ASSERT_EQ(focus->boxes.size(), 1u);
    const auto& slab = focus->boxes[0];
    EXPECT_TRUE(At(slab.p[0], 0, 0, 15));
    EXPECT_TRUE(At(slab.p[1], 0, 20, 15));
    EXPECT_TRUE(At(slab.p[2], 40, 20, 15));
    EXPECT_TRUE(At(slab.p[3], 40, 0, 15));
    EXPECT_EQ(slab.flags, 0xABu | 0x04u | 0x10u) << "a cap at the start and before the gap";
    EXPECT_EQ(slab.boxFlags, 0xCA | 0x01 | 0x04);
    ASSERT_TRUE(slab.depth);
    EXPECT_TRUE(At(*slab.depth, 0, 0, -30));
    for (int32_t a : {2, 3, 4}) {
        focus->boxes.clear();
        d->DisplayValueCaller(focus.get(), a, 4);
        EXPECT_TRUE(focus->boxes.empty()) << a;
    }
}

// The mitred joint of a straight band is upright at the half thickness; at a right-angled bend
// it is h / cos(45 degrees) long; it never points down.
TEST_F(FigureDisplayerTest, AMitredJointKeepsTheBandsThickness) {
    const TGVector straight = CGHorBarDisplayer::JointVector({-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 10);
    EXPECT_TRUE(At(straight, 0, 10));
    const TGVector bend = CGHorBarDisplayer::JointVector({-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 10);
    EXPECT_NEAR(bend.Length(), 10 / std::cos(M_PI / 4), 1e-9);
    EXPECT_GE(bend.y, 0);
    const TGVector down = CGHorBarDisplayer::JointVector({-1, 0, 0}, {0, 0, 0}, {0, -1, 0}, 10);
    EXPECT_GE(down.y, 0);
}

// The grid test answers below, through or above the band of the middle of two values; no band
// next to a missing value.
TEST_F(FigureDisplayerTest, AGridLinePassesBelowThroughOrAboveTheBand) {
    auto* d = Drawn<CGHorBarDisplayer>({10, 30, std::nullopt});
    d->Series()->CommonProperties().relativeSize = 0.5;
    const struct {
        int32_t position;
        double y;
        uint8_t answer;
    } cases[] = {{1, 5, kRibbonGridBelow},
                 {1, 20, kRibbonGridThrough},
                 {1, 30, kRibbonGridThrough},
                 {1, 31, kRibbonGridAbove},
                 {2, 20, kRibbonNoBand}};
    for (const auto& c : cases)
        EXPECT_EQ(d->CutTGVarGrid(focus.get(), c.position, c.y), c.answer)
            << c.position << " " << c.y;
}

// The thickness reads as a 16.16 fraction and is kept between 0 and 1; equal thickness is a
// Boolean of the shape flags.
TEST_F(FigureDisplayerTest, TheRibbonsThicknessAndShapeAreProperties) {
    auto* d = Drawn<CGHorBarDisplayer>({10});
    d->Series()->CommonProperties().relativeSize = 0.5;
    TValue v;
    ASSERT_EQ(d->GetProperty(kPropCgRibbonThickness, &v, nullptr, false), 0);
    EXPECT_EQ(v.payload, 0x8000u);
    TValue three;
    three.Set(0xB6000, 0x30000u);
    d->SetProperty(kPropCgRibbonThickness, &three, nullptr);
    EXPECT_LE(d->Series()->CommonProperties().relativeSize, 1.0);
    TValue on;
    on.Set(kTypeBoolean, 1u);
    EXPECT_EQ(d->SetProperty(kPropCgRibbonEqualThickness, &on, nullptr), kCgChanged);
    EXPECT_EQ(d->ShapeFlags(), kRibbonEqualThickness);
}

// ---- bubbles ----

// A bubble stands at its value only with a size above 0; it is a full circle in the fore colour
// framed in the back colour, larger for a larger size; one whose centre lies below the plot box
// is not drawn.
TEST_F(FigureDisplayerTest, ABubbleIsACircleSizedByItsSizeValue) {
    auto* d = Drawn<CGBubbleDisplayer>({10, 20, 30, 40, -500},
                                       {{kListTagBubbleSizes, {5, 0, -3, 10, 8}}});
    ASSERT_NE(d->SizeScaler(), nullptr);
    d->Series()->CommonProperties().foreColor = 3;
    d->Series()->CommonProperties().backColor = 4;
    for (int16_t i = 1; i <= 5; ++i)
        EXPECT_EQ(!std::isnan(Record(d, i).top.x), i != 2 && i != 3) << i;
    d->DisplaySelf(focus.get(), nullptr); // scales the size axis to the sizes
    focus->circles.clear();
    for (int32_t i = 1; i <= 5; ++i)
        d->DisplayValueCaller(focus.get(), i, 5);
    ASSERT_EQ(focus->circles.size(), 2u);
    const auto& small = focus->circles[0];
    const auto& large = focus->circles[1];
    EXPECT_EQ(small.centre.y, 10.0);
    EXPECT_EQ(large.centre.y, 40.0);
    EXPECT_LT(small.radius, large.radius);
    EXPECT_EQ(small.sweep, 360.0);
    EXPECT_EQ(small.flags, 0x401u);
    EXPECT_EQ(small.colour, 3);
    EXPECT_EQ(small.lineColour, 4);
}

// The bubble series of a chart measure their sizes on one axis, which the chart type keeps.
TEST_F(FigureDisplayerTest, BubbleSeriesShareTheSizeAxisOfTheChartType) {
    auto* a = Drawn<CGBubbleDisplayer>({10}, {{kListTagBubbleSizes, {5}}});
    auto* b = Drawn<CGBubbleDisplayer>({20}, {{kListTagBubbleSizes, {7}}});
    ASSERT_NE(a->SizeScaler(), nullptr);
    EXPECT_EQ(a->SizeScaler(), b->SizeScaler());
    CGScaler* kept = nullptr;
    ASSERT_TRUE(contents->GetType()->GetScaler(kCgAxisKeyBubbleSizes, &kept));
    EXPECT_EQ(kept, a->SizeScaler());
    kept->Release();
}

// An XY bubble takes its centre's x from its X values; a missing x hides it.
TEST_F(FigureDisplayerTest, AnXYBubbleStandsAtItsOwnX) {
    auto* d = Drawn<CGBubbleXYDisplayer>(
        {10, 20}, {{kListTagSeriesX, {-50, std::nullopt}}, {kListTagBubbleSizes, {5, 5}}});
    EXPECT_EQ(Record(d, 1).top.x, -50.0);
    EXPECT_TRUE(std::isnan(Record(d, 2).top.x));
}

// ---- areas ----

// The corners of a polygon, each (x, y) in the flat chart.
::testing::AssertionResult Outline(const TFigureFocus::TPolygon& polygon,
                                   std::vector<std::pair<double, double>> corners) {
    std::vector<TGVector> want;
    for (const auto& [px, py] : corners)
        want.push_back(TGVector{px, py, 0});
    if (polygon.points.size() != want.size()) {
        auto failure = ::testing::AssertionFailure();
        failure << polygon.points.size() << " corners, not " << want.size() << ":";
        for (const TGVector& p : polygon.points)
            failure << " (" << p.x << ", " << p.y << ")";
        return failure;
    }
    for (size_t k = 0; k < want.size(); ++k)
        if (!Same(polygon.points[k], want[k]))
            return ::testing::AssertionFailure() << "corner " << k << " is (" << polygon.points[k].x
                                                 << ", " << polygon.points[k].y << ")";
    return ::testing::AssertionSuccess();
}

// A flat area is one polygon in the fore colour, framed in the back colour: along the values'
// tops and back along the zero level (the chart's clip box closes it with a copy of its last
// point in front). A missing value ends the area; the step area draws a plateau across each
// value's category, and a new polygon after the gap.
TEST_F(FigureDisplayerTest, AFlatAreaIsOnePolygonEndingAtTheFirstMissingValue) {
    auto* area = Drawn<CGAreaDisplayer>({10, 30, 20});
    area->Series()->CommonProperties().foreColor = 3;
    area->Series()->CommonProperties().backColor = 4;
    area->DisplayAllAtOnce(focus.get(), 1, 3);
    ASSERT_EQ(focus->polygons.size(), 1u);
    const auto& polygon = focus->polygons[0];
    EXPECT_TRUE(Outline(polygon, {{0, 0}, {0, 10}, {40, 30}, {80, 20}, {80, 0}, {40, 0}, {0, 0}}));
    EXPECT_EQ(polygon.colour, 3);
    EXPECT_EQ(polygon.lineColour, 4);
    EXPECT_EQ(polygon.flags, 0x41u);
    EXPECT_TRUE(focus->boxes.empty()) << "no segments in the flat modes";

    focus->polygons.clear();
    Drawn<CGAreaDisplayer>({10, 20, std::nullopt, 40, 50})->DisplayAllAtOnce(focus.get(), 1, 5);
    ASSERT_EQ(focus->polygons.size(), 1u);
    EXPECT_TRUE(Outline(focus->polygons[0], {{0, 0}, {0, 10}, {40, 20}, {40, 0}, {0, 0}}));

    focus->polygons.clear();
    Drawn<CGBarAreaDisplayer>({10, 20, std::nullopt, 40, 50})->DisplayAllAtOnce(focus.get(), 1, 5);
    ASSERT_EQ(focus->polygons.size(), 2u);
    EXPECT_TRUE(Outline(focus->polygons[0],
                        {{-20, 10}, {20, 10}, {20, 20}, {60, 20}, {60, 0}, {20, 0}, {-20, 0}}));
    EXPECT_TRUE(
        Outline(focus->polygons[1],
                {{100, 40}, {140, 40}, {140, 50}, {180, 50}, {180, 0}, {140, 0}, {100, 0}}));
}

// On a stacked value axis each area lies on the one below: its base the tops below, its top the
// sum; on a 100 % axis (whose coordinates here are the shares) the top series reaches the
// whole at every value.
TEST_F(FigureDisplayerTest, StackedAreasSumTheirValuesAndPercentAreasReachTheWhole) {
    const struct {
        uint32_t axisFlags;
        double tops[3][2];
    } cases[] = {{kScalerValueAxis | kScalerStacked, {{10, 30}, {30, 40}, {60, 90}}},
                 {kScalerValueAxis | kScalerStacked | kScalerStacked100,
                  {{1.0 / 6, 1.0 / 3}, {0.5, 4.0 / 9}, {1, 1}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axisFlags);
        focus.reset();
        ChartTest::TearDown();
        axes.clear();
        ChartTest::SetUp();
        CategoryTypeWithAxes(&x, &y);
        y->SetFlags(c.axisFlags);
        Mode(kDisplay2D);
        focus = std::make_unique<TFigureFocus>(&device, contents);
        const std::initializer_list<std::optional<double>> values[] = {
            {10, 30}, {20, 10}, {30, 50}};
        std::vector<CGAreaDisplayer*> areas;
        for (const auto& v : values) {
            CGSeries* series = AddSeries(v, 1, kCGAreaDisplayerClassTag);
            TempRef<CGAreaDisplayer> d(new CGAreaDisplayer(nullptr, contents));
            series->SetDisplay(d.Get(), true);
            d->RegisterCGSeriesProperties(series, false);
            series->SetDrawVectors(focus->ViewCache()->ViewKey(), TGVector{}, TGVector{40, 0, 0},
                                   TGVector{0, 0, 30});
            areas.push_back(d.Get());
        }
        for (size_t k = 0; k < areas.size(); ++k) {
            SCOPED_TRACE(k);
            focus->polygons.clear();
            areas[k]->DisplayAllAtOnce(focus.get(), 1, 2);
            ASSERT_EQ(focus->polygons.size(), 1u);
            const auto& p = focus->polygons[0].points;
            ASSERT_EQ(p.size(), 5u);
            EXPECT_NEAR(p[1].y, c.tops[k][0], 1e-9);
            EXPECT_NEAR(p[2].y, c.tops[k][1], 1e-9);
            const double below[2] = {k ? c.tops[k - 1][0] : 0, k ? c.tops[k - 1][1] : 0};
            EXPECT_NEAR(p[3].y, below[1], 1e-9) << "the base runs back along the tops below";
            EXPECT_NEAR(p[4].y, below[0], 1e-9);
        }
    }
}

// In 3D an area is drawn segment by segment as boxes half a depth toward the viewer, the ends
// of the run framed and closed. A segment whose tops lie on both sides of the zero level is
// split at the crossing, the farther half first.
TEST_F(FigureDisplayerTest, ADeepAreaSegmentIsSplitWhereItCrossesTheZeroLevel) {
    Mode(kDisplay3D);
    auto* d = Drawn<CGAreaDisplayer>({-10, 30});
    d->DisplayValueCaller(focus.get(), 1, 2);
    ASSERT_EQ(focus->boxes.size(), 2u);
    const auto& right = focus->boxes[0];
    const auto& left = focus->boxes[1];
    // The crossing lies a quarter of the way: at x = 10.
    EXPECT_TRUE(At(right.p[0], 10, 0, 15));
    EXPECT_TRUE(At(right.p[2], 40, 30, 15));
    EXPECT_TRUE(At(right.p[3], 40, 0, 15));
    EXPECT_TRUE(At(left.p[0], 0, -10, 15));
    EXPECT_TRUE(At(left.p[1], 0, 0, 15));
    EXPECT_TRUE(At(left.p[2], 10, 0, 15));
    EXPECT_EQ(right.flags, 0xABu | 0x10u) << "the right end of the run is framed";
    EXPECT_EQ(right.boxFlags, 0xC0 | 0x02 | 0x08 | 0x04);
    EXPECT_EQ(left.flags, 0xABu | 0x04u);
    EXPECT_EQ(left.boxFlags, 0xC0 | 0x02 | 0x08 | 0x01);
    ASSERT_TRUE(right.depth);
    EXPECT_TRUE(At(*right.depth, 0, 0, -30));

    // With the category axis reversed the segment's ends change places.
    auto* run = Drawn<CGAreaDisplayer>({10, 20, 30});
    const uint32_t expected[2] = {0xAB | 0x04, 0xAB | 0x10};
    for (int reversed = 0; reversed < 2; ++reversed) {
        SCOPED_TRACE(reversed);
        x->SetFlags(kScalerCategoryAxis | (reversed ? 0x80u : 0u));
        focus->boxes.clear();
        run->DisplayValueCaller(focus.get(), 1, 3);
        ASSERT_EQ(focus->boxes.size(), 1u);
        EXPECT_EQ(focus->boxes[0].flags, expected[reversed]);
        EXPECT_EQ(focus->boxes[0].p[0].x, reversed ? 40.0 : 0.0);
    }
}

// A value-axis grid line meets an area in a category slot below it (under 0), through it (up
// to the mean of the slot's two values, or the right one when the values stand on the
// borders), or above it; there is no area where a value is missing.
TEST_F(FigureDisplayerTest, AGridLinePassesBelowThroughOrAboveAnArea) {
    auto* d = Drawn<CGAreaDisplayer>({10, 30, std::nullopt});
    const struct {
        int32_t slot;
        double level;
        uint8_t answer;
    } cases[] = {{1, -5, kAreaGridBelow}, {1, 15, kAreaGridThrough}, {1, 20, kAreaGridThrough},
                 {1, 25, kAreaGridAbove}, {2, 5, kAreaGridNone},     {0, 5, kAreaGridNone}};
    for (const auto& c : cases)
        EXPECT_EQ(d->CutTGVarGrid(focus.get(), c.slot, c.level), c.answer)
            << c.slot << " " << c.level;
    contents->GetType()->SetOptions(contents->GetType()->Options() | 0x4004);
    EXPECT_EQ(d->CutTGVarGrid(focus.get(), 1, 25), kAreaGridThrough);
    EXPECT_EQ(d->CutTGVarGrid(focus.get(), 0, 5), kAreaGridThrough);
}

// An XY area is the closed polygon through its points in their order, points without an x
// left out; it draws no symbols and is no line.
TEST_F(FigureDisplayerTest, AnXYAreaIsThePolygonThroughItsPoints) {
    auto* d =
        Drawn<CGAreaXYDisplayer>({10, 40, 20, 30}, {{kListTagSeriesX, {0, 50, std::nullopt, 20}}});
    EXPECT_FALSE(d->Features() & (kDispSymbols | kDispLineSeries));
    EXPECT_EQ(d->GeometryKind(), 5);
    d->DisplaySelf(focus.get(), nullptr);
    ASSERT_EQ(focus->polygons.size(), 1u);
    EXPECT_TRUE(Outline(focus->polygons[0], {{0, 10}, {50, 40}, {20, 30}, {0, 10}}));
}

// ---- tubes and cones ----

// The facet count starts at 10 and is kept between 3 and 100.
TEST_F(FigureDisplayerTest, TheTubesFacetCountIsKeptBetweenThreeAndAHundred) {
    auto* d = Drawn<CGTubeDisplayer>({10});
    TValue v;
    ASSERT_EQ(d->GetProperty(kPropCgTubeFacets, &v, nullptr, false), 0);
    EXPECT_EQ(v.payload, 10u);
    for (const auto& [asked, kept] : {std::pair{1, 3}, {500, 100}, {7, 7}}) {
        TValue n(kTypeInt16, static_cast<uint16_t>(asked));
        EXPECT_EQ(d->SetProperty(kPropCgTubeFacets, &n, nullptr), 0);
        EXPECT_EQ(d->FacetCount(), kept) << asked;
    }
}

// A flat tube of three facets is a triangular prism from the value's base to its top, its first
// rim vector after the start at -120 degrees about the y axis. A cone of the same facets meets
// in its point at the value.
TEST_F(FigureDisplayerTest, ATubeIsAPrismAndAConeMeetsInItsPoint) {
    auto* tube = Drawn<CGTubeDisplayer>({30});
    TValue three(kTypeInt16, 3u);
    tube->SetProperty(kPropCgTubeFacets, &three, nullptr);
    tube->Series()->CommonProperties().barWidth = 20;
    const TGStdDisplayerCache r = Record(tube, 1);
    tube->DisplayValue(focus.get(), r.base, r.top, kStdEdgeEnds, 1);
    ASSERT_EQ(focus->boxes.size(), 3u);
    const auto& first = focus->boxes[0];
    EXPECT_EQ(first.flags, 0x283u);
    EXPECT_TRUE(At(first.p[0], r.base.x + 10, 0));
    EXPECT_TRUE(At(first.p[1], r.base.x + 10, 30));
    EXPECT_NEAR(first.p[2].x, r.base.x - 5, 1e-9) << "cos(-120) of the radius";
    EXPECT_NEAR(std::fabs(first.p[2].z), 10 * std::sqrt(3.0) / 2, 1e-9);
    EXPECT_EQ(first.p[2].y, 30.0);

    auto* cone = Drawn<CGConeDisplayer>({30});
    cone->SetProperty(kPropCgTubeFacets, &three, nullptr);
    cone->Series()->CommonProperties().barWidth = 20;
    focus->boxes.clear();
    cone->DisplayValue(focus.get(), r.base, r.top, kStdEdgeEnds, 1);
    ASSERT_EQ(focus->boxes.size(), 3u);
    for (const auto& facet : focus->boxes) {
        EXPECT_EQ(facet.flags, 0x83u);
        EXPECT_TRUE(At(facet.p[0], r.base.x, 30)) << "the point";
        EXPECT_TRUE(At(facet.p[3], r.base.x, 30));
        EXPECT_EQ(facet.p[1].y, 0.0);
        EXPECT_EQ(facet.p[2].y, 0.0);
    }
}

// Seen from above a tube shows its upper cap and the rim of its lower end, from below the
// other way round; a cone shows only its broad end: its rim from above, its cap from below.
TEST_F(FigureDisplayerTest, ATubeIsCappedAtBothEndsAndAConeAtItsBroadEnd) {
    const std::vector<int16_t> capThenRim{kFillClosedFrame, kFillOpenFrame};
    const std::vector<int16_t> rimThenCap{kFillOpenFrame, kFillClosedFrame};
    EXPECT_EQ(EndsSeenFrom(Drawn<CGTubeDisplayer>({30}), -30), capThenRim);
    EXPECT_EQ(EndsSeenFrom(Drawn<CGTubeDisplayer>({30}), 30), rimThenCap);
    EXPECT_EQ(EndsSeenFrom(Drawn<CGConeDisplayer>({30}), -30),
              std::vector<int16_t>{kFillOpenFrame});
    EXPECT_EQ(EndsSeenFrom(Drawn<CGConeDisplayer>({30}), 30),
              std::vector<int16_t>{kFillClosedFrame});
}

// A negative value's cone points down; a cone beyond the top of the plot box is cut there, its
// facets ending on the box, and the cut is capped.
TEST_F(FigureDisplayerTest, AConePointsToItsValueAndIsCutAtTheBox) {
    const double top = focus->ViewCache()->box.Y1();
    auto* d = Drawn<CGConeDisplayer>({-30, 2 * top});
    d->Series()->CommonProperties().barWidth = 20;
    TValue four(kTypeInt16, 4u);
    d->SetProperty(kPropCgTubeFacets, &four, nullptr);
    const TGStdDisplayerCache down = Record(d, 1);
    d->DisplayValue(focus.get(), down.base, down.top, kStdEdgeEnds, 1);
    ASSERT_EQ(focus->boxes.size(), 4u);
    EXPECT_EQ(focus->boxes[0].p[0].y, -30.0) << "the point lies below";
    EXPECT_EQ(focus->boxes[0].p[1].y, 0.0);

    focus->boxes.clear();
    const TGStdDisplayerCache tall = Record(d, 2);
    d->DisplayValue(focus.get(), tall.base, tall.top, kStdEdgeEnds, 2);
    ASSERT_EQ(focus->boxes.size(), 4u);
    for (const auto& facet : focus->boxes) {
        EXPECT_DOUBLE_EQ(facet.p[0].y, top);
        EXPECT_DOUBLE_EQ(facet.p[3].y, top);
        EXPECT_GT(std::fabs(facet.p[0].x - tall.base.x) + std::fabs(facet.p[3].x - tall.base.x),
                  0.0)
            << "the cut is wider than the point";
    }
    auto* cut = Drawn<CGConeDisplayer>({2 * top});
    EXPECT_EQ(EndsSeenFrom(cut, -30), (std::vector<int16_t>{kFillClosedFrame, kFillOpenFrame}));
}

// ---- the line's properties ----

// The connecting line and the symbol's shape are properties of a line; a displayer without
// symbols refuses the symbol's.
TEST_F(FigureDisplayerTest, ALinesConnectionAndSymbolAreProperties) {
    auto* d = Drawn<CGLineDisplayer>({10});
    TValue off;
    off.Set(kTypeBoolean, 0u);
    EXPECT_EQ(d->SetProperty(kPropCgLineSeries, &off, nullptr), kCgChanged);
    EXPECT_FALSE(d->DrawsLine());
    TValue shape;
    shape.Set(kTypeEnumeration, CgTag("fiCi"));
    d->SetProperty(kPropCgSymbolShape, &shape, nullptr);
    EXPECT_EQ(d->Series()->CommonProperties().symbolIndex, 2);
    TValue back;
    ASSERT_EQ(d->GetProperty(kPropCgSymbolShape, &back, nullptr, false), 0);
    EXPECT_EQ(back.payload, CgTag("fiCi"));
    d->SetFeatures(d->Features() & ~kDispSymbols);
    EXPECT_EQ(d->SetProperty(kPropCgSymbolShape, &shape, nullptr), kCgNotOffered);
    EXPECT_EQ(d->GetProperty(kPropCgSymbolShape, &back, nullptr, false), kStatusPropertyRefused);
}

// A line whose series joins gaps passes over a missing value; otherwise the line breaks there.
TEST_F(FigureDisplayerTest, ALineJoinsAcrossAGapWhenItsSeriesAsks) {
    auto* d = Drawn<CGLineDisplayer>({10, std::nullopt, 30});
    for (const bool joins : {false, true}) {
        SCOPED_TRACE(joins);
        d->Series()->SetEmptyValueHandling(joins ? kLineJoinsGaps : 0);
        device.drawn.clear();
        d->DisplayAllAtOnce(focus.get(), 1, 3);
        size_t points = 0;
        for (const TDrawnShape& s : device.drawn)
            points = std::max(points, s.points.size());
        EXPECT_EQ(points, joins ? 2u : 1u);
    }
}

} // namespace
