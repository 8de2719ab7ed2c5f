/*
 * Runs the bookkeeping of a one-based list whose elements are stored by derived kinds; the element
 * operations here are empty stubs. Sorting and searching reach elements through ComputeAddress and
 * Compare, and Compare asks the list's filter function. Changes of the count pass through
 * SetArrayCount, which keeps the free-slot bitmap and the iterators in step. Change notices go
 * straight to the observers, or are collected in a chain while notifications are suspended and
 * sent once on the last resume. Lists can also be linked by counted references into chains, which
 * the PropertyChain functions edit and check.
 */
#include "core/lists/list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_companions.h"
#include "core/lists/list_iterator.h"
#include "core/lists/list_value.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"

#include <cstring>
#include <unordered_set>

TClass CList::sClass(kCListClassTag, kCObjectClassTag, 0, &CList::RegisterClass);
// The head of a closed ring of registered filters. It is no filter node itself, so the lookups
// stop when they come back to it and must not cast it.
TDoubleLinked CList::sFiltersList(true);

namespace {

constexpr uint32_t kFieldListCount = 0xCE015;
constexpr uint32_t kFieldListDataType = 0xCE035;
constexpr uint32_t kFieldListKey = 0xCE055;
constexpr uint32_t kFieldNextList = 0xCE065;
constexpr uint32_t kFieldFilterTag = 0xCE045;
constexpr uint32_t kFieldListFlags = 0xCE025;
constexpr uint32_t kTypeListRef = 0xCE052;

// The number of binary digits in v: 0 gives 0, 5 gives 3, 1000 gives 10. QuickSort sizes its stack
// with it.
int32_t BitLength(uint32_t v) {
    int32_t bits = 0;
    for (; v; v >>= 1)
        ++bits;
    return bits;
}

} // namespace

// ---- registration, construction, destruction ----

void CList::RegisterClass() {
    // The filter's address is not among the registered fields, just its tag, from which
    // SetFilter(tag) finds the function again.
    const int32_t index = gClassList->RegisterClass(&sClass, 0, sizeof(CList), nullptr);
    gClassList->AddField(index, kFieldListCount, kTypeIndex, 0, VL_FIELD_OFFSET(CList, count));
    gClassList->AddField(index, kFieldListDataType, kTypeTag, 0, VL_FIELD_OFFSET(CList, dataType));
    gClassList->AddField(index, kFieldListKey, kTypeTag, 0, VL_FIELD_OFFSET(CList, listKey));
    gClassList->AddField(index, kFieldNextList, kTypeListRef, 0, VL_FIELD_OFFSET(CList, nextList));
    gClassList->AddField(index, kFieldFilterTag, kTypeTag, 0, VL_FIELD_OFFSET(CList, filterTag));
    gClassList->AddField(index, kFieldListFlags, kTypeUInt16, 0, VL_FIELD_OFFSET(CList, listFlags));
}

CList::CList(const CObject* owner, uint16_t flags_, uint32_t dataType_)
    : CObject(owner), dataType(dataType_), listFlags(flags_) {}

CList::CList() = default;

