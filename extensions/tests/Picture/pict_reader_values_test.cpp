// Pixel types, colour maps and the bitmap inverter: the channel counts and colour-space codes of
// pixel types, grey ramps, depth expansion, grey entry arrays, derived sets and the colour-table
// face of colour maps, and the inverter's case toggle and inverted rows.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/readers/bitmap_inverter.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/readers/pixel_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pict_reader_values_test {

using namespace Sorvex;

// ---- pixel types ----

TEST(PixelType, ChannelCountsAndColourSpaces) {
    struct Case {
        TPixelType type;
        uint16_t channels;
        uint32_t space;
    };
    // Neighbouring rows differ in little and pin what decides. At 8 bits of 8 the value 0x08 in
    // the first field turns grey into RGB, though the count stays 1. A bits-per-pixel of 0 counts
    // as one channel. The 24-bit row with a 1 in the second field has no answer here, although
    // SorvexColorSpace below does name it.
    const Case cases[] = {
        {{0x08, 1, 8, 32}, 3, kCPColorSpaceRGB},
        {{0x08, 1, 8, 24}, 0, 0},
        {{0, 0, 8, 24}, 3, kCPColorSpaceRGB},
        {{0, 0, 1, 1}, 1, kCPColorSpaceBilevel},
        {{0, 0, 0, 0}, 0, 0},
        {{0, 0, 8, 8}, 1, kCPColorSpaceGrey},
        {{0x08, 0, 8, 8}, 1, kCPColorSpaceRGB},
        {{0, 0, 8, 32}, 4, kCPColorSpaceCMYK},
        {{0x08, 1, 5, 16}, 3, kCPColorSpaceRGB},
        {{0, 0, 8, 0}, 1, kCPColorSpaceGrey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type.ChannelCount(), c.channels) << int(c.type.bitsPerChannel);
        EXPECT_EQ(c.type.CPColorSpace(), c.space) << int(c.type.bitsPerPixel);
    }
    EXPECT_EQ((TPixelType{0x08, 1, 8, 32}.SorvexColorSpace()), kSorvexSpaceRGB32);
    EXPECT_EQ((TPixelType{0x08, 1, 8, 24}.SorvexColorSpace()), kSorvexSpaceRGB24);
    EXPECT_EQ((TPixelType{0x08, 1, 5, 16}.SorvexColorSpace()), kSorvexSpaceRGB16);
    // Compared with the first line of this group, one field differs in each of the last two: 0x09
    // for 0x08, or 0 for 1. Either is enough to lose the RGB32 code.
    EXPECT_EQ((TPixelType{0x09, 1, 8, 32}.SorvexColorSpace()), kSorvexSpaceOther);
    EXPECT_EQ((TPixelType{0x08, 0, 8, 32}.SorvexColorSpace()), kSorvexSpaceOther);
}

TEST(PixelType, ValidateFillsTheMissingSizeAndMarksColour) {
    // Each case leaves out something different: a has no pixel size and takes the channel size, b
    // has more bits per pixel than per channel and gets 0x08 set in its first field, and c has no
    // channel size and takes the pixel size.
    TPixelType a{0, 0, 8, 0};
    a.Validate();
    EXPECT_EQ(a, (TPixelType{0, 0, 8, 8}));
    TPixelType b{0, 0, 8, 24};
    b.Validate();
    EXPECT_EQ(b, (TPixelType{0x08, 0, 8, 24}));
    TPixelType c{0, 0, 0, 4};
    c.Validate();
    EXPECT_EQ(c, (TPixelType{0, 0, 4, 4}));
    // The readers' word: the first field in the lowest byte.
    EXPECT_EQ((TPixelType{0x09, 0, 8, 8}.Word()), 0x08080009u);
    // Read from the lowest byte up: 08, 01, 08, 18. This is the reverse of Word, so the two must
    // keep the same byte order.
    EXPECT_EQ(TPixelType::FromWord(0x18080108), (TPixelType{0x08, 0x01, 0x08, 0x18}));
}

// ---- colour maps ----

class ColorMapTest : public KernelTest {};

