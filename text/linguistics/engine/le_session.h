// Engine sessions: building the session records of a request block, opening the main
// dictionary file (its 1024-byte header checked, its tables loaded) and closing everything
// again in a fixed order.
#pragma once

#include <cstdint>

struct LeRequest;

// Main dictionary header (big-endian numbers).
constexpr int LE_HDR_SIGNATURE = 0;
constexpr uint8_t LE_SIGNATURE = 0x43; // "C"
constexpr int LE_HDR_FILE_KIND = 384;
constexpr uint16_t LE_FILE_KIND_MAIN = 6;
constexpr int LE_HDR_FORMAT_FLAGS = 386;
constexpr int LE_HDR_LANGUAGE = 387;
constexpr int LE_HDR_VERSION = 388;
constexpr int16_t LE_MIN_VERSION = 5;
constexpr int LE_HDR_VARIETY = 405;
constexpr int LE_HDR_DIALECTS = 478;

int32_t le_create_session(LeRequest* request);
int32_t le_open_dictionary(LeRequest* request);
int32_t le_close_session(LeRequest* request);
// Frees buffer (when not null) and passes code through.
int32_t le_release(void* buffer, int32_t code);

// The number of sessions open in the process (for tests that must leave none behind).
int32_t le_open_session_count();
