/*
 * Routes image bytes to the PNG, JPEG or BMP reader by their first bytes, and bitmaps to the PNG
 * or JPEG writer by MIME type. LoadImageFile gathers a whole file in memory and then goes through
 * DecodeImage. The status of the chosen codec is passed on unchanged.
 */
#include "host/graphics/image_codec.h"

#include <cstdio>
#include <cstring>

namespace HostGraphics {

TGraphicsStatus DecodeImage(const uint8_t* data, size_t size, std::unique_ptr<TBitmap>* bitmap,
                            const TDecodeLimits& limits) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data) return TGraphicsStatus::kInvalidParameter;
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0)
        return DecodePng(data, size, bitmap, limits);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return DecodeJpeg(data, size, bitmap, limits);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, bitmap, limits);
    return TGraphicsStatus::kUnknownImageFormat;
}

TGraphicsStatus LoadImageFile(const std::string& path, std::unique_ptr<TBitmap>* bitmap,
                              const TDecodeLimits& limits) {
    bitmap->reset();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return TGraphicsStatus::kFileNotFound;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        // Tested before the block is added, so the vector does not grow past the limit.
        if (bytes.size() + got > kLargestImageBytes) return TGraphicsStatus::kOutOfMemory;
        bytes.insert(bytes.end(), block, block + got);
    }
    // fread gives 0 both at the end of the file and on a failed read; ferror tells them apart.
    if (std::ferror(file.get())) return TGraphicsStatus::kFileNotFound;
    return DecodeImage(bytes.data(), bytes.size(), bitmap, limits);
}

TGraphicsStatus EncodeImage(const TBitmap& bitmap, const char* mimeType, int32_t quality,
                            std::vector<uint8_t>* out) {
    if (!mimeType) return TGraphicsStatus::kInvalidParameter;
    // The type must match exactly, letter case included.
    if (std::strcmp(mimeType, kMimePng) == 0) return EncodePng(bitmap, out);
    // A negative quality becomes 75 here, as EncodeJpeg itself refuses it.
    if (std::strcmp(mimeType, kMimeJpeg) == 0)
        return EncodeJpeg(bitmap, quality < 0 ? kDefaultJpegQuality : quality, out);
    return TGraphicsStatus::kUnknownImageFormat;
}

} // namespace HostGraphics
