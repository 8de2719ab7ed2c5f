// CList: the root of the dynamic lists. Elements are addressed by 1-based signed 32-bit
// indexes (0 means none); the kinds keep the elements, CList the count, the element type, the
// sort and lookup flags, the element filter, the collected change notices, the table of freed
// slots and the chain of iterators walking the list. Element storage may move, so an element
// is reached only through a THandle between ComputeAddress and ReleaseAddress.
#pragma once

#include "core/kernel/double_linked.h"
#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/numeric/compare_bits.h"

#include <cstdint>
#include <vector>

class CList;
struct THandle;
class TListIterator;
class TStream;
struct TListStreamHead;

constexpr uint32_t kCListClassTag = 0xCE042;

// Flags of a list.
constexpr uint16_t kListKeepSorted = 0x0001; // put in order (by Compare) before it is read
constexpr uint16_t kListFindByCompare = 0x0002;
constexpr uint16_t kListBinarySearch = 0x0004; // with kListKeepSorted, Find bisects
constexpr uint16_t kListOrderSettled = 0x0008; // in order, or positions pinned by freed slots
constexpr uint16_t kListReuseSlots = 0x0010;   // deleting frees the slot in place
constexpr uint16_t kListStorage1 = 0x0020;     // storage choices of the kinds
constexpr uint16_t kListStorage2 = 0x0040;

// From this many elements on, a sorted list is searched by halving.
constexpr int32_t kBinarySearchThreshold = 20;

// Bit 0x0001 of SetArrayCount's `how`: the caller tells the iterators itself.
constexpr uint16_t kCountIteratorsTold = 0x0001;

// Status codes, messages and elements of lists.
constexpr int32_t kStatusBadListIndex = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusCloneRequestRefused = static_cast<int32_t>(0x80050818);
constexpr uint32_t kMsgListChange = 0xCE054;
constexpr uint32_t kElemListChange = 0xCE077;
constexpr uint32_t kTypeListChangePtr = 0xE5850;   // a pointer to a change record
constexpr uint32_t kTypeListChangeBytes = 0xE5840; // a copy of a change record
constexpr uint32_t kPropElementToken = 0x6A01A;
constexpr uint32_t kPropElementValue = 0x6A03A;
constexpr uint32_t kPropElementData = 0x6A08A;
constexpr uint32_t kPropElementName = 0x7D01A;
constexpr uint32_t kPropListCount = 0x6A0AA;

// Kinds of change records.
constexpr int32_t kListChangeAll = 0;
constexpr int32_t kListChangeInserted = 2;
constexpr int32_t kListChangeDeleted = 3;
constexpr int32_t kListChangeAdded = 4; // appended or in a reused slot of a slot-reusing list
constexpr int32_t kListChangeFreed = 5;
constexpr int32_t kListChangeExchanged = 6;
constexpr int32_t kListChangeElement = 7;

// One change of a list, sent in a change message or collected while notices are suspended.
struct TListChangeInfo {
    TListChangeInfo* older = nullptr;
    TListChangeInfo* newer = nullptr;
    int32_t kind = 0;
    int32_t index = 0;
    int32_t second = 0; // kinds 6 and 7 only: the second index or the caller's change code

    // The oldest record reachable through the older links (null for null).
    static TListChangeInfo* FirstChange(TListChangeInfo* info);
    // Sends the record alone (its links cleared) with `list` as sender.
    void Send(CObject* list);
};

struct TListOperand {
    THandle* handle = nullptr; // on the operand's bytes
    int32_t size = 0;
    uint32_t type = 0; // 0 for a list element
};

// Filter operation codes.
constexpr int32_t kFilterElementValue = 0;
constexpr int32_t kFilterElementToken = 1;
constexpr int32_t kFilterCompare = 3;
constexpr int32_t kFilterElementData = 4;
constexpr int32_t kFilterGetElementProperty = 6;
constexpr int32_t kFilterGetListProperty = 7;
constexpr int32_t kFilterRemoved = 8;
constexpr int32_t kFilterTransfer = 9;
constexpr int32_t kFilterNewElement = 10;
constexpr int32_t kFilterDropElement = 11;
constexpr int32_t kFilterSetListProperty = 12;
constexpr int32_t kFilterSetElementProperty = 13;

