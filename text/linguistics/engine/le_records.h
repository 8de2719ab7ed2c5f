// The engine's in-memory records of one session: the dictionary descriptor LeDict, the work
// record LeWork, the affix record LeAffix, the alternative list LeAltList and the session record
// LeSession that holds them. They live in the engine only and are never written to a file.
#pragma once

#include "text/linguistics/engine/le_request.h"

#include <cstdint>
#include <vector>

struct LeScratchWords;
struct LeCompound;
struct LeMorfoRecord;

constexpr int LE_MAX_ENTRIES = 5;
constexpr uint16_t LE_NO_BLOCK = 0xFFFF;
constexpr int LE_HEADER_SIZE = 1024;
// The descriptor keeps one class byte per substitution entry after the first.
constexpr int LE_MAX_SUBST_CLASSES = 1000;

struct LeMask {
    uint32_t w[2] = {0, 0};
    bool empty() const { return w[0] == 0 && w[1] == 0; }
};

// A table read from the dictionary file: exactly the size the header gives.
using LeTable = std::vector<uint8_t>;

struct LeDict {
    uint16_t state = 0; // 1 while the session is usable
    uint16_t block_size = 0;
    int16_t format_version = 0;
    uint16_t header_size = LE_HEADER_SIZE;
    uint8_t language = 0;
    int32_t file = -1;
    uint16_t max_word_len = 0;
    uint16_t after_max_len = 5;
    uint8_t format_flags = 0;
    uint32_t block_base = 0;
    int16_t block_count = 0;
    uint8_t key_len = 0;
    uint16_t code_width = 0;
    int16_t last_leaf = 0;
    uint16_t section_h_size = 0;
    uint16_t subst_count = 0;
    uint8_t pass_count = 0;
    const uint8_t* block_index = nullptr;
    uint32_t block_index_size = 0;
    const uint8_t* fragment_pool = nullptr;
    uint32_t fragment_pool_size = 0;
    const uint8_t* code_table = nullptr;
    uint32_t code_table_size = 0;
    const uint8_t* length_table = nullptr;
    uint32_t length_table_size = 0;
    const uint8_t* attr_table = nullptr;
    uint32_t attr_table_size = 0;
    const uint32_t* char_classes = nullptr;
    uint8_t subst_classes[LE_MAX_SUBST_CLASSES] = {};
    // The tables of the suggestions and searches (the session's, attached before they run).
    const uint8_t* letter_pairs = nullptr;
    uint32_t letter_pairs_size = 0;
    const uint8_t* subst_table = nullptr; // subst_count entries of 8 bytes
    const uint8_t* pass_table = nullptr;  // pass_count passes in 13 columns
    const uint8_t* misspellings = nullptr;
    uint32_t misspellings_size = 0;
};

struct LeAffix {
    uint16_t affix_size = 0; // size of the dictionary's affix section; 0 without one
    uint8_t flags_a = 0;
    uint8_t flags_b = 0;
    char replacement_suffix[14] = {}; // the spare suffix: the pronoun a rewrite replaced
    uint16_t replacement_features = 0; // and its features
    char prefix_text[10] = {};
    char suffix_text[14] = {};
    // What the elided prefix and the clitic suffix must agree with, and their case data.
    uint8_t prefix_class = 0;
    uint8_t suffix_class = 0;
    uint16_t prefix_mask = 0;
    uint16_t suffix_mask = 0;
    uint16_t prefix_features = 0;
    uint16_t suffix_features = 0;
    uint8_t affix_notes = 0; // the word's feature code
    uint8_t affix_state = 0;
    uint16_t side_marks[3] = {};
    uint8_t stem_class = 0;
    LeMask stem_mask = {};
};

struct LeAltCandidate {
    uint8_t excluded = 0;
    LeMask mask;
    // A user-dictionary entry as the look-ups and scans deliver it.
    char word[66] = {};
    uint16_t dict_no = 0;
    uint8_t exclude_a = 0;
    uint8_t exclude_b = 0;
    uint8_t case_class = 0;
    uint8_t language = 0;
    uint16_t match_code = 0;
    uint16_t level = 0;
    LeMask case_mask;
    LeMask break_mask;
    uint32_t annex_offset = 0;
    uint16_t annex_len = 0;
    uint8_t key[12] = {};
};

// The query record over the user dictionaries, and the candidates it collects.
struct LeAltList {
    char word[LE_WORD_BUFFER] = {};
    int16_t capacity = LE_POOL_MAX;
    LeAltCandidate* candidates[LE_POOL_MAX] = {};
    uint32_t language_mask = 0xFFFF;
    // 2 leaves flagged (marked) entries out, 1 keeps only them.
    uint8_t filter = 0;
    int16_t found = 0;
    // Which dictionaries a query over the personal dictionaries asks (slot 0: every slot of the
    // client) and what it knows of the word.
    uint16_t slot = 0;
    uint16_t client = 0;
    char hyphen_char = '=';
    uint8_t case_class = 0;
    LeMask case_mask;
    LeMask break_mask;
    uint8_t exclusion_a = 0;
    uint8_t exclusion_b = 0;
    uint8_t need_entries = 0; // 1 skips empty dictionaries
    uint8_t category_filter = 0;
    uint16_t match_filter = 0;
    uint16_t minimum_level = 0;
    int16_t anagram_param = 0;
    // The query's error report: severity (8 error, 4 warning) and code.
    int32_t error_severity = 0;
    int16_t error_code = 0;
};

