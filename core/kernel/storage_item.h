// Storage items: blocks of bytes kept by an item container (a document's container file,
// memory or a module's resources), reached through item records. Objects stored in a cluster
// point at the cluster's item record. The containers themselves are the storage area's; the
// memory container, which items made without a container go to, is reached through a hook
// that the storage area installs.
#pragma once

#include "core/kernel/cluster_objects.h"
#include "core/kernel/identifier.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/object.h"

class CDocument;
class CStr;
class TIterator;
class CDomain;
class CItemContainer;
class CWinResContainer;
class RItem;
class RSafeItem;
struct THandle;
struct TResSpec;
class TClusterItemExtension;

// A change refused because the container is opened in update mode.
constexpr int32_t kStatusContainerNotWriteable = static_cast<int32_t>(0x801F4818);

namespace Sorvex {

// A per-item extension, attached to a record when it is made and released with it; called
// when the container closes, on save and when the item's use count falls to zero.
class IItemRecord;

class IItemExtension : public IVLUnknown {
public:
    // The item's container closes (an item that lives in memory only: the item goes away):
    // anything loaded from the item is let go unwritten.
    virtual void ItemClosing(IItemRecord*) {}
    // Writes pending state into the item; true when something was written (the save then
    // makes another pass, since one write can give another item work).
    virtual bool WriteBack(IItemRecord*) { return false; }
    // The item's stored use count fell to zero.
    virtual void ItemUnused(IItemRecord*) {}
    // The extension of a cluster's item, or null: asked whenever an object marks its cluster
    // changed, so it answers without a dynamic cast.
    virtual TClusterItemExtension* AsClusterExtension() { return nullptr; }

protected:
    ~IItemExtension() = default;
};

// The record of one item. Operations an item kind does not support do nothing, and queries
// answer 0 (or null).
class IItemRecord : public IVLUnknown {
public:
    // The item's container with a reference; null for a record whose container closed.
    virtual CItemContainer* ItemContainer() = 0;
    // The size of the data.
    virtual int32_t Size() { return 0; }
    // Resizes the data (allocation flags of the allocator); false when the memory cannot be
    // had (with kAllocThrow that throws instead). A negative size throws 0x8003B018.
    virtual bool SetSize(int32_t /*size*/, uint16_t /*allocFlags*/) { return false; }
    // Whether the data are stored low byte first.
    virtual bool IsNativeOrder() { return false; }
    // False: the data are low byte first from now on; true changes nothing.
    virtual void SetByteOrder(bool /*foreign*/) {}
    // Points the handle at the data as a cursor at offset 0 (loading them when needed); the
    // data do not move until the matching unlock. Writing marks the data changed.
    virtual void Lock(THandle*, bool /*forWriting*/) {}
    virtual void Unlock(THandle*) {}
    // Marks the data changed.
    virtual void Touch() {}
    // As Lock, answering the data pointer; and counting the lock back.
    virtual void* LockPtr(bool /*forWriting*/) { return nullptr; }
    virtual void UnlockPtr(bool /*written*/) {}
    // Copies up to `length` bytes from `offset`; answers the bytes copied.
    virtual int32_t Read(int32_t /*offset*/, void*, int32_t /*length*/) { return 0; }
    // Whether Read answers the bytes a lock would show without loading the data (they are not
    // in memory, and nothing takes them over when they are loaded): a reader that passes over
    // them once is better served reading them where they lie.
    virtual bool ReadsInPlace() { return false; }
    // Copies `length` bytes to `offset`, growing the item as needed.
    virtual void Write(int32_t /*offset*/, const void*, int32_t /*length*/) {}
    // The object whose flattened form the data hold (not counted; null for none), and which
    // of its notices it wants (kItemPass...). An item kind that never leaves memory sends none.
    virtual void SetLoaderObject(CObject* /*loader*/, uint16_t /*events*/) {}
    // The loader object with a reference, or null.
    virtual CObject* LoaderObject() { return nullptr; }
    // No-notify mode: data loaded meanwhile stay in their stored form and the loader is not
    // told; leaving it, the next access tells the loader what it missed.
    virtual void SetNoNotify(bool) {}
    // Holds the data in memory (a hold and a lock, loading them when needed), and lets go.
    virtual void Hold(bool) {}
    // Whether the data are in the loader's live form (false while they are in stored form).
    virtual bool LoaderOwnsData() { return true; }
    // Whether the data are still in an older document's form that their loader converts: the
    // document's conversion marks the item, and the item tells its loader once, when the data
    // are first loaded (kFlattenDataConvert), and forgets the mark.
    virtual bool MarkedForConversion() { return false; }
    virtual void SetMarkedForConversion(bool) {}
    // The item's identifier in its container file; 0 without one.
    virtual uint32_t ItemID() const { return 0; }
    // The stored form of a reference to `referred` (its identifier's 4 bytes high byte first,
    // as they lie in memory; 0 for null or an item of another container), and back: the
    // record a stored reference names, with a reference (null for 0 or an identifier that
    // names no item).
    virtual uint32_t SaveReferred(IItemRecord* /*referred*/, uint16_t) { return 0; }
    virtual IItemRecord* LoadReferred(uint32_t /*stored*/, uint16_t) { return nullptr; }
    // The records that this item's data name by the identifiers `ids` (not their stored form),
    // made in one call: records[i] for ids[i], each with a reference, in order up to the first
    // identifier that names no item (0 included); returns how many were made. A failure
    // thrown leaves the records made before it in `records`, for the caller to keep.
    virtual int32_t ItemsOfReferredIds(const uint32_t* ids, int32_t n, IItemRecord** records);
    // The persistent use count of an item of a container file, one up or down (down does
    // nothing at 0); items that are not stored have none.
    virtual void ChangeUseCount(bool /*increment*/) {}
    virtual int32_t StoredUseCount() { return 0; }
    // The packing method of the next writes (0: the default).
    virtual void SetPackMethod(uint8_t) {}
    // The item's extension with a reference, or null.
    virtual IItemExtension* Extension() { return nullptr; }

