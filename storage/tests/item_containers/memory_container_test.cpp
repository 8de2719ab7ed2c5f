#include "storage/item_containers/memory_container.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

namespace {

class RecordingExtension final : public Sorvex::IItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives on the test's stack
    void ItemClosing(Sorvex::IItemRecord* item) override { gone.push_back(item); }
    int32_t count = 1;
    std::vector<Sorvex::IItemRecord*> gone;
};

class MemoryContainer : public KernelTest {
protected:
    void TearDown() override {
        SetAllocationLimitForTesting(UINT64_MAX);
        KernelTest::TearDown();
    }
};

TEST_F(MemoryContainer, OneInstanceWhileHeld) {
    CMemoryContainer* a = AcquireMemoryContainer();
    CMemoryContainer* b = AcquireMemoryContainer();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_TRUE(a->IsA(kCItemContainerClassTag));
    {
        RItem item;
        item.New(8, 0); // holds the container too
        EXPECT_EQ(item.ItemContainer(), a);
        EXPECT_EQ(a->RefCount(), 3);
        EXPECT_EQ(a->Items(), item.Record());
    }
    EXPECT_EQ(a->Items(), nullptr);
    b->Release();
    a->Release();
    CMemoryContainer* fresh = AcquireMemoryContainer(); // the old one is gone: a new one
    EXPECT_EQ(fresh->RefCount(), 1);
    fresh->Release();
}

