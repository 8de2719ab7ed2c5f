// Deleting a cluster, or one object, from its document: what the objects take with them.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/lists/object_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"
#include "core/persistence/docu_class_list.h"

#include <cstring>

// ---- deleting ----

namespace {

// Storage items that an object's reference owns: the last use going deletes them.
bool IsOwnedItemType(uint32_t type) {
    return type == kTypeStorageItemRef || type == 0x1F4000 || type == 0x203800;
}

void TakeOut(CObject* object, TFEFlattenPB* pb) {
    object->FlattenExtra(kFlattenCollect, pb);
    try {
        object->FlattenExtra(kFlattenTakenOut, pb);
    } catch (CException* e) {
        e->Release();
    }
}

// The fields of one instance: objects of the same cluster join the list, owned storage items
// lose a use, embedded objects are taken out too.
void ReleaseFields(const CClassList* list, uint8_t* instance, int32_t classIndex, TFEFlattenPB* pb,
                   IClusterStore* container, int depth) {
    if (depth > kMaxClassChain) return;
    for (const TFieldRecord& f : RegisteredFields(list, classIndex)) {
        const int32_t n = std::max<int32_t>(f.count, 1);
        if (f.kindFlags & kFieldEmbedded) {
            const TClassRecord* sub = list->Record(static_cast<int32_t>(f.typeId));
            if (!sub) continue;
            for (int32_t k = 0; k < n; ++k) {
                uint8_t* element = instance + f.offset + k * sub->instanceSize;
                ReleaseFields(list, element, static_cast<int32_t>(f.typeId), pb, container,
                              depth + 1);
                if (sub->descriptor->IsClass()) TakeOut(reinterpret_cast<CObject*>(element), pb);
            }
            continue;
        }
        if (f.kindFlags & kFieldNotOwned) continue;
        if (f.kindFlags & kFieldObjectPtr) {
            for (int32_t k = 0; k < n; ++k) {
                CObject* p;
                std::memcpy(&p, instance + f.offset + k * sizeof(void*), sizeof p);
                pb->ObjectPointerToIndex(p);
            }
        } else if ((f.kindFlags & kFieldItemRef) && IsOwnedItemType(f.typeId) && container) {
            for (int32_t k = 0; k < n; ++k) {
                const auto* ref =
                    reinterpret_cast<const RItem*>(instance + f.offset + k * sizeof(RItem));
                if (ref->Record()) container->DropItemUse(ref->Record());
            }
        }
    }
}

// Gives back the references that a list of objects holds, cycles among them cut.
struct TReleaseAll {
    std::vector<CObject*>& list;
    ~TReleaseAll() { gClassList->ReleaseTakenReferences(list); }
};

} // namespace

void CClassList::DeleteCluster(RClusterItem* item) {
    XClusterExtension* extension = item->ClusterExtension();
    if (!extension) return;
    // Objects that something outside still holds stay when the pass ends; each goes later with
    // the last such reference (CObject::Release), its cycles within the cluster cut then.
    const TReleasePass pass(this, item->Item().Record());
    CObject* head = nullptr;
    try {
        head = **item;
    } catch (CException* e) {
        // A value that cannot be read is deleted all the same.
        e->Release();
    }
    IClusterStore* container = ContainerOf(item);
    if (head) {
        std::vector<CObject*> objects{head};
        head->AddRef();
        TReleaseAll release{objects};
        TFEFlattenPB pb;
        pb.objects = &objects;
        pb.item = item;
        pb.classList = container->DocuClassList();
        pb.indices.Insert(head, 1);
        for (size_t i = 0; i < objects.size(); ++i) {
            CObject* o = objects[i];
            TakeOut(o, &pb);
            ReleaseFields(this, reinterpret_cast<uint8_t*>(o), o->Class()->classIndex, &pb,
                          container, 0);
        }
        extension->SetHead(nullptr);
    }
    if (Sorvex::IItemRecord* record = item->Item().Record()) record->SetSize(0, 0);
}

void CClassList::DeleteFromDocument(CObject* object) {
    if (!object) return;
    Sorvex::IItemRecord* record = object->ClusterItem();
    auto* container = dynamic_cast<IClusterStore*>(object->ItemContainer());
    if (!record || !container) {
        TakeOut(object, nullptr);
        object->Release();
        return;
    }
    object->SetClusterDirty();
    const TReleasePass pass(this, record);
    record->AddRef();
    RClusterItem cluster{RItem(record)};
    std::vector<CObject*> objects{object}; // takes over the caller's reference
    TReleaseAll release{objects};
    TFEFlattenPB pb;
    pb.objects = &objects;
    pb.item = &cluster;
    pb.classList = container->DocuClassList();
    pb.indices.Insert(object, 1);
    // Passes over the list: an object that only the list keeps alive is taken out and goes;
    // what it held may then be kept alive by the list alone.
    for (bool removed = true; removed;) {
        removed = false;
        for (size_t i = 0; i < objects.size(); ++i) {
            CObject* o = objects[i];
            if (!o || o->RefCount() != 1) continue;
            TakeOut(o, &pb);
            ReleaseFields(this, reinterpret_cast<uint8_t*>(o), o->Class()->classIndex, &pb,
                          container, 0);
            objects[i] = nullptr;
            pb.indices.Erase(o);
            o->Release();
            removed = true;
        }
    }
}
