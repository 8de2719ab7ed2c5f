// RClusterItem, the handle through which a cluster is made, read on first use, written and
// unloaded, and the extension of a cluster item that holds a loaded cluster's head. The items
// themselves live in a cluster store (the storage area's cluster container).
#pragma once

#include "core/kernel/storage_item.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class CDocuClassList;
class IClusterStore;

// Extension states.
constexpr uint16_t kClusterNoWriteBack = 0x0001;
constexpr uint16_t kClusterWeakPointers = 0x0002;
constexpr uint16_t kClusterObjectsLost = 0x0004;

// The extension of a cluster item in a cluster store: the loaded head, the cluster's type and
// version, and its state.
class XClusterExtension final : public TClusterItemExtension {
public:
    // Extensions come from a pool of their own, as their records do.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    CObject* ClusterHead() const override { return head; }
    // The container closes: the head goes unwritten. Writing back flattens a loaded cluster
    // whose head is marked changed (unless it is never written). An item that no one uses
    // any more loses its cluster.
    void ItemClosing(Sorvex::IItemRecord* record) override;
    bool WriteBack(Sorvex::IItemRecord* record) override;
    void ItemUnused(Sorvex::IItemRecord* record) override;

    // Takes a reference on the new head, releases the old one.
    void SetHead(CObject* newHead);

    CObject* head = nullptr;
    uint32_t clusterType = 0;
    int16_t clusterVersion = 1;
    uint16_t state = 0;
    // The objects of the cluster's last flatten or read: the next flatten makes its tables
    // that large at once instead of growing them step by step.
    uint32_t objectCount = 0;

private:
    int32_t refCount = 1;
};

class RClusterItem {
public:
    RClusterItem() = default;
    explicit RClusterItem(const RItem& item) : item(item) {}
    explicit RClusterItem(RItem&& item) : item(std::move(item)) {}
    // A safe item's record goes with the use it owns: never taken over (see RItem).
    explicit RClusterItem(RSafeItem&&) = delete;
    // Makes a new cluster item; a placeholder object in the cluster goes to *slot, to be the
    // parent of the real head, which SetClusterHead then installs.
    RClusterItem(IClusterStore* container, CObject** slot, uint32_t type, int16_t version);
    void New(IClusterStore* container, CObject** slot, uint32_t type, int16_t version);

    void SetClusterHead(CObject* head, CObject** placeholder);
    CObject* ClusterHead() const;
    uint32_t ClusterType() const;
    int16_t ClusterVersion() const;
    void SetTypeAndVersion(uint32_t type, int16_t version);
    XClusterExtension* ClusterExtension() const;
    const RItem& Item() const { return item; }
    // The store of the cluster item; null without one.
    IClusterStore* Container() const;

    // The head, reading the cluster when it is not loaded (no reference for the caller);
    // null without an item or for an empty value.
    CObject* operator*();
    // The same, a cluster not loaded read from `bytes`: the whole of the item's stored bytes
    // as a read of its record gave them just now (looked at first by the caller), with what
    // the caller found for the item just before: its extension as ClusterExtension answered
    // it, the store of its container as ClusterStoreOf answered it (null: found here), and
    // that store's class dictionary as it answered it just now (null: asked here).
    CObject* HeadFromBytes(XClusterExtension* extension, IClusterStore* store, const uint8_t* bytes,
                           int32_t size, CDocuClassList* classes = nullptr);
    // Writes a dirty cluster, then releases the head.
    void UnloadCluster();
    // Releases the head without writing.
    void DisposeClusterObjects();
    // Deletes the cluster: its objects are taken out of the document, the storage items they
    // own lose a use, and the value is emptied.
    void DeleteCluster();
    // Deletes the cluster for good: as DeleteCluster, and then every stored use its item still
    // has is given back, so that its object leaves the file once the last reference to the
    // item goes (for what is deleted with nothing left to bring it back).
    void DeleteClusterAndItem();

private:
    RItem item;
};

// Puts `item` into `field`, a stored item field of `owner`, and marks the owner's cluster to
// be written again when the field names another record than before: the one way a stored item
// field is set, so that a save never misses it.
void PutStoredItem(CObject* owner, RClusterItem* field, const RClusterItem& item);

// A new cluster of `store` headed by what `make(placeholder)` makes from the cluster's
// placeholder; the item holds one more use for the head's making (a component copy gives it
// back when the head enters the copy). A failed make leaves no cluster, and no object in the
// file, behind.
template <class Make>
auto NewClusterHead(IClusterStore* store, uint32_t type, Make make) {
    CObject* placeholder = nullptr;
    RClusterItem cluster(store, &placeholder, type, 1);
    decltype(make(placeholder)) made = nullptr;
    try {
        made = make(placeholder);
    } catch (...) {
        placeholder->Release();
        cluster.DeleteClusterAndItem();
        throw;
    }
    cluster.SetClusterHead(made, &placeholder);
    cluster.Item().Record()->ChangeUseCount(true);
    return made;
}
