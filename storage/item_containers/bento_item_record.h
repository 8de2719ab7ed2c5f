// XBentoItemRecord: an item of a container file. Its data are the item's value in the file,
// loaded into memory on first access and written back on save or release; its stored use count
// decides when its object is deleted.
#pragma once

#include "core/kernel/storage_item.h"
#include "storage/container/cm_api.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

class CBentoContainer;

// Record flags.
constexpr uint16_t kRecordChanged = 0x0001;     // set by MarkDataChanged alone
constexpr uint16_t kRecordCountStored = 0x0002; // the use count is the one stored
constexpr uint16_t kRecordStoredForm = 0x0004;
constexpr uint16_t kRecordNoNotify = 0x0008;
constexpr uint16_t kRecordKeptByObject = 0x0010; // a cluster record: its object keeps it alive
constexpr uint16_t kRecordNativeOrder = 0x0040;
constexpr uint16_t kRecordFreshObject = 0x0080; // its object was made with it, with no value
constexpr uint16_t kRecordConvert = 0x0020;     // the loader converts the data once they are loaded
constexpr uint16_t kRecordNoValueYet = 0x0800;  // the value is chosen on first access
constexpr uint16_t kRecordAdditional = 0x1000;  // the record of a further value of its object
constexpr uint16_t kRecordCluster = 0x2000;
constexpr uint16_t kRecordPackAllowed = 0x4000;
constexpr uint16_t kRecordPacked = 0x8000;

// The stored use count before it was read, and that of additional-value records (never
// stored).
constexpr int32_t kUseCountUnread = -1;
constexpr int32_t kUseCountAdditional = -2;

class XBentoItemRecord final : public Sorvex::IBentoItemRecord {
public:
    // A record of the object (whose one use it takes over), with the record flags and the
    // stored use count (kUseCountUnread to read it on need). The record becomes the object's
    // user data. `id`: the object's identifier when the caller knows it (0: asked here).
    XBentoItemRecord(CBentoContainer* container, CMObject object, uint16_t flags, int32_t useCount,
                     CMObjID id = 0);
    // The record of a further value of the object (whose use it takes over; it takes a use of
    // the object of its own), with the flags of the value's type. The record becomes the
    // value's user data.
    XBentoItemRecord(CBentoContainer* container, CMObject object, CMValue value, uint16_t flags);

    // Records come from a pool of their own: a document's reading makes one for each component
    // and its close lets all of them go.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    // A cluster record kept by its object hands that hold to the next caller: answers 1.
    int32_t AddRef() override;
    int32_t Release() override;
    CItemContainer* ItemContainer() override;
    Sorvex::IItemExtension* Extension() override;
    // The extension (the record takes a reference of its own), and it without a reference.
    void SetExtension(Sorvex::IItemExtension* newExtension);
    // The caller's reference to an extension made for this record taken over, for a record
    // that has none yet and an extension with no head yet (a cluster's): no reference is added
    // and given back, and such an extension tells the container nothing.
    void AdoptHeadlessExtension(Sorvex::IItemExtension* made) {
        assert(!extension);
        extension = made;
    }
    Sorvex::IItemExtension* ExtensionPtr() const { return extension; }

    int32_t Size() override;
    bool SetSize(int32_t size, uint16_t allocFlags) override;
    bool IsNativeOrder() override { return (flags & kRecordNativeOrder) != 0; }
    // Native from now on retypes a high-byte-first value; foreign changes nothing.
    void SetByteOrder(bool foreign) override;
    void Lock(THandle* handle, bool forWriting) override;
    void Unlock(THandle* handle) override;
    void Touch() override { MarkDataChanged(); }
    void* LockPtr(bool forWriting) override;
    void UnlockPtr(bool written) override;
    int32_t Read(int32_t position, void* destination, int32_t count) override;
    bool ReadsInPlace() override { return size < 0 && !loader; }
    void Write(int32_t position, const void* source, int32_t count) override;
    // The loader object (not counted) and the notices it wants (kItemPass...): after the data
    // were loaded, before they are written, before they are dropped.
    void SetLoaderObject(CObject* owner, uint16_t passes) override;
    CObject* LoaderObject() override;
    CObject* Loader() const { return loader; }
    // While set, data loaded stay in their stored form and the loader is not told; cleared,
    // the next access tells the loader and counts the locks from 0 again.
    void SetNoNotify(bool on) override;
    // A hold and a lock (the data loaded when needed), and both counted back.
    void Hold(bool hold) override;
    int32_t HoldCount() override { return holds; }
    bool LoaderOwnsData() override { return !(flags & kRecordStoredForm); }
    void SetLoaderOwnsData(bool owns) override;
    bool MarkedForConversion() override { return (flags & kRecordConvert) != 0; }
    void SetMarkedForConversion(bool on) override {
        flags = uint16_t(on ? flags | kRecordConvert : flags & ~kRecordConvert);
    }

