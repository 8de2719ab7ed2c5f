// Type 1 fonts housed in an sfnt: the program of the 'TYP1' table read for its glyph names and
// metrics, the line metrics of 'HFMX', the style of 'FNAM', the union of the glyph boxes, no
// glyph data, and the errors of short tables and broken programs. The fonts are made here.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/type1/type1_sfnt_outlines.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Type1SfntTests {

using namespace TPX;
using namespace SfntTest;

// Builds small Type 1 fonts in memory and checks what XTTFontHandler reports from them. Glyph
// encrypts one charstring, Program joins the glyphs into a font program, Typ1 puts the table
// header before it, and Font sets that table beside a character map, a name table and line
// metrics. A test may replace or add tables, and must do so before it calls Handler, because a bad
// 'TYP1' table already fails as the handler is made. A short 'HFMX' table fails later, when the
// metric is acquired.
constexpr int32_t kProgramFailed = static_cast<int32_t>(0x8313A038);

int32_t StatusOf(const std::function<void()>& call) {
    return ErrorStatusOf(call);
}

// A charstring number of -107..107 as its one byte.
uint8_t Byte(int32_t v) {
    // The offset 139 maps -107..107 to 32..246, so 0 becomes 139 and 50 becomes 189. Numbers
    // outside that range take a longer form that is not written here, so widths and coordinates
    // passed to Glyph must stay within it.
    return uint8_t(v + 139);
}

// hsbw 0 `width`, then the outline bytes, then endchar; encrypted with four lead bytes.
std::string Glyph(const std::string& name, int32_t width, std::vector<uint8_t> outline) {
    std::vector<uint8_t> plain = {Byte(0), Byte(width), 13};
    plain.insert(plain.end(), outline.begin(), outline.end());
    plain.push_back(14);
    // A Type 1 reader drops the first decrypted bytes of a charstring, four by default, and
    // Program states no /lenIV to change that. Without these bytes the side bearing, the width and
    // the first operator would be lost.
    std::vector<uint8_t> lead(4, 0);
    lead.insert(lead.end(), plain.begin(), plain.end());
    std::string data;
    // 4330 is the starting key of Type 1 charstrings, so every glyph starts from it afresh. Its
    // high byte is 0x10, so the first zero byte is written as 0x10. The next key depends on the
    // encrypted byte, not the plain one.
    uint16_t r = 4330;
    for (uint8_t p : lead) {
        const auto c = uint8_t(p ^ (r >> 8));
        r = uint16_t((c + r) * 52845 + 22719);
        data += char(c);
    }
    // The length counts the four lead bytes too: a glyph without an outline has 4 + 4 = 8. The
    // data is binary and may hold spaces or line ends, so this number alone tells where it stops,
    // and exactly one space may stand between RD and the first byte.
    return "/" + name + " " + std::to_string(data.size()) + " RD " + data + " ND\n";
}

// A clear-text Type 1 program of the glyphs.
std::string Program(const std::vector<std::string>& glyphs) {
    std::string all;
    for (const std::string& g : glyphs)
        all += g;
    // The declared /FontBBox of 0 0 100 100 is larger than the boxes of the glyphs used below, so
    // a test can tell a box computed from the outlines from the declared one. The /CharStrings
    // size is taken from the list and follows the number of glyphs.
    return "%!PS-AdobeFont-1.0: Boxed 1.0\n11 dict begin\n/FontInfo 8 dict dup begin\n"
           "/FullName (Boxed Regular) readonly def\n/FamilyName (Boxed) readonly def\n"
           "/Weight (Regular) readonly def\n/isFixedPitch false def\nend readonly def\n"
           "/FontName /Boxed def\n/Encoding StandardEncoding def\n"
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 100 100} def\n"
           "currentdict end\ndup /Private 8 dict dup begin\n"
           "/RD {string currentfile exch readstring pop} executeonly def\n/Subrs 0 array\n"
           "2 index /CharStrings " +
           std::to_string(glyphs.size()) + " dict dup begin\n" + all +
           "end\nend\nmark currentfile closefile\n";
}

// Two glyphs with outlines: A from (10, 20) to (40, 60), B from (0, 0) to (20, 90).
std::string BoxedProgram() {
    // Operands are relative to the current point. For A, 21 moves to (10, 20), then two lines (5)
    // add (30, 0) and (0, 40), passing (40, 20) to end at (40, 60), and 9 closes the path. B has a
    // single line, which still spans a box of 20 by 90.
    return Program(
        {Glyph(".notdef", 0, {}),
         Glyph("A", 50, {Byte(10), Byte(20), 21, Byte(30), Byte(0), 5, Byte(0), Byte(40), 5, 9}),
         Glyph("B", 60, {Byte(0), Byte(0), 21, Byte(20), Byte(90), 5, 9})});
}

