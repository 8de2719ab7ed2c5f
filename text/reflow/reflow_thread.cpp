#include "text/reflow/reflow_thread.h"

#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/signal.h"
#include "storage/documents/document.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <utility>

TClass CReflowThread::sClass(kCReflowThreadClassTag, kCThreadClassTag, 0,
                             &CReflowThread::RegisterClass);

namespace {

CReflowThread* gReflowThread = nullptr;
// Program-wide: pending while a pause is requested; made with the first reflow thread.
CSignal* gReflowPauseSignal = nullptr;
int8_t gReflowPauseCount = 0;
// The background-task kind of the reflow thread.
constexpr uint8_t kReflowBackTask = 0x10;

} // namespace

CReflowThread::CReflowThread() : CThread(nullptr, kReflowForegroundPriority, 0) {
    queued = new CSignal();
    busy = new CSignal();
    busy->Alert();
    if (!gReflowPauseSignal) {
        gReflowPauseSignal = new CSignal();
        gReflowPauseSignal->SetPending(gReflowPauseCount > 0);
    }
    AbleCancel(false);
    SetBackTaskFlags(kReflowBackTask);
    NoteQueue();
}

CReflowThread::~CReflowThread() {
    if (gReflowThread == this) gReflowThread = nullptr;
    for (TEntry& entry : queue)
        Drop(entry);
    Drop(current);
    busy->Alert();
    busy->Release();
    queued->Release();
    // The pause signal goes with the last reflow thread; a pause still held stays counted.
    if (!gReflowThread && gReflowPauseSignal) {
        gReflowPauseSignal->Release();
        gReflowPauseSignal = nullptr;
    }
}

CReflowThread* CReflowThread::Get(bool create) {
    if (!gReflowThread && create) {
        gReflowThread = new CReflowThread();
        // In a program with a loom the thread runs there at once.
        if (gLoom) gLoom->AddThread(gReflowThread);
    }
    return gReflowThread;
}

void CReflowThread::NoteQueue() {
    queued->SetPending(queue.empty());
}

void CReflowThread::Pause() {
    PauseReflowThread();
}

void CReflowThread::Resume() {
    ResumeReflowThread();
}

bool CReflowThread::Paused() const {
    return gReflowPauseCount > 0;
}

void PauseReflowThread() {
    CReflowThread* thread = CReflowThread::Get(false);
    if (thread && thread->IsCurrentThread()) return;
    if (gReflowPauseCount < INT8_MAX) ++gReflowPauseCount;
    if (gReflowPauseCount != 1) return;
    if (gReflowPauseSignal) gReflowPauseSignal->SetPending(true);
    // Until the reflow thread is idle or has reached a pause point.
    if (thread && thread->OnLoom() && thread->LifeState() != kThreadEnded && gLoom &&
        gLoom->ThisThread())
        gLoom->ThisThread()->Wait(thread->BusySignal(), kWaitUninterruptible);
}

void ResumeReflowThread() {
    CReflowThread* thread = CReflowThread::Get(false);
    if (thread && thread->IsCurrentThread()) return;
    if (--gReflowPauseCount > 0) return;
    gReflowPauseCount = 0;
    if (gReflowPauseSignal) gReflowPauseSignal->Alert();
}

void CReflowThread::WaitWhilePaused() {
    while (gReflowPauseSignal && gReflowPauseSignal->Pending())
        Wait(gReflowPauseSignal, kWaitInterruptible);
}

bool CReflowThread::PausePoint(bool noYield, bool releaseSemaphore) {
    CReflowThread* self = gReflowThread;
    if (!self || !self->OnLoom() || !self->IsCurrentThread()) return false;
    if (gReflowPauseCount <= 0) {
        if (noYield || !YieldIfTimeSliceOver()) return false;
        if (gReflowPauseCount <= 0) return true;
    }
    // A pause is requested: the semaphore goes for the time of it, the busy signal tells the
    // pausing thread that the lines are still.
    CSemaphore* released = nullptr;
    if (releaseSemaphore && self->holder.Semaphore()) {
        released = self->holder.Semaphore();
        released->AddRef();
        self->holder.Let();
    }
    self->busy->Alert();
    CException* interrupted = nullptr;
    try {
        self->WaitWhilePaused();
    } catch (CException* e) {
        interrupted = e;
    }
    if (released) {
        self->holder.SetSemaphore(released, 0);
        released->Release();
    }
    if (interrupted) ThrowThreadException(interrupted);
    self->busy->SetPending(true);
    return true;
}

bool CReflowThread::Pending() const {
    if (!HasHandle() || LifeState() == kThreadEnded) return false;
    return HasPendingException() || current.reflow || !queue.empty();
}

