// The standard displayers: the standard record of a value (edge marks, stacked values,
// clustered placement and bar width), the visible categories, the order of drawing in 3D, the
// option, label and symbol properties, colours per value, clones, the 2D line of the XY kinds,
// a bar as boxes, a polar point, and both stored classes in either byte order.
#include "chart_fixture.h"
#include "even_text_service.h"
#include "graphics/shapes/shape.h"
#include "held_displayer.h"
#include "recording_device_focus.h"

#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/streams/temp_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/outside_tools.h"
#include "core/tests/cluster_byte_order.h"
#include "extensions/Chartwork/displayers/area_displayer.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/displayers/std_xy2d_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/values/colour.h"
#include "graphics/writers/offscreen_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Values = std::initializer_list<std::optional<double>>;

// A standard displayer that notes the values it is asked to draw.
class TNotingDisplayer : public CGStdDisplayer {
public:
    explicit TNotingDisplayer(const CObject* owner) : CGStdDisplayer(owner) {}
    void DisplayValue(CGFocus*, const TGVector&, const TGVector&, const uint8_t&,
                      int32_t index) override {
        drawn.push_back(index);
    }
    std::vector<int32_t> drawn;
};

// A chart focus that notes the boxes it is given.
class TBoxFocus : public CGFocus {
public:
    TBoxFocus(IFocus* device, CGContents* contents, CGView3DParam* params, bool sorts = false)
        : CGFocus(device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw, params),
          sorts(sorts) {}
    uint16_t Draw3DBox(int16_t color, uint32_t flags, const TGVector& p1, const TGVector&,
                       const TGVector& p3, const TGVector&, uint16_t boxFlags,
                       TGVector* depth) override {
        boxes.push_back({color, flags, boxFlags, depth != nullptr, p1, p3});
        return 0;
    }
    bool CGFocusDoesSorting() const override { return sorts; }
    struct TBox {
        int16_t color;
        uint32_t flags;
        uint16_t boxFlags;
        bool hasDepth;
        TGVector first, third;
    };
    std::vector<TBox> boxes;
    bool sorts;
};

class StdDisplayerTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        CategoryTypeWithAxes(&x, &y);
        SetMode(kDisplay2D);
        focus = std::make_unique<CGFocus>(&device, contents, nullptr, kCGFocusModeNoView,
                                          kCGFocusFlagsDraw, new CGView3DParam(nullptr));
    }
    void TearDown() override {
        focus.reset();
        ChartTest::TearDown();
    }
    void SetMode(uint16_t mode) {
        contents->SetDisplayFlags(
            static_cast<uint16_t>((contents->DisplayFlags() & ~kDisplayDimensions) | mode));
    }
    uint32_t ViewId() const { return focus->ViewCache()->ViewKey(); }
    // A series of the values drawn by a displayer of the kind (held by the series), its values
    // 40 apart along x from start.
    template <class T = TNotingDisplayer>
    T* Drawn(Values values, double startX = -80.0) {
        CGSeries* series = AddSeries(values);
        TempRef<T> d(new T(nullptr));
        series->SetDisplay(d.Get(), false);
        series->SetDrawVectors(ViewId(), TGVector{startX, 0, 0}, TGVector{40, 0, 0},
                               TGVector{0, 0, 30});
        return d.Get();
    }
    TGStdDisplayerCache Record(CGStdDisplayer* d, int16_t index) {
        TGStdDisplayerCache r;
        d->MakeCacheAt(focus.get(), index, &r);
        return r;
    }

    CGScaler* x = nullptr;
    CGScaler* y = nullptr;
    TRecordingDeviceFocus device;
    std::unique_ptr<CGFocus> focus;
};

// ---- the standard record ----

TEST_F(StdDisplayerTest, EdgesMarkTheFirstAndLastValueAndBothEndsOfADrawnValue) {
    const struct {
        Values values;
        std::vector<uint8_t> edges;
    } cases[] = {
        {{5}, {0x3F}},
        {{1, 2, 3}, {0x35, 0x30, 0x3A}},
        {{1, std::nullopt, 3}, {0x35, 0x00, 0x3A}},
    };
    for (const auto& c : cases) {
        CGStdDisplayer* d = Drawn(c.values);
        for (size_t i = 0; i < c.edges.size(); ++i)
            EXPECT_EQ(Record(d, int16_t(i + 1)).edges, c.edges[i]) << "value " << i + 1;
    }
    // The one value of a one-value series is its first and its last.
    EXPECT_EQ(Record(Drawn({7}), 1).edges & 0x0F, 0x0F);
}

TEST_F(StdDisplayerTest, AValueStandsOnTheZeroBaseAndAMissingOneIsNotDrawn) {
    CGStdDisplayer* d = Drawn({25, std::nullopt, -10});
    y->StateFor(ViewId()) = TGScaler{};
    y->StateFor(ViewId()).lower = 10; // zero lies below the range: the base is the lower bound
    y->StateFor(ViewId()).upper = 50;
    const TGStdDisplayerCache first = Record(d, 1);
    EXPECT_EQ(first.base.x, -80.0);
    EXPECT_EQ(first.base.y, 10.0);
    EXPECT_EQ(first.top.y, 25.0);
    EXPECT_TRUE(std::isnan(Record(d, 2).top.x));
    TGStdDisplayerCache r;
    EXPECT_FALSE(d->GetCacheAt(focus.get(), 2, &r));
    EXPECT_TRUE(d->GetCacheAt(focus.get(), 3, &r));
    EXPECT_EQ(r.top.y, -10.0);
    EXPECT_EQ(r.base.x, 0.0);
}

TEST_F(StdDisplayerTest, AStackedValueWithoutASegmentIsNotDrawn) {
    y->SetFlags(y->Flags() | kScalerStacked);
    CGStdDisplayer* d = Drawn({2, std::nullopt, 4});
    const TGStdDisplayerCache r = Record(d, 2);
    EXPECT_TRUE(std::isnan(r.top.x));
    TGStdDisplayerCache out;
    EXPECT_FALSE(d->GetCacheAt(focus.get(), 2, &out));
    // Clustered stacked values carry both ends.
    EXPECT_TRUE(d->GetCacheAt(focus.get(), 1, &out));
    EXPECT_EQ(out.edges & 0x30, 0x30);
    EXPECT_EQ(out.top.y - out.base.y, 2.0);
}

TEST_F(StdDisplayerTest, ClusteredValuesArePlacedByGapOverlapAndPlace) {
    // D = ((k - 1) overlap + (gap / 2 - 1/2) + k) w, from the value's slot start + step
    // (index - 2) moved on by D and half a step; the second value of a series from -80 in
    // steps of 40 with w = 10.
    const struct {
        uint16_t mode;
        int16_t count, place;
        double gap, overlap;
        bool reversed;
        double x;
    } cases[] = {
        {kDisplay2D, 3, 1, 0.5, 0.0, false, -80 + 7.5 + 20},
        {kDisplay2D, 3, 2, 0.5, 0.25, false, -80 + 20 + 20},
        {kDisplay2D, 3, 3, 1.0, -0.5, false, -80 + 20 + 20},
        // Outside flat 2D a negative overlap of unstacked values counts as none.
        {kDisplay2DDepth, 3, 3, 1.0, -0.5, false, -80 + 30 + 20},
        // A reversed X axis counts the places from the other end.
        {kDisplay2D, 3, 1, 0.0, 0.0, true, -80 + 25 + 20},
        // Full 3D keeps the plain placement.
        {kDisplay3D, 3, 2, 0.5, 0.25, false, -40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " place " << c.place);
        SetMode(c.mode);
        x->SetClusterGap(static_cast<int32_t>(c.gap * 65536));
        x->SetColumnOverlap(static_cast<int32_t>(c.overlap * 65536));
        x->SetFlags(c.reversed ? x->Flags() | kScalerReversed : x->Flags() & ~kScalerReversed);
        CGStdDisplayer* d = Drawn({1, 2, 3});
        d->SetFeatures(d->Features() | kDispClusterSpacing);
        d->Series()->SetClusterPlace(c.count, c.place);
        d->Series()->CommonProperties().barWidth = 10;
        EXPECT_DOUBLE_EQ(Record(d, 2).base.x, c.x);
    }
}

