// Loading the tables of a main dictionary file: the sizes come from the 1024-byte header, the
// tables from the body behind the word-list blocks, and the word cache is filled from the
// packed records at the start of the body. The word-list blocks stay on disk.
#pragma once

#include <cstdint>

struct LeRequest;

// Header offsets of the table loader (big-endian numbers).
constexpr int LE_HDR_BLOCK_SIZE = 392;
constexpr int LE_HDR_HEADER_BLOCKS = 394;
constexpr int LE_HDR_TEXT_SIZE = 488;
constexpr int LE_HDR_INDEX_SIZE = 490;
constexpr int LE_HDR_ATTR_SIZE = 492;
constexpr int LE_HDR_AFFIX_SIZE = 494;
constexpr int LE_HDR_H_SIZE = 496;
constexpr int LE_HDR_I_SIZE = 498;
constexpr int LE_HDR_KEY_LEN = 501;
constexpr int LE_HDR_BLOCK_COUNT = 502;
constexpr int LE_HDR_MAX_WORD_LEN = 504;
constexpr int LE_HDR_K_SIZE = 506;
constexpr int LE_HDR_J_SIZE = 508;
constexpr int LE_HDR_SUBST_SIZE = 510;
constexpr int LE_HDR_PAIRS_SIZE = 512;
constexpr int LE_HDR_M_SIZE = 514;
constexpr int LE_HDR_PASS_SIZE = 516;
constexpr int LE_HDR_FRAGMENT_SIZE = 518;
constexpr int LE_HDR_CODE_SIZE = 520;
constexpr int LE_HDR_LENGTH_SIZE = 522;
constexpr int LE_HDR_CODE_WIDTH = 524;
constexpr int LE_HDR_CACHE_BYTES = 526;
constexpr int LE_HDR_TABLES_VERSION = 700;
constexpr int LE_HDR_LIMIT = 712;
constexpr int LE_HDR_LIMIT_PEER = 714;

constexpr uint16_t LE_TABLES_OLDEST = 306;
constexpr uint16_t LE_TABLES_SUBST_CLASSES = 307;
constexpr uint16_t LE_TABLES_OWN_CLASSES = 308;

constexpr int LE_CACHE_RECORD = 6;
constexpr uint32_t LE_CACHE_BLOCK = 32768;
constexpr int LE_ATTR_ENTRY = 7;
constexpr int LE_SUBST_ENTRY = 8;
constexpr int LE_PASS_ENTRY = 13;

int32_t le_load_dictionary_tables(int32_t file, const uint8_t* header, LeRequest* request);

// The 4-byte word cache slot s of a session, or null when it has none.
uint8_t* le_cache_slot(struct LeSession* session, uint32_t slot);
