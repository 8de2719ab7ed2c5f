// The dispatcher's commands of the suggestions and searches: the pattern and anagram searches
// of the main dictionary and the start and continuation of the alternatives of a word.
#pragma once

#include <cstdint>

struct LeRequest;
struct LeSession;

// Commands 5 and 6: answers 8, 10 or 11 with the words found in the pool.
int32_t le_word_search(uint32_t command, char* text, LeRequest* request, LeSession* session);
// Commands 10 and 11, the same searches over the session's personal dictionaries: 10 with the
// words found (capitals restored, marked wrong ones left out) in the pool, 11 none, 8 failure.
int32_t le_user_word_search(uint32_t command, char* text, LeRequest* request, LeSession* session);
// Commands 100 and 101: 20 more may follow, 21 complete, 22 the list is full.
int32_t le_alternatives(uint32_t command, char* text, LeRequest* request, LeSession* session);
