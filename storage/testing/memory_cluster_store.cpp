#include "storage/testing/memory_cluster_store.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

// ---- item record ----

XClusterItemRecord::XClusterItemRecord(CMemoryClusterStore* owner, uint32_t id, bool cluster)
    : container(owner), extension(cluster ? new XClusterExtension : nullptr), persistentId(id) {}

XClusterItemRecord::~XClusterItemRecord() {
    // The extension leaves the record before it goes. Objects taken out of their document that
    // someone still holds then name no record: their releases ask it for their cluster's head.
    // Every object still listed under it is let go of, as the real stores do: the list must
    // not keep an object that nothing else holds reachable, or it hides a leak.
    if (XClusterExtension* was = std::exchange(extension, nullptr)) was->Release();
    CObject::LetGoOfClusterItem(this);
    Free(data);
}

int32_t XClusterItemRecord::Release() {
    const int32_t n = --refCount;
    // A deleted item keeps its data while anyone (an object being destroyed) still holds it.
    if (n == 1 && deleted && container && size > 0) SetSize(0, 0);
    if (n == 0) {
        // The head goes first: its objects still name this record as their owner.
        refCount = 1;
        if (extension) extension->SetHead(nullptr);
        refCount = 0;
        delete this;
    }
    return n;
}

CItemContainer* XClusterItemRecord::ItemContainer() {
    if (container) container->AddRef();
    return container;
}

Sorvex::IItemExtension* XClusterItemRecord::Extension() {
    if (extension) extension->AddRef();
    return extension;
}

bool XClusterItemRecord::SetSize(int32_t newSize, uint16_t allocFlags) {
    if (newSize < 0) ThrowError(kStatusBadParameter);
    if (newSize == size) return true;
    if (newSize == 0) {
        Free(data);
        data = nullptr;
        size = capacity = 0;
        return true;
    }
    // Within the block, or shrinking by less than three quarters: the data stay where they are.
    if (newSize <= capacity && newSize >= capacity / 4) {
        if (newSize > size)
            std::memset(static_cast<uint8_t*>(data) + size, 0, static_cast<size_t>(newSize - size));
        size = newSize;
        return true;
    }
    // Growing takes half as much again through the heap's realloc, as a document's records
    // grow: a stream writing the item piece by piece copies its bytes a bounded number of
    // times, and a large block's pages move instead of its bytes. On failure the block stays
    // as it was. Shrinking far gives the rest back, and never fails: the larger block is kept
    // when the heap cannot give the smaller one.
    uint32_t room = static_cast<uint32_t>(capacity);
    if (newSize < capacity) {
        data = TrimToSize(data, static_cast<uint32_t>(newSize), &room);
    } else {
        void* moved =
            GrowWithRoom(data, static_cast<uint32_t>(newSize), &room, INT32_MAX, allocFlags);
        if (!moved) return false;
        data = moved;
    }
    if (newSize > size)
        std::memset(static_cast<uint8_t*>(data) + size, 0, static_cast<size_t>(newSize - size));
    size = newSize;
    capacity = static_cast<int32_t>(room);
    return true;
}

void XClusterItemRecord::Lock(THandle* handle, bool) {
    handle->handle = &data;
    handle->offset = 0;
}

int32_t XClusterItemRecord::Read(int32_t position, void* destination, int32_t count) {
    if (position < 0 || count <= 0 || position >= size) return 0;
    const int32_t n = count < size - position ? count : size - position;
    std::memcpy(destination, static_cast<uint8_t*>(data) + position, static_cast<size_t>(n));
    return n;
}

void XClusterItemRecord::Write(int32_t position, const void* source, int32_t count) {
    if (position < 0 || count < 0 || static_cast<int64_t>(position) + count > 0x7FFFFFFF)
        ThrowError(kStatusBadParameter);
    if (position + count > size) SetSize(position + count, kAllocThrow);
    if (count > 0)
        std::memcpy(static_cast<uint8_t*>(data) + position, source, static_cast<size_t>(count));
}

void XClusterItemRecord::SetLoaderObject(CObject* newOwner, uint16_t passes) {
    owner = newOwner;
    ownerPasses = newOwner ? static_cast<uint16_t>(passes & kItemOwnerPasses) : 0;
}

uint32_t XClusterItemRecord::SaveReferred(Sorvex::IItemRecord* record, uint16_t) {
    const uint32_t id = container ? container->PersistentId(record) : 0;
    return id ? Sorvex::StoredItemReference(id) : 0;
}

Sorvex::IItemRecord* XClusterItemRecord::LoadReferred(uint32_t stored, uint16_t) {
    return container && stored ? container->ItemForId(Sorvex::ItemIdOfReference(stored)) : nullptr;
}

Sorvex::IItemRecord* XClusterItemRecord::OwnerCluster() const {
    return owner ? owner->ClusterItem() : nullptr;
}

void XClusterItemRecord::WriteData() {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!owner || !(ownerPasses & kItemPassWrite) || !live || size == 0) {
        stored.assign(bytes, bytes + size);
        hasStored = true;
        return;
    }
    // The owner turns its records into ids in the data in memory, which get their live
    // contents back once the stored form has been taken.
    std::vector<uint8_t> memory(bytes, bytes + size);
    live = false;
    try {
        owner->FlattenExtra(kFlattenDataWrite, this);
        stored.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    } catch (...) {
        SetSize(static_cast<int32_t>(memory.size()), kAllocThrow);
        std::memcpy(data, memory.data(), memory.size());
        live = true;
        throw;
    }
    SetSize(static_cast<int32_t>(memory.size()), kAllocThrow);
    std::memcpy(data, memory.data(), memory.size());
    live = true;
    hasStored = true;
}

