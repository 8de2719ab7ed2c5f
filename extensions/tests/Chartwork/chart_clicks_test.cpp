// Clicks in a chart's plot area as the program makes them: a chart view of three series of 3D
// bars in a window; a click where a series' bar shows selects that series, Shift adds to the
// selection, a click on empty plot area selects the whole chart, and a later single click on a
// value of the selected series selects the value once the double-click time has passed.
#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "extensions/Chartwork/displayers/area_displayer.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/cone_displayer.h"
#include "extensions/Chartwork/displayers/pie_displayer.h"
#include "extensions/Chartwork/displayers/polar_displayer.h"
#include "extensions/Chartwork/displayers/ternary_displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/types/polar_type.h"
#include "extensions/Chartwork/types/ternary_type.h"
#include "extensions/Chartwork/types/xyz_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/tests/Chartwork/even_text_service.h"
#include "extensions/tests/Chartwork/hilite_squares.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/modification_tables/modification_table.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/tests/mouse/tracking_window.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/window_target_hold.h"
#include "runtime/application/actors/context_target.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kShift = 0x02;
constexpr uint8_t kCtrl = 0x10;

// A timer service whose one-shot timers fire when the test says so.
class XManualTimer final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimer>> {
public:
    explicit XManualTimer(Sorvex::ITimerFunction* f) : function(f) { function->AddRef(); }
    ~XManualTimer() override {
        if (function) function->Release();
    }
    bool IsOneShot() override { return true; }
    void SetInterval(double) override {}
    void SetTolerance(double) override {}
    void SetFireTime(double) override {}
    void Invalidate() override { invalidated = true; }
    void Fire() {
        if (!invalidated && function) function->Fire(this);
    }
    Sorvex::ITimerFunction* function;
    bool invalidated = false;
};

class XManualTimers final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimerService>> {
public:
    Sorvex::ITimer* CreateTimer(double, double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    Sorvex::ITimer* CreateOneShotTimer(double delay, Sorvex::ITimerFunction* f,
                                       const TGUID&) override {
        delays.push_back(delay);
        last = TempRef<XManualTimer>(new XManualTimer(f));
        last->AddRef();
        return last.Get();
    }
    Sorvex::ITimer* CreateTimerAt(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    std::vector<double> delays;
    TempRef<XManualTimer> last;
};

// A window that hands its views the interactive focus of its host window, as the desktop's
// windows do.
class TFocusWindow : public CWindow {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISorvexViewFocus) {
            provider.AddRef();
            return &provider;
        }
        return CWindow::AcquireInterface(iid);
    }
    // The context target a test gives the window (a page's window has one), else the window's.
    CContextTarget* TargetObject(uint16_t* flags) override {
        return target ? target : CWindow::TargetObject(flags);
    }
    CContextTarget* target = nullptr;

private:
    class XProvider final : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexViewFocus>> {
    public:
        explicit XProvider(TFocusWindow* w) : window(w) { AddRef(); }
        bool IsFocusRoot() override { return true; }
        IFocus* CreateFocus(uint16_t) override {
            return new Sorvex::Win::XGDIPlusInteractiveFocus(window, window->WinWindow(), nullptr,
                                                             nullptr);
        }
        void ResetFocus(IFocus* focus, uint16_t) override {
            static_cast<Sorvex::Win::XGDIPlusInteractiveFocus*>(focus)->ResetState();
        }
        void SetInvalidated(bool) override {}
        bool Invalidated() override { return false; }
        void SubViewNeedsUISupport(CView*) override {}
        bool MoveForScrolling(CView*, int32_t, int32_t) override { return false; }

    private:
        TFocusWindow* window;
    };
    XProvider provider{this};
};

