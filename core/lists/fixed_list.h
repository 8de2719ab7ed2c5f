// Fixed-size element lists: elements of one byte size kept together in one storage item.
// CUseFixedList adds a use count in front of each element and reuses freed slots;
// CFixedItemList adds a held storage-item record in front of each element (pointer-wide in
// memory).
#pragma once

#include "core/lists/list.h"
#include "host/kernel/few_bytes.h"
#include "core/kernel/storage_item.h"

#include <cstddef>
#include <cstring>

class CTransferCache;
struct TFEFlattenPB;

constexpr uint32_t kCFixedListClassTag = 0xCF842;
constexpr uint32_t kCUseFixedListClassTag = 0xE2042;
constexpr uint32_t kCFixedItemListClassTag = 0xDE842;

// Flags of fixed-size lists.
constexpr uint16_t kFixedNoContainer = kListStorage1;   // the storage item is memory only
constexpr uint16_t kFixedTypeNotStored = kListStorage2; // the element type travels apart

// Growth beyond the needed count is at most this many bytes' worth of elements.
constexpr int32_t kFixedGrowthBytes = 10240;
// The data type of elements that are complete flattened values carrying their own type.
constexpr uint32_t kTypeFlattenedValue = 0x47040;

class CFixedList : public CList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CFixedList(const CObject* owner, int16_t elementSize, int32_t capacity, int sizeHint,
               uint16_t flags, uint32_t dataType);
    CFixedList();
    CFixedList(const RItem& item, TClassInstanceSize size);
    ~CFixedList() override;

    CObject* Clone(TClonePB* pb) override;
    // The cluster form: the elements stay in the storage item; a structure element type is
    // stored as its index in the document's class dictionary.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    int16_t StructureIndex() const { return structureIndex; }
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    int32_t InsertBefore(int32_t index, const void* bytes, bool unsorted) {
        // Appending an element into the room of a memory item, for a list that nobody walks or
        // watches, that reuses no slots and lies in no cluster: the bytes the general way
        // writes, without its calls. The walks, slot reuse and cluster are the kept mark, set
        // for the element size (AppendsInPlaceOf), so that a new element size goes the general
        // way, which sets it anew.
        const int32_t n = count;
        if (index > n && n < capacity && bytes && AppendsInPlaceOf(elementSize) &&
            !HasObservers()) {
            const Sorvex::IItemRecord* record = dataItem.Record();
            if (auto* in = record ? static_cast<uint8_t*>(record->DataInPlace()) : nullptr) {
                // The caller's element is the list's element size; the compiler must not take
                // the short copy's ways for other sizes as reads past a smaller one.
                const auto* from = static_cast<const uint8_t*>(bytes);
                asm("" : "+r"(from));
                CopyFewBytes(in + static_cast<ptrdiff_t>(elementSize) * n, from,
                             static_cast<uint32_t>(elementSize));
                count = n + 1;
                if (unsorted && (ListFlags() & kListKeepSorted)) ClearListFlags(kListOrderSettled);
                return n + 1;
            }
        }
        return InsertBeforeGeneral(index, bytes, unsorted);
    }
    // InsertBefore's way for every insert, which the inline append leaves the same storage as.
    int32_t InsertBeforeGeneral(int32_t index, const void* bytes, bool unsorted);
    int32_t InsertInOrder(const void* bytes);
    bool ReplaceAt(int32_t index, const void* bytes);
    bool ReplaceRestAt(int32_t index, int offset, const void* bytes);
    void GetAt(int32_t index, void* buffer);
    int32_t Find(const void* bytes, int16_t length, int16_t offset, int32_t after);
    int32_t CloneEleFrom(CFixedList* other, int32_t index);

    void DeleteAt(int32_t index) override;
    void SwapElements(int32_t a, int32_t b) override;
    void Compare(TListCompareFilterData* data) override;
    void VGetAt(int32_t index, TValue* out) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;
    void ReleaseAddress(int32_t index, THandle* h, bool forChange) override;
    void SetToChange(int32_t index, THandle* h);
    void SetArrayCount(int32_t n, uint16_t how) override;
    void Allocate(int32_t extra);
    void SetNewElementSize(int16_t size, uint32_t dataType);
    void DataTypeWasntPersistent(uint32_t dataType);

    int32_t ElementSize() const { return elementSize; }
    int32_t Capacity() const { return capacity; }
    // The number of stored elements (runs, in a run-length list).
    int32_t ElementCount() const { return count; }
    const RItem& DataItem() const { return dataItem; }

protected:
    // The whole element, whatever the kind shows callers of ComputeAddress.
    void LockElement(int32_t index, THandle* h, bool forChange);
    void UnlockElement(THandle* h, bool forChange);
    void WriteElementBytes(int32_t index, const void* element, int32_t size) override;
    int32_t InsertBytesBefore(int32_t index, const void* element, bool unsorted) override;
    // Whether the elements of a stream form may be taken in as they are.
    virtual bool StreamElementsValid(const uint8_t* data, int32_t n);
    // Frees the slot (slot-reusing lists) or removes the element.
    void RemoveElement(int32_t index);
    // What each element holds before the caller's data: its size, and whether it is a 32-bit
    // number (converted between byte orders) or raw bytes.
    virtual int32_t ElementHeaderBytes(bool* number) const;
    // The size of an element in the stored form (a clone of the stored form takes it).
    virtual int16_t StoredElementSize() const { return elementSize; }
    // Where the element size lies in the stored image of a list.
    static int32_t ElementSizeOffset();
    // Rebuilds the elements read from a cluster whose item is in the other byte order or whose
    // element structure was stored in another layout (then given back to the dictionary).
    void ConvertElements(TFEFlattenPB* pb);

    int32_t capacity = 0;
    int16_t structureIndex = 0;
    int16_t elementSize = 0;
    RItem dataItem;

