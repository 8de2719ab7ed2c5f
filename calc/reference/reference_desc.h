// Reference descriptors: what a component's calculation interface makes of one of its data
// parts so that a formula can name it, relocatable and self-contained (a 12-byte header and a
// data block in one heap block), and the pair of a descriptor with the object it refers to and
// the list entries (file list, virtual-component list) that keep an outside reference alive.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CObject;
class CVarList;

constexpr uint32_t kTypeReferenceDesc = 0x1468040;  // persistent structure of the header
constexpr uint32_t kTypeObjAndRefDesc = 0x1468840;  // a value holding a TObjAndRefDesc
constexpr uint16_t kRefDescOtherByteOrder = 0x1000; // the data block is byte-swapped
constexpr int32_t kRefDescHeaderSize = 12;

struct TReferenceDesc {
    uint32_t kind;     // the class tag of the component class that made it
    uint32_t dataType; // how the data block is to be read
    uint16_t flags;
    uint16_t dataSize;
    // dataSize bytes follow

    // A new descriptor block with room for `dataSize` data bytes, header cleared; Free frees.
    static TReferenceDesc* New(uint16_t dataSize);
    // A copy in a new block of Size() bytes; null for null.
    static TReferenceDesc* Duplicate(const TReferenceDesc* source);
    // The descriptor of a stored block of `available` bytes, checked: null when the header or
    // the data it announces are not all there.
    static const TReferenceDesc* FromBytes(const void* bytes, int32_t available);

    // Stores kind and data type, the flags without kRefDescOtherByteOrder, no data.
    void Set(uint32_t newKind, uint32_t newDataType, uint16_t newFlags);
    void SetDataSize(uint16_t n) { dataSize = n; }
    // Copies n bytes behind the header (the block must have room) and clears the swap flag.
    void AddData(const void* data, uint16_t n);
    uint8_t* GetDataPtr(uint16_t* size = nullptr);
    const uint8_t* GetDataPtr(uint16_t* size = nullptr) const;
    int32_t Size() const { return dataSize + kRefDescHeaderSize; }
    static int32_t SizeNeeded(uint16_t n) { return n + kRefDescHeaderSize; }
    // For consumers that read the data as 16-bit units: swaps every unit when the block is in
    // the other byte order, and clears the flag.
    void UnitsInMachineOrder();

    static void RegisterStructure();
};
static_assert(sizeof(TReferenceDesc) == kRefDescHeaderSize);

// A copy (Free frees) of the descriptor a list keeps as its element, checked like FromBytes;
// null for an element that is not valid or holds no whole descriptor.
TReferenceDesc* CopyStoredDesc(CVarList* list, int32_t element);

// The lists of a document that a reference can hold a use of: the document's file list (a
// reference into another file) and its calculation module document's virtual-component list
// (a named component that is not present). The areas that keep those lists install this; a
// use of an entry that is not valid is neither taken nor given back.
class IReferenceListUses {
public:
    // Takes a further use of the 1-based entry; false when there is no such valid entry.
    virtual bool UseFileEntry(CObject* object, uint16_t index) = 0;
    virtual void ReleaseFileEntry(CObject* object, uint16_t index) = 0;
    virtual bool UseVirtualEntry(CObject* object, uint16_t index) = 0;
    virtual void ReleaseVirtualEntry(CObject* object, uint16_t index) = 0;

protected:
    ~IReferenceListUses() = default;
};

// Installs the lists' uses and answers the ones installed before (tests put them back).
IReferenceListUses* SetReferenceListUses(IReferenceListUses* uses);

// An object with a reference descriptor. Cleared before use; whoever holds one releases it.
struct TObjAndRefDesc {
    CObject* object = nullptr;      // one reference held
    uint16_t virtualIndex = 0;      // 1-based in the virtual-component list, 0 for none
    uint16_t fileIndex = 0;         // 1-based in the file list, 0 for none
    TReferenceDesc* desc = nullptr; // owned

    // Takes the further uses of a copy: a reference to the object, a use of each list entry,
    // and a descriptor of its own.
    void Retain();
    // Gives back what Retain took (or what the record held from its making) and clears the
    // pointers, so that a second release does nothing.
    void Release();
};

// The manager of kTypeObjAndRefDesc values: disposing releases the record, copying retains the
// copy; the record holds pointers, so it is never flattened.
uint32_t ObjAndRefDescTypeManager(int32_t operation, void* block);
// Makes `value` hold a retained copy of the record.
void SetObjAndRefDescValue(TValue* value, const TObjAndRefDesc& record);
