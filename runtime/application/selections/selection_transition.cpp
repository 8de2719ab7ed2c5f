#include "runtime/application/selections/selection_transition.h"

#include "core/kernel/exception.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"

#include <exception>

TSelectionTransition gSelectionTransition;

namespace {

// Runs `step`; a failure of it is let go.
template <class F>
void Discarding(F step) {
    try {
        step();
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
}

} // namespace

TSelectionTransition::~TSelectionTransition() {
    // Only the spare nodes are left between changes.
    while (spareSelections) {
        TSelNode* n = spareSelections;
        spareSelections = n->next;
        delete n;
    }
    while (spareTargets) {
        TTargetNode* n = spareTargets;
        spareTargets = n->next;
        delete n;
    }
    while (spareRequests) {
        TRequest* n = spareRequests;
        spareRequests = n->next;
        delete n;
    }
}

template <class Node>
Node* TSelectionTransition::TakeNode(Node*& spare) {
    if (Node* n = spare) {
        spare = n->next;
        return n;
    }
    ++nodesMade;
    return new Node{};
}

template <class Node>
static void GiveNode(Node*& spare, Node* node) {
    node->next = spare;
    spare = node;
}

TSelectionTransition::TTargetNode*
TSelectionTransition::FindTarget(const CContextTarget* target) const {
    for (TTargetNode* n = targets; n; n = n->next)
        if (n->target == target) return n;
    return nullptr;
}

TSelectionTransition::TTargetNode* TSelectionTransition::AddTarget(CContextTarget* target,
                                                                   bool emptying) {
    if (TTargetNode* n = FindTarget(target)) {
        n->emptying = n->emptying || emptying;
        return n;
    }
    TTargetNode* n = TakeNode(spareTargets);
    target->AddRef();
    *n = {target, emptying, targets};
    targets = n;
    return n;
}

void TSelectionTransition::AddSelection(CSelection* selection) {
    if (!selection) return;
    for (TSelNode* n = selections; n; n = n->next)
        if (n->selection == selection) return;
    TSelNode* n = TakeNode(spareSelections);
    selection->AddRef();
    *n = {selection, selections};
    selections = n;
}

int32_t TSelectionTransition::QueuedCount() const {
    int32_t count = 0;
    for (TRequest* r = queueHead; r; r = r->next)
        ++count;
    return count;
}

bool TSelectionTransition::SameAsCurrent(int32_t kind, CContextTarget* target,
                                         CSelection* selection, CObject* owner,
                                         uint16_t flags) const {
    if (kind != current.kind || target != current.target) return false;
    switch (kind) {
    case kSelRequestSet:
    case kSelRequestPop:
        return selection == current.selection && flags == current.flags;
    case kSelRequestPopTemp:
        return flags == current.flags;
    case kSelRequestRemove:
        return owner == current.owner;
    default:
        return true;
    }
}

void TSelectionTransition::Queue(int32_t kind, TTargetNode* entry, CSelection* selection,
                                 CObject* owner, uint16_t flags) {
    TRequest* r = TakeNode(spareRequests);
    try {
        AddSelection(selection);
    } catch (...) {
        GiveNode(spareRequests, r);
        throw;
    }
    if (owner) owner->AddRef();
    *r = {kind, entry, selection, owner, flags, nullptr};
    if (queueTail)
        queueTail->next = r;
    else
        queueHead = r;
    queueTail = r;
}

void TSelectionTransition::RunSlot(int32_t kind, CContextTarget* target, CSelection* selection,
                                   CObject* owner, uint16_t flags) {
    switch (kind) {
    case kSelRequestSet:
        target->DoSetSelection(selection, flags);
        break;
    case kSelRequestPop:
        target->DoPopSelection(selection, flags);
        break;
    case kSelRequestPopTemp:
        target->DoPopTempSels(flags);
        break;
    case kSelRequestRemove:
        target->DoRemoveSelection(owner, flags);
        break;
    case kSelRequestMakeEmpty:
        target->DoMakeEmpty();
        break;
    default:
        break;
    }
}

void TSelectionTransition::Enter(int32_t kind, CContextTarget* target, CSelection* selection,
                                 CObject* owner, uint16_t flags) {
    if (!target || (!selection && (kind == kSelRequestSet || kind == kSelRequestPop)))
        ThrowError(kStatusMissing);
    if (TTargetNode* entry = FindTarget(target)) {
        if (!entry->emptying && !SameAsCurrent(kind, target, selection, owner, flags))
            Queue(kind, entry, selection, owner, flags);
        return;
    }
    ++depth;
    std::exception_ptr failure;
    try {
        AddTarget(target, kind == kSelRequestMakeEmpty);
        current = {kind, flags, target, selection, owner};
        RunSlot(kind, target, selection, owner, flags);
    } catch (...) {
        failure = std::current_exception();
    }
    current = {};
    if (depth == 1)
        ProcessQueue();
    else
        --depth;
    if (failure) std::rethrow_exception(failure);
}

void TSelectionTransition::ProcessQueue() {
    int32_t budget = QueuedCount() + kSelQueueSpareBudget;
    while (queueHead) {
        if (budget-- <= 0) {
            DropQueue();
            break;
        }
        TRequest* r = queueHead;
        queueHead = r->next;
        if (!queueHead) queueTail = nullptr;
        current = {r->kind, r->flags, r->entry->target, r->selection, r->owner};
        Discarding([&] { RunSlot(r->kind, r->entry->target, r->selection, r->owner, r->flags); });
        current = {};
        if (r->owner) r->owner->Release();
        GiveNode(spareRequests, r);
    }
    ReleaseAll();
    depth = 0;
}

void TSelectionTransition::DropQueue() {
    while (TRequest* r = queueHead) {
        queueHead = r->next;
        if (r->owner) r->owner->Release();
        GiveNode(spareRequests, r);
    }
    queueTail = nullptr;
}

void TSelectionTransition::ReleaseAll() {
    // Taken off the lists first: a release may run code that changes selections again.
    while (TSelNode* n = selections) {
        selections = n->next;
        CSelection* s = n->selection;
        GiveNode(spareSelections, n);
        Discarding([&] { s->Release(); });
    }
    while (TTargetNode* n = targets) {
        targets = n->next;
        CContextTarget* t = n->target;
        GiveNode(spareTargets, n);
        Discarding([&] { t->Release(); });
    }
}
