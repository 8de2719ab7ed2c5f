/*
 * Keeps equally sized elements side by side in one storage item, numbered from 1, and adds two
 * variants that put a small header before the data: a use count, or a pointer to a
 * reference-counted item record. Access goes through a lock on the whole item, moved to the wanted
 * element and released with the same read or change mode. An insertion first grows the item, then
 * shifts the tail and writes; a plain removal shifts the tail down, then shrinks. The fields
 * count, capacity and elementSize must agree with the item's byte size, and a capacity of 0 means
 * it is worked out from that size. Growing or shrinking the item closes iterator access first in
 * the general paths, as its memory may move.
 */
#include "core/lists/fixed_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/numeric/integer_helpers.h"
#include "core/lists/list_companions.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/lists/transfer_cache.h"
#include "core/kernel/value.h"
#include "core/lists/item_bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CFixedList::sClass(kCFixedListClassTag, kCListClassTag, 0, &CFixedList::RegisterClass);
TClass CUseFixedList::sClass(kCUseFixedListClassTag, kCFixedListClassTag, 0,
                             &CUseFixedList::RegisterClass);
TClass CFixedItemList::sClass(kCFixedItemListClassTag, kCFixedListClassTag, 0,
                              &CFixedItemList::RegisterClass);

namespace {

constexpr uint32_t kFieldElementSize = 0xCF845;
constexpr uint32_t kFieldFixedItem = 0xCF815;
constexpr uint32_t kTypeItemRef = 0x1F4000;

CObject* MakeFixedList(const RItem& item, TClassInstanceSize size) {
    return new CFixedList(item, size);
}
CObject* MakeUseFixedList(const RItem& item, TClassInstanceSize size) {
    return new CUseFixedList(item, size);
}
CObject* MakeFixedItemList(const RItem& item, TClassInstanceSize size) {
    return new CFixedItemList(item, size);
}

// Bytes compare as unsigned values from the front, so this is not numeric order: on a
// little-endian machine 256 (00 01) comes before 1 (01 00). A length of zero or less counts as
// equal and reads neither pointer.
uint16_t CompareBytes(const void* a, const void* b, int32_t n) {
    const int r = n > 0 ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
    return r < 0 ? kCompareLess : (r > 0 ? kCompareGreater : kCompareEqual);
}

// The slots a storage item of elements of `size` bytes grows to when `count` elements become
// `n` (n fits the item's 32-bit byte size): an eighth more (at least six), but no more than the
// growth cap's bytes beyond what is needed, nor past the largest item. Both append ways grow by
// it, so that they leave the same capacity.
int32_t FixedGrownSlots(int32_t count, int32_t n, int16_t size) {
    // The sum is done in 64 bits so that it cannot wrap before the limits apply. Unless a limit is
    // lower, a list of 80 asked for 81 gets 80 + 10 = 90 slots, and a list of 8 asked for 9 gets 8
    // + 6 = 14.
    const int64_t grown = std::max<int64_t>(n, int64_t{count} + std::max(count / 8, 6));
    return static_cast<int32_t>(
        std::min({grown, int64_t{n} + kFixedGrowthBytes / size, int64_t{INT32_MAX / size}}));
}

} // namespace

// ---- registration and construction ----

void CFixedList::RegisterClass() {
    const int32_t index = gClassList->RegisterClass(&sClass, 0, sizeof(CFixedList), &MakeFixedList);
    gClassList->AddField(index, kFieldElementSize, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CFixedList, elementSize));
    gClassList->AddField(index, kFieldFixedItem, kTypeItemRef, 0,
                         VL_FIELD_OFFSET(CFixedList, dataItem));
}

CFixedList::CFixedList(const CObject* owner, int16_t size, int32_t capacity_, int, uint16_t flags_,
                       uint32_t dataType_)
    : CList(owner, flags_, dataType_), elementSize(size) {
    // Tested before the next line, which divides by size.
    if (size <= 0) ThrowError(kStatusBadParameter);
    if (capacity_ > INT32_MAX / size) ThrowMemoryException();
    // With no capacity asked for, no item is made and dataItem stays empty until Allocate creates
    // it, which is why the other methods test for an empty item.
    if (capacity_ > 0) {
        dataItem.New(StorageContainer(), capacity_ * size, kItemZeroFill);
        capacity = capacity_;
    }
}

CFixedList::CFixedList() = default;

CFixedList::CFixedList(const RItem& item, TClassInstanceSize size) : CList(item, size) {}

// The filter gets its last call while the elements can still be read; the item is let go after
// that.
CFixedList::~CFixedList() {
    CloseIteratorAccess();
    if (Filter()) LastFilterCall();
    dataItem = RItem();
}

CItemContainer* CFixedList::StorageContainer() const {
    return (ListFlags() & kFixedNoContainer) ? nullptr : ItemContainer();
}

// ---- storage ----

void CFixedList::LockElement(int32_t index, THandle* h, bool forChange) {
    if (dataItem.IsEmpty()) Sorvex::IHThrowNIL();
    dataItem.Lock(h, forChange);
    // Element 3 of 10-byte elements starts at byte 20. The index is not checked here, so the
    // caller must keep it between 1 and the slots the item has. The start includes the header in
    // the derived lists.
    h->offset += elementSize * (index - 1);
}

// An empty item is passed over quietly here, while ReleaseAddress throws for it. forChange must
// match the mode the item was locked with.
void CFixedList::UnlockElement(THandle* h, bool forChange) {
    if (!dataItem.IsEmpty()) dataItem.Unlock(h, forChange);
}

