#include "extensions/TPX/layouttables/aat_morph_subtables.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"

#include <algorithm>

namespace TPX {

namespace {

// The end-of-line class and the start-of-line state of every state table (class 2, a deleted
// glyph, takes no step at all).
constexpr uint16_t kClassEndOfLine = 3;
constexpr uint16_t kStartOfLine = 1;
// Subtable headers before the state table header.
constexpr uint32_t kMortSubtableHeader = 8;
constexpr uint32_t kMorxSubtableHeader = 12;
// Entry flags.
constexpr uint16_t kSetComponent = 0x8000;
constexpr uint16_t kSetMark = 0x8000;
constexpr uint16_t kDontAdvance = 0x4000;
constexpr uint16_t kPerformAction = 0x2000;
constexpr uint16_t kMortActionOffsetMask = 0x3FFF;
// Ligature actions: the last of a list, store the ligature, a signed 30-bit component offset.
constexpr uint32_t kActionLast = 0x80000000;
constexpr uint32_t kActionStore = 0x40000000;
constexpr uint32_t kActionOffsetMask = 0x3FFFFFFF;
constexpr uint32_t kActionOffsetSign = 0x20000000;
// A substitution index that names no lookup.
constexpr uint16_t kNoSubstitution = 0x8000;
constexpr uint32_t kComponentStackSize = 16;
constexpr uint32_t kMorxLigatureEntrySize = 6;
constexpr uint32_t kMorxContextualEntrySize = 8;
constexpr uint32_t kMortEntrySize = 4;

// The bytes after the first `skip` of `bytes` (a subtable shorter than its header throws).
TOTBytes After(const TOTBytes& bytes, uint32_t skip) {
    bytes.Need(0, skip);
    return TOTBytes{bytes.data + skip, bytes.length - skip};
}

int64_t ActionOffset(uint32_t action) {
    const uint32_t raw = action & kActionOffsetMask;
    return (raw & kActionOffsetSign) ? int64_t(raw) - (int64_t(1) << 30) : int64_t(raw);
}

// Runs a state machine over the records. `classOf(glyph)` gives a glyph's class; `step(state,
// class, index, endOfLine)` takes the entry, performs its actions and answers whether it moves
// on (false: the entry does not advance). A deleted glyph takes no part.
template <class ClassOf, class Step>
void RunStateMachine(GlyphRecord* records, int32_t count, ClassOf classOf, Step step) {
    if (!records || count <= 0) return;
    const auto at = [&](int32_t i, bool endOfLine) {
        for (int32_t n = 0; n < kLargestStepsAtGlyph; ++n) {
            uint16_t c = kClassEndOfLine;
            if (!endOfLine) {
                if (records[i].glyph == kDeletedGlyph) return;
                c = classOf(records[i].glyph);
            }
            if (step(c, i, endOfLine)) return;
        }
    };
    for (int32_t i = 0; i < count; ++i)
        at(i, false);
    at(count - 1, true);
}

// A class the state array has no column for is out of bounds.
uint16_t Column(uint16_t c, uint16_t nClasses) {
    return c < nClasses ? c : kClassOutOfBounds;
}

// The component stack of a ligature subtable: a ring of record positions, with the number of
// positions pushed and not yet popped (at most the ring's size).
struct TComponentStack {
    int32_t slots[kComponentStackSize] = {};
    uint32_t top = 0;
    uint32_t held = 0;

