// TrueType glyph outlines over glyphs made here, and over installed fonts against FreeType.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/sfnt/glyf_outlines.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/sfnt/sfnt_outlines.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;
using namespace SfntTest;

namespace {

// The sink's calls as text, one per line.
class TRecordingSink final : public IGlyphOutlineSink {
public:
    void MoveTo(float x, float y) override { Put("M", {x, y}); }
    void LineTo(float x, float y) override { Put("L", {x, y}); }
    void QuadraticTo(float cx, float cy, float x, float y) override { Put("Q", {cx, cy, x, y}); }
    void CubicTo(float a, float b, float c, float d, float e, float f) override {
        Put("C", {a, b, c, d, e, f});
    }
    void ClosePath() override { Put("Z", {}); }
    std::string text;
    int calls = 0;

private:
    // Each sink call adds exactly one line and one count. A close passes no values and becomes
    // "Z". Numbers go through default stream formatting, so 50.0f prints as "50", the form the
    // expected strings in the tests use.
    void Put(const char* op, std::initializer_list<float> values) {
        ++calls;
        std::ostringstream line;
        line << op;
        for (float v : values)
            line << ' ' << v;
        text += line.str() + "\n";
    }
};

// Coordinates here are absolute; SimpleGlyph turns them into deltas. `on` becomes bit 0 of the
// point's flag byte.
struct TPt {
    int x;
    int y;
    bool on;
};

// A simple glyph of the contours, coordinates as 16-bit deltas, no repeats.
std::vector<uint8_t> SimpleGlyph(const std::vector<std::vector<TPt>>& contours, int16_t xMin = 0) {
    // The header's bounds are fixed rather than computed from the points. Of these only xMin can
    // be chosen, because the decoder shifts a glyph by its side bearing minus xMin.
    TBe t;
    t.s16(int16_t(contours.size())).s16(xMin).s16(0).s16(1000).s16(1000);
    // End points are the inclusive index of each contour's last point, counted through the whole
    // glyph, hence the start at -1: contours of 4 and 3 points store 3 and 6.
    int end = -1;
    for (const auto& c : contours) {
        end += int(c.size());
        t.u16(uint32_t(end));
    }
    t.u16(0); // no instructions
    // With no short-vector or same-value bits in the flag, each coordinate takes a full two bytes,
    // even a delta of zero. That makes sizes easy to work out: four points in one contour give 10
    // + 2 + 2 + 4 + 8 + 8 = 34 bytes.
    for (const auto& c : contours)
        for (const TPt& p : c)
            t.u8(p.on ? 1 : 0);
    // `last` is not reset between contours, because the first point of a contour is stored
    // relative to the last point of the one before.
    int last = 0;
    for (const auto& c : contours)
        for (const TPt& p : c) {
            t.s16(p.x - last);
            last = p.x;
        }
    // All x deltas come before all y deltas, and the y run starts again from 0.
    last = 0;
    for (const auto& c : contours)
        for (const TPt& p : c) {
            t.s16(p.y - last);
            last = p.y;
        }
    return t.b;
}

// A full 54-byte table with 1000 units per em. The locaFormat written near its end tells the
// reader how wide the 'loca' entries are, so it has to agree with how TGlyfFont::Tables writes
// them.
std::vector<uint8_t> Head(uint16_t locaFormat) {
    TBe t;
    t.u32(0x00010000).u32(0x00010000).u32(0).u32(kHeadMagicNumber).u16(0).u16(1000);
    t.zeros(16).s16(0).s16(0).s16(1000).s16(1000).u16(0).u16(9).s16(2).s16(int16_t(locaFormat));
    t.s16(0);
    return t.b;
}

// A font of the glyphs (each padded to an even length unless told not to) with hmtx bearings.
struct TGlyfFont {
    std::vector<std::vector<uint8_t>> glyphs;
    std::vector<int16_t> lsbs; // per glyph; default 0
    // 0 writes 16-bit entries holding half the offset; any other value writes 32-bit byte offsets.
    uint16_t locaFormat = 1;
    // When false, up to three zero bytes are taken off the end of 'glyf' after 'loca' is written,
    // so the last 'loca' entry may point past the table's end.
    bool padLast = true;

