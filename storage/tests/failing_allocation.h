// Makes one allocation of this thread fail, so that a test can reach the paths that meet a lack
// of memory. The storage tests' program replaces the global operators new and delete for it
// (failing_allocation.cpp); every other allocation passes straight to malloc.
#pragma once

#include <cstddef>

namespace FailingAllocation {

// The next allocation of exactly `bytes` bytes on this thread throws std::bad_alloc; 0 fails none.
void FailNextOfSize(size_t bytes);
// Whether the allocation asked to fail has failed (and so is no longer waiting).
bool Failed();

// Fails the next allocation of the size while it lives; none is left waiting after it.
class TFailNext {
public:
    explicit TFailNext(size_t bytes) { FailNextOfSize(bytes); }
    ~TFailNext() { FailNextOfSize(0); }
    TFailNext(const TFailNext&) = delete;
    TFailNext& operator=(const TFailNext&) = delete;
};

} // namespace FailingAllocation
