// The chart's views: a view made for a container and for the chart's own window, found and
// iterated by kind, its geometry thrown away and computed again; the layout record's
// rectangles as a view reads them and as they go back into the record; and a 3D bar chart drawn
// by the plot area into an offscreen world, its bars' faces in shades of their colour.
#include "chart_fixture.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "even_text_service.h"
#include "recording_device_focus.h"
#include "world_picture.h"

#include "components/kernel/container_views.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_view.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/line_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/open_graph_view.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "ui/views/layout/layouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace {

CGContainer* AsChartView(CObject* view) {
    return CObject::IsA(view, kCGContainerClassTag) ? static_cast<CGContainer*>(view) : nullptr;
}

// A chart of the XYZ kind with one series of values, drawn as 3D bars.
class ChartViewsTest : public ChartStylesTest {
protected:
    TEvenTextService measuring; // the axes' labels are measured as they are drawn
    void SetUp() override {
        ChartStylesTest::SetUp();
        // The document's default fill, which the chart's walls take: a light grey.
        wallFill = NewFill(TDirectColor(kColorRGB, 0xC000, 0xC000, 0xC000));
        styles->SetStandardStyle(kStdFill1, wallFill);
        type = InstallXYZType(contents);
    }
    CGSeries* BarSeries(std::initializer_list<std::optional<double>> values, int16_t fill) {
        CGSeries* series = AddSeries(values);
        TempRef<CGBarDisplayer> bars(new CGBarDisplayer(nullptr));
        series->SetDisplay(bars.Get(), true);
        series->CommonProperties().foreColor = fill; // the test holds the style's use
        series->CommonProperties().backColor = 0;
        series->CommonProperties().barWidth = 30;
        return series;
    }
    CGXYZ* type = nullptr;
    int16_t wallFill = 0;
};

