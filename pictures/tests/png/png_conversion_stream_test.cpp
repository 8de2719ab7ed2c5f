// The converted pixel rows as a stream: whole or in any pieces, plain or interlaced, cropped,
// read again from the start, beyond 32767 rows, and beyond the buffer limit one row at a time.
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "pictures/png/png_conversion.h"
#include "pictures/png/png_conversion_stream.h"
#include "pictures/tests/png/png_fixtures.h"
#include "pictures/tests/png/png_memory_writer.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using png_fixtures::Fixtures;
using Sorvex::TPNGConversionStream;
using Sorvex::XPNGBitmap;
using tiff_test::Bytes;
using tiff_test::ThrownBy;

// A bitmap over bytes that outlive it.
XPNGBitmap* BitmapOver(const Bytes& data, const Sorvex::TBitmapCrop* crop = nullptr) {
    TStream* stream = tiff_test::Over(data);
    XPNGBitmap* bitmap = nullptr;
    try {
        bitmap = new XPNGBitmap(stream, crop, 0);
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release();
    return bitmap;
}

// The whole stream, read as a reader of pixel streams reads it.
Bytes ReadAll(TStream* s) {
    Bytes out(size_t(s->EoF()));
    s->Read(int32_t(out.size()), out.data());
    return out;
}

TEST(PNGConversionStreamTest, EveryFixtureStreamsItsRows) {
    REQUIRE_PNG_FIXTURES();
    for (const char* name : {"gray1", "gray2i", "gray16", "rgb8", "rgb8i", "rgba16i", "palette4",
                             "palette8i", "grayalpha8", "rgbtrns"}) {
        const Bytes file = Fixtures::Get().Read(std::string(name) + ".png");
        XPNGBitmap* bitmap = BitmapOver(file);
        TStream* pixels = bitmap->AcquirePixelStream();
        bitmap->Release(); // the stream decodes on its own
        ASSERT_NE(pixels, nullptr) << name;
        EXPECT_TRUE(pixels->StreamFlags() & kStreamSequential) << name;
        EXPECT_TRUE(pixels->StreamFlags() & kStreamMayRewind) << name;
        const Bytes raw = Fixtures::Get().Read(std::string(name) + ".raw");
        EXPECT_EQ(pixels->BufferSize(), int32_t(raw.size())) << name;
        EXPECT_EQ(ReadAll(pixels), raw) << name;
        // The restart rule: from position 0 the picture comes again.
        pixels->SetPos(0);
        EXPECT_EQ(ReadAll(pixels), raw) << name;
        pixels->Release();
    }
}

TEST(PNGConversionStreamTest, AnyPiecesAndPositionsGiveTheSameBytes) {
    REQUIRE_PNG_FIXTURES();
    for (const char* name : {"rgb8", "rgb8i", "gray4i", "rgba16"}) {
        const Bytes file = Fixtures::Get().Read(std::string(name) + ".png");
        const Bytes raw = Fixtures::Get().Read(std::string(name) + ".raw");
        XPNGBitmap* bitmap = BitmapOver(file);
        const int32_t rowBytes = bitmap->RowBytes();
        const int32_t height = bitmap->Height();
        bitmap->Release();
        TStream* source = tiff_test::Over(file);
        auto* pixels = new TPNGConversionStream(source, 0, 0, rowBytes, height);
        source->Release();
        for (int32_t piece : {1, 7, rowBytes, rowBytes + 5, int32_t(raw.size()) + 9}) {
            Bytes got(raw.size());
            int32_t at = 0;
            while (at < int32_t(raw.size())) {
                const int32_t n = pixels->BSRead(piece, at, got.data() + at);
                ASSERT_GT(n, 0) << name << " piece " << piece;
                at += n;
            }
            EXPECT_EQ(at, int32_t(raw.size())) << name;
            EXPECT_EQ(got, raw) << name << " piece " << piece;
            EXPECT_EQ(pixels->BSRead(4, at, got.data()), 0) << name; // at the end: nothing
        }
        // Ahead, behind and at the start: each gives the bytes of its position.
        for (int32_t position : {int32_t(raw.size()) - 3, 2 * rowBytes + 1, 0, rowBytes}) {
            uint8_t three[3] = {};
            ASSERT_EQ(pixels->BSRead(3, position, three), 3) << name << " at " << position;
            EXPECT_EQ(Bytes(three, three + 3),
                      Bytes(raw.begin() + position, raw.begin() + position + 3))
                << name << " at " << position;
        }
        pixels->Release();
    }
}

TEST(PNGConversionStreamTest, ConversionAndCropReachTheStream) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgb8i.png");
    const Bytes raw = Fixtures::Get().Read("rgb8.raw");
    const Sorvex::TBitmapCrop crop{2, 3, 9, 100};
    XPNGBitmap* bitmap = BitmapOver(file, &crop);
    IVLUnknown* made = bitmap->CreateConverter(Sorvex::IID_IBitmapConversion);
    bitmap->Release();
    auto* conversion =
        static_cast<Sorvex::XPNGBitmapConversion*>(static_cast<Sorvex::IBitmapConversion*>(made));
    Sorvex::TPixelFormat format;
    EXPECT_TRUE(conversion->ConvertFormat(4, 1, 0, 0, 0, nullptr, 32, nullptr, &format));
    TStream* pixels = conversion->AcquirePixelStream();
    // Asked again: the same stream; later requests do not reach it.
    TStream* again = conversion->AcquirePixelStream();
    EXPECT_EQ(again, pixels);
    again->Release();
    const CStr argb("argb");
    conversion->ConvertLayout(32, &argb, nullptr);
    conversion->Release();

    Bytes expected; // columns 2..8, rows 3..10, an opaque alpha byte after each pixel
    for (size_t y = 3; y < 11; ++y)
        for (size_t x = 2; x < 9; ++x) {
            const size_t at = (y * 13 + x) * 3;
            expected.insert(expected.end(), raw.begin() + long(at), raw.begin() + long(at + 3));
            expected.push_back(255);
        }
    EXPECT_EQ(ReadAll(pixels), expected);
    pixels->SetPos(0);
    EXPECT_EQ(ReadAll(pixels), expected);
    pixels->Release();
}

