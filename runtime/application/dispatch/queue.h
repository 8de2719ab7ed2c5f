// Queues that hand data from one program thread to another, built on signals so that a reader
// blocks by the loom's rules. CQueue is a FIFO of linked elements in one object (the message
// queue derives from it). CQHead and CQTail are the two ends of a queue of fixed-size records:
// the writer holds the tail, the reader the head. Queues own their elements, which are blocks
// of the general allocator beginning with the link to the next element.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/threads/signal.h"

#include <cstdint>

constexpr uint32_t kCQueueClassTag = ClassId(434);
constexpr uint32_t kCQHeadClassTag = ClassId(441);
constexpr uint32_t kCQTailClassTag = ClassId(442);
// The message parameters that carry the partner end to its registered constructor, and their
// value types.
constexpr uint32_t kParamQueueHead = 0xDD017;
constexpr uint32_t kParamQueueTail = 0xDC817;
constexpr uint32_t kTypeQueueHead = 0xDC852;
constexpr uint32_t kTypeQueueTail = 0xDD052;
// The tags of the registered constructors of the two ends.
constexpr uint32_t kConstructQHead = 0xDC816;
constexpr uint32_t kConstructQTail = 0xDD016;
// The largest payload of a record of a head and tail queue.
constexpr int16_t kLargestQueueRecord = 0x7FFF;

// The start of every queue element; the payload follows.
struct TQueueElement {
    TQueueElement* next;
};

// An element block of `payload` bytes after the link, zero-filled (throws when memory runs out
// or the size is negative); FreeQueueElement gives it back.
TQueueElement* NewQueueElement(int32_t payload);
void FreeQueueElement(TQueueElement* element);

class CQueue : public CSignal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CQueue(const CObject* owner = nullptr);
    // Frees every element.
    ~CQueue() override;

    // Pending while the queue is empty: waiting for the queue waits for an element.
    bool Pending() const override { return first == nullptr; }

    // Appends; fires when the queue was empty.
    void Put(TQueueElement* element);
    // Inserts after `after`, or at the front when it is null (firing when the queue was empty).
    void Put(TQueueElement* element, TQueueElement* after);
    // Unlinks `element` given its predecessor (null for the first).
    virtual void RemoveElement(TQueueElement* element, TQueueElement* previous);
    // Waits (interruptibly) while the queue is empty, then unlinks and answers the first
    // element, which the caller owns. An exception of the wait leaves the queue unchanged.
    TQueueElement* Get();
    // Unlinks the given element (its predecessor searched when `previous` is null); null when
    // it is not in the queue.
    TQueueElement* Get(TQueueElement* element, TQueueElement* previous);
    TQueueElement* Peek() const { return first; }
    TQueueElement* Last() const { return last; }
    int32_t Count() const;

private:
    TQueueElement* first = nullptr;
    TQueueElement* last = nullptr;
};

class CQTail;

class CQHead : public CSignal {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Makes the partner tail of class `tailClass` through the constructor registry; the two
    // integers are not looked at. Records are `size` bytes (0 to kLargestQueueRecord).
    CQHead(const CObject* owner, int16_t size, int unused1, int32_t unused2, uint32_t tailClass);
    // Made by the partner tail's constructor.
    explicit CQHead(CQTail* partner);
    // Frees the remaining elements and clears the tail's link to the head.
    ~CQHead() override;

    bool Pending() const override { return first == nullptr; }

    // Waits while empty, then answers the first element (the caller owns it).
    TQueueElement* Get();
    TQueueElement* Get(TQueueElement* element, TQueueElement* previous);
    // Get(), copies the payload into `record` and frees the element.
    void Get(void* record);
    TQueueElement* Peek() const { return first; }

    CQTail* Tail() const { return tail; }
    int16_t RecordSize() const { return recordSize; }

private:
    friend class CQTail;
    void Unlink(TQueueElement* element, TQueueElement* previous);

    CQTail* tail = nullptr;
    int16_t recordSize = 0;
    TQueueElement* first = nullptr;
};

class CQTail : public CSignal {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Makes the partner head of class `headClass` and sets its record size.
    CQTail(const CObject* owner, int16_t size, int unused1, int unused2, uint32_t headClass);
    // Made by the partner head's constructor.
    explicit CQTail(CQHead* partner);
    ~CQTail() override;

    // Never pending: writers do not wait.
    bool Pending() const override { return false; }

    // Appends at the tail; the head fires when the queue was empty.
    void Put(TQueueElement* element);
    void Put(TQueueElement* element, TQueueElement* after);
    // Copies one record of the head's size into a new element and appends it.
    void Put(const void* record);
    // Keeps the last-element link right when the head unlinks an element.
    void RemoveElement(TQueueElement* element, TQueueElement* previous);

    CQHead* Head() const { return head; }

private:
    friend class CQHead;
    CQHead* head = nullptr;
    TQueueElement* last = nullptr;
};
