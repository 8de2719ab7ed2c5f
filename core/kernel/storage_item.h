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
class RItem;
struct THandle;
struct TResSpec;

namespace Sorvex {

// A per-item extension, called when its container closes, on save and when its use count
// falls to zero.
class IItemRecord;

class IItemExtension : public IVLUnknown {
public:
    // The item's container closes: anything loaded from the item is let go unwritten.
    virtual void ItemClosing(IItemRecord*) {}
    // Writes pending state into the item; true when something was written (the save then
    // makes another pass, since one write can give another item work).
    virtual bool WriteBack(IItemRecord*) { return false; }
    // The item's stored use count fell to zero.
    virtual void ItemUnused(IItemRecord*) {}

protected:
    ~IItemExtension() = default;
};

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

// The marker that stands for "the current value" or "any type" where an item operation takes a
// property or type name.
inline const char* const kItemMarkerValue = reinterpret_cast<const char*>(uintptr_t(1));

namespace Sorvex {

// What an item of a container file offers beyond every item: its object may hold further
// values (each reached through a record of its own, an additional-value record), and the
// record may be focused on any of them.
class IBentoItemRecord : public IItemRecord {
public:
    // Focuses the record on the value of `property` with `type` (null: the item data and
    // their type), created when `create` is set; the data are written back and let go first.
    // False when absent and not created, or for an additional-value record.
    virtual bool SelectValue(const char* property, const char* type, bool create) = 0;
    // Writes back and lets go of the data and the value: only the object stays.
    virtual void UnFocus() = 0;
    // Deletes values or properties of the item's object (see RItem::Delete).
    virtual void Delete(const char* property, const char* type) = 0;
    // The global names of the current value; null while none is chosen.
    virtual const char* PropertyName() = 0;
    virtual const char* TypeName() = 0;
    // The record of the next value of the current value's property (the first with `first`),
    // with a reference; null when there is none.
    virtual IItemRecord* NextValue(bool first) = 0;
    // The record of a value of the same object (type null: the item-data type; the marker:
    // any type), created when `create` is set; with a reference, null when absent.
    virtual IItemRecord* SubItem(const char* property, const char* type, bool create) = 0;
    // The record of the object's main item, with a reference (the same record for a main one).
    virtual IItemRecord* MainItem() = 0;
    // Whether the record stands for an additional value of its object.
    virtual bool IsAdditionalValue() const = 0;

protected:
    ~IBentoItemRecord() = default;
};

} // namespace Sorvex

// What a container file offers to walk its items in its object order.
class IBentoItems {
public:
    // Moves `out` to the item after `after`'s object (from the first object when `after` is
    // empty), only among objects having `property` when one is given; with a property the
    // handle ends on its value of `type` (see RItem::Next). False, `out` empty, at the end.
    virtual bool NextItem(const char* property, const RItem& after, const char* type,
                          RItem* out) = 0;

protected:
    ~IBentoItems() = default;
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

    // The item's loader object (no reference for the caller), null for an empty handle; and
    // making an object the loader with all three notices.
    CObject* Owner() const { return record ? record->Owner() : nullptr; }
    void SetLoaderObject(CObject* loader);
    // The record's current number of references; 0 for an empty handle.
    int32_t UseCount() const;
    // Items of a container file (others answer null or false; an empty handle raises where a
    // result is not a plain answer): the global names of the current value.
    const char* Property() const;
    const char* Type() const;
    // Focuses the item on the value of `property` with `type` (the item data when null),
    // created when `create` is set; false for other items or when absent.
    bool SelectValue(const char* property, const char* type, bool create);
    bool SelectValue(const char* property) { return SelectValue(property, nullptr, false); }
    // Writes back and lets go of the data and the value; only the object stays.
    void UnFocus();
    // An additional-value record deletes its value; both names the marker: the current value;
    // a property with a type: that value (or its packed twin); a property alone: the whole
    // property; no property: every property of the object.
    void Delete(const char* property, const char* type);
    // Moves to the item after `after` in the container's object order (from the first when
    // `after` is empty), among objects having `property` when given, ending on its value of
    // `type` (null: the item's own type; the marker: the first value of any type), which is
    // created when missing. False, the handle empty, when there is no further object.
    bool Next(CItemContainer* container, const char* property, const RItem& after,
              const char* type);
    // Moves to the record of the next value of the same property (the first with `first`);
    // false, the handle unchanged, when there is none.
    bool NextValue(bool first);
    // `out` gets the record of another value of the same object (type null: item data; the
    // marker: any type), created when `create` is set; false when absent.
    bool SubItem(RItem* out, const char* property, const char* type, bool create) const;
    // The record of the object's main item (the same record for any other item).
    RItem MainItem() const;
    // Copy on write: a record with other holders is replaced by a clone in its container.
    void Clone();

private:
    [[noreturn]] static void ThrowMissing();
    Sorvex::IBentoItemRecord* BentoRecord() const;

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
