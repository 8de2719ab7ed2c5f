// The session's word cache at run time: looking a word up among the 4-byte slots that the
// dictionary loader filled, and entering verified words (and words found wanting) into it.
#pragma once

#include <cstdint>

struct LeRequest;

// The longest word the verification looks up in the cache or enters into it.
constexpr int32_t LE_CACHE_LONGEST = 17;

// 10 found (the entries are recorded in the work record), 11 not found; *flag receives the
// single-entry note of the hit.
int32_t le_cache_lookup(const char* word, int32_t length, bool* flag, LeRequest* request);
// 10 stored, 11 not stored (already there, mixed capitals, or no free place).
int32_t le_cache_store(const char* word, int32_t length, uint8_t case_class, int32_t entry,
                       bool set_flag, LeRequest* request);
