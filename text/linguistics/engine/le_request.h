// LeRequest: the request block through which the linguistic service talks to the spelling and
// hyphenation engine. One block is one engine session. Its layout is an outside interface of
// the engine (outside language modules receive the whole block), so every field stands at its
// fixed offset, little-endian, without gaps; the two pointer fields hold 32-bit handles.
#pragma once

#include <cstddef>
#include <cstdint>

// Commands (`command`).
constexpr uint32_t LE_CMD_OPEN = 1;
constexpr uint32_t LE_CMD_CLOSE = 2;
constexpr uint32_t LE_CMD_VERIFY = 3;
constexpr uint32_t LE_CMD_PATTERN = 5;
constexpr uint32_t LE_CMD_ANAGRAM = 6;
constexpr uint32_t LE_CMD_HYPHENATE = 7;
constexpr uint32_t LE_CMD_USER_PATTERN = 10;
constexpr uint32_t LE_CMD_USER_ANAGRAM = 11;
constexpr uint32_t LE_CMD_ALT_START = 100;
constexpr uint32_t LE_CMD_ALT_NEXT = 101;
constexpr uint32_t LE_CMD_SPLIT = 102;
constexpr uint32_t LE_CMD_ALT_USER = 103;
constexpr uint32_t LE_CMD_ALT_PHRASE = 104;

// Answer codes of the engine's routines and of `result`.
constexpr int32_t LE_DONE = 0;
constexpr int32_t LE_ACCEPT_CORRECTED = 2;
constexpr int32_t LE_ACCEPT_REMARK = 3;
constexpr int32_t LE_ACCEPT_PREPARED = 4;
constexpr int32_t LE_LOCKED = 4; // a file that exists but cannot be opened
constexpr int32_t LE_FAIL = 8;
constexpr int32_t LE_PATTERN_WORD = 9;
constexpr int32_t LE_FOUND = 10;
constexpr int32_t LE_NOT_FOUND = 11;
constexpr int32_t LE_ALT_MORE = 20;
constexpr int32_t LE_ALT_DONE = 21;
constexpr int32_t LE_ALT_FULL = 22;

// Session state bits (`state`).
constexpr uint16_t LE_ST_OTHER_LANGUAGE = 0x0001;
constexpr uint16_t LE_ST_OPEN_FAILED = 0x0004;
constexpr uint16_t LE_ST_NO_MEMORY = 0x0008;
constexpr uint16_t LE_ST_NOT_DICTIONARY = 0x0010;
constexpr uint16_t LE_ST_READ_FAILED = 0x0020;
constexpr uint16_t LE_ST_SEEK_FAILED = 0x0040;
constexpr uint16_t LE_ST_OPEN = 0x0080;
constexpr uint16_t LE_ST_HYPH_IN_USE = 0x0100;
constexpr uint16_t LE_ST_MORFO_REFUSED = 0x1000;
constexpr uint16_t LE_ST_HYPH_OPEN_FAILED = 0x2000;
constexpr uint16_t LE_ST_OLD_TABLES = 0x4000;
constexpr uint16_t LE_ST_NO_MODULE = 0x8000;

// Request flags (`request_flags`).
constexpr uint32_t LE_RQ_HYPHEN_AT_START = 0x08;
constexpr uint32_t LE_RQ_EXCLUDED_MET = 0x20;
constexpr uint32_t LE_RQ_CASE_DATA_LOCKED = 0x40;
constexpr uint32_t LE_RQ_HYPHENS_AROUND = 0xC0;
constexpr uint32_t LE_RQ_PERIOD_PENDING = 0x200;
constexpr uint32_t LE_RQ_CASE_CORRECTED = 0x400;
constexpr uint32_t LE_RQ_NOT_OPEN = 0x800;
constexpr uint32_t LE_RQ_REPEATED = 0x8000;
constexpr uint32_t LE_RQ_DOUBLED_MARK = 0x40000;
constexpr uint32_t LE_RQ_FORM_NOT_ALLOWED = 0x1000000;

