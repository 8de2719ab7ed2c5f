// Reads arbitrary bytes as a PNG image, as the picture readers do, then converts what it read
// and draws it, so that every pixel of a decoded bitmap is touched.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/host/graphics_context.h"
#include "platform/host/image_codec.h"

using namespace HostGraphics;

namespace {

// Images larger than this are refused, to keep runs fast; the refusal path is the same.
constexpr uint64_t kLargestFuzzedPixels = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TDecodeLimits limits;
    limits.largestPixels = kLargestFuzzedPixels;
    std::unique_ptr<TBitmap> bitmap;
    if (DecodePng(data, size, &bitmap, limits) != TGraphicsStatus::kOk) return 0;
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto target = TBitmap::Create(64, 64, kPixelFormat32bppPARGB, &status);
    std::shared_ptr<TBitmap> shared(std::move(target));
    auto graphics = TGraphics::FromImage(shared, &status);
    if (graphics) graphics->DrawImage(*bitmap, {0, 0, 64, 64}, nullptr);
    return 0;
}
