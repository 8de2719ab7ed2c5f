// CGReferenceList: the chart's links to the calculation engine, one use-counted entry per
// (object, tag) pair. A formula's address in the chart is the index of its entry within the
// contents, so an index stays with its pair for as long as the entry has uses: a freed slot is
// reused only by a later pair.
#pragma once

#include <cstdint>
#include <vector>

class CObject;

class CGReferenceList {
public:
    // The entry of the pair, found or made, with one more use; its index (from 1).
    int32_t FindOrAdd(const CObject* owner, uint32_t tag);
    // The entry of the pair without a use taken; 0 when there is none.
    int32_t Find(const CObject* owner, uint32_t tag) const;
    // Gives one use of the entry back; the slot is freed at its last use.
    void DeleteAt(int32_t index);
    int32_t UseCount(int32_t index) const;
    // The entries still in use.
    int32_t CountUsed() const;

private:
    struct TEntry {
        const CObject* owner = nullptr;
        uint32_t tag = 0;
        int32_t uses = 0;
    };
    std::vector<TEntry> entries;
};
