#include "core/lists/list32.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_iterator.h"
#include "core/lists/list_value.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/lists/item_bytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

TClass CList32::sClass(kCList32ClassTag, kCListClassTag, 0, &CList32::RegisterClass);

namespace {

constexpr uint32_t kFieldList32Item = 0xCE815;
constexpr uint32_t kList32TypeItemRef = 0x1F4000;

// Announces a write to an item through a lock taken for it.
void AnnounceItemChange(const RItem& item) {
    THandle h;
    item.Lock(&h, true);
    item.Unlock(&h, true);
}

// The slots a storage item grows to when `count` elements become `n`: an eighth more (at
// least six), but no more than the growth cap beyond what is needed. Inline (not MinMax's
// call): StepsUpTo takes it once a step, each step waiting on the one before.
constexpr int32_t GrownSlots(int32_t count, int32_t n) {
    return std::min(std::max(n, count + std::max(count / 8, 6)), n + kList32GrowthCap);
}

constexpr int64_t kLargestSlots = INT32_MAX / 4;
// From this many slots on an eighth is more than the cap allows, so every step adds the cap
// and the one element.
constexpr int64_t kCappedStep = int64_t{kList32GrowthCap} + 1;
constexpr int64_t kCappedFrom = 8 * kCappedStep;

// The rule's steps from the storage item that a full memory block moves into up to the first
// past kCappedFrom: the way every list appended one at a time grows, worked out once.
constexpr int32_t kFirstItemSlots = GrownSlots(kList32MemoryLimit, kList32MemoryLimit + 1);
constexpr size_t CountFirstSteps() {
    size_t n = 1;
    for (int32_t s = kFirstItemSlots; s < kCappedFrom; s = GrownSlots(s, s + 1))
        ++n;
    return n;
}
constexpr auto kFirstSteps = [] {
    std::array<int32_t, CountFirstSteps()> steps{};
    int32_t s = kFirstItemSlots;
    for (int32_t& step : steps) {
        step = s;
        s = GrownSlots(s, s + 1);
    }
    return steps;
}();

// The slots an item of `slots` reaches when elements are appended one at a time until it holds
// `target`: the rule's steps from there on. Past the largest item size of 4-byte elements it
// answers a count above INT32_MAX / 4, where the steps stop.
int64_t StepsUpTo(int64_t slots, int64_t target) {
    if (slots >= target) return slots;
    // An item on the way of kFirstSteps reads its steps there, without taking them.
    const auto* first = std::lower_bound(kFirstSteps.begin(), kFirstSteps.end(), slots);
    if (first != kFirstSteps.end() && *first == slots) {
        const auto* reached = std::find_if(first + 1, kFirstSteps.end(),
                                           [target](int32_t step) { return step >= target; });
        if (reached != kFirstSteps.end()) return *reached;
        slots = kFirstSteps.back();
    }
    while (slots < target && slots <= kLargestSlots && slots < kCappedFrom)
        slots = GrownSlots(static_cast<int32_t>(slots), static_cast<int32_t>(slots) + 1);
    // From kCappedFrom on the steps left are counted at once instead of taken.
    if (slots < target && slots <= kLargestSlots) {
        const int64_t toTarget = (target - slots + kCappedStep - 1) / kCappedStep;
        const int64_t pastLargest = (kLargestSlots - slots) / kCappedStep + 1;
        slots += kCappedStep * std::min(toTarget, pastLargest);
    }
    return slots;
}

// The bytes of the heap's smallest block (a 64-bit glibc's least chunk holds 24): a memory
// block of fewer bytes takes as much of the heap.
constexpr int32_t kSmallestHeapBlock = 24;

// The slots a memory block too small for `n` elements of `width` bytes grows to: the next
// power of two, at least what the heap's smallest block holds (so that a small list's first
// appends do not move it at no saving), but no more than a memory list may hold.
int32_t MemoryBlockSlots(int32_t n, int32_t width) {
    const auto slots = std::max(std::bit_ceil(static_cast<uint32_t>(n)),
                                static_cast<uint32_t>(kSmallestHeapBlock / width));
    return std::min(kList32MemoryLimit, static_cast<int32_t>(slots));
}

// Stores an element's value at `at` in its width: 32 bits, or pointer-wide.
void StoreElement(uint8_t* at, uintptr_t value, int32_t width) {
    if (width == 4) {
        const int32_t small = static_cast<int32_t>(value);
        std::memcpy(at, &small, 4);
    } else {
        std::memcpy(at, &value, sizeof value);
    }
}

CObject* MakeList32(const RItem& item, TClassInstanceSize size) {
    return new CList32(item, size);
}

} // namespace

