#include "core/kernel/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if VL_BLOCK_POOL_POISONS
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

// The bytes the sanitizer's allocator has handed out and not had back (its run-time provides
// it; not every compiler ships the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

struct TLive {
    uint8_t* block;
    uint8_t mark;
};

// Blocks taken and given back in random order, each filled with its own mark: no block
// overlaps another or its chunk's bookkeeping, each is aligned (a wide pool's as the heap
// aligns) and tells its pool, the counts follow, and once every block is back only the spare
// chunk is held.
TEST(BlockPool, BlocksTakenAndGivenBackInAnyOrderKeepTheirBytesAndLeaveOneChunk) {
    struct TCase {
        size_t blockSize;
        uint32_t seed;
        bool wide;
    };
    const TCase cases[] = {{1, 1, false},   {8, 2, false},    {13, 3, false}, {40, 4, false},
                           {104, 5, false}, {1000, 6, false}, {1, 7, true},   {16, 8, true},
                           {24, 9, true},   {40, 10, true},   {520, 11, true}};
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::to_string(test.blockSize) + (test.wide ? " wide" : ""));
        TBlockPool pool(test.blockSize, test.wide, TBlockPoolSource::kChunks);
        const size_t alignment = test.wide ? kBlockPoolWideAlignment : alignof(void*);
        std::mt19937 random(test.seed);
        std::vector<TLive> live;
        uint8_t nextMark = 0;
        auto check = [&](const TLive& l) {
            for (size_t i = 0; i < test.blockSize; ++i)
                if (l.block[i] != l.mark) return false;
            return true;
        };
        // Rounds that grow, shrink and grow again, past several chunks.
        for (const size_t target :
             {size_t{700}, size_t{40}, size_t{1500}, size_t{0}, size_t{300}}) {
            while (live.size() != target) {
                const bool take = live.size() < target ? random() % 4 != 0 : random() % 4 == 0;
                if (take) {
                    auto* block = static_cast<uint8_t*>(pool.Allocate());
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
                    ASSERT_EQ(TBlockPool::PoolOf(block), &pool);
                    std::memset(block, ++nextMark, test.blockSize);
                    live.push_back({block, nextMark});
                } else if (!live.empty()) {
                    const size_t at = random() % live.size();
                    ASSERT_TRUE(check(live[at]));
                    pool.Free(live[at].block);
                    live[at] = live.back();
                    live.pop_back();
                }
                ASSERT_EQ(pool.BlocksInUse(), live.size());
            }
            for (const TLive& l : live)
                ASSERT_TRUE(check(l));
            // Chunks hold at least the blocks in use; the rest is bounded by what the round
            // before left partly used.
            EXPECT_GE(uint64_t(pool.ChunksHeld()) * kBlockPoolChunkBlocks, live.size());
        }
        std::shuffle(live.begin(), live.end(), random);
        for (const TLive& l : live) {
            ASSERT_TRUE(check(l));
            pool.Free(l.block);
        }
        EXPECT_EQ(pool.BlocksInUse(), 0u);
        // (Under the address sanitizer the blocks given back are held a while.)
        pool.LetGoOfHeld();
        EXPECT_EQ(pool.ChunksHeld(), 1u);
        // The spare chunk serves the next blocks without another.
        void* again = pool.Allocate();
        EXPECT_EQ(pool.ChunksHeld(), 1u);
        pool.Free(again);
        pool.Free(nullptr);
        pool.LetGoOfHeld();
        EXPECT_EQ(pool.ChunksHeld(), 1u);
        pool.GiveBackSpare();
        EXPECT_EQ(pool.ChunksHeld(), 0u);
    }
}

#if VL_BLOCK_POOL_POISONS
// Under the address sanitizer each block is the heap's own allocation, held poisoned a while
// once given back and then the heap's again: a block used after that is caught by the heap.
TEST(BlockPool, UnderTheSanitizerEachBlockIsItsOwnAllocation) {
    TBlockPool pool(40, true);
    std::vector<char*> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(static_cast<char*>(pool.Allocate()));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % kBlockPoolWideAlignment, 0u);
        EXPECT_EQ(TBlockPool::PoolOf(blocks.back()), &pool);
        EXPECT_EQ(__asan_region_is_poisoned(blocks.back() - sizeof(void*), 40 + sizeof(void*)),
                  nullptr);
    }
    EXPECT_EQ(pool.ChunksHeld(), 3u);
    EXPECT_EQ(pool.BlocksInUse(), 3u);
    pool.Free(blocks[1]);
    EXPECT_TRUE(__asan_address_is_poisoned(blocks[1]));
    EXPECT_EQ(pool.BlocksInUse(), 2u);
    EXPECT_EQ(pool.ChunksHeld(), 3u);
    pool.LetGoOfHeld();
    EXPECT_EQ(pool.ChunksHeld(), 2u);
    volatile char* gone = blocks[1];
    EXPECT_DEATH(gone[8] = 1, "heap-use-after-free");
    pool.Free(blocks[0]);
    pool.Free(blocks[2]);
    pool.GiveBackSpare();
    EXPECT_EQ(pool.ChunksHeld(), 0u);
}

