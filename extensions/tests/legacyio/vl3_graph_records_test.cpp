// The records of version-3 chart containers: the graph header and its blocks read from bytes
// (damaged ones too), the value cells, and the codes the chart reader derives from the file's
// flags and style entries.
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/tests/legacyio/vl3_chart_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Most tests here describe a chart as a TVL3TestChart, have VL3TestChartBlock encode it as bytes,
// and pass those bytes through Read to check the records that come back. A test damages either the
// description before encoding or the bytes after it, so one baseline chart serves both sound and
// broken input. Read lets exceptions through, and the one test that expects a refusal catches it
// itself. The remaining tests need no container: they call the cell conversion and the code and
// angle functions directly with tables of inputs and expected results.
TVL3GraphData Read(const std::vector<uint8_t>& bytes, int16_t version = 400) {
    TVL3GraphData data;
    ReadVL3GraphData(bytes.data(), int32_t(bytes.size()), version, &data);
    return data;
}

// Returned by value, so a test can change its chart without affecting the others. Text numbers
// count from 1: name text 3 is "Sales", and categories 1 and 2 are "North" and "South". The second
// series is left without a name.
TVL3TestChart TwoSeries() {
    TVL3TestChart c;
    c.texts = {"North", "South", "Sales"};
    TVL3TestSeries a;
    a.categoryTexts = {1, 2};
    a.values = {3.5, -2};
    a.nameText = 3;
    TVL3TestSeries b;
    b.categoryTexts = {1, 2};
    b.values = {7, 8};
    c.series = {a, b};
    c.axes[0][1].minimum = 1;
    c.axes[0][1].maximum = 3;
    c.axes[0][1].flags = 0x20;
    return c;
}

TEST(VL3GraphRecordsTest, AChartContainerIsReadWithItsAxesTextsAndSeries) {
    const TVL3GraphData data = Read(VL3TestChartBlock(TwoSeries()));
    EXPECT_FALSE(data.inconsistent);
    EXPECT_FALSE(data.truncated);
    EXPECT_EQ(data.header.kind, kVL3ChartCategory);
    EXPECT_EQ(data.header.walls[2], 1);
    EXPECT_TRUE(data.hasTexts);
    ASSERT_EQ(data.series.size(), 2u);
    const TVL3GraphSeries& s = data.series[0];
    EXPECT_EQ(s.firstRun, 2);
    EXPECT_EQ(s.secondRun, 2);
    EXPECT_EQ(s.nameText, 3);
    // The two runs share one vector: two category cells come first, then two value cells, so the
    // values start at index firstRun, here 2.
    ASSERT_EQ(s.cells.size(), 4u);
    EXPECT_EQ(s.cells[0].kind, 4);
    EXPECT_EQ(VL3Extended(s.cells[2].payload), 3.5);
    EXPECT_EQ(VL3Extended(s.cells[3].payload), -2);
    // Series numbers count from 1 and the last is included, so 1 to 2 covers data.series[0] and
    // data.series[1].
    EXPECT_EQ(data.header.pairs[0].firstSeries, 1);
    EXPECT_EQ(data.header.pairs[0].lastSeries, 2);
    EXPECT_EQ(data.header.pairs[0].axis[1].minimum, 1);
    EXPECT_EQ(data.header.pairs[0].axis[1].maximum, 3);
    EXPECT_EQ(data.header.pairs[0].axis[1].flags, 0x20);
}

// A header whose first block reference lies beyond the header reads no block: no series, no
// texts, no titles.
TEST(VL3GraphRecordsTest, AnInconsistentHeaderGivesAChartOfTheHeaderAlone) {
    TVL3TestChart c = TwoSeries();
    // Both titles are set so that the zeros expected below show the references being dropped, not
    // merely never written.
    c.titleText = 3;
    c.axes[0][0].titleText = 1;
    c.firstBlockReference = 467;
    const TVL3GraphData data = Read(VL3TestChartBlock(c));
    EXPECT_TRUE(data.inconsistent);
    EXPECT_TRUE(data.series.empty());
    EXPECT_FALSE(data.hasTexts);
    EXPECT_EQ(data.header.seriesCount, 0);
    EXPECT_EQ(data.header.titleText, 0);
    EXPECT_EQ(data.header.pairs[0].axis[0].titleText, 0);
}

