/*
 * Runs the pixel format converters, streams that pull bytes from a source stream and deliver them
 * converted, and checks their bytes, their reported formats and the arguments they refuse. A test
 * wraps a byte array in a source with a chosen buffer size, hangs a converter on it and drains
 * that converter from position 0. Exact values come from small hand-worked tables, while a second
 * pass over a longer pattern checks that buffer and read sizes do not change the result. Colour
 * worlds with simple, predictable arithmetic stand in for real matching, except in the last test,
 * which uses the built-in profiles. Objects are reference counted, so a test gives up its own
 * reference once a converter or holder has one.
 */
#include "graphics/shapes/converter_streams.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/colour_management/profile_finder.h"
#include "host/colour/colour_matching.h"
#include "graphics/shapes/colour_tables.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour.h"
#include "graphics/values/colour_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A source that hands out its bytes in buffers of `split` bytes at most.
class TSplitSource final : public TStream {
public:
    // The split goes only to the base class as its buffer size; BSRead itself serves whatever
    // count it is asked for.
    TSplitSource(Bytes d, int32_t split) : TStream(split), data(std::move(d)) {}
    // Closes here, while data still exists and virtual calls still reach this class. CException is
    // thrown by pointer, so the handler releases it, and nothing may escape: an exception leaving
    // a destructor ends the program.
    ~TSplitSource() override {
        try {
            Close();
        } catch (CException* e) {
            e->Release();
        }
    }
    int32_t BSRead(int32_t count, int32_t position, void* destination) override {
        // A position at or past the end yields 0 bytes, which is how the end of the data shows. A
        // read that straddles the end is cut to what is left.
        if (position < 0 || position >= int32_t(data.size())) return 0;
        const int32_t n = std::min(count, int32_t(data.size()) - position);
        std::memcpy(destination, data.data() + position, size_t(n));
        return n;
    }
    int32_t BSEoF() override { return int32_t(data.size()); }

private:
    Bytes data;
};

using TMaker = std::function<TStream*(TStream*)>;

// A converter over the bytes, its source split every `split` bytes (0: one buffer).
TempRef<TStream> Over(const TMaker& make, const Bytes& data, int32_t split) {
    // The new source starts with one reference, held here. The converter must take its own inside
    // make, because the Release below gives this one up and the source then lives as long as the
    // converter.
    auto* source = new TSplitSource(data, split > 0 ? split : 0x10000);
    TempRef<TStream> made;
    made.Attach(make(source));
    source->Release();
    return made;
}

// Everything the converter delivers through its own reads of `size` bytes from position 0.
Bytes ReadAll(TStream* s, int32_t size) {
    // Calls BSRead directly, past the stream's own buffering, with each position following on from
    // the last. A short read counts as the end, so a converter must fill a request whenever more
    // output exists. Output that is an exact multiple of size ends with one more read, of 0 bytes.
    Bytes out;
    Bytes buffer(static_cast<size_t>(size));
    int32_t position = 0;
    for (;;) {
        const int32_t n = s->BSRead(size, position, buffer.data());
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        position += n;
        if (n < size) return out;
    }
}

Bytes Pattern(size_t n) {
    Bytes b(n);
    // Because 37 is odd, the values repeat only after 256 bytes: 11, 48, 85 and so on. A skipped,
    // doubled or swapped byte therefore shows in the 120 bytes used below.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 37 + 11);
    return b;
}

// A colour table of four RGB colours.
TempRef<Sorvex::ICLUT> FourColours() {
    // Red, green, blue and a mid gray at indices 0 to 3, in 16-bit components; 32768 comes out as
    // 128 in 8 bits. Index 4 and above lie past the table, which one case relies on.
    const TSetColor colours[4] = {
        {65535, 0, 0, 0}, {0, 65535, 0, 0}, {0, 0, 65535, 0}, {32768, 32768, 32768, 0}};
    TempRef<Sorvex::ICLUT> t;
    t.Attach(new Sorvex::XColorSetClut(RColorSet(1, 4, colours)));
    return t;
}

