// The program threads that act for the user: the main thread (CMainThread), which owns the
// windows and runs the event loop, and the user threads (CUserThread), which execute the
// messages of the dispatcher's queue one after another, each in its own undo group. Both are
// UI threads (CUIThread): a thread with group counting, undo-group numbering, state flags, the
// notes of the current action and a synchronous mode in which posted messages run at once.
// The user-break listeners turn the user's break key into a cancel.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/hooks/event_data.h"
#include "runtime/application/threads/thread.h"

#include <cstdint>

class CMsgDispatcher;
class TValue;
struct TMsgQueueElement;

constexpr uint32_t kCUIThreadClassTag = ClassId(249);
constexpr uint32_t kCMainThreadClassTag = ClassId(1104);
constexpr uint32_t kCUserThreadClassTag = ClassId(229);

// State flags of a UI thread.
// Set by the first selection of a user action, so that later ones add to it.
constexpr uint16_t kUIStateSelectionsAddUp = 0x0001;
constexpr uint16_t kUIStateUserAction = 0x0002;
constexpr uint16_t kUIStateOwnNotes = 0x0008;
// Flags of the main thread.
constexpr uint16_t kMainDispatching = 0x0002;
constexpr uint16_t kMainCancelWhileDispatching = 0x0004;
// The largest undo group id; the next is 1.
constexpr int16_t kLastUndoGroupId = 32767;
// The cancel message of a UI thread, and its answer when the thread is not cancelable.
constexpr uint32_t kMsgCancelThread = 0x71020;
constexpr int32_t kStatusNotCancelable = static_cast<int32_t>(0x80067028);
// A message refused while a modal window is open.
constexpr int32_t kStatusRefusedWhileModal = static_cast<int32_t>(0x80066818);
// The failure report to a message's reply-to object: change 0x67019 in a change notification,
// with the exception and the failed message.
constexpr uint32_t kChangeMessageFailed = 0x67019;
constexpr uint32_t kParamChange = 0x3B017;
constexpr uint32_t kParamFailure = 0x67057;
constexpr uint32_t kParamFailedMessage = 0x670B7;
constexpr uint32_t kTypeTagValue = 0x3E800;
constexpr uint32_t kTypeExceptionObject = 0x3F852;
constexpr uint32_t kTypeMessageValue = 0x3B050;
// How long a request for the user waits for the program to come to the front before it flashes
// again.
constexpr uint32_t kRequestUserWaitMs = 500;
// The message that is never held for its receiver while it runs (the receiver may go).
constexpr uint32_t kMsgDeleteObject = 0x7D074;

// While the program is in the background: the running thread of the loom (null: none) has the
// main thread flash the application window and waits for the program to come to the front,
// then has the flashing stopped. What a UI thread's request for the user does; other threads
// that are to ask the user do it themselves.
void WaitForTheFront(CLoom* loom);

class CUIThread : public CThread {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUIThread(CLoom* loom, int8_t priority);
    ~CUIThread() override;

    // The flags become kUIStateUserAction; answers the previous ones.
    uint16_t BeginUserAction();
    void EndUserAction(uint16_t previous) { stateFlags = previous; }
    void SetStateFlag(uint16_t bits, bool on);
    bool TestStateFlag(uint16_t bits) const { return (stateFlags & bits) != 0; }
    void ResetStateFlags() { stateFlags = kUIStateUserAction; }
    uint16_t StateFlags() const { return stateFlags; }
    // The same on the running thread; nothing (false) when it is not a UI thread.
    static void SetStateFlagInCur(uint16_t bits);
    static void ClearStateFlagInCur(uint16_t bits);
    static bool TestStateFlagInCur(uint16_t bits);
    // The running thread when it is a UI thread, else null.
    static CUIThread* Current();

    int16_t UndoGroupId() const { return undoGroupId; }
    void SetUndoGroupId(int16_t id) { undoGroupId = id; }
    int16_t GroupDepth() const { return groupDepth; }
    int16_t UndoGroupDepth() const { return undoGroupDepth; }
    // Groups: a group with undo takes a new undo group id when it is the outermost one.
    void OpenGroup(bool undo);
    void CloseGroup(bool undo);

    bool Synchronuous() const { return synchronous; }
    void SetSynchronuous(bool on) { synchronous = on; }

    // Shows the notes the action collected; the notes arrive with the alerts, until then
    // there are none.
    void ShowNotes() {}

    // While the program is in the background: flashes the application window and waits for
    // the program to come to the front, then stops the flashing. The arguments are not used.
    int32_t RequestUser(uint32_t what, uint16_t options) override;

    // Waits for the signal; a plain UI thread simply waits.
    virtual bool WaitAndDispatch(CSignal* signal, uint32_t timeoutMs, bool restrict);
    // Yields when the slice is over.
    virtual void DispatchEvents();

    // The cancel message: throws the cancel into a cancelable thread (a query only asks).
    int32_t HandleCancel(bool query);

