#include "host/kernel/large_pages.h"

#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Where the kernel says how large its transparent large pages are, and whether they are given.
constexpr const char* kLargePageSizePath = "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size";
constexpr const char* kLargePageModePath = "/sys/kernel/mm/transparent_hugepage/enabled";
constexpr const char* kModeNever = "[never]";
constexpr size_t kLargestLargePage = size_t(1) << 30;

size_t SmallPageSize() {
    static const size_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? size_t(page) : size_t(4096);
    }();
    return size;
}

size_t ReadLargePageSize() {
    std::ifstream mode(kLargePageModePath);
    std::string text;
    if (!mode || !std::getline(mode, text) || text.find(kModeNever) != std::string::npos) return 0;
    std::ifstream in(kLargePageSizePath);
    unsigned long long size = 0;
    if (!(in >> size)) return 0;
    // Only a power of two of a sane size is a page size.
    if (size < 4096 || size > kLargestLargePage || (size & (size - 1)) != 0) return 0;
    return size_t(size);
}

} // namespace

TPageSpan WholePagesInside(uintptr_t start, size_t length, size_t pageSize) {
    TPageSpan span;
    if (pageSize == 0 || length < pageSize) return span;
    const uintptr_t mask = pageSize - 1;
    if (start > UINTPTR_MAX - mask) return span;
    const uintptr_t first = (start + mask) & ~mask;
    const uintptr_t end = start + length; // the block exists, so this does not wrap
    if (first >= end) return span;
    const uintptr_t last = end & ~mask;
    if (last <= first) return span;
    span.offset = size_t(first - start);
    span.length = size_t(last - first);
    return span;
}

size_t HostLargePageSize() {
    static const size_t size = ReadLargePageSize();
    return size;
}

void HostAdviseLargePages(void* start, size_t length) {
#ifdef MADV_HUGEPAGE
    const size_t pageSize = HostLargePageSize();
    const TPageSpan span = WholePagesInside(reinterpret_cast<uintptr_t>(start), length, pageSize);
    if (span.length == 0) return;
    // A refusal (a kernel without them, memory that cannot take them) leaves the block as it was.
    (void)madvise(static_cast<unsigned char*>(start) + span.offset, span.length, MADV_HUGEPAGE);
#else
    (void)start;
    (void)length;
#endif
}

void HostLetPagesGo(void* start, size_t length) {
#ifdef MADV_FREE
    const TPageSpan span =
        WholePagesInside(reinterpret_cast<uintptr_t>(start), length, SmallPageSize());
    if (span.length == 0) return;
    // A refusal (a kernel without lazy freeing) leaves the pages as they were.
    (void)madvise(static_cast<unsigned char*>(start) + span.offset, span.length, MADV_FREE);
#else
    (void)start;
    (void)length;
#endif
}

void HostGivePagesBack(void* start, size_t length) {
#ifdef MADV_DONTNEED
    const TPageSpan span =
        WholePagesInside(reinterpret_cast<uintptr_t>(start), length, SmallPageSize());
    if (span.length == 0) return;
    (void)madvise(static_cast<unsigned char*>(start) + span.offset, span.length, MADV_DONTNEED);
#else
    (void)start;
    (void)length;
#endif
}