// Under the address sanitizer a block given back is poisoned whole, its header too, and held
// before it is handed out again: the next blocks are others, until the pool lets go of those it
// holds (or holds more than it keeps).
TEST(BlockPool, ABlockGivenBackIsPoisonedAndHeldBeforeItIsHandedOutAgain) {
    TBlockPool pool(24, false, TBlockPoolSource::kChunks);
    auto* first = static_cast<char*>(pool.Allocate());
    void* second = pool.Allocate();
    EXPECT_EQ(__asan_region_is_poisoned(first - sizeof(void*), 24 + sizeof(void*)), nullptr);
    pool.Free(first);
    for (size_t at = 0; at < 24 + sizeof(void*); at += 8)
        EXPECT_TRUE(__asan_address_is_poisoned(first - sizeof(void*) + at));
    EXPECT_EQ(__asan_region_is_poisoned(second, 24), nullptr);
    void* other = pool.Allocate();
    EXPECT_NE(other, first);
    pool.Free(other);
    pool.LetGoOfHeld();
    // Handed out last in, first out once let go of.
    void* again = pool.Allocate();
    void* firstAgain = pool.Allocate();
    EXPECT_EQ(again, other);
    EXPECT_EQ(firstAgain, first);
    EXPECT_EQ(__asan_region_is_poisoned(firstAgain, 24), nullptr);
    pool.Free(again);
    pool.Free(firstAgain);
    pool.Free(second);
    pool.GiveBackSpare();
    EXPECT_EQ(pool.ChunksHeld(), 0u);
}

// The pool holds a bounded number of blocks: past them the oldest held is handed out again.
TEST(BlockPool, ThePoolHoldsABoundedNumberOfBlocksGivenBack) {
    // 200-byte blocks take 208-byte slots, of which 1 MB holds 5041.
    TBlockPool pool(200, false, TBlockPoolSource::kChunks);
    const size_t holds = 5041;
    void* oldest = pool.Allocate();
    pool.Free(oldest);
    std::vector<void*> taken;
    bool seen = false;
    for (size_t i = 0; i < holds + 2 && !seen; ++i) {
        taken.push_back(pool.Allocate());
        seen = taken.back() == oldest;
        if (!seen) pool.Free(taken.back());
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(taken.size(), holds + 1);
    pool.Free(taken.back());
    pool.GiveBackSpare();
    EXPECT_EQ(pool.ChunksHeld(), 0u);
}

// What every pool holds is let go of at once, the heap left as before the blocks were taken
// (the fuzzers' leak checks count on it), whatever pools let go of their own before or went.
TEST(BlockPool, AllPoolsLetGoOfTheirHeldBlocksAtOnce) {
    TBlockPool::LetGoOfAllHeld();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    TBlockPool ownBlocks(40);
    TBlockPool chunked(72, true, TBlockPoolSource::kChunks);
    {
        TBlockPool gone(40);
        gone.Free(gone.Allocate());
        gone.LetGoOfHeld();
    }
    TBlockPool lettingGo(24);
    for (TBlockPool* pool : {&ownBlocks, &chunked, &lettingGo}) {
        std::vector<void*> taken;
        for (int i = 0; i < 10; ++i)
            taken.push_back(pool->Allocate());
        for (void* block : taken)
            pool->Free(block);
    }
    lettingGo.LetGoOfHeld();
    EXPECT_EQ(ownBlocks.ChunksHeld(), 10u);
    TBlockPool::LetGoOfAllHeld();
    EXPECT_EQ(ownBlocks.ChunksHeld(), 0u);
    EXPECT_EQ(lettingGo.ChunksHeld(), 0u);
    // Blocks of chunks go back to their chunk, kept as the spare.
    EXPECT_EQ(chunked.ChunksHeld(), 1u);
    chunked.GiveBackSpare();
    EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before);
    // A pool holds again after it let go.
    ownBlocks.Free(ownBlocks.Allocate());
    EXPECT_EQ(ownBlocks.ChunksHeld(), 1u);
    TBlockPool::LetGoOfAllHeld();
    EXPECT_EQ(ownBlocks.ChunksHeld(), 0u);
}

