// Compiled user dictionaries: a 1024-byte header, word blocks compressed with a static code over
// bytes, a letter-pair table, a block index, a 256-byte table and the run-coded symbol counts
// from which the decoding tree is built. Opening reads everything but the word blocks.
#pragma once

#include <cstdint>

struct LeCodeNode;
struct LeUserDict;

// Header offsets (big-endian numbers).
constexpr int LE_UDC_MARK_CHECK = 38;
constexpr int LE_UDC_MARK_CHECK_LEN = 17;
constexpr int LE_UDC_LANGUAGE = 387;
constexpr int LE_UDC_BLOCK_SIZE = 392;
constexpr int LE_UDC_INDEX_SIZE = 490;
constexpr int LE_UDC_KEY_LEN = 501;
constexpr int LE_UDC_BLOCK_COUNT = 502;
constexpr int LE_UDC_MAX_WORD_LEN = 504;
constexpr int LE_UDC_PAIRS_SIZE = 512;
constexpr int LE_UDC_WORDS_OFFSET = 700;
constexpr int LE_UDC_PAIRS_OFFSET = 708;
constexpr int LE_UDC_INDEX_OFFSET = 716;
constexpr int LE_UDC_TABLE_OFFSET = 724;
constexpr int LE_UDC_COUNTS_OFFSET = 732;
constexpr int LE_UDC_COUNTS_END = 740;
constexpr int LE_UDC_KIND7_VALUE = 748;
constexpr int LE_UDC_FLAGGED = 749;
constexpr int LE_UDC_KIND7_FLAGGED = 757;
constexpr int LE_UDC_CATEGORY = 761;
constexpr int LE_UDC_KEY_BYTES = 763;
constexpr int LE_UDC_TAG = 769;
constexpr int LE_UDC_BYTE_TABLE = 256;
// Block sizes a compiled dictionary may have: a block holds its 2-byte count and some code.
constexpr uint16_t LE_UDC_MIN_BLOCK = 3;
constexpr uint16_t LE_UDC_MAX_BLOCK = 16384;

int32_t le_user_dict_load_compiled(LeUserDict* dict, bool handle_given, int32_t file);
void le_expand_symbol_counts(const uint8_t* counts, int32_t length, LeCodeNode* tree);
