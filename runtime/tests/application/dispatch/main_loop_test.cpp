/*
 * Checks that the main event loop offers events to a chain of filter hooks before the dispatcher,
 * and how it behaves around modal loops, user breaks and quitting. One test calls the chain
 * directly and another goes through a host modal loop; the MainLoopTest cases post windowless
 * messages and call Run, which a hooked filter ends through gLoom->Quit(). Filters are plain
 * functions without state of their own, so they report through globals, which must be reset before
 * a test reads them.
 */
#include "runtime/application/dispatch/main_event_loop.h"

#include "core/kernel/message.h"
#include "host/alerts/beep.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/modal_loop.h"
#include "host/window/window_calls.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/tests/dispatch_fixture.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gSeen;

// Returning false passes the event on, so one call to Filter reaches all three filters and gSeen
// records the order of the visits.
bool FilterA(TEventData*) {
    gSeen += 'a';
    return false;
}
bool FilterB(TEventData*) {
    gSeen += 'b';
    return false;
}
bool FilterC(TEventData*) {
    gSeen += 'c';
    return false;
}

TEST(MainEventLoopHook, FiltersSeeEventsNewestFirstAndAMiddleHookLeavesInOrder) {
    // The head is remembered, not assumed to be null, so the last check holds even if other hooks
    // are already installed.
    TMainEventLoopHook* before = TMainEventLoopHook::sFilterChain;
    TEventData e{};
    {
        TMainEventLoopHook a(&FilterA);
        // On the heap so that it can be unhooked while the older and the newer hook still live;
        // scoped objects would leave only newest first.
        auto* b = new TMainEventLoopHook(&FilterB);
        TMainEventLoopHook c(&FilterC);
        gSeen.clear();
        EXPECT_FALSE(TMainEventLoopHook::Filter(&e));
        EXPECT_EQ(gSeen, "cba");
        delete b; // not the head
        gSeen.clear();
        TMainEventLoopHook::Filter(&e);
        EXPECT_EQ(gSeen, "ca");
        EXPECT_EQ(c.Next(), &a);
    }
    EXPECT_EQ(TMainEventLoopHook::sFilterChain, before);
}

// A readable descriptor watched on the main queue, as the font folders and the instance channel
// are: its message is posted again each time it is taken while the descriptor stays readable.
int gWatchedRead = -1;
int gDrained = 0;
constexpr uint32_t kMsgTestDescriptorReady = kWMApp + 0x0321;

bool DrainTheWatchedDescriptor(TEventData* event) {
    if (event->hwnd || event->message != kMsgTestDescriptorReady) return false;
    char byte = 0;
    // The pipe holds a single byte, so one read leaves the descriptor unreadable and ends the
    // reposting.
    if (::read(gWatchedRead, &byte, 1) == 1) ++gDrained;
    return true;
}

TEST(ModalLoopThreadMessages, AModalLoopHandsTheThreadsWatchMessagesToTheMainLoopFilters) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    gWatchedRead = ends[0];
    gDrained = 0;
    // Written before the watch begins, so the descriptor is readable from the start.
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    ASSERT_TRUE(HostMainQueue().Watch(ends[0], 0, kMsgTestDescriptorReady, 0));
    int takenByTheLoop = 0;
    {
        TMainEventLoopHook drain(&DrainTheWatchedDescriptor);
        TModalLoopThreadMessages modalLoops;
        // A second one while the first lives hooks nothing more.
        TModalLoopThreadMessages nested;
        THostModalLoop loop;
        loop.filterCode = kMSGFMenu;
        loop.take = [&](const MSG& message) {
            if (!message.hwnd && message.message == kMsgTestDescriptorReady) ++takenByTheLoop;
            return true;
        };
        // Without the hook the loop would see the message again and again, the descriptor
        // never drained.
        loop.ended = [&] { return gDrained > 0 || takenByTheLoop > 0; };
        RunHostModalLoop(loop);
    }
    EXPECT_EQ(gDrained, 1);
    EXPECT_EQ(takenByTheLoop, 0);
    // Unhooked, a thread message passes the filter hooks untouched again.
    MSG other{};
    other.message = kMsgTestDescriptorReady;
    EXPECT_FALSE(CallMsgFilterW(&other, kMSGFMenu));
    // Unwatched before it is closed, since the system may give the same descriptor number to
    // another file.
    HostMainQueue().Unwatch(ends[0]);
    ::close(ends[0]);
    ::close(ends[1]);
    gWatchedRead = -1;
}

constexpr uint32_t kWMTestEvent = kWMUser + 0x21;
constexpr uint32_t kMsgWork = 0x71D04;

// The dispatch module of the tests: counts what reaches the dispatcher.
class CCountingModule : public CDispatchModule {
public:
    bool HandleEvent(TEventData* e) override {
        if (e->message == kWMTestEvent) ++seen;
        return e->message == kWMTestEvent;
    }
    int seen = 0;
};

int gTaken = 0;
int gIdlePasses = 0;
bool TakeEverything(TEventData* e) {
    if (e->message == kWMTestEvent) {
        ++gTaken;
        gLoom->Quit();
    }
    return true;
}

