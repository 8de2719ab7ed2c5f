// The row converters as a table of exact pixels: each converter runs in a process over one or
// more rows and its output is compared byte by byte; then the converters that refuse, switch
// themselves or depend on the process's colour map, colourisation colour and byte order.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/tests/Picture/conv_fixture.h"
#include "graphics/colour_management/profile_finder.h"
#include "host/colour/colour_matching.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace row_converters_test {

using namespace conv_fixture;

// Builds a TConvProcess for a small source, adds stages to it and compares the bytes that come
// out. Most cases hand RunChain a size, a pixel type, input bytes and a lambda that adds the
// stages; cases about refusals, padding, clearing or the colour map drive a process directly. The
// colour map, colourisation colour and byte order are set on the process before the stage that
// depends on them is added. Colour matching runs against a recording colour world, whose stored
// bitmaps and adjustable answer show what the converter passed on and how it takes a failure.
class RowConvertersTest : public KernelTest {};

// One row of input and the exact bytes expected from it. `type` describes the input alone: the
// output may use another pixel size, as when 4 bytes of CMYK become 3 of RGB, so `out` has a
// length of its own.
struct TCase {
    const char* name;
    TConvStageFunction converter;
    uint16_t width;
    TPixelType type;
    Bytes in;
    Bytes out;
};