// A view of a container and one of the chart's own window: each is a chart view of its
// place with its plot area, found by its kind, and gone from the chart's views when released.
TEST_F(ChartViewsTest, AViewIsMadeForItsPlaceFoundByItsKindAndForgottenWhenItGoes) {
    BarSeries({3, 5, 2}, 0);
    contents->InstallInContainer();
    const int32_t slot = contents->InstallInContainer();
    ASSERT_EQ(slot, 2);
    TRect frame = PointRect(0, 0, 300, 200);
    TempRef<CView> inContainer(contents->StdView(frame, slot, 0));
    CObject* made = nullptr;
    const TPoint size(IntToFixed(400), IntToFixed(300));
    ASSERT_EQ(contents->CreateViewMsg(nullptr, kViewKindOwnWindow, &size, &made), 0);
    TempRef<CObject> ownWindow;
    ownWindow.Attach(made);

    CGContainer* plain = AsChartView(inContainer.Get());
    CGContainer* open = AsChartView(made);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(plain->ContainerIndex(), slot);
    EXPECT_EQ(plain->Size(), TPoint(IntToFixed(300), IntToFixed(200)));
    EXPECT_EQ(open->Size(), size);
    ASSERT_NE(plain->GraphContainer(), nullptr) << "a new chart shows its graph";
    EXPECT_EQ(plain->GraphContainer()->ChartView(), plain);
    EXPECT_EQ(CGContainer::Of(plain->GraphContainer()), plain);
    TGStorePerView record;
    contents->GetStoreForView(slot, &record);
    EXPECT_EQ(record.kind, kStoreKindPlain);

    struct Case {
        uint32_t which;
        std::vector<CView*> views;
    };
    const Case cases[] = {{0, {plain, open}},
                          {kCgViewsPlainOnly, {plain}},
                          {kCgViewsOpenOnly, {open}},
                          {0x12345, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(contents->ViewsPassing(nullptr, c.which), c.views) << std::hex << c.which;
    EXPECT_TRUE(contents->DisplayFlags() & kDisplaySeveralViews);

    inContainer.Clear();
    EXPECT_EQ(contents->ViewsPassing(nullptr, 0), std::vector<CView*>{open});
    EXPECT_FALSE(contents->DisplayFlags() & kDisplaySeveralViews);
}

// The chart's own window shows an open chart view: found again as the chart's open view while
// it is on screen, it asks for the chart's size and a margin, and counts the printer pages the
// chart covers.
TEST_F(ChartViewsTest, TheOwnWindowsViewIsAnOpenChartViewThatCountsItsPages) {
    BarSeries({3, 5, 2}, 0);
    CObject* made = nullptr;
    ASSERT_EQ(contents->CreateViewMsg(nullptr, kViewKindOwnWindow, nullptr, &made), 0);
    TempRef<CObject> ownWindow;
    ownWindow.Attach(made);
    ASSERT_TRUE(CObject::IsA(made, kCGOpenGraphViewClassTag));
    auto* open = static_cast<CGOpenGraphView*>(made);
    EXPECT_TRUE(open->ContainerFlags() & kCGContainerOpenView);
    TempRef<CView> plain(contents->StdView(PointRect(0, 0, 100, 100), 0, 0));
    EXPECT_FALSE(CObject::IsA(plain.Get(), kCGOpenGraphViewClassTag));
    open->SetVisibleOnScreen(false);
    EXPECT_EQ(contents->GetOpenView(), nullptr) << "only a view on screen";
    open->SetVisibleOnScreen(true);
    EXPECT_EQ(contents->GetOpenView(), open);

    // Outside free placement the chart is 504 by 432 points.
    const TPoint size = contents->GetComponentSize();
    TLayoutPB free;
    open->DesiredSizeSelf(&free);
    EXPECT_EQ(free.desired, TPoint(size.x + kCgOpenViewMargin, size.y + kCgOpenViewMargin));
    TLayoutPB wide;
    wide.kindX = kLayoutPBFixed;
    wide.desired = TPoint(IntToFixed(50), 0);
    open->DesiredSizeSelf(&wide);
    EXPECT_EQ(wide.desired, TPoint(IntToFixed(50), size.y + kCgOpenViewMargin))
        << "a width the layout fixes stays";

    contents->SetPageSize(TPoint(IntToFixed(100), IntToFixed(200)));
    const struct {
        TPoint chart;
        int across, down;
    } cases[] = {
        {TPoint(IntToFixed(100), IntToFixed(200)), 1, 1},
        {TPoint(IntToFixed(100) + 1, IntToFixed(200)), 2, 1},
        {TPoint(IntToFixed(50), IntToFixed(450)), 1, 3},
        {TPoint(IntToFixed(350), IntToFixed(10)), 4, 1},
    };
    for (const auto& c : cases) {
        int across = 0, down = 0;
        Fixed overlap = -1;
        open->CalcPageCounts(&across, &down, &overlap, &c.chart);
        EXPECT_EQ(across, c.across) << c.chart.x;
        EXPECT_EQ(down, c.down) << c.chart.y;
        EXPECT_EQ(overlap, 0);
    }
    open->CalcPageCounts(nullptr, nullptr, nullptr);
}

// The view is laid out as it is made: its plot area fills the view inside the margins and the
// chart is computed for it; thrown away, the geometry is computed again the same.
TEST_F(ChartViewsTest, AViewIsLaidOutAtOnceAndItsGeometryComesBackAfterItIsThrownAway) {
    BarSeries({3, 5, 2}, 0);
    TRect frame = PointRect(0, 0, 300, 200);
    TempRef<CView> made(contents->StdView(frame, 0, 0));
    CGContainer* view = AsChartView(made.Get());
    ASSERT_NE(view, nullptr);
    TGViewCache* cache = view->ViewCache();
    EXPECT_TRUE(cache->IsValid());
    EXPECT_TRUE(cache->StateFlags() & kCacheDrew);
    // 4 pt of the view's margin and 4 pt of the plot's, then 0.4 pt.
    const TRect plot = cache->graphContainerRect;
    EXPECT_EQ(plot.left, IntToFixed(8) + 0x6666);
    EXPECT_EQ(plot.right, IntToFixed(292) - 0x6666);
    EXPECT_EQ(plot.bottom, IntToFixed(192) - 0x6666);
    const TRect fitted = cache->autoGraphRect;
    EXPECT_GE(fitted.left, plot.left);
    EXPECT_LE(fitted.right, plot.right);
    EXPECT_EQ(view->GraphContainer()->Location(), TPoint(fitted.left, fitted.top));

    cache->autoGraphRect = TRect();
    contents->InvalidateCache(false, true);
    EXPECT_TRUE(cache->IsValid());
    EXPECT_EQ(cache->autoGraphRect, fitted);
}

// A flat chart laid out in a view whose plot area does not start at the view's corner (inset by
// the margins, as in a frame on a page): the layout measures the axes' labels in the graph's own
// coordinates against the plot area seen from there. So the labels below the plot get the room
// they need inside the plot area, and the plot is not pushed down by room it never needed above.
TEST_F(ChartViewsTest, AFlatChartsAxisLabelsStayInsideItsPlotAreaWithNoBandAboveThePlot) {
    contents->Do2D();
    BarSeries({3, 5, 2}, 0);
    TempRef<CView> made(contents->StdView(PointRect(0, 0, 300, 200), 0, 0));
    CGContainer* view = AsChartView(made.Get());
    ASSERT_NE(view, nullptr);
    TGViewCache* cache = view->ViewCache();
    ASSERT_TRUE(cache->IsValid());
    const TRect area = cache->graphContainerRect;
    ASSERT_GT(area.top, 0) << "the plot area is inset in the view";
    const TRect plot = cache->autoGraphRect;
    // What the axes draw, measured in the graph's coordinates and seen from the view.
    CGFocus focus(nullptr, contents, view->GraphContainer(), kCGFocusModeChart, kCGFocusFlagsHilite,
                  nullptr);
    type->ValidateCache(&focus);
    focus.SetTryState(true);
    type->DisplayTicks(&focus, 0);
    ASSERT_TRUE(focus.HasExtent());
    const TRect drawn = focus.Extent();
    focus.SetTryState(false);
    // The labels' distance from their axis grows a little as the plot shrinks, which the last
    // measuring pass does not follow; the fault this guards against cut off 20 pt.
    constexpr Fixed kSlack = IntToFixed(3);
    EXPECT_GE(int64_t{drawn.top} + plot.top, int64_t{area.top} - kSlack);
    EXPECT_LE(int64_t{drawn.bottom} + plot.top, int64_t{area.bottom} + kSlack)
        << "the labels below the plot are inside the plot area";
    EXPECT_GE(int64_t{drawn.left} + plot.left, int64_t{area.left} - kSlack);
    // Above the plot only half of the top label stands out; below it a whole row of labels.
    const Fixed above = plot.top - area.top, below = area.bottom - plot.bottom;
    EXPECT_LT(above, below);
    EXPECT_LT(above, IntToFixed(12)) << "no band above the plot";
}

// A new chart in a frame of a page: no type, no series, and a layout record that holds the
// chart's default rectangle. Its plot area is fitted into the frame at once and follows the
// frame when it is resized; the drawing that holds the frame clips the chart to it.
TEST_F(ChartTest, AnEmptyChartInAFrameKeepsItsPlotAreaInsideTheFrameAndFollowsItsSize) {
    ASSERT_EQ(contents->GetType(), nullptr);
    const int32_t slot = contents->InstallInContainer();
    TGStorePerView record;
    contents->GetStoreForView(slot, &record);
    ASSERT_LT(record.graph.left, 0) << "the record starts at the chart's default rectangle";
    TempRef<CView> made(contents->StdView(PointRect(0, 0, 300, 200), slot, 0));
    CGContainer* view = AsChartView(made.Get());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->MivoViewFlags() & kFrameClipsItself)
        << "the frame's drawing clips the chart";
    CGGraphContainer* graph = view->GraphContainer();
    ASSERT_NE(graph, nullptr);
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{300, 200}, Case{420, 260}, Case{120, 90}}) {
        view->Resize(0, 0, IntToFixed(c.width), IntToFixed(c.height), 0);
        view->Layout()->LayoutSelf(view, nullptr);
        const TPoint at = graph->Location(), size = graph->Size();
        // The view's 4 pt margin, the plot's 4 pt and 0.4 pt.
        const Fixed inset = IntToFixed(8) + 0x6666;
        EXPECT_EQ(at, TPoint(inset, inset)) << c.width << " x " << c.height;
        EXPECT_EQ(size, TPoint(IntToFixed(c.width) - 2 * inset, IntToFixed(c.height) - 2 * inset))
            << c.width << " x " << c.height;
    }
}