// What every filter record begins with; the rest depends on the code.
struct TListFilterData {
    int32_t code = 0;
    CList* list = nullptr;
    int32_t index = 0; // 0 for the list as a whole
    TValue* value = nullptr;
    uint32_t tag = 0;
    int32_t result = 0;
};

struct TListCompareFilterData {
    int32_t code = 0;
    CList* list = nullptr;
    uint16_t result = 0;
    TListOperand first;
    TListOperand second;
};

// Code 9: make the target element that corresponds to a source element.
struct TListTransferFilterData {
    int32_t code = kFilterTransfer;
    CList* list = nullptr; // the target
    CList* source = nullptr;
    int32_t sourceIndex = 0;
    uint32_t value = 0;
    int32_t result = 0;
};

// Codes 10 and 11: an element of a use-counted list was made or loses its last use.
struct TListElementFilterData {
    int32_t code = 0;
    CList* list = nullptr;
    int32_t index = 0;
    THandle* data = nullptr;
};

using TListFilter = bool (*)(TListFilterData*);

// The table of freed slots: one block, present while at least one slot is free.
struct TListFreeSlots {
    int32_t byteCount; // bytes in the bit map
    int32_t freeCount;
    uint8_t bits[1]; // bit i & 7 of byte i / 8 is set when slot i is free
};

