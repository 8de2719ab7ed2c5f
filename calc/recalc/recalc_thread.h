// CRecalcThread: automatic recalculation in the background, on one program thread that the
// formula service makes on first need. The service hands it dirty formulas and changed
// addresses; the thread sorts the formulas into recalculation groups, which hand them out in
// dependency order, and calculates them one at a time. It reports the start and the end of a
// calculation to its observers, and keeps out of the way while the service is in a big change
// or a document closes. Other threads wait for the end of a calculation by waiting on it.
#pragma once

#include "core/kernel/identifier.h"
#include "core/persistence/cluster_item.h"
#include "runtime/application/threads/thread.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <vector>

class CDocument;
class CFormulaList;
class CFormulaService;
class TRecalcGroup;

constexpr uint32_t kCRecalcThreadClassTag = ClassId(0x2A97); // 0x154B842
// The thread's priority among program threads.
constexpr int8_t kRecalcThreadPriority = -10;
// The messages the thread sends its observers: a calculation started, and ended.
constexpr uint32_t kMsgCalculationStarted = 0x145A0C4;
constexpr uint32_t kMsgCalculationFinished = 0x145A0D4;

class CRecalcThread final : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A thread of the loom that registers with the service.
    CRecalcThread(CLoom* loom, CFormulaService* service);
    ~CRecalcThread() override;

    // ---- what the service asks of the thread ----
    // Marks one formula dirty: queued by the group that holds its list, else kept pending
    // (once) unless the list is locked; the calculation starts in every case.
    void ScheduleFormula(CFormulaList* list, int32_t index);
    // Everything that depends on the address becomes dirty.
    void ScheduleDependees(const TAddress& address);
    // Starts a calculation (reported once until it finishes) and wakes the thread.
    void BeginCalculation();
    // The formulas of the list (its storage item) still waiting: their count and their
    // ascending indexes in a new block (std::free frees it; null for none).
    int32_t DirtyFormulas(const RClusterItem& listItem, int32_t** indexes);
    // Drops every queued formula and address, uncalculated.
    void DropQueue();
    // Drops every group, queued address and pending formula of the document, uncalculated.
    void DocumentClosed(CObject* anyObjectOfTheDocument);
    // Waits until the thread is outside its work step; without allowFinish the step is
    // cancelled first.
    void WaitForStep(bool allowFinish);
    bool HasWork() const;
    // Dependee addresses queued, a regroup due or a calculation not yet reported finished.
    bool Pending() const override;
    int32_t Run() override;
    // Gives the service up however the thread ended.
    void Ended() override;
    // One work step, the first that applies: the queued addresses, the pending formulas, the
    // invalid groups, the next formula. False when there was nothing to do. The body calls it;
    // tests drive a thread made without a loom with it.
    bool Step();

    // ---- for the tests and benchmarks ----
    bool Calculating() const { return calculating; }
    bool Working() const { return working; }
    int32_t GroupCount() const;
    TRecalcGroup* Groups() const { return groups; }
    // How many formulas were calculated since the thread was made.
    int64_t Calculated() const { return calculated; }
    void CountCalculation() { ++calculated; }
    CFormulaService* Service() const { return service; }
    // The service lets go of the thread (it unregisters).
    void ForgetService() { service = nullptr; }

    // What groups ask of their thread.
    void SetRegroup();
    void Wake();
    // Unlinks and destroys the group (its queued formulas are scheduled again).
    void DestroyGroup(TRecalcGroup* group);

private:
    struct TPending {
        RClusterItem item;            // the list's storage item, one reference
        CFormulaList* list = nullptr; // zombie-held
        std::vector<int32_t> indexes;
    };
    void ProcessDependeeQueue();
    void ProcessPendingFormulas();
    // Drops invalid groups; true when any was found.
    bool DropInvalidGroups();
    bool CalculateNext();
    void Idle();
    // Sends the message to the thread's observers, when it has any.
    void SendToObservers(uint32_t tag);
    void ReleaseStepDone();
    // The last index of the first live pending entry, its list zombie-held for the caller;
    // false when none is left.
    bool TakePending(CFormulaList** list, int32_t* index);
    void FreePending(size_t at);
    static bool ListAlive(const TPending& entry);

    CFormulaService* service = nullptr; // not counted
    TRecalcGroup* groups = nullptr;     // newest first, owned
    TRecalcGroup* current = nullptr;
    std::vector<TPending> pending;
    std::vector<TAddress> dependees; // a stack
    bool regroup = false;
    bool calculating = false;
    bool working = false;
    CSignal* stepDone = nullptr;     // made on demand, one reference
    CSignal* wake = nullptr;         // one reference
    CObject* busyDocument = nullptr; // one reference: its semaphore is taken at the next step
    int64_t calculated = 0;
};
