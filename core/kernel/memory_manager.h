// The memory manager: purge handlers through which caches and memory-hungry objects offer to
// give memory back, called in ascending order with a level of urgency, and the check before
// large operations whether the memory is there. Handlers may be removed, and purges started,
// from inside a running pass.
#pragma once

#include <cstdint>

struct TPurgeMemory;

// Built on the stack for one pass. Levels: -1 asks how much each handler could release
// without releasing anything; 0, 1 and 2 ask for real release with rising urgency.
struct TPurgeMemoryInfo {
    int32_t reserved;
    int32_t level;
};

constexpr int32_t kPurgeQuery = -1;
constexpr int32_t kPurgeStrongest = 2;

using TPurgeCallback = int32_t (*)(TPurgeMemory* handler, TPurgeMemoryInfo* info);

// A purge handler record, owned and placed by its installer (often as the first part of a
// larger record holding the installer's data); the manager only links it.
struct TPurgeMemory {
    TPurgeMemory* next;      // set by the manager; null when not installed
    int16_t order;           // handlers run in ascending order
    TPurgeCallback callback; // answers bytes released (at level -1: bytes it could release)
};

class TMemManager {
public:
    void Initialize();
    // Links the handler by its order (after every installed handler of the same or a lower
    // order). A handler already installed is moved to its new place.
    void Install(TPurgeMemory* handler);
    // Unlinks the handler; null or one not installed changes nothing. Running passes go on
    // with the removed handler's successor.
    void Deinstall(TPurgeMemory* handler);
    // Unlinks the first handler whose callback is `callback` (any when null) and whose `size`
    // bytes at `offset` from the handler's start equal those at `data`.
    void Deinstall(TPurgeCallback callback, const void* data, int32_t size, int32_t offset);
    TPurgeMemory* FindHandler(TPurgeCallback callback, const void* data, int32_t size,
                              int32_t offset) const;
    // One pass at that level; the sum of the handlers' answers.
    int32_t PurgeMemory(int32_t level);
    // Staged purging, resuming at the stage after the last successful one (`size` is not
    // consulted); type 3 does nothing, type 2 never purges at the strongest level.
    int32_t FreeMemory(int32_t size, int32_t type);
    // Returns when `needed` bytes are there (free in the system, or releasable by the
    // handlers); otherwise throws ThrowError(errorCode) for a negative code, else the memory
    // exception. With flags bit 0 it first fails when recent time went mostly into purging.
    void CheckMemoryReserve(uint16_t flags, int32_t needed, uint32_t errorCode);
    bool ReserveMemory(int32_t size, int32_t type);
    void ReserveAllMemory();
    int32_t SetUrgency(int32_t urgency);
    int32_t SetMinimumOrder(int32_t order);
    void ResetPurgeLevel() { purgeLevel = 0; }
    void AddSwapTime(uint32_t ms) { swapTime += ms; }
    void SetKeepSafetyHandle(bool keep) { keepSafetyCount += keep ? 1 : -1; }

    // A running pass: a stack of these lives on the callers' stacks.
    struct TPurgePass {
        TPurgePass* previous;
        TPurgeMemory* current; // the handler being called; null before the first
    };

    // All zero before the first Install, so the manager works during static construction.
    TPurgeMemory* handlers;
    TPurgePass* activePasses;
    int16_t minimumOrder;
    bool initialized;
    int8_t urgency;
    int8_t purgeLevel;
    uint16_t purgeRatios[5]; // share of time spent purging, 0x8000 = all of it
    uint32_t ratioSum;
    int32_t ratioIndex;
    uint32_t lastPurgeTime;
    uint32_t swapTime;
    int32_t keepSafetyCount;

private:
    TPurgeMemory* Predecessor(TPurgeMemory* handler, bool* found) const;
    void Unlink(TPurgeMemory* handler);
    void RecordPurgeTime(uint32_t start, uint32_t swapped);
};

extern TMemManager gMemManager;

// Asks the manager to keep memory safe while it lives (counted, consulted by nothing yet).
class TKeepSafetyHandle {
public:
    TKeepSafetyHandle() { gMemManager.SetKeepSafetyHandle(true); }
    ~TKeepSafetyHandle() { gMemManager.SetKeepSafetyHandle(false); }
    TKeepSafetyHandle(const TKeepSafetyHandle&) = delete;
    TKeepSafetyHandle& operator=(const TKeepSafetyHandle&) = delete;
};

// Bytes the system can still give (for tests: replaceable; null restores the system's figure).
using TFreeMemoryQuery = int64_t (*)();
void SetFreeMemoryQueryForTesting(TFreeMemoryQuery query);