// Leaves the item locked until ReleaseAddress is called with the same mode. The result is the
// number of bytes usable at the handle; the derived lists return less than elementSize because
// they step over their header.
int32_t CFixedList::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    LockElement(index, h, forChange);
    return elementSize;
}

void CFixedList::ReleaseAddress(int32_t, THandle* h, bool forChange) {
    if (dataItem.IsEmpty()) Sorvex::IHThrowNIL();
    UnlockElement(h, forChange);
}

// Locking and unlocking for change announces a write without making one. All elements share one
// item, so neither the index nor the caller's handle matters.
void CFixedList::SetToChange(int32_t, THandle*) {
    if (dataItem.IsEmpty()) Sorvex::IHThrowNIL();
    THandle h;
    dataItem.Lock(&h, true);
    dataItem.Unlock(&h, true);
}

int32_t CFixedList::EstablishCapacity() {
    // Rounds down: a 100-byte item with 8-byte elements has 12 slots, and the last 4 bytes stay
    // unused.
    if (capacity <= 0) capacity = dataItem.IsEmpty() ? 0 : dataItem.Size() / elementSize;
    return capacity;
}

// Makes room for exactly count + extra elements and adds no reserve of its own; SetArrayCount
// works the reserve out and passes it in as extra. An extra of 0 trims the item to the elements in
// use, and a request that already fits changes nothing.
void CFixedList::Allocate(int32_t extra) {
    // A count from a damaged list or a caller's must not overflow the 32-bit byte size.
    if (int64_t{count} + extra > INT32_MAX / elementSize) ThrowMemoryException();
    const int32_t needed = count + extra;
    EstablishCapacity();
    if (needed > capacity) {
        CloseIteratorAccess();
        if (!dataItem.IsEmpty())
            dataItem.SetSize(needed * elementSize, kAllocThrow);
        else
            dataItem.New(StorageContainer(), needed * elementSize, kItemZeroFill);
        // Raised only after the item has grown, so an allocation that throws leaves the old, still
        // correct capacity.
        capacity = needed;
    } else if (extra == 0) {
        CloseIteratorAccess();
        // Lowered before the item shrinks: if SetSize throws, the list merely believes it has less
        // room than it has, which does no harm.
        capacity = count;
        if (!dataItem.IsEmpty()) dataItem.SetSize(count * elementSize, kAllocThrow);
    }
}

void CFixedList::SetArrayCount(int32_t n, uint16_t how) {
    if (n < 0) n = 0;
    if (n > INT32_MAX / elementSize) ThrowMemoryException();
    EstablishCapacity();
    if (n > count) {
        // Allocate counts from the present number of elements, hence the subtraction: for a full
        // list of 80 growing to 81, 90 slots are wanted and 10 is passed.
        if (n > capacity) Allocate(FixedGrownSlots(count, n, elementSize) - count);
        THandle h;
        dataItem.Lock(&h, true);
        // Slots past count may hold old bytes, because a removal shifts elements down without
        // wiping the last slot and often keeps the room. They are cleared here so that new
        // elements start as zeros.
        std::memset(h.Lock() + static_cast<ptrdiff_t>(elementSize) * count, 0,
                    static_cast<size_t>((n - count) * elementSize));
        dataItem.Unlock(&h, true);
    } else if (n < count && n <= (capacity / 4) * 3) {
        // The item shrinks only when the new count is at most three quarters of the capacity, so
        // that single deletions do not resize it each time. With 100 slots, going to 76 keeps the
        // room and going to 75 trims it. The division comes first, so with fewer than 4 slots only
        // emptying the list trims.
        capacity = n;
        if (!dataItem.IsEmpty()) {
            CloseIteratorAccess();
            dataItem.SetSize(n * elementSize, kAllocThrow);
        }
    }
    // Comes last, so a failed allocation above leaves before the base class is given the new
    // count.
    CList::SetArrayCount(n, how);
}

// Changes the width of the elements in place, over the whole capacity and not just the used slots,
// so the number of slots stays the same. Wider elements get zeros at their end; narrower ones lose
// their last bytes.
void CFixedList::SetNewElementSize(int16_t newSize, uint32_t type) {
    if (newSize <= 0) ThrowError(kStatusBadParameter);
    CloseIteratorAccess();
    const int32_t oldSize = elementSize;
    if (!dataItem.IsEmpty() && newSize != oldSize) {
        EstablishCapacity();
        const int32_t slots = capacity;
        if (newSize > oldSize) {
            // The room must exist before the slots are spread out; in the narrowing branch the
            // item is cut only after they have moved together.
            dataItem.SetSize(newSize * slots, kAllocThrow);
            THandle h;
            dataItem.Lock(&h, true);
            uint8_t* p = h.Lock();
            // Runs from the last slot down, as a wider slot reaches into its old neighbour. From 4
            // to 6 bytes, slot 3 moves from byte 8 to 12 before slot 2 fills bytes 6 to 11; the
            // other way round, slot 2 would destroy slot 3's old bytes 8 to 11. Slot 1 stays where
            // it is and only gets its padding.
            for (int32_t i = slots; i >= 1; --i) {
                uint8_t* to = p + static_cast<ptrdiff_t>(newSize) * (i - 1);
                if (i > 1)
                    std::memmove(to, p + static_cast<ptrdiff_t>(oldSize) * (i - 1),
                                 static_cast<size_t>(oldSize));
                std::memset(to + oldSize, 0, static_cast<size_t>(newSize - oldSize));
            }
            dataItem.Unlock(&h, true);
        } else {
            THandle h;
            dataItem.Lock(&h, true);
            uint8_t* p = h.Lock();
            // Runs upwards, as each slot moves towards the front over bytes already dealt with:
            // from 6 to 4 bytes, slot 2 goes from byte 6 to 4 and slot 3 from 12 to 8.
            for (int32_t i = 2; i <= slots; ++i)
                std::memmove(p + static_cast<ptrdiff_t>(newSize) * (i - 1),
                             p + static_cast<ptrdiff_t>(oldSize) * (i - 1),
                             static_cast<size_t>(newSize));
            dataItem.Unlock(&h, true);
            dataItem.SetSize(newSize * slots, kAllocThrow);
        }
    }
    dataType = type;
    elementSize = newSize;
    ClusterChanged();
}