    // Builds a new set of tables on each call, so a test can change the font and call again. An
    // empty vector in `glyphs` adds no bytes and so gets two equal 'loca' entries.
    TempRef<XTestTables> Tables() const {
        TempRef<XTestTables> tables(new XTestTables);
        const uint16_t n = uint16_t(glyphs.size());
        tables->Set("head", Head(locaFormat)).Set("maxp", TBe().u32(0x00005000).u16(n).b);
        TBe hhea;
        // numberOfHMetrics equals the glyph count, so each glyph has its own advance and bearing
        // record and 'hmtx' has no trailing bearings.
        hhea.u32(0x00010000).s16(800).s16(-200).s16(0).u16(1000).zeros(22).u16(n);
        tables->Set("hhea", hhea.b);
        TBe hmtx;
        for (size_t i = 0; i < n; ++i)
            hmtx.u16(1000).s16(i < lsbs.size() ? lsbs[i] : 0);
        tables->Set("hmtx", hmtx.b);
        TBe glyf, loca;
        // The short format can only express even offsets; the padding to four bytes below ensures
        // the halving loses nothing.
        auto entry = [&](size_t offset) {
            if (locaFormat == 0)
                loca.u16(uint32_t(offset / 2));
            else
                loca.u32(uint32_t(offset));
        };
        // A glyph's length is the distance between its entry and the next. The offset is therefore
        // noted before the bytes are added, and one more entry after the loop ends the last glyph,
        // n + 1 in all.
        for (size_t i = 0; i < n; ++i) {
            entry(glyf.size());
            glyf.bytes(glyphs[i]);
            while (glyf.size() % 4)
                glyf.u8(0);
        }
        entry(glyf.size());
        // The cut comes after the final entry so that 'loca' keeps the padded end. It counts zero
        // bytes without telling padding from data, so a test using it needs a glyph whose own last
        // byte is not zero.
        if (!padLast && !glyphs.empty()) {
            size_t cut = glyf.size();
            while (cut > 0 && glyf.b[cut - 1] == 0 && glyf.size() - cut < 3)
                --cut;
            glyf.b.resize(cut);
        }
        tables->Set("loca", loca.b).Set("glyf", glyf.b);
        return tables;
    }
};

class GlyfOutlinesTest : public KernelTest {
protected:
    // Each call builds its own tables, handler and sink, so nothing cached by one decode can
    // affect the next. An error thrown by the decoder passes through to the caller, which
    // OutlineStatus relies on.
    std::string Outline(const TGlyfFont& font, uint16_t glyph) {
        TempRef<XTestTables> tables = font.Tables();
        TempRef<XglyfOutlinesHandler> handler(new XglyfOutlinesHandler(nullptr, tables.Get()));
        TRecordingSink sink;
        handler->DecodeGlyph(glyph, &sink);
        return sink.text;
    }
    int32_t OutlineStatus(const TGlyfFont& font, uint16_t glyph) {
        return ErrorStatusOf([&] { Outline(font, glyph); });
    }
};

// Encodes to 34 bytes through SimpleGlyph, a length the truncation cases depend on.
const std::vector<TPt> kSquare = {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}};

