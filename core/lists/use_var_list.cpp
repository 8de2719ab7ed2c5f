/*
 * Keeps a 4-byte use count in front of an element's data, so that several holders can share the
 * element by its index. Insertion stores a count of 1, UseAt adds to it and DeleteAt takes one
 * away; the element itself goes, after the filter is told, with its last use. While counting is
 * suspended the changes gather in pending, so a current count is stored plus change, as UseCountAt
 * gives it, not StoredCount alone. The raw calls of CVarList see the count as part of the element,
 * while ElementSize, GetAt and ReplaceAt deal in the bytes after it.
 */
#include "core/lists/use_var_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/lists/transfer_cache.h"

#include <cstring>
#include <vector>

TClass CUseVarList::sClass(kCUseVarListClassTag, kCVarListClassTag, 0, &CUseVarList::RegisterClass);

namespace {

// Must equal HeaderBytes(): the base skips that many bytes in ComputeAddress and ReplaceRestAt,
// and the raw accesses here skip this many.
constexpr int32_t kCountBytes = 4;

CObject* MakeUseVarList(const RItem& item, TClassInstanceSize size) {
    return new CUseVarList(item, size);
}

} // namespace

void CUseVarList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CUseVarList), &MakeUseVarList);
}

// Slot reuse is forced on, so dropping an element leaves a free slot and the indices of the others
// stand.
CUseVarList::CUseVarList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags_,
                         uint32_t dataType_)
    : CVarList(owner, capacity, sizeHint, static_cast<uint16_t>(flags_ | kListReuseSlots),
               dataType_) {}

CUseVarList::CUseVarList() : CUseVarList(nullptr, 0, 0, 0, 0) {}

CUseVarList::CUseVarList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}

int32_t CUseVarList::StoredCount(int32_t index) {
    uint32_t size = 0;
    const uint8_t* p = RawAddress(index, &size, false);
    if (!p || size < kCountBytes) return 0;
    int32_t n;
    std::memcpy(&n, p, kCountBytes);
    return n;
}

void CUseVarList::WriteCount(int32_t index, int32_t n) {
    uint32_t size = 0;
    // Only an element too short for a count is resized; a longer one keeps its data.
    if (RawSize(index) < kCountBytes) RawSetSize(index, kCountBytes);
    uint8_t* p = RawAddress(index, &size, true);
    if (p) std::memcpy(p, &n, kCountBytes);
}

uint32_t CUseVarList::ElementSize(int32_t index) {
    const uint32_t size = RawSize(index);
    return size < kCountBytes ? 0 : size - kCountBytes;
}

void CUseVarList::SetElementSize(int32_t index, uint32_t size) {
    // The whole size, count included, has to fit a signed 32-bit integer.
    if (size > static_cast<uint32_t>(INT32_MAX - kCountBytes)) ThrowMemoryException();
    // Done before the resize: growing an element without a count would leave that count cleared to
    // 0, not 1.
    if (RawSize(index) < kCountBytes) WriteCount(index, 1);
    RawSetSize(index, size + kCountBytes);
}

void CUseVarList::GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) {
    SortIfNeeded();
    uint32_t whole = 0;
    const uint8_t* p = RawAddress(index, &whole, false);
    // An element without a count reads as empty, and the whole buffer is cleared.
    if (!p || whole < kCountBytes) {
        if (buffer && maximum) std::memset(buffer, 0, maximum);
        if (size) *size = 0;
        return;
    }
    const uint32_t n = whole - kCountBytes;
    if (size) *size = n;
    // The size reported may exceed what is copied: an element of 10 raw bytes with maximum 4
    // reports 6 and copies 4.
    if (buffer) std::memcpy(buffer, p + kCountBytes, n < maximum ? n : maximum);
}

