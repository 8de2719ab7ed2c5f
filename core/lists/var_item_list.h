// CVarItemList: a variable-size list whose elements each begin with a held storage-item record
// (one reference, pointer-wide in memory; stored as the record's 4-byte persistent id)
// followed by the caller's bytes. Element sizes, access and searching see the bytes after the
// record.
#pragma once

#include "core/lists/var_list.h"
#include "core/kernel/storage_item.h"

#include <cstring>

constexpr uint32_t kCVarItemListClassTag = 0xD6042;

class CVarItemList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CVarItemList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags,
                 uint32_t dataType);
    CVarItemList();
    // Made by the cluster reader, in the cluster of the item.
    CVarItemList(const RItem& item, TClassInstanceSize size);
    ~CVarItemList() override;

    // The element's record without a reference added; null for none or an invalid index. An
    // element read with its record left for later gets it here (kStatusBadCluster when its id
    // names no item of the cluster's container).
    Sorvex::IItemRecord* At(int32_t index);
    // Whether the element holds a record, or an id waiting to be made one, without making it.
    bool HoldsRecord(int32_t index) {
        bool waiting = false;
        return HeldRecord(index, &waiting) || waiting;
    }
    // The next read from a cluster leaves each element's record to its first use: the
    // elements keep their persistent ids until asked for (a document's component entries,
    // most of which an open never asks for). Writing the list, or copying it, makes them all.
    void MakeRecordsWhenAsked() { recordsWhenAsked = true; }
    // Makes the records of every element still waiting for its first use, in order (for a
    // caller about to ask for them all); a failure leaves that element and the rest waiting.
    void MakeWaitingRecords();
    // The record (a reference added) and min(size, maximum) data bytes; *size gets the data
    // size. Either output may be null.
    void GetAt(int32_t index, RItem* record, void* buffer, uint32_t maximum, uint32_t* size);
    // Whether the element holds a record or an id waiting to be made one and, when it does, its
    // data as GetAt gives them, in one look at the element (a record waiting stays waiting).
    bool GetHeldData(int32_t index, void* buffer, uint32_t maximum, uint32_t* size);
    void GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) override;
    // The list takes a reference of its own to the record (which may be null).
    int32_t InsertBefore(int32_t index, Sorvex::IItemRecord* record, const void* bytes,
                         uint32_t size, bool unsorted);
    int32_t InsertInOrder(Sorvex::IItemRecord* record, const void* bytes, uint32_t size);
    // Without a record: the element gets none.
    int32_t InsertInOrder(const void* bytes, uint32_t size) override;
    // Stores a different record; with bytes the data become them. Answers whether anything
    // changed.
    bool ReplaceAt(int32_t index, Sorvex::IItemRecord* record, const void* bytes, uint32_t size);
    bool ReplaceAt(int32_t index, const void* bytes, uint32_t size) override;
    bool VReplaceAt(int32_t index, const TValue* value) override;
    void DeleteAt(int32_t index) override;
    // A slot freed for reuse (a dictionary's entry deleted) lets go of its record.
    void NotifyFreeAt(int32_t index) override;
    void SetArrayCount(int32_t n, uint16_t how) override;
    uint32_t ElementSize(int32_t index) override;
    // In a cluster the records travel as their persistent ids in the cluster's container.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void SetElementSize(int32_t index, uint32_t size) override;
    // No stream form: the elements begin with live records of the container.
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;
    CObject* Clone(TClonePB* pb) override;

protected:
    int32_t HeaderBytes() const override { return kRecordBytes; }
    // Stored, each record is its 4-byte id; read, the ids (4 bytes wide, or the pointer-wide
    // ids that 64-bit writes kept before) go into the slots of their records.
    bool StoredElements(TFEFlattenPB* pb, std::vector<uint32_t>* starts,
                        std::vector<uint8_t>* data) override;
    void TakeStoredElements(TFEFlattenPB* pb, std::vector<uint32_t>* starts,
                            std::vector<uint8_t>* data) override;

private:
    static constexpr int32_t kRecordBytes = static_cast<int32_t>(sizeof(void*));
    // Marks a slot that holds a persistent id shifted up by one bit (records are aligned, so
    // their lowest bit is clear) until the element's record is first asked for.
    static constexpr uintptr_t kWaitingIdMark = 1;

    // Makes room for the record in front of an element that has none.
    void EnsureRecordSlot(int32_t index);
    // Stores the record (reference added) and releases the one it replaces.
    void SetRecord(int32_t index, Sorvex::IItemRecord* record);
    void ReleaseRecords(int32_t from, int32_t to);
    // The element's record slot; null for an invalid index or an element without one.
    uint8_t* RecordSlot(int32_t index) {
        uint32_t whole;
        return RecordSlot(index, &whole);
    }
    // The same, and the element's whole size (its slot and data). Inline in this list's own
    // walks over its slots (the close of a document lets go of a record an element, a walk
    // makes and asks for one): the index's range and free slot asked here, not through the
    // list's general validity call.
    [[gnu::always_inline]] uint8_t* RecordSlot(int32_t index, uint32_t* whole) {
        *whole = 0;
        // The element's validity (its range, a slot given up for reuse) asked once: its place
        // is then found without the index's checks.
        if (storedRecords || index < 1 || index > count) return nullptr;
        if ((ListFlags() & kListReuseSlots) && SlotFree(index)) return nullptr;
        uint8_t* p = RawAddressOfValid(index, whole);
        return p && *whole >= static_cast<uint32_t>(kRecordBytes) ? p : nullptr;
    }
    // The record the element holds, without making one: null for none, and for an id left for
    // its first use (then *waiting is set, when given).
    Sorvex::IItemRecord* HeldRecord(int32_t index, bool* waiting) {
        uint32_t whole;
        const uint8_t* p = RecordSlot(index, &whole);
        if (!p) return nullptr;
        uintptr_t slot;
        std::memcpy(&slot, p, sizeof slot);
        if (slot & kWaitingIdMark) {
            if (waiting) *waiting = true;
            return nullptr;
        }
        return reinterpret_cast<Sorvex::IItemRecord*>(slot);
    }
    // Makes the record of a waiting id, through the list's own cluster (none once the list is
    // cut loose from it), and keeps it in the element's slot (making it leaves the list as it
    // is, so the slot stays where it was).
    Sorvex::IItemRecord* RecordOfWaitingId(uint8_t* slot, uintptr_t id);
    // The same for a run of waiting ids (each 1 to 2^32 - 1) in one call to the container:
    // each record goes to its slot, up to the first id that fails, which leaves it and the
    // rest waiting.
    static constexpr int32_t kWaitingRun = 64;
    void RecordsOfWaitingIds(uint8_t* const* slots, const uint32_t* ids, int32_t n);

    bool storedRecords = false;    // while read: the elements hold persistent ids, not records
    bool recordsWhenAsked = false; // the next read leaves the records to their first use
    bool idsWaiting = false;       // some element holds an id until its first use
};
