// A document heading the root cluster of a container file of its own, with its pictures, and
// the helpers that read and write the values of the container's objects.
#pragma once

#include "components/component_list/component_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_containers/bento_container.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pict_test {

using Bytes = std::vector<uint8_t>;

// A value's bytes; empty when the object has no such value.
inline Bytes ValueBytes(const RItem& object, const char* property, const char* type) {
    RItem value;
    if (object.IsEmpty() || !object.SubItem(&value, property, type, false)) return {};
    Bytes b(size_t(value.Size()));
    if (!b.empty()) value.Record()->Read(0, b.data(), int32_t(b.size()));
    return b;
}

inline void PutValue(const RItem& object, const char* property, const char* type,
                     const Bytes& bytes) {
    RItem value;
    ASSERT_TRUE(object.SubItem(&value, property, type, true));
    value.SetSize(int32_t(bytes.size()), 0);
    value.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
}

inline TStream* StreamOf(const Bytes& bytes) {
    return new TPtrStream(bytes.data(), int32_t(bytes.size()));
}

// A document heading the root cluster of a container file of its own.
struct TDocumentFile {
    std::string path;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CMivoDocument* document = nullptr;

    explicit TDocumentFile(std::string where) : path(std::move(where)) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, "C#+D");
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x6D042, 1);
        document = new CMivoDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
        container->SetRootItem(cluster.Item().Record());
        document->Initialize(nullptr, nullptr);
    }
    ~TDocumentFile() {
        pictures.clear();
        document->AddRef();
        document->CloseDocument();
        document->Release();
        cluster = RClusterItem();
        container->Close();
        container->Release();
    }
    CComponentList* List() const { return static_cast<CComponentList*>(document->ComponentList()); }

    // A new picture without data, entered in the document's component list; `make` makes a
    // derived one.
    CPictContents* NewPicture(CPictContents* (*make)(CObject* placeholder) = nullptr) {
        CObject* placeholder = nullptr;
        RClusterItem item(container, &placeholder, kCPictContentsClassTag, 1);
        CPictContents* picture = make ? make(placeholder) : new CPictContents(placeholder, 0);
        item.SetClusterHead(picture, &placeholder);
        picture->Release();
        List()->AddComponent(item);
        pictures.push_back(item);
        return picture;
    }
    CPictContents* Place(const Bytes& data, uint32_t type = kPictTypePNG) {
        CPictContents* picture = NewPicture();
        picture->SetPictData(StreamOf(data), type);
        return picture;
    }
    // A copy of the picture made into this document, as the clone passes make it.
    CPictContents* CopyOf(CPictContents* source, int16_t kind = 0) {
        TClonePB make;
        make.kind = kind;
        make.destination = document;
        CObject* made = source->Clone(&make);
        EXPECT_TRUE(CObject::IsA(made, kCPictContentsClassTag));
        if (!CObject::IsA(made, kCPictContentsClassTag)) return nullptr;
        TClonePB transfer;
        transfer.kind = kind;
        transfer.phase = kClonePassTransfer;
        transfer.destination = source;
        transfer.result = made;
        source->Clone(&transfer);
        pictures.emplace_back(RItem(made->ClusterItem()));
        made->ClusterItem()->AddRef();
        made->Release(); // the cluster holds its head
        return static_cast<CPictContents*>(made);
    }
    // The picture leaves the document: its entry goes and its cluster is deleted.
    void Remove(CPictContents* picture) {
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            if (it->ClusterHead() != picture) continue;
            List()->RemoveComponent(List()->IndexOfItem(*it));
            it->DeleteCluster();
            pictures.erase(it);
            return;
        }
        ADD_FAILURE() << "not a picture of this document";
    }
    // Objects of the container holding a "Varnholtia:PictData" value.
    int DataObjects() const {
        int n = 0;
        RItem candidate;
        while (candidate.Next(container, kPropPictData, candidate, kItemMarkerValue))
            ++n;
        return n;
    }

    std::vector<RClusterItem> pictures;
};

} // namespace pict_test
