// XWinResItemRecord: the item record of one resource of a resource file. Reads of a record that
// was never locked go straight to the file; the first lock or hold loads a copy of the data,
// which stays until the record is detached. Resources cannot be resized or written; bytes
// changed through a lock stay in the loaded copy and never reach the file. At most one record
// lives per resource entry; the container's Close detaches them all.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/storage_item.h"

#include <cstdint>
#include <memory>

class CDomain;
class CWinResContainer;
class TResFileEntry;
struct TResEntry;

// Asked of an item record through AcquireInterface: answers the record when it is a
// resource item.
extern const TGUID kIID_IResourceItem;

class XWinResItemRecord final : public Sorvex::IItemRecord {
public:
    // Points the entry at the new record and keeps a reference on the file's container.
    XWinResItemRecord(TResFileEntry* file, TResEntry* entry);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // The container with a reference; null once detached.
    CItemContainer* ItemContainer() override;
    // The resource's size; 0 once detached.
    int32_t Size() override;
    // Refused: 0x8007D188.
    bool SetSize(int32_t size, uint16_t allocFlags) override;
    bool IsNativeOrder() override { return (state & kStateNative) != 0; }
    void SetByteOrder(bool foreign) override;
    // Use the data (loading them on first use; a detached record throws 0x80041018).
    void Lock(THandle* handle, bool forWriting) override;
    void Unlock(THandle* handle) override;
    void* LockPtr(bool forWriting) override;
    void UnlockPtr(bool written) override;
    // Up to `count` bytes from `offset`; an offset past the size throws 0x800CC038, a detached
    // record 0x80041018.
    int32_t Read(int32_t offset, void* destination, int32_t count) override;
    // Refused: 0x8007D188.
    void Write(int32_t offset, const void* source, int32_t count) override;
    // True marks the record; false also forgets its uses (the loaded copy stays).
    void SetNoNotify(bool on) override;
    void Hold(bool on) override;
    bool LoaderOwnsData() override { return (state & kStateForeign) == 0; }

    // The resource's specification: its id, its domain when it was found through one, else
    // its container; a detached record throws 0x80041018.
    void ResSpec(int16_t* id, CWinResContainer** container, CDomain** domain) const;
    void SetDomain(CDomain* found) { domain = found; }
    CDomain* Domain() const { return domain; }
    // Forgets the file and entry, frees the loaded copy and lets the container go.
    void Detach();

    bool IsDetached() const { return file == nullptr; }
    bool IsLoaded() const { return copy != nullptr; }
    int32_t LockCount() const { return lockCount; }
    CWinResContainer* Container() const;
    int16_t Id() const { return id; }

private:
    ~XWinResItemRecord();
    // One use more; the step from "never used" loads the data.
    void Use();
    void Unuse() { --useCount; }
    void Load();

    static constexpr uint16_t kStateForeign = 0x0004;
    static constexpr uint16_t kStateNoNotify = 0x0008;
    static constexpr uint16_t kStateNoNotifyPending = 0x0002;
    static constexpr uint16_t kStateNative = 0x0040;
    static constexpr uint8_t kNeverUsed = 255;

    int32_t refCount = 1;
    TResFileEntry* file;
    TResEntry* entry;
    int16_t id;
    CDomain* domain = nullptr;
    std::unique_ptr<uint8_t[]> copy;
    uint16_t state = kStateNative;
    uint8_t lockCount = 0;
    uint8_t useCount = kNeverUsed;
    uint8_t focusCount = 0;
};
