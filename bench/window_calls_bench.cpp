// Sending a window message through the window calls: from the main thread, which owns the
// window, the procedure runs at once; from a program thread the send waits until the main
// thread serves it in its wait. Peers: a plain call of the procedure through its pointer, and a
// request and its answer handed between two threads through a mutex and a condition variable.
#include <benchmark/benchmark.h>

#include <functional>

#include "bench/baton_peer.h"
#include "core/kernel/class_list.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

namespace {

constexpr char16_t kClassName[] = u"VHSendMessageBench";
constexpr uint32_t kMsgCount = kWMUser + 1;
// The sends of one program thread per iteration.
constexpr int kSendsPerThread = 1000;

LRESULT CountingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgCount) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A loom with the benchmark's thread as the main thread, and a window that it owns.
struct TWindowScope {
    TWindowScope() {
        CClassList::FirstStart();
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        WNDCLASSEXW description;
        description.lpfnWndProc = CountingProcedure;
        description.lpszClassName = kClassName;
        RegisterClassExW(&description);
        window = CreateWindowExW(0, kClassName, u"", kWSOverlapped, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    ~TWindowScope() {
        DestroyWindow(window);
        UnregisterClassW(kClassName, nullptr);
        loom->KillThreads();
        loom->Release();
        CClassList::ShutDown();
    }
    CLoom* loom;
    HWND window;
};

class CSendingThread : public CThread {
public:
    CSendingThread(CLoom* loom, HWND w) : CThread(nullptr, 0, 0), window(w) {
        loom->AddThread(this);
    }
    int32_t Run() override {
        for (int i = 0; i < kSendsPerThread; ++i)
            sum += VHSendMessage(window, kMsgCount, static_cast<WPARAM>(i), 0);
        return 0;
    }
    HWND window;
    LRESULT sum = 0;
};

void BM_VHSendMessageMainThread(benchmark::State& state) {
    TWindowScope scope;
    WPARAM n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(VHSendMessage(scope.window, kMsgCount, n++, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VHSendMessageMainThread);

// The peer: the procedure called through its pointer.
void BM_VHSendMessageMainThreadPeer(benchmark::State& state) {
    WNDPROC procedure = CountingProcedure;
    benchmark::DoNotOptimize(procedure);
    WPARAM n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(procedure(nullptr, kMsgCount, n++, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VHSendMessageMainThreadPeer);

// A program thread sends; the main thread serves the sends while it waits for the thread.
void BM_VHSendMessageUserThread(benchmark::State& state) {
    TWindowScope scope;
    for (auto _ : state) {
        auto* sender = new CSendingThread(scope.loom, scope.window);
        while (sender->Pending())
            scope.loom->MainThread()->Wait(sender, kWaitUninterruptible);
        benchmark::DoNotOptimize(sender->sum);
        sender->Release();
    }
    state.SetItemsProcessed(state.iterations() * kSendsPerThread);
}
BENCHMARK(BM_VHSendMessageUserThread)->UseRealTime();

// The peer: a request and its answer between two threads (two hand-overs an item).
void BM_VHSendMessageUserThreadPeer(benchmark::State& state) {
    RunBatonHandOverPeer(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VHSendMessageUserThreadPeer)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
