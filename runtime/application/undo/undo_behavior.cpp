/*
 * Gathers undoers into one step and moves that step between an undo and a redo transaction.
 * AddUndo finds the running thread's group id and either joins the open step or discards the
 * history and opens a new one; a single proxy entry in the undo transaction stands for the whole
 * undoers vector. RunStep closes the step and lets one transaction undo into the other, while
 * OldUndo and OldRedo run the undoers themselves. Suspension, holds, stepOpen and groupId are
 * shared by these paths, so the order in which they change matters. Failures while undoing or
 * redoing end in KillUndo, because a half-applied step cannot be continued.
 */
#include "runtime/application/undo/undo_behavior.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_transaction.h"
#include "runtime/application/undo/undoer.h"

TClass CUndoBehavior::sClass(kCUndoBehaviorClassTag, kCBehaviorClassTag, 0,
                             &CUndoBehavior::RegisterClass);

namespace {

// The 1 is any nonzero value without the kUndoWhichRedo bit, since 0 would toggle. The cast to
// uint32_t keeps a negative status from being sign-extended in a 64-bit result: 0x80070828 stays
// as it is.
uintptr_t UndoHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CUndoBehavior*>(self)->UndoMsg(message, 1));
}

// kUndoWhichRedo, 0x8000, becomes -32768 as int16_t; UndoMsg casts it back to unsigned before
// testing the bit.
uintptr_t RedoHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(
        static_cast<CUndoBehavior*>(self)->UndoMsg(message, static_cast<int16_t>(kUndoWhichRedo)));
}

uintptr_t UndoOrRedoHandler(CObject* self, TMessage* message, TValue* which) {
    const int16_t w = which ? which->GetInt16() : 0;
    return static_cast<uint32_t>(static_cast<CUndoBehavior*>(self)->UndoMsg(message, w));
}

// A missing value or an object of another class becomes null, which AddUndo ignores, so the
// message still answers 0.
uintptr_t AddUndoHandler(CObject* self, TMessage* message, TValue* undoer) {
    CObject* object = undoer ? undoer->ObjectPayload() : nullptr;
    CUndoer* u = object && object->IsA(kCUndoerClassTag) ? static_cast<CUndoer*>(object) : nullptr;
    return static_cast<uint32_t>(static_cast<CUndoBehavior*>(self)->AddUndoMsg(message, u));
}

// A fresh undo group from the main thread (1 to 32767 in turn); without one, from a counter of
// its own.
int16_t DrawUndoGroup() {
    CLoom* loom = gApplication ? gApplication->Loom() : nullptr;
    CThread* main = loom ? loom->MainThread() : nullptr;
    if (main && main->IsA(kCMainThreadClassTag))
        return static_cast<CMainThread*>(main)->NextUndoGroup();
    static int16_t sCounter = 0;
    // Wraps to 1 and not 0, because 0 means that a thread has no group. Ids stay positive, so the
    // negated ones AddUndo gives to threads outside a group cannot equal them.
    sCounter = static_cast<int16_t>(sCounter >= kLastUndoGroupId ? 1 : sCounter + 1);
    return sCounter;
}

} // namespace

namespace {

CObject* MakeUndoBehavior(const RItem& item, TClassInstanceSize size) {
    return new CUndoBehavior(item, size);
}

} // namespace

void CUndoBehavior::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CUndoBehavior), &MakeUndoBehavior);
    RegisterMessageMethod(&sClass, kMsgUndo, &UndoHandler);
    RegisterMessageMethod(&sClass, kMsgRedo, &RedoHandler);
    // The returned index ties the parameter added next to this message's method.
    int32_t at = RegisterMessageMethod(&sClass, kMsgUndoOrRedo, &UndoOrRedoHandler);
    AddParameter(&sClass, at, kElemUndoWhich, kElementItself, kParamOptional, sizeof(void*), 0);
    at = RegisterMessageMethod(&sClass, kMsgAddUndo, &AddUndoHandler);
    AddParameter(&sClass, at, kElemDirectObject, kElementItself, 0, sizeof(void*), 0);
}

CUndoBehavior::CUndoBehavior(const CObject* owner)
    : CBehavior(owner), undoTransaction(std::make_unique<XUndoTransaction>(this)),
      redoTransaction(std::make_unique<XUndoTransaction>(this)) {}

CUndoBehavior::CUndoBehavior(const RItem& item, TClassInstanceSize size)
    : CBehavior(item, size), undoTransaction(std::make_unique<XUndoTransaction>(this)),
      redoTransaction(std::make_unique<XUndoTransaction>(this)) {}

void CUndoBehavior::NoteUndoState() {
    // What can be undone is not stored with the document (a save sets the behaviour aside):
    // the observers are told, and no cluster is marked.
    TellObservers(kNoticeUndoStateChanged, false);
}

