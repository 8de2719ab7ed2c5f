// A loom for the tests of threads, waits and semaphores: the test's own thread is the main
// thread and holds the run permission; program threads run a body the test gives them.
#pragma once

#include "core/tests/kernel_fixture.h"
#include "host/kernel/thread.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

#include <chrono>
#include <functional>
#include <utility>

// A program thread that runs the test's body.
class CTestThread : public CThread {
public:
    CTestThread(CLoom* loom, int8_t priority, std::function<void(CTestThread*)> body_)
        : CThread(nullptr, priority, 0), body(std::move(body_)) {
        if (loom) loom->AddThread(this);
    }
    int32_t Run() override {
        ++runs;
        body(this);
        return 0;
    }
    std::function<void(CTestThread*)> body;
    int runs = 0;
};

class LoomTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        main = new CThread(nullptr, kMainThreadPriority, 0);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
    }
    void TearDown() override {
        loom->KillThreads();
        loom->Release();
        KernelTest::TearDown();
    }

    // Gives the other threads the permission until `done` holds (checked with the permission
    // held), at most a few seconds of real time; answers whether it came.
    bool YieldUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            loom->YieldThread();
        }
        return true;
    }
    // Waits for the thread to end.
    void Join(CThread* t) {
        while (t->Pending())
            main->Wait(t, kWaitUninterruptible);
    }

    CThread* main = nullptr;
    CLoom* loom = nullptr;
};
