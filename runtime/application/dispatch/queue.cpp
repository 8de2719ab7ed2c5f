/*
 * Links elements into lists and keeps three things in step on each change: the first link, the
 * last link and the signal's pending state. CQueue holds both links itself, while the two-ended
 * queue splits them: the head owns the elements, the first link and the record size, the tail only
 * the last link. So a put through the tail writes into the head and fires the head's signal, and
 * an unlink by the head reports back to the tail. A reader waits first and unlinks afterwards, so
 * a wait that throws has changed nothing.
 */
#include "runtime/application/dispatch/queue.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

#include <cstring>

TClass CQueue::sClass(kCQueueClassTag, kCSignalClassTag, 0, &CQueue::RegisterClass);
TClass CQHead::sClass(kCQHeadClassTag, kCSignalClassTag, 0, &CQHead::RegisterClass);
TClass CQTail::sClass(kCQTailClassTag, kCSignalClassTag, 0, &CQTail::RegisterClass);

namespace {

// The registered constructors of the two ends: each takes the partner end that asks for it.
// A partner that has its other end already is refused: the new end would point at a partner
// that does not point back, and dangle when that partner goes.
CObject* MakeHeadOfTail(uintptr_t tail) {
    auto* partner = reinterpret_cast<CQTail*>(tail);
    return partner && !partner->Head() ? new CQHead(partner) : nullptr;
}

CObject* MakeTailOfHead(uintptr_t head) {
    auto* partner = reinterpret_cast<CQHead*>(head);
    return partner && !partner->Tail() ? new CQTail(partner) : nullptr;
}

} // namespace

void CQHead::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kConstructQHead, &MakeHeadOfTail);
    // The parameter and type named here must match what ConstructPartner puts in its message, here
    // from the CQTail constructor.
    gConstructorList->AddParameter(maker, kParamQueueTail, kTypeQueueTail, 0, sizeof(void*), 0);
}

void CQTail::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kConstructQTail, &MakeTailOfHead);
    gConstructorList->AddParameter(maker, kParamQueueHead, kTypeQueueHead, 0, sizeof(void*), 0);
}

namespace {

// Waits (interruptibly) until the signal has something; without a running thread of a loom
// there is nobody who could put, and the wait ends at once.
void WaitForElement(CSignal* signal) {
    // Tested again after each wake, since another reader may have taken the element in the
    // meantime.
    while (signal->Pending()) {
        CThread* runner = gLoom ? gLoom->ThisThread() : nullptr;
        if (!runner) return;
        runner->Wait(signal, kWaitInterruptible);
    }
}

// Finds the predecessor of `element` in the list from `first`; false when it is not there.
bool FindPrevious(TQueueElement* first, TQueueElement* element, TQueueElement** previous) {
    // Trails the walk by one element, so a match on the first one answers true with a null
    // predecessor; only the result tells that from not found.
    TQueueElement* before = nullptr;
    for (TQueueElement* e = first; e; before = e, e = e->next)
        if (e == element) {
            *previous = before;
            return true;
        }
    return false;
}

// A partner end of another class, made through the constructor registry from a message that
// carries this end.
CObject* ConstructPartner(uint32_t classTag, uint32_t param, CObject* self, uint32_t selfType) {
    if (!gConstructorList) ThrowNotSupportedException();
    TMessage message(classTag, nullptr);
    TValue value(self, selfType);
    message.AddElement(param, &value, true);
    CObject* made = gConstructorList->Construct(&message);
    if (!made) ThrowNotSupportedException();
    return made;
}

} // namespace

TQueueElement* NewQueueElement(int32_t payload) {
    if (payload < 0) ThrowError(kStatusBadParameter);
    // Added in 64 bits, so the sum cannot wrap: the largest payload, 0x7FFFFFFF, plus an 8-byte
    // link is 0x80000007, which still fits the 32-bit size passed to Malloc.
    const uint64_t bytes = uint64_t{sizeof(TQueueElement)} + static_cast<uint64_t>(payload);
    void* block = Malloc(static_cast<uint32_t>(bytes), kAllocThrow);
    std::memset(block, 0, static_cast<size_t>(bytes));
    return static_cast<TQueueElement*>(block);
}

