/*
 * Exercises events, waits on one or several of them, thread objects and the host clock. Some waits
 * run in real time, others on a pinned tick counter that the test moves by hand; there the test
 * first polls how many waits block on the counter, so that the waiters are in place before it
 * acts. A thread object runs a function with one argument, and its end is an event that can be
 * waited for beside others. Short real sleeps give a wrong wake-up time to show itself.
 */
#include "host/kernel/clock.h"
#include "host/kernel/thread.h"
#include "host/kernel/tick_count.h"
#include "host/tests/kernel/pinned_ticks.h"
#include "host/kernel/waitable_event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Blocks (real time, bounded) until `count` waits block on the pinned counter.
bool AwaitBlockedWaits(int count) {
    // Gives up after about five seconds of polling. The count must match exactly, so the caller
    // passes the number of all waits it expects to be blocked at once.
    for (int i = 0; i < 5000; ++i) {
        if (HostTickWatchCount() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

TEST(WaitableEvent, WaitAnswersTheLowestSetEvent) {
    struct Case {
        std::vector<int> set;
        uint32_t answer;
    };
    // The index decides, not the order of the Set calls: {2, 1} answers 1. With nothing set, a
    // time-out of 0 answers at once.
    const Case cases[] = {
        {{1}, 1}, {{0, 2}, 0}, {{2}, 2}, {{}, kHostWaitTimeout}, {{2, 1}, 1},
    };
    for (const auto& c : cases) {
        THostEvent manual0(true, false), automatic(false, false), manual2(true, false);
        THostEvent* events[] = {&manual0, &automatic, &manual2};
        for (int i : c.set)
            events[i]->Set();
        EXPECT_EQ(HostWaitForAny(events, 3, 0), c.answer);
        // The auto-reset event is reset only by the wait that it ends.
        EXPECT_EQ(automatic.IsSet(), Contains(c.set, 1) && c.answer != 1);
        // Manual-reset events stay set even when they end the wait: for {0, 2} the answer is 0 and
        // both are still set afterwards.
        EXPECT_EQ(manual0.IsSet(), Contains(c.set, 0));
        EXPECT_EQ(manual2.IsSet(), Contains(c.set, 2));
    }
}

TEST(WaitableEvent, EventsStartSetAndReset) {
    THostEvent event(true, true);
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(HostWaitFor(event, 0), 0u);
    // The second wait succeeds as well because a manual-reset event is not used up by a wait; the
    // auto-reset one below is, and its second wait times out.
    EXPECT_EQ(HostWaitFor(event, 0), 0u);
    event.Reset();
    EXPECT_EQ(HostWaitFor(event, 0), kHostWaitTimeout);
    THostEvent once(false, true);
    EXPECT_EQ(HostWaitFor(once, 0), 0u);
    EXPECT_EQ(HostWaitFor(once, 0), kHostWaitTimeout);
}

TEST(WaitableEvent, AnotherThreadEndsTheWait) {
    THostEvent a(true, false), b(false, false);
    THostEvent* events[] = {&a, &b};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b.Set();
    });
    EXPECT_EQ(HostWaitForAny(events, 2, 10000), 1u);
    setter.join();
    // The wait that answered 1 has consumed the auto-reset event.
    EXPECT_FALSE(b.IsSet());
}

TEST(WaitableEvent, TimeOutFollowsTheTestClock) {
    PinnedTicks pinned(0xFFFFFF00u); // the wait spans the wrap of the counter
    THostEvent event(true, false);
    std::atomic<uint32_t> answer{0};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        answer = HostWaitFor(event, 100);
        done = true;
    });
    ASSERT_TRUE(AwaitBlockedWaits(1));
    // The wait is for 100 ticks: 60 and then 39 more make 99 and must leave it blocked, and the
    // last single tick ends it. The real sleeps between the steps give a wait that ends too early
    // the time to set done.
    AdvanceHostTickCount(60);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done);
    AdvanceHostTickCount(39);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done);
    AdvanceHostTickCount(1);
    waiter.join();
    EXPECT_EQ(answer, kHostWaitTimeout);
}

