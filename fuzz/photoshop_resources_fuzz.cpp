// Walks arbitrary bytes as a Photoshop image-resource block: finds resources by id and by name,
// reads the resolution and the clipping path. Only the system's exceptions may come out, and
// every search must leave the block where it began.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/streams/stream_kinds.h"
#include "fuzz/fuzz_kernel.h"
#include "pictures/jpeg/photoshop_resources.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class F>
void Quietly(F&& f) {
    try {
        f();
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data), static_cast<int32_t>(size));
    auto* handler = new Sorvex::XPhShopImgRsrcHandler(stream);
    Quietly([&] {
        Sorvex::TPhShopResolutionInfo info;
        handler->ReadResolutionInfo(&info);
    });
    Quietly([&] { Free(handler->AcquireClipPath()); });
    Quietly([&] {
        const unsigned char name[] = "\4Path";
        if (TSubStream* found = handler->FindResourceByName(name)) found->Release();
    });
    Quietly([&] {
        if (size >= 2) {
            const auto id = static_cast<int16_t>(data[0] << 8 | data[1]);
            if (TSubStream* found = handler->FindResourceByID(id)) {
                uint8_t bytes[64];
                found->ReadMax(sizeof bytes, bytes);
                found->Release();
            }
        }
    });
    handler->Release();
    if (stream->GetPos() != 0) __builtin_trap();
    stream->Release();
    return 0;
}
