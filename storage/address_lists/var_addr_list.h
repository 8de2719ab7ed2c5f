// CVarAddrList: a persistent list of addresses, each with data of its own size. Every element
// begins with an address header {item record, part}; the accessors hide it, so that sizes,
// element addresses and copied data all refer to the data behind it. The addresses stay valid
// through saving, reopening, byte-order changes and cloning into another document; a counting
// list also holds one persistent use of every item it names.
#pragma once

#include "storage/address_lists/var_record_list.h"
#include "core/kernel/identifier.h"

#include <cstdint>
#include <vector>

class TAddress;

constexpr uint32_t kCVarAddrListClassTag = ClassId(0x28CA); // 0x1465042

// List flags of the address lists.
constexpr uint16_t kAddrListCounting = 0x0080;          // holds one use of every item
constexpr uint16_t kAddrListNotYetTransferred = 0x0100; // a clone naming the source's items
// A construction growth that makes no initial allocation.
constexpr int16_t kAddrListNoAllocation = -16;
// Clone flags of the transfer pass: delete elements whose transfer fails, and the answer
// that some were deleted.
constexpr uint16_t kCloneDeleteFailed = 0x1;
constexpr uint16_t kCloneSomeDeleted = 0x2;
// The clone step that transfers a clone's addresses into its document.
constexpr int16_t kClonePhaseTransfer = 3;
// The one target kind a variable address list may be cloned as (when no value comes along).

class CVarAddrList : public CVarRecordList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CVarAddrList(const CObject* owner, int32_t count, int16_t growth, uint16_t flags,
                 uint32_t refCon);
    CVarAddrList();
    CVarAddrList(const RItem& item, TClassInstanceSize size);
    ~CVarAddrList() override;

    // A null address stores an empty header; null data store `size` zero bytes.
    int32_t InsertBefore(int32_t index, const TAddress* address, const void* data, int16_t size,
                         bool unsorted);
    int32_t InsertInOrder(const TAddress* address, const void* data, int16_t size);
    // A null address or data pointer leaves that part unchanged; data first resize the
    // element to `size`.
    void ReplaceAt(int32_t index, const TAddress* address, const void* data, int16_t size);
    // Copies at most `capacity` data bytes and reports the element's data size.
    void GetAt(int32_t index, TAddress* address, void* data, int16_t capacity, int16_t* size);
    void GetAt(int32_t index, void* data, int16_t capacity, int16_t* size);
    // The element's address alone.
    TAddress AddressAt(int32_t index);
    // The plain list's accessors see the data behind the header as well.
    int32_t InsertInOrder(const void* bytes, uint32_t size) override;
    bool ReplaceAt(int32_t index, const void* bytes, uint32_t size) override;
    void GetAt(int32_t index, void* buffer, uint32_t maximum, uint32_t* size) override;

    uint32_t ElementSize(int32_t index) override;
    void SetElementSize(int32_t index, uint32_t size) override;
    void DeleteAt(int32_t index) override;
    void SetArrayCount(int32_t n, uint16_t how) override;
    CObject* Clone(TClonePB* pb) override;
    // Step 11 (taken out of the document) gives the uses of a counting list back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    bool Counting() const { return (ListFlags() & kAddrListCounting) != 0; }
    // Marks the list as naming another document's items (or no longer); the list's cluster
    // item stays loaded meanwhile. A list in no cluster fails with the null-item exception.
    void SetNotYetTransferred(bool pending);

protected:
    bool AllEntries() const override { return false; }
    // A stored element too short for a header is kept as it is, naming nothing.
    bool StreamElementValid(const uint8_t*, uint32_t) override { return true; }
    int32_t HeaderBytes() const override {
        return storedForm ? kStoredRecordEntryBytes : kRecordEntryBytes;
    }

private:
    // Stores the address in the element's header.
    void StoreAddress(int32_t index, const TAddress& address);
    // Takes the element's item out (nulled in the element); the caller gives it back. Null
    // for an element without a header.
    Sorvex::IItemRecord* TakeItem(int32_t index);
    // The transfer pass of a clone: every address into the list's document.
    void TransferAll(TClonePB* pb);
};

// Storing an address in a header both address lists share: a new item takes a reference (and
// in a counting list one use) before the old one gives its use back and is released.
void StoreAddressInHeader(uint8_t* header, const TAddress& address, bool counting,
                          Sorvex::IItemRecord** old);
// Gives an item of a header back: its use (when counting) and its reference.
void ReleaseHeaderItem(Sorvex::IItemRecord* item, bool counting);
// Gives back items taken out of a list's headers, after the list is done with them: the last
// use of an item may delete its cluster, which may hold the list itself.
void ReleaseHeaderItems(const std::vector<Sorvex::IItemRecord*>& items, bool counting);