    // The loader rewrites the data in their stored form (false) or has them live again (true).
    virtual void SetLoaderOwnsData(bool) {}
    // How many holds keep the data in memory.
    virtual int32_t HoldCount() { return 0; }

    // The data's bytes, for a record that keeps them in one block that neither a lock nor a
    // change mark concerns (a memory item), so that a caller may read and write them without
    // the calls; null for every other record. Valid until the item's size changes.
    void* DataInPlace() const { return dataInPlace; }

    // The head of the item's cluster was marked changed (CObject::SetClusterDirty, or a marked
    // head set): the container is told once, until it takes the note back as its save looks at
    // the cluster, so that a save can pass the clusters not marked without reading them.
    void NoteClusterMarked() {
        if (!clusterNoted) clusterNoted = ClusterMarked();
    }
    bool ClusterNoted() const { return clusterNoted; }

protected:
    // Whether the container took the note (false: it could not, and is told again at the
    // next mark). A container that keeps no list of the marked clusters takes it at once.
    virtual bool ClusterMarked() { return true; }
    // The container took the note back (as its save looked at the cluster, or as the record
    // left it): the next mark tells it again.
    void ForgetClusterNote() { clusterNoted = false; }

    // A record that goes cuts loose the objects of its cluster that still live (a record kind
    // may have done so already, earlier in its own destructor).
    ~IItemRecord() {
        if (clusterMembers.first) CObject::LetGoOfClusterItem(this);
    }

    void* dataInPlace = nullptr;

private:
    friend class ::CObject;
    friend auto ::ClusterMemberCount(const IItemRecord* item) -> uint32_t;
    // The live objects of the item's cluster, a list through the objects themselves that they
    // keep as they enter and leave it: so that those that outlive the item can be cut loose.
    struct TClusterMembers {
        CObject* first = nullptr;
        uint32_t count = 0;
        TClusterMembers() = default;
        // A copy of a record holds none of the objects of the one it copies.
        TClusterMembers(const TClusterMembers&) {}
        TClusterMembers& operator=(const TClusterMembers&) { return *this; }
    };
    mutable TClusterMembers clusterMembers;
    bool clusterNoted = false;
};

// A stored reference: an item identifier's 4 bytes high byte first, as they lie in memory.
uint32_t StoredItemReference(uint32_t id);
uint32_t ItemIdOfReference(uint32_t stored);
// The identifier by which `item`'s data name `referred` (0: none, or of another container),
// and the record that `item`'s data name by an identifier, with a reference (null for none).
uint32_t ReferredItemId(IItemRecord* item, IItemRecord* referred);
IItemRecord* ItemOfReferredId(IItemRecord* item, uint32_t id);
// The item's loader object without a reference for the caller (null for a null item).
CObject* LoaderOf(IItemRecord* item);

} // namespace Sorvex