void CFixedList::DataTypeWasntPersistent(uint32_t type) {
    SetListFlags(kFixedTypeNotStored);
    dataType = type;
}

// ---- elements ----

void CFixedList::WriteElementBytes(int32_t index, const void* element, int32_t) {
    // Whatever length the caller passes, elementSize bytes are read from element, so the buffer
    // must hold that many. A null element writes zeros, which is how RemoveElement blanks a slot
    // that is to be reused.
    THandle h;
    LockElement(index, &h, true);
    if (element)
        std::memcpy(h.Lock(), element, static_cast<size_t>(elementSize));
    else
        std::memset(h.Lock(), 0, static_cast<size_t>(elementSize));
    UnlockElement(&h, true);
}

bool CFixedList::AppendInPlace(const void* bytes, bool unsorted) {
    // Appending into the storage item's room, with no iterator walking the list, no slots
    // reused and nobody watching: the bytes the general way leaves (its zeroed slot written
    // over), without its locks and calls. A full item, and every other list, goes that way,
    // which grows the item by its rule.
    if (Iterators() || (ListFlags() & kListReuseSlots) || HasObservers()) return false;
    const int32_t n = count;
    // EstablishCapacity is needed here, as the field may still be 0 for a cloned list whose item
    // has room.
    if (n >= EstablishCapacity() || dataItem.IsEmpty()) return false;
    if (!WriteItemBytes(dataItem.Record(), static_cast<ptrdiff_t>(elementSize) * n, bytes,
                        static_cast<size_t>(elementSize)))
        return false;
    // Counted only once the bytes are in place, so a refused write leaves the list as it was and
    // the general way can start afresh.
    count = n + 1;
    if (unsorted && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
    // Only an object in a cluster has a cluster head to mark.
    if (Flags() & kObjInCluster) ClusterChanged();
    return true;
}

bool CFixedList::GrowAndAppend(const void* bytes, bool unsorted) {
    // Only what the inline append would take but for its room: a list that nobody walks or
    // watches, that reuses no slots and lies in no cluster, whose elements fill the memory
    // item it has. The item grows by the rule with its own one call (it keeps room beyond
    // its size, so most growths move nothing): the same SetSize as the general way's, whose
    // zeroed new slot the element then covers whole.
    if (!bytes || Iterators() || HasObservers() || (ListFlags() & kListReuseSlots) ||
        (Flags() & kObjInCluster) || dataItem.IsEmpty())
        return false;
    const int32_t n = count;
    Sorvex::IItemRecord* record = dataItem.Record();
    // Goes on only when the item is exactly full. With room left, AppendInPlace had another reason
    // to refuse, and growing would not help.
    if (n != EstablishCapacity() || !record->DataInPlace()) return false;
    // One more element would pass the largest 32-bit byte size; SetArrayCount then throws for it.
    if (n >= INT32_MAX / elementSize) return false; // left to the general way
    const int32_t slots = FixedGrownSlots(n, n + 1, elementSize);
    record->SetSize(slots * elementSize, kAllocThrow);
    capacity = slots;
    if (!WriteItemBytes(record, static_cast<ptrdiff_t>(elementSize) * n, bytes,
                        static_cast<size_t>(elementSize)))
        return false; // the general way writes it into the room now there
    count = n + 1;
    if (unsorted && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
    return true;
}

int32_t CFixedList::InsertBeforeGeneral(int32_t index, const void* bytes, bool unsorted) {
    // The mark of the inline append, for this element size (which the mark holds up to 255).
    // An insert changes none of what it says, so it is set before it.
    const bool can = elementSize <= UINT8_MAX && AppendsMayGoInPlace();
    SetAppendsInPlace(can ? elementSize : 0);
    const int32_t n = count;
    // An index past the last element means append, however large it is. When both quick ways
    // refuse, the code below does the whole insertion.
    if (index > n && (AppendInPlace(bytes, unsorted) || GrowAndAppend(bytes, unsorted)))
        return n + 1;
    // With 5 elements, an index of 9 becomes 6 and an index of 0 becomes 1.
    if (index > n + 1) index = n + 1;
    if (index < 1) index = 1; // an index before the first element would write before the storage
    // The item is resized before it is locked, since the resize may move its memory. The qualified
    // name keeps a derived list's own SetArrayCount from running.
    CFixedList::SetArrayCount(n + 1, kCountIteratorsTold);
    THandle h;
    LockElement(index, &h, true);
    uint8_t* p = h.Lock();
    // Opens a gap of one slot: inserting at 2 in a list of 5 moves (5 - 2 + 1) = 4 elements up. An
    // append has nothing to move.
    if (index <= n)
        std::memmove(p + elementSize, p, static_cast<size_t>((n - index + 1) * elementSize));
    if (bytes)
        std::memcpy(p, bytes, static_cast<size_t>(elementSize));
    else
        std::memset(p, 0, static_cast<size_t>(elementSize));
    UnlockElement(&h, true);
    ElementInserted(index, unsorted);
    return index;
}

int32_t CFixedList::InsertBytesBefore(int32_t index, const void* element, bool unsorted) {
    return InsertBefore(index, element, unsorted);
}

int32_t CFixedList::InsertInOrder(const void* bytes) {
    return InsertInOrderBytes(bytes, elementSize);
}

bool CFixedList::ReplaceAt(int32_t index, const void* bytes) {
    return ReplaceRestAt(index, 0, bytes);
}

// Replaces the element from offset to its end, so a derived list can keep its header by passing
// the header's size. The source pointer belongs to the first byte after offset, not to the
// element's start, and null stands for zeros. Bytes are compared under a read lock, and the write
// lock is taken at the first difference, so writing equal contents does not mark the item as
// changed. The result tells whether anything differed.
bool CFixedList::ReplaceRestAt(int32_t index, int offset, const void* bytes) {
    if (offset < 0 || offset >= elementSize) return false;
    THandle h;
    LockElement(index, &h, false);
    uint8_t* p = h.Lock() + offset;
    const auto* from = static_cast<const uint8_t*>(bytes);
    const int32_t n = elementSize - offset;
    bool changed = false;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t b = from ? from[i] : 0;
        if (p[i] == b) continue;
        if (!changed) {
            changed = true;
            dataItem.Unlock(&h, false);
            dataItem.Lock(&h, true); // announces the write
            // The new lock fills the handle afresh at the item's start, so the element's offset
            // has to be added again, and p must be taken anew because the old address ended with
            // the old lock.
            h.offset += elementSize * (index - 1);
            p = h.Lock() + offset;
        }
        p[i] = b;
    }
    // The mode follows changed, because the lock was exchanged for a write lock at the first
    // difference.
    UnlockElement(&h, changed);
    if (changed && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
    return changed;
}

void CFixedList::GetAt(int32_t index, void* buffer) {
    // Sorting must come before the lock, since it can change which element stands at this index.
    // The buffer must hold a whole element.
    SortIfNeeded();
    THandle h;
    LockElement(index, &h, false);
    std::memcpy(buffer, h.Lock(), static_cast<size_t>(elementSize));
    UnlockElement(&h, false);
}

void CFixedList::RemoveElement(int32_t index) {
    // In a list that reuses slots, a removed element is blanked and its slot marked free. The
    // count and the other indexes stay as they are, so indexes held elsewhere remain valid.
    if (ListFlags() & kListReuseSlots) {
        WriteElementBytes(index, nullptr, elementSize);
        MarkElementFree(index);
        return;
    }
    const int32_t n = count;
    if (index < n) {
        THandle h;
        LockElement(index, &h, true);
        uint8_t* p = h.Lock();
        // Closes the gap: removing element 2 of 5 moves 5 - 2 = 3 elements down by one slot. The
        // last slot keeps a stale copy until it is cut off or cleared.
        std::memmove(p, p + elementSize, static_cast<size_t>((n - index) * elementSize));
        UnlockElement(&h, true);
    }
    // The qualified name matters for item lists: after the shift, the last slot still holds a copy
    // of a record pointer that now belongs to the element before it. CFixedItemList::SetArrayCount
    // would release that record although it is still in use.
    CFixedList::SetArrayCount(n - 1, kCountIteratorsTold);
    TellIteratorsDelete(index);
    NotifyAboutDelete(index);
}

void CFixedList::DeleteAt(int32_t index) {
    // An index out of range or a slot already free is ignored, so freeing the same reusable slot
    // twice does nothing the second time.
    if (index <= 0 || index > count || SlotFree(index)) return;
    RemoveElement(index);
}

// Whole elements change places, header included, so a use count or record pointer travels with its
// data and no reference count has to change. Equal indexes move nothing but are still reported to
// NotifyExchange.
void CFixedList::SwapElements(int32_t a, int32_t b) {
    if (a != b) {
        THandle h;
        LockElement(1, &h, true);
        uint8_t* pa = h.Lock() + static_cast<ptrdiff_t>(elementSize) * (a - 1);
        uint8_t* pb = h.Lock() + static_cast<ptrdiff_t>(elementSize) * (b - 1);
        std::swap_ranges(pa, pa + elementSize, pb);
        UnlockElement(&h, true);
    }
    NotifyExchange(a, b);
}

// The filter has the first say; plain byte order applies only when it declines. The length is
// taken from the first operand, so the second must have at least as many bytes.
void CFixedList::Compare(TListCompareFilterData* d) {
    if (CompareFilter(d)) return;
    d->result = CompareBytes(d->first.handle->Lock(), d->second.handle->Lock(), d->first.size);
}

// Returns the index of the first match behind after, or 0. Passing the last hit as after continues
// the search: after 3 it starts at 4. The comparison by list order is used only for whole
// elements, as a part of one cannot be given to it.
int32_t CFixedList::Find(const void* bytes, int16_t length, int16_t offset, int32_t after) {
    if ((ListFlags() & kListFindByCompare) && length == elementSize && offset == 0)
        return FindByCompare(bytes, elementSize, after);
    SortIfNeeded();
    if (after < 0) after = 0;
    // These tests also keep an empty list away from LockElement, which throws when there is no
    // item. In 12-byte elements, offset 8 with length 4 is accepted and with length 5 finds
    // nothing.
    if (after >= count || offset < 0 || length < 0 || offset + length > elementSize) return 0;
    THandle h;
    LockElement(1, &h, false);
    const uint8_t* p = h.Lock();
    int32_t found = 0;
    for (int32_t i = after + 1; i <= count; ++i) {
        if (SlotFree(i)) continue;
        if (std::memcmp(p + static_cast<ptrdiff_t>(elementSize) * (i - 1) + offset, bytes,
                        static_cast<size_t>(length)) == 0) {
            found = i;
            break;
        }
    }
    UnlockElement(&h, false);
    return found;
}

int32_t CFixedList::CloneEleFrom(CFixedList* other, int32_t index) {
    // A zeroed element is inserted first and then overwritten with the shorter of the two sizes,
    // so copying an 8-byte element into a 12-byte one leaves the last 4 bytes zero.
    const int32_t at = InsertInOrder(nullptr);
    THandle from, to;
    other->LockElement(index, &from, false);
    LockElement(at, &to, true);
    std::memcpy(to.Lock(), from.Lock(),
                static_cast<size_t>(std::min<int32_t>(elementSize, other->elementSize)));
    UnlockElement(&to, true);
    other->UnlockElement(&from, false);
    return at;
}

// ---- values ----

void CFixedList::VGetAt(int32_t index, TValue* out) {
    out->Dispose();
    // The element's bytes are copied out first, so that no address is held while the type's
    // manager reads them.
    THandle h;
    const int32_t size = ComputeAddress(index, &h, false);
    std::vector<uint8_t> bytes(h.Lock(), h.Lock() + size);
    ReleaseAddress(index, &h, false);
    bool any = false;
    for (uint8_t b : bytes)
        any = any || b != 0;
    // An element of nothing but zero bytes reads as no value, so a stored number 0 also leaves out
    // empty.
    if (!any) return;
    uint32_t type = dataType;
    int32_t at = 0;
    if (type == kTypeFlattenedValue) {
        // A complete flattened value: its type id, then its data.
        if (size < 4) return;
        std::memcpy(&type, bytes.data(), 4);
        at = 4;
    }
    if (type == 0) return;
    // A type of fixed width reads just its own bytes; other types take what is left. In a 12-byte
    // flattened element, 4 bytes go to the type id and a type without a fixed width gets the other
    // 8. A width larger than the remaining bytes leaves out empty.
    const int32_t width = InlineWidth(type);
    const int32_t length = width > 0 ? width : size - at;
    if (length > size - at) return;
    TPtrStream stream(bytes.data() + at, length);
    out->Unflatten(&stream, type, length, kFlattenNoType | kFlattenNoLength, this);
}

bool CFixedList::VReplaceAt(int32_t index, const TValue* value) {
    THandle h;
    // Locked only to learn how many bytes follow the header, and unlocked before the value is
    // converted. The difference from elementSize is the offset for ReplaceRestAt: 20-byte elements
    // with 16 usable bytes are written from byte 4.
    const int32_t size = ComputeAddress(index, &h, false);
    ReleaseAddress(index, &h, false);
    // Starts as zeros, so a null or typeless value clears the element and a short one leaves no
    // old bytes behind it.
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    if (value && value->Type() != 0) {
        TPtrStream stream(bytes.data(), size, true);
        if (dataType == kTypeFlattenedValue) {
            value->Flatten(&stream, kFlattenNoLength, this);
        } else {
            TValue* converted = value->Convert(dataType, this);
            try {
                converted->Flatten(&stream, kFlattenNoType | kFlattenNoLength, this);
            } catch (...) {
                // The converted value must be released on this path too, or a failing Flatten
                // would leak it.
                converted->Release();
                throw;
            }
            converted->Release();
        }
    }
    return ReplaceRestAt(index, elementSize - size, bytes.data());
}

// ---- cloning ----

CObject* CFixedList::Clone(TClonePB* pb) {
    if (pb->phase == 0) {
        if (!pb->result) {
            if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
            pb->result = new CFixedList(pb->destination, elementSize, 0, 0, ListFlags(), dataType);
        } else {
            auto* given = static_cast<CFixedList*>(pb->result);
            // A result supplied by the caller is emptied first, so that its old elements do not
            // mix with the copied item.
            if (given->count > 0 || !given->dataItem.IsEmpty()) {
                given->CFixedList::SetArrayCount(0, 0);
                given->dataItem = RItem();
                given->capacity = 0;
            }
        }
    }
    CList::Clone(pb);
    if (pb->phase == 0 && pb->result) {
        auto* copy = static_cast<CFixedList*>(pb->result);
        // A first setting that the check further down may lower. If 16-byte elements are stored as
        // 12 bytes, a copy of three holds 36 bytes, less than 48, and the copy takes 12 as its
        // element size.
        copy->elementSize = elementSize;
        if (!dataItem.IsEmpty())
            dataItem.CloneInto(&copy->dataItem,
                               (ListFlags() & kFixedNoContainer) || !pb->destination
                                   ? nullptr
                                   : pb->destination->ItemContainer());
        // A container that copies the stored form gives elements of their stored size (a
        // memory container copies the memory's).
        if (StoredElementSize() != elementSize && count > 0 && !copy->dataItem.IsEmpty() &&
            copy->dataItem.Size() < int64_t{count} * elementSize)
            copy->elementSize = StoredElementSize();
        copy->capacity = 0; // taken from the item when needed
    }
    return pb->result;
}

// ---- use-counted lists ----

void CUseFixedList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CUseFixedList), &MakeUseFixedList);
}

