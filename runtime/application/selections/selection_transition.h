// The selection transition: the one program-wide record through which every change of a
// selection stack passes. A change requested while the same context target is already changing
// (from inside a notice) is queued and runs after the running one, so that stack changes never
// nest. It has no lock: only the thread holding the run permission changes selections. Its list
// nodes are kept on spare lists and reused, so that selection changes allocate little.
#pragma once

#include <cstdint>

class CContextTarget;
class CObject;
class CSelection;

// Request kinds of the transition.
constexpr int32_t kSelRequestSet = 1;
constexpr int32_t kSelRequestPop = 2;
constexpr int32_t kSelRequestPopTemp = 3;
constexpr int32_t kSelRequestRemove = 4;
constexpr int32_t kSelRequestMakeEmpty = 5;
// Requests beyond those queued at the start of processing that may still run.
constexpr int32_t kSelQueueSpareBudget = 10;

class TSelectionTransition {
public:
    TSelectionTransition() = default;
    TSelectionTransition(const TSelectionTransition&) = delete;
    TSelectionTransition& operator=(const TSelectionTransition&) = delete;
    ~TSelectionTransition();

    // Runs the request now, or queues it when its context target is changing already (then
    // it returns at once). Throws 0x80041018 for a null target, and for a null selection of a
    // set or pop request.
    void Enter(int32_t kind, CContextTarget* target, CSelection* selection, CObject* owner,
               uint16_t flags);
    // The selection is held until the transition ends.
    void AddSelection(CSelection* selection);
    bool Holds(const CContextTarget* target) const { return FindTarget(target) != nullptr; }
    int32_t Depth() const { return depth; }
    int32_t QueuedCount() const;
    // Nodes taken from the heap so far (the spare lists serve the rest).
    int32_t NodesMade() const { return nodesMade; }

private:
    struct TSelNode {
        CSelection* selection;
        TSelNode* next;
    };
    struct TTargetNode {
        CContextTarget* target;
        bool emptying;
        TTargetNode* next;
    };
    struct TRequest {
        int32_t kind;
        TTargetNode* entry;
        CSelection* selection;
        CObject* owner;
        uint16_t flags;
        TRequest* next;
    };
    template <class Node>
    Node* TakeNode(Node*& spare);

    TTargetNode* FindTarget(const CContextTarget* target) const;
    TTargetNode* AddTarget(CContextTarget* target, bool emptying);
    bool SameAsCurrent(int32_t kind, CContextTarget* target, CSelection* selection, CObject* owner,
                       uint16_t flags) const;
    void Queue(int32_t kind, TTargetNode* entry, CSelection* selection, CObject* owner,
               uint16_t flags);
    static void RunSlot(int32_t kind, CContextTarget* target, CSelection* selection, CObject* owner,
                        uint16_t flags);
    void ProcessQueue();
    void DropQueue();
    void ReleaseAll();

    TSelNode* selections = nullptr;
    TTargetNode* targets = nullptr;
    TRequest* queueHead = nullptr;
    TRequest* queueTail = nullptr;
    TSelNode* spareSelections = nullptr;
    TTargetNode* spareTargets = nullptr;
    TRequest* spareRequests = nullptr;
    int32_t depth = 0;
    int32_t nodesMade = 0;
    struct {
        int32_t kind = 0;
        uint16_t flags = 0;
        CContextTarget* target = nullptr;
        CSelection* selection = nullptr;
        CObject* owner = nullptr;
    } current;
};

extern TSelectionTransition gSelectionTransition;
