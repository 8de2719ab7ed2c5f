/*
 * Checks a pane state held as one little-endian byte record: a four-byte header whose last two
 * bytes count columns and rows, then two-byte separators, four-byte scroll positions and four-byte
 * zooms. The counts alone fix where each block starts, so the tests build or patch bytes at known
 * offsets, read them with FromStored and compare the getters. A refused record throws, and
 * StatusOf turns that into a number.
 */
#include "ui/scrolling/scroll_pane_state.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Low byte first, so 0x1000 goes out as 00 10. Put32 keeps the same order.
void Put16(std::vector<uint8_t>& b, int16_t v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// A record of one column and one row separator: the column at a quarter, the row at a half,
// positions (column 2, column 1, row 2, row 1) = 30, 10, 400, 0 and the zooms 1..4 as 16.16.
std::vector<uint8_t> FourPanes() {
    std::vector<uint8_t> b = {0, 0, 1, 1};
    Put16(b, 0x1000);
    Put16(b, 0x2000);
    for (int32_t p : {30, 10, 400, 0})
        Put32(b, p);
    for (int32_t z = 1; z <= 4; ++z)
        Put32(b, z << 16);
    return b;
}

// Gives 0 for an accepted record, the error code for a refused one and -1 for a CException of
// another class. The class is tested before the cast, and the code is copied before Release, which
// may end the exception.
int32_t StatusOf(const std::vector<uint8_t>& bytes) {
    try {
        TScrlPaneState::FromStored(bytes.data(), bytes.size());
        return 0;
    } catch (CException* e) {
        const int32_t status = CObject::IsA(e, kCErrorExceptionClassTag)
                                   ? static_cast<CErrorException*>(e)->ErrorCode()
                                   : -1;
        e->Release();
        return status;
    }
}

} // namespace

TEST(ScrlPaneState, SizeFollowsTheCounts) {
    // With c columns and r rows: 4 + 2(c + r) + 4(c + r + 2) + 4(c + 1)(r + 1). For (1, 0) that is
    // 4 + 2 + 12 + 8 = 26.
    EXPECT_EQ(TScrlPaneState::DataSize(1, 0), 26u);
    EXPECT_EQ(TScrlPaneState::DataSize(0, 0), 16u);
    EXPECT_EQ(TScrlPaneState::DataSize(1, 1), 40u);
    TScrlPaneState state(1, 0);
    EXPECT_EQ(state.Bytes().size(), 26u);
    EXPECT_EQ(state.Bytes()[2], 1);
    EXPECT_EQ(state.GetPaneCount(0), 2);
    EXPECT_EQ(state.GetPaneCount(1), 1);
}

TEST(ScrlPaneState, ZoomOfTheLastPaneAndUnsetZoom) {
    TScrlPaneState state(1, 0);
    EXPECT_EQ(state.GetZoom(1, 1), kPaneZoomOne); // stored 0
    std::vector<uint8_t> b = state.Bytes();
    // Zoom block at 12 + 6 = 18: entry 0 then entry 1.
    b[18] = 0;
    b[19] = 0;
    // Third byte of a 16.16 entry, the low byte of its whole part: entry 0 becomes 2.0 and entry 1
    // becomes 3.0, so the result shows which one GetZoom takes.
    b[20] = 2;
    b[22] = 0;
    b[23] = 0;
    b[24] = 3;
    b[25] = 0;
    b[10] = 0x40; // a column position, not a zoom
    b[4] = 0x00;
    // Makes the separator 0x2000, half of the full 0x4000; a separator must lie strictly between
    // those ends to be read.
    b[5] = 0x20;
    TScrlPaneState read = TScrlPaneState::FromStored(b.data(), b.size());
    EXPECT_EQ(read.GetZoom(1, 1), 3 << 16);
    // A zoom of 5 still reads back as kPaneZoomOne, while 6 is kept.
    read.SetZoom(5);
    EXPECT_EQ(read.GetZoom(1, 1), kPaneZoomOne);
    read.SetZoom(6);
    EXPECT_EQ(read.GetZoom(1, 1), 6);
}

