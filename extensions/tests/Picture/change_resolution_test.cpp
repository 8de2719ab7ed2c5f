// The stages that change the number of pixels and rows or reduce the colours: resampling with
// replication, sampling and averaging, 1-bit majority, the area reduction to grey, the halftone
// through the module's patterns and the error dither into the palette.
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_dict.h"
#include "core/tests/exception_expect.h"
#include "extensions/Picture/conversion/change_resolution.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/tests/Picture/conv_fixture.h"
#include "extensions/tests/Picture/pict_module_resources.h"
#include "extensions/tests/module_load_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace change_resolution_test {

using namespace conv_fixture;

const TPixelType kGrey8{0, 0, 8, 8};
const TPixelType kRGB8{kPixelColor, 0, 8, 24};
const TPixelType kBilevel{0, 0, 1, 1};

// Runs the source through the stages that `build` adds and a collector, to the destination size.
Bytes Scaled(uint16_t w, uint16_t h, int32_t rowBytes, const TPixelType& type, const Bytes& rows,
             int16_t dw, int16_t dh, const std::function<void(TConvProcess&)>& build,
             int32_t budget = 0) {
    Bytes out;
    TConvProcess p(w, h, rowBytes, type, 0, nullptr);
    if (budget) p.SetBandBudget(budget);
    build(p);
    p.AddConversion(new TCollectInfo(&out));
    p.CalcDestSize(int16_t(w), int16_t(h), dw, dh, uint32_t(rowBytes), nullptr);
    TStream* s = RowStream(rows);
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    p.DoBitmapConversion();
    return out;
}

const auto kResample = [](uint16_t depth) {
    return [depth](TConvProcess& p) { p.AddChangeResolution(depth); };
};

class ChangeResolutionTest : public KernelTest {};

TEST_F(ChangeResolutionTest, RowsAndPixelsFollowTheSteppingRules) {
    struct TCase {
        const char* what;
        uint16_t w, h;
        int16_t dw, dh;
        Bytes source;
        Bytes expected;
    } const cases[] = {
        // Two rows enlarged to five: rows 0, 0, 1, 1, 1.
        {"enlarged", 1, 2, 1, 5, {10, 20}, {10, 10, 20, 20, 20}},
        // A third: at most 2048/65536 horizontally the pixels are sampled, not averaged.
        {"sampled below 1/32", 64, 1, 2, 1, {}, {0, 32}},
        // Halved: the first pixel alone, then the means of the pixels since.
        {"averaged", 6, 1, 3, 1, {0, 10, 20, 30, 40, 50}, {0, 15, 35}},
        // The whole width with fewer rows: rows are sampled, pixels kept.
        {"rows sampled", 2, 4, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 5, 6}},
    };
    for (TCase c : cases) {
        if (c.source.empty())
            for (int i = 0; i < c.w * c.h; ++i)
                c.source.push_back(uint8_t(i));
        EXPECT_EQ(Scaled(c.w, c.h, c.w, kGrey8, c.source, c.dw, c.dh, kResample(8)), c.expected)
            << c.what;
    }
    // Colour pixels are averaged channel by channel, over rows too: row 0 alone, then rows 1
    // and 2 together.
    const Bytes rgb = {
        0, 0, 0, 6, 6, 6, 2, 4, 8, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 2, 0,
        0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(Scaled(4, 4, 12, kRGB8, rgb, 2, 2, kResample(24)),
              (Bytes{0, 0, 0, 4, 5, 7, 0, 0, 0, 2, 1, 0}));
}

TEST_F(ChangeResolutionTest, ReducedBilevelRowsKeepBlackWhereHalfTheBitsAreBlack) {
    // Eight pixels to four: pairs 11, 10, 01, 00 give 1, 1, 1, 0.
    EXPECT_EQ(Scaled(8, 1, 1, kBilevel, {0xD8}, 4, 1, kResample(1)), Bytes{0xE0});
    // And enlarged bits are replicated.
    EXPECT_EQ(Scaled(4, 1, 1, kBilevel, {0xA0}, 8, 1, kResample(1)), Bytes{0xCC});
}

TEST_F(ChangeResolutionTest, ManyRowsOfAnEnlargedBandWaitForTheNextBand) {
    // One source row a band enlarged to eight rows each: every destination row comes out once.
    Bytes source;
    for (int r = 0; r < 6; ++r)
        source.push_back(uint8_t(r * 10));
    const Bytes out = Scaled(1, 6, 1, kGrey8, source, 1, 48, kResample(8), 1);
    ASSERT_EQ(out.size(), 48u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], (i / 8) * 10) << i;
}