CList::CList(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

CList::~CList() {
    // The filter hears of the end first, while the chain link and the free slots are still there.
    // LastFilterCall clears the filter, so one that has had its last call is not called again.
    if (filter) LastFilterCall();
    while (iterators) {
        TListIterator* it = iterators;
        // The iterator is unlinked before it is told, so whatever it does in ListDestroyed cannot
        // disturb this walk.
        iterators = static_cast<TListIterator*>(it->RemoveFromList(iterators));
        it->ListDestroyed();
    }
    if (nextList) {
        CList* next = nextList;
        nextList = nullptr;
        next->Release();
    }
    DropFreeSlots();
    // Changes still waiting for a resume are freed unsent.
    FreeCollected(lastChange, nullptr);
    lastChange = nullptr;
}

// ---- the element operations of the kinds; CList has no elements ----

void CList::SetArrayCount(int32_t n, uint16_t how) {
    const int32_t oldCount = Count();
    count = n;
    const int32_t newCount = Count();
    // The bitmap follows the count. It has newCount / 8 + 1 bytes, so that the bit of the last
    // slot fits: a count of 10 needs 2 bytes, for bits 0 to 15.
    if ((listFlags & kListReuseSlots) && freeSlots) {
        if (newCount == 0) {
            DropFreeSlots();
        } else {
            const int32_t bytes = newCount / 8 + 1;
            const int32_t oldBytes = freeSlots->byteCount;
            if (bytes != oldBytes) {
                auto* grown = static_cast<TListFreeSlots*>(
                    SiReAlloc(freeSlots, static_cast<uint32_t>(offsetof(TListFreeSlots, bits) +
                                                               static_cast<size_t>(bytes))));
                freeSlots = grown;
                // Added bytes must be cleared, since a set bit would declare a new element free.
                if (bytes > oldBytes)
                    std::memset(freeSlots->bits + oldBytes, 0,
                                static_cast<size_t>(bytes - oldBytes));
                freeSlots->byteCount = bytes;
            }
            if (newCount < oldCount) {
                // Slots beyond the new end are not free: they do not exist.
                if ((newCount & 7) != 7)
                    freeSlots->bits[bytes - 1] &= static_cast<uint8_t>((2u << (newCount & 7)) - 1);
                // The free slots are counted afresh, because the cut may have removed some of
                // them. Each round of the inner loop clears the lowest set bit of b.
                int32_t freed = 0;
                for (int32_t i = 0; i < bytes; ++i)
                    for (uint8_t b = freeSlots->bits[i]; b; b &= static_cast<uint8_t>(b - 1))
                        ++freed;
                freeSlots->freeCount = freed;
                if (freed < 1) DropFreeSlots();
            }
        }
    }
    // Only a list that is walked has anyone to tell, element by element.
    if (!(how & kCountIteratorsTold) && iterators) {
        // Going from 5 to 3 tells 5, then 4; going from 3 to 5 tells 4, then 5. Each index told is
        // thus the end of the list at that step, and no other element shifts.
        for (int32_t i = oldCount; i > newCount; --i)
            TellIteratorsDelete(i);
        for (int32_t i = oldCount + 1; i <= newCount; ++i)
            TellIteratorsInsert(i);
    }
    ClusterChanged();
}

int32_t CList::VInsertBefore(int32_t, const TValue*, bool) {
    return 0;
}
int32_t CList::VInsertInOrder(const TValue*) {
    return 0;
}
bool CList::VReplaceAt(int32_t, const TValue*) {
    return false;
}
void CList::VGetAt(int32_t, TValue*) {}
int32_t CList::VFind(const TValue*) {
    return 0;
}
void CList::DeleteAt(int32_t) {}
int32_t CList::ComputeAddress(int32_t, THandle*, bool) {
    return 0;
}
void CList::ReleaseAddress(int32_t, THandle*, bool) {}
void CList::SwapElements(int32_t, int32_t) {}
void CList::WriteElementBytes(int32_t, const void*, int32_t) {}
int32_t CList::InsertBytesBefore(int32_t, const void*, bool) {
    return 0;
}

// Without an answer from the filter the result is 0, neither less, equal nor greater. QuickSort's
// scans stop on it as they do on equal elements, and the searches do not take it for a match.
void CList::Compare(TListCompareFilterData* data) {
    if (!CompareFilter(data)) data->result = 0;
}

// ---- chain, key, checks ----

void CList::SetListKey(uint32_t key) {
    listKey = key;
    ClusterChanged();
}

// Takes a reference of its own to the new list; the caller keeps his. The new list is referenced
// before the old one is released, so that setting the same list again cannot destroy it.
void CList::SetNextList(CList* list) {
    if (list) list->AddRef();
    CList* old = nextList;
    nextList = list;
    if (old) old->Release();
    ClusterChanged();
}

CList* CList::FollowChain(int n) {
    CList* list = this;
    for (; n > 0 && list; --n)
        list = list->nextList;
    return list;
}

// Gives the number of links from this list to the wanted one, 0 for this list itself, or -1 when
// it is not found.
int CList::FindInChain(CList* list) {
    int steps = 0;
    for (CList* l = this; l; l = l->nextList, ++steps) {
        if (l == list) return steps;
        if (steps > 0 && l == this) break; // a ring
    }
    return -1;
}

// Slot i is bit i & 7 of byte i / 8, so slot 10 is bit 2 of byte 1. Bit 0 of byte 0 stands for no
// element, as indexes start at 1.
bool CList::SlotFree(int32_t index) const {
    return freeSlots && index > 0 && index / 8 < freeSlots->byteCount &&
           (freeSlots->bits[index / 8] & (1u << (index & 7)));
}

int32_t CList::UsedCount() const {
    if ((listFlags & kListReuseSlots) && freeSlots) return Count() - freeSlots->freeCount;
    return Count();
}

bool CList::ElementValid(int32_t index) const {
    if (index < 1 || index > Count()) return false;
    if ((listFlags & kListReuseSlots) && SlotFree(index)) return false;
    return true;
}

void CList::CheckIndex(int32_t index) const {
    if (!ElementValid(index)) ThrowError(kStatusBadListIndex);
}

// There are two ways to fail: 0 means that the part is missing or is no index, while an index
// outside the list or of a free slot throws.
int32_t CList::PartCodeToIndex(const TValue* part) const {
    if (!part || part->Type() != kTypeIndex) return 0;
    const int32_t index = ListValueInt32(part);
    CheckIndex(index);
    return index;
}

// ---- sorting and searching ----

void CList::EnableSorting(bool withLookup) {
    // A list that already keeps itself sorted is left as it is, lookup flags included. Otherwise
    // nothing is sorted here; clearing kListOrderSettled leaves that to a later Sort.
    if (listFlags & kListKeepSorted) return;
    listFlags |= kListKeepSorted;
    if (withLookup) listFlags |= kListFindByCompare | kListBinarySearch;
    listFlags &= static_cast<uint16_t>(~kListOrderSettled);
    ClusterChanged();
}

uint16_t CList::CompareElements(int32_t a, int32_t b) {
    THandle ha, hb;
    TListCompareFilterData d;
    d.list = this;
    d.first.handle = &ha;
    d.first.size = ComputeAddress(a, &ha, false);
    // Each address taken must be released on every way out, the last one first. If the second
    // cannot be taken, just the first is released.
    try {
        d.second.handle = &hb;
        d.second.size = ComputeAddress(b, &hb, false);
    } catch (...) {
        ReleaseAddress(a, &ha, false);
        throw;
    }
    try {
        Compare(&d);
    } catch (...) {
        ReleaseAddress(b, &hb, false);
        ReleaseAddress(a, &ha, false);
        throw;
    }
    ReleaseAddress(b, &hb, false);
    ReleaseAddress(a, &ha, false);
    return d.result;
}

void CList::Sort() {
    if (!NeedsSorting()) return;
    if (Count() > 0) {
        // The flag is off while elements move, so that FindByCompare and ElementInserted treat the
        // list as an unsorted one in the meantime. It comes back even after an exception, but
        // kListOrderSettled is not set then, as the order is unfinished.
        listFlags &= static_cast<uint16_t>(~kListKeepSorted);
        try {
            if (!SortLastIntoPlace()) QuickSort(1, Count());
        } catch (...) {
            listFlags |= kListKeepSorted;
            throw;
        }
        listFlags |= kListKeepSorted;
    }
    listFlags |= kListOrderSettled;
    ClusterChanged();
}

// A shortcut for one element appended to a sorted list: n - 1 comparisons of neighbours, a binary
// search and a few exchanges. False means that nothing was moved and the caller must sort in full.
// That happens when earlier elements are out of order or equal, or when the last one equals
// another.
bool CList::SortLastIntoPlace() {
    const int32_t n = Count();
    if (n < 2) return false;
    for (int32_t i = 1; i + 1 < n; ++i)
        if (CompareElements(i, i + 1) != kCompareLess) return false;
    const uint16_t last = CompareElements(n - 1, n);
    if (last == kCompareLess) return true;
    if (last != kCompareGreater) return false;
    // The first element that stands after the last one; none may equal it.
    int32_t low = 1;
    // Element n - 1 is known to stand after the last one, so high starts on a valid answer and the
    // search cannot run off the end.
    int32_t high = n - 1;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const uint16_t c = CompareElements(middle, n);
        if (c == kCompareGreater)
            high = middle;
        else if (c == kCompareLess)
            low = middle + 1;
        else
            return false;
    }
    if (low > 1 && CompareElements(low - 1, n) != kCompareLess) return false;
    TListNotiSuspender suspender(this); // the exchanges are sent once, at the end
    // The last element moves down by exchanges of neighbours, which keeps the others in order.
    // With 1 3 5 7 4, low ends at 3; exchanging 4 with 5 and then 3 with 4 gives 1 3 4 5 7.
    for (int32_t i = n; i > low; --i)
        SwapElements(i - 1, i);
    return true;
}

