// CGroupManager: the groups of a version-3 document (slots of kind 15 that hold other slots and
// other groups), collected while the containers are converted and made into group elements once
// all containers exist: the container pass records each group's member elements and its
// sub-groups, and BuildGroups makes the group elements, innermost groups first.
#pragma once

#include "core/lists/fixed_list.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class CSlotArray;
class TToken;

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
    // Records a member element of a group (with a reference; none for null) and, when the
    // sub-group is positive, a group directly inside it.
    void AddGroupMember(int16_t group, const TToken* member, int16_t subGroup);
    // Makes the group elements of the recorded groups, innermost first: a group waits for
    // its sub-groups, in rounds up to kMostGroupRounds; a group whose members stand in no
    // component, or that the drawing refuses, is not made and its members stay ungrouped.
    void BuildGroups();
    // The group element made for a group (null before BuildGroups or when none was made).
    const TToken* GroupElement(int16_t group) const;

    int32_t GroupCount() const { return static_cast<int32_t>(entries.size()); }
    CSlotArray* Slots() const { return slots; }

    static constexpr int32_t kMostGroupRounds = 1001;

private:
    bool AnyEnclosing(int16_t group, bool turned) const;
    void MakeGroup(int16_t group);

    struct TEntry {
        std::vector<TToken*> members; // one reference each
        std::set<int16_t> subGroups;
        TToken* element = nullptr; // one reference
    };

    CSlotArray* slots;
    std::map<int16_t, TEntry> entries;
};
