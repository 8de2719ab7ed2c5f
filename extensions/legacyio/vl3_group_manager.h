// CGroupManager: the groups of a version-3 document (slots of kind 15 that hold other slots and
// other groups), collected while the containers are converted and made into group elements once
// all containers exist. This form is made over the slot table and answers whether a slot's
// groups are turned or anchored in a text; the container pass does not record members yet, so
// no group is built.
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

    // Whether the group or a group that encloses it is turned (slot flag bits 26 and 27), and
    // whether one of them is anchored in a text. Enclosing groups are followed through the
    // slot table, at most as many as it has slots (a circle of groups ends there).
    bool IsInTurnedGroup(int16_t group) const;
    bool IsInAnchoredGroup(int16_t group) const;
    // Makes the group elements of the recorded groups, innermost first.
    void BuildGroups();

    int32_t GroupCount() const { return ElementCount(); }
    CSlotArray* Slots() const { return slots; }

private:
    bool AnyEnclosing(int16_t group, bool turned) const;

    CSlotArray* slots;
};