// In the split layout the overlay series take a full step where the others take half, and
// every bar is half as wide.
TEST_F(StdDisplayerTest, TheSplitLayoutMovesTheOverlaySeriesAFullStep) {
    CGType* type = contents->GetType();
    type->SetOptions(type->Options() | 0x0002);
    type->SetLayoutWord(0x0302);
    contents->SetDisplayFlags(contents->DisplayFlags() | 0x8000);
    x->SetClusterGap(0);
    for (const bool overlay : {false, true}) {
        CGStdDisplayer* d = Drawn({1, 2});
        d->SetFeatures(d->Features() | kDispClusterSpacing);
        d->Series()->SetOverlay(overlay);
        d->Series()->SetClusterPlace(1, 1);
        d->BuildVectorsCache(focus.get());
        // Step 40 over one series and no gap, halved.
        EXPECT_DOUBLE_EQ(d->Series()->CommonProperties().barWidth, 20);
        // D = (0 - 0.5 + 1) 20 = 10 from the slot before the value's.
        EXPECT_DOUBLE_EQ(Record(d, 2).base.x, -80 + 10 + (overlay ? 40 : 20)) << overlay;
    }
}

TEST_F(StdDisplayerTest, TheBarWidthSharesTheStepAndNeverDividesByZeroOrLess) {
    // width = step / (m + (m - 1) overlap + gap), step 40; a divisor of 0 or below shares the
    // step evenly among the m series.
    const struct {
        int16_t count;
        double gap, overlap;
        double width;
    } cases[] = {
        {3, 0.5, 0.0, 40 / 3.5}, {2, 0.0, 0.5, 16},   {2, -1.0, -1.0, 20},
        {1, -2.0, 0.0, 40},      {4, -4.0, -0.5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << " overlap " << c.overlap);
        x->SetClusterGap(static_cast<int32_t>(c.gap * 65536));
        x->SetColumnOverlap(static_cast<int32_t>(c.overlap * 65536));
        CGStdDisplayer* d = Drawn({1, 2});
        d->SetFeatures(d->Features() | kDispClusterSpacing);
        d->Series()->SetClusterPlace(c.count, 1);
        d->BuildVectorsCache(focus.get());
        const double w = d->Series()->CommonProperties().barWidth;
        EXPECT_DOUBLE_EQ(w, c.width);
        TGStdDisplayerCache r;
        ASSERT_TRUE(d->GetCacheAt(focus.get(), 1, &r));
        EXPECT_TRUE(std::isfinite(r.base.x));
    }
}

// ---- drawing ----

TEST_F(StdDisplayerTest, OnlyTheVisibleCategoriesAreDrawn) {
    TNotingDisplayer* d = Drawn({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    x->StateFor(ViewId()).lower = 7; // bounds in either order
    x->StateFor(ViewId()).upper = 3;
    d->DisplaySelf(focus.get(), nullptr);
    EXPECT_EQ(d->drawn, (std::vector<int32_t>{4, 5, 6, 7}));
    d->drawn.clear();
    for (int32_t i = 1; i <= 10; ++i)
        d->DisplayValueCaller(focus.get(), i, 10);
    EXPECT_EQ(d->drawn, (std::vector<int32_t>{4, 5, 6, 7}));
    // Outside the visible categories a value has an extent but no drawing.
    TGVector from, to;
    EXPECT_FALSE(d->GetPartStartEnd(focus.get(), 8, 0, &from, &to));
    EXPECT_EQ(from.x, 200.0);
    EXPECT_TRUE(d->GetPartStartEnd(focus.get(), 5, 0, &from, &to));
    x->StateFor(ViewId()).lower = 7;
    x->StateFor(ViewId()).upper = 7;
    d->drawn.clear();
    d->DisplaySelf(focus.get(), nullptr);
    EXPECT_TRUE(d->drawn.empty());
}

TEST_F(StdDisplayerTest, In3DTheValuesAreDrawnFromTheFarthestToTheNearest) {
    SetMode(kDisplay3D);
    // The eye lies at (0, 0, 500): the series from 0 has its first value nearest, the one
    // from -160 its last, the one from -80 its middle one.
    const struct {
        double startX;
        std::vector<int32_t> order;
    } cases[] = {
        {-160, {1, 2, 3, 4, 5}},
        {0, {5, 4, 3, 2, 1}},
        {-80, {1, 2, 5, 4, 3}},
    };
    for (const auto& c : cases) {
        TNotingDisplayer* d = Drawn({1, 2, 3, 4, 5}, c.startX);
        x->SetFlags(x->Flags() & ~kScalerCategoryAxis);
        d->DisplaySelf(focus.get(), nullptr);
        EXPECT_EQ(d->drawn, c.order) << "from " << c.startX;
        x->SetFlags(x->Flags() | kScalerCategoryAxis);
    }
}

// A series with data-point symbols shows its symbol at the top of each value it has: flat,
// with the other extras after all series; in full 3D, with each value as it is drawn. A value
// outside the chart, a missing value and a series without a symbol show none.
TEST_F(StdDisplayerTest, SymbolsStandAtTheTopOfEachValueFlatAndIn3D) {
    x->SetFlags(x->Flags() & ~kScalerCategoryAxis);
    TNotingDisplayer* d = Drawn({10, std::nullopt, 30, 400, 50});
    d->SetFeatures(d->Features() | kDispSymbols);
    CGSeries* series = d->Series();
    series->CommonProperties().symbolIndex = kCgSymbolBox;
    const auto symbols = [this] {
        std::vector<TPoint> at;
        for (const TDrawnShape& shape : device.drawn)
            if (shape.kind == kShapePicture && !shape.points.empty())
                at.push_back(shape.points.front());
        return at;
    };
    const auto tops = [&](std::initializer_list<int16_t> values) {
        std::vector<TPoint> at;
        for (int16_t i : values) {
            TGVector top = Record(d, i).top;
            TPoint p;
            focus->TransAllDot(&p, &top);
            at.push_back(p);
        }
        return at;
    };
    for (uint16_t mode : {kDisplay2D, kDisplay3D}) {
        SCOPED_TRACE(mode);
        SetMode(mode);
        device.drawn.clear();
        if (mode == kDisplay3D)
            d->DisplaySelf(focus.get(), nullptr);
        else
            d->DrawAllExtrasForSeries(focus.get(), kDisplayerExtrasAll);
        std::vector<TPoint> expected = tops({1, 3, 5});
        std::vector<TPoint> drawn = symbols();
        if (mode == kDisplay3D) {
            // Drawn from the farthest value to the nearest.
            std::sort(expected.begin(), expected.end(),
                      [](TPoint a, TPoint b) { return a.x < b.x; });
            std::sort(drawn.begin(), drawn.end(), [](TPoint a, TPoint b) { return a.x < b.x; });
        }
        EXPECT_EQ(drawn, expected) << "values 1, 3 and 5; value 4 lies above the chart";
        EXPECT_EQ(focus->Flags() & kCGFocusClipping, 0) << "the symbols' clipping ends with them";
    }
    // Measuring draws no symbols, nor does a series without one.
    SetMode(kDisplay2D);
    device.drawn.clear();
    focus->SetTryState(true);
    d->DrawAllExtrasForSeries(focus.get(), kDisplayerExtrasAll);
    focus->SetTryState(false);
    series->CommonProperties().symbolIndex = kCommonSymbolNone;
    d->DrawAllExtrasForSeries(focus.get(), kDisplayerExtrasAll);
    EXPECT_TRUE(symbols().empty());
}

TEST_F(StdDisplayerTest, APartNamingAValueDrawsThatValueAlone) {
    TNotingDisplayer* d = Drawn({1, 2, 3});
    x->SetFlags(x->Flags() & ~kScalerCategoryAxis);
    TGSel sel;
    sel.part = kCgPartValue;
    sel.index = 2;
    TempRef<TValue> part(sel.NewValue());
    d->DisplaySelf(focus.get(), part.Get());
    EXPECT_EQ(d->drawn, std::vector<int32_t>{2});
}

TEST_F(StdDisplayerTest, AValueBeyondTheAxisIsPulledOntoTheChartsLimit) {
    // In one-layer 3D chart space ends at 100; the bar-area kind clips at its own side, 150.
    SetMode(kDisplay3DOneLayer);
    const struct {
        bool barArea;
        double value;
        uint16_t answer;
        double topY;
    } cases[] = {
        {false, 40, 0, 40},  {false, 500, 1, 100},  {false, -500, 1, -100},
        {true, 500, 1, 150}, {true, -500, 1, -150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.barArea ? " bar area" : ""));
        CGStdDisplayer* d = c.barArea
                                ? static_cast<CGStdDisplayer*>(Drawn<CGBarAreaDisplayer>({c.value}))
                                : Drawn({c.value});
        y->StateFor(ViewId()).lower = -200;
        y->StateFor(ViewId()).upper = 200;
        TGStdDisplayerCache r = Record(d, 1);
        EXPECT_EQ(
            d->ClipVectorsIfNeeded(focus.get(), ViewId(), 1, kDispSideYLow | kDispSideYHigh, &r),
            c.answer);
        EXPECT_DOUBLE_EQ(r.top.y, c.topY);
    }
    CGStdDisplayer* d = Drawn({std::nullopt});
    TGStdDisplayerCache r = Record(d, 1);
    EXPECT_EQ(d->ClipVectorsIfNeeded(focus.get(), ViewId(), 1, 0x0C, &r), 0xFFFF);
}

// A value with an extent (label position "Midd" offered) is marked one tenth inside each end
// in the flat modes and at both ends in 3D; the whole series at its values' middles.
TEST_F(StdDisplayerTest, AValueWithAnExtentIsMarkedNearBothEnds) {
    const struct {
        uint16_t mode;
        double nearBase, nearTop; // y of the two marks of a value from 0 to 50
    } cases[] = {{kDisplay2D, 5, 45}, {kDisplay3DOneLayer, 0, 50}};
    for (const auto& c : cases) {
        SetMode(c.mode);
        x->SetFlags(x->Flags() & ~kScalerCategoryAxis);
        CGStdDisplayer* d = Drawn({50, 20});
        d->SetFeatures(d->Features() | kLabelMiddle);
        TGSel sel;
        sel.part = kCgPartValue;
        sel.index = 1;
        TempRef<TValue> part(sel.NewValue());
        device.drawn.clear();
        d->DisplaySelectionHilite(focus.get(), kCgHiliteOpaque, part.Get());
        std::vector<TPoint> expected;
        for (double yy : {c.nearBase, c.nearTop}) {
            TGVector v{-80, yy, 0};
            focus->TransformDot(&v);
            TPoint p;
            focus->TranslateDot(&p, v);
            expected.push_back(p);
        }
        std::vector<TPoint> got;
        for (const TDrawnShape& s : device.drawn)
            if (s.points.size() == 2)
                got.push_back(TPoint((s.points[0].x + s.points[1].x) / 2,
                                     (s.points[0].y + s.points[1].y) / 2));
        ASSERT_EQ(got.size(), 2u) << "mode " << c.mode;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(got[i].x, expected[i].x, 2) << "mode " << c.mode << " mark " << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 2) << "mode " << c.mode << " mark " << i;
        }
        // The whole series: one mark per value.
        device.drawn.clear();
        d->DisplaySelectionHilite(focus.get(), kCgHiliteOpaque, nullptr);
        size_t marks = 0;
        for (const TDrawnShape& s : device.drawn)
            marks += s.points.size() == 2;
        EXPECT_EQ(marks, 2u);
        x->SetFlags(x->Flags() | kScalerCategoryAxis);
    }
}

