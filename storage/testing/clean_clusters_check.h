// Test support: every loaded cluster of a container that is not marked changed is flattened
// again and compared with the bytes it was last written with. A difference is a change of
// stored bytes that marked no cluster: the next save would not write it.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster_item.h"
#include "core/tests/cluster_item_bytes.h"
#include "storage/documents/item_document.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_iterator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace clean_clusters_check {

// A clean cluster whose flatten now gives other bytes than it holds.
struct TUnmarked {
    uint32_t headClass = 0;
    CObject* head = nullptr; // the cluster's head (alive while the check's finds are looked at)
    std::string line;        // the item's identifier, the head's class, the sizes, the first change
    size_t at = 0;           // where the bytes first differ
    std::vector<uint8_t> now; // what the cluster flattens to now
    // When the two differ in one byte alone: its bits that differ (else 0).
    uint8_t onlyByteBits = 0;
};

// Each clean cluster whose flatten now gives other bytes than it holds. Every cluster checked
// is written again (with the same bytes when it passes), so that the next check compares with
// what it holds now; the container has those items to write at its next save.
inline std::vector<TUnmarked> UnmarkedChanges(CBentoContainer* container) {
    std::vector<RClusterItem> clean;
    auto* iterator = new TBentoItemIterator(container, kItemIterateClusters);
    Sorvex::IItemRecord* record = nullptr;
    while (iterator->UPlusPlus(&record)) {
        record->AddRef();
        RClusterItem cluster{RItem(record)};
        XClusterExtension* extension = cluster.ClusterExtension();
        if (!extension || !extension->head || (extension->state & kClusterNoWriteBack)) continue;
        if (extension->head->Flags() & kObjClusterDirty) continue;
        clean.push_back(cluster);
    }
    iterator->Release();

    std::vector<TUnmarked> found;
    for (RClusterItem& cluster : clean) {
        const RItem& item = cluster.Item();
        const std::vector<uint8_t> stored = cluster_item_bytes::ItemBytes(item);
        CObject* head = cluster.ClusterHead();
        const uint32_t tag = head->ClassTag();
        head->SetClusterDirty();
        gClassList->FlattenCluster(&cluster);
        std::vector<uint8_t> now = cluster_item_bytes::ItemBytes(item);
        if (now == stored) continue;
        size_t at = 0;
        while (at < stored.size() && at < now.size() && stored[at] == now[at])
            ++at;
        uint8_t onlyByteBits = 0;
        if (now.size() == stored.size() &&
            std::equal(stored.begin() + static_cast<ptrdiff_t>(at) + 1, stored.end(),
                       now.begin() + static_cast<ptrdiff_t>(at) + 1))
            onlyByteBits = static_cast<uint8_t>(stored[at] ^ now[at]);
        char line[128];
        snprintf(line, sizeof line,
                 "cluster %u headed by class 0x%X: %zu bytes stored, %zu now, first unlike at %zu",
                 container->PersistentId(item.Record()), tag, stored.size(), now.size(), at);
        found.push_back({tag, head, line, at, std::move(now), onlyByteBits});
    }
    return found;
}

// While it lives, each save of a document looks, right before its write, at every cluster the
// write would pass over (one not marked changed): each must flatten to the bytes it holds. A
// change of stored bytes that marked no cluster is found at the save that would lose it, as a
// line naming the step the test was at.
class TCleanClustersLook {
public:
    TCleanClustersLook() : before(CItemDocument::SetBeforeWrite(&Look)) { sLook = this; }
    ~TCleanClustersLook() {
        CItemDocument::SetBeforeWrite(before);
        sLook = nullptr;
    }
    TCleanClustersLook(const TCleanClustersLook&) = delete;
    TCleanClustersLook& operator=(const TCleanClustersLook&) = delete;

    const char* step = "";
    std::vector<std::string> found;
    int saves = 0;
    // What the test knows to change no stored meaning, passed over (none by default).
    bool (*meaningless)(const TUnmarked& unmarked) = nullptr;

private:
    static void Look(CItemDocument* document) {
        ++sLook->saves;
        for (const TUnmarked& unmarked : UnmarkedChanges(document->Bento()))
            if (!sLook->meaningless || !sLook->meaningless(unmarked))
                sLook->found.push_back(std::string(sLook->step) + ": " + unmarked.line);
    }
    static inline TCleanClustersLook* sLook = nullptr;
    CItemDocument::TBeforeWrite before;
};

} // namespace clean_clusters_check