TEST_F(GlyfOutlinesTest, ContoursBecomeMovesLinesCurvesAndCloses) {
    // A curve that ends on the contour's last on-curve point is followed by a zero-length line to
    // that point, as in "on off on". With no on-curve point at all, the start is the middle of the
    // first two: (0, 0) and (100, 0) give (50, 0). If only the first point is off the curve, the
    // path begins at the second, and the first becomes the control point of the closing curve.
    const struct {
        const char* what;
        std::vector<TPt> contour;
        const char* expected;
    } cases[] = {
        {"one point", {{5, 5, true}}, ""},
        {"two on-curve points", {{0, 0, true}, {10, 20, true}}, "M 0 0\nL 10 20\nZ\n"},
        {"on off on",
         {{0, 0, true}, {50, 100, false}, {100, 0, true}},
         "M 0 0\nQ 50 100 100 0\nL 100 0\nZ\n"},
        {"all off-curve",
         {{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}},
         "M 50 0\nQ 100 0 100 50\nQ 100 100 50 100\nQ 0 100 0 50\nQ 0 0 50 0\nZ\n"},
        {"starts off, second on",
         {{0, 0, false}, {100, 0, true}, {100, 100, true}},
         "M 100 0\nL 100 100\nQ 0 0 100 0\nZ\n"},
    };
    for (const auto& c : cases) {
        TGlyfFont font;
        // xMin and the side bearing are both 0, so the coordinates arrive unshifted.
        font.glyphs = {SimpleGlyph({c.contour})};
        EXPECT_EQ(Outline(font, 0), c.expected) << c.what;
    }
}