void XClusterItemRecord::DropData() {
    CObject* was = owner;
    const uint16_t passes = ownerPasses;
    SetLoaderObject(nullptr, 0);
    if (was && (passes & kItemPassDrop) && live) was->FlattenExtra(kFlattenDataDrop, this);
    // What stays is the stored form; data never written keep no records after the drop.
    if (hasStored) {
        SetSize(static_cast<int32_t>(stored.size()), kAllocThrow);
        if (!stored.empty()) std::memcpy(data, stored.data(), stored.size());
    }
    live = false;
}

void XClusterItemRecord::LoadData() {
    if (live || !owner) return;
    if (ownerPasses & kItemPassLoaded) owner->FlattenExtra(kFlattenDataLoaded, this);
    live = true;
    if (convert) {
        convert = false;
        owner->FlattenExtra(kFlattenDataConvert, this);
    }
}

// ---- container ----

CMemoryClusterStore::CMemoryClusterStore() = default;

CMemoryClusterStore::~CMemoryClusterStore() {
    ForgetAllReplaced();
    root = RItem();
    // Clusters first: their objects may still hold data items.
    for (XClusterItemRecord* record : items)
        if (record->extension && record->extension->head) {
            ClusterDropped(record);
            record->extension->SetHead(nullptr);
        }
    for (XClusterItemRecord* record : items) {
        record->container = nullptr;
        record->Release();
    }
    if (classList) classList->Release();
}

XClusterItemRecord* CMemoryClusterStore::Keep(XClusterItemRecord* record) {
    items.push_back(record);
    record->AddRef(); // one for the caller
    return record;
}

Sorvex::IItemRecord* CMemoryClusterStore::MakeClusterItem(uint32_t clusterType, int16_t version) {
    auto* record = new XClusterItemRecord(this, static_cast<uint32_t>(items.size() + 1), true);
    record->extension->clusterType = clusterType;
    record->extension->clusterVersion = version < 1 ? 1 : version;
    return Keep(record);
}

Sorvex::IItemRecord* CMemoryClusterStore::MakeItem(int32_t size, uint16_t,
                                                   Sorvex::IItemExtension*) {
    auto* record = new XClusterItemRecord(this, static_cast<uint32_t>(items.size() + 1), false);
    try {
        record->SetSize(size, kAllocThrow);
    } catch (...) {
        record->Release();
        throw;
    }
    return Keep(record);
}

uint32_t CMemoryClusterStore::PersistentId(Sorvex::IItemRecord* record) {
    if (!record) return 0;
    CItemContainer* owner = record->ItemContainer();
    if (!owner) return 0;
    owner->Release();
    return owner == this ? static_cast<XClusterItemRecord*>(record)->persistentId : 0;
}

Sorvex::IItemRecord* CMemoryClusterStore::ItemForId(uint32_t id) const {
    if (id < 1 || id > items.size()) return nullptr;
    if (id == failingId) {
        if (failingStatus) ThrowError(failingStatus);
        return nullptr;
    }
    items[id - 1]->AddRef();
    return items[id - 1];
}

void CMemoryClusterStore::AddItemUse(Sorvex::IItemRecord* record) {
    if (PersistentId(record) != 0) ++static_cast<XClusterItemRecord*>(record)->uses;
}

void CMemoryClusterStore::DropItemUse(Sorvex::IItemRecord* record) {
    if (PersistentId(record) == 0) return;
    auto* r = static_cast<XClusterItemRecord*>(record);
    if (r->uses <= 0 || --r->uses > 0) return;
    if (r->extension) {
        r->AddRef();
        RClusterItem cluster{RItem(r)};
        cluster.DeleteCluster();
        return;
    }
    // The data go when the last holder lets go: a list being deleted still reads them.
    r->deleted = true;
    if (r->refCount == 1) r->SetSize(0, 0);
}

int32_t CMemoryClusterStore::SaveClusters() {
    int32_t written = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        XClusterItemRecord* r = items[i];
        XClusterExtension* e = r->extension;
        if (!e || !e->head || !(e->head->Flags() & kObjClusterDirty) ||
            (e->state & kClusterNoWriteBack))
            continue;
        r->AddRef();
        RClusterItem cluster{RItem(r)};
        gClassList->FlattenCluster(&cluster);
        ++written;
    }
    return written;
}

void CMemoryClusterStore::ClusterWritten(Sorvex::IItemRecord* cluster) {
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]->extension && items[i]->OwnerCluster() == cluster) items[i]->WriteData();
    DropReplacedUses(cluster);
}

void CMemoryClusterStore::ClusterRead(Sorvex::IItemRecord* cluster) {
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]->extension && items[i]->OwnerCluster() == cluster) items[i]->LoadData();
}

void CMemoryClusterStore::ClusterDropped(Sorvex::IItemRecord* cluster) {
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]->extension && items[i]->OwnerCluster() == cluster) items[i]->DropData();
    ForgetReplaced(cluster);
}

CDocuClassList* CMemoryClusterStore::DocuClassList(CStr**) {
    if (!classList) classList = new CDocuClassList;
    return classList;
}

void CMemoryClusterStore::SetRootItem(Sorvex::IItemRecord* item) {
    if (item) item->AddRef();
    root = RItem(item);
}

// ---- persistent uses and keep-loaded counts of the items ----

void XClusterItemRecord::ChangeUseCount(bool increment) {
    if (!container) return;
    if (increment)
        container->AddItemUse(this);
    else
        container->DropItemUse(this);
}

void XClusterItemRecord::Hold(bool hold) {
    if (hold)
        ++keepLoaded;
    else if (keepLoaded > 0)
        --keepLoaded;
}