class CList : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CList(const CObject* owner, uint16_t flags, uint32_t dataType);
    CList();
    CList(const RItem& item, TClassInstanceSize size);
    ~CList() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    CObject* Clone(TClonePB* pb) override;
    // The cluster form: the filter by its registered tag, the table of freed slots as entry
    // 0xCE017. The kinds restore their elements before this part runs on reading.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Element operations of the kinds.
    virtual int32_t Count() const { return count; }
    virtual void SetArrayCount(int32_t n, uint16_t how);
    virtual int32_t VInsertBefore(int32_t index, const TValue* value, bool unsorted);
    virtual int32_t VInsertInOrder(const TValue* value);
    virtual bool VReplaceAt(int32_t index, const TValue* value);
    virtual void VGetAt(int32_t index, TValue* out);
    virtual int32_t VFind(const TValue* value);
    virtual void DeleteAt(int32_t index);
    virtual int32_t ComputeAddress(int32_t index, THandle* h, bool forChange);
    virtual void ReleaseAddress(int32_t index, THandle* h, bool forChange);
    virtual void Compare(TListCompareFilterData* data);
    virtual bool IsEmpty() { return Count() == 0; }
    virtual void Sort();
    virtual void SwapElements(int32_t a, int32_t b);
    // The stream form: CList's part (count, data type, freed slots), then the kind's elements.
    // Reading checks the whole form against the stream before it changes the list, and leaves
    // the list as it was when the stream is short or does not hold together.
    virtual void WriteContents(TStream& stream);
    virtual void ReadContents(TStream& stream);

    uint16_t ListFlags() const { return listFlags; }
    void SetListFlags(uint16_t set) {
        listFlags |= set;
        if (set & kListReuseSlots) appendsInPlace = 0;
    }
    void ClearListFlags(uint16_t clear) { listFlags &= static_cast<uint16_t>(~clear); }
    // A kept-sorted list whose order may have changed is put in order again before it is next
    // read; other lists are left alone.
    void ClearChangedFlag() {
        if (listFlags & kListKeepSorted) ClearListFlags(kListOrderSettled);
    }
    bool NeedsSorting() const {
        return (listFlags & (kListKeepSorted | kListOrderSettled)) == kListKeepSorted;
    }
    uint32_t DataType() const { return dataType; }

    int32_t RefCon() const { return refCon; }
    void SetRefCon(int32_t value) { refCon = value; }
    uint32_t ListKey() const { return listKey; }
    void SetListKey(uint32_t key);
    CList* NextList() const { return nextList; }
    void SetNextList(CList* list);
    CList* FollowChain(int n);
    int FindInChain(CList* list);

    int32_t UsedCount() const;
    bool ElementValid(int32_t index) const;
    static bool ElementValid(const CList* list, int32_t index) {
        return list && list->ElementValid(index);
    }
    void CheckIndex(int32_t index) const;
    int32_t PartCodeToIndex(const TValue* part) const;

    void EnableSorting(bool withLookup);
    uint16_t CompareElements(int32_t a, int32_t b);
    // Halving search over from..to for the key; answers the index of an equal element or 0,
    // with the insertion point in *position.
    int32_t BinarySearch(const THandle& key, int keySize, uint32_t keyType, int32_t* position,
                         int32_t from, int32_t to);
    void QuickSort(int32_t first, int32_t last);
    // When the list stands in strict order but for its last element (one appended), takes that
    // element to its place and answers true: with every element strictly before the next, that
    // is the one order a sort can give. Answers false, having changed nothing, otherwise.
    bool SortLastIntoPlace();

    // Change notices.
    void NotifyAboutInsert(int32_t index);
    void NotifyAboutDelete(int32_t index);
    void NotifyExchange(int32_t a, int32_t b);
    void NotifyNewAt(int32_t index);
    // A slot was freed (here or in the list this one keeps the values of).
    virtual void NotifyFreeAt(int32_t index);
    // Answers the record collected for the change when notices are suspended.
    TListChangeInfo* NotifyChangeAt(int32_t index, uint32_t code);
    void NotifyAllChanged();
    void SuspendNotifications();
    void ResumeNotifications();
    bool NotificationsSuspended() const { return suspension > 0; }
    TListChangeInfo* LastNotification() const { return lastChange; }
    void ClearNotifications(TListChangeInfo* keep);
    void ClearNotifications() { ClearNotifications(nullptr); }

    // Filters.
    TListFilter Filter() const { return filter; }
    void SetFilter(TListFilter function);
    void SetFilter(uint32_t tag);
    uint32_t FilterTag() const { return filterTag; }
    static TListFilter LookupFilter(uint32_t tag);
    static uint32_t LookupFilterTag(TListFilter function);
    void LastFilterCall();
    bool CompareFilter(TListCompareFilterData* data);
    int32_t GetPropertyWithFilter(uint32_t tag, TValue* out, const TValue* part);
    int32_t SetPropertyWithFilter(uint32_t tag, const TValue* in, const TValue* part);

    // Free slots.
    int32_t ReUseElement();
    void MarkElementFree(int32_t index);
    void MarkElementUse(int32_t index);
    int32_t FreeCount() const { return freeSlots ? freeSlots->freeCount : 0; }
    bool SlotFree(int32_t index) const;

    // The iterators attached to the list.
    TListIterator* Iterators() const { return iterators; }
    // The mark that appending behind the last element may skip the general way as far as the
    // list's kind, element width, iterators, slot reuse and cluster go (room, storage and
    // observers are looked at on every append): the element width it holds for (4 for the
    // plain 32-bit list, a pointer's for the object lists, a fixed-size list's element size
    // up to 255), 0 for none. The general insert of those kinds sets it after checking them
    // all; every change that may end one of them clears it. Each inline append asks for its
    // own width, so that one kind's append never takes a list the mark was set for the
    // other's, nor a fixed-size list's append one whose element size has changed since. A
    // width of 0 would match the mark when it is down: callers ask only for widths of 1 or more
    // (every list's element size is).
    bool AppendsInPlaceOf(int32_t width) const { return appendsInPlace == width; }
    void AttachIterator(TListIterator* iterator);
    void DetachIterator(TListIterator* iterator);
    // Asks every attached iterator to let go of element addresses (before storage moves).
    void CloseIteratorAccess();
    void TellIteratorsInsert(int32_t index);
    void TellIteratorsDelete(int32_t index);

    // The registered filters.
    static TDoubleLinked sFiltersList;

