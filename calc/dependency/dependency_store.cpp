/*
 * Lists dependents as runs of fixed-size entries, one element of the record list per referenced
 * part. AddDependent and RemoveDependent take the part's present index and answer the next one,
 * which the caller has to keep, because creating or deleting an element changes it. An entry added
 * here owns one reference to its item, taken before the entry is written and given back once it is
 * gone.
 */
#include "calc/dependency/dependency_store.h"

#include "core/kernel/class_list.h"
#include "storage/item_addresses/address.h"

#include <cstring>

TClass CDependencyStore::sClass(kCDependencyStoreClassTag, kCVarListClassTag, 0,
                                &CDependencyStore::RegisterClass);

namespace {

CObject* MakeDependencyStore(const RItem& item, TClassInstanceSize size) {
    return new CDependencyStore(item, size);
}

} // namespace

void CDependencyStore::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CDependencyStore), &MakeDependencyStore);
}

CDependencyStore::CDependencyStore(const CObject* owner)
    : CVarRecordList(owner, 0, 0, kDependencyStoreFlags, 0) {}

CDependencyStore::CDependencyStore() : CDependencyStore(nullptr) {}

CDependencyStore::CDependencyStore(const RItem& item, TClassInstanceSize size)
    : CVarRecordList(item, size) {}

CDependencyStore::~CDependencyStore() {
    ReleaseAllRecords();
}

// Bits 30 and 31 of the part are masked off so that they cannot pass for kind bits: part 5 with
// flags 0x8000 gives 0x80000005, with 0xC000 it gives 0xC0000005.
uint32_t CDependencyStore::DependentKey(uint32_t part, uint16_t refFlags) {
    uint32_t key = part & kDepIndexMask;
    if (refFlags & kRefFlagKind31) key |= 0x80000000u;
    if (refFlags & kRefFlagKind30) key |= 0x40000000u;
    return key;
}

int32_t CDependencyStore::AddDependent(int32_t depIndex, const TAddress& formula,
                                       uint16_t refFlags) {
    const uint32_t key = DependentKey(formula.Part(), refFlags);
    const auto index = static_cast<uint32_t>(depIndex);
    uint32_t kinds = key & kDepKindBits;
    // Kind bits gather over the dependents: index 0x40000007 with a new 0x8000 reference becomes
    // 0xC0000007, still element 7.
    if (index != 0) kinds |= index & kDepKindBits;
    uint8_t entry[kRecordEntryBytes];
    PutEntry(entry, TRecordEntry{formula.Item(), key});
    if (index == 0) {
        // The entry goes in with its record; the reference is the store's from then on.
        if (formula.Item()) formula.Item()->AddRef();
        int32_t element = 0;
        try {
            element = CVarList::InsertInOrder(entry, kRecordEntryBytes);
        } catch (...) {
            // The record never took the entry, so its reference is given back here.
            if (formula.Item()) formula.Item()->Release();
            throw;
        }
        return static_cast<int32_t>(kinds | static_cast<uint32_t>(element));
    }
    const auto element = static_cast<int32_t>(index & kDepIndexMask);
    if (HoldsLiveRecords() && ElementValid(element)) {
        const uint32_t size = RawSize(element);
        if (formula.Item()) formula.Item()->AddRef();
        try {
            RawReplaceRest(element, static_cast<int32_t>(size), entry, kRecordEntryBytes);
        } catch (...) {
            if (formula.Item()) formula.Item()->Release();
            throw;
        }
    }
    return static_cast<int32_t>(kinds | static_cast<uint32_t>(element));
}

int32_t CDependencyStore::RemoveDependent(int32_t depIndex, const TAddress& formula,
                                          uint16_t refFlags) {
    if (depIndex == 0) return 0;
    const auto index = static_cast<uint32_t>(depIndex);
    const auto element = static_cast<int32_t>(index & kDepIndexMask);
    const uint32_t kinds = index & kDepKindBits;
    const uint32_t key = DependentKey(formula.Part(), refFlags);
    if (!HoldsLiveRecords() || !ElementValid(element)) return depIndex;
    uint32_t size = 0;
    uint8_t* p = RawAddress(element, &size, false);
    const int32_t n = p ? EntriesIn(size) : 0;
    // Searching from the end takes the newest of several equal listings. The key must match with
    // its kind bits, so a formula added with other flags is not found.
    for (int32_t k = n - 1; k >= 0; --k) {
        const TRecordEntry e = EntryAt(p + static_cast<size_t>(k) * kRecordEntryBytes);
        if (e.value != key || e.item != formula.Item()) continue;
        if (n == 1) {
            PutEntry(p, TRecordEntry{});
            CVarList::DeleteAt(element);
            if (e.item) e.item->Release();
            return 0;
        }
        p = RawAddress(element, &size, true);
        // With four entries and k = 1, two move down one place; for the last entry nothing moves
        // and only the size shrinks.
        std::memmove(p + static_cast<size_t>(k) * kRecordEntryBytes,
                     p + static_cast<size_t>(k + 1) * kRecordEntryBytes,
                     static_cast<size_t>(n - 1 - k) * kRecordEntryBytes);
        RawSetSize(element, size - kRecordEntryBytes);
        if (e.item) e.item->Release();
        break;
    }
    // The kind bits return as they came, even if the removed entry was the last to carry one of
    // them.
    return static_cast<int32_t>(kinds | static_cast<uint32_t>(element));
}

int32_t CDependencyStore::DependentCount(int32_t element) {
    if (!HoldsLiveRecords() || !ElementValid(element)) return 0;
    return EntriesIn(RawSize(element));
}

TRecordEntry CDependencyStore::DependentAt(int32_t element, int32_t k) {
    // An invalid element counts 0 entries, so this test also keeps RawAddress from being asked for
    // it.
    if (k < 0 || k >= DependentCount(element)) return {};
    uint32_t size = 0;
    const uint8_t* p = RawAddress(element, &size, false);
    return EntryAt(p + static_cast<size_t>(k) * kRecordEntryBytes);
}

bool CDependencyStore::StreamElementValid(const uint8_t*, uint32_t size) {
    return size % kStoredRecordEntryBytes == 0;
}
