// The order of the tool-command groups: read from their templates (with and without an order of
// their own, after the header blocks the flags announce), sorted by order and command id, and
// kept in the list that ends with 0.
#include "runtime/application/tools/tool_command_groups.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class TGroupBytes {
public:
    // The low byte goes in before the high byte, so U16(0x00FF) appends FF and then 00.
    TGroupBytes& U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    // The low half goes in before the high half, which keeps the four bytes little-endian like
    // those of U16.
    TGroupBytes& U32(uint32_t v) {
        return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
    }
    // A length byte is followed by that many filler bytes; Block(0) is a single 0 byte with
    // nothing after it.
    TGroupBytes& Block(uint8_t length) {
        bytes.push_back(length);
        bytes.insert(bytes.end(), length, 0xAA);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// A group's template: record, length, flags, command id, group tag, then the header.
TGroupBytes Group(uint32_t command, uint16_t flags) {
    TGroupBytes b;
    // These fields take 16 bytes, so what a case appends starts at offset 16. The length field
    // says 40 in each group made here, whatever the real size, and the accepted cases are shorter
    // than that.
    b.U32(kToolCmdGroupRecord).U16(40).U16(flags).U32(command).U32(kToolCmdGroupTag);
    return b;
}

TEST(ToolCmdGroups, TemplatesGiveTheirCommandAndOrder) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool group;
        uint32_t command;
        int16_t order;
    } const cases[] = {
        {"no order of its own", Group(0x1001, 0).bytes, true, 0x1001, kToolCmdGroupNoOrder},
        {"order after the first block", Group(0x1002, 0x10).Block(3).U16(7).bytes, true, 0x1002, 7},
        {"blocks and words of both pairs",
         Group(0x1003, 0x10 | 0x1 | 0x2 | 0x4 | 0x8)
             .Block(2)
             .Block(5)
             .U32(9)
             .Block(1)
             .U32(9)
             .U16(12)
             .bytes,
         true, 0x1003, 12},
        {"a word of the second pair only", Group(0x1004, 0x10 | 0x8).Block(0).U32(1).U16(3).bytes,
         true, 0x1004, 3},
        {"another record",
         TGroupBytes().U32(0x8F840).U16(4).U16(0).U32(1).U32(kToolCmdGroupTag).bytes, false, 0, 0},
        {"another group tag",
         TGroupBytes().U32(kToolCmdGroupRecord).U16(4).U16(0).U32(1).U32(0x1AF0C7).bytes, false, 0,
         0},
        {"an order past the end", Group(0x1005, 0x10).Block(3).bytes, false, 0, 0},
        {"a block longer than the template", Group(0x1006, 0x10).U16(0x00FF).bytes, false, 0, 0},
        {"too short for its words", TGroupBytes().U32(kToolCmdGroupRecord).U16(0).bytes, false, 0,
         0},
    };
    // The order lies wherever the announced blocks end. In 0x1002 the block covers bytes 16 to 19,
    // so the order 7 is read at 20. Case 0x1005 stops at byte 20 with no order left to read, and
    // in 0x1006 the length byte 255 has one byte behind it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TToolCmdGroupEntry entry;
        ASSERT_EQ(
            ToolCmdGroupOfTemplate(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &entry),
            c.group);
        // For a template that is refused the entry is not looked at, so its contents are left
        // open.
        if (!c.group) continue;
        EXPECT_EQ(entry.command, c.command);
        EXPECT_EQ(entry.order, c.order);
    }
}

TEST(ToolCmdGroups, GroupsSortByOrderThenCommandAndTheListEndsWithZero) {
    // Three entries share the order 5 and fall back to their commands, compared unsigned: as a
    // signed number 0xFFFFFFF0 would come before 0x10. The entry without an order comes last, even
    // after order 100.
    const std::vector<uint32_t> sorted = SortToolCmdGroups(
        {{0x30, kToolCmdGroupNoOrder}, {0x20, 5}, {0x10, 5}, {0x05, 100}, {0xFFFFFFF0u, 5}});
    EXPECT_EQ(sorted, (std::vector<uint32_t>{0x10, 0x20, 0xFFFFFFF0u, 0x05, 0x30}));
    const std::vector<uint32_t> before = ToolCmdGroupList();
    SetToolCmdGroupList(sorted);
    EXPECT_EQ(ToolCmdGroupList(), (std::vector<uint32_t>{0x10, 0x20, 0xFFFFFFF0u, 0x05, 0x30, 0}));
    // The list is global to the program, so the earlier one is put back for other tests. Its
    // closing 0 is left out because setting a list adds one.
    SetToolCmdGroupList(std::vector<uint32_t>(before.begin(), before.end() - 1));
}

} // namespace
