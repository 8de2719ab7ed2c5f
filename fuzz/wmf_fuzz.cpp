// Plays raw bytes as a Windows metafile onto a small offscreen drawing focus, as a picture's
// metafile shape is drawn, and measures them as the picture reader does. Bytes that begin with
// an enhanced header record (type 1) are read as an enhanced metafile, all others as an old one.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "fuzz/fuzz_kernel.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "host/graphics/graphics_context.h"
#include "pictures/wmf/wmf_drawer.h"
#include "pictures/wmf/wmf_size_parser.h"

namespace {

constexpr int32_t kCanvas = 32;

Sorvex::Win::XGDIPlusFocus* MakeFocus() {
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    std::shared_ptr<HostGraphics::TBitmap> bitmap = HostGraphics::TBitmap::Create(
        kCanvas, kCanvas, HostGraphics::kPixelFormat32bppARGB, &status);
    if (!bitmap) return nullptr;
    auto graphics = HostGraphics::TGraphics::FromImage(bitmap, &status);
    if (!graphics) return nullptr;
    return new Sorvex::Win::XGDIPlusFocus(std::move(graphics), nullptr);
}

template <typename Step>
void Try(Step step) {
    try {
        step();
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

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