void CList32::RegisterClass() {
    const int32_t index = gClassList->RegisterClass(&sClass, 0, sizeof(CList32), &MakeList32);
    gClassList->AddField(index, kFieldList32Item, kList32TypeItemRef, 0,
                         VL_FIELD_OFFSET(CList32, dataItem));
}

// ---- construction ----

CList32::CList32(const CObject* owner, int32_t capacity_, int sizeHint, uint16_t flags_,
                 uint32_t dataType_)
    : CList(owner, flags_, dataType_) {
    SetUp(capacity_, sizeHint);
}

CList32::CList32(const CObject* owner, int32_t capacity_, int sizeHint, uint16_t flags_,
                 uint32_t dataType_, int32_t elementWidth)
    : CList(owner, flags_, dataType_), width(elementWidth) {
    SetUp(capacity_, sizeHint);
}

CList32::CList32() = default;

CList32::CList32(const RItem& item, TClassInstanceSize size) : CList(item, size) {}

void CList32::SetUp(int32_t capacity_, int sizeHint) {
    if (capacity_ < 0) capacity_ = 0;
    if (sizeHint > kSizeHintNoStorage) {
        if (sizeHint <= 8 && capacity_ <= kList32MemoryLimit) {
            SetListFlags(kList32InMemory);
            if (capacity_ > 0)
                memoryData =
                    static_cast<uint8_t*>(SiClearAlloc(static_cast<uint32_t>(capacity_ * width)));
        } else if (capacity_ > 0) {
            dataItem.New(StorageContainer(), capacity_ * width, kItemZeroFill);
        }
    }
    capacity = capacity_;
}

CList32::~CList32() {
    CloseIteratorAccess();
    if (Filter()) LastFilterCall();
    dataItem = RItem();
    Free(memoryData);
    memoryData = nullptr;
}

// ---- storage ----

int32_t CList32::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    const ptrdiff_t offset = static_cast<ptrdiff_t>(width) * (index - 1);
    if (memoryData) {
        h->SetPointer(memoryData + offset);
        if (forChange) ClusterChanged();
    } else if (!dataItem.IsEmpty()) {
        dataItem.Lock(h, forChange);
        h->offset += static_cast<int32_t>(offset);
    } else {
        Sorvex::IHThrowNIL();
    }
    return width;
}

void CList32::ReleaseAddress(int32_t, THandle* h, bool forChange) {
    if (InMemory()) {
        // Only a change marks the cluster: a find or a walk reads the elements through here.
        if (forChange) ClusterChanged();
        h->SetPointer(nullptr);
    } else if (!dataItem.IsEmpty()) {
        dataItem.Unlock(h, forChange);
    }
}

void CList32::SetToChange(int32_t, THandle*) {
    if (InMemory())
        ClusterChanged();
    else if (!dataItem.IsEmpty())
        AnnounceItemChange(dataItem);
}

CItemContainer* CList32::StorageContainer() const {
    return (ListFlags() & kList32NoContainer) ? nullptr : ItemContainer();
}

int32_t CList32::EstablishCapacity() {
    if (capacity <= 0) {
        if (InMemory())
            capacity = count;
        else
            capacity = dataItem.IsEmpty() ? 0 : dataItem.Size() / width;
    }
    return capacity;
}

void CList32::ResizeItem(int32_t slots) {
    CloseIteratorAccess();
    dataItem.SetSize(slots * width, kAllocThrow);
}

void CList32::TakeItem(const RItem& made) {
    dataItem = made;
    Free(memoryData);
    memoryData = nullptr;
    ClearListFlags(kList32InMemory);
    ClusterChanged();
}

