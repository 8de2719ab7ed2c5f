// The 'head'/'maxp' values of the outline handler base and the horizontal metrics of
// 'hhea'/'hmtx', over tables made here.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/outlines_handler_base.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <gtest/gtest.h>

using namespace TPX;
using namespace SfntTest;

namespace {

// The base with the outline part left empty.
class XTestOutlines final : public XglyfCFFOutlinesHandlerBase {
public:
    // The base reads and checks 'head' and 'maxp' during construction, so the failure tests need
    // only construct this object.
    explicit XTestOutlines(ITTTableDataAccess* source)
        : XglyfCFFOutlinesHandlerBase(nullptr, source) {}
    // The overrides from here on exist to make the class concrete; the tests call only the getters
    // that the base fills from the tables.
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    void PrepareMetrics() override {}
    TFontKind* GetOutlineKind(TFontKind* out) override { return out; }
    IVLUnknown* AcquireGlyphNames(const TGUID&) override { return nullptr; }
    bool HasGlyphNames() override { return false; }
    IVLUnknown* AcquireFontMetric(bool, float, const TGUID&) override { return nullptr; }
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }
};

// The defaults describe a valid table. The failure cases initialise this struct by position, so
// reordering the fields would silently change what those cases break.
struct THead {
    uint32_t version = 0x00010000;
    uint32_t magic = kHeadMagicNumber;
    uint16_t macStyle = 0;
    uint16_t unitsPerEm = 2048;
    int16_t directionHint = 2;
    size_t length = 54;
};

std::vector<uint8_t> Head(const THead& h) {
    TBe t;
    t.u32(h.version).u32(0x00028000).u32(0).u32(h.magic).u16(0x000B).u16(h.unitsPerEm);
    // The four bounds all differ, so a reader that swaps two of them is caught.
    t.zeros(16).s16(-100).s16(-200).s16(1000).s16(900).u16(h.macStyle).u16(9);
    t.s16(h.directionHint).s16(1).s16(0);
    // The fields add up to 54 bytes, so the default length changes nothing; 53 cuts the last byte
    // off.
    t.b.resize(h.length);
    return t.b;
}

// Just the version and glyph count, 6 bytes, which is a complete table for version 0x00005000.
std::vector<uint8_t> Maxp(uint16_t glyphs, uint32_t version = 0x00005000) {
    return TBe().u32(version).u16(glyphs).b;
}

std::vector<uint8_t> Hhea(uint16_t numberOfHMetrics, size_t length = 36) {
    TBe t;
    t.u32(0x00010000).s16(1901).s16(-483).s16(0).u16(2000).s16(-50).s16(-60).s16(1800);
    // metricDataFormat ends up in bytes 32 and 33 and numberOfHMetrics in 34 and 35.
    // BadOrMissingTablesFail patches byte 33 by this layout.
    t.s16(1).s16(0).zeros(10).s16(0).u16(numberOfHMetrics);
    t.b.resize(length);
    return t.b;
}

class SfntHeadTest : public KernelTest {};

TEST_F(SfntHeadTest, HeadAndMaxpValuesAreReadOnce) {
    TempRef<XTestTables> tables(new XTestTables);
    THead h;
    // Bits 0 and 2, so the test sees one style bit that keeps its place and one that moves.
    h.macStyle = 0x0005;
    h.directionHint = -2;
    tables->Set("head", Head(h)).Set("maxp", Maxp(300));
    TempRef<XTestOutlines> outlines(new XTestOutlines(tables.Get()));
    EXPECT_EQ(outlines->GetGlyphCount(), 300);
    EXPECT_EQ(outlines->GetUnitsPerEm(), 2048);
    // Bold and underline: underline moves to 0x8000.
    EXPECT_EQ(outlines->GetMacStyle(), 0x8001);
    EXPECT_EQ(outlines->GetFontDirectionHint(), -2);
    EXPECT_EQ(outlines->GetFontRevision(), 0x00028000);
    EXPECT_EQ(outlines->GetHeadFlags(), 0x000B);
    EXPECT_EQ(outlines->GetLowestRecPPEM(), 9);
    EXPECT_EQ(outlines->GetHeadVersion(), 0x00010000u);
    int16_t a, b, c, d;
    outlines->GetFontBounds(&a, &b, &c, &d);
    EXPECT_EQ(a, -100);
    EXPECT_EQ(b, -200);
    EXPECT_EQ(c, 1000);
    EXPECT_EQ(d, 900);
}

