// The chart's hover hiliters: the chart view's own shows nothing; a section over a part of the
// chart draws the hilite of each object the token names (the chart itself aside), over empty
// space nothing; both tell the chart view the mouse is over, and nothing once it went.
#include "extensions/Chartwork/views/chart_hit_hiliters.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/tests/Chartwork/chart_view_fixture.h"
#include "extensions/tests/Chartwork/recording_device_focus.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class CPlainKind : public CGType {
public:
    explicit CPlainKind(CGContents* contents) : CGType(contents, kCGCategoryTypeClassTag) {}
};

// A series that counts the hover hilites it is asked to draw.
class CHoverSeries : public CGSeries {
public:
    explicit CHoverSeries(CGContents* contents) : CGSeries(contents) {}
    void HitHilite(Sorvex::IHiliteService*, CGContainer* view, TValue*, CGFocus* focus) override {
        ++hilites;
        lastView = view;
        hadFocus = focus != nullptr;
    }
    int hilites = 0;
    CGContainer* lastView = nullptr;
    bool hadFocus = false;
};

class ChartHitHiliterTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        chart.emplace();
        graph = chart->view->AddCGGraphContainer();
        series = new CHoverSeries(chart->contents);
        chart->contents->AddSeries(series, 1);
        service = new THiliteRecorder;
    }
    void TearDown() override {
        service->Release();
        series->Release();
        chart.reset();
        KernelTest::TearDown();
    }
    // The hiliter the view hands out for the hit.
    Sorvex::IHitHiliter* HiliterOf(CView* view, const TValue* hit) {
        TempRef<Sorvex::IAcquireHitHiliter> source(static_cast<Sorvex::IAcquireHitHiliter*>(
            view->AcquireInterface(Sorvex::IID_IAcquireHitHiliter)));
        EXPECT_TRUE(source);
        return source ? source->AcquireHitHiliter(service, hit) : nullptr;
    }

    std::optional<TChartInWindow<CPlainKind>> chart;
    CGGraphContainer* graph = nullptr;
    CHoverSeries* series = nullptr;
    THiliteRecorder* service = nullptr;
};

// Both views answer the chart view; only the graph over a token draws the hilite of parts.
TEST_F(ChartHitHiliterTest, EachViewHandsOutItsHiliterAndNamesTheChartView) {
    TToken onSeries(series, nullptr);
    TValue empty(kTypePoint, 0);
    struct Case {
        const char* what;
        CView* view;
        const TValue* hit;
        bool drawsParts;
    } cases[] = {
        {"the chart view over a part", chart->view, &onSeries, false},
        {"the graph over a part", graph, &onSeries, true},
        {"the graph over empty space", graph, &empty, false},
        {"the graph without a hit", graph, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<Sorvex::IHitHiliter> hiliter(HiliterOf(c.view, c.hit));
        ASSERT_TRUE(hiliter);
        EXPECT_EQ(dynamic_cast<XGSelObjectHitHiliter*>(hiliter.Get()) != nullptr, c.drawsParts);
        TempRef<CView> hovered(hiliter->AcquireView());
        EXPECT_EQ(hovered.Get(), chart->view);
        hiliter->Show(); // outside a real window there is no focus: nothing shows
        hiliter->Hide();
    }
}

// The token's objects draw their hilite through a chart focus on the graph; the chart itself
// is no part to hilite.
TEST_F(ChartHitHiliterTest, TheHiliteOfAPartIsDrawnByItsObjectButNotForTheChart) {
    TRecordingDeviceFocus device;
    {
        TToken onSeries(series, nullptr);
        TempRef<Sorvex::IHitHiliter> hiliter(HiliterOf(graph, &onSeries));
        auto* parts = dynamic_cast<XGSelObjectHitHiliter*>(hiliter.Get());
        ASSERT_NE(parts, nullptr);
        parts->DrawOverlay(&device);
        EXPECT_EQ(series->hilites, 1);
        EXPECT_EQ(series->lastView, chart->view);
        EXPECT_TRUE(series->hadFocus);
    }
    TToken onChart(chart->contents, nullptr);
    TempRef<Sorvex::IHitHiliter> hiliter(HiliterOf(graph, &onChart));
    auto* parts = dynamic_cast<XGSelObjectHitHiliter*>(hiliter.Get());
    ASSERT_NE(parts, nullptr);
    parts->DrawOverlay(&device);
    EXPECT_EQ(series->hilites, 1) << "the chart itself draws no hover hilite";
}

// Once the views went, the hiliter names no view and draws nothing.
TEST_F(ChartHitHiliterTest, AHiliterOfAViewThatWentDoesNothing) {
    TToken onSeries(series, nullptr);
    TempRef<Sorvex::IHitHiliter> hiliter(HiliterOf(graph, &onSeries));
    ASSERT_TRUE(hiliter);
    chart->view->RemoveCGGraphContainer();
    graph = nullptr;
    chart->DropView();
    TempRef<CView> hovered(hiliter->AcquireView());
    EXPECT_EQ(hovered.Get(), nullptr);
    TRecordingDeviceFocus device;
    static_cast<Sorvex::IViewOverlayEvents*>(dynamic_cast<XGSelObjectHitHiliter*>(hiliter.Get()))
        ->DrawOverlay(&device);
    EXPECT_EQ(series->hilites, 0);
    hiliter->Show();
    hiliter->Hide();
}

} // namespace
