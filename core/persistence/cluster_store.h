// What the cluster code needs of the container that stores clusters and the data items of
// their objects. The storage area's cluster container implements it; the cluster code finds
// it from an item's container.
#pragma once

#include <cstdint>

class CDocuClassList;
class RItem;

namespace Sorvex {
class IItemRecord;
}

class IClusterStore {
public:
    // A new cluster item (one reference) with a fresh extension: no head, the type, the
    // version or 1 when below 1, state 0.
    virtual Sorvex::IItemRecord* MakeClusterItem(uint32_t clusterType, int16_t clusterVersion) = 0;
    // The document's class dictionary, made on first use.
    virtual CDocuClassList* DocuClassList() = 0;
    // The persistent id of an item of this container (0 for anything else), and back with a
    // reference for the caller (null for an id that names no item).
    virtual uint32_t PersistentId(Sorvex::IItemRecord* record) = 0;
    virtual Sorvex::IItemRecord* ItemForId(uint32_t id) const = 0;
    // Whether ItemForId would find an item for the id, without making its record where the
    // container can tell (here it is made and let go).
    virtual bool NamesItem(uint32_t id) const;
    // How many of the `n` ids, from the first on, NamesItem answers true for (a list's ids
    // checked at its read, a run at a time).
    virtual int32_t NamesItems(const uint32_t* ids, int32_t n) const;
    // One use less of an item of this container: the last use going deletes its data.
    virtual void DropItemUse(Sorvex::IItemRecord* record) = 0;
    // The passes over the data items whose owners are objects of a cluster: after the cluster
    // was written, after it was read, and before its objects are let go.
    virtual void ClusterWritten(Sorvex::IItemRecord* cluster) = 0;
    virtual void ClusterRead(Sorvex::IItemRecord* cluster) = 0;
    virtual void ClusterDropped(Sorvex::IItemRecord* cluster) = 0;
    // An item that the cluster's stored form still names but that its next write replaces.
    virtual void ReplaceAfterWrite(Sorvex::IItemRecord* cluster, const RItem& old) = 0;

protected:
    ~IClusterStore() = default;
};
