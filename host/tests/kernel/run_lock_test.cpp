/*
 * Drives a lock that goes to waiting threads by priority class and, within a class, by arrival.
 * The usual shape is that the test's own thread holds the lock, starts waiters one by one and
 * polls the waiter count before it starts the next, so the arrival order is known. It then
 * releases and looks at who ran, and when. Plain variables that other threads write are guarded by
 * the lock itself and read after a join.
 */
#include "host/kernel/run_lock.h"
#include "host/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Blocks until the lock has `count` waiters (real time, bounded).
bool AwaitWaiters(const THostRunLock& lock, int count) {
    // At least 5000 sleeps of a millisecond pass before giving up, so a waiter that does not
    // arrive shows as a false answer after some five seconds, not as a hang.
    for (int i = 0; i < 5000; ++i) {
        if (lock.Waiters() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The holder lets waiters of the given priorities arrive in order, then releases: answers the
// indexes of the waiters in the order they were admitted.
std::vector<int> AdmissionOrder(const std::vector<int8_t>& priorities) {
    THostRunLock lock;
    lock.Acquire();
    std::vector<int> order;
    std::vector<std::thread> waiters;
    for (size_t i = 0; i < priorities.size(); ++i) {
        // The index and the priority are copied because the loop moves on while the thread still
        // waits. The lock and the list are shared by reference, which holds because the threads
        // are joined before this function returns.
        waiters.emplace_back([&lock, &order, i, p = priorities[i]] {
            lock.Acquire(PriorityClassOf(p));
            order.push_back(static_cast<int>(i)); // guarded by the run lock itself
            lock.Release();
        });
        // Without this pause two new threads could reach the lock in either order. The count is
        // exactly i + 1 because the holder lets nobody through yet.
        EXPECT_TRUE(AwaitWaiters(lock, static_cast<int>(i) + 1));
    }
    // Admits the first waiter; each waiter's own release then admits the next.
    lock.Release();
    for (auto& waiter : waiters)
        waiter.join();
    return order;
}

TEST(RunLock, AdmitsByPriorityClassThenByArrival) {
    struct Case {
        std::vector<int8_t> priorities; // in arrival order
        std::vector<int> admitted;      // indexes into priorities
    };
    // Take {0, 10, 127, -5, 0}: 10 and 127 share the highest class present and go first as they
    // came (1, 2), then the two zeros (0, 4), then -5 (3). The size of a number within its class
    // does not count, so {127, 10} and {10, 127} both give {0, 1}.
    const Case cases[] = {
        {{-5, 0, 10}, {2, 1, 0}},
        {{10, -5, 0}, {0, 2, 1}},
        {{10, 127}, {0, 1}},
        {{127, 10}, {0, 1}},
        {{0, 10, 127, -5, 0}, {1, 2, 0, 4, 3}},
        {{-1, -128, 0, 1}, {3, 2, 0, 1}},
    };
    // A wrong order could come out right by luck once, so each case runs ten times.
    for (const auto& c : cases)
        for (int round = 0; round < 10; ++round)
            EXPECT_EQ(AdmissionOrder(c.priorities), c.admitted) << "round " << round;
}

TEST(RunLock, PriorityClassesOfThePrograms) {
    EXPECT_EQ(PriorityClassOf(-5), THostPriorityClass::kLowest);
    EXPECT_EQ(PriorityClassOf(-128), THostPriorityClass::kLowest);
    EXPECT_EQ(PriorityClassOf(0), THostPriorityClass::kNormal);
    EXPECT_EQ(PriorityClassOf(1), THostPriorityClass::kAboveNormal);
    EXPECT_EQ(PriorityClassOf(127), THostPriorityClass::kAboveNormal);
}

TEST(RunLock, ReleaseAndRequestAtOnceQueuesBehindTheWaiter) {
    THostRunLock lock;
    lock.Acquire();
    std::atomic<bool> ran{false};
    std::thread waiter([&] {
        lock.Acquire();
        ran = true;
        lock.Release();
    });
    EXPECT_TRUE(AwaitWaiters(lock, 1));
    lock.Release();
    // The waiter may not have woken yet when its former holder asks again. Seeing ran set right
    // after this call shows that the lock went to the waiter first, though the holder was quicker.
    lock.Acquire();
    EXPECT_TRUE(ran);
    lock.Release();
    waiter.join();
    EXPECT_TRUE(lock.TryAcquire());
    lock.Release();
}

TEST(RunLock, TheHolderAcquiresAgainAndReleasesAsOften) {
    THostRunLock lock;
    lock.Acquire();
    lock.Acquire(THostPriorityClass::kLowest);
    // The third hold of the same thread, so three releases are needed before anybody else gets in.
    EXPECT_TRUE(lock.TryAcquire());
    std::atomic<bool> ran{false};
    std::thread waiter([&] {
        EXPECT_FALSE(lock.HeldByCurrentThread());
        // Were this counted, the depth would fall from 3 to 2, and the holder's next two releases
        // would already free the lock.
        lock.Release(); // not the holder's: ignored
        lock.Acquire();
        ran = true;
        EXPECT_TRUE(lock.HeldByCurrentThread());
        lock.Release();
    });
    EXPECT_TRUE(AwaitWaiters(lock, 1));
    lock.Release();
    lock.Release();
    EXPECT_TRUE(lock.HeldByCurrentThread());
    EXPECT_FALSE(ran);
    lock.Release();
    waiter.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(lock.HeldByCurrentThread());
}

// The lock tells which thread waits, by the priority the thread is bound to: a count of
// waiters rises for whichever thread comes first.
TEST(RunLock, TellsWhetherAGivenThreadWaits) {
    THostRunLock lock;
    lock.Acquire();
    THostPriority first, second;
    // The binding comes before the acquire, since the lock tells waiters apart by the address
    // bound to them. It is undone before the thread ends.
    const auto waitAs = [&lock](THostPriority* bound) {
        BindCurrentThreadPriority(bound);
        lock.Acquire();
        lock.Release();
        BindCurrentThreadPriority(nullptr);
    };
    EXPECT_FALSE(lock.Waits(&first));
    std::thread one(waitAs, &first);
    EXPECT_TRUE(AwaitWaiters(lock, 1));
    EXPECT_TRUE(lock.Waits(&first));
    EXPECT_FALSE(lock.Waits(&second)) << "another thread came";
    EXPECT_FALSE(lock.Waits(nullptr));
    std::thread two(waitAs, &second);
    EXPECT_TRUE(AwaitWaiters(lock, 2));
    EXPECT_TRUE(lock.Waits(&second));
    lock.Release();
    one.join();
    two.join();
    EXPECT_FALSE(lock.Waits(&first)) << "admitted, it waits no more";
    EXPECT_FALSE(lock.Waits(&second));
}

TEST(RunLock, TryAcquireFailsWhileAnotherThreadHoldsIt) {
    THostRunLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    // Starts as true so that the false checked below must come from the other thread.
    bool taken = true;
    std::thread other([&] { taken = lock.TryAcquire(); });
    other.join();
    EXPECT_FALSE(taken);
    lock.Release();
    std::thread again([&] {
        taken = lock.TryAcquire();
        if (taken) lock.Release();
    });
    again.join();
    EXPECT_TRUE(taken);
}

struct TRanked {
    THostRunLock* lock;
    std::vector<int>* order;
    int label;
};

uint32_t AcquireByOwnClass(void* argument) {
    auto* ranked = static_cast<TRanked*>(argument);
    // Names no class, so the lock goes by the class of the calling thread.
    ranked->lock->Acquire();
    ranked->order->push_back(ranked->label);
    ranked->lock->Release();
    return 0;
}

// A thread's class is read when the lock chooses, so raising a waiting thread counts, and a new
// thread starts in the class it was given.
TEST(RunLock, ThreadClassesCountWhileWaiting) {
    THostRunLock lock;
    lock.Acquire();
    std::vector<int> order;
    TRanked first{&lock, &order, 1}, second{&lock, &order, 2}, third{&lock, &order, 3};
    THostThread a, b, c;
    ASSERT_TRUE(a.Start(AcquireByOwnClass, &first, THostPriorityClass::kNormal));
    EXPECT_TRUE(AwaitWaiters(lock, 1));
    ASSERT_TRUE(b.Start(AcquireByOwnClass, &second, THostPriorityClass::kNormal));
    EXPECT_TRUE(AwaitWaiters(lock, 2));
    ASSERT_TRUE(c.Start(AcquireByOwnClass, &third, THostPriorityClass::kHighest));
    EXPECT_TRUE(AwaitWaiters(lock, 3));
    // Raised while already queued: the classes are now normal, above normal and highest for labels
    // 1, 2 and 3, so the admission runs against the arrival, 3, 2, 1.
    b.SetPriorityClass(THostPriorityClass::kAboveNormal);
    EXPECT_EQ(b.PriorityClass(), THostPriorityClass::kAboveNormal);
    lock.Release();
    ASSERT_TRUE(a.WaitForEnd(5000));
    ASSERT_TRUE(b.WaitForEnd(5000));
    ASSERT_TRUE(c.WaitForEnd(5000));
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(RunLock, CurrentThreadPriorityIsTheThreadsOwn) {
    THostPriority& own = CurrentThreadPriority();
    // The value belongs to the thread that also runs the other tests, so it is put back at the
    // end.
    const THostPriorityClass saved = own.value;
    own.value = THostPriorityClass::kAboveNormal;
    THostPriorityClass seen = THostPriorityClass::kLowest;
    std::thread other([&] { seen = CurrentThreadPriority().value; });
    other.join();
    EXPECT_EQ(seen, THostPriorityClass::kNormal);
    EXPECT_EQ(CurrentThreadPriority().value, THostPriorityClass::kAboveNormal);
    own.value = saved;
}

} // namespace
