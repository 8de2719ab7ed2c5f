/*
 * Covers a message queue that belongs to one thread and collects posted messages, input, timers,
 * requests sent by other threads and signals from outside descriptors. MsgWait tells that
 * something new came in; Peek or Get then hands it out, and a sent request runs on the owner's
 * thread during such a look. In the tests with senders, the test's own thread is the owner and a
 * second thread sends, blocked until it is answered or the queue closes. Hooks around that block
 * let the tests follow a run permission. Timer tests pin the tick counter where exact ticks
 * matter.
 */
#include "host/kernel/float_unit.h"
#include "host/processes/instance_channel.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/tick_count.h"
#include "host/tests/kernel/pinned_ticks.h"
#include "host/kernel/waitable_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr uintptr_t kWindow = 0x1000;
constexpr uintptr_t kOtherWindow = 0x2000;
constexpr uint32_t kPrivate = kWMApp + 0x20;

THostMessage Input(uint32_t message, uintptr_t wParam) {
    // Time and position keep their defaults; a test that depends on them sets them itself.
    THostMessage m;
    m.window = kWindow;
    m.message = message;
    m.wParam = wParam;
    return m;
}

std::vector<uint32_t> TakeAll(THostMessageQueue& queue) {
    std::vector<uint32_t> taken;
    THostMessage m;
    // Window 0 and the range 0 to 0 mean no filter, so this empties the queue in the order in
    // which it hands messages out.
    while (queue.Peek(&m, 0, 0, 0, kPMRemove))
        taken.push_back(m.message);
    return taken;
}

TEST(MessageQueue, PostedMessagesComeBeforeInputEachInOrder) {
    THostMessageQueue queue;
    ASSERT_TRUE(queue.PostInput(Input(kWMKeyDown, 'A'), 0, false));
    ASSERT_TRUE(queue.Post(kWindow, kPrivate, 1, 2));
    ASSERT_TRUE(queue.PostInput(Input(kWMKeyUp, 'A'), 0, false));
    ASSERT_TRUE(queue.Post(0, kWMNull, 0, 0));
    // The key down was queued first and still comes after both posted messages; within each kind
    // the order of arrival holds.
    EXPECT_EQ(TakeAll(queue), (std::vector<uint32_t>{kPrivate, kWMNull, kWMKeyDown, kWMKeyUp}));
}

TEST(MessageQueue, FiltersByWindowAndRangeAndKeepsWhatItDoesNotRemove) {
    THostMessageQueue queue;
    queue.Post(kWindow, kPrivate, 1, 0);
    queue.Post(kOtherWindow, kPrivate, 2, 0);
    queue.Post(0, kWMNull, 3, 0);
    queue.PostInput(Input(kWMMouseMove, 0), 0, false);
    THostMessage m;
    // Looks past the first message, which is for another window, and leaves the match in the
    // queue: it comes out again as the last one below.
    ASSERT_TRUE(queue.Peek(&m, kOtherWindow, 0, 0, kPMNoRemove));
    EXPECT_EQ(m.wParam, 2u);
    // Matches the message posted to no window, although two others were posted before it.
    ASSERT_TRUE(queue.Peek(&m, kHostThreadMessagesOnly, 0, 0, kPMRemove));
    EXPECT_EQ(m.wParam, 3u);
    ASSERT_TRUE(queue.Peek(&m, 0, kWMMouseFirst, kWMMouseLast, kPMRemove));
    EXPECT_EQ(m.message, kWMMouseMove);
    // The range decides here: messages still wait, but none of them is a key.
    EXPECT_FALSE(queue.Peek(&m, 0, kWMKeyFirst, kWMKeyLast, kPMRemove));
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMRemove));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMRemove));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_FALSE(queue.Peek(&m, 0, 0, 0, kPMRemove));
}

TEST(MessageQueue, APostFromAnotherThreadWakesGet) {
    THostMessageQueue queue;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Post(0, kWMNull, 0, 0);
    });
    THostMessage m;
    // A value that is not posted here, so the check below proves that Get filled the message in.
    m.message = 0xFFFF;
    EXPECT_TRUE(queue.Get(&m, 0, 0, 0));
    EXPECT_EQ(m.message, kWMNull);
    poster.join();
    queue.Post(0, kWMQuit, 0, 0);
    // A quit message is still handed over, but Get answers false for it, which is how a message
    // loop ends.
    EXPECT_FALSE(queue.Get(&m, 0, 0, 0));
    EXPECT_EQ(m.message, kWMQuit);
}

