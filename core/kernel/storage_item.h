// Storage items: blocks of bytes kept by an item container (a document's container file,
// memory or a module's resources), reached through item records. Objects stored in a cluster
// point at the cluster's item record. The containers themselves are the storage area's; the
// memory container, which items made without a container go to, is reached through a hook
// that the storage area installs.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/object.h"

class CDocument;
class CDomain;
class CItemContainer;
class CWinResContainer;
struct THandle;
struct TResSpec;

namespace Sorvex {

// A per-item extension, called when its container closes, on save and when its use count
// falls to zero.
class IItemExtension : public IVLUnknown {
protected:
    ~IItemExtension() = default;
};

class IItemRecord;

// Told by a memory item that it goes away.
class IItemLoader : public IVLUnknown {
public:
    virtual void ItemGone(IItemRecord* item) = 0;

protected:
    ~IItemLoader() = default;
};

class IItemRecord : public IVLUnknown {
public:
    // The item's container, with a reference.
    virtual CItemContainer* AcquireItemContainer() = 0;
    // The item's extension with a reference, or null.
    virtual IItemExtension* AcquireExtension() = 0;

    // The item's data. Operations an item kind does not support do nothing, and queries
    // answer 0.
    virtual int32_t Size() { return 0; }
    // Resizes the data (allocation flags of the allocator); false when the memory cannot be
    // had (with kAllocThrow that throws instead).
    virtual bool SetSize(int32_t, int32_t) { return false; }
    // Whether the data are stored low byte first.
    virtual bool IsLoHi() { return false; }
    virtual bool SetLoHi(bool loHi) { return loHi; }
    // Points the handle at the data as a cursor at offset 0; the data do not move until the
    // matching unlock.
    virtual void LockHandle(THandle*, bool /*forWriting*/) {}
    virtual void UnlockHandle(THandle*, bool /*written*/) {}
    virtual void* Lock(bool /*forWriting*/) { return nullptr; }
    virtual void Unlock(bool /*written*/) {}
    // Copies up to count bytes from position; answers the bytes copied.
    virtual int32_t ReadAt(int32_t, void*, int32_t) { return 0; }
    // Copies count bytes to position, growing the item as needed.
    virtual void WriteAt(int32_t, const void*, int32_t) {}
    // The loader given at creation, with a reference, or null.
    virtual IItemLoader* AcquireLoader() { return nullptr; }

    // The object whose elements hold records in the data (not counted; null for none), and
    // which of its passes over the data it asks for (kItemPass...). An item kind that never
    // leaves memory runs no passes.
    virtual void SetOwner(CObject* /*owner*/, uint16_t /*passes*/) {}
    virtual CObject* Owner() { return nullptr; }
    // Whether the data hold live records, or their stored form (persistent ids).
    virtual bool HoldsLiveRecords() { return true; }
    virtual void SetHoldsLiveRecords(bool) {}
    // A record's persistent id in this item's container: 0 for null or a record of another
    // container. And back, with one reference for the caller: null for an id naming no item.
    virtual uint32_t RecordToId(IItemRecord*) { return 0; }
    virtual IItemRecord* IdToRecord(uint32_t) { return nullptr; }
    // The persistent use count of an item of a container file, one up or down (down does
    // nothing at 0); items that are not stored have none.
    virtual void ChangeUseCount(bool /*increment*/) {}
    virtual int32_t StoredUseCount() { return 0; }

protected:
    ~IItemRecord() = default;

    // ---- keeping the data loaded ----
public:
    // Lists whose elements hold live records of other items keep their data item in memory
    // while they need those records (a clone not yet transferred, elements waiting for their
    // transfer): while the count is above 0 the data are not dropped. Down does nothing at 0;
    // an item kind that never leaves memory keeps no count.
    virtual void ChangeKeepLoaded(bool /*increment*/) {}
    virtual int32_t KeepLoadedCount() { return 0; }
};

} // namespace Sorvex

// The extension of a cluster item: records the cluster's head object.
class TClusterItemExtension : public Sorvex::IItemExtension {
public:
    virtual CObject* ClusterHead() const = 0;

protected:
    ~TClusterItemExtension() = default;
};

// A handle that holds one item record (one reference) or nothing.
class RItem {
public:
    RItem() = default;
    explicit RItem(Sorvex::IItemRecord* record) : record(record) {} // takes over the reference
    RItem(const RItem& other);
    RItem& operator=(const RItem& other);
    ~RItem();