TEST_F(RowConvertersTest, ExactPixels) {
    // The last number is the bits per pixel, from which the loop below works out the row length.
    // cmyk8 and rgba8 hold equal values, and so do rgb8 and lab: the type does not say what the
    // channels mean, the converter chosen for the case does.
    const TPixelType cmyk8{kPixelColor, 0, 8, 32};
    const TPixelType cmyk4{kPixelColor, 0, 4, 16};
    const TPixelType rgb8{kPixelColor, 0, 8, 24};
    const TPixelType rgb4{kPixelColor, 0, 4, 12};
    const TPixelType rgba8{kPixelColor, 0, 8, 32};
    const TPixelType grey8{0, 0, 8, 8};
    const TPixelType lab{kPixelColor, 0, 8, 24};
    // Some results by hand. Unpremultiply: 50 × 255 / 100 is cut to 127, 200 × 255 / 100 = 510 is
    // held at 255, and alpha 0 clears the pixel. The predictors add the previous pixel's channel
    // and wrap at the sample size: 11 + 255 gives 10 in 8 bits, 3 + 15 gives 2 in 4 bits. RGB8 to
    // grey reads the first channel alone, 255 - 200 = 55, and CMYK8 to grey adds C and K, with 200
    // + 100 held at 255.
    const std::vector<TCase> cases = {
        // C + K reaching 255 gives 0; output B, G, R, 0.
        {"CMYK8 to device RGB",
         DirectCMYK8ToDeviceDirectRGB8,
         3,
         cmyk8,
         {0, 0, 0, 0, 200, 55, 10, 55, 250, 0, 0, 10},
         {255, 255, 255, 0, 190, 145, 0, 0, 245, 245, 0, 0}},
        {"CMYK8 to RGB",
         DirectCMYK8ToDirectRGB8,
         3,
         cmyk8,
         {0, 0, 0, 0, 255, 1, 0, 0, 100, 50, 25, 10},
         {255, 255, 255, 0, 254, 255, 145, 195, 220}},
        // Ink 15 and black 15 give 0, no wrap-around.
        {"CMYK4 to RGB",
         DirectCMYK4ToDirectRGB8,
         2,
         cmyk4,
         {0xFF, 0x0F, 0x12, 0x30},
         {0, 0, 0, 255 - 17, 255 - 34, 204}},
        // No ink is 255 - 17 × 0; s of 15 or more gives 0.
        {"CMYK4 to device RGB",
         DirectCMYK4ToDeviceDirectRGB8,
         2,
         cmyk4,
         {0x00, 0x00, 0x87, 0x67},
         {255, 255, 255, 0, 34, 17, 0, 0}},
        {"CMYK8 to grey", DirectCMYK8ToGray8, 2, cmyk8, {10, 1, 2, 20, 200, 0, 0, 100}, {30, 255}},
        {"RGB8 to grey", DirectRGB8ToGray8, 2, rgb8, {0, 9, 9, 200, 1, 1}, {255, 55}},
        {"RGB8 to GDI", DirectRGB8ToGDIDirectRGB8, 2, rgb8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"GDI to RGB8", GDIDirectRGB8ToDirectRGB8, 2, rgb8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"RGB8 to RGB32",
         DirectRGB8ToDirectRGB32,
         2,
         rgb8,
         {1, 2, 3, 4, 5, 6},
         {3, 2, 1, 0, 6, 5, 4, 0}},
        {"RGBA8 to greyA", DirectRGBA8ToGrayA8, 2, rgba8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 4, 5, 8}},
        // Red in bits 10-14, green 5-9, blue 0-4 of a little-endian word.
        {"RGB5 to RGB8",
         DeviceDirectRGB5ToDirectRGB8,
         2,
         TPixelType{kPixelColor, 1, 5, 16},
         {0x1F, 0x7C, 0xE0, 0x03},
         {255, 0, 255, 0, 255, 0}},
        {"device RGB8 to RGB8",
         DeviceDirectRGB8ToDirectRGB8,
         2,
         rgba8,
         {9, 1, 2, 3, 9, 4, 5, 6},
         {1, 2, 3, 4, 5, 6}},
        // An odd width: the last half-filled byte.
        {"RGB4 to RGB8",
         DirectRGB4ToDirectRGB8,
         3,
         rgb4,
         {0x12, 0x3F, 0x0E, 0xDC, 0xB0},
         {17, 34, 51, 255, 0, 238, 221, 204, 187}},
        {"RGB4 to RGB5", DirectRGB4ToDeviceDirectRGB5, 1, rgb4, {0xF0, 0x80}, {0x11, 0x7C}},
        // L is copied, a and b lose 128 modulo 256.
        {"Lab", FixLabBitmap, 2, lab, {50, 128, 0, 100, 255, 127}, {50, 0, 128, 100, 127, 255}},
        {"invert", InvertBits, 3, grey8, {0, 255, 0x0F}, {255, 0, 0xF0}},
        {"black alpha", Single8ToBlackAlpha8, 2, grey8, {0, 200}, {0, 255, 0, 55}},
        {"grey alpha", Single8ToGrayAlpha8, 2, grey8, {0, 200}, {0, 255, 200, 55}},
        {"unpremultiply",
         UnpremultiplyDirectRGBA8,
         2,
         rgba8,
         {50, 100, 200, 100, 9, 9, 9, 0},
         {127, 255, 255, 100, 0, 0, 0, 0}},
        {"predictor 8 bits",
         UndoHorDifferencingForSingle8,
         4,
         grey8,
         {10, 1, 255, 2},
         {10, 11, 10, 12}},
        {"predictor 8 per channel",
         UndoHorDifferencingFor8BitsPerChannel,
         3,
         rgb8,
         {1, 2, 3, 1, 1, 1, 255, 0, 1},
         {1, 2, 3, 2, 3, 4, 1, 3, 5}},
        {"predictor 4 per channel",
         UndoHorDifferencingFor4BitsPerChannel,
         4,
         TPixelType{0, 0, 4, 4},
         {0x1F, 0x21},
         {0x10, 0x23}},
        {"predictor RGB4",
         UndoHorDifferencingForDirectRGB4,
         2,
         rgb4,
         {0x12, 0x31, 0x11},
         {0x12, 0x32, 0x34}},
        {"predictor CMYK4",
         UndoHorDifferencingForDirectCMYK4,
         2,
         cmyk4,
         {0x12, 0x34, 0x11, 0xFF},
         {0x12, 0x34, 0x23, 0x23}},
    };
    for (const TCase& c : cases) {
        // Rounds up to whole bytes: 3 pixels of 12 bits are 36 bits, so 5 bytes. `in` must hold
        // exactly this many for its single row.
        const int32_t rowBytes = int32_t((int64_t(c.width) * c.type.bitsPerPixel + 7) / 8);
        const Bytes got = RunChain(c.width, 1, rowBytes, c.type, c.in, [&](TConvProcess& p) {
            // A failed ASSERT_TRUE leaves just this lambda, not the test, so the comparison below
            // and the remaining cases still run; the name tells which converter was refused.
            ASSERT_TRUE(p.AddConversion(c.converter, kConvDepthUnknown)) << c.name;
        });
        EXPECT_EQ(got, c.out) << c.name;
    }
}