// The program's click tables for charts: a plain click selects the part alone, Shift or Ctrl
// adds a part not selected and takes a selected one out; Shift inside a selected object takes
// the object out.
void ChartClickTables(CApplication* app) {
    struct Record {
        uint16_t required, excluded;
        uint32_t value;
    };
    const std::pair<uint32_t, std::vector<Record>> tables[] = {
        {kCgClickOnUnselected, {{0, kShift | kCtrl, kCgEntryClear}}},
        {kCgClickOnSelected,
         {{0, kShift | kCtrl, kCgEntryClear},
          {kShift, 0, kCgEntryRemove},
          {kCtrl, 0, kCgEntryRemove}}},
        {kCgClickInsideSelected,
         {{0, kShift | kCtrl, kCgEntryClear}, {kShift, 0, kCgEntryRemoveOuter}}},
    };
    for (const auto& [key, records] : tables) {
        std::vector<uint8_t> bytes(kModificationHeaderSize +
                                   records.size() * kModificationRecordSize);
        const auto count = static_cast<uint16_t>(records.size());
        std::memcpy(bytes.data(), &key, 4);
        std::memcpy(bytes.data() + 4, &count, 2);
        for (size_t k = 0; k < records.size(); ++k) {
            uint8_t* at = bytes.data() + kModificationHeaderSize + k * kModificationRecordSize;
            std::memcpy(at, &records[k].required, 2);
            std::memcpy(at + 2, &records[k].excluded, 2);
            std::memcpy(at + 6, &records[k].value, 4);
        }
        ASSERT_TRUE(app->Modifications()->AddResource(bytes.data(), bytes.size()));
    }
}

// A pixel deep inside each colour's part of the picture (every pixel within 4 of it of the
// same hue), by Pillow; (-1, -1) for a colour that shows nowhere.
std::vector<TPoint> InsidePixels(Sorvex::Win::XGDIPlusOffscreenWorld* world,
                                 const std::vector<std::array<int, 3>>& hues) {
    std::vector<TPoint> found;
    TestChild::TTempFolder folder;
    const std::string path = WriteCheckedPicture(world, folder.path);
    if (path.empty()) return found;
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "w, h = im.size\npx = im.load()\n"
        "def hue(c):\n  top = max(range(3), key=lambda i: c[i])\n"
        "  return top if c[top] - min(c) > 60 else -1\n"
        "for want in map(int, sys.argv[2:]):\n  inside = []\n"
        "  for y in range(4, h - 4, 2):\n    for x in range(4, w - 4, 2):\n"
        "      if hue(px[x, y]) != want: continue\n"
        "      if all(hue(px[x + i, y + j]) == want for i in range(-4, 5) for j in range(-4, 5)):\n"
        "        inside.append((x, y))\n"
        "  print('%d %d' % (inside[len(inside) // 2] if inside else (-1, -1)))\n";
    std::vector<std::string> wanted;
    for (const auto& c : hues)
        wanted.push_back(std::to_string(int(std::max_element(c.begin(), c.end()) - c.begin())));
    std::istringstream in(RunPillow(script, path, wanted));
    int x = 0, y = 0;
    while (in >> x >> y)
        found.emplace_back(IntToFixed(x), IntToFixed(y));
    return found;
}

class ChartClicksTest : public ChartStylesTest {
protected:
    TEvenTextService measuring; // the axes' labels are measured as they are drawn
    void SetUp() override {
        ChartStylesTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        ChartClickTables(app);
        registry = TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        timers = TempRef<XManualTimers>(new XManualTimers);
        registry->RegisterService(kTimerServiceId, timers.Get());
        type = InstallXYZType(contents);
        const TDirectColor colours[] = {TDirectColor(kColorRGB, 0x2000, 0x4000, 0xFFFF),
                                        TDirectColor(kColorRGB, 0xFFFF, 0x4000, 0x2000),
                                        TDirectColor(kColorRGB, 0x2000, 0xC000, 0x2000)};
        const std::initializer_list<std::optional<double>> values[] = {
            {30, 55, 20, 90}, {45, 25, 70, 40}, {60, 35, 50, 80}};
        for (int k = 0; k < 3; ++k) {
            TRGBColor rgb{};
            TDirectColor(colours[k]).ConvertToRGB(&rgb);
            hues.push_back({rgb.red >> 8, rgb.green >> 8, rgb.blue >> 8});
            CGSeries* s = AddSeries(values[k]);
            TempRef<CGBarDisplayer> bars(new CGBarDisplayer(nullptr));
            s->SetDisplay(bars.Get(), true);
            s->CommonProperties().foreColor = NewFill(colours[k]);
            s->CommonProperties().backColor = 0;
            s->CommonProperties().barWidth = 30;
            series.push_back(s);
        }
        contents->ViewParams()->SetRotate(20, 30, 0);
        window =
            std::make_unique<TTrackingWindow>(u"VorlanoChartClicks", 400, 300, new TFocusWindow);
        MakeView();
    }
    // The chart view of the chart in the window (a view made before goes first).
    void MakeView(int32_t width = 400, int32_t height = 300) {
        if (view) {
            graph->DropPendingClick();
            window->window->RemoveSubView(view, 0);
        }
        const TRect frame(0, 0, IntToFixed(width), IntToFixed(height));
        made = TempRef<CView>(contents->StdView(frame, 0, 0));
        view = CObject::IsA(made.Get(), kCGContainerClassTag)
                   ? static_cast<CGContainer*>(made.Get())
                   : nullptr;
        ASSERT_NE(view, nullptr);
        window->window->AddSubView(view, nullptr, 0);
        graph = view->GraphContainer();
        ASSERT_NE(graph, nullptr);
        selection = contents->GetSelection(1, nullptr);
    }
    void TearDown() override {
        if (graph) graph->DropPendingClick();
        window.reset();
        made = TempRef<CView>();
        registry->UnregisterService(kTimerServiceId, timers.Get());
        app->MsgDispatcher()->FlushQueue();
        loom->KillThreads();
        app->Release();
        loom->Release();
        ChartStylesTest::TearDown();
    }