// A record's rectangles as a view reads them: the record's own, or the contents' in free
// placement; written by a view they come back from the record of the container, and beyond
// the installed containers they are the contents' own.
TEST_F(ChartViewsTest, TheLayoutRecordsRectanglesComeBackAsTheyWereWritten) {
    const int32_t slot = contents->InstallInContainer();
    TGStorePerView record;
    contents->GetStoreForView(slot, &record);
    record.SetGraphRect(contents, PointRect(1, 2, 3, 4));
    record.SetTitleRect(contents, PointRect(5, 6, 7, 8));
    record.SetLegendRect(contents, PointRect(9, 10, 11, 12));
    contents->ReplaceStoreForView(slot, record);
    contents->SetGraphRect(PointRect(-1, -1, 1, 1));

    TGStorePerView back;
    contents->GetStoreForView(slot, &back);
    EXPECT_EQ(back.GraphRect(contents), PointRect(1, 2, 3, 4));
    EXPECT_EQ(back.TitleRect(contents), PointRect(5, 6, 7, 8));
    EXPECT_EQ(back.LegendRect(nullptr), PointRect(9, 10, 11, 12));
    contents->SetDisplayFlags(contents->DisplayFlags() | kDisplayFreePlacement);
    EXPECT_EQ(back.GraphRect(contents), PointRect(-1, -1, 1, 1)) << "the contents' own";
    EXPECT_EQ(back.GraphRect(nullptr), PointRect(1, 2, 3, 4));

    TGStorePerView beyond;
    contents->GetStoreForView(slot + 1, &beyond);
    EXPECT_EQ(beyond.kind, kStoreKindPlain);
    EXPECT_EQ(beyond.graph, PointRect(-1, -1, 1, 1));
    EXPECT_EQ(beyond.title, contents->TitleRect());
}