void CList::QuickSort(int32_t lo, int32_t hi) {
    struct TRange {
        int32_t first, last;
    };
    // The larger part replaces the current range and the smaller is pushed and done first, so each
    // further entry is at most half the size of the one below. For 1000 elements 11 entries are
    // enough.
    const int32_t depth = BitLength(static_cast<uint32_t>(hi > 0 ? hi : 1)) + 1;
    auto* stack = static_cast<TRange*>(SiMalloc(static_cast<uint32_t>(depth * sizeof(TRange))));
    TListNotiSuspender suspender(this); // the exchanges are sent once, at the end
    try {
        int32_t top = 0;
        stack[0] = {lo, hi};
        while (top >= 0) {
            TRange& r = stack[top];
            if (r.first >= r.last) {
                --top;
                continue;
            }
            const int32_t e = r.first, f = r.last;
            // h is the index of the pivot, not a copy of it. The pivot stays in the list and may
            // be exchanged, so h has to follow it after each exchange.
            int32_t h = (e + f) / 2;
            int32_t j = e, i = f;
            for (;;) {
                while (j < h && (CompareElements(j, h) & kCompareLess))
                    ++j;
                // Equal elements stop both scans, so that runs of equal elements are split
                // evenly instead of costing one pass per element.
                while (i > h && (CompareElements(i, h) & kCompareGreater))
                    --i;
                // Since j <= h <= i holds throughout, the scans can meet only on the pivot, which
                // then stands in its final place.
                if (j == i) break;
                SwapElements(j, i);
                if (h == j)
                    h = i;
                else if (h == i)
                    h = j;
                // Both scans step past the exchanged pair but not past the pivot. Without this
                // step two equal elements would be exchanged for ever.
                if (j < h) ++j;
                if (i > h) --i;
            }
            if (h - e - 1 < f - h - 1) {
                r = {h + 1, f};
                if (h - e >= 2 && top + 1 < depth) stack[++top] = {e, h - 1};
            } else {
                r = {e, h - 1};
                if (f - h >= 2 && top + 1 < depth) stack[++top] = {h + 1, f};
            }
        }
    } catch (...) {
        Free(stack);
        throw;
    }
    Free(stack);
}