    // What `draw` draws into a white world of the plot area's size, as `read` reads it.
    template <class Read>
    auto InPlotWorld(const std::function<void(IFocus*)>& draw, const Read& read) {
        const TPoint size = graph->Size();
        auto* world =
            new Sorvex::Win::XGDIPlusOffscreenWorld(int32_t(size.x >> 16), int32_t(size.y >> 16),
                                                    Sorvex::Win::kOffscreenFormatARGB, nullptr, 1);
        world->Clear(TDirectColor(kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF), 65535.0f);
        IFocus* device = world->AcquireFocus(nullptr);
        draw(device);
        device->Release();
        auto answer = read(world);
        world->Release();
        return answer;
    }

    // Where each series' bars show in the plot area, in its own coordinates.
    std::vector<TPoint> BarPoints() {
        return InPlotWorld([this](IFocus* device) { EXPECT_TRUE(graph->DoDraw(device)); },
                           [this](Sorvex::Win::XGDIPlusOffscreenWorld* world) {
                               return InsidePixels(world, hues);
                           });
    }

    void Click(const TPoint& at, uint8_t modifiers = 0, uint8_t clicks = 1) {
        graph->HandleMouseDown(1, at, modifiers, clicks, 0, 0, nullptr, nullptr);
    }

    // What is selected: the series (by number from 1; 0 the whole chart) and the value index.
    std::vector<std::pair<int, int>> Selected() {
        std::vector<std::pair<int, int>> out;
        for (const TToken& t : selection->Tokens()) {
            int n = 0;
            for (size_t k = 0; k < series.size(); ++k)
                if (t.Object() == series[k]) n = int(k + 1);
            if (!n && t.Object() != contents->SelObject()) n = -1;
            TGSel sel;
            out.emplace_back(n, TGSel::From(t.PartCode(), &sel) ? sel.index : 0);
        }
        return out;
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XManualTimers> timers;
    CGXYZ* type = nullptr;
    std::vector<std::array<int, 3>> hues;
    std::vector<CGSeries*> series;
    std::unique_ptr<TTrackingWindow> window;
    TempRef<CView> made;
    CGContainer* view = nullptr;
    CGGraphContainer* graph = nullptr;
    CGSelection* selection = nullptr;
};

using Picks = std::vector<std::pair<int, int>>;

// A click on a bar selects its series alone; Shift adds the next one, Shift on a selected one
// takes it out again; a click on empty plot area, or on the chart view beside it, selects the
// whole chart.
TEST_F(ChartClicksTest, AClickOnABarSelectsItsSeriesAndShiftExtends) {
    TempRef<IFocus> focus;
    focus.Attach(graph->Focus(0));
    ASSERT_NE(focus.Get(), nullptr) << "the plot area has a focus in its window";
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    for (const TPoint& p : at)
        ASSERT_GE(p.x, 0) << "every series' bars show";
    struct Step {
        const char* what;
        int bar; // the series whose bar is clicked; 0 the empty corner
        uint8_t modifiers;
        Picks selected;
    } steps[] = {
        {"a bar of series 2", 2, 0, {{2, 0}}},
        {"Shift adds series 1", 1, kShift, {{2, 0}, {1, 0}}},
        {"Shift on a selected series takes it out", 2, kShift, {{1, 0}}},
        {"a plain click on series 3 selects it alone", 3, 0, {{3, 0}}},
        {"empty plot area: the whole chart", 0, 0, {{0, 0}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const TPoint where = s.bar ? at[size_t(s.bar - 1)] : TPoint(IntToFixed(6), IntToFixed(6));
        Click(where, s.modifiers);
        EXPECT_EQ(Selected(), s.selected);
    }
    // A click on the chart view beside its sections: the whole chart, alone.
    Click(at[0]);
    view->HandleMouseDown(1, TPoint(IntToFixed(1), IntToFixed(1)), 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Selected(), (Picks{{0, 0}}));
}

// A click into the chart, in a window that is not the chart's own (a page's frame), makes the
// chart's selection the window's current one: the Edit and File commands then go to what is
// selected in the chart, not to the page's selection, which a plain click into a frame leaves.
TEST_F(ChartClicksTest, AClickMakesTheChartsSelectionTheWindows) {
    TempRef<CContextTarget> pageTarget(new CContextTarget);
    auto* host = static_cast<TFocusWindow*>(window->window);
    host->target = pageTarget.Get();
    TWindowTargetHold target(graph);
    ASSERT_TRUE(target.Open());
    TempRef<CSelection> page(new CSelection);
    ASSERT_TRUE(target.Set(page.Get(), 0));
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    Click(at[1]);
    EXPECT_EQ(Selected(), (Picks{{2, 0}}));
    EXPECT_EQ(target->TopSelection(), static_cast<CSelection*>(selection));
    target->MakeEmpty();
    host->target = nullptr;
}

// A single click on a value of the selected series waits for the double-click time, then
// selects that value; another single click in that time drops the waiting click and takes the
// value at once.
TEST_F(ChartClicksTest, ASecondClickOnASelectedSeriesSelectsTheValueAfterTheDoubleClickTime) {
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    Click(at[0]);
    ASSERT_EQ(Selected(), (Picks{{1, 0}}));
    Click(at[0]);
    ASSERT_NE(graph->PendingClick(), nullptr) << "the click waits";
    ASSERT_EQ(timers->delays.size(), 1u);
    EXPECT_GT(timers->delays[0], 0.0);
    EXPECT_EQ(Selected(), (Picks{{1, 0}})) << "nothing changes before the time passes";
    timers->last->Fire();
    EXPECT_EQ(graph->PendingClick(), nullptr);
    const Picks now = Selected();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].first, 1);
    EXPECT_GT(now[0].second, 0) << "a value of series 1";

    Click(at[1]);
    Click(at[1]);
    ASSERT_NE(graph->PendingClick(), nullptr);
    TempRef<XManualTimer> waiting = timers->last;
    Click(at[1]);
    EXPECT_EQ(graph->PendingClick(), nullptr) << "another click in the time drops it";
    EXPECT_TRUE(waiting->invalidated);
    const Picks value = Selected();
    ASSERT_EQ(value.size(), 1u) << "and takes the value at once";
    EXPECT_EQ(value[0].first, 2);
    EXPECT_GT(value[0].second, 0);
}

// The plot area's highlight layer marks the series a click selected with black squares, and
// nothing while nothing is selected.
TEST_F(ChartClicksTest, TheHighlightLayerMarksTheSelectedSeries) {
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    auto squares = [this]() {
        return InPlotWorld([this](IFocus* device) { graph->DrawHiliteLayer(device); },
                           &BlackPatches);
    };
    EXPECT_TRUE(squares().empty()) << "nothing selected";
    Click(at[1]);
    ASSERT_EQ(Selected(), (Picks{{2, 0}}));
    const std::vector<std::array<int, 4>> boxes = squares();
    EXPECT_EQ(boxes.size(), 4u) << "one square for each of the four values";
    for (const auto& box : boxes) {
        EXPECT_NEAR(box[2] - box[0] + 1, 6, 1);
        EXPECT_NEAR(box[3] - box[1] + 1, 6, 1);
    }
}

// The chart turned into a flat chart over categories: the three series' bars side by side in
// each category's field.
class CategoryClicksTest : public ChartClicksTest {
protected:
    void SetUp() override {
        ChartClicksTest::SetUp();
        contents->Do2D();
        auto* category = new CGCategory(contents);
        contents->SetType(category);
        category->Release();
        category->Init();
        category->RegisterCGTypeProperties(false);
        type = category;
        MakeView();
    }
    // The device point in the middle of value i of a series' bar, as the chart drew it.
    TPoint BarMiddle(CGSeries* s, int32_t i) {
        CGFocus geometry(nullptr, contents, graph, kCGFocusModeChart, 15, nullptr);
        TGStdDisplayerCache record;
        EXPECT_TRUE(s->Displayer()->GetCacheAt(&geometry, i, &record));
        TGVector middle{(record.base.x + record.top.x) / 2, (record.base.y + record.top.y) / 2,
                        record.base.z};
        TPoint at;
        geometry.TransAllDot(&at, &middle);
        return at;
    }
};

// A click on a bar of a chart over categories selects that bar's series, and a second click
// (after the double-click time) the bar's value: the slices of a field are told apart.
TEST_F(CategoryClicksTest, AClickOnABarFindsItsSeriesAndThenItsValue) {
    ASSERT_NE(dynamic_cast<CGCategory*>(contents->GetType()), nullptr);
    EXPECT_EQ(BarPoints().size(), 3u);
    const struct { int series, value; } cases[] = {{1, 2}, {2, 2}, {3, 2}, {2, 4}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << ", value " << c.value);
        const TPoint at = BarMiddle(series[size_t(c.series - 1)], c.value);
        Click(TPoint(IntToFixed(2), IntToFixed(2)));
        Click(at);
        EXPECT_EQ(Selected(), (Picks{{c.series, 0}}));
        Click(at);
        ASSERT_NE(timers->last.Get(), nullptr);
        timers->last->Fire();
        EXPECT_EQ(Selected(), (Picks{{c.series, c.value}}));
    }
}

