// Plays raw bytes as a Windows metafile onto a small offscreen drawing focus, as a picture's
// metafile shape is drawn, and measures them as the picture reader does. Bytes that begin with
// an enhanced header record (type 1) are read as an enhanced metafile, all others as an old one.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/offscreen_focus.h"
#include "pictures/wmf/wmf_drawer.h"
#include "pictures/wmf/wmf_size_parser.h"

using fuzz_focus::MakeFocus;
using fuzz_focus::Try;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    const bool enhanced = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data), static_cast<int32_t>(size));
    Sorvex::Win::XGDIPlusFocus* focus = MakeFocus();
    if (focus) {
        Try([&] {
            TWMFDrawer drawer(focus);
            drawer.ReadWMFData(stream, enhanced ? kMetaFileEnhanced : kMetaFilePlain);
        });
        focus->Release();
    }
    TRect frame;
    Try([&] {
        TWMFSizeParser parser;
        if (enhanced)
            parser.GetSizeOfEMF(stream, &frame);
        else
            parser.GetSizeOfOldWMF(stream, &frame);
    });
    stream->Release();
    return 0;
}
