// Plain memory blocks of the C run-time heap: no header, no relocation, blocks never move
// while they live. A size of 0 gives null. A failed allocation answers null, or throws the
// memory exception when the flags hold kAllocThrow; the Si forms always throw.
#pragma once

#include <cstdint>

constexpr int32_t kAllocThrow = 0x200; // every other flag bit has no effect here

void* Malloc(uint32_t size, int32_t flags);
void* ClearAlloc(uint32_t size, int32_t flags);
// Size 0 frees the block and gives null; a null block allocates. On failure the old block
// stays valid and untouched.
void* ReAlloc(void* block, uint32_t size, int32_t flags);
void Free(void* block);
// Frees *slot and sets it to null.
void CleanFree(void** slot);
template <typename T>
void CleanFree(T** slot) {
    Free(*slot);
    *slot = nullptr;
}

// A block that keeps spare room beyond its size as it grows, so that growing it in small steps
// moves its bytes a bounded number of times; such a block holds up to 1.5 times its size.
// `*room` is what the block holds (0 for none). A size within the room keeps the block; past it
// the block takes half the size again (at most 16 MB, at most `most` bytes in all) when the
// heap has that, else exactly `size`; a first block takes exactly `size`. Gives the block, and
// `*room` what it now holds; on failure null (or the memory exception with kAllocThrow), the
// block and `*room` as they were.
void* GrowWithRoom(void* block, uint32_t size, uint32_t* room, uint32_t most, int32_t flags);
// Gives a block's room beyond `size` back to the heap (size 0 frees it). This never fails: when the
// heap cannot give the smaller block, the larger one is kept, its bytes untouched.
void* TrimToSize(void* block, uint32_t size, uint32_t* room);

void* SiMalloc(uint32_t size);
void* SiClearAlloc(uint32_t size);
void* SiReAlloc(void* block, uint32_t size);

// True once the program's entry has passed its early start-up steps.
bool IsMallocInited();
void SetMallocInited(bool inited);

// Makes every request of more than `bytes` fail as if the heap had no room, so that tests can
// reach the failure paths; UINT64_MAX (the default) removes the limit.
void SetAllocationLimitForTesting(uint64_t bytes);
// How many times ReAlloc has resized a block since the program started, so that tests can show
// that a growing structure reallocates a bounded number of times.
uint64_t ReAllocCountForTesting();
