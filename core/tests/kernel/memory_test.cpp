#include "core/kernel/memory.h"
#include "core/kernel/memory_manager.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/tests/exception_expect.h"
#include "host/kernel/available_memory.h"

namespace {

// Lifts the test limit again whatever a test does.
class Memory : public ::testing::Test {
protected:
    void TearDown() override { SetAllocationLimitForTesting(UINT64_MAX); }
};

TEST_F(Memory, AllocateResizeAndFree) {
    auto* p = static_cast<uint8_t*>(Malloc(16, 0));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 16);
    p = static_cast<uint8_t*>(ReAlloc(p, 4096, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 0xAB);
    auto* z = static_cast<uint8_t*>(ClearAlloc(64, 0x201));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(z[i], 0);
    CleanFree(&z);
    EXPECT_EQ(z, nullptr);
    void* fresh = ReAlloc(nullptr, 8, 0); // a null block allocates
    EXPECT_NE(fresh, nullptr);
    CleanFree(&fresh);
    Free(nullptr);
    EXPECT_EQ(ReAlloc(p, 0, 0), nullptr); // frees
}

// A cleared block is clear on both sides of the size up to which it is cleared by hand, even
// when the heap hands back the block of that size just written over and freed.
TEST_F(Memory, ClearedBlocksAreClearWhateverTheHeapHandsBack) {
    for (const uint32_t size : {1u, 63u, 64u, 1000u, 1024u, 1025u, 4096u, 200000u}) {
        void* dirty = Malloc(size, kAllocThrow);
        std::memset(dirty, 0xAB, size);
        Free(dirty);
        auto* z = static_cast<uint8_t*>(ClearAlloc(size, kAllocThrow));
        ASSERT_NE(z, nullptr) << size;
        const std::vector<uint8_t> bytes(z, z + size);
        EXPECT_EQ(bytes, std::vector<uint8_t>(size, 0)) << size;
        Free(z);
    }
}

TEST_F(Memory, SizeZeroGivesNullAndNeverThrows) {
    EXPECT_EQ(Malloc(0, kAllocThrow), nullptr);
    EXPECT_EQ(ClearAlloc(0, kAllocThrow), nullptr);
    EXPECT_EQ(SiMalloc(0), nullptr);
    EXPECT_EQ(SiClearAlloc(0), nullptr);
    void* p = SiMalloc(10);
    EXPECT_EQ(SiReAlloc(p, 0), nullptr);
}

TEST_F(Memory, FailureAnswersNullOrThrowsWhenAskedTo) {
    SetAllocationLimitForTesting(1000);
    EXPECT_EQ(Malloc(1001, 0), nullptr);
    EXPECT_EQ(ClearAlloc(1001, 1), nullptr);
    EXPECT_MEMORY_EXCEPTION(Malloc(1001, kAllocThrow));
    EXPECT_MEMORY_EXCEPTION(ClearAlloc(1001, 0x201));
    EXPECT_MEMORY_EXCEPTION(SiMalloc(5000));
    EXPECT_MEMORY_EXCEPTION(SiClearAlloc(5000));
    // A failed resize leaves the old block as it was.
    auto* p = static_cast<char*>(Malloc(8, 0));
    std::memcpy(p, "kept", 5);
    EXPECT_EQ(ReAlloc(p, 2000, 0), nullptr);
    EXPECT_STREQ(p, "kept");
    EXPECT_MEMORY_EXCEPTION(SiReAlloc(p, 2000));
    EXPECT_STREQ(p, "kept");
    Free(p);
}

TEST_F(Memory, MallocInitedFlag) {
    const bool was = IsMallocInited();
    SetMallocInited(true);
    EXPECT_TRUE(IsMallocInited());
    SetMallocInited(was);
}

// A purge handler with the installer's data behind the manager's fields.
struct TTestHandler {
    TPurgeMemory purge;
    int32_t id;
    int32_t releases;
};

std::vector<int32_t> gCalls;
TMemManager* gManager = nullptr;
TTestHandler* gVictim = nullptr;
int32_t gNestedLevel = 0;

int32_t Record(TPurgeMemory* h, TPurgeMemoryInfo* info) {
    auto* t = reinterpret_cast<TTestHandler*>(h);
    gCalls.push_back(t->id);
    return info->level == kPurgeQuery ? t->releases * 10 : t->releases;
}
int32_t RemoveSelf(TPurgeMemory* h, TPurgeMemoryInfo* info) {
    gManager->Deinstall(h);
    return Record(h, info);
}
int32_t RemoveVictim(TPurgeMemory* h, TPurgeMemoryInfo* info) {
    gManager->Deinstall(&gVictim->purge);
    return Record(h, info);
}
int32_t Nest(TPurgeMemory* h, TPurgeMemoryInfo* info) {
    const int32_t r = Record(h, info);
    gCalls.push_back(-1);
    gManager->PurgeMemory(gNestedLevel);
    gCalls.push_back(-2);
    return r;
}

class PurgeHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        gCalls.clear();
        gManager = &manager;
    }
    void Install(TTestHandler& h, int16_t order, int32_t id, TPurgeCallback cb = Record,
                 int32_t releases = 0) {
        h.purge = {nullptr, order, cb};
        h.id = id;
        h.releases = releases;
        manager.Install(&h.purge);
    }
    TMemManager manager{};
};