// Before version 400 the wall styles are missing: the int32 behind them follows directly.
TEST(VL3GraphRecordsTest, OlderHeadersHaveNoWallStyles) {
    TVL3TestChart c = TwoSeries();
    // The layout written and the version passed to Read are separate settings and have to agree;
    // otherwise the fields behind the wall styles would be read at shifted positions.
    c.newLayout = false;
    const TVL3GraphData data = Read(VL3TestChartBlock(c), 300);
    EXPECT_FALSE(data.truncated);
    ASSERT_EQ(data.series.size(), 2u);
    // The last cell of the last series is checked because a shift anywhere before it would show
    // here: index 3 is the second value, 8.
    EXPECT_EQ(VL3Extended(data.series[1].cells[3].payload), 8);
    EXPECT_EQ(data.header.walls[0], 0);
}

// Damaged blocks end the reading where they stop fitting; what came before is kept, and a
// series record that claims more cells than it holds keeps those it has.
TEST(VL3GraphRecordsTest, DamagedBlocksEndTheReadingSafely) {
    TVL3TestChart c = TwoSeries();
    c.series[1].missingCells = 1000;
    std::vector<uint8_t> bytes = VL3TestChartBlock(c);
    TVL3GraphData data = Read(bytes);
    ASSERT_EQ(data.series.size(), 2u);
    EXPECT_TRUE(data.series[1].shortened);
    EXPECT_EQ(data.series[1].cells.size(), 4u);
    // Losing the final five bytes costs the whole second series, whereas the overstated cell count
    // above only marked it as shortened.
    bytes.resize(bytes.size() - 5);
    data = Read(bytes);
    EXPECT_TRUE(data.truncated);
    EXPECT_EQ(data.series.size(), 1u);
    // Too short even for the header, so there is nothing to keep and the reader throws instead of
    // returning partial data.
    bytes.resize(100);
    int32_t status = 0;
    try {
        Read(bytes);
    } catch (CException* e) {
        // Exceptions are thrown as counted pointers, so the handler must release them. A status of
        // 0 means nothing was thrown and -1 an exception of another class, so neither can pass for
        // the expected code.
        auto* error = dynamic_cast<CErrorException*>(e);
        status = error ? error->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(status, kStatusVL3Unreadable) << "a header that does not fit";
}

TEST(VL3GraphRecordsTest, CellsBecomeValuesOfTheirKind) {
    struct TCase {
        int16_t kind;
        std::vector<uint8_t> payload;
        uint32_t type;
        uintptr_t datum;
        bool known;
    };
    // Payload numbers have their high byte first: {0, 0, 1, 0} is 256. For kind 5, codes 12 and
    // 0xFFFFFFFF give the same datum as code 9. The unknown kind 6 returns false but still leaves
    // an int32 of 0 in the value.
    const TCase cases[] = {
        {0, {}, kTypeEmpty, 0, true},
        {2, {1}, kTypeBoolean, 1, true},
        {5, {0, 0, 0, 0}, 0x52000, 0, true},
        {5, {0, 0, 0, 1}, 0x52000, 0x800B8828, true},
        {5, {0, 0, 0, 9}, 0x52000, 0x800B88C8, true},
        {5, {0, 0, 0, 12}, 0x52000, 0x800B88C8, true},
        {5, {0xFF, 0xFF, 0xFF, 0xFF}, 0x52000, 0x800B88C8, true},
        {17, {0, 0, 1, 0}, kTypeInt32, 256, true},
        {6, {}, kTypeInt32, 0, false},
    };
    for (const TCase& c : cases) {
        // Zeroed for each case, so bytes the case does not list cannot carry over from the one
        // before.
        uint8_t payload[10] = {};
        std::copy(c.payload.begin(), c.payload.end(), payload);
        TValue v;
        EXPECT_EQ(MakeVL3GraphValue(c.kind, payload, 0, &v), c.known) << c.kind;
        EXPECT_EQ(v.Type(), c.type) << c.kind;
        EXPECT_EQ(uint32_t(v.payload), uint32_t(c.datum)) << c.kind;
    }
    // A date keeps its number (no change of epoch): only its type differs from a number's.
    TVL3Bytes b;
    VL3TestExtended(b, 1462.5);
    TValue number, date;
    ASSERT_TRUE(MakeVL3GraphValue(1, b.bytes.data(), 0, &number));
    ASSERT_TRUE(MakeVL3GraphValue(3, b.bytes.data(), 0, &date));
    EXPECT_EQ(number.Type(), kTypeDouble);
    // 1462.5 has an exact binary form, so plain equality is enough after the conversion from
    // extended.
    EXPECT_EQ(number.GetDouble(), 1462.5);
    EXPECT_EQ(date.Type(), 0xAF040u);
    EXPECT_EQ(date.size, number.size);
}

TEST(VL3GraphRecordsTest, SymbolCodesGiveKindAndSize) {
    struct TCase {
        uint8_t code;
        const char* kind;
        const char* size;
    };
    const TCase cases[] = {{0, "None", "Si08"},  {1, "Cycl", "Si08"},  {2, "opCi", "Si06"},
                           {13, "opSq", "Si12"}, {37, "Star", "Si12"}, {40, "Cycl", "Si10"},
                           {255, "Cycl", "Si08"}};
    // Packs four characters with the first in the highest byte, so "None" becomes 0x4E6F6E65. The
    // casts to uint8_t keep a negative char from spreading its sign into the other bytes.
    const auto code = [](const char* s) {
        return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
               (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
    };
    for (const TCase& c : cases) {
        uint32_t kind = 0, size = 0;
        VL3SymbolCodes(c.code, &kind, &size);
        EXPECT_EQ(kind, code(c.kind)) << int(c.code);
        EXPECT_EQ(size, code(c.size)) << int(c.code);
    }
}

TEST(VL3GraphRecordsTest, AnglesAndFractionsRoundHalvesAwayFromZero) {
    // Results are in units of 1/65536 of the whole: 90/360 gives 16384, or 0x4000, and 1/100 gives
    // 655.36, rounded to 655, or 0x28F.
    EXPECT_EQ(VL3RoundedFraction(90, 360), 0x4000);
    EXPECT_EQ(VL3RoundedFraction(-1, 360), -182);
    EXPECT_EQ(VL3RoundedFraction(-50, 100), -0x8000);
    EXPECT_EQ(VL3RoundedFraction(1, 100), 0x28F);
    // Whole turns drop out: five quarters leave one, a quarter of 65536.
    EXPECT_EQ(VL3QuarterTurns(5), 0x4000);
}

TEST(VL3GraphRecordsTest, TickLabelsStandWhereTheFlagsSay) {
    struct TCase {
        int32_t flags;
        int c, p;
        bool reversed;
        const char* code;
    };
    // Without 0x8000 the answer is "Hide". With it, the bits 0x10000 and 0x20000 choose the place
    // together with the other arguments: 0x8000 alone gives "Port", but "Star" when reversed, and
    // 0x38000 with c at 1 gives "sbnA" or "Port" depending on p.
    const TCase cases[] = {
        {0, 0, 0, false, "Hide"},       {0x8000, 0, 0, false, "Port"},
        {0x8000, 0, 0, true, "Star"},   {0x28000, 0, 0, false, "Star"},
        {0x18000, 0, 0, true, "sbnA"},  {0x38000, 1, 1, false, "sbnA"},
        {0x38000, 1, 0, false, "Port"}, {0x18000, 1, 1, false, "Star"},
        {0x18000, 1, 0, false, "pSnA"}, {0x28000, 1, 0, false, "Port"},
        {0x8000, 1, 0, false, "Star"},
    };
    for (const TCase& c : cases) {
        const uint32_t want = (uint32_t(uint8_t(c.code[0])) << 24) |
                              (uint32_t(uint8_t(c.code[1])) << 16) |
                              (uint32_t(uint8_t(c.code[2])) << 8) | uint32_t(uint8_t(c.code[3]));
        EXPECT_EQ(VL3TickLabelPosition(c.flags, c.c, c.p, c.reversed), want)
            << std::hex << c.flags << " " << c.c << c.p << c.reversed;
    }
}

} // namespace
