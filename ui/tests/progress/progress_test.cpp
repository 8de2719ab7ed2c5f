/*
 * Checks how TProgress levels nest on the main thread's one CProgressState, and when that state
 * shows, keeps and drops its window. A test starts a TProgress, moves it with Progress, Step or
 * PushProgress, then reads the top level's units and the overall fraction, a 16.16 value where
 * 0x10000 is the whole. The clock is pinned, so tests advance it by hand; where EndProgress waits,
 * a TClockMover does so from a second thread, because the test's own thread is blocked. Block
 * scopes end inner levels before outer ones, and the state goes away with the last level.
 */
#include "ui/progress/progress.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/templates/ui_point_scale.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/item_containers/task_progress.h"
#include "ui/tests/progress/progress_program.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The test's thread is the program's main thread (a user-interface thread) with an
// application; the tick count is pinned and moves only when the test moves it.
class ProgressTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        program = std::make_unique<TProgressProgram>();
        main = program->main;
        loom = program->loom;
    }
    // The program goes first, since its destructor still kills threads and releases the
    // application and loom, which the kernel fixture must outlive. Displays local to a test body
    // have ended by then.
    void TearDown() override {
        program.reset();
        KernelTest::TearDown();
    }
    CProgressState* State() const { return static_cast<CProgressState*>(main->Progress()); }
    // -1 tells "no display" apart from a display that stands at 0.
    int32_t Fraction() const { return State() ? State()->Fraction() : -1; }
    static void Advance(uint32_t ms) { AdvanceHostTickCount(ms); }

    std::unique_ptr<TProgressProgram> program;
    // Borrowed from the program, like the loom below: valid from SetUp until TearDown resets it.
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
};

// Moves the pinned clock on by `ms` once the test's thread waits on it; notes that it waited.
class TClockMover {
public:
    explicit TClockMover(uint32_t ms)
        : worker([this, ms] {
              // Polls until some thread watches the tick count, then advances once and ends. A
              // single move has to cover the whole remaining wait, so `ms` must be large enough.
              while (!stop) {
                  if (HostTickWatchCount() > 0) {
                      // Set before the clock moves: the advance lets the waiting thread run on,
                      // and it reads this flag straight after EndProgress.
                      waited = true;
                      AdvanceHostTickCount(ms);
                      return;
                  }
                  std::this_thread::yield();
              }
          }) {}
    // The flag ends the loop when nobody ever waited; without the join, destroying a running
    // std::thread would terminate the process.
    ~TClockMover() {
        stop = true;
        worker.join();
    }
    std::atomic<bool> waited{false};

private:
    std::atomic<bool> stop{false};
    // Declared last so that both flags are initialized before the thread that reads them starts.
    std::thread worker;
};

TEST_F(ProgressTest, ALevelClampsItsUnitsAndATotalOfNoneShowsAFullBar) {
    struct Case {
        int32_t total, done, expectedDone, fraction;
    };
    // A total of zero or less counts as no units, so done is held at 0 and the bar is full. The
    // last row guards the arithmetic: 50000 * 0x10000 is 3,276,800,000, too large for a signed
    // 32-bit integer.
    const Case cases[] = {
        {0, 0, 0, 0x10000}, {-5, 3, 0, 0x10000}, {10, 15, 10, 0x10000},
        {10, -3, 0, 0},     {10, 5, 5, 0x8000},  {100000, 50000, 50000, 0x8000},
    };
    for (const Case& c : cases) {
        TProgress progress(nullptr, nullptr, c.total);
        ASSERT_TRUE(progress.Started());
        progress.Progress(c.done);
        EXPECT_EQ(State()->Top()->done, c.expectedDone) << c.total << " " << c.done;
        EXPECT_EQ(Fraction(), c.fraction) << c.total << " " << c.done;
    }
    EXPECT_EQ(main->Progress(), nullptr) << "the last level took the state away";
}

TEST_F(ProgressTest, APushedEndIsClampedToTheLevelsRange) {
    TProgress progress(nullptr, nullptr, 10);
    progress.Progress(4);
    progress.PushProgress(2);
    EXPECT_EQ(State()->Top()->parent->end, 4) << "below done: the sub-level covers nothing";
    // The pushed level was never started, so this push replaces it rather than nesting in it;
    // inside a level that covers nothing the scale could not be six tenths. Units 4 to 10 give
    // base 0.4 (0x6666) and scale 0.6 (0x999A).
    progress.PushProgress(30);
    EXPECT_EQ(State()->Top()->parent->end, 10);
    EXPECT_EQ(State()->Top()->scale, 0x999A) << "six of ten units";
    EXPECT_EQ(State()->Top()->base, 0x6666);
}