// Callers give the size of their data alone; the count's bytes are added here and lie in front of
// it. Slot reuse is forced on so that an index keeps naming the same element for as long as that
// element is in use.
CUseFixedList::CUseFixedList(const CObject* owner, int16_t dataSize, int32_t capacity_,
                             int sizeHint, uint16_t flags_, uint32_t dataType_)
    : CFixedList(owner, static_cast<int16_t>(dataSize + kUseCountBytes), capacity_, sizeHint,
                 flags_ | kListReuseSlots, dataType_) {}

CUseFixedList::CUseFixedList() = default;

CUseFixedList::CUseFixedList(const RItem& item, TClassInstanceSize size) : CFixedList(item, size) {}

CUseFixedList::~CUseFixedList() {
    if (Filter()) LastFilterCall();
    if (cache) {
        cache->Release();
        cache = nullptr;
    }
}

int32_t CUseFixedList::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    // Someone about to write through the address may change the data, so what the cache holds for
    // this index is dropped first.
    if (forChange) RemoveCache(index);
    LockElement(index, h, forChange);
    h->offset += kUseCountBytes;
    return elementSize - kUseCountBytes;
}

void CUseFixedList::GetAt(int32_t index, void* buffer) {
    SortIfNeeded();
    THandle h;
    LockElement(index, &h, false);
    std::memcpy(buffer, h.Lock() + kUseCountBytes,
                static_cast<size_t>(elementSize - kUseCountBytes));
    UnlockElement(&h, false);
}

