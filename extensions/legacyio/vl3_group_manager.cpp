#include "extensions/legacyio/vl3_group_manager.h"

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
