// Type 2 charstrings made here, converted to Type 1 charstrings: the number encoding at the
// precision of 0.2 units, the glyph's side bearing and hints, moves, flexes, hint replacement
// subroutines and accent compositions.
#include "core/services/atom_tables.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/type1_charstring_converter.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/tests/TPX/psfonts/charstring_bytes.h"
#include "extensions/tests/TPX/psfonts/download_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace TPX;
using namespace CharstringBytes;

namespace ConverterTests {

constexpr int kHStem = 1, kVLineTo = 7, kHLineTo = 6, kRRCurveTo = 8, kClosePath = 9,
              kCallSubr = 10, kHsbw = 13, kEndChar = 14, kHMoveTo = 22, kRMoveTo = 21,
              kHStemHM = 18, kHintMask = 19, kCntrMask = 20, kFlex = 67, kSeac = 38, kDiv = 44;

// The operands of a Type 1 charstring as the converter writes them, with `div` for fractions.
TBytes T1(int v) {
    if (v >= -1131 && v <= 1131) return N(v);
    const auto u = uint32_t(v);
    return {255, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

TBytes Fifths(int s) {
    return Cat({T1(s), T1(5), Op(kDiv)});
}

bool Contains(const TBytes& haystack, const TBytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

size_t Occurrences(const TBytes& haystack, const TBytes& needle) {
    size_t n = 0;
    for (auto at = haystack.begin();
         (at = std::search(at, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++at)
        ++n;
    return n;
}

// The module's resources are there: accented characters find their parts by standard names.
class ConverterTest : public DownloadTests::FontDownloadTest {
protected:
    void SetUp() override {
        FontDownloadTest::SetUp();
        atoms = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(atoms);
        font = new TType1Font(registry->Intern("Test"), registry.get());
    }
    void TearDown() override {
        font->Release();
        registry.reset();
        atoms->Release();
        FontDownloadTest::TearDown();
    }
    // The Type 1 bytes of the Type 2 glyph, added to the font as "g".
    TBytes Converted(const TBytes& type2) {
        source.glyphs[1] = type2;
        TType1CharstringConverter converter(&source, font);
        converter.ConvertGlyph(1, registry->Intern("g"));
        return font->GlyphBytes(font->GlyphCount() - 1);
    }

    Sorvex::XNameAtoms* atoms = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
    TType1Font* font = nullptr;
    TTestAccess source{true};
};

TEST(Type1CharstringBuilder, NumbersKeepAFifthOfAUnit) {
    const struct {
        float value;
        TBytes bytes;
    } cases[] = {
        {12.3f, Fifths(62)},
        {12.2f, Fifths(61)},
        {12.0f, T1(12)},
        {0.1f, Fifths(1)},
        {0.09f, T1(0)},
        {-0.1f, T1(0)},
        {-0.11f, Fifths(-1)},
        {300, {247, 192}},
        {1200, {255, 0, 0, 4, 0xB0}},
        {-300, {251, 192}},
        {1e30f, Fifths(2147483647)},
    };
    for (const auto& c : cases) {
        TType1CharstringBuilder builder(kConverterDivisor);
        builder.WriteNumber(c.value, TNumberMode::Plain);
        EXPECT_EQ(builder.Bytes(), c.bytes) << c.value;
    }
    // A divisor it cannot use becomes 5.
    EXPECT_EQ(TType1CharstringBuilder(0).Divisor(), 5);
    EXPECT_EQ(TType1CharstringBuilder(108).Divisor(), 5);
    EXPECT_EQ(TType1CharstringBuilder(107).Divisor(), 107);
}

TEST(Type1CharstringBuilder, DistancesAreMeasuredFromWhatWasWritten) {
    TType1CharstringBuilder builder(kConverterDivisor);
    const TBytes steps[] = {Fifths(1), T1(0), Fifths(1)};
    size_t written = 0;
    for (const TBytes& step : steps) {
        builder.WriteNumber(0.1f, TNumberMode::RelativeX);
        const TBytes& all = builder.Bytes();
        EXPECT_EQ(TBytes(all.begin() + long(written), all.end()), step);
        written = all.size();
    }
    EXPECT_NEAR(builder.Current().x, 0.3f, 1e-6);
    EXPECT_NEAR(builder.Emitted().x, 0.4f, 1e-6);
    // A move to where the numbers stand writes nothing once drawing began.
    builder.WriteOperator(kHLineTo);
    const size_t before = builder.Bytes().size();
    builder.MoveTo({0.4f, 0}, true);
    EXPECT_EQ(builder.Bytes().size(), before);
    builder.MoveTo({10.4f, 0}, true);
    EXPECT_EQ(TBytes(builder.Bytes().begin() + long(before), builder.Bytes().end()),
              Cat({Op(kClosePath), T1(10), Op(kHMoveTo)}));
}

TEST_F(ConverterTest, AGlyphBecomesSideBearingHintsPathAndEndchar) {
    // width 400 over the nominal 100, one stem, a line from (50, 0).
    const TBytes glyph = Converted(Cat({N(400), N(100), N(20), Op(kHStem), N(50), N(0),
                                        Op(kRMoveTo), N(200), Op(kHLineTo), Op(kEndChar)}));
    EXPECT_EQ(glyph, Cat({T1(0), T1(500), Op(kHsbw), T1(100), T1(20), Op(kHStem), T1(50),
                          Op(kHMoveTo), T1(200), Op(kHLineTo), Op(kClosePath), Op(kEndChar)}));
    // Nothing drawn: the default width only.
    EXPECT_EQ(Converted(Op(kEndChar)), Cat({T1(0), T1(500), Op(kHsbw), Op(kEndChar)}));
    // An accented character composes by codes and ends there.
    EXPECT_EQ(Converted(Cat({N(10), N(20), N(65), N(194), Op(kEndChar)})),
              Cat({T1(0), T1(500), Op(kHsbw), T1(0), T1(10), T1(20), T1(65), T1(194), Op(kSeac)}));
    // Its parts are the glyphs of the standard names of the codes; codes below 32 are refused.
    TGlyphNameRegistry* shared = XPSStandardEncoding::Instance();
    source.glyphs[2] = Cat({N(10), N(20), N(65), N(194), Op(kEndChar)});
    TType1CharstringConverter parts(&source, font);
    parts.ConvertGlyph(2, registry->Intern("Aacute"));
    EXPECT_EQ(parts.PartGlyphs(), (std::vector<uint16_t>{uint16_t(shared->Intern("A")),
                                                         uint16_t(shared->Intern("acute"))}));
    source.glyphs[2] = Cat({N(10), N(20), N(31), N(194), Op(kEndChar)});
    EXPECT_EQ(PSCodeOf([&] { parts.ConvertGlyph(2, registry->Intern("bad")); }),
              MiniPS::kRangeCheck);
    // A second subpath that starts where the first one ended still moves there.
    const TBytes two = Converted(Cat({N(0), N(0), Op(kRMoveTo), N(100), Op(kHLineTo), N(0), N(0),
                                      Op(kRMoveTo), N(50), Op(kVLineTo), Op(kEndChar)}));
    EXPECT_EQ(Occurrences(two, Op(kClosePath)), 2u);
    EXPECT_TRUE(Contains(two, Cat({Op(kClosePath), T1(0), Op(kHMoveTo), T1(50), Op(kVLineTo)})));
}

TEST_F(ConverterTest, FlexesWithinTwentyUnitsUseTheFlexSubroutines) {
    // Two curves from (0, 0) over a joint `height` units up.
    for (int height : {20, 21}) {
        const int rise = height - 10;
        const TBytes glyph = Converted(
            Cat({N(0), N(0), Op(kRMoveTo), N(10), N(10), N(10), N(rise), N(10), N(0), N(10), N(0),
                 N(10), N(-rise), N(10), N(-10), N(50), Op(kFlex), Op(kEndChar)}));
        const bool flex = height <= 20;
        EXPECT_EQ(Contains(glyph, Cat({T1(1), Op(kCallSubr)})), flex) << height;
        EXPECT_EQ(Occurrences(glyph, Cat({T1(2), Op(kCallSubr)})), flex ? 7u : 0u) << height;
        // depth, the end point (60, 0) and the flex end.
        EXPECT_EQ(Contains(glyph, Cat({T1(50), T1(60), T1(0), T1(0), Op(kCallSubr)})), flex);
        EXPECT_EQ(Occurrences(glyph, Op(kRRCurveTo)), flex ? 0u : 2u) << height;
    }
}

TEST_F(ConverterTest, EachHintSetIsOneSubroutineWhateverItsUses) {
    const TBytes stem0 = {0x80}, stem1 = {0x40};
    const TBytes glyph = Converted(Cat(
        {N(10),        N(20),         N(40),         N(20),  Op(kHStemHM),  Op(kHintMask), stem0,
         N(0),         N(0),          Op(kRMoveTo),  N(100), Op(kHLineTo),  Op(kHintMask), stem1,
         N(100),       Op(kVLineTo),  Op(kCntrMask), stem0,  Op(kHintMask), stem1,         N(-100),
         Op(kHLineTo), Op(kHintMask), stem0,         N(-50), Op(kVLineTo),  Op(kHintMask), stem1,
         N(-50),       Op(kVLineTo),  Op(kEndChar)}));
    // Stems at 10 and 70. The first set stands inline; the others are subroutines 5 and 6,
    // each made once; a counter mask is no hint set.
    EXPECT_TRUE(Contains(glyph, Cat({Op(kHsbw), T1(10), T1(20), Op(kHStem), T1(0)})));
    ASSERT_EQ(font->SubrCount(), 7);
    EXPECT_EQ(font->SubrBytes(5), Cat({T1(70), T1(20), Op(kHStem), {11}}));
    EXPECT_EQ(font->SubrBytes(6), Cat({T1(10), T1(20), Op(kHStem), {11}}));
    EXPECT_EQ(Occurrences(glyph, Cat({T1(5), T1(4), Op(kCallSubr)})), 2u);
    EXPECT_EQ(Occurrences(glyph, Cat({T1(6), T1(4), Op(kCallSubr)})), 1u);
}

TEST_F(ConverterTest, AFailingCharstringAddsNoGlyph) {
    const uint16_t before = font->GlyphCount();
    source.glyphs[1] = Cat({N(10), Op(kHLineTo), Op(kEndChar)}); // a line before any move
    TType1CharstringConverter converter(&source, font);
    EXPECT_THROW(converter.ConvertGlyph(1, registry->Intern("g")), MiniPS::PSException);
    EXPECT_EQ(font->GlyphCount(), before);
}

} // namespace ConverterTests
