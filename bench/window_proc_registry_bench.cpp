// Routing a message through a window-procedure registry: a single registry (one set lookup)
// and multi registries of 1, 8 and 31 hooks of which only the oldest wants the message (one map
// lookup, then the walk along the mask). Peer: the plain C++ of one hook, a set lookup and a
// virtual call. Then round trips of a program thread's window message carried to the main
// thread through the application window, against a request and its answer handed between two
// threads through a mutex and a condition variable.
#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

#include "bench/baton_peer.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/desktop/desktop.h"

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

constexpr uint32_t kMsgWanted = kWMUser + 1;
constexpr uint32_t kMsgOther = kWMUser + 2;
constexpr int kRoundTripsPerThread = 1000;

class XCountingHook final : public XBase<TInterfaceList<IWindowProc>> {
public:
    int32_t WindowProc(HWND, uint32_t, WPARAM wParam, LPARAM, LRESULT* result,
                       TWindowProcContext*) override {
        *result = static_cast<LRESULT>(wParam + 1);
        return kWindowProcHandled;
    }
};

void BM_DispatchSingleRegistry(benchmark::State& state) {
    auto* hook = new XCountingHook;
    const uint32_t messages[] = {kMsgWanted};
    auto* registry = new XSingleProcRegistry(nullptr, hook, false, messages, 1, nullptr);
    hook->Release();
    WPARAM n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry->Dispatch(nullptr, kMsgWanted, n++, 0, 0));
    registry->OwnRelease();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchSingleRegistry);

void BM_DispatchMultiRegistry(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    auto* registry = new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0, nullptr);
    const uint32_t wanted[] = {kMsgWanted};
    const uint32_t other[] = {kMsgOther};
    for (int i = 0; i < count; ++i) {
        auto* hook = new XCountingHook;
        registry->Register(hook, false, i == 0 ? wanted : other, 1);
        hook->Release();
    }
    WPARAM n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry->Dispatch(nullptr, kMsgWanted, n++, 0, 0));
    registry->OwnRelease();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchMultiRegistry)->Arg(1)->Arg(8)->Arg(31);

// The peer: the hook found in a set and called through its interface.
void BM_DispatchPeer(benchmark::State& state) {
    auto* hook = new XCountingHook;
    IWindowProc* proc = hook;
    benchmark::DoNotOptimize(static_cast<const void*>(proc));
    const std::unordered_set<uint32_t> messages{kMsgWanted};
    WPARAM n = 0;
    for (auto _ : state) {
        LRESULT result = 0;
        if (messages.count(kMsgWanted))
            proc->WindowProc(nullptr, kMsgWanted, n++, 0, &result, nullptr);
        benchmark::DoNotOptimize(result);
    }
    hook->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchPeer);

// A loom with the benchmark's thread as the main thread, a desktop with its application window
// and a framework window that answers the message.
struct TMainThreadScope {
    TMainThreadScope() {
        CClassList::FirstStart();
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        desktop = new CDesktop;
        desktop->AppWindow();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kClassName;
        RegisterClassExW(&description);
        auto* hook = new XCountingHook;
        const uint32_t messages[] = {kMsgWanted};
        auto* registry =
            new XSingleProcRegistry(nullptr, hook, false, messages, 1, &DefWindowProcW);
        hook->Release();
        window = CreateWindowExW(0, kClassName, u"", kWSOverlapped, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, static_cast<IWindowProcRegistry*>(registry));
        registry->OwnRelease();
    }
    ~TMainThreadScope() {
        DestroyWindow(window);
        UnregisterClassW(kClassName, nullptr);
        desktop->Release();
        loom->KillThreads();
        loom->Release();
        CClassList::ShutDown();
    }
    static constexpr const char16_t* kClassName = u"RegistryBench";
    CLoom* loom;
    CDesktop* desktop;
    HWND window;
};

class CRoundTripThread : public CThread {
public:
    CRoundTripThread(CLoom* loom, HWND w) : CThread(nullptr, 0, 0), window(w) {
        loom->AddThread(this);
    }
    int32_t Run() override {
        for (int i = 0; i < kRoundTripsPerThread; ++i)
            sum += gLoom->SendMainThreadMessage(window, kMsgWanted, static_cast<WPARAM>(i), 0);
        return 0;
    }
    HWND window;
    LRESULT sum = 0;
};

void BM_SendMainThreadMessageCrossThread(benchmark::State& state) {
    TMainThreadScope scope;
    for (auto _ : state) {
        auto* sender = new CRoundTripThread(scope.loom, scope.window);
        while (sender->Pending())
            scope.loom->MainThread()->Wait(sender, kWaitUninterruptible);
        benchmark::DoNotOptimize(sender->sum);
        sender->Release();
    }
    state.SetItemsProcessed(state.iterations() * kRoundTripsPerThread);
}
BENCHMARK(BM_SendMainThreadMessageCrossThread)->UseRealTime();

// The peer: a request and its answer between two threads (two hand-overs an item).
void BM_SendMainThreadMessagePeer(benchmark::State& state) {
    RunBatonHandOverPeer(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMainThreadMessagePeer)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
