/*
 * Turns reported changes into calculated formulas in small steps that other threads can wait for
 * or cancel. Scheduling calls fill two queues, changed addresses and pending formulas, and wake
 * the loop in Run. Each Step empties the earlier stages first, so addresses become dirty formulas
 * and dirty formulas enter groups before anything is calculated. When a step finds nothing to do,
 * Idle reports the end and sleeps on the wake signal. The calculating flag spans the time from the
 * first request to Idle or Ended, which keeps start and finish notices paired. Lists in the
 * pending queue are zombie-held and must be tested for life before use.
 */
#include "calc/recalc/recalc_thread.h"

#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/interpreter/interpreter.h"
#include "calc/recalc/recalc_group.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/document.h"

#include <algorithm>
#include <cstdlib>

TClass CRecalcThread::sClass(kCRecalcThreadClassTag, kCThreadClassTag, 0,
                             &CRecalcThread::RegisterClass);

namespace {

// The document an object lies in (the object itself when it is one).
CObject* DocumentOf(CObject* object) {
    if (!object) return nullptr;
    if (object->IsA(kCDocumentClassTag)) return object;
    return object->Document();
}

// Gives back one reference at the end of a scope.
struct TReleaseAtEnd {
    // May be null, in which case the end of the scope does nothing.
    CObject* object;
    ~TReleaseAtEnd() {
        if (object) object->Release();
    }
};

} // namespace

CRecalcThread::CRecalcThread(CLoom* loom, CFormulaService* service_)
    : CThread(loom, kRecalcThreadPriority, 0), service(service_), wake(new CSignal) {
    if (service) service->RegisterRecalcThread(this);
}

CRecalcThread::~CRecalcThread() {
    if (service) service->UnregisterRecalcThread(this);
    while (!pending.empty())
        FreePending(pending.size() - 1);
    // Groups are deleted without Destroy(), which would schedule their waiting formulas again with
    // a thread that is going away.
    while (groups) {
        TRecalcGroup* g = groups;
        groups = g->next;
        delete g;
    }
    current = nullptr;
    if (stepDone) {
        // Lets go anyone still in WaitForStep; the waiter has its own reference, so the signal
        // outlives this release.
        stepDone->SetPending(false);
        stepDone->Release();
    }
    wake->Release();
    if (busyDocument) busyDocument->Release();
}

// ---- what the service asks ----

void CRecalcThread::ScheduleFormula(CFormulaList* list, int32_t index) {
    if (!list) return;
    // The group that calculated last is asked first, and the loop below skips it so that it is not
    // asked twice.
    bool queued = current && current->MarkDirty(list, index);
    for (TRecalcGroup* g = groups; g && !queued; g = g->next)
        if (g != current && g->MarkDirty(list, index)) queued = true;
    if (!queued && !list->RecalcLocked()) {
        // An entry counts only while its list is alive. The zombie hold taken below is what allows
        // that test later, and FreePending gives it back.
        auto entry = std::find_if(pending.begin(), pending.end(), [&](const TPending& p) {
            return p.list == list && ListAlive(p);
        });
        if (entry == pending.end()) {
            TPending made;
            if (Sorvex::IItemRecord* record = list->ClusterItem()) {
                record->AddRef();
                made.item = RClusterItem(RItem(record));
            }
            made.list = list;
            list->ZombieHold();
            pending.push_back(std::move(made));
            entry = pending.end() - 1;
        }
        // Indexes stay sorted and unique: adding 5 to {3, 7} gives {3, 5, 7}, and adding 7 again
        // changes nothing.
        auto at = std::lower_bound(entry->indexes.begin(), entry->indexes.end(), index);
        if (at == entry->indexes.end() || *at != index) entry->indexes.insert(at, index);
    }
    // Reached even when a locked list kept the formula out of the queue, so a calculation is
    // started and reported in that case too.
    BeginCalculation();
}

void CRecalcThread::ScheduleDependees(const TAddress& address) {
    dependees.push_back(address);
    BeginCalculation();
}

void CRecalcThread::SendToObservers(uint32_t tag) {
    if (!HasObservers()) return;
    TMessage message(tag, this);
    NotifyObservers(&message, false);
}

