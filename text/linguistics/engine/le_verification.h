// Verification of one word form against the main dictionary, the check of its capitals
// against the entries found, the sentence-start test, and the verify command's word-level
// driver.
#pragma once

#include <cstdint>

struct LeDict;
struct LeRequest;
struct LeWork;

int32_t le_verify_form(const char* form, int32_t length, LeRequest* request);
// 10 when the capitals fit one of the recorded entries (form is rendered in them), 2 when the
// correctly written form was added to the alternatives, 11 when no change may be offered.
int32_t le_check_case(char* form, LeRequest* request);
// 0 not at a sentence start, 1 at one, 2 cannot tell.
int32_t le_sentence_start(const LeRequest* request);
int32_t le_resolve_replacement(LeRequest* request, int32_t entry, uint32_t* flags);
// The gate of every suggestion the word-list scan finds: 10 accepted and added to the
// alternatives, 11 rejected, 8 the list of alternatives failed.
int32_t le_accept_candidate(const LeDict* dict, LeWork* work, const char* word, int32_t length,
                            uint8_t case_class, const uint32_t case_mask[2]);
// The verify command after the word preparation: answers 2, 10 or 11 and stores it in `result`.
int32_t le_verify_word(const char* text, LeRequest* request);
