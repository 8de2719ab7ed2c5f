#include "runtime/application/dispatch/msg_dispatcher.h"

#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"

#include <vector>

TClass CMsgQueue::sClass(kCMsgQueueClassTag, kCQueueClassTag, 0, &CMsgQueue::RegisterClass);
TClass CMsgDispatcher::sClass(kCMsgDispatcherClassTag, kCObjectClassTag, 0,
                              &CMsgDispatcher::RegisterClass);

namespace {

// How long at most the main thread's wait for an element dispatches before it looks again.
constexpr uint32_t kRecheckMs = 30;

// Whether the object (held or not) is alive and is the document or one of its objects.
bool OfDocument(CObject* object, const CDocument* document) {
    CObject* live = CObject::TestZombie(object);
    return live && (ObjectAsDocument(live) == document || live->Document() == document);
}

// Whether the message's target (a token or a list of them) names the document or one of its
// objects.
bool TargetsDocument(TMessage* message, const CDocument* document) {
    for (const uint32_t key : {kElemDirectObject, kElemTargetToken}) {
        TempRef<TValue> target(message->LookupElement(key));
        if (!target) continue;
        if (TToken::IsToken(target.Get())) {
            if (OfDocument(static_cast<TToken*>(target.Get())->Object(), document)) return true;
            continue;
        }
        if (!TToken::IsTokenList(target.Get())) continue;
        TTokenIterator each(target.Get(), kTokenIterateAsStored | kVListDescendLists);
        for (TToken* element = nullptr; each.PlusPlus(&element);)
            if (TToken::IsToken(element) && OfDocument(element->Object(), document)) return true;
    }
    return false;
}

// Whether the element is a message for the document or one of its objects.
bool ElementOfDocument(const TMsgQueueElement* e, const CDocument* document) {
    return document && e->kind == kElementMessage &&
           (OfDocument(e->receiver, document) || OfDocument(e->replyTo, document) ||
            (e->message && TargetsDocument(e->message, document)));
}

TMsgQueueElement* NewMsgElement(int32_t kind) {
    TQueueElement* link =
        NewQueueElement(static_cast<int32_t>(sizeof(TMsgQueueElement) - sizeof(TQueueElement)));
    auto* e = reinterpret_cast<TMsgQueueElement*>(link);
    e->kind = kind;
    e->undoGroupId = 0;
    return e;
}

} // namespace

// ---- the queue ----

CMsgQueue::CMsgQueue(const CObject* owner) : CQueue(owner) {}

CMsgQueue::~CMsgQueue() {
    while (TQueueElement* e = Peek()) {
        Get(e, nullptr);
        CUserThread::DeleteElement(reinterpret_cast<TMsgQueueElement*>(e));
    }
}

void CMsgQueue::Append(TMsgQueueElement* element, bool atFront) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (atFront)
        Put(&element->link, nullptr);
    else
        Put(&element->link);
}

void CMsgQueue::PostMessage(TMessage* message, CObject* receiver, CObject* replyTo, uint16_t flags,
                            TMessageRecorder recorder) {
    if (!message) return;
    TMsgQueueElement* e = NewMsgElement(kElementMessage);
    message->AddRef();
    e->message = message;
    if (receiver) receiver->ZombieHold();
    e->receiver = receiver;
    if (replyTo) replyTo->ZombieHold();
    e->replyTo = replyTo;
    e->flags = flags;
    if ((flags & kPostRecord) && recorder) {
        e->recorder = recorder;
        message->SetFlag(kMsgFlagObserveAfter, true);
    }
    Append(e, (flags & kPostAtFront) != 0);
}

void CMsgQueue::PostException(CException* exception, TMessage* message) {
    TMsgQueueElement* e = NewMsgElement(kElementException);
    if (exception) exception->AddRef();
    e->exception = exception;
    if (message) message->AddRef();
    e->message = message;
    Append(e, false);
}

void CMsgQueue::OpenGroup(int32_t kind, int16_t undoGroupId) {
    TMsgQueueElement* e = NewMsgElement(kind);
    e->undoGroupId = undoGroupId;
    Append(e, false);
}

// ---- the dispatcher ----

CMsgDispatcher::CMsgDispatcher(CApplication* application_) : application(application_) {
    queue = new CMsgQueue(this);
    defaultListener = new TDefaultUBListener;
}

CMsgDispatcher::~CMsgDispatcher() {
    delete defaultListener;
    defaultListener = nullptr;
    if (idle) idle->Release();
    idle = nullptr;
    if (queue) queue->Release();
    queue = nullptr;
}

void CMsgDispatcher::Start() {
    CLoom* l = gLoom;
    if (l) {
        auto* first = new CUserThread(l, this); // parks itself as the idle thread
        first->Release();
    }
    started = true;
}

void CMsgDispatcher::PostMessage(TMessage* message, CObject* receiver, CObject* replyTo,
                                 uint16_t flags) {
    if (!message) return;
    TMessageRecorder recorder =
        (flags & kPostRecord) && application ? application->Recorder() : nullptr;
    CUIThread* t = CUIThread::Current();
    if (t && t->Synchronuous()) {
        if (recorder) message->SetFlag(kMsgFlagObserveAfter, true);
        if (application) application->DispatchMessage(message, receiver, recorder);
        return;
    }
    queue->PostMessage(message, receiver, replyTo, flags, recorder);
    CheckQueue();
}