std::vector<uint8_t> Typ1(const std::string& program, int32_t statedLength = -1) {
    TBe t;
    // The program's length stands at offset 8. A negative statedLength writes the true size, and
    // another value makes the header disagree with the bytes that follow.
    t.zeros(8).u32(statedLength < 0 ? uint32_t(program.size()) : uint32_t(statedLength));
    // Eight zero bytes and the four of the length are already written, hence the 12 taken off to
    // fill the header.
    t.zeros(kTyp1HeaderLength - 12).text(program);
    return t.b;
}

std::vector<uint8_t> Hfmx(int32_t ascent, int32_t descent, int32_t gap) {
    // Sixteen bytes: the version, the three line metrics in font units, and six bytes left zero.
    return TBe().u32(0x00010000).s16(ascent).s16(descent).s16(gap).zeros(6).b;
}

// 'FNAM' of one entry per list of records (style, name).
std::vector<uint8_t>
Fnam(const std::vector<std::vector<std::pair<uint8_t, std::string>>>& entries) {
    std::vector<std::vector<uint8_t>> bodies;
    for (const auto& entry : entries) {
        TBe body;
        // A record is its style byte, the length of its name in one byte, and the name, with no
        // padding, so a wrong length misplaces whatever follows it.
        for (const auto& [style, name] : entry)
            body.u8(style).u8(uint32_t(name.size())).text(name);
        bodies.push_back(body.b);
    }
    TBe t;
    t.u32(kFnamVersion).u16(uint32_t(entries.size()));
    // Offsets count from the start of the table. There is one more offset than there are entries,
    // so with one entry the first body starts at 6 + 2 * 2 = 10.
    uint32_t at = uint32_t(6 + 2 * (entries.size() + 1));
    for (const auto& body : bodies) {
        t.u16(at);
        at += uint32_t(body.size());
    }
    // The extra offset is the end of the last entry. One "Bold" record takes 6 bytes, so the
    // offsets are 10 and 16.
    t.u16(at);
    for (const auto& body : bodies)
        t.bytes(body);
    return t.b;
}

std::vector<uint8_t> EmptyNames() {
    // A name table of format 0 with no records, whose string storage starts right after the 6-byte
    // header.
    return TBe().u16(0).u16(0).u16(6).zeros(2).b;
}