TEST_F(PurgeHandlers, CalledInOrderAndInstallationOrderWithinAnOrder) {
    TTestHandler a, b, c, d;
    Install(a, 5, 1);
    Install(b, 10, 2);
    Install(c, 5, 3);
    Install(d, -3, 4);
    EXPECT_TRUE(manager.initialized);
    EXPECT_EQ(manager.minimumOrder, -32766);
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{4, 1, 3, 2}));
    // Installing again moves the handler instead of linking it twice.
    b.purge.order = 0;
    manager.Install(&b.purge);
    gCalls.clear();
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{4, 2, 1, 3}));
}

TEST_F(PurgeHandlers, AnswersAreSummedAndTheMinimumOrderSkips) {
    TTestHandler a, b;
    Install(a, 1, 1, Record, 100);
    Install(b, 7, 2, Record, 5);
    EXPECT_EQ(manager.PurgeMemory(1), 105);
    EXPECT_EQ(manager.PurgeMemory(kPurgeQuery), 1050);
    EXPECT_EQ(manager.SetMinimumOrder(5), -32766);
    gCalls.clear();
    EXPECT_EQ(manager.PurgeMemory(0), 5);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{2}));
}

TEST_F(PurgeHandlers, AHandlerRemovingItselfLetsThePassGoOn) {
    TTestHandler a, b, c;
    Install(a, 1, 1);
    Install(b, 2, 2, RemoveSelf);
    Install(c, 3, 3);
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(b.purge.next, nullptr);
    gCalls.clear();
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1, 3}));
}

TEST_F(PurgeHandlers, TheFirstHandlerRemovingItself) {
    TTestHandler a, b;
    Install(a, 1, 1, RemoveSelf);
    Install(b, 2, 2);
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(manager.handlers, &b.purge);
}

TEST_F(PurgeHandlers, AHandlerRemovingTheNextOneSkipsIt) {
    TTestHandler a, b, c;
    Install(a, 1, 1, RemoveVictim);
    Install(b, 2, 2);
    Install(c, 3, 3);
    gVictim = &b;
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1, 3}));
}

TEST_F(PurgeHandlers, NestedPassesCallOnlyHigherOrders) {
    TTestHandler a, b, c, d;
    Install(a, 5, 1);
    Install(b, 10, 2, Nest);
    Install(c, 10, 3);
    Install(d, 20, 4);
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1, 2, -1, 4, -2, 3, 4}));
    EXPECT_EQ(manager.activePasses, nullptr);
}

