// CNotiThread: the low-priority thread that delivers notifications later, once each. A
// notification is a message for a receiver; one equal to a notification still queued for the
// same receiver is dropped, and one whose sender or receiver died meanwhile is not delivered.
// The queue and the list of deliveries in progress are guarded by the thread's own semaphore;
// the deliveries themselves run outside it, under the loom's run permission. Any thread may
// deliver what is queued for a receiver at once (Send), waiting for deliveries of other threads
// to that receiver to finish.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/threads/thread.h"

#include <cstdint>
#include <list>

class CQueue;
class CSemaphore;
class TMessage;

constexpr uint32_t kCNotiThreadClassTag = 0x82042;
// The notification thread runs below the ordinary threads.
constexpr int8_t kNotiThreadPriority = -5;

class CNotiThread final : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Added to the loom when one is given; else it only queues until added.
    explicit CNotiThread(CLoom* loom);
    // Frees every element still queued.
    ~CNotiThread() override;

    // Takes elements one by one (waiting while there is none) and delivers them; the stop
    // element ends the thread. A failing delivery is swallowed, but the loom's kill ends it.
    int32_t Run() override;

    // Queues a copy of the message for the receiver, unless an equal one (the same object, or
    // an equal value) waits for it already. Sender and receiver are held by zombie holds. A
    // queued stop element stays behind every real one.
    void Post(TMessage* message, CObject* receiver);
    // Drops every queued notification (not the stop element) whose message's sender is
    // `sender` and whose receiver is `receiver` (either any when null).
    void Remove(CObject* sender, CObject* receiver);
    // On the calling thread: delivers every notification queued for the receiver (any when
    // null) and waits for those that other threads are delivering to it; answers how many it
    // delivered itself.
    int32_t Send(CObject* receiver);
    // Queues the stop element behind every real one.
    void Stop();
    // The elements queued now (the stop element included), and the deliveries in progress.
    int32_t QueuedCount() const;
    int32_t DeliveringCount() const { return static_cast<int32_t>(delivering.size()); }
    // Whether a freed node of the deliveries is kept for reuse.
    bool HasSpareNode() const { return !spare.empty(); }

private:
    struct TElement;
    struct TDelivery {
        TElement* element;
        CThread* thread; // the delivering thread, null outside the loom
        CSignal* waiter; // made for a waiting Send, else null
    };
    // Delivers the element and frees it; true when it reached its receiver. A CException of
    // the delivery is swallowed, the kill excepted.
    bool Deliver(TElement* element);
    // The first queued element with a message for the receiver (any when null), unlinked.
    TElement* TakeFor(CObject* receiver);
    TElement* StopElement() const;
    static void Free(TElement* element);

    CQueue* queue;
    CSemaphore* guard;
    std::list<TDelivery> delivering;
    std::list<TDelivery> spare; // at most one freed node, kept for the next delivery
};
