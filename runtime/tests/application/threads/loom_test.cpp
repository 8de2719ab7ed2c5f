/*
 * Checks the cooperative threads, of which just the one holding the run permission may run program
 * code. Each test body runs as the main thread and starts with the permission, so a new
 * CTestThread stays pending until the main thread yields, waits, joins or releases. Tests that
 * block in real time first give the permission up and request it again before they go on with the
 * loom. Flags read without the permission are atomic. Threads, signals and caught exceptions are
 * counted objects, and the tests release their own references once the threads have ended.
 */
#include "runtime/application/threads/loom.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "host/kernel/tick_count.h"
#include "host/kernel/waitable_event.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/tests/change_watcher.h"
#include "runtime/tests/loom_fixture.h"
#include "runtime/application/threads/thread.h"
#include "host/tests/kernel/pinned_ticks.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits in real time, without the run permission, for a flag another thread sets.
bool Eventually(const std::atomic<bool>& flag) {
    // The limit turns a thread that never sets its flag into a failed test instead of a hang. The
    // caller must have released the permission first, or the awaited thread could not get it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using ThreadLoomTest = LoomTest;

TEST_F(ThreadLoomTest, TheMainThreadHoldsThePermissionAndNullRequestsNothing) {
    EXPECT_EQ(gLoom, loom);
    EXPECT_EQ(loom->ThisThread(), main);
    EXPECT_EQ(loom->MainThread(), main);
    EXPECT_TRUE(loom->HoldsRunPermission());
    EXPECT_TRUE(main->Living());
    EXPECT_EQ(loom->CountThreads(), 1);
    loom->RequestRunPermission(nullptr);
    EXPECT_EQ(loom->ThisThread(), main);
    EXPECT_EQ(loom->OriginatingThread(), main);
}

TEST_F(ThreadLoomTest, TheSliceEndsTwoHundredFiftyMillisecondsAfterEachGrant) {
    PinnedTicks clock(70000);
    // Granted at tick 70000, the slice ends at 70250.
    loom->YieldThread(); // a new grant on the test clock
    EXPECT_EQ(loom->SliceEnd(), 70000u + kTimeSliceMs);
    AdvanceHostTickCount(kTimeSliceMs);
    // At 70250 exactly the slice still counts as running; one tick later, at 70251, it is over.
    // That yield is a new grant, so the next end is 70501.
    EXPECT_FALSE(loom->YieldIfTimeSliceOver());
    AdvanceHostTickCount(1);
    EXPECT_TRUE(loom->YieldIfTimeSliceOver());
    EXPECT_EQ(loom->SliceEnd(), 70251u + kTimeSliceMs); // granted again
    EXPECT_FALSE(YieldIfTimeSliceOver());

    // Inhibited, the yields do nothing.
    AdvanceHostTickCount(1000);
    // The clock now stands at 71251, well past 70501, so the inhibition alone holds the yield
    // back. The member is static and has to go back to 0, or yields would stay off after this
    // test.
    CLoom::sInhibitThreads = 1;
    EXPECT_FALSE(loom->YieldIfTimeSliceOver());
    CLoom::sInhibitThreads = 0;
    EXPECT_TRUE(loom->YieldIfTimeSliceOver());

    // The cancel thread becoming cancelable ends the slice at once.
    loom->SetCancelThread(main);
    EXPECT_FALSE(loom->YieldIfTimeSliceOver());
    // Becoming cancelable sets the slice end to 0, which any later tick has passed, so the next
    // check yields although no time went by on the pinned clock.
    main->AbleCancel(true);
    EXPECT_EQ(loom->SliceEnd(), 0u);
    EXPECT_TRUE(loom->YieldIfTimeSliceOver());
    // A thread that is not the cancel thread leaves the slice alone.
    main->AbleCancel(false);
    loom->SetCancelThread(nullptr);
    main->AbleCancel(true);
    EXPECT_NE(loom->SliceEnd(), 0u);
    main->AbleCancel(false);
}

TEST_F(ThreadLoomTest, ThreadsRunOneAtATimeAndEndByReturning) {
    // If two bodies were ever between the increment and the decrement together, `now` would reach
    // 2. The yield comes after the decrement, so a thread that has given way is not counted.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    auto body = [&](CTestThread*) {
        for (int i = 0; i < 20; ++i) {
            const int now = ++inside;
            if (now > most) most = now;
            --inside;
            loom->YieldThread();
        }
    };
    auto* a = new CTestThread(loom, 0, body);
    auto* b = new CTestThread(loom, 0, body);
    // Constructing a thread with a loom adds it at once, but it cannot start while the main thread
    // keeps the permission. The count of 3 is the main thread and these two.
    EXPECT_TRUE(a->Pending());
    EXPECT_EQ(loom->CountThreads(), 3);
    Join(a);
    Join(b);
    EXPECT_EQ(most.load(), 1);
    // An ended thread has lost its host handle and its loom, but the object lives on through the
    // test's reference, which is what allows AddThread to start it again below.
    EXPECT_EQ(a->LifeState(), kThreadEnded);
    EXPECT_FALSE(a->HasHandle());
    EXPECT_EQ(a->Loom(), nullptr);
    EXPECT_EQ(loom->CountThreads(), 1);
    // A thread object may run again once its thread has ended.
    loom->AddThread(a);
    Join(a);
    EXPECT_EQ(a->runs, 2);
    a->Release();
    b->Release();
}

