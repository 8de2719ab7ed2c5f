// The objects of a cluster by address, each with its index in the cluster, while the cluster is
// walked (written or deleted): one probe in a flat table where a node-based map made one
// allocation per object and rehashed as the cluster grew. A table emptied by Clear keeps its
// memory for the next walk: each slot notes the round it was filled in, and only that round
// finds it, so that emptying writes nothing. A large table lies in large pages where the system
// has them. Objects are homed in address order, which a walk reads in order; addresses that
// crowd that order into long runs (clusters made in bursts whose places overlap in the table)
// make the table take mixed homes instead, as soon as an object is entered far from its home.
#pragma once

#include "host/kernel/large_pages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CObject;

class TObjectIndexTable {
public:
    // The index entered for the object, or 0 (indices entered are 1 or more).
    int32_t Find(const CObject* object) const {
        if (slots.empty() || !object) return 0;
        for (size_t at = Home(object);; at = (at + 1) & mask) {
            const TSlot& s = slots[at];
            if (s.round != round) return 0;
            if (s.object == object) return s.index;
        }
    }
    // The same, and on a miss `*slot` says where Insert would enter the object: InsertAt takes
    // it without a second search while the table has not changed meanwhile. A miss that passed
    // over a long run in address order makes every object take its mixed home first: the run
    // an object would be entered into far from its home, or a dense one of objects each near
    // theirs. Every insert misses here first.
    int32_t Find(const CObject* object, size_t* slot) {
        *slot = kNoSlot;
        if (slots.empty() || !object) return 0;
        const size_t home = Home(object);
        for (size_t at = home;; at = (at + 1) & mask) {
            const TSlot& s = slots[at];
            if (s.round != round) {
                if (((at - home) & mask) >= kFarFromHome && !mixed) [[unlikely]]
                    return MixAndMiss(object, slot);
                if (*slot == kNoSlot) *slot = at;
                return 0;
            }
            if (s.object == object) return s.index;
            if (s.object == Erased() && *slot == kNoSlot) *slot = at;
        }
    }
    // Enters an object that Find(object, &slot) has just missed, with its index (1 or more).
    void InsertAt(size_t slot, const CObject* object, int32_t index) {
        if (slot == kNoSlot || 2 * (used + 1) > slots.size()) {
            Insert(object, index);
            return;
        }
        Enter(slot, object, index);
    }
    // Enters the object with its index (1 or more) unless the object is there already; false
    // then, and the index entered stays.
    bool Insert(const CObject* object, int32_t index) {
        if (!object) return false;
        if (2 * (used + 1) > slots.size()) Grow();
        size_t slot = kNoSlot;
        if (Find(object, &slot)) return false;
        Enter(slot, object, index);
        return true;
    }
    // Takes the object out; later finds answer 0 for it.
    void Erase(const CObject* object) {
        if (slots.empty() || !object) return;
        for (size_t at = Home(object);; at = (at + 1) & mask) {
            TSlot& s = slots[at];
            if (s.round != round) return;
            if (s.object == object) {
                s.object = Erased();
                s.index = 0;
                --live;
                return;
            }
        }
    }
    size_t Size() const { return live; }
    // The slots the table's memory holds (0 before its first object).
    size_t Capacity() const { return slots.size(); }
    // Makes an empty table large enough for `n` objects without growing: at most half full
    // then, where growing leaves it a quarter full, so that a large cluster's table takes
    // half the memory. A table that holds objects, or is large enough, stays as it is.
    void Reserve(size_t n) {
        if (used != 0) return;
        size_t size = 64;
        while (size < 2 * (n + 1))
            size *= 2;
        if (slots.size() >= size) return;
        MakeSlots(size);
        SetMask(size);
    }
    // Empties the table and keeps its memory: the next round's finds pass over every slot
    // filled before. Only when the rounds' count comes round again is every slot written. The
    // next round starts in address order again.
    void Clear() {
        used = 0;
        live = 0;
        mixed = false;
        if (++round != 0) return;
        for (TSlot& s : slots)
            s = TSlot{};
        round = 1;
    }

