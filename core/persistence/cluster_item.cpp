#include "core/persistence/cluster_item.h"

#include "core/kernel/block_pool.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/cluster_walk.h"

#include <cassert>
#include <typeinfo>

// ---- extension ----

namespace {

constinit TBlockPool sExtensionPool(sizeof(XClusterExtension));

} // namespace

void* XClusterExtension::operator new(size_t) {
    // The class is final: every one is of the pool's size.
    return sExtensionPool.Allocate();
}

void XClusterExtension::operator delete(void* block) noexcept {
    sExtensionPool.Free(block);
}

int32_t XClusterExtension::Release() {
    const int32_t n = --refCount;
    if (n == 0) {
        // The head's objects may reach this extension through their item while they go: the
        // count stays above zero until the head is gone, so that no such visit deletes it. An
        // extension whose head went before (every one a close told) goes at once.
        if (head) {
            refCount = 1;
            SetHead(nullptr);
        }
        delete this;
    }
    return n;
}

void XClusterExtension::SetHead(CObject* newHead) {
    if (newHead) newHead->AddRef();
    CObject* old = head;
    head = newHead;
    if (!old) return;
    if (gClassList)
        gClassList->ReleaseClusterHead(old);
    else
        old->Release();
}

void XClusterExtension::ItemClosing(Sorvex::IItemRecord* record) {
    SetHead(nullptr);
    // What someone still holds of the cluster names no closed item.
    CObject::LetGoOfClusterItem(record);
}

bool XClusterExtension::WriteBack(Sorvex::IItemRecord* record) {
    if (!head || !(head->Flags() & kObjClusterDirty) || (state & kClusterNoWriteBack)) return false;
    record->AddRef();
    RClusterItem cluster{RItem(record)};
    gClassList->FlattenCluster(&cluster);
    return true;
}

void XClusterExtension::ItemUnused(Sorvex::IItemRecord* record) {
    record->AddRef();
    RClusterItem cluster{RItem(record)};
    cluster.DeleteCluster();
}

// ---- cluster handle ----

RClusterItem::RClusterItem(IClusterStore* container, CObject** slot, uint32_t type,
                           int16_t version) {
    New(container, slot, type, version);
}

void RClusterItem::New(IClusterStore* container, CObject** slot, uint32_t type, int16_t version) {
    if (!container) ThrowError(kStatusMissing);
    item = RItem(container->MakeClusterItem(type, version));
    *slot = new CObject(item, TClassInstanceSize(sizeof(CObject)));
}

XClusterExtension* RClusterItem::ClusterExtension() const {
    Sorvex::IItemRecord* record = item.Record();
    Sorvex::IItemExtension* extension = record ? record->Extension() : nullptr;
    if (!extension) return nullptr;
    extension->Release(); // the item keeps its extension
    // Asked many times for every object of a cluster read: the class is final, so its exact
    // type answers without a dynamic cast.
    TClusterItemExtension* cluster = extension->AsClusterExtension();
    return cluster && typeid(*cluster) == typeid(XClusterExtension)
               ? static_cast<XClusterExtension*>(cluster)
               : nullptr;
}

void PutStoredItem(CObject* owner, RClusterItem* field, const RClusterItem& item) {
    if (field->Item().Record() == item.Item().Record()) return;
    *field = item;
    owner->SetClusterDirty();
}

void RClusterItem::SetClusterHead(CObject* head, CObject** placeholder) {
    XClusterExtension* extension = ClusterExtension();
    if (!extension) ThrowError(kStatusMissing);
    extension->SetHead(head);
    // A head that comes marked (from another cluster) is a change its container must see.
    if (head && (head->Flags() & kObjClusterDirty)) item.Record()->NoteClusterMarked();
    if (placeholder && *placeholder) {
        CObject* p = *placeholder;
        *placeholder = nullptr;
        p->FlattenExtra(11, nullptr);
        p->Release();
        head->SetClusterDirty();
        head->FlattenExtra(-15, nullptr);
    }
}

CObject* RClusterItem::ClusterHead() const {
    XClusterExtension* extension = ClusterExtension();
    return extension ? extension->head : nullptr;
}

uint32_t RClusterItem::ClusterType() const {
    XClusterExtension* extension = ClusterExtension();
    return extension ? extension->clusterType : 0;
}

int16_t RClusterItem::ClusterVersion() const {
    XClusterExtension* extension = ClusterExtension();
    return extension ? extension->clusterVersion : 0;
}

void RClusterItem::SetTypeAndVersion(uint32_t type, int16_t version) {
    XClusterExtension* extension = ClusterExtension();
    if (!extension) ThrowError(kStatusMissing);
    extension->clusterType = type;
    extension->clusterVersion = version;
}

CObject* RClusterItem::operator*() {
    XClusterExtension* extension = ClusterExtension();
    if (!extension) return nullptr;
    if (extension->head) return extension->head;
    if (item.Size() == 0) return nullptr;
    CObject* head = gClassList->UnflattenCluster(this);
    head->Release(); // the extension holds it
    return head;
}

CObject* RClusterItem::HeadFromBytes(XClusterExtension* extension, IClusterStore* store,
                                     const uint8_t* bytes, int32_t size, CDocuClassList* classes) {
    // What the caller hands on must be this item's own, or the cluster is read against another
    // container's class dictionary.
    assert(extension == ClusterExtension() && (!store || store == Container()));
    assert(!classes || (store && classes == store->DocuClassList()));
    if (!extension) return nullptr;
    if (extension->head) return extension->head;
    if (size == 0) return nullptr;
    CObject* head = gClassList->UnflattenCluster(this, extension, store, bytes, size, classes);
    head->Release(); // the extension holds it
    return head;
}

void RClusterItem::UnloadCluster() {
    XClusterExtension* extension = ClusterExtension();
    if (!extension || !extension->head) return;
    if ((extension->head->Flags() & kObjClusterDirty) && !(extension->state & kClusterNoWriteBack))
        gClassList->FlattenCluster(this);
    if (IClusterStore* container = Container()) container->ClusterDropped(item.Record());
    extension->SetHead(nullptr);
}

void RClusterItem::DeleteCluster() {
    gClassList->DeleteCluster(this);
}

void RClusterItem::DeleteClusterAndItem() {
    DeleteCluster();
    // What taking the objects out let go of is given back already (a container's stored
    // reference); the rest is the uses of those that keep the item (its making, its own
    // reference, a record of its deletion) and goes with it.
    if (Sorvex::IItemRecord* record = item.Record())
        for (int32_t uses = record->StoredUseCount(); uses > 0; --uses)
            record->ChangeUseCount(false);
}

void RClusterItem::DisposeClusterObjects() {
    XClusterExtension* extension = ClusterExtension();
    if (!extension) return;
    if (extension->head)
        if (IClusterStore* container = Container()) container->ClusterDropped(item.Record());
    extension->SetHead(nullptr);
}

IClusterStore* RClusterItem::Container() const {
    if (!ClusterExtension()) return nullptr;
    CItemContainer* container = item.Record()->ItemContainer();
    if (!container) return nullptr;
    container->Release(); // the item keeps its container
    return ClusterStoreOf(container);
}

bool IClusterStore::NamesItem(uint32_t id) const {
    Sorvex::IItemRecord* record = ItemForId(id);
    if (!record) return false;
    record->Release();
    return true;
}

int32_t IClusterStore::NamesItems(const uint32_t* ids, int32_t n) const {
    int32_t named = 0;
    while (named < n && NamesItem(ids[named]))
        ++named;
    return named;
}