TEST_F(ColorMapTest, GreyRampsRunFromBlackToWhiteOrBack) {
    TempRef<CCPColorMap> up(new CCPColorMap(256));
    EXPECT_EQ(up->SetUp(kColorMapGreyUp), 0);
    EXPECT_EQ(up->At(0).red, 0);
    EXPECT_EQ(up->At(255).red, 65535);
    // The ramp is spread over 255 steps so that both ends are exact: 128 × 65535 / 255 = 32896.
    EXPECT_EQ(up->At(128).green, 32896);
    EXPECT_EQ(up->At(128).blue, 32896);
    TempRef<CCPColorMap> down(new CCPColorMap(256));
    down->SetUp(kColorMapGreyDown);
    EXPECT_EQ(down->At(0).red, 65535);
    EXPECT_EQ(down->At(255).red, 0);
    // A given set fills the start; the rest continues the ramp.
    const TSetColor given[2] = {{100, 200, 300, 0}, {1, 2, 3, 0}};
    RColorSet set(kColorSpaceRGB, 2, given);
    TempRef<CCPColorMap> mixed(new CCPColorMap(4));
    // The result is the 2 entries given, while the plain ramp above answered 0. The rest are
    // computed as if the ramp had started at entry 0: 2 × 65535 / 3 = 43690.
    EXPECT_EQ(mixed->SetUp(kColorMapGivenSet, &set), 2);
    EXPECT_EQ(mixed->At(0).green, 200);
    EXPECT_EQ(mixed->At(1).blue, 3);
    EXPECT_EQ(mixed->At(2).red, 43690);
    EXPECT_EQ(mixed->At(3).red, 65535);
    // Without a standard table the map stays a ramp.
    TempRef<CCPColorMap> standard(new CCPColorMap(16));
    EXPECT_EQ(standard->SetUp(kColorMapStandardColor), 0);
    EXPECT_EQ(standard->At(15).red, 65535);
    EXPECT_FALSE(standard->IsStandard());
}

TEST_F(ColorMapTest, ADepthRepeatsEachEntryInABlock) {
    TempRef<CCPColorMap> map(new CCPColorMap(16));
    map->SetUp(kColorMapGreyUp);
    TempRef<CCPColorMap> deep(map->MapForDepth(8));
    ASSERT_TRUE(deep.Get());
    // 8 bits address 256 entries, so each of the 16 source entries fills 256 / 16 = 16 places: 0
    // to 15 hold entry 0, 16 to 31 entry 1, and so on.
    ASSERT_EQ(deep->Count(), 256);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(deep->At(i).red, map->At(i / 16).red) << i;
    // Depth 4 needs just the 16 entries the map already has, and depth 3 fewer. In both cases
    // there is nothing to expand and the answer is null, which callers must expect.
    EXPECT_EQ(map->MapForDepth(4), nullptr);
    EXPECT_EQ(map->MapForDepth(3), nullptr);
    // 2^15 entries are more than a map holds: none, rather than a map written past its end.
    EXPECT_EQ(map->MapForDepth(15), nullptr);
    TempRef<CCPColorMap> largest(map->MapForDepth(14));
    ASSERT_TRUE(largest.Get());
    EXPECT_EQ(largest->Count(), 16384);
}

TEST_F(ColorMapTest, EntryArraysAreRGBOrGrey) {
    const TSetColor red[1] = {{65535, 0, 0, 0}};
    RColorSet set(kColorSpaceRGB, 1, red);
    TempRef<CCPColorMap> map(new CCPColorMap(1));
    map->SetUp(kColorMapGivenSet, &set);
    int32_t count = 0;
    // The space is both question and answer: grey is asked for here, while the 0 passed further
    // down leaves the choice to the map, which writes back RGB.
    uint32_t space = kCPColorSpaceGrey;
    TSetColor* grey = map->GetEntries(&count, &space);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(space, kCPColorSpaceGrey);
    // Pure red counts for about 30 % of grey: 19659 of 65535.
    EXPECT_EQ(grey[0].red, 19659);
    // The array belongs to the caller and is given back with Free.
    Free(grey);
    space = 0;
    TSetColor* rgb = map->GetEntries(&count, &space);
    EXPECT_EQ(space, kCPColorSpaceRGB);
    EXPECT_EQ(rgb[0].red, 65535);
    Free(rgb);
    for (uint32_t other : {kCPColorSpaceCMYK, kCPColorSpaceBilevel}) {
        space = other;
        CException* e = nullptr;
        try {
            map->GetEntries(&count, &space);
        } catch (CException* thrown) {
            // Exceptions are thrown as pointers to counted objects. The pointer is carried out of
            // the handler so it can be checked and then released by hand.
            e = thrown;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<CNotSupportedException*>(e), nullptr);
        e->Release();
    }
    TempRef<CCPColorMap> empty(new CCPColorMap(0));
    space = 0;
    EXPECT_EQ(empty->GetEntries(&count, &space), nullptr);
    // The count still held 1 from the calls above, so the 0 shows that it is written even when no
    // array is returned.
    EXPECT_EQ(count, 0);
}

