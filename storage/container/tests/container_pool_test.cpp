// The record pools: blocks bump-allocated from chunks that double up to tens of megabytes (the
// large ones backed by large pages where the system has them), freed blocks reused by size.
#include "storage/container/cm_model.h"
#include "storage/container/tests/cm_test_support.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include <unistd.h>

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

TEST_F(ContainerPool, ALargePoolsChunksServeTheNextIndexAndGoWithTheSession) {
    // An index of 40 MB of records, let go, then others of the same size made again and again
    // in one session: the chunks the first one left serve the next (the session holds no more
    // than one of each large size between them, every block keeps its bytes), and everything
    // goes back with the session.
    const uint64_t liveWithoutSession = LiveAllocatedBytes();
    CMSession own = NewSession();
    const uint64_t liveBefore = LiveAllocatedBytes();
    constexpr size_t kBytes = size_t(40) << 20;
    constexpr size_t kBlock = 240;
    uint64_t heldAfterFirst = 0, highestFirst = 0;
    for (int round = 0; round < 4; ++round) {
        cm::ObjectIndex* ownIndex = cm::NewObjectIndex(own);
        std::vector<Block> blocks;
        for (size_t bytes = 0; bytes < kBytes; bytes += kBlock) {
            Block b{static_cast<unsigned char*>(ownIndex->pool->Allocate(kBlock)), kBlock,
                    uint32_t(blocks.size() + 1000u * uint32_t(round))};
            Fill(b);
            blocks.push_back(b);
        }
        // Every round after the first takes the kept chunks instead of new ones.
        const uint64_t highest = LiveAllocatedBytes() - liveBefore;
        if (round == 0) highestFirst = highest;
        EXPECT_EQ(highest, highestFirst) << round;
        for (const Block& b : blocks)
            ASSERT_TRUE(Holds(b)) << round << " " << b.seed;
        cm::FreeObjectIndex(ownIndex);
        const uint64_t held = LiveAllocatedBytes() - liveBefore;
        if (round == 0) heldAfterFirst = held;
        // What is kept: at most the first four large chunks (4 to 32 MB, a large page each more).
        EXPECT_LE(held, uint64_t(68) << 20) << round;
        EXPECT_EQ(held, heldAfterFirst) << round;
    }
    EXPECT_GT(heldAfterFirst, uint64_t(4) << 20) << "the large chunks are kept";
    CMDestroySession(own, 1);
    EXPECT_EQ(LiveAllocatedBytes(), liveWithoutSession) << "the kept chunks go with the session";
}

// The process's resident memory, from the system's own account of it.
uint64_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return read == 2 ? uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

TEST_F(ContainerPool, ALargePoolsFurtherLargestChunksGiveTheirPagesBackWhenKept) {
    // An index of some 220 MB of records (six of the largest chunks): when it goes the chunks
    // are kept, but the memory the process holds falls by all but one of the largest ones; the
    // next index of that size takes the same chunks again and its records keep their bytes.
    if (ResidentBytes() == 0) GTEST_SKIP() << "no account of resident memory here";
    CMSession own = NewSession();
    constexpr size_t kBytes = size_t(220) << 20;
    constexpr size_t kBlock = 496;
    uint64_t highestFirst = 0;
    const uint64_t liveBefore = LiveAllocatedBytes();
    for (int round = 0; round < 2; ++round) {
        cm::ObjectIndex* ownIndex = cm::NewObjectIndex(own);
        std::vector<Block> blocks;
        for (size_t bytes = 0; bytes < kBytes; bytes += kBlock) {
            Block b{static_cast<unsigned char*>(ownIndex->pool->Allocate(kBlock)), kBlock,
                    uint32_t(blocks.size() + 7u * uint32_t(round))};
            Fill(b);
            blocks.push_back(b);
        }
        for (size_t i = 0; i < blocks.size(); i += 97)
            ASSERT_TRUE(Holds(blocks[i])) << round << " " << i;
        const uint64_t highest = LiveAllocatedBytes();
        if (round == 0) highestFirst = highest;
        if (round == 1) {
            EXPECT_LE(highest, highestFirst) << "the kept chunks serve the next";
        }
        const uint64_t residentHeld = ResidentBytes();
        cm::FreeObjectIndex(ownIndex);
        blocks.clear();
        blocks.shrink_to_fit();
        const uint64_t given = residentHeld - std::min(residentHeld, ResidentBytes());
        EXPECT_GE(given, uint64_t(4 * 32) << 20) << round;
        EXPECT_GT(LiveAllocatedBytes(), liveBefore) << "the chunks are still kept";
    }
    CMDestroySession(own, 1);
}

