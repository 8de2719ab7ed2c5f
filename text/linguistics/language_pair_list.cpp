/*
 * Reads a converter's table of id pairs into a sorted list and translates in both directions.
 * LoadTableOrThrow leads through Load, which checks the bytes, copies the pairs and sorts them by
 * Compare; ProgramCode and ForeignId then search the result.
 */
#include "text/linguistics/language_pair_list.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/numeric/compare_bits.h"

#include <cstring>

namespace {

uint16_t Read16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

CLanguagePairList::CLanguagePairList()
    : CFixedList(nullptr, kElementBytes, 0, 0, kFixedNoContainer, 0) {}

CLanguagePairList::~CLanguagePairList() = default;

bool CLanguagePairList::Load(const uint8_t* bytes, size_t size) {
    if (!bytes || size < 4) return false;
    const uint32_t count = uint32_t(Read16(bytes)) | (uint32_t(Read16(bytes + 2)) << 16);
    // Dividing the size avoids an overflow in multiplying the count: 12 bytes leave room for two
    // pairs, so a count of 3 is refused. The test comes before the list is emptied, so a refused
    // table leaves the earlier pairs in place.
    if (count > (size - 4) / size_t(kElementBytes)) return false;
    SetArrayCount(0, 0);
    Allocate(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + 4 + size_t(i) * size_t(kElementBytes);
        const uint16_t element[2] = {Read16(e), Read16(e + 2)};
        InsertBefore(Count() + 1, element, true);
    }
    EnableSorting(false);
    Sort();
    return true;
}

bool CLanguagePairList::LoadResource(CDomain* domain, uint32_t type, int16_t id) {
    if (!domain) return false;
    RItem item(AcquireDomainResource(domain, type, id));
    if (item.IsEmpty()) return false;
    THandle handle;
    item.Lock(&handle, false);
    bool loaded = false;
    try {
        loaded = Load(reinterpret_cast<const uint8_t*>(handle.Lock()), size_t(item.Size()));
    } catch (...) {
        // Inserting can throw, so the item is unlocked on this path too. Load keeps no pointer
        // into the bytes.
        item.Unlock(&handle);
        throw;
    }
    item.Unlock(&handle);
    return loaded;
}

void CLanguagePairList::Compare(TListCompareFilterData* data) {
    if (CompareFilter(data)) return;
    uint16_t a = 0;
    uint16_t b = 0;
    // Only the first two bytes are read, since ProgramCode searches with a bare id and not a whole
    // pair.
    std::memcpy(&a, data->first.handle->Lock(), sizeof a);
    std::memcpy(&b, data->second.handle->Lock(), sizeof b);
    data->result = a < b ? kCompareLess : kCompareGreater;
}

uint16_t CLanguagePairList::ProgramCode(uint16_t id) const {
    auto* self = const_cast<CLanguagePairList*>(this);
    const int32_t at = self->Find(&id, int16_t(sizeof id), 0, 0);
    if (at <= 0) return 0;
    uint16_t element[2] = {0, 0};
    self->GetAt(at, element);
    // Compare itself never reports equality for two ids, so the element found is checked before
    // its code is used.
    return element[0] == id ? element[1] : 0;
}

uint16_t CLanguagePairList::ForeignId(uint16_t code, uint16_t none) const {
    auto* self = const_cast<CLanguagePairList*>(this);
    // The order is by id, not by code, hence the walk from the start; when several ids share a
    // code, the first in that order is returned.
    for (int32_t i = 1; i <= self->Count(); ++i) {
        uint16_t element[2] = {0, 0};
        self->GetAt(i, element);
        if (element[1] == code) return element[0];
    }
    return none;
}

void CLanguagePairList::LoadTableOrThrow(CDomain* domain, int16_t id, int32_t status) {
    if (!LoadResource(domain, kResTypeLanguagePairs, id)) ThrowError(status);
}

void CLanguagePairList::LoadTableOrThrow(const uint8_t* bytes, size_t size, int32_t status) {
    if (!Load(bytes, size)) ThrowError(status);
}
