// The overview of a document's pictures: from a picture's link-and-profile state word, its
// entry code, whether it has a sub-node, the entries of that sub-node (its link to a file and
// its import profile) and the status texts of those entries.
#pragma once

#include <cstdint>

// Bits of the link-and-profile state word.
constexpr uint16_t kPictLinkStateMask = 0x0006;    // 0: not linked
constexpr uint16_t kPictProfileStateMask = 0x0070; // 0x30, 0x40: a profile file present, missing
constexpr uint16_t kPictProfileFilePresent = 0x0030;
constexpr uint16_t kPictProfileFileMissing = 0x0040;
constexpr uint16_t kPictLinkInOrder = 0x1000;
constexpr uint16_t kPictProfileInOrder = 0x2000;

// Whether the picture lists entries of its own (a link, or a profile file).
bool PictHasOverviewEntries(uint16_t state);
// 1 with entries and 0 without when link and profile are in order; 3 otherwise.
int16_t PictOverviewEntryCode(uint16_t state);
// The sub-node is made when bit 0 of the entry code is set; else kStatusNotAvailable.
bool PictOverviewHasSubNode(uint16_t state);

// The entries of a picture's sub-node.
struct TPictOverviewEntries {
    bool link = false;
    bool profile = false;
    int Count() const { return int(link) + int(profile); }
    // Entry `number` (1 or 2): kPictEntryLink, kPictEntryProfile, or 0 for none.
    int Entry(int32_t number) const;
};
constexpr int kPictEntryLink = 1;
constexpr int kPictEntryProfile = 2;

TPictOverviewEntries PictOverviewSubEntries(uint16_t state);
// The string of list 6522 that tells the entry's state; 0 for a state without one.
int32_t PictOverviewStatusString(int entry, uint16_t state);
