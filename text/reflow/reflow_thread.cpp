#include "text/reflow/reflow_thread.h"

#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <utility>

TClass CReflowThread::sClass(kCReflowThreadClassTag, kCThreadClassTag, 0,
                             &CReflowThread::RegisterClass);

namespace {

CReflowThread* gReflowThread = nullptr;

} // namespace

CReflowThread::CReflowThread() : CThread(nullptr, -10, 0) {}

CReflowThread::~CReflowThread() {
    if (gReflowThread == this) gReflowThread = nullptr;
    for (TEntry& entry : queue)
        Drop(entry);
    Drop(current);
}

CReflowThread* CReflowThread::Get(bool create) {
    if (!gReflowThread && create) gReflowThread = new CReflowThread();
    return gReflowThread;
}

void CReflowThread::Drop(TEntry& entry) {
    if (!entry.reflow) return;
    entry.reflow->Dequeued();
    if (entry.reflow->QueuedCount() == 0) entry.reflow->SetFlags(0, kReflowQueued);
    entry.reflow->Leave();
    entry.reflow = nullptr;
}

void CReflowThread::Enqueue(CTextReflow* reflow, int32_t kind) {
    if (!reflow) return;
    for (const TEntry& entry : queue)
        if (entry.reflow == reflow && entry.kind == kind) return;
    if (current.reflow == reflow && kind != 0 && current.kind == kind) return;
    reflow->Enter();
    if (reflow->QueuedCount() == 0) reflow->SetFlags(kReflowQueued, kReflowQueued);
    reflow->Queued();
    // Within one reflow lower kinds go first.
    auto at = std::find_if(queue.begin(), queue.end(), [&](const TEntry& q) {
        return q.reflow == reflow && q.kind >= kind;
    });
    queue.insert(at, TEntry{reflow, kind});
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
    for (TEntry& entry : old->queue)
        if (entry.reflow) replacement->queue.push_back(std::exchange(entry, TEntry{}));
    old->queue.clear();
    Drop(old->current);
    gReflowThread = replacement;
    old->Kill();
    old->Release();
}

bool CReflowThread::BeginNext() {
    while (!queue.empty()) {
        TEntry entry = queue.front();
        queue.pop_front();
        if (!entry.reflow) continue;
        current = entry;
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
            reflow->RunPass(&range, kPassBackground);
            break;
        }
        case kReflowWorkLastParagraph:
            reflow->ReflowLastParagraph();
            break;
        case kReflowWorkRestart:
            reflow->RestartReflow();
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
    return static_cast<int32_t>(std::count_if(queue.begin(), queue.end(),
                                              [](const TEntry& e) { return e.reflow; }));
}

bool CReflowThread::HasWorkFor(const CObject* text) const {
    if (current.reflow && current.reflow->Text() == text) return true;
    return std::any_of(queue.begin(), queue.end(),
                       [&](const TEntry& e) { return e.reflow && e.reflow->Text() == text; });
}