TEST_F(PurgeHandlers, ANestedPassRemovingTheOuterPassHandler) {
    // The nested pass (inside b) calls c, which removes itself: the nested pass goes on with
    // d, and so does the outer pass, which stands on b.
    TTestHandler a, b, c, d;
    Install(a, 1, 1);
    Install(b, 2, 2, Nest);
    Install(c, 3, 3, RemoveSelf);
    Install(d, 4, 4);
    manager.PurgeMemory(0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1, 2, -1, 3, 4, -2, 4}));
}

TEST_F(PurgeHandlers, FindAndDeinstallByCallbackAndData) {
    TTestHandler a, b, c;
    Install(a, 1, 11);
    Install(b, 2, 22);
    Install(c, 3, 22, RemoveSelf);
    const int32_t id = 22;
    const int32_t at = offsetof(TTestHandler, id);
    EXPECT_EQ(manager.FindHandler(Record, &id, 4, at), &b.purge);
    EXPECT_EQ(manager.FindHandler(RemoveSelf, &id, 4, at), &c.purge);
    EXPECT_EQ(manager.FindHandler(nullptr, &id, 4, at), nullptr); // here the callback must match
    manager.Deinstall(nullptr, &id, 4, at); // any callback: the first with that data
    EXPECT_EQ(b.purge.next, nullptr);
    EXPECT_EQ(manager.FindHandler(Record, &id, 4, at), nullptr);
    manager.Deinstall(Record, &id, 4, at); // none left with Record: nothing happens
    EXPECT_EQ(a.purge.next, &c.purge);
    TTestHandler stranger;
    stranger.purge = {nullptr, 0, Record};
    manager.Deinstall(&stranger.purge);
    manager.Deinstall(nullptr);
    EXPECT_EQ(manager.handlers, &a.purge);
}

TEST_F(PurgeHandlers, FreeMemoryStages) {
    TTestHandler a;
    Install(a, 1, 1, Record, 0);
    // Nothing released: stages 0, 1, 2 and (type 0) the strongest once more.
    EXPECT_EQ(manager.FreeMemory(0, 0), 0);
    EXPECT_EQ(gCalls.size(), 4u);
    gCalls.clear();
    EXPECT_EQ(manager.FreeMemory(0, 2), 0); // type 2 never purges at level 2
    EXPECT_EQ(gCalls.size(), 2u);
    gCalls.clear();
    EXPECT_EQ(manager.FreeMemory(0, 3), 0);
    EXPECT_TRUE(gCalls.empty());
    // A successful stage makes the next call start at the following one.
    a.releases = 7;
    EXPECT_EQ(manager.FreeMemory(0, 0), 7);
    EXPECT_EQ(manager.purgeLevel, 1);
    EXPECT_EQ(manager.FreeMemory(0, 0x100), 7); // only the low byte of the type counts
    EXPECT_EQ(manager.purgeLevel, 2);
    EXPECT_EQ(manager.FreeMemory(0, 2), 0); // stage 2 is not for type 2
    EXPECT_EQ(manager.FreeMemory(0, 1), 7);
    EXPECT_EQ(manager.purgeLevel, 3);
    gCalls.clear();
    EXPECT_EQ(manager.FreeMemory(0, 0), 0); // stage 3: purged, answer not recorded
    EXPECT_EQ(gCalls.size(), 1u);
    manager.ResetPurgeLevel();
    EXPECT_EQ(manager.purgeLevel, 0);
    manager.FreeMemory(0, 0);
    EXPECT_EQ(manager.SetUrgency(3), 0);
    EXPECT_EQ(manager.purgeLevel, 0);
    EXPECT_EQ(manager.SetUrgency(1), 3);
}