IVLUnknown* CUndoBehavior::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IUndoManager) {
        AddRef();
        return static_cast<IUndoManager*>(this);
    }
    return CBehavior::AcquireInterface(iid);
}

CUndoBehavior::~CUndoBehavior() {
    // The transactions' entries call back into the behaviour: they go first, unapplied.
    undoTransaction.reset();
    // The two calls that follow do not touch the transactions, so they can run once those are
    // gone. KillUndo could not, as it closes and discards through them.
    redoTransaction.reset();
    KillOldUndo();
    DropHeldUndoers();
}

// ---- recording ----

void CUndoBehavior::AddUndo(CUndoer* undoer) {
    if (!undoer || !Recording()) return;
    CUIThread* thread = CUIThread::Current();
    if (!thread) {
        KillUndo(); // changes made where no undo group is open cannot be undone in order
        return;
    }
    int16_t id = thread->UndoGroupId();
    if (id == 0) {
        // Further undoers of this thread outside any group join this one: the negated id
        // stays the thread's until a group opens.
        id = static_cast<int16_t>(-DrawUndoGroup());
        thread->SetUndoGroupId(id);
    }
    AddUndo(undoer, id);
}

// Does not test Recording itself: the one-argument form has done so, and ReleaseHeldUndoers relies
// on handing in undoers that were accepted earlier. With ids 5, 5, 7 the first call opens a step,
// the second joins it, and the third discards it and opens another.
void CUndoBehavior::AddUndo(CUndoer* undoer, int16_t id) {
    if (!undoer) return;
    if (holds > 0) {
        // Taken first, referenced after, as below: a store that fails holds no reference.
        held.push_back({undoer, id});
        undoer->AddRef();
        return;
    }
    const bool newStep = id != groupId || !stepOpen;
    if (newStep) {
        // Has to come before groupId is set, since KillUndo resets it to 0. stepOpen in turn is
        // set only after BeginOperation, because AboutToStartOperation closes a step that is
        // marked open.
        KillUndo();
        groupId = id;
        undoTransaction->BeginOperation();
        kind = 0;
        stepOpen = true;
    }
    undoer->AddRef();
    undoers.push_back(undoer);
    if (newStep) {
        // Added once per step; later undoers only join the vector. The kind likewise stays that of
        // the undoer that opened the step.
        undoTransaction->Add(new XUndoerTransactionProxy(this, true));
        kind = undoer->Kind();
        NoteUndoState();
    }
}

bool CUndoBehavior::AddUndoBeneathLast(CUndoer* undoer) {
    if (undoer && holds > 0 && !held.empty() && Recording()) {
        // The new undoer shares the last one's group, so both reach the same step on release: held
        // A, B becomes A, C, B, undone as B, C, A.
        held.insert(held.end() - 1, THeld{undoer, held.back().groupId});
        undoer->AddRef();
        return true;
    }
    // Also reached during a hold that has no undoers yet. In a step with one undoer the new one
    // becomes the first, but the step's kind does not change.
    if (!undoer || !stepOpen || undoers.empty() || !Recording()) return false;
    // Taken first, referenced after: an insert that fails holds no reference.
    undoers.insert(undoers.end() - 1, undoer);
    undoer->AddRef();
    return true;
}

// Ends the recording but keeps the undoers, which the undo still needs. With groupId back at 0, a
// further undoer starts a new step even if its thread is still in the same group.
void CUndoBehavior::CloseStep(int32_t name) {
    if (!stepOpen) return;
    stepOpen = false;
    undoTransaction->SetName(name);
    undoTransaction->EndOperation();
    groupId = 0;
}

// Closes the step before discarding, so that no operation is left open in the undo transaction.
// The hold and suspension counts are untouched, so surrounding pairs of calls still balance.
void CUndoBehavior::KillUndo() {
    DropHeldUndoers(); // a part of an action whose history goes with the rest
    CloseStep(0);
    undoTransaction->Discard(0x7FFFFFFF);
    redoTransaction->Discard(0x7FFFFFFF);
    KillOldUndo();
    NoteUndoState();
}

// Looks only at property undoers already in the step, not at held ones.
void CUndoBehavior::KillUndoIfInCluster(CObject* object) {
    CObject* head = object ? object->ClusterHead() : nullptr;
    if (!head) return;
    for (CUndoer* u : undoers) {
        if (!u->IsA(kCPropertyUndoerClassTag)) continue;
        CObject* changed = static_cast<CPropertyUndoer*>(u)->Property().Object();
        if (changed && changed->ClusterHead() == head) {
            // The loop must end here, as KillUndo empties the vector being walked.
            KillUndo();
            return;
        }
    }
}

// ---- undoing ----