TEST_F(SfntHeadTest, MacStyleBitsBeyondExtendedAreDropped) {
    // Bits 0, 1 and 3 to 6 keep their places, bit 2 becomes 0x8000, and bits 7 and up vanish. So
    // 0x0007 gives 0x0003 plus 0x8000, or 0x8003, while 0xFF84 keeps nothing but its bit 2 and
    // gives 0x8000.
    const struct {
        uint16_t macStyle;
        uint16_t bits;
    } cases[] = {{0x0005, 0x8001}, {0x0002, 0x0002}, {0x007B, 0x007B}, {0xFF84, 0x8000},
                 {0x0000, 0x0000}, {0x0007, 0x8003}, {0x0078, 0x0078}, {0xFF80, 0x0000}};
    for (const auto& c : cases) {
        TempRef<XTestTables> tables(new XTestTables);
        THead h;
        h.macStyle = c.macStyle;
        tables->Set("head", Head(h)).Set("maxp", Maxp(3));
        TempRef<XTestOutlines> outlines(new XTestOutlines(tables.Get()));
        EXPECT_EQ(outlines->GetMacStyle(), c.bits) << c.macStyle;
    }
}

TEST_F(SfntHeadTest, DirectionHintIsItsLowByteSignExtendedAndVersionOneAnythingIsRead) {
    // Only the low byte counts: 0x0102 reads as 2 although its high byte is set, and 0x00FF reads
    // as -1 although the 16-bit value is 255.
    const struct {
        uint16_t hint;
        int32_t expected;
    } cases[] = {{0xFFFE, -2}, {0x0102, 2}, {0x0000, 0}, {0x00FF, -1}};
    for (const auto& c : cases) {
        TempRef<XTestTables> tables(new XTestTables);
        THead h;
        // The major version is 1 and the minor part is as large as it can be; it is accepted and
        // returned unchanged.
        h.version = 0x0001FFFF;
        h.directionHint = int16_t(c.hint);
        tables->Set("head", Head(h)).Set("maxp", Maxp(3));
        TempRef<XTestOutlines> outlines(new XTestOutlines(tables.Get()));
        EXPECT_EQ(outlines->GetFontDirectionHint(), c.expected) << c.hint;
        EXPECT_EQ(outlines->GetHeadVersion(), 0x0001FFFFu);
    }
}

TEST_F(SfntHeadTest, BadHeadOrMaxpFails) {
    // Each row spoils one thing and leaves the other table good, so the status can be put down to
    // that one fault. An absent table and a malformed one give different codes.
    const struct {
        const char* what;
        THead head;
        std::vector<uint8_t> maxp;
        bool hasHead;
        int32_t code;
    } cases[] = {
        {"version 2", {0x00020000}, Maxp(3), true, kStatusFontTableMalformed},
        {"wrong magic", {0x00010000, 0x5F0F3CF4}, Maxp(3), true, kStatusFontTableMalformed},
        {"53 bytes",
         {0x00010000, kHeadMagicNumber, 0, 2048, 2, 53},
         Maxp(3),
         true,
         kStatusFontTableMalformed},
        {"no head", {}, Maxp(3), false, kStatusFontTableMissing},
        {"short maxp", {}, {0, 0, 0x50, 0, 0}, true, kStatusFontTableMalformed},
        {"maxp version 2", {}, Maxp(3, 0x00020000), true, kStatusFontTableMalformed},
    };
    for (const auto& c : cases) {
        TempRef<XTestTables> tables(new XTestTables);
        // A row without 'head' leaves the table unset rather than setting an empty one, which
        // would test a different condition.
        if (c.hasHead) tables->Set("head", Head(c.head));
        tables->Set("maxp", c.maxp);
        EXPECT_EQ(ErrorStatusOf([&] { TempRef<XTestOutlines> o(new XTestOutlines(tables.Get())); }),
                  c.code)
            << c.what;
    }
    TempRef<XTestTables> noMaxp(new XTestTables);
    // 'head' is valid here, so the missing status must come from 'maxp'.
    noMaxp->Set("head", Head({}));
    EXPECT_EQ(ErrorStatusOf([&] { TempRef<XTestOutlines> o(new XTestOutlines(noMaxp.Get())); }),
              kStatusFontTableMissing);
}

