// The personal dictionaries of the engine: the one entry through which the linguistic service
// opens, fills, lists, saves and closes them, and the query that runs over the registry's
// dictionaries for the look-ups, searches and listings.
#pragma once

#include "text/linguistics/engine/le_user_dict.h"

#include <cstdint>

struct LeAltList;
struct LeRequest;
struct LeWork;

// Operations of le_personal_dict.
constexpr uint8_t LE_PD_ADD = 1;
constexpr uint8_t LE_PD_REMOVE = 2;
constexpr uint8_t LE_PD_LIST_SORTED = 4;
constexpr uint8_t LE_PD_LIST = 5;
constexpr uint8_t LE_PD_NEXT_BATCH = 6;
constexpr uint8_t LE_PD_END_SORTED = 7;
constexpr uint8_t LE_PD_END_LIST = 8;
constexpr uint8_t LE_PD_OPEN = 10;
constexpr uint8_t LE_PD_SAVE = 11;
constexpr uint8_t LE_PD_SAVE_UNSORTED = 12;
constexpr uint8_t LE_PD_CLOSE = 13;
constexpr uint8_t LE_PD_DISCARD = 14;
constexpr uint8_t LE_PD_REGISTER = 15;
constexpr uint8_t LE_PD_RELEASE = 16;

// Answers and error codes of the personal-dictionary entry beyond those of the slots.
constexpr int32_t LE_PD_SINGLE_CHARACTER = 4;
constexpr int16_t LE_PD_NOT_READY = 5051;
constexpr int16_t LE_PD_BAD_WORD = 5102;
constexpr int16_t LE_PD_UNREADABLE = 5113;
constexpr int16_t LE_PD_IN_ENUMERATION = 5114;
constexpr int16_t LE_PD_ALREADY_THERE = 5151;
constexpr int16_t LE_PD_PASSES_ENDED = 5159;
constexpr int16_t LE_PD_UNKNOWN_MODE = 1101;
constexpr int16_t LE_PD_WARNING_FIRST = 5152;
constexpr int16_t LE_PD_WARNING_LAST = 5159;

// Modes and commands of le_user_dict_query.
constexpr int32_t LE_QM_RUN = 1;
constexpr int32_t LE_QM_END = 2;
constexpr int32_t LE_QM_NEXT = 5;
constexpr int32_t LE_QC_LOOKUP = 1;
constexpr int32_t LE_QC_PATTERN = 4;
constexpr int32_t LE_QC_SUGGEST = 5;
constexpr int32_t LE_QC_ANAGRAM = 6;
constexpr int32_t LE_QC_SORTED = 8;
constexpr int32_t LE_QC_SUGGEST_COMPILED = 10;
constexpr int32_t LE_QC_STORED = 11;

constexpr uint32_t LE_PD_ANY_LANGUAGE = 0xFFFF;
constexpr int LE_PD_ANNEX_TEXT = 65;

// One entry of a listing as the engine delivers it.
struct LePersonalEntry {
    char word[LE_UD_CANDIDATE_WORD] = {}; // capitals restored, without break marks
    uint16_t dict_no = 0;
    uint8_t excluded = 0;
    uint32_t break_mask[2] = {0, 0};
    char annex[LE_PD_ANNEX_TEXT] = {};
};

// The record that the service hands to le_personal_dict with every operation.
struct LePersonalRequest {
    uint8_t op = 0;
    uint16_t client = 0;
    uint16_t slot = 0;
    char name[257] = {};
    char folder[261] = {};
    uint8_t kind_wanted = 0;
    uint8_t kind = 0;
    char name2[257] = {};
    char folder2[261] = {};
    char path3[262] = {};
    uint16_t slot_flags = 0;
    uint8_t language = 0;
    char hyphen_char = 0;
    char word[LE_WORD_BUFFER] = {};
    uint8_t attr_kind = 0; // 1 an excluded word
    const char* annex = nullptr;
    uint16_t annex_len = 0;
    uint8_t batch_size = 0;
    LeErrorReport error;
    uint16_t entry_count = 0;
    LePersonalEntry** entries = nullptr; // batch_size records (at most 20) of the service
};

// 0 done, 4 the word is a single character once its punctuation is trimmed, 8 failure (the
// report is in request->error).
int32_t le_personal_dict(LeRequest* request, LePersonalRequest* personal);
// Fills the session's query for a look-up or search of the word (length characters) over all
// the client's dictionaries of the request's language, with the case data of the work record.
void le_user_query_prepare(LeAltList* query, const char* word, int32_t length,
                           const LeRequest* request, const LeWork* work);
// 0 done, 8 failure, 5112 a look-up that found nothing; the report is in the query.
int32_t le_user_dict_query(LeAltList* query, int32_t command, int32_t mode);
// 0 when the slot is an open dictionary of the registry, else 8.
int32_t le_slot_valid(uint16_t slot);
// Counts every letter of the word into the work record's counters (the anagram key).
void le_letter_counts(const char* word, LeWork* work);
// Reads the annex text of an entry into buffer (size bytes, ended with a zero byte).
int32_t le_read_annex(uint16_t slot, uint16_t client, uint32_t offset, uint16_t length,
                      char* buffer, int32_t size);
// Adds the query's candidates to the request's alternatives (excluded ones left out when
// skip_excluded is set); 8 when the list of alternatives is full.
int32_t le_copy_answers(LeRequest* request, bool skip_excluded);
