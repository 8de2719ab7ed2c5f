// The field walks and the parameter block that a cluster's writer, reader and deletion share.
#include "core/persistence/cluster_walk.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/document_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "core/persistence/docu_class_list.h"

#include <algorithm>
#include <typeinfo>

std::vector<int32_t> StoredChain(CDocuClassList* dict, int32_t index) {
    std::vector<int32_t> chain;
    while (index > 0) {
        if (static_cast<int32_t>(chain.size()) >= kMaxClassChain ||
            std::find(chain.begin(), chain.end(), index) != chain.end())
            ThrowError(kStatusBadCluster);
        chain.push_back(index);
        const TDocuClassEntry* e = dict->CachedEntry(index);
        if (!e) ThrowError(kStatusBadCluster);
        index = e->baseIndex;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

const std::vector<TFieldRecord>& RegisteredFields(const CClassList* list, int32_t classIndex) {
    return list->ChainFields(classIndex);
}

bool IsPointerType(uint32_t type) {
    return (type & 0x30) != 0;
}

bool IsValueEntryField(const TFieldRecord& f) {
    return (f.kindFlags & kFieldValue) && f.typeId == kTypeValueRef;
}

CItemContainer* ItemContainerOf(RClusterItem* item) {
    Sorvex::IItemRecord* record = item->Item().Record();
    if (!record) ThrowError(kStatusMissing);
    CItemContainer* container = record->ItemContainer();
    if (!container) ThrowError(kStatusMissing);
    container->Release(); // the item keeps its container
    return container;
}

IClusterStore* ClusterStoreOf(CItemContainer* container) {
    if (!container) return nullptr;
    // A cast across to the store costs hundreds of instructions, and every object of a cluster
    // read asks for it. Its answer depends only on the container's own class: the distance
    // from the container to its store, or none, is kept for the class last asked about.
    // One thread-local record, and the common case answered before any call: the compiler
    // finds the thread's storage anew after each call.
    struct TLastClass {
        const std::type_info* type = nullptr;
        ptrdiff_t distance = 0;
        bool isStore = false;
        IClusterStore* Of(CItemContainer* c) const {
            return isStore ? reinterpret_cast<IClusterStore*>(reinterpret_cast<char*>(c) + distance)
                           : nullptr;
        }
    };
    thread_local TLastClass sLast;
    const std::type_info& type = typeid(*container);
    if (sLast.type == &type) return sLast.Of(container);
    if (!sLast.type || *sLast.type != type) {
        auto* store = dynamic_cast<IClusterStore*>(container);
        TLastClass& last = sLast;
        last.isStore = store != nullptr;
        last.distance =
            store ? reinterpret_cast<char*>(store) - reinterpret_cast<char*>(container) : 0;
        last.type = &type;
    }
    return sLast.Of(container);
}

IClusterStore* ContainerOf(RClusterItem* item) {
    auto* store = ClusterStoreOf(ItemContainerOf(item));
    if (!store) ThrowError(kStatusMissing);
    return store;
}

// The document of the cluster store that holds the item.
CObject* DocumentOf(RClusterItem* item) {
    ContainerOf(item);
    return DocumentObject(ItemContainerOf(item)->Document());
}

CDocuClassList* DocuClassListOf(const CObject* object) {
    auto* store = ClusterStoreOf(object ? object->ItemContainer() : nullptr);
    return store ? store->DocuClassList() : nullptr;
}

// ---- parameter block ----

int32_t TFEFlattenPB::ObjectPointerToIndex(CObject* object) {
    if (!object) return 0;
    size_t slot;
    if (const int32_t known = indices.Find(object, &slot)) return known;
    Sorvex::IItemRecord* record = item ? item->Item().Record() : nullptr;
    if (record && object->ClusterItem() == record) {
        object->AddRef();
        objects->push_back(object);
        const auto index = static_cast<int32_t>(objects->size());
        indices.InsertAt(slot, object, index);
        return index;
    }
    if (record && DocumentOf(item) == object) return kIndexDocument;
    if (gDesktop && object == gDesktop) return kIndexDesktop;
    const CObject* application = ApplicationObject();
    if (application && object == application) return kIndexApplication;
    return 0;
}

CObject* TFEFlattenPB::IndexToObject(int32_t index) const {
    if (index == kIndexApplication) return ApplicationObject();
    if (index == kIndexDesktop) return gDesktop;
    if (index == kIndexDocument && item && item->Item().Record()) return DocumentOf(item);
    if (index < 1 || !objects || index > static_cast<int32_t>(objects->size())) return nullptr;
    return (*objects)[static_cast<size_t>(index - 1)];
}

bool TFEFlattenPB::FindAdditionalData(uint32_t tag, int32_t index) {
    // The old form: the data follow at once, as long as the chunks go on.
    if (!inFieldWalk) return stream->GetPos() < regionEnd;
    tag &= ~kEntryIndexed;
    // One entry or element head: {tag or index, packed length, data} inside [from, to).
    auto head = [&](int32_t from, int32_t to, bool withTag, uint32_t* key, int32_t* lengthAt,
                    int32_t* next) {
        stream->SetPos(from);
        if (withTag) {
            if (to - from < 5) ThrowError(kStatusBadCluster);
            stream->ReadSexed(1, 4, key);
        } else {
            *key = stream->ReadPackedUInt32();
        }
        *lengthAt = stream->GetPos();
        const uint32_t length = stream->ReadPackedUInt32();
        const int32_t data = stream->GetPos();
        if (data > to || length > static_cast<uint32_t>(to - data)) ThrowError(kStatusBadCluster);
        *next = data + static_cast<int32_t>(length);
        return data;
    };
    for (int32_t at = regionStart; at < regionEnd;) {
        uint32_t entryTag = 0;
        int32_t lengthAt = 0, next = 0;
        const int32_t data = head(at, regionEnd, true, &entryTag, &lengthAt, &next);
        if ((entryTag & ~kEntryIndexed) == tag) {
            if (!(entryTag & kEntryIndexed)) {
                if (index == 0) {
                    stream->SetPos(lengthAt);
                    return true;
                }
            } else {
                for (int32_t e = data; e < next;) {
                    uint32_t k = 0;
                    int32_t elementLengthAt = 0, elementNext = 0;
                    head(e, next, false, &k, &elementLengthAt, &elementNext);
                    if (k == static_cast<uint32_t>(index)) {
                        stream->SetPos(elementLengthAt);
                        return true;
                    }
                    if (k > static_cast<uint32_t>(index)) break;
                    e = elementNext;
                }
            }
        }
        at = next;
    }
    return false;
}

uint32_t TFEFlattenPB::ReadEntryLength() {
    const uint32_t length = stream->ReadPackedUInt32();
    const int32_t end = regionEnd;
    if (length > static_cast<uint32_t>(end - stream->GetPos())) ThrowError(kStatusBadCluster);
    return length;
}