// Three series of bars drawn by the plot area of a 400 x 300 view into a world of that size:
// each series' bars show three shades of its colour (front, top and side face as the light
// falls on them).
TEST_F(ChartViewsTest, ThePlotAreaDrawsA3DBarChartWithShadedFaces) {
    const TDirectColor colours[] = {TDirectColor(kColorRGB, 0x2000, 0x4000, 0xFFFF),
                                    TDirectColor(kColorRGB, 0xFFFF, 0x4000, 0x2000),
                                    TDirectColor(kColorRGB, 0x2000, 0xC000, 0x2000)};
    std::vector<int16_t> fills;
    for (const TDirectColor& c : colours)
        fills.push_back(NewFill(c));
    BarSeries({30, 55, 20, 90}, fills[0]);
    BarSeries({45, 25, 70, 40}, fills[1]);
    BarSeries({60, 35, 50, 80}, fills[2]);
    contents->ViewParams()->SetRotate(-20, 30, 0); // from above and from the right
    TRect frame = PointRect(0, 0, 400, 300);
    TempRef<CView> made(contents->StdView(frame, 0, 0));
    CGContainer* view = AsChartView(made.Get());
    ASSERT_NE(view, nullptr);
    CGGraphContainer* graph = view->GraphContainer();
    ASSERT_NE(graph, nullptr);

    auto* world = new Sorvex::Win::XGDIPlusOffscreenWorld(
        400, 300, Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
    world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
    IFocus* device = world->AcquireFocus(nullptr);
    EXPECT_TRUE(graph->DoDraw(device));
    device->Release();
    const auto found = PictureColours(world, 40);
    world->Release();

    // A shade of a colour keeps its hue: its channels stand in the colour's order.
    for (size_t k = 0; k < 3; ++k) {
        TRGBColor rgb{};
        TDirectColor(colours[k]).ConvertToRGB(&rgb);
        const int want[3] = {rgb.red >> 8, rgb.green >> 8, rgb.blue >> 8};
        const int top = int(std::max_element(want, want + 3) - want);
        std::set<std::array<int, 3>> shades;
        for (const auto& [c, n] : found) {
            const int high = int(std::max_element(c.begin(), c.end()) - c.begin());
            const int low = std::min({c[0], c[1], c[2]});
            if (high == top && c[top] - low > 60) shades.insert(c);
        }
        EXPECT_GE(shades.size(), 3u) << "series " << k + 1 << ": front, top and side";
    }
}

// The walls a 3D chart shows, turned every way: those whose inside faces the viewer, that is
// the walls behind the data (without the top, which the type's wall option leaves out; seen
// straight from the front, of the left and the right wall the left one), each drawn as a
// filled face at its four corners. A rotation about x by a positive angle turns the top away:
// the chart is then seen from below.
TEST_F(ChartViewsTest, A3DChartShowsTheWallsBehindItsDataAtEveryRotation) {
    BarSeries({1, 2, 3, 4}, 0); // bars without a fill: every filled face is a wall
    // The corners of each wall by wall number (back, bottom, left, right, top, front).
    const uint8_t corners[6][4] = {{64, 16, 32, 128}, {4, 64, 128, 8}, {4, 1, 16, 64},
                                   {128, 32, 2, 8},   {2, 32, 16, 1},  {8, 2, 1, 4}};
    const uint8_t sides[6] = {kCgSideBack,  kCgSideBottom, kCgSideLeft,
                              kCgSideRight, kCgSideTop,    kCgSideFront};
    const uint8_t back = kCgSideBack, left = kCgSideLeft, right = kCgSideRight,
                  bottom = kCgSideBottom;
    const struct {
        double x, y;
        uint8_t walls;
    } cases[] = {
        {0, 0, uint8_t(back | left | bottom)},      {15, 25, uint8_t(back | left)},
        {-15, 25, uint8_t(back | left | bottom)},   {15, -25, uint8_t(back | right)},
        {-15, -25, uint8_t(back | right | bottom)}, {-30, 30, uint8_t(back | left | bottom)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.x << ", " << c.y);
        contents->ViewParams()->SetRotate(c.x, c.y, 0);
        TempRef<CView> made(contents->StdView(PointRect(0, 0, 400, 300), 0, 0));
        CGContainer* view = AsChartView(made.Get());
        ASSERT_NE(view, nullptr);
        CGGraphContainer* graph = view->GraphContainer();
        ASSERT_NE(graph, nullptr);
        TRecordingDeviceFocus device;
        EXPECT_TRUE(graph->DoDraw(&device));
        EXPECT_EQ(type->ShownWalls(), c.walls);
        // Where each wall's corners lie on the device, as the chart draws them.
        CGFocus geometry(nullptr, contents, graph, kCGFocusModeChart, 15, nullptr);
        uint8_t drawn = 0;
        for (int w = 0; w < 6; ++w) {
            std::vector<TPoint> at;
            for (uint8_t corner : corners[w]) {
                TGVector p = geometry.ViewCache()->box.Get(corner);
                TPoint q;
                geometry.TransAllDot(&q, &p);
                at.push_back(q);
            }
            auto near = [&](const TPoint& p) {
                return std::any_of(at.begin(), at.end(), [&](const TPoint& q) {
                    return std::abs(p.x - q.x) <= 2 && std::abs(p.y - q.y) <= 2;
                });
            };
            for (const TDrawnShape& shape : device.drawn)
                if (shape.kind == kShapePolygons && shape.fill != kFillOpenFrame &&
                    shape.fill != kFillClosedFrame && shape.points.size() >= 4 &&
                    std::all_of(shape.points.begin(), shape.points.end(), near))
                    drawn |= sides[w];
        }
        EXPECT_EQ(drawn, c.walls) << "the walls drawn filled";
    }
}

} // namespace

