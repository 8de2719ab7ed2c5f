#include "extensions/wordio97/word97_language_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/sprm_table.h"

#include <algorithm>

namespace Word97 {

CWord97LanguageList::CWord97LanguageList(std::span<const uint8_t> table) {
    Load(table);
}

CWord97LanguageList::CWord97LanguageList(int16_t resourceNumber) {
    if (Word97ModuleEnded()) ThrowError(kWordErrorMissingResource);
    RItem item(AcquireDomainResource(Word97ModuleDomain(), kResTypeLanguageTable, resourceNumber));
    if (item.IsEmpty()) ThrowError(kWordErrorMissingResource);
    THandle handle;
    item.Lock(&handle, false);
    try {
        Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(handle.Lock()),
                                      size_t(item.Size())));
    } catch (...) {
        item.Unlock(&handle);
        throw;
    }
    item.Unlock(&handle);
}

void CWord97LanguageList::Load(std::span<const uint8_t> table) {
    if (table.size() < 4) ThrowError(kWordErrorMissingResource);
    const uint32_t count = Get32(table.data());
    if (count > (table.size() - 4) / kLanguageEntryBytes) ThrowError(kWordErrorMissingResource);
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + 4 + size_t(i) * kLanguageEntryBytes;
        entries[i] = {Get16(e), Get16(e + 2)};
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.word < b.word; });
}

uint16_t CWord97LanguageList::Lookup(uint16_t wordLid) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), wordLid,
                               [](const TEntry& e, uint16_t id) { return e.word < id; });
    return it != entries.end() && it->word == wordLid ? it->system : 0;
}

} // namespace Word97