void CUndoBehavior::RunStep(bool undo) {
    CloseStep(static_cast<int32_t>(kind));
    XUndoTransaction* from = undo ? undoTransaction.get() : redoTransaction.get();
    XUndoTransaction* to = undo ? redoTransaction.get() : undoTransaction.get();
    // Thrown before anything is suspended or flagged, so there is nothing to restore.
    if (from->IsEmpty()) ThrowError(undo ? kStatusNothingToUndo : kStatusNothingToRedo);
    // Changes made by undoing would otherwise record undoers and, through AddUndo, discard the
    // history being run.
    Suspend(true);
    // While undoing is set, AddTransactionEntry sends entries to the redo transaction; while
    // redoing is set, OperationClosed leaves the redo transaction alone.
    bool& running = undo ? undoing : redoing;
    running = true;
    try {
        from->Undo(1, to);
    } catch (...) {
        running = false;
        Suspend(false);
        KillUndo();
        throw;
    }
    running = false;
    Suspend(false);
    NoteUndoState();
}

void CUndoBehavior::Undo() {
    RunStep(true);
}

void CUndoBehavior::Redo() {
    RunStep(false);
}

int32_t CUndoBehavior::UndoMsg(TMessage*, int16_t which) {
    bool redo;
    if (which == 0) {
        const int32_t state = TopState();
        // An empty toggle answers with a status, whereas an explicit undo or redo with nothing to
        // do answers 0.
        if (state == 0) return kStatusNothingToUndoOrRedo;
        redo = state < 0;
    } else {
        redo = (static_cast<uint16_t>(which) & kUndoWhichRedo) != 0;
    }
    // An explicit request with nothing to take back (Ctrl+Z in an untouched document) does
    // nothing: a posted request's failure would be shown to the user as an error.
    CloseStep(static_cast<int32_t>(kind));
    if ((redo ? redoTransaction : undoTransaction)->IsEmpty()) return 0;
    redo ? Redo() : Undo();
    return 0;
}

int32_t CUndoBehavior::AddUndoMsg(TMessage*, CUndoer* undoer) {
    AddUndo(undoer);
    return 0;
}

bool CUndoBehavior::CanUndo() const {
    // An open step counts by itself, without asking the transaction whose operation has not ended
    // yet.
    return stepOpen || !undoTransaction->IsEmpty();
}

bool CUndoBehavior::CanRedo() const {
    return !redoTransaction->IsEmpty();
}

int32_t CUndoBehavior::TopState() const {
    // Redo is asked first, which makes the toggle alternate: after an undo it answers -1 and the
    // next request redoes, then 1 and it undoes again.
    if (CanRedo()) return -1;
    return CanUndo() ? 1 : 0;
}

bool CUndoBehavior::IsInsideGroup() const {
    CUIThread* thread = CUIThread::Current();
    if (!thread) return false;
    // Held undoers stand for the step they will open or join.
    if (holds > 0 && !held.empty()) return thread->UndoGroupId() == held.back().groupId;
    return groupId != 0 && thread->UndoGroupId() == groupId;
}

bool CUndoBehavior::InsideOpenStepGroup() const {
    CUIThread* thread = CUIThread::Current();
    // The test for 0 matters: a thread outside any group has id 0 too and would otherwise match a
    // closed step.
    return thread && groupId != 0 && thread->UndoGroupId() == groupId;
}

// For undoers A, B, C this gives A and then B, C, without references. They are filled in even
// after the step has closed, so the answer must be checked to know that the step is open for this
// thread.
bool CUndoBehavior::GetUndoers(CUndoer** first, std::vector<CUndoer*>* further) const {
    if (first) *first = undoers.empty() ? nullptr : undoers.front();
    if (further) {
        further->clear();
        if (undoers.size() > 1) further->assign(undoers.begin() + 1, undoers.end());
    }
    return InsideOpenStepGroup();
}

// The caller must release the result. A held undoer comes before the step's, being the newer one.
CUndoer* CUndoBehavior::AcquireMostRecentUndoer() const {
    if (holds > 0 && !held.empty()) {
        held.back().undoer->AddRef();
        return held.back().undoer;
    }
    if (undoers.empty()) return nullptr;
    undoers.back()->AddRef();
    return undoers.back();
}

void CUndoBehavior::RemoveUndo(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(undoers.size())) return;
    // The last undoer takes the whole history with it; otherwise the proxy entry would stand for
    // an empty step.
    if (index == 0 && undoers.size() == 1) {
        KillUndo();
        return;
    }
    CUndoer* removed = undoers[static_cast<size_t>(index)];
    undoers.erase(undoers.begin() + index);
    removed->Release();
}

