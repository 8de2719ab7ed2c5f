// Cursor tables ('Crsr' resources): which cursor a view shows, by the view's tag or its class
// tags, with optional cursors for the codes the caller asks with. The reader checks every count
// and length against the bytes it has; a damaged table throws and is left out by its callers.
#pragma once

#include "core/kernel/resource_spec.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kResTypeCursorTable = ResType("Crsr");

// One table is at most this many entries and pairs per entry (the count fields are 16-bit).
constexpr int32_t kMaxCursorTableEntries = 0x7FFF;
// The bytes of an entry besides its pairs: key, length, reserved, default cursor.
constexpr int32_t kCursorEntryFixedBytes = 10;
constexpr int32_t kCursorPairBytes = 8;

struct TCursorPair {
    uint32_t code = 0;
    uint16_t cursor = 0;
};

struct TCursorEntry {
    uint32_t key = 0; // a view tag or a class tag
    std::vector<TCursorPair> pairs;
    uint16_t defaultCursor = 0;
};

struct TCursorTable {
    CDomain* domain = nullptr; // whose resource it is
    std::vector<TCursorEntry> entries;
};

// Reads a table from its bytes (low byte first); a count or length that does not agree with
// the bytes throws kStatusStreamPastEnd, an entry length that is not 2 + 8 x pairs
// kStatusBadParameterForm.
void ReadCursorTable(const uint8_t* data, int32_t size, TCursorTable* out);
