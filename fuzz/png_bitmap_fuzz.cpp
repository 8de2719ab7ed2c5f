// Opens arbitrary bytes as a PNG bitmap, asks for its format, palette, resolution and profile,
// decodes its rows twice (the second time from a restart) and checks that both give the same
// pixels. Only the system's exceptions may come out; pictures whose rows would not fit a small
// buffer are decoded only up to it.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "pictures/png/png_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kMaxPixelBytes = 8 << 20;

void Exercise(Sorvex::XPNGBitmap* bitmap) {
    Sorvex::TBitmapFormat format;
    if (!bitmap->GetFormat(&format)) __builtin_trap();
    const int32_t entries = bitmap->EntryCount();
    if (entries < 0 || entries > 256) __builtin_trap();
    std::vector<float> clut(256 * 4);
    bitmap->GetEntries(0, entries, clut.data());
    float x = 0, y = 0;
    bitmap->GetResolution(&x, &y);
    TValue profile;
    bitmap->AcquireProfile(&profile);
    bitmap->IsOpaque();

    const int64_t rowBytes = bitmap->RowBytes();
    const int64_t want = std::min<int64_t>(rowBytes * bitmap->Height(), kMaxPixelBytes);
    if (want < rowBytes) return;
    // An interlaced picture is read whole or not at all.
    if (bitmap->Passes() > 1 && want < rowBytes * bitmap->Height()) return;
    std::vector<uint8_t> first(static_cast<size_t>(want));
    bitmap->ReadRows(want, first.data());
    bitmap->Reopen();
    bitmap->ApplyStandingTransforms(true);
    std::vector<uint8_t> again(first.size());
    bitmap->ReadRows(want, again.data());
    if (first != again) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data), static_cast<int32_t>(size));
    Sorvex::XPNGBitmap* bitmap = nullptr;
    try {
        bitmap = new Sorvex::XPNGBitmap(stream, nullptr, 0);
        Exercise(bitmap);
    } catch (CException* e) {
        e->Release();
    }
    if (bitmap) bitmap->Release();
    stream->Release();
    return 0;
}