TEST_F(GlyfOutlinesTest, EqualLocaEntriesAreAnEmptyGlyph) {
    TGlyfFont font;
    // Glyph 0 has no bytes, so its two 'loca' entries are both 0 and glyph 1 begins at the same
    // offset.
    font.glyphs = {{}, SimpleGlyph({kSquare})};
    TempRef<XTestTables> tables = font.Tables();
    TempRef<XglyfOutlinesHandler> handler(new XglyfOutlinesHandler(nullptr, tables.Get()));
    TRecordingSink sink;
    handler->DecodeGlyph(0, &sink);
    EXPECT_EQ(sink.calls, 0);
    TempRef<XglyfOutlineTable> table;
    table.Attach(static_cast<XglyfOutlineTable*>(
        handler->AcquireTable(TableTag("glyf"), IID_ITPXTTGlyphOutline)));
    ASSERT_TRUE(table);
    // Filled with ones so that the zeros checked below must have been written by GlyphBounds.
    int16_t b[4] = {1, 1, 1, 1};
    table->GlyphBounds(0, &b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(std::vector<int16_t>(b, b + 4), std::vector<int16_t>(4, 0));
    EXPECT_EQ(handler->AcquireTable(TableTag("loca"), IID_IVLUnknown), nullptr);
}

TEST_F(GlyfOutlinesTest, OnlyTheLastGlyphMayLackItsPadding) {
    // A contour of 3 points as bytes: 10 header + 2 + 2 + 3 flags + 6 + 6 = 29, padded to 30.
    const std::vector<TPt> triangle = {{0, 0, true}, {0, 100, true}, {100, 0, true}};
    TGlyfFont font;
    font.glyphs = {SimpleGlyph({triangle}), SimpleGlyph({triangle})};
    font.locaFormat = 1;
    // Tables pads each 30-byte glyph to 32, so glyph 1 spans 32 to 64. The cut then removes three
    // zeros, two of padding and this one, which leaves a 61-byte table: the glyph's 29 real bytes
    // are complete, but its 'loca' end lies 3 past the table.
    for (auto& g : font.glyphs)
        g.push_back(0); // even lengths: 30
    font.padLast = false;
    EXPECT_EQ(Outline(font, 1), "M 0 0\nL 0 100\nL 100 0\nZ\n");

    // A first glyph whose loca end lies past the table is refused.
    TempRef<XTestTables> tables(new XTestTables);
    tables->Set("head", Head(1)).Set("maxp", TBe().u32(0x00005000).u16(2).b);
    // Glyph 0 spans 0 to 40 in a 30-byte table. Glyph 1 is empty, so the overlong range belongs to
    // a glyph that is not the last.
    tables->Set("loca", TBe().u32(0).u32(40).u32(40).b).Set("glyf", std::vector<uint8_t>(30, 0));
    TempRef<XglyfOutlineTable> table;
    table.Attach(new XglyfOutlineTable(2, 1, tables.Get()));
    EXPECT_EQ(ErrorStatusOf([&] { table->GetGlyphData(0, nullptr); }), kStatusFontTableMalformed);
}

TEST_F(GlyfOutlinesTest, ComponentsAreScaledThenMovedAndLsbShiftsX) {
    TGlyfFont font;
    TBe compound;
    // A contour count of -1 marks the glyph as compound; component records follow the header in
    // place of end points.
    compound.s16(-1).s16(0).s16(0).s16(0).s16(0);
    // ARGS_ARE_WORDS | ARGS_ARE_XY | WE_HAVE_A_SCALE, glyph 1, (100, 0), scale 0.5.
    compound.u16(0x000B).u16(1).s16(100).s16(0).u16(0x2000);
    font.glyphs = {compound.b, SimpleGlyph({kSquare})};
    // Corner (100, 100) is halved to (50, 50) and then moved to (150, 50). Moving before scaling
    // would start the path at 50 instead of 100.
    EXPECT_EQ(Outline(font, 0), "M 100 0\nL 100 50\nL 150 50\nL 150 0\nZ\n");

    TGlyfFont shifted;
    // The bearing of 50 less the xMin of 30 moves the glyph right by 20, so x 30 becomes 50 while
    // y stays.
    shifted.glyphs = {SimpleGlyph({{{30, 0, true}, {30, 10, true}}}, 30)};
    shifted.lsbs = {50};
    EXPECT_EQ(Outline(shifted, 0), "M 50 0\nL 50 10\nZ\n");
}

TEST_F(GlyfOutlinesTest, BadTablesAndGlyphsAreRefused) {
    TGlyfFont plain;
    plain.glyphs = {SimpleGlyph({kSquare})};
    // The font has one glyph, so index 1 is the first one outside it.
    EXPECT_EQ(OutlineStatus(plain, 1), Sfnt::kStatusOutOfRange);

    TempRef<XTestTables> tables = plain.Tables();
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XglyfOutlineTable> t;
                  // The second argument is the 'loca' format. The tables are good, so the format
                  // value 2 alone makes the constructor throw.
                  t.Attach(new XglyfOutlineTable(1, 2, tables.Get()));
              }),
              kStatusFontTableMalformed);
    TempRef<XTestTables> odd(new XTestTables);
    // The end offset 11 lies inside the 12-byte table, so only its being odd can cause the
    // refusal. It is found when the glyph is asked for, not when the table object is built.
    odd->Set("loca", TBe().u32(0).u32(11).b).Set("glyf", std::vector<uint8_t>(12, 0));
    TempRef<XglyfOutlineTable> oddTable;
    oddTable.Attach(new XglyfOutlineTable(1, 1, odd.Get()));
    EXPECT_EQ(ErrorStatusOf([&] { oddTable->GetGlyphData(0, nullptr); }),
              kStatusFontTableMalformed);
    TempRef<XTestTables> noLoca(new XTestTables);
    // A missing 'loca' gives a status of its own, distinct from that of a malformed one, and
    // already in the constructor.
    noLoca->Set("glyf", std::vector<uint8_t>(12, 0));
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XglyfOutlineTable> t;
                  t.Attach(new XglyfOutlineTable(1, 1, noLoca.Get()));
              }),
              Sfnt::kStatusMissingObject);

    // A repeat of 5 after the first of 4 flags.
    TBe repeat;
    // The last end point is 3, so there are 4 points, but flag 0x09 (on the curve, repeated) with
    // count 5 describes 6. The 16 zeros are enough for four full coordinate pairs, so the refusal
    // cannot come from running out of bytes.
    repeat.s16(1).s16(0).s16(0).s16(0).s16(0).u16(3).u16(0).u8(0x09).u8(5).zeros(16);
    TGlyfFont overrun;
    overrun.glyphs = {repeat.b};
    EXPECT_EQ(OutlineStatus(overrun, 0), kStatusFlagRepeatOverrun);

    // Cut inside its end points, its instructions, its flags and its coordinates.
    const std::vector<uint8_t> whole = SimpleGlyph({kSquare});
    // The whole glyph is 34 bytes. Odd cuts lose one more byte (15 becomes 14, 17 becomes 16), and
    // Tables then pads to a multiple of four, giving 12, 16, 16, 24 and 32. All stay short of 34,
    // so the padding zeros cannot complete the glyph.
    for (size_t cut : {12u, 15u, 17u, 24u, 30u}) {
        TGlyfFont cutFont;
        std::vector<uint8_t> g(whole.begin(), whole.begin() + cut);
        if (g.size() % 2) g.pop_back();
        cutFont.glyphs = {g};
        EXPECT_EQ(OutlineStatus(cutFont, 0), kStatusFontTableMalformed) << cut;
    }

    TempRef<XglyfOutlinesHandler> handler(new XglyfOutlinesHandler(nullptr, tables.Get()));
    // Starts false, so a call that returns without throwing fails the test as well.
    bool notSupported = false;
    try {
        handler->AcquireFontMetric(true, 0, IID_IFontMetric);
    } catch (CException* e) {
        // The exception is caught by pointer and must be released here, so its class is noted
        // before the Release.
        notSupported = e->IsA(kCNotSupportedExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(notSupported);
}

TEST_F(GlyfOutlinesTest, SelfContainingAndTooDeepCompoundsAreRefusedQuickly) {
    // 0x0003 means word arguments that are x and y offsets. 0x0020 says another component follows,
    // so it must be clear on the last one or the reader would go on past the glyph's records.
    auto component = [](uint16_t glyph, bool more) {
        TBe t;
        t.u16(0x0003 | (more ? 0x0020 : 0)).u16(glyph).s16(1).s16(0);
        return t.b;
    };
    auto compound = [&](std::vector<uint16_t> parts) {
        TBe t;
        t.s16(-1).s16(0).s16(0).s16(0).s16(0);
        for (size_t i = 0; i < parts.size(); ++i)
            t.bytes(component(parts[i], i + 1 < parts.size()));
        return t.b;
    };
    // One clock covers all the cases below: a refusal reached only after expanding the whole tree
    // should fail as too slow.
    const auto start = std::chrono::steady_clock::now();
    TGlyfFont self;
    self.glyphs = {compound({0})};
    EXPECT_EQ(OutlineStatus(self, 0), kStatusFontTableMalformed);
    TGlyfFont cycle;
    // No glyph here names itself, so a check limited to direct self-reference would miss the loop
    // 0, 1, 0.
    cycle.glyphs = {compound({1}), compound({0})};
    EXPECT_EQ(OutlineStatus(cycle, 0), kStatusFontTableMalformed);
    // From glyph 0 there are 20 compounds above the square, from glyph 10 only 10. The first is
    // refused and the second decodes, so the accepted depth lies between them.
    TGlyfFont deep; // glyph i holds glyph i + 1; glyph 20 is a square
    for (uint16_t i = 0; i < 20; ++i)
        deep.glyphs.push_back(compound({uint16_t(i + 1)}));
    deep.glyphs.push_back(SimpleGlyph({kSquare}));
    EXPECT_EQ(OutlineStatus(deep, 0), kStatusFontTableMalformed);
    EXPECT_NE(Outline(deep, 10), ""); // ten deep is fine
    // Each glyph holding the next one twice: without a bound on the loads, 2^20 squares.
    TGlyfFont wide;
    // Glyph 14 places the square twice, glyph 13 four times, and so on up: 15 levels of doubling
    // give 2^15 = 32768 squares from glyph 0.
    for (uint16_t i = 0; i < 15; ++i)
        wide.glyphs.push_back(compound({uint16_t(i + 1), uint16_t(i + 1)}));
    wide.glyphs.push_back(SimpleGlyph({kSquare}));
    EXPECT_EQ(OutlineStatus(wide, 0), kStatusFontTableMalformed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// ---- installed fonts against FreeType ----

// FreeType's outline with its conics as our sink receives them.
struct TFreeTypeOutline {
    std::string text;
    // FreeType reports no end of contour, so a move is what ends the one before. Flush must run
    // before contourAt is taken, because it may shorten the text or add a "Z". The last contour
    // has no move after it, so the caller has to call Flush once more. The callbacks return 0
    // because any other value stops the decomposition.
    static int Move(const FT_Vector* to, void* user) {
        Self(user)->Flush();
        Self(user)->contourAt = Self(user)->text.size();
        Self(user)->Put("M", {float(to->x), float(to->y)});
        Self(user)->open = true;
        Self(user)->start = *to;
        return 0;
    }
    static int Line(const FT_Vector* to, void* user) {
        Self(user)->Put("L", {float(to->x), float(to->y)});
        return 0;
    }
    static int Conic(const FT_Vector* c, const FT_Vector* to, void* user) {
        Self(user)->Put("Q", {float(c->x), float(c->y), float(to->x), float(to->y)});
        return 0;
    }
    static int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* user) {
        Self(user)->Put(
            "C", {float(a->x), float(a->y), float(b->x), float(b->y), float(to->x), float(to->y)});
        return 0;
    }
    static TFreeTypeOutline* Self(void* user) { return static_cast<TFreeTypeOutline*>(user); }
    void Put(const char* op, std::initializer_list<float> values) {
        std::ostringstream line;
        line << op;
        for (float v : values)
            line << ' ' << v;
        text += line.str() + "\n";
    }
    // FreeType closes an outline with a line back to its start; ours leaves it to the close.
    // A contour of one point (a move alone) draws nothing in ours.
    void Flush() {
        // With no contour open this does nothing, so an empty glyph yields no "Z" and a second
        // call adds nothing.
        if (!open) return;
        open = false;
        std::ostringstream back;
        back << "L " << float(start.x) << ' ' << float(start.y) << '\n';
        const std::string closing = back.str();
        if (text.size() >= closing.size() &&
            text.compare(text.size() - closing.size(), closing.size(), closing) == 0)
            text.resize(text.size() - closing.size());
        // True when the contour's text is just its move line. A single point at (5, 5) may come as
        // "M 5 5" and "L 5 5"; the line is removed above and the move here.
        if (text.find('\n', contourAt) + 1 == text.size()) {
            text.resize(contourAt);
            return;
        }
        text += "Z\n";
    }
    bool open = false;
    size_t contourAt = 0;
    FT_Vector start{};
};

// Our outline without the zero-length lines to on-curve points that ended a curve, which
// FreeType does not send, and at FreeType's integer precision: FreeType halves the sum of two
// control points in integers for the implied on-curve point between them.
class TComparableSink final : public IGlyphOutlineSink {
public:
    void MoveTo(float x, float y) override {
        Put("M", {x, y});
        // `last` keeps the exact position, before Put drops fractions, so the comparison in LineTo
        // is between the decoder's own values.
        last = {x, y};
    }
    void LineTo(float x, float y) override {
        if (x == last.first && y == last.second) return;
        Put("L", {x, y});
        last = {x, y};
    }
    void QuadraticTo(float cx, float cy, float x, float y) override {
        Put("Q", {cx, cy, x, y});
        last = {x, y};
    }
    void CubicTo(float, float, float, float, float, float) override { text += "C\n"; }
    void ClosePath() override { text += "Z\n"; }
    std::string text;

private:
    // The cast drops the fraction toward zero, as C integer division does: control points at 25
    // and 26 have their middle at 25.5, printed as 25, and -25.5 becomes -25.
    void Put(const char* op, std::initializer_list<float> values) {
        std::ostringstream line;
        line << op;
        for (float v : values)
            line << ' ' << float(int64_t(v));
        text += line.str() + "\n";
    }
    std::pair<float, float> last;
};

// Each contour as the cycle of its on- and off-curve points (curves expanded to their control
// and end points, repeated points dropped), turned to begin at its least point: where a
// contour starts is a choice, which FreeType makes otherwise for contours that begin off the
// curve.
std::string CanonicalContours(const std::string& text) {
    std::istringstream in(text);
    std::string out, line;
    std::vector<std::string> cycle;
    auto flush = [&] {
        // A contour whose last curve ends at the start point lists that point twice; the cycle
        // needs it once, or rotations of the same contour would differ.
        if (cycle.size() > 1 && cycle.front() == cycle.back()) cycle.pop_back();
        if (cycle.empty()) return;
        size_t best = 0;
        // Compares rotations point by point, and the first differing point decides. Points compare
        // as strings, so "10" sorts before "9"; that does no harm, since both outlines are ordered
        // by the same rule and only equality matters afterwards.
        for (size_t r = 1; r < cycle.size(); ++r) {
            for (size_t k = 0; k < cycle.size(); ++k) {
                const std::string& a = cycle[(r + k) % cycle.size()];
                const std::string& b = cycle[(best + k) % cycle.size()];
                if (a != b) {
                    if (a < b) best = r;
                    break;
                }
            }
        }
        for (size_t k = 0; k < cycle.size(); ++k)
            out += cycle[(best + k) % cycle.size()] + ";";
        out += "\n";
        cycle.clear();
    };
    // Drops a point equal to the one before it. The " on" and " off" suffixes are part of the
    // string, so a control point at the same place as an end point is kept.
    auto add = [&](const std::string& point) {
        if (cycle.empty() || cycle.back() != point) cycle.push_back(point);
    };
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string op;
        fields >> op;
        float v[4] = {};
        // Moves and lines carry only two numbers; the remaining reads fail and those values are
        // not used.
        for (float& f : v)
            fields >> f;
        std::ostringstream a, b;
        // After a "Z" the cycle is already empty and this flush adds nothing. It matters for a
        // contour that was not closed before the next move.
        if (op == "M") flush();
        if (op == "M" || op == "L") {
            a << v[0] << ' ' << v[1] << " on";
            add(a.str());
        } else if (op == "Q") {
            a << v[0] << ' ' << v[1] << " off";
            b << v[2] << ' ' << v[3] << " on";
            cycle.push_back(a.str());
            add(b.str());
        } else if (op == "Z") {
            flush();
        }
    }
    flush();
    return out;
}

class GlyfFontsTest : public KernelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GlyfFontsTest, EveryOutlineEqualsFreeTypes) {
    const std::string path = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    TempRef<ITTTableDataAccess> access;
    access.Attach(OpenTableAccess(path, 0));
    ASSERT_TRUE(access);
    TempRef<XglyfOutlinesHandler> handler(new XglyfOutlinesHandler(nullptr, access.Get()));
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    const FT_Outline_Funcs funcs = {&TFreeTypeOutline::Move,
                                    &TFreeTypeOutline::Line,
                                    &TFreeTypeOutline::Conic,
                                    &TFreeTypeOutline::Cubic,
                                    0,
                                    0};
    int differing = 0;
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
        // FT_LOAD_NO_SCALE gives unhinted outlines in font units, the units DecodeGlyph is
        // compared in.
        ASSERT_EQ(FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE), 0) << g;
        TFreeTypeOutline theirs;
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &theirs);
        // Closes the last contour, which no further move ends.
        theirs.Flush();
        TComparableSink ours;
        handler->DecodeGlyph(uint16_t(g), &ours);
        // `differing` goes up only when the outlines differ. The first three are printed in full,
        // and the rest are just counted for the check after the loop.
        if (CanonicalContours(ours.text) != CanonicalContours(theirs.text) && ++differing <= 3)
            ADD_FAILURE() << path << " glyph " << g << "\nours:\n"
                          << ours.text << "FreeType:\n"
                          << theirs.text;
    }
    EXPECT_EQ(differing, 0);
    // The face goes first, since shutting down the library also destroys the faces it still owns.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Each path is a test of its own, so a missing font skips only its own comparison.
INSTANTIATE_TEST_SUITE_P(Installed, GlyfFontsTest,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                                           "/usr/share/fonts/truetype/liberation2/"
                                           "LiberationSans-Regular.ttf"));

} // namespace