TEST(ScrlPaneState, FourPanesReadBack) {
    const std::vector<uint8_t> b = FourPanes();
    TScrlPaneState state = TScrlPaneState::FromStored(b.data(), b.size());
    EXPECT_EQ(state.Columns(), 1);
    EXPECT_EQ(state.Rows(), 1);
    EXPECT_DOUBLE_EQ(state.SeparatorFraction(0, 1), 0.25);
    EXPECT_DOUBLE_EQ(state.SeparatorFraction(1, 1), 0.5);
    EXPECT_EQ(state.GetScrollPosition(1, 0), 10);
    EXPECT_EQ(state.GetScrollPosition(2, 0), 30);
    EXPECT_EQ(state.GetScrollPosition(1, 1), 0);
    EXPECT_EQ(state.GetScrollPosition(2, 1), 400);
    EXPECT_EQ(state.GetZoom(1, 1), 4 << 16);
    EXPECT_EQ(state.Bytes(), b);
}

TEST(ScrlPaneState, ShortRecordKeepsSeparatorsOnly) {
    std::vector<uint8_t> b = FourPanes();
    // The cut falls inside the second zoom (bytes 28 to 31). The positions in bytes 8 to 23 are
    // whole, yet they are dropped too.
    b.resize(30);
    TScrlPaneState state = TScrlPaneState::FromStored(b.data(), b.size());
    EXPECT_EQ(state.Bytes().size(), 40u);
    EXPECT_DOUBLE_EQ(state.SeparatorFraction(0, 1), 0.25);
    EXPECT_DOUBLE_EQ(state.SeparatorFraction(1, 1), 0.5);
    for (int32_t axis = 0; axis < 2; ++axis)
        for (int32_t i = 1; i <= 2; ++i)
            EXPECT_EQ(state.GetScrollPosition(i, axis), 0);
    EXPECT_EQ(state.GetZoom(1, 1), kPaneZoomOne);
    // Longer than its size: the rest is not read.
    b = FourPanes();
    b.resize(64, 0xEE);
    EXPECT_EQ(TScrlPaneState::FromStored(b.data(), b.size()).Bytes(), FourPanes());
}

TEST(ScrlPaneState, DamagedRecordsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Separators of an axis are stored in strictly falling order: 0x1000 followed by 0x2000 is
    // refused. The counts are signed bytes, so 0xFF and 0x80 are negative.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"no counts", {0, 0, 1}},
        {"negative columns", {0, 0, 0xFF, 0, 0, 0}},
        {"negative rows", {0, 0, 0, 0x80}},
        {"separators cut off", {0, 0, 2, 0, 0x00, 0x20, 0x00}},
        {"columns out of order", {0, 0, 2, 0, 0x00, 0x10, 0x00, 0x20}},
        {"equal columns", {0, 0, 2, 0, 0x00, 0x20, 0x00, 0x20}},
        {"separator at the end", {0, 0, 1, 0, 0x00, 0x40}},
        {"separator at the start", {0, 0, 0, 1, 0x00, 0x00}},
        {"negative separator", {0, 0, 1, 0, 0x00, 0xC0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusOf(c.bytes), kStatusBadParameter) << c.what;
    EXPECT_EQ(StatusOf({0, 0, 0, 0}), 0);
}

TEST(ScrlPaneState, TypeManagerSwapsEveryField) {
    std::vector<uint8_t> b = FourPanes();
    TSwapBlock block{b.data(), 0, kTypeScrlPaneState, static_cast<int32_t>(b.size()), 0};
    TTypeManager manager = TTypeRegistrator::LookupManager(kTypeScrlPaneState);
    ASSERT_EQ(manager(kOpSwapOne, &block), kManagerHandled);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(b[4], 0x10);
    EXPECT_EQ(b[5], 0x00);
    EXPECT_EQ(b[8 + 3], 30); // the first position, now big-endian
    EXPECT_EQ(b[24 + 1], 1); // the first zoom, 0x00010000 big-endian
    // Swapping twice restores the record; the one-byte counts read the same in either byte order.
    ASSERT_EQ(manager(kOpSwapOne, &block), kManagerHandled);
    EXPECT_EQ(b, FourPanes());
    // Counts that do not fit the bytes: not swapped.
    b.resize(20);
    // Shrinking a vector does not move its data, so the block's pointer still holds. Counts of 1
    // and 1 need 40 bytes, not 20.
    block.length = 20;
    EXPECT_EQ(manager(kOpSwapOne, &block), kManagerNotHandled);
}