void CList32::Allocate(int32_t extra) {
    // A count from a damaged list must not overflow the 32-bit byte size of the data.
    if (int64_t{count} + extra > INT32_MAX / std::max<int64_t>(width, 1)) ThrowMemoryException();
    const int32_t needed = count + extra;
    if (InMemory() && needed <= kList32MemoryLimit) return;
    EstablishCapacity();
    if (needed > capacity) {
        CloseIteratorAccess();
        if (!dataItem.IsEmpty()) {
            dataItem.SetSize(needed * width, kAllocThrow);
        } else {
            RItem made;
            made.New(StorageContainer(), needed * width, kItemZeroFill);
            if (memoryData && count > 0) {
                THandle h;
                made.Lock(&h, true);
                std::memcpy(h.Lock(), memoryData, static_cast<size_t>(count * width));
                made.Unlock(&h, true);
            }
            TakeItem(made);
        }
        capacity = needed;
    } else if (extra == 0 && !InMemory()) {
        CloseIteratorAccess();
        capacity = count;
        if (!dataItem.IsEmpty()) dataItem.SetSize(count * width, kAllocThrow);
    }
}

void CList32::SetArrayCount(int32_t n, uint16_t how) {
    if (n < 0) n = 0;
    if (n > INT32_MAX / std::max<int32_t>(width, 1)) ThrowMemoryException();
    if (InMemory() && n <= kList32MemoryLimit) {
        // A block too small grows to the next power of two (as appending in place grows it),
        // so that appending one at a time moves it a few times, not once per element; fewer
        // elements fit it exactly.
        const bool grows = n > capacity || (n > 0 && !memoryData);
        if (n == 0 ? capacity != 0 || memoryData != nullptr : grows || n < count) {
            CloseIteratorAccess();
            int32_t slots = 0;
            if (n == 0) {
                Free(memoryData);
                memoryData = nullptr;
            } else {
                slots = grows ? MemoryBlockSlots(n, width) : n;
                memoryData = static_cast<uint8_t*>(
                    SiReAlloc(memoryData, static_cast<uint32_t>(slots * width)));
            }
            capacity = slots;
        }
    } else {
        EstablishCapacity();
        if (n > capacity) {
            // A memory item made here, for a list outside any document, comes cleared beyond
            // the elements copied into it: its new elements need no clearing again.
            const bool makesItem = dataItem.IsEmpty() && !StorageContainer();
            Allocate(GrownSlots(count, n) - count);
            if (makesItem && !dataItem.IsEmpty()) {
                CList::SetArrayCount(n, how);
                return;
            }
        } else if (n < count && n <= (capacity / 4) * 3) {
            capacity = n;
            if (!dataItem.IsEmpty()) ResizeItem(n);
        }
    }
    if (n > count) {
        // The new elements are zero.
        THandle h;
        const int32_t old = count;
        count = old + 1;
        ComputeAddress(old + 1, &h, true);
        std::memset(h.Lock(), 0, static_cast<size_t>((n - old) * width));
        ReleaseAddress(old + 1, &h, true);
        count = old;
    }
    CList::SetArrayCount(n, how);
}

uintptr_t CList32::ReadSlot(int32_t index) {
    // Reading changes nothing: the memory block is read in place, the item under its lock.
    // Kinds built on this one other than the object lists may address their elements
    // otherwise.
    THandle h;
    if (!LaidOutAsPlain()) {
        ComputeAddress(index, &h, false);
        const uintptr_t v = FromBytes(h.Lock());
        ReleaseAddress(index, &h, false);
        return v;
    }
    const ptrdiff_t offset = static_cast<ptrdiff_t>(width) * (index - 1);
    if (memoryData) return FromBytes(memoryData + offset);
    if (dataItem.IsEmpty()) Sorvex::IHThrowNIL();
    dataItem.Lock(&h, false);
    const uintptr_t v = FromBytes(h.Lock() + offset);
    dataItem.Unlock(&h, false);
    return v;
}

void CList32::WriteSlot(int32_t index, uintptr_t value) {
    THandle h;
    ComputeAddress(index, &h, true);
    StoreElement(h.Lock(), value, width);
    ReleaseAddress(index, &h, true);
}

// ---- elements ----

uintptr_t CList32::RawAt(int32_t index) {
    SortIfNeeded();
    return ReadSlot(index);
}

