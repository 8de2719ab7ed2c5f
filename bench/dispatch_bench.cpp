// The runtime's message and event paths: posting messages to the message dispatcher and having
// the user thread execute them (10^3 and 10^5 queued), a pipe's throughput with 4 KB and 64 KB
// buffers, and the dispatch of one event through 1 and 8 dispatch modules. The plain C++ peers:
// a deque of calls drained by a worker thread under a mutex and condition variable, a pipe of
// the operating system between two threads, and a chain of virtual calls.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/type_registry.h"
#include "host/messages/message_numbers.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/generic_threads/pipe.h"
#include "runtime/application/threads/ui_thread.h"

namespace {

constexpr uint32_t kMsgBenchCount = 0x71C04;
int64_t gExecuted = 0;
void Count(TMessage*, uint32_t) {
    ++gExecuted;
}
TMsgReg sCount(kMsgBenchCount, &Count);

// A program: the class registry, the main thread with its loom, the application and its
// dispatchers.
struct TProgram {
    TProgram() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        main = new CMainThread;
        main->SetPriority(kMainThreadPriority);
        loom = new CLoom(main);
        main->Release();
        app = new CApplication;
        app->SetLoom(loom);
        app->MakeDispatchers();
    }
    ~TProgram() {
        loom->KillThreads();
        app->Release();
        loom->Release();
        CClassList::ShutDown();
    }
    // Waits until the user threads have executed everything queued.
    void Drain() {
        CMsgDispatcher* d = app->MsgDispatcher();
        while (d->MainQueue()->Peek() || d->HasForegroundThread()) {
            if (CUserThread* f = d->AcquireForegroundThread()) {
                const bool working = f->Pending();
                while (f->Pending())
                    main->Wait(f, kWaitUninterruptible);
                f->Release();
                if (working) continue;
            }
            loom->YieldThread(); // a thread that has not started yet
        }
    }
    CMainThread* main;
    CLoom* loom;
    CApplication* app;
};

void BM_PostAndExecute(benchmark::State& state) {
    TProgram program;
    CMsgDispatcher* d = program.app->MsgDispatcher();
    d->Start();
    const auto n = state.range(0);
    auto* message = new TMessage(kMsgBenchCount, nullptr);
    for (auto _ : state) {
        gExecuted = 0;
        {
            // One run: no thread takes an element before all are queued.
            TUndoGroup group;
            for (int64_t i = 0; i < n; ++i)
                d->PostMessage(message, nullptr, nullptr, 0);
        }
        program.Drain();
        if (gExecuted != n) state.SkipWithError("messages were lost");
    }
    message->Release();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostAndExecute)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: calls queued in a deque, drained by a worker thread.
