// CUndoBehavior: the behaviour of a document that can undo. It collects the undoers of one user
// action (one undo group of the running user-interface thread) into one undo step, and undoes or
// redoes that step on request. Undo is one level deep: a new step discards the previous undo and
// redo. The step lives in two transactions, one for undo and one for redo.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/interfaces.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>
#include <memory>
#include <vector>

class CUndoer;
class ITransactionEntry;
class TMessage;
class XUndoTransaction;

constexpr uint32_t kCUndoBehaviorClassTag = ClassId(225); // 0x70842
// Announced by the behaviour when its undo state changed.
constexpr uint32_t kNoticeUndoStateChanged = 0xB7819;
// The undo messages: undo, redo, either (parameter kElemUndoWhich), and adding an undoer (the
// direct object).
constexpr uint32_t kMsgUndo = 0x7D174;
constexpr uint32_t kMsgRedo = 0x7D184;
constexpr uint32_t kMsgUndoOrRedo = 0x70824;
constexpr uint32_t kElemUndoWhich = 0x70837;
constexpr uint32_t kMsgAddUndo = 0x70814;
// In kElemUndoWhich: redo rather than undo.
constexpr uint16_t kUndoWhichRedo = 0x8000;

// {6C1E5A40-3B7D-4F2A-9E61-0D54A7C3B812}
inline constexpr TGUID IID_IUndoManager = {
    0x6C1E5A40, 0x3B7D, 0x4F2A, {0x9E, 0x61, 0x0D, 0x54, 0xA7, 0xC3, 0xB8, 0x12}};

// What the undo behaviour of an actor offers to those who record undo entries of their own.
class IUndoManager : public IVLUnknown {
public:
    // Adds the entry (owned from now on) to the transaction that records now: the redo
    // transaction while undoing, else the undo transaction.
    virtual void AddTransactionEntry(ITransactionEntry* entry) = 0;

protected:
    ~IUndoManager() = default;
};

class CUndoBehavior : public CBehavior, public IUndoManager {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CUndoBehavior(const CObject* owner = nullptr);
    // One read from storage: no step, recording enabled, nothing suspended.
    CUndoBehavior(const RItem& item, TClassInstanceSize size);
    ~CUndoBehavior() override;

    // IVLUnknown: the object's interfaces and IUndoManager.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CBehavior::AddRef(); }
    int32_t Release() override { return CBehavior::Release(); }

    // Closes an open step and discards both the undo and the redo.
    virtual void KillUndo();
    // Takes the undoer into the step of the running thread's undo group (one reference); a
    // thread outside any group gets a group of its own. Ignored while suspended or disabled; on
    // a thread that is not a user-interface thread the history is discarded instead.
    virtual void AddUndo(CUndoer* undoer);
    // A new group id begins a new step (the previous undo and redo go).
    void AddUndo(CUndoer* undoer, int16_t groupId);
    // Takes the undoer into the open step in front of the step's last undoer (one reference):
    // a change that the last one's change called for, undone after it and done again before
    // it. The last undoer stays the most recent, which the next change may continue. False
    // (nothing taken) without an open step or while undoers are ignored.
    bool AddUndoBeneathLast(CUndoer* undoer);
    // Discards the history when an undoer of the step changed an object of that cluster.
    void KillUndoIfInCluster(CObject* object);

    // Undoes the step (0x80070828 when there is none) or redoes it (0x80070838); a failure
    // discards the history and is thrown again.
    void Undo();
    void Redo();
    // The undo messages: `which` 0 toggles by TopState, bit 0x8000 redoes, else undoes.
    int32_t UndoMsg(TMessage* message, int16_t which);
    int32_t AddUndoMsg(TMessage* message, CUndoer* undoer);
    bool CanUndo() const;
    bool CanRedo() const;
    // -1 when redo is possible, else 1 when undo is, else 0.
    int32_t TopState() const;
    // Whether the running thread is a user-interface thread in the step's group (while undoers
    // are held, in the group of the last held one).
    bool IsInsideGroup() const;
    // The open step's first undoer and its further ones (either may be null); answers whether
    // the running thread is in the open step's group. This, Undoers, RemoveUndo and TakeBackFrom
    // see the open step only, never the held undoers: while undoers are held it is the step
    // before the held action, and another group's step answers false here.
    bool GetUndoers(CUndoer** first, std::vector<CUndoer*>* further) const;
    // The step's last undoer with a reference, or null.
    CUndoer* AcquireMostRecentUndoer() const;
    // 0 removes the first undoer (the next takes its place; the last one going discards the
    // history), n > 0 the further undoer n.
    void RemoveUndo(int32_t index);

    // Takes back what the undoers of the running thread's open step recorded from position
    // `first` on (what an action refused part way had made), last to first, and drops them: the
    // step is what it was before them, and goes when none is left. A failure to take one back
    // discards the history.
    void TakeBackFrom(size_t first);

    // The undoers of an action that may turn out to change nothing: while held, new undoers are
    // kept aside in their order, and the open step and the history stay as they were. The
    // release hands them in as they came when the action changed something, else drops them,
    // so that an action that changed nothing leaves the undo as it found it. Holds nest; the
    // outermost release decides. With `counted`, the action's change counted as a change of
    // its document: the undoers handed in take that count back when undone.
    void HoldUndoers();
    void ReleaseHeldUndoers(bool changed, bool counted = false);

    // While above 0, new undoers are ignored.
    int16_t Suspension() const { return suspension; }
    void Suspend(bool on) { suspension = static_cast<int16_t>(suspension + (on ? 1 : -1)); }
    // Recording happens only while it is above 0.
    int16_t RecordingEnabled() const { return recordingEnabled; }
    void EnableRecording(bool on) {
        recordingEnabled = static_cast<int16_t>(recordingEnabled + (on ? 1 : -1));
    }
    // Whether undoers are taken now.
    bool Recording() const { return suspension == 0 && recordingEnabled > 0; }
    // The step's group id (0: no open step) and its kind (its first undoer's).
    int16_t StepGroup() const { return groupId; }
    uint32_t StepKind() const { return kind; }

    // The undoers of the step, the first one first (not counted for the caller).
    const std::vector<CUndoer*>& Undoers() const { return undoers; }

    // IUndoManager
    void AddTransactionEntry(ITransactionEntry* entry) override;

    // ---- for the transactions and their entries ----
    void AboutToStartOperation(XUndoTransaction* transaction);
    void OperationClosed(XUndoTransaction* transaction, bool named);
    // Undoes the undoers of the step, the further ones last to first and then the first one;
    // redoes them the other way. A failure discards the history and is thrown again.
    void OldUndo();
    void OldRedo();
    // Lets go of the step's undoers.
    void KillOldUndo();

private:
    void CloseStep(int32_t name);
    void RunStep(bool undo);
    // Tells the observers that what can be undone or redone changed (marking the cluster).
    void NoteUndoState();
    void DropHeldUndoers();
    // Whether the running thread is a user-interface thread in the open step's group.
    bool InsideOpenStepGroup() const;

    std::vector<CUndoer*> undoers; // counted; the first is the step's first undoer
    struct THeld {
        CUndoer* undoer; // counted
        int16_t groupId;
    };
    std::vector<THeld> held; // while holds > 0
    int16_t holds = 0;
    int16_t recordingEnabled = 1;
    int16_t suspension = 0;
    int16_t groupId = 0;
    bool stepOpen = false;
    bool undoing = false;
    bool redoing = false;
    uint32_t kind = 0;
    std::unique_ptr<XUndoTransaction> undoTransaction;
    std::unique_ptr<XUndoTransaction> redoTransaction;
};
