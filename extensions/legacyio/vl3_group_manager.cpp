#include "extensions/legacyio/vl3_group_manager.h"

#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_slot_array.h"

TClass CGroupManager::sClass(kCGroupManagerClassTag, kCFixedListClassTag, 0,
                             &CGroupManager::RegisterClass);

// An entry is a group's slot number, the key by which the container pass will record it.
CGroupManager::CGroupManager(CSlotArray* s)
    : CFixedList(nullptr, static_cast<int16_t>(sizeof(int16_t)), 0, 0, kFixedNoContainer, 0),
      slots(s) {}

CGroupManager::~CGroupManager() = default;

void CGroupManager::BuildGroups() {
    // Members are recorded by the container pass as it makes the containers; with none recorded
    // there is no group to make.
}

bool CGroupManager::AnyEnclosing(int16_t group, bool turned) const {
    if (!slots) return false;
    int32_t steps = slots->Count();
    for (int16_t at = group; at > 0 && steps-- >= 0;) {
        TVL3SlotRecord record;
        if (!slots->RecordAt(at, &record)) return false;
        if (turned ? (record.Flags() & kVL3SlotTurnBits) != 0 : record.Int16At(kVL3SlotAnchor) > 0)
            return true;
        at = record.Int16At(kVL3SlotGroup);
    }
    return false;
}

bool CGroupManager::IsInTurnedGroup(int16_t group) const {
    return AnyEnclosing(group, true);
}

bool CGroupManager::IsInAnchoredGroup(int16_t group) const {
    return AnyEnclosing(group, false);
}
