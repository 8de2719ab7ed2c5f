// The page chain of a version-3 file: the page slots in order from the header's first page,
// and chains that end early, leave the table or start nowhere, which refuse the file.
#include "extensions/legacyio/vl3_pages.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "extensions/legacyio/vl3_managers.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/numeric/fixed_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

size_t PageSlotAt(int index) {
    return kVL3SlotTablePosition + size_t(index - 1) * kVL3SlotRecordSize;
}

// The page slots, or the status thrown (as a one-element list with the negative status).
std::vector<int32_t> WalkPages(const std::vector<int16_t>& nextLinks, int32_t first,
                               int32_t count) {
    TVL3FileWriter writer;
    writer.SetSlots(int16_t(nextLinks.size()));
    for (size_t i = 0; i < nextLinks.size(); ++i)
        writer.Put16(PageSlotAt(int(i) + 1) + kVL3SlotNextOffset, nextLinks[i]);
    std::vector<uint8_t> bytes = writer.Bytes();
    TPtrStream stream(bytes.data(), int32_t(bytes.size()));
    stream.SetSex(true);
    int32_t total = 0;
    auto* slots = new CSlotArray(kVL3SlotTablePosition, int32_t(nextLinks.size()), &stream,
                                 kVL3MaskAllKinds, &total);
    std::vector<int32_t> out;
    try {
        out = VL3PageSlots(slots, first, count);
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        out = {error ? error->ErrorCode() : -1};
        e->Release();
    }
    slots->Release();
    return out;
}

TEST(VL3PageChain, FollowsTheNextLinksForTheHeadersCountAndRefusesBrokenChains) {
    const std::vector<int32_t> refused = {kStatusVL3Unreadable};
    struct TCase {
        std::vector<int16_t> links;
        int32_t first;
        int32_t count;
        std::vector<int32_t> expected;
    } cases[] = {
        {{0}, 1, 1, {1}},          {{3, 0, 2}, 1, 3, {1, 3, 2}},
        {{3, 0, 2}, 1, 2, {1, 3}}, // the count ends the walk, not the link
        {{2, 0}, 1, 3, refused},   // the chain ends before the count
        {{9}, 1, 2, refused},      // a link outside the table
        {{-1}, 1, 2, refused},     // a negative link
        {{0}, 0, 1, refused},      // no first page
        {{0}, 1, 0, refused},      // no pages
        {{1}, 1, 40000, refused},  // more pages than a 16-bit count holds
        {{1}, 1, 3, {1, 1, 1}},    // a loop is bounded by the count
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WalkPages(c.links, c.first, c.count), c.expected)
            << "first " << c.first << " count " << c.count;
}

} // namespace

