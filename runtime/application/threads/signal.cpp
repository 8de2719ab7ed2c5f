/*
 * Fires and re-arms signals and keeps the list of waiting threads in step with the host event. A
 * thread enters through Remember, blocks on the event it gets, and leaves through Forget, which
 * Wakeup also calls while SetPending fires. Each list entry owns one zombie hold, released
 * wherever the entry is removed.
 */
#include "runtime/application/threads/signal.h"

#include "core/kernel/exception.h"
#include "host/kernel/waitable_event.h"
#include "runtime/application/threads/thread.h"

#include <algorithm>

TClass CSignal::sClass(kCSignalClassTag, kCObjectClassTag, 0, &CSignal::RegisterClass);

CSignal::CSignal(const CObject* owner) : CObject(owner) {}

CSignal::~CSignal() {
    SetPending(false);
    ForgetAll();
    delete event;
}

void CSignal::SetPending(bool pending) {
    if (pending) {
        state &= static_cast<uint8_t>(~kSignalFired);
        if (event) event->Reset();
        return;
    }
    state |= kSignalFired;
    // A woken thread forgets itself here, so wake from a copy of the list.
    const std::vector<CThread*> now = waiters;
    for (CThread* t : now) {
        // A live thread removes its own entry in Wakeup; for a dead one the entry and its hold are
        // dropped here.
        if (CObject::TestZombie(t)) {
            t->Wakeup(this);
        } else {
            auto at = std::find(waiters.begin(), waiters.end(), t);
            if (at != waiters.end()) {
                waiters.erase(at);
                CObject::ZombieFree(t);
            }
        }
    }
    NoteWaiterCount();
    if (event) event->Set();
}

void CSignal::NoteWaiterCount() {
    if (waiters.size() == 1)
        state |= kSignalOneWaiter;
    else
        state &= static_cast<uint8_t>(~kSignalOneWaiter);
}

THostEvent* CSignal::Remember(CThread* thread) {
    // Made for the first waiter: most signals (an object's semaphore) are never waited for.
    if (!event) {
        auto* made = new THostEvent(true, false);
        if (!made->Valid()) {
            delete made;
            ThrowMemoryException();
        }
        event = made;
    }
    if (thread && !HasWaiter(thread)) {
        thread->ZombieHold();
        waiters.push_back(thread);
    }
    NoteWaiterCount();
    if (event) {
        // Pending is virtual: a semaphore answers from its holder, not from the fired bit, so an
        // event left set by an earlier Alert is reset here once the semaphore is taken again.
        if (Pending())
            event->Reset();
        else
            event->Set();
    }
    return event;
}

void CSignal::Forget(CThread* thread) {
    // Erasing invalidates the iterator, so the search starts over.
    for (auto at = std::find(waiters.begin(), waiters.end(), thread); at != waiters.end();
         at = std::find(waiters.begin(), waiters.end(), thread)) {
        waiters.erase(at);
        CObject::ZombieFree(thread);
    }
    NoteWaiterCount();
}

void CSignal::ForgetAll() {
    std::vector<CThread*> all;
    all.swap(waiters);
    for (CThread* t : all)
        CObject::ZombieFree(t);
    state &= static_cast<uint8_t>(~kSignalOneWaiter);
}

bool CSignal::HasWaiter(const CThread* thread) const {
    return std::find(waiters.begin(), waiters.end(), thread) != waiters.end();
}