    // For tests: what finding each object held takes, as probes, and the longest run of taken
    // slots (which a find of an object not held may have to pass over), and whether the homes
    // are mixed.
    struct TProbeCounts {
        size_t total = 0;
        size_t longest = 0;
        size_t longestRun = 0;
    };
    TProbeCounts CountProbes() const {
        TProbeCounts counts;
        size_t run = 0;
        for (size_t at = 0; at < 2 * slots.size(); ++at) { // twice round: a run may wrap
            const TSlot& s = slots[at & mask];
            run = s.round == round ? run + 1 : 0;
            if (run > counts.longestRun) counts.longestRun = run;
            if (at > mask || s.round != round || s.object == Erased()) continue;
            const size_t probes = ((at - Home(s.object)) & mask) + 1;
            counts.total += probes;
            if (probes > counts.longest) counts.longest = probes;
        }
        if (counts.longestRun > slots.size()) counts.longestRun = slots.size();
        return counts;
    }
    bool MixesHomes() const { return mixed; }

private:
    static constexpr size_t kNoSlot = SIZE_MAX;
    // An object entered this many slots or more past its home says that the addresses crowd
    // into runs: with ordinary layouts in address order each object lies a slot or two from it.
    static constexpr size_t kFarFromHome = 64;
    static constexpr uint64_t kSpanStep = 0x9E3779B97F4A7C15; // odd
    struct TSlot {
        const CObject* object = nullptr; // Erased(): taken out
        int32_t index = 0;
        uint16_t round = 0; // the round it was filled in; of another round: free
    };
    static const CObject* Erased() { return reinterpret_cast<const CObject*>(uintptr_t(1)); }
    size_t Home(const CObject* object) const {
        // Objects lie at least 16 bytes apart: the low bits say nothing. Within one span of the
        // table's size the home is the address's place, so that a walk meeting objects in the
        // order they were made reads the table in order too (the processor fetches ahead); each
        // further span is moved by an odd step, so that objects a multiple of the span apart (of
        // a power-of-two size, many spans of them) take the slots between each other's.
        // Mixed, the home is the top bits of the key's product with the step: neighbours lie
        // anywhere.
        const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) >> 4;
        if (mixed) return static_cast<size_t>((key * kSpanStep) >> (64 - spanBits));
        return static_cast<size_t>(key + (key >> spanBits) * kSpanStep) & mask;
    }
    // Puts the object into a free or erased slot that its search ended at.
    void Enter(size_t slot, const CObject* object, int32_t index) {
        if (slots[slot].round != round) ++used; // an erased slot is counted already
        slots[slot] = {object, index, round};
        ++live;
    }
    // Gives every object its mixed home, then answers Find(object, slot) for an object that
    // is not there.
    [[gnu::noinline, gnu::cold]] int32_t MixAndMiss(const CObject* object, size_t* slot) {
        mixed = true;
        Rebuild(slots.size());
        size_t at = Home(object);
        while (slots[at].round == round)
            at = (at + 1) & mask;
        *slot = at;
        return 0;
    }
    // A fresh table of `size` free slots in place of the one held. One of 4 MB and more is
    // backed by large pages, asked for before its first write: in small pages the first probe
    // of each object took some 30% of a walk of a million objects (the table's 32 MB lie far
    // beyond what the processor keeps translated), and the walk took 1.6 to 1.8 times as long.
    void MakeSlots(size_t size) {
        std::vector<TSlot> fresh;
        fresh.reserve(size);
        if (size * sizeof(TSlot) >= kLargePagesFrom)
            HostAdviseLargePages(fresh.data(), size * sizeof(TSlot));
        fresh.assign(size, TSlot{});
        slots.swap(fresh);
    }
    void SetMask(size_t size) {
        mask = size - 1;
        spanBits = 0;
        while ((size_t{1} << spanBits) < size)
            ++spanBits;
    }
    // Doubles the table (or makes its first), entering the live objects again.
    void Grow() {
        size_t size = slots.empty() ? 64 : slots.size();
        while (4 * (live + 1) > size)
            size *= 2;
        Rebuild(size);
    }
    // A table of `size` slots in place of the one held, with the live objects entered again at
    // their homes as they are now.
    void Rebuild(size_t size) {
        std::vector<TSlot> old;
        old.swap(slots);
        MakeSlots(size);
        SetMask(size);
        used = live;
        for (const TSlot& s : old)
            if (s.round == round && s.object != Erased()) {
                size_t at = Home(s.object);
                while (slots[at].round == round)
                    at = (at + 1) & mask;
                slots[at] = s;
            }
    }

    std::vector<TSlot> slots;
    size_t mask = 0;
    int spanBits = 0;   // the slots are 2^spanBits
    bool mixed = false; // homes mixed, not in address order
    size_t used = 0;    // slots of this round: live and erased
    size_t live = 0;
    uint16_t round = 1; // never 0, the round of a slot never filled
};

// A walk's object list and index table, kept empty between walks for the next one.
struct TWalkTables {
    std::vector<CObject*> objects;
    TObjectIndexTable indices;
    bool lent = false; // a walk has them now
};