void CRecalcThread::BeginCalculation() {
    // Only the first request of a calculation reports a start; later ones just wake the thread.
    // The thread's own signal is set pending before observers hear of it, so an observer that
    // waits on the thread really waits.
    if (!calculating) {
        calculating = true;
        CSignal::SetPending(true);
        CFunctionGroup::StartCalculation();
        SendToObservers(kMsgCalculationStarted);
    }
    Wake();
}

void CRecalcThread::Wake() {
    wake->SetPending(false);
}

void CRecalcThread::SetRegroup() {
    regroup = true;
    CSignal::SetPending(true);
}

int32_t CRecalcThread::DirtyFormulas(const RClusterItem& listItem, int32_t** indexes) {
    *indexes = nullptr;
    // Queued addresses are first turned into dirty formulas, otherwise their dependents would be
    // missing from the answer. During a big change this is put off and the answer covers only what
    // is already marked.
    if (!(service && service->InBigChange())) ProcessDependeeQueue();
    RClusterItem item = listItem;
    CObject* head = *item;
    if (!head || !head->IsA(kCFormulaListClassTag)) return 0;
    auto* list = static_cast<CFormulaList*>(head);
    std::vector<int32_t> out;
    for (TRecalcGroup* g = groups; g; g = g->next)
        if (g->HoldsList(list)) {
            out = g->QueuedOf(list);
            break;
        }
    for (const TPending& p : pending)
        if (p.list == list && ListAlive(p))
            out.insert(out.end(), p.indexes.begin(), p.indexes.end());
    // A formula can wait in a group and in the pending queue at once, so the two are merged: {2,
    // 5} and {5, 9} give {2, 5, 9} and a count of 3.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (out.empty()) return 0;
    auto* block = static_cast<int32_t*>(std::malloc(out.size() * sizeof(int32_t)));
    if (!block) ThrowError(kStatusOutOfMemory);
    std::copy(out.begin(), out.end(), block);
    *indexes = block;
    return static_cast<int32_t>(out.size());
}

void CRecalcThread::DropQueue() {
    for (TRecalcGroup* g = groups; g; g = g->next)
        g->ToDo()->Clear();
    dependees.clear();
    // Runs from the back because FreePending erases the entry, which would shift the positions
    // still to be visited.
    for (size_t i = pending.size(); i-- > 0;)
        FreePending(i);
}

void CRecalcThread::DocumentClosed(CObject* anyObjectOfTheDocument) {
    CObject* document = DocumentOf(anyObjectOfTheDocument);
    if (!document) return;
    // The earlier state is remembered so that a big change already under way is not ended here.
    const bool was = service && service->DoingBigChange(true);
    // Groups must go before the pending queue is cleaned: destroying one schedules its waiting
    // formulas again, and the pass below then removes those of the closing document. A group that
    // spans several documents goes as a whole, and its formulas from the others stay pending.
    for (TRecalcGroup* g = groups; g;) {
        TRecalcGroup* next = g->next;
        if (g->HasMemberOf(document)) DestroyGroup(g);
        g = next;
    }
    dependees.erase(
        std::remove_if(dependees.begin(), dependees.end(),
                       [&](const TAddress& a) { return DocumentOf(a.Object()) == document; }),
        dependees.end());
    for (size_t i = pending.size(); i-- > 0;)
        if (!ListAlive(pending[i]) || DocumentOf(pending[i].list) == document) FreePending(i);
    if (service && !was) service->DoingBigChange(false);
}

void CRecalcThread::WaitForStep(bool allowFinish) {
    if (!working) return;
    CLoom* loom = Loom();
    CThread* caller = loom ? loom->ThisThread() : nullptr;
    // A caller outside the loom's threads cannot wait, and this thread waiting for its own step
    // would never come back.
    if (!caller || caller == this) return;
    if (!stepDone) stepDone = new CSignal;
    CSignal* done = stepDone;
    // ReleaseStepDone drops the thread's reference as soon as the step ends, so the waiter needs
    // its own to read the signal afterwards.
    done->AddRef();
    TReleaseAtEnd release{done};
    if (!allowFinish) ThrowException(&gCancelException);
    while (done->Pending())
        caller->Wait(done, kWaitUninterruptible);
}

