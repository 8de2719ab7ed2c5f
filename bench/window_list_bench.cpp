// The desktop's staggering and its Window-menu list. FindHStaggerPos looks for the next free
// place across with 10, 100 and 1000 document windows shown, cascaded diagonally over the
// document area as the program places them. FixUIWindows enters 1000 shown windows into the
// Window menu's list, titles in a shuffled order; the peer is a plain std::vector of the same
// titles kept sorted by inserting each at its lower bound, in the same program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/application_hooks.h"
#include "core/strings/str.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

namespace {

constexpr int8_t kDocumentKind = 80;
constexpr int32_t kListWindows = 1000;

// A desktop of its own for the run; the one before it comes back after.
class TBenchDesktop {
public:
    TBenchDesktop() : previous(gDesktop) {
        gDesktop = nullptr;
        desktop = new CDesktop;
    }
    ~TBenchDesktop() {
        for (CWindow* w : windows) {
            desktop->FixUIWindows(w, false);
            desktop->RemoveSubView(w, 0);
            w->Release();
        }
        desktop->Release();
        gDesktop = previous;
    }
    TBenchDesktop(const TBenchDesktop&) = delete;
    TBenchDesktop& operator=(const TBenchDesktop&) = delete;

    // A document window on the desktop, with a reference kept here.
    CWindow* Add(const std::string& title) {
        auto* w = new CWindow(nullptr, kDocumentKind);
        w->SetDocumentWindow(true);
        desktop->AddSubView(w, nullptr, 0);
        w->SetTitle(CStr(title.c_str()));
        windows.push_back(w);
        return w;
    }
    CDesktop* desktop = nullptr;
    std::vector<CWindow*> windows;

private:
    CObject* previous;
};

std::string Title(int32_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "Document %05d", n);
    return text;
}

void BM_FindHStaggerPos(benchmark::State& state) {
    TBenchDesktop bench;
    TRect area;
    bench.desktop->DocuWindowArea(&area);
    const Fixed width = IntToFixed(400);
    const Fixed height = IntToFixed(300);
    const Fixed step = IntToFixed(kStaggerDefaultStep);
    // Cascades down the area, as far as a window of that size fits.
    const int32_t across = std::max<int32_t>(1, (area.right - area.left - width) / step);
    const int32_t down = std::max<int32_t>(1, (area.bottom - area.top - height) / step);
    const auto count = static_cast<int32_t>(state.range(0));
    for (int32_t i = 0; i < count; ++i) {
        CWindow* w = bench.Add(Title(i));
        const Fixed x = area.left + (i % across) * step;
        const Fixed y = area.top + (i % down) * step;
        w->Resize(x, y, x + width, y + height, 0);
        w->DispatchSetVisible(true);
    }
    Fixed found = 0;
    for (auto _ : state) {
        found = bench.desktop->FindHStaggerPos(0, 0, height, 0, nullptr);
        benchmark::DoNotOptimize(found);
    }
    state.counters["x"] = static_cast<double>(found - area.left) / kFixedOne;
}
BENCHMARK(BM_FindHStaggerPos)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

std::vector<int32_t> ShuffledOrder() {
    std::vector<int32_t> order(kListWindows);
    for (int32_t i = 0; i < kListWindows; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(125));
    return order;
}

void BM_FixUIWindowsAdding1000(benchmark::State& state) {
    TBenchDesktop bench;
    for (int32_t n : ShuffledOrder())
        bench.Add(Title(n));
    for (auto _ : state) {
        for (CWindow* w : bench.windows)
            bench.desktop->FixUIWindows(w, true);
        state.PauseTiming();
        if (bench.desktop->WindowList().size() != static_cast<size_t>(kListWindows) + 1)
            state.SkipWithError("a window is missing from the list");
        for (CWindow* w : bench.windows)
            bench.desktop->FixUIWindows(w, false);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kListWindows);
}
BENCHMARK(BM_FixUIWindowsAdding1000)->Unit(benchmark::kMillisecond);

void BM_SortedVectorAdding1000(benchmark::State& state) {
    std::vector<std::u16string> titles;
    for (int32_t n : ShuffledOrder()) {
        const std::string t = Title(n);
        titles.emplace_back(t.begin(), t.end());
    }
    std::vector<std::u16string> sorted;
    for (auto _ : state) {
        sorted.clear();
        sorted.reserve(titles.size());
        for (const std::u16string& t : titles)
            sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), t), t);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kListWindows);
}
BENCHMARK(BM_SortedVectorAdding1000)->Unit(benchmark::kMillisecond);

} // namespace