TEST_F(ThreadLoomTest, SuspendedThreadsHandOverOneAtATime) {
    THostEvent gateA(true, false);
    THostEvent gateB(true, false);
    std::atomic<bool> aSuspended{false}, bSuspended{false}, aResumed{false};
    auto* a = new CTestThread(loom, 0, [&](CTestThread* self) {
        // Suspending gives the permission up and returns the thread, which ResumeRunPermission
        // needs to take it back for the same one. The flag is set just between these two calls.
        CThread* s = loom->SuspendRunPermission();
        EXPECT_EQ(s, self);
        EXPECT_TRUE(self->Flags() & kThreadSuspended);
        aSuspended = true;
        // This blocks the host thread itself. Done with the permission held, it would stop every
        // other thread of the loom.
        HostWaitFor(gateA, kHostInfinite);
        loom->ResumeRunPermission(s);
        EXPECT_FALSE(self->Flags() & kThreadSuspended);
        aResumed = true;
    });
    loom->ReleaseRunPermission();
    ASSERT_TRUE(Eventually(aSuspended));
    // The main thread takes the permission back before it creates `b`, since adding a thread works
    // on the loom's own state.
    loom->RequestRunPermission(main);
    auto* b = new CTestThread(loom, 0, [&](CTestThread*) {
        // While `a` is still suspended, `b` stays inside this call and does not reach the next
        // line.
        CThread* s = loom->SuspendRunPermission();
        bSuspended = true;
        HostWaitFor(gateB, kHostInfinite);
        loom->ResumeRunPermission(s);
    });
    loom->ReleaseRunPermission();
    // The sleep happens without the permission, so `b` is free to run up to its own suspension and
    // get held there.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(bSuspended.load()); // waits for the hand-over event
    // Now `a` can resume, and its resumption lets `b` finish suspending. `b` then waits for its
    // own gate, which is opened before the main thread asks for the permission again.
    gateA.Set();
    ASSERT_TRUE(Eventually(bSuspended));
    gateB.Set();
    loom->RequestRunPermission(main);
    Join(a);
    Join(b);
    EXPECT_TRUE(aResumed.load());
    // The main thread suspends without the hand-over.
    CThread* s = loom->SuspendRunPermission();
    EXPECT_EQ(s, main);
    // Between suspending and resuming nobody holds the permission, so there is no current thread.
    EXPECT_EQ(loom->ThisThread(), nullptr);
    loom->ResumeRunPermission(s);
    EXPECT_EQ(loom->ThisThread(), main);
    a->Release();
    b->Release();
}

TEST_F(ThreadLoomTest, ExclusiveRaisesThePriorityForItsScope) {
    int8_t old = 0;
    // The call returns the thread it raised and stores the former priority through the pointer.
    // EndExclusive needs both, so they have to be kept for the whole scope.
    CThread* t = loom->BeginExclusive(&old);
    EXPECT_EQ(t, main);
    EXPECT_EQ(old, kMainThreadPriority);
    EXPECT_EQ(main->Priority(), kPriorityExclusive);
    EXPECT_EQ(main->WindowsPriority(), THostPriorityClass::kHighest);
    loom->EndExclusive(t, old);
    EXPECT_EQ(main->Priority(), kMainThreadPriority);
}