// Searches from..to, clamped to the list, for an element equal to the key. On a hit it returns the
// index and also puts it in position; among equal elements this may be any of them. On a miss it
// returns 0, and position is where the key belongs: for 25 in 10 20 30 40 the probes are 2 and 3,
// and position becomes 3.
int32_t CList::BinarySearch(const THandle& key, int keySize, uint32_t keyType, int32_t* position,
                            int32_t from, int32_t to) {
    const int32_t n = Count();
    if (n == 0) {
        if (position) *position = 1;
        return 0;
    }
    int32_t lo = from < 1 ? 1 : (from > n ? n : from);
    int32_t hi = to < lo ? lo : (to > n ? n : to);
    if (hi < lo) {
        if (position) *position = lo;
        return 0;
    }
    THandle keyHandle = key;
    TListCompareFilterData d;
    d.list = this;
    // The key is the first operand here, so kCompareLess means that the key stands before the
    // element. The search goes wrong if the operands are exchanged.
    d.first = {&keyHandle, keySize, keyType};
    int32_t mid = 0;
    do {
        mid = (lo + hi) / 2;
        THandle element;
        d.second.handle = &element;
        d.second.size = ComputeAddress(mid, &element, false);
        d.second.type = 0;
        d.result = 0;
        try {
            Compare(&d);
        } catch (...) {
            ReleaseAddress(mid, &element, false);
            throw;
        }
        ReleaseAddress(mid, &element, false);
        if (d.result & kCompareLess)
            hi = mid - 1;
        else
            lo = mid + 1;
    } while (hi >= lo && !(d.result & kCompareEqual));
    if (d.result & kCompareEqual) {
        if (position) *position = mid;
        return mid;
    }
    if (position) *position = lo;
    return 0;
}

// Finds the first match behind index after, so passing the last result back in walks through all
// matches. It returns 0 when there is none.
int32_t CList::FindByCompare(const void* key, int32_t size, int32_t after) {
    SortIfNeeded();
    const int32_t n = Count();
    if (after < 0) after = 0;
    if (after >= n) return 0;
    THandle keyHandle(const_cast<void*>(key));
    if ((listFlags & (kListKeepSorted | kListBinarySearch)) ==
            (kListKeepSorted | kListBinarySearch) &&
        n >= kBinarySearchThreshold) {
        int32_t found = 0;
        int32_t to = n;
        // BinarySearch may hit any of several equal elements, so the search is repeated to the
        // left of each hit until it fails or reaches after + 1. With equal elements at 4 to 6, a
        // hit on 5 is followed by a search up to 4, and 4 is returned.
        for (;;) {
            const int32_t r = BinarySearch(keyHandle, size, 0, nullptr, after + 1, to);
            if (r == 0 || r <= after) break;
            found = r;
            if (r <= after + 1) break;
            to = r - 1;
        }
        return found;
    }
    TListCompareFilterData d;
    d.list = this;
    for (int32_t i = after + 1; i <= n; ++i) {
        // A free slot may still hold the bytes of its former element and must not be found.
        if ((listFlags & kListReuseSlots) && SlotFree(i)) continue;
        THandle element;
        d.first.handle = &element;
        d.first.size = ComputeAddress(i, &element, false);
        d.second = {&keyHandle, size, 0};
        d.result = 0;
        try {
            Compare(&d);
        } catch (...) {
            ReleaseAddress(i, &element, false);
            throw;
        }
        ReleaseAddress(i, &element, false);
        if (d.result & kCompareEqual) return i;
    }
    return 0;
}

void CList::ElementInserted(int32_t index, bool unsorted) {
    // An element put in without regard to the order makes the order unsettled, so a later Sort has
    // work to do.
    if (unsorted && (listFlags & kListKeepSorted))
        listFlags &= static_cast<uint16_t>(~kListOrderSettled);
    TellIteratorsInsert(index);
    if (listFlags & kListReuseSlots)
        NotifyNewAt(index);
    else
        NotifyAboutInsert(index);
}

// Returns 0 when no slot can be reused. A reused slot changes neither the count nor any other
// index, so the iterators are not told here.
int32_t CList::InsertIntoFreeSlot(const void* element, int32_t size) {
    if (!(listFlags & kListReuseSlots)) return 0;
    const int32_t slot = ReUseElement();
    if (slot == 0) return 0;
    WriteElementBytes(slot, element, size);
    NotifyNewAt(slot);
    return slot;
}

