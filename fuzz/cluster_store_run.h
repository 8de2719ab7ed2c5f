// Runs one input of a cluster reader's fuzz target on a fresh memory cluster store, with a
// product document when the reader needs one. An exception of ours ends the input, as a refused
// file does; everything made for the input is released.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/bento_container.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>
#include <vector>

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

// A product document heading the root cluster of a new container on a temporary stream, for
// targets whose component clusters sit beside a real document. A target's class keeps its
// component's cluster and lets it go in its own destructor, before this one closes the document.
class TFuzzContainerDocument {
public:
    TFuzzContainerDocument()
        : stream(new TTempStream()), container(new CBentoContainer(nullptr, "VFzz")) {
        container->OpenNew(stream);
        CObject* placeholder = nullptr;
        root = RClusterItem(container, &placeholder, 0x6D042, 1);
        document = new CMivoDocument(placeholder, false);
        root.SetClusterHead(document, &placeholder);
        document->Release();
        container->SetRootItem(root.Item().Record());
    }
    ~TFuzzContainerDocument() {
        try {
            document->AddRef();
            document->CloseDocument();
            document->Release();
        } catch (CException* e) {
            e->Release();
        }
        root = RClusterItem();
        try {
            container->Close();
        } catch (CException* e) {
            e->Release();
        }
        container->Release();
        stream->Release();
    }
    TFuzzContainerDocument(const TFuzzContainerDocument&) = delete;
    TFuzzContainerDocument& operator=(const TFuzzContainerDocument&) = delete;

    TTempStream* stream;
    CBentoContainer* container;
    RClusterItem root;
    CMivoDocument* document = nullptr;
};

// An input as the list targets take it: bit 2 of byte 0 set for high byte first, bytes 1 and 2 the
// length of the cluster value, which follows; the rest is the value of the list's data item.
struct TClusterInput {
    bool highFirst = false;
    const uint8_t* value = nullptr;
    size_t valueLength = 0;
    const uint8_t* rest = nullptr;
    size_t restLength = 0;

    // False when the input is shorter than it says.
    bool Split(const uint8_t* data, size_t size) {
        if (size < 3) return false;
        highFirst = (data[0] & 0x4) != 0;
        valueLength = static_cast<size_t>(data[1] | data[2] << 8);
        if (valueLength > size - 3) return false;
        value = data + 3;
        rest = value + valueLength;
        restLength = size - 3 - valueLength;
        return true;
    }
    // The cluster item (and the data item, when there is one) hold the input's bytes.
    void WriteInto(RClusterItem& cluster, RItem& dataItem) const {
        Write(cluster.Item().Record(), value, valueLength);
        if (!dataItem.IsEmpty()) Write(dataItem.Record(), rest, restLength);
    }

private:
    void Write(Sorvex::IItemRecord* record, const uint8_t* bytes, size_t length) const {
        record->SetSize(0, 0);
        if (length > 0) record->Write(0, bytes, static_cast<int32_t>(length));
        record->SetByteOrder(highFirst);
    }
};

// The fuzz input's bytes laid over stored bytes at an offset the input names (taken modulo their
// size), growing them where the input runs past their end.
inline void LayOver(std::vector<uint8_t>* stored, size_t offset, std::span<const uint8_t> rest) {
    const size_t at = stored->empty() ? 0 : offset % stored->size();
    if (stored->size() < at + rest.size()) stored->resize(at + rest.size());
    std::copy(rest.begin(), rest.end(), stored->begin() + std::ptrdiff_t(at));
}

// The bytes a cluster read takes from a fuzz input: the input itself, or (with `layOver`) the
// stored bytes `fill` makes with the input laid over them at the offset it names.
template <class TFill>
std::vector<uint8_t> StoredOrLaidOver(bool layOver, TFill fill, size_t offset,
                                      std::span<const uint8_t> rest) {
    if (!layOver) return std::vector<uint8_t>(rest.begin(), rest.end());
    std::vector<uint8_t> stored = fill();
    LayOver(&stored, offset, rest);
    return stored;
}

// The bytes a cluster's item holds.
inline std::vector<uint8_t> StoredClusterBytes(const RClusterItem& cluster) {
    const RItem item = cluster.Item();
    std::vector<uint8_t> bytes(static_cast<size_t>(item.Size()));
    if (!bytes.empty()) item.Record()->Read(0, bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
}

// The cluster's head read anew from the bytes in the byte order given; null when the read
// refuses them.
inline CObject* ReadClusterHead(RClusterItem& cluster, const std::vector<uint8_t>& stored,
                                bool highFirst) {
    cluster.DisposeClusterObjects();
    Sorvex::IItemRecord* record = cluster.Item().Record();
    record->SetSize(0, 0);
    if (!stored.empty()) record->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
    record->SetByteOrder(highFirst);
    try {
        return *cluster;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

// One cluster of a tag in a memory store of a product document: made anew, written out and read
// back from bytes, for the targets whose inputs are a cluster's stored form.
class TClusterHeadStore {
public:
    explicit TClusterHeadStore(uint32_t tag)
        : container(new CMemoryClusterStore), document(new CMivoDocument), tag(tag) {
        container->SetDocument(document);
    }
    ~TClusterHeadStore() {
        cluster = RClusterItem();
        container->Release();
        document->Release();
    }
    TClusterHeadStore(const TClusterHeadStore&) = delete;
    TClusterHeadStore& operator=(const TClusterHeadStore&) = delete;

    // A new empty cluster; its placeholder owner, which the head is made on, into *placeholder.
    void NewCluster(CObject** placeholder) {
        *placeholder = nullptr;
        cluster = RClusterItem(container, placeholder, tag, 1);
    }
    // The head's cluster written low byte first.
    std::vector<uint8_t> Written(CObject* head) {
        head->SetClusterDirty();
        cluster.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&cluster);
        return StoredClusterBytes(cluster);
    }
    // The head read from the bytes, or null when the read refuses them.
    CObject* Read(const std::vector<uint8_t>& stored, bool highFirst) {
        if (cluster.Item().IsEmpty()) {
            // The read makes the head: the placeholder is not needed.
            CObject* placeholder = nullptr;
            NewCluster(&placeholder);
            placeholder->Release();
        }
        return ReadClusterHead(cluster, stored, highFirst);
    }

    CMemoryClusterStore* container;
    CMivoDocument* document;
    RClusterItem cluster;

private:
    uint32_t tag;
};
