// Opens arbitrary bytes as a JPEG bitmap, asks for its format, resolution, profile (read whole)
// and clipping path, reads its pixel stream whole and again in pieces after a restart (both must
// agree), and draws it in stripes onto a focus that drops what it is given. Only the system's
// exceptions may come out; pictures larger than a small buffer are only opened.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/pixel_stream_check.h"
#include "graphics/focus/legacy_focus.h"
#include "pictures/jpeg/jpeg_bitmap.h"
#include "pictures/jpeg/jpeg_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kMaxPixelBytes = 4 << 20;

void Exercise(Sorvex::XJPEGBitmap* bitmap) {
    Sorvex::TPixelFormat format;
    if (!bitmap->GetPixelFormat(&format)) __builtin_trap();
    float x = 0, y = 0;
    bitmap->GetResolution(&x, &y);
    TValue profile;
    if (bitmap->AcquireProfile(&profile) && profile.Type() == kTStreamClassTag) {
        auto* stream = static_cast<TStream*>(profile.ObjectPayload());
        std::vector<uint8_t> bytes(static_cast<size_t>(stream->EoF()));
        stream->SetPos(0);
        stream->ReadMax(static_cast<int32_t>(bytes.size()), bytes.data());
    }
    Free(bitmap->AcquireClipPath());
}

class TDropFocus : public CLegacyFocus {
public:
    TDropFocus() : CLegacyFocus(nullptr) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
};

void Draw(TStream* stream, Sorvex::XJPEGBitmap* bitmap) {
    if (int64_t(bitmap->RowBytes()) * bitmap->Height() > kMaxPixelBytes) return;
    auto* reader = new Sorvex::CSorvexJPEGReader(nullptr);
    auto* focus = new TDropFocus;
    try {
        reader->SetJPEGStream(stream);
        reader->Draw(nullptr, focus, 0);
    } catch (...) {
        focus->Release();
        reader->Release();
        throw;
    }
    focus->Release();
    reader->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1u << 20)) return 0;
    TStream* stream = new TPtrStream(static_cast<const void*>(data), static_cast<int32_t>(size));
    Sorvex::XJPEGBitmap* bitmap = nullptr;
    try {
        bitmap = new Sorvex::XJPEGBitmap(stream, nullptr, 0);
        Exercise(bitmap);
    } catch (CException* e) {
        e->Release();
    }
    // Each stage on its own, so that a failure of one does not hide the next.
    if (bitmap) {
        try {
            CheckPixelStream(bitmap, size > 1 ? data[size - 1] : 0, kMaxPixelBytes);
        } catch (CException* e) {
            e->Release();
        }
        try {
            Draw(stream, bitmap);
        } catch (CException* e) {
            e->Release();
        }
        bitmap->Release();
    }
    stream->Release();
    return 0;
}
