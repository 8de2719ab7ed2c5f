// User dictionaries of the engine: the records of the process-wide registry, its client and
// dictionary slots, the request records of the slot commands, and their answer codes. The word
// table of the text kinds is in le_word_table.h, the text files in le_user_dict_text.h, the
// compiled files in le_user_dict_compiled.h and the searches in le_user_dict_scan.h.
#pragma once

#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_utilities.h"

#include <cstdint>
#include <vector>

struct LeWordTable;

// Answer and error codes of the user-dictionary routines.
constexpr int32_t LE_UD_HEADER_DONE = 303;
constexpr int32_t LE_UD_CANDIDATES = 304;
constexpr int16_t LE_UD_READ_FAILED = 1010;
constexpr int16_t LE_UD_WRITE_FAILED = 1011;
constexpr int16_t LE_UD_OPEN_FAILED = 1012;
constexpr int16_t LE_UD_KIND_REFUSED = 1013;
constexpr int16_t LE_UD_SEEK_FAILED = 1015;
constexpr int16_t LE_UD_NO_SIDE_NAME = 1019;
constexpr int16_t LE_UD_NO_MEMORY = 1030;
constexpr int16_t LE_UD_UNKNOWN_OPERATION = 1100;
constexpr int16_t LE_UD_NO_REGISTRY = 5051;
constexpr int16_t LE_UD_TOO_MANY_DAMAGED = 5101;
constexpr int16_t LE_UD_BEYOND_TABLE = 5103;
constexpr int16_t LE_UD_NOT_REGISTERED = 5104;
constexpr int16_t LE_UD_SLOT_NOT_IN_USE = 5105;
constexpr int16_t LE_UD_TABLE_FULL = 5107;
constexpr int16_t LE_UD_NO_FREE_SLOT = 5108;
constexpr int16_t LE_UD_LINE_TOO_LONG = 5109;
constexpr int16_t LE_UD_UNSAVED = 5110;
constexpr int16_t LE_UD_NO_CODE_PAGE = 5111;
constexpr int16_t LE_UD_NOTHING_FOUND = 5112;
constexpr int16_t LE_UD_LIST_FULL = 5113;
constexpr int16_t LE_UD_BAD_HEADER = 5115;
constexpr int16_t LE_UD_NEARLY_FULL = 5152;
constexpr int16_t LE_UD_DAMAGED_LINE = 5153;
constexpr int16_t LE_UD_BUSY = 5155;
constexpr int16_t LE_UD_GROWN = 5156;
constexpr int16_t LE_UD_REPLACEMENT_DROPPED = 5158;

constexpr int32_t LE_SEVERITY_ERROR = 8;
constexpr int32_t LE_SEVERITY_WARNING = 4;

// Dictionary kinds.
constexpr uint8_t LE_UD_KIND_DETECT = 1;
constexpr uint8_t LE_UD_KIND_NEW = 2;
constexpr uint8_t LE_UD_KIND_PLAIN = 3;
constexpr uint8_t LE_UD_KIND_MARKED = 4;
constexpr uint8_t LE_UD_KIND_COMPILED = 5;
constexpr uint8_t LE_UD_KIND_6 = 6;
constexpr uint8_t LE_UD_KIND_COMPILED_PLAIN = 7;

constexpr int LE_UD_SLOTS = 25;  // slot numbers 1 to 25
constexpr int LE_UD_CLIENTS = 5; // client numbers 1 to 5
constexpr uint16_t LE_UD_IN_USE = 9090;
constexpr int LE_UD_KEY_BYTES = 12;
constexpr int LE_UD_CANDIDATE_WORD = 66;
constexpr int LE_UD_BATCH = 20; // entries per batch of a walk over a compiled dictionary

// The error report of the slot commands and of the personal-dictionary entry. The first error
// recorded stays, and a warning never replaces an error.
struct LeErrorReport {
    int32_t severity = 0;
    int16_t code = 0;
    uint8_t rest[18] = {};
};
void le_record_error(LeErrorReport* report, int16_t code);
void le_record_warning(LeErrorReport* report, int16_t code);

// An entry of the word table: its key data, its replacement text in the side file and its flags.
constexpr uint8_t LE_UE_MARKED = 0x01;
constexpr uint8_t LE_UE_HAS_REPLACEMENT = 0x02;
struct LeUserEntryInfo {
    uint8_t key[LE_UD_KEY_BYTES];
    uint32_t alt_offset;
    uint16_t alt_len;
    uint8_t in_use;
    uint8_t flags;
};

// What opening a compiled dictionary takes from its file; the word blocks stay on disk.
struct LeCompiledImage {
    uint32_t words_offset = 0;
    uint32_t words_length = 0;
    uint32_t pairs_offset = 0;
    uint16_t pairs_length = 0;
    uint32_t index_offset = 0;
    uint16_t index_length = 0;
    uint32_t table_offset = 0;
    uint16_t table_length = 0;
    uint32_t counts_offset = 0;
    uint16_t counts_length = 0;
    uint32_t counts_end = 0;
    std::vector<LeCodeNode> tree;
    uint16_t tree_root = 0;
    uint32_t kind7_value = 0;
    std::vector<uint8_t> decode_buffer;
    std::vector<uint8_t> byte_table;
    std::vector<uint8_t> exclusion_filter;
    uint16_t filter_bits = 0;
    // Scan state of the user-dictionary scans.
    uint16_t walk_block = 0;
    uint16_t walk_skip = 0;
    uint16_t walk_mode = 0;
};

