// Feeds raw bytes to the item container as a document file reaches it: the bytes are opened as a
// container file, and every object of it is read as an item (size, data, use count, references
// to other items), written to, and the container saved and closed; then the same with the bytes
// opened in update mode. Whatever it reads must fail
// cleanly with the system's exceptions, leaking nothing.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/streams/temp_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"

namespace {

constexpr int32_t kMostBytesRead = 1 << 16;
constexpr int kMostObjects = 256;

void ReadItems(CBentoContainer* c) {
    CMContainer bento = c->BentoContainer();
    CMObject current = nullptr;
    int visited = 0;
    for (CMObject next; visited < kMostObjects && (next = CMNextObject(bento, current)) != nullptr;
         ++visited) {
        if (current) CMDropObject(current);
        current = next;
        if (CMObjectID(current) < kCMFirstUserObjectID || CMObjectIsType(current) ||
            CMObjectIsProperty(current))
            continue;
        XBentoItemRecord* item = nullptr;
        try {
            item = c->ItemForObject(current);
            uint8_t buffer[64];
            const int32_t size = item->Size();
            if (size > 0 && size <= kMostBytesRead) {
                item->Read(0, buffer, sizeof buffer);
                item->LockPtr(false);
                item->UnlockPtr(false);
            }
            item->StoredUseCount();
            uint32_t reference = 0;
            if (item->Read(0, &reference, 4) == 4) {
                if (Sorvex::IItemRecord* referred = item->LoadReferred(reference, 0))
                    referred->Release();
            }
            item->Write(size > 0 && size <= kMostBytesRead ? size : 0, "x", 1);
            item->ChangeUseCount(true);
        } catch (CException* e) {
            e->Release();
        }
        if (item) item->Release();
    }
    if (current) CMDropObject(current);
    RItem root;
    c->RootItem(&root);
}

// Opened writable, or in update mode: the bytes are then the file under a new layer in memory.
void OpenAndRead(const uint8_t* data, size_t size, bool writable) {
    auto* stream = new TTempStream();
    auto* c = new CBentoContainer(nullptr, "VFzz");
    try {
        stream->Write(int32_t(size), data);
        c->OpenOnStream(stream, writable, true, true);
        ReadItems(c);
        c->Save();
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
    OpenAndRead(data, size, true);
    OpenAndRead(data, size, false);
    return 0;
}
