// The timer service: a one-shot timer at an absolute time calls its function once, on the
// thread that dispatches the main queue's timer messages; re-armed at a new time it fires again;
// invalidated it fires no more and lets go of itself.
#include "core/number_text/date_time.h"
#include "platform/host/clock.h"
#include "platform/host/tick_count.h"
#include "platform/host/timer.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/timer_service.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using WindowTest::TWindowTest;

class XRecordingFunction final : public Sorvex::ITimerFunction {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    void TimerCallback(Sorvex::ITimer* timer) override {
        fired.push_back(timer);
        if (then) then(timer);
    }
    std::vector<Sorvex::ITimer*> fired;
    std::function<void(Sorvex::ITimer*)> then;
    int32_t refs = 1;
};

class TimerService : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        PinHostTickCount(true, 1000);
        PinHostClock(true, kStart, 0);
        Drain();
    }
    void TearDown() override {
        PinHostClock(false);
        PinHostTickCount(false);
        TWindowTest::TearDown();
    }
    static constexpr int64_t kStart = 1800000000;
};

TEST_F(TimerService, ATimerFiresOnceAtItsTimeAndCanBeArmedAgain) {
    XRecordingFunction function;
    const double now = Sorvex::GetCurrentAbsoluteTime();
    Sorvex::ITimer* timer =
        Sorvex::XTimerService::Get()->CreateTimerAt(now + 2, &function, IID_ITimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(Sorvex::XTimerService::ArmedCount(), 1);
    AdvanceHostTickCount(1000);
    Drain();
    EXPECT_TRUE(function.fired.empty()) << "not yet";
    AdvanceHostTickCount(1000);
    Drain();
    ASSERT_EQ(function.fired.size(), 1u);
    EXPECT_EQ(function.fired[0], timer);
    EXPECT_EQ(Sorvex::XTimerService::ArmedCount(), 0) << "one shot";
    AdvanceHostTickCount(5000);
    Drain();
    EXPECT_EQ(function.fired.size(), 1u);
    // Re-armed from its own callback it fires at the new time.
    function.then = [&](Sorvex::ITimer* t) {
        if (function.fired.size() < 3) t->SetFireTime(Sorvex::GetCurrentAbsoluteTime() + 1);
    };
    timer->SetFireTime(now + 1);
    AdvanceHostTickCount(1000);
    Drain();
    EXPECT_EQ(function.fired.size(), 2u);
    EXPECT_EQ(Sorvex::XTimerService::ArmedCount(), 1);
    AdvanceHostTickCount(1000);
    Drain();
    EXPECT_EQ(function.fired.size(), 3u);
    EXPECT_EQ(Sorvex::XTimerService::ArmedCount(), 0);
    timer->Release();
    EXPECT_EQ(function.refs, 1) << "the timer let go of its function";
}

TEST_F(TimerService, AnInvalidatedTimerFiresNoMore) {
    XRecordingFunction function;
    Sorvex::ITimer* timer = Sorvex::XTimerService::Get()->CreateTimerAt(
        Sorvex::GetCurrentAbsoluteTime(), &function, IID_ITimer);
    timer->Invalidate();
    timer->Invalidate();
    EXPECT_EQ(Sorvex::XTimerService::ArmedCount(), 0);
    AdvanceHostTickCount(1000);
    Drain();
    EXPECT_TRUE(function.fired.empty());
    timer->Release();
    // A time in the past fires at the next look into the queue.
    Sorvex::ITimer* late = Sorvex::XTimerService::Get()->CreateTimerAt(
        Sorvex::GetCurrentAbsoluteTime() - 100, &function, IID_ITimer);
    late->Release(); // the armed timer keeps itself
    AdvanceHostTickCount(kHostTimerMinimumMs);
    Drain();
    EXPECT_EQ(function.fired.size(), 1u);
    EXPECT_EQ(Sorvex::XTimerService::ArmedCount(), 0);
}

} // namespace