// ---- properties ----

TEST_F(StdDisplayerTest, TheFirstThreeOptionsExcludeEachOtherAndTheFourthStandsAlone) {
    CGStdDisplayer* d = Drawn({1});
    const uint32_t others = d->Features() & ~0xF0000u;
    const TValue on(kTypeBoolean, 1u), off(kTypeBoolean, 0u);
    const struct {
        uint32_t before;
        uint32_t tag;
        bool value;
        uint32_t after;
        int32_t answer;
    } cases[] = {
        {0xD0000, kPropCgDispOption2, true, 0x20000, kCgChanged},
        {0x20000, kPropCgDispOption2, true, 0x20000, 0},
        {0x20000, kPropCgDispOption2, false, 0x00000, kCgChanged},
        // Option 2 beside option 4 does not count as on: false changes nothing.
        {0xA0000, kPropCgDispOption2, false, 0xA0000, 0},
        {0xA0000, kPropCgDispOption1, true, 0x10000, kCgChanged},
        {0x20000, kPropCgDispOption4, true, 0xA0000, kCgChanged},
        {0xA0000, kPropCgDispOption4, false, 0x20000, kCgChanged},
        {0x20000, kPropCgDispOption4, false, 0x20000, 0},
    };
    for (const auto& c : cases) {
        d->SetFeatures(others | c.before);
        EXPECT_EQ(d->SetProperty(c.tag, c.value ? &on : &off, nullptr), c.answer)
            << std::hex << c.tag << " over " << c.before;
        EXPECT_EQ(d->Features(), others | c.after) << std::hex << c.tag << " over " << c.before;
        TValue got;
        EXPECT_EQ(d->GetProperty(c.tag, &got, nullptr, false), 0);
        EXPECT_EQ(got.payload != 0,
                  (c.after & (0x10000u << (c.tag - kPropCgDispOption1) / 0x10)) != 0);
    }
}

