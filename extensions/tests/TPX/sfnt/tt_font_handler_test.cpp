// The sfnt font handler: which tables it needs, the outline handler it picks, the 'hdmx' device
// widths, the 'cmap' records it hands out, kerning looked for once, and errors of tables on
// first use; over fonts made here and over installed DejaVu, Liberation and URW fonts.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/sfnt/outlines_handler_base.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/algo_styles.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/tt_font_handler.h"
#include "extensions/TPX/type1/type1_sfnt_outlines.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

using namespace TPX;
using namespace SfntTest;

namespace {

// 'maxp', 'hhea' and 'hmtx' below all take their count from here, so they agree with each other.
// The 'loca' table of SmallFont is written out by hand and has to be changed along with it.
constexpr uint16_t kGlyphs = 4;

// Gives the status of the error the call throws, or 0 when it returns normally; the tests below
// compare with 0 for success.
int32_t CodeOf(const std::function<void()>& call) {
    return ErrorStatusOf(call);
}

// A full 54-byte table with 1000 units per em and the bounds 0, -200, 1000, 800. The second to
// last field is 0, which means short 'loca' offsets.
std::vector<uint8_t> Head() {
    TBe t;
    t.u32(0x00010000).u32(0x00010000).u32(0).u32(kHeadMagicNumber).u16(0).u16(1000);
    t.zeros(16).s16(0).s16(-200).s16(1000).s16(800).u16(0).u16(8).s16(2).s16(0).s16(0);
    return t.b;
}
// Version 0.5 of the table, which is just the version and the glyph count.
std::vector<uint8_t> Maxp() {
    return TBe().u32(0x00005000).u16(kGlyphs).b;
}
// Ascender 800, descender -200, line gap 90. The last field is the number of full metrics in
// 'hmtx', here one for each glyph.
std::vector<uint8_t> Hhea() {
    TBe t;
    t.u32(0x00010000).s16(800).s16(-200).s16(90).zeros(24).u16(kGlyphs);
    return t.b;
}
// The advances are 500, 600, 700 and 800 with a side bearing of 10. At 1000 units per em glyph 1
// has the advance 0.6 and the bearing 0.01 that the tests below expect.
std::vector<uint8_t> Hmtx() {
    TBe t;
    for (uint16_t g = 0; g < kGlyphs; ++g)
        t.u16(500 + 100 * g).s16(10);
    return t.b;
}
// Version 3.0, the form that carries no glyph names.
std::vector<uint8_t> Post() {
    return TBe().u32(0x00030000).zeros(28).b;
}
// A header with no records, whose string area starts right after it at byte 6. Fonts made here
// therefore have no names to show.
std::vector<uint8_t> Name() {
    return TBe().u16(0).u16(0).u16(6).zeros(2).b;
}
// Codes 0x41 to 0x43 map to glyphs 1 to 3, as 0x41 - 0x40 = 1. The closing segment maps 0xFFFF to
// 0, since adding 1 wraps around.
std::vector<uint8_t> DefaultCMap() {
    return CMapTable({{3, 1, Format4({{0x41, 0x43, -0x40, 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
}

// A complete small TrueType font of four glyphs (tables made here).
TempRef<XTestTables> SmallFont() {
    TempRef<XTestTables> t;
    t.Attach(new XTestTables);
    // The five short offsets in 'loca' are one more than the four glyphs, as the format asks. They
    // are all zero, which makes each glyph empty.
    t->Set("head", Head())
        .Set("maxp", Maxp())
        .Set("hhea", Hhea())
        .Set("hmtx", Hmtx())
        .Set("post", Post())
        .Set("name", Name())
        .Set("cmap", DefaultCMap())
        .Set("glyf", {0, 0})
        .Set("loca", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    return t;
}

// The registry may be left null in tests that do not ask for the PostScript name.
TempRef<XTTFontHandler> MakeHandler(ITTTableDataAccess* tables,
                                    TGlyphNameRegistry* registry = nullptr) {
    TempRef<XTTFontHandler> h;
    h.Attach(new XTTFontHandler(tables, nullptr, registry));
    return h;
}

// With a glyph-name registry of the test's own for the PostScript names.
class TTFontHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        atoms = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(atoms);
    }
    void TearDown() override {
        // The registry was built over the atoms, so it has to go before they are released.
        registry.reset();
        atoms->Release();
        KernelTest::TearDown();
    }
    // Turns an atom back into text. It works for atoms made through the registry of this fixture,
    // since a number means something only in the table it came from.
    std::string NameOf(uint32_t atom) {
        std::string name;
        atoms->GetName(&name, atom);
        return name;
    }

    Sorvex::XNameAtoms* atoms = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
};

// Makes a handler from different sets of tables. The sets that lack something must fail in the
// constructor with the given status, and the two complete ones must report their kind of outlines.
TEST_F(TTFontHandlerTest, OutlineFormatsDecideWhetherAHandlerIsMade) {
    struct TCase {
        const char* what;
        std::vector<const char*> tables;
        int32_t code;
    };
    // The code is the status expected from making the handler, with 0 for a handler that is made.
    const TCase cases[] = {
        {"cmap and name only", {"cmap", "name"}, kStatusFontTableMissing},
        {"no cmap",
         {"head", "maxp", "hhea", "hmtx", "post", "name", "glyf", "loca"},
         kStatusFontTableMissing},
        {"glyf without loca",
         {"cmap", "name", "head", "maxp", "hhea", "hmtx", "post", "glyf"},
         kStatusFontTableMissing},
        {"Type 1 with blend", {"cmap", "name", "TYP1", "HFMX", "BLND"}, kStatusMultipleMasterType1},
        {"Type 1 too short for its program",
         {"cmap", "name", "TYP1", "HFMX"},
         kStatusFontTableMalformed},
        {"glyf", {"cmap", "name", "head", "maxp", "hhea", "hmtx", "post", "glyf", "loca"}, 0},
        {"CFF", {"cmap", "name", "head", "maxp", "hhea", "hmtx", "post", "CFF "}, 0},
    };
    // Some of these tables are a byte or two long. That is enough here, as the cases turn on which
    // tables are present; for "TYP1" the single byte is what makes it too short.
    const std::map<std::string, std::vector<uint8_t>> bytes = {{"cmap", DefaultCMap()},
                                                               {"name", Name()},
                                                               {"head", Head()},
                                                               {"maxp", Maxp()},
                                                               {"hhea", Hhea()},
                                                               {"hmtx", Hmtx()},
                                                               {"post", Post()},
                                                               {"glyf", {0, 0}},
                                                               {"loca", {0, 0}},
                                                               {"CFF ", {1}},
                                                               {"TYP1", {1}},
                                                               {"HFMX", {1}},
                                                               {"BLND", {1}}};
    for (const TCase& c : cases) {
        TempRef<XTestTables> t;
        t.Attach(new XTestTables);
        for (const char* tag : c.tables) {
            // Set takes a reference to an array of five characters, which a const char* from the
            // list cannot bind to, so the tag is copied into one.
            char name[5] = {tag[0], tag[1], tag[2], tag[3], 0};
            t->Set(name, bytes.at(tag));
        }
        // This first handler is dropped at once. It is made just to see the status, and the cases
        // that succeed make another one below.
        const int32_t code = CodeOf([&] { MakeHandler(t.Get()); });
        EXPECT_EQ(code, c.code) << c.what;
        if (code) continue;
        TempRef<XTTFontHandler> h = MakeHandler(t.Get());
        TFontKind kind;
        h->GetFontKind(&kind);
        EXPECT_EQ(kind.format, kFontFormatTrueType) << c.what;
        // The two good cases report the same format and differ in their outlines. XTestTables
        // answers "true" as the font format whatever tables it holds.
        EXPECT_EQ(kind.outlines, std::string(c.what) == "CFF" ? kOutlinesCubic : kOutlinesQuadratic)
            << c.what;
        EXPECT_EQ(h->GetGlyphCount(), kGlyphs);
        EXPECT_EQ(h->GetUnitsPerEm(), 1000);
        // Both outline kinds answer the glyph data; CFF outlines are not read yet.
        TempRef<IGlyphData> glyphData;
        glyphData.Attach(static_cast<IGlyphData*>(h->AcquireGlyphData(IID_IGlyphData)));
        ASSERT_TRUE(glyphData) << c.what;
        if (std::string(c.what) == "CFF") {
            // The glyph data object is there for CFF, but decoding a glyph throws.
            EXPECT_EQ(CodeOf([&] { glyphData->DecodeGlyph(0, nullptr); }),
                      static_cast<int32_t>(0x80041018));
        }
    }
}

TEST_F(TTFontHandlerTest, InterfacesAndNames) {
    TempRef<XTestTables> t = SmallFont();
    TempRef<XTTFontHandler> h = MakeHandler(t.Get(), registry.get());
    TempRef<IFontHandler> fh(static_cast<IFontHandler*>(h->AcquireInterface(IID_IFontHandler)));
    ASSERT_TRUE(fh);
    TempRef<ITPXTrueTypeFont> tt(
        static_cast<ITPXTrueTypeFont*>(fh->AcquireInterface(IID_ITPXTrueTypeFont)));
    ASSERT_TRUE(tt);
    // An interface the handler does not offer gives null and not an error.
    EXPECT_EQ(fh->AcquireInterface(IID_IFontMetric), nullptr);
    // Without names in the table every kind is null.
    CStr out;
    for (int32_t kind = 0; kind < 6; ++kind)
        EXPECT_EQ(fh->GetName(kind, 0, &out), nullptr) << kind;
    // The PostScript name of a font without names is made from the handler's address.
    const uint32_t ps = fh->GetPostScriptName();
    // rfind with position 0 looks at the start of the string alone, so this tests for the prefix.
    // What follows the prefix differs from run to run and is not compared.
    EXPECT_EQ(NameOf(ps).rfind("VL_TT_Font_", 0), 0u) << NameOf(ps);
    // A second call must give the same atom as the first.
    EXPECT_EQ(fh->GetPostScriptName(), ps);
    fh->Prepare();
    TempRef<IUnicodeMapping> map(
        static_cast<IUnicodeMapping*>(fh->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    ASSERT_TRUE(map);
    const uint16_t chars[] = {0x41, 0x43};
    uint16_t glyphs[2] = {};
    int16_t missing = 0;
    map->MapCharacters(chars, 2, glyphs, nullptr, &missing);
    // 0x41 - 0x40 = 1 and 0x43 - 0x40 = 3, from the first segment of DefaultCMap.
    EXPECT_EQ(glyphs[0], 1);
    EXPECT_EQ(glyphs[1], 3);
}

TEST_F(TTFontHandlerTest, HdmxRecordIsTheNearestAtOrAboveTheSize) {
    TempRef<XTestTables> t = SmallFont();
    // Records of 2 + 4 widths padded to 8 bytes for 12, 16 and 20 pixels.
    TBe hdmx;
    // Version 0, three records, 8 bytes for each record: the size, the largest width, four widths
    // and two bytes of padding.
    hdmx.u16(0).u16(3).u32(8);
    // Glyph g has the width size + g, so the width found for glyph 1 tells which record was used:
    // 13, 17 or 21.
    for (uint8_t size : {12, 16, 20})
        hdmx.u8(size).u8(size).u8(size).u8(size + 1).u8(size + 2).u8(size + 3).zeros(2);
    t->Set("hdmx", hdmx.b);
    TempRef<XTTFontHandler> h = MakeHandler(t.Get());
    struct TCase {
        float pixels;
        float glyph1; // device width of glyph 1, 0 for the outline metric
    };
    // 15 has no record and takes the one for 16, while 20 and 12 match exactly. For 21 there is no
    // record at or above it, so the metric of the outline is used.
    for (const TCase c : {TCase{15, 17}, TCase{20, 21}, TCase{12, 13}, TCase{21, 0}}) {
        TempRef<IFontMetric> m(
            static_cast<IFontMetric*>(h->AcquireFontMetric(false, c.pixels, IID_IFontMetric)));
        ASSERT_TRUE(m) << c.pixels;
        // The width is divided by the size asked for and not by the size of the record: at 15
        // pixels the result is 17 / 15.
        const float expected = c.glyph1 ? c.glyph1 / c.pixels : 0.6f;
        EXPECT_FLOAT_EQ(m->GetAdvance(1), expected) << c.pixels;
        float advance = 0;
        float lsb = 0;
        m->GetHMetrics(1, &advance, &lsb, nullptr);
        EXPECT_FLOAT_EQ(advance, expected) << c.pixels;
        // 'hdmx' holds widths alone, so the side bearing still comes from 'hmtx': 10 / 1000.
        EXPECT_FLOAT_EQ(lsb, 0.01f) << c.pixels;
        // kGlyphs is one past the last glyph, so this is the first index that must be refused.
        EXPECT_EQ(CodeOf([&] { m->GetAdvance(kGlyphs); }), Sfnt::kStatusOutOfRange);
    }
}

TEST_F(TTFontHandlerTest, HdmxRecordsShorterThanTheGlyphCountStayInTheTable) {
    TempRef<XTestTables> t = SmallFont();
    // One record of 2 widths only, the table ending after it.
    t->Set("hdmx", TBe().u16(0).u16(1).u32(4).u8(16).u8(9).u8(7).u8(9).b);
    TempRef<XTTFontHandler> h = MakeHandler(t.Get());
    TempRef<IFontMetric> m(
        static_cast<IFontMetric*>(h->AcquireFontMetric(false, 16, IID_IFontMetric)));
    ASSERT_TRUE(m);
    // Glyph 1 is the last one with a width in the record. Glyph 3 lies beyond it and gets 0, not a
    // byte from outside the record.
    EXPECT_FLOAT_EQ(m->GetAdvance(1), 9.0f / 16);
    EXPECT_FLOAT_EQ(m->GetAdvance(3), 0.0f);
    // A header that claims more records than the table holds is not used.
    t->Set("hdmx", TBe().u16(0).u16(40).u32(6).u8(16).u8(9).b);
    // The header claims 40 records of 6 bytes, 240 bytes in all, with just two bytes there. The
    // advance falls back to the outline metric, 600 / 1000.
    TempRef<XTTFontHandler> h2 = MakeHandler(t.Get());
    m.Attach(static_cast<IFontMetric*>(h2->AcquireFontMetric(false, 16, IID_IFontMetric)));
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->GetAdvance(1), 0.6f);
}

TEST_F(TTFontHandlerTest, KerningOfTwentySubtablesGoesToTheAppleReaderOnce) {
    TempRef<XTestTables> t = SmallFont();
    // Version 0 with a count of 20 subtables and zeros after it, which is the input this test
    // needs to reach the Apple reader.
    t->Set("kern", TBe().u16(0).u16(20).zeros(16).b);
    TempRef<XTTFontHandler> h = MakeHandler(t.Get());
    // The Apple reader refuses a table whose version is not 1.0.
    EXPECT_EQ(CodeOf([&] { h->AcquireKerning(IID_ITPXKerning); }), kStatusFontTableMalformed);
    // The second request gives null instead of the error again: the search is not repeated after
    // it has failed.
    EXPECT_EQ(h->AcquireKerning(IID_ITPXKerning), nullptr);
}

TEST_F(TTFontHandlerTest, ClassicKerningIsSharedAndFreedWithTheHandler) {
    TempRef<XTestTables> t = SmallFont();
    TBe kern;
    // One horizontal subtable of format 0: 14 header bytes and 6 for its single pair make the
    // length 20. The pair kerns glyphs 1 and 2 by -50.
    kern.u16(0).u16(1).u16(0).u16(14 + 6).u16(0x0001).u16(1).zeros(6).u16(1).u16(2).s16(-50);
    t->Set("kern", kern.b);
    TempRef<XTTFontHandler> h = MakeHandler(t.Get());
    TempRef<ITPXKerning> k(static_cast<ITPXKerning*>(h->AcquireKerning(IID_ITPXKerning)));
    ASSERT_TRUE(k);
    TempRef<ITPXKerning> again(static_cast<ITPXKerning*>(h->AcquireKerning(IID_ITPXKerning)));
    // Both requests must give the same object, not two readers of one table.
    EXPECT_EQ(k.Get(), again.Get());
    // Releasing the handler before the kerning object, and the other way round, frees both
    // (the leak checker of the test build sees what is left).
    h.Clear();
    k.Clear();
    again.Clear();
    // The first handler is gone by now, so a second one is needed for the other order of release.
    TempRef<XTTFontHandler> h2 = MakeHandler(t.Get());
    k.Attach(static_cast<ITPXKerning*>(h2->AcquireKerning(IID_ITPXKerning)));
    k.Clear();
    h2.Clear();
}

TEST_F(TTFontHandlerTest, CMapsByRecordAndIterator) {
    TempRef<XTestTables> t = SmallFont();
    // The records map 0x41 to the glyphs 1, 1, 2 and 3 in turn; the last comes from 0x41 - 0x3E =
    // 3. Two records share platform 0, which is what the filter of the iterator is tried on.
    t->Set("cmap", CMapTable({{1, 0, Format0({0, 1})},
                              {0, 3, Format4({{0x41, 0x41, -0x40, 0}, {0xFFFF, 0xFFFF, 1, 0}})},
                              {0, 4, Format12({{0x41, 0x41, 2}})},
                              {3, 1, Format4({{0x41, 0x41, -0x3E, 0}, {0xFFFF, 0xFFFF, 1, 0}})}}));
    TempRef<XTTFontHandler> h = MakeHandler(t.Get());
    // 0xFFFF as the encoding accepts any encoding of the platform. Both 3 and 4 would do, and the
    // expected answer is 3, the first in the table.
    TempRef<ITPXCMap> any(static_cast<ITPXCMap*>(h->AcquireCMap(0, 0xFFFF, 0, IID_ITPXCMap)));
    ASSERT_TRUE(any);
    EXPECT_EQ(any->GetEncodingID(), 3);
    EXPECT_EQ(any->GetFormat(), kCMapFormat4);
    TempRef<ITPXCMap> mac(static_cast<ITPXCMap*>(h->AcquireCMap(1, 0, 0, IID_ITPXCMap)));
    // The Macintosh subtable was written with language 0, so it is found here and not found for
    // language 5 below.
    ASSERT_TRUE(mac);
    EXPECT_EQ(h->AcquireCMap(1, 0, 5, IID_ITPXCMap), nullptr); // other language
    EXPECT_EQ(h->AcquireCMap(3, 10, 0, IID_ITPXCMap), nullptr);

    // The filter is passed by pointer because 0 is a valid platform; a null pointer means no
    // filter.
    const uint16_t platform0 = 0;
    TempRef<ICMapsIterator> it(static_cast<ICMapsIterator*>(
        h->AcquireCMapsIterator(&platform0, nullptr, IID_ICMapsIterator)));
    ASSERT_TRUE(it);
    // A new iterator stands before its first record, so there is no character map to give until
    // Next has returned true.
    EXPECT_EQ(CodeOf([&] { it->AcquireCMap(IID_ITPXCMap); }), Sfnt::kStatusUnsupported);
    uint16_t p = 9;
    uint16_t e = 9;
    ASSERT_TRUE(it->Next(&p, &e));
    EXPECT_EQ(p, 0);
    EXPECT_EQ(e, 3);
    ASSERT_TRUE(it->Next(&p, &e));
    EXPECT_EQ(e, 4);
    TempRef<ITPXCMap> twelve(static_cast<ITPXCMap*>(it->AcquireCMap(IID_ITPXCMap)));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(twelve->GetFormat(), kCMapFormat12);
    // Next takes null for the values the caller does not need. At the end it keeps answering
    // false, and there is no current record any more.
    EXPECT_FALSE(it->Next(nullptr, nullptr));
    EXPECT_FALSE(it->Next(nullptr, nullptr));
    EXPECT_EQ(CodeOf([&] { it->AcquireCMap(IID_ITPXCMap); }), Sfnt::kStatusUnsupported);
    // Goes back to before the first record, so the next call of Next succeeds again.
    it->Reset();
    EXPECT_TRUE(it->Next(nullptr, nullptr));
    TempRef<ICMapsIterator> all(static_cast<ICMapsIterator*>(
        h->AcquireCMapsIterator(nullptr, nullptr, IID_ICMapsIterator)));
    // With both filters null the four records of the table are all visited.
    int n = 0;
    while (all->Next(nullptr, nullptr))
        ++n;
    EXPECT_EQ(n, 4);
}

// Styled handlers: bold and shadow widen the ideal metrics (shadow wins, outline cancels bold),
// device metrics stay the font's, and styles do not stack.
TEST_F(TTFontHandlerTest, StyledHandlersWidenTheIdealMetrics) {
    TempRef<XTestTables> t = SmallFont();
    TempRef<XTTFontHandler> h = MakeHandler(t.Get(), registry.get());
    TempRef<IFontMetric> plain(
        static_cast<IFontMetric*>(h->AcquireFontMetric(false, 0, IID_IFontMetric)));
    ASSERT_TRUE(plain);
    // The expected values below are this plain advance and the plain bounds plus what the style
    // adds, so the test does not depend on the numbers in the font.
    const float advance = plain->GetAdvance(1); // 600 of 1000
    TGlyphBounds own;
    plain->GetGlyphBounds(1, &own);
    struct TCase {
        int32_t bits;
        float grow;
        float top;
    };
    // The style bits, the growth of the advance and the growth of the top, in parts of the em.
    // 0x11 has bold and shadow together and grows by 0.06, not by 0.09. 0x09 has bold and outline,
    // which leaves the metrics as they were.
    const TCase cases[] = {{0x01, 0.03f, 0.03f},
                           {0x10, 0.06f, 0.05f},
                           {0x11, 0.06f, 0.05f},
                           {0x09, 0, 0},
                           {0x02, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.bits);
        TempRef<IFontHandler> styled(
            static_cast<IFontHandler*>(h->AcquireStyledHandler(c.bits, IID_IFontHandler)));
        ASSERT_TRUE(styled);
        // A styled handler is an object of its own. Both sides are brought to IVLUnknown so that
        // the same kind of pointer is compared.
        EXPECT_NE(static_cast<IVLUnknown*>(styled.Get()),
                  static_cast<IVLUnknown*>(AsFontHandler(h.Get())));
        TempRef<IFontMetric> metric(
            static_cast<IFontMetric*>(styled->AcquireFontMetric(false, 0, IID_IFontMetric)));
        ASSERT_TRUE(metric);
        EXPECT_FLOAT_EQ(metric->GetAdvance(1), advance + c.grow);
        float a = 0, lsb = 0, rsb = 0;
        metric->GetHMetrics(1, &a, &lsb, &rsb);
        EXPECT_FLOAT_EQ(a, advance + c.grow);
        TGlyphBounds bounds;
        metric->GetGlyphBounds(1, &bounds);
        EXPECT_FLOAT_EQ(bounds.left, own.left);
        // The growth goes to the right edge and the top, while the left edge stays in place.
        EXPECT_FLOAT_EQ(bounds.right, own.right + c.grow);
        EXPECT_FLOAT_EQ(bounds.top, own.top + c.top);
        // Everything else is the font's own.
        EXPECT_EQ(styled->GetGlyphCount(), kGlyphs);
        EXPECT_EQ(styled->GetUnitsPerEm(), 1000);
        // The same bits give the same handler; others one over the plain font.
        TempRef<IVLUnknown> same(styled->AcquireStyledHandler(c.bits, IID_IFontHandler));
        EXPECT_EQ(same.Get(), static_cast<IVLUnknown*>(styled.Get()));
        // Asked of the styled handler and not of the plain one. The shadow growth must be measured
        // from the plain font: from bold it would be 0.09 if the styles were added up.
        TempRef<IFontHandler> shadow(
            static_cast<IFontHandler*>(styled->AcquireStyledHandler(0x10, IID_IFontHandler)));
        ASSERT_TRUE(shadow);
        TempRef<IFontMetric> shadowMetric(
            static_cast<IFontMetric*>(shadow->AcquireFontMetric(false, 0, IID_IFontMetric)));
        EXPECT_FLOAT_EQ(shadowMetric->GetAdvance(1), advance + 0.06f);
        // No style bits lead back to the plain handler itself.
        TempRef<IVLUnknown> unstyled(styled->AcquireStyledHandler(0, IID_IFontHandler));
        EXPECT_EQ(unstyled.Get(), static_cast<IVLUnknown*>(AsFontHandler(h.Get())));
        TempRef<IVLUnknown> sfnt(styled->AcquireInterface(IID_ITPXTrueTypeFont));
        EXPECT_TRUE(sfnt);
    }
    // Device metrics of a bold font: the hdmx widths, nothing added.
    t->Set("hdmx", TBe().u16(0).u16(1).u32(8).u8(12).u8(9).u8(0).u8(7).u8(8).u8(9).u8(0).u8(0).b);
    // A new handler, made after 'hdmx' was set. In its record for 12 pixels glyph 1 has the width
    // 7.
    TempRef<XTTFontHandler> withHdmx = MakeHandler(t.Get(), registry.get());
    TempRef<IFontHandler> bold(
        static_cast<IFontHandler*>(withHdmx->AcquireStyledHandler(0x01, IID_IFontHandler)));
    TempRef<IFontMetric> device(
        static_cast<IFontMetric*>(bold->AcquireFontMetric(false, 12, IID_IFontMetric)));
    TempRef<IFontMetric> plainDevice(
        static_cast<IFontMetric*>(withHdmx->AcquireFontMetric(false, 12, IID_IFontMetric)));
    ASSERT_TRUE(device && plainDevice);
    // The ideal metric of bold would be 0.03 wider. At a size with a device record the two must
    // agree.
    EXPECT_FLOAT_EQ(device->GetAdvance(1), plainDevice->GetAdvance(1));
}

// Making the handler does not fail on bad 'cmap' or 'kern' tables; the errors show when the tables
// are first needed. For 'cmap' the test then puts a good table in place and expects the same
// handler to work.
TEST_F(TTFontHandlerTest, TableErrorsOnFirstUseAreTriedAgain) {
    TempRef<XTestTables> t = SmallFont();
    t->Set("cmap", TBe().u16(7).u16(0).b); // unknown version
    t->Set("kern", {0, 0});                // too short for the classic header
    TempRef<XTTFontHandler> h = MakeHandler(t.Get());
    EXPECT_EQ(CodeOf([&] { h->Prepare(); }), kStatusFontTableMalformed);
    // The failure in Prepare is not remembered as a missing table: a second use reads it again and
    // reports the same error.
    EXPECT_EQ(CodeOf([&] { h->AcquireCMap(3, 1, 0, IID_ITPXCMap); }), kStatusFontTableMalformed);
    EXPECT_EQ(CodeOf([&] { h->AcquireKerning(IID_ITPXKerning); }), kStatusFontTableMalformed);
    // Replaces the tables inside the access that the handler already holds, so no new handler is
    // needed.
    t->Set("cmap", DefaultCMap());
    t->Set("kern", TBe().u16(0).u16(0).b);
    EXPECT_EQ(CodeOf([&] { h->Prepare(); }), 0);
    TempRef<ITPXCMap> map(static_cast<ITPXCMap*>(h->AcquireCMap(3, 1, 0, IID_ITPXCMap)));
    EXPECT_TRUE(map);
    // Kerning is looked for once only.
    EXPECT_EQ(h->AcquireKerning(IID_ITPXKerning), nullptr);
}

// Fonts that are not installed are passed over one by one, so the test also passes on a machine
// that has none of them.
TEST_F(TTFontHandlerTest, InstalledFontsGiveTheirKinds) {
    struct TCase {
        const char* path;
        TFontKind kind;
    };
    const TCase cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {1, 1}},
        {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", {1, 1}},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", {2, 2}},
    };
    for (const TCase& c : cases) {
        if (!std::filesystem::exists(c.path)) continue;
        TempRef<XWinTTTableAccess> access;
        access.Attach(OpenTableAccess(c.path, 0));
        // Goes through the public factory and not the constructor, unlike the handler made below.
        TempRef<IFontHandler> h(
            static_cast<IFontHandler*>(CreateTrueTypeHandler(access.Get(), IID_IFontHandler)));
        ASSERT_TRUE(h) << c.path;
        // This one gets the registry of the fixture, so NameOf can turn its PostScript atom back
        // into text.
        TempRef<XTTFontHandler> own = MakeHandler(access.Get(), registry.get());
        CStr psName;
        ASSERT_NE(own->GetName(kHandlerNamePostScript, 0, &psName), nullptr);
        // A font with a PostScript name must use it, in contrast to the made-up name in
        // InterfacesAndNames.
        EXPECT_EQ(NameOf(own->GetPostScriptName()), psName.ToUTF8()) << c.path;
        TFontKind kind;
        h->GetFontKind(&kind);
        EXPECT_EQ(kind.format, c.kind.format) << c.path;
        EXPECT_EQ(kind.outlines, c.kind.outlines) << c.path;
        h->Prepare();
        CStr full;
        ASSERT_NE(h->GetName(kHandlerNameFull, 0, &full), nullptr) << c.path;
        EXPECT_FALSE(full.ToUTF8().empty());
    }
}

} // namespace
