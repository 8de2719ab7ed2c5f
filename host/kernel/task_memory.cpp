/*
 * Passes through to malloc and free, asking for one byte when the size is 0.
 */
#include "host/kernel/task_memory.h"

#include <cstdlib>

void* TaskMemAlloc(size_t size) {
    return std::malloc(size ? size : 1);
}

void TaskMemFree(void* block) {
    std::free(block);
}