// Check flags (`check_flags`).
constexpr uint16_t LE_CK_DIALECT_NOT_OFFERED = 0x08;
constexpr uint16_t LE_CK_DIALECT_LOW_BIT = 0x10;
constexpr uint16_t LE_CK_VARIANT_REFUSED = 0x20;

// Answer flags (`answer_flags`).
constexpr uint8_t LE_AF_FROM_USER_DICT = 0x20;
constexpr uint8_t LE_AF_HYPH_FORM = 0x40;

constexpr int LE_MAX_WORD = 64;
constexpr int LE_WORD_BUFFER = LE_MAX_WORD + 1;
constexpr int LE_POOL_SIZE = 240;
constexpr int LE_POOL_MAX = 20;
constexpr int LE_FOLDER_SIZE = 261;
constexpr int LE_NAME_SIZE = 129;

#pragma pack(push, 1)
struct LeRequest {
    uint32_t command;
    int32_t result;
    uint8_t language;
    uint8_t reserved_9;
    uint32_t dict_dialects;
    uint32_t lang_variants;
    uint32_t dialect;
    uint32_t variant;
    char dict_folder[LE_FOLDER_SIZE];
    char dict_name[LE_NAME_SIZE];
    char hyph_folder[LE_FOLDER_SIZE];
    char hyph_name[LE_NAME_SIZE];
    uint32_t use_hyph_dict;
    uint32_t ext_paths; // handle of the outside modules' paths (0: none)
    uint16_t state;
    uint8_t answer_flags;
    uint8_t case_notes;
    uint32_t request_flags;
    uint16_t check_flags;
    char hyphen_char;
    char previous_word[LE_WORD_BUFFER];
    uint16_t analysis_word;
    uint32_t trim_punctuation;
    uint8_t add_period;
    uint8_t trailing_hyphen;
    uint8_t leading_hyphen;
    uint8_t trailing_apostrophe;
    uint8_t leading_apostrophe;
    char analysis_text_a[LE_WORD_BUFFER];
    char analysis_text_b[LE_WORD_BUFFER];
    char word[LE_WORD_BUFFER];
    int16_t word_len;
    char prefix_part[10];
    char suffix_part[14];
    uint32_t found_mask[2];
    uint32_t dash_mask[2];
    uint32_t ellipsis_mask[2];
    uint32_t slash_mask[2];
    uint32_t hyphen_mask[2];
    int16_t alt_mode_a;
    int16_t alt_mode_b;
    int16_t anagram_param;
    int16_t alt_count;
    int16_t alt_used;
    char alt_pool[LE_POOL_SIZE];
    uint8_t alt_offsets[2 * LE_POOL_MAX]; // 20 little-endian 16-bit offsets into alt_pool
    char hyph_form[LE_WORD_BUFFER];
    uint8_t reserved_1517;
    uint32_t hyph_form_mask[2];
    uint32_t cache_size;
    int16_t user_dict_id;
    uint16_t reserved_1532;
    uint32_t session; // handle of the engine's session (0: none)
};
#pragma pack(pop)

static_assert(sizeof(LeRequest) == 1538);
static_assert(offsetof(LeRequest, dict_folder) == 26);
static_assert(offsetof(LeRequest, use_hyph_dict) == 806);
static_assert(offsetof(LeRequest, state) == 814);
static_assert(offsetof(LeRequest, previous_word) == 825);
static_assert(offsetof(LeRequest, word) == 1031);
static_assert(offsetof(LeRequest, found_mask) == 1122);
static_assert(offsetof(LeRequest, alt_pool) == 1172);
static_assert(offsetof(LeRequest, hyph_form) == 1452);
static_assert(offsetof(LeRequest, session) == 1534);

// The offset of alternative `index` in the request's pool.
inline int le_alt_offset(const LeRequest& request, int index) {
    return request.alt_offsets[2 * index] | (request.alt_offsets[2 * index + 1] << 8);
}

// Handles the request's command and word (Part of the engine's one entry): answers the result
// code and stores it in `result`. Never throws.
int32_t le_dispatch(const char* text, LeRequest* request);
