// Cuts rectangles out of images whose measures and pixels come from the input: the first bytes
// give width, height, pixel size, row padding and the rectangle; the rest are the pixel rows.
// Reading the whole stream and reading it in small pieces must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/streams/crop_stream.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 8;
    if (size < kHeader || size > (1u << 16)) return 0;
    const auto width = static_cast<int16_t>(data[0]);
    const auto height = static_cast<int16_t>(data[1] % 64);
    const int32_t bpp = static_cast<int8_t>(data[2]);
    const auto padding = static_cast<int32_t>(static_cast<int8_t>(data[3]));
    const Sorvex::TPPRectangle<int16_t> rect{
        static_cast<int8_t>(data[4]), static_cast<int8_t>(data[5]), static_cast<int8_t>(data[6]),
        static_cast<int8_t>(data[7])};
    const int32_t rowBytes = (width * (bpp > 0 ? bpp : 1) + 7) / 8 + padding;
    std::vector<uint8_t> pixels(data + kHeader, data + size);
    TPtrStream* source = nullptr;
    CCropSteam* crop = nullptr;
    try {
        source = new TPtrStream(pixels.data(), static_cast<int32_t>(pixels.size()));
        crop = new CCropSteam(source, width, height, bpp, rowBytes,
                              (data[1] & 0x80) ? nullptr : &rect);
        const int32_t length = crop->EoF();
        if (length < 0 || length > 64 * 1024 * 64) __builtin_trap();
        std::vector<uint8_t> all(static_cast<size_t>(length));
        all.resize(static_cast<size_t>(crop->BSRead(length, 0, all.data())));
        std::vector<uint8_t> pieces;
        for (int32_t at = 0;;) {
            uint8_t piece[5];
            const int32_t n = crop->BSRead(5, at, piece);
            if (n <= 0) break;
            pieces.insert(pieces.end(), piece, piece + n);
            at += n;
        }
        if (pieces != all) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    if (crop) crop->Release();
    if (source) source->Release();
    return 0;
}
