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
