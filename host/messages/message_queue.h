// A thread's message queue: messages posted from any thread, input from the event source,
// timers, requests sent from other threads to be run on the owner thread, and outside
// descriptors whose readiness arrives as a posted message. The owner thread takes messages out
// (peek, get), waits for events and input at once, and asks what kinds of input wait. Looking
// into the queue serves the sent requests first; then posted messages come before input, and a
// timer's message comes when nothing else matches. The queue is touched by threads that do not
// hold the run permission, so it carries its own lock.
#pragma once

#include "host/input/cursor.h"
#include "host/messages/timer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class THostEvent;
struct pollfd;

// One message, as the queue gives it out.
struct THostMessage {
    uintptr_t window = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;  // tick count when it was posted or the input arrived
    THostPoint point{}; // the pointer's screen position then
};

// A display connection whose events the owner thread's waits take in (the desktop back end):
// its descriptors are polled beside the queue's, and it dispatches what arrived outside the
// queue's lock, so that its callbacks may post input. Only the queue's owner thread pumps.
class IHostDisplayPump {
public:
    // Before a wait blocks: adds descriptors (at most `room`, counted in *used) and may shorten
    // *sleepMs (to 0 when events already wait).
    virtual void Prepare(pollfd* fds, int room, int* used, uint32_t* sleepMs) = 0;
    // After the block, with the descriptors Prepare added and what poll found on them.
    virtual void Dispatch(const pollfd* fds, int count) = 0;
    // Dispatches whatever waits now, without blocking (a look into the queue).
    virtual void DispatchPending() = 0;

protected:
    ~IHostDisplayPump() = default;
};

// The function a sent request runs on the owner thread; what it throws goes back to the sender.
using THostSentCall = intptr_t (*)(void* context);

// What a sender does about the program's run permission while its request waits for another
// thread: the thread that serves the request may need the permission, so a sender that holds
// it gives it up for the wait. `give` answers what `take` needs to take it back (0: nothing was
// given up); `take` runs when the wait ends and, with `toServe`, before the sender serves a
// request sent to it meanwhile. With `toServe` it may decline (false) when the permission's
// holder waits for this sender: the request is then served without it, and the permission
// stays given up. `take` throws nothing. The program installs them once, before its threads
// start.
using THostGiveUpForSend = uintptr_t (*)();
using THostTakeBackAfterSend = bool (*)(uintptr_t given, bool toServe);
void SetHostSendWaitHooks(THostGiveUpForSend give, THostTakeBackAfterSend take);

// Bounds that keep a flooded queue from growing without end: a post beyond them fails.
constexpr size_t kHostMaxPostedMessages = 10000;
constexpr size_t kHostMaxInputMessages = 10000;
constexpr size_t kHostMaxWatches = 16;
// As the window of a look into the queue: only messages posted to no window.
constexpr uintptr_t kHostThreadMessagesOnly = ~uintptr_t{0};

class THostMessageQueue {
public:
    // The constructing thread owns the queue.
    THostMessageQueue();
    // Closes the queue first.
    ~THostMessageQueue();
    THostMessageQueue(const THostMessageQueue&) = delete;
    THostMessageQueue& operator=(const THostMessageQueue&) = delete;

    // Makes the calling thread the owner: the thread that takes messages and serves requests.
    void BindToCurrentThread();
    bool OnOwnerThread() const;