// The same chart with its series drawn by other displayers of category charts: the values the
// clicks aim at lie in the middle of each value's figure.
class FigureClicksTest : public CategoryClicksTest {
protected:
    template <class T>
    void Draw() {
        for (CGSeries* s : series) {
            TempRef<T> d(new T(nullptr, contents));
            s->SetDisplay(d.Get(), true);
        }
        MakeView();
    }
    // A click on each series' figure selects that series; a second click, after the
    // double-click time, the value under it when the figure's values are its own (bars, cones),
    // else the series again (an area is one figure).
    void ClickEachFigure(bool values) {
        const std::vector<TPoint> at = BarPoints();
        ASSERT_EQ(at.size(), series.size());
        for (size_t k = 0; k < at.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_GE(at[k].x, 0) << "every series shows";
            Click(TPoint(IntToFixed(2), IntToFixed(2)));
            graph->DropPendingClick();
            Click(at[k]);
            EXPECT_EQ(Selected(), (Picks{{int(k + 1), 0}}));
            timers->last.Clear();
            Click(at[k]);
            // The click on a value waits out the double-click time; one on an area has none.
            ASSERT_EQ(timers->last.Get() != nullptr, values);
            if (values) timers->last->Fire();
            const std::vector<std::pair<int, int>> now = Selected();
            ASSERT_EQ(now.size(), 1u);
            EXPECT_EQ(now[0].first, int(k + 1));
            if (values) {
                EXPECT_GE(now[0].second, 1);
            } else {
                EXPECT_EQ(now[0].second, 0);
            }
        }
    }
};

