// A fixture whose product document heads the root cluster of a file of its own: made new, saved
// with the save request, closed and read back the way the program does.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "storage/container/cm_api.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The persistent id of a record of a document's container: the id of its object in the file.
inline uint32_t ObjectIdOf(Sorvex::IItemRecord* record) {
    return static_cast<Sorvex::IBentoItemRecord*>(record)->ItemID();
}

// On any kernel fixture as its base (the plain kernel, or one with the program's application).
template <class Base>
class TDocumentFileTest : public Base {
protected:
    TDocumentFileTest(const char* name, const char* type, uint32_t documentClusterType)
        : fileName(name), fileType(type), clusterType(documentClusterType) {}
    void TearDown() override {
        Close();
        Base::TearDown();
    }

    std::string Path() const { return folder.path + "/" + fileName; }
    // A new document heading the root cluster of a new file, which replaces any earlier one.
    CMivoDocument* NewDocument(bool withUndo = false) {
        std::remove(Path().c_str());
        {
            TempRef<TStream> stream;
            stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
            container = new CBentoContainer(nullptr, fileType);
            container->OpenNew(stream.Get());
        }
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, clusterType, 1);
        auto* document = new CMivoDocument(placeholder, withUndo);
        cluster.SetClusterHead(document, &placeholder);
        document->Release();
        container->SetRootItem(cluster.Item().Record());
        return document;
    }
    void Save(CMivoDocument* document) {
        gClassList->FlattenCluster(&cluster);
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    }
    // Closes the document and its file; nothing when none is open.
    void Close() {
        if (!container) return;
        if (CObject* head = cluster.Item().IsEmpty() ? nullptr : cluster.ClusterHead()) {
            head->AddRef();
            static_cast<CMivoDocument*>(head)->CloseDocument();
            head->Release();
        }
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }
    // Closes what is open and opens the file's container alone, for its stored values.
    void OpenContainer() {
        Close();
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, fileType);
        container->OpenOnStream(stream.Get(), true, false, false);
    }
    // Closes what is open and reads the document of the file; null when its root holds none.
    CMivoDocument* Reopen() {
        OpenContainer();
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        CObject* head = *cluster;
        return CObject::IsA(head, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(head)
                                                          : nullptr;
    }
    // Whether the open file holds an object of the id, as the container library sees it (a
    // save may give a deleted object's id to a new one).
    bool InFile(uint32_t id) const { return CMIsPlainObjectID(container->BentoContainer(), id); }
    // What the container library sees of the open file: how many objects it holds (clusters
    // among them).
    int32_t FileObjects() const {
        int32_t n = 0;
        CMContainer bento = container->BentoContainer();
        for (CMObject o = CMNextObject(bento, nullptr); o; o = CMNextObject(bento, o))
            ++n;
        return n;
    }

    TestChild::TTempFolder folder;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;

private:
    std::string fileName;
    const char* fileType; // the container's file type, a constant
    uint32_t clusterType;
};

using DocumentFileTest = TDocumentFileTest<KernelTest>;
