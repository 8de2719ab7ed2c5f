/*
 * Tells the observers of a list about its changes, and offers a simple provider over an
 * IListSource that uses this. A change goes out at once, or waits as a record in `queue` while
 * sending is suspended, and Resume delivers the records in order. Observers, records and running
 * deliveries each sit in a ring whose head is a member of TListObservers. Observers may add or
 * remove observers, or destroy the whole list, while they are being called; each delivery
 * therefore links a cursor into `cursors`, and whatever changes the observer ring must correct
 * those cursors.
 */
#include "core/services/list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"

#include <memory>
#include <vector>

namespace Sorvex {

// ---- notification records ----

class TListObservers::TInsertBeforeNotification final : public TNotification {
public:
    explicit TInsertBeforeNotification(int32_t i) : index(i) {}
    void Tell(IListObserver* observer) const override { observer->InsertBefore(index); }

private:
    int32_t index;
};

class TListObservers::TDeleteAtNotification final : public TNotification {
public:
    explicit TDeleteAtNotification(int32_t i) : index(i) {}
    void Tell(IListObserver* observer) const override { observer->DeleteAt(index); }

private:
    int32_t index;
};

class TListObservers::TExchangeNotification final : public TNotification {
public:
    TExchangeNotification(int32_t a, int32_t b) : first(a), second(b) {}
    void Tell(IListObserver* observer) const override { observer->Exchange(first, second); }

private:
    int32_t first;
    int32_t second;
};

class TListObservers::TAllChangedNotification final : public TNotification {
public:
    void Tell(IListObserver* observer) const override { observer->AllChanged(); }
};

class TListObservers::TChangeAtNotification final : public TNotification {
public:
    TChangeAtNotification(int32_t i, uint32_t t) : index(i), tag(t) {}
    void Tell(IListObserver* observer) const override { observer->ChangeAt(index, tag); }

private:
    int32_t index;
    uint32_t tag;
};

// False means the observers were destroyed on the way, and the caller must not touch them again.
bool TListObservers::TNotification::Deliver(TListObservers* observers) {
    return observers->DeliverToAll(*this);
}

// ---- observers and cursors ----

struct TListObservers::TObserverNode : TDoubleLinked {
    IListObserver* observer = nullptr; // one reference
    IVLUnknown* identity = nullptr;    // the observer's IVLUnknown, kept alive by `observer`
};

// Lives on the stack of a delivery: the observer to call next (the ring head at the end).
struct TListObservers::TCursor : TDoubleLinked {
    TDoubleLinked* next = nullptr;
    bool gone = false; // the observers were destroyed during the delivery
};

namespace {

// The cast is unchecked and the head of a ring is not a T, so compare a link with the head before
// using this.
template <class T>
T* Node(TDoubleLinked* link) {
    return static_cast<T*>(link);
}

} // namespace

TListObservers::~TListObservers() {
    // Destroying a record also unlinks it, which is what ends this loop.
    while (!queue.IsAlone())
        delete static_cast<TNotification*>(queue.next);
    while (!cursors.IsAlone()) {
        auto* cursor = Node<TCursor>(cursors.next);
        // The deliveries still on the stack learn here that the list is gone. Their cursors are
        // unlinked as well, since the ring head they hang on is about to vanish.
        cursor->gone = true;
        cursor->next = nullptr;
        cursor->Remove();
    }
    ReleaseObservers();
}

void TListObservers::ReleaseObservers() {
    std::vector<IListObserver*> gone;
    // Reserved before the first node is unlinked, so that a failed allocation leaves the ring
    // whole and push_back need not allocate.
    gone.reserve(static_cast<size_t>(count));
    while (!observers.IsAlone()) {
        auto* node = Node<TObserverNode>(observers.next);
        node->Remove();
        gone.push_back(node->observer);
        delete node;
    }
    count = 0;
    // Released only once the list is consistent: a release may call back into it.
    for (IListObserver* observer : gone)
        observer->Release();
}

void TListObservers::AddObserver(IListObserver* observer) {
    if (!observer) return;
    IVLUnknown* identity = observer->AcquireInterface(IID_IVLUnknown);
    if (!identity) ThrowMissingInterface(IID_IVLUnknown);
    // Only the pointer is needed, for comparing; the reference taken on `observer` below keeps the
    // object alive.
    identity->Release();
    // An observer that is already in the ring is ignored, even when it comes in through another
    // interface pointer, because identities are compared.
    for (TDoubleLinked* link = observers.next; link != &observers; link = link->next)
        if (Node<TObserverNode>(link)->identity == identity) return;

    auto* node = new TObserverNode;
    node->observer = observer;
    node->identity = identity;
    observer->AddRef();
    // A delivery that has reached the end calls the new observer too.
    for (TDoubleLinked* link = cursors.next; link != &cursors; link = link->next) {
        auto* cursor = Node<TCursor>(link);
        // With observers A and B and a delivery busy in B, the cursor stands at the head; adding C
        // moves it to C. Cursors further back reach C by following the links.
        if (cursor->next == &observers) cursor->next = node;
    }
    node->AddBehind(observers.prev);
    ++count;
}

// Looks for the pointer that was given to AddObserver, not for the identity; an unknown observer
// is ignored.
void TListObservers::RemoveObserver(IListObserver* observer) {
    if (!observer) return;
    TObserverNode* found = nullptr;
    for (TDoubleLinked* link = observers.next; link != &observers; link = link->next)
        if (Node<TObserverNode>(link)->observer == observer) {
            found = Node<TObserverNode>(link);
            break;
        }
    if (!found) return;
    for (TDoubleLinked* link = cursors.next; link != &cursors; link = link->next) {
        auto* cursor = Node<TCursor>(link);
        // A delivery about to call this observer skips to the one behind it; otherwise its cursor
        // would point at a deleted node.
        if (cursor->next == found) cursor->next = found->next;
    }
    found->Remove();
    --count;
    delete found;
    // Comes last, when ring and count agree again, because the release may run code that calls
    // back into the list.
    observer->Release();
}

// Sends the running deliveries to the end before the nodes go. Unlike the destructor it leaves
// them linked, so they finish normally and the list can be used again.
void TListObservers::DeleteAll() {
    for (TDoubleLinked* link = cursors.next; link != &cursors; link = link->next)
        Node<TCursor>(link)->next = &observers;
    ReleaseObservers();
}

// Calls the observers in the order they were added. Nested deliveries work because each has a
// cursor of its own. The answer is false if the list was destroyed during a call, and from then on
// no member may be used.
bool TListObservers::DeliverToAll(const TNotification& notification) {
    TCursor cursor;
    cursor.next = observers.next;
    cursor.AddBehind(&cursors);
    while (!cursor.gone && cursor.next != &observers) {
        auto* node = Node<TObserverNode>(cursor.next);
        // Moved on before the call, as the node may be deleted during it. If the following node
        // goes instead, RemoveObserver corrects the cursor.
        cursor.next = node->next;
        // Held for the call: the observer may remove itself while it is being called.
        TempRef<IListObserver> observer;
        observer.Assign(node->observer);
        try {
            notification.Tell(observer.Get());
        } catch (CException* e) {
            e->Release(); // one observer's failure does not keep the others uninformed
        }
    }
    return !cursor.gone;
}

// ---- sending and suspension ----

template <class N, class... Args>
void TListObservers::Send(Args... args) {
    // The record can live on the stack here because it is delivered before the return; a queued
    // one must be on the heap. Nothing follows the delivery, since the list may no longer exist.
    if (suspendCount <= 0) {
        N notification(args...);
        DeliverToAll(notification);
        return;
    }
    if (allChangedQueued) return; // the queued all-changed covers it
    Queue(new N(args...));
}

void TListObservers::Queue(TNotification* record) {
    // `queue.prev` is the last record, so the order of the changes is kept.
    record->AddBehind(queue.prev);
}

void TListObservers::InsertBefore(int32_t index) {
    Send<TInsertBeforeNotification>(index);
}

void TListObservers::DeleteAt(int32_t index) {
    Send<TDeleteAtNotification>(index);
}

void TListObservers::Exchange(int32_t first, int32_t second) {
    Send<TExchangeNotification>(first, second);
}

void TListObservers::ChangeAt(int32_t index, uint32_t tag) {
    Send<TChangeAtNotification>(index, tag);
}

// While suspended, one all-changed replaces what is queued. After InsertBefore(2) and DeleteAt(5),
// it leaves itself as the only record, and a later ChangeAt is dropped by Send.
void TListObservers::AllChanged() {
    if (suspendCount <= 0) {
        TAllChangedNotification notification;
        DeliverToAll(notification);
        return;
    }
    if (allChangedQueued) return;
    // Created before the queue is emptied, so that a failed allocation loses no queued change.
    auto* record = new TAllChangedNotification;
    while (!queue.IsAlone())
        delete static_cast<TNotification*>(queue.next);
    allChangedQueued = true;
    Queue(record);
}

// Suspensions nest; only the Resume that matches the outermost one delivers.
void TListObservers::Suspend() {
    ++suspendCount;
}

// The count stays at 1 while the queue is worked off, so changes raised by the observers join its
// end and are delivered by the same loop. A Suspend and Resume pair inside an observer goes from 1
// to 2 and back without starting a second loop.
void TListObservers::Resume() {
    if (suspendCount > 1) {
        --suspendCount;
        return;
    }
    while (!queue.IsAlone()) {
        // Owned here and out of the queue before delivery, so the record survives if an observer
        // destroys the list, whose destructor deletes the queued ones.
        std::unique_ptr<TNotification> record(static_cast<TNotification*>(queue.next));
        record->Remove();
        // Only the all-changed record is queued while the flag is set; once it is out, changes
        // raised by its observers must queue behind it rather than be dropped.
        allChangedQueued = false;
        if (!record->Deliver(this)) return; // the observers went away with their provider
    }
    allChangedQueued = false;
    suspendCount = 0;
}

// ---- the simple provider ----

XArrayListProviderBase::XArrayListProviderBase(IListSource* s) : source(s) {
    // Throwing here skips the destructor, so a null source is never released.
    if (!source) ThrowError(kStatusMissing);
    source->AddRef();
}

XArrayListProviderBase::~XArrayListProviderBase() {
    source->Release();
}

IVLUnknown* XArrayListProviderBase::AcquireInfo() {
    return nullptr;
}

int32_t XArrayListProviderBase::Count() {
    return source->Count();
}

TValue* XArrayListProviderBase::GetAt(int32_t index, TValue* out) {
    if (!out) ThrowError(kStatusMissing);
    TempRef<IVLUnknown> element(source->AcquireAt(index, IID_IVLUnknown));
    // An empty place answers null and leaves `out` untouched.
    if (!element) return nullptr;
    out->Set(element.Get());
    return out;
}

// Finds elements by identity, not by content: the value's IVLUnknown pointer is compared with that
// of each element. A value without an interface matches nothing, and an object that stands in the
// list twice is reported twice.
int32_t XArrayListProviderBase::Find(const TValue* value, IListIndexSink* sink) {
    if (!value) return 0;
    TempRef<IVLUnknown> identity(value->AcquireInterface(IID_IVLUnknown));
    if (!identity) return 0;
    TListObserversSuspension quiet(observers);
    int32_t found = 0;
    // Read once, so the search covers the length the list had at its start.
    const int32_t total = source->Count();
    for (int32_t i = 0; i < total; ++i) {
        TempRef<IVLUnknown> element(source->AcquireAt(i, IID_IVLUnknown));
        if (!element || element.Get() != identity.Get()) continue;
        ++found;
        if (sink) sink->TakeIndex(i);
    }
    return found;
}

int32_t XArrayListProviderBase::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                   const TValue* parameter) {
    TempRef<IVLProperty> element(
        static_cast<IVLProperty*>(source->AcquireAt(index, IID_IVLProperty)));
    // An element that offers no properties, or an empty place, is refused rather than reported by
    // an exception.
    if (!element) return kStatusRefused;
    return element->GetProperty(tag, out, parameter, false);
}

void XArrayListProviderBase::AddObserver(IListObserver* observer) {
    observers.AddObserver(observer);
}

void XArrayListProviderBase::RemoveObserver(IListObserver* observer) {
    observers.RemoveObserver(observer);
}

} // namespace Sorvex
