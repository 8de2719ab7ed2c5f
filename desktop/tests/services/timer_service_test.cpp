// The timer service: repeating timers fire on the main thread until invalidated, even once
// their callers let go of them and after a function that throws; one-shot timers fire once;
// timers at a past time fire at the next timer message; bad requests are refused.
#include "core/tests/exception_expect.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/os_error.h"
#include "core/number_text/date_time.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "host/kernel/clock.h"
#include "host/kernel/tick_count.h"
#include "host/messages/timer.h"
#include "host/window/window_calls.h"
#include "desktop/services/timer_service.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/desktop/desktop.h"
#include "host/tests/window_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

using Sorvex::ITimer;
using Sorvex::kTimerNever;
using Sorvex::Win::XWinTimerService;
using WindowTest::TWindowTest;

// Lives on the stack of a test, so Release just counts and deletes nothing. The count starts at 1
// for the test itself: 2 means that a timer holds the function, and 1 again means that the timer
// has let go.
class XRecordingFunction final : public Sorvex::ITimerFunction {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    void Fire(ITimer* timer) override {
        // Recorded before then runs, so a firing whose callback throws is counted too. The
        // pointers carry no reference and may outlive their timers; the tests use just their
        // number.
        fired.push_back(timer);
        threads.push_back(std::this_thread::get_id());
        if (then) then(timer);
    }
    std::vector<ITimer*> fired;
    std::vector<std::thread::id> threads;
    std::function<void(ITimer*)> then;
    int32_t refs = 1;
};

// A desktop whose application window carries the timers, on a pinned tick counter.
class TimerService : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        // With the tick counter pinned, time moves for the timers when Pass advances it, so no
        // test has to sleep.
        PinHostTickCount(true, 1000);
        PinHostClock(true, kStart, 0);
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
        ASSERT_NE(desktop->AppWindow(), nullptr);
        auto* registry = static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
        ASSERT_NE(registry, nullptr);
        service = static_cast<Sorvex::ITimerService*>(
            registry->AcquireService(kTimerServiceId, IID_ITimerService));
        registry->Release();
        ASSERT_NE(service, nullptr);
        Drain();
    }
    void TearDown() override {
        // A failed ASSERT in SetUp returns early and TearDown still runs, so service may be null
        // here.
        if (service) service->Release();
        // The count is shared by all timers of the process, so one left running would disturb the
        // tests after it.
        EXPECT_EQ(XWinTimerService::RunningCount(), 0) << "a test left a timer running";
        desktop->Release();
        gDesktop = previousDesktop;
        PinHostClock(false);
        PinHostTickCount(false);
        TWindowTest::TearDown();
    }
    // The counter moves first, so that timers now due are delivered by the Drain. Tests that count
    // firings make a separate Pass for each one they expect.
    void Pass(uint32_t ms) {
        AdvanceHostTickCount(ms);
        Drain();
    }
    static constexpr int64_t kStart = 1800000000;
    CObject* previousDesktop = nullptr;
    CDesktop* desktop = nullptr;
    Sorvex::ITimerService* service = nullptr;
};

