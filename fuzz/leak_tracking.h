// Leak tracking is there only in a build with the address sanitizer (the fuzzers' and the
// sanitizer build's); other builds run the targets without it. TUntrackedBlocks keeps what is
// allocated while it lives out of the leak reports: start-up work whose blocks stay for the
// process's life.
#pragma once

#include "core/kernel/block_pool.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORLANO_FUZZ_LEAK_TRACKING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANO_FUZZ_LEAK_TRACKING 1
#endif
#endif
#if VORLANO_FUZZ_LEAK_TRACKING
#include <sanitizer/lsan_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

// The allocator's hooks, declared here as well: GCC installs no header of them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void* block, size_t size),
    void (*freeHook)(const volatile void* block));

// The blocks allocated and freed since the input began, counted by the allocator's hooks.
inline std::atomic<size_t> gFuzzInputMallocs{0};
inline std::atomic<size_t> gFuzzInputFrees{0};
#endif

struct TUntrackedBlocks {
#if VORLANO_FUZZ_LEAK_TRACKING
    TUntrackedBlocks() {
        __lsan_disable();
    }
    ~TUntrackedBlocks() {
        __lsan_enable();
    }
#else
    TUntrackedBlocks() {}
#endif
    TUntrackedBlocks(const TUntrackedBlocks&) = delete;
    TUntrackedBlocks& operator=(const TUntrackedBlocks&) = delete;
};

// Ends one input alike in every run: the blocks the object pools hold after being given back
// are let go of (the pools are weak, so that a reader that stands alone links without them), so
// that the heap is as the input left it and an input's blocks are not held over into the next.
inline void EndFuzzInput() {
    if (&TBlockPool::LetGoOfAllHeld) TBlockPool::LetGoOfAllHeld();
}

// Starts the count of the blocks an input allocates and frees (with leak tracking).
inline void BeginFuzzInput() {
#if VORLANO_FUZZ_LEAK_TRACKING
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(
        [](const volatile void*, size_t) {
            gFuzzInputMallocs.fetch_add(1, std::memory_order_relaxed);
        },
        [](const volatile void*) { gFuzzInputFrees.fetch_add(1, std::memory_order_relaxed); });
    // Without the hooks the check after each input would be off unseen, leaving only the one at
    // the program's end, which names no input.
    if (!hooked) {
        std::fprintf(stderr,
                     "fuzz: the allocator hooks for the leak check could not be installed\n");
        std::abort();
    }
    gFuzzInputMallocs.store(0, std::memory_order_relaxed);
    gFuzzInputFrees.store(0, std::memory_order_relaxed);
#endif
}

// Ends the input begun by BeginFuzzInput: true when, with leak tracking, it allocated more blocks
// than it freed (a leak, or a cache of the process's filled).
inline bool EndFuzzInputKeepingBlocks() {
    EndFuzzInput();
#if VORLANO_FUZZ_LEAK_TRACKING
    return gFuzzInputMallocs.load(std::memory_order_relaxed) >
           gFuzzInputFrees.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// With leak tracking, looks for blocks that nothing reaches: true when some were found (and
// reported). Without it, or with leak detection turned off, false.
inline bool FuzzBlocksLeaked() {
#if VORLANO_FUZZ_LEAK_TRACKING
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}
