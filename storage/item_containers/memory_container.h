// The container of items that live in memory only: items that belong to no document (an item
// made without a container, a stream's scratch item). One instance lives while anyone holds
// it; every memory item holds it.
#pragma once

#include "core/kernel/storage_item.h"

constexpr uint32_t kCMemoryContainerClassTag = ClassId(1014);

class XMemoryItemRecord;

class CMemoryContainer : public CItemContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    ~CMemoryContainer() override;

    // A negative size is refused (0x8003B018); the data are allocated with kAllocThrow.
    Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t flags,
                                  Sorvex::IItemExtension* extension) override;
    Sorvex::IItemRecord* CreateClone(Sorvex::IItemRecord* item) override;

    // The live items, newest first.
    XMemoryItemRecord* Items() const { return items; }

private:
    friend class XMemoryItemRecord;
    XMemoryItemRecord* items = nullptr;
};

// The living memory container with a reference added, or a new one.
CMemoryContainer* AcquireMemoryContainer();

// An item of the memory container: its bytes in one block of the allocator, low byte first.
// An item that grows keeps room beyond its size (GrowWithRoom: up to half its size again), so
// that one grown in many small steps (a list appended to, a stream written) moves its bytes a
// bounded number of times; its size is only ever what was asked.
class XMemoryItemRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    CItemContainer* ItemContainer() override;
    int32_t Size() override { return size; }
    // A negative size throws 0x8003B018; 0 frees the data. Growing within the room keeps the
    // block, and the bytes gained are zero; a size no larger than the item's gives the room
    // back (it never fails: with no smaller block in the heap the larger one is kept).
    bool SetSize(int32_t newSize, uint16_t allocFlags) override;
    bool IsNativeOrder() override { return (flags & kLoHi) != 0; }
    // The data of a memory item are always low byte first.
    void SetByteOrder(bool foreign) override {
        if (!foreign) flags |= kLoHi;
    }
    void Lock(THandle* handle, bool forWriting) override;
    void Unlock(THandle* handle) override;
    void* LockPtr(bool) override { return data; }
    void UnlockPtr(bool) override {}
    // A negative position reads nothing.
    int32_t Read(int32_t position, void* destination, int32_t count) override;
    // Grows the item with kAllocThrow when it is shorter; a negative position or an end
    // beyond 2^31 - 1 throws 0x8003B018.
    void Write(int32_t position, const void* source, int32_t count) override;
    // The extension given at creation, with a reference: told (ItemClosing) when the item
    // goes away.
    Sorvex::IItemExtension* Extension() override;

    XMemoryItemRecord* NextItem() const { return nextItem; }

private:
    friend class CMemoryContainer;
    static constexpr uint16_t kLoHi = 0x40;
    XMemoryItemRecord(CMemoryContainer* owner, Sorvex::IItemExtension* itemExtension);
    ~XMemoryItemRecord();

    int32_t refCount = 1;
    CMemoryContainer* container;
    void* data = nullptr;
    int32_t size = 0;
    int32_t room = 0; // the bytes the block holds, size or more
    uint16_t flags = kLoHi;
    Sorvex::IItemExtension* extension;
    XMemoryItemRecord* nextItem = nullptr;
};