// A colour world whose bitmap matching copies the three colour bytes of each source pixel (after
// the first byte in the layouts that begin with alpha or a spare byte) into the start of the
// destination pixel and fills the rest with 0x11.
class TCopyingWorld final : public CColorWorld {
public:
    TCopyingWorld() : CColorWorld(nullptr, 0) {}
    int32_t MatchBitmap(HostColour::CMBitmap* from, HostColour::CMBitmap* to) override {
        // pixelSize is in bits, so this gives bytes per pixel. One row of width pixels is handled;
        // the fill of 0x11 makes it visible which output bytes did not come from the source.
        const int32_t in = from->pixelSize / 8, out = to->pixelSize / 8;
        const int32_t skip = from->space == 0x1881 || from->space == 0x0801 ? 1 : 0;
        const auto* s = static_cast<const uint8_t*>(from->image);
        auto* d = static_cast<uint8_t*>(to->image);
        for (int32_t i = 0; i < from->width; ++i)
            for (int32_t k = 0; k < out; ++k)
                d[i * out + k] = k < 3 ? s[i * in + skip + k] : 0x11;
        layouts.push_back(from->space);
        layouts.push_back(to->space);
        return 0;
    }
    std::vector<uint32_t> layouts;
};

struct TNamedMaker {
    const char* name;
    TMaker make;
};

// One maker per converter, each with a single setting. The lambdas hold table and world as plain
// pointers, so the caller must keep both alive for as long as the makers are used.
std::vector<TNamedMaker> EveryConverter(Sorvex::ICLUT* table, CColorWorld* world) {
    return {
        {"C32To24Cut", [](TStream* s) { return new C32To24Cut(s, true); }},
        {"C24To32AddLast", [](TStream* s) { return new C24To32AddLast(s, 0x55); }},
        {"CGray8ToColor8", [](TStream* s) { return new CGray8ToColor8(s, 3, 1); }},
        {"CGray8ToCMYK", [](TStream* s) { return new CGray8ToCMYK(s, false, 65535, 1000, 0, 40000, true); }},
        {"CRGB24ToGray8", [](TStream* s) { return new CRGB24ToGray8(s, 1); }},
        {"CCMYK32ToRGB24", [](TStream* s) { return new CCMYK32ToRGB24(s, 1); }},
        {"CRGB24ToCMYK", [](TStream* s) { return new CRGB24ToCMYK(s, nullptr, true, 1); }},
        {"CRGBtoBGR", [](TStream* s) { return new CRGBtoBGR(s, 8, 2); }},
        {"C32bppOrderSwapper", [](TStream* s) { return new C32bppOrderSwapper(s, 3, 2, 0, 1); }},
        {"CRGB16ToRGB24", [](TStream* s) { return new CRGB16ToRGB24(s, false); }},
        {"CDepthTo8", [](TStream* s) { return new CDepthTo8(s, 2, 5, 1, 3); }},
        {"CDepth16To8", [](TStream* s) { return new CDepth16To8(s, 0, 0, 0); }},
        {"CPadRows longer", [](TStream* s) { return new CPadRows(s, 5, 8); }},
        {"CPadRows shorter", [](TStream* s) { return new CPadRows(s, 8, 5); }},
        {"CDivideAlphaOut", [](TStream* s) { return new CDivideAlphaOut(s); }},
        {"CCMYK32Inverter", [](TStream* s) { return new CCMYK32Inverter(s); }},
        {"CConvertToMask", [](TStream* s) { return new CConvertToMask(s, 3, 10, 0x55); }},
        {"CBitmapAlphaMaskBit", [](TStream* s) { return new CBitmapAlphaMaskBit(s, 2, 1, 7, 0, 1, 1); }},
        {"CBitmapAlphaMaskGrayAlpha",
         [](TStream* s) { return new CBitmapAlphaMaskGrayAlpha(s, 2, 0, 0, 0, 1); }},
        {"CCLUTNToDirect",
         [table](TStream* s) { return new CCLUTNToDirect(s, table, 2, true, true, 3, 2); }},
        {"CColorWorldConverter", [world](TStream* s) {
             // Static, so the address handed to the converter stays valid after the lambda has
             // returned.
             static const CStr code("bgra");
             return new CColorWorldConverter(s, 4, 2, 32, &code, 5, 1, 32, nullptr, world);
         }},
    };
}

} // namespace

