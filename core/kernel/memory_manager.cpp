/*
 * Keeps installed purge handlers in one list sorted by order and runs passes over it to win memory
 * back. FreeMemory calls PurgeMemory at rising levels, remembers in purgeLevel where to resume,
 * and records how much time purging took; CheckMemoryReserve reads that record, then weighs the
 * system's free memory and the handlers' offers. Each running pass is a stack record linked from
 * activePasses, which is how Unlink can correct a pass whose handler goes away. The list and the
 * passes are shared without locks.
 */
#include "core/kernel/memory_manager.h"

#include <cstring>

#include "core/kernel/exception.h"
#include "core/numeric/fixed_point.h"
#include "host/kernel/available_memory.h"
#include "host/kernel/tick_count.h"

constinit TMemManager gMemManager{};

namespace {

constexpr int16_t kInitialMinimumOrder = -32766;
constexpr uint16_t kCheckThrashing = 0x0001;
constexpr uint32_t kThrashingRatioSum = 54610; // on average over a third of the time purging
constexpr uint32_t kThrashingWindowMs = 2000;
constexpr uint32_t kLargestSampleSpan = 0x7FFF;
constexpr int32_t kStageCount = 4;
constexpr int32_t kRatioSamples = 5;
constexpr uint32_t kLargestSample = 0xFFFF;

TFreeMemoryQuery sFreeMemoryQuery = nullptr;

int64_t SystemFreeMemory() {
    return sFreeMemoryQuery ? sFreeMemoryQuery() : HostAvailableMemory();
}

bool SameBytes(const TPurgeMemory* handler, const void* data, int32_t size, int32_t offset) {
    if (size <= 0) return true;
    return std::memcmp(reinterpret_cast<const char*>(handler) + offset, data,
                       static_cast<size_t>(size)) == 0;
}

int32_t AddWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

void SetFreeMemoryQueryForTesting(TFreeMemoryQuery query) {
    sFreeMemoryQuery = query;
}

void TMemManager::Initialize() {
    initialized = true;
    minimumOrder = kInitialMinimumOrder;
    lastPurgeTime = HostTickCount();
    keepSafetyCount = 0;
}

// A null answer means either the first handler or one not in the list; only *found tells them
// apart.
TPurgeMemory* TMemManager::Predecessor(TPurgeMemory* handler, bool* found) const {
    TPurgeMemory* previous = nullptr;
    for (TPurgeMemory* h = handlers; h; previous = h, h = h->next) {
        if (h == handler) {
            *found = true;
            return previous;
        }
    }
    *found = false;
    return nullptr;
}

void TMemManager::Unlink(TPurgeMemory* handler) {
    bool found = false;
    TPurgeMemory* previous = Predecessor(handler, &found);
    if (!found) return;
    (previous ? previous->next : handlers) = handler->next;
    // Running passes that stand on the removed handler step back to its predecessor, so that
    // each goes on with the handler's successor.
    for (TPurgePass* pass = activePasses; pass; pass = pass->previous)
        if (pass->current == handler) pass->current = previous;
    handler->next = nullptr;
}

void TMemManager::Install(TPurgeMemory* handler) {
    if (!handler) return;
    // Initialize also sets minimumOrder, so an order set before the first Install is overwritten
    // here.
    if (!initialized) Initialize();
    Unlink(handler);
    TPurgeMemory* previous = nullptr;
    TPurgeMemory* h = handlers;
    while (h && h->order <= handler->order)
        previous = h, h = h->next;
    handler->next = h;
    (previous ? previous->next : handlers) = handler;
}

void TMemManager::Deinstall(TPurgeMemory* handler) {
    if (handler) Unlink(handler);
}

void TMemManager::Deinstall(TPurgeCallback callback, const void* data, int32_t size,
                            int32_t offset) {
    for (TPurgeMemory* h = handlers; h; h = h->next) {
        if ((!callback || h->callback == callback) && SameBytes(h, data, size, offset)) {
            Unlink(h);
            return;
        }
    }
}

TPurgeMemory* TMemManager::FindHandler(TPurgeCallback callback, const void* data, int32_t size,
                                       int32_t offset) const {
    for (TPurgeMemory* h = handlers; h; h = h->next)
        if (h->callback == callback && SameBytes(h, data, size, offset)) return h;
    return nullptr;
}

int32_t TMemManager::PurgeMemory(int32_t level) {
    TPurgePass pass{activePasses, nullptr};
    if (activePasses && activePasses->current) {
        // A purge from inside a callback calls only handlers of a higher order than the one
        // now being called.
        TPurgeMemory* outer = activePasses->current;
        // Both bounds are folded into one: with the outer handler at order 5 and a minimum of 0, a
        // list of orders 5, 5, 8 is entered at 8; with a minimum of 20, orders up to 19 are passed
        // over.
        const int32_t above = outer->order > minimumOrder - 1 ? outer->order : minimumOrder - 1;
        TPurgeMemory* h = outer;
        while (h && h->order <= above)
            pass.current = h, h = h->next;
    }
    activePasses = &pass;
    TPurgeMemoryInfo info{0, level};
    int32_t sum = 0;
    for (;;) {
        // The successor is read only after the callback has returned, because the callback may
        // have removed its own handler or linked others. A null current starts at the head, which
        // is also right after the first handler was removed.
        TPurgeMemory* h = pass.current ? pass.current->next : handlers;
        if (!h) break;
        pass.current = h;
        if (h->order >= minimumOrder) sum = AddWrapping(sum, h->callback(h, &info));
    }
    activePasses = pass.previous;
    return sum;
}

int32_t TMemManager::FreeMemory(int32_t, int32_t type) {
    const int32_t t = type & 0xFF;
    if (t == 3) return 0;
    const uint32_t start = HostTickCount();
    // Swap time is taken and cleared before the handlers run, so what is added during the purge
    // goes into the next sample.
    const uint32_t swapped = swapTime;
    swapTime = 0;
    int32_t answer = 0;
    for (int32_t stage = purgeLevel; stage >= 0 && stage < kStageCount; ++stage) {
        if (stage == 2 && t > 1) break;
        if (stage == 3) {
            if (t == 0) PurgeMemory(kPurgeStrongest); // its answer is not recorded
            break;
        }
        answer = PurgeMemory(stage);
        if (answer > 0) {
            // If stage 0 answers 0 and stage 1 answers 500, the next call begins at stage 2. The
            // level stays raised until ResetPurgeLevel, SetUrgency or a reserve check that gets as
            // far as its free-memory test clears it.
            purgeLevel = static_cast<int8_t>(stage + 1);
            break;
        }
    }
    RecordPurgeTime(start, swapped);
    return answer;
}

void TMemManager::RecordPurgeTime(uint32_t start, uint32_t swapped) {
    const uint32_t now = HostTickCount();
    uint32_t elapsed = TicksElapsed(lastPurgeTime, now);
    if (elapsed == 0) return;
    uint32_t purging = swapped + TicksElapsed(start, now);
    // Both spans must fit the 16-bit ratio; halving both keeps the ratio.
    while (elapsed >= kLargestSampleSpan || purging >= kLargestSampleSpan) {
        elapsed >>= 1;
        purging >>= 1;
    }
    // Halving can bring a short span down to 0, as with 1 ms elapsed and 40000 ms of swap time;
    // the divisor must not be 0.
    if (elapsed == 0) elapsed = 1;
    // 250 ms of purging in 1000 ms gives the 16.16 ratio 16384, halved to 8192, a quarter of
    // 0x8000.
    uint32_t sample = static_cast<uint32_t>(
                          FxRatio(static_cast<int16_t>(purging), static_cast<int16_t>(elapsed))) >>
                      1;
    // More purging than time passed (reported swap time) is all of the time, not a wrap.
    if (sample > kLargestSample) sample = kLargestSample;
    ratioSum = ratioSum - purgeRatios[ratioIndex] + sample;
    purgeRatios[ratioIndex] = static_cast<uint16_t>(sample);
    ratioIndex = (ratioIndex + 1) % kRatioSamples;
    lastPurgeTime = now;
}

void TMemManager::CheckMemoryReserve(uint16_t flags, int32_t needed, uint32_t errorCode) {
    bool fail = false;
    if ((flags & kCheckThrashing) && ratioSum > kThrashingRatioSum) {
        // The history is dropped as soon as it is found over the threshold, so one bad stretch
        // fails at most one check; if the last recorded purge is 2000 ms old or more, it fails
        // none.
        std::memset(purgeRatios, 0, sizeof purgeRatios);
        ratioSum = 0;
        ratioIndex = 0;
        fail = TicksElapsed(lastPurgeTime, HostTickCount()) < kThrashingWindowMs;
    }
    if (!fail) {
        if (needed <= 0) return;
        purgeLevel = 0;
        const int64_t available = SystemFreeMemory();
        // When the system does not say, nothing is refused on its account.
        if (available == kAvailableMemoryUnknown || needed < available) return;
        // The query only asks. The offers alone must cover the need, without the free memory
        // added: 100 needed with 60 free and 50 on offer still fails.
        if (needed - int64_t{PurgeMemory(kPurgeQuery)} <= 0) return;
    }
    const auto code = static_cast<int32_t>(errorCode);
    if (code < 0) ThrowError(code);
    ThrowMemoryException();
}

bool TMemManager::ReserveMemory(int32_t, int32_t) {
    return true;
}

void TMemManager::ReserveAllMemory() {
    PurgeMemory(kPurgeStrongest);
}

int32_t TMemManager::SetUrgency(int32_t newUrgency) {
    const int32_t old = urgency;
    urgency = static_cast<int8_t>(newUrgency);
    purgeLevel = 0;
    return old;
}

int32_t TMemManager::SetMinimumOrder(int32_t order) {
    const int32_t old = minimumOrder;
    minimumOrder = static_cast<int16_t>(order);
    return old;
}