TEST(MessageQueue, GetPutsTheFloatUnitIntoTheProgramsModeBeforeItBlocks) {
    fenv_t saved;
    std::fegetenv(&saved);
    // Puts the thread into a mode that differs from the program's, which the next line confirms;
    // otherwise the final check would hold even if Get did nothing.
    std::fesetround(FE_UPWARD);
    ASSERT_FALSE(FloatUnitInProgramMode());
    THostMessageQueue queue;
    std::thread poster([&] {
        // The delay gives Get the time to find the queue empty and block.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Post(0, kWMNull, 0, 0);
    });
    THostMessage m;
    EXPECT_TRUE(queue.Get(&m, 0, 0, 0));
    poster.join();
    EXPECT_TRUE(FloatUnitInProgramMode());
    // The mode belongs to the thread that runs the other tests too.
    std::fesetenv(&saved);
}

TEST(MessageQueue, MsgWaitAnswersEventsAndNewInputOfItsMask) {
    THostMessageQueue queue;
    THostEvent a(true, false), b(true, false);
    THostEvent* events[] = {&a, &b};
    // Nothing is set and no input is there, so a time-out of 0 answers at once.
    EXPECT_EQ(queue.MsgWait(events, 2, 0, kQSAllInput), kHostWaitTimeout);
    b.Set();
    EXPECT_EQ(queue.MsgWait(events, 2, 0, kQSAllInput), 1u);
    b.Reset();

    struct Case {
        uint32_t mask;
        bool key; // input posted is a key, else a posted message
        uint32_t answer;
    };
    // With two events the answers 0 and 1 name an event, and 2, the number of events, means new
    // input. A mask for keys is not woken by a posted message, and one for sent requests by
    // neither kind.
    const Case cases[] = {
        {kQSAllInput, true, 2},
        {kQSAllInput, false, 2},
        {kQSKey, true, 2},
        {kQSKey, false, kHostWaitTimeout},
        {kQSSendMessage, true, kHostWaitTimeout},
        {kQSSendMessage, false, kHostWaitTimeout},
    };
    for (const auto& c : cases) {
        // A queue per case, so that the input of one case is not still there for the next.
        THostMessageQueue fresh;
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (c.key)
                fresh.PostInput(Input(kWMKeyDown, 'A'), 0, false);
            else
                fresh.Post(0, kPrivate, 0, 0);
        });
        // Where input should end the wait the limit is generous. Where it should not, 100 ms still
        // reach well past the post after 10 ms, so the input does arrive during the wait.
        EXPECT_EQ(fresh.MsgWait(events, 2, c.answer == 2 ? 10000 : 100, c.mask), c.answer)
            << c.mask;
        poster.join();
    }
}

TEST(MessageQueue, InputSeenByALookIsNoLongerNew) {
    THostMessageQueue queue;
    queue.Post(0, kPrivate, 0, 0);
    // Without events the number of events is 0, so here 0 stands for new input.
    EXPECT_EQ(queue.MsgWait(nullptr, 0, 0, kQSAllInput), 0u);
    THostMessage m;
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMNoRemove));
    // The message still waits in the queue, but the look above has seen it, even without removing
    // it, so it does not end another wait. The next post counts as new again.
    EXPECT_EQ(queue.MsgWait(nullptr, 0, 0, kQSAllInput), kHostWaitTimeout);
    queue.Post(0, kPrivate, 0, 0);
    EXPECT_EQ(queue.MsgWait(nullptr, 0, 0, kQSAllInput), 0u);
}

TEST(MessageQueue, StatusTellsWaitingAndNewKinds) {
    THostMessageQueue queue;
    EXPECT_EQ(queue.Status(kQSAllEvents), 0u);
    queue.Post(0, kPrivate, 0, 0);
    queue.PostInput(Input(kWMLButtonDown, 0), 0, false);
    const uint32_t kinds = kQSPostMessage | kQSMouseButton;
    // The high half lists the kinds that wait, the low half those that are new since the last
    // look. Asking clears the new ones, so the same question right afterwards has an empty low
    // half.
    EXPECT_EQ(queue.Status(kQSAllEvents), kinds << 16 | kinds);
    EXPECT_EQ(queue.Status(kQSAllEvents), kinds << 16);
    THostMessage m;
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMRemove));
    // Peek took the posted message first, so the mouse button is the one kind left.
    EXPECT_EQ(queue.Status(kQSAllEvents), kQSMouseButton << 16);
}