TEST_F(RowConvertersTest, ChannelRecordsPackAndUnpackSamples) {
    const TPixelType grey8{0, 0, 8, 8};
    // An odd count: the last sample high, 0 low.
    Bytes got = RunChain(3, 1, 3, grey8, {0x12, 0x34, 0xAB}, [](TConvProcess& p) {
        p.AddConversion(new TChannelConvInfo(CrunchSingle8ToSingle4, 8, 1));
    });
    // The high half of each sample is kept, without rounding: 0x12, 0x34, 0xAB become 1, 3, A, and
    // the free low half of the second byte is 0.
    EXPECT_EQ(got, (Bytes{0x13, 0xA0}));
    // Refused on 8-bit samples; running as the 4-bit one on 4-bit samples.
    TConvProcess p(4, 1, 4, grey8, 0, nullptr);
    // The bit count in the record decides here, not the process's pixel type: that is 8 bits for
    // both records, yet the one saying 4 is accepted below.
    EXPECT_FALSE(p.AddConversion(new TChannelConvInfo(BlowupSingleSmallToSingle8, 8, 1)));
    // A refusal must leave the chain as it was, so the next accepted stage becomes stage 0.
    EXPECT_EQ(p.StageCount(), 0);
    EXPECT_TRUE(p.AddConversion(new TChannelConvInfo(BlowupSingleSmallToSingle8, 4, 1)));
    // The general function is exchanged for the one of the sample size when the stage is added,
    // before any row runs.
    EXPECT_EQ(p.Stage(0)->function, BlowupSingle4ToSingle8);
    got = RunChain(3, 1, 2, TPixelType{0, 0, 4, 4}, {0x0F, 0x80}, [](TConvProcess& q) {
        q.AddConversion(new TChannelConvInfo(BlowupSingleSmallToSingle8, 4, 1));
    });
    // A 4-bit sample is multiplied by 17, so that 15 reaches 255: 0, 15, 8 become 0, 255, 136.
    EXPECT_EQ(got, (Bytes{0, 255, 136}));
    struct Small {
        int bits;
        Bytes in;
        Bytes out;
    };
    // The sample's bits are repeated until the byte is full. For 3 bits, 010 becomes 01001001,
    // which is 73, where cutting 2 × 255 / 7 would give 72.
    const Small smalls[] = {
        {1, {0xA0}, {255, 0, 255, 0}},
        {2, {0x1B}, {0, 85, 170, 255}},
        {3, {0x05, 0x3F}, {0, 36, 73, 109}}, // 000 001 010 011
    };
    for (const Small& s : smalls) {
        const int width = 4;
        // Four samples of 1 or 2 bits fit in one byte; four of 3 bits take 12 bits and so 2 bytes,
        // with samples crossing no byte edge evenly.
        const int32_t rowBytes = (width * s.bits + 7) / 8;
        Bytes in = s.in;
        in.resize(size_t(rowBytes), 0);
        got =
            RunChain(uint16_t(width), 1, rowBytes,
                     TPixelType{0, 0, uint8_t(s.bits), uint8_t(s.bits)}, in, [&](TConvProcess& q) {
                         q.AddConversion(
                             new TChannelConvInfo(BlowupSingleSmallToSingle8, uint16_t(s.bits), 1));
                     });
        EXPECT_EQ(got, s.out) << s.bits;
    }
    // One bit to two, and 16 to 8 by the byte order.
    got = RunChain(4, 1, 1, TPixelType{0, 0, 1, 1}, {0xA0}, [](TConvProcess& q) {
        q.AddConversion(new TChannelConvInfo(BlowupSingle1ToSingle2, 1, 1));
    });
    // Each bit is doubled: 1010 becomes 11001100.
    EXPECT_EQ(got, (Bytes{0xCC}));
    for (bool big : {false, true}) {
        got = RunChain(2, 1, 4, TPixelType{0, 0, 16, 16}, {0x12, 0x34, 0x56, 0x78},
                       [&](TConvProcess& q) {
                           q.SetBigEndianSamples(big);
                           q.AddConversion(new TChannelConvInfo(CrunchSingle8_16ToSingle8, 16, 1));
                       });
        // The high byte of each 16-bit sample is kept. It comes first in big-endian data (0x12 of
        // 0x12 0x34) and second in little-endian data (0x34).
        EXPECT_EQ(got, big ? (Bytes{0x12, 0x56}) : (Bytes{0x34, 0x78})) << big;
    }
}

