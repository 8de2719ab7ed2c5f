// The word table of a text user dictionary: an open-addressing hash table of 16-bit slots that
// point into a byte pool of entries, a parallel array of entry records, and a side file for the
// replacement texts that entries may carry.
#pragma once

#include "text/linguistics/engine/le_files.h"

#include <cstdint>
#include <vector>

struct LeAltCandidate;
struct LeAltList;
struct LeUserDict;
struct LeUserEntryInfo;

constexpr uint16_t LE_WT_EMPTY = 0xFFFF;
constexpr uint16_t LE_WT_DELETED = 0xFFFE;
constexpr uint16_t LE_WT_MAX_KB = 95;
constexpr uint16_t LE_WT_DEFAULT_KB = 10;
constexpr uint16_t LE_WT_GROWTH_KB = 10;
constexpr uint32_t LE_WT_POOL_MAX = 65500;
constexpr uint16_t LE_WT_PROBE_MAX = 32;
constexpr int LE_WT_INFO_GROWTH = 1024;
constexpr int LE_WT_ENTRY_HEAD = 3; // two index bytes and the length byte

// Look-up modes of le_word_find.
constexpr int32_t LE_FIND_FIRST = 0;
constexpr int32_t LE_FIND_COLLECT = 1;
constexpr int32_t LE_FIND_COUNT = 2;
constexpr int32_t LE_FIND_EXACT = 3;

struct LeWordTable {
    uint8_t rebuilt = 0; // set when the table changed (grown, or edited) since it was saved
    uint16_t hash_bytes = 0;
    uint16_t hash_size = 0;
    uint16_t pool_size = 0;
    uint32_t table_bytes = 0;
    uint16_t info_limit = 0;
    uint16_t probe_limit = 0;
    uint16_t hash_mask = 0;
    uint16_t enum_pos = 0;
    uint16_t enum_count = 0;
    uint16_t entry_count = 0;
    uint16_t pool_used = 0;
    std::vector<uint16_t> hash;
    std::vector<uint8_t> pool;
    std::vector<LeUserEntryInfo> infos;
    uint16_t info_capacity = 0;
    uint16_t info_next = 0;
    std::vector<uint16_t> hash_spare;
    char side_name[256] = {};
    int32_t side_file = LE_NO_FILE;
};

int32_t le_word_table_create(LeUserDict* dict);
// count (may be null) receives the number of entries that matched.
int32_t le_word_find(LeUserDict* dict, const char* word, uint16_t* found_slot, uint16_t* free_slot,
                     int32_t mode, LeAltList* list, const uint8_t* key, int32_t* count = nullptr);
int32_t le_word_add(LeUserDict* dict, const char* word, bool mark, bool has_replacement,
                    const char* replacement, int32_t replacement_len, const uint32_t break_mask[2],
                    const uint32_t case_mask[2], uint8_t case_class, uint16_t slot_index,
                    const uint8_t* key);
int32_t le_word_delete(LeUserDict* dict, uint16_t slot);
int32_t le_word_next(LeUserDict* dict, char* text, bool* mark, bool* has_replacement,
                     uint32_t* replacement_offset, int32_t* length, int32_t* replacement_len,
                     uint8_t* key);
// The number of places of the table's hash, and the entry at place `at` as a candidate of a
// query (its word in small letters without break marks, as a look-up delivers it): 0 when an
// entry stands there, 11 for an empty or freed place. stored_len receives the stored length
// (break marks included).
uint16_t le_word_places(const LeUserDict* dict);
int32_t le_word_candidate_at(const LeUserDict* dict, uint16_t at, LeAltCandidate* candidate,
                             int32_t* stored_len);
int32_t le_word_next_raw(LeUserDict* dict, uint8_t* bytes, int32_t* size);
int32_t le_word_sort_begin(uint16_t slot_index);
int32_t le_word_sort_end(uint16_t slot_index);
int32_t le_word_sort(LeUserDict* dict);
int32_t le_side_text_write(const char* text, uint32_t* offset, int32_t* length,
                           uint16_t slot_index);
// buffer holds length + 1 bytes: the text is ended with a zero byte.
int32_t le_side_text_read(char* buffer, int32_t length, int32_t offset, uint16_t slot_index);
void le_base255(uint16_t* number, uint8_t* high, uint8_t* low);
int32_t le_word_flush(uint16_t slot_index);
// Frees the table's blocks and entry records and closes its side file (the file stays).
void le_word_table_free(LeUserDict* dict);