TEST(PNGConversionStreamTest, TallAndLargePicturesAreDeliveredWhole) {
    struct TCase {
        png_memory::TPicture picture;
        bool oneRowBuffer;
    };
    // More than 32767 rows; and a picture beyond the buffer limit (an interlaced one read in
    // pieces is decoded whole once, as AnyPiecesAndPositionsGiveTheSameBytes shows).
    const TCase cases[] = {
        {{3, 40000, PNG_COLOR_TYPE_GRAY, 8, false}, false},
        {{3, 40000, PNG_COLOR_TYPE_RGB, 8, true}, false},
        {{70000, 1000, PNG_COLOR_TYPE_GRAY, 8, false}, true},
    };
    for (const TCase& c : cases) {
        const png_memory::TPicture& p = c.picture;
        const Bytes file = png_memory::Write(p);
        XPNGBitmap* bitmap = BitmapOver(file);
        TStream* pixels = bitmap->AcquirePixelStream();
        bitmap->Release();
        const int64_t rowBytes = int64_t(png_memory::RowBytes(p));
        ASSERT_EQ(pixels->EoF(), rowBytes * p.height) << p.width;
        EXPECT_EQ(pixels->BufferSize() == rowBytes, c.oneRowBuffer) << p.width;
        EXPECT_EQ(c.oneRowBuffer, rowBytes * p.height > Sorvex::kPNGPixelBufferLimit);
        Bytes row(static_cast<size_t>(rowBytes)), expected(static_cast<size_t>(rowBytes));
        bool same = true;
        for (uint32_t y = 0; y < p.height && same; ++y) {
            pixels->Read(int32_t(rowBytes), row.data());
            png_memory::PatternRow(p, y, expected.data());
            same = row == expected;
            EXPECT_TRUE(same) << p.width << " row " << y;
        }
        EXPECT_TRUE(pixels->EndOfStream());
        pixels->Release();
    }
}

TEST(PNGConversionStreamTest, BadSizesAndDamagedDataEndWithAClearStatus) {
    REQUIRE_PNG_FIXTURES();
    const Bytes file = Fixtures::Get().Read("rgb8.png");
    EXPECT_EQ(ThrownBy([] { new TPNGConversionStream(nullptr, 0, 0, 39, 11); }).code,
              kStatusMissing);
    TStream* source = tiff_test::Over(file);
    // More bytes than a stream can address, or a negative size: refused before any read.
    EXPECT_EQ(ThrownBy([&] { new TPNGConversionStream(source, 0, 0, 0x10000, 0x10000); }).code,
              kStatusBadParameter);
    EXPECT_EQ(ThrownBy([&] { new TPNGConversionStream(source, 0, 0, 39, -1); }).code,
              kStatusBadParameter);
    // Sizes that are not the picture's: nothing wrong is delivered.
    auto* wrong = new TPNGConversionStream(source, 0, 0, 40, 11);
    Bytes rows(440);
    EXPECT_EQ(ThrownBy([&] { wrong->Read(440, rows.data()); }).code, Sorvex::kPNGError);
    wrong->Release();
    source->Release();

    // A picture cut inside its image data: the stream's status, and again after a restart.
    const Bytes cut(file.begin(), file.end() - 40);
    TStream* shortSource = tiff_test::Over(cut);
    auto* pixels = new TPNGConversionStream(shortSource, 0, 0, 39, 11);
    shortSource->Release();
    constexpr int32_t kStreamShort = static_cast<int32_t>(0x800CC038);
    EXPECT_EQ(ThrownBy([&] { pixels->BSRead(429, 0, rows.data()); }).code, kStreamShort);
    EXPECT_EQ(ThrownBy([&] { pixels->BSRead(429, 0, rows.data()); }).code, kStreamShort);
    EXPECT_EQ(pixels->Delivered(), 0);
    pixels->Release();
}

} // namespace