TEST_F(ProgressTest, APushedLevelNeverStartedIsDroppedAndTheOuterJumpsToItsEnd) {
    TProgress progress(nullptr, nullptr, 10);
    progress.Progress(2);
    progress.PushProgress(7);
    // Zero units add nothing themselves, so the 7 comes only from dropping the pushed level.
    progress.Step(0);
    EXPECT_EQ(State()->Top()->parent, nullptr) << "the unstarted level went";
    EXPECT_EQ(State()->Top()->done, 7);
    progress.PushProgress(9);
    // Setting the task drops an unstarted level just as a step does.
    progress.SetTask(nullptr);
    EXPECT_EQ(State()->Top()->done, 9);
}

TEST_F(ProgressTest, ANestedDisplayWithoutAPushCoversOneUnitOfTheOuterLevel) {
    TProgress outer(nullptr, nullptr, 10);
    outer.Progress(3);
    {
        TProgress inner(nullptr, nullptr, 4);
        EXPECT_EQ(inner.State(), outer.State()) << "one state for the thread";
        inner.Progress(2);
        // Half of one tenth (0x199A) after three tenths (0x4CCD).
        EXPECT_EQ(Fraction(), 3277 + 0x4CCD);
    }
    EXPECT_EQ(State()->Top()->done, 4) << "the inner display's end moves the outer to its end";
}

TEST_F(ProgressTest, ThreeNestedLevelsRiseMonotonicallyFromNothingToAll) {
    std::vector<int32_t> seen;
    {
        TProgress outer(nullptr, nullptr, 3);
        seen.push_back(Fraction());
        for (int32_t i = 0; i < 3; ++i) {
            // Gives the middle display exactly one outer unit, from i to i + 1; the middle level
            // does the same for the inner one.
            outer.PushProgress(i + 1);
            TProgress middle(nullptr, nullptr, 5);
            for (int32_t j = 0; j < 5; ++j) {
                middle.PushProgress(j + 1);
                TProgress inner(nullptr, nullptr, 7);
                for (int32_t k = 0; k < 7; ++k) {
                    inner.Step(1);
                    seen.push_back(Fraction());
                }
            }
        }
        // Taken after the last middle display ended, so the outer level stands at 3 of 3.
        seen.push_back(Fraction());
    }
    EXPECT_EQ(seen.front(), 0);
    // Bases and scales are rounded to 16 fractional bits at each level, so the end may miss the
    // whole by a few units.
    EXPECT_NEAR(seen.back(), 0x10000, 4);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "step " << i;
}

TEST_F(ProgressTest, ATaskOfUnderTwoSecondsShowsNoWindow) {
    TProgress progress(nullptr, nullptr, 19);
    // 19 steps of 100 ms reach 1900 ms, just short of the two seconds after which a window
    // appears.
    for (int32_t i = 0; i < 19; ++i) {
        Advance(100);
        progress.Step(1);
    }
    EXPECT_EQ(progress.Window(), nullptr);
}

