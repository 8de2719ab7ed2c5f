// The message dispatcher: user actions are posted as messages to the application's one
// CMsgDispatcher, which keeps them in one FIFO queue (CMsgQueue) and hands them one at a time
// to the foreground user thread, which executes them, each in its own undo group. Posting
// holds the queue's owner semaphore, so that a TUndoGroup scope posts a run of messages that
// no other thread can interleave and that executes in one undo group.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/queue.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/ui_thread.h"

#include <cstdint>

class CApplication;
class CDocument;
class CException;
class TMessage;

constexpr uint32_t kCMsgDispatcherClassTag = ClassId(1106);
constexpr uint32_t kCMsgQueueClassTag = ClassId(215);

// Kinds of queue elements.
constexpr int32_t kElementMessage = 1;
constexpr int32_t kElementException = 2;
constexpr int32_t kElementOpenUndoGroup = 5;
constexpr int32_t kElementCloseUndoGroup = 6;

// Flags of PostMessage.
constexpr uint16_t kPostRecord = 0x0001;
constexpr uint16_t kPostReturnsResult = 0x0002;
constexpr uint16_t kPostTargetIsLastResult = 0x0004;
constexpr uint16_t kPostWhileModal = 0x0010;
constexpr uint16_t kPostAtFront = 0x0020;
constexpr uint16_t kPostOnMainThread = 0x0040;
// The parameter of the result (the direct object kElemDirectObject takes the previous one).
constexpr uint32_t kParamResult = 0x7D067;

struct TMsgQueueElement {
    TQueueElement link;
    int32_t kind;
    // kind 1
    TMessage* message;         // counted (kind 2: may be null)
    CObject* receiver;         // zombie-held; null: the application chooses the target
    CObject* replyTo;          // zombie-held
    TMessageRecorder recorder; // or null
    void* additionalData;      // freed with the element
    uint16_t flags;
    // kind 2
    CException* exception; // counted
    // kind 5: the undo group of the user action that opened it (0 none); its run joins it
    int16_t undoGroupId;
};

class CMsgQueue : public CQueue {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMsgQueue(const CObject* owner = nullptr);
    ~CMsgQueue() override;

    // Appends a message element (at the front with kPostAtFront) holding the queue's owner
    // semaphore; the message gets a reference, receiver and reply-to zombie holds.
    void PostMessage(TMessage* message, CObject* receiver, CObject* replyTo, uint16_t flags,
                     TMessageRecorder recorder);
    void PostException(CException* exception, TMessage* message);
    void OpenGroup(int32_t kind, int16_t undoGroupId = 0);
    void CloseGroup(int32_t kind) { OpenGroup(kind); }
    TMsgQueueElement* First() const { return reinterpret_cast<TMsgQueueElement*>(Peek()); }

private:
    void Append(TMsgQueueElement* element, bool atFront);
};

class CMsgDispatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMsgDispatcher(CApplication* application);
    ~CMsgDispatcher() override;

    // Makes the first user thread; posted messages run from now on.
    void Start();
    bool Started() const { return started; }

    // On a UI thread in synchronous mode the message runs at once (its failure goes to the
    // poster); otherwise it is queued.
    void PostMessage(TMessage* message, CObject* receiver, CObject* replyTo, uint16_t flags);
    // An error to be shown in order with the user's actions.
    void PostException(CException* exception, TMessage* message);
    // Gives the queue a foreground thread when it has work and none.
    void CheckQueue();
    // The idle thread woken, or a new user thread (counted).
    CUserThread* AcquireUserThread();
    // The next element for `thread`, waiting while it is idle; null when the thread should end.
    TMsgQueueElement* GetMessage(CUserThread* thread);

    bool HasForegroundThread() const { return foreground != nullptr; }
    CUserThread* ForegroundThread() const { return foreground; }
    CUserThread* AcquireForegroundThread();
    CUserThread* IdleThread() const { return idle; }
    bool ReserveForeground() const { return foreground == nullptr; }
    void RequestForeground(CUserThread* thread) { foreground = thread; }
    void ReleaseForeground(CUserThread* thread) {
        if (foreground == thread) foreground = nullptr;
    }
    CMsgQueue* MainQueue() const { return queue; }
    // For a document about to close: withdraws its queued messages and, on a thread other than
    // the foreground one (and not one serving it), waits while the foreground thread runs the
    // element it runs now, which may be working in the document, and then each element of the
    // document that it took up meanwhile (the first may post one). The main thread dispatches
    // its events meanwhile, so that an action waiting for them goes on. The messages are gone
    // even when the wait then fails (a deadlock, a cancel) and the document stays open.
    void WaitForForegroundAction(const CDocument* document);
    // Deletes unexecuted the queued messages whose receiver, reply-to or target is the
    // document or an object of it: they would run in what is gone once it has closed. A
    // message aimed at a list naming the document and others goes whole, the others' part too.
    void WithdrawMessagesOf(const CDocument* document);
    // Deletes every element unexecuted.
    void FlushQueue();
    // The user interface refreshes its state.
    void FixUI();

private:
    CApplication* application;
    CMsgQueue* queue = nullptr;
    CUserThread* foreground = nullptr; // not counted
    CUserThread* idle = nullptr;       // counted
    bool started = false;
    TDefaultUBListener* defaultListener = nullptr;
};

// For a scope: the messages the thread posts run on the user thread in one undo group, and no
// other thread can post into that run.
class TUndoGroup {
public:
    TUndoGroup();
    ~TUndoGroup();
    TUndoGroup(const TUndoGroup&) = delete;
    TUndoGroup& operator=(const TUndoGroup&) = delete;

private:
    TOwnerSemaphoreHolder holder; // the main queue's
};
