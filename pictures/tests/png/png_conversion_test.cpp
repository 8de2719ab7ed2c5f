// The PNG bitmap's own conversion: each request of the graphics back end either becomes a libpng
// transformation, and the rows then come out converted, or is refused with nothing changed.
#include "core/strings/str.h"
#include "graphics/values/colour.h"
#include "graphics/writers/bitmap_iterator.h"
#include "pictures/png/png_conversion.h"
#include "pictures/tests/png/png_fixtures.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using png_fixtures::Fixtures;
using Sorvex::TPixelFormat;
using Sorvex::XPNGBitmapConversion;
using tiff_test::Bytes;

// A conversion over a fixture, made through its bitmap's own converter factory.
struct TConversion {
    // Each Release here gives up only the constructor's own reference: the bitmap goes on reading
    // after the stream is released, and the conversion after the bitmap is. One reference is left
    // at the end, the one CreateConverter returned.
    explicit TConversion(const std::string& name, const Sorvex::TBitmapCrop* crop = nullptr)
        : file(Fixtures::Get().Read(name + ".png")) {
        TStream* stream = tiff_test::Over(file);
        auto* bitmap = new Sorvex::XPNGBitmap(stream, crop, 1);
        stream->Release();
        IVLUnknown* made = bitmap->CreateConverter(Sorvex::IID_IBitmapConversion);
        bitmap->Release();
        // static_cast checks nothing at run time, so the interface named in the inner cast must be
        // the one whose id was passed to CreateConverter. Only from there does the second cast go
        // down to the concrete class.
        conversion =
            static_cast<XPNGBitmapConversion*>(static_cast<Sorvex::IBitmapConversion*>(made));
    }
    ~TConversion() { conversion->Release(); }
    XPNGBitmapConversion* operator->() const { return conversion; }
    // The buffer is sized from the conversion's current height and row bytes, which follow the
    // accepted requests, so call this after the last of them. An rgb8 row of 13 pixels takes 39
    // bytes as stored and 52 once alpha is added.
    Bytes Rows() const {
        Bytes rows(size_t(conversion->Height()) * size_t(conversion->RowBytes()));
        conversion->Bitmap()->ReadRows(int64_t(rows.size()), rows.data());
        return rows;
    }
    // GetPixelFormat writes the name through the pointer in the format, so the string it points to
    // has to live until the call is over.
    std::string Name() const {
        CStr name;
        TPixelFormat format;
        format.name = &name;
        conversion->GetPixelFormat(&format);
        return name.ToUTF8();
    }
    // The stream reads from these bytes, so they must stay unchanged while the conversion lives.
    // Members are destroyed after the destructor's body, so the conversion is released first.
    Bytes file;
    XPNGBitmapConversion* conversion = nullptr;
};

// The fixtures' samples (make_png_fixtures.py).
Bytes Raw(const std::string& name) {
    return Fixtures::Get().Read(name + ".raw");
}

TEST(PNGConversionTest, IndexedAskedForRGBGivesRGBRows) {
    REQUIRE_PNG_FIXTURES();
    for (const char* name : {"palette8", "palette8i"}) {
        TConversion c(name);
        TPixelFormat format;
        EXPECT_TRUE(c->ConvertFormat(4, 0, 0, 0, 0, nullptr, 24, nullptr, &format));
        EXPECT_EQ(format.kind, 4);
        EXPECT_EQ(format.bitsPerPixel, 24);
        EXPECT_EQ(c.Name(), "rgb");
        Bytes expected;
        // The fixture's palette follows a formula: index 3 stands for 111, 17 and 166, as 3 * 91 =
        // 273 wraps to 17. The interlaced picture is held against the plain one's indices, since
        // both must give the same rows.
        for (uint8_t index : Raw("palette8"))
            for (int v : {index * 37 % 256, index * 91 % 256, (index * 53 + 7) % 256})
                expected.push_back(uint8_t(v));
        EXPECT_EQ(c.Rows(), expected);
    }
}

