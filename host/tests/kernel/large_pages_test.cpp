#include "host/kernel/large_pages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

TEST(LargePages, TheWholePagesInsideABlockAreThoseBetweenItsInnerEdges) {
    constexpr size_t kPage = size_t(2) << 20;
    struct Case {
        uintptr_t start;
        size_t length;
        size_t pageSize;
        size_t offset, spanLength;
    } cases[] = {
        {kPage * 4, kPage * 3, kPage, 0, kPage * 3},               // aligned both ends
        {kPage * 4 + 16, kPage * 3, kPage, kPage - 16, kPage * 2}, // start inside a page
        {kPage * 4, kPage * 3 - 1, kPage, 0, kPage * 2},           // end inside a page
        {kPage * 4 + 1, kPage * 2 - 2, kPage, 0, 0},               // crosses one edge only
        {kPage * 4 + 1, kPage - 1, kPage, 0, 0},                   // inside one page, to its end
        {kPage * 4, kPage - 1, kPage, 0, 0},                       // shorter than a page
        {kPage * 4, kPage * 3, 0, 0, 0},                           // no large pages
        {UINTPTR_MAX - kPage, kPage, kPage, 0, 0},                 // the top of the addresses
        {4096 * 3 + 8, 4096 * 5, 4096, 4096 - 8, 4096 * 4},
    };
    for (const Case& c : cases) {
        const TPageSpan span = WholePagesInside(c.start, c.length, c.pageSize);
        EXPECT_EQ(span.length, c.spanLength) << c.start << " " << c.length;
        if (c.spanLength) {
            EXPECT_EQ(span.offset, c.offset) << c.start << " " << c.length;
        }
    }
}

TEST(LargePages, AnAdvisedBlockKeepsItsBytes) {
    // Large and small, whether or not the system gives large pages.
    for (size_t bytes : {size_t(100), size_t(9) << 20}) {
        std::unique_ptr<unsigned char, decltype(&std::free)> block(
            static_cast<unsigned char*>(std::malloc(bytes)), &std::free);
        ASSERT_TRUE(block);
        for (size_t i = 0; i < bytes; i += 4093)
            block.get()[i] = uint8_t(i * 7);
        HostAdviseLargePages(block.get(), bytes);
        for (size_t i = 0; i < bytes; i += 4093)
            ASSERT_EQ(block.get()[i], uint8_t(i * 7)) << i;
        for (size_t i = 1; i < bytes; i += 4093)
            block.get()[i] = 1; // still writable
    }
    const size_t page = HostLargePageSize();
    if (page) {
        EXPECT_EQ(page & (page - 1), 0u);
    }
}

TEST(LargePages, ABlockLetGoKeepsItsPartialPagesAndTakesNewBytes) {
    // The bytes before the first whole page and after the last stay (a kept block's header lies
    // there); the whole pages in between take whatever is written to them afterwards.
    constexpr size_t kBytes = size_t(3) << 20;
    std::unique_ptr<unsigned char, decltype(&std::free)> block(
        static_cast<unsigned char*>(std::malloc(kBytes)), &std::free);
    ASSERT_TRUE(block);
    unsigned char* const start = block.get() + 8;
    const size_t length = kBytes - 16;
    for (size_t i = 0; i < length; ++i)
        start[i] = uint8_t(i * 7);
    HostLetPagesGo(start, length);
    const TPageSpan whole = WholePagesInside(reinterpret_cast<uintptr_t>(start), length, 4096);
    for (size_t i = 0; i < length; ++i) {
        const bool inside = i >= whole.offset && i < whole.offset + whole.length;
        if (!inside) {
            ASSERT_EQ(start[i], uint8_t(i * 7)) << i;
        }
    }
    for (size_t i = 0; i < length; i += 4093)
        start[i] = uint8_t(i * 3);
    for (size_t i = 0; i < length; i += 4093)
        ASSERT_EQ(start[i], uint8_t(i * 3)) << i;
}

TEST(LargePages, ABlockGivenBackHoldsNoPagesAndReadsZerosButKeepsItsEdges) {
    constexpr size_t kBytes = size_t(4) << 20;
    void* raw = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw, MAP_FAILED);
    auto* start = static_cast<unsigned char*>(raw) + 8;
    const size_t length = kBytes - 16;
    for (size_t i = 0; i < length; ++i)
        start[i] = uint8_t(1 + i % 251);
    HostGivePagesBack(start, length);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const TPageSpan whole = WholePagesInside(reinterpret_cast<uintptr_t>(start), length, page);
    ASSERT_GT(whole.length, 0u);
    // None of the whole pages is resident any more.
    std::vector<unsigned char> resident(whole.length / page);
    ASSERT_EQ(mincore(start + whole.offset, whole.length, resident.data()), 0);
    for (size_t i = 0; i < resident.size(); ++i)
        ASSERT_EQ(resident[i] & 1, 0) << i;
    for (size_t i = 0; i < length; ++i) {
        const bool inside = i >= whole.offset && i < whole.offset + whole.length;
        ASSERT_EQ(start[i], inside ? 0 : uint8_t(1 + i % 251)) << i;
    }
    munmap(raw, kBytes);
}

} // namespace