TEST_F(MemoryContainer, ItemsKeepTheirBytesLowByteFirst) {
    RItem item;
    item.New(16, kItemZeroFill);
    EXPECT_EQ(item.Size(), 16);
    EXPECT_TRUE(item.Record()->IsNativeOrder());
    item.Record()->SetByteOrder(true);
    EXPECT_TRUE(item.Record()->IsNativeOrder());
    THandle h;
    item.Lock(&h, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(h.Lock()[i], 0);
    h.WritePackedUInt32(0x4000);
    item.Unlock(&h, true);
    EXPECT_TRUE(h.IsEmpty());
    uint8_t out[8] = {};
    EXPECT_EQ(item.Record()->Read(0, out, 8), 8);
    EXPECT_EQ(out[0], 0xC0);
    EXPECT_EQ(out[2], 0x40);
    EXPECT_EQ(item.Record()->Read(12, out, 8), 4);
    EXPECT_EQ(item.Record()->Read(16, out, 8), 0);
    EXPECT_EQ(item.Record()->Read(-4, out, 8), 0); // never before the data
}

TEST_F(MemoryContainer, WritingGrowsTheItem) {
    RItem item;
    item.New(0, 0);
    EXPECT_EQ(item.Size(), 0);
    item.Record()->Write(6, "abcd", 4);
    EXPECT_EQ(item.Size(), 10);
    char out[4];
    EXPECT_EQ(item.Record()->Read(6, out, 4), 4);
    EXPECT_EQ(std::memcmp(out, "abcd", 4), 0);
    item.Record()->Write(0, "xy", 2); // inside: no growth
    EXPECT_EQ(item.Size(), 10);
    EXPECT_ERROR_STATUS(item.Record()->Write(-1, "x", 1), 0x8003B018u);
    EXPECT_ERROR_STATUS(item.Record()->Write(INT32_MAX - 1, "xyz", 3), 0x8003B018u);
    EXPECT_EQ(item.Size(), 10);
}

TEST_F(MemoryContainer, SizesAndFailures) {
    RItem item;
    item.New(4, 0);
    EXPECT_TRUE(item.SetSize(100, 0));
    EXPECT_EQ(item.Size(), 100);
    EXPECT_TRUE(item.SetSize(0, 0));
    EXPECT_EQ(item.Size(), 0);
    EXPECT_EQ(item.Record()->LockPtr(false), nullptr);
    EXPECT_ERROR_STATUS(item.SetSize(-1, 0), 0x8003B018u);
    EXPECT_ERROR_STATUS(item.New(-5, 0), 0x8003B018u);
    item.SetSize(8, 0);
    SetAllocationLimitForTesting(1000);
    EXPECT_FALSE(item.SetSize(5000, 0)); // the data stay as they were
    EXPECT_EQ(item.Size(), 8);
    EXPECT_MEMORY_EXCEPTION(item.SetSize(5000, kAllocThrow));
    EXPECT_MEMORY_EXCEPTION(item.Record()->Write(4000, "x", 1));
    EXPECT_MEMORY_EXCEPTION(item.New(5000, 0));
    EXPECT_EQ(item.Size(), 8);
}

// An item grown a few bytes at a time (a list appended to, a stream written) keeps spare room,
// so that its bytes move a bounded number of times; its size stays exactly what was asked and
// its bytes stay as written, through shrinking and growing back.
TEST_F(MemoryContainer, GrowingInSmallStepsMovesTheBytesRarely) {
    constexpr int32_t kValues = 20000;
    RItem item;
    item.New(0, 0);
    const uint64_t before = ReAllocCountForTesting();
    for (int32_t i = 0; i < kValues; ++i) {
        item.Record()->Write(4 * i, &i, 4);
        ASSERT_EQ(item.Size(), 4 * (i + 1));
    }
    // Half again at each move: about 25 from 4 bytes to 80,000, with slack.
    EXPECT_LE(ReAllocCountForTesting() - before, 40u);
    const auto read = [&item](int32_t at) {
        int32_t v = -1;
        EXPECT_EQ(item.Record()->Read(4 * at, &v, 4), 4);
        return v;
    };
    EXPECT_EQ(read(0), 0);
    EXPECT_EQ(read(kValues - 1), kValues - 1);
    // Shrinking gives the room back: the bytes kept and the size exact, nothing read beyond.
    for (const int32_t values : {kValues - 10, kValues / 3, 7, kValues / 3 + 5}) {
        ASSERT_TRUE(item.SetSize(4 * values, kAllocThrow));
        EXPECT_EQ(item.Size(), 4 * values);
        const int32_t last = std::min(values, 7) - 1; // those past 7 were given back once
        EXPECT_EQ(read(last), last);
        int32_t past = 0;
        EXPECT_EQ(item.Record()->Read(4 * values, &past, 4), 0);
    }
}

// The bytes an item gains are clear, whatever the heap or the item's own cut end held there:
// an item is copied whole, so what it was never given must not be old data.
TEST_F(MemoryContainer, BytesAnItemGainsAreClear) {
    constexpr uint8_t kOld = 0x5A;
    RItem item;
    item.New(256, 0);
    // Each step cuts the item, its bytes all old data, and grows it again: within its room,
    // past it, back over its cut end, and from nothing.
    const std::pair<int32_t, int32_t> steps[] = {
        {256, 300}, {300, 301}, {8, 256}, {0, 64}, {64, 5000}};
    for (const auto& [cut, grown] : steps) {
        THandle h;
        item.Lock(&h, true);
        std::memset(h.Lock(), kOld, static_cast<size_t>(item.Size()));
        item.Unlock(&h, true);
        ASSERT_TRUE(item.SetSize(cut, kAllocThrow));
        ASSERT_TRUE(item.SetSize(grown, kAllocThrow));
        std::vector<uint8_t> gained(static_cast<size_t>(grown - cut), 0xFF);
        ASSERT_EQ(item.Record()->Read(cut, gained.data(), grown - cut), grown - cut);
        EXPECT_EQ(gained, std::vector<uint8_t>(gained.size(), 0)) << cut << " to " << grown;
    }
}

// When the heap has no spare room the item grows to exactly what was asked.
TEST_F(MemoryContainer, GrowingWithoutSpareRoomTakesWhatWasAsked) {
    RItem item;
    item.New(600, kItemZeroFill);
    SetAllocationLimitForTesting(1000);
    EXPECT_TRUE(item.SetSize(900, 0)); // half again would pass the limit
    EXPECT_EQ(item.Size(), 900);
    EXPECT_FALSE(item.SetSize(1001, 0));
    EXPECT_EQ(item.Size(), 900);
    uint8_t out[4] = {1, 1, 1, 1};
    EXPECT_EQ(item.Record()->Read(596, out, 4), 4);
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0); // the first bytes kept
}

