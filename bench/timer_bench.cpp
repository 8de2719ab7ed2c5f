// Timer expiries per second: a hundred repeating timers of the timer service on the application
// window, the tick counter pinned and moved on by one period per round, each round's timer
// messages dispatched. The peer is plain C++: a priority queue of deadlines whose due entries
// call a function and go back in one period later.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "core/kernel/application_hooks.h"
#include "core/services/service_registry.h"
#include "core/services/timer_service.h"
#include "host/kernel/tick_count.h"
#include "host/window/window_calls.h"
#include "ui/desktop/desktop.h"

namespace {

// Compares the cost of firing timers through window messages with that of a heap of deadlines, on
// a clock that only the benchmark moves. The service run pins the tick count and replaces the
// global desktop before it creates its timers, then undoes both at the end, on the failure path
// too. Each round advances the clock and drains the message queue, which leads to the callbacks.
// Both runs report the expiries they counted, not an expected number.
constexpr int kTimers = 100;
constexpr uint32_t kPeriodMs = 10;

// Lives on the benchmark's stack, so the reference calls return a constant and never delete it. It
// must outlive the timers that call it.
class XCounting final : public Sorvex::ITimerFunction {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    void Fire(Sorvex::ITimer*) override { ++fired; }
    int64_t fired = 0;
};

// PeekMessageW returns zero on an empty queue instead of waiting, which ends the loop. The null
// window takes messages for any window of this thread.
void Drain() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
        DispatchMessageW(&message);
}

void BM_TimerServiceExpiries(benchmark::State& state) {
    PinHostTickCount(true, 1000);
    CObject* previous = gDesktop;
    gDesktop = nullptr;
    auto* desktop = new CDesktop;
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    auto* service = registry ? static_cast<Sorvex::ITimerService*>(
                                   registry->AcquireService(kTimerServiceId, IID_ITimerService))
                             : nullptr;
    if (!desktop->AppWindow() || !service) {
        state.SkipWithError("no application window or timer service");
    } else {
        XCounting function;
        std::vector<Sorvex::ITimer*> timers;
        // Dividing by 1000.0 gives 0.01 seconds; an integer division would give 0.
        for (int i = 0; i < kTimers; ++i)
            timers.push_back(service->CreateTimer(0, kPeriodMs / 1000.0, &function, IID_ITimer));
        for (auto _ : state) {
            AdvanceHostTickCount(kPeriodMs);
            Drain();
        }
        state.SetItemsProcessed(function.fired);
        for (Sorvex::ITimer* timer : timers) {
            timer->Invalidate();
            timer->Release();
        }
        // Handles messages still queued after the timers are invalidated, while function is still
        // in scope.
        Drain();
    }
    if (service) service->Release();
    if (registry) registry->Release();
    desktop->Release();
    gDesktop = previous;
    PinHostTickCount(false);
}
BENCHMARK(BM_TimerServiceExpiries);

void BM_PlainDeadlineQueue(benchmark::State& state) {
    using TEntry = std::pair<uint64_t, int>;
    // std::greater turns the queue into a min-heap, so top() is the earliest deadline.
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> due;
    int64_t fired = 0;
    std::function<void(int)> fire = [&](int) { ++fired; };
    uint64_t now = 0;
    for (int i = 0; i < kTimers; ++i)
        due.push({kPeriodMs, i});
    for (auto _ : state) {
        now += kPeriodMs;
        // Ends because each entry returns later than now: at 10 all hundred are popped and pushed
        // back with 20.
        while (!due.empty() && due.top().first <= now) {
            const TEntry entry = due.top();
            due.pop();
            fire(entry.second);
            due.push({now + kPeriodMs, entry.second});
        }
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(fired);
}
BENCHMARK(BM_PlainDeadlineQueue);

} // namespace