TEST_F(ThreadLoomTest, KillThreadsSparesTheMainThreadAndRefusesNewThreads) {
    // Nobody alerts this signal, so the threads can leave their waits just by an exception.
    auto* never = new CSignal;
    std::atomic<int> killed{0};
    auto body = [&](CTestThread* self) {
        try {
            self->Wait(never, kWaitInterruptible);
        } catch (CException* e) {
            if (e->IsA(kCKillThreadExceptionClassTag)) ++killed;
            // Exceptions are thrown as pointers to counted objects, and the handler that ends one
            // has to release it.
            e->Release();
        }
    };
    auto* a = new CTestThread(loom, -1, body);
    auto* b = new CTestThread(loom, 3, body);
    // Both threads have to be inside their waits first, so that the kill reaches blocked threads
    // and is thrown out of Wait.
    ASSERT_TRUE(YieldUntil([&] { return a->WaitingFor(nullptr) && b->WaitingFor(nullptr); }));
    loom->KillThreads();
    // These checks follow without another yield, so KillThreads comes back only after both threads
    // have caught their kill and ended.
    EXPECT_EQ(killed.load(), 2);
    EXPECT_EQ(loom->QuitState(), kLoomKillingThreads);
    EXPECT_TRUE(main->Living());
    EXPECT_EQ(loom->ThisThread(), main);
    EXPECT_EQ(loom->CountThreads(), 1);
    // From here on the constructor still makes an object but no host thread. The body never runs,
    // and the object still has to be released.
    auto* late = new CTestThread(loom, 0, [](CTestThread*) {});
    EXPECT_FALSE(late->HasHandle());
    EXPECT_EQ(late->runs, 0);
    late->Release();
    a->Release();
    b->Release();
    never->Release();
}

// A kill is thrown with its own static type, so a handler for the kill class sees it whether
// another thread kills the waiting one or the thread kills itself; a handler for CException*
// would see it too, and recognises it by its class.
class KillTypeTest : public ThreadLoomTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KillTypeTest, AKillIsCaughtAsTheKillClass) {
    const bool selfKill = GetParam();
    auto* never = new CSignal;
    // Plain integers are enough here: the body changes them while it holds the permission, and the
    // main thread reads them after the thread has ended.
    int caughtAsKill = 0;
    int caughtAsException = 0;
    auto* t = new CTestThread(loom, -1, [&](CTestThread* self) {
        // C++ tries handlers in order and a CException* handler also takes pointers to derived
        // classes, so the kill class has to come first.
        try {
            if (selfKill) self->Kill();
            self->Wait(never, kWaitInterruptible);
        } catch (CKillThreadException* k) {
            ++caughtAsKill;
            k->Release();
        } catch (CException* e) {
            ++caughtAsException;
            e->Release();
        }
    });
    if (!selfKill) {
        // For a kill from outside, the thread must already be blocked in Wait, so that the
        // exception comes out of the wait inside the try block.
        ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
        t->Kill();
    }
    ASSERT_TRUE(YieldUntil([&] { return t->LifeState() == kThreadEnded; }));
    EXPECT_EQ(caughtAsKill, 1);
    EXPECT_EQ(caughtAsException, 0);
    t->Release();
    never->Release();
}

INSTANTIATE_TEST_SUITE_P(Killers, KillTypeTest, ::testing::Values(false, true));

TEST(ThrowThreadException, KeepsTheKillTypeAndPassesOthersAsTheyAre) {
    // The handler below releases the exception it catches. This extra reference pays for that, so
    // the shared global object keeps its own count.
    gKillThreadException.AddRef();
    // The pointer is of the base type on purpose: a plain throw of it would go to the CException*
    // handler, so ThrowThreadException has to go by the object's class.
    CException* held = &gKillThreadException;
    try {
        ThrowThreadException(held);
    } catch (CKillThreadException* k) {
        EXPECT_EQ(k, &gKillThreadException);
        k->Release();
    } catch (CException*) {
        ADD_FAILURE() << "the kill lost its type";
    }
    auto* other = new CDeadlockException;
    try {
        ThrowThreadException(other);
    } catch (CKillThreadException*) {
        ADD_FAILURE() << "only a kill is thrown as one";
    } catch (CException* e) {
        // Any other exception arrives as the same object, not a copy, and brings along the
        // reference that is released here.
        EXPECT_EQ(e, other);
        e->Release();
    }
}