void CMsgDispatcher::PostException(CException* exception, TMessage* message) {
    queue->PostException(exception, message);
    CheckQueue();
}

void CMsgDispatcher::CheckQueue() {
    if (!queue->Peek() || !started || foreground || !gLoom) return;
    CUserThread* t = AcquireUserThread();
    foreground = t;
    t->Release(); // the loom keeps it
}

CUserThread* CMsgDispatcher::AcquireUserThread() {
    if (idle) {
        CUserThread* t = idle; // the idle slot's reference passes to the caller
        idle = nullptr;
        if (t->HasHandle() && t->LifeState() != kThreadEnded) {
            t->IdleSignal()->Alert();
            return t;
        }
        t->Release(); // it was killed while it waited
    }
    return new CUserThread(gLoom, this);
}

TMsgQueueElement* CMsgDispatcher::GetMessage(CUserThread* thread) {
    for (;;) {
        if (queue->Peek() && (!foreground || foreground == thread)) {
            foreground = thread;
            return reinterpret_cast<TMsgQueueElement*>(queue->Get(queue->Peek(), nullptr));
        }
        if (foreground == thread && thread->UndoGroupDepth() > 0 && !queue->Peek()) {
            // A group of the queue is open: its poster is still posting, and the rest of the
            // group runs on this thread, in the same undo group.
            thread->Wait(queue, kWaitInterruptible);
            continue;
        }
        if (foreground == thread) foreground = nullptr;
        if (!queue->Peek()) thread->Alert();
        if (!idle) {
            thread->AddRef();
            idle = thread;
        } else if (idle != thread) {
            return nullptr;
        }
        thread->IdleSignal()->SetPending(true);
        thread->Wait(thread->IdleSignal(), kWaitInterruptible);
    }
}

CUserThread* CMsgDispatcher::AcquireForegroundThread() {
    if (foreground) foreground->AddRef();
    return foreground;
}

void CMsgDispatcher::WaitForForegroundAction(const CDocument* document) {
    WithdrawMessagesOf(document);
    CLoom* l = gLoom;
    CThread* me = l ? l->ThisThread() : nullptr;
    if (!me || !foreground) return;
    TempRef<CUserThread> f(AcquireForegroundThread());
    if (f.Get() == me || f.Get() == l->OriginatingThread()) return;
    for (bool first = true; f->CurrentElement(); first = false) {
        // After the first, only an element of the document: the rest do not touch it.
        if (!first && !ElementOfDocument(f->CurrentElement(), document)) return;
        const uint32_t running = f->ElementsBegun();
        // The thread tells its waiters at the end of every element it runs; one that is no
        // longer pending has ended the element, or is being killed.
        // The main thread's wait returns now and then, so that an element's end that came while
        // it dispatched (the thread going straight on with its next element) is seen.
        while (f->Pending() && f->CurrentElement() && f->ElementsBegun() == running) {
            if (me == l->MainThread() && me->IsA(kCUIThreadClassTag))
                static_cast<CUIThread*>(me)->WaitAndDispatch(f.Get(), kRecheckMs, false);
            else
                me->Wait(f.Get(), kWaitUninterruptible);
        }
        if (!f->Pending()) return;
        WithdrawMessagesOf(document);
    }
}

void CMsgDispatcher::WithdrawMessagesOf(const CDocument* document) {
    if (!document) return;
    // Every match is taken out first and deleted after the walk: a deletion lets go of the
    // message's objects, and what their ends do must find the queue whole.
    std::vector<TMsgQueueElement*> withdrawn;
    TQueueElement* previous = nullptr;
    for (TQueueElement* link = queue->Peek(); link;) {
        TQueueElement* next = link->next;
        auto* e = reinterpret_cast<TMsgQueueElement*>(link);
        if (ElementOfDocument(e, document)) {
            queue->Get(link, previous);
            withdrawn.push_back(e);
        } else {
            previous = link;
        }
        link = next;
    }
    for (TMsgQueueElement* e : withdrawn)
        CUserThread::DeleteElement(e);
}

void CMsgDispatcher::FlushQueue() {
    while (TQueueElement* e = queue->Peek()) {
        queue->Get(e, nullptr);
        CUserThread::DeleteElement(reinterpret_cast<TMsgQueueElement*>(e));
    }
}

void CMsgDispatcher::FixUI() {
    if (application) application->Changed(0, true);
}

// ---- undo groups through the queue ----

TUndoGroup::TUndoGroup() {
    CMsgDispatcher* d = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!d) return;
    holder.SetOwner(d->MainQueue(), 0);
    // Posted from inside a user action, the run belongs to that action's undo step: the
    // messages a command posts are undone with what the command did itself.
    CUIThread* thread = CUIThread::Current();
    const int16_t outer = thread && thread->UndoGroupDepth() > 0 ? thread->UndoGroupId() : 0;
    d->MainQueue()->OpenGroup(kElementOpenUndoGroup, outer > 0 ? outer : 0);
}

TUndoGroup::~TUndoGroup() {
    CMsgDispatcher* d = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (d) {
        try {
            d->MainQueue()->CloseGroup(kElementCloseUndoGroup);
            d->CheckQueue();
        } catch (CException* e) {
            e->Release();
        }
    }
    // The holder gives the semaphore back as it goes.
}