// The crop edges are fractions of the width in units of 1/0x10000, so one range fits a row of any
// length; the last argument is the bits per pixel.
TEST_F(RowConvertersTest, CropHorizontalCopiesOnByteBoundariesAndShiftsOtherwise) {
    // 8-bit pixels, the middle half.
    Bytes got = RunChain(8, 1, 8, TPixelType{0, 0, 8, 8}, {0, 1, 2, 3, 4, 5, 6, 7},
                         [](TConvProcess& p) { p.AddCropHorizontal(0x4000, 0xC000, 8); });
    // 0x4000 and 0xC000 are a quarter and three quarters: of 8 pixels, from 2 up to but not
    // including 6.
    EXPECT_EQ(got, (Bytes{2, 3, 4, 5}));
    // 1-bit pixels from pixel 3 on for 10 pixels: shifted, the bits after them cleared.
    got = RunChain(16, 1, 2, TPixelType{0, 0, 1, 1}, {0b00011011, 0b11111111},
                   [](TConvProcess& p) { p.AddCropHorizontal(0x3000, 0xD000, 1); });
    // 0x3000 × 16 / 0x10000 = 3 and 0xD000 gives 13. The ten bits from bit 3 on are 1101111111,
    // which start inside a byte and must be moved 3 places left.
    EXPECT_EQ(got, (Bytes{0b11011111, 0b11000000}));
    // The whole width adds nothing.
    TConvProcess whole(8, 1, 8, TPixelType{0, 0, 8, 8}, 0, nullptr);
    // Edges outside the row are held to it, so -5 to 0x20000 means the whole width.
    whole.AddCropHorizontal(-5, 0x20000, 8);
    // An empty range adds no stage either, rather than leaving a row of no pixels.
    whole.AddCropHorizontal(0x8000, 0x8000, 8);
    EXPECT_EQ(whole.StageCount(), 0);
}

TEST_F(RowConvertersTest, SixteenBitPredictorOnBigEndianSamplesEqualsLittleEndianSwapped) {
    // The values are picked so that a sum carries between bytes: 255 + 2 = 257 changes the high
    // byte, which adding byte by byte would miss.
    const Bytes little = {0xFF, 0x00, 0x02, 0x00, 0x01, 0x01}; // 255, 2, 257
    Bytes big;
    for (size_t i = 0; i < little.size(); i += 2) {
        big.push_back(little[i + 1]);
        big.push_back(little[i]);
    }
    const TPixelType grey16{0, 0, 16, 16};
    const Bytes fromLittle = RunChain(3, 1, 6, grey16, little, [](TConvProcess& p) {
        p.AddConversion(UndoHorDifferencingFor16BitsPerChannel, 16);
    });
    const Bytes fromBig = RunChain(3, 1, 6, grey16, big, [](TConvProcess& p) {
        p.SetBigEndianSamples(true);
        p.AddConversion(UndoHorDifferencingFor16BitsPerChannel, 16);
    });
    // The running sums 255, 257 and 514, low byte first.
    EXPECT_EQ(fromLittle, (Bytes{0xFF, 0x00, 0x01, 0x01, 0x02, 0x02}));
    Bytes swapped;
    for (size_t i = 0; i < fromBig.size(); i += 2) {
        swapped.push_back(fromBig[i + 1]);
        swapped.push_back(fromBig[i]);
    }
    // The big-endian run must also write its samples big-endian: only after swapping each pair do
    // they equal the little-endian result.
    EXPECT_EQ(swapped, fromLittle);
}