int32_t CUseVarList::InsertInOrder(const void* data, uint32_t size) {
    std::vector<uint8_t> element(size + kCountBytes);
    const int32_t one = 1;
    std::memcpy(element.data(), &one, kCountBytes);
    if (data && size) std::memcpy(element.data() + kCountBytes, data, size);
    if (const int32_t slot = ReUseElement()) {
        // The raw call adds no header offset, which suits bytes that already begin with the count.
        // In a sorted list it also clears the settled flag when the bytes change, so the reused
        // slot is sorted into place later.
        RawReplaceRest(slot, 0, element.data(), static_cast<int32_t>(element.size()));
        NotifyNewAt(slot);
        return slot;
    }
    if (!(ListFlags() & kListKeepSorted))
        return InsertBefore(Count() + 1, element.data(), static_cast<uint32_t>(element.size()),
                            true);
    if (!(ListFlags() & kListOrderSettled)) Sort();
    int32_t position = Count() + 1;
    if (data) {
        // The key is the data without the count, as ComputeAddress presents the elements.
        THandle key(const_cast<void*>(data));
        BinarySearch(key, static_cast<int>(size), 0, &position, 1, Count());
    }
    return InsertBefore(position, element.data(), static_cast<uint32_t>(element.size()), false);
}

bool CUseVarList::ReplaceAt(int32_t index, const void* data, uint32_t size) {
    if (index < 1 || index > Count()) return false;
    if (RawSize(index) < kCountBytes) WriteCount(index, 1);
    // The cached transfers to this element answered for its old data.
    if (cache) cache->Remove(index);
    return ReplaceRestAt(index, 0, data, static_cast<int32_t>(size));
}

bool CUseVarList::ReplaceAt(int32_t index, CVarList* source, int32_t sourceIndex) {
    THandle h;
    const int32_t size = source->ComputeAddress(sourceIndex, &h, false);
    // Copied out first: the source may be this list, whose storage can move when the element is
    // resized.
    std::vector<uint8_t> copy(static_cast<size_t>(size > 0 ? size : 0));
    if (size > 0) std::memcpy(copy.data(), h.Lock(), copy.size());
    source->ReleaseAddress(sourceIndex, &h, false);
    return ReplaceAt(index, copy.data(), static_cast<uint32_t>(copy.size()));
}

int32_t CUseVarList::InsertIfNotThere(const void* data, uint32_t size) {
    // Empty data are never matched; they get a new element each time.
    if (size > 0) {
        for (int32_t i = 1; i <= Count(); ++i) {
            if (!ElementValid(i) || ElementSize(i) != size) continue;
            uint32_t whole = 0;
            const uint8_t* p = RawAddress(i, &whole, false);
            if (p && std::memcmp(p + kCountBytes, data, size) == 0) {
                UseAt(i);
                return i;
            }
        }
    }
    return InsertInOrder(data, size);
}

// Finds or starts the element's entry, noting the stored count at its first change. Null means the
// table is full, and the caller then changes the stored count directly. The pointer holds only
// until pending next changes.
CUseVarList::TPendingUse* CUseVarList::Pending(int32_t index) {
    for (TPendingUse& p : pending)
        if (p.index == index) return &p;
    if (pending.size() >= kMaxPending) return nullptr;
    pending.push_back({index, StoredCount(index), 0});
    return &pending.back();
}

void CUseVarList::UseAt(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return;
    if (suspensionDepth > 0) {
        if (TPendingUse* p = Pending(index)) {
            ++p->change;
            return;
        }
    }
    // A counted element is counted in place, with one look for the element.
    uint32_t size = 0;
    if (uint8_t* p = RawAddress(index, &size, true); p && size >= kCountBytes) {
        uint32_t n;
        std::memcpy(&n, p, kCountBytes);
        ++n;
        std::memcpy(p, &n, kCountBytes);
        return;
    }
    // An element without a count reads as 0, so this gives it a count of 1.
    WriteCount(index, StoredCount(index) + 1);
}

void CUseVarList::UseFreeAt(int32_t index, bool use) {
    if (use)
        UseAt(index);
    else
        DeleteAt(index);
}

void CUseVarList::ResetUseCount(int32_t index, int32_t n) {
    if (index < 1 || index > Count() || !ElementValid(index)) return;
    for (TPendingUse& p : pending)
        if (p.index == index) {
            // Makes stored plus change come to n: with 3 stored and n 5 the change becomes 2,
            // whatever was pending before.
            p.change = n - p.stored;
            return;
        }
    WriteCount(index, n);
}

