// CList32: the list whose elements are 32-bit values (integers, indexes, tags). Small lists
// keep their elements in a memory block; from the 32nd slot on they live in a storage item.
// The object lists built on it keep pointer-wide elements in memory; their stored forms keep
// the stored widths.
#pragma once

#include "core/lists/list.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <cstddef>
#include <cstring>
#include <typeinfo>

constexpr uint32_t kCList32ClassTag = 0xCE842;
// Stored field types: a list held inside the object, and a pointer to a list of its own.
constexpr uint32_t kTypeEmbeddedList32 = kCList32ClassTag;
constexpr uint32_t kTypeList32Ptr = kCList32ClassTag | 0x10;

// Flags of 32-bit lists.
constexpr uint16_t kList32InMemory = kListStorage1;    // elements in a memory block
constexpr uint16_t kList32NoContainer = kListStorage2; // the storage item is memory only

// A list of this many slots or fewer may keep its elements in memory.
constexpr int32_t kList32MemoryLimit = 31;
// Growth beyond the needed count is at most this many slots.
constexpr int32_t kList32GrowthCap = 2560;
// A size hint at or below this makes no storage until it is needed.
constexpr int kSizeHintNoStorage = -16;

class CList32 : public CList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CList32(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags,
            uint32_t dataType);
    CList32();
    CList32(const RItem& item, TClassInstanceSize size);
    ~CList32() override;

    CObject* Clone(TClonePB* pb) override;
    // The cluster form: a memory list's elements as entry 0xCE842; an item list's elements
    // stay in its storage item.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Object lists refuse: their elements are pointers.
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    // Every kind built on this one counts its elements in the field: final, so that loops
    // over a list's elements read the count inline instead of calling for it.
    int32_t Count() const final { return count; }

    int32_t At(int32_t index) {
        // Kinds built on this one may address their elements otherwise: only the plain list
        // reads its elements directly, from its memory block or under the pointer lock of its
        // storage item.
        if (width == 4 && !NeedsSorting() && IsPlainKind()) {
            const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(index - 1);
            int32_t v;
            if (memoryData) {
                std::memcpy(&v, memoryData + at, 4);
                return v;
            }
            if (Sorvex::IItemRecord* record = dataItem.Record()) {
                // A memory item's bytes are read without the lock's calls.
                if (const auto* in = static_cast<const uint8_t*>(record->DataInPlace())) {
                    std::memcpy(&v, in + at, 4);
                    return v;
                }
                // A record without the pointer form answers null: the general way reads it.
                const auto* data = static_cast<const uint8_t*>(record->LockPtr(false));
                if (data) std::memcpy(&v, data + at, 4);
                record->UnlockPtr(false);
                if (data) return v;
            }
        }
        return SlowAt(index);
    }
    // Reads a run of elements in place, for loops that read many (probing a hash table): the
    // storage item stays locked for reading while the reader lives, so nothing may change the
    // list meanwhile. Kinds built on this one, lists waiting to be sorted and readers made with
    // inPlace false read each element through At.
    class TReader {
    public:
        explicit TReader(CList32* list, bool inPlace = true) : list(list) {
            if (!inPlace || list->width != 4 || list->NeedsSorting() || !list->IsPlainKind())
                return;
            if (list->memoryData) {
                direct = list->memoryData;
                return;
            }
            if (list->dataItem.IsEmpty()) return; // At reports the missing storage
            list->dataItem.Lock(&handle, false);
            locked = true;
            direct = handle.Lock();
        }
        ~TReader() {
            if (locked) list->dataItem.Unlock(&handle, false);
        }
        TReader(const TReader&) = delete;
        TReader& operator=(const TReader&) = delete;

        int32_t At(int32_t index) const {
            if (direct) {
                int32_t v;
                std::memcpy(&v, direct + 4 * static_cast<ptrdiff_t>(index - 1), 4);
                return v;
            }
            return list->At(index);
        }
        // The elements' bytes in place (element 1 first, 4 bytes each, native order), or null
        // when the reader reads through At.
        const uint8_t* Data() const { return direct; }
        int32_t Count() const { return list->Count(); }
        // Copies `n` elements from `first` on into `out` (one copy when in place).
        void CopyOut(int32_t first, int32_t n, int32_t* out) const {
            if (n <= 0) return;
            if (direct) {
                std::memcpy(out, direct + 4 * static_cast<ptrdiff_t>(first - 1),
                            4 * static_cast<size_t>(n));
                return;
            }
            for (int32_t i = 0; i < n; ++i)
                out[i] = list->At(first + i);
        }

    private:
        CList32* list;
        const uint8_t* direct = nullptr;
        THandle handle;
        bool locked = false;
    };

    int32_t InsertBefore(int32_t index, int32_t value, bool unsorted) {
        // Appending to a plain list whose memory block or memory item has room, that nobody
        // watches or walks, that reuses no slots and lies in no cluster: the value goes behind
        // the last element, the bytes the general way writes, without its calls. The kind,
        // width, walks, slot reuse and cluster are one kept mark (AppendsInPlaceOf).
        const int32_t n = count;
        if (index > n && AppendsInPlaceOf(sizeof value) && !HasObservers() &&
            AppendInRoom(n, &value, sizeof value, unsorted))
            return n + 1;
        return InsertBeforeGeneral(index, value, unsorted);
    }
    // The general way of InsertBefore, which every list takes (and which the in-place append
    // must leave the same storage as). It sets the mark of appends in place anew.
    int32_t InsertBeforeGeneral(int32_t index, int32_t value, bool unsorted);
    // Appends `n` values in order, as that many InsertBefore calls at the end would (the same
    // elements, storage and notices), for callers that append many: runs that fit the storage
    // item's room are copied under one lock.
    void AppendValues(const int32_t* values, int32_t n, bool unsorted);
    int32_t InsertInOrder(int32_t value);
    bool ReplaceAt(int32_t index, int32_t value);
    int32_t Find(int32_t value, int32_t after);
    int32_t CloneEleFrom(CList32* other, int32_t index);

    void DeleteAt(int32_t index) override;
    void SwapElements(int32_t a, int32_t b) override;
    void Compare(TListCompareFilterData* data) override;
    void VGetAt(int32_t index, TValue* out) override;
    int32_t VFind(const TValue* value) override;
    int32_t VInsertBefore(int32_t index, const TValue* value, bool unsorted) override;
    int32_t VInsertInOrder(const TValue* value) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;
    void ReleaseAddress(int32_t index, THandle* h, bool forChange) override;
    void SetToChange(int32_t index, THandle* h);
    void SetArrayCount(int32_t n, uint16_t how) override;
    // A plain list of 32-bit numbers that nobody watches sorts its storage in place.
    void Sort() override;
    void Allocate(int32_t extra);

    int32_t ElementWidth() const { return width; }
    int32_t Capacity() const { return capacity; }
    bool InMemory() const { return (ListFlags() & kList32InMemory) != 0; }
    const RItem& DataItem() const { return dataItem; }