// A pool that goes while holding blocks lets go of them and of its spare chunk as it goes: what
// every pool holds can then be let go of at once, and the heap is as before the pool was made.
TEST(BlockPool, APoolThatGoesWhileHoldingLeavesNoneToLetGoOf) {
    TBlockPool::LetGoOfAllHeld();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    TBlockPool staying(24);
    staying.Free(staying.Allocate());
    for (const TBlockPoolSource source :
         {TBlockPoolSource::kBuildsOwn, TBlockPoolSource::kChunks}) {
        TBlockPool gone(40, false, source);
        std::vector<void*> taken;
        for (int i = 0; i < 5; ++i)
            taken.push_back(gone.Allocate());
        for (void* block : taken)
            gone.Free(block);
        EXPECT_GE(gone.ChunksHeld(), 1u);
    }
    EXPECT_EQ(staying.ChunksHeld(), 1u);
    TBlockPool::LetGoOfAllHeld();
    EXPECT_EQ(staying.ChunksHeld(), 0u);
    EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before);
}

TEST(BlockPoolDeathTest, ABlockUsedAfterItWasGivenBackIsCaught) {
    TBlockPool pool(40);
    auto* block = static_cast<volatile char*>(pool.Allocate());
    pool.Free(const_cast<char*>(block));
    EXPECT_DEATH(block[16] = 1, "use-after-poison");
    pool.GiveBackSpare();
}

// A block given back twice, or a pointer that is no block of the pool's, stops the program
// with a report, whether the block is still held or already back in its chunk (or the heap's),
// blocks of chunks or each its own.
TEST(BlockPoolDeathTest, ABlockGivenBackTwiceOrNotAPoolsIsReported) {
    for (const TBlockPoolSource source :
         {TBlockPoolSource::kBuildsOwn, TBlockPoolSource::kChunks}) {
        SCOPED_TRACE(source == TBlockPoolSource::kChunks ? "chunks" : "each its own");
        TBlockPool pool(40, false, source);
        TBlockPool otherPool(40, false, source);
        void* block = pool.Allocate();
        void* kept = pool.Allocate();
        void* others = otherPool.Allocate();
        pool.Free(block);
        EXPECT_DEATH(pool.Free(block), "TBlockPool: a block given back twice");
        EXPECT_DEATH(pool.Free(static_cast<char*>(kept) + 8), "TBlockPool: not a block of a pool");
        EXPECT_DEATH(pool.Free(others), "TBlockPool: a block given back to a pool not its own");
        std::vector<uint64_t> heap(8);
        EXPECT_DEATH(pool.Free(&heap[2]), "TBlockPool: not a block of a pool");
        pool.LetGoOfHeld();
        EXPECT_DEATH(pool.Free(block), "TBlockPool: a block given back twice, or not a block");
        pool.Free(kept);
        otherPool.Free(others);
        pool.GiveBackSpare();
        otherPool.GiveBackSpare();
    }
}

// Blocks that nothing points to any more are leaks the leak checker reports: a chunk's whole
// run of blocks (the leak checker tells a chunk reached, not each block in it).
[[gnu::noinline]] void LeakAChunksBlocks(TBlockPool& pool) {
    auto* blocks = new std::vector<void*>;
    for (uint32_t i = 0; i < kBlockPoolChunkBlocks; ++i)
        blocks->push_back(pool.Allocate());
    std::fill(blocks->begin(), blocks->end(), nullptr);
    delete blocks;
}

TEST(BlockPoolDeathTest, BlocksNothingPointsToAreReportedAsLeaks) {
    EXPECT_DEATH(
        {
            TBlockPool pool(40, false, TBlockPoolSource::kChunks);
            LeakAChunksBlocks(pool);
            __lsan_do_leak_check();
            std::exit(0);
        },
        "LeakSanitizer: detected memory leaks");
}

// Blocks taken beside one another, of which the one asked for is forgotten.
[[gnu::noinline]] std::vector<void*>* TakeBlocksForgetting(TBlockPool& pool, size_t forgotten) {
    auto* blocks = new std::vector<void*>;
    for (size_t i = 0; i < 4; ++i)
        blocks->push_back(pool.Allocate());
    if (forgotten < blocks->size()) (*blocks)[forgotten] = nullptr;
    return blocks;
}

// Each block is its own to the leak checker: one forgotten beside others still held is
// reported (its own 40 bytes and the pool's 56 before them), and none when none is.
TEST(BlockPoolDeathTest, OneBlockNothingPointsToBesideOthersHeldIsReportedAsALeak) {
    EXPECT_DEATH(
        {
            TBlockPool pool(40);
            static std::vector<void*>* held = TakeBlocksForgetting(pool, 2);
            __lsan_do_leak_check();
            std::exit(held->size() == 4 ? 0 : 2);
        },
        "Direct leak of 96 byte\\(s\\) in 1 object");
    EXPECT_EXIT(
        {
            TBlockPool pool(40);
            static std::vector<void*>* held = TakeBlocksForgetting(pool, 4);
            __lsan_do_leak_check();
            std::exit(held->size() == 4 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}
#endif

} // namespace