void BM_PostAndExecutePeer(benchmark::State& state) {
    const auto n = state.range(0);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<void (*)()> calls;
    bool stop = false;
    static int64_t executed = 0;
    std::thread worker([&] {
        std::unique_lock<std::mutex> hold(mutex);
        for (;;) {
            changed.wait(hold, [&] { return !calls.empty() || stop; });
            if (calls.empty() && stop) return;
            while (!calls.empty()) {
                void (*call)() = calls.front();
                calls.pop_front();
                call();
            }
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        executed = 0;
        {
            std::lock_guard<std::mutex> hold(mutex);
            for (int64_t i = 0; i < n; ++i)
                calls.push_back([] { ++executed; });
        }
        changed.notify_all();
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [&] { return calls.empty(); });
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        stop = true;
    }
    changed.notify_all();
    worker.join();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PostAndExecutePeer)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int32_t kPipeBytes = 4 << 20;

int32_t ProduceBytes(int kind, TStream* tail, uintptr_t) {
    if (kind != kPipeProduce) return 0;
    std::vector<uint8_t> chunk(4096, 0x5A);
    for (int32_t written = 0; written < kPipeBytes; written += 4096)
        tail->Write(4096, chunk.data());
    return 0;
}

void BM_PipeThroughput(benchmark::State& state) {
    TProgram program;
    const auto buffer = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> readerBuffer(static_cast<size_t>(buffer));
    std::vector<uint8_t> out(1 << 16);
    for (auto _ : state) {
        auto* knot = new CPipeKnot(false, &ProduceBytes, 0);
        knot->SetBuffer(readerBuffer.data(), buffer);
        int64_t total = 0;
        for (int32_t n; (n = knot->ReadMax(static_cast<int32_t>(out.size()), out.data())) > 0;)
            total += n;
        knot->Release();
        if (total != kPipeBytes) state.SkipWithError("bytes were lost");
    }
    state.SetBytesProcessed(state.iterations() * kPipeBytes);
}
BENCHMARK(BM_PipeThroughput)->Arg(4096)->Arg(65536)->UseRealTime();

// The peer: an operating-system pipe between a writing and a reading thread, written and read
// in pieces of the buffer's size.
void BM_PipeThroughputPeer(benchmark::State& state) {
    const auto buffer = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> in(buffer);
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        std::thread writer([&] {
            std::vector<uint8_t> chunk(buffer, 0x5A);
            for (size_t written = 0; written < kPipeBytes;) {
                const ssize_t n = write(fds[1], chunk.data(), chunk.size());
                if (n <= 0) break;
                written += static_cast<size_t>(n);
            }
            close(fds[1]);
        });
        int64_t total = 0;
        for (ssize_t n; (n = read(fds[0], in.data(), in.size())) > 0;)
            total += n;
        writer.join();
        close(fds[0]);
        if (total != kPipeBytes) state.SkipWithError("bytes were lost");
    }
    state.SetBytesProcessed(state.iterations() * kPipeBytes);
}
BENCHMARK(BM_PipeThroughputPeer)->Arg(4096)->Arg(65536)->UseRealTime();

// A module that passes every event on.
class CPassingModule : public CDispatchModule {
public:
    bool HandleEvent(TEventData* e) override { return e->message == kWMNull + 1; }
};
// The last module: handles the event.
class CTakingModule : public CDispatchModule {
public:
    bool HandleEvent(TEventData*) override { return true; }
};

void BM_DispatchThroughModules(benchmark::State& state) {
    TProgram program;
    auto* d = new CDispatcher;
    auto* last = new CTakingModule;
    d->AddDispatchModule(last);
    last->Release();
    for (int64_t i = 1; i < state.range(0); ++i) {
        auto* m = new CPassingModule;
        d->AddDispatchModule(m);
        m->Release();
    }
    TEventData e{};
    for (auto _ : state)
        benchmark::DoNotOptimize(d->Dispatch(&e));
    d->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchThroughModules)->Arg(1)->Arg(8);

// The peer: a chain of virtual calls.
struct THandler {
    virtual ~THandler() = default;
    virtual bool Handle(TEventData* e) = 0;
    THandler* next = nullptr;
};
struct TPassing final : THandler {
    bool Handle(TEventData* e) override { return e->message == kWMNull + 1; }
};
struct TTaking final : THandler {
    bool Handle(TEventData*) override { return true; }
};

void BM_DispatchThroughModulesPeer(benchmark::State& state) {
    std::vector<std::unique_ptr<THandler>> chain;
    chain.push_back(std::make_unique<TTaking>());
    for (int64_t i = 1; i < state.range(0); ++i) {
        chain.push_back(std::make_unique<TPassing>());
        chain.back()->next = chain[chain.size() - 2].get();
    }
    TEventData e{};
    for (auto _ : state) {
        bool handled = false;
        for (THandler* h = chain.back().get(); h && !handled; h = h->next)
            handled = h->Handle(&e);
        benchmark::DoNotOptimize(handled);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchThroughModulesPeer)->Arg(1)->Arg(8);

} // namespace

BENCHMARK_MAIN();
