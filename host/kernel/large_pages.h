// Large pages for large blocks of memory: touching a fresh block for the first time costs the
// system one fault per page, and with pages of 4 KB a block of hundreds of megabytes costs tens
// of thousands of faults. Blocks advised here are backed by large pages where the system has
// them, one fault per large page.
#pragma once

#include <cstddef>
#include <cstdint>

// The part of [start, start + length) made of whole pages of `pageSize` bytes (a power of two),
// as an offset from `start` and a length; the length is 0 when no whole page lies inside.
struct TPageSpan {
    size_t offset = 0;
    size_t length = 0;
};
TPageSpan WholePagesInside(uintptr_t start, size_t length, size_t pageSize);

// Blocks of this size and more are worth large pages: the block a walk or a read touches first
// as it fills it (a session's large index or table of contents, a walk's index table).
constexpr size_t kLargePagesFrom = size_t{4} << 20;

// The size of the system's large pages, or 0 when it has none to give.
size_t HostLargePageSize();

// Asks the system to back the whole large pages inside the block with large pages. A hint
// only: the block's bytes, its owner and the way it is given back stay as they are, and where
// the system declines nothing happens.
void HostAdviseLargePages(void* start, size_t length);

// Tells the system that the whole pages inside the block hold nothing anyone needs: it may take
// them back when it runs short, and otherwise leaves them where they are, so that a block kept
// for reuse costs no fresh pages when it is used again. The bytes of those pages are undefined
// afterwards (the old ones, or zeros); the block stays its owner's. A hint only.
void HostLetPagesGo(void* start, size_t length);

// Gives the whole pages inside the block back to the system at once: they cost the process no
// memory until touched again, and then read as zeros (fresh pages). The mapping, its advice and
// the bytes outside those pages stay; the block stays its owner's. A refusal leaves it as it was.
void HostGivePagesBack(void* start, size_t length);
