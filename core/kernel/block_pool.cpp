#include "core/kernel/block_pool.h"

#include <new>
#include <utility>

#if VL_BLOCK_POOL_POISONS
#include <sanitizer/asan_interface.h>

#include <cstdio>
#include <cstdlib>
// Under the address sanitizer a block given back, its header with it, and the part of a chunk
// not cut yet are poisoned, so that a record used after it was let go is caught as it would be
// on the heap.
#define VL_POOL_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define VL_POOL_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)

// The sanitizer's allocator tells whether an address begins one of its live blocks, and its size
// (its run-time provides these; not every compiler ships their header).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {
// The words a pool keeps in poisoned slots (a header, the link of a block held) are its own to
// read and write.
__attribute__((no_sanitize_address)) void* LoadWord(const void* at) {
    return *static_cast<void* const*>(at);
}
__attribute__((no_sanitize_address)) void StoreWord(void* at, void* word) {
    *static_cast<void**>(at) = word;
}
} // namespace
#else
#define VL_POOL_POISON(at, bytes) ((void)(at), (void)(bytes))
#define VL_POOL_UNPOISON(at, bytes) ((void)(at), (void)(bytes))

namespace {
inline void* LoadWord(const void* at) {
    return *static_cast<void* const*>(at);
}
inline void StoreWord(void* at, void* word) {
    *static_cast<void**>(at) = word;
}
} // namespace
#endif

namespace {
// Marks a chunk's header, so that a pointer given back is known for a pool's block or not.
constexpr uint32_t kChunkMark = 0x4c4f4f50;
} // namespace

struct TBlockPool::TChunk {
    TChunk* prev;
    TChunk* next;
    std::byte* given; // slots given back, linked through their headers
    uint32_t cut;     // blocks cut from the chunk so far (the rest lie untouched behind)
    uint32_t inUse;   // blocks handed out and not given back (or held before reuse)
    TBlockPool* pool; // the pool it serves
    uint32_t mark;    // kChunkMark while the chunk is the pool's
    uint32_t padding;
};

void* TBlockPool::Allocate() {
#if VL_BLOCK_POOL_POISONS
    if (eachFromHeap) return AllocateFromHeap();
#endif
    TChunk* chunk = open ? open : NewChunk(kBlockPoolChunkBlocks);
    std::byte* slot;
    if (chunk->given) {
        slot = chunk->given;
        VL_POOL_UNPOISON(slot, slotSize);
        chunk->given = *reinterpret_cast<std::byte**>(slot);
    } else {
        slot =
            reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes + lead + chunk->cut * slotSize;
        ++chunk->cut;
        VL_POOL_UNPOISON(slot, slotSize);
    }
    *reinterpret_cast<TChunk**>(slot) = chunk;
    if (chunk == spare) spare = nullptr;
    ++chunk->inUse;
    ++blocksInUse;
    // A chunk with nothing more to give leaves the open ones.
    if (!chunk->given && chunk->cut == kBlockPoolChunkBlocks) Unlink(chunk);
    return slot + kSlotHeaderBytes;
}

