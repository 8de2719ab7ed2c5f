// CFixedAddrList: a persistent list of addresses, each with data of one fixed size. Every
// element begins with an address header {item record, part} that the accessors hide. The
// elements lie in the list's data item, which calls the list as its owner on the data's
// passes: stored, a header is the item's 4-byte persistent id (high byte first) and the part,
// and the stored element size counts it so; in memory it is the held record (pointer-wide) and
// the part. A clone can keep single elements waiting for their transfer in a bit array.
#pragma once

#include "storage/address_lists/var_addr_list.h"
#include "core/lists/fixed_list.h"

#include <cstdint>
#include <vector>

class CBitArray;
class CMivoDocument;
class TAddress;

constexpr uint32_t kCFixedAddrListClassTag = ClassId(0x28F5); // 0x147A842

class CFixedAddrList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Unless growth is kAddrListNoAllocation the list starts with room for `count` elements
    // (1 when not positive).
    CFixedAddrList(const CObject* owner, int16_t dataSize, int32_t count, int16_t growth,
                   uint16_t flags, uint32_t refCon);
    CFixedAddrList();
    CFixedAddrList(const RItem& item, TClassInstanceSize size);
    ~CFixedAddrList() override;

    int16_t DataSize() const { return static_cast<int16_t>(elementSize - kRecordEntryBytes); }
    bool Counting() const { return (ListFlags() & kAddrListCounting) != 0; }

    // A null address stores an empty header, null data zero bytes.
    int32_t InsertBefore(int32_t index, const TAddress* address, const void* data, bool unsorted);
    // Appends; a list that reuses freed elements fills a freed one first.
    int32_t InsertInOrder(const TAddress* address, const void* data);
    // A null address or data pointer leaves that part unchanged.
    void ReplaceAt(int32_t index, const TAddress* address, const void* data);
    void GetAt(int32_t index, TAddress* address, void* data);
    void GetAt(int32_t index, void* data) { GetAt(index, nullptr, data); }
    TAddress AddressAt(int32_t index);
    // Zeroes the element, giving its item back.
    void ClearAt(int32_t index);
    void DeleteAt(int32_t index) override;
    int32_t CloneEleFrom(CFixedAddrList* source, int32_t index);
    void SetArrayCount(int32_t n, uint16_t how) override;
    int32_t ComputeAddress(int32_t index, THandle* h, bool forChange) override;

    // Cloning into another document, as a whole (the transfer pass of a clone) or element by
    // element: RequestClone clones what the element names now and marks it pending;
    // TransferOne transfers it and answers the transfer's result.
    void SetNotYetTransferred(bool pending);
    bool UnTransfered(int32_t index);
    void RequestClone(int32_t index);
    bool TransferOne(int32_t index, void* data);
    CObject* Clone(TClonePB* pb) override;

    // The data item's passes and the list's storage steps.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    void WriteContents(TStream& stream) override;
    void ReadContents(TStream& stream) override;

    CBitArray* PendingClones() const { return pending; }

protected:
    int32_t ElementHeaderBytes(bool* number) const override;
    // The data and the stored header {4-byte id, part}.
    int16_t StoredElementSize() const override;

private:
    bool HoldsRecords() const;
    void Own();
    void StoreAddress(int32_t index, const TAddress& address);
    // Stores a transferred address, whose use the document has moved already.
    void StoreTransferred(int32_t index, const TAddress& address);
    // Takes the element's item out (nulled in the element); the caller gives it back.
    Sorvex::IItemRecord* TakeItem(int32_t index);
    void DropPending();
    void ClearPending(int32_t index, bool remove);
    CMivoDocument* TargetDocument() const;
    // The element size read (the stored form's, or the memory's that 64-bit writes stored
    // before) becomes the memory's.
    void TakeStoredElementSize(TFEFlattenPB* pb);
    // The passes: the stored layout into the memory layout with records, the records into
    // the stored layout, the records let go.
    void LoadRecords(Sorvex::IItemRecord* item);
    void WriteRecords(Sorvex::IItemRecord* item);
    void DropRecords(Sorvex::IItemRecord* item);
    // The stored layout of n elements widened in the item to the memory layout, ids still in
    // it (strict: an id that names no item fails); answers the stored bytes.
    std::vector<uint8_t> WidenStoredLayout(Sorvex::IItemRecord* item, int32_t n, bool strict);
    // Puts the stored bytes back into the item, in their stored form.
    static void RestoreStoredLayout(Sorvex::IItemRecord* item, const std::vector<uint8_t>& stored);
    // The ids in the memory layout turned into records.
    void ResolveIds(Sorvex::IItemRecord* item);

    CBitArray* pending = nullptr;
    RItem ownedItem;
};
