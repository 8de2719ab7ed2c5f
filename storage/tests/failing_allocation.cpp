#include "storage/tests/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local size_t tFailSize = 0;
thread_local bool tFailed = false;

void* Allocate(size_t bytes) {
    if (tFailSize != 0 && bytes == tFailSize) {
        tFailSize = 0;
        tFailed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

namespace FailingAllocation {

void FailNextOfSize(size_t bytes) {
    tFailSize = bytes;
    tFailed = false;
}

bool Failed() {
    return tFailed;
}

} // namespace FailingAllocation

// The replacements pair malloc with free themselves, which the compiler cannot see at the call
// sites; every form a program may call is replaced, so that none meets another allocator.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
    return Allocate(bytes);
}
void* operator new[](size_t bytes) {
    return Allocate(bytes);
}
void* operator new(size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