TEST_F(RowConvertersTest, GreyColourisationAndTheColourMapConverters) {
    const TPixelType grey8{0, 0, 8, 8};
    // Grey 0 is not attached.
    TConvProcess p(2, 1, 2, grey8, 0, nullptr);
    p.SetColorization(TDirectColor(kColorGrey, 0));
    // With grey 0 the scale b of the cases below would be 65535, which leaves every value
    // unchanged, so the stage is refused as needless.
    EXPECT_FALSE(p.AddConversion(new TGrayTableConvInfo(ApplyGrayColorForSingle8, 8)));
    // 65535: every pixel 0.
    Bytes got = RunChain(3, 1, 3, grey8, {0, 128, 255}, [](TConvProcess& q) {
        q.SetColorization(TDirectColor(kColorGrey, 65535));
        ASSERT_TRUE(q.AddConversion(new TGrayTableConvInfo(ApplyGrayColorForSingle8, 8)));
    });
    EXPECT_EQ(got, (Bytes{0, 0, 0}));
    // Half grey: density v becomes b × v / 65535.
    got = RunChain(3, 1, 3, grey8, {0, 128, 255}, [](TConvProcess& q) {
        q.SetColorization(TDirectColor(kColorGrey, 32768));
        q.AddConversion(new TGrayTableConvInfo(ApplyGrayColorForSingle8, 8));
    });
    // Here b is 65535 - 32768 = 32767. The division cuts: 128 × 32767 / 65535 is just under 64 and
    // gives 63, and 255 gives 127.
    EXPECT_EQ(got, (Bytes{0, 63, 127}));
    // RGB colourisation: white for 0, the colour for 255; black refused.
    got = RunChain(2, 1, 2, grey8, {0, 255}, [](TConvProcess& q) {
        q.SetColorization(TDirectColor(kColorRGB, 65535, 0, 32768));
        ASSERT_TRUE(q.AddConversion(new TRGBTableConvInfo(ApplyRGBColorForSingle8, 8)));
    });
    // At full density red 65535 gives 255 and blue 32768 gives 128, while green 0 gives 1: the
    // exact rounding is fixed here, not just the nearest colour.
    EXPECT_EQ(got, (Bytes{255, 255, 255, 255, 1, 128}));
    TConvProcess blackRGB(2, 1, 2, grey8, 0, nullptr);
    blackRGB.SetColorization(TDirectColor(kColorRGB, 0, 0, 0));
    EXPECT_FALSE(blackRGB.AddConversion(new TRGBTableConvInfo(ApplyRGBColorForSingle8, 8)));
    // CMYK black: the density goes to K alone.
    got = RunChain(2, 1, 2, grey8, {10, 200}, [](TConvProcess& q) {
        q.SetColorization(TDirectColor(kColorCMYK, 0, 0, 0, 65535));
        ASSERT_TRUE(q.AddConversion(new TCMYKTableConvInfo(ApplyCMYKColorForSingle8, 8)));
    });
    EXPECT_EQ(got, (Bytes{0, 0, 0, 10, 0, 0, 0, 200}));

    // Indexes through the map's high bytes.
    auto* map = new CCPColorMap(4);
    map->SetUp(kColorMapRamp);
    got = RunChain(4, 1, 1, TPixelType{kPixelIndexedColor, 0, 2, 2}, {0b00011011},
                   [&](TConvProcess& q) {
                       // The map has to be set before the converter is added, since the check for
                       // a map is made at that moment, as the refusals at the end of this test
                       // show.
                       q.SetColorMap(map, nullptr);
                       ASSERT_TRUE(q.AddConversion(Color2ToDirectRGB8, 2));
                   });
    // The ramp spreads the 4 entries evenly from black to white in steps of 85, and the indexes 0,
    // 1, 2, 3 are read from the high bits down.
    EXPECT_EQ(got, (Bytes{0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}));
    map->Release();
    // Without a map of that size the colour converters refuse.
    TConvProcess noMap(4, 1, 4, TPixelType{kPixelIndexedColor, 0, 8, 8}, 0, nullptr);
    EXPECT_FALSE(noMap.AddConversion(Color8ToDirectRGB8, 8));
    EXPECT_FALSE(noMap.AddConversion(new TGrayTableConvInfo(Color8ToGray8, 8)));
}