    bool SelectValue(const char* property, const char* type, bool create) override;
    void UnFocus() override;
    void Delete(const char* property, const char* type) override;
    const char* PropertyName() override;
    const char* TypeName() override;
    Sorvex::IItemRecord* NextValue(bool first) override;
    Sorvex::IItemRecord* SubItem(const char* property, const char* type, bool create) override;
    Sorvex::IItemRecord* MainItem() override;
    bool IsAdditionalValue() const override { return (flags & kRecordAdditional) != 0; }

    // Copies the item into `clone`, a new record of another container file: data in memory
    // (with the loader's pending stored form) onto the same value, every other property and
    // value of the object as stored, references redirected to known clones.
    void CopyInto(XBentoItemRecord* clone);

    // The object's identifier; 0 for a detached record.
    uint32_t ItemID() const override;
    // The 4-byte stored form (identifier high byte first, as it lies in memory) of a
    // reference to an item of the same container (this item then takes its value), else 0.
    uint32_t SaveReferred(Sorvex::IItemRecord* referred, uint16_t) override;
    // The record a stored reference names, with a reference; null for 0 and for an
    // identifier that names no object (which the caller reports as damage).
    Sorvex::IItemRecord* LoadReferred(uint32_t stored, uint16_t) override;
    // The same for a run of identifiers, each looked up in the container straight.
    int32_t ItemsOfReferredIds(const uint32_t* ids, int32_t n,
                               Sorvex::IItemRecord** records) override;
    // The stored use count one up or down; down does nothing at 0 or below.
    void ChangeUseCount(bool increment) override;
    int32_t StoredUseCount() override;
    // A new item's data: `newSize` zero bytes in memory, written at the next save; its value
    // is made at once when it has data or `withValue` is set.
    void InitData(int32_t newSize, bool withValue);
    // Save: the data written (kept in memory) and the known stored use count.
    void WriteBack();
    // Whether a save has to write the record: its data changed, or its use count, known, is
    // not the one stored. Every such record is on its container's list of the records with
    // work.
    bool HasWork() const {
        return (flags & kRecordChanged) || (useCount >= 0 && !(flags & kRecordCountStored));
    }
    // The container stored (or removed) the object's use count, now `stored` (-1: not known):
    // a known count that differs from it gives the record work.
    void StoredCountIs(int32_t stored);
    // Writes changed data into the value, and frees them when `unload` (unless locked).
    void WriteBackData(bool unload);
    // The container closes: a record only its object holds goes; any other forgets the
    // container, its object and its data.
    void LetGoAtClose();
    // The container closes: a loader holding records in the live data lets go of them first
    // (the data go without being written).
    void DropLoaderRecords();
    bool HeldByObject() const { return heldByObject; }
    // On its container's list of the records whose writing failed as they were let go: until
    // the next save tries again, a release hands the record back to its object unwritten.
    bool KeptUnwritten() const { return keptUnwritten; }
    void SetKeptUnwritten(bool kept) { keptUnwritten = kept; }
    // Kept for its data or use count (a save fails while it is), not only for its deletion.
    bool UnwrittenFailsSave() const { return unwrittenFailsSave; }
    void SetUnwrittenFailsSave(bool fails) { unwrittenFailsSave = fails; }
    bool IsLoaded() const { return size >= 0; }
    uint16_t Flags() const { return flags; }
    CMObject Object() const { return object; }
    // The record's place in its container's walk over the records (see CBentoContainer's
    // list of the marked clusters): 0 for none given.
    uint32_t WalkRank() const { return walkRank; }
    void SetWalkRank(uint32_t rank) { walkRank = rank; }
    // Where the record stands on its container's list of the marked clusters (one up; 0 for
    // not on it): the container's alone.
    uint32_t MarkedAt() const { return markedAt; }
    void SetMarkedAt(uint32_t at) {
        markedAt = at;
        if (!at) ForgetClusterNote();
    }
    // Where the record stands on its container's list of the records with work (one up; 0
    // for not on it): the container's alone.
    uint32_t WorkAt() const { return workAt; }
    void SetWorkAt(uint32_t at) { workAt = at; }
    CMValue Value() const { return value; }
    int32_t RefCount() const { return refCount; }
    // The value that the first access would choose, found as the record was made: the record
    // takes over its use.
    void TakeDefaultValue(CMValue chosen) {
        if (value) CMReleaseValue(value);
        value = chosen;
        flags &= uint16_t(~kRecordNoValueYet);
    }

protected:
    bool ClusterMarked() override;

private:
    ~XBentoItemRecord();

