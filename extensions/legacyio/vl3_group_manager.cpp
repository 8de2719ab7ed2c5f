/*
 * Gathers the members of each drawing group while slots are read, then makes the group elements of
 * the new document from the inside out. AddGroupMember must have recorded the members and
 * subgroups before BuildGroups runs, and GroupElement has an element to give only afterwards. A
 * finished subgroup's element becomes a member of the group around it. The slot records supply
 * each group's flags and the chain of groups enclosing it.
 */
#include "extensions/legacyio/vl3_group_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_tool.h"
#include "extensions/legacyio/vl3_frames.h"
#include "extensions/legacyio/vl3_slot_array.h"
#include "transfer/tokens/token_data.h"

namespace {

// The group element's shown flag.
constexpr uint32_t kPropVL3GroupShown = 0x146086A;

} // namespace

TClass CGroupManager::sClass(kCGroupManagerClassTag, kCFixedListClassTag, 0,
                             &CGroupManager::RegisterClass);

// An entry is a group's slot number, the key by which the container pass will record it.
CGroupManager::CGroupManager(CSlotArray* s)
    : CFixedList(nullptr, static_cast<int16_t>(sizeof(int16_t)), 0, 0, kFixedNoContainer, 0),
      slots(s) {}

// The manager owns the member tokens, which are its own heap copies, and the elements made for the
// groups.
CGroupManager::~CGroupManager() {
    for (auto& [group, entry] : entries) {
        for (TToken* member : entry.members)
            member->Release();
        if (entry.element) entry.element->Release();
    }
}

// A null member still creates the entry and can record a subgroup. A group named as its own
// subgroup is dropped, since it would wait for itself forever in BuildGroups.
void CGroupManager::AddGroupMember(int16_t group, const TToken* member, int16_t subGroup) {
    if (group <= 0) return;
    TEntry& entry = entries[group];
    if (member) entry.members.push_back(new TToken(*member));
    if (subGroup > 0 && subGroup != group) entry.subGroups.insert(subGroup);
}

const TToken* CGroupManager::GroupElement(int16_t group) const {
    const auto found = entries.find(group);
    return found == entries.end() ? nullptr : found->second.element;
}

// The group must already have an entry when BuildGroups calls this, so that the lookup does not
// insert into the map being walked.
void CGroupManager::MakeGroup(int16_t group) {
    TEntry& entry = entries[group];
    if (entry.members.empty()) return;
    // The group goes into the drawing that holds its first member; members elsewhere (a
    // member anchored in a text) stay out of it.
    CObject* drawing = entry.members.front()->Object();
    if (!drawing) return;
    TToken into(drawing, nullptr);
    TValueList list;
    for (TToken* member : entry.members)
        if (member->Object() == drawing) list.AddElement(member, true);
    try {
        entry.element = CTCreateElementF(&into, kCGroupDToolClassTag, true, &list);
    } catch (CException* e) {
        // A failure costs only this group: its element stays null and the other groups are still
        // made.
        e->Release();
        entry.element = nullptr;
    }
    if (!entry.element) return;
    // A turned group is shown turned unless a group around it is turned too.
    TVL3SlotRecord record;
    // The search starts at the enclosing group, because starting at the group itself would find
    // its own turn bits.
    bool shown = false;
    if (slots && slots->RecordAt(group, &record) && (record.Flags() & kVL3SlotTurnBits) &&
        !(record.Flags() & kVL3SlotHidden))
        shown = !IsInTurnedGroup(record.Int16At(kVL3SlotGroup));
    TValue value(kTypeBoolean, uintptr_t(shown ? 1 : 0));
    try {
        entry.element->SetProperty(kPropVL3GroupShown, &value, 0);
    } catch (CException* e) {
        e->Release();
    }
}

// A group waits until its recorded subgroups are done. If group 5 holds group 8 and is met first,
// 8 is made in this round and 5 in the next. Groups that contain each other never become ready, so
// the limit on rounds ends the loop and they stay without an element.
void CGroupManager::BuildGroups() {
    std::set<int16_t> done;
    for (int32_t round = 0; round < kMostGroupRounds; ++round) {
        bool complete = true;
        for (auto& [group, entry] : entries) {
            if (done.count(group)) continue;
            bool ready = true;
            // A subgroup without an entry will never be made, so it does not hold its parent back.
            for (int16_t sub : entry.subGroups)
                if (entries.count(sub) && !done.count(sub)) ready = false;
            if (!ready) {
                complete = false;
                continue;
            }
            // Each parent gets its own copy of the token, since the destructor releases members
            // and elements separately. A subgroup without an element adds nothing.
            for (int16_t sub : entry.subGroups) {
                const auto found = entries.find(sub);
                if (found != entries.end() && found->second.element)
                    entry.members.push_back(new TToken(*found->second.element));
            }
            MakeGroup(group);
            // The group counts as done even if no element was made, or its parents would wait in
            // vain.
            done.insert(group);
        }
        if (complete) return;
    }
}

// The walk begins with the given group itself and follows the group numbers outwards until one is
// 0 or less. An unreadable record ends it with false.
bool CGroupManager::AnyEnclosing(int16_t group, bool turned) const {
    if (!slots) return false;
    // The slot count bounds the steps, so records that name each other in a circle cannot loop
    // forever.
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