TEST_F(StdDisplayerTest, PropertiesAnswerChangedUnchangedNotUnderstoodAndNotOffered) {
    CGStdDisplayer* d = Drawn({1, 2});
    CGSeries* series = d->Series();
    TValue over(kTypeEnumeration, CgTag("Undr"));
    EXPECT_EQ(d->SetProperty(kPropCgLabelPlacement, &over, nullptr), kCgChanged);
    EXPECT_EQ(d->Series()->LabelPlacement(), kLabelUnder);
    EXPECT_EQ(d->SetProperty(kPropCgLabelPlacement, &over, nullptr), 0);
    TValue odd(kTypeEnumeration, CgTag("Odd!"));
    EXPECT_EQ(d->SetProperty(kPropCgLabelPlacement, &odd, nullptr),
              static_cast<int32_t>(0x8007D118));
    TValue percent(kTypeEnumeration, CgTag("Perc"));
    EXPECT_EQ(d->SetProperty(kPropCgLabelContent, &percent, nullptr), kCgChanged);
    EXPECT_EQ(d->Series()->LabelKind(), kCommonLabelPercent);

    // The line and symbol properties of a 2D kind exist only with their features.
    TempRef<CGPolarDisplayer> polar(new CGPolarDisplayer(nullptr));
    series->SetDisplay(polar.Get(), false); // d goes
    polar->SetFeatures(polar->Features() & ~(kDispLineSeries | kDispSymbols));
    TValue out;
    const TValue yes(kTypeBoolean, 1u);
    EXPECT_EQ(polar->GetProperty(kPropCgLineSeries, &out, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(polar->SetProperty(kPropCgLineSeries, &yes, nullptr), kCgNotOffered);
    EXPECT_EQ(polar->GetProperty(kPropCgSymbolNumber, &out, nullptr, false),
              kStatusPropertyRefused);
    EXPECT_EQ(polar->SetProperty(kPropCgSymbolShape, &yes, nullptr), kCgNotOffered);
    polar->SetFeatures(polar->Features() | kDispLineSeries);
    series->CommonProperties().seriesFlags &= ~kCommonLineSeries;
    EXPECT_EQ(polar->SetProperty(kPropCgLineSeries, &yes, nullptr), kCgChanged);
    EXPECT_EQ(polar->SetProperty(kPropCgLineSeries, &yes, nullptr), 0);
    EXPECT_NE(series->CommonFlags() & kCommonLineSeries, 0u);
}

TEST_F(StdDisplayerTest, TheSymbolNumberJoinsSymbolAndSizeBothWays) {
    const struct {
        int32_t symbol;
        uint16_t size;
        int32_t n;
    } cases[] = {{1, 0x100, 1}, {1, 0x200, 2}, {1, 0x400, 3},  {1, 0x800, 4},
                 {2, 0x100, 5}, {2, 0x800, 8}, {3, 0x400, 11}, {9, 0x200, 34}};
    for (const auto& c : cases) {
        EXPECT_EQ(CGStdXY2DDisplayer::SymbolNumber(c.symbol, c.size), c.n);
        int32_t symbol = 0;
        uint16_t size = 0;
        ASSERT_TRUE(CGStdXY2DDisplayer::SymbolOfNumber(c.n, &symbol, &size));
        EXPECT_EQ(symbol, c.symbol);
        EXPECT_EQ(size, c.size);
    }
    int32_t symbol = 0;
    uint16_t size = 0;
    EXPECT_FALSE(CGStdXY2DDisplayer::SymbolOfNumber(0, &symbol, &size));

    // As a property: the number, or a tag for the cycling symbol, the mark and none.
    CGPolarDisplayer* d = Drawn<CGPolarDisplayer>({1});
    TCommonProperties& common = d->Series()->CommonProperties();
    const struct {
        int32_t symbol;
        uint32_t type;
        uint32_t value;
    } answers[] = {{3, kTypeInt32, 11},
                   {-2, kTypeEnumeration, CgTag("Cycl")},
                   {-1, kTypeEnumeration, CgTag("Mark")},
                   {0, kTypeEnumeration, CgTag("None")}};
    common.symbolStyle = 0x0400;
    for (const auto& a : answers) {
        common.symbolIndex = a.symbol;
        TValue out;
        EXPECT_EQ(d->GetProperty(kPropCgSymbolNumber, &out, nullptr, false), 0);
        EXPECT_EQ(out.Type(), a.type);
        EXPECT_EQ(static_cast<uint32_t>(out.payload), a.value);
    }
    TValue odd(kTypeEnumeration, CgTag("Odd!"));
    EXPECT_EQ(d->SetProperty(kPropCgSymbolNumber, &odd, nullptr), static_cast<int32_t>(0x8007D118));
}

// ---- colours ----

TEST_F(StdDisplayerTest, ASeriesWithoutValuesOfItsOwnAnswersItsSeriesColoursForAValue) {
    CGStdDisplayer* d = Drawn({1, 2});
    TCommonProperties& common = d->Series()->CommonProperties();
    common.foreColor = 3;
    common.backColor = 4;
    common.autoStyle = 0x04;
    TGSel sel;
    sel.part = kCgPartValue;
    sel.index = 2;
    const struct {
        uint32_t sub;
        int16_t colour;
        uint8_t flags;
    } cases[] = {
        {kCgSubPartFore, 3, 0x04 | 0x13 | 0x10},
        {kCgSubPartBack, 4, 0x10},
        {0x12345, 0, 0x20},
    };
    for (const auto& c : cases) {
        sel.element = c.sub;
        TempRef<TValue> part(sel.NewValue());
        int16_t* where = nullptr;
        uint8_t flags = 0;
        EXPECT_EQ(d->GetColor(part.Get(), &where, &flags), c.colour) << std::hex << c.sub;
        EXPECT_EQ(flags, c.flags) << std::hex << c.sub;
    }
}

// ---- clones ----

TEST_F(StdDisplayerTest, AMadeCloneIsOfTheDisplayersOwnKindForAPlainCopyOrAPieceOnly) {
    CGBarDisplayer* d = Drawn<CGBarDisplayer>({1, 2});
    for (uint32_t purpose : {0u, 0x51040u}) {
        TClonePB pb;
        pb.phase = kClonePassMake;
        pb.value1 = purpose;
        pb.destination = d->Series();
        TempRef<CObject> made(d->Clone(&pb));
        ASSERT_NE(made.Get(), nullptr);
        EXPECT_TRUE(CObject::IsA(made.Get(), kCGBarDisplayerClassTag));
        EXPECT_EQ(static_cast<CGDisplayer*>(made.Get())->Features(), d->Features());
    }
    CGPolarDisplayer* polar = Drawn<CGPolarDisplayer>({1});
    for (CGDisplayer* one : {static_cast<CGDisplayer*>(d), static_cast<CGDisplayer*>(polar)}) {
        TClonePB pb;
        pb.phase = kClonePassMake;
        pb.value1 = 0x1490040;
        pb.destination = one->Series();
        try {
            one->Clone(&pb);
            ADD_FAILURE() << "no exception";
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(),
                      static_cast<int32_t>(0x80050818));
            e->Release();
        }
        EXPECT_EQ(pb.result, nullptr);
    }
}

// ---- the concrete kinds ----

TEST_F(StdDisplayerTest, ABarIsOneFaceFlatOneBoxWhenTheFocusSortsElseSixFaces) {
    const struct {
        uint16_t mode;
        bool sorts;
        std::vector<uint32_t> flags;
    } cases[] = {
        {kDisplay2D, false, {0x23F}},
        {kDisplay3D, true, {0x2BF}},
        {kDisplay3D, false, {0x12BF, 0x12BF, 0x2BF, 0x12BF, 0x12BF, 0x2BF}},
    };
    for (const auto& c : cases) {
        SetMode(c.mode);
        CGBarDisplayer* d = Drawn<CGBarDisplayer>({30});
        d->Series()->CommonProperties().barWidth = 10;
        d->Series()->CommonProperties().foreColor = 2;
        TBoxFocus boxes(nullptr, contents, new CGView3DParam(nullptr), c.sorts);
        d->Series()->SetDrawVectors(boxes.ViewCache()->ViewKey(), TGVector{0, 0, 0},
                                    TGVector{40, 0, 0}, TGVector{0, 0, 30});
        d->DisplaySelf(&boxes, nullptr);
        ASSERT_EQ(boxes.boxes.size(), c.flags.size()) << "mode " << c.mode;
        for (size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(boxes.boxes[i].flags, c.flags[i]) << "face " << i;
        // The front face, in the fore colour, runs from the base's left to the top's right,
        // as wide as the bar: in the flat chart the cluster's width (step 40 over 1 + gap 0.5),
        // in 3D the width the series had.
        const double hw = c.mode == kDisplay2D ? 40 / 1.5 / 2 : 5;
        const TBoxFocus::TBox& front = boxes.boxes.back();
        EXPECT_EQ(front.color, 2);
        EXPECT_DOUBLE_EQ(front.first.x, -hw);
        EXPECT_DOUBLE_EQ(front.third.x, hw);
        EXPECT_EQ(front.third.y, 30.0);
        EXPECT_EQ(front.hasDepth, c.sorts);
    }
}

// A new series keeps the stored bar width of 1 until it is drawn: drawing it through the
// series gives its bars the value step across the X axis's gap (40 / 1.5) in every mode, in
// full 3D too, where no cluster shares the step.
TEST_F(StdDisplayerTest, ANewSeriesDrawnTakesTheBarWidthOfItsValueStepInEveryMode) {
    for (uint16_t mode : {kDisplay2D, kDisplay3DOneLayer, kDisplay3D}) {
        SCOPED_TRACE(mode);
        SetMode(mode);
        CGBarDisplayer* d = Drawn<CGBarDisplayer>({30});
        EXPECT_EQ(d->Series()->CommonProperties().barWidth, kCommonDefaultBarWidth);
        d->Series()->CommonProperties().foreColor = 2;
        TBoxFocus boxes(nullptr, contents, new CGView3DParam(nullptr));
        d->Series()->SetDrawVectors(boxes.ViewCache()->ViewKey(), TGVector{0, 0, 0},
                                    TGVector{40, 0, 0}, TGVector{0, 0, 30});
        d->Series()->DisplaySelf(&boxes);
        ASSERT_FALSE(boxes.boxes.empty());
        const TBoxFocus::TBox& front = boxes.boxes.back();
        EXPECT_DOUBLE_EQ(front.third.x - front.first.x, 40 / 1.5);
    }
}

// The depth step points to the back however the chart type gives it: a 3D bar's front face
// (drawn last) lies half a depth toward the viewer, its back face (third) half a depth away.
TEST_F(StdDisplayerTest, ABarsFrontFaceLiesTowardTheViewerWhicheverWayTheDepthStepPoints) {
    SetMode(kDisplay3D);
    for (double depth : {30.0, -30.0}) {
        SCOPED_TRACE(depth);
        CGBarDisplayer* d = Drawn<CGBarDisplayer>({30});
        TBoxFocus boxes(nullptr, contents, new CGView3DParam(nullptr));
        d->Series()->SetDrawVectors(boxes.ViewCache()->ViewKey(), TGVector{0, 0, 0},
                                    TGVector{40, 0, 0}, TGVector{0, 0, depth});
        d->DisplaySelf(&boxes, nullptr);
        ASSERT_EQ(boxes.boxes.size(), 6u);
        EXPECT_EQ(boxes.boxes.back().first.z, 15.0) << "front";
        EXPECT_EQ(boxes.boxes[2].first.z, -15.0) << "back";
    }
}

// A 3D bar whose value lies beyond the top of the plot box is pulled onto it, also in a focus
// that does not clip: its cap is drawn at the box's top in the cut colour, and no face reaches
// above the box. A bar inside the box keeps its own top and the fore colour on its cap.
TEST_F(StdDisplayerTest, A3DBarTallerThanTheBoxIsCutAtItsTop) {
    SetMode(kDisplay3D);
    const int16_t fore = 2;
    const int16_t cut = contents->CutColor(fore, contents->ViewParams()->Flags());
    ASSERT_NE(cut, fore) << "the chart cuts in its black style";
    const struct {
        double value, top;
        int16_t cap;
    } cases[] = {{150, 100, cut}, {60, 60, fore}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CGBarDisplayer* d = Drawn<CGBarDisplayer>({c.value});
        d->Series()->CommonProperties().foreColor = fore;
        TBoxFocus boxes(nullptr, contents, new CGView3DParam(nullptr));
        ASSERT_FALSE(boxes.Flags() & kCGFocusClipY);
        d->Series()->SetDrawVectors(boxes.ViewCache()->ViewKey(), TGVector{0, 0, 0},
                                    TGVector{40, 0, 0}, TGVector{0, 0, 30});
        d->DisplaySelf(&boxes, nullptr);
        ASSERT_EQ(boxes.boxes.size(), 6u);
        const TBoxFocus::TBox& cap = boxes.boxes.front();
        EXPECT_EQ(cap.first.y, c.top);
        EXPECT_EQ(cap.third.y, c.top);
        EXPECT_EQ(cap.color, c.cap);
        for (const TBoxFocus::TBox& face : boxes.boxes)
            EXPECT_LE(std::max(face.first.y, face.third.y), c.top);
    }
}

TEST_F(StdDisplayerTest, TheHalfDepthOfABarFollowsTheDepthGapInFixedPointSteps) {
    EXPECT_EQ(CGBarDisplayer::HalfDepthFactor(0), 0.5);
    EXPECT_EQ(CGBarDisplayer::HalfDepthFactor(0x10000), 0.25);
    // A gap of -1 leaves no divisor: the quotient -1 halves to 0.
    EXPECT_EQ(CGBarDisplayer::HalfDepthFactor(-0x10000), 0.0);
}

// ---- value labels ----

// A chart focus that notes the number labels it is given: where, along which offset, which
// number, and whether the focus showed it. Erasing is only noted (the device has no display).
class TLabelFocus : public CGFocus {
public:
    TLabelFocus(IFocus* device, CGContents* contents)
        : CGFocus(device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  new CGView3DParam(nullptr)) {}
    struct TLabel {
        TGVector at, offset;
        double number;
        bool shown;
        int8_t hiliteKind;
    };
    bool DrawText(const TGVector& pos, TGVector* dir, const double& number, TGText* text,
                  bool onlyWider) override {
        const bool shown = CGFocus::DrawText(pos, dir, number, text, onlyWider);
        drawn.push_back({pos, dir ? *dir : TGVector{}, number, shown, text->hiliteKind});
        return shown;
    }
    bool InvalidateText(const TGVector& pos, TGVector* dir, const double& number, TGText* text,
                        bool) override {
        erased.push_back({pos, dir ? *dir : TGVector{}, number, false, text->hiliteKind});
        return false;
    }
    using CGFocus::DrawText;
    using CGFocus::InvalidateText;
    std::vector<TLabel> drawn, erased;
};

class ValueLabelTest : public StdDisplayerTest {
protected:
    // A bar series of the values with labels over its bars, its values step apart along x,
    // drawn through the focus.
    CGBarDisplayer* Labelled(Values values, TLabelFocus& on, double step = 40) {
        CGBarDisplayer* d = Drawn<CGBarDisplayer>(values);
        d->Series()->SetDrawVectors(on.ViewCache()->ViewKey(), TGVector{0, 0, 0},
                                    TGVector{step, 0, 0}, TGVector{0, 0, 30});
        d->Series()->SetLabelPlacement(kCommonLabelOver);
        return d;
    }
    // Where a value's label goes: its top on the front face of the series' depth (half of 30
    // toward the viewer, whichever way the depth step was given).
    static TGVector LabelPoint(CGStdDisplayer* d, CGFocus& on, int32_t index) {
        TGStdDisplayerCache r;
        EXPECT_TRUE(d->GetCacheAt(&on, index, &r));
        return TGVector{r.top.x, r.top.y, r.top.z + 15};
    }
    static void ExpectAt(const TLabelFocus::TLabel& label, const TGVector& at) {
        EXPECT_DOUBLE_EQ(label.at.x, at.x);
        EXPECT_DOUBLE_EQ(label.at.y, at.y);
        EXPECT_DOUBLE_EQ(label.at.z, at.z);
    }
    TEvenTextService measuring; // labels are measured as they are placed
};

TEST_F(ValueLabelTest, EachValuesLabelShowsItsValueAtItsLabelPointAndIsErasedThere) {
    TLabelFocus on(&device, contents);
    CGBarDisplayer* d = Labelled({10, -20, 30}, on);
    d->DrawAllExtrasForSeries(&on, kDisplayerExtrasLabelsOnly);
    ASSERT_EQ(on.drawn.size(), 3u);
    const double numbers[] = {10, -20, 30};
    // An "over" label leaves its bar's end: upwards, and downwards from a bar below its base.
    const double offsets[] = {6, -6, 6};
    for (int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const TLabelFocus::TLabel& label = on.drawn[size_t(i - 1)];
        EXPECT_EQ(label.number, numbers[i - 1]);
        ExpectAt(label, LabelPoint(d, on, i));
        EXPECT_DOUBLE_EQ(label.offset.y, offsets[i - 1]);
        EXPECT_EQ(label.offset.x, 0.0);
        EXPECT_TRUE(label.shown);
    }
    // The label marks of the series erase every label where it was drawn; of one value, that
    // label alone.
    TGSel sel;
    sel.part = kCgPartLabel;
    TempRef<TValue> all(sel.NewValue());
    d->InvalidateSelectionHilite(&on, all.Get());
    ASSERT_EQ(on.erased.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        ExpectAt(on.erased[k], on.drawn[k].at);
        EXPECT_EQ(on.erased[k].number, on.drawn[k].number);
        EXPECT_EQ(on.erased[k].offset.y, on.drawn[k].offset.y);
        EXPECT_EQ(on.erased[k].hiliteKind, kTGTextOutlineInvalidate);
    }
    sel.index = 2;
    TempRef<TValue> one(sel.NewValue());
    on.drawn.clear();
    d->DisplaySelectionHilite(&on, kCgHiliteOpaque, one.Get());
    ASSERT_EQ(on.drawn.size(), 1u);
    EXPECT_EQ(on.drawn[0].number, -20.0);
    EXPECT_EQ(on.drawn[0].hiliteKind, kCgHiliteOpaque);
    // In 3D each value's extras bring its own label as it is drawn.
    SetMode(kDisplay3D);
    on.drawn.clear();
    d->Draw1ExtraForSeries(&on, 3, nullptr, nullptr);
    ASSERT_EQ(on.drawn.size(), 1u);
    EXPECT_EQ(on.drawn[0].number, 30.0);
}

TEST_F(ValueLabelTest, ASeriesWithoutALabelPlaceShowsNoLabels) {
    TLabelFocus on(&device, contents);
    CGBarDisplayer* d = Labelled({10, 20, 30}, on);
    d->Series()->SetLabelPlacement(0);
    d->DrawAllExtrasForSeries(&on, kDisplayerExtrasAll);
    d->DrawLabelAt(&on, 1, 3, 0, 1, nullptr);
    d->InvalidateLabelAt(&on, 1, 3, 1, nullptr);
    d->Draw1ExtraForSeries(&on, 2, nullptr, nullptr);
    EXPECT_TRUE(on.drawn.empty());
    EXPECT_TRUE(on.erased.empty());
    // Labels from formulas need a label-text list linked to one.
    d->Series()->SetLabelPlacement(kCommonLabelOver);
    d->Series()->SetLabelKind(kCommonLabelFormula);
    d->DrawLabelAt(&on, 1, 3, 0, 1, nullptr);
    EXPECT_TRUE(on.drawn.empty());
    // Spider legs alone draw no label.
    d->Series()->SetLabelKind(kCommonLabelValue);
    d->DrawLabelAt(&on, 1, 3, 0, 2, nullptr);
    EXPECT_TRUE(on.drawn.empty());
}

TEST_F(ValueLabelTest, InTheTryStateALabelOverlappingTheLastOnePlacedIsRefused) {
    // Labels "10" are 10 points wide and 8 apart: the second overlaps the first; the third,
    // 16 from the first, is tested against it, the refused one not being kept.
    TLabelFocus on(&device, contents);
    CGBarDisplayer* d = Labelled({10, 10, 10}, on, 8);
    on.SetTryState(true);
    d->DrawLabelAt(&on, 1, 3, 0, 1, nullptr);
    ASSERT_EQ(on.drawn.size(), 3u);
    EXPECT_TRUE(on.drawn[0].shown);
    EXPECT_FALSE(on.drawn[1].shown);
    EXPECT_TRUE(on.drawn[2].shown);
    EXPECT_TRUE(device.drawn.empty()) << "the try state draws nothing";
}

TEST_F(ValueLabelTest, ALabelLeavesItsValueFromTheBaseTowardsTheTop) {
    TLabelFocus on(&device, contents);
    CGBarDisplayer* d = Labelled({10, -20}, on);
    TPoint direction;
    uint32_t below = 7;
    d->GetLabelOffsetDirection(&on, 1, &direction, &below);
    EXPECT_EQ(below, 0u);
    EXPECT_EQ(direction, TPoint(0, IntToFixed(-10))) << "10 points up the device";
    d->GetLabelOffsetDirection(&on, 2, &direction, &below);
    EXPECT_EQ(below, 1u);
    EXPECT_EQ(direction.x, 0);
    EXPECT_NEAR(direction.y, IntToFixed(20), 1) << "device points are rounded";
    d->GetLabelOffsetDirection(&on, 5, &direction, &below);
    EXPECT_EQ(below, 0u);
    EXPECT_EQ(direction, TPoint(0, IntToFixed(-1))) << "no such value: straight up";
}

// A spider leg runs from the value's anchor, moved on the screen by the leg's offset, toward
// the middle of its label's outline grown by the text style's descent, and ends where it meets
// that outline; a start inside the grown outline, or no outline, gives no leg.
TEST_F(ValueLabelTest, ASpiderLegEndsOnTheEdgeOfItsLabelsGrownOutline) {
    TLabelFocus on(&device, contents);
    CGBarDisplayer* d = Labelled({10}, on);
    TGVector anchor{0, 0, 0};
    TPoint a;
    on.TransAllDot(&a, &anchor);
    const Fixed grow = on.TextStyleDescent(0);
    ASSERT_GT(grow, 0);
    const Fixed u = IntToFixed(1);
    // The label's outline: a box 40 points wide and 20 high whose left edge lies 60 points
    // right of the anchor.
    const TPoint box[4] = {{a.x + 60 * u, a.y - 10 * u},
                           {a.x + 100 * u, a.y - 10 * u},
                           {a.x + 100 * u, a.y + 10 * u},
                           {a.x + 60 * u, a.y + 10 * u}};
    const struct {
        TGVector offset; // the leg's offset (points, y up)
        bool drawn;
        TPoint from, to; // the leg's ends, device units from the anchor's point
    } cases[] = {
        // Straight right to the middle of the left edge, pushed out by the descent.
        {{0, 0, 0}, true, {0, 0}, {60 * u - grow, 0}},
        // From 20 points below the middle of the box up to its grown bottom edge.
        {{80, -30, 0}, true, {80 * u, 30 * u}, {80 * u, 10 * u + grow}},
        // From inside the box: no leg.
        {{80, 0, 0}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset.x);
        RShape outline = RShape::Polygon(box, 4);
        TGText text(&on, 0, 0, 0, 0, 0);
        text.outline = &outline;
        device.drawn.clear();
        TGVector at = anchor, offset = c.offset;
        d->DrawSpiderLegToLabel(&on, &text, at, offset, 1);
        std::vector<TDrawnShape> lines;
        for (const TDrawnShape& shape : device.drawn)
            if (shape.kind == kShapeLine) lines.push_back(shape);
        ASSERT_EQ(lines.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(lines[0].points[0], TPoint(a.x + c.from.x, a.y + c.from.y));
        EXPECT_NEAR(lines[0].points[1].x, a.x + c.to.x, 2);
        EXPECT_NEAR(lines[0].points[1].y, a.y + c.to.y, 2);
    }
    TGText bare(&on, 0, 0, 0, 0, 0);
    RShape none;
    bare.outline = &none;
    device.drawn.clear();
    TGVector at = anchor, offset{0, 0, 0};
    d->DrawSpiderLegToLabel(&on, &bare, at, offset, 1);
    EXPECT_TRUE(device.drawn.empty()) << "no outline, no leg";
}

// With the series' other extras, a value whose label has a spider leg gets its leg from its
// top, on the face of the depth the label sits on, to the label dragged away from it; the
// label is laid out for the leg without being drawn twice, and values without a leg get none.
TEST_F(ValueLabelTest, AValueWithASpiderLegIsJoinedToItsDraggedLabel) {
    TLabelFocus on(&device, contents);
    CGBarDisplayer* d = Labelled({10, 30}, on);
    CGSeries* series = d->Series();
    series->SetSpiderLegs(2, 1);
    series->SetSpiderLegsPos(2, kCommonLabelAt);
    series->SetLabelOffset(2, IntToFixed(60), 0); // 60 points to the right
    d->DrawAllExtrasForSeries(&on, kDisplayerExtrasAll);
    std::vector<TDrawnShape> lines;
    size_t texts = 0;
    for (const TDrawnShape& shape : device.drawn) {
        if (shape.kind == kShapeLine) lines.push_back(shape);
        texts += shape.kind == kShapeText;
    }
    EXPECT_EQ(texts, 2u) << "each label drawn once";
    ASSERT_EQ(lines.size(), 1u);
    TGVector top = LabelPoint(d, on, 2);
    TPoint start;
    on.TransAllDot(&start, &top);
    EXPECT_EQ(lines[0].points[0], start) << "an \"at\" leg starts at the value's top";
    EXPECT_GT(lines[0].points[1].x, start.x + IntToFixed(30)) << "toward the label on the right";
    EXPECT_LT(lines[0].points[1].x, start.x + IntToFixed(60));

    // Measuring draws no legs.
    device.drawn.clear();
    on.SetTryState(true);
    d->DrawLabelAt(&on, 1, 2, 0, 2, nullptr);
    on.SetTryState(false);
    for (const TDrawnShape& shape : device.drawn)
        EXPECT_NE(shape.kind, kShapeLine);
}

class PolarDisplayerTest : public StdDisplayerTest {
protected:
    // A polar series of the angles and radii, drawn as a line or not.
    CGPolarDisplayer* Polar(Values angles, Values radii, bool line) {
        x->SetFlags(kScalerValueAxis); // the angle axis
        CGSeries* series = AddSeries({});
        Fill(NewList(series, kListTagPolarAngles, 0), angles);
        Fill(NewList(series, kListTagPolarRadii, 0), radii);
        TempRef<CGPolarDisplayer> d(new CGPolarDisplayer(nullptr));
        series->SetDisplay(d.Get(), false);
        TCommonProperties& common = series->CommonProperties();
        common.seriesFlags =
            line ? common.seriesFlags | kCommonLineSeries : common.seriesFlags & ~kCommonLineSeries;
        return d.Get();
    }
    static void ExpectPoint(const TGVector& p, double degrees, double radius) {
        const double a = degrees * M_PI / 180;
        EXPECT_NEAR(std::hypot(p.x, p.y), radius, 1e-9);
        // A positive angle turns clockwise from straight up.
        EXPECT_NEAR(std::atan2(p.x, p.y), std::remainder(a, 2 * M_PI), 1e-9) << degrees;
    }
};

TEST_F(PolarDisplayerTest, APointLiesAtItsAngleAndRadiusAndAnAngleBeyondTheCircleIsReduced) {
    CGPolarDisplayer* d =
        Polar({0, 90, 360, 720.5, -90, std::nullopt}, {10, 20, 30, 40, 50, 60}, true);
    TGVector p;
    ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), 1, &p));
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 10, 1e-12);
    const struct {
        int32_t index;
        double degrees, radius;
    } cases[] = {{2, 90, 20}, {3, 360, 30}, {4, 0.5, 40}, {5, -90, 50}};
    for (const auto& c : cases) {
        ASSERT_TRUE(d->GetFirstVectorAt(focus.get(), c.index, &p)) << c.index;
        ExpectPoint(p, c.degrees, c.radius);
    }
    EXPECT_FALSE(d->GetFirstVectorAt(focus.get(), 6, &p)) << "no angle";
}

