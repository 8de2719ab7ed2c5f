// TBlockPool: blocks of one size for records that are made and let go by the thousand (an item's
// record and its cluster's extension, one each for every component a document reads, and the
// objects themselves, a pool for each size). Blocks are
// cut from chunks of kBlockPoolChunkBlocks in turn, so that the records of one walk lie side by
// side and a block is taken or given back in a few instructions, where the C library's heap,
// broken into pieces by the objects made between them, spends a couple of hundred. A chunk whose
// blocks have all come back goes back to the heap, but for one kept for the next records: a
// closed document leaves at most that chunk behind.
//
// Under the address sanitizer a block given back is poisoned whole, its header too, and held
// a while (kBlockPoolHoldingBytes of each pool's) before it is let go of, so that a use after
// it was let go is caught as on the heap; a block given back twice, or a pointer that is no
// pool's block, stops the program with a report. There each block is also the heap's own
// allocation, laid out as a chunk of one, so that the leak checker reports a block nothing
// points to as it would any other (it tells a chunk reached, not each block in it); a pool
// made with TBlockPoolSource::kChunks cuts its blocks from chunks as the optimised build does.
//
// A pool serves the one program thread that runs at a time, as every structure of the system
// does. Its constructor is constexpr and it has no destructor, so that a pool defined at
// namespace scope is ready before any code runs and still serves blocks given back while the
// program ends.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the build has the address sanitizer: a pool then poisons the blocks given back.
#if defined(__SANITIZE_ADDRESS__)
#define VL_BLOCK_POOL_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_BLOCK_POOL_POISONS 1
#endif
#endif
#ifndef VL_BLOCK_POOL_POISONS
#define VL_BLOCK_POOL_POISONS 0
#endif

// The blocks in a chunk.
constexpr uint32_t kBlockPoolChunkBlocks = 256;

// The widest alignment a pool gives its blocks: that of the heap's.
constexpr size_t kBlockPoolWideAlignment = 16;

// Under the address sanitizer, the bytes of blocks given back that each pool holds before it
// hands them out again (at least one block).
constexpr size_t kBlockPoolHoldingBytes = size_t{1} << 20;

// Where a pool's blocks come from: under the address sanitizer each from the heap unless it is
// asked to cut them from chunks (its tests do); chunks in every other build.
enum class TBlockPoolSource : uint8_t { kBuildsOwn, kChunks };

class TBlockPool {
public:
    // Blocks of `blockSize` bytes, aligned for any pointer or 64-bit number, or with `wide` as
    // the heap aligns its blocks (kBlockPoolWideAlignment).
    explicit constexpr TBlockPool(size_t blockSize, bool wide = false,
                                  TBlockPoolSource source = TBlockPoolSource::kBuildsOwn)
        : slotSize(SlotSizeFor(blockSize, wide)), lead(LeadFor(wide))
#if VL_BLOCK_POOL_POISONS
          ,
          holdingMost(HoldingMostFor(SlotSizeFor(blockSize, wide))),
          eachFromHeap(source != TBlockPoolSource::kChunks)
#endif
    {
        static_cast<void>(source);
    }
#if VL_BLOCK_POOL_POISONS
    // A pool that goes lets go of what it holds, so that the list of pools holding blocks
    // keeps no pool gone, and gives back its spare chunk (without the sanitizer a pool holds
    // none, and one that goes is one that lived as long as the program).
    ~TBlockPool() {
        GiveBackSpare();
    }
#endif
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;

    // A block; throws std::bad_alloc when no chunk can be had.
    void* Allocate();
    // Gives back a block of this pool; null does nothing.
    void Free(void* block) noexcept;
    // The pool whose block this is (the address before a block is its chunk's).
    static TBlockPool* PoolOf(const void* block) noexcept;
    // Gives the spare chunk back to the heap (a pool that goes with its blocks all back); under
    // the address sanitizer the blocks held are let go first.
    void GiveBackSpare() noexcept;
    // Lets go of the blocks given back and held before reuse (none but under the address
    // sanitizer), so that their chunks go back to the heap as they would without it.
    void LetGoOfHeld() noexcept;
    // Lets go of the blocks that every pool holds. A fuzzing run calls it after each input: the
    // leak checker then finds the heap as the input left it, without one input's blocks held
    // over into the next, and with as many blocks given back as were taken. Weak, so that a
    // target built without the pools (a reader that stands alone) links without it.
    [[gnu::weak]] static void LetGoOfAllHeld() noexcept;
#if VL_BLOCK_POOL_POISONS
    // Stops the program with a report of `block`, given back twice or no pool's.
    [[noreturn]] static void ReportBadBlock(const void* block, const char* what) noexcept;
#endif

