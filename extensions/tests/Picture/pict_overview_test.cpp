// The overview of a document's pictures, from each picture's link-and-profile state.
#include "extensions/Picture/component/pict_overview.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The states read as bit fields: the link status sits in bits 1 and 2, the profile status in bits
// 4 to 6, with 0x1000 set for a link in order and 0x2000 for a profile in order. So 0x3032 is link
// 1 with profile 3, both in order.
struct TOverviewCase {
    const char* what;
    uint16_t state;
    // 0 with nothing to list, 1 when the listed entries count as in order, 3 as soon as the link
    // or the profile is not.
    int16_t code;
    bool subNode;
    int entries;
    int first;  // entry 1
    int second; // entry 2
};

TEST(PictOverview, TheStateTellsTheEntryCodeAndTheSubNodesEntries) {
    const TOverviewCase cases[] = {
        {"not linked, in order, no profile file", 0x3000, 0, false, 0, 0, 0},
        {"linked, in order", 0x3002, 1, true, 1, kPictEntryLink, 0},
        {"linked, with a profile file, in order", 0x3032, 1, true, 2, kPictEntryLink,
         kPictEntryProfile},
        {"a missing profile file only", 0x3040, 1, true, 1, kPictEntryProfile, 0},
        {"linked, the link not in order", 0x2004, 3, true, 1, kPictEntryLink, 0},
        // A profile not in order is an entry even without a profile file.
        {"not linked, the profile not in order", 0x1000, 3, true, 1, kPictEntryProfile, 0},
    };
    for (const TOverviewCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictOverviewEntryCode(c.state), c.code);
        EXPECT_EQ(PictOverviewHasSubNode(c.state), c.subNode);
        const TPictOverviewEntries entries = PictOverviewSubEntries(c.state);
        EXPECT_EQ(entries.Count(), c.entries);
        EXPECT_EQ(entries.Entry(1), c.first);
        EXPECT_EQ(entries.Entry(2), c.second);
        // Entries count from 1, so index 0 and an index past the last give 0 instead of failing.
        EXPECT_EQ(entries.Entry(0), 0);
        EXPECT_EQ(entries.Entry(3), 0);
    }
}

TEST(PictOverview, StatusTextsComeFromTheStatesStringList) {
    for (uint16_t link = 0; link < 4; ++link)
        EXPECT_EQ(PictOverviewStatusString(kPictEntryLink, uint16_t(link << 1)), 1 + link);
    // Profile texts follow the four link texts: status 4, state 0x40, gives string 9.
    for (uint16_t profile = 0; profile < 5; ++profile)
        EXPECT_EQ(PictOverviewStatusString(kPictEntryProfile, uint16_t(profile << 4)), 5 + profile);
    // The three bits can also hold 5 to 7, which have no text and give 0.
    for (uint16_t profile = 5; profile < 8; ++profile)
        EXPECT_EQ(PictOverviewStatusString(kPictEntryProfile, uint16_t(profile << 4)), 0);
    // The entry kind picks the field to read, so kind 0 has no text even though this state holds a
    // link.
    EXPECT_EQ(PictOverviewStatusString(0, 0x3002), 0);
}

} // namespace
