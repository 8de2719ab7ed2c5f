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
        TBlockPool pool(test.blockSize, test.wide);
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
        EXPECT_EQ(pool.ChunksHeld(), 1u);
        // The spare chunk serves the next blocks without another.
        void* again = pool.Allocate();
        EXPECT_EQ(pool.ChunksHeld(), 1u);
        pool.Free(again);
        pool.Free(nullptr);
        EXPECT_EQ(pool.ChunksHeld(), 1u);
        pool.GiveBackSpare();
        EXPECT_EQ(pool.ChunksHeld(), 0u);
    }
}

#if VL_BLOCK_POOL_POISONS
// Under the address sanitizer a block given back is poisoned, as the heap's would be, and a block
// handed out again is not.
TEST(BlockPool, ABlockGivenBackIsPoisonedUntilItIsHandedOutAgain) {
    TBlockPool pool(24);
    void* first = pool.Allocate();
    void* second = pool.Allocate();
    EXPECT_EQ(__asan_region_is_poisoned(first, 24), nullptr);
    pool.Free(first);
    for (size_t at = 0; at < 24; at += 8)
        EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(first) + at));
    EXPECT_EQ(__asan_region_is_poisoned(second, 24), nullptr);
    void* again = pool.Allocate();
    EXPECT_EQ(again, first);
    EXPECT_EQ(__asan_region_is_poisoned(again, 24), nullptr);
    pool.Free(again);
    pool.Free(second);
    pool.GiveBackSpare();
}
#endif

} // namespace