TEST_F(FigureClicksTest, AClickOnAnAreaSelectsItsSeriesAsAWhole) {
    Draw<CGAreaDisplayer>();
    ClickEachFigure(false);
}

TEST_F(FigureClicksTest, AClickOnAConeSelectsItsSeriesThenItsValue) {
    Draw<CGConeDisplayer>();
    ClickEachFigure(true);
}

// The chart turned into a flat pie of series 1, its first three segments in the three
// series' colours and the fourth in grey.
class PieClicksTest : public ChartClicksTest {
protected:
    void SetUp() override {
        ChartClicksTest::SetUp();
        contents->Do2D();
        pie = InstallPieType(contents);
        TempRef<CGPieDisplayer> segments(new CGPieDisplayer(nullptr, contents));
        series[0]->SetDisplay(segments.Get(), true);
        for (int k = 0; k < 4; ++k) {
            TGColorsAndMore look;
            look.colour = k < 3 ? series[size_t(k)]->GetForeColor(0)
                                : NewFill(TDirectColor(kColorRGB, 0x8000, 0x8000, 0x8000));
            if (k < 3) styles->UseFreeAt(look.colour, true); // the record's own use
            pie->AddCategoryColour(look);
        }
        MakeView();
    }
    CGPie* pie = nullptr;
};

