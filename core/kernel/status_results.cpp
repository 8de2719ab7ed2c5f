/*
 * Merges status answers pairwise; the running forms check the merged answer b first, so the
 * earlier of two equally good answers stays.
 */
#include "core/kernel/status_results.h"

#include "core/kernel/object.h"

int32_t OrResult(int32_t a, int32_t b) {
    if (a == kStatusBadParameter) return b;
    if (a > 0) return a;
    return b >= 0 ? b : a;
}

int32_t AndResult(int32_t a, int32_t b) {
    if (a == kStatusBadParameter) return b;
    if (a < 0) return a;
    // Zero gives way to any b, while a positive a outlasts a zero: 3 and 0 give 3.
    if (b < 0 || a == 0) return b;
    return a;
}

int32_t OrResult(int32_t a, int32_t b, bool* started) {
    if (!*started) {
        *started = true;
        return a;
    }
    // With 5 new and 3 merged so far, 3 stays.
    if (b > 0) return b;
    return a >= 0 ? a : b;
}

int32_t AndResult(int32_t a, int32_t b, bool* started) {
    if (!*started) {
        *started = true;
        return a;
    }
    if (b < 0) return b;
    if (a < 0 || b == 0) return a;
    return b;
}