    // The shared state of the thread's progress displays (one reference held), or null.
    CObject* Progress() const { return progress; }
    void SetProgress(CObject* state);

private:
    CObject* progress = nullptr;
    int16_t groupDepth = 0;
    bool synchronous = false;
    int16_t undoGroupId = 0;
    int16_t undoGroupDepth = 0;
    uint16_t stateFlags = 0;
};

class CMainThread : public CUIThread {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without a loom, at priority 0: the loom is made with it.
    CMainThread();

    // 1 to 32767 in turn.
    int16_t NextUndoGroup();
    void SetUndoGroupCounter(int16_t value) { undoGroupCounter = value; }
    uint16_t MainFlags() const { return mainFlags; }

    // Waits for the signal while the user interface stays alive: events are fetched and
    // dispatched meanwhile. True when the signal fired, false on time-out.
    bool WaitAndDispatch(CSignal* signal, uint32_t timeoutMs, bool restrict) override;
    // Dispatches the events that wait; a cancel that arrived meanwhile is thrown at the end.
    void DispatchEvents() override;
    // A cancel arriving while events are dispatched waits for the end of the dispatch.
    int32_t HandleMainCancel(bool query);
    // Counts the thread as dispatching (while a modal window is up, a cancel waits for it to
    // go); answers whether it was before, which RestoreDispatching takes back.
    bool ForceDispatching();
    void RestoreDispatching(bool before);

private:
    int16_t undoGroupCounter = 0;
    uint16_t mainFlags = 0;
};

class CUserThread : public CUIThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // At priority 0, started at once.
    CUserThread(CLoom* loom, CMsgDispatcher* dispatcher);
    ~CUserThread() override;

    // Pending while the thread executes a user action (or is being killed).
    bool Pending() const override;
    // Executes the dispatcher's elements until it has no more for this thread.
    int32_t Run() override;
    // The dispatcher forgets the thread as its foreground one, also when it was killed before
    // its body ran.
    void Ended() override;

    CSignal* IdleSignal() const { return idleSignal; }
    TValue* LastResult() const { return lastResult; }
    TMsgQueueElement* CurrentElement() const { return current; }
    // How many elements the thread has begun to execute: tells one element from the next.
    uint32_t ElementsBegun() const { return begun; }
    // The additional data of the element that executes, or null.
    void* AdditionalData() const;
    // The executing message changed: the recorder is told again.
    void MessageChanged(TMessage* message);

    // Frees an element without executing it.
    static void DeleteElement(TMsgQueueElement* element);

private:
    void ExecuteMessage();
    void ExecuteKindMessage(TMsgQueueElement* element);

    CMsgDispatcher* dispatcher;
    CSignal* idleSignal = nullptr; // owned
    TMsgQueueElement* current = nullptr;
    uint32_t begun = 0;
    TValue* lastResult = nullptr; // counted
};

// Listeners of the user's break key, newest first.
class TUserBreakListener {
public:
    TUserBreakListener();
    virtual ~TUserBreakListener();
    TUserBreakListener(const TUserBreakListener&) = delete;
    TUserBreakListener& operator=(const TUserBreakListener&) = delete;

    virtual bool HandleBreak() { return false; }
    virtual bool IsThreadOK(CThread*) { return false; }

    // Offers the break to the listeners; false when none took it (the main loop beeps).
    static bool DispatchBreak();

private:
    static TUserBreakListener* sHead;
    TUserBreakListener* next = nullptr;
    TUserBreakListener* previous = nullptr;
};

// The dispatcher's listener: cancels the loom's cancel thread when it is cancelable.
class TDefaultUBListener final : public TUserBreakListener {
public:
    bool HandleBreak() override;
    bool IsThreadOK(CThread*) override { return true; }
};

// For a scope: posted messages run at once on the running UI thread, in one group.
class TSynchMessages {
public:
    explicit TSynchMessages(bool noUndo);
    ~TSynchMessages();
    TSynchMessages(const TSynchMessages&) = delete;
    TSynchMessages& operator=(const TSynchMessages&) = delete;

private:
    CUIThread* thread;
    bool noUndo;
    bool saved = false;
};

// For a scope: a group on the running UI thread (nothing on other threads).
class TGroupUndo {
public:
    explicit TGroupUndo(bool noUndo);
    ~TGroupUndo();
    TGroupUndo(const TGroupUndo&) = delete;
    TGroupUndo& operator=(const TGroupUndo&) = delete;

private:
    CUIThread* thread;
    bool noUndo;
};

// For a scope: what the running UI thread records to undo is an undo step of its own, apart
// from what came before and after (a new undo group while it lasts, the one before after it).
class TOwnUndoStep {
public:
    TOwnUndoStep();
    ~TOwnUndoStep();
    TOwnUndoStep(const TOwnUndoStep&) = delete;
    TOwnUndoStep& operator=(const TOwnUndoStep&) = delete;

private:
    CUIThread* thread;
    int16_t before = 0;
};
