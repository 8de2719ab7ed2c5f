// A new sheet as the head of a new cluster of a store, initialised as a component of the
// store's document: for the tests, benchmarks and fuzzing of sheets kept in documents.
#pragma once

#include "core/persistence/cluster_item.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"

inline CSpContents* NewSheetCluster(IClusterStore* store, RClusterItem* cluster) {
    CObject* placeholder = nullptr;
    *cluster = RClusterItem(store, &placeholder, kCSpContentsClassTag, 1);
    auto* sheet = new CSpContents(placeholder, 0);
    cluster->SetClusterHead(sheet, &placeholder);
    sheet->Release(); // the cluster holds its head
    sheet->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    return sheet;
}