TEST_F(PurgeHandlers, PurgeTimeSamplesStayInRange) {
    manager.Initialize();
    manager.lastPurgeTime -= 100; // 100 ms have passed
    manager.AddSwapTime(50000);   // more swapping reported than time passed
    manager.FreeMemory(0, 0);
    EXPECT_EQ(manager.swapTime, 0u);
    EXPECT_EQ(manager.purgeRatios[0], 0xFFFF); // all of the time, not a wrapped figure
    EXPECT_EQ(manager.ratioSum, 0xFFFFu);
    EXPECT_EQ(manager.ratioIndex, 1);
    manager.lastPurgeTime -= 40000; // a long quiet span: a small share
    manager.FreeMemory(0, 0);
    EXPECT_LT(manager.purgeRatios[1], 0x100);
    EXPECT_EQ(manager.ratioSum, 0xFFFFu + manager.purgeRatios[1]);
}

int64_t gFreeBytes = 0;
int64_t FakeFree() {
    return gFreeBytes;
}

class MemoryCheck : public PurgeHandlers {
protected:
    void TearDown() override { SetFreeMemoryQueryForTesting(nullptr); }
};

TEST_F(MemoryCheck, AsksTheSystemThenTheHandlers) {
    SetFreeMemoryQueryForTesting(FakeFree);
    gFreeBytes = 50000;
    manager.CheckMemoryReserve(0, 0, 0); // nothing needed: never throws
    manager.CheckMemoryReserve(0, 30720, 0);
    EXPECT_MEMORY_EXCEPTION(manager.CheckMemoryReserve(0, 71680, 0));
    EXPECT_ERROR_STATUS(manager.CheckMemoryReserve(0, 71680, 0x800CC018u), 0x800CC018u);
    TTestHandler cache;
    Install(cache, 1, 1, Record, 8000); // could release 80000 bytes
    gCalls.clear();
    manager.CheckMemoryReserve(0, 51200 + 20000, 0);
    EXPECT_EQ(gCalls, (std::vector<int32_t>{1})); // asked at level -1 only
    EXPECT_MEMORY_EXCEPTION(manager.CheckMemoryReserve(0, 100000, 0));
}

TEST_F(MemoryCheck, RefusesAfterHeavyPurgingWithinTwoSeconds) {
    SetFreeMemoryQueryForTesting(FakeFree);
    gFreeBytes = 1 << 30;
    manager.Initialize();
    for (int i = 0; i < 5; ++i)
        manager.purgeRatios[i] = 0x4000;
    manager.ratioSum = 5 * 0x4000;
    manager.CheckMemoryReserve(0, 0, 0); // without flag 1 no thrash check
    EXPECT_EQ(manager.ratioSum, 5u * 0x4000);
    EXPECT_MEMORY_EXCEPTION(manager.CheckMemoryReserve(1, 0, 0));
    EXPECT_EQ(manager.ratioSum, 0u);     // the samples were cleared
    manager.CheckMemoryReserve(1, 0, 0); // and the next check passes
    manager.ratioSum = 60000;
    manager.lastPurgeTime -= 5000; // heavy purging, but long ago
    manager.CheckMemoryReserve(1, 1000, 0);
    EXPECT_EQ(manager.ratioSum, 0u);
}

TEST_F(MemoryCheck, ReadsTheSystemFigure) {
    const int64_t available = HostAvailableMemory();
    ASSERT_GT(available, 0) << "the system reports no free memory";
    manager.CheckMemoryReserve(0, 30720, 0);
    if (available < INT32_MAX) {
        EXPECT_MEMORY_EXCEPTION(manager.CheckMemoryReserve(0, INT32_MAX, 0));
    } else {
        manager.CheckMemoryReserve(0, INT32_MAX, 0);
    }
}

TEST_F(MemoryCheck, ReservesAndSafetyHandles) {
    EXPECT_TRUE(manager.ReserveMemory(1 << 20, 0));
    TTestHandler a;
    Install(a, 1, 1, Record, 3);
    gCalls.clear();
    manager.ReserveAllMemory();
    EXPECT_EQ(gCalls.size(), 1u);
    const int32_t before = gMemManager.keepSafetyCount;
    {
        TKeepSafetyHandle keep;
        EXPECT_EQ(gMemManager.keepSafetyCount, before + 1);
    }
    EXPECT_EQ(gMemManager.keepSafetyCount, before);
}

} // namespace
