// The store that the cluster tests keep their clusters in: a temporary container file, opened
// and ready.
#pragma once

#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"

#include <cstdint>
#include <vector>

inline CClusterContainer* NewClusterStore() {
    auto* container = new CBentoContainer(nullptr, "VTst");
    try {
        container->OpenTemporary(nullptr);
    } catch (...) {
        container->Release();
        throw;
    }
    return container;
}

// Closes the store (its records hold it, so a release alone would not) and lets it go.
inline void CloseClusterStore(CClusterContainer* container) {
    static_cast<CBentoContainer*>(container)->Close();
    container->Release();
}

// The record of a cluster value as a file holds it: the bytes in a value of the cluster type of
// their byte order, on a new object of the store; with one reference.
inline Sorvex::IItemRecord* StoredCluster(CClusterContainer* store,
                                          const std::vector<uint8_t>& bytes, bool loHi) {
    auto* container = static_cast<CBentoContainer*>(store);
    CMObject object = CMCreateObject(container->BentoContainer());
    CMValue value = CMNewValue(object, container->ItemDataProperty(),
                               container->TypeNamed(loHi ? kClusterLoHiType : kClusterHiLoType));
    if (!bytes.empty()) CMWriteValueData(value, bytes.data(), 0, CMSize(bytes.size()));
    CMReleaseValue(value);
    Sorvex::IItemRecord* record = container->ItemForObject(object);
    CMDropObject(object);
    return record;
}

// Saves the store: every loaded cluster marked changed is written.
inline void SaveClusterStore(CClusterContainer* container) {
    static_cast<CBentoContainer*>(container)->Save();
}