protected:
    // Pointer-wide elements (object lists).
    CList32(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags, uint32_t dataType,
            int32_t elementWidth);

    // Object lists keep pointer-wide elements; set before any storage is made.
    void SetPointerWide() {
        width = static_cast<int32_t>(sizeof(uintptr_t));
        SetAppendsInPlace(0);
    }
    uintptr_t RawAt(int32_t index);
    int32_t RawInsertBefore(int32_t index, uintptr_t value, bool unsorted);
    // The object lists' inline append: the pointer-wide value behind the last element, into
    // the room of the memory block or of a memory item, for a list that nobody walks or
    // watches, that reuses no slots and lies in no cluster (the bytes RawInsertBefore writes
    // there, without its calls); false when the caller must go that way. The walks, slot
    // reuse and cluster are the kept mark, which SetWideAppendMark sets.
    bool AppendWideInRoom(uintptr_t value, bool unsorted) {
        if (!AppendsInPlaceOf(sizeof value) || HasObservers()) return false;
        return AppendInRoom(count, &value, sizeof value, unsorted);
    }
    // After an object list's general insert: the mark of AppendWideInRoom, for a pointer's
    // width.
    void SetWideAppendMark() {
        SetAppendsInPlace(AppendsMayGoInPlace() ? static_cast<int32_t>(sizeof(uintptr_t)) : 0);
    }
    int32_t RawInsertInOrder(uintptr_t value);
    bool RawReplaceAt(int32_t index, uintptr_t value);
    int32_t RawFind(uintptr_t value, int32_t after);
    uintptr_t ReadSlot(int32_t index);
    // An element's value from its bytes in memory (0 for null).
    uintptr_t FromBytes(const void* element) const;
    void WriteSlot(int32_t index, uintptr_t value);

    void WriteElementBytes(int32_t index, const void* element, int32_t size) override;
    int32_t InsertBytesBefore(int32_t index, const void* element, bool unsorted) override;
    // Copies the storage of this list into `copy` (after CList's part of a clone).
    void CloneStorageInto(CList32* copy, CObject* destination);
    // Empties the storage without telling anyone (before a stored list's elements come back).
    void DropStorage();
    // The elements' bytes for reading in place, for the readers of kinds built on this one:
    // the memory block, or the storage item locked for reading through `h` (`*locked` set, to
    // be given back with ReleaseElementsInPlace); null when the list has no storage.
    const uint8_t* ElementsInPlace(THandle* h, bool* locked) {
        *locked = false;
        if (memoryData) return memoryData;
        if (dataItem.IsEmpty()) return nullptr;
        dataItem.Lock(h, false);
        *locked = true;
        return h->Lock();
    }
    void ReleaseElementsInPlace(THandle* h) { dataItem.Unlock(h, false); }
    // The pointer-wide elements' bytes when they can be read without a call, for the object
    // lists' At: the memory block, or a memory item's bytes; null when ReadWideLocked or the
    // general way must read them. Laid out so that a list in a storage item, the usual kind,
    // passes without a taken branch.
    const uint8_t* WideElementsInPlace() const {
        if (memoryData) [[unlikely]]
            return memoryData;
        const Sorvex::IItemRecord* record = dataItem.Record();
        return record ? static_cast<const uint8_t*>(record->DataInPlace()) : nullptr;
    }
    // Reads the pointer-wide element at `index` from the memory block or under the pointer
    // lock of the storage item; false when the storage cannot be read so and the general way
    // must.
    bool ReadWideLocked(int32_t index, uintptr_t* out) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(sizeof(uintptr_t)) * (index - 1);
        if (memoryData) {
            std::memcpy(out, memoryData + at, sizeof *out);
            return true;
        }
        Sorvex::IItemRecord* record = dataItem.Record();
        if (!record) return false;
        const auto* data = static_cast<const uint8_t*>(record->LockPtr(false));
        if (data) std::memcpy(out, data + at, sizeof *out);
        record->UnlockPtr(false);
        return data != nullptr;
    }

