// The best view of a component found among 10^3 of its own views spread over ten document
// windows (the front window's views come last, so every view is ranked), beside the peer: the
// same ranking of the views' window positions in a plain loop.
#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/iterator.h"
#include "core/kernel/type_registry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Measures AcquireView on a component whose views are spread over ten windows, then the same
// choice made by a plain loop. The component hands out its views through GetViewsIterator, and the
// function table installed by SetViewCalls supplies each view's window and the front-to-back
// window order from gWindows. Both benchmarks place their views with WindowOf, so they rank the
// same layout. The table, gWindows and the class list are global state, so each run sets them up
// first and puts them back at the end.
constexpr int kWindows = 10;

// Declared first in the benchmark, so its destructor runs last and the class list is shut down
// only after every object has been released.
struct TStarted {
    TStarted() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TStarted() { CClassList::ShutDown(); }
};

// Global because the lambdas in the call table capture nothing and have no other way to reach the
// window order.
std::vector<CObject*> gWindows; // front first

// A view in a window.
class CBenchView : public CObject {
public:
    explicit CBenchView(CObject* window_) : CObject(nullptr), window(window_) {}
    CObject* window;
};

// Walks a vector it does not own, so the component holding the vector must outlive the iterator.
class TBenchViews : public TIterator {
public:
    explicit TBenchViews(const std::vector<CObject*>* views_) : views(views_) {}
    // At the end it returns false and leaves out unwritten; otherwise it stores the next view and
    // advances.
    bool UPlusPlus(void* out) override {
        if (at >= views->size()) return false;
        *static_cast<CObject**>(out) = (*views)[at++];
        return true;
    }
    void Reset() override { at = 0; }

private:
    const std::vector<CObject*>* views;
    size_t at = 0;
};

// A component shown by its own views only.
class CViewedComponent : public CMivoComponent {
public:
    CViewedComponent() : CMivoComponent(nullptr, nullptr, 0, 1) {}
    CStr* CreateDefaultName() override { return nullptr; }
    // Each call for the views tag makes a new iterator that starts at the first view; any other
    // kind gets null.
    TIterator* GetViewsIterator(const TValue*, uint32_t kind) override {
        return kind == kViewsIteratorTag ? new TBenchViews(&views) : nullptr;
    }
    std::vector<CObject*> views;
};

// The window of view i: the front window's views come last.
int WindowOf(int i, int n) {
    // With n = 1000, view 0 gives 9 - 0 = 9, the rearmost window, view 899 gives 9 - 8 = 1, and
    // views 900 to 999 give 0, the front window. n must not be zero.
    return kWindows - 1 - (i * kWindows) / n;
}

void BM_AcquireView(benchmark::State& state) {
    TStarted started;
    for (int w = 0; w < kWindows; ++w)
        gWindows.push_back(new CObject(nullptr));
    TViewCalls calls;
    // The cast holds because the component offers nothing but CBenchView objects.
    calls.windowOf = [](CObject* view) { return static_cast<CBenchView*>(view)->window; };
    calls.windowCounts = [](CObject*) { return true; };
    calls.frontDocumentWindow = []() { return gWindows.front(); };
    // Null ends the walk, both after the last window and for a window that is not in the list.
    calls.nextDocumentWindow = [](CObject* window) -> CObject* {
        auto it = std::find(gWindows.begin(), gWindows.end(), window);
        return it == gWindows.end() || it + 1 == gWindows.end() ? nullptr : *(it + 1);
    };
    const TViewCalls before = SetViewCalls(calls);
    auto* component = new CViewedComponent;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        component->views.push_back(new CBenchView(gWindows[size_t(WindowOf(i, n))]));
    for (auto _ : state) {
        CObject* view =
            component->AcquireView(nullptr, nullptr, nullptr, nullptr, 0, false, nullptr, nullptr);
        benchmark::DoNotOptimize(view);
        // Each successful acquire is paired with a release inside the loop, so the reference count
        // does not grow with the iterations.
        if (view) view->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Gives up the creation references; the vector is then cleared so that the component holds no
    // stale pointers when it is released.
    for (CObject* view : component->views)
        view->Release();
    component->views.clear();
    component->Release();
    // The earlier table returns before gWindows is emptied, because the installed one calls
    // front(), which is undefined on an empty vector.
    SetViewCalls(before);
    for (CObject* window : gWindows)
        window->Release();
    gWindows.clear();
}
BENCHMARK(BM_AcquireView)->Arg(1000);

void BM_AcquireViewPeer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> windows(kWindows);
    std::vector<int> viewWindows;
    for (int w = 0; w < kWindows; ++w)
        windows[size_t(w)] = w;
    for (int i = 0; i < n; ++i)
        viewWindows.push_back(WindowOf(i, n));
    for (auto _ : state) {
        int best = -1;
        // Above any real rank, which runs from 0 to 9, so the first view is always taken.
        int bestRank = 10000;
        // Rank 0 cannot be beaten and ends the loop; with n = 1000 that happens after view 900 has
        // been examined.
        for (int i = 0; i < n && bestRank > 0; ++i) {
            const int rank = static_cast<int>(
                std::find(windows.begin(), windows.end(), viewWindows[size_t(i)]) - windows.begin());
            if (rank < bestRank) {
                bestRank = rank;
                best = i;
            }
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AcquireViewPeer)->Arg(1000);

} // namespace
