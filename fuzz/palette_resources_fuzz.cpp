// Feeds raw bytes to the readers of the palette resources ('ToPa' and 'PalS'), as the resource
// files of the program and its modules hand them over: every field, title, group and entry must
// be checked against the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "desktop/palettes/palette_resources.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const auto length = static_cast<int32_t>(bytes.size());
    try {
        TPaletteResource palette;
        if (ReadPaletteResource(bytes.data(), length, &palette) &&
            palette.title.ByteLength() > length)
            __builtin_trap();
        for (uint32_t kind : {0u, 1u, 2u}) {
            const auto states = ReadPaletteDefaultStates(bytes.data(), length, kind);
            if (static_cast<int32_t>(states.size()) > kLargestPaletteStates) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