// DoUIOperation takes a plain function and one integer, so this reaches the loom through gLoom.
// The checks run in the relayed call itself, where the main thread must hold the permission.
uintptr_t Twice(uintptr_t x) {
    EXPECT_TRUE(gLoom->MainThread()->IsCurrentThread());
    EXPECT_TRUE(gLoom->HoldsRunPermission());
    return x * 2;
}

uintptr_t Fail(uintptr_t code) {
    // ThrowError leaves by an exception, so there is no value to return.
    ThrowError(static_cast<int32_t>(code));
}

TEST_F(ThreadLoomTest, RelayedCallsRunOnTheMainThreadAndBringTheirExceptionBack) {
    constexpr int32_t kCode = static_cast<int32_t>(0x80123018);
    uintptr_t answer = 0;
    int32_t caught = 0;
    CThread* origin = nullptr;
    auto* t = new CTestThread(loom, 0, [&](CTestThread* self) {
        // The main thread is in Join at this point and serves the call from there. 21 comes back
        // as 42, and afterwards the permission is with this thread again.
        answer = loom->DoUIOperation(&Twice, 21);
        EXPECT_EQ(loom->ThisThread(), self);
        try {
            // Going through uint32_t keeps the negative code from being sign-extended in a 64-bit
            // uintptr_t: 0x80123018 travels as it is, and Fail narrows it back to the same
            // int32_t.
            loom->DoUIOperation(&Fail, static_cast<uintptr_t>(static_cast<uint32_t>(kCode)));
        } catch (CException* e) {
            if (e->IsA(kCErrorExceptionClassTag))
                caught = static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
        }
        origin = loom->OriginatingThread();
    });
    Join(t);
    EXPECT_EQ(answer, 42u);
    EXPECT_EQ(caught, kCode);
    EXPECT_EQ(origin, t);
    // On the main thread the call runs directly.
    EXPECT_EQ(loom->DoUIOperation(&Twice, 5), 10u);

    // After the application left its main loop nothing is relayed.
    auto* app = new CApplication;
    app->SetLeftRun(true);
    // 99 is neither the answer of Twice(4), which is 8, nor the 0 of a refused call, so a 0
    // afterwards shows that the call was made and came back without running.
    uintptr_t late = 99;
    // The body may be replaced after the thread was added, because the main thread holds the
    // permission until Join and the thread cannot start before that.
    loom->AddThread(t);
    t->body = [&](CTestThread*) { late = loom->DoUIOperation(&Twice, 4); };
    Join(t);
    EXPECT_EQ(late, 0u);
    app->Release();
    t->Release();
}

// The hook is a plain function pointer, so its lambda cannot capture anything and leaves its
// findings in these globals.
bool gSetUpOnMain = false;
int gSetUps = 0;

TEST_F(ThreadLoomTest, ACancelabilityChangeOfAnotherThreadIsShownOnTheMainThread) {
    auto* app = new CApplication;
    auto* command = new CObject;
    app->SetDefaultCommand(command);
    // The former hook is returned here and installed again at the end, so later tests do not count
    // into these globals.
    const CApplication::TCommandStateSetUp before =
        CApplication::SetCommandStateSetUp([](CObject*, CObject*) {
            ++gSetUps;
            gSetUpOnMain = gLoom->MainThread()->IsCurrentThread();
        });
    gSetUps = 0;
    gSetUpOnMain = false;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) { app->CancelableChange(); });
    Join(t);
    EXPECT_EQ(gSetUps, 1);
    EXPECT_TRUE(gSetUpOnMain);
    CApplication::SetCommandStateSetUp(before);
    // The application lets go of the command before the test drops its own reference to it.
    app->SetDefaultCommand(nullptr);
    command->Release();
    t->Release();
    app->Release();
}

TEST_F(ThreadLoomTest, AMessageSentToTheMainThreadIsDeliveredThere) {
    auto* receiver = new CChangeWatcher;
    // -1 differs from the expected 0, so the check below also shows that the send returned and
    // gave a status.
    int32_t status = -1;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        TMessage m(kMsgChanged, nullptr);
        status = loom->SendMainThreadMessage(&m, receiver);
    });
    Join(t);
    EXPECT_EQ(status, 0);
    // The test body itself runs on the main thread, so its own id is the one the receiver must
    // have noted.
    EXPECT_EQ(receiver->thread, HostCurrentThreadId());
    t->Release();
    receiver->Release();
}