bool CUseVarList::UseIfInUse(int32_t index) {
    // The stored count may be out of date here, so the pending change is taken into account.
    if (suspensionDepth > 0 || !pending.empty()) {
        if (UseCountAt(index) <= 0) return false;
        UseAt(index);
        return true;
    }
    if (index < 1 || index > Count() || !ElementValid(index)) return false;
    // Looked up for the change at once: a counted element is in use but for a count left at
    // 0, which no use gives (the last use drops the element).
    uint32_t size = 0;
    uint8_t* at = RawAddress(index, &size, true);
    if (!at || size < kCountBytes) return false;
    int32_t n;
    std::memcpy(&n, at, kCountBytes);
    if (n <= 0) return false;
    ++n;
    std::memcpy(at, &n, kCountBytes);
    return true;
}

int32_t CUseVarList::UseCountAt(int32_t index) {
    if (RawSize(index) < kCountBytes) return 0;
    for (const TPendingUse& p : pending)
        if (p.index == index) return p.stored + p.change;
    return StoredCount(index);
}

// Takes one use away. An element with a count of 1, 0 or none is dropped.
void CUseVarList::DeleteAt(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index)) return;
    if (suspensionDepth > 0) {
        if (TPendingUse* p = Pending(index)) {
            --p->change;
            // With 2 stored, the second delete brings the change to -2 and the total to 0: the
            // element is dropped now, without waiting for ResumeUseCounts.
            if (p->stored + p->change <= 0) {
                // The entry goes before the slot is freed; otherwise a new element in that slot
                // would inherit its change.
                pending.erase(pending.begin() + (p - pending.data()));
                ElementDropped(index);
                CVarList::DeleteAt(index);
            }
            return;
        }
    }
    const int32_t n = StoredCount(index);
    if (n <= 1) {
        ElementDropped(index);
        CVarList::DeleteAt(index);
    } else {
        WriteCount(index, n - 1);
    }
}

void CUseVarList::ElementDropped(int32_t index) {
    if (cache) cache->Remove(index);
    TListFilter filter = Filter();
    if (!filter) return;
    THandle data;
    // The filter sees the data in place, so this must run before CVarList::DeleteAt empties the
    // element.
    ComputeAddress(index, &data, false);
    TListElementFilterData d;
    d.code = kFilterDropElement;
    d.list = this;
    d.index = index;
    d.data = &data;
    filter(reinterpret_cast<TListFilterData*>(&d));
}

int32_t CUseVarList::Transfer(CUseVarList* source, int32_t index, uint32_t value) {
    if (source == this) {
        UseAt(index);
        return index;
    }
    bool created = false;
    const int32_t answer =
        CTransferCache::TransferFor(&cache, this, source, index, value, &created);
    // A newly created element gets no further use here; a repeated answer does.
    if (!created && answer > 0) UseAt(answer);
    return answer;
}

CUseVarList::~CUseVarList() {
    if (cache) {
        cache->Release();
        cache = nullptr;
    }
}

void CUseVarList::SetArrayCount(int32_t n, uint16_t how) {
    const int32_t old = Count();
    CVarList::SetArrayCount(n, how);
    // The base adds elements of no bytes. Growing from 3 to 5 gives elements 4 and 5 a count of 1.
    for (int32_t k = old + 1; k <= n; ++k)
        WriteCount(k, 1);
}

void CUseVarList::SuspendUseCounts() {
    ++suspensionDepth;
}

void CUseVarList::ResumeUseCounts() {
    // Suspensions nest, and only the outermost resume applies the changes; a resume without a
    // suspension does nothing.
    if (suspensionDepth == 0 || --suspensionDepth > 0) return;
    std::vector<TPendingUse> entries;
    // Emptied first, so that the deletes below, and any filter they call, do not alter the entries
    // being walked.
    entries.swap(pending);
    for (const TPendingUse& p : entries) {
        if (p.change == 0) continue;
        const int32_t total = p.stored + p.change;
        if (total <= 0) {
            // ResetUseCount can leave such a total. The stored count may still be 3, which
            // DeleteAt would only lower to 2; writing 1 makes it the last use.
            WriteCount(p.index, 1);
            DeleteAt(p.index);
        } else {
            WriteCount(p.index, total);
        }
    }
}

CObject* CUseVarList::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        // Made here because the base would make a plain CVarList. The memory-form flag is left out
        // so that the constructor does not enter pointer mode; the base Clone does that once the
        // bytes are copied.
        pb->result =
            new CUseVarList(pb->destination, 0, kSizeHintNoStorage,
                            static_cast<uint16_t>(ListFlags() & ~kVarListMemoryForm), DataType());
    }
    return CVarList::Clone(pb);
}