TEST_F(ContainerPool, KeptChunksAreGivenBackWhenTheSessionRunsShort) {
    // Chunks kept from an index of 40 MB (about 60 MB of them); the session then limited to a
    // megabyte above what it holds: a block of 20 MB is still given, the kept chunks going first,
    // and an index made afterwards gets its records from fresh chunks.
    cm::ObjectIndex* first = cm::NewObjectIndex(session);
    for (size_t bytes = 0; bytes < (size_t(40) << 20); bytes += 256)
        first->pool->Allocate(256);
    cm::FreeObjectIndex(first);
    const uint64_t held = LiveAllocatedBytes();
    SetAllocationLimit(held + (size_t(1) << 20));
    void* block = nullptr;
    try {
        block = cm::SessionAllocate(session, size_t(20) << 20);
    } catch (const cm::NoMemory&) {
        ADD_FAILURE() << "the kept chunks were not given back";
    }
    EXPECT_LT(LiveAllocatedBytes(), held) << "the kept chunks are gone";
    cm::SessionRelease(session, block);
    cm::ObjectIndex* next = cm::NewObjectIndex(session);
    Block b{static_cast<unsigned char*>(next->pool->Allocate(256)), 256, 7};
    Fill(b);
    EXPECT_TRUE(Holds(b));
    cm::FreeObjectIndex(next);
    SetAllocationLimit(0);
}

TEST_F(ContainerPool, ManyObjectsPropertiesAndValuesOfEveryKindReadBackAsWritten) {
    // 4,000 objects with one to three properties, one or two types each, values of every size
    // the table of contents stores differently (empty, immediates of 1 to 4 bytes, data of 5
    // to 300 bytes, values in two pieces), further generations and reference lists: enough
    // records for the pool's large chunks. Read back three times in one session (the later
    // reads in chunks the earlier ones left), every value as written.
    constexpr int kObjects = 4000;
    static constexpr size_t kSizes[] = {0, 1, 2, 3, 4, 5, 16, 300};
    struct Expected {
        CMObjID object;
        int property, type;
        std::string bytes;
        CMGeneration generation;
        CMObjID referenced; // 0: no reference list
    };
    std::vector<Expected> expected;
    std::map<CMObjID, int> propertiesOf;
    MemoryFile file;
    CMReference key = {'r', 'e', 'f', '1'};
    {
        CMContainer c = NewContainer(file);
        ASSERT_NE(c, nullptr);
        CMProperty props[3] = {CMDeclareProperty(c, "Kinds:P0"), CMDeclareProperty(c, "Kinds:P1"),
                               CMDeclareProperty(c, "Kinds:P2")};
        CMType types[2] = {CMDeclareType(c, "Kinds:T0"), CMDeclareType(c, "Kinds:T1")};
        CMObject previous = nullptr;
        for (int i = 0; i < kObjects; ++i) {
            CMObject o = CMCreateObject(c);
            propertiesOf[CMObjectID(o)] = 1 + i % 3;
            for (int p = 0; p <= i % 3; ++p)
                for (int t = 0; t <= (i + p) % 2; ++t) {
                    const int n = int(expected.size());
                    std::string bytes(kSizes[(i + p + t) % 8], '\0');
                    for (size_t k = 0; k < bytes.size(); ++k)
                        bytes[k] = char(n * 13 + int(k));
                    CMValue v = CMNewValue(o, props[p], types[t]);
                    ASSERT_NE(v, nullptr);
                    if (!bytes.empty()) CMWriteValueData(v, bytes.data(), 0, CMSize(bytes.size()));
                    if (n % 7 == 3 && bytes.size() > 4) {
                        // A second piece in front: the value is stored in two segments.
                        const std::string front(6, char('a' + n % 26));
                        CMInsertValueData(v, front.data(), 0, CMSize(front.size()));
                        bytes.insert(0, front);
                    }
                    CMGeneration generation = 1;
                    if (n % 13 == 5) CMSetValueGeneration(v, generation = CMGeneration(2 + n % 5));
                    CMObjID referenced = 0;
                    if (n % 11 == 2 && previous) {
                        CMBindReference(v, previous, key);
                        referenced = CMObjectID(previous);
                    }
                    expected.push_back({CMObjectID(o), p, t, bytes, generation, referenced});
                    CMReleaseValue(v);
                }
            if (previous) CMDropObject(previous);
            previous = o;
        }
        if (previous) CMDropObject(previous);
        CMFinishContainer(c);
    }
    // Each empty value is reported as it is written (as an empty immediate), nothing else.
    const size_t empty = size_t(std::count_if(expected.begin(), expected.end(),
                                              [](const Expected& e) { return e.bytes.empty(); }));
    ASSERT_GT(empty, 0u);
    ASSERT_EQ(TakeErrors(), std::vector<CMErrorNbr>(empty, kCMErrEmptyValue));
    for (int round = 0; round < 3; ++round) {
        CMContainer c = Open(file);
        ASSERT_NE(c, nullptr);
        CMProperty props[3] = {CMDeclareProperty(c, "Kinds:P0"), CMDeclareProperty(c, "Kinds:P1"),
                               CMDeclareProperty(c, "Kinds:P2")};
        CMType types[2] = {CMDeclareType(c, "Kinds:T0"), CMDeclareType(c, "Kinds:T1")};
        size_t at = 0;
        for (CMObject o = CMNextObjectHaving(c, nullptr, props[0]); o;
             o = CMNextObjectHaving(c, o, props[0])) {
            const CMObjID id = CMObjectID(o);
            for (; at < expected.size() && expected[at].object == id; ++at) {
                const Expected& e = expected[at];
                CMValue v = CMUseValue(o, props[e.property], types[e.type]);
                ASSERT_NE(v, nullptr) << round << " " << at;
                ASSERT_EQ(CMGetValueSize(v), CMSize(e.bytes.size())) << round << " " << at;
                std::string got(e.bytes.size(), '\0');
                ASSERT_EQ(CMReadValueData(v, got.data(), 0, CMSize(got.size())),
                          CMSize(got.size()));
                ASSERT_EQ(got, e.bytes) << round << " " << at;
                CMGeneration generation = 0;
                CMGetValueInfo(v, nullptr, nullptr, nullptr, nullptr, &generation);
                EXPECT_EQ(generation, e.generation) << round << " " << at;
                if (e.referenced) {
                    CMObject r = CMReferencedObject(v, key);
                    ASSERT_NE(r, nullptr) << round << " " << at;
                    EXPECT_EQ(CMObjectID(r), e.referenced) << round << " " << at;
                    CMDropObject(r);
                } else {
                    EXPECT_EQ(CMNumberOfReferences(v), 0u) << round << " " << at;
                }
                CMReleaseValue(v);
            }
            EXPECT_EQ(CMNumberOfProperties(o, nullptr), CMCount(propertiesOf[id])) << round;
            EXPECT_EQ(CMNumberOfValues(o, props[2], nullptr) != 0, propertiesOf[id] == 3) << round;
            CMDropObject(o);
        }
        EXPECT_EQ(at, expected.size()) << round;
        CMFinishContainer(c);
        ASSERT_TRUE(TakeErrors().empty()) << round;
    }
}

