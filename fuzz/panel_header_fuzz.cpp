// Feeds raw bytes to the reader of panel-template headers, as a module's 'Tmpl' resources hand
// them to the panel-dialog cache: every count and length must be checked against the bytes, and
// a header read must enter a cache and sort into its families.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "ui/views/controls/panel_box_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        TPanelTemplateHeader header;
        if (!TPanelBoxCache::ReadHeader(bytes.data(), bytes.size(), &header)) return 0;
        if (header.families.size() > kLargestPanelFamilyCount) __builtin_trap();
        if (header.name.size() > kLongestPanelName) __builtin_trap();
        TPanelBoxCache cache;
        TPanelMember member;
        member.moduleIndex = 1;
        member.resId = 7;
        cache.AddMember(member, header);
        member.resId = 8;
        cache.AddMember(member, header);
        cache.AddMember(member, header); // the same key replaces the member
        cache.SortFamilies();
        for (uint32_t family : header.families) {
            const std::vector<uint16_t>* members = cache.Family(family);
            if (!members || members->size() != 2) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