// A click on a segment selects the shown series; a second click, after the double-click time,
// the segment's value; the highlight layer marks each segment of the selected series.
TEST_F(PieClicksTest, AClickOnASegmentSelectsItsSeriesThenItsValue) {
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    for (const TPoint& p : at)
        ASSERT_GE(p.x, 0) << "every coloured segment shows";
    Click(at[1]);
    ASSERT_EQ(Selected(), (Picks{{1, 0}}));
    const auto squares =
        InPlotWorld([this](IFocus* device) { graph->DrawHiliteLayer(device); }, &BlackPatches);
    EXPECT_EQ(squares.size(), 4u) << "one mark on each segment";
    Click(at[1]);
    ASSERT_NE(graph->PendingClick(), nullptr);
    timers->last->Fire();
    EXPECT_EQ(Selected(), (Picks{{1, 2}})) << "the second segment's value";
}

// The menu resources of a contextual menu, in their order.
std::vector<int16_t> MenuIds(const TValue& menu) {
    std::vector<int16_t> ids;
    TResSpec spec;
    if (menu.Type() == kTypeMenuResource) {
        menu.GetResSpec(&spec);
        ids.push_back(spec.id);
    } else if (menu.Type() == kTypeValueList) {
        const auto* list = static_cast<const TValueList*>(&menu);
        for (int32_t k = 1; k <= list->ElementCount(); ++k) {
            TempRef<TValue> element(list->NthElement(k));
            if (!element || element->Type() != kTypeMenuResource) return {};
            element->GetResSpec(&spec);
            ids.push_back(spec.id);
        }
    }
    return ids;
}

