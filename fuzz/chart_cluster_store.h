// The chart cluster fuzz targets' store: a chart contents heading a cluster in a memory store of
// its own document, written low byte first and read back from any bytes in either byte order.
#pragma once

#include "core/persistence/cluster_item.h"
#include "extensions/Chartwork/model/contents.h"
#include "fuzz/cluster_store_run.h"

#include <cstdint>
#include <vector>

class TChartClusterStore : public TClusterHeadStore {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t kChartCluster = 0x63676374; // 'cgct'

    TChartClusterStore() : TClusterHeadStore(kChartCluster) {}

    // A new chart heading a new cluster.
    CGContents* NewChart() {
        CObject* placeholder = nullptr;
        NewCluster(&placeholder);
        auto* contents = new CGContents(placeholder);
        cluster.SetClusterHead(contents, &placeholder);
        contents->Release();
        return contents;
    }
    // The chart read from the bytes, or null when the read refuses them or heads no chart.
    CGContents* Read(const Bytes& stored, bool highFirst) {
        CObject* head = TClusterHeadStore::Read(stored, highFirst);
        return CObject::IsA(head, kCGContentsClassTag) ? static_cast<CGContents*>(head) : nullptr;
    }
};
