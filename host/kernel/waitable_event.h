// Events that threads wait for, and the wait for any of several of them. An event is set or not
// set; a manual-reset event stays set until it is reset, an auto-reset event is reset by the
// one wait that it ends, so that setting it releases exactly one waiter. Each event is an
// eventfd that is readable while the event is set, so that waits block in poll beside other
// descriptors (the message queue's, a display's). Any thread may set, reset and wait; events
// carry their own locks.
#pragma once

#include <cstdint>
#include <mutex>

struct pollfd;

// Time-out that never ends.
constexpr uint32_t kHostInfinite = 0xFFFFFFFF;
// Answers of the waits besides the index of the event that ended the wait.
constexpr uint32_t kHostWaitTimeout = 258;
constexpr uint32_t kHostWaitFailed = 0xFFFFFFFF;
// The most events one wait takes.
constexpr uint32_t kHostMaxWaitObjects = 64;

class THostEvent {
public:
    THostEvent(bool manualReset, bool initiallySet);
    ~THostEvent();
    THostEvent(const THostEvent&) = delete;
    THostEvent& operator=(const THostEvent&) = delete;

    // False when the system refused the descriptor; such an event fails every wait.
    bool Valid() const { return fd >= 0; }
    bool ManualReset() const { return manual; }
    void Set();
    void Reset();
    bool IsSet() const;
    // Ends a wait when set: answers whether it was set, and resets an auto-reset event.
    bool TryConsume();
    // Readable while set.
    int Descriptor() const { return fd; }

private:
    mutable std::mutex lock;
    int fd = -1;
    bool manual;
    bool set = false;
};

// Waits until one of `count` events is set or `timeoutMs` has passed on the tick counter
// (kHostInfinite: no end). Answers the lowest index among the set events (an auto-reset one is
// reset), kHostWaitTimeout, or kHostWaitFailed for a count of 0 or above kHostMaxWaitObjects or
// a missing or invalid event.
uint32_t HostWaitForAny(THostEvent* const* events, uint32_t count, uint32_t timeoutMs);
// Waits for one event; answers 0, kHostWaitTimeout or kHostWaitFailed.
uint32_t HostWaitFor(THostEvent& event, uint32_t timeoutMs);

// What a wait looks at besides its events (the message queue's input). Check runs before each
// block: true ends the wait with the answer `count`; otherwise it may add descriptors to poll
// (at most `room`, counted in *used) and shorten *sleepMs, the longest block before it wants to
// look again. Woken runs after each block, and before a time-out is answered.
class THostWaitSource {
public:
    virtual bool Check(pollfd* fds, int room, int* used, uint32_t* sleepMs) = 0;
    virtual void Woken() = 0;

protected:
    ~THostWaitSource() = default;
};
// The wait engine: as HostWaitForAny, with `source` (may be null) looked at as well. A count of
// 0 is accepted here when a source is given.
uint32_t HostWaitWithSource(THostEvent* const* events, uint32_t count, uint32_t timeoutMs,
                            THostWaitSource* source);