    // Any thread. False when the queue is full or closed.
    bool Post(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Input from the event source, in arrival order; `stateKey` (0: none) is the key or button
    // that goes down or up when the owner takes the message. A mouse move replaces a mouse move
    // to the same window that still waits last.
    bool PostInput(const THostMessage& message, uint8_t stateKey, bool stateDown);
    // Runs call(context) on the owner thread and waits for it: the owner serves it when it
    // next looks into its queue (peek, get), or at once when the caller is the owner. Answers
    // false (result untouched) when the queue closes before it was served; rethrows what the
    // call threw. While it waits, the sender serves the requests sent to `own` (its own queue,
    // or null), so two threads that send to each other do not wait for ever; it waits without
    // the run permission (SetHostSendWaitHooks) and serves with it.
    bool Send(THostSentCall call, void* context, intptr_t* result,
              THostMessageQueue* own = nullptr);
    // Runs the requests that wait for the owner (on the owner thread; elsewhere nothing).
    void ServeSentRequests() { ServeSent(); }
    // Tells the owner that a window of its thread needs painting: a wait for paint ends.
    void NotePaint();

    // Timers that put timer messages (wParam the id, lParam the procedure) into this queue. A
    // second start of the same window and id replaces its period. Any thread.
    uintptr_t SetTimer(uintptr_t window, uintptr_t id, uint32_t periodMs, uintptr_t procedure);
    bool KillTimer(uintptr_t window, uintptr_t id);
    // Takes out the posted and input messages that wait for a window that has gone, so that the
    // queue's status no longer counts messages that no look would hand out.
    void ForgetWindow(uintptr_t window);

    // A descriptor whose readiness to read arrives as the posted message (window, message,
    // wParam, lParam the descriptor); the next one comes only after that message was taken out.
    // False when the descriptor is already watched or kHostMaxWatches are.
    bool Watch(int descriptor, uintptr_t window, uint32_t message, uintptr_t wParam);
    void Unwatch(int descriptor);

    // The display whose events the owner's waits and looks dispatch (null: none). The pump
    // outlives its installation.
    void SetDisplayPump(IHostDisplayPump* pump);

    // Refuses further posts and sends, and lets every waiting sender go unserved.
    void Close();

    // The owner's side. The window filter is 0 (any), a window, or kHostThreadMessagesOnly;
    // the message range first..last (both 0: all).
    bool Peek(THostMessage* out, uintptr_t window, uint32_t first, uint32_t last,
              uint32_t removeFlags);
    // Waits for a message and takes it out; false for the quit message, and when the queue is
    // closed and empty. Before it blocks it puts the floating-point unit into the program's
    // mode.
    bool Get(THostMessage* out, uintptr_t window, uint32_t first, uint32_t last);
    // Waits for any of the events, the time-out on the tick counter, or input of the kinds in
    // wakeMask that arrived since the owner last looked into the queue (sent requests count as
    // long as they wait). Answers the event's index, `count` for input, kHostWaitTimeout or
    // kHostWaitFailed. Serves nothing: the look into the queue that follows does.
    uint32_t MsgWait(THostEvent* const* events, uint32_t count, uint32_t timeoutMs,
                     uint32_t wakeMask);
    // High word: the kinds of `flags` that wait now; low word: those that arrived since the last
    // look; clears the arrived bits of `flags`.
    uint32_t Status(uint32_t flags);
    // For a key down: posts the character it gives with the present key state (a system key
    // down gives a system character). Answers true for every key message.
    bool Translate(const THostMessage& message);
    // Time and pointer position of the message last taken out, the position packed as two
    // signed 16-bit values (horizontal low).
    uint32_t MessageTime() const { return lastTime; }
    THostPoint MessagePoint() const { return lastPoint; }
    uint32_t MessagePos() const;

private:
    struct TEntry {
        THostMessage message;
        uint8_t stateKey;
        bool stateDown;
        int watch; // the watched descriptor whose readiness this is, else -1
    };
    struct TSent;
    struct TWatch {
        int descriptor;
        uintptr_t window;
        uint32_t message;
        uintptr_t wParam;
        bool armed;
    };
    class TWaitSource;

    void ServeSent();
    void WakeLocked();
    void LookAtWatchesLocked();
    void LookAtTimersLocked(uint32_t now);
    uint32_t WaitingKindsLocked(uint32_t now) const;

    IHostDisplayPump* PumpOnThisThread() const;

    mutable std::mutex lock;
    std::atomic<IHostDisplayPump*> pump{nullptr};
    int wakeFd = -1;
    bool waiting = false;
    bool closed = false;
    int32_t owner = 0;
    uint32_t arrived = 0;
    std::deque<TEntry> posted;
    std::deque<TEntry> input;
    std::deque<TSent*> sent;
    std::vector<TWatch> watches;
    THostTimerList timers;
    uint32_t lastTime = 0;
    THostPoint lastPoint{};
};

// The program's main queue, owned by the thread that bound it last.
THostMessageQueue& HostMainQueue();
