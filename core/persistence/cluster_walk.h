// The walks over registered and stored fields that a cluster's writer, reader and deletion
// share, and the container that a cluster item lies in. Used only by the cluster's own files.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/cluster_objects.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"

#include <cstdint>
#include <vector>

class CDocuClassList;
class CItemContainer;
class CObject;
class IClusterStore;
class RClusterItem;

// Entries of a class chain in the class dictionary, base-most first.
std::vector<int32_t> StoredChain(CDocuClassList* dict, int32_t index);
// The registered fields of a class and its bases, base-most first.
const std::vector<TFieldRecord>& RegisteredFields(const CClassList* list, int32_t classIndex);
// Whether a field's type is a pointer (never stored as it lies in memory).
bool IsPointerType(uint32_t type);
// Whether a field is a value member (a TSimpleValue in the object) stored as an entry.
bool IsValueEntryField(const TFieldRecord& f);
// The cluster store of a container, or null (also for null).
IClusterStore* ClusterStoreOf(CItemContainer* container);
// The container of the item, its cluster store and that store's document; each throws
// kStatusMissing where there is none.
CItemContainer* ItemContainerOf(RClusterItem* item);
IClusterStore* ContainerOf(RClusterItem* item);
CObject* DocumentOf(RClusterItem* item);

// Clears every element of a list that keeps no references for which `goes` answers true: the
// elements are read in one pass (the list locked for reading), then replaced one by one.
template <class TGoes>
void ReplaceInLooseList(CObjectList* list, const TGoes& goes) {
    std::vector<int32_t> going;
    {
        const CObjectList::TReader reader(list);
        for (int32_t i = 1; i <= reader.Count(); ++i)
            if (goes(reader.At(i))) going.push_back(i);
    }
    for (const int32_t i : going)
        list->ReplaceAt(i, nullptr);
}

// The cluster's objects as the values flattened within it (tokens) see them.
class TClusterObjects final : public IClusterObjects {
public:
    explicit TClusterObjects(TFEFlattenPB* p) : pb(p) {}
    int32_t ObjectPointerToIndex(CObject* object) override {
        return pb->ObjectPointerToIndex(object);
    }
    CObject* IndexToObject(int32_t index) const override { return pb->IndexToObject(index); }
    int32_t ObjectCount() const override {
        return pb->objects ? static_cast<int32_t>(pb->objects->size()) : 0;
    }

private:
    TFEFlattenPB* pb;
};