    CBentoContainer* Container() const; // throws 0x801F9828 when detached
    // Chooses the record's value on its first access; the type of the value when it was made
    // just now (empty), else null.
    CMType SelectDefaultValue();
    // The first write of a new item's data (its object made with it, no value chosen yet):
    // the value made with the data in one call, as SelectDefaultValue and WriteValue make and
    // write it. False, nothing done, for any other record, or when the object holds a value of
    // the item property already.
    bool WriteFirstValue();
    // Writes back and lets go of the data before the record changes its value (locked data
    // refuse), and lets go of the value.
    void LeaveValue();
    // Drops the data unwritten (locked data refuse) and the value, which is about to go.
    void LoseValue();
    // A value of the object was deleted, perhaps its stored use count: the main record no
    // longer knows its count to be the stored one.
    void ValueDeleted();
    // Deletes a value of the object, detaching a record of its own first.
    void DeleteOtherValue(CMValue other);
    // Detaches the records of the property's values (this one's data and value included).
    void LoseValuesOf(CMProperty property);
    // The item's bytes in their stored form (the loader writes its pending state first).
    std::vector<uint8_t> StoredBytes();
    // Copies a value of this object into a new value of the clone's object.
    void CopyValue(CMValue from, XBentoItemRecord* clone, CMProperty property);
    void EnsureLoaded();
    // Writes the bytes as the whole value; `madeType` as the container's WriteItemData takes it.
    void WriteValue(const void* bytes, int32_t length, CMType madeType = nullptr);
    void FreeData();
    bool Resize(int32_t newSize);
    // Removes the object of an item whose stored use count fell to 0.
    void DeleteObject();
    void ReleaseBento();
    void Detach();
    // The data changed: written at the next save (the record is listed for it).
    void MarkDataChanged() {
        flags |= kRecordChanged;
        if (!workAt) NoteWork();
    }
    // The record has work for the next save: its container lists it.
    void NoteWork();
    // Tells the container of an extension that is not a cluster's (its save then looks at
    // every record's extension), and of a cluster's that comes with its head marked.
    void NoteExtension(Sorvex::IItemExtension* made);

    int32_t refCount = 1;
    CBentoContainer* container; // counted; null once detached
    CMObject object;
    // The object's identifier, which never changes: asked for each reference to the item that
    // a list writes, it is answered without a look at the object.
    uint32_t objectId = 0;
    int32_t useCount;
    CMValue value = nullptr;
    CObject* loader = nullptr;                   // not counted
    Sorvex::IItemExtension* extension = nullptr; // counted
    void* data = nullptr;
    int32_t size = -1; // -1: the data are not in memory
    int32_t capacity = 0;
    uint16_t flags;
    uint8_t locks = 0;
    bool heldByObject = false;
    bool keptUnwritten = false;
    bool unwrittenFailsSave = false;

    uint8_t holds = 0;
    uint8_t packMethod = 0; // see SetPackMethod
    uint32_t walkRank = 0;
    uint32_t markedAt = 0;
    uint32_t workAt = 0;

    // ---- packing method ----
public:
    // The method of the next packed writes: 0 (LZW), 1, 2 or 6; any other throws 0x8003B018.
    // Loading a packed value takes over its method.
    void SetPackMethod(uint8_t method) override;
    uint8_t PackMethod() const { return packMethod; }

private:
    [[maybe_unused]] int32_t keepLoaded = 0;
};
