#include "extensions/wordio97/word97_language_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/numeric/compare_bits.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/sprm_table.h"

#include <cstring>

namespace Word97 {

// No fields and no constructor from a cluster: the list is never stored.
TClass CWord97LanguageList::sClass(kCWord97LanguageListClassTag, kCFixedListClassTag, 0,
                                   &CWord97LanguageList::RegisterClass);

void CWord97LanguageList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWord97LanguageList), nullptr);
}

CWord97LanguageList::CWord97LanguageList(std::span<const uint8_t> table)
    : CFixedList(nullptr, int16_t(kLanguageEntryBytes), 0, 0, kFixedNoContainer, 0) {
    Load(table);
}

CWord97LanguageList::CWord97LanguageList(int16_t resourceNumber)
    : CFixedList(nullptr, int16_t(kLanguageEntryBytes), 0, 0, kFixedNoContainer, 0) {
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

CWord97LanguageList::~CWord97LanguageList() = default;

void CWord97LanguageList::Load(std::span<const uint8_t> table) {
    if (table.size() < 4) ThrowError(kWordErrorMissingResource);
    const uint32_t count = Get32(table.data());
    if (count > (table.size() - 4) / kLanguageEntryBytes) ThrowError(kWordErrorMissingResource);
    SetArrayCount(0, 0);
    Allocate(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table.data() + 4 + size_t(i) * kLanguageEntryBytes;
        const uint16_t element[2] = {Get16(e), Get16(e + 2)};
        InsertBefore(Count() + 1, element, true);
    }
    EnableSorting(false);
    Sort();
}

void CWord97LanguageList::Compare(TListCompareFilterData* data) {
    if (CompareFilter(data)) return;
    uint16_t a = 0;
    uint16_t b = 0;
    std::memcpy(&a, data->first.handle->Lock(), sizeof a);
    std::memcpy(&b, data->second.handle->Lock(), sizeof b);
    data->result = a < b ? kCompareLess : kCompareGreater;
}

uint16_t CWord97LanguageList::Lookup(uint16_t wordLid) {
    const int32_t at = Find(&wordLid, int16_t(sizeof wordLid), 0, 0);
    if (at <= 0) return 0;
    uint16_t element[2] = {0, 0};
    GetAt(at, element);
    return element[1];
}

} // namespace Word97
