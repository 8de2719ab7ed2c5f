// Scrolling: 10^3, 10^4 and 10^5 line scrolls of a scroller view, with a content view of
// 30000 units that moves (a view's 16.16 frame holds at most 32767 units: at its end the
// scroll starts again at the top) and, for comparison, over a bare extent of 10^6 units
// (positions only); the same on screen, the content's pixels shifted through the drawing focus
// or the scroller repainted instead; and a split of a window's panes into four and their join
// back to one.
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/legacy_focus.h"
#include "ui/panes/split_pane_interfaces.h"
#include "ui/panes/split_panes_container.h"
#include "ui/scrolling/scroller_view.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr int32_t kContentUnits = 1000000;

TempRef<CScrollerView> MakeScroller(bool withContent) {
    const TRect frame(0, 0, IntToFixed(400), IntToFixed(300));
    TempRef<CScrollerView> scroller(new CScrollerView(nullptr, nullptr, &frame, 0, 0, 0));
    if (withContent) {
        TempRef<CContainer> content(new CContainer);
        content->SetSizeDirect({IntToFixed(400), IntToFixed(30000)});
        scroller->AddSubView(content.Get(), nullptr, 0);
    }
    scroller->SetDataExtent(400, static_cast<float>(kContentUnits));
    return scroller;
}

void LineScrolls(benchmark::State& state, bool withContent) {
    TempRef<CScrollerView> scroller = MakeScroller(withContent);
    TempRef<ISorvexScrollEvents> events(scroller->AcquireEvents());
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        scroller->ScrollTo(1, 0);
        for (int32_t i = 0; i < count; ++i)
            if (!events->ScrollLine(nullptr, 1, true, 0)) scroller->ScrollTo(1, 0);
        benchmark::DoNotOptimize(scroller->Position(1));
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_LineScrollsMovingContent(benchmark::State& state) {
    LineScrolls(state, true);
}
void BM_LineScrollsPositionsOnly(benchmark::State& state) {
    LineScrolls(state, false);
}
BENCHMARK(BM_LineScrollsMovingContent)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LineScrollsPositionsOnly)->Arg(1000)->Arg(10000)->Arg(100000);

class TBenchFocus final : public CLegacyFocus {
public:
    explicit TBenchFocus(const CObject* maker) : CLegacyFocus(maker) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
};

// A root shown on screen whose views draw through a plain focus (its pixel shifts do nothing),
// so that a scroll costs what the scroller itself does for it.
class TBenchScreenRoot final : public CContainer {
public:
    TBenchScreenRoot() {
        SetSizeDirect({IntToFixed(800), IntToFixed(600)});
        SetVisibleOnScreen(true);
    }
    IFocus* CalcFocus(IFocus* start, uint16_t) override {
        IFocus* focus = start ? start : new TBenchFocus(this);
        focus->SetFocusSeed(FocusSeed());
        return focus;
    }
};

void LineScrollsOnScreen(benchmark::State& state, bool pixels) {
    TempRef<TBenchScreenRoot> root(new TBenchScreenRoot);
    TempRef<CScrollerView> scroller = MakeScroller(true);
    scroller->SetPixelScrolling(pixels);
    root->AddSubView(scroller.Get(), nullptr, 0);
    TempRef<ISorvexScrollEvents> events(scroller->AcquireEvents());
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        scroller->ScrollTo(1, 0);
        for (int32_t i = 0; i < count; ++i)
            if (!events->ScrollLine(nullptr, 1, true, 0)) scroller->ScrollTo(1, 0);
        benchmark::DoNotOptimize(scroller->Position(1));
    }
    state.SetItemsProcessed(state.iterations() * count);
    root->RemoveSubView(scroller.Get(), 0);
}

void BM_LineScrollsOnScreenShiftingPixels(benchmark::State& state) {
    LineScrollsOnScreen(state, true);
}
void BM_LineScrollsOnScreenRepainting(benchmark::State& state) {
    LineScrollsOnScreen(state, false);
}
BENCHMARK(BM_LineScrollsOnScreenShiftingPixels)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_LineScrollsOnScreenRepainting)->Arg(1000)->Arg(10000)->Arg(100000);

class CBenchPane final : public CContainer, public Sorvex::ISplitPane {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_ISplitPane) {
            AddRef();
            return static_cast<Sorvex::ISplitPane*>(this);
        }
        return CContainer::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CContainer::AddRef(); }
    int32_t Release() override { return CContainer::Release(); }
    CView* SplitPane(int32_t, int32_t, CView*) override { return new CBenchPane; }
    void AbsorbPane(int32_t, CView*) override {}
    void SetPaneActive(bool) override {}
    bool IsPaneActive() override { return false; }
    void SetPaneBarView(CView*, int32_t) override {}
};

void BM_SplitAndJoinFourPanes(benchmark::State& state) {
    TempRef<CSplitPanesContainer> panes(CreateSplitPanesContainer(nullptr, nullptr, 7));
    panes->SetSizeDirect({IntToFixed(800), IntToFixed(600)});
    TempRef<CBenchPane> first(new CBenchPane);
    panes->AddSubView(first.Get(), nullptr, 0);
    panes->LayoutPanes();
    for (auto _ : state) {
        panes->SplitBoxDoubleClick(0, 1);
        panes->SplitBoxDoubleClick(1, 1);
        panes->JoinAtSeparator(0, 2);
        panes->JoinAtSeparator(1, 2);
        benchmark::DoNotOptimize(panes->SubViewCount());
    }
}
BENCHMARK(BM_SplitAndJoinFourPanes);

} // namespace

BENCHMARK_MAIN();