TEST(PNGConversionTest, BitsPerComponent) {
    REQUIRE_PNG_FIXTURES();
    TConversion gray("gray4");
    EXPECT_TRUE(gray->ConvertDepth(8, nullptr));
    Bytes expected;
    // Each raw byte holds two samples, the left one in the high nibble. Multiplying by 17 spreads
    // 0..15 evenly over 0..255, so 10 becomes 170.
    for (uint8_t pair : Raw("gray4")) {
        expected.push_back(uint8_t((pair >> 4) * 17));
        expected.push_back(uint8_t((pair & 15) * 17));
    }
    Bytes rows = gray.Rows();
    // 13 samples a row: the raw rows carry a padding nibble that expansion drops.
    Bytes unpadded;
    // A raw row is 7 bytes and so expands to 14 samples, of which the first 13 are pixels. Row 2
    // therefore starts at sample 28 and ends before 41.
    for (size_t row = 0; row < 11; ++row)
        unpadded.insert(unpadded.end(), expected.begin() + long(row * 14),
                        expected.begin() + long(row * 14 + 13));
    EXPECT_EQ(rows, unpadded);

    TConversion indexed("palette4");
    // Widening palette indices is refused and must leave no flag behind; asking for the 4 bits the
    // picture already has is accepted.
    EXPECT_FALSE(indexed->ConvertDepth(8, nullptr));
    EXPECT_EQ(indexed->Flags(), 0);
    EXPECT_TRUE(indexed->ConvertDepth(4, nullptr));

    TConversion deep("rgb16");
    TPixelFormat format;
    EXPECT_TRUE(deep->ConvertDepth(8, &format));
    EXPECT_EQ(format.bitsPerComponent, 8);
    // Reduction stops at 8 bits: a further request for 4 is refused even after the step from 16 to
    // 8 was taken.
    EXPECT_FALSE(deep->ConvertDepth(4, nullptr));
}

TEST(PNGConversionTest, AlphaAddedSwappedAndStripped) {
    REQUIRE_PNG_FIXTURES();
    TConversion rgb("rgb8");
    TPixelFormat format;
    EXPECT_TRUE(rgb->ConvertFormat(4, 1, 0, 0, 0, nullptr, 32, nullptr, &format));
    EXPECT_EQ(format.alpha, 1);
    EXPECT_EQ(rgb.Name(), "rgba");
    const Bytes plain = Raw("rgb8");
    Bytes withAlpha;
    for (size_t i = 0; i < plain.size(); i += 3) {
        withAlpha.insert(withAlpha.end(), plain.begin() + long(i), plain.begin() + long(i + 3));
        withAlpha.push_back(255);
    }
    EXPECT_EQ(rgb.Rows(), withAlpha);

    // An added opaque alpha asked for in front comes before the colours it was added to.
    TConversion front("rgb8");
    const CStr argb("argb");
    EXPECT_TRUE(front->ConvertFormat(4, 1, 0, 0, 0, nullptr, 32, nullptr, &format));
    // The order matters: rgb8 has no alpha to move until ConvertFormat has added one.
    EXPECT_TRUE(front->ConvertLayout(32, &argb, nullptr));
    Bytes alphaFirst;
    for (size_t i = 0; i < plain.size(); i += 3) {
        alphaFirst.push_back(255);
        alphaFirst.insert(alphaFirst.end(), plain.begin() + long(i), plain.begin() + long(i + 3));
    }
    EXPECT_EQ(front.Rows(), alphaFirst);

    TConversion rgba("rgba8");
    EXPECT_TRUE(rgba->ConvertLayout(32, &argb, nullptr));
    // The name stays "rgba" although the alpha now comes first; only the rows show the new order.
    EXPECT_EQ(rgba.Name(), "rgba");
    const Bytes straight = Raw("rgba8");
    Bytes moved;
    // Source offsets in output order: a pixel stored as r, g, b, a comes out as a, r, g, b.
    for (size_t i = 0; i < straight.size(); i += 4)
        for (size_t k : {3, 0, 1, 2})
            moved.push_back(straight[i + k]);
    EXPECT_EQ(rgba.Rows(), moved);

    TConversion stripped("rgba8");
    EXPECT_TRUE(stripped->ConvertFormat(4, 0, 0, 0, 0, nullptr, 24, nullptr, &format));
    EXPECT_EQ(format.alpha, 0);
    EXPECT_EQ(stripped.Rows().size(), straight.size() / 4 * 3);
}

TEST(PNGConversionTest, GrayInvertedAndTintRefused) {
    REQUIRE_PNG_FIXTURES();
    TConversion gray("gray8");
    // The capital letter asks for inverted gray, where a stored 10 is delivered as 245.
    const CStr inverted("G");
    EXPECT_TRUE(gray->ConvertLayout(8, &inverted, nullptr));
    Bytes expected = Raw("gray8");
    for (uint8_t& v : expected)
        v = uint8_t(255 - v);
    EXPECT_EQ(gray.Rows(), expected);

    TConversion tinted("gray8");
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    EXPECT_FALSE(tinted->ConvertFormat(4, 0, 0, 0, 0, &red, 24, nullptr, nullptr));
    // A refused tint must leave no trace: no flags, the old name and the rows as stored.
    EXPECT_EQ(tinted->Flags(), 0);
    EXPECT_EQ(tinted.Name(), "g");
    EXPECT_EQ(tinted.Rows(), Raw("gray8"));
    EXPECT_FALSE(tinted->MatchProfiles(nullptr, nullptr, 0, 0, 0, 0));
    EXPECT_TRUE(tinted->SetRowAlignment(0));
    EXPECT_FALSE(tinted->SetRowAlignment(1));
}