std::vector<uint8_t> AsciiCMap() {
    // The delta of -0x40 maps 'A' (0x41) to glyph 1 and 'B' (0x42) to glyph 2, the order in which
    // BoxedProgram lists them after .notdef. The 0xFFFF segment is the end mark that format 4
    // requires.
    return CMapTable({{3, 1, Format4({{0x41, 0x42, -0x40, 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
}

class Type1SfntTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
        atoms = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(atoms);
    }
    void TearDown() override {
        // The registry was made on the atoms, so it goes before they are released; the rest is
        // undone in the reverse order of SetUp.
        registry.reset();
        atoms->Release();
        domains.reset();
        KernelTest::TearDown();
    }
    // The tables of a housed Type 1 font with the program; more tables replace these.
    TempRef<XTestTables> Font(const std::string& program) {
        TempRef<XTestTables> t;
        t.Attach(new XTestTables);
        t->Set("cmap", AsciiCMap())
            .Set("name", EmptyNames())
            .Set("TYP1", Typ1(program))
            .Set("HFMX", Hfmx(800, -200, 0));
        return t;
    }
    TempRef<XTTFontHandler> Handler(ITTTableDataAccess* tables) {
        TempRef<XTTFontHandler> h;
        h.Attach(new XTTFontHandler(tables, nullptr, registry.get()));
        return h;
    }

    std::unique_ptr<TTestDomainList> domains;
    Sorvex::XNameAtoms* atoms = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
};

TEST_F(Type1SfntTest, TheProgramGivesTheGlyphsByNameWithCubicOutlinesButNoGlyphData) {
    TempRef<XTestTables> tables = Font(BoxedProgram());
    TempRef<XTTFontHandler> h = Handler(tables.Get());
    EXPECT_EQ(h->GetGlyphCount(), 3);
    EXPECT_EQ(h->GetUnitsPerEm(), 1000);
    TFontKind kind;
    h->GetFontKind(&kind);
    EXPECT_EQ(kind.outlines, kOutlinesCubic);
    TempRef<IGlyphNames> names;
    names.Attach(static_cast<IGlyphNames*>(h->AcquireGlyphNames(IID_IGlyphNames)));
    ASSERT_TRUE(names);
    const uint16_t a = names->GetGlyphByName(registry->Intern("A"));
    const uint16_t b = names->GetGlyphByName(registry->Intern("B"));
    ASSERT_NE(a, b);
    EXPECT_EQ(names->GetGlyphName(a), registry->Intern("A"));
    // An unknown name gives 0, the index of .notdef, and not an error.
    EXPECT_EQ(names->GetGlyphByName(registry->Intern("Z")), 0);
    // The three glyphs have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(StatusOf([&] { names->GetGlyphName(3); }), static_cast<int32_t>(0x800CE018));
    TempRef<IVLUnknown> data;
    data.Attach(h->AcquireGlyphData(IID_IGlyphData));
    EXPECT_FALSE(data) << "the outlines are not offered";
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    h->GetFontBounds(&x0, &y0, &x1, &y1);
    // The union takes its left and bottom from B, its right edge 40 from A and its top 90 from B.
    EXPECT_EQ((std::vector<int16_t>{x0, y0, x1, y1}), (std::vector<int16_t>{0, 0, 40, 90}));
    // Font sets no 'head' table, so these three values come out without one to read them from.
    EXPECT_EQ(h->GetFontRevision(), 1);
    EXPECT_EQ(h->GetLowestRecPPEM(), 9);
    EXPECT_EQ(h->GetFontDirectionHint(), 2);
}

// The font file the font fuzzer starts from (the same program, with a 'FNAM' of a bold and an
// italic record) opens through the file's table directory.
TEST_F(Type1SfntTest, AFontFileOfThatKindOpensThroughItsTableDirectory) {
    TempRef<XWinTTTableAccess> access;
    access.Attach(OpenTableAccess(TestSourcePath("fuzz/corpus/sfnt_handler/typ1_boxed"), 0));
    ASSERT_TRUE(access);
    TempRef<XTTFontHandler> h = Handler(access.Get());
    EXPECT_EQ(h->GetGlyphCount(), 3);
    EXPECT_EQ(h->GetMacStyle(), 0x0003);
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    h->GetFontBounds(&x0, &y0, &x1, &y1);
    EXPECT_EQ((std::vector<int16_t>{x0, y0, x1, y1}), (std::vector<int16_t>{0, 0, 40, 90}));
}

TEST_F(Type1SfntTest, GlyphsWithoutOutlinesLeaveTheBoxEmpty) {
    // Both glyphs hold just a width and the end of the charstring, so no point ever enters the
    // union. The expected box is inverted, with each minimum at the largest int16 and each maximum
    // at the smallest, and callers must not take it for a real extent.
    TempRef<XTestTables> tables = Font(Program({Glyph(".notdef", 0, {}), Glyph("A", 50, {})}));
    TempRef<XTTFontHandler> h = Handler(tables.Get());
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    h->GetFontBounds(&x0, &y0, &x1, &y1);
    EXPECT_EQ((std::vector<int16_t>{x0, y0, x1, y1}),
              (std::vector<int16_t>{32767, 32767, -32768, -32768}));
}

TEST_F(Type1SfntTest, TheLineMetricsComeFromHfmxAndTheGlyphMetricsFromTheProgram) {
    TempRef<XTestTables> tables = Font(BoxedProgram());
    TempRef<XTTFontHandler> h = Handler(tables.Get());
    TempRef<IFontMetric> metric;
    metric.Attach(static_cast<IFontMetric*>(h->AcquireFontMetric(false, 0, IID_IFontMetric)));
    ASSERT_TRUE(metric);
    TempRef<IFontMetric> again;
    again.Attach(static_cast<IFontMetric*>(h->AcquireFontMetric(false, 12, IID_IFontMetric)));
    EXPECT_EQ(again.Get(), metric.Get()) << "made once";
    // Starting from 1 shows that the call writes the gap, which is expected to be 0. The 'HFMX'
    // values of 800 and -200 are divided by the 1000 units of the em.
    float ascent = 1, descent = 1, gap = 1;
    metric->GetVerticalMetrics(&ascent, &descent, &gap);
    EXPECT_FLOAT_EQ(ascent, 0.8f);
    EXPECT_FLOAT_EQ(descent, -0.2f);
    EXPECT_FLOAT_EQ(gap, 0.0f);
    EXPECT_FALSE(metric->IsVertical());
    EXPECT_FALSE(metric->IsFixedPitch());
    TempRef<IGlyphNames> names;
    names.Attach(static_cast<IGlyphNames*>(h->AcquireGlyphNames(IID_IGlyphNames)));
    const uint16_t a = names->GetGlyphByName(registry->Intern("A"));
    // A's width of 50 units over 1000 gives 0.05; its left edge 10 and top 60 give 0.01 and 0.06.
    EXPECT_FLOAT_EQ(metric->GetAdvance(a), 0.05f);
    TGlyphBounds box{};
    metric->GetGlyphBounds(a, &box);
    EXPECT_FLOAT_EQ(box.left, 0.01f);
    EXPECT_FLOAT_EQ(box.top, 0.06f);
    EXPECT_EQ(metric->GetLastLongMetric(nullptr), 0);
    EXPECT_NE(StatusOf([&] { h->AcquireFontMetric(true, 0, IID_IFontMetric); }), 0)
        << "no vertical metrics";
}

TEST_F(Type1SfntTest, TheStyleIsEveryFnamRecordsStyleTogether) {
    // The styles of the records are joined by OR across entries and within one. 0x04 comes out as
    // 0x8000, and 0x81 | 0x20 = 0xA1 loses bit 7 and leaves 0x21. A table whose version, count or
    // last offset is unusable gives style 0 and does not stop the font from opening.
    struct TCase {
        const char* what;
        std::vector<uint8_t> table; // empty: no table
        uint16_t style;
    } const cases[] = {
        {"bold and italic records", Fnam({{{0x01, "Bold"}}, {{0x02, "Italic"}}}), 0x0003},
        {"underline moves up", Fnam({{{0x04, "Underline"}}}), 0x8000},
        {"bit 7 goes", Fnam({{{0x81, "Bold"}, {0x20, "Condensed"}}}), 0x0021},
        {"no table", {}, 0},
        {"another version",
         [] {
             auto t = Fnam({{{0x01, "Bold"}}});
             t[1] = 2;
             return t;
         }(),
         0},
        {"no entries", TBe().u32(kFnamVersion).u16(0).u16(8).zeros(4).b, 0},
        {"last offset past the end",
         [] {
             auto t = Fnam({{{0x01, "Bold"}}});
             // This is the high byte of the second offset, which turns 16 into 0x7F10, far beyond
             // the 16 bytes of the table.
             t[8] = 0x7F;
             return t;
         }(),
         0},
        {"a record running past its entry",
         [] {
             auto t = Fnam({{{0x01, "Bold"}, {0x02, "Italic"}}});
             // The entry starts at 10 and its "Bold" record takes 6 bytes, so the second record's
             // length is at 17. The record before the damage still counts, hence 0x0001.
             t[10 + 6 + 1] = 200; // the second record's length
             return t;
         }(),
         0x0001},
    };
    for (const TCase& c : cases) {
        TempRef<XTestTables> tables = Font(BoxedProgram());
        if (!c.table.empty()) tables->Set("FNAM", c.table);
        TempRef<XTTFontHandler> h = Handler(tables.Get());
        EXPECT_EQ(h->GetMacStyle(), c.style) << c.what;
    }
}

TEST_F(Type1SfntTest, ShortTablesAndBrokenProgramsAreRefused) {
    const std::string program = BoxedProgram();
    // The first three rows fail on the lengths. In the last two the stated length agrees with the
    // bytes present, so the table passes that check and the program itself fails, with another
    // code.
    struct TCase {
        const char* what;
        std::vector<uint8_t> typ1;
        int32_t code;
    } const cases[] = {
        {"shorter than its header", std::vector<uint8_t>(kTyp1HeaderLength - 1, 0),
         kStatusFontTableMalformed},
        {"a program longer than the table", Typ1(program, int32_t(program.size() + 1)),
         kStatusFontTableMalformed},
        {"a program of 2 GB", Typ1(program, 0x7FFFFFFF), kStatusFontTableMalformed},
        {"a cut program", Typ1(program.substr(0, program.size() / 2)), kProgramFailed},
        {"no program", Typ1(""), kProgramFailed},
    };
    for (const TCase& c : cases) {
        TempRef<XTestTables> tables = Font(program);
        tables->Set("TYP1", c.typ1);
        EXPECT_EQ(StatusOf([&] { Handler(tables.Get()); }), c.code) << c.what;
    }
    TempRef<XTestTables> tables = Font(program);
    // One byte too few in 'HFMX' does not hinder making the handler; the error comes from the
    // request for the metric.
    tables->Set("HFMX", std::vector<uint8_t>(kHfmxLeastLength - 1, 0));
    TempRef<XTTFontHandler> h = Handler(tables.Get());
    EXPECT_EQ(StatusOf([&] { h->AcquireFontMetric(false, 0, IID_IFontMetric); }),
              kStatusFontTableMalformed);
}

} // namespace Type1SfntTests