void FreeQueueElement(TQueueElement* element) {
    Free(element);
}

// ---- CQueue ----

CQueue::CQueue(const CObject* owner) : CSignal(owner) {}

CQueue::~CQueue() {
    while (first) {
        TQueueElement* e = first;
        first = e->next;
        FreeQueueElement(e);
    }
    last = nullptr;
}

void CQueue::Put(TQueueElement* element) {
    if (!element) return;
    // An element may arrive with an old link, for instance from another list; as the new last one
    // it must end this list.
    element->next = nullptr;
    if (!first) {
        first = last = element;
        // Fires after the links are set, so a woken reader finds Pending() false and an element to
        // take.
        SetPending(false);
        return;
    }
    last->next = element;
    last = element;
}

void CQueue::Put(TQueueElement* element, TQueueElement* after) {
    if (!element) return;
    if (!after) {
        const bool wasEmpty = first == nullptr;
        element->next = first;
        first = element;
        // Last is null only when the queue was empty; otherwise the element that was last stays
        // so.
        if (!last) last = element;
        if (wasEmpty) SetPending(false);
        return;
    }
    // `after` must be in this queue, which therefore is not empty, so nothing needs to fire.
    element->next = after->next;
    after->next = element;
    if (last == after) last = element;
}

void CQueue::RemoveElement(TQueueElement* element, TQueueElement* previous) {
    if (previous)
        previous->next = element->next;
    else
        first = element->next;
    // Taking B from A, B moves last back to A; taking the only element leaves both links null,
    // since `previous` is null then.
    if (last == element) last = previous;
    element->next = nullptr;
    if (!first) SetPending(true);
}

TQueueElement* CQueue::Get() {
    WaitForElement(this);
    TQueueElement* e = first;
    // The element is null when the queue is empty and no loom thread runs the caller, as the wait
    // then returns at once.
    if (e) RemoveElement(e, nullptr);
    return e;
}

TQueueElement* CQueue::Get(TQueueElement* element, TQueueElement* previous) {
    if (!element) return nullptr;
    if (!previous) {
        // Without a predecessor the list is searched from the front; with one, a single link is
        // compared, so a caller already walking the list avoids a second walk.
        if (!FindPrevious(first, element, &previous)) return nullptr;
    } else if (previous->next != element) {
        return nullptr;
    }
    RemoveElement(element, previous);
    return element;
}

int32_t CQueue::Count() const {
    int32_t n = 0;
    for (const TQueueElement* e = first; e; e = e->next)
        ++n;
    return n;
}

// ---- CQHead and CQTail ----

CQHead::CQHead(const CObject* owner, int16_t size, int, int32_t, uint32_t tailClass)
    : CSignal(owner) {
    if (size < 0) ThrowError(kStatusBadParameter);
    recordSize = size;
    if (tailClass == 0 || tailClass == kCQTailClassTag) {
        // The partner constructor stores the new tail in this head as well, so both directions are
        // linked when it returns.
        tail = new CQTail(this);
    } else {
        CObject* made = ConstructPartner(tailClass, kParamQueueHead, this, kTypeQueueHead);
        // The registry answers a plain CObject, so its class is checked before the cast; an object
        // of another class is released here because nobody else would take it.
        if (!made->IsA(kCQTailClassTag)) {
            made->Release();
            ThrowNotSupportedException();
        }
        tail = static_cast<CQTail*>(made);
        tail->head = this;
    }
}

CQHead::CQHead(CQTail* partner) : tail(partner) {
    if (partner) partner->head = this;
}

CQHead::~CQHead() {
    if (tail) {
        tail->head = nullptr;
        // The tail may outlive the head, and its last link would point into the elements freed
        // below.
        tail->last = nullptr;
    }
    while (first) {
        TQueueElement* e = first;
        first = e->next;
        FreeQueueElement(e);
    }
}

