// Round trips of other threads' work through the frame window, from one and from four program
// threads: a framework message delivered on the main thread while the sender waits in its send
// (0x8023), and one delivered for a thread that waits for the delivery's signal (0x8028). Peer:
// the same requests handed to a serving thread through a mutex and a condition variable, each
// client waiting for its own answer.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "desktop/mdi/mdi_frame.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/desktop/desktop.h"

namespace {

constexpr uint32_t kMsgBenchProbe = 0xF0844;
constexpr int kFrameRoundTrips = 500;

// Answers the probe with the count of probes it had.
class CBenchProbeReceiver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgBenchProbe, &Probe); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Probe(CObject* self) {
        return static_cast<uintptr_t>(++static_cast<CBenchProbeReceiver*>(self)->probes);
    }
    int32_t probes = 0;
};
TClass CBenchProbeReceiver::sClass(ClassId(0xF0841), kCObjectClassTag, 0,
                                   &CBenchProbeReceiver::RegisterClass);

// A loom with the benchmark's thread as the main thread, a desktop and its frame window.
struct TFrameScope {
    TFrameScope() {
        CClassList::FirstStart();
        CThread* main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release();
        desktop = new CDesktop;
        frame = new CMDIFrame;
        frame->CreateFrameWindow(RECT{0, 0, 400, 300}, u"Bench");
        receiver = new CBenchProbeReceiver;
    }
    ~TFrameScope() {
        receiver->Release();
        frame->Release();
        MSG m;
        while (PeekMessageW(&m, nullptr, kWMQuit, kWMQuit, kPMRemove)) {
        }
        desktop->Release();
        loom->KillThreads();
        loom->Release();
        CClassList::ShutDown();
    }
    CLoom* loom;
    CDesktop* desktop;
    CMDIFrame* frame;
    CBenchProbeReceiver* receiver;
};

class CFrameSender : public CThread {
public:
    CFrameSender(TFrameScope& s, bool w, std::atomic<int>& d)
        : CThread(nullptr, 0, 0), scope(s), waiting(w), done(d) {
        scope.loom->AddThread(this);
    }
    int32_t Run() override {
        TMessage probe(kMsgBenchProbe, nullptr);
        for (int i = 0; i < kFrameRoundTrips; ++i)
            sum += waiting ? gLoom->DeliverForWaitingThread(&probe, scope.receiver)
                           : gLoom->SendMainThreadMessage(&probe, scope.receiver);
        ++done;
        return 0;
    }
    TFrameScope& scope;
    bool waiting;
    std::atomic<int>& done;
    int64_t sum = 0;
};

// The main thread dispatches its queue without the run permission until the senders are done.
void RunFrameRoundTrips(benchmark::State& state, bool waiting) {
    TFrameScope scope;
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::atomic<int> done{0};
        std::vector<CFrameSender*> senders;
        for (int i = 0; i < count; ++i)
            senders.push_back(new CFrameSender(scope, waiting, done));
        scope.loom->ReleaseRunPermission();
        while (done.load() < count) {
            MsgWaitForMultipleObjects(0, nullptr, 5, kQSAllInput | kQSAllPostMessage);
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove))
                DispatchMessageW(&m);
        }
        scope.loom->RequestRunPermission(scope.loom->MainThread());
        for (CFrameSender* sender : senders) {
            while (sender->Pending())
                scope.loom->MainThread()->Wait(sender, kWaitUninterruptible);
            benchmark::DoNotOptimize(sender->sum);
            sender->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * count * kFrameRoundTrips);
}

void BM_FrameRelayedMessage(benchmark::State& state) {
    RunFrameRoundTrips(state, false);
}
BENCHMARK(BM_FrameRelayedMessage)->Arg(1)->Arg(4)->UseRealTime();

void BM_FrameDeliveryForWaitingThread(benchmark::State& state) {
    RunFrameRoundTrips(state, true);
}
BENCHMARK(BM_FrameDeliveryForWaitingThread)->Arg(1)->Arg(4)->UseRealTime();

// The peer: clients hand their requests to the serving thread through one mutex and condition
// variable and wait for their own answer.
void BM_FrameRoundTripPeer(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    struct TRequest {
        int64_t answer = 0;
        bool answered = false;
    };
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<TRequest*> requests;
        int finished = 0;
        int64_t probes = 0;
        std::vector<std::thread> clients;
        for (int c = 0; c < count; ++c)
            clients.emplace_back([&] {
                int64_t sum = 0;
                for (int i = 0; i < kFrameRoundTrips; ++i) {
                    TRequest request;
                    std::unique_lock<std::mutex> hold(mutex);
                    requests.push_back(&request);
                    changed.notify_all();
                    changed.wait(hold, [&] { return request.answered; });
                    sum += request.answer;
                }
                std::lock_guard<std::mutex> hold(mutex);
                ++finished;
                changed.notify_all();
                benchmark::DoNotOptimize(sum);
            });
        {
            std::unique_lock<std::mutex> hold(mutex);
            for (;;) {
                changed.wait(hold, [&] { return !requests.empty() || finished == count; });
                if (requests.empty()) break;
                while (!requests.empty()) {
                    TRequest* r = requests.front();
                    requests.pop_front();
                    r->answer = ++probes;
                    r->answered = true;
                }
                changed.notify_all();
            }
        }
        for (std::thread& t : clients)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * count * kFrameRoundTrips);
}
BENCHMARK(BM_FrameRoundTripPeer)->Arg(1)->Arg(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