class ConverterStreamTest : public KernelTest {};

namespace {

// A colour world that answers each colour's components halved, in reverse order.
class THalvingWorld final : public CColorWorld {
public:
    THalvingWorld() : CColorWorld(nullptr, 0) {}
    // Works in place and sets the fourth component to 0xABCD, which shows as 0xAB in 8 bits.
    int32_t MatchColors(TSetColor* colours, int32_t count) override {
        calls += 1;
        for (int32_t i = 0; i < count; ++i) {
            // The copy is needed because the result swaps red and blue: without it the new blue
            // would be taken from a red already overwritten.
            const TSetColor c = colours[i];
            colours[i] = {uint16_t(c.blue / 2), uint16_t(c.green / 2), uint16_t(c.red / 2), 0xABCD};
        }
        return 0;
    }
    int32_t calls = 0;
};


} // namespace

TEST_F(ConverterStreamTest, TheColourWorldConverterLaysOutMatchesAndAddsAlpha) {
    auto* world = new TCopyingWorld;
    const CStr argb("argb"), rgba("rgba"), rgb("rgb"), cmykCaps("CMYK"), rgbCaps("RGB");
    struct Case {
        const char* what;
        // In these cases kind 4 is RGB and kind 5 is CMYK; alpha 0 means none, 1 straight and 2
        // premultiplied. With premultiplied alpha 100, a colour of 50 becomes 50 * 255 / 100 =
        // 127, and 200 is limited to 255. Going the other way with alpha 128, 200 becomes 200 *
        // 128 / 255 = 100.
        int32_t sKind, sAlpha, sBits;
        const CStr* sCode;
        int32_t oKind, oAlpha, oBits;
        const CStr* oCode;
        // In the case with capital RGB the input is complemented before matching: 55 becomes 200,
        // yet the world's own 0x11 arrives unchanged.
        Bytes in, out;
        std::string code;
    } cases[] = {
        // Premultiplied colour is divided out: alpha 0 passes unchanged, above alpha gives 255.
        {"premultiplied argb to rgb", 4, 2, 32, &argb, 4, 0, 24, nullptr,
         {0, 10, 20, 30, 100, 200, 50, 100}, {10, 20, 30, 255, 127, 255}, "rgb"},
        {"rgb to CMYK with alpha", 4, 0, 24, &rgb, 5, 1, 32, nullptr, {1, 2, 3},
         {1, 2, 3, 0x11, 255}, "cmyka"},
        {"straight rgba to premultiplied rgba", 4, 1, 32, &rgba, 4, 2, 32, &rgba,
         {200, 100, 50, 128}, {100, 50, 25, 128}, "rgba"},
        {"rgb in capitals to CMYK is complemented", 4, 0, 24, &rgbCaps, 5, 0, 32, nullptr,
         {0, 55, 255}, {255, 200, 0, 0x11}, "cmyk"},
        {"CMYK in capitals gives capitals", 5, 0, 32, &cmykCaps, 4, 0, 24, nullptr,
         {1, 2, 3, 4}, {1, 2, 3}, "RGB"},
    };
    for (const Case& c : cases) {
        TempRef<CColorWorldConverter> conv;
        TStream* source = new TSplitSource(c.in, 3);
        conv.Attach(new CColorWorldConverter(source, c.sKind, c.sAlpha, c.sBits, c.sCode, c.oKind,
                                             c.oAlpha, c.oBits, c.oCode, world));
        source->Release();
        // Buffers of 3 and reads of 2 cut through the 4-byte pixels on both sides, so partial
        // pixels are exercised along with the arithmetic.
        EXPECT_EQ(ReadAll(conv.Get(), 2), c.out) << c.what;
        CStr code;
        int32_t bpp = 0;
        conv->GetOutputFormat(nullptr, &bpp, &code);
        EXPECT_EQ(code.ToUTF8(), c.code) << c.what;
        // The expected size is worked out from the data, as alpha can add to the bits asked for:
        // the CMYK case with alpha asks for 32 and delivers 5 bytes, 40 bits.
        const size_t pixels = c.in.size() / size_t(c.sKind == 5 ? 4 : c.sBits / 8);
        EXPECT_EQ(bpp, int32_t(c.out.size() / pixels * 8)) << c.what;
    }
    TempRef<TStream> src;
    src.Attach(new TSplitSource({1, 2, 3}, 0));
    // The constructor itself refuses, before any read: a source of kind 3 gives one status and a
    // null world the other.
    EXPECT_EQ(StatusOf([&] { CColorWorldConverter c(src.Get(), 3, 0, 8, nullptr, 4, 0, 24, nullptr, world); }),
              static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(StatusOf([&] { CColorWorldConverter c(src.Get(), 4, 0, 24, nullptr, 4, 0, 24, nullptr, nullptr); }),
              static_cast<int32_t>(0x80041018));
    // Pixel sizes the world would read or write past: 12-bit sources, 64-bit RGB output.
    EXPECT_EQ(StatusOf([&] { CColorWorldConverter c(src.Get(), 4, 0, 12, &rgb, 4, 0, 24, nullptr, world); }),
              static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(StatusOf([&] { CColorWorldConverter c(src.Get(), 4, 0, 24, &rgb, 4, 0, 64, nullptr, world); }),
              static_cast<int32_t>(0x8003B018));
    world->Release();
    // A world that fails writes nothing: the pixels come out black, not earlier memory.
    auto* empty = new CColorWorld(nullptr, 0);
    // The alpha of 255 is still there because the converter adds it itself, apart from the
    // matching. The second pass repeats the check with a new converter.
    for (int pass = 0; pass < 2; ++pass) {
        TempRef<TStream> s = Over(
            [&](TStream* from) {
                return new CColorWorldConverter(from, 4, 0, 24, &rgb, 5, 1, 32, nullptr, empty);
            },
            {1, 2, 3, 4, 5, 6}, 0);
        EXPECT_EQ(ReadAll(s.Get(), 100), (Bytes{0, 0, 0, 0, 255, 0, 0, 0, 0, 255}));
    }
    empty->Release();
}

TEST_F(ConverterStreamTest, RGBToCMYKMatchesEachPixelThroughTheColourWorld) {
    auto* world = new THalvingWorld;
    {
        TempRef<TStream> s = Over(
            [world](TStream* src) { return new CRGB24ToCMYK(src, world, true, 2); },
            {255, 0, 128, 9, 10, 20, 30, 40}, 3);
        // The first pixel has blue 128, which is 32896 in 16 bits, halved 16448, and 64 in its
        // high byte; red 255 gives 127 in third place. The source's fourth bytes, 9 and 40, are
        // dropped and an opaque 255 is written instead.
        EXPECT_EQ(ReadAll(s.Get(), 3), (Bytes{64, 0, 127, 0xAB, 255, 15, 10, 5, 0xAB, 255}));
        // One MatchColors call for each of the two pixels.
        EXPECT_EQ(world->calls, 2);
    }
    world->Release();
}

// Checks each conversion on its own, with the source in one buffer and one large read, so a
// failure here points at the arithmetic and not at the handling of split pixels.
TEST_F(ConverterStreamTest, ThePixelArithmetic) {
    TempRef<Sorvex::ICLUT> table = FourColours();
    struct Case {
        const char* what;
        TMaker make;
        // Packed samples are taken from the high bits down: at depth 2, 0x1B is 00 01 10 11 and
        // spreads to 0, 85, 170, 255. With kept alpha each index is followed by an alpha sample,
        // so 0x3E is index 0 with alpha 3 (255), then index 3 with alpha 2 (0xAA). 16-bit pixels
        // have their low byte first: FF 7F is 0x7FFF, white.
        Bytes in;
        // Results are cut, not rounded: gray 255 at weight 65535 gives 254, and at 32768 gives
        // 127. CMYK to RGB takes 255 - (C + K) and stops at 0, so C 200 with K 100 gives red 0.
        // Mask rows are padded with zero bits to whole bytes: 10 set pixels become FF C0.
        Bytes out;
    } cases[] = {
        {"gray of white, black, red, green, blue", [](TStream* s) { return new CRGB24ToGray8(s, 0); },
         {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 0, 76, 150, 28}},
        {"gray keeps extra bytes", [](TStream* s) { return new CRGB24ToGray8(s, 1); },
         {255, 255, 255, 9}, {255, 9}},
        {"CMYK to RGB: C 200 K 100 gives red 0, C 0 K 0 red 255",
         [](TStream* s) { return new CCMYK32ToRGB24(s, 0); }, {200, 0, 0, 100, 0, 0, 0, 0},
         {0, 155, 155, 255, 255, 255}},
        {"RGB to CMYK without a colour world", [](TStream* s) { return new CRGB24ToCMYK(s, nullptr, false, 0); },
         {255, 0, 0, 0, 0, 0}, {0, 255, 255, 0, 0, 0, 0, 255}},
        {"RGB to CMYK copying alpha", [](TStream* s) { return new CRGB24ToCMYK(s, nullptr, true, 1); },
         {255, 0, 0, 77}, {0, 255, 255, 0, 77}},
        {"RGB to CMYK opaque", [](TStream* s) { return new CRGB24ToCMYK(s, nullptr, false, 2); },
         {0, 0, 0}, {0, 0, 0, 255, 255}},
        {"gray to CMYK weights (65535, 0, 0, 0)",
         [](TStream* s) { return new CGray8ToCMYK(s, false, 65535, 0, 0, 0, false); }, {0, 255},
         {254, 0, 0, 0, 0, 0, 0, 0}},
        {"gray to CMYK direct with alpha",
         [](TStream* s) { return new CGray8ToCMYK(s, true, 65535, 32768, 0, 0, true); }, {255, 7},
         {254, 127, 0, 0, 7}},
        {"16-bit colour, top bit unused", [](TStream* s) { return new CRGB16ToRGB24(s, true); },
         {0xFF, 0x7F, 0x1F, 0x00}, {255, 255, 255, 0, 0, 255}},
        {"16-bit colour in bits 1 to 15", [](TStream* s) { return new CRGB16ToRGB24(s, false); },
         {0x3E, 0x00}, {0, 0, 255}},
        {"depth 1 over 3 pixels in rows of 4", [](TStream* s) { return new CDepthTo8(s, 1, 3, 1, 4); },
         {0xA0, 1, 2, 3, 0x40, 9, 9, 9}, {255, 0, 255, 0, 255, 0}},
        {"depth 4", [](TStream* s) { return new CDepthTo8(s, 4, 2, 1, 1); }, {0x3C}, {0x33, 0xCC}},
        {"depth 2", [](TStream* s) { return new CDepthTo8(s, 2, 4, 1, 1); }, {0x1B}, {0, 85, 170, 255}},
        {"divide alpha out", [](TStream* s) { return new CDivideAlphaOut(s); },
         {128, 64, 0, 128, 0, 9, 8, 7, 255, 1, 2, 3}, {128, 127, 0, 255, 0, 9, 8, 7, 255, 1, 2, 3}},
        {"divide alpha out limits a colour above its alpha", [](TStream* s) { return new CDivideAlphaOut(s); },
         {10, 200, 11, 10}, {10, 255, 255, 255}},
        {"cut the first byte", [](TStream* s) { return new C32To24Cut(s, true); }, {1, 2, 3, 4}, {2, 3, 4}},
        {"cut the last byte", [](TStream* s) { return new C32To24Cut(s, false); }, {1, 2, 3, 4}, {1, 2, 3}},
        {"add a last byte", [](TStream* s) { return new C24To32AddLast(s, 0xEE); }, {1, 2, 3}, {1, 2, 3, 0xEE}},
        {"gray to colour", [](TStream* s) { return new CGray8ToColor8(s, 3, 1); }, {5, 6}, {5, 5, 5, 6}},
        {"order swapper", [](TStream* s) { return new C32bppOrderSwapper(s, 3, 0, 1, 2); }, {1, 2, 3, 4},
         {4, 1, 2, 3}},
        {"BGR drops row padding", [](TStream* s) { return new CRGBtoBGR(s, 8, 2); },
         {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
        {"16 to 8 bits", [](TStream* s) { return new CDepth16To8(s, 1, 2, 3); }, {0x12, 0x34, 0x56, 0x78},
         {0x12, 0x56}},
        {"inverter", [](TStream* s) { return new CCMYK32Inverter(s); }, {0, 1, 128, 255, 7},
         {255, 254, 127, 0, 248}},
        {"pad rows of 5 to 8 with zeros", [](TStream* s) { return new CPadRows(s, 5, 8); },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 0, 0, 0, 6, 7, 8, 9, 10, 0, 0, 0}},
        {"pad rows of 8 to 5", [](TStream* s) { return new CPadRows(s, 8, 5); },
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {1, 2, 3, 4, 5, 9, 10, 11, 12, 13}},
        {"mask of 10 pixels a row, key 255", [](TStream* s) { return new CConvertToMask(s, 3, 10, 255); },
         Bytes(60, 255), {0xFF, 0xC0, 0xFF, 0xC0}},
        {"mask bits from alpha (0, 1, 1)",
         [](TStream* s) { return new CBitmapAlphaMaskBit(s, 1, 0, 3, 0, 1, 1); }, {0, 1, 255},
         {0x60}},
        {"mask bits without alpha", [](TStream* s) { return new CBitmapAlphaMaskBit(s, 1, -1, 3, 0, 0, 1); },
         {0, 1, 255}, {0xE0}},
        {"gray-and-alpha mask", [](TStream* s) { return new CBitmapAlphaMaskGrayAlpha(s, 2, 1, 0, 1, 1); },
         {9, 0, 9, 128, 9, 255}, {0, 0, 0, 255, 0, 255}},
        {"index to direct, past the table gives 0",
         [&table](TStream* s) { return new CCLUTNToDirect(s, table.Get(), 4, false, false, 2, 1); },
         {0x1F}, {0, 255, 0, 0, 0, 0}},
        {"index to direct with kept alpha",
         [&table](TStream* s) { return new CCLUTNToDirect(s, table.Get(), 2, true, true, 2, 1); },
         {0x3E}, {255, 0, 0, 255, 128, 128, 128, 0xAA}},
        {"index to direct dropping alpha",
         [&table](TStream* s) { return new CCLUTNToDirect(s, table.Get(), 8, true, false, 1, 2); },
         {2, 77}, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        // 4096 exceeds the output of every case, so ReadAll gets it in a single short read.
        TempRef<TStream> s = Over(c.make, c.in, 0);
        EXPECT_EQ(ReadAll(s.Get(), 4096), c.out) << c.what;
    }
}

// Compares each converter with its own output from an unsplit source, so it shows that chunking
// makes no difference, not that the values are right.
TEST_F(ConverterStreamTest, SplitSourcesAndEveryReadSizeGiveTheSameBytes) {
    TempRef<Sorvex::ICLUT> table = FourColours();
    TempRef<TCopyingWorld> world;
    world.Attach(new TCopyingWorld);
    const Bytes data = Pattern(120);
    for (const TNamedMaker& m : EveryConverter(table.Get(), world.Get())) {
        TempRef<TStream> whole = Over(m.make, data, 0);
        const Bytes expected = ReadAll(whole.Get(), 100000);
        // Without this, a converter that delivers nothing would match itself in every comparison
        // below.
        ASSERT_FALSE(expected.empty()) << m.name;
        // The converters do not give the length of their output: they report the largest int32_t,
        // and the end shows only as a short read.
        EXPECT_EQ(whole->BSEoF(), 2147483647) << m.name;
        // Again from position 0 after a full pass.
        EXPECT_EQ(ReadAll(whole.Get(), 100000), expected) << m.name;
        for (int32_t split = 1; split <= 7; ++split) {
            for (int32_t size = 1; size <= 9; ++size) {
                // A fresh converter for each of the 63 pairs, so a leftover partial pixel from one
                // run cannot help or spoil the next.
                TempRef<TStream> s = Over(m.make, data, split);
                EXPECT_EQ(ReadAll(s.Get(), size), expected)
                    << m.name << " split " << split << " reads of " << size;
            }
        }
        // Through the stream's own buffered reads.
        TempRef<TStream> buffered = Over(m.make, data, 3);
        // The 10 spare bytes leave room for output that is too long; resizing to the count read
        // then makes too much and too little both fail the comparison.
        Bytes got(expected.size() + 10);
        got.resize(size_t(buffered->ReadMax(int32_t(got.size()), got.data())));
        EXPECT_EQ(got, expected) << m.name;
    }
}

TEST_F(ConverterStreamTest, AReadEndingInsideAPixelAndTheEndOfTheSource) {
    // A read that ends inside an output pixel delivers its first bytes, the next the rest.
    TempRef<TStream> s = Over([](TStream* src) { return new C24To32AddLast(src, 9); },
                              {1, 2, 3, 4, 5, 6, 7}, 0);
    // The source gives the pixels 1 2 3 9 and 4 5 6 9 plus a lone 7. The positions 0, 3, 5 and 8
    // follow on from the bytes already delivered, so the converter must keep the rest of a
    // half-delivered pixel between calls.
    uint8_t b[8] = {};
    EXPECT_EQ(s->BSRead(3, 0, b), 3);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{1, 2, 3}));
    EXPECT_EQ(s->BSRead(2, 3, b), 2);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{9, 4}));
    // The seventh byte starts a pixel that never completes: it is not delivered.
    EXPECT_EQ(s->BSRead(8, 5, b), 3);
    EXPECT_EQ(Bytes(b, b + 3), (Bytes{5, 6, 9}));
    EXPECT_EQ(s->BSRead(8, 8, b), 0);
    EXPECT_EQ(s->BSRead(0, 0, b), 0);
    // A chain restarts as a whole when its last converter is read from 0.
    auto chain = [](TStream* src) {
        // inner drops its reference when the lambda returns, so the outer converter's own
        // reference is what keeps the first stage alive.
        TempRef<TStream> inner;
        inner.Attach(new CRGBtoBGR(src, 3, 1));
        return new C24To32AddLast(inner.Get(), 0);
    };
    TempRef<TStream> c = Over(chain, {1, 2, 3, 4, 5, 6}, 2);
    EXPECT_EQ(ReadAll(c.Get(), 5), (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));
    // Reading from 0 again must restart the inner converter and the source as well; otherwise the
    // second pass would find the data used up.
    EXPECT_EQ(ReadAll(c.Get(), 3), (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));
}

