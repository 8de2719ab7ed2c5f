#include "runtime/undo/undo_behavior.h"

#include "runtime/ui_thread.h"
#include "runtime/undo/undoer.h"

TClass CUndoBehavior::sClass(kCUndoBehaviorClassTag, kCBehaviorClassTag, 0,
                             &CUndoBehavior::RegisterClass);

CUndoBehavior::~CUndoBehavior() {
    for (CUndoer* u : undoers)
        u->Release();
}

void CUndoBehavior::KillUndo() {
    std::vector<CUndoer*> dropped;
    dropped.swap(undoers);
    for (CUndoer* u : dropped)
        u->Release();
    Changed(kNoticeUndoStateChanged, false);
}

void CUndoBehavior::AddUndo(CUndoer* undoer) {
    if (!undoer || !Recording()) return;
    if (!CUIThread::Current()) {
        KillUndo(); // changes made where no undo group is open cannot be undone in order
        return;
    }
    undoer->AddRef();
    undoers.push_back(undoer);
    if (undoers.size() == 1) Changed(kNoticeUndoStateChanged, false);
}

void CUndoBehavior::KillUndoIfInCluster(CObject* object) {
    CObject* head = object ? object->ClusterHead() : nullptr;
    if (!head) return;
    const auto refersToCluster = [head](CUndoer* u) {
        if (!u->IsA(kCPropertyUndoerClassTag)) return false;
        CObject* changed = static_cast<CPropertyUndoer*>(u)->Property().Object();
        return changed && changed->ClusterHead() == head;
    };
    std::vector<CUndoer*> kept;
    for (CUndoer* u : undoers) {
        if (refersToCluster(u))
            u->Release();
        else
            kept.push_back(u);
    }
    undoers.swap(kept);
}