namespace {

// An XYZ chart laid out in a focus over the recording device, with one series of values.
class DropLinesTest : public ChartStylesTest {
protected:
    TEvenTextService measuring; // the axes' labels are measured as they are laid out
    void SetUp() override {
        ChartStylesTest::SetUp();
        line = NewFill(TDirectColor(kColorRGB, 0, 0, 0));
        styles->SetStandardStyle(kStdLine1, line);
        type = InstallXYZType(contents);
        series = AddSeries({3, 5, 2});
        TempRef<CGLineDisplayer> lines(new CGLineDisplayer(nullptr, contents));
        lines->SetFeatures(lines->Features() | kDispSymbols);
        series->SetDisplay(lines.Get(), false);
        series->CommonProperties().foreColor = line;
        series->CommonProperties().symbolIndex = kCgSymbolBox;
    }
    void LayOut(bool flat) {
        flat ? contents->Do2D() : contents->Do3D();
        auto* params = new CGView3DParam(nullptr);
        params->SetRotate(-20, 30, 0); // from above and from the right
        focus = std::make_unique<CGFocus>(&device, contents, nullptr, kCGFocusModeNoView,
                                          kCGFocusFlagsDraw, params);
        try {
            type->ValidateCache(focus.get());
        } catch (CException* e) {
            ADD_FAILURE() << "thrown";
            e->Release();
        }
        device.drawn.clear();
    }
    void TearDown() override {
        focus.reset();
        ChartStylesTest::TearDown();
    }
    TPoint At(TGVector v) {
        TPoint p;
        focus->TransAllDot(&p, &v);
        return p;
    }
    std::vector<TDrawnShape> Drawn(int16_t kind) const {
        std::vector<TDrawnShape> out;
        for (const TDrawnShape& s : device.drawn)
            if (s.kind == kind) out.push_back(s);
        return out;
    }
    CGXYZ* type = nullptr;
    CGSeries* series = nullptr;
    int16_t line = 0;
    TRecordingDeviceFocus device;
    std::unique_ptr<CGFocus> focus;
};

} // namespace

