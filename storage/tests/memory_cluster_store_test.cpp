// The data of the tests' and benchmarks' cluster store: an item written piece by piece (as a
// cluster's stream writes it) grows with room to spare and keeps every byte written, what it
// gains reads as zeros, a growth the heap refuses leaves the item as it was, and shrinking never
// fails.
#include "storage/testing/memory_cluster_store.h"

#include "core/kernel/memory.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

class MemoryClusterStoreData : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        store = new CMemoryClusterStore;
        item = store->MakeItem(0, 0, nullptr);
        ASSERT_NE(item, nullptr);
    }
    void TearDown() override {
        SetAllocationLimitForTesting(UINT64_MAX);
        if (item) item->Release();
        store->Release();
        KernelTest::TearDown();
    }
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> b(static_cast<size_t>(item->Size()));
        if (!b.empty()) {
            EXPECT_EQ(item->Read(0, b.data(), item->Size()), item->Size());
        }
        return b;
    }
    // The byte that the writes below put at `at`.
    static uint8_t Written(size_t at) { return static_cast<uint8_t>(at * 7 + at / 251); }

    CMemoryClusterStore* store = nullptr;
    Sorvex::IItemRecord* item = nullptr;
};

TEST_F(MemoryClusterStoreData,
       GrownPieceByPieceItMovesRarelyThroughTheHeapsReallocAndKeepsItsBytes) {
    constexpr size_t kPiece = 100;
    constexpr size_t kPieces = 20000; // 2 MB: past the heap's threshold for blocks of their own
    std::vector<uint8_t> piece(kPiece);
    const uint64_t before = ReAllocCountForTesting();
    const void* block = nullptr;
    size_t moves = 0;
    for (size_t p = 0; p < kPieces; ++p) {
        for (size_t k = 0; k < kPiece; ++k)
            piece[k] = Written(p * kPiece + k);
        item->Write(static_cast<int32_t>(p * kPiece), piece.data(), static_cast<int32_t>(kPiece));
        ASSERT_EQ(item->Size(), static_cast<int32_t>((p + 1) * kPiece));
        const void* now = item->LockPtr(false);
        if (now != block) ++moves;
        block = now;
    }
    // Half again at each growth: about 28 from 100 bytes to 2 MB, with slack. Each growth is a
    // realloc, as a document's records grow (the benchmarks' costs depend on it): a large
    // block's pages move, not its bytes.
    const uint64_t reallocs = ReAllocCountForTesting() - before;
    EXPECT_LE(moves, 40u);
    EXPECT_GE(reallocs, 20u);
    EXPECT_LE(reallocs, 40u);
    const std::vector<uint8_t> all = Bytes();
    for (size_t at = 0; at < all.size(); ++at)
        ASSERT_EQ(all[at], Written(at)) << "byte " << at;

    // Shrinking far and growing back: the bytes kept up to the smaller size, zeros after.
    struct Step {
        int32_t size;
        int32_t writtenUpTo;
    };
    for (const Step& step : {Step{1000, 1000}, Step{300000, 1000}, Step{200, 200},
                             Step{5000000, 200}, Step{0, 0}, Step{64, 0}}) {
        ASSERT_TRUE(item->SetSize(step.size, kAllocThrow));
        const std::vector<uint8_t> b = Bytes();
        ASSERT_EQ(b.size(), static_cast<size_t>(step.size));
        for (size_t at = 0; at < b.size(); ++at)
            ASSERT_EQ(b[at], static_cast<int32_t>(at) < step.writtenUpTo ? Written(at) : 0)
                << "size " << step.size << " byte " << at;
    }
}

TEST_F(MemoryClusterStoreData, AGrowthTheHeapRefusesLeavesTheItemAsItWas) {
    std::vector<uint8_t> bytes(3000);
    for (size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = Written(at);
    item->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    SetAllocationLimitForTesting(4000);
    EXPECT_FALSE(item->SetSize(100000, 0));
    EXPECT_MEMORY_EXCEPTION(item->SetSize(100000, kAllocThrow));
    EXPECT_MEMORY_EXCEPTION(item->Write(50000, bytes.data(), 10));
    EXPECT_EQ(Bytes(), bytes);
    // Within what the heap still gives, it grows: the exact size when the room cannot be had.
    ASSERT_TRUE(item->SetSize(3900, kAllocThrow));
    SetAllocationLimitForTesting(UINT64_MAX);
    const std::vector<uint8_t> grown = Bytes();
    ASSERT_EQ(grown.size(), 3900u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), grown.begin()));
    EXPECT_TRUE(std::all_of(grown.begin() + 3000, grown.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(MemoryClusterStoreData, ShrinkingFarNeverFailsWhenTheHeapRefusesTheSmallerBlock) {
    std::vector<uint8_t> bytes(200000);
    for (size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = Written(at);
    item->Write(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    SetAllocationLimitForTesting(100);
    // The larger block is kept: the item has the smaller size and its first bytes, and grows
    // back within the block it kept, the bytes gained read as zeros.
    const std::pair<int32_t, uint16_t> shrinks[] = {{1000, 0}, {800, kAllocThrow}};
    for (const auto& [size, flags] : shrinks) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(item->SetSize(size, flags));
        bytes.resize(static_cast<size_t>(size));
        EXPECT_EQ(Bytes(), bytes);
    }
    ASSERT_TRUE(item->SetSize(3000, kAllocThrow));
    const std::vector<uint8_t> grown = Bytes();
    ASSERT_EQ(grown.size(), 3000u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), grown.begin()));
    EXPECT_TRUE(std::all_of(grown.begin() + 800, grown.end(), [](uint8_t b) { return b == 0; }));
}

} // namespace