bool WhileModal(TEventData* e) {
    // An event with message 0 marks a pass in which nothing was fetched. The third such pass ends
    // the pretended modal loop, after which the posted event can arrive and quit.
    if (e->message == 0) {
        if (++gIdlePasses == 3) {
            // The high word of the status holds the kinds of message now in the queue.
            EXPECT_NE(GetQueueStatus(kQSPostMessage) >> 16, 0u); // still waiting
            gLoom->SetModalLoops(0);
        }
        return false;
    }
    if (e->message == kWMTestEvent) {
        ++gTaken;
        gLoom->Quit();
        return true;
    }
    return false;
}

bool gWorkStarted = false;
bool gWorkDone = false;
bool gDoneWhenClosed = false;
// The yields let the main thread run in the middle of the work, so a quit that did not wait would
// find gWorkDone still false.
void Work(TMessage*, uint32_t) {
    gWorkStarted = true;
    for (int i = 0; i < 30; ++i)
        gLoom->YieldThread();
    gWorkDone = true;
}
TMsgReg sWork(kMsgWork, &Work);

bool QuitWhileWorking(TEventData* e) {
    if (e->message != kWMTestEvent) return false;
    // Holds the quit back until the work has begun; otherwise Run could end before there was a
    // working thread to wait for.
    while (!gWorkStarted)
        gLoom->YieldThread();
    gLoom->Quit();
    return true;
}

class MainLoopTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        module = new CCountingModule;
        app->Dispatcher()->AddDispatchModule(module);
        gTaken = 0;
        gIdlePasses = 0;
        CApplication::sEvent = TEventData{};
    }
    // The module leaves the dispatcher before its reference is released, and the base fixture goes
    // last because app and loom are still used here.
    void TearDown() override {
        app->Dispatcher()->RemoveDispatchModule(module);
        module->Release();
        CApplication::sUserBreak = false;
        loom->SetModalLoops(0);
        MSG m;
        // Empties the thread's queue so that no leftover message reaches the next test's Run.
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        DispatchTest::TearDown();
    }
    CCountingModule* module = nullptr;
};

TEST_F(MainLoopTest, AFilterThatTakesEverythingStillLeavesUserBreaksHandled) {
    TMainEventLoopHook all(&TakeEverything);
    CApplication::sUserBreak = true;
    PostMessageW(nullptr, kWMTestEvent, 0, 0);
    // The beep count runs on across tests, so only the difference is compared.
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(HostBeepCount(), beeps + 1); // no listener could take the break
    EXPECT_FALSE(CApplication::sUserBreak);
    EXPECT_EQ(gTaken, 1);
    EXPECT_EQ(module->seen, 0);
    EXPECT_TRUE(app->LeftRun());
    EXPECT_EQ(hooks.closes, 1);
    EXPECT_EQ(loom->CountThreads(), 1); // the user threads were killed
}

TEST_F(MainLoopTest, WhileANestedModalLoopRunsNoEventIsFetched) {
    TMainEventLoopHook modal(&WhileModal);
    // Only the count is raised; no modal loop really runs, and WhileModal sets it back to 0.
    loom->SetModalLoops(1);
    PostMessageW(nullptr, kWMTestEvent, 0, 0);
    app->Run();
    // The event waited through the three modal passes; on a busy machine the loop may make one
    // more idle pass after the modal loop ends before it fetches the event.
    EXPECT_GE(gIdlePasses, 3);
    EXPECT_EQ(gTaken, 1);
}

TEST_F(MainLoopTest, EventsNoFilterTakesReachTheDispatcher) {
    TMainEventLoopHook quit([](TEventData* e) {
        if (e->message == kWMTestEvent + 1) gLoom->Quit();
        return e->message == kWMTestEvent + 1;
    });
    PostMessageW(nullptr, kWMTestEvent, 0, 0);
    // Posted second, so the quit comes only after the first event has passed the filter and been
    // counted by the module.
    PostMessageW(nullptr, kWMTestEvent + 1, 0, 0);
    app->Run();
    EXPECT_EQ(module->seen, 1);
}

TEST_F(MainLoopTest, QuittingWaitsForAWorkingUserThreadBeforeItClosesTheWindows) {
    gWorkStarted = gWorkDone = false;
    // Copies gWorkDone at the moment of closing; looking at it after Run could not tell which came
    // first.
    struct TCloseProbe : TTestDesktopHooks {
        void CloseAllWindows() override {
            gDoneWhenClosed = gWorkDone;
            TTestDesktopHooks::CloseAllWindows();
        }
    } probe;
    gDesktopHooks = &probe;
    auto* work = new TMessage(kMsgWork, nullptr);
    dispatcher->PostMessage(work, nullptr, nullptr, 0);
    work->Release();
    TMainEventLoopHook quit(&QuitWhileWorking);
    PostMessageW(nullptr, kWMTestEvent, 0, 0);
    app->Run();
    EXPECT_TRUE(gWorkDone);
    EXPECT_TRUE(gDoneWhenClosed);
    EXPECT_EQ(probe.closes, 1);
    EXPECT_EQ(loom->CountThreads(), 1);
    // The probe is a local, so the global pointer must be put back before it goes out of scope.
    // The checks above are EXPECT, which do not return early and skip this.
    gDesktopHooks = &hooks;
}

} // namespace