private:
    // A list in its memory block moves into `made`, which holds its elements already.
    void TakeItem(const RItem& made);
    // Whether this object is the plain list itself (kinds built on it address their elements
    // otherwise): the object's own type, compared inline instead of asking the class through
    // a call on every read. The type information's addresses are compared, not its names
    // (which `==` compares by strcmp whenever the kinds differ): one type has one record, and
    // a copy of it elsewhere would only send a plain list the general way.
    bool IsPlainKind() const { return &typeid(*this) == &typeid(CList32); }
    // Whether the elements lie as the plain list's do, each `width` bytes in order behind the
    // memory block or the storage item's start: the plain list, and every object list (the
    // only kinds with pointer-wide elements, whose addressing is final on this one's).
    bool LaidOutAsPlain() const {
        return width == static_cast<int32_t>(sizeof(uintptr_t)) || IsPlainKind();
    }
    // The width tells the object lists apart only where a pointer is wider than the plain
    // list's 32-bit element: elsewhere every 32-bit kind with its own addressing would pass.
    static_assert(sizeof(uintptr_t) > 4, "object lists are told by their pointer-wide elements");
    int32_t SlowAt(int32_t index);
    // The one inline append of both widths, for a list its caller found may take it: the
    // element's `size` bytes behind the `n` elements there are, into the room of the memory
    // block or of a memory item; false when there is no such room and the caller must go the
    // general way. The caller reads the count once and passes it, and the count is written
    // from that copy: the element's store may alias the field, and reading it back would put a
    // store and its load on every append's path.
    bool AppendInRoom(int32_t n, const void* value, size_t size, bool unsorted) {
        if (n >= capacity) return false;
        uint8_t* data = memoryData;
        if (!data) {
            Sorvex::IItemRecord* record = dataItem.Record();
            data = record ? static_cast<uint8_t*>(record->DataInPlace()) : nullptr;
            if (!data) return false;
        }
        std::memcpy(data + size * static_cast<size_t>(n), value, size);
        CountAppended(n, unsorted);
        return true;
    }
    // Appends behind the last element of a plain list, growing its storage for one more
    // element by the storage's rule (past the memory block through GrowForAppend, the home of
    // that growth for every append that skips the general way's steps).
    bool AppendInPlace(uintptr_t value, bool unsorted);
    // Grows the storage of a list whose `count` elements fill it, for `n` elements, by the
    // storage item's rule: the growth of AppendInPlace and GrowAndAppend past the memory block.
    void GrowForAppend(int32_t n);
    // The inline append's way on to a full memory item: it grows and takes the value as
    // AppendInPlace grows it, without the general way's steps; false when the list must go
    // that way.
    bool GrowAndAppend(int32_t value, bool unsorted);
    // An append out of order: a kept-sorted list no longer counts as in order.
    void AppendedOutOfOrder(bool unsorted) {
        if (unsorted && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
    }
    // Counts the element appended behind the `n` there were (the count written from the
    // caller's copy, so that the append's own store is not read back).
    void CountAppended(int32_t n, bool unsorted) {
        AppendedOutOfOrder(unsorted);
        count = n + 1;
    }
    int32_t BisectSmall(int32_t key, int32_t after);
    // BisectSmall under a lock of the storage item, for items whose bytes are not in place.
    int32_t BisectLocked(int32_t key, int32_t after);
    // Whether a find may bisect: a plain list of 32-bit elements kept sorted, found by its own
    // compare with no filter. The caller sees to the order and the count.
    bool FindsByBisecting() const {
        constexpr uint16_t kBisected = kListFindByCompare | kListKeepSorted | kListBinarySearch;
        return (ListFlags() & kBisected) == kBisected && width == 4 && !Filter() && IsPlainKind();
    }
    void SetUp(int32_t capacity, int sizeHint);
    // Where new storage items go: the owner's container, or memory only.
    CItemContainer* StorageContainer() const;
    int32_t EstablishCapacity();
    void ResizeItem(int32_t slots);

    // The slots of the storage: of the memory block (never more than it holds), or of the
    // storage item; 0 until worked out again (EstablishCapacity).
    int32_t capacity = 0;
    uint8_t* memoryData = nullptr;
    RItem dataItem;
    int32_t width = 4; // bytes per element in memory
};
