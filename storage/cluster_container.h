// Clusters in storage: the container of cluster items (kept in memory here), the item
// extension that holds a loaded cluster's head, and RClusterItem, the handle through which a
// cluster is made, read on first use, written and unloaded.
#pragma once

#include "storage/item.h"

#include <vector>

class CDocuClassList;
class CClusterContainer;

constexpr uint32_t kCClusterContainerClassTag = ClassId(160);

// Extension states.
constexpr uint16_t kClusterNoWriteBack = 0x0001;
constexpr uint16_t kClusterWeakPointers = 0x0002;
constexpr uint16_t kClusterObjectsLost = 0x0004;

class XClusterExtension final : public TClusterItemExtension {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    CObject* ClusterHead() const override { return head; }

    // Takes a reference on the new head, releases the old one.
    void SetHead(CObject* newHead);

    CObject* head = nullptr;
    uint32_t clusterType = 0;
    int16_t clusterVersion = 1;
    uint16_t state = 0;

private:
    int32_t refCount = 1;
};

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
    friend class RClusterItem;
    XClusterItemRecord(CClusterContainer* owner, uint32_t id, bool cluster);
    ~XClusterItemRecord();

    int32_t refCount = 1;
    CClusterContainer* container; // not counted: the container holds its items
    XClusterExtension* extension;
    void* data = nullptr;
    int32_t size = 0;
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
};

class CClusterContainer : public CItemContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CClusterContainer();
    ~CClusterContainer() override;

    // A new cluster item (one reference) with a fresh extension: no head, the type, the
    // version or 1 when below 1, state 0.
    Sorvex::IItemRecord* MakeClusterItem(uint32_t clusterType, int16_t clusterVersion);
    // A plain data item of the container (zero-filled), with one reference for the caller.
    Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t flags,
                                  Sorvex::IItemLoader* loader) override;
    // The persistent id of an item of this container (0 for anything else), and back (null
    // for an id that names no item).
    uint32_t PersistentId(Sorvex::IItemRecord* record);
    Sorvex::IItemRecord* ItemForId(uint32_t id) const;
    // The document's class dictionary, made on first use.
    CDocuClassList* DocuClassList();
    // One more or one less use of an item of this container (others are left alone); the
    // last use going deletes the item's data, and for a cluster item its cluster first.
    void AddItemUse(Sorvex::IItemRecord* record);
    void DropItemUse(Sorvex::IItemRecord* record);
    // The saving pass: writes every loaded cluster whose head is dirty and that may be
    // written back; answers how many were written.
    int32_t SaveClusters();

    // The passes over the data items whose owners are objects of a cluster: after the cluster
    // was written (their data are written too, and items that the written cluster no longer
    // names lose their use), after it was read (their data are loaded), and before its
    // objects are let go (their data are dropped from memory).
    void ClusterWritten(Sorvex::IItemRecord* cluster);
    void ClusterRead(Sorvex::IItemRecord* cluster);
    void ClusterDropped(Sorvex::IItemRecord* cluster);
    // An item that the cluster's stored form still names but that its next write replaces:
    // it loses its use once the cluster has been written.
    void ReplaceAfterWrite(Sorvex::IItemRecord* cluster, const RItem& old);

private:
    friend class XClusterItemRecord;
    XClusterItemRecord* Keep(XClusterItemRecord* record);

    CDocuClassList* classList = nullptr;
    std::vector<std::pair<Sorvex::IItemRecord*, RItem>> replaced; // cluster record, old item
    // Every item made, with one reference each: the container is their store.
    std::vector<XClusterItemRecord*> items; // index id - 1
};

class RClusterItem {
public:
    RClusterItem() = default;
    explicit RClusterItem(const RItem& item) : item(item) {}
    // Makes a new cluster item; a placeholder object in the cluster goes to *slot, to be the
    // parent of the real head, which SetClusterHead then installs.
    RClusterItem(CClusterContainer* container, CObject** slot, uint32_t type, int16_t version);
    void New(CClusterContainer* container, CObject** slot, uint32_t type, int16_t version);

    void SetClusterHead(CObject* head, CObject** placeholder);
    CObject* ClusterHead() const;
    uint32_t ClusterType() const;
    int16_t ClusterVersion() const;
    void SetTypeAndVersion(uint32_t type, int16_t version);
    XClusterExtension* ClusterExtension() const;
    const RItem& Item() const { return item; }
    // The container of the cluster item; null without one.
    CClusterContainer* Container() const;

    // The head, reading the cluster when it is not loaded (no reference for the caller);
    // null without an item or for an empty value.
    CObject* operator*();
    // Writes a dirty cluster, then releases the head.
    void UnloadCluster();
    // Releases the head without writing.
    void DisposeClusterObjects();
    // Deletes the cluster: its objects are taken out of the document, the storage items they
    // own lose a use, and the value is emptied.
    void DeleteCluster();

private:
    RItem item;
};
