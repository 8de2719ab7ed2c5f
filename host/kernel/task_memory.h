// Memory handed across an interface boundary: blocks that one side allocates and the other frees
// (strings an in-process server returns to its host, and the server's own working memory).
#pragma once

#include <cstddef>

// A block of `size` bytes, or null when there is no memory.
void* TaskMemAlloc(size_t size);
// Frees a block of TaskMemAlloc; null is allowed.
void TaskMemFree(void* block);
