// The suggestion driver, which runs the dictionary's suggestion passes one after the other and
// keeps its place between calls, and the pattern and anagram searches of the main dictionary.
#pragma once

#include <cstdint>

struct LeDict;
struct LeWork;
struct LeSession;

// Modes of le_suggest.
constexpr int32_t LE_SUGGEST_NORMAL = 0;
constexpr int32_t LE_SUGGEST_STEPWISE = 1;
constexpr int32_t LE_SUGGEST_ALL = 2;
constexpr int32_t LE_SUGGEST_STEPWISE_USER = 3;
constexpr uint8_t LE_PASS_NOT_STARTED = 255;

// Points the dictionary descriptor at the session's suggestion tables.
void le_suggest_attach(LeSession* session);
// 1 when it stopped with passes left to run, 0 when it ran to the end or the pool is full.
int32_t le_suggest(const char* word, int32_t mode, const LeDict* dict, LeWork* work);
int32_t le_pattern_prepare(char* pattern, int16_t* min_len, int16_t* max_len, int32_t limit);
int32_t le_pattern_search(const char* pattern, int32_t length, const LeDict* dict, LeWork* work);
int32_t le_anagram_search(const char* word, int32_t length, LeWork* work, const LeDict* dict);