    // Resource items: the resource of that type and id of the domain (the main program's when
    // null) or of the resource file; the handle stays empty when there is no such resource
    // (and when no module resources are installed).
    RItem(uint32_t type, int16_t id, CDomain* domain);
    RItem(uint32_t type, int16_t id, CWinResContainer* container);
    void New(uint32_t type, const TResSpec& spec);
    void New(uint32_t type, int16_t id, CDomain* domain);
    // Where a resource item comes from ({id, 0, domain}, or {id, file, null} for
    // a resource of a file without domain); all zero for any other item.
    void GetResourceAccess(TResSpec* spec) const;

    Sorvex::IItemRecord* Record() const { return record; }
    bool IsEmpty() const { return record == nullptr; }
    // The item's container without a reference held; an empty handle throws 0x80041018.
    CItemContainer* ItemContainer() const;

    // Replaces the held item by a new one of `size` bytes in the container (the memory
    // container when null); flag kItemZeroFill clears its data. Failures throw.
    void New(int32_t size, uint16_t flags);
    void New(CItemContainer* container, int32_t size, uint16_t flags);
    // Lets `target` hold a copy of the held item, data included, in `container` (the memory
    // container when null).
    void CloneInto(RItem* target, CItemContainer* container) const;
    // The size of the item's data; an empty handle throws 0x80041018 here and below.
    int32_t Size() const;
    // Resizes the data; with kAllocThrow in the flags a size that cannot be had throws. An
    // empty handle has size 0 only.
    bool SetSize(int32_t size, int32_t flags);
    // Makes the item's bytes addressable through the handle, and ends that.
    void Lock(THandle* handle, bool forWriting) const {
        if (!record) ThrowMissing();
        record->LockHandle(handle, forWriting);
    }
    void Unlock(THandle* handle, bool written = false) const {
        if (!record) ThrowMissing();
        record->UnlockHandle(handle, written);
    }

private:
    [[noreturn]] static void ThrowMissing();

    Sorvex::IItemRecord* record = nullptr;
};

// A holder of one item record that lets it go at the end of its scope; made to own one use of
// the item, it gives that persistent use back first (an item whose use count falls to zero is
// deleted when its last reference goes).
class RSafeItem : public RItem {
public:
    explicit RSafeItem(bool ownsUse = false) : ownsUse(ownsUse) {}
    RSafeItem(const RSafeItem&) = delete;
    RSafeItem& operator=(const RSafeItem&) = delete;
    ~RSafeItem();
    RSafeItem& operator=(const RItem& item);
    RSafeItem& operator=(Sorvex::IItemRecord* record); // takes a reference of its own

private:
    void GiveBackUse();
    bool ownsUse;
};

constexpr uint32_t kCItemContainerClassTag = ClassId(1001);
constexpr uint16_t kItemZeroFill = 0x100; // item creation: the new data are cleared

// The owner's passes over an item's data, run as its FlattenExtra phases with the item record
// as the parameter block: after the data were loaded (stored ids become live records), before
// they are written (records become ids; the item gives the live data back afterwards), before
// they are dropped from memory (records are released).
constexpr uint16_t kItemPassLoaded = 0x100;
constexpr uint16_t kItemPassWrite = 0x200;
constexpr uint16_t kItemPassDrop = 0x400;
constexpr uint16_t kItemOwnerPasses = 0x700;

// The abstract store of items.
class CItemContainer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A new item of `size` bytes with one reference. A container that makes no items throws
    // the not-supported exception.
    virtual Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t flags,
                                          Sorvex::IItemLoader* loader);
    // A new item of this container holding a copy of `item`'s data; null for null.
    virtual Sorvex::IItemRecord* CreateClone(Sorvex::IItemRecord* item);

    CDocument* Document() const { return document; }
    void SetDocument(CDocument* d) { document = d; }

private:
    CDocument* document = nullptr;
};

// The container of items that live in memory only, with a reference added: where items made
// without a container go. The storage area installs its source at start-up; without one,
// making such an item throws the not-supported exception.
using TMemoryContainerSource = CItemContainer* (*)();
CItemContainer* AcquireMemoryItemContainer();
// Installs the source and answers the one it replaces (tests restore it).
TMemoryContainerSource SetMemoryContainerSource(TMemoryContainerSource source);