int32_t CUseFixedList::UseCountAt(int32_t index) {
    if (!ElementValid(index)) return 0;
    THandle h;
    LockElement(index, &h, false);
    int32_t uses;
    // Copied rather than read through a pointer, since elements may be of odd size: with 7-byte
    // elements the second count starts at byte 7, which is not aligned.
    std::memcpy(&uses, h.Lock(), 4);
    UnlockElement(&h, false);
    return uses;
}

void CUseFixedList::UseAt(int32_t index) {
    if (!ElementValid(index)) return;
    THandle h;
    LockElement(index, &h, true);
    int32_t uses;
    std::memcpy(&uses, h.Lock(), 4);
    ++uses;
    std::memcpy(h.Lock(), &uses, 4);
    UnlockElement(&h, true);
}

void CUseFixedList::UseFreeAt(int32_t index, bool use) {
    if (use)
        UseAt(index);
    else
        DeleteAt(index);
}

void CUseFixedList::TellFilter(int32_t code, int32_t index, bool forChange) {
    // The filter is given the data behind the use count, with the element locked for the whole
    // call. If it throws, the lock is released before the exception goes on.
    TListFilter filter = Filter();
    if (!filter) return;
    THandle data;
    LockElement(index, &data, forChange);
    data.offset += kUseCountBytes;
    TListElementFilterData d;
    d.code = code;
    d.list = this;
    d.index = index;
    d.data = &data;
    try {
        filter(reinterpret_cast<TListFilterData*>(&d));
    } catch (...) {
        UnlockElement(&data, forChange);
        throw;
    }
    UnlockElement(&data, forChange);
}

