// The JPEG tests' pictures, compressed here with libjpeg into memory: gray, RGB and Adobe CMYK
// pictures of a known pattern, with JFIF densities and any APP segments the test adds (ICC
// profile parts, Photoshop blocks, "HighWater" Lab marks), and the segments' payloads themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace jpeg_fixtures {

using Bytes = std::vector<uint8_t>;

struct TSegment {
    int marker; // JPEG_APP0 + n
    Bytes payload;
};

struct TPicture {
    int width = 16;
    int height = 8;
    J_COLOR_SPACE space = JCS_RGB; // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    int quality = 95;
    bool jfif = true;
    uint8_t densityUnit = 1;
    uint16_t xDensity = 72;
    uint16_t yDensity = 72;
    bool progressive = false;
    std::vector<TSegment> segments;
};

inline int ComponentsOf(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

// The sample of the pattern at (x, y), component c: smooth, so that the compression keeps it
// close.
inline uint8_t Sample(int x, int y, int c) {
    return static_cast<uint8_t>((x * 7 + y * 5 + c * 60) & 0xFF);
}

// The picture's rows as they are given to the compressor.
inline Bytes Pattern(const TPicture& p) {
    const int n = ComponentsOf(p.space);
    Bytes rows(size_t(p.width) * p.height * n);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < n; ++c)
                rows[(size_t(y) * p.width + x) * n + c] = Sample(x, y, c);
    return rows;
}

// The JPEG file of the picture; the segments follow the JFIF or Adobe header in their order.
inline Bytes Compress(const TPicture& p) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = ComponentsOf(p.space);
    info.in_color_space = p.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, p.quality, TRUE);
    if (p.progressive) jpeg_simple_progression(&info);
    info.write_JFIF_header = p.jfif && p.space != JCS_CMYK;
    info.density_unit = p.densityUnit;
    info.X_density = p.xDensity;
    info.Y_density = p.yDensity;
    jpeg_start_compress(&info, TRUE);
    for (const TSegment& s : p.segments)
        jpeg_write_marker(&info, s.marker, s.payload.data(), unsigned(s.payload.size()));
    const Bytes rows = Pattern(p);
    const size_t rowBytes = size_t(p.width) * ComponentsOf(p.space);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(rows.data() + info.next_scanline * rowBytes);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

// The rows libjpeg itself decodes from a file (RGB as R, G, B; CMYK as stored).
inline Bytes Decompress(const Bytes& file, int* components = nullptr) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(info.output_width) * info.output_components;
    Bytes rows(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows.data() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (components) *components = info.output_components;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return rows;
}

inline void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, uint16_t(v >> 16));
    Put16(b, uint16_t(v));
}

inline void PutText(Bytes& b, const std::string& text, bool zero) {
    b.insert(b.end(), text.begin(), text.end());
    if (zero) b.push_back(0);
}

// An APP2 payload holding part `sequence` of `count` of an ICC profile.
inline Bytes ICCPart(uint8_t sequence, uint8_t count, const Bytes& part) {
    Bytes b;
    PutText(b, "ICC_PROFILE", true);
    b.push_back(sequence);
    b.push_back(count);
    b.insert(b.end(), part.begin(), part.end());
    return b;
}

// A profile-like block of `size` bytes: its size and signature where ICC profiles keep them.
inline Bytes ProfileBytes(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(i * 31 + 7);
    b[0] = uint8_t(size >> 24);
    b[1] = uint8_t(size >> 16);
    b[2] = uint8_t(size >> 8);
    b[3] = uint8_t(size);
    const char signature[] = "acsp";
    for (int i = 0; i < 4; ++i)
        b[36 + i] = uint8_t(signature[i]);
    return b;
}

// The profile split into `parts` APP2 segments numbered 1..parts, in the order given.
inline std::vector<TSegment> ICCSegments(const Bytes& profile, int parts,
                                         const std::vector<int>& order = {}) {
    std::vector<Bytes> pieces;
    const size_t step = (profile.size() + parts - 1) / parts;
    for (int i = 0; i < parts; ++i) {
        const size_t from = std::min(profile.size(), i * step);
        const size_t to = std::min(profile.size(), from + step);
        pieces.emplace_back(profile.begin() + long(from), profile.begin() + long(to));
    }
    std::vector<TSegment> segments;
    for (int k = 0; k < parts; ++k) {
        const int i = order.empty() ? k : order[size_t(k)] - 1;
        segments.push_back(
            {JPEG_APP0 + 2, ICCPart(uint8_t(i + 1), uint8_t(parts), pieces[size_t(i)])});
    }
    return segments;
}

// One "8BIM" resource: id, Pascal name padded to even, data padded to even.
inline Bytes Resource(uint16_t id, const std::string& name, const Bytes& data) {
    Bytes b;
    PutText(b, "8BIM", false);
    Put16(b, id);
    b.push_back(uint8_t(name.size()));
    PutText(b, name, false);
    if ((name.size() + 1) % 2) b.push_back(0);
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

// Resource 1005 with the same resolution both ways (16.16 pixels per unit).
inline Bytes ResolutionData(uint32_t fixedResolution, uint16_t unit) {
    Bytes b;
    Put32(b, fixedResolution);
    Put16(b, unit);
    Put16(b, 1);
    Put32(b, fixedResolution);
    Put16(b, unit);
    Put16(b, 1);
    return b;
}

// An APP13 payload: the identifier, then the resources.
inline Bytes PhotoshopPayload(const std::string& identifier, const Bytes& resources) {
    Bytes b;
    PutText(b, identifier, true);
    b.insert(b.end(), resources.begin(), resources.end());
    return b;
}

// A "HighWater" APP10 payload of `size` bytes with the kind byte (when it fits).
inline Bytes HighWaterPayload(uint8_t value, size_t size = 26) {
    Bytes b;
    PutText(b, "HighWater", false);
    b.resize(25, 0);
    b.push_back(value);
    b.resize(size, 0);
    return b;
}

} // namespace jpeg_fixtures