// The window state from the header's window rectangle: the size, the centre as fractions of
// the screen, the part of the window on the screen (fractions shifted right by 2) and the
// screen's index, in the placement record's layout.
TEST(VL3WindowState, GivesTheSizeAndThePlacementOnTheScreen) {
    struct TCase {
        int16_t top, left, bottom, right;
        int32_t screen[4];
        int16_t size[2];
        int32_t hCentre, vCentre;
        int16_t visibleWidth, visibleHeight;
    } cases[] = {
        // Centred on a 1000 x 800 screen, all of it shown.
        {300, 400, 500, 600, {0, 0, 1000, 800}, {200, 200}, 0x8000, 0x8000, 0x4000, 0x4000},
        // Half of it off the right edge: the centre on the edge, half its width shown.
        {0, 900, 100, 1100, {0, 0, 1000, 800}, {200, 100}, 0x10000, 0x1000, 0x2000, 0x4000},
        // A screen whose work area starts below a bar.
        {40, 0, 240, 100, {0, 40, 1000, 840}, {100, 200}, 0xCCC, 0x2000, 0x4000, 0x4000},
        // No screen known: nothing can be measured.
        {10, 10, 110, 210, {0, 0, 0, 0}, {200, 100}, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        const TVL3WindowState state = VL3WindowState(c.top, c.left, c.bottom, c.right, c.screen, 2);
        EXPECT_EQ(state.size[0], c.size[0]);
        EXPECT_EQ(state.size[1], c.size[1]);
        int32_t h = 0, v = 0;
        int16_t w = 0, ht = 0, index = 0;
        std::memcpy(&h, state.placement, 4);
        std::memcpy(&v, state.placement + 4, 4);
        std::memcpy(&w, state.placement + 8, 2);
        std::memcpy(&ht, state.placement + 10, 2);
        std::memcpy(&index, state.placement + 12, 2);
        EXPECT_EQ(h, c.hCentre) << c.left;
        EXPECT_EQ(v, c.vCentre) << c.top;
        EXPECT_EQ(w, c.visibleWidth) << c.left;
        EXPECT_EQ(ht, c.visibleHeight) << c.top;
        EXPECT_EQ(index, 2);
    }
}

TEST(VL3WindowState, TakesTheWindowFlagsFromTheDocumentFlags) {
    EXPECT_EQ(VL3WindowFlags(0), 768);
    EXPECT_EQ(VL3WindowFlags(0x400), 816);
    EXPECT_EQ(VL3WindowFlags(0x800), 768 | 0xC0);
    EXPECT_EQ(VL3WindowFlags(0x400 | 0x800 | 0x4), (816 | 0xC0) + 1);
}

namespace {

// The rows of a ruler steps table: the step and the minor ticks of the header's row, and the
// defaults (10, 10) wherever the table does not hold the row whole.
TEST(VL3RulerSteps, GivesTheRowOfTheTableAndTheDefaultsOutsideIt) {
    // Three rows in host order: (36, 6), (1, 8), (1, 10).
    const int16_t table[] = {3, 36, 6, 1, 8, 1, 10};
    const auto* bytes = reinterpret_cast<const uint8_t*>(table);
    const int16_t negative[] = {-1, 36, 6};
    const struct {
        const uint8_t* data;
        int32_t size;
        uint8_t row;
        int16_t step, ticks;
    } cases[] = {
        {bytes, int32_t(sizeof table), 0, 36, 6},
        {bytes, int32_t(sizeof table), 2, 1, 10},
        {bytes, int32_t(sizeof table), 3, 10, 10},     // past the row count
        {bytes, int32_t(sizeof table) - 2, 2, 10, 10}, // the last row cut short
        {bytes, 1, 0, 10, 10},                         // not even a count
        {nullptr, 0, 0, 10, 10},                       // no resource
        {reinterpret_cast<const uint8_t*>(negative), int32_t(sizeof negative), 0, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << int(c.row) << " of " << c.size);
        const TVL3RulerSteps steps = VL3RulerSteps(c.data, c.size, c.row);
        EXPECT_EQ(steps.step, c.step);
        EXPECT_EQ(steps.ticks, c.ticks);
    }
}

// The grid spacing of a ruler: the step over the grid size as the nearest fraction of small
// terms, exactly 1.0 for equal terms.
TEST(VL3RulerRatio, IsTheStepOverTheGridAsAFractionOfSmallTerms) {
    const struct {
        int32_t step, grid, expected;
    } cases[] = {
        {IntToFixed(72), IntToFixed(12), IntToFixed(6)},
        {IntToFixed(72), IntToFixed(48), 0x18000},     // 3/2
        {IntToFixed(36), IntToFixed(36), 0x10000},     // 1/1
        {IntToFixed(12), IntToFixed(36), 0x10000 / 3}, // 1/3
        {IntToFixed(36), IntToFixed(24) + 1, 0x18000}, // nearly 3/2
        {IntToFixed(72), 0, 0},                        // no grid: -1/65536, nearest 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(VL3RulerRatio(c.step, c.grid), c.expected) << c.step << " / " << c.grid;
}

// The first page's ruler fields from its slot data: none without a data block, the fields in
// order from a whole one, and a block too short for them refuses the file.
TEST(VL3PageRulerData, ReadsThePagesRulerFieldsFromItsDataBlock) {
    TVL3FileWriter writer;
    const size_t data = writer.Bytes().size();
    writer.Put16(data, 22);
    writer.Put16(data + 2, 2);         // grid lines
    writer.Put32(data + 4, 0x120000);  // zero point x
    writer.Put32(data + 8, -0x10000);  // zero point y
    writer.Put32(data + 12, 0xC0000);  // grid across
    writer.Put32(data + 16, 0x180000); // grid down
    writer.Put16(data + 20, 7);
    writer.Put16(data + 22, 8);
    const size_t shortData = writer.Bytes().size();
    writer.Put16(shortData, 10);
    writer.Put32(shortData + 2 + 6, 0);
    const struct {
        int32_t position;
        int32_t status; // 1 read, 0 no data, else the status thrown
    } cases[] = {{int32_t(data), 1}, {0, 0}, {int32_t(shortData), kStatusVL3Unreadable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        std::vector<uint8_t> bytes = writer.Bytes();
        TPtrStream stream(bytes.data(), int32_t(bytes.size()));
        stream.SetSex(true);
        auto* managers = new CVL3Managers(&stream, true);
        TVL3SlotRecord page;
        std::memcpy(page.bytes + kVL3SlotDataPositionOffset, &c.position, 4);
        TVL3PageRulerData ruler;
        int32_t status = -1;
        try {
            status = ReadVL3PageRulerData(managers, page, &ruler) ? 1 : 0;
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            status = error ? error->ErrorCode() : -1;
            e->Release();
        }
        managers->Release();
        EXPECT_EQ(status, c.status);
        if (c.status != 1) continue;
        EXPECT_EQ(ruler.gridLines, 2);
        EXPECT_EQ(ruler.zero[0], 0x120000);
        EXPECT_EQ(ruler.zero[1], -0x10000);
        EXPECT_EQ(ruler.grid[0], 0xC0000);
        EXPECT_EQ(ruler.grid[1], 0x180000);
    }
}

} // namespace