// The extension of a cluster item: records the cluster's head object.
class TClusterItemExtension : public Sorvex::IItemExtension {
public:
    virtual CObject* ClusterHead() const = 0;
    TClusterItemExtension* AsClusterExtension() final { return this; }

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
    // A move hands the reference (and a stored reference) over: the handle moved from is empty.
    RItem(RItem&& other) noexcept : record(other.record), stored(other.stored) {
        other.record = nullptr;
        other.stored = 0;
    }
    RItem& operator=(RItem&& other) noexcept {
        if (this == &other) return *this;
        Sorvex::IItemRecord* old = record;
        record = other.record;
        stored = other.stored;
        other.record = nullptr;
        other.stored = 0;
        if (old) old->Release(); // after the handle holds the new record
        return *this;
    }
    // A safe item owns a use of its record that it gives back when it lets go of it: it is
    // never moved into a plain handle, which would take the record without the use.
    RItem(RSafeItem&&) = delete;
    RItem& operator=(RSafeItem&&) = delete;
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
        record->Lock(handle, forWriting);
    }
    void Unlock(THandle* handle, bool written = false) const {
        if (!record) ThrowMissing();
        if (written) record->Touch();
        record->Unlock(handle);
    }

    // The item's loader object (no reference for the caller), null for an empty handle; and
    // making an object the loader with all three notices.
    CObject* Owner() const;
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

    // While an object flattens or unflattens its item fields: `item`'s record is replaced by
    // the 4-byte stored reference to it that this handle's record computes, and back (the
    // record it names, with a reference). The stored form is kept beside the emptied record
    // pointer, so a handle holding it releases nothing whatever happens in between. An empty
    // handle throws 0x80041018.
    void SaveReferred(RItem* item, uint16_t flags) const;
    void LoadReferred(RItem* item, uint16_t flags) const;
    // The stored reference a handle holds after `SaveReferred`; 0 otherwise.
    uint32_t StoredReference() const { return stored; }

private:
    [[noreturn]] static void ThrowMissing();
    Sorvex::IBentoItemRecord* BentoRecord() const;

    Sorvex::IItemRecord* record = nullptr;
    uint32_t stored = 0;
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

// The abstract store of items: makes items, walks them, saves and closes, and copies items
// from other containers (clones) with a map from source to clone while a cloning pass is open.
class CItemContainer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Writes what changed; the container stays open.
    virtual void Save() {}
    // Closes the container (`abandon`: without writing what was not saved).
    virtual void Close(bool /*abandon*/) {}
    // The container's name into `into` (answered), or null without one.
    virtual const CStr* Name(CStr* /*into*/) { return nullptr; }
    // 0 when the container may be changed; 0x801F4818 in update mode, with which callers
    // refuse changes.
    virtual int32_t RequestWriteable();
    // A new item of `size` bytes (kItemZeroFill: cleared) with one reference, the extension
    // attached; null for a container that makes no items.
    virtual Sorvex::IItemRecord* MakeItem(int32_t /*size*/, uint16_t /*allocFlags*/,
                                          Sorvex::IItemExtension*) {
        return nullptr;
    }
    virtual Sorvex::IItemRecord* MakeItemFromMemBlock(void* /*block*/, uint16_t,
                                                      Sorvex::IItemExtension*) {
        return nullptr;
    }
    // A new iterator over the container's items with one use (the caller releases it); null
    // for none.
    virtual TIterator* CreateIterator(uint16_t /*mode*/) { return nullptr; }
    // Opens (steps 0 and 10) and closes (1 after success, 2 after failure) a cloning pass.
    virtual void CloneControl(int /*step*/) {}
    // A new item of this container holding a copy of `source`'s data (copied through
    // memory); null for null.
    virtual Sorvex::IItemRecord* CreateClone(Sorvex::IItemRecord* source);
    // Records `clone` as the clone of `source` in the open pass; and finds it again (false,
    // the handle unchanged, without one).
    virtual void AddItemClone(Sorvex::IItemRecord* /*source*/, Sorvex::IItemRecord* /*clone*/) {}
    virtual bool FindClone(Sorvex::IItemRecord* /*source*/, RItem* /*clone*/) { return false; }

    CDocument* Document() const { return document; }
    void SetDocument(CDocument* d) { document = d; }
    bool UpdateMode() const { return updateMode != 0; }

protected:
    void SetUpdateMode(bool on) { updateMode = on ? 1 : 0; }

private:
    CDocument* document = nullptr; // not counted: the document holds its container
    uint8_t updateMode = 0;
};

// The container of items that live in memory only, with a reference added: where items made
// without a container go. The storage area installs its source at start-up; without one,
// making such an item throws the not-supported exception.
using TMemoryContainerSource = CItemContainer* (*)();
CItemContainer* AcquireMemoryItemContainer();
// Installs the source and answers the one it replaces (tests restore it).
TMemoryContainerSource SetMemoryContainerSource(TMemoryContainerSource source);