TEST_F(ConverterStreamTest, BadArgumentsAreRefused) {
    // Two statuses are kept apart: kMissing for a null source or table, kRefused for a number out
    // of range, such as a depth of 3 or 5, or a width or row length of 0.
    constexpr int32_t kRefused = static_cast<int32_t>(0x8003B018);
    constexpr int32_t kMissing = static_cast<int32_t>(0x80041018);
    TempRef<Sorvex::ICLUT> table = FourColours();
    TempRef<TStream> src;
    src.Attach(new TSplitSource({1, 2, 3}, 0));
    EXPECT_EQ(StatusOf([] { CCMYK32Inverter i(nullptr); }), kMissing);
    EXPECT_EQ(StatusOf([&] { CCLUTNToDirect c(src.Get(), nullptr, 1, false, false, 1, 1); }), kMissing);
    EXPECT_EQ(StatusOf([&] { CDepthTo8 c(src.Get(), 3, 1, 1, 1); }), kRefused);
    EXPECT_EQ(StatusOf([&] { CDepthTo8 c(src.Get(), 1, 0, 1, 1); }), kRefused);
    EXPECT_EQ(StatusOf([&] { CCLUTNToDirect c(src.Get(), table.Get(), 5, false, false, 1, 1); }),
              kRefused);
    EXPECT_EQ(StatusOf([&] { CPadRows c(src.Get(), 0, 4); }), kRefused);
    EXPECT_EQ(StatusOf([&] { CConvertToMask c(src.Get(), 0, 4, 0); }), kRefused);
    // The pixel has 2 bytes, so an alpha position of 2 is one too far. An earlier case passes -1
    // for no alpha, which is accepted.
    EXPECT_EQ(StatusOf([&] { CBitmapAlphaMaskBit c(src.Get(), 2, 2, 4, 0, 1, 1); }), kRefused);
    // Each position names the input byte to copy and must lie in 0 to 3; 4 would read from the
    // next pixel.
    EXPECT_EQ(StatusOf([&] { C32bppOrderSwapper c(src.Get(), 0, 1, 2, 4); }), kRefused);
}

