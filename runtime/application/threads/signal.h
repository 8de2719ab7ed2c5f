// The waitable object of the program threads: pending until it fires. A host event, made when
// the first thread waits, mirrors its state, so that a thread can block on it without the run
// permission; the signal keeps the threads that wait for it, to wake them when it fires. Queues,
// semaphores and the threads themselves are signals.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

#include <cstdint>
#include <vector>

class CThread;
class THostEvent;

constexpr uint32_t kCSignalClassTag = ClassId(432);

// State bits of a signal.
constexpr uint8_t kSignalOneWaiter = 0x02;
constexpr uint8_t kSignalFired = 0x04;

class CSignal : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSignal(const CObject* owner = nullptr);
    // Fires (waking every waiter) and forgets the waiters.
    ~CSignal() override;

    // True while the signal has not fired.
    virtual bool Pending() const { return !(state & kSignalFired); }
    // The thread that will fire the signal, when one is known.
    virtual CThread* SignalsThread() const { return nullptr; }

    // true: pending again (the event reset); false: fires, wakes every live waiter and sets the
    // event.
    void SetPending(bool pending);
    void Alert() { SetPending(false); }

    // Adds the thread to the waiters (zombie-held) and answers the event, made to match the
    // signal's present state.
    THostEvent* Remember(CThread* thread);
    // Drops every entry of the thread.
    void Forget(CThread* thread);
    void ForgetAll();
    bool HasWaiter(const CThread* thread) const;
    // Null until a thread waited.
    THostEvent* Event() const { return event; }

private:
    void NoteWaiterCount();

    uint8_t state = 0;
    std::vector<CThread*> waiters; // in order, no duplicates, each zombie-held
    THostEvent* event = nullptr;   // manual reset; made by the first Remember
};