int32_t CList::InsertInOrderBytes(const void* element, int32_t size) {
    if (const int32_t slot = InsertIntoFreeSlot(element, size)) return slot;
    if (!(listFlags & kListKeepSorted)) return InsertBytesBefore(Count() + 1, element, true);
    // The binary search below gives a meaningful position only in a settled order.
    if (!(listFlags & kListOrderSettled)) Sort();
    // A null element has nothing to compare and goes to the end. One that equals a present element
    // goes in front of the one the search hit.
    int32_t position = Count() + 1;
    if (element) {
        THandle key(const_cast<void*>(element));
        BinarySearch(key, size, 0, &position, 1, Count());
    }
    return InsertBytesBefore(position, element, false);
}

// ---- change notices ----

TListChangeInfo* TListChangeInfo::FirstChange(TListChangeInfo* info) {
    if (!info) return nullptr;
    while (info->older)
        info = info->older;
    return info;
}

void TListChangeInfo::Send(CObject* list) {
    // The record is sent on its own, so links left from a chain must not lead the receiver to
    // other records.
    older = newer = nullptr;
    if (!list || !list->HasObservers()) return;
    TMessage message(kMsgListChange, list);
    TValue parameter;
    SetListChangePointer(&parameter, this);
    message.AddElement(kElemListChange, &parameter, true);
    list->NotifyObservers(&message, false);
}

void CList::SendRecord(TListChangeInfo* info, bool copy, bool post) {
    TMessage message(kMsgListChange, this);
    TValue parameter;
    if (copy) {
        // The message owns a copy of the whole record (second value 0 where the kind has
        // none), so that a posted notice outlives this call.
        TListChangeInfo record = *info;
        record.older = record.newer = nullptr;
        SetListChangeCopy(&parameter, &record, static_cast<int32_t>(sizeof record));
    } else {
        // The message only points to the caller's record, which must stay alive until the notice
        // is delivered. Such a notice may therefore not be posted.
        SetListChangePointer(&parameter, info);
    }
    message.AddElement(kElemListChange, &parameter, true);
    NotifyObservers(&message, post);
}

void CList::FreeCollected(TListChangeInfo* newest, TListChangeInfo* keep) {
    while (newest && newest != keep) {
        TListChangeInfo* older = newest->older;
        Free(newest);
        newest = older;
    }
}

// Adds a change to the chain of a suspended list. Records are replayed by index, so a change that
// would make an earlier index wrong replaces the whole chain by one kListChangeAll record. Once
// that record stands, further changes are covered by it and add nothing.
TListChangeInfo* CList::Collect(int32_t kind, int32_t index, int32_t second) {
    if (lastChange && lastChange->kind == kListChangeAll) return lastChange;
    bool collapse = false;
    for (TListChangeInfo* r = lastChange; r && !collapse; r = r->older) {
        switch (kind) {
        case kListChangeInserted:
        case kListChangeDeleted:
            // An insertion or deletion shifts everything from index on. After a change noted at 5,
            // an insertion at 3 collapses the chain, while one at 6 leaves the 5 right and is
            // simply added.
            collapse = r->index >= index || (r->kind == kListChangeExchanged && r->second >= index);
            break;
        case kListChangeExchanged:
            // Exchanges can follow one another, as they are applied in order, but another kind of
            // record naming either position would now mean a different element.
            collapse = r->kind != kListChangeExchanged && (r->index == index || r->index == second);
            break;
        case kListChangeElement:
            // The same change of the same element is kept once; the caller gets the record that
            // already stands.
            if (r->kind == kListChangeElement && r->index == index && r->second == second) return r;
            break;
        default:
            break;
        }
    }
    if (collapse) {
        // This frees the chain, so it has to wait until the loop no longer holds a record of it.
        NotifyAllChanged();
        return lastChange;
    }
    auto* record = static_cast<TListChangeInfo*>(SiMalloc(sizeof(TListChangeInfo)));
    *record = TListChangeInfo{lastChange, nullptr, kind, index, second};
    if (lastChange) lastChange->newer = record;
    lastChange = record;
    return record;
}

void CList::Notify(int32_t kind, int32_t index, int32_t second) {
    if (!HasObservers()) return;
    if (suspension > 0) {
        Collect(kind, index, second);
        return;
    }
    TListChangeInfo info{nullptr, nullptr, kind, index, second};
    // Kinds not listed here are sent as a pointer to the local record, which is enough because
    // kListChangeAdded is the one kind posted below.
    const bool copy =
        kind == kListChangeAdded || kind == kListChangeFreed || kind == kListChangeElement;
    SendRecord(&info, copy, kind == kListChangeAdded);
}

void CList::NotifyAboutInsert(int32_t index) {
    Notify(kListChangeInserted, index, 0);
}
void CList::NotifyAboutDelete(int32_t index) {
    Notify(kListChangeDeleted, index, 0);
}
void CList::NotifyExchange(int32_t a, int32_t b) {
    Notify(kListChangeExchanged, a, b);
}
void CList::NotifyNewAt(int32_t index) {
    Notify(kListChangeAdded, index, 0);
}
void CList::NotifyFreeAt(int32_t index) {
    Notify(kListChangeFreed, index, 0);
}

