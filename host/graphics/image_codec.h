// Reading PNG, JPEG and BMP images into bitmaps and writing bitmaps as PNG or JPEG. Each reader
// recognises its own signature, checks every size against the bytes it has and the limits, and
// answers a status; none ever throws or ends the program. Colour profiles embedded in images are
// not applied yet: pixels are taken as sRGB.
//   PNG  with alpha (or a transparent colour) → 32bppARGB, else 24bppRGB
//   JPEG → 24bppRGB (grey and CMYK as well)
//   BMP  1/4/8 bits → indexed with its palette; 16 → RGB555/565; 24 → 24bppRGB;
//        32 → 32bppRGB, or 32bppARGB when the header gives an alpha mask
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_status.h"

namespace HostGraphics {

// The largest input accepted by any reader.
constexpr size_t kLargestImageBytes = size_t{1} << 28;
constexpr int32_t kDefaultJpegQuality = 75;

constexpr char kMimePng[] = "image/png";
constexpr char kMimeJpeg[] = "image/jpeg";
constexpr char kMimeBmp[] = "image/bmp";

struct TDecodeLimits {
    uint64_t largestPixels = kLargestBitmapPixels;
};

// By signature; kUnknownImageFormat for none of the three.
TGraphicsStatus DecodeImage(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                            const TDecodeLimits& limits = {});
TGraphicsStatus DecodePng(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                          const TDecodeLimits& limits = {});
TGraphicsStatus DecodeJpeg(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                           const TDecodeLimits& limits = {});
TGraphicsStatus DecodeBmp(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                          const TDecodeLimits& limits = {});

// The image in a file, by signature: kFileNotFound when the file cannot be read, kOutOfMemory
// when it is larger than any reader accepts.
TGraphicsStatus LoadImageFile(const std::string& path, std::unique_ptr<TBitmap>* bitmap,
                              const TDecodeLimits& limits = {});

// By MIME type ("image/png", "image/jpeg"); quality 0 to 100 for JPEG, -1 for the default.
// kUnknownImageFormat for another type.
TGraphicsStatus EncodeImage(const TBitmap& bitmap, const char* mimeType, int32_t quality,
                            std::vector<uint8_t>* out);
TGraphicsStatus EncodePng(const TBitmap& bitmap, std::vector<uint8_t>* out);
TGraphicsStatus EncodeJpeg(const TBitmap& bitmap, int32_t quality, std::vector<uint8_t>* out);

// The version of the PNG library in use, as it gives it.
const char* PngLibraryVersion();

} // namespace HostGraphics