    // The bytes of each allocation that a pool of blocks of `blockSize` asks the heap for: a
    // chunk, or under the address sanitizer one block's (a test makes that one allocation fail).
    static constexpr size_t ChunkBytesFor(size_t blockSize, bool wide = false) {
        return kChunkHeaderBytes + LeadFor(wide) +
               (VL_BLOCK_POOL_POISONS ? 1 : kBlockPoolChunkBlocks) * SlotSizeFor(blockSize, wide);
    }
    // Blocks handed out and not given back, and chunks held (the spare one among them; under
    // the address sanitizer each block handed out or held is its own).
    uint32_t BlocksInUse() const {
        return blocksInUse;
    }
    uint32_t ChunksHeld() const {
        return chunksHeld;
    }

private:
    struct TChunk;
    // Each block is preceded by its chunk's address (while given back, by the next slot given
    // back).
    static constexpr size_t kSlotHeaderBytes = sizeof(void*);
    static constexpr size_t kChunkHeaderBytes = 48;
    static constexpr size_t SlotSizeFor(size_t blockSize, bool wide) {
        const size_t slot =
            kSlotHeaderBytes + (blockSize + alignof(void*) - 1) / alignof(void*) * alignof(void*);
        return wide ? (slot + kBlockPoolWideAlignment - 1) / kBlockPoolWideAlignment *
                          kBlockPoolWideAlignment
                    : slot;
    }
    // The bytes between a chunk's header and its first slot: none, or what brings a wide
    // pool's blocks to their alignment (a chunk is aligned as the heap aligns).
    static constexpr size_t LeadFor(bool wide) {
        return wide ? (kBlockPoolWideAlignment -
                       (kChunkHeaderBytes + kSlotHeaderBytes) % kBlockPoolWideAlignment) %
                          kBlockPoolWideAlignment
                    : 0;
    }
    TChunk* NewChunk(uint32_t blocks);
    void ReleaseChunk(TChunk* chunk) noexcept;
    void Unlink(TChunk* chunk) noexcept;
    void LinkFirst(TChunk* chunk) noexcept;
    void TakeBack(std::byte* slot) noexcept;
#if VL_BLOCK_POOL_POISONS
    static constexpr uint32_t HoldingMostFor(size_t slot) {
        return slot >= kBlockPoolHoldingBytes ? 1u : uint32_t(kBlockPoolHoldingBytes / slot);
    }
    static TChunk* CheckedChunkOf(const void* block) noexcept;
    void Hold(std::byte* slot) noexcept;
    void* AllocateFromHeap();
    void LetGo(std::byte* slot) noexcept;
#endif

    size_t slotSize;
    size_t lead;
#if VL_BLOCK_POOL_POISONS
    // The slots given back and held, in a ring of holdingMost made at the first (kept apart
    // from the poisoned slots, whose words the leak checker does not read): holding of them
    // from heldOldest on.
    uint32_t holdingMost;
    uint32_t holding = 0;
    uint32_t heldOldest = 0;
    std::byte** held = nullptr;
    // The pools that have a ring, linked while they have it, for LetGoOfAllHeld.
    TBlockPool* prevHolding = nullptr;
    TBlockPool* nextHolding = nullptr;
    static TBlockPool* sHolding;
    // Each block its own chunk of one, known to nothing but its holders (and the ring while
    // held), so that the leak checker sees each block.
    bool eachFromHeap;
#endif
    // The chunks that have a block to give (cut or given back), the one to take from first.
    TChunk* open = nullptr;
    // A chunk whose blocks have all come back, kept for the next ones (it is also open).
    TChunk* spare = nullptr;
    uint32_t blocksInUse = 0;
    uint32_t chunksHeld = 0;
};