// Blocks taken side by side (the table's reader's records): as many as asked while the chunk
// holds them, one as `Allocate` gives it when it holds fewer than two, when one is asked for and
// for a size past the small ones. Each is a block of its own: written whole without touching
// another, given back alone and taken again by `Allocate` of its size.
TEST_F(ContainerPool, BlocksTakenSideBySideAreBlocksOfTheirOwn) {
    const size_t kSize = 96, step = cm::RecordPool::Step(kSize);
    EXPECT_EQ(step, 96u);
    EXPECT_EQ(cm::RecordPool::Step(1), 16u);
    EXPECT_EQ(cm::RecordPool::Step(97), 112u);
    std::vector<Block> taken;
    uint32_t seed = 0;
    auto take = [&](size_t size, size_t most) {
        size_t got = 0;
        auto* at = static_cast<unsigned char*>(pool->AllocateSome(size, most, &got));
        for (size_t i = 0; i < got; ++i) {
            Block b{at + i * cm::RecordPool::Step(size), size, ++seed};
            Fill(b);
            taken.push_back(b);
        }
        return got;
    };
    const struct {
        size_t size, most, got; // 0: as many as the chunk holds, at least two
    } rows[] = {
        {kSize, 1, 1}, {kSize, 3, 3}, {kSize, 1000000, 0}, {kSize, 8, 1},
        {kSize, 8, 8}, {600, 8, 1},   {1, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.size << " bytes, at most " << row.most);
        const size_t got = take(row.size, row.most);
        if (row.got) {
            EXPECT_EQ(got, row.got);
        } else {
            EXPECT_GE(got, 2u);
            EXPECT_LT(got, row.most);
        }
    }
    // None overlaps another, and each holds what was written.
    std::vector<Block> sorted = taken;
    std::sort(sorted.begin(), sorted.end(),
              [](const Block& a, const Block& b) { return a.at < b.at; });
    for (size_t i = 0; i < sorted.size(); ++i) {
        ASSERT_TRUE(Holds(sorted[i])) << sorted[i].seed;
        if (i + 1 < sorted.size()) ASSERT_LE(sorted[i].at + sorted[i].size, sorted[i + 1].at);
    }
    // Given back one by one, the small ones are taken again by `Allocate` of their size.
    std::vector<unsigned char*> given;
    for (const Block& b : taken)
        if (b.size == kSize) {
            pool->Deallocate(b.at, b.size);
            given.push_back(b.at);
        }
    std::vector<unsigned char*> again;
    for (size_t i = 0; i < given.size(); ++i)
        again.push_back(static_cast<unsigned char*>(pool->Allocate(kSize)));
    std::sort(given.begin(), given.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, given);
}

} // namespace
} // namespace cmtest
