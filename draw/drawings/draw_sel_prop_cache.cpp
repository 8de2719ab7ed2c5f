/*
 * Gathers the properties of many objects into one record: a cell starts empty, takes the first
 * value, and turns mixed when a later one differs. Merging adds to what is there, so KillCache has
 * to come before the record is filled for another selection. MergeMembers folds in a second record
 * collected from a group's members.
 */
#include "draw/drawings/draw_sel_prop_cache.h"

#include "core/kernel/value_list_iterator.h"
#include "draw/drawings/draw_contents.h"

namespace {

// The value types of the distance cells, in order.
constexpr uint32_t kDistanceTypes[kCacheDistanceCells] = {
    kTypeVerticalLength,   kTypeHorizontalLength, kTypeVerticalLength,
    kTypeHorizontalLength, kTypeHorizontalLength, kTypeVerticalLength};

// The kinds a group passes on from its members: which of their cells and answers are in use.
constexpr uint32_t kMemberKinds = kCacheHasTenant | kCacheHasArea | kCacheHasCurve |
                                  kCacheHasSubscriber | kCacheHasArrows | kCacheCornerCells |
                                  kCacheAngleSlots | kCacheSmoothing;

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

// Without kCacheInUse nothing is emptied, so whoever writes into the record has to set that flag,
// or the values outlive this call.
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

// Mixed stays until the cells are emptied: merging 5, 5, 7 leaves 5, 5, mixed, and another 5 still
// differs from the mixed mark.
void TCDSelPropCache::MergeCell(int32_t* cell, int32_t value) {
    if (*cell == kCacheCellEmpty)
        *cell = value;
    else if (*cell != value)
        *cell = kCacheCellMixed;
}

void TCDSelPropCache::MergeSlot(int slot, uint32_t type, uintptr_t value) {
    slots[slot].AddToList(type, value, false);
}

void TCDSelPropCache::MergeMembers(const TCDSelPropCache& members, uint32_t ownBits) {
    flags |= members.flags & kMemberKinds;
    anySet |= members.anySet & ~ownBits;
    anyClear |= members.anyClear & ~ownBits;
    for (int k = 0; k < 4; ++k)
        styles[k].InsertStyles(&members.styles[k]);
    for (const int slot : {kSlotWedgeStart, kSlotWedgeAngle}) {
        TValueListIterator walk(&members.slots[slot], true);
        TValue* value = nullptr;
        while (walk.PlusPlus(&value))
            slots[slot].AddToList(value, true, false);
    }
    for (int k = 0; k < kCacheDistanceCells; ++k) {
        const int32_t v = members.distances[k].value;
        // Passed to MergeCell, the empty mark would count as a differing value and turn a cell
        // that holds 5 into mixed.
        if (v == kCacheCellEmpty) continue;
        MergeCell(&distances[k].value, v);
    }
}