namespace {

constexpr uint32_t kServedMessage = kWMApp + 1;
constexpr LRESULT kServedAnswer = 7;
// What the main thread's window saw while it served a program thread's send.
std::atomic<bool> sServed{false};
std::atomic<bool> sServedOnBehalf{false};

// As the framework's window procedures do, the window acts for the suspended sender and takes
// the permission for the main thread while it handles the message. A sender that kept the
// permission is not suspended: the window answers alone then, or it would wait for ever.
LRESULT ServingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Everything else, such as the messages sent while the window is created and destroyed, gets
    // the default handling.
    if (message != kServedMessage) return DefWindowProcW(window, message, wParam, lParam);
    CThread* previous = nullptr;
    // True means the sender is suspended and the window may act for it. `previous` receives the
    // thread that was originating before and must be given back when the message is done.
    const bool onBehalf = gLoom->CheckOriginatingThread(&previous);
    sServedOnBehalf = onBehalf;
    if (onBehalf) {
        // The main thread comes here without the permission, as the test released it before
        // serving the queue. The pair stands where a real window would do its work, and the
        // release must come before the return so that the sender can resume.
        gLoom->RequestRunPermission(gLoom->MainThread());
        gLoom->ReleaseRunPermission();
        gLoom->RestoreOriginatingThread(previous);
    }
    sServed = true;
    return kServedAnswer;
}

} // namespace

TEST_F(ThreadLoomTest, AProgramThreadWaitsForItsSendToTheMainThreadWithoutThePermission) {
    WNDCLASSEXW description;
    description.lpfnWndProc = &ServingProcedure;
    description.lpszClassName = u"VorlanoLoomSendTest";
    ASSERT_NE(RegisterClassExW(&description), 0);
    HWND window = CreateWindowExW(0, description.lpszClassName, u"", kWSPopup, 0, 0, 10, 10,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    sServed = false;
    sServedOnBehalf = false;
    std::atomic<bool> sent{false};
    std::atomic<bool> heldAfter{false};
    std::atomic<LRESULT> answer{0};
    auto* sender = new CTestThread(loom, 0, [&](CTestThread*) {
        // This blocks until the main thread has handled the message. Whether the permission is
        // back is noted straight after it, before anything else could request it.
        answer = SendMessageW(window, kServedMessage, 0, 0);
        heldAfter = loom->HoldsRunPermission();
        sent = true;
    });
    // The main thread serves its queue without the permission, a few seconds at most.
    loom->ReleaseRunPermission();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG look;
    while (!sent.load() && std::chrono::steady_clock::now() < end) {
        // Peeking lets the window procedure run for messages sent from other threads, and without
        // removal the posted ones stay in the queue.
        PeekMessageW(&look, nullptr, 0, 0, kPMNoRemove);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sent.load()) << "the send came back";
    // A send that never came back goes unserved: the test fails instead of waiting for ever.
    if (!sent.load()) HostMainQueue().Close();
    // Join works with the permission, so the main thread has to take it back after serving the
    // queue without it.
    loom->RequestRunPermission(main);
    Join(sender);
    sender->Release();
    EXPECT_TRUE(sServed.load());
    EXPECT_TRUE(sServedOnBehalf.load())
        << "the sender was not suspended while the main thread served its send";
    EXPECT_EQ(answer.load(), kServedAnswer);
    EXPECT_TRUE(heldAfter.load()) << "the sender has the permission back after the send";
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassW(description.lpszClassName, nullptr);
}

TEST_F(ThreadLoomTest, AWaitForAFiredSignalKeepsThePermission) {
    auto* s = new CSignal;
    // The signal is fired before anybody waits, so each wait below can return without blocking.
    s->Alert();
    std::atomic<bool> ran{false};
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) { ran = true; });
    main->Wait(s, kWaitInterruptible);
    // The unsigned argument selects the form with a time limit, which answers whether the signal
    // came in time.
    EXPECT_TRUE(main->Wait(s, 1000u));
    CSignal* both[2] = {s, s};
    // With the same fired signal in both places the first index, 0, is the answer.
    EXPECT_EQ(main->WaitForAny(both, 2, kHostInfinite), 0);
    // The new thread was ready all along and would have run at any hand-over, so `ran` being false
    // shows that none of the three waits made one.
    EXPECT_FALSE(ran.load()); // the permission was never given up
    EXPECT_FALSE(s->HasWaiter(main));
    Join(t);
    EXPECT_TRUE(ran.load());
    t->Release();
    s->Release();
}