TEST(MessageQueue, MouseMovesToOneWindowMerge) {
    THostMessageQueue queue;
    THostMessage move = Input(kWMMouseMove, 0);
    // The three moves in a row become one that carries the latest position, 3. The button press
    // between them and the fourth keeps that one apart, so a move does not slip past a click: 3,
    // click, 4.
    for (int x = 1; x <= 3; ++x) {
        move.lParam = x;
        queue.PostInput(move, 0, false);
    }
    queue.PostInput(Input(kWMLButtonDown, 0), 0, false);
    move.lParam = 4;
    queue.PostInput(move, 0, false);
    THostMessage m;
    std::vector<intptr_t> seen;
    while (queue.Peek(&m, 0, 0, 0, kPMRemove))
        seen.push_back(m.message == kWMMouseMove ? m.lParam : -1);
    EXPECT_EQ(seen, (std::vector<intptr_t>{3, -1, 4}));
}

TEST(MessageQueue, AFloodedOrClosedQueueRefusesPosts) {
    THostMessageQueue queue;
    // Fills the queue to its limit, where the next post is refused until a message has been taken.
    for (size_t i = 0; i < kHostMaxPostedMessages; ++i)
        ASSERT_TRUE(queue.Post(0, kPrivate, i, 0));
    EXPECT_FALSE(queue.Post(0, kPrivate, 0, 0));
    THostMessage m;
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMRemove));
    EXPECT_TRUE(queue.Post(0, kPrivate, 0, 0));
    queue.Close();
    EXPECT_FALSE(queue.Post(0, kPrivate, 0, 0));
    EXPECT_FALSE(queue.PostInput(Input(kWMKeyDown, 'A'), 0, false));
}

// Sent requests.

struct TRequest {
    std::atomic<int> runs{0};
    bool fail = false;
};

intptr_t Serve(void* context) {
    auto* request = static_cast<TRequest*>(context);
    ++request->runs;
    // Throws the address of its own request, so the receiver can tell that it got exactly this
    // one.
    if (request->fail) throw request;
    return 77;
}

// Sends from another thread; the answers land in the fields.
struct TSender {
    TSender(THostMessageQueue& queue, TRequest& request)
        : thread([this, &queue, &request] {
              try {
                  served = queue.Send(Serve, &request, &result);
              } catch (TRequest* thrown) {
                  // The exception was thrown on the owner's thread while it served, and is caught
                  // here on the sender's.
                  caught = thrown;
              }
              // Set after either outcome, so it tells that the send has come back, not that it
              // went well.
              done = true;
          }) {}
    // The thread writes into this object, so it has to end first. The join returns once the
    // request has been served or the queue closed.
    ~TSender() { Join(); }
    void Join() {
        if (thread.joinable()) thread.join();
    }
    std::atomic<bool> done{false};
    bool served = false;
    intptr_t result = 0;
    TRequest* caught = nullptr;
    // Declared last because members are initialised in this order: the thread starts at once and
    // writes to the fields above.
    std::thread thread;
};

TEST(MessageQueue, ASentRequestIsServedWhereTheMaskTakesSentInput) {
    for (uint32_t mask : {kQSAllInput, kQSSendMessage}) {
        THostMessageQueue queue;
        TRequest request;
        TSender sender(queue, request);
        // The wait answers "input", the look into the queue that follows serves.
        EXPECT_EQ(queue.MsgWait(nullptr, 0, 10000, mask), 0u);
        // Waiting alone has not run the request.
        EXPECT_EQ(request.runs, 0);
        // Answers false because no message is there, yet it serves the request on the way; that
        // works without a place for a message and without removing anything.
        EXPECT_FALSE(queue.Peek(nullptr, 0, 0, 0, kPMNoRemove));
        EXPECT_EQ(request.runs, 1);
        sender.Join();
        EXPECT_TRUE(sender.served);
        EXPECT_EQ(sender.result, 77);
    }
}

