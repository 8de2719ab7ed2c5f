#include "core/kernel/block_pool.h"

#include <new>
#include <utility>

#if VL_BLOCK_POOL_POISONS
#include <sanitizer/asan_interface.h>
// Under the address sanitizer a block given back, and the part of a chunk not cut yet, are
// poisoned, so that a record used after it was let go is caught as it would be on the heap.
#define VL_POOL_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define VL_POOL_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define VL_POOL_POISON(at, bytes) ((void)(at), (void)(bytes))
#define VL_POOL_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

struct TBlockPool::TChunk {
    TChunk* prev;
    TChunk* next;
    std::byte* given; // slots given back, linked through their headers
    uint32_t cut;     // blocks cut from the chunk so far (the rest lie untouched behind)
    uint32_t inUse;   // blocks handed out and not given back
    TBlockPool* pool; // the pool it serves
    uint32_t padding[2];
};

void* TBlockPool::Allocate() {
    TChunk* chunk = open ? open : NewChunk();
    std::byte* slot;
    if (chunk->given) {
        slot = chunk->given;
        chunk->given = *reinterpret_cast<std::byte**>(slot);
    } else {
        slot =
            reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes + lead + chunk->cut * slotSize;
        ++chunk->cut;
    }
    VL_POOL_UNPOISON(slot, slotSize);
    *reinterpret_cast<TChunk**>(slot) = chunk;
    if (chunk == spare) spare = nullptr;
    ++chunk->inUse;
    ++blocksInUse;
    // A chunk with nothing more to give leaves the open ones.
    if (!chunk->given && chunk->cut == kBlockPoolChunkBlocks) Unlink(chunk);
    return slot + kSlotHeaderBytes;
}

void TBlockPool::Free(void* block) noexcept {
    if (!block) return;
    std::byte* slot = static_cast<std::byte*>(block) - kSlotHeaderBytes;
    TChunk* chunk = *reinterpret_cast<TChunk**>(slot);
    const bool wasFull = !chunk->given && chunk->cut == kBlockPoolChunkBlocks;
    // The header of a slot given back links it to the next one; its block is untouched.
    *reinterpret_cast<std::byte**>(slot) = chunk->given;
    chunk->given = slot;
    VL_POOL_POISON(block, slotSize - kSlotHeaderBytes);
    --chunk->inUse;
    --blocksInUse;
    if (wasFull) LinkFirst(chunk);
    if (chunk->inUse != 0) return;
    // Every block is back: the chunk is kept as the spare, or goes when there is one.
    if (!spare) {
        spare = chunk;
        return;
    }
    Unlink(chunk);
    ReleaseChunk(chunk);
}

TBlockPool* TBlockPool::PoolOf(const void* block) noexcept {
    const std::byte* slot = static_cast<const std::byte*>(block) - kSlotHeaderBytes;
    return (*reinterpret_cast<TChunk* const*>(slot))->pool;
}

void TBlockPool::GiveBackSpare() noexcept {
    if (!spare) return;
    Unlink(spare);
    ReleaseChunk(std::exchange(spare, nullptr));
}

void TBlockPool::ReleaseChunk(TChunk* chunk) noexcept {
    VL_POOL_UNPOISON(chunk, kChunkHeaderBytes + lead + kBlockPoolChunkBlocks * slotSize);
    --chunksHeld;
    ::operator delete(chunk);
}

TBlockPool::TChunk* TBlockPool::NewChunk() {
    static_assert(sizeof(TChunk) == kChunkHeaderBytes);
    auto* chunk = static_cast<TChunk*>(
        ::operator new(kChunkHeaderBytes + lead + kBlockPoolChunkBlocks * slotSize));
    chunk->prev = nullptr;
    chunk->next = nullptr;
    chunk->given = nullptr;
    chunk->cut = 0;
    chunk->inUse = 0;
    chunk->pool = this;
    VL_POOL_POISON(reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes,
                   lead + kBlockPoolChunkBlocks * slotSize);
    ++chunksHeld;
    LinkFirst(chunk);
    return chunk;
}

void TBlockPool::Unlink(TChunk* chunk) noexcept {
    if (chunk->prev)
        chunk->prev->next = chunk->next;
    else
        open = chunk->next;
    if (chunk->next) chunk->next->prev = chunk->prev;
    chunk->prev = chunk->next = nullptr;
}

void TBlockPool::LinkFirst(TChunk* chunk) noexcept {
    chunk->prev = nullptr;
    chunk->next = open;
    if (open) open->prev = chunk;
    open = chunk;
}
