// CClusterContainer: the item container that stores object clusters: it makes cluster items,
// keeps the document's class dictionary and names a root item. The container file
// (CBentoContainer) is the one kind the program has.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"

#include <utility>
#include <vector>

constexpr uint32_t kCClusterContainerClassTag = ClassId(160);

class CClusterContainer : public CItemContainer, public IClusterStore {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    ~CClusterContainer() override;

    // A new cluster item (one reference) with a fresh extension: no head, the type, the
    // version or 1 when below 1, state 0.
    Sorvex::IItemRecord* MakeClusterItem(uint32_t clusterType, int16_t clusterVersion) override = 0;
    // The document's class dictionary, made (or read) on first use.
    virtual CDocuClassList* DocuClassList(CStr** error) = 0;
    CDocuClassList* DocuClassList() override { return DocuClassList(nullptr); }
    // The container's root item, and the handle of it (empty without one).
    virtual void SetRootItem(Sorvex::IItemRecord* item) = 0;
    virtual void RootItem(RItem* out) = 0;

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
    std::vector<std::pair<Sorvex::IItemRecord*, RItem>> replaced; // cluster record, old item
};