// An item ended at its size gives its spare room back, once; a shrink the heap has no smaller
// block for keeps the larger one, the bytes and the new size good.
TEST_F(MemoryContainer, TrimmingGivesTheRoomBackAndNeverFails) {
    RItem item;
    item.New(0, 0);
    for (int32_t i = 0; i < 4000; ++i)
        item.Record()->Write(4 * i, &i, 4);
    uint64_t before = ReAllocCountForTesting();
    ASSERT_TRUE(item.SetSize(item.Size(), kAllocThrow));
    EXPECT_EQ(ReAllocCountForTesting() - before, 1u);
    before = ReAllocCountForTesting();
    ASSERT_TRUE(item.SetSize(item.Size(), kAllocThrow));
    EXPECT_EQ(ReAllocCountForTesting() - before, 0u);
    SetAllocationLimitForTesting(1000);
    ASSERT_TRUE(item.SetSize(8000, kAllocThrow));
    EXPECT_EQ(item.Size(), 8000);
    int32_t v = -1;
    EXPECT_EQ(item.Record()->Read(4 * 1999, &v, 4), 4);
    EXPECT_EQ(v, 1999);
    EXPECT_EQ(item.Record()->Read(8000, &v, 4), 0);
    item.Record()->Write(8000, &v, 4); // within the block kept
    EXPECT_EQ(item.Size(), 8004);
}

TEST_F(MemoryContainer, EmptyHandlesThrowMissing) {
    RItem empty;
    THandle h;
    EXPECT_ERROR_STATUS(empty.Size(), 0x80041018u);
    EXPECT_TRUE(empty.SetSize(0, 0)); // nothing to resize: only size 0 is had
    EXPECT_FALSE(empty.SetSize(4, 0));
    EXPECT_ERROR_STATUS(empty.Lock(&h, false), 0x80041018u);
    EXPECT_ERROR_STATUS(empty.Unlock(&h), 0x80041018u);
    RItem target;
    EXPECT_ERROR_STATUS(empty.CloneInto(&target, nullptr), 0x80041018u);
}

TEST_F(MemoryContainer, ClonesCopyTheData) {
    RItem item;
    item.New(5, 0);
    item.Record()->Write(0, "hello", 5);
    RItem copy;
    item.CloneInto(&copy, nullptr);
    ASSERT_FALSE(copy.IsEmpty());
    EXPECT_NE(copy.Record(), item.Record());
    EXPECT_EQ(copy.Size(), 5);
    char out[5];
    copy.Record()->Read(0, out, 5);
    EXPECT_EQ(std::memcmp(out, "hello", 5), 0);
    CMemoryContainer* memory = AcquireMemoryContainer();
    EXPECT_EQ(memory->CreateClone(nullptr), nullptr);
    memory->Release();
}

TEST_F(MemoryContainer, TheExtensionIsToldWhenTheItemGoes) {
    RecordingExtension loader;
    CMemoryContainer* memory = AcquireMemoryContainer();
    Sorvex::IItemRecord* item = memory->MakeItem(3, 0, &loader);
    EXPECT_EQ(loader.count, 2);
    Sorvex::IItemExtension* got = item->Extension();
    EXPECT_EQ(got, &loader);
    got->Release();
    IVLUnknown* unknown = item->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(unknown, item);
    unknown->Release();
    EXPECT_EQ(item->AcquireInterface(IID_IVLProperty), nullptr);
    EXPECT_EQ(item->Release(), 0);
    ASSERT_EQ(loader.gone.size(), 1u);
    EXPECT_EQ(loader.gone[0], item);
    EXPECT_EQ(loader.count, 1);
    memory->Release();
}

TEST_F(MemoryContainer, OtherContainersMakeNoItems) {
    auto* plain = new CItemContainer;
    RItem item;
    bool notSupported = false;
    try {
        item.New(plain, 4, 0);
    } catch (CException* e) {
        notSupported = e->IsA(kCNotSupportedExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(notSupported);
    plain->Release();
}

} // namespace
