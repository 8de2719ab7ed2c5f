// Our LZW codes are TIFF's: libtiff reads the strips we code, and we read the strips it codes.
#include "pictures/lzw/lzw_codec.h"
#include "pictures/tests/lzw/lzw_test_io.h"
#include "pictures/tests/lzw/tiff_memory_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

using tiff_memory::MemoryFile;
using tiff_memory::Open;

// The whole picture, 64000 bytes, is one strip, so the tests use strip 0 alone.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 200;

void SetFields(TIFF* t) {
    tiff_memory::SetGreyLZWFields(t, kWidth, kHeight);
}

// Pictures of several kinds: smooth, noisy and flat parts, enough to fill the code table.
std::vector<Bytes> Pictures() {
    std::mt19937 rng(17);
    Bytes gradient(kWidth * kHeight), noise(kWidth * kHeight), mixed(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = y * kWidth + x;
            // The sum reaches 518 at the far corner, so the gradient wraps there: 259 is stored as
            // 3.
            gradient[i] = uint8_t((x + y) / 2);
            noise[i] = uint8_t(rng());
            // Columns 0 to 105 are flat, 106 to 212 hold noise of 0 to 7, and the rest a pattern
            // of x and y.
            mixed[i] = x < kWidth / 3       ? 200
                       : x < 2 * kWidth / 3 ? uint8_t(rng() & 7)
                                            : uint8_t(x ^ y);
        }
    return {gradient, noise, mixed};
}

using lzw_test_io::Collect;
using lzw_test_io::Fetch;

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
        // A raw write stores the bytes as they are, so the strip holds our codes and libtiff's own
        // coder takes no part. The fields must be set first, as the compression tag tells the
        // reader how to decode it.
        ASSERT_EQ(TIFFWriteRawStrip(w, 0, coded.data(), tmsize_t(coded.size())),
                  tmsize_t(coded.size()));
        // Closing writes the directory that the second Open needs; the bytes stay in `f`.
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
        // A raw read hands over libtiff's codes without decoding them.
        ASSERT_EQ(TIFFReadRawStrip(r, 0, raw.data(), tmsize_t(raw.size())), tmsize_t(raw.size()));
        TIFFClose(r);

        Bytes decoded(picture.size());
        // Fetch moves this pointer on and checks no end, so the size given to Init is what bounds
        // the reading.
        const uint8_t* source = raw.data();
        TLZWDecoder decoder;
        decoder.Init(int32_t(raw.size()), &Fetch, &source, decoded.data(), int32_t(decoded.size()));
        // The buffer starts as zeros, so comparing the pixels alone would miss a short result
        // whose missing tail was zero.
        EXPECT_EQ(size_t(decoder.Written()), picture.size());
        decoder.Free();
        EXPECT_EQ(decoded, picture);
    }
}

} // namespace