void CQHead::Unlink(TQueueElement* element, TQueueElement* previous) {
    // The last link lives in the tail, which may be gone already; the elements left can still be
    // read without it.
    if (tail) tail->RemoveElement(element, previous);
    if (previous)
        previous->next = element->next;
    else
        first = element->next;
    element->next = nullptr;
    if (!first) SetPending(true);
}

TQueueElement* CQHead::Get() {
    WaitForElement(this);
    TQueueElement* e = first;
    if (e) Unlink(e, nullptr);
    return e;
}

TQueueElement* CQHead::Get(TQueueElement* element, TQueueElement* previous) {
    if (!element) return nullptr;
    if (!previous) {
        if (!FindPrevious(first, element, &previous)) return nullptr;
    } else if (previous->next != element) {
        return nullptr;
    }
    Unlink(element, previous);
    return element;
}

void CQHead::Get(void* record) {
    TQueueElement* e = Get();
    if (!e) return;
    // The payload starts right after the link, at e + 1. An element put directly must therefore
    // carry at least recordSize bytes; a null record just discards the element.
    if (record && recordSize > 0) std::memcpy(record, e + 1, static_cast<size_t>(recordSize));
    FreeQueueElement(e);
}

CQTail::CQTail(const CObject* owner, int16_t size, int, int, uint32_t headClass) : CSignal(owner) {
    if (size < 0) ThrowError(kStatusBadParameter);
    if (headClass == 0 || headClass == kCQHeadClassTag) {
        head = new CQHead(this);
    } else {
        CObject* made = ConstructPartner(headClass, kParamQueueTail, this, kTypeQueueTail);
        if (!made->IsA(kCQHeadClassTag)) {
            made->Release();
            ThrowNotSupportedException();
        }
        head = static_cast<CQHead*>(made);
        head->tail = this;
    }
    // Set through the head because the size is kept only there; a head made for its partner starts
    // with size 0.
    head->recordSize = size;
}

CQTail::CQTail(CQHead* partner) : head(partner) {
    if (partner) partner->tail = this;
}

CQTail::~CQTail() {
    // Elements not yet read stay with the head, which frees them if nobody takes them.
    if (head) head->tail = nullptr;
}

void CQTail::Put(TQueueElement* element) {
    if (!element) return;
    if (!head) {
        // Put takes ownership in either case, so the caller must not touch the element afterwards.
        FreeQueueElement(element); // nobody reads any more
        return;
    }
    element->next = nullptr;
    if (!head->first) {
        head->first = last = element;
        head->SetPending(false);
        return;
    }
    last->next = element;
    last = element;
}

void CQTail::Put(TQueueElement* element, TQueueElement* after) {
    if (!element) return;
    if (!head) {
        FreeQueueElement(element);
        return;
    }
    // Read before linking, since an insertion at the front changes head->first; the head fires
    // only once the links are complete.
    const bool wasEmpty = head->first == nullptr;
    if (!after) {
        element->next = head->first;
        head->first = element;
        if (!last) last = element;
    } else {
        element->next = after->next;
        after->next = element;
        if (last == after) last = element;
    }
    if (wasEmpty) head->SetPending(false);
}

void CQTail::Put(const void* record) {
    // With the head gone the size is 0, and the empty element made below is freed again by Put.
    const int16_t size = head ? head->recordSize : 0;
    TQueueElement* e = NewQueueElement(size);
    if (record && size > 0) std::memcpy(e + 1, record, static_cast<size_t>(size));
    // Picks the overload for elements. A record passed as a TQueueElement* would likewise be
    // linked in itself instead of being copied.
    Put(e);
}

void CQTail::RemoveElement(TQueueElement* element, TQueueElement* previous) {
    // Only the last link is adjusted; the head's Unlink does the rest.
    if (last == element) last = previous;
}