TEST_F(RowConvertersTest, ExtraSamplesComponentsPaddingAndUnusedBits) {
    // RGBA to RGB: the extra sample goes.
    Bytes got = RunChain(2, 1, 8, TPixelType{kPixelColor, 0, 8, 32}, {1, 2, 3, 4, 5, 6, 7, 8},
                         [](TConvProcess& p) { p.AddRemoveExtraSamples(24, 8); });
    EXPECT_EQ(got, (Bytes{1, 2, 3, 5, 6, 7}));
    // 2 kept bits of each 4-bit pixel.
    got = RunChain(4, 1, 2, TPixelType{0, 0, 4, 4}, {0xC4, 0x8F},
                   [](TConvProcess& p) { p.AddRemoveExtraSamples(2, 2); });
    // The high 2 bits of C, 4, 8 and F are 11, 01, 10 and 11, packed together into one byte.
    EXPECT_EQ(got, (Bytes{0b11011011}));
    got = RunChain(2, 1, 6, TPixelType{kPixelColor, 0, 8, 24}, {1, 2, 3, 4, 5, 6},
                   [](TConvProcess& p) {
                       p.AddConversion(new TComponentConvInfo(ExtractColorComponent, 24, 1));
                   });
    // Components count from 0, so 1 picks the middle byte of each pixel.
    EXPECT_EQ(got, (Bytes{2, 5}));
    // Padding: rows re-pitched to 8 bytes, the rest zero.
    Bytes out;
    TConvProcess pad(3, 2, 3, TPixelType{0, 0, 8, 8}, 0, nullptr);
    pad.AddAlignRowBytes(8);
    pad.FinishSetup(nullptr, nullptr);
    TStream* s = RowStream({1, 2, 3, 4, 5, 6});
    pad.SetSourceStream(s);
    // The test gives up its reference before the band is read, so from here on the stream lives by
    // the process's own hold on it.
    s->Release();
    pad.InitializeBand(nullptr);
    ASSERT_EQ(pad.ConvertABand(), 2);
    EXPECT_EQ(pad.DestRowBytes(), 8);
    // Both rows are converted in one band, so the buffer holds 2 × 8 bytes; the padding after each
    // row is compared too.
    const Bytes band(pad.BandBuffer(), pad.BandBuffer() + 16);
    EXPECT_EQ(band, (Bytes{1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 0}));
    // Unused bits after the last pixel are cleared.
    TConvProcess clear(3, 1, 4, TPixelType{0, 0, 4, 4}, 0, nullptr);
    clear.AddConversion(ClearUnused, kConvDepthUnknown);
    clear.FinishSetup(nullptr, nullptr);
    s = RowStream({0x12, 0x3F, 0xFF, 0xFF});
    clear.SetSourceStream(s);
    s->Release();
    clear.InitializeBand(nullptr);
    clear.CallAllConversions(kConvBegin);
    clear.ConvertABand();
    // Three 4-bit pixels use 12 bits of the 4-byte row: the low half of the second byte and the
    // two bytes after it become 0.
    EXPECT_EQ(Bytes(clear.BandBuffer(), clear.BandBuffer() + 4), (Bytes{0x12, 0x30, 0, 0}));
}

} // namespace row_converters_test

