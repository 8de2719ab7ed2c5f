/*
 * Implements events as a flag paired with an eventfd, and one wait loop that the simpler waits
 * call. Each round of the loop tries to consume an event, works out the time left, asks the
 * source, and then blocks in poll on all descriptors together. Poll only wakes the thread; what
 * ended the wait is decided by the next round's checks, so a wake-up that another thread used up
 * just leads to another block.
 */
#include "host/kernel/waitable_event.h"

#include "host/kernel/tick_count.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Descriptors a wait source may add beside the events and the test clock's.
constexpr int kMaxSourceDescriptors = 32;

void WriteOne(int fd) {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Drain(int fd) {
    uint64_t count;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace

THostEvent::THostEvent(bool manualReset, bool initiallySet) : manual(manualReset) {
    fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (initiallySet) Set();
}

THostEvent::~THostEvent() {
    if (fd >= 0) ::close(fd);
}

// Flag and descriptor change together under the lock. Setting a set event writes nothing, so the
// eventfd holds at most 1 and a single read empties it.
void THostEvent::Set() {
    std::lock_guard<std::mutex> hold(lock);
    if (set || fd < 0) return;
    set = true;
    WriteOne(fd);
}

void THostEvent::Reset() {
    std::lock_guard<std::mutex> hold(lock);
    if (!set) return;
    set = false;
    Drain(fd);
}

bool THostEvent::IsSet() const {
    std::lock_guard<std::mutex> hold(lock);
    return set;
}

// Test and reset happen under one lock, so of several threads woken by an auto-reset event only
// one gets true.
bool THostEvent::TryConsume() {
    std::lock_guard<std::mutex> hold(lock);
    if (!set) return false;
    if (!manual) {
        set = false;
        Drain(fd);
    }
    return true;
}

uint32_t HostWaitWithSource(THostEvent* const* events, uint32_t count, uint32_t timeoutMs,
                            THostWaitSource* source) {
    if (count > kHostMaxWaitObjects || (count == 0 && !source) || (count && !events))
        return kHostWaitFailed;
    for (uint32_t i = 0; i < count; ++i)
        if (!events[i] || !events[i]->Valid()) return kHostWaitFailed;

    // An event already set answers before the clock is read.
    for (uint32_t i = 0; i < count; ++i)
        if (events[i]->TryConsume()) return i;
    const uint32_t start = HostTickCount();
    std::optional<THostTickWatch> tickWatch;
    // Room for the largest case: 64 events, 32 source descriptors and the clock's one.
    pollfd fds[kHostMaxWaitObjects + kMaxSourceDescriptors + 1];
    for (;;) {
        for (uint32_t i = 0; i < count; ++i)
            if (events[i]->TryConsume()) return i;

        // On a pinned test clock only a move of the clock ends a time-out; the watch is in
        // place before the clock is read, so that no move is missed.
        if (!tickWatch && HostTickCountPinned()) tickWatch.emplace();
        uint32_t sleepMs = kHostInfinite;
        if (timeoutMs != kHostInfinite) {
            // Counted from the start in each round, so early wake-ups do not lengthen the wait:
            // with a time-out of 100 and 30 ticks gone, 70 remain.
            const uint32_t elapsed = TicksElapsed(start, HostTickCount());
            sleepMs = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        }
        int used = 0;
        for (uint32_t i = 0; i < count; ++i)
            fds[used++] = {events[i]->Descriptor(), POLLIN, 0};
        if (source) {
            int added = 0;
            // A true answer returns without a call of Woken, as nothing has blocked in this round.
            if (source->Check(fds + used, kMaxSourceDescriptors, &added, &sleepMs)) return count;
            used += added;
        }
        // Comes after the events and the source, so a time-out of 0 still looks at both before it
        // gives up.
        if (timeoutMs != kHostInfinite && TicksElapsed(start, HostTickCount()) >= timeoutMs) {
            if (source) source->Woken();
            return kHostWaitTimeout;
        }

        const bool pinned = tickWatch && tickWatch->Descriptor() >= 0;
        if (pinned) fds[used++] = {tickWatch->Descriptor(), POLLIN, 0};
        // A pinned clock does not move with real time, so poll then blocks without limit until a
        // descriptor is ready. A sleep above INT_MAX is cut to it, and the next round computes the
        // rest.
        const int pollMs = (pinned || sleepMs == kHostInfinite) ? -1
                           : sleepMs > INT_MAX                  ? INT_MAX
                                                                : static_cast<int>(sleepMs);
        if (::poll(fds, static_cast<nfds_t>(used), pollMs) < 0 && errno != EINTR)
            return kHostWaitFailed;
        // Drained before the clock is read again: a move up to here shows in that reading, and a
        // later one makes the descriptor readable anew.
        if (pinned) tickWatch->Drain();
        if (source) source->Woken();
    }
}

uint32_t HostWaitForAny(THostEvent* const* events, uint32_t count, uint32_t timeoutMs) {
    return HostWaitWithSource(events, count, timeoutMs, nullptr);
}

uint32_t HostWaitFor(THostEvent& event, uint32_t timeoutMs) {
    THostEvent* events[] = {&event};
    return HostWaitForAny(events, 1, timeoutMs);
}