// Two threads that each wait for the other's end: the one of lower priority gets the deadlock;
// with equal priorities the one that waits last.
struct TDeadlockCase {
    int8_t first;
    int8_t second;
    bool firstIsVictim;
};

class DeadlockTest : public LoomTest, public ::testing::WithParamInterface<TDeadlockCase> {};

TEST_P(DeadlockTest, TheLowerPriorityIsTheVictim) {
    const TDeadlockCase c = GetParam();
    auto* go = new CSignal;
    CTestThread* a = nullptr;
    CTestThread* b = nullptr;
    std::atomic<int> aDeadlock{0}, bDeadlock{0};
    // The awaited thread is handed over when the body runs, not when it is written down, so `b`
    // may still be null while `a` is being constructed.
    auto waitFor = [](CTestThread* self, CThread* other, std::atomic<int>& deadlocks) {
        try {
            self->Wait(other, kWaitInterruptible);
        } catch (CException* e) {
            if (e->IsA(kCDeadlockExceptionClassTag)) ++deadlocks;
            e->Release();
        }
    };
    // Both threads are made without a loom and so do not start yet. Each body reads the other's
    // pointer, which is why both objects must exist before AddThread is called.
    a = new CTestThread(nullptr, c.first, [&](CTestThread* self) { waitFor(self, b, aDeadlock); });
    b = new CTestThread(nullptr, c.second, [&](CTestThread* self) {
        // `b` holds back until `a` is waiting for it, so it is always `b` that closes the circle.
        // That fixes which thread waits last for the case of equal priorities.
        self->Wait(go, kWaitInterruptible);
        waitFor(self, a, bDeadlock);
    });
    loom->AddThread(a);
    loom->AddThread(b);
    ASSERT_TRUE(YieldUntil([&] { return a->WaitingFor(nullptr) && b->WaitingFor(nullptr); }));
    go->Alert();
    Join(a);
    Join(b);
    // Exactly one thread gets the exception. Its end then satisfies the other's wait, which
    // returns normally. With priorities 1 and 2, `a` is the victim; with 0 and 0 it is `b`, the
    // later one.
    EXPECT_EQ(aDeadlock.load(), c.firstIsVictim ? 1 : 0);
    EXPECT_EQ(bDeadlock.load(), c.firstIsVictim ? 0 : 1);
    a->Release();
    b->Release();
    go->Release();
}

INSTANTIATE_TEST_SUITE_P(Priorities, DeadlockTest,
                         ::testing::Values(TDeadlockCase{1, 2, true}, TDeadlockCase{2, 1, false},
                                           TDeadlockCase{0, 0, false}));

TEST_F(ThreadLoomTest, AnyOfTwoWithOneWayOutIsNoDeadlock) {
    auto* s = new CSignal;
    bool aKilled = false;
    bool laterWaitReturned = false;
    auto* later = new CSignal;
    auto* a = new CTestThread(loom, -1, [&](CTestThread* self) {
        try {
            // The main thread does not end during the test, so this wait can be left just by the
            // kill further down.
            self->Wait(main, kWaitInterruptible); // leads back to the main thread
        } catch (CException* e) {
            aKilled = e->IsA(kCKillThreadExceptionClassTag);
            e->Release();
        }
        self->Wait(later, kWaitInterruptible); // a killed thread's waits return at once
        laterWaitReturned = true;
    });
    auto* c = new CTestThread(loom, 0, [&](CTestThread*) {
        // The alert is held back until the main thread is really waiting, so WaitForAny has to
        // accept the circle through `a` instead of finding `s` already fired.
        while (!main->WaitingFor(nullptr))
            loom->YieldThread();
        s->Alert();
    });
    ASSERT_TRUE(YieldUntil([&] { return a->WaitingFor(nullptr) != nullptr; }));
    CSignal* any[2] = {a, s};
    // `a` waits for the main thread and the main thread for `a`, but `s` can still fire, so no
    // deadlock is raised. The answer 1 is the index of `s`.
    EXPECT_EQ(main->WaitForAny(any, 2, kHostInfinite), 1);
    a->Kill();
    // Checked right after Kill without a yield in between: the call returns when the thread has
    // ended, including its second wait.
    EXPECT_EQ(a->LifeState(), kThreadEnded);
    EXPECT_TRUE(aKilled);
    EXPECT_TRUE(laterWaitReturned);
    Join(c);
    a->Release();
    c->Release();
    s->Release();
    later->Release();
}

