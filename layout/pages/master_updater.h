// CMasterUpdater: brings a layout up to date after its master pages changed. The page list gives
// it requests (which pages to check, whether to rebuild the sub-chains, take the sizes or update
// from the parts); it keeps the bits still to be done and the chain updaters of the layout's
// sub-chains. It is a thread of the loom (priority -10), handed to the program's loom by its
// first request: the passes then run in the background, page after page under the document's
// semaphore, yielding when the time slice is over, and a request during a pass starts it again
// from the first page, so that several quick changes (keystrokes) cost one pass. Without a loom
// each request's pass runs at once on the thread that gives it. As a signal it is pending from
// a request until the pass is done, so that other threads can wait for the update.
#pragma once

#include "core/kernel/message.h"
#include "runtime/application/threads/thread.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <vector>

class CException;
class CMasterPages;
class CPage;
class CSignal;
class CPages;
class TToken;

constexpr uint32_t kCMasterUpdaterClassTag = 0x014BB042;
// Request bits: passed on, check the assignment, rebuild the sub-chains, take the list's sizes,
// update the pages from their parts.
constexpr uint16_t kUpdateStart = 0x01;
constexpr uint16_t kUpdateAll = 0x02;
constexpr uint16_t kUpdateAssignment = 0x04;
constexpr uint16_t kUpdateSubChains = 0x08;
constexpr uint16_t kUpdateSizes = 0x20;
constexpr uint16_t kUpdateFromParts = 0x40;
// The pass after reading a layout saved with its update pending.
constexpr uint16_t kUpdateAfterReading = 0x07;
// Elements of the message that makes a sub-chain's slave of a master page: its owner and the
// slave made.
constexpr uint32_t kElemSlaveOwner = 0x01451997;
constexpr uint32_t kElemSlave = 0x01451937;

// What the updater asks of the updater of one sub-chain: drop its work, or start a new pass.
class IChainUpdater {
public:
    virtual void CleanUp() = 0;
    virtual void Reset() = 0;
    // One page of the pass, in page order: the page's master link, its token and contents;
    // true when the chain has elements afterwards.
    virtual bool UpdatePage(const TAddress* masterPageAddress, const TToken* page,
                            CObject* pageContents) = 0;

protected:
    ~IChainUpdater() = default;
};
constexpr uint32_t kPropPipeUpdater = 0x0145182A;

class CMasterUpdater : public CThread {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMasterUpdater(CPages* layout);
    ~CMasterUpdater() override;

    // A request: the layout gets the pages its first-page and last-page masters need (by a
    // posted extension request, and nothing else), or the bits are added and their work done.
    // The layout is marked as owing the update until the pass is done, except for the check a
    // read asks for (`readCheck`), unless that pass fails.
    void Request(const TAddress* changedPart, uint16_t bits, TMessage* message,
                 bool readCheck = false);
    // Whether work is left (a request not yet worked off by a pass), or a kill not yet taken
    // by the thread, so that its killer waits until it has ended.
    bool Pending() const override {
        return pendingBits != 0 || inPass ||
               (HasPendingException() && HasHandle() && LifeState() != kThreadEnded);
    }
    uint16_t PendingBits() const { return pendingBits; }
    // Whether the caller is the updater's own work (its thread, a call run on its behalf, or a
    // pass running on the caller's thread).
    bool OnOwnThread() const;
    // Works the pending request off at once on the calling thread, for a caller that cannot
    // wait for the updater's thread (it runs no loom thread, or holds what the pass needs).
    void PassHere();
    // A message to send once the updater is done.
    void SendWhenDone(TMessage* message);
    // Shows a failure of a pass on the updater's thread that had no user thread to go to;
    // nothing on the updater's own thread.
    void ShowKeptFailure();
    // How many passes ran, and how many chain updaters the work list holds (for tests).
    int32_t Passes() const { return passes; }
    size_t ChainUpdaters() const { return chainUpdaters.size(); }
    // Stops: the running pass ends, the work is dropped and the master-page list let go.
    void Kill() override;
    // The thread's body on the loom: waits for requests and works each off in a pass.
    int32_t Run() override;

private:
    // How a pass stopped: its work done, the layout's list gone or changed, or the work taken
    // from it (done by another pass, or the updater killed).
    enum class TPassEnd { kDone, kStale, kTaken };
    void Pass();
    // After each wait of a pass: whether its work is still its own, and the layout's list now.
    TPassEnd StillCurrent(uint32_t finishedBefore, CMasterPages** list) const;
    // One page of the pass: its part, its contents and the sub-chains on it.
    void UpdatePage(CPage* page, CMasterPages* list);
    void UpdateChainsOn(CPage* page);
    // The request is done with; after a failure the layout stays marked as owing the update.
    void Finish(bool failed = false);
    void DropWork();
    // A pass on the updater's thread failed: the user hears of it, once until a pass succeeds.
    void ReportFailure(CException* failure);
    void Follow(CMasterPages* list);

    // Not counted: the layout holds the updater. Cleared by a kill that could not wait for the
    // thread, so that a pass it interrupted finds the layout gone.
    CPages* layout;
    // The list of the last request, not held: the layout's address to it keeps it reachable, and
    // each pass asks the layout again.
    CMasterPages* followed = nullptr;
    uint16_t pendingBits = 0;
    bool inPass = false;
    int32_t passHost = 0; // the host thread of the running pass
    int32_t passes = 0;
    uint32_t finishes = 0; // counts the finished requests
    // The page last visited by the running pass; a request sets it back to 0 and counts.
    int32_t cursor = 0;
    uint32_t requests = 0;
    CSignal* work = nullptr;             // pending while no request waits for a pass
    std::vector<CObject*> chainUpdaters; // one reference each
    std::vector<TMessage*> whenDone;     // one reference each
    bool failureReported = false;        // since the last pass that succeeded
    CException* keptFailure = nullptr;   // one reference: to show off the updater's thread
};