namespace row_converters_test {

// A colour world that records what it is asked and "matches" by complementing every byte.
class TRecordingWorld : public CColorWorld {
public:
    TRecordingWorld() : CColorWorld(nullptr, 1) {}
    // Complements red alone, which is enough to tell matched colours from the given ones.
    // `colourCalls` adds up colours, not calls.
    int32_t MatchColors(TSetColor* colours, int32_t count) override {
        for (int32_t i = 0; i < count; ++i)
            colours[i].red = uint16_t(65535 - colours[i].red);
        colourCalls += count;
        return answer;
    }
    // Stores copies of both descriptions, so a test can compare their image pointers and layouts
    // after the run. The pixels are changed even when `answer` reports a failure.
    int32_t MatchBitmap(HostColour::CMBitmap* source, HostColour::CMBitmap* destination) override {
        sources.push_back(*source);
        destinations.push_back(*destination);
        const auto* s = static_cast<const uint8_t*>(source->image);
        auto* d = static_cast<uint8_t*>(destination->image);
        const int sb = source->pixelSize / 8, db = destination->pixelSize / 8;
        // Right to left, highest channel first, lets a row grow within its own memory: from 24 to
        // 32 bits, pixel 1 reads bytes 3 to 5 before pixel 0 writes its fourth channel to byte 3.
        // A channel the source lacks becomes 0.
        for (int32_t y = 0; y < source->height; ++y)
            for (int32_t x = source->width - 1; x >= 0; --x)
                for (int c = db - 1; c >= 0; --c)
                    d[y * destination->rowBytes + x * db + c] =
                        c < sb ? uint8_t(~s[y * source->rowBytes + x * sb + c]) : uint8_t(0);
        return answer;
    }
    std::vector<HostColour::CMBitmap> sources, destinations;
    int32_t colourCalls = 0;
    // What both matching methods return: 0 for success, a negative value for failure.
    int32_t answer = 0;
};

TEST_F(RowConvertersTest, ColourMatchingGoesThroughTheColourWorld) {
    // One world serves all the runs below, so its lists keep growing and each run is checked at
    // the next index.
    auto* world = new TRecordingWorld;
    // Same depth: matched in place, RGB 24 on both sides.
    Bytes got = RunChain(
        2, 1, 6, TPixelType{kPixelColor, 0, 8, 24}, {1, 2, 3, 4, 5, 6}, [&](TConvProcess& p) {
            ASSERT_TRUE(p.AddConversion(new TColorMatchBitmapInfo(world, 24, 1, false)));
        });
    EXPECT_EQ(got, (Bytes{254, 253, 252, 251, 250, 249}));
    ASSERT_EQ(world->sources.size(), 1u);
    EXPECT_EQ(world->sources[0].image, world->destinations[0].image);
    EXPECT_EQ(world->sources[0].space, HostColour::kLayoutRGB24);
    // Growing from 24 to 32 bits: through a copy of the band.
    got = RunChain(
        1, 2, 3, TPixelType{kPixelColor, 0, 8, 24}, {1, 2, 3, 4, 5, 6},
        [&](TConvProcess& p) { p.AddConversion(new TColorMatchBitmapInfo(world, 32, 1, false)); });
    EXPECT_EQ(got, (Bytes{254, 253, 252, 0, 251, 250, 249, 0}));
    ASSERT_EQ(world->sources.size(), 2u);
    // Two rows make the copy matter: with rows packed 3 bytes apart, row 0 grown in place would
    // fill bytes 0 to 3 and destroy byte 3, the start of row 1.
    EXPECT_NE(world->sources[1].image, world->destinations[1].image);
    EXPECT_EQ(world->sources[1].space, HostColour::kLayoutRGB24);
    EXPECT_EQ(world->destinations[1].space, HostColour::kLayoutXRGB32);
    // A CMYK source is described as CMYK.
    got = RunChain(1, 1, 4, TPixelType{kPixelColor, 0, 8, 32}, {1, 2, 3, 4}, [&](TConvProcess& p) {
        p.AddConversion(new TColorMatchBitmapInfo(world, 32, kConvSpaceCMYK, false));
    });
    EXPECT_EQ(got, (Bytes{254, 253, 252, 251}));
    ASSERT_EQ(world->sources.size(), 3u);
    // The pixel type alone cannot show this, as 32-bit RGBA has the same values; the layout
    // follows from kConvSpaceCMYK in the record.
    EXPECT_EQ(world->sources[2].space, HostColour::kLayoutCMYK32);
    // A failure of the world ends the conversion.
    world->answer = -1;
    // The whole run stands inside the expectation because the world is asked while rows are
    // converted, not when the stage is added.
    EXPECT_ERROR_STATUS(RunChain(2, 1, 6, TPixelType{kPixelColor, 0, 8, 24}, {1, 2, 3, 4, 5, 6},
                                 [&](TConvProcess& p) {
                                     p.AddConversion(
                                         new TColorMatchBitmapInfo(world, 24, 1, false));
                                 }),
                        kStatusConvBadRequest);
    // A colour map matched: a new map of the matched colours, or the given one on failure.
    TConvProcess p(2, 1, 1, TPixelType{kPixelIndexedColor, 0, 4, 4}, 0, nullptr);
    auto* map = new CCPColorMap(16);
    map->SetUp(kColorMapGreyUp);
    TColorMatchBitmapInfo matching(world, 24, 1, false);
    // `answer` is still -1 here, so matching fails; unlike the bitmap above this raises no error
    // and the given map is used unmatched.
    p.SetColorMap(map, &matching);
    EXPECT_EQ(p.GetColorMap(), map);
    world->answer = 0;
    // The same record on the stack serves both calls, so SetColorMap borrows it and must not
    // delete it.
    p.SetColorMap(map, &matching);
    ASSERT_NE(p.GetColorMap(), map);
    // The expected value is worked out from the given map, which must therefore keep its own
    // colours while the new map holds the matched ones.
    EXPECT_EQ(p.GetColorMap()->At(0).red, 65535 - map->At(0).red);
    map->Release();
    world->Release();
}

} // namespace row_converters_test