TEST_F(ColorMapTest, DerivedSetsInvertTintAndAreReused) {
    TempRef<CCPColorMap> map(new CCPColorMap(16));
    map->SetUp(kColorMapGreyUp);
    RColorSet inverted;
    map->GetDerivedSet(&inverted, nullptr, true);
    ASSERT_EQ(inverted.ColorEntries(), 16);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(inverted.Record()->colors[i].red, map->At(15 - i).red) << i;
    RColorSet again;
    map->GetDerivedSet(&again, nullptr, true);
    // The same record and not just equal colours: asking again with the same wishes must not build
    // a second set.
    EXPECT_EQ(again.Record(), inverted.Record());
    // A tint: black becomes the tint, white stays white; a new set.
    TColor tint;
    tint.kind = TDirectColor(kColorRGB, 0xFFFF, 0, 0).kind;
    // The components are copied out of a temporary, which is gone at the end of the statement. The
    // length is that of the destination, so the copy can't run past the tint.
    std::memcpy(tint.components, TDirectColor(kColorRGB, 0xFFFF, 0, 0).components,
                sizeof tint.components);
    RColorSet tinted;
    map->GetDerivedSet(&tinted, &tint, false);
    // The first set is still held, so its record can't have been freed and its address taken by
    // the new one. Different addresses therefore mean different sets.
    EXPECT_NE(tinted.Record(), inverted.Record());
    EXPECT_EQ(tinted.Record()->colors[0].red, 0xFFFF);
    EXPECT_EQ(tinted.Record()->colors[0].green, 0);
    EXPECT_EQ(tinted.Record()->colors[15].green, 0xFFFF);
    // The map's own entries stay.
    EXPECT_EQ(map->At(0).red, 0);
}