private:
    int32_t EstablishCapacity();
    CItemContainer* StorageContainer() const;
    // InsertBefore's way behind the last element when the storage item has room; false when
    // the list must go the general way.
    bool AppendInPlace(const void* bytes, bool unsorted);
    // InsertBefore's way behind the last element when a memory item is full: grown by the
    // rule in one call and the element written; false when the list must go the general way.
    bool GrowAndAppend(const void* bytes, bool unsorted);
};

class CUseFixedList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUseFixedList(const CObject* owner, int16_t dataSize, int32_t capacity, int sizeHint,
                  uint16_t flags, uint32_t dataType);
    // An empty list for reading (embedded in an object that is read).
    CUseFixedList();
    CUseFixedList(const RItem& item, TClassInstanceSize size);
    ~CUseFixedList() override;

    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;
    void GetAt(int32_t index, void* buffer);
    void UseAt(int32_t index);
    void UseFreeAt(int32_t index, bool use);
    int32_t UseCountAt(int32_t index);
    int32_t InsertInOrder(const void* bytes);
    int32_t InsertIfNotThere(const void* bytes);
    bool ReplaceAt(int32_t index, const void* bytes);
    void DeleteAt(int32_t index) override;
    void StartResetUses();
    void EndResetUses();
    void RemoveCache(int32_t index);
    // The index in this list of the element that `index` denotes in `source`.
    int32_t Transfer(CUseFixedList* source, int32_t index, uint32_t value);

protected:
    int32_t ElementHeaderBytes(bool* number) const override;

private:
    // Asks the filter (code 10 or 11) about the element's data.
    void TellFilter(int32_t code, int32_t index, bool forChange);

    CTransferCache* cache = nullptr;
};

class CFixedItemList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CFixedItemList(const CObject* owner, int16_t dataSize, int32_t capacity, int sizeHint,
                   uint16_t flags, uint32_t dataType);
    CFixedItemList(const RItem& item, TClassInstanceSize size);
    ~CFixedItemList() override;
    // In a cluster the records travel as persistent ids, turned by the storage item's passes
    // over its data. The stream form is refused: the elements hold live records.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    Sorvex::IItemRecord* At(int32_t index);
    void GetAt(int32_t index, RItem* record, void* buffer);
    int32_t InsertBefore(int32_t index, Sorvex::IItemRecord* record, const void* bytes,
                         bool unsorted);
    int32_t InsertInOrder(Sorvex::IItemRecord* record, const void* bytes);
    bool ReplaceAt(int32_t index, Sorvex::IItemRecord* record, const void* bytes);
    bool ReplaceAt(int32_t index, const void* bytes);
    bool VReplaceAt(int32_t index, const TValue* value) override;
    void DeleteAt(int32_t index) override;
    int32_t Find(Sorvex::IItemRecord* record, const void* bytes, int16_t length, int16_t offset,
                 int32_t after);
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;
    // A freed slot lets go of its record.
    void NotifyFreeAt(int32_t index) override;
    // Slots cut off the end let go of their records.
    void SetArrayCount(int32_t n, uint16_t how) override;

protected:
    // The held record's slot, raw bytes: the list turns its stored 4-byte id itself.
    int32_t ElementHeaderBytes(bool* number) const override;
    // The stored form holds a 4-byte id in place of the pointer-wide record.
    int16_t StoredElementSize() const override;

private:
    void SetRecord(int32_t index, Sorvex::IItemRecord* record);
    // Tells the storage item that this list owns the records in its data (and an item it
    // owned before that it no longer does).
    void Own();
    // The storage item's passes: ids become records, records ids, records are released.
    void PassOverRecords(int16_t phase, Sorvex::IItemRecord* item);
    // Reads the stored elements (4-byte ids, or the pointer-wide ids that 64-bit writes kept
    // before) into the memory layout, with the records their ids name.
    void ReadStoredElements(TFEFlattenPB* pb);
    // Lets go of the records and leaves their stored form in the item, as it is read again
    // (after a cluster's reading failed past this list, or a list left before its cluster).
    void LeaveStoredForm();
    // Whether the elements hold live records of this list.
    bool HoldsRecords() const;

    RItem ownedItem; // the item told that this list is its owner
};

// Bytes in front of the caller's data: a use count, or a held item record.
constexpr int16_t kUseCountBytes = 4;
constexpr int16_t kItemRecordBytes = static_cast<int16_t>(sizeof(void*));
// A held record in the stored form: its persistent id.
constexpr int16_t kStoredItemIdBytes = 4;
