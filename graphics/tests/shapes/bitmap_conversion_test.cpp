// Bitmap conversions step by step (the converter each step stacks, the format it reports and
// the pixels that come out), their refusals and errors, and alpha masks.
#include "graphics/shapes/bitmap_conversion.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/alpha_mask.h"
#include "graphics/shapes/bitmap_service.h"
#include "graphics/shapes/colour_tables.h"
#include "graphics/shapes/converter_streams.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Sorvex {
namespace {

using Bytes = std::vector<uint8_t>;

// The two statuses that the error tests tell apart: refused is for a bitmap whose kind cannot be
// converted, missing is for an absent bitmap, format record or colour table. The hexadecimal
// values exceed the positive range of int32_t, so the cast turns them into negative numbers for
// comparison with StatusOf.
constexpr int32_t kConversionRefused = static_cast<int32_t>(0x8003B018);
constexpr int32_t kConversionMissing = static_cast<int32_t>(0x80041018);

// The first four members are in the order MakeBitmap passes them to TPixelFormat, so an
// initializer such as {4, 1, 8, 32, "argb"} reads the same way. In the cases below kind 3 is gray,
// 4 RGB and 5 CMYK; alpha 0 means none, 1 straight and 2 premultiplied. The code is a plain C
// string so that a table of cases can hold it.
struct TBitmapSpec {
    int32_t kind, alpha, bitsPerComponent, bitsPerPixel;
    const char* code;
};

// A memory bitmap of the format with the given rows (row bytes 0: the bitmap's own).
TempRef<IBitmap> MakeBitmap(const TBitmapSpec& spec, int32_t width, int32_t height,
                            const Bytes& pixels, int32_t rowBytes = 0) {
    // The typed pointer is kept beside the TempRef because Allocate is called on the class, while
    // the tests see only IBitmap. The TempRef owns the object from here on, so the raw pointer
    // must never be deleted.
    auto* made = new XMemoryBitmap;
    TempRef<IBitmap> b;
    b.Attach(made);
    CStr code(spec.code);
    TPixelFormat format{spec.kind, spec.alpha, spec.bitsPerComponent, spec.bitsPerPixel, &code};
    auto* memory = static_cast<uint8_t*>(made->Allocate(width, height, &format, rowBytes));
    // The copy is one block and knows nothing of rows: a caller with several rows must lay out the
    // bytes with the bitmap's own stride, or pass rowBytes to match them. The smaller of the two
    // sizes is taken, so too many input bytes cannot overrun the bitmap, and too few leave its
    // tail as Allocate made it.
    std::memcpy(memory, pixels.data(),
                std::min<size_t>(pixels.size(), size_t(b->RowBytes()) * height));
    return b;
}

TempRef<XStdBitmapConversion> ConversionOf(IVLUnknown* bitmap) {
    TempRef<XStdBitmapConversion> c;
    c.Attach(new XStdBitmapConversion(bitmap));
    return c;
}

// The vector starts out zeroed, so bytes that Read does not deliver show up as 0. The position is
// set to 0 first because a stream may be handed over at another place.
Bytes ReadAll(TStream* s, int32_t n) {
    Bytes out(static_cast<size_t>(n));
    s->SetPos(0);
    s->Read(n, out.data());
    return out;
}

// Every byte of the conversion's pixel stream (height × row bytes).
Bytes PixelsOf(IBitmap* b) {
    TempRef<TStream> s(b->AcquirePixelStream());
    return ReadAll(s.Get(), b->RowBytes() * b->Height());
}

// Fills the caller's format as well as returning the layout code, so the other members are to be
// read after this call. The name pointer is lent to the local string for the query and cleared
// afterwards; without that the caller's format would point at a destroyed string.
std::string CodeOf(IBitmap* b, TPixelFormat* format) {
    CStr code;
    format->name = &code;
    b->GetPixelFormat(format);
    format->name = nullptr;
    return code.ToUTF8();
}

class BitmapConversionTest : public KernelTest {};

// Each case builds a one-row bitmap, runs a single step on a fresh conversion and compares three
// things: the step's answer, the format now reported and the pixel bytes. Where the answer is
// false, the expected format and bytes equal the input, since a step that does nothing must leave
// the conversion as it was.
TEST_F(BitmapConversionTest, EachStepStacksItsConverterAndReportsTheNewFormat) {
    const CStr argb("argb"), rgbsCaps("RGBS");
    struct Case {
        const char* name;
        TBitmapSpec from;
        int32_t width;
        Bytes in;
        // The step; answers its result.
        bool (*step)(XStdBitmapConversion*);
        bool answer;
        // The format expected after the step, as GetPixelFormat reports it; the length of the
        // bytes that follow it also decides how much of the row is compared.
        TBitmapSpec to;
        Bytes out;
    };
    // Two cases worked out: 4-bit samples are scaled by 17, so 0xF0 0x5F holds 15, 0, 5, 15 and
    // becomes 255, 0, 0x55, 255. In the mask case the first byte of each pixel is ignored, pixels
    // one and two are then 255 in all three bytes and match the key, the third (1, 2, 3) does not,
    // and the bits 110 fill the byte from the top as 0xC0.
    const Case cases[] = {
        {"argb to kind 4 with straight alpha is nothing to do",
         {4, 1, 8, 32, "argb"},
         1,
         {1, 2, 3, 4},
         [](XStdBitmapConversion* c) {
             // Kind, alpha and the 32 bits asked for already match the source, which is why the
             // answer is false rather than true.
             return c->ConvertFormat(4, 1, nullptr, nullptr, 0, nullptr, 32, nullptr, nullptr);
         },
         false,
         {4, 1, 8, 32, "argb"},
         {1, 2, 3, 4}},
        {"bgra to argb reorders 3, 2, 1, 0",
         {4, 1, 8, 32, "bgra"},
         1,
         {1, 2, 3, 4},
         [](XStdBitmapConversion* c) {
             // The order lists the source index for each output byte: 3, 2, 1, 0 turns 1, 2, 3, 4
             // into 4, 3, 2, 1.
             const CStr code("argb");
             return c->ConvertLayout(32, &code, nullptr);
         },
         true,
         {4, 1, 8, 32, "argb"},
         {4, 3, 2, 1}},
        {"rgb to argb adds an opaque byte, then reorders 3, 0, 1, 2",
         {4, 0, 8, 24, "rgb"},
         1,
         {10, 20, 30},
         [](XStdBitmapConversion* c) {
             // The pixel first grows to 10, 20, 30, 255; taking bytes 3, 0, 1, 2 then gives 255,
             // 10, 20, 30. The reported alpha stays 0 although the code names an a, because the
             // added byte is filler and not alpha from the source.
             const CStr code("argb");
             return c->ConvertLayout(32, &code, nullptr);
         },
         true,
         {4, 0, 8, 32, "argb"},
         {255, 10, 20, 30}},
        {"rgbs to RGBS inverts every byte",
         {4, 0, 8, 32, "rgbs"},
         1,
         {1, 2, 3, 4},
         [](XStdBitmapConversion* c) {
             // Each byte becomes 255 minus itself, so 1 gives 254 and 4 gives 251.
             const CStr code("RGBS");
             return c->ConvertLayout(32, &code, nullptr);
         },
         true,
         {4, 0, 8, 32, "RGBS"},
         {254, 253, 252, 251}},
        {"rgbs with alpha is not inverted",
         {4, 1, 8, 32, "rgbs"},
         1,
         {1, 2, 3, 4},
         [](XStdBitmapConversion* c) {
             // The same request as in the case before, but the source carries alpha: the inversion
             // would also flip the alpha byte, and the step answers false and keeps the old code.
             const CStr code("RGBS");
             return c->ConvertLayout(32, &code, nullptr);
         },
         false,
         {4, 1, 8, 32, "rgbs"},
         {1, 2, 3, 4}},
        {"4-bit gray with alpha to 8 bits: two samples, 16 bits",
         {3, 1, 4, 8, "ga"},
         2,
         {0xF0, 0x5F},
         [](XStdBitmapConversion* c) { return c->ConvertDepth(8, nullptr); },
         true,
         {3, 1, 8, 16, "ga"},
         {255, 0, 0x55, 255}},
        {"srgb to a mask: the spare byte is cut, key 255 over 3 bytes",
         {4, 0, 8, 32, "srgb"},
         3,
         {0, 255, 255, 255, 9, 255, 255, 255, 0, 1, 2, 3},
         [](XStdBitmapConversion* c) { return c->ConvertDepth(1, nullptr); },
         true,
         {3, 0, 1, 1, "g"},
         {0xC0}},
        {"premultiplied argb drops its alpha to srgb",
         {4, 2, 8, 32, "argb"},
         1,
         {9, 1, 2, 3},
         [](XStdBitmapConversion* c) {
             // Premultiplied components already hold the colour as blended with black, so no byte
             // changes. Only the description does: the alpha byte 9 becomes a spare one and a
             // turns into s in the code.
             return c->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         true,
         {4, 0, 8, 32, "srgb"},
         {9, 1, 2, 3}},
        {"premultiplied bgra drops its alpha to bgrs",
         {4, 2, 8, 32, "bgra"},
         1,
         {1, 2, 3, 9},
         [](XStdBitmapConversion* c) {
             // The spare byte keeps its place, so alpha in last position leads to bgrs and not to
             // srgb.
             return c->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         true,
         {4, 0, 8, 32, "bgrs"},
         {1, 2, 3, 9}},
        {"premultiplied argb to straight divides the alpha out",
         {4, 2, 8, 32, "argb"},
         1,
         {128, 64, 32, 0},
         [](XStdBitmapConversion* c) {
             // Each component is multiplied by 255 and divided by the alpha, rounding down: 64 *
             // 255 / 128 is 127.5 and gives 127, 32 * 255 / 128 is 63.75 and gives 63.
             return c->ConvertFormat(4, 1, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         true,
         {4, 1, 8, 32, "argb"},
         {128, 127, 63, 0}},
        {"gray to RGB repeats the level",
         {3, 0, 8, 8, "g"},
         2,
         {7, 200},
         [](XStdBitmapConversion* c) {
             return c->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         true,
         {4, 0, 8, 24, "rgb"},
         {7, 7, 7, 200, 200, 200}},
        {"RGB to gray weighs the components",
         {4, 0, 8, 24, "rgb"},
         1,
         {255, 255, 255},
         [](XStdBitmapConversion* c) {
             // White has to come out as exactly 255, so weights or rounding that lose a level fail
             // here.
             return c->ConvertFormat(3, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         true,
         {3, 0, 8, 8, "g"},
         {255}},
        {"CMYK to RGB",
         {5, 0, 8, 32, "cmyk"},
         1,
         {0, 0, 0, 0},
         [](XStdBitmapConversion* c) {
             // No ink at all is white, hence 255 in all three components.
             return c->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         true,
         {4, 0, 8, 24, "rgb"},
         {255, 255, 255}},
        {"a step on a kind it cannot change answers false",
         {2, 0, 8, 8, ""},
         1,
         {5},
         [](XStdBitmapConversion* c) {
             return c->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
         },
         false,
         {2, 0, 8, 8, ""},
         {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<IBitmap> bitmap = MakeBitmap(c.from, c.width, 1, c.in);
        TempRef<XStdBitmapConversion> conversion = ConversionOf(bitmap.Get());
        EXPECT_EQ(c.step(conversion.Get()), c.answer);
        TPixelFormat format;
        // This call has to come before the checks below, as it is what fills the format.
        const std::string code = CodeOf(conversion.Get(), &format);
        EXPECT_EQ(format.kind, c.to.kind);
        EXPECT_EQ(format.alpha, c.to.alpha);
        EXPECT_EQ(format.bitsPerComponent, c.to.bitsPerComponent);
        EXPECT_EQ(format.bitsPerPixel, c.to.bitsPerPixel);
        EXPECT_EQ(code, c.to.code);
        Bytes out = PixelsOf(conversion.Get());
        // A row may be longer than its pixels, for instance when it is padded, so only the bytes
        // the case lists are compared.
        out.resize(c.out.size());
        EXPECT_EQ(out, c.out);
    }
    (void)argb;
    (void)rgbsCaps;
}

// TopConverter gives the converter stacked last, so a dynamic_cast on it tells which class the
// step chose, something the pixel checks cannot show.
TEST_F(BitmapConversionTest, TheStackHoldsTheConvertersTheStepsName) {
    {
        TempRef<IBitmap> bitmap = MakeBitmap({4, 1, 8, 32, "bgra"}, 1, 1, {1, 2, 3, 4});
        TempRef<XStdBitmapConversion> c = ConversionOf(bitmap.Get());
        const CStr argb("argb");
        ASSERT_TRUE(c->ConvertLayout(32, &argb, nullptr));
        EXPECT_NE(dynamic_cast<C32bppOrderSwapper*>(c->TopConverter()), nullptr);
    }
    {
        TempRef<IBitmap> bitmap = MakeBitmap({3, 1, 4, 8, "ga"}, 1, 1, {0xF0});
        TempRef<XStdBitmapConversion> c = ConversionOf(bitmap.Get());
        ASSERT_TRUE(c->ConvertDepth(8, nullptr));
        EXPECT_NE(dynamic_cast<CDepthTo8*>(c->TopConverter()), nullptr);
    }
    {
        TempRef<IBitmap> bitmap = MakeBitmap({4, 0, 8, 32, "srgb"}, 1, 1, {0, 1, 2, 3});
        TempRef<XStdBitmapConversion> c = ConversionOf(bitmap.Get());
        ASSERT_TRUE(c->ConvertDepth(1, nullptr));
        EXPECT_NE(dynamic_cast<CConvertToMask*>(c->TopConverter()), nullptr);
    }
    {
        // Dropping premultiplied alpha stacks nothing.
        TempRef<IBitmap> bitmap = MakeBitmap({4, 2, 8, 32, "argb"}, 1, 1, {1, 2, 3, 4});
        TempRef<XStdBitmapConversion> c = ConversionOf(bitmap.Get());
        // Only the pointer's identity matters: if it is the same after the step, nothing was put
        // on top and only the reported format has changed.
        TStream* before = c->TopConverter();
        ASSERT_TRUE(c->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(c->TopConverter(), before);
    }
}

// The tint decides how the darkness of a gray level is spread over the four inks. Passing none
// must give the same bytes as a full black tint, while cyan must differ, which proves that the
// tint is used at all.
TEST_F(BitmapConversionTest, GrayToCMYKWithABlackTintEqualsTheDefaultWeights) {
    const Bytes gray = {0, 64, 128, 255};
    // The full value 65535 is one short of 65536, so gray 0 yields 255 * 65535 >> 16 = 254 for
    // black and not 255.
    const TDirectColor black(kColorCMYK, 0, 0, 0, 65535);
    const TDirectColor cyan(kColorCMYK, 65535, 0, 0, 0);
    Bytes results[3];
    const TDirectColor* tints[3] = {nullptr, &black, &cyan};
    for (int i = 0; i < 3; ++i) {
        TempRef<IBitmap> bitmap = MakeBitmap({3, 0, 8, 8, "g"}, 4, 1, gray);
        TempRef<XStdBitmapConversion> c = ConversionOf(bitmap.Get());
        TPixelFormat format;
        ASSERT_TRUE(c->ConvertFormat(5, 0, nullptr, nullptr, 0, tints[i], 0, nullptr, &format));
        EXPECT_EQ(format.kind, 5);
        EXPECT_EQ(format.bitsPerPixel, 32);
        results[i] = PixelsOf(c.Get());
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[0], results[2]);
    // Black ink grows as the gray darkens.
    EXPECT_EQ(results[0][3], 255 * 65535 >> 16);
    // Four bytes per pixel put the black ink of pixel 3 at index 3 * 4 + 3 = 15; its gray is 255,
    // so it takes no ink.
    EXPECT_EQ(results[0][15], 0);
}

// Runs the same colour table through packed two-bit and whole-byte indices. Indices are read from
// the high bits down: 0x1B is 00 01 10 11, that is 0, 1, 2, 3.
TEST_F(BitmapConversionTest, IndexedPixelsTakeTheColoursOfTheirTable) {
    const TSetColor colours[4] = {
        {65535, 0, 0, 0}, {0, 65535, 0, 0}, {0, 0, 65535, 0}, {65535, 65535, 65535, 0}};
    // Two-bit indices 0, 1, 2, 3 in one byte, then 3, 0 in the next.
    for (const auto& [bits, rows] :
         {std::pair{2, Bytes{0x1B, 0xC0}}, std::pair{8, Bytes{0, 1, 2, 3, 3, 0}}}) {
        SCOPED_TRACE(bits);
        // The widths differ, but the first three pixels are indices 0, 1 and 2 either way, so both
        // runs share the expected nine bytes of red, green and blue.
        const int32_t width = bits == 2 ? 4 : 3;
        auto* made = new XMemoryBitmap;
        TempRef<IBitmap> bitmap;
        bitmap.Attach(made);
        TPixelFormat format{kBitmapIndexed, 0, bits, bits, nullptr};
        // The row bytes are given so that rows lie back to back, 1 byte for four two-bit pixels or
        // 3 for three whole bytes; with padding between them this single copy would misplace the
        // second row.
        std::memcpy(made->Allocate(width, 2, &format, bits == 2 ? 1 : 3), rows.data(), rows.size());
        // The bitmap needs its table before a conversion, since the steps below pass none and take
        // the colours from here.
        made->SetColorSet(RColorSet(1, 4, colours));
        TempRef<XStdBitmapConversion> rgb = ConversionOf(bitmap.Get());
        TPixelFormat out;
        ASSERT_TRUE(rgb->ConvertFormat(4, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, &out));
        EXPECT_EQ(CodeOf(rgb.Get(), &out), "rgb");
        EXPECT_EQ(out.bitsPerPixel, 24);
        const Bytes pixels = PixelsOf(rgb.Get());
        ASSERT_GE(pixels.size(), 12u);
        EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 9),
                  (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255}));
        // A second conversion over the same bitmap, because the first one now reports RGB and
        // would no longer test the way from indexed to gray.
        TempRef<XStdBitmapConversion> gray = ConversionOf(bitmap.Get());
        ASSERT_TRUE(gray->ConvertFormat(3, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, &out));
        EXPECT_EQ(CodeOf(gray.Get(), &out), "g");
        const Bytes levels = PixelsOf(gray.Get());
        EXPECT_LT(levels[2], levels[1]) << "blue is darker than green";
    }
}

TEST_F(BitmapConversionTest, ProfilesMatchTheColoursThroughAColourWorld) {
    // Two pixels, one white and one black, so that both ends of the range are checked.
    const Bytes white = {255, 255, 255, 0, 0, 0};
    // RGB to CMYK takes the default profiles.
    TempRef<IBitmap> rgb = MakeBitmap({4, 0, 8, 24, "rgb"}, 2, 1, white);
    TempRef<XStdBitmapConversion> cmyk = ConversionOf(rgb.Get());
    TPixelFormat out;
    ASSERT_TRUE(cmyk->ConvertFormat(5, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, &out));
    EXPECT_EQ(CodeOf(cmyk.Get(), &out), "cmyk");
    EXPECT_EQ(out.bitsPerPixel, 32);
    EXPECT_TRUE(cmyk->IsColorMatched());
    const Bytes inks = PixelsOf(cmyk.Get());
    ASSERT_EQ(inks.size(), 8u);
    // Matching through profiles is not exact arithmetic, so white may show a trace of ink and is
    // held to a tolerance of 3.
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(inks[size_t(i)], 3) << "white takes no ink";
    // Index 7 is the fourth ink of the second pixel, 4 + 3.
    EXPECT_GT(inks[7], 200) << "black takes black ink";
    // Both profiles given: a colour world converter, whatever the kinds.
    const TValue rgbProfile(kTypeBuiltInProfile, uintptr_t{kProfileDefaultRGB});
    TempRef<XStdBitmapConversion> matched = ConversionOf(rgb.Get());
    const CStr code("rgb");
    ASSERT_TRUE(matched->MatchProfiles(&rgbProfile, &rgbProfile, 0, 24, &code, &out));
    EXPECT_NE(dynamic_cast<CColorWorldConverter*>(matched->TopConverter()), nullptr);
    EXPECT_TRUE(matched->IsColorMatched());
    // Source and destination profile are the same, so the colours should survive the trip nearly
    // unchanged: white stays at 252 or above and the first component of black, at index 3, at 3 or
    // below.
    const Bytes same = PixelsOf(matched.Get());
    ASSERT_EQ(same.size(), 6u);
    EXPECT_GE(same[0], 252);
    EXPECT_LE(same[3], 3);
}

TEST_F(BitmapConversionTest, RowBytesFollowTheAlignment) {
    // 24-bit rows of width 5 packed in 15 bytes: with alignment 4 they are 16 long.
    Bytes rows(30);
    // The bytes count from 1 to 30, so a value in the output tells which source byte it was, and 0
    // can only be padding.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = uint8_t(i + 1);
    TempRef<IBitmap> rgb = MakeBitmap({4, 0, 8, 24, "rgb"}, 5, 2, rows, 15);
    TempRef<XStdBitmapConversion> c = ConversionOf(rgb.Get());
    EXPECT_EQ(c->RowBytes(), 15);
    ASSERT_TRUE(c->SetRowAlignment(4));
    // 15 rounded up to the next multiple of 4.
    EXPECT_EQ(c->RowBytes(), 16);
    const Bytes padded = PixelsOf(c.Get());
    ASSERT_EQ(padded.size(), 32u);
    // The seam between the rows: 15 is the last byte of row one, then comes one zero of padding,
    // and 16 starts row two at offset 16.
    EXPECT_EQ(padded[14], 15);
    EXPECT_EQ(padded[15], 0);
    EXPECT_EQ(padded[16], 16);
    // A negative alignment is answered with false and not with an error.
    EXPECT_FALSE(c->SetRowAlignment(-1));
    // Alignment 0 on one bit per pixel: rows have no whole-byte length.
    TempRef<IBitmap> bits = MakeBitmap({3, 0, 1, 1, "g"}, 5, 1, {0xF8});
    TempRef<XStdBitmapConversion> d = ConversionOf(bits.Get());
    ASSERT_TRUE(d->SetRowAlignment(0));
    // Five pixels of one bit take 5 bits, which is no number of bytes. PixelsOf multiplies by this
    // value and so would read nothing from such a conversion.
    EXPECT_EQ(d->RowBytes(), 0);
}

TEST_F(BitmapConversionTest, ErrorsNameWhatIsMissing) {
    // The null bitmap is refused by the constructor itself, before any step is called.
    EXPECT_EQ(StatusOf([] { XStdBitmapConversion c(nullptr); }), kConversionMissing);
    TempRef<IBitmap> bitmap = MakeBitmap({4, 1, 8, 32, "argb"}, 1, 1, {1, 2, 3, 4});
    TempRef<XStdBitmapConversion> c = ConversionOf(bitmap.Get());
    EXPECT_EQ(StatusOf([&] { c->GetPixelFormat(nullptr); }), kConversionMissing);
    // An indexed conversion without a colour table of its own cannot be matched.
    TempRef<IBitmap> indexed = MakeBitmap({1, 0, 8, 8, ""}, 2, 1, {0, 1});
    TempRef<XStdBitmapConversion> d = ConversionOf(indexed.Get());
    const TValue rgb(kTypeBuiltInProfile, uintptr_t{3}), cmyk(kTypeBuiltInProfile, uintptr_t{6});
    EXPECT_EQ(StatusOf([&] { d->MatchProfiles(&rgb, &cmyk, 0, 32, nullptr, nullptr); }),
              kConversionMissing);
    // An object without IBitmap.
    TempRef<ICLUT> notABitmap;
    notABitmap.Attach(new XBlackWhiteCLUT(0, 1, 1, 1));
    // Starts zeroed, so finding IID_IBitmap in it afterwards shows that the failure reported the
    // interface it looked for.
    TGUID missing{};
    EXPECT_EQ(StatusOf([&] { XStdBitmapConversion e(notABitmap.Get()); }, &missing), -2);
    EXPECT_EQ(missing, IID_IBitmap);
    XBitmapService service;
    EXPECT_EQ(StatusOf([&] { service.AcquireConversion(nullptr, IID_IBitmap); }),
              kConversionMissing);
    EXPECT_EQ(StatusOf([&] { service.AcquireAlphaMask(notABitmap.Get(), false, IID_IAlphaMask); },
                       &missing),
              -2);
    // The counterpart to the failures above: with a real bitmap the same service call delivers an
    // object.
    TempRef<IVLUnknown> made(service.AcquireConversion(bitmap.Get(), IID_IBitmapConversion));
    EXPECT_NE(made.Get(), nullptr);
}

// The mask rows of a bitmap.
Bytes MaskOf(IAlphaMask* mask) {
    TempRef<TStream> s(mask->AcquireMaskStream());
    return ReadAll(s.Get(), mask->RowBytes() * mask->Height());
}

// A mask sorts pixels into alpha 0, partial alpha and 255, and writes the value set for each
// class. The first row holds all of them, the second only alpha 0, which must stay clear
// throughout.
TEST_F(BitmapConversionTest, AlphaMasksMarkThePixelsOfTheirAlphaClasses) {
    // Alphas 0, 128, 255, 1, then 0 again in the second row.
    const Bytes argb = {0, 9, 9, 9, 128, 9, 9, 9, 255, 9, 9, 9, 1, 9, 9, 9,
                        0, 1, 1, 1, 0,   1, 1, 1, 0,   1, 1, 1, 0, 1, 1, 1};
    TempRef<IBitmap> bitmap = MakeBitmap({4, 1, 8, 32, "argb"}, 4, 2, argb);
    XBitmapService service;
    TempRef<IAlphaMask> bits(
        static_cast<IAlphaMask*>(service.AcquireAlphaMask(bitmap.Get(), false, IID_IAlphaMask)));
    ASSERT_NE(bits.Get(), nullptr);
    EXPECT_EQ(bits->Width(), 4);
    EXPECT_EQ(bits->RowBytes(), 1);
    // Alphas 0, 128, 255, 1 give the bits 0, 1, 0, 1 from the top of the byte, which is 0x50.
    EXPECT_EQ(MaskOf(bits.Get()), (Bytes{0x50, 0x00})) << "only partial alpha by default";
    // The first value belongs to alpha 0; with the other two at 1 the row becomes 0, 1, 1, 1, or
    // 0x70. The stream is acquired anew after the change, so it is built with the new values.
    bits->SetMaskValues(0, 1, 1);
    EXPECT_EQ(MaskOf(bits.Get()), (Bytes{0x70, 0x00})) << "every alpha above 0";
    // Unlike a conversion, which accepts alignment 0, a mask refuses it and so keeps rows of whole
    // bytes.
    EXPECT_FALSE(bits->SetRowAlignment(0));
    ASSERT_TRUE(bits->SetRowAlignment(4));
    EXPECT_EQ(bits->RowBytes(), 4);
    EXPECT_EQ(MaskOf(bits.Get()), (Bytes{0x70, 0, 0, 0, 0, 0, 0, 0}));

    TempRef<IAlphaMask> pairs(
        static_cast<IAlphaMask*>(service.AcquireAlphaMask(bitmap.Get(), true, IID_IAlphaMask)));
    // With true as the second argument a pixel takes two bytes instead of one bit, so four pixels
    // need 8 bytes a row and the two rows 16.
    EXPECT_EQ(pairs->RowBytes(), 8);
    EXPECT_EQ(MaskOf(pairs.Get()).size(), 16u);

    // Rows padded beyond their pixels (alpha last here) are read pixel by pixel all the same.
    const Bytes rgba = {9, 9, 9, 0, 9, 9, 9, 128, 9, 9, 9, 255, 0xEE, 0xEE, 0xEE, 0xEE};
    // Three pixels fill 12 of the 16 row bytes, the rest is 0xEE. Read as a fourth pixel, that
    // padding would count as partial alpha and turn the expected 0x40 into 0x50.
    TempRef<IBitmap> wide = MakeBitmap({4, 1, 8, 32, "rgba"}, 3, 1, rgba, 16);
    TempRef<IAlphaMask> wideMask(
        static_cast<IAlphaMask*>(service.AcquireAlphaMask(wide.Get(), false, IID_IAlphaMask)));
    EXPECT_EQ(MaskOf(wideMask.Get()), (Bytes{0x40}));
}

TEST_F(BitmapConversionTest, AlphaMasksConvertWhatTheyCanAndRefuseTheRest) {
    // 4-bit gray with alpha comes to 8 bits first.
    TempRef<IBitmap> gray = MakeBitmap({3, 1, 4, 8, "ga"}, 2, 1, {0x00, 0x08});
    XBitmapAlphaMask mask(gray.Get(), false);
    EXPECT_EQ(MaskOf(&mask), (Bytes{0x40}));
    // A one-component bitmap converts to neither gray, RGB nor CMYK.
    TempRef<IBitmap> other = MakeBitmap({2, 0, 8, 8, ""}, 2, 1, {0, 1});
    // Construction succeeds even for a kind that cannot be converted; the refusal comes when the
    // mask stream is acquired.
    XBitmapAlphaMask refused(other.Get(), false);
    EXPECT_EQ(StatusOf([&] { TempRef<TStream> s(refused.AcquireMaskStream()); }),
              kConversionRefused);
    // An indexed bitmap without a colour table.
    TempRef<IBitmap> indexed = MakeBitmap({1, 0, 8, 8, ""}, 2, 1, {0, 1});
    XBitmapAlphaMask noTable(indexed.Get(), false);
    // The kind would be convertible here, but its colours are absent, so the status is the missing
    // one and not the refusal above.
    EXPECT_EQ(StatusOf([&] { TempRef<TStream> s(noTable.AcquireMaskStream()); }),
              kConversionMissing);
}

} // namespace
} // namespace Sorvex