// Returns the collected record while notifications are suspended, otherwise null. The record may
// be the kListChangeAll one, which carries no index, so look at its kind before using it. It
// belongs to the list and is freed with the chain.
TListChangeInfo* CList::NotifyChangeAt(int32_t index, uint32_t code) {
    if (!HasObservers()) return nullptr;
    if (suspension > 0) return Collect(kListChangeElement, index, static_cast<int32_t>(code));
    Notify(kListChangeElement, index, static_cast<int32_t>(code));
    return nullptr;
}

void CList::NotifyAllChanged() {
    if (!HasObservers()) return;
    if (suspension == 0) {
        TListChangeInfo info{nullptr, nullptr, kListChangeAll, 0, 0};
        SendRecord(&info, false, false);
        return;
    }
    if (lastChange && lastChange->kind == kListChangeAll) return;
    // The new record is allocated before the chain is freed, so an allocation that throws leaves
    // the collected changes whole.
    auto* record = static_cast<TListChangeInfo*>(SiMalloc(sizeof(TListChangeInfo)));
    *record = TListChangeInfo{nullptr, nullptr, kListChangeAll, 0, 0};
    FreeCollected(lastChange, nullptr);
    lastChange = record;
}

// Suspensions nest: each call needs its own ResumeNotifications, and the last of these sends.
void CList::SuspendNotifications() {
    ++suspension;
}

void CList::ResumeNotifications() {
    if (suspension == 0) return;
    if (--suspension > 0 || !lastChange) return;
    TListChangeInfo* newest = lastChange;
    // The chain is taken off the list before it is sent, so changes that observers make meanwhile
    // start a new one. Observers get the newest record and reach the others through older; all are
    // freed after the call, so they must not keep the pointer.
    lastChange = nullptr;
    try {
        if (HasObservers()) SendRecord(newest, false, false);
    } catch (...) {
        FreeCollected(newest, nullptr);
        throw;
    }
    FreeCollected(newest, nullptr);
}

// Frees the records newer than keep, which becomes the newest again. keep must be null or belong
// to this chain; otherwise the whole chain is freed and lastChange points outside it.
void CList::ClearNotifications(TListChangeInfo* keep) {
    FreeCollected(lastChange, keep);
    lastChange = keep;
    if (keep) keep->newer = nullptr;
}

// ---- filters ----

void CList::SetFilter(TListFilter function) {
    filter = function;
    // A function that is not registered still works as the filter, but its tag is 0 and so cannot
    // lead back to it.
    filterTag = LookupFilterTag(function);
}

void CList::SetFilter(uint32_t tag) {
    filter = LookupFilter(tag);
    filterTag = filter ? tag : 0;
    ClusterChanged();
}

TListFilter CList::LookupFilter(uint32_t tag) {
    if (tag == 0 || sFiltersList.IsAlone()) return nullptr;
    for (TDoubleLinked* n = sFiltersList.next; n != &sFiltersList; n = n->next) {
        auto* node = static_cast<TRegisterListFilter*>(n);
        if (node->tag == tag) return node->filter;
    }
    return nullptr;
}

uint32_t CList::LookupFilterTag(TListFilter function) {
    if (!function || sFiltersList.IsAlone()) return 0;
    for (TDoubleLinked* n = sFiltersList.next; n != &sFiltersList; n = n->next) {
        auto* node = static_cast<TRegisterListFilter*>(n);
        if (node->filter == function) return node->tag;
    }
    return 0;
}

void CList::LastFilterCall() {
    if (!filter) return;
    TListFilter f = filter;
    // The filter is cleared before the call, so that a filter that comes back into the list during
    // it is not called a second time.
    filter = nullptr;
    filterTag = 0;
    TListFilterData d;
    d.code = kFilterRemoved;
    d.list = this;
    f(&d);
}

bool CList::CompareFilter(TListCompareFilterData* d) {
    // The same handle, size and type on both sides need no filter: an element equals itself.
    if (d->first.handle && d->second.handle && *d->first.handle == *d->second.handle &&
        d->first.size == d->second.size && d->first.type == d->second.type) {
        d->result = kCompareEqual;
        return true;
    }
    if (!filter) return false;
    d->code = kFilterCompare;
    d->list = this;
    d->result = 0;
    // The filter gets the compare record under the general record's type and has to tell the two
    // apart by code.
    return filter(reinterpret_cast<TListFilterData*>(d));
}