TEST_F(TimerService, ARepeatingTimerFiresOnTheMainThreadUntilInvalidated) {
    XRecordingFunction function;
    int throws = 2;
    function.then = [&](ITimer*) {
        // throws goes from 2 to 0: the first two firings throw and the third returns normally,
        // which accounts for the three firings expected below.
        if (throws-- > 0) ThrowError(kStatusBadParameter);
    };
    ITimer* timer = service->CreateTimer(0, 2, &function, IID_ITimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->IsOneShot());
    EXPECT_EQ(function.refs, 2) << "the timer keeps its function";
    timer->AddRef();
    timer->Release();
    timer->Release(); // the caller lets go; the running timer keeps itself
    EXPECT_EQ(XWinTimerService::RunningCount(), 1);
    // Half of the 2000 ms period; the next Pass completes it.
    Pass(1000);
    EXPECT_TRUE(function.fired.empty()) << "not yet";
    Pass(1000);
    Pass(2000);
    Pass(2000);
    ASSERT_EQ(function.fired.size(), 3u) << "throwing functions do not stop it";
    for (std::thread::id id : function.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    // The caller's reference is gone, so this ends the timer from inside its own firing, when
    // nothing but the timer itself was keeping it.
    function.then = [](ITimer* t) { t->Invalidate(); };
    Pass(2000);
    EXPECT_EQ(function.fired.size(), 4u);
    EXPECT_EQ(XWinTimerService::RunningCount(), 0);
    EXPECT_EQ(function.refs, 1) << "the invalidated timer is gone and let go of its function";
    Pass(4000);
    EXPECT_EQ(function.fired.size(), 4u);
}

TEST_F(TimerService, BadRequestsAreRefused) {
    XRecordingFunction function;
    const struct {
        const char* what;
        std::function<ITimer*()> create;
        int32_t code;
    } cases[] = {
        {"interval 0", [&] { return service->CreateTimer(0, 0, &function, IID_ITimer); },
         kStatusBadParameter},
        {"negative interval", [&] { return service->CreateTimer(0, -1, &function, IID_ITimer); },
         kStatusBadParameter},
        {"NaN interval",
         [&] {
             // NaN compares false with every number, so a plain test for an interval of 0 or less
             // would let it through.
             return service->CreateTimer(0, std::numeric_limits<double>::quiet_NaN(), &function,
                                         IID_ITimer);
         },
         kStatusBadParameter},
        {"repeating, no function", [&] { return service->CreateTimer(0, 1, nullptr, IID_ITimer); },
         kStatusMissing},
        {"one shot, no function",
         [&] { return service->CreateOneShotTimer(1, nullptr, IID_ITimer); }, kStatusMissing},
        {"at a time, no function", [&] { return service->CreateTimerAt(0, nullptr, IID_ITimer); },
         kStatusMissing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorStatusOf([&] { c.create(); }), c.code) << c.what;
        EXPECT_EQ(XWinTimerService::RunningCount(), 0) << c.what;
        // A count still at 1 shows that a refused request leaves no timer behind that holds the
        // function.
        EXPECT_EQ(function.refs, 1) << c.what;
    }
    // The factory refuses to be part of an aggregate.
    TSorvexClassFactory<XWinTimerService> factory;
    EXPECT_EQ(ErrorStatusOf([&] { factory.CreateInstance(service, IID_ITimerService); }),
              kStatusBadParameter);
}

TEST_F(TimerService, PeriodsAreMillisecondsCappedAndCut) {
    // 1.5 s are 1500 ms; 0.0019 s are 1.9 ms and are cut to 1, not rounded to 2. 10000000 s would
    // be 10000000000 ms, more than 32 bits hold, and become the largest value, 4294967295, as
    // kTimerNever does. Zero, negative and NaN seconds give 0.
    const struct {
        double seconds;
        uint32_t ms;
    } cases[] = {{10000000.0, 4294967295u},
                 {4294967.295, 4294967295u},
                 {1.5, 1500u},
                 {0.0019, 1u},
                 {0.0, 0u},
                 {-3.0, 0u},
                 {std::numeric_limits<double>::quiet_NaN(), 0u},
                 {kTimerNever, 4294967295u}};
    for (const auto& c : cases)
        EXPECT_EQ(Sorvex::Win::TimerPeriodMs(c.seconds), c.ms) << c.seconds;
}

TEST_F(TimerService, AOneShotMadeWithNeverFiresOnceWhenStarted) {
    XRecordingFunction function;
    ITimer* timer = service->CreateOneShotTimer(kTimerNever, &function, IID_ITimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->IsOneShot());
    // The timer exists but is not running, so at this point the caller's reference is what keeps
    // it.
    EXPECT_EQ(XWinTimerService::RunningCount(), 0);
    Pass(100000);
    EXPECT_TRUE(function.fired.empty());
    // Starts the timer, and has to come before the Release below: a running timer keeps itself,
    // while a stopped one would go with its caller's reference.
    timer->SetInterval(1);
    timer->Release();
    Pass(1000);
    EXPECT_EQ(function.fired.size(), 1u);
    EXPECT_EQ(XWinTimerService::RunningCount(), 0) << "it invalidated itself";
    EXPECT_EQ(function.refs, 1) << "and is gone";
    Pass(5000);
    EXPECT_EQ(function.fired.size(), 1u);
}

TEST_F(TimerService, ATimerAtAPastTimeFiresAtTheNextMessageAndAgain) {
    XRecordingFunction function;
    ITimer* timer =
        service->CreateTimerAt(Sorvex::GetCurrentAbsoluteTime() - 100, &function, IID_ITimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->IsOneShot());
    // A time 100 s in the past leaves nothing to wait for, so the host's shortest period is enough
    // for the first firing and again for the second.
    Pass(kHostTimerMinimumMs);
    EXPECT_EQ(function.fired.size(), 1u);
    Pass(kHostTimerMinimumMs);
    EXPECT_EQ(function.fired.size(), 2u) << "it repeats";
    // A new time restarts it with the new period.
    timer->SetFireTime(Sorvex::GetCurrentAbsoluteTime() + 3);
    // 2000 of the new 3000 ms have passed, so nothing fires until the next 1000.
    Pass(2000);
    EXPECT_EQ(function.fired.size(), 2u);
    Pass(1000);
    EXPECT_EQ(function.fired.size(), 3u);
    timer->Invalidate();
    timer->Invalidate(); // does nothing more
    EXPECT_EQ(XWinTimerService::RunningCount(), 0);
    Pass(10000);
    EXPECT_EQ(function.fired.size(), 3u);
    // The caller kept its reference through both Invalidate calls, so the second one still had a
    // live timer to act on. This Release ends it.
    timer->Release();
    EXPECT_EQ(function.refs, 1);
}

TEST_F(TimerService, AStoppedTimerStartsAgainAndGoesWhenInvalidated) {
    XRecordingFunction function;
    ITimer* timer = service->CreateTimer(0, 1, &function, IID_ITimer);
    // Stops the timer without invalidating it: it leaves the running count, and a later
    // SetInterval starts the same object again.
    timer->SetInterval(kTimerNever);
    EXPECT_EQ(XWinTimerService::RunningCount(), 0);
    Pass(5000);
    EXPECT_TRUE(function.fired.empty());
    timer->SetInterval(2);
    // The period counts from the restart; the 5000 ms spent stopped do not bring the firing
    // forward.
    Pass(2000);
    EXPECT_EQ(function.fired.size(), 1u);
    timer->SetInterval(kTimerNever);
    // Invalidating a stopped timer lets go of it too.
    timer->Invalidate();
    timer->Release();
    EXPECT_EQ(function.refs, 1);
}

TEST_F(TimerService, AnInvalidatedTimerStartedAgainKeepsItselfWhileRunning) {
    XRecordingFunction function;
    ITimer* timer = service->CreateTimer(0, 1, &function, IID_ITimer);
    timer->Invalidate();
    // Invalidate made the timer give up its hold on itself, and starting it has to take that hold
    // again. Otherwise the Release below would destroy it before it could fire.
    timer->SetInterval(1);
    timer->Release(); // the running timer keeps itself
    Pass(1000);
    EXPECT_EQ(function.fired.size(), 1u);
    function.then = [](ITimer* t) { t->Invalidate(); };
    Pass(1000);
    EXPECT_EQ(function.refs, 1);
}

TEST_F(TimerService, WithoutAnApplicationWindowTheTimerIsRefused) {
    XRecordingFunction function;
    CDesktop* own = desktop;
    // Takes the desktop, and with it the application window that would carry the timer, out of the
    // service's reach.
    gDesktop = nullptr;
    uint32_t error = 0;
    try {
        service->CreateTimer(0, 1, &function, IID_ITimer);
    } catch (CException* e) {
        // The class is tested before the cast, because other exceptions have no ErrorCode. They
        // are reported as 1, and 0 means that nothing was thrown.
        error = e->IsA(kCOSErrExceptionClassTag)
                    ? static_cast<uint32_t>(static_cast<COSErrException*>(e)->ErrorCode())
                    : 1;
        e->Release();
    }
    // Put back before the expectations, so the fixture has its desktop again whatever they find.
    gDesktop = own;
    EXPECT_EQ(error, 1400u);
    EXPECT_EQ(function.refs, 1) << "the half-made timer is gone";
}

// A loom whose main thread is the test's: program threads make and stop timers through it.
class TTimerTestLoom {
public:
    TTimerTestLoom() : main(new CThread(nullptr, kMainThreadPriority, 0)), loom(new CLoom(main)) {
        main->Release(); // the loom keeps its own
    }
    ~TTimerTestLoom() {
        // The threads are ended while the loom still exists; its reference is given up afterwards.
        loom->KillThreads();
        loom->Release();
    }
    // Runs the body on a program thread of its own and waits for it to end.
    void OnUserThread(std::function<void()> body) {
        // Taking body by reference is sound because this call does not return before the thread
        // has ended.
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) { body(); });
        // Pending is asked again after each Wait, so a wait that returns early does not end the
        // loop.
        while (t->Pending())
            main->Wait(t, kWaitUninterruptible);
        t->Release();
    }
    // Has to stay declared before loom: members are initialised in the order of their declaration,
    // and the loom is made from main. The pointer is good for as long as the loom holds its
    // reference.
    CThread* main;
    CLoom* loom;
};

