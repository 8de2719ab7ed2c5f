// Feeds raw bytes to the reading of a product document as opening a file reaches it: the bytes
// are opened as a container file and its root read as a document, with the behaviours its extra
// data name (each in a cluster of its own) read and attached; its formats are settled. Whatever
// the file holds must be read or refused with the system's exceptions, leaking nothing.
#include <cstddef>
#include <cstdint>

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_containers/bento_container.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr uint32_t kFieldMark = 0xF3641A;

// The behaviour that the seeds store in clusters of their own.
class CFuzzStoredBehavior : public CDocuBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c =
            gClassList->RegisterClass(&sClass, 0, sizeof(CFuzzStoredBehavior), &Make);
        gClassList->AddField(c, kFieldMark, kTypeInt32, 0,
                             VL_FIELD_OFFSET(CFuzzStoredBehavior, mark));
    }
    TClass* Class() const override { return &sClass; }
    CFuzzStoredBehavior(const RItem& item, TClassInstanceSize size) : CDocuBehavior(item, size) {}
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new CFuzzStoredBehavior(item, size);
    }
    int32_t mark = 0;
};
TClass CFuzzStoredBehavior::sClass(ClassId(0xF3640), kCDocuBehaviorClassTag, 0,
                                   &CFuzzStoredBehavior::RegisterClass);

void ReadDocument(CBentoContainer* c) {
    RItem root;
    c->RootItem(&root);
    if (root.IsEmpty()) return;
    RClusterItem cluster(root);
    CObject* head = *cluster;
    if (!CObject::IsA(head, kCMivoDocumentClassTag)) return;
    auto* document = static_cast<CMivoDocument*>(head);
    document->AddRef();
    int32_t marks = 0;
    try {
        for (CBehavior* b = document->FirstBehavior(); b; b = b->NextBehavior())
            if (b->IsA(CFuzzStoredBehavior::sClass.tag))
                marks += static_cast<CFuzzStoredBehavior*>(b)->mark;
        document->DetermineDocuFormats();
    } catch (CException* e) {
        e->Release();
    }
    (void)marks;
    document->CloseDocument();
    document->Release();
}

void Open(const uint8_t* data, size_t size) {
    auto* stream = new TTempStream();
    auto* c = new CBentoContainer(nullptr, "VTst");
    try {
        stream->Write(int32_t(size), data);
        c->OpenOnStream(stream, false, true, true);
        ReadDocument(c);
    } catch (CException* e) {
        e->Release();
    }
    try {
        c->Close();
    } catch (CException* e) {
        e->Release();
    }
    c->Release();
    stream->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    Open(data, size);
    return 0;
}