int32_t CList32::SlowAt(int32_t index) {
    return static_cast<int32_t>(RawAt(index));
}

int32_t CList32::RawInsertBefore(int32_t index, uintptr_t value, bool unsorted) {
    // An index past the end appends; AppendInPlace takes only the kinds whose elements lie as
    // the plain list's (the plain list and the object lists), whose count is their own field.
    if (index > count && AppendInPlace(value, unsorted)) {
        if (HasObservers()) NotifyAboutInsert(count);
        return count;
    }
    const int32_t n = Count();
    if (index > n + 1) index = n + 1;
    if (index < 1) index = 1; // an index before the first element would write before the storage
    CList32::SetArrayCount(n + 1, kCountIteratorsTold);
    THandle h;
    ComputeAddress(index, &h, true);
    uint8_t* p = h.Lock();
    if (index <= n) std::memmove(p + width, p, static_cast<size_t>((n - index + 1) * width));
    StoreElement(p, value, width);
    ReleaseAddress(index, &h, true);
    ElementInserted(index, unsorted);
    return index;
}

bool CList32::AppendInPlace(uintptr_t value, bool unsorted) {
    // Appending to a plain list or an object list with no iterator walking it and no slots
    // reused (the general way writes the elements of both alike, through this class's own
    // SetArrayCount and addressing): writes the one element and counts it without the general way's
    // calls (the caller does the rest of inserting). The storage grows as SetArrayCount grows it
    // for one more element: the memory block to the next power of two, the storage item by its rule
    // (made when the memory block is outgrown). Everything else goes the general way (free slots,
    // iterators, other kinds).
    if (Iterators() || (ListFlags() & kListReuseSlots) || !LaidOutAsPlain()) return false;
    const int32_t n = count + 1;
    if (InMemory() && n <= kList32MemoryLimit) {
        if (n > capacity || !memoryData) {
            const int32_t slots = MemoryBlockSlots(n, width);
            memoryData =
                static_cast<uint8_t*>(SiReAlloc(memoryData, static_cast<uint32_t>(slots * width)));
            capacity = slots;
        }
        uint8_t* at = memoryData + static_cast<ptrdiff_t>(width) * count;
        StoreElement(at, value, width);
        CountAppended(count, unsorted);
        if (Flags() & kObjInCluster) ClusterChanged();
        return true;
    }
    if (EstablishCapacity() < n) GrowForAppend(n);
    if (memoryData || dataItem.IsEmpty() || capacity < n) return false;
    uint8_t element[sizeof value];
    StoreElement(element, value, width);
    // Each width a copy of its own size, which needs no call.
    Sorvex::IItemRecord* record = dataItem.Record();
    const ptrdiff_t at = static_cast<ptrdiff_t>(width) * count;
    if (!(width == 4 ? WriteItemBytes(record, at, element, 4)
                     : WriteItemBytes(record, at, element, sizeof value)))
        return false;
    CountAppended(count, unsorted);
    // Only an object in a cluster has a cluster head to mark.
    if (Flags() & kObjInCluster) ClusterChanged();
    return true;
}

