// The observers of an object: a single observer held in the object itself, more in an object
// list; change notices sent to them at once or posted; the iterator that walks them safely
// while they come and go.
#include "core/kernel/application_hooks.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "core/lists/list_iterator.h"
#include "core/lists/object_list.h"

namespace {

// Emptied observer lists kept for reuse, so that objects gaining and losing observers do not
// allocate each time.
constexpr int kObserverListCacheSize = 10;
constexpr int kObserverListSizeHint = -8; // small lists stay in memory
// The cache holds a reference on each parked list; entries below sObserverListCacheCount are
// filled without gaps.
CObjectList* sObserverListCache[kObserverListCacheSize];
int sObserverListCacheCount = 0;

CObjectList* TakeCachedObserverList() {
    for (int i = sObserverListCacheCount - 1; i >= 0; --i) {
        CObjectList* list = sObserverListCache[i];
        // A count above 1 means something besides the cache still holds the list, so it is passed
        // over; its contents must not change under that holder.
        if (list->RefCount() == 1) {
            for (int j = i; j + 1 < sObserverListCacheCount; ++j)
                sObserverListCache[j] = sObserverListCache[j + 1];
            --sObserverListCacheCount;
            return list;
        }
    }
    // In observation order, holding zombie holds (kept by the observed object), not references.
    return new CObjectList(nullptr, 0, kObserverListSizeHint, false, 0, kTypeObjectPtr);
}

// Takes over the caller's reference, which goes into the cache while fewer than ten lists are
// parked and is released otherwise. The list is emptied first so that a later taker starts with no
// elements.
void CacheObserverList(CObjectList* list) {
    list->SetArrayCount(0, 0);
    if (sObserverListCacheCount < kObserverListCacheSize)
        sObserverListCache[sObserverListCacheCount++] = list;
    else
        list->Release();
}

// Whether the cluster of `watched` stores `observer` with it: an observer of the same cluster,
// or the application, desktop or document, which it names by an index of their own.
bool StoredObserver(const CObject* watched, const CObject* observer) {
    const Sorvex::IItemRecord* record = watched->ClusterItem();
    if (!record) return false;
    if (observer->ClusterItem() == record) return true;
    if (observer == gDesktop || observer == ApplicationObject()) return true;
    return observer == DocumentObject(watched->Document());
}

} // namespace

// ---- observers and change notices ----

void CObject::SendObserverNotice(uint32_t notice) {
    TMessage message(kMsgObserverNotice, this, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                     notice);
    message.SetReceiver(this);
    Message(&message);
}

// kObjSingleObserver tells how to read the observers pointer. Adding A stores A itself and sets
// the flag; adding B moves both into a list in the order A, B and clears it; C is then appended.
// An observer already present changes nothing, so a repeated call takes no second zombie hold.
void CObject::AddObserver(CObject* observer) {
    if (!observer) return;
    bool first = false;
    if (!observers) {
        observers = observer;
        flags |= kObjSingleObserver;
        first = true;
    } else if (flags & kObjSingleObserver) {
        if (observers == observer) return;
        CObjectList* list = TakeCachedObserverList();
        list->InsertBefore(1, static_cast<CObject*>(observers), true);
        list->InsertBefore(2, observer, true);
        observers = list;
        flags &= static_cast<uint16_t>(~kObjSingleObserver);
    } else {
        auto* list = static_cast<CObjectList*>(observers);
        if (list->Find(observer)) return;
        list->InsertBefore(list->Count() + 1, observer, true);
    }
    observer->ZombieHold();
    if (StoredObserver(this, observer)) SetClusterDirty(); // the cluster stores the observer
    // The first observer is announced as such when that notice is wanted; otherwise it counts as
    // an ordinary addition.
    if (first && (flags & kObjNoticeFirstLast))
        SendObserverNotice(kNoticeFirstObserver);
    else if (flags & kObjNoticeEachObserver)
        SendObserverNotice(kNoticeObserverAdded);
}

