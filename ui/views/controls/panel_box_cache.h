// TPanelBoxCache: every panel template that the loaded modules offer and the panel families
// (the panel boxes) each belongs to, so that a panel box lists its members without building
// their templates. A panel template is a 'Tmpl' resource whose first record is a panel header
// (its order, icon, script, panel tag, families and name); the views of the panel follow it.
#pragma once

#include "core/templates/constructor_service.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Keys of members: module index in the high 16 bits, the template's resource id in the low.
constexpr uint32_t PanelMemberKey(uint16_t moduleIndex, int16_t resId) {
    return (uint32_t{moduleIndex} << 16) | static_cast<uint16_t>(resId);
}
// The most family tags one header may name, and the longest name (characters).
constexpr uint32_t kLargestPanelFamilyCount = 64;
constexpr uint32_t kLongestPanelName = 255;

// One member (24 bytes in the stored form).
struct TPanelMember {
    uint16_t moduleIndex = 0;
    int16_t resId = 0;
    int16_t iconId = 0;
    int16_t scriptId = 0; // a 'ScrC' resource of the module (0: none)
    uint32_t panelTag = 0;
    int32_t width = 0;  // 16.16, whole units
    int32_t height = 0; // 16.16, whole units
    uint16_t nameIndex = 0;
    int16_t order = 0;
};

// What a panel template's header says.
struct TPanelTemplateHeader {
    int16_t order = 0;
    int16_t iconId = 0;
    int16_t scriptId = 0;
    uint32_t panelTag = 0;
    std::vector<uint32_t> families;
    std::u16string name;
};

class TPanelBoxCache {
public:
    // The one cache of the program; built from the resources on first use.
    static TPanelBoxCache& Instance();

    // Reads the header of a panel template from its first bytes; false when the bytes are no
    // panel template or the header runs past them.
    static bool ReadHeader(const uint8_t* bytes, size_t size, TPanelTemplateHeader* out);

    // Builds the lists from the 'Tmpl' resources of every domain (measuring each panel by its
    // root view); a template that cannot be read or made is left out.
    void CreateCache();
    // Forgets everything; the next Instance() builds again (the loaded modules changed).
    void Clear();
    bool Built() const { return built; }

    const TPanelMember* Member(uint32_t key) const;
    const TPanelMember& MemberAt(uint16_t index) const { return members[index]; }
    // The member indices of a family in display order (order, then name); null for none.
    const std::vector<uint16_t>* Family(uint32_t familyTag) const;
    const std::u16string& Name(uint16_t nameIndex) const;

    // Enters one member (the cache building's step, also for tests that measure nothing).
    void AddMember(const TPanelMember& member, const TPanelTemplateHeader& header);
    // Sorts the families after members were added.
    void SortFamilies();

private:
    bool built = false;
    std::vector<TPanelMember> members;
    std::map<uint32_t, uint16_t> byKey; // key -> member index
    std::vector<std::u16string> names;
    std::map<uint32_t, std::vector<uint16_t>> families;
};