void CList32::AppendValues(const int32_t* values, int32_t n, bool unsorted) {
    // Runs that fit the storage item's spare room are written under one lock; the element that
    // meets a full item (and every element of a list that does not qualify) goes the way of
    // InsertBefore, which grows the item by its rule. So the storage ends as appending the
    // values one at a time leaves it, capacity included.
    int32_t done = 0;
    const bool plain = width == 4 && !Iterators() && !HasObservers() &&
                       !(ListFlags() & kListReuseSlots) && IsPlainKind();
    if (n > 0 && plain && InMemory() && int64_t{count} + n > kList32MemoryLimit) {
        if (!StorageContainer()) {
            // Outside any document: the list moves into a memory item made at once at the
            // capacity that the item of the element after a full block, grown by the rule one
            // append at a time, would reach, instead of being made small and grown again; the
            // elements are copied in and only the spare slots cleared.
            const int64_t target = int64_t{count} + n;
            const int64_t slots =
                StepsUpTo(GrownSlots(kList32MemoryLimit, kList32MemoryLimit + 1), target);
            if (slots <= INT32_MAX / 4) {
                CloseIteratorAccess();
                RItem made;
                made.New(nullptr, static_cast<int32_t>(slots) * 4, 0);
                THandle h;
                made.Lock(&h, true);
                uint8_t* p = h.Lock();
                if (count > 0) std::memcpy(p, memoryData, 4 * static_cast<size_t>(count));
                std::memcpy(p + 4 * static_cast<ptrdiff_t>(count), values,
                            4 * static_cast<size_t>(n));
                std::memset(p + 4 * target, 0, 4 * static_cast<size_t>(slots - target));
                made.Unlock(&h, true);
                TakeItem(made);
                capacity = static_cast<int32_t>(slots);
                count = static_cast<int32_t>(target);
                AppendedOutOfOrder(unsorted);
                return;
            }
        }
        // Values that outgrow the memory block: the list moves into the storage item that the
        // element after a full block makes (its slots zeroed), without filling the block
        // first; the loop below fills the item and grows it by its rule.
        Allocate(GrownSlots(kList32MemoryLimit, kList32MemoryLimit + 1) - count);
    }
    if (n > 0 && InMemory() && plain) {
        // The values that still fit the memory block: it takes their count at once, as it
        // would one by one (the block grows to the power of two above the last count).
        const int32_t k = std::min(n, kList32MemoryLimit - count);
        if (k > 0) {
            const int32_t at = count;
            SetArrayCount(count + k, kCountIteratorsTold);
            std::memcpy(memoryData + 4 * static_cast<ptrdiff_t>(at), values,
                        4 * static_cast<size_t>(k));
            AppendedOutOfOrder(unsorted);
            done = k;
        }
    }
    // Once the steps would outgrow the largest size, they are not worked out again at each
    // full item.
    bool beyondLargest = false;
    while (done < n) {
        const bool inPlace = !memoryData && !dataItem.IsEmpty() && width == 4 && !Iterators() &&
                             !HasObservers() && !(ListFlags() & kListReuseSlots) && IsPlainKind();
        if (!beyondLargest && inPlace && EstablishCapacity() == count && n - done > 1) {
            // The item is full: it takes at once the capacity that appending the rest one at
            // a time would leave (the rule's steps from this capacity on), instead of growing
            // step by step. A list that would outgrow the largest size takes the steps, and
            // fails where they fail.
            const int64_t target = int64_t{count} + (n - done);
            const int64_t slots = StepsUpTo(capacity, target);
            if (slots <= INT32_MAX / 4)
                Allocate(static_cast<int32_t>(slots) - count);
            else
                beyondLargest = true;
        }
        const int32_t room = capacity - count;
        if (room > 0 && inPlace) {
            const int32_t k = std::min(room, n - done);
            if (WriteItemBytes(dataItem.Record(), 4 * static_cast<ptrdiff_t>(count), values + done,
                               4 * static_cast<size_t>(k))) {
                count += k;
                done += k;
                AppendedOutOfOrder(unsorted);
                if (Flags() & kObjInCluster) ClusterChanged();
                continue;
            }
        }
        InsertBefore(Count() + 1, values[done], unsorted);
        ++done;
    }
}

void CList32::GrowForAppend(int32_t n) {
    // A memory item (its bytes in place) grows with its own one call: it keeps room beyond its
    // size, so most growths move nothing, and Allocate's steps have nothing to do for it (no
    // iterator walks a list that appends in place, and the item is there already). Every
    // other storage grows through Allocate. Both take the rule's slots.
    const int32_t slots = GrownSlots(count, n);
    Sorvex::IItemRecord* record = memoryData ? nullptr : dataItem.Record();
    if (record && record->DataInPlace() && slots <= INT32_MAX / width && !Iterators()) {
        record->SetSize(slots * width, kAllocThrow);
        capacity = slots;
        return;
    }
    Allocate(slots - count);
}