TEST_F(PolarDisplayerTest, LabelsSitAtTheirPointsAndAPointlessValueHasNone) {
    TEvenTextService measuring;
    CGPolarDisplayer* d = Polar({0, 90, std::nullopt}, {10, 20, 30}, true);
    d->Series()->SetLabelPlacement(kCommonLabelUnder);
    ASSERT_NE(d->ValueList(), nullptr);
    EXPECT_EQ(d->ValueList(), d->Series()->ValueList(kListTagPolarRadii)) << "labels show radii";
    TLabelFocus on(&device, contents);
    d->DrawLabelAt(&on, 1, 3, 0, 1, nullptr);
    d->InvalidateLabelAt(&on, 1, 3, 1, nullptr);
    ASSERT_EQ(on.drawn.size(), 2u);
    ASSERT_EQ(on.erased.size(), 2u);
    for (int32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        TGVector p;
        ASSERT_TRUE(d->GetFirstVectorAt(&on, i, &p));
        for (const auto* label : {&on.drawn[size_t(i - 1)], &on.erased[size_t(i - 1)]}) {
            EXPECT_DOUBLE_EQ(label->at.x, p.x);
            EXPECT_DOUBLE_EQ(label->at.y, p.y);
            EXPECT_DOUBLE_EQ(label->offset.y, -6.0) << "an under label leaves downwards";
            EXPECT_EQ(label->number, 10.0 * i) << "the value's radius";
        }
    }
}

