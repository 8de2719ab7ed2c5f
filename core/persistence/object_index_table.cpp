// The memory of the large object index tables, kept from one walk of a cluster to the next.
#include "core/persistence/object_index_table.h"

#include <bit>

namespace {

// Tables of 2^16 to 2^21 slots (1 to 32 MB) keep their memory, one of each size: a cluster of
// up to a million objects is walked again without its table mapped afresh, and at most 63 MB
// stay with the program.
constexpr int kFirstKeptShift = 16;
constexpr int kKeptSizes = 6;

} // namespace

TObjectIndexTable::~TObjectIndexTable() {
    KeepSlots(slots);
}

namespace {

template <typename TSlots>
TSlots* KeptSlots(size_t size) {
    // Never destroyed: a table may still go at the program's exit.
    static TSlots* const kept = new TSlots[kKeptSizes];
    if (!std::has_single_bit(size)) return nullptr;
    const int shift = std::countr_zero(size);
    if (shift < kFirstKeptShift || shift >= kFirstKeptShift + kKeptSizes) return nullptr;
    return &kept[shift - kFirstKeptShift];
}

} // namespace

void TObjectIndexTable::TakeSlots(size_t size) {
    std::vector<TSlot>* kept = KeptSlots<std::vector<TSlot>>(size);
    if (kept && kept->capacity() == size) slots.swap(*kept);
    slots.assign(size, TSlot{nullptr, 0});
}

void TObjectIndexTable::KeepSlots(std::vector<TSlot>& memory) {
    std::vector<TSlot>* kept = KeptSlots<std::vector<TSlot>>(memory.capacity());
    if (kept && kept->capacity() == 0) kept->swap(memory);
}