// Changes the set only: the zombie hold passes to the caller, who must free it. A list that
// shrinks to one observer stays a list, and is given up at zero.
bool CObject::TakeOutObserver(CObject* observer) {
    if (!observers) return false;
    if (flags & kObjSingleObserver) {
        if (observers != observer) return false;
        observers = nullptr;
        flags &= static_cast<uint16_t>(~kObjSingleObserver);
        return true;
    }
    auto* list = static_cast<CObjectList*>(observers);
    const int32_t index = list->Find(observer);
    if (!index) return false;
    list->DeleteAt(index);
    if (list->Count() == 0) GiveUpObserverList();
    return true;
}

void CObject::GiveUpObserverList() {
    auto* list = static_cast<CObjectList*>(observers);
    // Cleared before the list is parked, as the cache may release it.
    observers = nullptr;
    CacheObserverList(list);
}

void CObject::RemoveObserver(CObject* observer) {
    if (!observer || !TakeOutObserver(observer)) return;
    // Tested before ZombieFree, because StoredObserver reads the observer.
    if (StoredObserver(this, observer)) SetClusterDirty(); // the stored entry goes
    ZombieFree(observer);
    // The observer is already out of the set, so a notice that throws must not make the removal
    // look failed.
    try {
        if (!observers && (flags & kObjNoticeFirstLast))
            SendObserverNotice(kNoticeLastObserverGone);
        else if (flags & kObjNoticeEachObserver)
            SendObserverNotice(kNoticeObserverRemoved);
    } catch (CException* e) {
        e->Release();
    }
}

// Sends at once or posts to each observer the iterator yields. When posting, a message from
// another sender is copied first, since the sender is rewritten to this object and the caller's
// message must keep its own.
void CObject::NotifyObservers(TMessage* message, bool post) {
    if (!observers) return;
    message->SetFlag(kMsgFlagPassOn, false);
    CObject* notedSender = message->Sender() == this ? nullptr : message->Sender();
    TObserverIterator it(this);
    CObject* observer;
    if (post) {
        TMessage* copy = notedSender ? new TMessage(*message) : nullptr;
        TMessage* posted = copy ? copy : message;
        posted->SetSender(this);
        try {
            while (it.PlusPlus(&observer))
                if (IApplicationHooks* application = RunningApplication())
                    application->PostNotification(posted, observer);
        } catch (...) {
            if (copy) copy->Release();
            throw;
        }
        if (copy) copy->Release();
        return;
    }
    message->SetSender(this);
    while (it.PlusPlus(&observer)) {
        message->SetReceiver(observer);
        try {
            observer->Message(message);
        } catch (CException* e) {
            e->Release(); // the other observers are still served
        }
    }
    message->SetSender(notedSender);
}

// Marks the cluster of an object stored in one even when nobody observes it; TellObservers alone
// leaves the cluster unmarked.
void CObject::Changed(uint32_t change, bool post) {
    if (flags & kObjInCluster) SetClusterDirty();
    TellObservers(change, post);
}

void CObject::TellObservers(uint32_t change, bool post) {
    if (!observers) return;
    TMessage message(kMsgChanged, this, 0, 1);
    if (change != 0) message.AppendMessage(1, kElemDirectObject, kEncode32, kTypeTag, change);
    NotifyObservers(&message, post);
}

// Takes observers from the front until none is left, reading the set afresh each round, since a
// handler may itself add or remove observers.
void CObject::NotifyDelete() {
    if (!observers) return;
    TMessage message(kMsgChanged, this, 0, 1, kElemDirectObject, kEncode32, kTypeTag,
                     kNoticeDeleted);
    while (observers) {
        CObject* observer = (flags & kObjSingleObserver)
                                ? static_cast<CObject*>(observers)
                                : static_cast<CObjectList*>(observers)->At(1);
        // Taken out before it is told, so the loop makes progress even if the call throws, and a
        // RemoveObserver from the handler finds no entry whose hold it could free a second time.
        TakeOutObserver(observer);
        if (!TestZombie(observer)) {
            ZombieFree(observer);
            continue;
        }
        // Hold the observer by a reference while it is told, so that dropping our zombie
        // hold cannot free it under the call.
        observer->AddRef();
        ZombieFree(observer);
        message.SetReceiver(observer);
        try {
            observer->Message(&message);
        } catch (CException* e) {
            e->Release();
        }
        observer->Release();
    }
}

