// The engine's hyphenation dictionary: the hyphenator block that a session hangs on itself, the
// pattern tables read from a hyphenation dictionary file, the walk over those tables that finds
// the break points of a word core, and the hyphenator that puts prefix and suffix lists, the
// patterns, whole-word entries and the vowel rule together for one word.
#pragma once

#include "text/linguistics/engine/le_request.h"

#include <cstdint>
#include <vector>

// Commands of the hyphenator block; during a hyphenation `command` also holds the walk mode.
constexpr uint16_t LE_HY_OPEN = 0;
constexpr uint16_t LE_HY_HYPHENATE = 1;
constexpr uint16_t LE_HY_CLOSE = 2;
constexpr uint16_t LE_HY_MODE_CONTEXT = 3;
constexpr uint16_t LE_HY_MODE_WORDS = 4;
constexpr uint16_t LE_HY_MODE_PREFIX = 5;
constexpr uint16_t LE_HY_MODE_SUFFIX = 6;

// `errors`.
constexpr uint8_t LE_HY_ERR_LONG_WORD = 0x01;
constexpr uint8_t LE_HY_ERR_NO_TABLES = 0x02;
// `word_flags`.
constexpr uint8_t LE_HY_WF_OWN_HYPHENS = 0x01;
constexpr uint8_t LE_HY_WF_NO_BREAKS = 0x02;
constexpr uint8_t LE_HY_WF_PERIOD = 0x04;
// `load_state`.
constexpr uint8_t LE_HY_LS_CLOSE_FAILED = 0x01;
constexpr uint8_t LE_HY_LS_OPEN_FAILED = 0x02;
constexpr uint8_t LE_HY_LS_NO_MEMORY = 0x04;
constexpr uint8_t LE_HY_LS_READ_FAILED = 0x08;
constexpr uint8_t LE_HY_LS_NOT_HYPH_FILE = 0x10;

// The hyphenation dictionary file: a 1024-byte big-endian header, then its tables.
constexpr int LE_HY_HEADER_SIZE = 1024;
constexpr int LE_HY_HDR_FILE_KIND = 384;
constexpr uint16_t LE_HY_FILE_KIND = 7;
constexpr int LE_HY_HDR_LANGUAGE = 387;
constexpr int LE_HY_HDR_FORMAT = 388;
constexpr uint16_t LE_HY_FORMAT = 3;
constexpr int LE_HY_HDR_VERSION = 390;
constexpr int LE_HY_HDR_HYPH_BYTE = 713;
constexpr int LE_HY_HDR_LEFT_MIN = 714;
constexpr int LE_HY_HDR_RIGHT_MIN = 716;
constexpr int LE_HY_HDR_WINDOW = 718;
constexpr int LE_HY_HDR_TEXT_SIZE = 724;
constexpr int LE_HY_HDR_PATTERN_SIZE = 726;
constexpr int LE_HY_HDR_PATTERN_HIGH = 728;
constexpr int LE_HY_HDR_INDEX_COUNT = 732;
constexpr int LE_HY_HDR_EXTRA_SIZE = 736;
constexpr int LE_HY_LETTER_TABLE_BYTES = 512;
constexpr int LE_HY_BYTE_TABLE_BYTES = 256;
constexpr int LE_HY_CACHE_SLOTS = 256;
// The longest entry a group may hold (letters kept from the previous entry and its own).
constexpr int LE_HY_MAX_LETTERS = 63;
constexpr int LE_HY_REPLACEMENT_SIZE = 66;
// The key of a group that is not in the index leaves no group to walk.
constexpr uint32_t LE_HY_LAST_GROUP = 0xFFFF;

// Entry kinds of the pattern data.
constexpr uint8_t LE_HY_KIND_BREAK = 0; // also 2
constexpr uint8_t LE_HY_KIND_NO_BREAK = 1;
constexpr uint8_t LE_HY_KIND_BREAK_2 = 2;
constexpr uint8_t LE_HY_KIND_TOGGLE = 3;
constexpr uint8_t LE_HY_KIND_RESPELL = 4;
constexpr uint8_t LE_HY_KIND_RESPELL_MASK = 5;
constexpr uint8_t LE_HY_KIND_SPELLING_I = 6;
constexpr uint8_t LE_HY_KIND_SPELLING_H = 7;
constexpr uint8_t LE_HY_KIND_JOINT = 8;
constexpr uint8_t LE_HY_KIND_PREFIX = 9;
constexpr uint8_t LE_HY_KIND_SUFFIX = 10;
constexpr uint8_t LE_HY_KIND_LIMIT = 15; // bytes from here on are letters

struct LeHyphIndexEntry {
    uint8_t key[3];
    uint32_t offset;     // 1-based position of the group's first token in the pattern data
    uint8_t flag_length; // bits 0-6: where the group's first entry begins in that token
};