// Threads that each wait once for the event without end and count their wake-ups.
std::vector<std::thread> StartWaiters(THostEvent& event, std::atomic<int>& woken, int count) {
    // The threads keep references to the event and the counter, so the caller has to join them
    // while both still exist. Their waits have no time-out: a thread that is not woken would block
    // that join.
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i)
        waiters.emplace_back([&event, &woken] {
            if (HostWaitFor(event, kHostInfinite) == 0) ++woken;
        });
    return waiters;
}

TEST(WaitableEvent, AutoResetEventWakesExactlyOneWaiter) {
    PinnedTicks pinned(0); // lets the test see when the waiters block
    THostEvent event(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters = StartWaiters(event, woken, 3);
    ASSERT_TRUE(AwaitBlockedWaits(3));
    for (int round = 1; round <= 3; ++round) {
        event.Set();
        // Waits up to about two seconds for the wake-up that is due. The sleep after it leaves
        // room for a second waiter to come through by mistake, which would make woken exceed
        // round.
        for (int i = 0; i < 2000 && woken < round; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(woken, round);
        // The woken waiter took the signal with it, so the next round starts from a reset event.
        EXPECT_FALSE(event.IsSet());
    }
    for (auto& waiter : waiters)
        waiter.join();
}

TEST(WaitableEvent, ManualResetEventWakesEveryWaiter) {
    PinnedTicks pinned(0);
    THostEvent event(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters = StartWaiters(event, woken, 3);
    ASSERT_TRUE(AwaitBlockedWaits(3));
    // One Set has to release all three, and the event stays set because no wait resets it.
    event.Set();
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken, 3);
    EXPECT_TRUE(event.IsSet());
}

TEST(WaitableEvent, BadWaitsFail) {
    THostEvent event(true, true);
    THostEvent* one[] = {&event};
    THostEvent* missing[] = {&event, nullptr};
    std::vector<THostEvent*> tooMany(kHostMaxWaitObjects + 1, &event);
    // The event is already set, so a wait that was accepted would answer 0; the failures below can
    // come from the arguments alone. A null entry fails the whole wait even though the entry
    // before it is set.
    EXPECT_EQ(HostWaitForAny(one, 0, 0), kHostWaitFailed);
    EXPECT_EQ(HostWaitForAny(nullptr, 1, 0), kHostWaitFailed);
    EXPECT_EQ(HostWaitForAny(missing, 2, 0), kHostWaitFailed);
    EXPECT_EQ(HostWaitForAny(tooMany.data(), kHostMaxWaitObjects + 1, 0), kHostWaitFailed);
    // The limit itself is still allowed, and so is the same event in many places; the lowest index
    // answers.
    EXPECT_EQ(HostWaitForAny(tooMany.data(), kHostMaxWaitObjects, 0), 0u);
}

uint32_t Answer42(void*) {
    return 42;
}

uint32_t WaitThenAnswer(void* argument) {
    HostWaitFor(*static_cast<THostEvent*>(argument), kHostInfinite);
    return 7;
}

uint32_t Throw(void*) {
    throw std::runtime_error("escaped");
}

TEST(HostThread, EndIsWaitableAndCarriesTheResult) {
    THostThread thread;
    // An object that was never started counts as ended, and it has no end event yet.
    EXPECT_TRUE(thread.WaitForEnd(0));
    EXPECT_EQ(thread.EndEvent(), nullptr);
    ASSERT_TRUE(thread.Start(Answer42, nullptr, THostPriorityClass::kNormal));
    ASSERT_TRUE(thread.WaitForEnd(5000));
    EXPECT_FALSE(thread.Running());
    EXPECT_EQ(thread.Result(), 42u);
    ASSERT_NE(thread.EndEvent(), nullptr);
    EXPECT_TRUE(thread.EndEvent()->IsSet());
    EXPECT_NE(thread.Id(), 0);
    EXPECT_NE(thread.Id(), HostCurrentThreadId());
    EXPECT_FALSE(thread.IsCurrent());
}

TEST(HostThread, AnEscapingExceptionEndsTheThreadWithTheFailureResult) {
    THostThread thread;
    // An exception that left a plain std::thread function would terminate the process; here it
    // becomes the result of the thread.
    ASSERT_TRUE(thread.Start(Throw, nullptr, THostPriorityClass::kNormal));
    ASSERT_TRUE(thread.WaitForEnd(5000));
    EXPECT_EQ(thread.Result(), kHostThreadFailed);
}

TEST(HostThread, EndCanBeWaitedForBesideOtherEvents) {
    THostEvent release(true, false), other(true, false);
    THostThread thread;
    ASSERT_TRUE(thread.Start(WaitThenAnswer, &release, THostPriorityClass::kNormal));
    THostEvent* events[] = {&other, thread.EndEvent()};
    // Neither event is set while the thread is held up by release, so this times out. Once
    // released, the thread's end answers with its index, 1.
    EXPECT_EQ(HostWaitForAny(events, 2, 20), kHostWaitTimeout);
    EXPECT_TRUE(thread.Running());
    release.Set();
    EXPECT_EQ(HostWaitForAny(events, 2, 5000), 1u);
    EXPECT_EQ(thread.Result(), 7u);
}

TEST(HostThread, ARestartWaitsABoundedTimeForTheEarlierThread) {
    THostEvent release(true, false);
    THostThread thread;
    ASSERT_TRUE(thread.Start(WaitThenAnswer, &release, THostPriorityClass::kNormal));
    const auto start = TClock::now();
    // The first run still blocks on release, so this start waits out its limit and then goes ahead
    // with a new run.
    ASSERT_TRUE(thread.Start(Answer42, nullptr, THostPriorityClass::kNormal));
    const auto waited = TClock::now() - start;
    // The 50 ms below the limit allow for timer inaccuracy, the five seconds above it for a busy
    // machine.
    EXPECT_GE(waited, std::chrono::milliseconds(kHostThreadReuseWaitMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(kHostThreadReuseWaitMs + 5000));
    ASSERT_TRUE(thread.WaitForEnd(5000));
    EXPECT_EQ(thread.Result(), 42u);
    // The earlier thread ends later without touching the new run's record.
    release.Set();
    // Time for the earlier run to return its 7, which must not replace the 42 of the newer run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(thread.Result(), 42u);
    // An ended thread is reused at once.
    const auto again = TClock::now();
    ASSERT_TRUE(thread.Start(Answer42, nullptr, THostPriorityClass::kNormal));
    EXPECT_LT(TClock::now() - again, std::chrono::milliseconds(kHostThreadReuseWaitMs / 2));
    ASSERT_TRUE(thread.WaitForEnd(5000));
}

TEST(HostThread, SleepTakesRealTimeOnAPinnedClock) {
    PinnedTicks pinned(5);
    const auto start = TClock::now();
    // Were the sleep measured on the pinned counter, which stands still at 5, it could not end.
    HostSleep(15);
    EXPECT_GE(TClock::now() - start, std::chrono::milliseconds(15));
    EXPECT_EQ(HostTickCount(), 5u);
}

TEST(HostClock, AbsoluteTimeHasFractionsAndFollowsThePin) {
    const double now = HostUTCTime();
    // One reading has fractions and the other whole seconds, taken a moment apart, so they may
    // differ by a little over one second.
    EXPECT_LE(std::fabs(now - static_cast<double>(HostUTCSeconds())), 2.0);
    PinHostClock(true, 1000000000, 3600);
    EXPECT_EQ(HostUTCTime(), 1000000000.0);
    // The pin is undone so that later tests see the running clock again.
    PinHostClock(false);
}

} // namespace