// ---- observer iterator ----

TList32Iterator* TObserverIterator::sIterCache = nullptr;

TObserverIterator::TObserverIterator(CObject* observed_, bool backwards) : observed(observed_) {
    if (!observed) return;
    // Keeps the observed object testable with TestZombie should it die during the walk.
    observed->ZombieHold();
    if (observed->observers && !(observed->flags & kObjSingleObserver)) {
        auto* list = static_cast<CObjectList*>(observed->observers);
        // One spare list iterator is kept for reuse. It leaves sIterCache while in use, so a
        // nested walk allocates its own.
        if (sIterCache) {
            listIterator = sIterCache;
            sIterCache = nullptr;
            listIterator->ReUse(list, 0, 0x7FFFFFFF, backwards);
        } else {
            listIterator = new TList32Iterator(list, 0, 0x7FFFFFFF, backwards);
        }
    }
}

TObserverIterator::~TObserverIterator() {
    if (listIterator) {
        if (!sIterCache) {
            // Detached from its list before it is parked, as the spare must not refer to a list
            // that may go away.
            listIterator->ReUse(nullptr, 0, 0, false);
            sIterCache = listIterator;
        } else {
            delete listIterator;
        }
    }
    if (current) current->Release();
    CObject::ZombieFree(observed);
}

void TObserverIterator::Reset() {
    if (current) current->Release();
    current = nullptr;
    if (listIterator) listIterator->Reset();
    inlineDelivered = false;
}

// The observer handed out is held by a reference until the next step, Reset or the destructor, so
// a handler may remove it without freeing it under the caller.
bool TObserverIterator::PlusPlus(CObject** out) {
    if (current) current->Release();
    current = nullptr;
    for (;;) {
        CObject* candidate = nullptr;
        if (listIterator) {
            if (!listIterator->PlusPlus(&candidate)) break;
            if (!candidate) continue;
        } else {
            // Without a list there is one observer to give, at most once between resets; the walk
            // also ends if the observed object has died or no longer has a single observer.
            if (inlineDelivered || !CObject::TestZombie(observed) ||
                !(observed->flags & kObjSingleObserver))
                break;
            inlineDelivered = true;
            candidate = static_cast<CObject*>(observed->observers);
        }
        if (!CObject::TestZombie(candidate)) {
            // Died since: drop it from the set.
            if (CObject::TestZombie(observed)) observed->RemoveObserver(candidate);
            continue;
        }
        candidate->AddRef();
        current = candidate;
        *out = candidate;
        return true;
    }
    *out = nullptr;
    return false;
}

// Acts only when the current observer still sits where the iterator found it, since the list may
// have been given up or its slot refilled. The zombie hold goes at the end, while the reference in
// current lasts until the next step.
void TObserverIterator::RemoveCurrent() {
    if (!current || !CObject::TestZombie(observed)) return;
    if (listIterator) {
        auto* list = static_cast<CObjectList*>(listIterator->List());
        const int32_t index = listIterator->CurrentIndex();
        if (!list || index == 0 || list->At(index) != current || observed->observers != list)
            return;
        list->DeleteAt(index);
        if (list->Count() == 0) observed->GiveUpObserverList();
    } else {
        if (!(observed->flags & kObjSingleObserver) || observed->observers != current) return;
        observed->observers = nullptr;
        observed->flags &= static_cast<uint16_t>(~kObjSingleObserver);
    }
    CObject::ZombieFree(current);
}
