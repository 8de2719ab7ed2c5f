// The tracking and hyphenation records: registered with their fields, and their numbers swapped
// when a document of the other byte order is read.
#include "text/style_records/char_records.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CharRecordsTest : public KernelTest {};

using TManager = uint32_t (*)(int32_t, void*);

// One record type with its manager and the six bytes of a record before and after the swap.
struct TSwapCase {
    uint32_t type;
    TManager manager;
    std::vector<uint8_t> before;
    std::vector<uint8_t> after;
};

TEST_F(CharRecordsTest, SwapTurnsOnlyTheNumbers) {
    // In the tracking record the first four bytes are one number and turn as a whole, while the
    // last two stay. In the hyphenation record the first two bytes are single values and stay, and
    // two 16-bit numbers follow: 0, 3 becomes 3, 0.
    const TSwapCase cases[] = {
        {kTypeTrackInfo, &TrackInfoTypeManager, {1, 2, 3, 4, 1, 0}, {4, 3, 2, 1, 1, 0}},
        {kTypeHyphenation, &HyphenationTypeManager, {1, 2, 0, 3, 0, 5}, {1, 2, 3, 0, 5, 0}},
    };
    for (const TSwapCase& c : cases) {
        std::vector<uint8_t> bytes = c.before;
        TSwapBlock block{bytes.data(), 0, c.type, 6, 0};
        EXPECT_EQ(c.manager(kOpSwapOne, &block), kManagerHandled);
        EXPECT_EQ(bytes, c.after);
        // The registered manager is the same one, and a short record is left alone.
        EXPECT_EQ(TTypeRegistrator::LookupManager(c.type), c.manager);
        // Five bytes are one short of the record. The manager declines and the bytes stay as the
        // first swap left them, so no part of the record is turned back.
        TSwapBlock shortBlock{bytes.data(), 0, c.type, 5, 0};
        EXPECT_EQ(c.manager(kOpSwapOne, &shortBlock), kManagerNotHandled);
        EXPECT_EQ(bytes, c.after);
    }
}

TEST_F(CharRecordsTest, RecordsAreRegisteredWithTheirSize) {
    for (uint32_t type : {kTypeTrackInfo, kTypeHyphenation}) {
        TStruct* record = TStruct::FindClassInfo(type);
        ASSERT_NE(record, nullptr);
        // The index has to be valid before it is used to look up the class list.
        ASSERT_GT(record->classIndex, 0);
        const TClassRecord* r = gClassList->Record(record->classIndex);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->instanceSize, 6);
    }
}

TEST_F(CharRecordsTest, DefaultsAreThoseOfAStyleWithoutBase) {
    const THyphenationInfo h;
    EXPECT_EQ(h.hyphenate, 1);
    EXPECT_EQ(h.count, 2);
    EXPECT_EQ(h.fewest, 2);
    EXPECT_EQ(h.minWord, 5);
    const TTrackInfo t;
    EXPECT_EQ(t.amount, 0);
    EXPECT_EQ(t.relative, 1);
}

} // namespace