TEST_F(ConverterStreamTest, TheIndexConverterNamesItsOutput) {
    TempRef<Sorvex::ICLUT> table = FourColours();
    TempRef<TStream> src;
    src.Attach(new TSplitSource({0}, 0));
    CStr code("x");
    int32_t bpc = 0, bpp = 0;
    {
        TempRef<CCLUTNToDirect> c;
        // The names come from the table's colours and from whether alpha is kept: the RGB table
        // without alpha gives "rgb", the black and white one with alpha gives "ga". The expected
        // size is 24 bits in both, so it cannot be worked out from the number of letters.
        c.Attach(new CCLUTNToDirect(src.Get(), table.Get(), 8, false, false, 1, 1));
        c->GetOutputFormat(&bpc, &bpp, &code);
        EXPECT_EQ(bpc, 8);
        EXPECT_EQ(bpp, 24);
        EXPECT_EQ(code.ToUTF8(), "rgb");
    }
    TempRef<Sorvex::ICLUT> bw;
    bw.Attach(new Sorvex::XBlackWhiteCLUT(0, 1, 1, 1));
    TempRef<CCLUTNToDirect> c;
    c.Attach(new CCLUTNToDirect(src.Get(), bw.Get(), 1, false, true, 1, 1));
    c->GetOutputFormat(nullptr, &bpp, &code);
    EXPECT_EQ(bpp, 24);
    EXPECT_EQ(code.ToUTF8(), "ga");
}