// kStatusRefused means that nobody here answered, and GetProperty then asks CObject. The count is
// answered without a filter. A part with a bad index throws instead of being refused.
int32_t CList::GetPropertyWithFilter(uint32_t tag, TValue* out, const TValue* part) {
    if (!part) {
        if (tag == kPropListCount) {
            if (out) SetListValue(out, kTypeIndex, static_cast<uint32_t>(Count()));
            return 0;
        }
        if (!filter) return kStatusRefused;
        TListFilterData d;
        d.code = kFilterGetListProperty;
        d.list = this;
        d.value = out;
        d.tag = tag;
        return filter(&d) ? d.result : kStatusRefused;
    }
    if (!filter) return kStatusRefused;
    const int32_t index = PartCodeToIndex(part);
    if (index <= 0) return kStatusRefused;
    TListFilterData d;
    d.code = kFilterGetElementProperty;
    d.list = this;
    d.index = index;
    d.value = out;
    d.tag = tag;
    if (filter(&d)) return d.result;
    // A filter that declines the general question is asked once more, for a few tags, by a code of
    // their own. A fresh record is used, so nothing the first call left in d is passed on.
    int32_t shortCode = -1;
    if (tag == kPropElementToken)
        shortCode = kFilterElementToken;
    else if (tag == kPropElementData)
        shortCode = kFilterElementData;
    else if (tag == kPropElementValue || tag == kPropElementName)
        shortCode = kFilterElementValue;
    if (shortCode < 0) return kStatusRefused;
    TListFilterData s;
    s.code = shortCode;
    s.list = this;
    s.index = index;
    s.value = out;
    return filter(&s) ? 0 : kStatusRefused;
}

int32_t CList::SetPropertyWithFilter(uint32_t tag, const TValue* in, const TValue* part) {
    if (!filter) return kStatusRefused;
    TListFilterData d;
    d.list = this;
    d.value = const_cast<TValue*>(in);
    d.tag = tag;
    if (part) {
        d.index = PartCodeToIndex(part);
        if (d.index <= 0) return kStatusRefused;
        d.code = kFilterSetElementProperty;
    } else {
        d.code = kFilterSetListProperty;
    }
    return filter(&d) ? d.result : kStatusRefused;
}

int32_t CList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    const int32_t status = GetPropertyWithFilter(tag, out, parameter);
    if (status != kStatusRefused) return status;
    return CObject::GetProperty(tag, out, parameter, flag);
}

int32_t CList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t status = SetPropertyWithFilter(tag, value, parameter);
    if (status != kStatusRefused) return status;
    return CObject::SetProperty(tag, value, parameter);
}

// ---- free slots ----

void CList::MakeFreeSlots(int32_t bytes) {
    // The cleared bitmap declares every slot used. An existing bitmap would be lost here, so
    // freeSlots must be null on entry.
    freeSlots = static_cast<TListFreeSlots*>(SiClearAlloc(
        static_cast<uint32_t>(offsetof(TListFreeSlots, bits) + static_cast<size_t>(bytes))));
    freeSlots->byteCount = bytes;
    freeSlots->freeCount = 0;
}

void CList::DropFreeSlots() {
    Free(freeSlots);
    // A null bitmap means that no slot is free; the tests for freeSlots rely on it.
    freeSlots = nullptr;
}

void CList::MarkElementFree(int32_t a) {
    if (a < 1 || a > Count()) return;
    // With no bitmap, freeing the last element just shortens the list. The notice then names an
    // index that no longer exists.
    if (a == Count() && !freeSlots) {
        SetArrayCount(a - 1, 0);
        ClusterChanged();
        NotifyFreeAt(a);
        return;
    }
    if (!freeSlots) {
        MakeFreeSlots(Count() / 8 + 1);
        listFlags |= kListOrderSettled;
    }
    // Freeing a slot twice must not count it twice.
    if (!SlotFree(a)) {
        freeSlots->bits[a / 8] |= static_cast<uint8_t>(1u << (a & 7));
        ++freeSlots->freeCount;
    }
    if (a == Count()) {
        // Cut the free slots at the end off.
        int32_t b = a;
        // With a count of 10 and slots 8 and 9 already free, freeing 10 brings b down to 7; all
        // three free slots go, and with them the bitmap. A byte that is wholly free is passed in
        // one step.
        while (b > 0) {
            if ((b & 7) == 7 && freeSlots->bits[b / 8] == 0xFF) {
                b -= 8;
                continue;
            }
            if (!SlotFree(b)) break;
            --b;
        }
        // This must come before SetArrayCount, while Count() still gives the old end.
        freeSlots->freeCount -= Count() - b;
        if (freeSlots->freeCount < 1) DropFreeSlots();
        SetArrayCount(b, 0);
    }
    ClusterChanged();
    NotifyFreeAt(a);
}

void CList::MarkElementUse(int32_t a) {
    if (a > Count()) {
        SetArrayCount(a, 0);
        return;
    }
    if (freeSlots && SlotFree(a)) {
        freeSlots->bits[a / 8] &= static_cast<uint8_t>(~(1u << (a & 7)));
        if (--freeSlots->freeCount < 1) DropFreeSlots();
        ClusterChanged();
    }
}

// Takes the lowest free slot out of the bitmap and returns it, or 0 when there is none. If byte 1
// holds 0x04, that is slot 1 * 8 + 2 = 10. The slot counts as used from here on, so the caller has
// to fill it.
int32_t CList::ReUseElement() {
    if (!freeSlots) return 0;
    for (int32_t byte = 0; byte < freeSlots->byteCount && byte * 8 <= Count(); ++byte) {
        const uint8_t bits = freeSlots->bits[byte];
        if (!bits) continue;
        int32_t bit = 0;
        while (!(bits & (1u << bit)))
            ++bit;
        const int32_t slot = byte * 8 + bit;
        if (slot > Count()) break;
        freeSlots->bits[byte] &= static_cast<uint8_t>(~(1u << bit));
        if (--freeSlots->freeCount <= 0) DropFreeSlots();
        ClusterChanged();
        return slot;
    }
    return 0;
}

