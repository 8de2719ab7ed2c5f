// The page chain of a version-3 file: the page slots in order from the header's first page,
// and chains that end early, leave the table or start nowhere, which refuse the file.
#include "extensions/legacyio/vl3_pages.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"

#include <gtest/gtest.h>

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