TEST(MessageQueue, APlainWaitNeverServesASentRequest) {
    THostMessageQueue queue;
    TRequest request;
    THostEvent event(true, false);
    TSender sender(queue, request);
    // Waits until the request has reached the queue. Without that, the waits below could pass just
    // because the sender was late.
    for (int i = 0; i < 2000 && queue.Status(kQSSendMessage) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A wait on a plain event does not look at the queue, so the request stays where it is.
    EXPECT_EQ(HostWaitFor(event, 50), kHostWaitTimeout);
    THostEvent* events[] = {&event};
    // This one does look at the queue, but its mask leaves out sent requests.
    EXPECT_EQ(queue.MsgWait(events, 1, 50, kQSKey | kQSPostMessage), kHostWaitTimeout);
    EXPECT_EQ(request.runs, 0);
    EXPECT_FALSE(sender.done);
    THostMessage m;
    EXPECT_FALSE(queue.Peek(&m, 0, 0, 0, kPMRemove));
    sender.Join();
    EXPECT_EQ(request.runs, 1);
    EXPECT_TRUE(sender.served);
}

TEST(MessageQueue, TheExceptionOfASentRequestGoesBackToTheSender) {
    THostMessageQueue queue;
    TRequest request;
    request.fail = true;
    TSender sender(queue, request);
    THostMessage m;
    // Serves until the request has run. Nothing here catches an exception, so the test would also
    // fail if the one thrown by the request came out of Peek.
    while (request.runs == 0)
        if (queue.MsgWait(nullptr, 0, 10000, kQSSendMessage) == 0) queue.Peek(&m, 0, 0, 0, 0);
    sender.Join();
    EXPECT_EQ(sender.caught, &request);
    EXPECT_FALSE(sender.served);
    // On the owner thread the call runs at once and throws straight through.
    EXPECT_THROW(queue.Send(Serve, &request, nullptr), TRequest*);
    // One run for the sender and one for the direct call just made on the owner's thread.
    EXPECT_EQ(request.runs, 2);
}

TEST(MessageQueue, ClosingLetsWaitingSendersGoUnserved) {
    THostMessageQueue queue;
    TRequest request;
    TSender sender(queue, request);
    for (int i = 0; i < 2000 && queue.Status(kQSSendMessage) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The request is queued but not served; closing must wake its sender, which would otherwise
    // wait for good and block the join.
    queue.Close();
    sender.Join();
    EXPECT_FALSE(sender.served);
    EXPECT_EQ(request.runs, 0);
    THostMessage m;
    // On a closed queue Get answers false and does not block.
    EXPECT_FALSE(queue.Get(&m, 0, 0, 0));
}

// What a sender does about the run permission while it waits.

// Runs the sender to its end, a few seconds at most, while the queue's owner (this thread)
// serves: a send that never comes back fails the test, and the queue closed lets it go.
void ServeUntilSent(THostMessageQueue& queue, std::thread& sender, std::atomic<bool>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each wait lasts 10 ms at most because a finished send puts nothing into this queue: the loop
    // has to come round to read done. The Peek serves what the wait has announced.
    while (!done && std::chrono::steady_clock::now() < end)
        if (queue.MsgWait(nullptr, 0, 10, kQSSendMessage) == 0)
            queue.Peek(nullptr, 0, 0, 0, kPMNoRemove);
    EXPECT_TRUE(done.load()) << "the send did not come back";
    // A sender that is still stuck would block the join; closing the queue releases it.
    if (!done) queue.Close();
    sender.join();
}

struct TSendWaitLog {
    std::mutex lock;
    std::thread::id sender;
    std::vector<std::string> steps;
    void Note(const char* step) {
        std::lock_guard<std::mutex> hold(lock);
        // The hooks run on whichever thread sends, and the owner sends back in this test too. Its
        // steps are left out, so the list shows the sender's own sequence.
        if (std::this_thread::get_id() == sender) steps.push_back(step);
    }
};
// The hooks are plain functions without a context argument, so they reach the log through this
// pointer. It is set before they are installed and cleared after they are removed.
TSendWaitLog* sSendWaitLog = nullptr;
// What the give hook answers must come back unchanged to the take hook; any other value is noted
// as an error.
constexpr uintptr_t kGiven = 5;

uintptr_t NoteGive() {
    sSendWaitLog->Note("give");
    return kGiven;
}
bool NoteTake(uintptr_t given, bool toServe) {
    if (given != kGiven)
        sSendWaitLog->Note("take what was not given");
    else
        sSendWaitLog->Note(toServe ? "take to serve" : "take");
    return true;
}
intptr_t NoteServed(void*) {
    sSendWaitLog->Note("serve");
    return 1;
}
// Served on the queue's owner: sends back to the waiting sender's own queue.
intptr_t SendBack(void* senderQueue) {
    intptr_t answer = 0;
    // The sender is still blocked in its own send at this point, so this is answered only if it
    // serves its own queue while it waits. The result is 40 + 1.
    static_cast<THostMessageQueue*>(senderQueue)->Send(NoteServed, nullptr, &answer);
    return 40 + answer;
}

TEST(MessageQueue, ASenderWaitsWithoutThePermissionAndServesWithIt) {
    TSendWaitLog log;
    {
        std::lock_guard<std::mutex> hold(log.lock);
        sSendWaitLog = &log;
    }
    // Installed before the sender starts, as the hooks use the log from the first wait on.
    SetHostSendWaitHooks(NoteGive, NoteTake);
    THostMessageQueue queue;
    std::atomic<bool> done{false};
    bool served = false;
    intptr_t result = 0;
    std::thread sender([&] {
        {
            std::lock_guard<std::mutex> hold(log.lock);
            // Must be known before the send below, or the first steps would not be recognised as
            // the sender's.
            log.sender = std::this_thread::get_id();
        }
        THostMessageQueue own;
        // The last argument is the queue that the sender serves while it waits for its answer.
        served = queue.Send(SendBack, &own, &result, &own);
        done = true;
    });
    ServeUntilSent(queue, sender, done);
    // The sender has been joined by now, so no send is left that could still call a hook.
    SetHostSendWaitHooks(nullptr, nullptr);
    sSendWaitLog = nullptr;
    EXPECT_TRUE(served);
    EXPECT_EQ(result, 41);
    // The sender gives the permission up and waits. The request sent back to it makes it take the
    // permission, serve and give it up again, and when its own answer is there it takes the
    // permission for good.
    EXPECT_EQ(log.steps,
              (std::vector<std::string>{"give", "take to serve", "serve", "give", "take"}));
}

// A run permission as the program keeps it: the owner of the queue ("main") keeps it while it
// waits for its sends, any other sender gives it up; a take blocks (two seconds at most, then
// it is noted as stuck). Served while "main" waits with the permission, a take declines.
struct TBlockingPermission {
    // A timed mutex, so that two threads waiting for each other show up as a failed check after
    // two seconds and not as a hung test.
    std::timed_mutex held;
    std::atomic<std::thread::id> holder{};
    std::thread::id main;
    // How many waits the main thread is in while it keeps the permission. Another thread reads it
    // to decide whether a take could succeed at all.
    std::atomic<int> mainWaits{0};
    std::atomic<bool> stuck{false};
    std::atomic<bool> servedWithout{false};
    void Take() {
        if (!held.try_lock_for(std::chrono::seconds(2))) {
            stuck = true;
            return;
        }
        holder = std::this_thread::get_id();
    }
    void Give() {
        // Cleared before the unlock: afterwards another thread may already have entered its own
        // id, and this line would wipe it out.
        holder = std::thread::id();
        held.unlock();
    }
};
TBlockingPermission* sPermission = nullptr;
constexpr uintptr_t kMainKept = 1;
constexpr uintptr_t kGivenUp = 2;

uintptr_t GiveBlocking() {
    // A thread that does not hold the permission has nothing to give up and answers 0.
    if (sPermission->holder.load() != std::this_thread::get_id()) return 0;
    if (std::this_thread::get_id() == sPermission->main) {
        ++sPermission->mainWaits;
        return kMainKept;
    }
    sPermission->Give();
    return kGivenUp;
}
bool TakeBlocking(uintptr_t given, bool toServe) {
    // The main thread kept the permission during its wait, so taking it again means just ending
    // the count.
    if (given == kMainKept) {
        --sPermission->mainWaits;
        return true;
    }
    // The main thread holds the permission and waits for this very answer. Blocking here would
    // leave both stuck, so the request is served without the permission.
    if (toServe && sPermission->mainWaits.load() > 0) {
        sPermission->servedWithout = true;
        return false;
    }
    sPermission->Take();
    return true;
}
intptr_t ServedBack(void*) {
    return 1;
}
// "main" serves with the permission, as a window procedure does, and sends back to the sender.
intptr_t SendBackHolding(void* senderQueue) {
    // Holding the permission across the send back is the point: the sender cannot get it while the
    // owner waits for the answer.
    sPermission->Take();
    intptr_t answer = 0;
    static_cast<THostMessageQueue*>(senderQueue)->Send(ServedBack, nullptr, &answer);
    sPermission->Give();
    return 40 + answer;
}

TEST(MessageQueue, ASendBackFromAPermissionHolderThatWaitsIsServedWithoutIt) {
    TBlockingPermission permission;
    permission.main = std::this_thread::get_id();
    sPermission = &permission;
    SetHostSendWaitHooks(GiveBlocking, TakeBlocking);
    THostMessageQueue queue;
    std::atomic<bool> done{false};
    std::atomic<bool> heldAfter{false};
    bool served = false;
    intptr_t result = 0;
    std::thread sender([&] {
        THostMessageQueue own;
        // The sender holds the permission when it sends, so the give hook really has something to
        // hand over.
        permission.Take();
        // The sender gives the permission up and waits. The main thread serves, takes it and sends
        // back, which raises mainWaits to 1. The sender is then asked to serve, declines the
        // permission, and answers 1 without it. The main thread gives it up, and the sender takes
        // it back with 41 as its result.
        served = queue.Send(SendBackHolding, &own, &result, &own);
        heldAfter = permission.holder.load() == std::this_thread::get_id();
        // A mutex may be unlocked only by the thread that holds it, so a failed take must not be
        // followed by a give.
        if (heldAfter) permission.Give();
        done = true;
    });
    ServeUntilSent(queue, sender, done);
    SetHostSendWaitHooks(nullptr, nullptr);
    sPermission = nullptr;
    EXPECT_TRUE(served);
    EXPECT_EQ(result, 41);
    EXPECT_TRUE(permission.servedWithout.load());
    EXPECT_FALSE(permission.stuck.load()) << "a take waited for a holder that waited for it";
    EXPECT_TRUE(heldAfter.load()) << "the sender has the permission back after its send";
    // Each wait that was counted at its start has also been ended.
    EXPECT_EQ(permission.mainWaits.load(), 0);
}

// Timers.

constexpr uintptr_t kProcedure = 0xABC0;

std::vector<uintptr_t> DueTimers(THostMessageQueue& queue) {
    std::vector<uintptr_t> ids;
    THostMessage m;
    // The range lets through timer messages alone. The id is in wParam and the procedure in
    // lParam, which must come back as it was given.
    while (queue.Peek(&m, 0, kWMTimer, kWMTimer, kPMRemove)) {
        EXPECT_EQ(m.lParam, static_cast<intptr_t>(kProcedure));
        ids.push_back(m.wParam);
    }
    return ids;
}

TEST(MessageQueue, TimersFireIntoTheirQueue) {
    PinnedTicks pinned(1000);
    THostMessageQueue queue;
    EXPECT_EQ(queue.SetTimer(kWindow, 7, 100, kProcedure), 7u);
    // Now at 1099, one tick short of the 100 asked for at 1000.
    AdvanceHostTickCount(99);
    EXPECT_TRUE(DueTimers(queue).empty());
    AdvanceHostTickCount(1);
    THostMessage m;
    // A look without removal, so the same timer message is still there for the call that follows.
    ASSERT_TRUE(queue.Peek(&m, 0, 0, 0, kPMNoRemove));
    EXPECT_EQ(m.window, kWindow);
    EXPECT_EQ(m.message, kWMTimer);
    EXPECT_EQ(DueTimers(queue), (std::vector<uintptr_t>{7}));
    // However long nobody looked, one message waits per timer.
    AdvanceHostTickCount(350);
    EXPECT_EQ(DueTimers(queue), (std::vector<uintptr_t>{7}));
    // Now at 1549. The period counts afresh from the look at 1450, so the timer is next due at
    // 1550; a fixed beat from the start would have fired at 1500.
    AdvanceHostTickCount(99);
    EXPECT_TRUE(DueTimers(queue).empty());

    // A second start replaces the period; a kill stops it.
    EXPECT_EQ(queue.SetTimer(kWindow, 7, 300, kProcedure), 7u);
    AdvanceHostTickCount(100);
    EXPECT_TRUE(DueTimers(queue).empty());
    AdvanceHostTickCount(200);
    EXPECT_EQ(DueTimers(queue), (std::vector<uintptr_t>{7}));
    AdvanceHostTickCount(299);
    // Killed one tick before it was due. A second kill answers false because the timer is gone.
    EXPECT_TRUE(queue.KillTimer(kWindow, 7));
    AdvanceHostTickCount(1000);
    EXPECT_TRUE(DueTimers(queue).empty());
    EXPECT_FALSE(queue.KillTimer(kWindow, 7));
}

TEST(MessageQueue, TimersOfNoWindowGetTheirOwnIdsAndShortPeriodsAreBounded) {
    PinnedTicks pinned(0);
    THostMessageQueue queue;
    // A period of 0 is raised to the minimum.
    const uintptr_t a = queue.SetTimer(0, 0, 0, kProcedure);
    // The id offered for a timer of no window need not be kept; what counts is that the answers
    // are not 0 and differ.
    const uintptr_t b = queue.SetTimer(0, 12345, 50, kProcedure);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // An id that the queue itself gave out does name its timer again: no third timer appears, and
    // the period becomes 20.
    EXPECT_EQ(queue.SetTimer(0, b, 20, kProcedure), b);
    AdvanceHostTickCount(kHostTimerMinimumMs - 1);
    EXPECT_TRUE(DueTimers(queue).empty());
    AdvanceHostTickCount(1);
    EXPECT_EQ(DueTimers(queue), (std::vector<uintptr_t>{a}));
    AdvanceHostTickCount(10);
    // Ten ticks after the first firing both are due: a for the second time, b at the end of its
    // 20.
    EXPECT_EQ(DueTimers(queue), (std::vector<uintptr_t>{a, b}));
    EXPECT_EQ(queue.Status(kQSTimer), 0u);
}

TEST(MessageQueue, ADueTimerEndsAMessageWaitOnTheTestClock) {
    PinnedTicks pinned(0);
    THostMessageQueue queue;
    queue.SetTimer(kWindow, 1, 100, kProcedure);
    std::atomic<uint32_t> answer{0};
    std::thread mover([&] {
        // Moves the counter once the wait is blocked on it, so the test shows that a running wait
        // is woken and not that the timer was due beforehand.
        for (int i = 0; i < 5000 && HostTickWatchCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        AdvanceHostTickCount(100);
    });
    answer = queue.MsgWait(nullptr, 0, kHostInfinite, kQSTimer);
    mover.join();
    EXPECT_EQ(answer, 0u);
    // Set in both halves: the timer waits to be taken, and the wait that it ended has not marked
    // it as seen.
    EXPECT_EQ(queue.Status(kQSTimer), kQSTimer << 16 | kQSTimer);
}

double ThreadCpuMs() {
    timespec now{};
    // Counts processor time of the calling thread alone, so neither sleeping nor the work of other
    // threads adds to it.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

TEST(MessageQueue, ATimerThatWaitsToBeTakenDoesNotWakeTheWaitAgain) {
    THostMessageQueue queue;
    queue.SetTimer(kWindow, 1, kHostTimerMinimumMs, kProcedure);
    EXPECT_EQ(queue.MsgWait(nullptr, 0, 5000, kQSTimer), 0u);
    // The shift keeps the half for waiting kinds, but the question itself also marks the timer as
    // seen, which the next wait depends on.
    EXPECT_EQ(queue.Status(kQSTimer) >> 16, kQSTimer);
    // Due and seen: the wait sleeps out its time-out instead of spinning on the timer.
    const double cpu = ThreadCpuMs();
    EXPECT_EQ(queue.MsgWait(nullptr, 0, 100, kQSTimer), kHostWaitTimeout);
    // A wait that kept waking on the due timer would use close to the full 100 ms of processor
    // time; a sleeping one uses hardly any.
    EXPECT_LT(ThreadCpuMs() - cpu, 50.0);
    EXPECT_EQ(DueTimers(queue), (std::vector<uintptr_t>{1}));
}

// Outside descriptors: the single-instance channel.

uint32_t Accept(HostInstance::TTransaction kind, const std::string&, const std::string&,
                void* context) {
    // Counts the execute transactions alone, while the answer is the same for each kind and
    // travels back to the client.
    if (kind == HostInstance::TTransaction::kExecute) ++*static_cast<int*>(context);
    return 0x8000;
}

TEST(MessageQueue, TheInstanceChannelsHandOverArrivesOnTheLoop) {
    // An array that can be written to, because mkdtemp puts the final name in place of the X
    // characters.
    char folder[] = "/tmp/vorlano-queue-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, after which the old pointer may no longer lead to the old value. Later
    // saved tells just whether the variable was set at all.
    const std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", folder, 1);
    {
        // The block ends the queue and the server before the variable is put back and the folder
        // removed.
        int executed = 0;
        HostInstance::TChannelServer server("QueueTest", Accept, &executed);
        ASSERT_TRUE(server.Listening());
        THostMessageQueue queue;
        ASSERT_TRUE(queue.Watch(server.WaitHandle(), kWindow, kPrivate, 5));
        // A descriptor that is already watched is refused a second time.
        EXPECT_FALSE(queue.Watch(server.WaitHandle(), kWindow, kPrivate, 5));
        for (int round = 0; round < 2; ++round) {
            uint32_t answer = 0;
            // The client blocks until it is answered, and the answer comes from Serve on this
            // thread, so it needs a thread of its own.
            std::thread client([&] {
                answer =
                    HostInstance::SendExecute("QueueTest", "Svc", "Topic", "[open(\"x\")]", 5000);
            });
            THostMessage m;
            // The message carries the window, number and wParam given to Watch, with the
            // descriptor in lParam.
            ASSERT_TRUE(queue.Get(&m, 0, 0, 0));
            EXPECT_EQ(m.window, kWindow);
            EXPECT_EQ(m.message, kPrivate);
            EXPECT_EQ(m.wParam, 5u);
            EXPECT_EQ(m.lParam, server.WaitHandle());
            // The message merely announces the client; this call does the exchange, exactly one
            // here.
            EXPECT_EQ(server.Serve(0), 1);
            client.join();
            EXPECT_EQ(answer, 0x8000u);
            EXPECT_EQ(executed, round + 1);
            // Once served, the descriptor is quiet and must not leave a second message behind. The
            // next round shows that the watch goes on.
            EXPECT_FALSE(queue.Peek(&m, 0, 0, 0, kPMRemove));
        }
        queue.Unwatch(server.WaitHandle());
    }
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(folder);
}

TEST(MessageQueue, TheMainQueueIsOneAndServesTheThreadThatBoundIt) {
    THostMessageQueue& main = HostMainQueue();
    EXPECT_EQ(&main, &HostMainQueue());
    main.BindToCurrentThread();
    EXPECT_TRUE(main.OnOwnerThread());
    // Starts as true, so the false below must come from the other thread.
    bool elsewhere = true;
    std::thread other([&] {
        elsewhere = main.OnOwnerThread();
        main.Post(0, kWMNull, 9, 0);
    });
    other.join();
    EXPECT_FALSE(elsewhere);
    THostMessage m;
    // Takes the message that the other thread posted, and so leaves none of it behind in a queue
    // that the whole process shares.
    ASSERT_TRUE(main.Get(&m, 0, 0, 0));
    EXPECT_EQ(m.message, kWMNull);
    EXPECT_EQ(m.wParam, 9u);
}

TEST(MessageQueue, TheLastMessageTakenGivesTimeAndPosition) {
    PinnedTicks pinned(4321);
    THostMessageQueue queue;
    THostMessage input = Input(kWMLButtonDown, 0);
    // Differs from the pinned 4321 on purpose: input keeps its own time, while the posted message
    // below gets the counter's.
    input.time = 4000;
    input.point = {-3, 70000};
    queue.PostInput(input, 0, false);
    THostMessage m;
    ASSERT_TRUE(queue.Get(&m, 0, 0, 0));
    EXPECT_EQ(queue.MessageTime(), 4000u);
    EXPECT_EQ(queue.MessagePoint(), (THostPoint{-3, 70000}));
    // The packed form has y over x: -3 becomes 0xFFFD, and 70000 - 65536 = 4464 is 0x1170. The
    // full point above keeps both values uncut.
    EXPECT_EQ(queue.MessagePos(), 0x1170FFFDu); // each coordinate cut to 16 bits
    queue.Post(0, kPrivate, 0, 0);
    ASSERT_TRUE(queue.Get(&m, 0, 0, 0));
    EXPECT_EQ(queue.MessageTime(), 4321u);
}

} // namespace
