// A cluster container that keeps its items in memory only, for the tests, benchmarks and fuzz
// targets of the lists and clusters that need a store without a container file: its items can
// be marked high byte first as a file's would be, and it counts the uses of its items itself.
#pragma once

#include "core/persistence/cluster_item.h"
#include "storage/item_containers/cluster_container.h"

#include <cstdint>
#include <utility>
#include <vector>

class CMemoryClusterStore;

// A cluster item: its value's bytes in memory, their byte order, a persistent id in its
// container and the cluster extension.
class XClusterItemRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    CItemContainer* ItemContainer() override;
    Sorvex::IItemExtension* Extension() override;
    int32_t Size() override { return size; }
    bool SetSize(int32_t newSize, uint16_t allocFlags) override;
    bool IsNativeOrder() override { return loHi; }
    // Held in memory only, the data may be marked high byte first too: as a file's would be.
    void SetByteOrder(bool foreign) override { loHi = !foreign; }
    void Lock(THandle* handle, bool forWriting) override;
    void Unlock(THandle*) override {}
    void* LockPtr(bool) override { return data; }
    void UnlockPtr(bool) override {}
    int32_t Read(int32_t position, void* destination, int32_t count) override;
    void Write(int32_t position, const void* source, int32_t count) override;
    void SetLoaderObject(CObject* newOwner, uint16_t passes) override;
    CObject* LoaderObject() override {
        if (owner) owner->AddRef();
        return owner;
    }
    bool LoaderOwnsData() override { return live; }
    void SetLoaderOwnsData(bool holds) override { live = holds; }
    bool MarkedForConversion() override { return convert; }
    void SetMarkedForConversion(bool on) override { convert = on; }
    uint32_t ItemID() const override { return persistentId; }
    uint32_t SaveReferred(Sorvex::IItemRecord* record, uint16_t) override;
    Sorvex::IItemRecord* LoadReferred(uint32_t stored, uint16_t) override;

    // Uses of the item by stored references (one from its creation): the last one going
    // deletes the item's contents, and a cluster item's cluster with them.
    int32_t ItemUses() const { return uses; }

    // The cluster extension; null for a plain data item.
    XClusterExtension* ClusterExtension() const { return extension; }
    uint32_t PersistentId() const { return persistentId; }

private:
    friend class CMemoryClusterStore;
    XClusterItemRecord(CMemoryClusterStore* owner, uint32_t id, bool cluster);
    ~XClusterItemRecord();

    int32_t refCount = 1;
    CMemoryClusterStore* container; // not counted: the container holds its items
    XClusterExtension* extension;
    void* data = nullptr;
    int32_t size = 0;
    int32_t capacity = 0; // bytes of the block; growing leaves room so that appends stay linear
    uint32_t persistentId;
    int32_t uses = 1;
    bool deleted = false; // its last use went: the data go when only the container holds it
    bool loHi = true;
    // The owner of records in the data, its passes, and whether the data hold live records.
    CObject* owner = nullptr;
    uint16_t ownerPasses = 0;
    bool live = true;
    bool convert = false; // the owner converts the data once they are loaded
    // The data as last written (records as persistent ids): what a dropped item holds again.
    std::vector<uint8_t> stored;
    bool hasStored = false;

    // The owner's cluster record, or null.
    Sorvex::IItemRecord* OwnerCluster() const;
    // The passes: the data written, dropped from memory, loaded.
    void WriteData();
    void DropData();
    void LoadData();

    // ---- persistent uses and keep-loaded counts ----
public:
    // The persistent uses are the container's item uses: the last one going deletes the item.
    void ChangeUseCount(bool increment) override;
    int32_t StoredUseCount() override { return uses; }
    // The items never leave memory: the count is kept for those who ask.
    void Hold(bool hold) override;
    int32_t HoldCount() override { return keepLoaded; }

private:
    int32_t keepLoaded = 0;
};

class CMemoryClusterStore final : public CClusterContainer {
public:
    CMemoryClusterStore();
    ~CMemoryClusterStore() override;

    // A new cluster item (one reference) with a fresh extension: no head, the type, the
    // version or 1 when below 1, state 0.
    Sorvex::IItemRecord* MakeClusterItem(uint32_t clusterType, int16_t clusterVersion) override;
    // A plain data item of the container (zero-filled), with one reference for the caller.
    Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t flags,
                                  Sorvex::IItemExtension* extension) override;
    // The persistent id of an item of this container (0 for anything else), and back with a
    // reference (null for an id that names no item).
    uint32_t PersistentId(Sorvex::IItemRecord* record) override;
    Sorvex::IItemRecord* ItemForId(uint32_t id) const override;
    // For the tests of a damaged or failing store: from now on ItemForId answers null for `id`
    // (an id that names no item) or, with a status, throws it; id 0 ends this.
    void FailId(uint32_t id, int32_t status = 0) {
        failingId = id;
        failingStatus = status;
    }
    // The document's class dictionary, made on first use.
    using CClusterContainer::DocuClassList;
    CDocuClassList* DocuClassList(CStr** error) override;
    void SetRootItem(Sorvex::IItemRecord* item) override;
    void RootItem(RItem* out) override { *out = root; }
    // One more or one less use of an item of this container (others are left alone); the
    // last use going deletes the item's data, and for a cluster item its cluster first.
    void AddItemUse(Sorvex::IItemRecord* record);
    void DropItemUse(Sorvex::IItemRecord* record) override;
    // The saving pass: writes every loaded cluster whose head is dirty and that may be
    // written back; answers how many were written.
    int32_t SaveClusters();

    // The passes over the data items whose owners are objects of a cluster: after the cluster
    // was written (their data are written too, and items that the written cluster no longer
    // names lose their use), after it was read (their data are loaded), and before its
    // objects are let go (their data are dropped from memory).
    void ClusterWritten(Sorvex::IItemRecord* cluster) override;
    void ClusterRead(Sorvex::IItemRecord* cluster) override;
    void ClusterDropped(Sorvex::IItemRecord* cluster) override;

private:
    friend class XClusterItemRecord;
    XClusterItemRecord* Keep(XClusterItemRecord* record);

    CDocuClassList* classList = nullptr;
    RItem root;
    // Every item made, with one reference each: the container is their store.
    std::vector<XClusterItemRecord*> items; // index id - 1
    uint32_t failingId = 0;
    int32_t failingStatus = 0;
};