// The pattern tables of one hyphenation dictionary and the state of the walk over them.
struct LeHyphTables {
    uint16_t window = 0;
    uint16_t left_min = 0;
    uint16_t right_min = 0;
    // The decision cache: 256 keys and 256 values.
    uint16_t cache_keys[LE_HY_CACHE_SLOTS] = {};
    uint16_t cache_values[LE_HY_CACHE_SLOTS] = {};
    uint8_t hyph_byte = 0;
    uint16_t letter_table[256] = {};
    uint8_t byte_table[257] = {};
    std::vector<uint8_t> text_table; // its size from the header, and a zero byte
    std::vector<uint8_t> pattern_data;
    std::vector<uint8_t> extra_table; // the hashed word list
    // Walk state.
    uint8_t joint_found = 0;
    uint32_t joint_mask = 0;
    int16_t joint_len = 0;
    uint8_t toggle_found = 0;
    uint32_t toggle_mask = 0;
    uint8_t spelling_found = 0;
    uint16_t extra_size = 0;
    uint16_t index_count = 0;
    std::vector<LeHyphIndexEntry> index;
    uint32_t pattern_size = 0;
    uint32_t group_start = 0;
    uint8_t group_skip = 0;
    uint32_t group_len = 0;
    uint8_t next_skip = 0;
    uint16_t kind1_seen = 0;
    uint16_t kind2_seen = 0;
    uint32_t data_acc = 0;
    uint16_t affix_mask = 0;
    int16_t match_len = 0;
    char replacement[LE_HY_REPLACEMENT_SIZE] = {};
};

// The hyphenator block of a session (zeroed at creation).
struct LeHyphenator {
    uint16_t command = 0;
    int32_t result = 0;
    uint32_t breaks[2] = {0, 0};
    uint32_t spelling_breaks[2] = {0, 0};
    uint32_t hyphens_at[2] = {0, 0};
    uint32_t case_mask[2] = {0, 0};
    char folder[LE_FOLDER_SIZE] = {};
    char name[LE_NAME_SIZE] = {};
    char spelling[LE_WORD_BUFFER] = {};
    uint8_t language = 0;
    uint8_t case_class = 0;
    uint8_t changed = 0;
    uint8_t errors = 0;
    uint8_t word_flags = 0;
    uint8_t load_state = 0;
    const uint32_t* classes = nullptr;
    LeHyphTables* pattern_record = nullptr; // null while no tables are open
    // How deep changed spellings are being hyphenated anew (one level is followed).
    uint8_t respell_depth = 0;
};

// The hyphenator: command 0 opens the tables, 1 hyphenates `word`, 2 releases the tables.
// Answers 0 (also when nothing could be broken) or 8.
int32_t le_hyphenate(const char* word, LeHyphenator* block);
// 0 when the word is in the dictionary's hashed word list (or cannot be looked up), 1 when not.
int32_t le_hyph_exception(const char* word, const LeHyphenator* block);

// The pattern file.
int32_t le_hyph_load_patterns(LeHyphenator* block);
int32_t le_hyph_check_header(const uint8_t* header, uint8_t language);
int32_t le_hyph_close(int32_t file, LeHyphenator* block, int32_t result);

// The pattern walk.
int32_t le_hyph_open_tables(LeHyphenator* block);
int32_t le_hyph_release_tables(LeHyphenator* block);
int32_t le_hyph_find_group(const uint8_t key[3], LeHyphenator* block);
// `text` holds `length` characters followed by a zero byte.
int32_t le_hyph_walk(const char* text, int32_t length, int32_t position_or_capital,
                     int32_t core_length, const char* padded_core, LeHyphenator* block);
int32_t le_hyph_apply_patterns(const char* padded_core, int32_t core_length, LeHyphenator* block);
int32_t le_hyph_try_context(const char* padded_core, int32_t core_length, int32_t position,
                            int32_t orientation, char* context, LeHyphenator* block);
// Operation 2 looks up, 1 stores.
constexpr int32_t LE_HY_CACHE_STORE = 1;
constexpr int32_t LE_HY_CACHE_LOOKUP = 2;
int32_t le_hyph_cache(const char* text, int32_t length, int32_t operation, LeHyphenator* block);
int32_t le_hyph_vowel_rule(const char* core, int32_t length, LeHyphenator* block);

struct LeSession;
// Hangs a hyphenator on the session and opens its dictionary; a dictionary that cannot be opened
// leaves the session without one (state 0x2000). 8 only when memory runs out.
int32_t le_open_hyphenator(LeRequest* request, LeSession* session);
// Releases the session's hyphenator with its tables.
void le_close_hyphenator(LeSession* session);
LeHyphenator* le_hyphenator_of(const LeSession* session);

// Hyphenates a form that the main dictionary found, through the session's hyphenation
// dictionary (its first letter raised for the look-up when `capital_first`): the breaks become
// the work record's found mask, and a spelling that changes where the form is broken becomes the
// request's hyphenation form. False when the session has no hyphenation tables or the hyphenator
// failed; nothing is changed then.
bool le_hyphenate_found_form(const char* form, int32_t length, bool capital_first,
                             LeRequest* request);
