/*
 * Serves allocation requests from the C heap behind one size limit and one failure path: a request
 * that is over the limit or refused by the heap ends in Failed, which throws or gives null by the
 * caller's flags. The two room-keeping functions sit on ReAlloc and change the caller's *room only
 * once the block itself has changed, so the pair stays true after a failure. The limit, the count
 * and the start-up flag are unlocked file-level variables.
 */
#include "core/kernel/memory.h"

#include <cstdlib>
#include <cstring>

#include "core/kernel/exception.h"

namespace {

bool sMallocInited = false;
uint64_t sAllocationLimit = UINT64_MAX;
uint64_t sReAllocCount = 0;

bool Allowed(uint32_t size) {
    return size <= sAllocationLimit;
}

void* Failed(int32_t flags) {
    if (flags & kAllocThrow) ThrowMemoryException();
    return nullptr;
}

} // namespace

void* Malloc(uint32_t size, int32_t flags) {
    if (size == 0) return nullptr;
    void* block = Allowed(size) ? std::malloc(size) : nullptr;
    return block ? block : Failed(flags);
}

void* ClearAlloc(uint32_t size, int32_t flags) {
    if (size == 0) return nullptr;
    if (!Allowed(size)) return Failed(flags);
    // A small block is taken from the heap's per-thread cache, which calloc passes by, and
    // cleared here; a large one comes from calloc, which gets fresh pages already clear.
    constexpr uint32_t kClearedByHand = 1024;
    void* block = nullptr;
    if (size <= kClearedByHand) {
        block = std::malloc(size);
        // The compiler would turn malloc and a clearing memset back into calloc: the empty
        // statement hides that the block is malloc's.
        asm("" : "+r"(block));
        if (block) std::memset(block, 0, size);
    } else {
        block = std::calloc(1, size);
    }
    return block ? block : Failed(flags);
}

void* ReAlloc(void* block, uint32_t size, int32_t flags) {
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    // Counts attempts, refused ones included: a growth whose roomy request fails and is repeated
    // at the exact size adds 2.
    ++sReAllocCount;
    void* moved = Allowed(size) ? std::realloc(block, size) : nullptr;
    return moved ? moved : Failed(flags);
}

void* GrowWithRoom(void* block, uint32_t size, uint32_t* room, uint32_t most, int32_t flags) {
    constexpr uint32_t kMostSpare = 16 << 20;
    if (size <= *room) return block;
    uint32_t wanted = size;
    if (*room > 0 && size < most) {
        const uint32_t spare = size / 2 < kMostSpare ? size / 2 : kMostSpare;
        // Comparing the distance to `most` avoids a 32-bit overflow of size + spare. With 80 held
        // and 100 wanted the spare is 50: the block takes 150 when `most` is 1000, but 120 when
        // `most` is 120.
        wanted = most - size > spare ? size + spare : most;
    }
    // Flags 0 keep a refused roomy request from throwing, because the exact size may still fit.
    void* moved = wanted > size ? ReAlloc(block, wanted, 0) : nullptr;
    if (!moved) {
        wanted = size;
        moved = ReAlloc(block, size, flags);
        if (!moved) return nullptr;
    }
    *room = wanted;
    return moved;
}

void* TrimToSize(void* block, uint32_t size, uint32_t* room) {
    if (size == 0) {
        Free(block);
        *room = 0;
        return nullptr;
    }
    if (size >= *room) return block;
    void* moved = ReAlloc(block, size, 0);
    if (!moved) return block;
    *room = size;
    return moved;
}

void Free(void* block) {
    std::free(block);
}

void CleanFree(void** slot) {
    Free(*slot);
    *slot = nullptr;
}

void* SiMalloc(uint32_t size) {
    return Malloc(size, kAllocThrow);
}
void* SiClearAlloc(uint32_t size) {
    return ClearAlloc(size, kAllocThrow);
}
void* SiReAlloc(void* block, uint32_t size) {
    return ReAlloc(block, size, kAllocThrow);
}

bool IsMallocInited() {
    return sMallocInited;
}
void SetMallocInited(bool inited) {
    sMallocInited = inited;
}

void SetAllocationLimitForTesting(uint64_t bytes) {
    sAllocationLimit = bytes;
}

uint64_t ReAllocCountForTesting() {
    return sReAllocCount;
}