int32_t CReflowThread::Run() {
    try {
        for (;;) {
            busy->Alert();
            // Those who wait for all reflow work to be done go on.
            if (queue.empty()) Alert();
            WaitWhilePaused();
            if (queue.empty()) {
                Wait(queued, kWaitInterruptible);
                continue;
            }
            if (!BeginNext()) continue;
            WaitWhilePaused();
            busy->SetPending(true);
            FinishCurrent();
        }
    } catch (CException*) {
        Drop(current);
        holder.Let();
        busy->Alert();
        // The next Post makes a new thread; the loom keeps this one until it has ended.
        if (gReflowThread == this) {
            gReflowThread = nullptr;
            Release();
        }
        throw;
    }
}

void CReflowThread::Drop(TEntry& entry) {
    if (!entry.reflow) return;
    entry.reflow->Dequeued();
    if (entry.reflow->QueuedCount() == 0) entry.reflow->SetFlags(0, kReflowQueued);
    entry.reflow->Leave();
    entry.reflow = nullptr;
}

bool CReflowThread::IsForeground(CTextReflow* reflow) const {
    if (!reflow || !foregroundText || reflow->Text() != foregroundText) return false;
    return static_cast<int16_t>(reflow->ChainHead()->ContainerSlot()) == foregroundSlot;
}

bool CReflowThread::Precedes(const TEntry& q, CTextReflow* reflow, int32_t kind, bool foreground,
                             bool* stop) const {
    *stop = false;
    if (q.reflow == reflow) {
        // Within one reflow lower kinds go first.
        *stop = q.kind >= kind;
        return !*stop;
    }
    CTextReflow* head = reflow->ChainHead();
    CTextReflow* other = q.reflow->ChainHead();
    if (q.reflow->Text() == reflow->Text() && static_cast<int16_t>(other->ContainerSlot()) ==
                                                  static_cast<int16_t>(head->ContainerSlot())) {
        // Along one pipeline earlier containers first; in one container the higher reflow.
        const int16_t mine = reflow->ChainOrder();
        const int16_t theirs = q.reflow->ChainOrder();
        if (theirs < mine) return true;
        if (other->PipeIndex() == head->PipeIndex() &&
            q.reflow->ChainDepth() < reflow->ChainDepth())
            return true;
        *stop = true;
        return false;
    }
    if (IsForeground(q.reflow)) return true;
    // Work for the foreground text goes before every other text's work.
    *stop = foreground;
    return !foreground;
}

void CReflowThread::RemoveDead() {
    for (auto it = queue.begin(); it != queue.end();) {
        if (it->reflow && !(it->reflow->Flags() & (kReflowEmpty | kReflowDiscarded))) {
            ++it;
            continue;
        }
        Drop(*it);
        it = queue.erase(it);
    }
    NoteQueue();
}

void CReflowThread::Enqueue(CTextReflow* reflow, int32_t kind, TReflowCallback callback) {
    if (!reflow) return;
    for (const TEntry& entry : queue)
        if (entry.reflow == reflow && entry.kind == kind) return;
    if (current.reflow == reflow && kind != 0 && current.kind == kind &&
        current.callback == callback)
        return;
    RemoveDead();
    reflow->Enter();
    if (reflow->QueuedCount() == 0) reflow->SetFlags(kReflowQueued, kReflowQueued);
    reflow->Queued();
    const bool foreground = IsForeground(reflow);
    // Behind the last entry that precedes the new one.
    auto at = queue.begin();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        bool stop = false;
        if (Precedes(*it, reflow, kind, foreground, &stop)) at = std::next(it);
        if (stop) break;
    }
    queue.insert(at, TEntry{reflow, kind, callback});
    NoteQueue();
    if (foreground) SetPriority(kReflowForegroundPriority);
}

TReflowCallback CReflowThread::FindCallback(const CTextReflow* reflow, int32_t kind) const {
    for (const TEntry& e : queue)
        if (e.reflow && e.reflow == reflow && e.kind == kind) return e.callback;
    return nullptr;
}

void CReflowThread::SetForeground(int32_t containerSlot, const CObject* text) {
    foregroundSlot = static_cast<int16_t>(containerSlot);
    foregroundText = text;
}

bool CReflowThread::RemoveEntry(const CTextReflow* reflow, int32_t kind) {
    for (TEntry& entry : queue)
        if (entry.reflow && entry.reflow == reflow && entry.kind == kind) {
            Drop(entry);
            return true;
        }
    return false;
}

bool CReflowThread::HasEntry(const CTextReflow* reflow, int32_t kind) const {
    return std::any_of(queue.begin(), queue.end(), [&](const TEntry& e) {
        return e.reflow && e.reflow == reflow && e.kind == kind;
    });
}

int32_t CReflowThread::EntryKind(int32_t index) const {
    for (const TEntry& e : queue)
        if (e.reflow && index-- == 0) return e.kind;
    return -1;
}