// ---- iterators ----

void CList::AttachIterator(TListIterator* iterator) {
    appendsInPlace = 0; // an iterator is told of every append
    iterators = static_cast<TListIterator*>(iterator->AppendToList(iterators));
}

void CList::DetachIterator(TListIterator* iterator) {
    iterators = static_cast<TListIterator*>(iterator->RemoveFromList(iterators));
}

void CList::CloseIteratorAccess() {
    if (iterators) iterators->CloseAccess();
}

void CList::TellIteratorsInsert(int32_t index) {
    if (iterators) iterators->InsertBefore(index);
}

void CList::TellIteratorsDelete(int32_t index) {
    if (iterators) iterators->DeleteAt(index);
}

// ---- cloning ----

CObject* CList::Clone(TClonePB* pb) {
    // The copy is made here only if none exists yet; a result already in pb is filled instead.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CList(pb->destination, listFlags, dataType);
    }
    CObject::Clone(pb);
    // The list's own fields are copied in phase 0 alone. The chain link, the iterators and the
    // collected changes are not copied here.
    if (pb->phase != 0 || !pb->result) return pb->result;
    auto* copy = static_cast<CList*>(pb->result);
    copy->count = count;
    copy->listKey = listKey;
    copy->filter = filter;
    copy->filterTag = filterTag;
    copy->listFlags = listFlags;
    copy->appendsInPlace = 0; // the copy's flags and storage are new to it
    copy->dataType = dataType;
    // MakeFreeSlots overwrites the pointer, so a bitmap the copy may already have is freed first.
    copy->DropFreeSlots();
    if (freeSlots) {
        copy->MakeFreeSlots(freeSlots->byteCount);
        std::memcpy(copy->freeSlots->bits, freeSlots->bits,
                    static_cast<size_t>(freeSlots->byteCount));
        copy->freeSlots->freeCount = freeSlots->freeCount;
    }
    return pb->result;
}

// ---- chains of keyed lists ----

namespace PropertyChain {

// Takes over the caller's reference to list. Unless asHead is set, the list goes second, not last:
// putting C into A, B gives A, C, B. Its former link is replaced, so it should not be part of
// another chain.
void Insert(CList*& head, CList* list, bool asHead) {
    if (!list) return;
    if (!head || asHead) {
        list->SetNextList(head);
        if (head) head->Release(); // the new head's link holds it now
        head = list;
    } else {
        list->SetNextList(head->NextList());
        head->SetNextList(list);
        list->Release(); // the head's link holds it
    }
}

// Gives up the chain's reference, so the list is destroyed unless someone else holds one. False
// means that it was not in the chain.
bool Remove(CList*& head, CList* list) {
    if (!list || !head) return false;
    if (list == head) {
        head = list->NextList();
        // The new head needs a reference of its own before the link that held it is cut.
        if (head) head->AddRef();
        list->SetNextList(nullptr);
        list->Release();
        return true;
    }
    CList* before = head;
    while (before && before->NextList() != list)
        before = before->NextList();
    if (!before) return false;
    // Relinking the list before drops the reference that kept this one alive, so it is held until
    // its own link has been cut.
    list->AddRef();
    before->SetNextList(list->NextList());
    list->SetNextList(nullptr);
    list->Release();
    return true;
}

CList* Find(CList* head, uint32_t key) {
    for (CList* l = head; l; l = l->NextList())
        if (l->ListKey() == key) return l;
    return nullptr;
}

// Takes the chain apart from the front, one list at a time, so the destructors do not nest as deep
// as the chain is long. A list that is held elsewhere survives, but without its link.
void Release(CList*& head) {
    while (CList* first = head) {
        CList* next = first->NextList();
        if (next) next->AddRef();
        first->SetNextList(nullptr);
        head = next;
        first->Release();
    }
}

std::vector<const CList*> CheckedStored(const void* head) {
    // A stored link is looked at as an object only until its class has been checked: a ring
    // would never end, and an object of another class would be read as a list.
    std::vector<const CList*> lists;
    std::unordered_set<const void*> seen;
    for (const void* link = head; link;) {
        const auto* object = static_cast<const CObject*>(link);
        // The class is tested first, since NextList may be read only from a real list. A link met
        // before means a ring and is refused in the same way. A null head gives an empty result,
        // and no references are taken.
        if (!object->IsA(kCListClassTag) || !seen.insert(link).second)
            ThrowError(kStatusBadCluster);
        const auto* list = static_cast<const CList*>(object);
        lists.push_back(list);
        link = list->NextList();
    }
    return lists;
}

} // namespace PropertyChain