int32_t CUseFixedList::InsertInOrder(const void* bytes) {
    TListNotiSuspender suspender(this);
    // The base list adds a zeroed element, and the count of 1 and the data are filled in
    // afterwards. The filter is called last, so it sees a finished element.
    const int32_t index = CFixedList::InsertInOrder(nullptr);
    THandle h;
    LockElement(index, &h, true);
    const int32_t one = 1;
    std::memcpy(h.Lock(), &one, 4);
    if (bytes)
        std::memcpy(h.Lock() + kUseCountBytes, bytes,
                    static_cast<size_t>(elementSize - kUseCountBytes));
    UnlockElement(&h, true);
    TellFilter(kFilterNewElement, index, true);
    return index;
}

// The search skips the use count, so equal data matches whatever its count. Inserting the same new
// bytes three times leaves one element with a count of 3, which then needs three DeleteAt calls to
// go.
int32_t CUseFixedList::InsertIfNotThere(const void* bytes) {
    if (const int32_t found =
            Find(bytes, static_cast<int16_t>(elementSize - kUseCountBytes), kUseCountBytes, 0)) {
        UseAt(found);
        return found;
    }
    return InsertInOrder(bytes);
}

// The use count is left alone, and whoever shares this index sees the new data.
bool CUseFixedList::ReplaceAt(int32_t index, const void* bytes) {
    const bool changed = ReplaceRestAt(index, kUseCountBytes, bytes);
    if (changed) RemoveCache(index);
    return changed;
}

void CUseFixedList::DeleteAt(int32_t index) {
    if (!ElementValid(index)) return;
    THandle h;
    LockElement(index, &h, true);
    int32_t uses;
    std::memcpy(&uses, h.Lock(), 4);
    const int32_t lowered = uses - 1;
    std::memcpy(h.Lock(), &lowered, 4);
    UnlockElement(&h, true);
    // Tests the count from before the decrement: 3 becomes 2 and the element stays, while 1
    // becomes 0 and it goes. The filter is told before the base class blanks the slot, while the
    // data can still be read.
    if (uses >= 2) return;
    TellFilter(kFilterDropElement, index, false);
    RemoveCache(index);
    CFixedList::DeleteAt(index);
}

