// Leak tracking is there only in a build with the address sanitizer (the fuzzers'); the seed
// runner of other builds runs the targets without it. TUntrackedBlocks keeps what is allocated
// while it lives out of the leak reports: start-up work whose blocks stay for the process's life.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VORLANO_FUZZ_LEAK_TRACKING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLANO_FUZZ_LEAK_TRACKING 1
#endif
#endif
#if VORLANO_FUZZ_LEAK_TRACKING
#include <sanitizer/lsan_interface.h>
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