// ---- hhea and hmtx ----

class SfntMetricsTest : public KernelTest {};

TEST_F(SfntMetricsTest, OneLongMetricGivesEveryGlyphItsAdvance) {
    TBe hmtx;
    hmtx.u16(1229).s16(193);
    // Glyph 0 uses the long record; glyph g from 1 on takes trailing entry g - 1, whose value is
    // 10 + g - 1. Together they describe exactly 300 glyphs.
    for (int i = 0; i < 299; ++i)
        hmtx.s16(10 + i);
    TempRef<XTestTables> tables(new XTestTables);
    tables->Set("hhea", Hhea(1)).Set("hmtx", hmtx.b);
    TempRef<XTTMetricTable> metrics(new XTTMetricTable(tables.Get()));
    for (uint16_t g : {0, 1, 100, 250, 299}) {
        uint16_t advance = 0;
        int16_t lsb = 0;
        metrics->GetHMetrics(g, &advance, &lsb);
        EXPECT_EQ(advance, 1229) << g;
        EXPECT_EQ(lsb, g == 0 ? 193 : 10 + g - 1) << g;
    }
    // Glyph 250's side bearing is trailing[249].
    int16_t lsb = 0;
    // Either output may be null when the caller wants only the other.
    metrics->GetHMetrics(250, nullptr, &lsb);
    EXPECT_EQ(lsb, 10 + 249);
    uint16_t advance = 0;
    // The return value is the index of the last long record, here 0, and the advance comes through
    // the pointer.
    EXPECT_EQ(metrics->GetLastLongMetric(&advance), 0);
    EXPECT_EQ(advance, 1229);
    EXPECT_EQ(metrics->GetAscender(), 1901);
    EXPECT_EQ(metrics->GetDescender(), -483);
    EXPECT_EQ(metrics->GetAdvanceWidthMax(), 2000);
    EXPECT_EQ(metrics->GetXMaxExtent(), 1800);
    // `run` starts at 5 because the expected value is 0, which an untouched zero would also
    // satisfy.
    int16_t rise = 0, run = 5;
    metrics->GetCaretSlope(&rise, &run);
    EXPECT_EQ(rise, 1);
    EXPECT_EQ(run, 0);
}

TEST_F(SfntMetricsTest, GlyphsPastTheRecordsWithoutTrailingEntriesTakeTheLastRecord) {
    TBe hmtx;
    for (int i = 0; i < 4; ++i)
        hmtx.u16(500 + i).s16(20 + i);
    TempRef<XTestTables> tables(new XTestTables);
    tables->Set("hhea", Hhea(4)).Set("hmtx", hmtx.b);
    TempRef<XTTMetricTable> metrics(new XTTMetricTable(tables.Get()));
    uint16_t advance = 0;
    int16_t lsb = 0;
    // Glyph 9 lies beyond the four records and there are no trailing bearings, so both values come
    // from record 3: 500 + 3 and 20 + 3.
    metrics->GetHMetrics(4 + 5, &advance, &lsb);
    EXPECT_EQ(advance, 503);
    EXPECT_EQ(lsb, 23);
    metrics->GetHMetrics(2, &advance, &lsb);
    EXPECT_EQ(advance, 502);
    EXPECT_EQ(lsb, 22);
    // No trailing side bearings: no last long metric, the advance untouched.
    advance = 7;
    EXPECT_EQ(metrics->GetLastLongMetric(&advance), 0);
    EXPECT_EQ(advance, 7);
}