TEST_F(TimerService, ATimerMadeOnAUserThreadFiresOnTheMainThread) {
    TTimerTestLoom threads;
    XRecordingFunction function;
    ITimer* timer = nullptr;
    std::thread::id maker;
    threads.OnUserThread([&] {
        maker = std::this_thread::get_id();
        // Written on the program thread and read by the test after OnUserThread has returned, so
        // the two accesses cannot overlap.
        timer = service->CreateTimer(0, 1, &function, IID_ITimer);
    });
    ASSERT_NE(timer, nullptr);
    EXPECT_NE(maker, std::this_thread::get_id());
    EXPECT_EQ(XWinTimerService::RunningCount(), 1);
    Pass(1000);
    Pass(1000);
    ASSERT_EQ(function.fired.size(), 2u);
    for (std::thread::id id : function.threads)
        EXPECT_EQ(id, std::this_thread::get_id()) << "fired on the main thread";
    // Restarted and then stopped for good from the user thread.
    threads.OnUserThread([&] { timer->SetInterval(3); });
    // The old period of 1000 ms would have fired here. The firing comes after 1000 + 2000 = 3000
    // ms.
    Pass(1000);
    EXPECT_EQ(function.fired.size(), 2u) << "the new period holds";
    Pass(2000);
    EXPECT_EQ(function.fired.size(), 3u);
    threads.OnUserThread([&] {
        timer->Invalidate();
        // Invalidate has ended the timer's hold on itself, so this drops the last reference and
        // the timer is destroyed on the program thread, not the main one.
        timer->Release();
    });
    EXPECT_EQ(XWinTimerService::RunningCount(), 0);
    Pass(3000);
    EXPECT_EQ(function.fired.size(), 3u);
    EXPECT_EQ(function.refs, 1);
}

} // namespace
