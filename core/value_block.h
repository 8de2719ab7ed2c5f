// Heap blocks of value data. Blocks come from the C run-time heap, as the memory manager's
// do, so that a block adopted by a value or freed by one may come from either.
#pragma once

#include <cstddef>

// A failed allocation throws the memory exception; a size of 0 gives null.
void* ValueBlockAlloc(size_t bytes, bool clear = false);
void* ValueBlockReAlloc(void* block, size_t bytes);
void ValueBlockFree(void* block);