void CUndoBehavior::TakeBackFrom(size_t first) {
    if (!stepOpen || !InsideOpenStepGroup()) return;
    Suspend(true);
    try {
        // With undoers A, B, C and first 1, C and then B are undone and dropped, and A stays. With
        // first 0, removing A goes through KillUndo, which also ends the loop. A first at or past
        // the end does nothing.
        while (undoers.size() > first) {
            undoers.back()->UndoRedo();
            RemoveUndo(static_cast<int32_t>(undoers.size() - 1));
        }
    } catch (CException* e) {
        e->Release(); // the caller reports the refusal that led here
        KillUndo();
    } catch (...) {
        KillUndo();
    }
    Suspend(false);
}

void CUndoBehavior::DropHeldUndoers() {
    std::vector<THeld> taken;
    // Emptied before the releases, so that a release leading back here finds nothing to release
    // twice.
    taken.swap(held);
    for (const THeld& h : taken)
        h.undoer->Release();
}

void CUndoBehavior::HoldUndoers() {
    ++holds;
}

void CUndoBehavior::ReleaseHeldUndoers(bool changed, bool counted) {
    // A release without a hold is ignored, and an inner one only lowers the count, its arguments
    // unused. The count must be 0 before the undoers are handed in, or AddUndo would put them back
    // into held.
    if (holds <= 0 || --holds > 0) return;
    std::vector<THeld> taken;
    // Moved out first because the AddUndo that opens a step calls KillUndo, which drops whatever
    // is still in held.
    taken.swap(held);
    // Counts the undoers whose held reference is gone. When a hand-in fails it still points at
    // that undoer, so the handler releases it and the rest once each.
    size_t next = 0;
    try {
        for (; next < taken.size(); ++next) {
            if (changed && counted) taken[next].undoer->SetCountsChange();
            if (changed) AddUndo(taken[next].undoer, taken[next].groupId);
            // Gives up the hold's own reference; AddUndo has taken another for the step.
            taken[next].undoer->Release();
        }
    } catch (...) {
        // The change stands but cannot be undone in order.
        for (; next < taken.size(); ++next)
            taken[next].undoer->Release();
        KillUndo();
        throw;
    }
}

// ---- the transactions' callbacks ----

void CUndoBehavior::AddTransactionEntry(ITransactionEntry* entry) {
    (undoing ? redoTransaction : undoTransaction)->Add(entry);
}

void CUndoBehavior::AboutToStartOperation(XUndoTransaction* transaction) {
    // An operation begun by someone else in the undo transaction must not fall inside the open
    // step.
    if (transaction == undoTransaction.get() && stepOpen) CloseStep(static_cast<int32_t>(kind));
}

void CUndoBehavior::OperationClosed(XUndoTransaction* transaction, bool named) {
    // A newly closed operation makes the old redo invalid. During a redo, however, the operation
    // closing here is the redone step itself, and discarding would hit the transaction being run.
    if (transaction == undoTransaction.get() && named && !redoing)
        redoTransaction->Discard(0x7FFFFFFF);
}

void CUndoBehavior::OldUndo() {
    // The first undoer's Done flag speaks for the whole step, which is why OldUndo and OldRedo
    // change it on every undoer.
    if (undoers.empty() || undoers.front()->Done()) ThrowError(kStatusNothingToUndo);
    // Suspension is a count, so this nests inside the one RunStep already holds.
    Suspend(true);
    try {
        for (auto u = undoers.rbegin(); u != undoers.rend(); ++u) {
            (*u)->UndoRedo();
            (*u)->SetDone(true);
        }
    } catch (...) {
        Suspend(false);
        KillUndo();
        throw;
    }
    Suspend(false);
}

void CUndoBehavior::OldRedo() {
    if (undoers.empty() || !undoers.front()->Done()) ThrowError(kStatusNothingToRedo);
    Suspend(true);
    try {
        // First to last, the reverse of OldUndo, so that each change finds the state it was first
        // made in.
        for (CUndoer* u : undoers) {
            u->UndoRedo();
            u->SetDone(false);
        }
    } catch (...) {
        Suspend(false);
        KillUndo();
        throw;
    }
    Suspend(false);
}

void CUndoBehavior::KillOldUndo() {
    std::vector<CUndoer*> dropped;
    // Swapped out first, so that calls made while flattening or releasing see an empty step.
    dropped.swap(undoers);
    for (CUndoer* u : dropped) {
        // The record leaves the document with the history: what it kept hidden for an undo
        // (a deleted component) goes for good, instead of staying hidden in the file.
        if (!(u->Flags() & kObjTakenOut)) {
            try {
                u->FlattenExtra(kFlattenTakenOut, nullptr);
            } catch (CException* e) {
                e->Release(); // a record that goes cannot refuse
            }
        }
        u->Release();
    }
    // stepOpen is not changed here; KillUndo closes the step before it comes to this.
    groupId = 0;
}