bool CList32::GrowAndAppend(int32_t value, bool unsorted) {
    // Only what the inline append would take but for its room: a list whose mark allows it
    // (plain, 32-bit, no iterator, no slot reuse, in no cluster), unwatched, whose elements
    // fill the memory item it has.
    if (!AppendsInPlaceOf(sizeof value) || HasObservers() || memoryData || count != capacity ||
        dataItem.IsEmpty())
        return false;
    if (dataItem.Record()->DataInPlace()) {
        // A full memory item: grown by the rule, the value written behind the last element by
        // the inline append's own write (without AppendInPlace's checks, which the mark has
        // passed).
        const int32_t n = count;
        GrowForAppend(n + 1);
        if (AppendInRoom(n, &value, sizeof value, unsorted)) return true;
    }
    return AppendInPlace(static_cast<uintptr_t>(static_cast<intptr_t>(value)), unsorted);
}

int32_t CList32::InsertBeforeGeneral(int32_t index, int32_t value, bool unsorted) {
    if (index > count && GrowAndAppend(value, unsorted)) return count;
    const int32_t at =
        RawInsertBefore(index, static_cast<uintptr_t>(static_cast<intptr_t>(value)), unsorted);
    const bool can = width == 4 && IsPlainKind() && AppendsMayGoInPlace();
    SetAppendsInPlace(can ? 4 : 0);
    return at;
}

uintptr_t CList32::FromBytes(const void* element) const {
    if (!element) return 0;
    if (width == 4) {
        int32_t small;
        std::memcpy(&small, element, 4);
        return static_cast<uintptr_t>(static_cast<intptr_t>(small));
    }
    uintptr_t v;
    std::memcpy(&v, element, sizeof v);
    return v;
}

int32_t CList32::InsertBytesBefore(int32_t index, const void* element, bool unsorted) {
    return RawInsertBefore(index, FromBytes(element), unsorted);
}

void CList32::WriteElementBytes(int32_t index, const void* element, int32_t) {
    WriteSlot(index, FromBytes(element));
}

int32_t CList32::RawInsertInOrder(uintptr_t value) {
    if (width == 4) {
        const int32_t small = static_cast<int32_t>(value);
        return InsertInOrderBytes(&small, 4);
    }
    return InsertInOrderBytes(&value, width);
}

int32_t CList32::InsertInOrder(int32_t value) {
    return RawInsertInOrder(static_cast<uintptr_t>(static_cast<intptr_t>(value)));
}

bool CList32::RawReplaceAt(int32_t index, uintptr_t value) {
    if (ReadSlot(index) == value) return false;
    WriteSlot(index, value);
    if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
    return true;
}

bool CList32::ReplaceAt(int32_t index, int32_t value) {
    return RawReplaceAt(index, static_cast<uintptr_t>(static_cast<intptr_t>(value)));
}

int32_t CList32::RawFind(uintptr_t value, int32_t after) {
    if (FindsByBisecting()) {
        SortIfNeeded();
        if (count >= kBinarySearchThreshold) return BisectSmall(static_cast<int32_t>(value), after);
    }
    if (ListFlags() & kListFindByCompare) {
        if (width == 4) {
            const int32_t small = static_cast<int32_t>(value);
            return FindByCompare(&small, 4, after);
        }
        return FindByCompare(&value, width, after);
    }
    SortIfNeeded();
    const int32_t n = Count();
    if (after < 0) after = 0;
    if (after >= n) return 0;
    THandle h;
    ComputeAddress(1, &h, false);
    const uint8_t* p = h.Lock();
    int32_t found = 0;
    for (int32_t i = after + 1; i <= n && !found; ++i) {
        if ((ListFlags() & kListReuseSlots) && SlotFree(i)) continue;
        const uint8_t* e = p + static_cast<ptrdiff_t>(width) * (i - 1);
        if (width == 4) {
            int32_t small;
            std::memcpy(&small, e, 4);
            if (small == static_cast<int32_t>(value)) found = i;
        } else {
            uintptr_t v;
            std::memcpy(&v, e, sizeof v);
            if (v == value) found = i;
        }
    }
    ReleaseAddress(1, &h, false);
    return found;
}

