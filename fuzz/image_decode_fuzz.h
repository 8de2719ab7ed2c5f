// The body shared by the image decoder targets: reads arbitrary bytes with one decoder, as the
// picture readers do, then converts what it read and draws it, so that every pixel of a decoded
// bitmap is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/graphics/graphics_context.h"
#include "host/graphics/image_codec.h"

namespace ImageDecodeFuzz {

using TDecoder = HostGraphics::TGraphicsStatus (*)(const uint8_t*, size_t,
                                                   std::unique_ptr<HostGraphics::TBitmap>*,
                                                   const HostGraphics::TDecodeLimits&);

// Images larger than this are refused, to keep runs fast; the refusal path is the same.
constexpr uint64_t kLargestFuzzedPixels = 1u << 20;

inline int DecodeAndDraw(TDecoder decode, const uint8_t* data, size_t size) {
    using namespace HostGraphics;
    TDecodeLimits limits;
    limits.largestPixels = kLargestFuzzedPixels;
    std::unique_ptr<TBitmap> bitmap;
    if (decode(data, size, &bitmap, limits) != TGraphicsStatus::kOk) return 0;
    TGraphicsStatus status = TGraphicsStatus::kOk;
    std::shared_ptr<TBitmap> target(TBitmap::Create(64, 64, kPixelFormat32bppPARGB, &status));
    auto graphics = TGraphics::FromImage(target, &status);
    if (graphics) graphics->DrawImage(*bitmap, {0, 0, 64, 64}, nullptr);
    return 0;
}

} // namespace ImageDecodeFuzz
