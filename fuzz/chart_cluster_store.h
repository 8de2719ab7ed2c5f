// The chart cluster fuzz targets' store: a chart contents heading a cluster in a memory store of
// its own document, written low byte first and read back from any bytes in either byte order.
#pragma once

#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "extensions/Chartwork/model/contents.h"
#include "fuzz/cluster_store_run.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstdint>
#include <vector>

class TChartClusterStore {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t kChartCluster = 0x63676374; // 'cgct'

    TChartClusterStore() : container(new CMemoryClusterStore), document(new CMivoDocument) {
        container->SetDocument(document);
    }
    ~TChartClusterStore() {
        chart = RClusterItem();
        container->Release();
        document->Release();
    }
    TChartClusterStore(const TChartClusterStore&) = delete;
    TChartClusterStore& operator=(const TChartClusterStore&) = delete;

    Bytes Written(CObject* head) {
        head->SetClusterDirty();
        chart.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&chart);
        return StoredClusterBytes(chart);
    }
    // A new chart heading a new cluster.
    CGContents* NewChart() {
        CObject* placeholder = nullptr;
        chart = RClusterItem(container, &placeholder, kChartCluster, 1);
        auto* contents = new CGContents(placeholder);
        chart.SetClusterHead(contents, &placeholder);
        contents->Release();
        return contents;
    }
    CGContents* Read(const Bytes& stored, bool highFirst) {
        if (chart.Item().IsEmpty()) {
            CObject* placeholder = nullptr;
            chart = RClusterItem(container, &placeholder, kChartCluster, 1);
        }
        CObject* head = ReadClusterHead(chart, stored, highFirst);
        return CObject::IsA(head, kCGContentsClassTag) ? static_cast<CGContents*>(head) : nullptr;
    }

    CMemoryClusterStore* container;
    CMivoDocument* document;
    RClusterItem chart;
};