TEST_F(ConverterStreamTest, CMYKPixelsThroughTheBuiltInProfilesAgreeWithTheWorldsColours) {
    // The world's own colour matching is compared with transicc in the profile tests; the
    // bitmap path of the converter must give the same colours within a unit.
    TempRef<CProfileFinder> finder(new CProfileFinder);
    const TValue cmyk(kTypeBuiltInProfile, static_cast<uint16_t>(kProfileDefaultCMYK));
    TempRef<CColorWorld> world(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    ASSERT_NE(world.Get(), nullptr);
    const CStr code("cmyk");
    Bytes in;
    // Six steps of 51 for c and four of 85 for k cover 0 to 255 with both ends, 24 pixels in all.
    for (int c = 0; c < 256; c += 51)
        for (int k = 0; k < 256; k += 85)
            in.insert(in.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c / 2), uint8_t(k)});
    TempRef<TStream> s = Over(
        [&](TStream* src) {
            return new CColorWorldConverter(src, 5, 0, 32, &code, 4, 0, 24, nullptr, world.Get());
        },
        in, 5);
    const Bytes ours = ReadAll(s.Get(), 7);
    // Four bytes in, three out. The check must stop the test on a mismatch, since the loop below
    // indexes ours by pixel.
    ASSERT_EQ(ours.size(), in.size() / 4 * 3);
    for (size_t i = 0; i < in.size() / 4; ++i) {
        // Multiplying by 257 stretches a byte over 16 bits exactly, 255 becoming 65535. On the way
        // in the four fields carry C, M, Y and K; MatchColors replaces them in place, so
        // afterwards red, green and blue hold the result.
        TSetColor entry{uint16_t(in[4 * i] * 257), uint16_t(in[4 * i + 1] * 257),
                        uint16_t(in[4 * i + 2] * 257), uint16_t(in[4 * i + 3] * 257)};
        ASSERT_EQ(world->MatchColors(&entry, 1), 0);
        // Dividing by 257 returns to the byte scale without rounding; the margin of 1.5 leaves
        // room for the fraction on top of a difference of one unit.
        EXPECT_NEAR(ours[3 * i], entry.red / 257.0, 1.5) << i;
        EXPECT_NEAR(ours[3 * i + 1], entry.green / 257.0, 1.5) << i;
        EXPECT_NEAR(ours[3 * i + 2], entry.blue / 257.0, 1.5) << i;
    }
}