bool CRecalcThread::HasWork() const {
    if (!dependees.empty() || !pending.empty()) return true;
    for (TRecalcGroup* g = groups; g; g = g->next)
        if (g->HasWork()) return true;
    return false;
}

// Pending formulas and group work are not looked at, because scheduling them sets calculating,
// which stays set until the end is reported.
bool CRecalcThread::Pending() const {
    if (LifeState() == kThreadEnded) return false;
    if (ExceptionPending()) return true;
    return !dependees.empty() || regroup || calculating;
}

int32_t CRecalcThread::GroupCount() const {
    int32_t n = 0;
    for (TRecalcGroup* g = groups; g; g = g->next)
        ++n;
    return n;
}

// ---- the thread's work ----

int32_t CRecalcThread::Run() {
    SetBackTaskFlags(kBackTaskRecalculation);
    for (;;) {
        try {
            if (CLoom* loom = Loom()) loom->YieldIfTimeSliceOver();
            // The service is read again each round, since ForgetService can clear it meanwhile;
            // without a service the thread ends.
            while (service && service->SuspendRecalc(this)) {
            }
            if (!service) return 0;
            if (!Step()) Idle();
        } catch (CException* e) {
            // Only the kill exception leaves the loop. Others, including the cancellation from
            // WaitForStep, end just the current step.
            if (e->IsA(kCKillThreadExceptionClassTag)) throw;
            if (e->IsA(kCErrorExceptionClassTag) &&
                static_cast<CErrorException*>(e)->ErrorCode() == kStatusCalcDocumentBusy) {
                // The document is waited for at the start of the next step.
                if (CObject* document = DocumentOf(e->Context())) {
                    // The new reference is taken before the old one is dropped, as both may be the
                    // same document, and before the exception that names it is released.
                    document->AddRef();
                    if (busyDocument) busyDocument->Release();
                    busyDocument = document;
                }
            }
            e->Release();
        }
    }
}

void CRecalcThread::Ended() {
    // A thread that ends in the middle of a calculation (at shutdown, or without its service)
    // still reports its end, so that no one waits for it for ever.
    if (calculating) {
        calculating = false;
        CFunctionGroup::CalculationFinished();
        SendToObservers(kMsgCalculationFinished);
        CSignal::Alert();
    }
    if (service) service->UnregisterRecalcThread(this);
}

bool CRecalcThread::Step() {
    CObject* busy = busyDocument;
    busyDocument = nullptr;
    // Declared before the semaphore holder, so the semaphore is given back while the document is
    // still referenced.
    TReleaseAtEnd drop{busy};
    TOwnerSemaphoreHolder busyHold;
    // The document is acquired while working is still false, so WaitForStep does not wait for it.
    if (busy) busyHold.SetOwner(busy, 0);
    working = true;
    bool did = true;
    try {
        if (!dependees.empty())
            ProcessDependeeQueue();
        else if (!pending.empty())
            ProcessPendingFormulas();
        else if (regroup) {
            regroup = false;
            // After a group was dropped the flag is set again, so regrouping is over only when a
            // search finds no invalid group.
            if (DropInvalidGroups()) regroup = true;
        } else
            did = CalculateNext();
    } catch (...) {
        working = false;
        ReleaseStepDone();
        throw;
    }
    working = false;
    ReleaseStepDone();
    return did;
}

void CRecalcThread::ReleaseStepDone() {
    if (!stepDone) return;
    CSignal* done = stepDone;
    // Cleared before the waiters are let go, so a later wait makes a new signal for its own step.
    stepDone = nullptr;
    done->SetPending(false);
    done->Release();
}

void CRecalcThread::ProcessDependeeQueue() {
    CCalculator* calculator = CFormulaService::CalcService();
    // A slice bounded by twice the queue's length, so that a chain that keeps adding
    // addresses cannot hold the thread in one step.
    for (size_t n = 2 * dependees.size(); n > 0 && !dependees.empty(); --n) {
        // Copied and removed before the call, which may push further addresses and move the
        // vector's storage. The newest address goes first; a queue of 3 allows at most 6 rounds.
        TAddress address = dependees.back();
        dependees.pop_back();
        if (calculator) calculator->RecalcAllDependees(&address, true);
    }
}

