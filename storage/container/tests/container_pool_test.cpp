// The record pools: blocks bump-allocated from chunks that double up to tens of megabytes (the
// large ones backed by large pages where the system has them), freed blocks reused by size.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_test_support.h"

#include <algorithm>
#include <random>

namespace cmtest {
namespace {

struct Block {
    unsigned char* at;
    size_t size;
    uint32_t seed;
};

void Fill(const Block& b) {
    for (size_t i = 0; i < b.size; ++i)
        b.at[i] = uint8_t(b.seed * 131 + i);
}

bool Holds(const Block& b) {
    for (size_t i = 0; i < b.size; ++i)
        if (b.at[i] != uint8_t(b.seed * 131 + i)) return false;
    return true;
}

class ContainerPool : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        index = cm::NewObjectIndex(session);
        pool = index->pool;
    }
    void TearDown() override {
        cm::FreeObjectIndex(index);
        ContainerTest::TearDown();
    }
    // Allocates a block of a random record size, sometimes a medium or a large one.
    Block Take(std::mt19937& random, uint32_t seed) {
        const int what = int(random() % 100);
        const size_t size = what < 90   ? 1 + random() % 512
                            : what < 99 ? 513 + random() % 3584
                                        : 4097 + random() % 20000;
        Block b{static_cast<unsigned char*>(pool->Allocate(size)), size, seed};
        Fill(b);
        return b;
    }

    cm::ObjectIndex* index = nullptr;
    cm::RecordPool* pool = nullptr;
};

TEST_F(ContainerPool, BlocksKeepTheirBytesThroughChunksOfEverySize) {
    // About 80 MB of records: chunks from the first 4 KB to several of the largest, the large
    // ones backed by large pages; a quarter of the blocks freed and their room taken again.
    std::mt19937 random(11);
    std::vector<Block> live;
    size_t bytes = 0;
    uint32_t seed = 0;
    while (bytes < (size_t(80) << 20)) {
        Block b = Take(random, ++seed);
        bytes += b.size;
        live.push_back(b);
        if (random() % 4 == 0) {
            const size_t victim = random() % live.size();
            ASSERT_TRUE(Holds(live[victim])) << live[victim].seed;
            pool->Deallocate(live[victim].at, live[victim].size);
            live[victim] = live.back();
            live.pop_back();
        }
    }
    // The pool holds at most what its live and freed blocks need, and one largest chunk more.
    EXPECT_LT(LiveAllocatedBytes() - liveAtStart, 2 * bytes + (size_t(32) << 20));
    std::sort(live.begin(), live.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
    for (size_t i = 0; i < live.size(); ++i) {
        ASSERT_TRUE(Holds(live[i])) << live[i].seed;
        if (i + 1 < live.size()) {
            ASSERT_LE(live[i].at + live[i].size, live[i + 1].at);
        }
    }
}

TEST_F(ContainerPool, AChunkTheSessionCannotGiveIsAskedForAgainAtAModestSize) {
    // Chunks of a few megabytes are asked for once the pool holds a few: with the session's
    // memory nearly used up, the pool goes on in small chunks, and fails only when not even
    // those can be had; every block it gave keeps its bytes.
    std::mt19937 random(5);
    std::vector<Block> live;
    uint32_t seed = 0;
    while (LiveAllocatedBytes() - liveAtStart < (size_t(6) << 20))
        live.push_back(Take(random, ++seed));
    const uint64_t limit = LiveAllocatedBytes() + (size_t(1) << 20);
    SetAllocationLimit(limit);
    bool failed = false;
    while (!failed) {
        try {
            Block b{static_cast<unsigned char*>(pool->Allocate(256)), 256, ++seed};
            Fill(b);
            live.push_back(b);
        } catch (const cm::NoMemory&) {
            failed = true;
        }
    }
    // Nearly the whole megabyte left was taken, in chunks far below the megabytes the pool
    // asked for first.
    EXPECT_GT(LiveAllocatedBytes(), limit - (size_t(100) << 10));
    EXPECT_LE(LiveAllocatedBytes(), limit);
    SetAllocationLimit(0);
    for (const Block& b : live)
        ASSERT_TRUE(Holds(b)) << b.seed;
}

TEST_F(ContainerPool, AContainerWhoseRecordsAndTableTakeLargeChunksReadsBackEveryValue) {
    // 200,000 values: some 60 MB of records in the pool's largest chunks and a table of
    // contents of over 4 MB read into a buffer backed by large pages, written and read twice.
    constexpr int kValues = 200000;
    MemoryFile file;
    auto bytesOf = [](int i) {
        std::string s(12, '\0');
        for (size_t k = 0; k < s.size(); ++k)
            s[k] = char(i * 7 + int(k));
        return s;
    };
    {
        CMContainer c = NewContainer(file);
        ASSERT_NE(c, nullptr);
        CMProperty p = CMDeclareProperty(c, "Pool:Data");
        CMType t = CMDeclareType(c, "Pool:Bytes");
        for (int i = 0; i < kValues; ++i) {
            CMObject o = CMCreateObject(c);
            CMValue v = CMNewValue(o, p, t);
            const std::string s = bytesOf(i);
            CMWriteValueData(v, s.data(), 0, CMSize(s.size()));
            CMReleaseValue(v);
            CMDropObject(o);
        }
        CMFinishContainer(c);
    }
    ASSERT_TRUE(TakeErrors().empty());
    for (int round = 0; round < 2; ++round) {
        CMContainer c = Open(file);
        ASSERT_NE(c, nullptr);
        CMProperty p = CMDeclareProperty(c, "Pool:Data");
        CMType t = CMDeclareType(c, "Pool:Bytes");
        int n = 0;
        char got[12];
        for (CMObject o = CMNextObjectHaving(c, nullptr, p); o; o = CMNextObjectHaving(c, o, p)) {
            CMValue v = CMUseValue(o, p, t);
            ASSERT_EQ(CMReadValueData(v, got, 0, sizeof got), CMSize(sizeof got)) << n;
            ASSERT_EQ(std::string(got, sizeof got), bytesOf(n)) << n;
            CMReleaseValue(v);
            ++n;
        }
        EXPECT_EQ(n, kValues);
        CMFinishContainer(c);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

} // namespace
} // namespace cmtest