// The values of a flat chart drop to the axis lines (X and Y), those of a 3D chart seen from
// above and from the right to the floor, the left wall and the back wall that it shows; each
// drop is a line from the value, a dot or the series' symbol at the foot, as the drop word asks.
TEST_F(DropLinesTest, ValuesDropToTheAxisLinesFlatAndToTheShownWallsIn3D) {
    using DropFn = void (CGXYZ::*)(CGFocus*, const TGVector&, uint32_t, CGDisplayer*);
    const TGVector p{-40, 50, 20};
    const struct {
        bool flat;
        DropFn drop;
        const char* name;
        std::optional<TGVector> foot; // none: no drop in that direction
    } cases[] = {
        {true, &CGXYZ::Drop2X, "flat X", TGVector{-40, -100, 20}},
        {true, &CGXYZ::Drop2Y, "flat Y", TGVector{-100, 50, 20}},
        {true, &CGXYZ::Drop2Z, "flat Z", std::nullopt},
        {false, &CGXYZ::Drop2X, "3D X", TGVector{-40, -100, 20}},
        {false, &CGXYZ::Drop2Y, "3D Y", TGVector{-100, 50, 20}},
        {false, &CGXYZ::Drop2Z, "3D Z", TGVector{-40, 50, -100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayOut(c.flat);
        EXPECT_EQ(type->MainDropMask(),
                  c.flat ? kCgDropXAxis | kCgDropYAxis : kCgDropBottom | kCgDropLeft | kCgDropBack);
        CGDisplayer* d = series->CurrentDisplayer();
        ASSERT_NE(d, nullptr);
        (type->*c.drop)(focus.get(), p, kDropHowLine, d);
        const auto lines = Drawn(kShapeLine);
        if (!c.foot) {
            EXPECT_TRUE(device.drawn.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].points.size(), 2u);
        EXPECT_EQ(lines[0].points[0], At(p));
        EXPECT_EQ(lines[0].points[1], At(*c.foot));
        // A dot, then the series' symbol, at the foot.
        device.drawn.clear();
        (type->*c.drop)(focus.get(), p, kDropHowDot, d);
        const auto dots = Drawn(kShapePoint);
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].points.front(), At(*c.foot));
        device.drawn.clear();
        (type->*c.drop)(focus.get(), p, kDropHowSymbol, d);
        EXPECT_FALSE(device.drawn.empty()) << "the symbol";
        if (c.flat) {
            const auto symbols = Drawn(kShapePicture);
            ASSERT_EQ(symbols.size(), 1u);
            EXPECT_EQ(symbols[0].points.front(), At(*c.foot));
        }
        EXPECT_EQ(focus->Flags() & kCGFocusClipping, 0) << "the symbol's clipping ends with it";
        // Measuring draws no symbol.
        device.drawn.clear();
        focus->SetTryState(true);
        (type->*c.drop)(focus.get(), p, kDropHowSymbol, d);
        focus->SetTryState(false);
        EXPECT_TRUE(device.drawn.empty());
    }
}
