// Creating and destroying 100 framework windows, each with the implementation its kind gets
// through the constructor registry (kind 75: the pop-up implementation over the window's
// aggregate), its creation flags and title handed over. The peer is plain C++: 100 objects, each
// with a heap-allocated implementation object reached through a virtual interface, a title string
// copied in, then all deleted. A second run makes each window's native top-level as well.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/windows/popup_window.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

namespace {

constexpr int kWindows = 100;

// The class registration enters the pop-up implementation's constructor.
struct TBenchKernel {
    TBenchKernel() { CClassList::FirstStart(); }
    ~TBenchKernel() { CClassList::ShutDown(); }
};

void BM_CreateAndDestroyWindows(benchmark::State& state) {
    TBenchKernel kernel;
    CStr* title = CStr::Create("Palette");
    std::vector<CWindow*> windows(kWindows);
    {
        TempRef<CWindow> probe(new CWindow(nullptr, 75));
        probe->Init(0, title);
        CViewBehavior* behavior = probe->NextViewBehavior(nullptr);
        if (!behavior || !behavior->IsA(kCWinPopupWindowClassTag)) {
            title->Release();
            state.SkipWithError("no pop-up implementation");
            return;
        }
    }
    for (auto _ : state) {
        for (CWindow*& w : windows) {
            w = new CWindow(nullptr, 75);
            w->Init(0, title);
        }
        for (CWindow* w : windows)
            w->Release();
    }
    title->Release();
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_CreateAndDestroyWindows);

// The same windows, each with its native top-level made (headless) and destroyed with it.
void BM_CreateAndDestroyPopupsWithTheirTopLevels(benchmark::State& state) {
    TBenchKernel kernel;
    TempRef<CDesktop> desktop(new CDesktop);
    CStr* title = CStr::Create("Palette");
    std::vector<CWindow*> windows(kWindows);
    int64_t made = 0;
    for (auto _ : state) {
        for (CWindow*& w : windows) {
            w = new CWindow(nullptr, 75);
            w->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(100)));
            w->Init(0, title);
            CViewBehavior* behavior = w->NextViewBehavior(nullptr);
            if (!behavior || !behavior->IsA(kCWinPopupWindowClassTag)) continue;
            auto* popup = static_cast<CWinPopupWindow*>(behavior);
            popup->CreateWinWindows(desktop.Get());
            if (popup->WinWindow()) ++made;
        }
        for (CWindow* w : windows)
            w->Release();
    }
    title->Release();
    if (made != static_cast<int64_t>(state.iterations()) * kWindows)
        state.SkipWithError("a pop-up got no top-level");
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_CreateAndDestroyPopupsWithTheirTopLevels);

// The peer: a window object that makes its implementation and hands it the title.
struct IPeerImpl {
    virtual ~IPeerImpl() = default;
    virtual void Init(uint16_t flags, const std::string& title) = 0;
};
struct TPeerImpl final : IPeerImpl {
    void Init(uint16_t f, const std::string& t) override {
        flags = f;
        title = t;
    }
    uint16_t flags = 0;
    std::string title;
    uint8_t metrics[5] = {};
};
struct TPeerWindow {
    explicit TPeerWindow(int8_t k) : kind(k), impl(std::make_unique<TPeerImpl>()) {}
    int8_t kind;
    std::unique_ptr<IPeerImpl> impl;
};

void BM_CreateAndDestroyWindowsPeer(benchmark::State& state) {
    const std::string title = "Palette";
    std::vector<TPeerWindow*> windows(kWindows);
    for (auto _ : state) {
        for (TPeerWindow*& w : windows) {
            w = new TPeerWindow(75);
            w->impl->Init(0, title);
        }
        benchmark::ClobberMemory();
        for (TPeerWindow* w : windows)
            delete w;
    }
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(BM_CreateAndDestroyWindowsPeer);

} // namespace