TEST(PNGConversionTest, CropIsClippedToThePicture) {
    REQUIRE_PNG_FIXTURES();
    // Edges are left, top, right, bottom, the last two exclusive. Columns -3..39 are cut to the
    // picture's 0..12, giving 13 pixels or 39 bytes a row; rows 4..8 lie inside and stay 5.
    const Sorvex::TBitmapCrop crop{-3, 4, 40, 9};
    TConversion c("rgb8", &crop);
    EXPECT_EQ(c->Width(), 13);
    EXPECT_EQ(c->Height(), 5);
    EXPECT_EQ(c->RowBytes(), 39);
    EXPECT_EQ(c->AcquireNative(Sorvex::IID_IPNGAccess), nullptr);
    EXPECT_FALSE(c->IsOpaque());
    EXPECT_FALSE(c->CanWriteAs(Sorvex::kPNGWriteFormat));
}

// What drawing a picture reads: every pixel as ARGB, also from pictures of 16-bit samples (such
// as a gradient written by an image tool), whose high bytes give the colour.
TEST(PNGConversionTest, PicturesOfEveryDepthAreReadAsARGBForDrawing) {
    REQUIRE_PNG_FIXTURES();
    const struct {
        const char* name;
        int32_t samples; // a pixel's samples in the raw rows
        int32_t bytes;   // a sample's bytes
        bool gray, alpha;
    } cases[] = {{"rgb8", 3, 1, false, false},      {"rgb16", 3, 2, false, false},
                 {"rgba16", 4, 2, false, true},     {"gray16", 1, 2, true, false},
                 {"grayalpha16", 2, 2, true, true}, {"rgb16i", 3, 2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = Fixtures::Get().Read(std::string(c.name) + ".png");
        const Bytes raw = Raw(c.name);
        TStream* stream = tiff_test::Over(file);
        auto* bitmap = new Sorvex::XPNGBitmap(stream, nullptr, 1);
        stream->Release();
        // Stays null if the iterator's constructor throws, so the bitmap is still released and the
        // loop goes on to the next picture.
        Sorvex::XBitmapOffscreenIterator* pixels = nullptr;
        try {
            pixels = new Sorvex::XBitmapOffscreenIterator(static_cast<Sorvex::IBitmap*>(bitmap));
        } catch (CException* e) {
            ADD_FAILURE() << "refused";
            // Exceptions are thrown as counted pointers, so the handler has to release what it
            // caught.
            e->Release();
        }
        bitmap->Release();
        if (!pixels) continue;
        const int32_t width = pixels->Width(), height = pixels->Height();
        std::vector<uint32_t> got(size_t(width) * size_t(height));
        EXPECT_EQ(pixels->NextPixels(got.data(), int32_t(got.size())), int32_t(got.size()));
        pixels->Release();
        // The raw rows are packed; a 16-bit sample comes low byte first, so its high byte
        // follows.
        const size_t pixelBytes = size_t(c.samples * c.bytes);
        // Guards the unchecked pointer reads below against a raw file that is too short.
        ASSERT_GE(raw.size(), got.size() * pixelBytes);
        for (size_t i = 0; i < got.size(); ++i) {
            const uint8_t* p = raw.data() + i * pixelBytes;
            // Picks the last byte of sample k: with 16-bit samples, sample 1 lies in bytes 2 and 3
            // and byte 3 is taken; with 8-bit samples the offset is simply k.
            auto sample = [&](int32_t k) { return uint32_t(p[k * c.bytes + c.bytes - 1]); };
            const uint32_t r = sample(0);
            const uint32_t g = c.gray ? r : sample(1);
            const uint32_t b = c.gray ? r : sample(2);
            // Alpha is the pixel's last sample, so index 1 for gray with alpha and 3 for rgba;
            // pictures without it must read as opaque.
            const uint32_t a = c.alpha ? sample(c.samples - 1) : 255;
            const uint32_t expected = a << 24 | r << 16 | g << 8 | b;
            if (got[i] != expected) {
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << got[i] << " for " << expected;
                // One wrong pixel is enough to fail the picture; stopping here avoids a message
                // for every pixel after it.
                break;
            }
        }
    }
}

} // namespace