TEST_F(PolarDisplayerTest, TheAngleAndRadiusListsAreItsValueProperties) {
    CGPolarDisplayer* d = Polar({0, 90}, {10, 20}, true);
    TValue out;
    for (uint32_t plain : {kListTagSeriesX, kListTagSeriesY})
        EXPECT_EQ(d->GetProperty(plain, &out, nullptr, false), kStatusPropertyRefused);
    for (uint32_t own : {kListTagPolarAngles, kListTagPolarRadii})
        EXPECT_EQ(d->GetProperty(own, nullptr, nullptr, false), 0) << std::hex << own;
}

TEST_F(PolarDisplayerTest, OnlyALineSeriesIsDrawnAndAMissingPointBreaksTheLine) {
    CGPolarDisplayer* plain = Polar({0, 90, 180}, {10, 20, 30}, false);
    plain->DisplaySelf(focus.get(), nullptr);
    EXPECT_TRUE(device.drawn.empty());
    CGPolarDisplayer* line = Polar({0, 90, std::nullopt, 180, 270}, {10, 20, 30, 40, 50}, true);
    line->DisplaySelf(focus.get(), nullptr);
    ASSERT_FALSE(device.drawn.empty());
    size_t points = 0;
    for (const TDrawnShape& s : device.drawn)
        points += s.points.size();
    EXPECT_GE(points, 4u);
}