TEST_F(SfntMetricsTest, LastLongMetricIsTheLastRecordBeforeTrailingBearings) {
    TBe hmtx;
    // Two long records, (600, 1) and (700, 2), then trailing bearings 3 and 4 for glyphs 2 and 3.
    hmtx.u16(600).s16(1).u16(700).s16(2).s16(3).s16(4);
    TempRef<XTestTables> tables(new XTestTables);
    tables->Set("hhea", Hhea(2)).Set("hmtx", hmtx.b);
    TempRef<XTTMetricTable> metrics(new XTTMetricTable(tables.Get()));
    uint16_t advance = 0;
    EXPECT_EQ(metrics->GetLastLongMetric(&advance), 1);
    EXPECT_EQ(advance, 700);
    int16_t lsb = 0;
    // Past the trailing entries the last one stays.
    metrics->GetHMetrics(40, &advance, &lsb);
    EXPECT_EQ(advance, 700);
    EXPECT_EQ(lsb, 4);
}

TEST_F(SfntMetricsTest, AnHmtxShorterThanItsLongMetricsIsReadNoFurther) {
    // numberOfHMetrics 10, but only two records and half of a third.
    TBe hmtx;
    // Ten bytes hold two whole 4-byte records. The two left over count neither as a third record
    // nor as a trailing bearing.
    hmtx.u16(800).s16(5).u16(900).s16(6).u16(1000);
    TempRef<XTestTables> tables(new XTestTables);
    tables->Set("hhea", Hhea(10)).Set("hmtx", hmtx.b);
    TempRef<XTTMetricTable> metrics(new XTTMetricTable(tables.Get()));
    EXPECT_EQ(metrics->GetStoredLongMetrics(), 2);
    EXPECT_EQ(metrics->GetTrailingCount(), 0);
    // Glyphs 2 and 9 are within the declared ten records but not the stored two, glyph 10 is just
    // past the declared count, and 65535 is the largest index. All of them fall back to record 1.
    for (uint16_t g : {2, 9, 10, 65535}) {
        uint16_t advance = 0;
        int16_t lsb = 0;
        metrics->GetHMetrics(g, &advance, &lsb);
        EXPECT_EQ(advance, 900) << g;
        EXPECT_EQ(lsb, 6) << g;
    }
    // An empty 'hmtx' gives zeros.
    tables->Set("hmtx", {});
    TempRef<XTTMetricTable> empty(new XTTMetricTable(tables.Get()));
    // Starting from 1 shows that the zeros are written and not left over.
    uint16_t advance = 1;
    int16_t lsb = 1;
    empty->GetHMetrics(0, &advance, &lsb);
    EXPECT_EQ(advance, 0);
    EXPECT_EQ(lsb, 0);
    EXPECT_EQ(empty->GetLastLongMetric(&advance), 0);
}

TEST_F(SfntMetricsTest, BadOrMissingTablesFail) {
    // One complete record, enough for the single long metric that Hhea(1) declares, so 'hmtx' is
    // not what fails in the malformed rows.
    const std::vector<uint8_t> hmtx = TBe().u16(500).s16(1).b;
    std::vector<uint8_t> badFormat = Hhea(1);
    // The low byte of metricDataFormat, which becomes 1.
    badFormat[33] = 1;
    std::vector<uint8_t> badVersion = Hhea(1);
    // The low byte of the major version, which makes the version 0x00020000.
    badVersion[1] = 2;
    // A missing table of either kind gives the same status, different from that of a malformed
    // 'hhea'. The 35-byte row loses the low byte of numberOfHMetrics.
    const struct {
        const char* what;
        std::vector<uint8_t> hhea;
        bool hasHhea;
        bool hasHmtx;
        int32_t code;
    } cases[] = {
        {"35 bytes", Hhea(1, 35), true, true, kStatusFontTableMalformed},
        {"metricDataFormat 1", badFormat, true, true, kStatusFontTableMalformed},
        {"version 2", badVersion, true, true, kStatusFontTableMalformed},
        {"no hhea", {}, false, true, static_cast<int32_t>(0x80041018)},
        {"no hmtx", Hhea(1), true, false, static_cast<int32_t>(0x80041018)},
    };
    for (const auto& c : cases) {
        TempRef<XTestTables> tables(new XTestTables);
        if (c.hasHhea) tables->Set("hhea", c.hhea);
        if (c.hasHmtx) tables->Set("hmtx", hmtx);
        // The checks run in the constructor, so building the object is enough to raise each error.
        EXPECT_EQ(
            ErrorStatusOf([&] { TempRef<XTTMetricTable> m(new XTTMetricTable(tables.Get())); }),
            c.code)
            << c.what;
    }
}

} // namespace
