// Searches of user dictionaries: the exact look-up and the batch-wise walk over the compressed
// blocks of a compiled dictionary, and the scans that deliver their hits as candidates of the
// slot's query record.
#pragma once

#include <cstdint>

struct LeUserDict;
struct LeWork;

// Pattern (scan mode 5, "?" and "*") and anagram (mode 6, the work record's letter counts and
// shortest length) matches over a text dictionary's word table: 0 nothing added, 304 at least
// one candidate added, 5113 the query record became full.
int32_t le_scan_word_table(const char* query, int32_t query_len, LeUserDict* dict, LeWork* work);
// 10 found, 11 not found or unreadable, 5113 the query record is full (the position is kept).
int32_t le_scan_compiled(const char* query, int32_t query_len, int16_t first, int16_t count,
                         LeUserDict* dict, LeWork* work);
int32_t le_scan_compiled_plain(const char* query, int32_t query_len, int16_t first, int16_t count,
                               LeUserDict* dict, LeWork* work);
// The query in small letters, without break marks.
int32_t le_lookup_compiled(const char* query, int32_t query_len, LeUserDict* dict);
// Delivers the next entries into the slot's query record: 0 when it filled up (call again), 8
// when the walk is already past the last block, else the last block's answer.
int32_t le_walk_compiled(LeUserDict* dict);
