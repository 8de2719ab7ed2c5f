// The window core's hot paths: a same-thread SendMessageW through a chain of three subclass
// procedures, and 10^5 posted messages taken and dispatched. The peers do the same work in plain
// C++: the chain as direct calls through function pointers, the posts through a deque and a
// switch on the message.
#include <benchmark/benchmark.h>

#include <deque>

#include "host/window/window_calls.h"

namespace {

constexpr uint32_t kCounted = kWMUser + 1;
constexpr int kPosts = 100000;
// Posts are taken in batches that stay inside the queue's bound.
constexpr int kBatch = 5000;

int64_t gCount = 0;
WNDPROC gNext[2] = {};

LRESULT BaseProcedure(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    if (m == kCounted) return ++gCount;
    return DefWindowProcW(w, m, wp, lp);
}
LRESULT InnerSubclass(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(gNext[0], w, m, wp, lp);
}
LRESULT OuterSubclass(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(gNext[1], w, m, wp, lp);
}

struct TBenchWindow {
    TBenchWindow() {
        WNDCLASSEXW description;
        description.lpfnWndProc = BaseProcedure;
        description.lpszClassName = u"VorlanoBenchWindow";
        RegisterClassExW(&description);
        window = CreateWindowExW(0, u"VorlanoBenchWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
        gNext[0] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, kGWLWndProc, reinterpret_cast<LONG_PTR>(InnerSubclass)));
        gNext[1] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, kGWLWndProc, reinterpret_cast<LONG_PTR>(OuterSubclass)));
    }
    ~TBenchWindow() {
        DestroyWindow(window);
        UnregisterClassW(u"VorlanoBenchWindow", nullptr);
    }
    HWND window = nullptr;
};

void BM_SendThroughSubclassChain(benchmark::State& state) {
    TBenchWindow bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessageW(bench.window, kCounted, 1, 2));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendThroughSubclassChain);

// The peer: the same three procedures called through their pointers.
void BM_SendThroughSubclassChainPeer(benchmark::State& state) {
    TBenchWindow bench;
    WNDPROC outer = OuterSubclass;
    benchmark::DoNotOptimize(outer);
    for (auto _ : state)
        benchmark::DoNotOptimize(outer(bench.window, kCounted, 1, 2));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendThroughSubclassChainPeer);

void BM_PostAndDispatch(benchmark::State& state) {
    TBenchWindow bench;
    for (auto _ : state) {
        for (int done = 0; done < kPosts; done += kBatch) {
            for (int i = 0; i < kBatch; ++i)
                PostMessageW(bench.window, kCounted, static_cast<WPARAM>(i), 0);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
                DispatchMessageW(&message);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostAndDispatch)->Unit(benchmark::kMillisecond);

// The peer: a deque of messages taken in order and handed to the procedure chain.
void BM_PostAndDispatchPeer(benchmark::State& state) {
    TBenchWindow bench;
    std::deque<MSG> queue;
    for (auto _ : state) {
        for (int done = 0; done < kPosts; done += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                MSG message;
                message.hwnd = bench.window;
                message.message = kCounted;
                message.wParam = static_cast<WPARAM>(i);
                queue.push_back(message);
            }
            while (!queue.empty()) {
                const MSG message = queue.front();
                queue.pop_front();
                OuterSubclass(message.hwnd, message.message, message.wParam, message.lParam);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(BM_PostAndDispatchPeer)->Unit(benchmark::kMillisecond);

} // namespace