TEST_F(ColorMapTest, TheColourTableFaceAnswersFloats) {
    TempRef<CCPColorMap> map(new CCPColorMap(4));
    map->SetUp(kColorMapGreyUp);
    TempRef<ICLUT> table(map->UnknownInterface(), IID_ICLUT);
    EXPECT_EQ(table->Count(), 4);
    EXPECT_EQ(table->ColorKind(), kBitmapRGB);
    EXPECT_EQ(table->AlphaCount(), 0);
    EXPECT_EQ(table->ChannelCount(), 3);
    // Room for 8 entries of 3 floats. The map has 4, so asking for 8 must stop at its end and
    // report 4.
    float out[3 * 8] = {};
    EXPECT_EQ(table->GetEntries(0, 8, out), 4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // Index 9 is the red of entry 3, the last one, as each entry takes three floats.
    EXPECT_FLOAT_EQ(out[9], 1.0f);
    // Entry 1 is 65535 / 3 = 21845, or 0x5555. Multiplying by 65537 repeats the 16 bits to
    // 0x55555555, and dividing by 2^32 gives about 0.33333.
    EXPECT_NEAR(out[3], 21845.0f * 65537.0f / 4294967296.0f, 1e-6);
    EXPECT_EQ(ErrorStatusOf([&] { table->GetEntries(0, 4, nullptr); }), kStatusColorMapNoBuffer);
}

// ---- the inverter ----

// A bitmap whose format code the test sets, with rows of known bytes.
class TFakeBitmap final : public XBase<TInterfaceList<IBitmap>> {
public:
    explicit TFakeBitmap(const char* code, int32_t alpha = 0) : code(code), alpha(alpha) {}
    // The format is CMYK whatever the code says, so a test can vary the name alone. The name is
    // written just when the caller supplies a place for it.
    bool GetPixelFormat(TPixelFormat* out) override {
        out->kind = kBitmapCMYK;
        out->alpha = alpha;
        out->bitsPerComponent = 8;
        out->bitsPerPixel = 32;
        if (out->name) *out->name = CStr(code.c_str());
        return true;
    }
    int32_t Width() override { return 3; }
    int32_t Height() override { return 2; }
    int32_t RowBytes() override { return 12; }
    IVLUnknown* AcquireColorTable(const TGUID&) override { return nullptr; }
    int32_t GetResolution(float*, float*) override { return 0; }
    bool IsColorMatched() override { return false; }
    TStream* AcquirePixelStream() override {
        return new TPtrStream(rows.data(), int32_t(rows.size()));
    }
    void GetClassID(TGUID* out) override { *out = IID_IBitmap; }
    IVLUnknown* AcquireNative(const TGUID&) override { return nullptr; }
    bool IsOpaque() override { return alpha == 0; }
    // Answers yes to everything, so the refusal the tests see from the inverter is the inverter's
    // own.
    bool CanWriteAs(const TGUID&) override { return true; }
    int32_t WriteAs(TStream*, const TGUID&, const TRecord&) override { return 7; }

    std::string code;
    int32_t alpha;
    // 2 rows of 3 pixels with 4 bytes each. The largest value is 23 × 11 = 253, so nothing wraps
    // and the 24 bytes are all different; a shifted or swapped byte would show.
    std::vector<uint8_t> rows = [] {
        std::vector<uint8_t> r(24);
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = uint8_t(i * 11);
        return r;
    }();
};

// The bitmap is released as soon as the inverter is made, so the inverter must hold a reference of
// its own for the call that follows.
std::string CodeThrough(const char* code) {
    auto* fake = new TFakeBitmap(code);
    auto* inverter = new XBitmapInverter(fake);
    fake->Release();
    CStr name;
    TPixelFormat format;
    format.name = &name;
    EXPECT_TRUE(inverter->GetPixelFormat(&format));
    inverter->Release();
    return name.ToUTF8();
}

class BitmapInverterTest : public KernelTest {};

TEST_F(BitmapInverterTest, FormatCodesToggleTheirCase) {
    // Pure capitals become small letters, and a code with a small letter in it becomes capitals,
    // as the mixed "Lab" shows. An empty code stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"CMYK", "cmyk"}, {"cmyk", "CMYK"}, {"Lab", "LAB"}, {"", ""}, {"argb", "ARGB"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(CodeThrough(in), out) << in;
}

TEST_F(BitmapInverterTest, RowsComeInvertedTheRestFromTheWrappedBitmap) {
    auto* fake = new TFakeBitmap("CMYK");
    TempRef<XBitmapInverter> inverter(new XBitmapInverter(fake));
    EXPECT_EQ(inverter->Width(), 3);
    EXPECT_EQ(inverter->Height(), 2);
    EXPECT_EQ(inverter->RowBytes(), 12);
    EXPECT_TRUE(inverter->IsOpaque());
    // The wrapped bitmap would say yes. The inverter can't pass that on, because the wrapped
    // bitmap would write its rows uninverted.
    EXPECT_FALSE(inverter->CanWriteAs(kPNGWriteFormat));
    TempRef<TStream> rows(inverter->AcquirePixelStream());
    ASSERT_TRUE(rows.Get());
    std::vector<uint8_t> got(24);
    rows->SetPos(0);
    EXPECT_EQ(rows->ReadMax(24, got.data()), 24);
    // The complement is worked out as an int, so the cast back to a byte is needed for the
    // comparison: 11 becomes 244.
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], uint8_t(~fake->rows[i])) << i;
    // The wrapped bitmap offers no conversion: the inverter offers none either.
    EXPECT_EQ(inverter->AcquireInterface(IID_IBitmapConversion), nullptr);
    EXPECT_EQ(inverter->AcquireInterface(IID_IBitmapCreateConverter), nullptr);
    EXPECT_FALSE(inverter->ConvertDepth(8, nullptr));
    EXPECT_EQ(inverter->CreateConverter(IID_IBitmapConversion), nullptr);
    // Asking the inverter for its own bitmap interface must lead back to the inverter and not to
    // the bitmap it wraps, or the caller would get uninverted rows.
    TempRef<IBitmap> self(static_cast<IBitmap*>(inverter.Get()), IID_IBitmap);
    EXPECT_EQ(self.Get(), static_cast<IBitmap*>(inverter.Get()));
    // Held until here because its rows were compared with the inverted ones above.
    fake->Release();
    // An alpha makes it not opaque.
    auto* translucent = new TFakeBitmap("ARGB", 1);
    TempRef<XBitmapInverter> other(new XBitmapInverter(translucent));
    translucent->Release();
    EXPECT_FALSE(other->IsOpaque());
    // A missing bitmap is refused in the constructor, so the other methods can count on having
    // one.
    EXPECT_EQ(ErrorStatusOf([] { XBitmapInverter none(nullptr); }), kStatusMissing);
}

} // namespace pict_reader_values_test