// The contextual menu is made of the menus for what is selected: series (with symbols or not),
// axes, both, nothing (the chart placed by the layout or by hand), and the sizing mode whatever
// is selected; the common menu always comes last.
TEST(ChartContextMenus, TheMenusFollowWhatIsSelected) {
    const struct {
        const char* what;
        bool series, axes, sizing, symbols, placed;
        std::vector<int16_t> menus;
    } cases[] = {
        {"series with symbols and axes",
         true,
         true,
         false,
         true,
         false,
         {6002, 6003, 6007, 6004, 6001}},
        {"series and axes", true, true, false, false, false, {6002, 6007, 6004, 6001}},
        {"series with symbols", true, false, false, true, false, {6002, 6003, 6001}},
        {"series", true, false, false, false, false, {6002, 6001}},
        {"axes", false, true, false, false, false, {6004, 6001}},
        {"nothing", false, false, false, false, false, {6000, 6001}},
        {"nothing, parts placed by hand", false, false, false, false, true, {6006, 6001}},
        {"sizing, series and axes", true, true, true, true, true, {6008, 6001}},
        {"sizing, nothing", false, false, true, false, false, {6008, 6001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CGSelection::ContextMenusFor(c.series, c.axes, c.sizing, c.symbols, c.placed),
                  c.menus);
    }
}

// The chart's selection answers its menu from what the index finds selected and from the mode;
// asked for a part it has none of its own.
TEST_F(ChartClicksTest, TheSelectionAnswersTheMenusForWhatIsSelected) {
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    const uint16_t display = contents->DisplayFlags();
    const struct {
        const char* what;
        int bar; // 0 the empty corner
        bool placed, sizing;
        std::vector<int16_t> menus;
    } cases[] = {
        {"a bar's series", 2, false, false, {6002, 6001}},
        {"the whole chart", 0, false, false, {6000, 6001}},
        {"the whole chart placed by hand", 0, true, false, {6006, 6001}},
        {"sizing", 2, false, true, {6008, 6001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TValue off(kTypeBoolean, 0);
        selection->SetProperty(kPropCgSizingMode, &off, nullptr);
        contents->SetDisplayFlags(c.placed ? uint16_t(display | kDisplayFreePlacement)
                                           : uint16_t(display & ~kDisplayFreePlacement));
        graph->DropPendingClick();
        Click(c.bar ? at[size_t(c.bar - 1)] : TPoint(IntToFixed(6), IntToFixed(6)));
        if (c.sizing) {
            TValue on(kTypeBoolean, 1);
            selection->SetProperty(kPropCgSizingMode, &on, nullptr);
        }
        TValue menu;
        ASSERT_EQ(selection->GetProperty(kPropContextMenu, &menu, nullptr, false), 0);
        EXPECT_EQ(MenuIds(menu), c.menus);
        TValue part(kTypeInt32, 1u), none;
        selection->GetProperty(kPropContextMenu, &none, &part, false);
        EXPECT_TRUE(MenuIds(none).empty());
    }
    contents->SetDisplayFlags(display);
}

// A right click on a bar selects its series and shows the series' menu in the plot area at the
// point; a right click on empty plot area shows the chart's; one on the chart view beside its
// sections shows it in the chart view.
TEST_F(ChartClicksTest, ARightClickShowsTheContextMenuAtThePoint) {
    struct TShown {
        CObject* view;
        TPoint at;
        std::vector<int16_t> menus;
    };
    static std::vector<TShown> shown;
    shown.clear();
    struct TMenuScope {
        decltype(gShowContextMenu) saved = gShowContextMenu;
        ~TMenuScope() {
            gShowContextMenu = saved;
            shown.clear();
        }
    } scope;
    gShowContextMenu = [](CObject* in, const TValue& menu, uint16_t, const TPoint& at,
                          CSelection*) {
        shown.push_back({in, at, MenuIds(menu)});
        return true;
    };
    const std::vector<TPoint> at = BarPoints();
    ASSERT_EQ(at.size(), 3u);
    constexpr int32_t kRightButton = 0x02;
    graph->HandleMouseDown(kRightButton, at[1], 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Selected(), (Picks{{2, 0}}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].view, graph);
    EXPECT_EQ(shown[0].at, at[1]);
    EXPECT_EQ(shown[0].menus, (std::vector<int16_t>{6002, 6001}));
    // A plain click shows no menu.
    Click(at[0]);
    EXPECT_EQ(shown.size(), 1u);
    const TPoint corner(IntToFixed(6), IntToFixed(6));
    graph->HandleMouseDown(kRightButton, corner, 0, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(Selected(), (Picks{{0, 0}}));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].menus, (std::vector<int16_t>{6000, 6001}));
    const TPoint beside(IntToFixed(1), IntToFixed(1));
    view->HandleMouseDown(kRightButton, beside, 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].view, view);
    EXPECT_EQ(shown[2].at, beside);
}

// The chart turned into a flat polar chart whose three series are areas (their values the
// radii at the four main directions), or into a ternary one whose series are small triangles
// apart from each other.
class RoundClicksTest : public ChartClicksTest {
protected:
    template <class T>
    T* Turn() {
        contents->Do2D();
        auto* type = new T(contents);
        contents->SetType(type);
        type->Release();
        type->Init();
        type->RegisterCGTypeProperties(false);
        return type;
    }
    void Polar() {
        Turn<CGPolar>();
        const std::initializer_list<std::optional<double>> radii[] = {
            {90, 20, 20, 20}, {20, 90, 20, 20}, {20, 20, 90, 20}};
        for (size_t k = 0; k < series.size(); ++k) {
            Fill(NewList(series[k], kListTagPolarAngles, 0),
                 {0, 1.5707963267948966, 3.141592653589793, 4.71238898038469});
            Fill(NewList(series[k], kListTagPolarRadii, 0), radii[k]);
            TempRef<CGPolarAreaDisplayer> area(new CGPolarAreaDisplayer(nullptr, contents));
            series[k]->SetDisplay(area.Get(), true);
        }
        MakeView();
    }
    void Ternary() {
        Turn<CGTernary>();
        const std::initializer_list<std::optional<double>> shares[3][3] = {
            {{0.8, 0.7, 0.7}, {0.1, 0.2, 0.1}, {0.1, 0.1, 0.2}},
            {{0.1, 0.2, 0.1}, {0.8, 0.7, 0.7}, {0.1, 0.1, 0.2}},
            {{0.1, 0.1, 0.2}, {0.1, 0.2, 0.1}, {0.8, 0.7, 0.7}}};
        const uint32_t tags[3] = {kListTagTernaryFirst, kListTagTernarySecond,
                                  kListTagTernaryThird};
        for (size_t k = 0; k < series.size(); ++k) {
            for (int t = 0; t < 3; ++t)
                Fill(NewList(series[k], tags[t], 0), shares[k][t]);
            TempRef<CGTernaryAreaDisplayer> area(new CGTernaryAreaDisplayer(nullptr, contents));
            series[k]->SetDisplay(area.Get(), true);
        }
        MakeView();
    }
    // A click inside each series' area selects that series.
    void ClickEachArea() {
        const std::vector<TPoint> at = BarPoints();
        ASSERT_EQ(at.size(), series.size());
        for (size_t k = 0; k < at.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_GE(at[k].x, 0) << "every area shows";
            graph->DropPendingClick(); // each click stands alone, not a second one
            Click(at[k]);
            EXPECT_EQ(Selected(), (Picks{{int(k + 1), 0}}));
        }
    }
};

// The device point of a point of the chart in the plot area.
TPoint ChartPoint(CGContents* contents, CGGraphContainer* graph, const TGVector& v) {
    CGFocus geometry(nullptr, contents, graph, kCGFocusModeChart, 15, nullptr);
    TGVector copy = v;
    TPoint at;
    geometry.TransAllDot(&at, &copy);
    return at;
}

TGVector Between(const TGVector& a, const TGVector& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// A click on an edge of a ternary triangle selects the axis along that edge (the base the
// first, the right edge the second, the left edge the third), with its grids shown or not; a
// click on a grid line inside the triangle selects that axis's grid.
TEST_F(RoundClicksTest, AClickOnATernaryEdgeSelectsThatEdgesAxis) {
    Ternary();
    auto* ternary = dynamic_cast<CGTernary*>(contents->GetType());
    ASSERT_NE(ternary, nullptr);
    const TGVector x = *ternary->GetXStart(), y = *ternary->GetYStart(), z = *ternary->GetZStart();
    // Each axis's edge (start, end) and the third corner.
    const TGVector corners[3][3] = {{x, y, z}, {y, z, x}, {z, x, y}};
    // What a click at the point selects: the axis (1 to 3; 0 another part) and the part.
    const auto clicked = [&](const TGVector& at) {
        graph->DropPendingClick();
        Click(ChartPoint(contents, graph, at));
        std::vector<std::pair<int, uint32_t>> found;
        for (const TToken& t : selection->Tokens()) {
            int axis = 0;
            for (int i = 1; i <= 3; ++i)
                if (t.Object() == ternary->Axis(i)) axis = i;
            TGSel sel;
            found.emplace_back(axis, TGSel::From(t.PartCode(), &sel) ? sel.part : 0);
        }
        return found;
    };
    using Found = std::vector<std::pair<int, uint32_t>>;
    for (const bool grids : {false, true}) {
        for (int i = 1; i <= 3; ++i) {
            uint32_t& flags = ternary->Axis(i)->Position(0).flags;
            flags = grids ? flags | kPosMajorGrid : flags & ~kPosMajorGrid;
        }
        MakeView();
        for (int e = 0; e < 3; ++e)
            for (const double t : {0.3, 0.5, 0.7}) {
                SCOPED_TRACE(testing::Message()
                             << (grids ? "grids, " : "") << "edge " << e + 1 << " at " << t);
                EXPECT_EQ(clicked(Between(corners[e][0], corners[e][1], t)),
                          (Found{{e + 1, kAxisPartLine}}));
            }
    }
    // The middle of each grid's line at one half lies on no other grid's line.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "the grid of axis " << i + 1);
        const auto& [a, b, c] = corners[i];
        const TGVector from = Between(a, b, 0.5), to = Between(c, b, 0.5);
        EXPECT_EQ(clicked(Between(from, to, 0.5)), (Found{{i + 1, kAxisPartMajorGrid}}));
    }
}

// A ternary chart in a view narrower than its triangle's proportions leaves room above and below
// the triangle, where its base's labels and title stand without a margin: the plot area takes
// the clicks there (they reach the axis), not the chart view around it; beyond the plot's room
// it takes none.
TEST_F(RoundClicksTest, ThePlotAreaOfATernaryChartTakesClicksOnTheRoomAroundItsTriangle) {
    Ternary();
    MakeView(250, 300);
    auto* ternary = dynamic_cast<CGTernary*>(contents->GetType());
    ASSERT_NE(ternary, nullptr);
    const TPoint size = graph->Size();
    ASSERT_LT(size.y, IntToFixed(240)) << "the triangle leaves room below it";
    const TPoint base =
        ChartPoint(contents, graph, Between(*ternary->GetXStart(), *ternary->GetYStart(), 0.5));
    const struct {
        const char* what;
        TPoint at;
        bool taken;
    } cases[] = {
        {"on the base", base, true},
        {"where the base's title stands", TPoint(base.x, size.y + IntToFixed(24)), true},
        {"below the chart view", TPoint(base.x, size.y + IntToFixed(400)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TViewHitTest test;
        test.point = c.at;
        test.message = kHitTestMouseDown;
        bool hit = false, goOn = true;
        EXPECT_EQ(graph->DoHitTest(&test, &hit, &goOn), c.taken);
        EXPECT_EQ(hit, c.taken);
    }
}

TEST_F(RoundClicksTest, AClickOnAPolarAreaSelectsItsSeries) {
    Polar();
    ClickEachArea();
}

TEST_F(RoundClicksTest, AClickOnATernaryAreaSelectsItsSeries) {
    Ternary();
    ClickEachArea();
}

} // namespace
