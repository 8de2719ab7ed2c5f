// A new product document heading the root cluster of a file of the benchmarks' own,
// initialised as the program does; closed and its file removed at the end.
#pragma once

#include "bench/bench_temp_path.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Builds a file, its container, a root cluster and the document heading it in the constructor, and
// takes them down in the destructor. The order matters both ways: the document is initialised only
// once its cluster is the container's root, and it is closed before the container is. Copying is
// disabled because a second copy would close and release the same objects again.
struct TBenchDocumentFile {
    std::string path;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CMivoDocument* document = nullptr;

    explicit TBenchDocumentFile(const char* name, uint32_t clusterType = 0x6D042)
        : path(BenchTempPath(name)) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "C#+D");
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        // The placeholder filled in here links the cluster to the document made next, and
        // SetClusterHead then puts the document in its place.
        cluster = RClusterItem(container, &placeholder, clusterType, 1);
        document = new CMivoDocument(placeholder, true);
        cluster.SetClusterHead(document, &placeholder);
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        document->Initialize(nullptr, nullptr);
    }
    ~TBenchDocumentFile() {
        // Keeps the document alive through CloseDocument, since the constructor gave up its own
        // reference.
        document->AddRef();
        document->CloseDocument();
        document->Release();
        // Lets go of the cluster's item while the container is still open.
        cluster = RClusterItem();
        container->Close();
        container->Release();
        std::remove(path.c_str());
    }
    TBenchDocumentFile(const TBenchDocumentFile&) = delete;
    TBenchDocumentFile& operator=(const TBenchDocumentFile&) = delete;
};
