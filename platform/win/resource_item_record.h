// XResourceItemRecord: an item over the bytes of one resource. Reading looks at the mapped
// file directly; the first lock for writing gives the item a private copy, so that a caller
// that changes resource bytes never touches the file or other users of the resource.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/storage_item.h"

#include <vector>

class CWinResContainer;

// Asked of an item record through AcquireInterface: answers the record when it is a
// resource item.
extern const TGUID kIID_IResourceItem;

class XResourceItemRecord final : public Sorvex::IItemRecord {
public:
    // Keeps a reference on the container, whose files hold the bytes.
    XResourceItemRecord(CWinResContainer* container, uint32_t type, int16_t id,
                        const uint8_t* bytes, int32_t size);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    // The module's resource container.
    CItemContainer* ItemContainer() override;
    int32_t Size() override { return size; }
    bool SetSize(int32_t newSize, uint16_t allocFlags) override;
    bool IsNativeOrder() override { return true; }
    void Lock(THandle* handle, bool forWriting) override;
    void Unlock(THandle* handle) override;
    void* LockPtr(bool forWriting) override;
    void UnlockPtr(bool) override {}
    int32_t Read(int32_t position, void* destination, int32_t count) override;
    void Write(int32_t position, const void* source, int32_t count) override;

    CWinResContainer* Container() const { return container; }
    uint32_t Type() const { return type; }
    int16_t Id() const { return id; }

private:
    ~XResourceItemRecord();
    // Moves the bytes into the private copy (once).
    void MakePrivate();

    int32_t refCount = 1;
    CWinResContainer* container;
    uint32_t type;
    int16_t id;
    const uint8_t* bytes; // the file's bytes, or the private copy's
    int32_t size;
    std::vector<uint8_t> copy;
    bool isPrivate = false;
};