// The state of the suggestion passes and of the pattern and anagram searches.
constexpr int LE_KEY_LIST_MAX = 500;
constexpr int LE_SUBST_HITS_SIZE = 1000;
struct LeSuggestWork {
    // Scan parameters of the current search.
    const uint8_t* key_cursor = nullptr; // into key_list, ended by a key whose first byte is 0
    int16_t len_window = 0;
    int16_t min_len = 0;
    int16_t pass_kind = 0;
    int16_t pass_row = 0;
    int16_t fixed_head = 0;
    uint8_t sim_limits[4] = {};
    uint8_t key_limits[4] = {};
    // Doubled letters are free in texts shorter than these (and never at the first letter).
    uint8_t double_min_word = 0;
    uint8_t double_min_query = 0;
    uint8_t compiled_scan = 0;
    char candidate[LE_WORD_BUFFER] = {};
    uint16_t letter_counts[256] = {};
    uint8_t key_list[4 * (LE_KEY_LIST_MAX + 1)] = {};
    int16_t key_count = 0;
    uint8_t subst_hits[LE_SUBST_HITS_SIZE] = {255, 255};
    int16_t score_list[LE_POOL_MAX] = {};
    // The passes' place between calls.
    uint8_t current_pass = 255;
    uint8_t last_pass = 0;
    uint8_t returned_once = 0;
    uint8_t ne_toggle = 0;
    int16_t ranked = 0; // alternatives before this one are ranked
    char word[LE_WORD_BUFFER] = {};
    int16_t word_len = 0;
};

struct LeWork {
    int16_t scan_mode = 0;
    uint8_t user_dict_work = 0;
    std::vector<uint8_t> block_buffer;
    int32_t current_block = -1;
    // The list of alternatives: the request's pool and offsets.
    int16_t alt_count = 0;
    int16_t alt_capacity = LE_POOL_MAX;
    int16_t alt_used = 0;
    int16_t alt_pool_size = LE_POOL_SIZE;
    char* pool = nullptr;
    uint8_t* offsets = nullptr;
    // The entries recorded for the current query.
    int16_t result_count = 0;
    uint8_t result_case_class[LE_MAX_ENTRIES] = {};
    LeMask result_case_mask[LE_MAX_ENTRIES];
    uint8_t result_flags[LE_MAX_ENTRIES] = {};
    int16_t result_attr_no[LE_MAX_ENTRIES] = {};
    uint16_t result_info[LE_MAX_ENTRIES] = {};
    uint8_t result_variant[LE_MAX_ENTRIES] = {};
    uint8_t result_aux_a[LE_MAX_ENTRIES] = {};
    uint8_t result_aux_b[LE_MAX_ENTRIES] = {};
    uint16_t chosen_flags = 0;
    uint8_t ne_pending = 0; // language 1: the prefix "ne" was taken off the query
    uint8_t query_case_class = 0;
    LeMask query_case_mask;
    LeMask user_break_mask;
    LeMask found_mask;
    uint16_t work_flags = 0;
    uint16_t dialect = 0;
    uint16_t variant = 0;
    LeAffix affix;
    LeScratchWords* buffers = nullptr;
    LeAltList* alt_list = nullptr;
    uint8_t alt_list_marker = 0;
    LeSuggestWork suggest;
    uint16_t user_slot = 0;    // the user-dictionary slot a scan serves
    uint16_t user_client = 0;  // the session's client of the personal dictionaries
    uint8_t any_excluding = 0; // an open personal dictionary holds excluded words
};

// The previous-word record of the repeated-word check.
struct LePreviousWord {
    char form[LE_WORD_BUFFER] = {};
    char following[LE_WORD_BUFFER] = {};
    uint8_t case_class = 0;
    uint16_t work_flags = 0;
};

struct LeSession {
    // Word analysis counters: begin and end of the trimmed word.
    int16_t word_begin = 0;
    int16_t word_end = 0;
    uint16_t flag_word = 0; // the session's first 16-bit field (verification notes)
    // Cache bookkeeping.
    uint16_t tables_version = 0;
    uint16_t cache_probe_limit = 10;
    uint32_t cache_slots = 0;
    uint32_t cache_source_bytes = 0;
    uint16_t limit_712 = 0;
    uint16_t value_714 = 0;
    std::vector<LeTable> cache_blocks;
    uint16_t variant_of_cache = 0;
    uint16_t dialect_of_cache = 0;
    LePreviousWord* previous = nullptr;
    // The dictionary's tables.
    LeTable block_index, affix_section, section_h, section_i, section_j, section_k;
    LeTable substitutions, section_m, pass_table, letter_pairs, fragment_pool, code_table,
        length_table, text_section, attr_table;
    std::vector<const uint8_t*> subst_patterns, subst_replacements;
    std::vector<uint8_t> subst_pattern_len, subst_replacement_len;
    std::vector<uint32_t> own_char_classes; // the file's class table (from version 308)
    int32_t pair_rows_start = 0, pair_row_length = 0, pair_second_half = 0, pair_codes = 0;
    void* hyphenator = nullptr;
    LeAltList* alt_list = nullptr;
    char* entry_text = nullptr;
    LeDict* dict = nullptr;
    LeWork* work = nullptr;
    uint8_t* scratch = nullptr;
    LeCompound* compound = nullptr; // the compound analysis of the current word
    uint8_t last_start_command = 0;
    int16_t compound_position = 0; // the letter the compound analysis is looking at
    char lookup_form[LE_WORD_BUFFER + 1] = {};
    // The outside modules of the session: the library of "IChu", and the morphology module's
    // record and library.
    void* module_library = nullptr;
    LeMorfoRecord* morfo = nullptr;
    void* morfo_library = nullptr;
};

// The session of a request block, or null when it has none.
LeSession* le_session_of(const LeRequest* request);