// First half of a recount. Each valid element is set to 1, the caller then calls UseAt once for
// each reference it finds, and EndResetUses takes the 1 away again. An element referenced twice
// goes 1, 3, 2; one without references goes 1, 0 and is removed.
void CUseFixedList::StartResetUses() {
    for (int32_t i = 1; i <= count; ++i) {
        if (!ElementValid(i)) continue;
        THandle h;
        LockElement(i, &h, true);
        const int32_t one = 1;
        std::memcpy(h.Lock(), &one, 4);
        UnlockElement(&h, true);
    }
}

void CUseFixedList::EndResetUses() {
    // Deleting while counting upwards skips no element, because a removal here frees the slot and
    // shifts nothing.
    for (int32_t i = 1; i <= count; ++i)
        if (ElementValid(i)) DeleteAt(i);
}

void CUseFixedList::RemoveCache(int32_t index) {
    if (cache) cache->Remove(index);
}

int32_t CUseFixedList::Transfer(CUseFixedList* source, int32_t index, uint32_t value) {
    // An index that already belongs to this list is returned as it is, without adding a use.
    if (source == this) return index;
    bool created = false;
    const int32_t answer =
        CTransferCache::TransferFor(&cache, this, source, index, value, &created);
    // Only an element that was already there gains a use; a newly created one is not counted a
    // second time.
    if (!created) UseAt(answer);
    return answer;
}

// ---- item lists ----

void CFixedItemList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CFixedItemList), &MakeFixedItemList);
}

CFixedItemList::CFixedItemList(const CObject* owner, int16_t dataSize, int32_t capacity_,
                               int sizeHint, uint16_t flags_, uint32_t dataType_)
    : CFixedList(owner, static_cast<int16_t>(dataSize + kItemRecordBytes),
                 capacity_ > 1 ? capacity_ : 1, sizeHint, flags_, dataType_) {
    // The capacity is at least 1, so the data item exists by now and can be tied to this list.
    Own();
}

CFixedItemList::CFixedItemList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

CFixedItemList::~CFixedItemList() {
    if (Filter()) LastFilterCall();
    // A list that outlives its container file can no longer read its own item; the container
    // let go of the records in it when it closed, so there is nothing left to release.
    try {
        // Errors are caught and released in both steps, as an exception must not leave a
        // destructor.
        if (HoldsRecords()) LeaveStoredForm();
    } catch (CException* e) {
        e->Release();
    }
    try {
        // The item's record may live on after this list, so its pointer back to the list is
        // cleared. The owner test keeps the tie of a different owner intact.
        if (!ownedItem.IsEmpty() && ownedItem.Owner() == this)
            ownedItem.Record()->SetLoaderObject(nullptr, 0);
    } catch (CException* e) {
        e->Release();
    }
}

void CFixedItemList::Own() {
    // Nothing to do while the data item is the one already tied, so this can be called after each
    // insertion. When the item has changed, the old one is untied before the new one is tied, and
    // only if this list still owns it.
    if (ownedItem.Record() == dataItem.Record()) return;
    if (!ownedItem.IsEmpty() && ownedItem.Owner() == this)
        ownedItem.Record()->SetLoaderObject(nullptr, 0);
    ownedItem = dataItem;
    if (!ownedItem.IsEmpty()) ownedItem.Record()->SetLoaderObject(this, kItemOwnerPasses);
}

int32_t CFixedItemList::ElementHeaderBytes(bool* number) const {
    *number = false;
    return kItemRecordBytes;
}

int16_t CFixedItemList::StoredElementSize() const {
    // In the stored form an id takes the place of the record pointer, and the data keeps its size.
    // If a pointer takes 8 bytes and an id 4, an element of 24 is stored as 20.
    return static_cast<int16_t>(elementSize - kItemRecordBytes + kStoredItemIdBytes);
}

bool CFixedItemList::HoldsRecords() const {
    // Records in their stored form are ids, which hold nothing; and a list left over after its
    // cluster was dropped no longer owns what a newer reading made of its item.
    if (dataItem.IsEmpty() || !dataItem.Record()->LoaderOwnsData()) return false;
    CObject* owner = dataItem.Owner();
    return !owner || owner == this;
}

// The pointer returned is borrowed: no reference is added, so a caller who keeps it past the next
// change to the slot must add one, as GetAt does. Null means an empty slot or a list that holds no
// records. The index is not checked.
Sorvex::IItemRecord* CFixedItemList::At(int32_t index) {
    if (!dataItem.IsEmpty() && !dataItem.Record()->LoaderOwnsData() && dataItem.Owner() == this) {
        // Ids still in their stored form: the first access hands them to this list, which
        // turns them into records.
        dataItem.Record()->LockPtr(false);
        dataItem.Record()->UnlockPtr(false);
    }
    if (!HoldsRecords()) return nullptr;
    THandle h;
    LockElement(index, &h, false);
    Sorvex::IItemRecord* record;
    std::memcpy(&record, h.Lock(), sizeof record);
    UnlockElement(&h, false);
    return record;
}

