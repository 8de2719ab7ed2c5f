/*
 * Remembers which items a cluster's next write replaces, so that their uses are dropped after that
 * write or the pairs forgotten without it.
 */
#include "storage/item_containers/cluster_container.h"

#include <algorithm>

TClass CClusterContainer::sClass(kCClusterContainerClassTag, kCItemContainerClassTag, 0,
                                 &CClusterContainer::RegisterClass);

CClusterContainer::~CClusterContainer() = default;

void CClusterContainer::DropReplacedUses(Sorvex::IItemRecord* cluster) {
    // The written form no longer names the items that its lists replaced.
    std::vector<RItem> old;
    std::erase_if(replaced, [&](const auto& r) {
        if (r.first != cluster) return false;
        old.push_back(r.second);
        return true;
    });
    // The pairs have left the list by now, so it is not being walked while uses drop.
    for (const RItem& item : old)
        DropItemUse(item.Record());
}

void CClusterContainer::ForgetReplaced(Sorvex::IItemRecord* cluster) {
    std::erase_if(replaced, [&](const auto& r) { return r.first == cluster; });
}

void CClusterContainer::ReplaceAfterWrite(Sorvex::IItemRecord* cluster, const RItem& old) {
    // An item whose persistent id is 0 is not recorded.
    if (cluster && PersistentId(old.Record()) != 0) replaced.emplace_back(cluster, old);
}