// ---- a 3D bar chart in a picture ----

class TShadeOf : public CGFocus {
public:
    using CGFocus::CGFocus;
    using CGFocus::Shade;
};

using BarPictureTest = Category3DChartTest;

// Five values drawn as lit 3D bars into an offscreen world of 400 x 300 and written as a PNG:
// pngcheck passes it, and Pillow finds at the middles of the three faces the tallest bar shows
// three shades of the bar's colour, the front face's the shade the light gives it: no face
// behind it was painted over it.
TEST_F(BarPictureTest, TheTallestBarShowsThreeShadesOfItsColour) {
    const TDirectColor blue(kColorRGB, 0x4000, 0x8000, 0xFFFF);
    const int16_t fill = NewFill(blue);
    CGSeries* series = AddSeries({30, 55, 20, 90, 45});
    TempRef<CGBarDisplayer> d(new CGBarDisplayer(nullptr));
    series->SetDisplay(d.Get(), false);
    series->CommonProperties().foreColor = fill; // the test holds the style's use
    series->CommonProperties().backColor = 0;
    series->CommonProperties().barWidth = 20;
    auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
        400, 300, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
    world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
    IFocus* device = world->AcquireFocus(nullptr);
    auto* params = new CGView3DParam(nullptr);
    // Seen from above and from the left.
    params->SetRotate(-20, -30, 0);
    params->SetOffsets(IntToFixed(200), IntToFixed(170));
    // The faces of the tallest bar the rotation turns to the viewer, by their corners: its
    // front (toward positive z), its top and its left side.
    const double hw = 10, hd = 10;
    const double xs = 40, top = 90;
    const TGVector c[8] = {{xs - hw, 0, hd},    {xs - hw, top, hd}, {xs + hw, top, hd},
                           {xs + hw, 0, hd},    {xs - hw, 0, -hd},  {xs - hw, top, -hd},
                           {xs + hw, top, -hd}, {xs + hw, 0, -hd}};
    const int faces[3][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {4, 5, 1, 0}};
    std::vector<std::pair<int, int>> middles;
    TRGBColor front{};
    {
        CGFocus focus(device, contents, nullptr, 0, kCGFocusFlagsDraw, params);
        const uint32_t v = focus.ViewCache()->ViewKey();
        series->SetDrawVectors(v, TGVector{-80, 0, 0}, TGVector{40, 0, 0}, TGVector{0, 0, 20});
        x->StateFor(v).lower = 0;
        x->StateFor(v).upper = 5;
        d->DisplaySelf(&focus, nullptr);
        for (const auto& f : faces) {
            double mx = 0, my = 0;
            for (int k : f) {
                TGVector p = c[k];
                TPoint q;
                focus.TransAllDot(&q, &p);
                mx += q.x / 65536.0 / 4;
                my += q.y / 65536.0 / 4;
            }
            middles.emplace_back(int(std::lround(mx)), int(std::lround(my)));
        }
        params->AddRef();
        TShadeOf probe(nullptr, contents, nullptr, 0, kCGFocusFlagsDraw, params);
        TGVector r[3] = {c[1], c[2], c[0]};
        for (TGVector& p : r)
            p.Rotate(&params->Rotation());
        TDirectColor shaded = blue;
        shaded.ApplyBrightness(probe.Shade(r[0], r[1], r[2]) * 4);
        shaded.ConvertToRGB(&front);
    }
    device->Release();
    TempRef<TTempStream> stream(new TTempStream);
    ASSERT_GT(world->Write(stream.Get(), Sorvex::kPictureFormatPNG, TRecord()), 8);
    std::vector<char> bytes(size_t(stream->EoF()));
    stream->SetPos(0);
    stream->Read(int32_t(bytes.size()), bytes.data());
    world->Release();
    TestChild::TTempFolder folder;
    const std::string path = folder.path + "/bars.png";
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const HostProcess::TRunResult check = TestChild::RunOutsideTool(
        {TestChild::OutsideProgram("/usr/bin/pngcheck", "pngcheck"), path});
    EXPECT_TRUE(check.Succeeded()) << check.output;

    const std::string script = "import sys\nfrom PIL import Image\n"
                               "im = Image.open(sys.argv[1]).convert('RGB')\n"
                               "for a in sys.argv[2:]:\n    x, y = map(int, a.split(','))\n"
                               "    print('%d %d %d' % im.getpixel((x, y)))\n";
    std::vector<std::string> run = {TestChild::OutsideProgram("/usr/bin/python3", "python3"), "-c",
                                    script, path};
    for (const auto& [mx, my] : middles)
        run.push_back(std::to_string(mx) + "," + std::to_string(my));
    const HostProcess::TRunResult pixels = TestChild::RunOutsideTool(run);
    ASSERT_TRUE(pixels.Succeeded()) << pixels.output;
    std::istringstream in(pixels.output);
    std::vector<std::array<int, 3>> seen;
    for (size_t i = 0; i < middles.size(); ++i) {
        std::array<int, 3> rgb{-1, -1, -1};
        in >> rgb[0] >> rgb[1] >> rgb[2];
        if (i == 0) {
            EXPECT_NEAR(rgb[0], front.red >> 8, 2);
            EXPECT_NEAR(rgb[1], front.green >> 8, 2);
            EXPECT_NEAR(rgb[2], front.blue >> 8, 2);
        }
        // Every middle lies on the bar, in a shade of its colour (1 : 2 : 4).
        EXPECT_NEAR(rgb[2], 2 * rgb[1], 3) << "face " << i;
        EXPECT_NEAR(rgb[1], 2 * rgb[0], 3) << "face " << i;
        EXPECT_LT(rgb[0], 250) << "face " << i << " shows the background";
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const std::array<int, 3>& s) { return std::abs(s[2] - rgb[2]) <= 2; }))
            seen.push_back(rgb);
    }
    EXPECT_EQ(seen.size(), 3u) << pixels.output;
}