TEST_F(ThreadLoomTest, WaitForAnyTimesOutAndThrowsAStoredException) {
    auto* s1 = new CSignal;
    auto* s2 = new CSignal;
    CSignal* both[2] = {s1, s2};
    // No signal fires here, so the time limit decides: WaitForAny answers -1 where it would give
    // an index, the other two answer false.
    EXPECT_EQ(main->WaitForAny(both, 2, 5), -1);
    EXPECT_FALSE(main->Wait(s1, 5u));
    EXPECT_FALSE(main->WaitForAll(both, 2, 5));
    int32_t refused = 0;
    try {
        // Too large a count is an error, not a timeout: it is thrown and carries
        // kStatusBadWaitCount.
        main->WaitForAll(both, 11, 5);
    } catch (CException* e) {
        refused = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(refused, kStatusBadWaitCount);

    constexpr int32_t kCode = static_cast<int32_t>(0x80456018);
    int32_t caught = 0;
    auto* t = new CTestThread(loom, 0, [&](CTestThread* self) {
        try {
            self->WaitForAny(both, 2, kHostInfinite);
        } catch (CException* e) {
            caught = static_cast<CErrorException*>(e)->ErrorCode();
            e->Release();
        }
        EXPECT_FALSE(self->WakeSet()); // taken with the exception
    });
    ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
    // The test keeps its own reference in `e`, so the same exception object can be offered a
    // second time after the thread has caught and released it.
    TSafeObjPtr e(new CErrorException(kCode));
    EXPECT_TRUE(t->ThrowException(static_cast<CException*>(e.Get())));
    Join(t);
    EXPECT_EQ(caught, kCode);
    // An ended thread takes nothing.
    EXPECT_FALSE(t->ThrowException(static_cast<CException*>(e.Get())));
    EXPECT_FALSE(t->HasPendingException());
    // The count is back to the one reference in `e`: the handler released what the thread had
    // taken, and the refused offer left nothing behind.
    EXPECT_EQ(e->RefCount(), 1);
    t->Release();
    s1->Release();
    s2->Release();
}

TEST_F(ThreadLoomTest, CancelReachesOnlyACancelableThreadAndWaitsForItsEnd) {
    auto* never = new CSignal;
    std::atomic<bool> cancelled{false};
    auto* t = new CTestThread(loom, 0, [&](CTestThread* self) {
        // A thread allows its own cancelling, and it does so in its body, so before its first run
        // it is not cancelable.
        self->AbleCancel(true);
        try {
            self->Wait(never, kWaitInterruptible);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
    });
    // The thread has not run yet, because the main thread has kept the permission since creating
    // it. The request is dropped, not stored for later.
    t->Cancel(false); // not cancelable yet: nothing happens
    EXPECT_FALSE(t->HasPendingException());
    ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
    EXPECT_TRUE(t->IsCancelable());
    t->Cancel(false);
    // Cancel comes back after the thread has caught the exception and ended, so its state can be
    // checked at once.
    EXPECT_EQ(t->LifeState(), kThreadEnded);
    EXPECT_TRUE(cancelled.load());
    // Whatever the wait for the cancelled thread did to the main thread's priority, it must be the
    // usual one afterwards.
    EXPECT_EQ(main->Priority(), kMainThreadPriority);
    t->Release();
    never->Release();
}

TEST_F(ThreadLoomTest, ABackgroundTaskIsFinishedOnRequest) {
    auto* go = new CSignal;
    auto* t =
        new CTestThread(loom, -5, [&](CTestThread* self) { self->Wait(go, kWaitInterruptible); });
    // The flags are set before the thread first runs, so it counts as a background task from its
    // start.
    t->SetBackTaskFlags(kBackTaskRecalculation);
    EXPECT_TRUE(t->IsBackgroundTask());
    ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
    // A task blocked in a wait is not reported as running, although it has not ended.
    EXPECT_EQ(loom->RunningBackTasks() & kBackTaskRecalculation, 0); // blocked
    // The alert has to come first: the task can only reach its end once its wait is over, and the
    // next call returns with it ended.
    go->Alert();
    loom->FinishBackTasks(kBackTaskRecalculation, nullptr);
    EXPECT_EQ(t->LifeState(), kThreadEnded);
    t->Release();
    go->Release();
}

} // namespace
