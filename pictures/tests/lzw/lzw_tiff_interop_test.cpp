// Our LZW codes are TIFF's: libtiff reads the strips we code, and we read the strips it codes.
#include "pictures/lzw/lzw_codec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A TIFF file in memory, for libtiff's client interface.
struct MemoryFile {
    Bytes bytes;
    toff_t pos = 0;
};

tsize_t Read(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    const auto n =
        std::min<toff_t>(toff_t(size), f->bytes.size() - std::min(f->pos, toff_t(f->bytes.size())));
    std::memcpy(buffer, f->bytes.data() + f->pos, size_t(n));
    f->pos += n;
    return tsize_t(n);
}

tsize_t Write(thandle_t h, tdata_t buffer, tsize_t size) {
    auto* f = static_cast<MemoryFile*>(h);
    if (f->pos + toff_t(size) > f->bytes.size()) f->bytes.resize(size_t(f->pos + toff_t(size)));
    std::memcpy(f->bytes.data() + f->pos, buffer, size_t(size));
    f->pos += toff_t(size);
    return size;
}

toff_t Seek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->bytes.size();
    f->pos = base + offset;
    return f->pos;
}

int Close(thandle_t) {
    return 0;
}

toff_t Size(thandle_t h) {
    return static_cast<MemoryFile*>(h)->bytes.size();
}

int Map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void Unmap(thandle_t, tdata_t, toff_t) {}

TIFF* Open(MemoryFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("memory", mode, &f, &Read, &Write, &Seek, &Close, &Size, &Map, &Unmap);
}

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;

void SetFields(TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kHeight);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
}

// Pictures of several kinds: smooth, noisy and flat parts, enough to fill the code table.
std::vector<Bytes> Pictures() {
    std::mt19937 rng(17);
    Bytes gradient(kWidth * kHeight), noise(kWidth * kHeight), mixed(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = y * kWidth + x;
            gradient[i] = uint8_t((x + y) / 2);
            noise[i] = uint8_t(rng());
            mixed[i] = x < kWidth / 3       ? 200
                       : x < 2 * kWidth / 3 ? uint8_t(rng() & 7)
                                            : uint8_t(x ^ y);
        }
    return {gradient, noise, mixed};
}

void Collect(const char* buffer, int count, void* context) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), buffer, buffer + count);
}

int Fetch(void* buffer, int count, void* context) {
    auto* source = static_cast<const uint8_t**>(context);
    std::memcpy(buffer, *source, size_t(count));
    *source += count;
    return count;
}

TEST(LZWTiff, LibtiffReadsOurStrips) {
    for (const Bytes& picture : Pictures()) {
        Bytes coded;
        TLZWCodec codec;
        codec.Init(picture.data(), int32_t(picture.size()), &Collect, &coded);
        codec.Free();

        MemoryFile f;
        TIFF* w = Open(f, "w");
        ASSERT_NE(w, nullptr);
        SetFields(w);
        ASSERT_EQ(TIFFWriteRawStrip(w, 0, coded.data(), tmsize_t(coded.size())),
                  tmsize_t(coded.size()));
        TIFFClose(w);

        TIFF* r = Open(f, "r");
        ASSERT_NE(r, nullptr);
        Bytes decoded(picture.size());
        EXPECT_EQ(TIFFReadEncodedStrip(r, 0, decoded.data(), tmsize_t(decoded.size())),
                  tmsize_t(decoded.size()));
        TIFFClose(r);
        EXPECT_EQ(decoded, picture);
    }
}

TEST(LZWTiff, WeReadLibtiffsStrips) {
    for (const Bytes& picture : Pictures()) {
        MemoryFile f;
        TIFF* w = Open(f, "w");
        ASSERT_NE(w, nullptr);
        SetFields(w);
        ASSERT_EQ(TIFFWriteEncodedStrip(w, 0, const_cast<uint8_t*>(picture.data()),
                                        tmsize_t(picture.size())),
                  tmsize_t(picture.size()));
        TIFFClose(w);

        TIFF* r = Open(f, "r");
        ASSERT_NE(r, nullptr);
        const auto rawSize = size_t(TIFFRawStripSize(r, 0));
        Bytes raw(rawSize);
        ASSERT_EQ(TIFFReadRawStrip(r, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
        TIFFClose(r);

        Bytes decoded(picture.size());
        const uint8_t* source = raw.data();
        TLZWDecoder decoder;
        decoder.Init(int32_t(raw.size()), &Fetch, &source, decoded.data(), int32_t(decoded.size()));
        EXPECT_EQ(size_t(decoder.Written()), picture.size());
        decoder.Free();
        EXPECT_EQ(decoded, picture);
    }
}

} // namespace
