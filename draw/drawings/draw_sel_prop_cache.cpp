#include "draw/drawings/draw_sel_prop_cache.h"

#include "draw/drawings/draw_contents.h"

namespace {

// The value types of the distance cells, in order.
constexpr uint32_t kDistanceTypes[kCacheDistanceCells] = {
    kTypeVerticalLength,   kTypeHorizontalLength, kTypeVerticalLength,
    kTypeHorizontalLength, kTypeHorizontalLength, kTypeVerticalLength};

} // namespace

TCDSelPropCache::TCDSelPropCache() {
    EmptyCells();
    for (int k = 0; k < kCacheDistanceCells; ++k)
        distances[k].type = kDistanceTypes[k];
}

void TCDSelPropCache::EmptyCells() {
    for (int32_t& cell : cells)
        cell = kCacheCellEmpty;
    for (TCacheDistance& d : distances)
        d.value = kCacheCellEmpty;
}

void TCDSelPropCache::KillCache() {
    if (!(flags & kCacheInUse)) return;
    flags = 0;
    anySet = anyClear = 0;
    for (TStyleIndexList& list : styles)
        list.FlushList();
    EmptyCells();
    for (TValue& slot : slots)
        slot.Dispose();
}

void TCDSelPropCache::MergeCell(int32_t* cell, int32_t value) {
    if (*cell == kCacheCellEmpty)
        *cell = value;
    else if (*cell != value)
        *cell = kCacheCellMixed;
}

void TCDSelPropCache::MergeSlot(int slot, uint32_t type, uintptr_t value) {
    slots[slot].AddToList(type, value, false);
}
