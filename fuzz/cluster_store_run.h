// Runs one input of a cluster reader's fuzz target on a fresh memory cluster store, with a
// product document when the reader needs one. An exception of ours ends the input, as a refused
// file does; everything made for the input is released.
#pragma once

#include "core/kernel/exception.h"
#include "storage/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

template <class Run>
void RunOnClusterStore(bool withDocument, Run run) {
    auto* container = new CMemoryClusterStore;
    CMivoDocument* document = withDocument ? new CMivoDocument : nullptr;
    if (document) container->SetDocument(document);
    try {
        run(container);
    } catch (CException* e) {
        e->Release();
    }
    container->Release();
    if (document) document->Release();
}