protected:
    // Insert in order: writes the element into a reused slot (answering it), or answers 0.
    int32_t InsertIntoFreeSlot(const void* element, int32_t size);
    // Writes an element's bytes at the index (used for reused slots); kinds override.
    virtual void WriteElementBytes(int32_t index, const void* element, int32_t size);
    // Shared insert-in-order rule: reuse a slot, append, or search the place.
    int32_t InsertInOrderBytes(const void* element, int32_t size);
    virtual int32_t InsertBytesBefore(int32_t index, const void* element, bool unsorted);
    // After an element was written at `index`: the order flag, the iterators and the notice.
    void ElementInserted(int32_t index, bool unsorted);
    // Shared find rule for lists with kListFindByCompare.
    int32_t FindByCompare(const void* key, int32_t size, int32_t after);
    void SortIfNeeded() {
        if (NeedsSorting()) Sort();
    }
    void ClusterChanged() { SetClusterDirty(); }
    // The part of the mark every kind shares, for its general insert to check: nobody walks
    // the list, it reuses no slots and lies in no cluster (objects join one only when they are
    // made, so a list outside one stays outside). Each kind adds its own part.
    bool AppendsMayGoInPlace() const {
        return !iterators && !(listFlags & kListReuseSlots) && !(Flags() & kObjInCluster);
    }
    // Sets the mark for elements of `width` bytes (1 to 255), or clears it (0).
    void SetAppendsInPlace(int32_t width) { appendsInPlace = static_cast<uint8_t>(width); }
    void WriteListHead(TStream& stream);
    void ReadListHead(TStream& stream, TListStreamHead* head);
    // After the kind has set the count and its elements: the data type and the freed slots.
    void ApplyListHead(const TListStreamHead& head);

    int32_t count = 0;
    uint32_t dataType = 0;
    // While a cluster is read: the stored count, kept apart (the count stays 0) from the raw
    // part's reading until the kind has rebuilt its elements.
    int32_t storedCount = 0;
    static int16_t ListFlagsOffset();
    // The count another list read from the same cluster has once its kind has rebuilt its
    // elements: the stored one while that is still to come.
    static int32_t CountOnceRead(const CList* list) {
        return list->storedCount != 0 ? list->storedCount : list->count;
    }

private:
    void Notify(int32_t kind, int32_t index, int32_t second);
    void SendRecord(TListChangeInfo* info, bool copy, bool post);
    TListChangeInfo* Collect(int32_t kind, int32_t index, int32_t second);
    void FreeCollected(TListChangeInfo* newest, TListChangeInfo* keep);
    void MakeFreeSlots(int32_t bytes);
    void DropFreeSlots();

    uint32_t listKey = 0;
    CList* nextList = nullptr;
    uint32_t filterTag = 0; // the stored form of the filter
    TListFilter filter = nullptr;
    uint16_t listFlags = 0;
    uint8_t suspension = 0;
    uint8_t appendsInPlace = 0; // in memory only: never part of a stored form
    TListChangeInfo* lastChange = nullptr;
    TListFreeSlots* freeSlots = nullptr;
    TListIterator* iterators = nullptr;
    int32_t refCon = 0;
};

// A chain of keyed lists headed by one pointer that holds one reference (an owner's property
// lists). Each link holds the next list.
namespace PropertyChain {
// Takes over the caller's reference to `list`: as the new head, or else right after the head.
void Insert(CList*& head, CList* list, bool asHead);
// Unlinks `list`, giving back the chain's reference; false when it is not in the chain.
bool Remove(CList*& head, CList* list);
// The first list of the key, or null.
CList* Find(CList* head, uint32_t key);
// Gives back every list of the chain.
void Release(CList*& head);
// The lists of a chain just read from storage, after each link was checked to be a list and
// the chain to end (a ring or a foreign object throws kStatusBadCluster).
std::vector<const CList*> CheckedStored(const void* head);
} // namespace PropertyChain
