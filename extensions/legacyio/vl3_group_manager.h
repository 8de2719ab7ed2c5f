// CGroupManager: the groups of a version-3 document (slots of kind 15 that hold other slots and
// other groups), collected while the containers are converted and made into group elements once
// all containers exist. This form is made over the slot table and builds the groups recorded in
// it; the container pass that records members does not convert containers yet, so no group is
// recorded and none is built.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>

class CSlotArray;

constexpr uint32_t kCGroupManagerClassTag = 0x1A4C842;

class CGroupManager : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The slot table is the translator's and outlives the manager.
    explicit CGroupManager(CSlotArray* slots);
    ~CGroupManager() override;
    CGroupManager(const CGroupManager&) = delete;

    // Makes the group elements of the recorded groups, innermost first.
    void BuildGroups();

    int32_t GroupCount() const { return ElementCount(); }
    CSlotArray* Slots() const { return slots; }

private:
    CSlotArray* slots;
};