namespace {

// Up to this many elements, a sorted find works without a branch on the elements; above, the
// branch's speculative loads run ahead of the cache misses.
constexpr int32_t kBranchFreeBisectLimit = 1 << 17;

// The first element equal to the key among the n in place at p behind `after` (below n), or 0.
int32_t BisectIn(const uint8_t* p, int32_t n, int32_t key, int32_t after) {
    auto at = [](const uint8_t* e) {
        int32_t v;
        std::memcpy(&v, e, 4);
        return v;
    };
    auto element = [p, at](int32_t i) { return at(p + 4 * static_cast<ptrdiff_t>(i)); };
    int32_t lo = after;
    if (n - after <= kBranchFreeBisectLimit) {
        // Ranges in the nearer caches: a select in place of the branch, which scattered keys
        // mispredict half the time. The first element not below the key is one of the len + 1
        // places from `from` on; the select moves a pointer, so that each step waits on one
        // load and one compare only.
        const uint8_t* from = p + 4 * static_cast<ptrdiff_t>(after);
        ptrdiff_t len = n - after;
        while (len > 1) {
            const ptrdiff_t half = len / 2;
            from = at(from + 4 * half) < key ? from + 4 * half : from;
            len -= half;
        }
        lo = static_cast<int32_t>((from - p) / 4) + (at(from) < key ? 1 : 0);
    } else {
        // Large ones: the branch lets the processor fetch ahead down the likelier half, which
        // a select, waiting on each load, cannot.
        int32_t hi = n;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (element(mid) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    return lo < n && element(lo) == key ? lo + 1 : 0;
}

} // namespace

int32_t CList32::BisectSmall(int32_t key, int32_t after) {
    // The first element equal to the key behind `after`, bisecting the elements in place: the
    // order is that of Compare, and no filter takes part.
    const int32_t n = Count();
    if (after < 0) after = 0;
    if (after >= n) return 0;
    if (memoryData) return BisectIn(memoryData, n, key, after);
    if (dataItem.IsEmpty()) Sorvex::IHThrowNIL();
    // A memory item's bytes are read in place, without the lock's calls (as At reads them).
    if (Sorvex::IItemRecord* record = dataItem.Record())
        if (const auto* in = static_cast<const uint8_t*>(record->DataInPlace()))
            return BisectIn(in, n, key, after);
    return BisectLocked(key, after);
}

int32_t CList32::BisectLocked(int32_t key, int32_t after) {
    // The storage item's pointer lock when the record has one, else the handle lock.
    const int32_t n = Count();
    THandle h;
    Sorvex::IItemRecord* record = dataItem.Record();
    const uint8_t* p = record ? static_cast<const uint8_t*>(record->LockPtr(false)) : nullptr;
    bool handleLocked = false;
    if (!p) {
        if (record) record->UnlockPtr(false);
        record = nullptr;
        dataItem.Lock(&h, false);
        handleLocked = true;
        p = h.Lock();
    }
    const int32_t found = BisectIn(p, n, key, after);
    if (record) record->UnlockPtr(false);
    if (handleLocked) dataItem.Unlock(&h, false);
    return found;
}

int32_t CList32::Find(int32_t value, int32_t after) {
    // A sorted plain list bisects without RawFind's other ways (RawFind sorts one that waits).
    if (FindsByBisecting() && !NeedsSorting() && count >= kBinarySearchThreshold)
        return BisectSmall(value, after);
    return RawFind(static_cast<uintptr_t>(static_cast<intptr_t>(value)), after);
}

void CList32::DeleteAt(int32_t index) {
    if (index <= 0 || !ElementValid(index)) return;
    if (ListFlags() & kListReuseSlots) {
        WriteSlot(index, 0);
        MarkElementFree(index);
        return;
    }
    const int32_t n = Count();
    if (index < n) {
        THandle h;
        ComputeAddress(index, &h, true);
        uint8_t* p = h.Lock();
        std::memmove(p, p + width, static_cast<size_t>((n - index) * width));
        ReleaseAddress(index, &h, true);
    }
    CList32::SetArrayCount(n - 1, kCountIteratorsTold);
    TellIteratorsDelete(index);
    NotifyAboutDelete(index);
}

void CList32::SwapElements(int32_t a, int32_t b) {
    const uintptr_t va = ReadSlot(a);
    const uintptr_t vb = ReadSlot(b);
    WriteSlot(a, vb);
    WriteSlot(b, va);
    NotifyExchange(a, b);
}

void CList32::Compare(TListCompareFilterData* d) {
    if (CompareFilter(d)) return;
    auto read = [](const TListOperand& o) -> intptr_t {
        if (o.size == 4) {
            int32_t small;
            std::memcpy(&small, o.handle->Lock(), 4);
            return small;
        }
        intptr_t v;
        std::memcpy(&v, o.handle->Lock(), sizeof v);
        return v;
    };
    const intptr_t a = read(d->first), b = read(d->second);
    d->result = a < b ? kCompareLess : (a > b ? kCompareGreater : kCompareEqual);
}

void CList32::Sort() {
    // Equal numbers cannot be told apart, so sorting the numbers themselves gives the order
    // the general sort gives; only its exchange notices and the moves of free slots differ,
    // hence observers, iterators, filters and free slots take the general way.
    if (!NeedsSorting() || Class() != &sClass || width != 4 || Filter() || HasObservers() ||
        Iterators() || (ListFlags() & kListReuseSlots) || Count() < 2) {
        CList::Sort();
        return;
    }
    THandle h;
    ComputeAddress(1, &h, true);
    auto* first = reinterpret_cast<int32_t*>(h.Lock());
    std::sort(first, first + Count());
    ReleaseAddress(1, &h, true);
    SetListFlags(kListOrderSettled);
    ClusterChanged();
}

int32_t CList32::CloneEleFrom(CList32* other, int32_t index) {
    return InsertInOrder(other->At(index));
}

// ---- values ----

void CList32::VGetAt(int32_t index, TValue* out) {
    SetListValue(out, DataType(), static_cast<uint32_t>(At(index)));
}

int32_t CList32::VFind(const TValue* value) {
    uintptr_t v = 0;
    if (!ConvertListValue(value, DataType(), &v)) return 0;
    return Find(static_cast<int32_t>(v), 0);
}

int32_t CList32::VInsertBefore(int32_t index, const TValue* value, bool unsorted) {
    uintptr_t v = 0;
    if (!ConvertListValue(value, kTypeInt32, &v)) ThrowError(kStatusBadParameterForm);
    return InsertBefore(index, static_cast<int32_t>(v), unsorted);
}

int32_t CList32::VInsertInOrder(const TValue* value) {
    uintptr_t v = 0;
    if (!ConvertListValue(value, DataType(), &v)) ThrowError(kStatusBadParameterForm);
    return InsertInOrder(static_cast<int32_t>(v));
}

bool CList32::VReplaceAt(int32_t index, const TValue* value) {
    if (!value || value->Type() == 0) return ReplaceAt(index, 0);
    uintptr_t v = 0;
    if (!ConvertListValue(value, DataType(), &v)) ThrowError(kStatusBadParameterForm);
    return ReplaceAt(index, static_cast<int32_t>(v));
}

// ---- cloning ----

void CList32::CloneStorageInto(CList32* copy, CObject* destination) {
    copy->width = width;
    copy->count = count;
    if (memoryData) {
        copy->memoryData =
            count > 0 ? static_cast<uint8_t*>(SiMalloc(static_cast<uint32_t>(count * width)))
                      : nullptr;
        if (count > 0)
            std::memcpy(copy->memoryData, memoryData, static_cast<size_t>(count * width));
        copy->capacity = count;
        copy->SetListFlags(kList32InMemory);
    } else if (!dataItem.IsEmpty()) {
        dataItem.CloneInto(&copy->dataItem, (ListFlags() & kList32NoContainer) || !destination
                                                ? nullptr
                                                : destination->ItemContainer());
        copy->capacity = 0; // taken from the item when needed
        copy->ClearListFlags(kList32InMemory);
    }
}

CObject* CList32::Clone(TClonePB* pb) {
    if (pb->phase == 0) {
        if (!pb->result) {
            if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
            pb->result =
                new CList32(pb->destination, 0, kSizeHintNoStorage, ListFlags(), DataType());
        } else {
            auto* given = static_cast<CList32*>(pb->result);
            if (given->count > 0 || !given->dataItem.IsEmpty()) {
                given->SetArrayCount(0, 0);
                given->dataItem = RItem();
                given->capacity = 0;
            }
        }
    }
    CList::Clone(pb);
    if (pb->phase == 0 && pb->result)
        CloneStorageInto(static_cast<CList32*>(pb->result), pb->destination);
    return pb->result;
}
