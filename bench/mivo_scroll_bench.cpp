// A pane's scroll synchroniser: SetPosition fanned out to 1, 4 and 16 scrollers (panes split
// side by side share the synchroniser of their shared axis), beside a plain C++ loop that clamps
// the same position and stores it into as many plain structs.
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/panes/mivo_scroll_synchronizer.h"
#include "ui/panes/mivo_scroller.h"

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

} // namespace

BENCHMARK_MAIN();
