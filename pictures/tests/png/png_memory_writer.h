// Writes PNG pictures of any size into memory with libpng, for tests and benchmarks that need
// pictures larger than the fixtures: samples from a fixed pattern, plain or interlaced.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace png_memory {

struct TPicture {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    int compression = 1; // zlib level: the pictures are large, speed matters more than size
};

inline int Channels(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// The bytes of one row as stored in the file.
inline size_t RowBytes(const TPicture& p) {
    return (size_t(p.width) * Channels(p.colorType) * p.depth + 7) / 8;
}

// The pattern's row y (file order).
inline void PatternRow(const TPicture& p, uint32_t y, uint8_t* row) {
    const size_t n = RowBytes(p);
    for (size_t i = 0; i < n; ++i)
        row[i] = uint8_t((i * 7 + y * 13 + (i / 3) * (y % 5)) & 0xFF);
}

namespace detail {
inline void Append(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
inline void Flush(png_structp) {}
} // namespace detail

inline std::vector<uint8_t> Write(const TPicture& p) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> row(RowBytes(p));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) throw std::runtime_error("libpng write structures");
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng write failed");
    }
    png_set_write_fn(png, &out, detail::Append, detail::Flush);
    png_set_compression_level(png, p.compression);
    png_set_IHDR(png, info, p.width, p.height, p.depth, p.colorType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (p.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        for (int i = 0; i < 256; ++i)
            palette[i] = png_color{png_byte(i), png_byte(255 - i), png_byte(i * 3)};
        png_set_PLTE(png, info, palette, 1 << p.depth);
    }
    png_write_info(png, info);
    const int passes = p.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < p.height; ++y) {
            PatternRow(p, y, row.data());
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace png_memory