CTextReflow* CReflowThread::EntryReflow(int32_t index) const {
    for (const TEntry& e : queue)
        if (e.reflow && index-- == 0) return e.reflow;
    return nullptr;
}

void CReflowThread::RemoveEntries(const CObject* text, const CTextReflow* reflow) {
    for (TEntry& entry : queue) {
        if (!entry.reflow) continue;
        if (reflow ? entry.reflow == reflow : entry.reflow->Text() == text) Drop(entry);
    }
}

void CReflowThread::Restart(const CObject* text, const CTextReflow* reflow) {
    CReflowThread* old = gReflowThread;
    if (!old) return;
    old->RemoveEntries(text, reflow);
    CTextReflow* working = old->current.reflow;
    if (!working || working->Text() != text || (reflow && working != reflow)) return;
    // The running pass must not go on: a new thread takes the living work over and the old
    // one ends with its current entry.
    auto* replacement = new CReflowThread();
    // The user's text stays the one whose work goes first.
    replacement->SetForeground(old->foregroundSlot, old->foregroundText);
    for (TEntry& entry : old->queue)
        if (entry.reflow) replacement->queue.push_back(std::exchange(entry, TEntry{}));
    old->queue.clear();
    old->NoteQueue();
    replacement->NoteQueue();
    Drop(old->current);
    gReflowThread = replacement;
    // The replacement runs where the old thread ran, or nothing would work the rest off.
    if (CLoom* loom = old->Loom()) loom->AddThread(replacement);
    old->Kill();
    old->Release();
}

bool CReflowThread::BeginNext() {
    while (!queue.empty()) {
        TEntry entry = queue.front();
        queue.pop_front();
        NoteQueue();
        if (!entry.reflow) {
            if (queue.empty() && Priority() != kLoomExclusivePriority)
                SetPriority(kReflowBackgroundPriority);
            continue;
        }
        current = entry;
        if (!IsForeground(entry.reflow) && Priority() != kLoomExclusivePriority)
            SetPriority(kReflowBackgroundPriority);
        return true;
    }
    return false;
}

void CReflowThread::FinishCurrent() {
    if (!current.reflow) return;
    CTextReflow* reflow = current.reflow;
    // A reflow without its text, or taken out of the text, is only let go.
    if (reflow->Text() && !(reflow->Flags() & kReflowDiscarded)) {
        switch (current.kind) {
        case kReflowWorkPending: {
            TPendingLines range;
            if (!reflow->TakePending(&range)) range = {kFirstLinePosition, kFirstLinePosition};
            // The pass runs under the document's semaphore; an exception lets it go on its
            // way out.
            struct TLet {
                TSemaphoreHolder& h;
                ~TLet() { h.Let(); }
            } let{holder};
            CDocument* document = reflow->Text() ? reflow->Text()->Document() : nullptr;
            if (document && !document->Semaphore() && OnLoom()) document->CreateSemaphore();
            if (document && document->Semaphore()) {
                busy->Alert();
                holder.SetSemaphore(document->Semaphore(), 0);
                PausePoint(true, false);
                busy->SetPending(true);
            }
            const int32_t result = reflow->RunPass(&range, kPassBackground);
            // A pass that stopped at a pause point goes back to the queue with the rest.
            if ((result & kPassMoreToDo) && range.start && !(reflow->Flags() & kReflowDiscarded))
                reflow->ScheduleLines(range.start, std::max(range.end, range.start), false);
            break;
        }
        case kReflowWorkLastParagraph:
            reflow->ReflowLastParagraph();
            break;
        case kReflowWorkRestart:
            reflow->RestartReflow();
            break;
        case kReflowWorkFootnotes:
            reflow->LayoutFootnotes();
            break;
        case kReflowWorkComposer:
            if (current.callback) current.callback(reflow);
            break;
        case kReflowWorkRefreshViews:
            // Only when no later layout of the container will refresh them anyway.
            if (!HasEntry(reflow, kReflowWorkLastParagraph) &&
                !HasEntry(reflow, kReflowWorkRestart))
                reflow->InvalidateViews(nullptr);
            break;
        default:
            break;
        }
    }
    Drop(current);
}

void CReflowThread::RunAll() {
    while (!Paused() && BeginNext()) {
        try {
            FinishCurrent();
        } catch (...) {
            Drop(current);
            throw;
        }
    }
}

int32_t CReflowThread::QueuedEntries() const {
    return static_cast<int32_t>(
        std::count_if(queue.begin(), queue.end(), [](const TEntry& e) { return e.reflow; }));
}

bool CReflowThread::HasWorkFor(const CObject* text) const {
    if (current.reflow && current.reflow->Text() == text) return true;
    return std::any_of(queue.begin(), queue.end(),
                       [&](const TEntry& e) { return e.reflow && e.reflow->Text() == text; });
}
