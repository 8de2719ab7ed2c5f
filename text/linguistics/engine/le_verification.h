// Verification of one word form against the main dictionary, the check of its capitals
// against the entries found, the sentence-start test, and the verify command's word-level
// driver.
#pragma once

#include <cstdint>

struct LeRequest;

int32_t le_verify_form(const char* form, int32_t length, LeRequest* request);
int32_t le_verify_exact_form(const char* word, int32_t position, LeRequest* request);
int32_t le_check_case(char* form, LeRequest* request);
int32_t le_case_fits(const char* word, int32_t length, uint8_t written_class,
                     const uint32_t written_mask[2], uint8_t entry_class,
                     const uint32_t entry_mask[2]);
int32_t le_sentence_start(const LeRequest* request);
int32_t le_resolve_replacement(LeRequest* request, int32_t entry, uint32_t* flags);
// The verify command after the word preparation: answers 2, 10 or 11 and stores it in `result`.
int32_t le_verify_word(const char* text, LeRequest* request);
