// CVarRecordList: the shared ground of the variable-size lists whose elements begin with
// entries that each name a storage item: the dependency store (every element is a run of such
// entries) and the variable address list (every element has one in front of its data). In
// memory an entry is a held item record (pointer-wide) and a 32-bit value; stored, it is the
// item's 4-byte persistent id in its container (high byte first, so that it reads the same in
// either byte order) followed by the value in the cluster's byte order.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/lists/var_list.h"

#include <cstdint>

// One entry: the item record (one reference held by the list) and the 32-bit value.
struct TRecordEntry {
    Sorvex::IItemRecord* item = nullptr;
    uint32_t value = 0;
};

constexpr int32_t kRecordEntryBytes = static_cast<int32_t>(sizeof(void*)) + 4;
constexpr int32_t kStoredRecordEntryBytes = 8;

class CVarRecordList : public CVarList {
public:
    CVarRecordList(const CObject* owner, int32_t capacity, int sizeHint, uint16_t flags,
                   uint32_t dataType)
        : CVarList(owner, capacity, sizeHint, flags, dataType) {}
    CVarRecordList() = default;
    CVarRecordList(const RItem& item, TClassInstanceSize size) : CVarList(item, size) {}
    ~CVarRecordList() override;

    // The cluster form: every entry written as {persistent id, value}; read back, checked
    // (each id must name an item of the cluster's container) and turned into live records.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // The stream form is refused both ways (0x8003C038): a record has no meaning outside
    // its document, and one taken from outside data would be followed blindly.
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    // The entries of an element in memory form; false for an invalid element or one in its
    // stored form.
    static TRecordEntry EntryAt(const uint8_t* entry);
    static void PutEntry(uint8_t* entry, const TRecordEntry& value);
    // A stored id: high byte first whatever the cluster's byte order.
    static uint32_t LoadStoredId(const uint8_t* p);
    static void StoreStoredId(uint8_t* p, uint32_t id);

protected:
    // Whether every byte of an element is entries (true) or only its first entry is (a
    // header in front of the element's own data).
    virtual bool AllEntries() const = 0;
    // Whether the elements hold live records (not the ids of their stored form).
    bool HoldsLiveRecords() const { return !storedForm; }
    // Releases every record of every valid element and clears it (the kinds' destructors).
    void ReleaseAllRecords();
    // The number of entries in front of an element of `size` memory bytes.
    int32_t EntriesIn(uint32_t size) const;
    // Raw element access for the kinds.
    uint8_t* ElementBytes(int32_t index, uint32_t* size, bool forChange) {
        return RawAddress(index, size, forChange);
    }

    bool storedForm = false; // the elements hold persistent ids

private:
    void WriteStoredForm(TStream& stream, Sorvex::IItemRecord* cluster);
    void ReadStoredForm(Sorvex::IItemRecord* cluster, bool reversed);
};
