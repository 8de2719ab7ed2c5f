// Plays raw bytes as a QuickDraw picture onto a small offscreen drawing focus, as a picture's
// PICT shape is drawn, and measures them with the information collector as the picture reader
// does (with the font names asked for).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/strings/str_list.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/offscreen_focus.h"
#include "pictures/pict/pict_drawer.h"
#include "pictures/pict/pict_info_collector.h"

using fuzz_focus::MakeFocus;
using fuzz_focus::Try;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data), static_cast<int32_t>(size));
    Sorvex::Win::XGDIPlusFocus* focus = MakeFocus();
    if (focus) {
        Try([&] { DrawPICTData(stream, focus); });
        focus->Release();
    }
    stream->SetPos(0);
    TPictureInfo info;
    info.options = kPictureInfoFontNames;
    Try([&] { TPICTInfoCollector().Collect(stream, &info); });
    if (info.fontNames) info.fontNames->Release();
    stream->Release();
    return 0;
}
