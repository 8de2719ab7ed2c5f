#include "runtime/application/threads/noti_thread.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/queue.h"
#include "runtime/application/threads/semaphore.h"

#include <iterator>

TClass CNotiThread::sClass(kCNotiThreadClassTag, kCThreadClassTag, 0, &CNotiThread::RegisterClass);

// A queued notification; the stop element has no message.
struct CNotiThread::TElement {
    TQueueElement link;
    TMessage* message; // owned copy
    CObject* receiver; // zombie-held
    CObject* sender;   // zombie-held, may be null
};

namespace {

CThread* RunningThread() {
    return gLoom ? gLoom->ThisThread() : nullptr;
}

// A reference on a notification's receiver for its delivery, given back unless the receiver was
// ended by other means meanwhile (what is left of it is the zombie the element holds).
class TAliveForDelivery {
public:
    explicit TAliveForDelivery(CObject* receiver_) : receiver(receiver_) { receiver->AddRef(); }
    ~TAliveForDelivery() {
        if (CObject::TestZombie(receiver)) receiver->Release();
    }
    TAliveForDelivery(const TAliveForDelivery&) = delete;
    TAliveForDelivery& operator=(const TAliveForDelivery&) = delete;

private:
    CObject* receiver;
};

} // namespace

CNotiThread::CNotiThread(CLoom* loom)
    : CThread(nullptr, kNotiThreadPriority, 0), queue(new CQueue(this)),
      guard(new CSemaphore(this)) {
    if (loom) loom->AddThread(this);
}

CNotiThread::~CNotiThread() {
    while (TQueueElement* e = queue->Peek()) {
        queue->Get(e, nullptr);
        Free(reinterpret_cast<TElement*>(e));
    }
    queue->Release();
    guard->Release();
}

void CNotiThread::Free(TElement* e) {
    delete e->message;
    CObject::ZombieFree(e->sender);
    CObject::ZombieFree(e->receiver);
    FreeQueueElement(&e->link);
}

int32_t CNotiThread::QueuedCount() const {
    return queue->Count();
}

CNotiThread::TElement* CNotiThread::StopElement() const {
    TQueueElement* last = queue->Last();
    return last && !reinterpret_cast<TElement*>(last)->message ? reinterpret_cast<TElement*>(last)
                                                               : nullptr;
}

void CNotiThread::Post(TMessage* message, CObject* receiver) {
    if (!message || !CObject::TestZombie(receiver)) return;
    TSemaphoreHolder hold(guard, 0);
    TQueueElement* before = nullptr; // the element the new one follows
    for (TQueueElement* q = queue->Peek(); q; q = q->next) {
        auto* e = reinterpret_cast<TElement*>(q);
        if (!e->message) break; // the stop element stays last
        if (e->receiver == receiver && (e->message == message || e->message->Equal(*message)))
            return;
        before = q;
    }
    auto* copy = new TMessage(*message);
    TElement* e;
    try {
        e = reinterpret_cast<TElement*>(
            NewQueueElement(static_cast<int32_t>(sizeof(TElement) - sizeof(TQueueElement))));
    } catch (...) {
        delete copy;
        throw;
    }
    e->message = copy;
    e->sender = copy->Sender();
    if (e->sender) e->sender->ZombieHold();
    e->receiver = receiver;
    receiver->ZombieHold();
    if (StopElement())
        queue->Put(&e->link, before);
    else
        queue->Put(&e->link);
}

void CNotiThread::Remove(CObject* sender, CObject* receiver) {
    TSemaphoreHolder hold(guard, 0);
    TQueueElement* previous = nullptr;
    for (TQueueElement* q = queue->Peek(); q;) {
        auto* e = reinterpret_cast<TElement*>(q);
        TQueueElement* next = q->next;
        if (e->message && (!sender || e->sender == sender) &&
            (!receiver || e->receiver == receiver)) {
            queue->Get(q, previous);
            Free(e);
        } else {
            previous = q;
        }
        q = next;
    }
}

void CNotiThread::Stop() {
    TSemaphoreHolder hold(guard, 0);
    if (StopElement()) return;
    auto* e = reinterpret_cast<TElement*>(
        NewQueueElement(static_cast<int32_t>(sizeof(TElement) - sizeof(TQueueElement))));
    queue->Put(&e->link);
}

CNotiThread::TElement* CNotiThread::TakeFor(CObject* receiver) {
    TQueueElement* previous = nullptr;
    for (TQueueElement* q = queue->Peek(); q; previous = q, q = q->next) {
        auto* e = reinterpret_cast<TElement*>(q);
        if (e->message && (!receiver || e->receiver == receiver)) {
            queue->Get(q, previous);
            return e;
        }
    }
    return nullptr;
}

bool CNotiThread::Deliver(TElement* e) {
    std::list<TDelivery>::iterator node;
    {
        TSemaphoreHolder hold(guard, 0);
        // The node freed last is taken again, so a steady flow allocates none.
        if (spare.empty()) spare.emplace_back();
        spare.front() = TDelivery{e, RunningThread(), nullptr};
        node = spare.begin();
        delivering.splice(delivering.end(), spare, node);
    }
    bool delivered = false;
    CException* failure = nullptr;
    auto finish = [&] {
        TSemaphoreHolder hold(guard, 0);
        CSignal* waiter = node->waiter;
        if (spare.empty())
            spare.splice(spare.end(), delivering, node);
        else
            delivering.erase(node);
        Free(e);
        if (waiter) {
            waiter->Alert();
            waiter->Release();
        }
    };
    try {
        // A notification whose sender or receiver died meanwhile is dropped.
        if (CObject::TestZombie(e->receiver) && (!e->sender || CObject::TestZombie(e->sender))) {
            // The receiver lives to the end of its delivery: one that gives up the permission in
            // it (a command asking its target on another thread) may meanwhile be let go by its
            // owner, a window that closed on the main thread.
            TAliveForDelivery alive(e->receiver);
            e->message->SetReceiver(e->receiver);
            e->receiver->Message(e->message);
            delivered = true;
        }
    } catch (CException* x) {
        failure = x;
        delivered = true;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure) {
        if (failure->IsA(kCKillThreadExceptionClassTag)) ThrowThreadException(failure);
        failure->Release(); // one receiver's failure does not stop the others
    }
    return delivered;
}

int32_t CNotiThread::Run() {
    for (;;) {
        auto* e = reinterpret_cast<TElement*>(queue->Get());
        if (!e->message) {
            Free(e);
            return 0;
        }
        Deliver(e);
        YieldIfTimeSliceOver();
    }
}

int32_t CNotiThread::Send(CObject* receiver) {
    int32_t delivered = 0;
    for (;;) {
        YieldIfTimeSliceOver();
        TElement* e;
        {
            TSemaphoreHolder hold(guard, 0);
            e = TakeFor(receiver);
        }
        if (e) {
            if (Deliver(e)) ++delivered;
            continue;
        }
        // Nothing queued: wait for what other threads are delivering to the receiver.
        CThread* self = RunningThread();
        if (!self) break;
        CSignal* last = nullptr;
        {
            TSemaphoreHolder hold(guard, 0);
            for (TDelivery& d : delivering) {
                if (d.thread == self || (receiver && d.element->receiver != receiver)) continue;
                if (!d.waiter) d.waiter = new CSignal;
                last = d.waiter;
            }
            if (last) last->AddRef();
        }
        if (!last) break;
        try {
            self->Wait(last, kWaitInterruptible);
        } catch (...) {
            last->Release();
            throw;
        }
        last->Release();
    }
    return delivered;
}
