#include "extensions/Picture/component/pict_overview.h"

namespace {

bool HasProfileFile(uint16_t state) {
    const uint16_t profile = state & kPictProfileStateMask;
    return profile == kPictProfileFilePresent || profile == kPictProfileFileMissing;
}

constexpr int32_t kLinkStrings = 1;    // strings 1 to 4
constexpr int32_t kProfileStrings = 5; // strings 5 to 9
constexpr int32_t kProfileStates = 5;

} // namespace

bool PictHasOverviewEntries(uint16_t state) {
    return (state & kPictLinkStateMask) != 0 || HasProfileFile(state);
}

int16_t PictOverviewEntryCode(uint16_t state) {
    const uint16_t inOrder = kPictLinkInOrder | kPictProfileInOrder;
    if ((state & inOrder) != inOrder) return 3;
    return PictHasOverviewEntries(state) ? 1 : 0;
}

bool PictOverviewHasSubNode(uint16_t state) {
    return (PictOverviewEntryCode(state) & 1) != 0;
}

int TPictOverviewEntries::Entry(int32_t number) const {
    if (number == 1) return link ? kPictEntryLink : profile ? kPictEntryProfile : 0;
    if (number == 2) return link && profile ? kPictEntryProfile : 0;
    return 0;
}

TPictOverviewEntries PictOverviewSubEntries(uint16_t state) {
    TPictOverviewEntries entries;
    entries.link = (state & kPictLinkStateMask) != 0;
    entries.profile = HasProfileFile(state) || (state & kPictProfileInOrder) == 0;
    return entries;
}

int32_t PictOverviewStatusString(int entry, uint16_t state) {
    if (entry == kPictEntryLink) return kLinkStrings + ((state >> 1) & 3);
    if (entry == kPictEntryProfile) {
        const int32_t profile = (state >> 4) & 7;
        return profile < kProfileStates ? kProfileStrings + profile : 0;
    }
    return 0;
}
