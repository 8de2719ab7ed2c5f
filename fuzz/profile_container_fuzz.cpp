// Reads arbitrary bytes as a profile container ("icms"): the head, the directory with its
// checks, and each listed profile's data range read back through a sub-stream.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/stream_kinds.h"
#include "graphics/colour_management/profile_container.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TempRef<TBufferStream> stream(new TBufferStream(static_cast<int32_t>(size), false));
    if (size) std::memcpy(stream->Buffer(nullptr), data, size);
    TProfileContainerHead head;
    if (!ReadProfileContainerHead(stream.Get(), &head)) return 0;
    std::vector<TProfileContainerHead> heads{head, head};
    heads[1].count = static_cast<int16_t>(heads[1].count + 1);
    (void)ChooseProfileContainer(heads);
    try {
        for (const TVHProfileHeader& entry : ReadProfileContainerDirectory(stream.Get(), head)) {
            TempRef<TSubStream> part(new TSubStream(
                stream.Get(), false, false, int32_t(entry.dataOffset), int32_t(entry.dataLength)));
            uint8_t first[16];
            (void)part->ReadMax(int32_t(std::min<uint32_t>(16, entry.dataLength)), first);
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
