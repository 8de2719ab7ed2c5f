// Clusters in storage: the container of cluster items (kept in memory here) and its items.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"

#include <vector>

class CClusterContainer;

constexpr uint32_t kCClusterContainerClassTag = ClassId(160);

// A cluster item: its value's bytes in memory, their byte order, a persistent id in its
// container and the cluster extension.
class XClusterItemRecord final : public Sorvex::IItemRecord {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    CItemContainer* AcquireItemContainer() override;
    Sorvex::IItemExtension* AcquireExtension() override;
    int32_t Size() override { return size; }
    bool SetSize(int32_t newSize, int32_t allocFlags) override;
    bool IsLoHi() override { return loHi; }
    bool SetLoHi(bool lo) override {
        loHi = lo;
        return lo;
    }
    void LockHandle(THandle* handle, bool forWriting) override;
    void UnlockHandle(THandle*, bool) override {}
    void* Lock(bool) override { return data; }
    void Unlock(bool) override {}
    int32_t ReadAt(int32_t position, void* destination, int32_t count) override;
    void WriteAt(int32_t position, const void* source, int32_t count) override;
    void SetOwner(CObject* newOwner, uint16_t passes) override;
    CObject* Owner() override { return owner; }
    bool HoldsLiveRecords() override { return live; }
    void SetHoldsLiveRecords(bool holds) override { live = holds; }
    uint32_t RecordToId(Sorvex::IItemRecord* record) override;
    Sorvex::IItemRecord* IdToRecord(uint32_t id) override;

    // Uses of the item by stored references (one from its creation): the last one going
    // deletes the item's contents, and a cluster item's cluster with them.
    int32_t ItemUses() const { return uses; }

    // The cluster extension; null for a plain data item.
    XClusterExtension* Extension() const { return extension; }
    uint32_t PersistentId() const { return persistentId; }

private:
    friend class CClusterContainer;
    XClusterItemRecord(CClusterContainer* owner, uint32_t id, bool cluster);
    ~XClusterItemRecord();

    int32_t refCount = 1;
    CClusterContainer* container; // not counted: the container holds its items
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
    void ChangeKeepLoaded(bool increment) override;
    int32_t KeepLoadedCount() override { return keepLoaded; }

private:
    int32_t keepLoaded = 0;
};

class CClusterContainer : public CItemContainer, public IClusterStore {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CClusterContainer();
    ~CClusterContainer() override;

    // A new cluster item (one reference) with a fresh extension: no head, the type, the
    // version or 1 when below 1, state 0.
    Sorvex::IItemRecord* MakeClusterItem(uint32_t clusterType, int16_t clusterVersion) override;
    // A plain data item of the container (zero-filled), with one reference for the caller.
    Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t flags,
                                  Sorvex::IItemLoader* loader) override;
    // The persistent id of an item of this container (0 for anything else), and back with a
    // reference (null for an id that names no item).
    uint32_t PersistentId(Sorvex::IItemRecord* record) override;
    Sorvex::IItemRecord* ItemForId(uint32_t id) const override;
    // The document's class dictionary, made on first use.
    CDocuClassList* DocuClassList() override;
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
    // An item that the cluster's stored form still names but that its next write replaces:
    // it loses its use once the cluster has been written.
    void ReplaceAfterWrite(Sorvex::IItemRecord* cluster, const RItem& old) override;

protected:
    // The items that the cluster's written form no longer names lose their use; a cluster let
    // go unwritten leaves its replaced items in place; a closing store forgets them all.
    void DropReplacedUses(Sorvex::IItemRecord* cluster);
    void ForgetReplaced(Sorvex::IItemRecord* cluster);
    void ForgetAllReplaced() { replaced.clear(); }

private:
    friend class XClusterItemRecord;
    XClusterItemRecord* Keep(XClusterItemRecord* record);

    CDocuClassList* classList = nullptr;
    std::vector<std::pair<Sorvex::IItemRecord*, RItem>> replaced; // cluster record, old item
    // Every item made, with one reference each: the container is their store.
    std::vector<XClusterItemRecord*> items; // index id - 1
};
