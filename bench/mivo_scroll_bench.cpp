// A pane's scroll synchroniser: SetPosition fanned out to 1, 4 and 16 scrollers (panes split
// side by side share the synchroniser of their shared axis), beside a plain C++ loop that clamps
// the same position and stores it into as many plain structs; and 10^3, 10^4 and 10^5 line
// scrolls of a 1920 x 1080 pane, from the synchroniser through the scroller and the pane's
// ScrollBits to the drawing focus, whose pixel move is a cairo self-copy of the content area,
// beside the same cairo self-copy alone.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/legacy_focus.h"
#include "ui/component_views/window_content.h"
#include "ui/panes/component_view_controller.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/rulers/ruler_controller.h"

#include <cairo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Scrollers of 300 x 300 units over content 10^4 units long, all on one horizontal axis.
struct TFannedOut {
    explicit TFannedOut(int32_t count) : sync(new XMivoScrollSynchronizer(0)) {
        for (int32_t i = 0; i < count; ++i) {
            TempRef<CContainer> content(new CContainer);
            content->SetSizeDirect(TPoint(IntToFixed(10000), IntToFixed(300)));
            TempRef<CMivoScroller> s(new CMivoScroller(nullptr, nullptr, nullptr, content.Get()));
            s->SetSizeDirect(TPoint(IntToFixed(300), IntToFixed(300)));
            s->UpdateContentSize();
            sync->AddScroller(s.Get());
            scrollers.push_back(s);
        }
        sync->UpdateExtent();
    }
    TempRef<XMivoScrollSynchronizer> sync;
    std::vector<TempRef<CMivoScroller>> scrollers;
};

void BM_SetPositionFannedOut(benchmark::State& state) {
    TFannedOut pane(static_cast<int32_t>(state.range(0)));
    int64_t p = 0;
    for (auto _ : state) {
        p = (p + 37) % 9700;
        benchmark::DoNotOptimize(pane.sync->SetPosition(p));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetPositionFannedOut)->Arg(1)->Arg(4)->Arg(16);

// The plain peer: the same clamp, the position stored into each of the views.
struct TPlainView {
    int16_t position = 0;
};

void BM_PlainPositionFannedOut(benchmark::State& state) {
    std::vector<TPlainView> views(static_cast<size_t>(state.range(0)));
    const int64_t extent = 10000, visible = 300;
    int64_t p = 0;
    for (auto _ : state) {
        p = (p + 37) % 9700;
        const auto at = static_cast<int16_t>(std::clamp<int64_t>(p, 0, extent - visible));
        for (TPlainView& v : views)
            v.position = at;
        benchmark::DoNotOptimize(views.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainPositionFannedOut)->Arg(1)->Arg(4)->Arg(16);

constexpr int32_t kPaneWidth = 1920, kPaneHeight = 1080;

// The content area's pixels moved within one image surface, through a group.
void SelfCopy(cairo_t* cr, cairo_surface_t* surface, int32_t dx, int32_t dy) {
    cairo_push_group(cr);
    cairo_set_source_surface(cr, surface, dx, dy);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

struct TScreen {
    TScreen() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPaneWidth, kPaneHeight);
        cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    }
    ~TScreen() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// A focus whose pixel moves copy the screen surface.
class TScrollFocus final : public CLegacyFocus {
public:
    TScrollFocus(const CObject* maker, TScreen* screen_) : CLegacyFocus(maker), screen(screen_) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    void ScrollRect(const TRect&, int32_t dx, int32_t dy) override {
        SelfCopy(screen->cr, screen->surface, dx, dy);
    }
    TScreen* screen;
};

class TScrollRoot final : public CContainer {
public:
    explicit TScrollRoot(TScreen* screen_) : screen(screen_) {
        SetSizeDirect({IntToFixed(kPaneWidth), IntToFixed(kPaneHeight)});
        SetVisibleOnScreen(true);
    }
    IFocus* CalcFocus(IFocus* start, uint16_t) override {
        IFocus* focus = start ? start : new TScrollFocus(this, screen);
        focus->SetFocusSeed(FocusSeed());
        return focus;
    }
    TScreen* screen;
};

// A content 1920 wide and 30000 long, a synchroniser per axis, no rulers.
class XBenchFactory final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLWindowContentViewFactory>> {
public:
    XBenchFactory() : controller(new XComponentViewController) {}
    ~XBenchFactory() override { controller->Release(); }
    CView* CreateRuler(CView*, int32_t) override { return nullptr; }
    CView* CreateRulerCorner(CView*) override { return nullptr; }
    CView* CreateBarView(CView*, int32_t) override { return nullptr; }
    CView* CreateContentView(CView*) override {
        TempRef<CContainer> view(new CContainer);
        view->SetSizeDirect(TPoint(IntToFixed(kPaneWidth), IntToFixed(30000)));
        return new CMivoScroller(nullptr, nullptr, controller, view.Get());
    }
    IVLUnknown* AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) override {
        auto* sync = new XMivoScrollSynchronizer(axis);
        IVLUnknown* answer = sync->AcquireInterface(iid);
        sync->Release();
        return answer;
    }
    IVLUnknown* AcquireViewController(const TGUID& iid) override {
        return controller->AcquireInterface(iid);
    }
    XComponentViewController* controller;
};

void BM_PaneLineScrollsThroughScrollBits(benchmark::State& state) {
    TScreen screen;
    auto* factory = new XBenchFactory;
    {
        TempRef<TScrollRoot> root(new TScrollRoot(&screen));
        TempRef<CMivoScrollContainer> pane(new CMivoScrollContainer(nullptr, factory, 0));
        pane->SetSizeDirect(TPoint(IntToFixed(kPaneWidth), IntToFixed(kPaneHeight)));
        root->AddSubView(pane.Get(), nullptr, 0);
        CMivoScrollablesContainer* s = pane->Scrollables();
        s->SetSizeDirect(TPoint(IntToFixed(kPaneWidth), IntToFixed(kPaneHeight)));
        s->LayoutViews(TPoint(IntToFixed(kPaneWidth), IntToFixed(kPaneHeight)));
        auto* scroller = static_cast<CMivoScroller*>(s->ContentView());
        scroller->UpdateContentSize();
        scroller->UpdateSynchronizers();
        auto* sync = static_cast<XMivoScrollSynchronizer*>(pane->Synchronizer(1));
        const auto count = static_cast<int32_t>(state.range(0));
        for (auto _ : state) {
            sync->SetPosition(0);
            for (int32_t i = 0; i < count; ++i)
                if (!sync->ScrollLine(nullptr, 1, true, 0)) sync->SetPosition(0);
            benchmark::DoNotOptimize(sync->Position());
        }
        state.SetItemsProcessed(state.iterations() * count);
        root->RemoveSubView(pane.Get(), 0);
    }
    factory->Release();
}
BENCHMARK(BM_PaneLineScrollsThroughScrollBits)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_CairoSelfCopyLines(benchmark::State& state) {
    TScreen screen;
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i)
            SelfCopy(screen.cr, screen.surface, 0, -12);
        cairo_surface_flush(screen.surface);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CairoSelfCopyLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
