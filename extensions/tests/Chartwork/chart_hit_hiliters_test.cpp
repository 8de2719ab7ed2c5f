// The chart's hover hiliters: the chart view's own shows nothing; a section over a part of the
// chart draws the hilite of each object the token names (the chart itself aside), over empty
// space nothing; both tell the chart view the mouse is over, and nothing once it went.
#include "extensions/Chartwork/views/chart_hit_hiliters.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/views/legend_container.h"
#include "extensions/Chartwork/views/title_container.h"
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

// The chart area, the title and the legend hilite their own view 1 pt inside: the chart area
// and a title or legend painted, a title or legend framed when the pointer is on its frame.
TEST_F(ChartHitHiliterTest, ThePiecesHiliteTheirViewInsideByOnePoint) {
    constexpr Fixed kPt = 1 << 16;
    chart->view->Resize(0, 0, 300 * kPt, 200 * kPt, 0);
    graph->Resize(20 * kPt, 30 * kPt, 280 * kPt, 190 * kPt, 0);
    CView* title = chart->view->AddCGTitleContainer();
    CView* legend = chart->view->AddCGLegendContainer();
    ASSERT_NE(title, nullptr);
    ASSERT_NE(legend, nullptr);
    title->Resize(100 * kPt, 2 * kPt, 200 * kPt, 22 * kPt, 0);
    legend->Resize(200 * kPt, 40 * kPt, 260 * kPt, 100 * kPt, 0);
    CGContents* contents = chart->contents;
    TGSel frame;
    frame.element = 0x145C87A;
    TempRef<TValue> onFrame(frame.NewValue());
    struct Case {
        const char* what;
        CView* hovered;
        CGSelObject* object;
        TValue* part;
        int16_t fill;
        TRect rect;
    } const cases[] = {
        {"the chart area, in the plot's coordinates", graph, contents->SelObject(), nullptr,
         kFillPaint, TRect(-19 * kPt, -29 * kPt, 279 * kPt, 169 * kPt)},
        {"the title", title, contents->TitleHelper(), nullptr, kFillPaint,
         TRect(1 * kPt, 1 * kPt, 99 * kPt, 19 * kPt)},
        {"the title's frame", title, contents->TitleHelper(), onFrame.Get(), kFillClosedFrame,
         TRect(1 * kPt, 1 * kPt, 99 * kPt, 19 * kPt)},
        {"the legend", legend, contents->LegendHelper(), nullptr, kFillPaint,
         TRect(1 * kPt, 1 * kPt, 59 * kPt, 59 * kPt)},
        {"the legend's frame", legend, contents->LegendHelper(), onFrame.Get(), kFillClosedFrame,
         TRect(1 * kPt, 1 * kPt, 59 * kPt, 59 * kPt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service->fills.clear();
        service->rects.clear();
        TToken on(c.object, c.part);
        TempRef<Sorvex::IHitHiliter> hiliter(HiliterOf(c.hovered, &on));
        auto* parts = dynamic_cast<XGSelObjectHitHiliter*>(hiliter.Get());
        ASSERT_NE(parts, nullptr);
        TRecordingDeviceFocus device;
        parts->DrawOverlay(&device);
        ASSERT_EQ(service->fills.size(), 1u);
        EXPECT_EQ(service->fills[0], c.fill);
        EXPECT_EQ(service->rects[0], c.rect);
    }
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
