/*
 * Builds small binary cursor tables byte by byte and checks what ReadCursorTable makes of them.
 * TBytes appends numbers and whole entries, low byte first, and ReadStatus hands the finished
 * bytes to the reader and turns a thrown error into a status, 0 meaning success. The tests read
 * back well-formed entries, feed in malformed tables with the status expected for each, and read a
 * table with no entries.
 */
#include "ui/cursors/cursor_table.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream_status.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Table bytes, low byte first.
struct TBytes {
    std::vector<uint8_t> b;
    TBytes& U16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    TBytes& U32(uint32_t v) {
        return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
    }
    // An entry with its pairs {code, cursor}.
    TBytes& Entry(uint32_t key, std::vector<std::pair<uint32_t, uint16_t>> pairs,
                  uint16_t fallback) {
        // The length counts its own two bytes and eight per pair, but not the four closing bytes
        // with the fallback: two pairs give 2 + 8 x 2 = 18.
        U32(key).U16(static_cast<uint16_t>(2 + 8 * pairs.size()));
        for (auto [code, cursor] : pairs)
            U32(code).U16(0).U16(cursor);
        return U16(0).U16(fallback);
    }
};

int32_t ReadStatus(const std::vector<uint8_t>& bytes, TCursorTable* table) {
    return ErrorStatusOf(
        [&] { ReadCursorTable(bytes.data(), static_cast<int32_t>(bytes.size()), table); });
}

TEST(CursorTable, ReadsEntriesWithTheirPairs) {
    TBytes t;
    t.U16(2).Entry(0x65042, {}, 7).Entry(0x1234, {{0xA1, 3}, {0xB2, 4}}, 9);
    TCursorTable table;
    ASSERT_EQ(ReadStatus(t.b, &table), 0);
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].key, 0x65042u);
    EXPECT_TRUE(table.entries[0].pairs.empty());
    EXPECT_EQ(table.entries[0].defaultCursor, 7);
    ASSERT_EQ(table.entries[1].pairs.size(), 2u);
    EXPECT_EQ(table.entries[1].pairs[1].code, 0xB2u);
    EXPECT_EQ(table.entries[1].pairs[1].cursor, 4);
    EXPECT_EQ(table.entries[1].defaultCursor, 9);
}

TEST(CursorTable, RefusesCountsAndLengthsThatDisagreeWithTheBytes) {
    // The chain returns a reference into the temporary TBytes, so the result is copied; binding a
    // reference here would leave it dangling.
    const TBytes good = TBytes().U16(1).Entry(0x65042, {{1, 2}}, 3);
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    };
    std::vector<uint8_t> cut = good.b;
    cut.pop_back();
    std::vector<uint8_t> oddLength = good.b;
    // Offset 6 follows the count (2 bytes) and the key (4).
    oddLength[6] = 2 + 8 + 1; // the length field of the only entry
    std::vector<uint8_t> longLength = good.b;
    // Two pairs need 16 bytes after the length, yet only 8 + 4 = 12 remain.
    longLength[6] = 2 + 8 * 2;
    std::vector<uint8_t> shortLength = good.b;
    shortLength[6] = 0;
    const std::vector<TCase> cases = {
        {"empty", {}, kStatusStreamPastEnd},
        {"cut short", cut, kStatusStreamPastEnd},
        {"length not 2 + 8 x pairs", oddLength, kStatusBadParameterForm},
        {"more pairs than bytes", longLength, kStatusStreamPastEnd},
        {"length below its own field", shortLength, kStatusBadParameterForm},
        {"negative count", TBytes().U16(0x8000).b, kStatusBadParameterForm},
        {"count beyond the bytes", TBytes().U16(0x7FFF).Entry(1, {}, 0).b, kStatusStreamPastEnd},
    };
    for (const TCase& c : cases) {
        TCursorTable table;
        // A leftover entry beforehand shows that a failed read also empties the table.
        table.entries.resize(1);
        EXPECT_EQ(ReadStatus(c.bytes, &table), c.status) << c.what;
        EXPECT_TRUE(table.entries.empty()) << c.what;
    }
}

TEST(CursorTable, AnEmptyTableIsFine) {
    TCursorTable table;
    EXPECT_EQ(ReadStatus(TBytes().U16(0).b, &table), 0);
    EXPECT_TRUE(table.entries.empty());
}

} // namespace