// ---- stored ----

constexpr uint32_t kStoredStdCluster = 0x63677364; // 'cgsd'
constexpr uint32_t kFieldHeldStdSeries = 0x7F4E815;

class StdDisplayerStoreTest : public StoredClusterTest {
protected:
    template <class T>
    T* Stored(const std::vector<uint32_t>& tags) {
        T* d = NewHead<T>(kStoredStdCluster, [](CObject* p) { return new T(p); });
        d->HoldSeries(tags, {12.5});
        return d;
    }
    // The stored form high byte first: the numbers of the dictionary and the 16-bit object
    // indexes of the series' list of lists.
    std::vector<uint8_t> HiLo(const std::vector<uint8_t>& lo) {
        return cluster_byte_order::ToHiLo(
            lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, nullptr,
            [](uint32_t wholeTag, uint8_t* p, size_t size) {
                const uint32_t tag = wholeTag & cluster_byte_order::kEntryTagMask;
                if (tag != kCObjectListClassTag && tag != kEntryObservers) return;
                for (size_t at = 0; at + 2 <= size; at += 2)
                    cluster_byte_order::Reverse(p + at, 2);
            });
    }
    static uint32_t TagOf(CGValueList* list) { return list ? list->Tag() : 0; }
};

TEST_F(StdDisplayerStoreTest, AStandardDisplayerComesBackWithItsListsInEitherByteOrder) {
    THeldStd* d = Stored<THeldStd>({kListTagSeriesX, kListTagSeriesY, 0x16B483A});
    d->SetFeatures(d->Features() | kDispClusterSpacing | kDispOption3);
    const uint32_t features = d->Features();
    const std::vector<uint8_t> lo = Rewritten(d);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        Reopen(highFirst ? HiLo(lo) : lo, highFirst);
        auto* back = dynamic_cast<THeldStd*>(*cluster);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Features(), features);
        EXPECT_EQ(back->CacheRecordSize(), int16_t(sizeof(TGStdDisplayerCache)));
        // The stored lists are back links: dropped as read, taken again from the series.
        EXPECT_EQ(back->XValueList(), nullptr);
        EXPECT_EQ(back->ZValueList(), nullptr);
        ASSERT_NE(back->held, nullptr);
        back->held->AdoptStoredLists(); // as the chart does once it is read
        back->RegisterCGSeriesProperties(back->held, false);
        EXPECT_EQ(TagOf(back->XValueList()), kListTagSeriesX);
        EXPECT_EQ(TagOf(back->ZValueList()), 0x16B483Au);
        EXPECT_EQ(TagOf(back->ValueList()), kListTagSeriesY);
    }
}

TEST_F(StdDisplayerStoreTest, A2DDisplayerComesBackWithItsXListInEitherByteOrder) {
    THeldXY2D* d = Stored<THeldXY2D>({kListTagSeriesX, kListTagSeriesY});
    const uint32_t features = d->Features();
    EXPECT_EQ(features & 0x00706880u, 0x00706880u);
    EXPECT_EQ(features & 0x8000u, 0u);
    const std::vector<uint8_t> lo = Rewritten(d);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        Reopen(highFirst ? HiLo(lo) : lo, highFirst);
        auto* back = dynamic_cast<THeldXY2D*>(*cluster);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Features(), features);
        EXPECT_EQ(back->XValueList(), nullptr);
        ASSERT_NE(back->held, nullptr);
        back->held->AdoptStoredLists(); // as the chart does once it is read
        back->RegisterCGSeriesProperties(back->held, false);
        EXPECT_EQ(TagOf(back->XValueList()), kListTagSeriesX);
    }
}

// A list field that names another object (here the series) is never taken for a list: the
// read refuses it or the displayer drops it, and the series gives the lists again.
TEST_F(StdDisplayerStoreTest, AListFieldNamingAnotherObjectIsNeverTakenForAList) {
    THeldStd* d = Stored<THeldStd>({kListTagSeriesX, kListTagSeriesY, 0x16B483A});
    std::vector<uint8_t> lo = Rewritten(d);
    std::vector<uint8_t> seriesRef;
    cluster_byte_order::EditObjectsOfClass(lo, container->DocuClassList(), kHeldStdClassTag,
                                           [&](const TStoredField& f, uint8_t* p) {
                                               if (f.tag == kFieldHeldStdSeries)
                                                   seriesRef.assign(p, p + f.size);
                                           },
                                           {});
    ASSERT_FALSE(seriesRef.empty());
    int edited = 0;
    cluster_byte_order::EditObjectsOfClass(lo, container->DocuClassList(), kHeldStdClassTag,
                                           [&](const TStoredField& f, uint8_t* p) {
                                               if (f.tag != 0x16AC815 ||
                                                   size_t(f.size) != seriesRef.size())
                                                   return;
                                               std::memcpy(p, seriesRef.data(), seriesRef.size());
                                               ++edited;
                                           },
                                           {});
    ASSERT_EQ(edited, 1);
    Reopen(lo, false);
    THeldStd* back = nullptr;
    try {
        back = dynamic_cast<THeldStd*>(*cluster);
    } catch (CException* e) {
        e->Release(); // a clear reading error
        return;
    }
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->XValueList(), nullptr);
    back->held->AdoptStoredLists(); // as the chart does once it is read
    back->RegisterCGSeriesProperties(back->held, false);
    EXPECT_EQ(TagOf(back->XValueList()), kListTagSeriesX);
}

} // namespace

using Symbol3DTest = Category3DChartTest;

// The 3D forms of the open symbols in a 3D chart: the inside in the series' back colour, framed
// apart, then the outline in its fore colour; the filled forms only in the fore colour.
TEST_F(Symbol3DTest, OpenSymbolsShowTheirOutlineInTheForeColour) {
    const TDirectColor red(kColorRGB, 0xFFFF, 0x2000, 0x2000);
    const TDirectColor white(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF);
    const int16_t fore = NewFill(red);
    const int16_t back = NewFill(white);
    CGSeries* series = AddSeries({10});
    TRecordingDeviceFocus device;
    CGFocus focus(&device, contents, nullptr, kCGFocusModeNoView, kCGFocusFlagsDraw,
                  new CGView3DParam(nullptr));
    ASSERT_TRUE(focus.Is3D());
    const struct {
        int16_t kind;
        std::vector<int16_t> fills;        // of the shapes drawn, in order
        std::vector<TDirectColor> colours; // their inks
    } cases[] = {
        {kCgSymbolBox, {kFillPaintOutline, kFillClosedFrame}, {white, red}},
        {kCgSymbolDiamond, {kFillPaintOutline, kFillClosedFrame}, {white, red}},
        // A closed curve's hairline is drawn as an open outline of it.
        {kCgSymbolCircle, {kFillPaintOutline, kFillOpenFrame}, {white, red}},
        {kCgSymbolFilledCircle, {kFillPaint}, {red}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TGSymbolPB pb(&focus, series, 0);
        pb.kind = c.kind;
        pb.foreColour = fore;
        pb.backColour = back;
        pb.flags = static_cast<uint16_t>((pb.flags & ~kCgSymPlaneBits) | kCgSym3D | kCgSymPlaneXY);
        TGVector at{0, 10, 0};
        pb.position3D = &at;
        device.drawn.clear();
        gSymbol.DrawSymbol(&pb);
        if (pb.clipping) focus.UnSetClippingRegion();
        std::vector<int16_t> fills;
        std::vector<TDirectColor> colours;
        for (const TDrawnShape& shape : device.drawn) {
            fills.push_back(shape.fill);
            colours.push_back(shape.hasInk ? shape.color : TDirectColor());
        }
        EXPECT_EQ(fills, c.fills);
        ASSERT_EQ(colours.size(), c.colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_TRUE(colours[i] == c.colours[i]) << "shape " << i;
    }
}
