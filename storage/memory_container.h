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
                                  Sorvex::IItemLoader* loader) override;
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
class XMemoryItemRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    CItemContainer* AcquireItemContainer() override;
    Sorvex::IItemExtension* AcquireExtension() override { return nullptr; }
    int32_t Size() override { return size; }
    // A negative size throws 0x8003B018; 0 frees the data.
    bool SetSize(int32_t newSize, int32_t allocFlags) override;
    bool IsLoHi() override { return (flags & kLoHi) != 0; }
    bool SetLoHi(bool loHi) override;
    void LockHandle(THandle* handle, bool forWriting) override;
    void UnlockHandle(THandle* handle, bool written) override;
    void* Lock(bool) override { return data; }
    void Unlock(bool) override {}
    // A negative position reads nothing.
    int32_t ReadAt(int32_t position, void* destination, int32_t count) override;
    // Grows the item with kAllocThrow when it is shorter; a negative position or an end
    // beyond 2^31 - 1 throws 0x8003B018.
    void WriteAt(int32_t position, const void* source, int32_t count) override;
    Sorvex::IItemLoader* AcquireLoader() override;

    XMemoryItemRecord* NextItem() const { return nextItem; }

private:
    friend class CMemoryContainer;
    static constexpr uint16_t kLoHi = 0x40;
    XMemoryItemRecord(CMemoryContainer* owner, Sorvex::IItemLoader* itemLoader);
    ~XMemoryItemRecord();

    int32_t refCount = 1;
    CMemoryContainer* container;
    void* data = nullptr;
    int32_t size = 0;
    uint16_t flags = kLoHi;
    Sorvex::IItemLoader* loader;
    XMemoryItemRecord* nextItem = nullptr;
};