TEST_F(ProgressTest, ALongerTaskShowsItsWindowAndKeepsItTwoSeconds) {
    CStr title(u"Saving \u201cBook\u201d");
    CStr cancel(u"Stop Saving");
    CStr task(u"Writing the pages");
    main->AbleCancel(true);
    TProgress progress(&title, &task, 30);
    progress.SetCancelTitle(&cancel);
    progress.Step(1);
    EXPECT_EQ(progress.Window(), nullptr);
    Advance(2001);
    progress.Step(1);
    CWindow* window = progress.Window();
    ASSERT_NE(window, nullptr);
    TempRef<CStr> shownTitle(window->GetTitle(nullptr));
    EXPECT_EQ(shownTitle->ToUTF16(), u"Saving \u201cBook\u201d");
    auto* button =
        static_cast<CControl*>(window->FindSubViewWithTag(kProgressCancelButtonTag, nullptr, 0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Title().ToUTF16(), u"Stop Saving") << "the title set before it appeared";
    auto* text =
        static_cast<CControl*>(window->FindSubViewWithTag(kProgressTextViewTag, nullptr, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Title().ToUTF16(), u"Writing the pages");
    ASSERT_NE(State()->Bar(), nullptr);
    const uint32_t appeared = State()->StartTick();
    for (int32_t i = 0; i < 8; ++i) {
        Advance(100);
        progress.Step(1);
    }
    // Two steps before the loop and eight in it make 10 of 30 units.
    EXPECT_NEAR(State()->Bar()->LastValue(), 10.0f / 30.0f, 0.01f);
    {
        // Only 800 ms have passed since the window was found, so EndProgress still has to wait;
        // with the clock pinned it would never return without the mover.
        TClockMover mover(2000);
        progress.EndProgress();
        EXPECT_TRUE(mover.waited) << "the window stays 2 seconds";
    }
    EXPECT_GE(TicksElapsed(appeared, HostTickCount()), 2000u);
    EXPECT_EQ(main->Progress(), nullptr);
}

TEST_F(ProgressTest, TheCancelMessageThrowsIntoTheNextStepAndEndsWithoutFillingOrWaiting) {
    // Has to come before the display starts: kProgressShowNow builds the window at once, and the
    // template is chosen then.
    main->AbleCancel(true);
    TProgress progress(nullptr, nullptr, 10, 0, kProgressShowNow);
    ASSERT_NE(progress.Window(), nullptr);
    EXPECT_EQ(State()->WindowTemplate(), kProgressWindowTemplate) << "the thread can be cancelled";
    progress.Progress(3);
    CProgressState* state = State();
    // The button's message arrives while the main thread dispatches events.
    const bool before = main->ForceDispatching();
    TMessage cancel(kMsgProgressCancel, nullptr);
    EXPECT_GE(state->Message(&cancel), 0);
    main->RestoreDispatching(before);
    EXPECT_TRUE(state->Cancelled());
    Advance(40);
    bool thrown = false;
    try {
        progress.Step(1);
    } catch (CException* e) {
        // The exception is thrown as a pointer and the catcher owns a reference, so its class is
        // read before the release.
        thrown = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(thrown);
    const float shown = state->Bar()->LastValue();
    // Serves as a detector here: if EndProgress did wait, the mover would free it and the check
    // would fail instead of hanging.
    TClockMover mover(2000);
    progress.EndProgress();
    EXPECT_FALSE(mover.waited) << "a cancelled task does not wait";
    EXPECT_LT(shown, 0.5f) << "nor fills the bar";
}

TEST_F(ProgressTest, ADisplayOffAUserInterfaceThreadDoesNothing) {
    // Both start as true, so a false afterwards proves that the worker ran and wrote them.
    bool started = true, active = true;
    CTestThread* worker = new CTestThread(loom, 0, [&](CTestThread*) {
        TProgress progress(nullptr, nullptr, 10);
        progress.Step(3);
        started = progress.Started();
        active = TProgress::Active();
    });
    // The lambda writes to this test's locals by reference, so the worker has to be done before
    // they are read or go out of scope.
    while (worker->Pending())
        main->Wait(worker, kWaitUninterruptible);
    worker->Release();
    EXPECT_FALSE(started);
    EXPECT_FALSE(active);
}

TEST_F(ProgressTest, ATemplateThatCannotBeBuiltLeavesNoWindowAndIsNotTriedAgain) {
    TProgress progress(nullptr, nullptr, 10, 0x1234567, kProgressShowNow);
    EXPECT_EQ(progress.Window(), nullptr);
    EXPECT_EQ(State()->WindowTemplate(), 0u);
    // Well past the two-second delay, so a display that still had a template to try would try it
    // in the next step.
    Advance(5000);
    progress.Step(1);
    EXPECT_EQ(progress.Window(), nullptr);
}

TEST_F(ProgressTest, TheCloseRequestNeedsTheThreadsTokenAndATrueFlag) {
    TProgress progress(nullptr, nullptr, 10);
    CProgressState* state = State();
    // An object that is not the thread's token: the message carrying it is not handled even though
    // its flag is true.
    TempRef<CObject> stranger(new CObject);
    TMessage foreign(kMsgProgressClose, nullptr);
    TValue token(kTypeObjectPtr, reinterpret_cast<uintptr_t>(stranger.Get()));
    foreign.AddElement(kParamCloseToken, &token, true);
    TValue yes(kTypeBoolean, uintptr_t{1});
    foreign.AddElement(kParamCloseFlag, &yes, true);
    EXPECT_EQ(state->Message(&foreign), kStatusProgressNotHandled);
    // Carries no token at all and is still taken as addressed to this display; the false flag is
    // what makes it declined.
    TMessage declined(kMsgProgressClose, nullptr);
    TValue no(kTypeBoolean, uintptr_t{0});
    declined.AddElement(kParamCloseFlag, &no, true);
    EXPECT_EQ(state->Message(&declined), kStatusProgressDeclined);
    EXPECT_FALSE(state->Cancelled());
}

TEST_F(ProgressTest, StorageTasksCountOnTheThreadsProgress) {
    CStr title(u"Compacting \u201cBook\u201d");
    CStr cancel(u"Stop Compacting");
    CStr task(u"Copying the contents");
    {
        std::unique_ptr<ITaskProgress> progress = MakeTaskProgress(&title, &cancel, 0);
        ASSERT_NE(progress, nullptr);
        // The total arrives here, not when the object is made; destroying the object at the end of
        // the block ends the level.
        progress->StartProgress(100);
        progress->SetTask(&task);
        progress->Step(40);
        ASSERT_NE(State(), nullptr);
        EXPECT_EQ(State()->Top()->total, 100);
        EXPECT_EQ(State()->Top()->done, 40);
        EXPECT_EQ(State()->Top()->text->ToUTF16(), u"Copying the contents");
    }
    EXPECT_EQ(main->Progress(), nullptr);
}

} // namespace