// One open user dictionary (a registry slot).
struct LeUserDict {
    uint8_t kind = 0;
    char file_folder[LE_FOLDER_SIZE + 1] = {};
    char file_name[256] = {};
    char side_folder[LE_FOLDER_SIZE] = {};
    uint8_t kind_in_use = 0;
    uint8_t opened_read_only = 0;
    uint16_t table_kb = 0;
    uint8_t language = 0;
    uint32_t language_bit = 0;
    uint8_t hyphen_char = '=';
    uint8_t exclude_a = 0;
    uint8_t exclude_b = 0;
    uint16_t match_code = 0;
    uint16_t level = 0;
    uint8_t tag = 0;
    uint8_t category = 0;
    uint8_t busy = 0;
    uint8_t in_enumeration = 0; // a listing of the slot is under way
    uint8_t suggestions_ready = 0;
    uint8_t entry_key_len = 0;
    uint16_t flagged_count = 0;
    uint16_t entry_total = 0;
    uint16_t client_index = 0;
    uint16_t slot_index = 0;
    // Room figures of the word table.
    uint16_t free_infos = 0;
    uint16_t free_pool = 0;
    uint16_t free_pool_copy = 0;
    uint16_t info_limit = 0;
    char fold_buffer[LE_WORD_BUFFER] = {};
    uint32_t strip_mask[2] = {0, 0};
    uint8_t line_break_width = 0;
    LeWordTable* word_table = nullptr; // kinds 2 to 4
    LeCompiledImage* image = nullptr;  // kinds 5 and 7
    // The compiled dictionary's open file and where it starts in that file.
    int32_t file = LE_NO_FILE;
    bool file_given = false;
    uint32_t base_offset = 0;
    // The descriptor and work record of the scans, with the tables they point into.
    LeDict dict;
    LeWork work;
    std::vector<uint8_t> letter_pairs;
    std::vector<uint8_t> block_index;
    int32_t pair_rows_start = 0, pair_row_length = 0, pair_second_half = 0, pair_codes = 0;
    char pool[LE_POOL_SIZE] = {};
    uint8_t offsets[2 * LE_POOL_MAX] = {};
};

struct LeUserDictClient {
    uint16_t number = 0;
    uint8_t options[2] = {0, 0};
};

// The process-wide registry of clients and open user dictionaries (index 0 of each is unused).
struct LeUserRegistry {
    LeUserDict** slots = nullptr;         // 26
    uint16_t* slot_count = nullptr;       // 1
    uint16_t* slot_marks = nullptr;       // 26
    uint16_t* client_count = nullptr;     // 1
    uint16_t* client_marks = nullptr;     // 6
    LeUserDictClient** clients = nullptr; // 6
};
extern LeUserRegistry* g_user_registry;
extern bool registry_ready;

int32_t le_registry_create();
void le_registry_free();
// The open dictionary of a slot number, or null.
LeUserDict* le_user_slot(uint16_t slot_index);

// A client registration (operation 1) or release (operation 2).
struct LeClientRequest {
    uint8_t options[2] = {0, 0};
    uint16_t client = 0;
    int32_t result = 0;
    int16_t error_code = 0;
    uint32_t cleared[3] = {0, 0, 0};
};

// A slot command: what to open and how, and the answer.
struct LeUserDictCommand {
    char file_name[256] = {};
    char file_folder[LE_FOLDER_SIZE + 1] = {};
    uint16_t handle_given = 0;
    int32_t file_handle = LE_NO_FILE;
    uint32_t file_offset = 0;
    uint32_t read_limit = 0;
    uint8_t requested_kind = 0;
    uint8_t kind = 0;
    char save_name[256] = {};
    char save_folder[LE_FOLDER_SIZE] = {};
    char side_folder[LE_FOLDER_SIZE] = {};
    uint16_t client = 0;
    uint16_t level = 0;
    uint16_t match_code = 0;
    uint8_t tag = 0;
    uint8_t category = 0;
    uint8_t entry_key_len = 0;
    uint16_t slot_index = 0;
    uint16_t table_kb = 0;
    uint8_t language = 0;
    uint8_t hyphen_char = '=';
    uint16_t flagged_count = 0;
    LeErrorReport error;
};

// Slot command operations.
constexpr int32_t LE_UD_OPEN = 2;
constexpr int32_t LE_UD_CLOSE = 3;
constexpr int32_t LE_UD_DISCARD = 4;
constexpr int32_t LE_UD_SAVE = 5;
constexpr int32_t LE_UD_SAVE_UNSORTED = 6;
constexpr int32_t LE_UD_REGISTER = 1;
constexpr int32_t LE_UD_RELEASE = 2;

int32_t le_user_dict_client(LeClientRequest* request, int32_t operation);
int32_t le_user_dict_command(LeUserDictCommand* command, int32_t operation);
int32_t le_any_excluding_dict();
int32_t le_build_exclusion_filter(LeUserDictCommand* command);