// A slot comes back to its chunk, to be handed out again.
inline void TBlockPool::TakeBack(std::byte* slot) noexcept {
    auto* chunk = static_cast<TChunk*>(LoadWord(slot));
    const bool wasFull = !chunk->given && chunk->cut == kBlockPoolChunkBlocks;
    // The header of a slot given back links it to the next one; its block is untouched.
    StoreWord(slot, chunk->given);
    chunk->given = slot;
    VL_POOL_POISON(slot, slotSize);
    --chunk->inUse;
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

void TBlockPool::Free(void* block) noexcept {
    if (!block) return;
    std::byte* slot = static_cast<std::byte*>(block) - kSlotHeaderBytes;
#if VL_BLOCK_POOL_POISONS
    if (CheckedChunkOf(block)->pool != this)
        ReportBadBlock(block, "a block given back to a pool not its own");
    --blocksInUse;
    Hold(slot);
#else
    --blocksInUse;
    TakeBack(slot);
#endif
}

TBlockPool* TBlockPool::PoolOf(const void* block) noexcept {
#if VL_BLOCK_POOL_POISONS
    return CheckedChunkOf(block)->pool;
#else
    const std::byte* slot = static_cast<const std::byte*>(block) - kSlotHeaderBytes;
    return (*reinterpret_cast<TChunk* const*>(slot))->pool;
#endif
}

void TBlockPool::LetGoOfHeld() noexcept {
#if VL_BLOCK_POOL_POISONS
    if (!held) return;
    for (; holding > 0; --holding) {
        LetGo(held[heldOldest]);
        heldOldest = (heldOldest + 1) % holdingMost;
    }
    heldOldest = 0;
    ::operator delete(std::exchange(held, nullptr));
    if (prevHolding)
        prevHolding->nextHolding = nextHolding;
    else
        sHolding = nextHolding;
    if (nextHolding) nextHolding->prevHolding = prevHolding;
    prevHolding = nextHolding = nullptr;
#endif
}

void TBlockPool::LetGoOfAllHeld() noexcept {
#if VL_BLOCK_POOL_POISONS
    while (sHolding)
        sHolding->LetGoOfHeld();
#endif
}

void TBlockPool::GiveBackSpare() noexcept {
    LetGoOfHeld();
    if (!spare) return;
    Unlink(spare);
    ReleaseChunk(std::exchange(spare, nullptr));
}

#if VL_BLOCK_POOL_POISONS
constinit TBlockPool* TBlockPool::sHolding = nullptr;

// A block given back is poisoned whole and joins the end of those held; the oldest held goes
// back to its chunk once more are held than the pool keeps (at once, when no ring can be had).
void TBlockPool::Hold(std::byte* slot) noexcept {
    VL_POOL_POISON(slot, slotSize);
    if (!held) {
        held = static_cast<std::byte**>(
            ::operator new(holdingMost * sizeof(std::byte*), std::nothrow));
        if (!held) {
            LetGo(slot);
            return;
        }
        nextHolding = sHolding;
        if (sHolding) sHolding->prevHolding = this;
        sHolding = this;
    }
    if (holding == holdingMost) {
        std::byte* oldest = std::exchange(held[heldOldest], slot);
        heldOldest = (heldOldest + 1) % holdingMost;
        LetGo(oldest);
        return;
    }
    held[(heldOldest + holding) % holdingMost] = slot;
    ++holding;
}

// A block that is a chunk of one of its own: nothing but its holder knows it, so that the leak
// checker reports it when its holder forgets it.
void* TBlockPool::AllocateFromHeap() {
    TChunk* chunk = NewChunk(1);
    std::byte* slot = reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes + lead;
    chunk->cut = 1;
    chunk->inUse = 1;
    VL_POOL_UNPOISON(slot, slotSize);
    *reinterpret_cast<TChunk**>(slot) = chunk;
    ++blocksInUse;
    return slot + kSlotHeaderBytes;
}

// A block held long enough goes back to its chunk, or with it to the heap when it is its own.
void TBlockPool::LetGo(std::byte* slot) noexcept {
    if (!eachFromHeap) {
        TakeBack(slot);
        return;
    }
    ReleaseChunk(static_cast<TChunk*>(LoadWord(slot)));
}

// The chunk of a block handed out, told from its header and checked against the sanitizer's
// allocator and the chunk's own record; anything else stops the program.
TBlockPool::TChunk* TBlockPool::CheckedChunkOf(const void* block) noexcept {
    const auto* slot = static_cast<const std::byte*>(block) - kSlotHeaderBytes;
    const bool slotPoisoned = reinterpret_cast<uintptr_t>(block) % alignof(void*) == 0 &&
                              __asan_address_is_poisoned(slot);
    bool ours = false;
    auto* chunk = static_cast<TChunk*>(
        reinterpret_cast<uintptr_t>(block) % alignof(void*) == 0 ? LoadWord(slot) : nullptr);
    if (chunk && __sanitizer_get_ownership(chunk) &&
        __sanitizer_get_allocated_size(chunk) >= kChunkHeaderBytes && chunk->mark == kChunkMark) {
        const TBlockPool* pool = chunk->pool;
        const auto* first =
            reinterpret_cast<const std::byte*>(chunk) + kChunkHeaderBytes + pool->lead;
        const auto at = size_t(slot - first);
        ours = slot >= first && at % pool->slotSize == 0 && at / pool->slotSize < chunk->cut;
    }
    if (!ours)
        ReportBadBlock(block, slotPoisoned ? "a block given back twice, or not a block of a pool"
                                           : "not a block of a pool");
    // A block handed out has its header readable; once given back, poisoned.
    if (slotPoisoned || __asan_address_is_poisoned(block))
        ReportBadBlock(block, "a block given back twice");
    return chunk;
}

void TBlockPool::ReportBadBlock(const void* block, const char* what) noexcept {
    std::fprintf(stderr, "ERROR: TBlockPool: %s: %p\n", what, block);
    __sanitizer_print_stack_trace();
    std::abort();
}
#endif

void TBlockPool::ReleaseChunk(TChunk* chunk) noexcept {
#if VL_BLOCK_POOL_POISONS
    VL_POOL_UNPOISON(chunk, kChunkHeaderBytes + lead +
                                (eachFromHeap ? 1 : kBlockPoolChunkBlocks) * slotSize);
#endif
    chunk->mark = 0;
    --chunksHeld;
    ::operator delete(chunk);
}

TBlockPool::TChunk* TBlockPool::NewChunk(uint32_t blocks) {
    static_assert(sizeof(TChunk) == kChunkHeaderBytes);
    auto* chunk =
        static_cast<TChunk*>(::operator new(kChunkHeaderBytes + lead + blocks * slotSize));
    chunk->prev = nullptr;
    chunk->next = nullptr;
    chunk->given = nullptr;
    chunk->cut = 0;
    chunk->inUse = 0;
    chunk->pool = this;
    chunk->mark = kChunkMark;
    chunk->padding = 0;
    VL_POOL_POISON(reinterpret_cast<std::byte*>(chunk) + kChunkHeaderBytes,
                   lead + blocks * slotSize);
    ++chunksHeld;
    // (A block's own chunk is no open one: it is known only to the block's holder.)
    if (!VL_BLOCK_POOL_POISONS || blocks == kBlockPoolChunkBlocks) LinkFirst(chunk);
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