void CRecalcThread::ProcessPendingFormulas() {
    CFormulaList* list = nullptr;
    int32_t index = 0;
    while (TakePending(&list, &index)) {
        bool built = false;
        for (;;) {
            // Tested in every round, because destroying or building a group may end the list's
            // life; the hold only permits the test.
            if (!CObject::TestZombie(list)) break;
            bool queued = current && current->MarkDirty(list, index);
            for (TRecalcGroup* g = groups; g && !queued; g = g->next)
                if (g != current && g->MarkDirty(list, index)) queued = true;
            if (queued) break;
            // A group that holds the list but not the formula is out of date.
            TRecalcGroup* outdated = nullptr;
            for (TRecalcGroup* g = groups; g && !outdated; g = g->next)
                if (g->HoldsList(list)) outdated = g;
            if (outdated) {
                DestroyGroup(outdated);
                continue;
            }
            // One build per formula keeps this loop finite: if the new group does not take the
            // formula either, it is destroyed as outdated and the next round ends here.
            if (built || !list->ElementValid(index)) break;
            auto* group = new TRecalcGroup(this);
            group->next = groups;
            // Linked before Build, so that the thread still owns the group if building throws.
            groups = group;
            group->Build(list);
            built = true;
        }
        CObject::ZombieFree(list);
    }
}

bool CRecalcThread::DropInvalidGroups() {
    bool found = false;
    for (TRecalcGroup* g = groups; g;) {
        TRecalcGroup* next = g->next;
        if (g->Invalid()) {
            DestroyGroup(g);
            found = true;
        }
        g = next;
    }
    return found;
}

bool CRecalcThread::CalculateNext() {
    if (current && current->CalculateNext()) return true;
    for (TRecalcGroup* g = groups; g; g = g->next)
        if (g != current && g->CalculateNext()) {
            // Remembered so that the next step continues in the same group until it runs dry.
            current = g;
            return true;
        }
    // No group has work: a pending formula is calculated directly, without iteration.
    CFormulaList* list = nullptr;
    int32_t index = 0;
    // Step comes here only with an empty pending queue, so an entry found now was added since that
    // check.
    if (TakePending(&list, &index)) {
        try {
            list->CalculateFormula(index, nullptr);
        } catch (...) {
            CObject::ZombieFree(list);
            throw;
        }
        ++calculated;
        CObject::ZombieFree(list);
        return true;
    }
    return false;
}

void CRecalcThread::Idle() {
    calculating = false;
    CFunctionGroup::CalculationFinished();
    SendToObservers(kMsgCalculationFinished);
    CSignal::Alert();
    // The notices may have brought new work.
    if (HasWork() || calculating) return;
    wake->SetPending(true);
    Wait(wake, kWaitInterruptible);
}

void CRecalcThread::DestroyGroup(TRecalcGroup* group) {
    TRecalcGroup** link = &groups;
    while (*link && *link != group)
        link = &(*link)->next;
    // Unlinked and no longer current before Destroy, which schedules the waiting formulas again; a
    // group still in the list could be offered its own formulas back.
    if (*link) *link = group->next;
    if (current == group) current = nullptr;
    group->next = nullptr;
    group->Destroy();
    delete group;
}

bool CRecalcThread::TakePending(CFormulaList** list, int32_t* index) {
    while (!pending.empty()) {
        TPending& first = pending.front();
        if (!ListAlive(first) || first.indexes.empty()) {
            FreePending(0);
            continue;
        }
        *list = first.list;
        *index = first.indexes.back();
        // Taken from the back, so {3, 5, 7} hands out 7 first and the rest need not move.
        first.indexes.pop_back();
        // The caller's hold: dropping the entry lets the entry's hold go.
        (*list)->ZombieHold();
        if (first.indexes.empty()) FreePending(0);
        return true;
    }
    return false;
}

void CRecalcThread::FreePending(size_t at) {
    // Read before the erase destroys the entry; the hold is given back last.
    CFormulaList* list = pending[at].list;
    pending.erase(pending.begin() + static_cast<ptrdiff_t>(at));
    CObject::ZombieFree(list);
}

bool CRecalcThread::ListAlive(const TPending& entry) {
    return CObject::TestZombie(entry.list) != nullptr;
}
