// Opens arbitrary bytes as a PNG bitmap, asks for its format, palette, resolution and profile,
// decodes its rows twice (the second time from a restart) and checks that both give the same
// pixels, then asks its own conversion for a format the last byte picks and decodes that, reads
// the pixel stream twice (whole, then in pieces after a restart) and converts the picture to
// TIFF. Only the system's exceptions may come out; pictures whose rows would not fit a small
// buffer are decoded only up to it.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/pixel_stream_check.h"
#include "core/strings/str.h"
#include "pictures/png/png_bitmap.h"
#include "pictures/png/png_conversion.h"
#include "pictures/png/png_to_tiff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kMaxPixelBytes = 8 << 20;

void Exercise(Sorvex::XPNGBitmap* bitmap) {
    Sorvex::TPixelFormat format;
    if (!bitmap->GetPixelFormat(&format)) __builtin_trap();
    const int32_t entries = bitmap->Count();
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

// Asks the bitmap's own conversion for what the input's last byte picks, then reads its rows.
void Convert(Sorvex::XPNGBitmap* bitmap, uint8_t pick) {
    IVLUnknown* made = bitmap->CreateConverter(Sorvex::IID_IBitmapConversion);
    if (!made) __builtin_trap();
    auto* conversion =
        static_cast<Sorvex::XPNGBitmapConversion*>(static_cast<Sorvex::IBitmapConversion*>(made));
    try {
        Sorvex::TPixelFormat format;
        const int32_t kinds[] = {3, 4, 1, 5};
        conversion->ConvertFormat(kinds[pick & 3], (pick >> 2) & 1, 0, 0, 0, nullptr, 0, nullptr,
                                  &format);
        if (pick & 0x08) conversion->ConvertDepth(8, &format);
        const CStr names[] = {CStr("argb"), CStr("G"), CStr(""), CStr("rgba")};
        conversion->ConvertLayout(format.bitsPerPixel + ((pick & 0x10) ? 8 : 0),
                                  &names[(pick >> 5) & 3], &format);
        const int64_t rowBytes = conversion->RowBytes();
        const int64_t total = rowBytes * conversion->Height();
        if (rowBytes > 0 && total <= kMaxPixelBytes) {
            std::vector<uint8_t> rows(static_cast<size_t>(total));
            conversion->Bitmap()->ReadRows(total, rows.data());
        }
    } catch (...) {
        conversion->Release();
        throw;
    }
    conversion->Release();
}

void ConvertToTIFF(TStream* png, Sorvex::XPNGBitmap* bitmap) {
    if (int64_t(bitmap->RowBytes()) * bitmap->Height() > kMaxPixelBytes) return;
    auto* converter = new Sorvex::XPNGToTiffConverter;
    try {
        TStream* tiff = converter->ConvertToTIFF(nullptr, png);
        if (tiff->EoF() < 8) __builtin_trap();
        tiff->Release();
    } catch (...) {
        converter->Release();
        throw;
    }
    converter->Release();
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
        if (size > 0) Convert(bitmap, data[size - 1]);
    } catch (CException* e) {
        e->Release();
    }
    // Each stage on its own, so that a failure of one does not hide the next.
    if (bitmap) {
        try {
            CheckPixelStream(bitmap, size > 1 ? data[size - 2] : 0, kMaxPixelBytes);
        } catch (CException* e) {
            e->Release();
        }
        try {
            ConvertToTIFF(stream, bitmap);
        } catch (CException* e) {
            e->Release();
        }
    }
    if (bitmap) bitmap->Release();
    stream->Release();
    return 0;
}