void CFixedItemList::SetRecord(int32_t index, Sorvex::IItemRecord* record) {
    Sorvex::IItemRecord* old = At(index);
    if (old == record) return;
    // The slot owns one reference to its record. The new one is taken before the pointer is
    // written, and the old one given up last, when the list no longer points to it. Passing null
    // just clears the slot.
    if (record) record->AddRef();
    THandle h;
    LockElement(index, &h, true);
    std::memcpy(h.Lock(), &record, sizeof record);
    UnlockElement(&h, true);
    if (old) old->Release();
}

void CFixedItemList::GetAt(int32_t index, RItem* record, void* buffer) {
    if (record) {
        Sorvex::IItemRecord* r = At(index);
        if (r) r->AddRef();
        *record = RItem(r);
    }
    if (buffer) {
        THandle h;
        LockElement(index, &h, false);
        std::memcpy(buffer, h.Lock() + kItemRecordBytes,
                    static_cast<size_t>(elementSize - kItemRecordBytes));
        UnlockElement(&h, false);
    }
}

int32_t CFixedItemList::InsertBefore(int32_t index, Sorvex::IItemRecord* record, const void* bytes,
                                     bool unsorted) {
    TListNotiSuspender suspender(this);
    // Inserted as zeros, so that SetRecord finds a null pointer as the old record; leftover bytes
    // there would be released as if they were one.
    const int32_t at = CFixedList::InsertBefore(index, nullptr, unsorted);
    Own(); // the insertion may have made the item
    SetRecord(at, record);
    if (bytes) ReplaceRestAt(at, kItemRecordBytes, bytes);
    return at;
}

int32_t CFixedItemList::InsertInOrder(Sorvex::IItemRecord* record, const void* bytes) {
    return InsertBefore(count + 1, record, bytes, true);
}

bool CFixedItemList::ReplaceAt(int32_t index, Sorvex::IItemRecord* record, const void* bytes) {
    bool changed = false;
    if (At(index) != record) {
        SetRecord(index, record);
        changed = true;
    }
    // Null bytes leave the data as it is here, whereas the overload without a record passes null
    // on and so writes zeros.
    if (bytes && ReplaceRestAt(index, kItemRecordBytes, bytes)) changed = true;
    return changed;
}

bool CFixedItemList::ReplaceAt(int32_t index, const void* bytes) {
    return ReplaceRestAt(index, kItemRecordBytes, bytes);
}

bool CFixedItemList::VReplaceAt(int32_t index, const TValue*) {
    bool changed = false;
    if (At(index)) {
        SetRecord(index, nullptr);
        changed = true;
    }
    if (ReplaceRestAt(index, kItemRecordBytes, nullptr)) changed = true;
    if (changed) {
        if (ListFlags() & kListKeepSorted) ClearListFlags(kListOrderSettled);
        NotifyChangeAt(index, 0);
    }
    return changed;
}

void CFixedItemList::DeleteAt(int32_t index) {
    // Checked here as well as in the base class, because SetRecord would use a bad index
    // unchecked.
    if (index <= 0 || index > count || SlotFree(index)) return;
    // The reference is given up before the base class shifts or blanks the slot, after which the
    // pointer could no longer be found there.
    SetRecord(index, nullptr);
    CFixedList::DeleteAt(index);
}

int32_t CFixedItemList::Find(Sorvex::IItemRecord* record, const void* bytes, int16_t length,
                             int16_t offset, int32_t after) {
    // Without a record only the data is searched, with the offset moved past the pointer. With
    // one, records match by identity, and null bytes accept the first element holding that record.
    if (!record)
        return CFixedList::Find(bytes, length, static_cast<int16_t>(offset + kItemRecordBytes),
                                after);
    if (after < 0) after = 0;
    const int32_t dataBytes = elementSize - kItemRecordBytes;
    if (bytes && (offset < 0 || length < 0 || offset + length > dataBytes)) return 0;
    for (int32_t i = after + 1; i <= count; ++i) {
        if (SlotFree(i) || At(i) != record) continue;
        if (!bytes) return i;
        THandle h;
        LockElement(i, &h, false);
        const bool same = std::memcmp(h.Lock() + kItemRecordBytes + offset, bytes,
                                      static_cast<size_t>(length)) == 0;
        UnlockElement(&h, false);
        if (same) return i;
    }
    return 0;
}

void CFixedItemList::SetArrayCount(int32_t n, uint16_t how) {
    // Gives up the records of the elements about to be cut off: going from 5 to 3 clears 4 and 5.
    // When the list grows the loop does not run, and a negative n empties the list as in the base
    // class.
    for (int32_t i = std::max(n, 0) + 1; i <= count; ++i)
        if (!SlotFree(i) && At(i)) SetRecord(i, nullptr);
    CFixedList::SetArrayCount(n, how);
}

void CFixedItemList::NotifyFreeAt(int32_t index) {
    // The record is released while the slot still counts as in use, as the test for a free slot
    // would otherwise skip it.
    if (index >= 1 && index <= count && !SlotFree(index) && At(index)) SetRecord(index, nullptr);
    CFixedList::NotifyFreeAt(index);
}

int32_t CFixedItemList::ComputeAddress(int32_t index, THandle* h, bool forChange) {
    // Only the data behind the record pointer is handed out, so value access through this address
    // starts past the pointer; SetRecord is the way to change it with its reference count.
    LockElement(index, h, forChange);
    h->offset += kItemRecordBytes;
    return elementSize - kItemRecordBytes;
}
