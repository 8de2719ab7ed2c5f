#include "core/kernel/block_pool.h"

#include <new>
#include <utility>

struct TBlockPool::TChunk {
    TChunk* prev;
    TChunk* next;
    void* given;    // blocks given back, linked through their first word
    uint32_t cut;   // blocks cut from the chunk so far (the rest lie untouched behind)
    uint32_t inUse; // blocks handed out and not given back
    uint32_t padding[4];
};

void* TBlockPool::Allocate() {
    TChunk* chunk = open ? open : NewChunk();
    std::byte* slot;
    if (chunk->given) {
        slot = static_cast<std::byte*>(chunk->given) - kSlotHeaderBytes;
        chunk->given = *static_cast<void**>(chunk->given);
    } else {
        slot = reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes + chunk->cut * slotSize;
        *reinterpret_cast<TChunk**>(slot) = chunk;
        ++chunk->cut;
    }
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
    *static_cast<void**>(block) = chunk->given;
    chunk->given = block;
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
    --chunksHeld;
    ::operator delete(chunk);
}

void TBlockPool::GiveBackSpare() noexcept {
    if (!spare) return;
    Unlink(spare);
    ::operator delete(std::exchange(spare, nullptr));
    --chunksHeld;
}

TBlockPool::TChunk* TBlockPool::NewChunk() {
    static_assert(sizeof(TChunk) == kChunkHeaderBytes);
    auto* chunk =
        static_cast<TChunk*>(::operator new(kChunkHeaderBytes + kBlockPoolChunkBlocks * slotSize));
    chunk->prev = nullptr;
    chunk->next = nullptr;
    chunk->given = nullptr;
    chunk->cut = 0;
    chunk->inUse = 0;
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