TEST_F(ChangeResolutionTest, TheAreaReductionGivesTheShareOfBlack) {
    const auto area = [](TConvProcess& p) { p.AddConversion(ScaleDownSingle1ToSingle8, 1); };
    struct TCase {
        const char* what;
        Bytes rows;
        Bytes expected;
    } const cases[] = {
        {"black", Bytes(4, 0xFF), Bytes(4, 255)},
        {"white", Bytes(4, 0x00), Bytes(4, 0)},
        // Alternate bits: half of every destination pixel is black.
        {"half", Bytes(4, 0xAA), Bytes(4, 128)},
        // The left half black in the top two rows: one pixel of four.
        {"quarter", {0xF0, 0xF0, 0x00, 0x00}, {255, 0, 0, 0}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Scaled(8, 4, 1, kBilevel, c.rows, 2, 2, area), c.expected) << c.what;
    // A ratio that is no whole number: three rows of three pixels into two, all black.
    EXPECT_EQ(Scaled(3, 3, 1, kBilevel, Bytes(3, 0xE0), 2, 2, area), Bytes(4, 255));
}

// The halftone's patterns and the standard colour tables come from the module's resources.
using ModuleTablesTest = PictModuleResourcesTest;

TEST_F(ModuleTablesTest, TheHalftoneKeepsWhiteAndBlack) {
    const auto halftone = [](uint16_t depth) {
        return [depth](TConvProcess& p) {
            ASSERT_TRUE(p.AddConversion(HalftoneSingle248ToSingle1, depth));
        };
    };
    for (const uint32_t flags : {0u, kConvSecondHalftone}) {
        // Eight rows of ten grey densities: white, then black.
        Bytes white(80, 0), black(80, 255);
        const auto run = [&](const Bytes& rows) {
            return RunChain(10, 8, 10, kGrey8, rows, [&](TConvProcess& p) {
                p.SetFlags(p.Flags() | flags);
                halftone(8)(p);
            });
        };
        EXPECT_EQ(run(white), Bytes(16, 0)) << flags;
        Bytes allBlack;
        for (int r = 0; r < 8; ++r) {
            allBlack.push_back(0xFF);
            allBlack.push_back(0xC0);
        }
        EXPECT_EQ(run(black), allBlack) << flags;
        // A middle grey blackens some pixels but not all.
        const Bytes mid = run(Bytes(80, 128));
        int blackBits = 0;
        for (const uint8_t b : mid)
            blackBits += __builtin_popcount(b);
        EXPECT_GT(blackBits, 10) << flags;
        EXPECT_LT(blackBits, 70) << flags;
    }
    // 2-bit pixels: 00 white, 11 black.
    EXPECT_EQ(RunChain(4, 1, 1, TPixelType{0, 0, 2, 2}, {0x0F}, halftone(2)), Bytes{0x30});
}

TEST_F(ModuleTablesTest, TheErrorDitherOfAPaletteColourLeavesNoError) {
    TConvProcess probe(1, 1, 3, kRGB8, 0, nullptr);
    RColorSet* table = probe.GetColorTable(false, 3, 8);
    ASSERT_NE(table, nullptr);
    ASSERT_GT(table->ColorEntries(), 8);
    // A palette entry whose channels are whole bytes.
    TSetColor chosen;
    bool found = false;
    for (int i = 1; i < table->ColorEntries() && !found; ++i) {
        const TSetColor& c = table->Record()->colors[i];
        if (c.red % 257 == 0 && c.green % 257 == 0 && c.blue % 257 == 0 &&
            !(c.red == c.green && c.green == c.blue)) {
            chosen = c;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    Bytes rows;
    for (int i = 0; i < 4 * 3; ++i)
        for (const uint16_t v : {chosen.red, chosen.green, chosen.blue})
            rows.push_back(uint8_t(v / 257));
    Bytes out;
    TConvProcess p(4, 3, 12, kRGB8, 0, nullptr);
    ASSERT_TRUE(p.AddConversion(ErrorDitherDirectRGB8ToColor8, 24));
    p.AddConversion(new TCollectInfo(&out));
    p.FinishSetup(nullptr, nullptr);
    TStream* s = RowStream(rows);
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    p.DoBitmapConversion();
    ASSERT_EQ(out.size(), 12u);
    RColorSet* used = p.GetColorTable(false, 3, 8);
    for (const uint8_t index : out) {
        const TSetColor& c = used->Record()->colors[index];
        EXPECT_EQ(c.red, chosen.red);
        EXPECT_EQ(c.green, chosen.green);
        EXPECT_EQ(c.blue, chosen.blue);
    }
}

} // namespace change_resolution_test
