// Feeds raw bytes to the reader of the cursor tables ('Crsr' resources), as a damaged resource
// file would hand them over.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"
#include "ui/cursors/cursor_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > 0x100000) return 0;
    TCursorTable table;
    try {
        ReadCursorTable(data, static_cast<int32_t>(size), &table);
    } catch (CException* e) {
        e->Release();
        if (!table.entries.empty()) __builtin_trap(); // a refused table leaves nothing behind
        return 0;
    }
    // Every entry read lies within the bytes: its fixed part and its pairs.
    size_t bytes = 2;
    for (const TCursorEntry& entry : table.entries)
        bytes += kCursorEntryFixedBytes + entry.pairs.size() * kCursorPairBytes;
    if (bytes > size) __builtin_trap();
    return 0;
}