    void Push(int32_t i) {
        top = (top + 1) % kComponentStackSize;
        slots[top] = i;
        held = std::min(held + 1, kComponentStackSize);
    }
    void Pop() {
        top = (top + kComponentStackSize - 1) % kComponentStackSize;
        --held;
    }
};

// Performs one ligature action list. `action(k)` is the k-th action, `component(i)` the
// component value at (glyph + offset) i, `ligature(index)` the ligature glyph. A list that pops
// more records than were pushed ends where the pushed ones end.
template <class Action, class Component, class Ligature>
void PerformLigature(GlyphRecord* records, TComponentStack* stack, Action action,
                     Component component, Ligature ligature) {
    uint32_t index = 0;
    uint16_t kept = 0;
    for (uint32_t k = 0; stack->held > 0; ++k) {
        const uint32_t a = action(k);
        GlyphRecord& r = records[stack->slots[stack->top]];
        index += component(int64_t(r.glyph) + ActionOffset(a));
        if (a & (kActionStore | kActionLast)) {
            r.glyph = ligature(index);
            r.advance = kUseFontAdvance;
            r.characterEnd = std::max(r.characterEnd, kept);
            kept = 0;
            if (a & kActionLast) return;
        } else {
            kept = std::max(kept, r.characterEnd);
            r.glyph = kDeletedGlyph;
        }
        stack->Pop();
    }
}

// A 16-bit value at a signed index of an array at `base`; outside the bytes throws.
uint16_t ArrayValue(const TOTBytes& bytes, uint64_t base, int64_t index, uint32_t scale) {
    const int64_t at = int64_t(base) + index * int64_t(scale);
    if (at < 0) ThrowError(kStatusFontTableMalformed);
    return bytes.U16(uint64_t(at));
}

void Replace(GlyphRecord* record, const TTTLookupTable<uint16_t>& lookup) {
    const uint16_t value = lookup.Lookup(record->glyph);
    if (value == kNoLookupValue) return;
    record->glyph = value;
    record->advance = kUseFontAdvance;
}

} // namespace

XTTmortLigatureTable::XTTmortLigatureTable(const TOTBytes& subtable)
    : state(After(subtable, kMortSubtableHeader)), nClasses(state.U16(0)),
      stateArrayOffset(state.U16(4)), entryTableOffset(state.U16(6)),
      classes(std::make_unique<TTTmortClassTable>(state, state.U16(2))) {
    if (nClasses <= kClassEndOfLine) ThrowError(kStatusFontTableMalformed);
}

uint16_t XTTmortLigatureTable::Process(GlyphRecord* records, int32_t count, int32_t) {
    TComponentStack stack;
    // The state is the byte offset of its row from the state table header.
    uint32_t row = uint32_t(stateArrayOffset) + uint32_t(kStartOfLine) * nClasses;
    RunStateMachine(
        records, count, [&](uint16_t glyph) { return classes->Lookup(glyph); },
        [&](uint16_t c, int32_t i, bool) {
            const uint64_t cell = uint64_t(row) + Column(c, nClasses);
            state.Need(cell, 1);
            const uint64_t entry = entryTableOffset + uint64_t(state.data[cell]) * kMortEntrySize;
            row = state.U16(entry);
            const uint16_t flags = state.U16(entry + 2);
            if (flags & kSetComponent) stack.Push(i);
            if (const uint32_t actions = flags & kMortActionOffsetMask)
                PerformLigature(
                    records, &stack,
                    [&](uint32_t k) { return state.U32(actions + 4 * uint64_t(k)); },
                    [&](int64_t g) { return ArrayValue(state, 0, g, 2); },
                    [&](uint32_t index) { return state.U16(index); });
            return !(flags & kDontAdvance);
        });
    return uint16_t(std::max(count, 0));
}

XTTmorxLigatureTable::XTTmorxLigatureTable(const TOTBytes& subtable)
    : state(After(subtable, kMorxSubtableHeader)), nClasses(uint16_t(state.U32(0))),
      stateArray(state.U32(8)), entryTable(state.U32(12)), ligActions(state.U32(16)),
      components(state.U32(20)), ligatures(state.U32(24)),
      classes(MakeLookupTable(state, state.U32(4), kClassOutOfBounds)) {
    if (nClasses <= kClassEndOfLine) ThrowError(kStatusFontTableMalformed);
}

uint16_t XTTmorxLigatureTable::Process(GlyphRecord* records, int32_t count, int32_t) {
    TComponentStack stack;
    uint32_t current = kStartOfLine;
    RunStateMachine(
        records, count, [&](uint16_t glyph) { return classes->Lookup(glyph); },
        [&](uint16_t c, int32_t i, bool) {
            const uint64_t cell =
                stateArray + (uint64_t(current) * nClasses + Column(c, nClasses)) * 2;
            const uint64_t entry = entryTable + uint64_t(state.U16(cell)) * kMorxLigatureEntrySize;
            current = state.U16(entry);
            const uint16_t flags = state.U16(entry + 2);
            const uint16_t first = state.U16(entry + 4);
            if (flags & kSetComponent) stack.Push(i);
            if (flags & kPerformAction)
                PerformLigature(
                    records, &stack,
                    [&](uint32_t k) { return state.U32(ligActions + 4 * (uint64_t(first) + k)); },
                    [&](int64_t g) { return ArrayValue(state, components, g, 2); },
                    [&](uint32_t index) { return state.U16(ligatures + 2 * uint64_t(index)); });
            return !(flags & kDontAdvance);
        });
    return uint16_t(std::max(count, 0));
}

XTTmorxContextualTable::XTTmorxContextualTable(const TOTBytes& subtable)
    : state(After(subtable, kMorxSubtableHeader)), nClasses(uint16_t(state.U32(0))),
      stateArray(state.U32(8)), entryTable(state.U32(12)), substitutions(state.U32(16)),
      classes(MakeLookupTable(state, state.U32(4), kClassOutOfBounds)) {
    if (nClasses <= kClassEndOfLine) ThrowError(kStatusFontTableMalformed);
}

void XTTmorxContextualTable::Substitute(GlyphRecord* record, uint16_t index) {
    auto found = lookups.find(index);
    if (found == lookups.end()) {
        const uint64_t at =
            uint64_t(substitutions) + state.U32(substitutions + 4 * uint64_t(index));
        if (at > UINT32_MAX) ThrowError(kStatusFontTableMalformed);
        found = lookups.emplace(index, MakeLookupTable(state, uint32_t(at), kNoLookupValue)).first;
    }
    if (record->glyph != kDeletedGlyph) Replace(record, *found->second);
}

uint16_t XTTmorxContextualTable::Process(GlyphRecord* records, int32_t count, int32_t) {
    uint32_t current = kStartOfLine;
    int32_t marked = -1;
    RunStateMachine(
        records, count, [&](uint16_t glyph) { return classes->Lookup(glyph); },
        [&](uint16_t c, int32_t i, bool endOfLine) {
            const uint64_t cell =
                stateArray + (uint64_t(current) * nClasses + Column(c, nClasses)) * 2;
            const uint64_t entry =
                entryTable + uint64_t(state.U16(cell)) * kMorxContextualEntrySize;
            current = state.U16(entry);
            const uint16_t flags = state.U16(entry + 2);
            const uint16_t markIndex = state.U16(entry + 4);
            const uint16_t currentIndex = state.U16(entry + 6);
            if (!(markIndex & kNoSubstitution) && marked >= 0)
                Substitute(&records[marked], markIndex);
            if (!(currentIndex & kNoSubstitution) && !endOfLine)
                Substitute(&records[i], currentIndex);
            if (flags & kSetMark) marked = i;
            return !(flags & kDontAdvance);
        });
    return uint16_t(std::max(count, 0));
}

XTTNonContextualTable::XTTNonContextualTable(const TOTBytes& subtable)
    : lookup(MakeLookupTable(subtable, kMorxSubtableHeader, kNoLookupValue)) {}

uint16_t XTTNonContextualTable::Process(GlyphRecord* records, int32_t count, int32_t) {
    for (int32_t i = 0; records && i < count; ++i)
        if (records[i].glyph != kDeletedGlyph) Replace(&records[i], *lookup);
    return uint16_t(std::max(count, 0));
}

} // namespace TPX
