// FreeType faces: measures, advances, kerning pairs and outlines against what fontTools reads,
// and a Type 1 face against its font metrics file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/fonts/face_metrics.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/tests/font_test_support.h"

using namespace HostFonts;

namespace {

// The process number keeps test programs that run at once apart. Cases within one process share
// the name, which works because ReadFontFacts removes the folder after reading it.
std::string TemporaryName() {
    return "/tmp/vorlano-face-facts-" + std::to_string(::getpid());
}

// The checks here are EXPECT, since a gtest ASSERT can only return from a void function. On
// failure the caller gets null along with the recorded reason, and must assert on the pointer
// before using it.
std::shared_ptr<TFontFace> OpenFace(const std::string& path, uint32_t index) {
    TFontStatus status = TFontStatus::kOk;
    auto file = TFontFile::Open(path, index, &status);
    EXPECT_TRUE(file) << path << ": " << FontStatusText(status);
    if (!file) return nullptr;
    auto face = TFontFace::Open(file, &status);
    EXPECT_TRUE(face) << path << ": " << FontStatusText(status);
    return face;
}

// A value in font units at a pixel size, rounded to the nearest pixel.
int32_t Rounded(int64_t units, int32_t pixels, int32_t unitsPerEm) {
    // Multiplying as double before dividing keeps the fraction: 1901 units at 16 pixels and 2048
    // units per em give 14.85, plus 0.5 is 15.35, and floor makes 15. With floor instead of a
    // plain cast, halves go up for negative values too: -2.5 becomes -2.
    return static_cast<int32_t>(std::floor(static_cast<double>(units) * pixels / unitsPerEm + 0.5));
}

// The index selects a face within a collection and is 0 for a file that holds one face.
struct TFaceCase {
    std::string file;
    uint32_t index;
};

// gtest registers the parameterized tests under the prefix given at the instantiation, as
// Debian/FontFaceTest, so they do not mix with the plain TESTs below that use the bare suite name.
class FontFaceTest : public ::testing::TestWithParam<TFaceCase> {};

// The same file and index go to the Python script and to FreeType, and the two answers are
// compared in font units. Measures come first, then advances and kerning pairs, and last the
// outline, if the script reported points.
TEST_P(FontFaceTest, MeasuresAdvancesAndKerningAreFontTools) {
    FontTest::TFontFacts facts;
    ASSERT_TRUE(FontTest::ReadFontFacts(GetParam().file, GetParam().index, "AVATAR",
                                        TemporaryName(), &facts))
        << "python3-fonttools is needed (tools/setup installs it)";
    const auto face = OpenFace(GetParam().file, GetParam().index);
    ASSERT_TRUE(face);
    const TFaceMetrics& m = face->Metrics();
    EXPECT_EQ(m.unitsPerEm, facts.Value("unitsPerEm"));
    EXPECT_EQ(m.ascent, facts.Value("winAscent"));
    EXPECT_EQ(m.descent, facts.Value("winDescent"));
    EXPECT_EQ(m.lineGap, facts.Value("lineGap"));
    EXPECT_EQ(m.averageWidth, facts.Value("averageWidth"));
    // The descender is normally negative, so subtracting it adds its depth to the height. The
    // external leading is the part of the line gap that the taller ascent plus descent has not
    // used up: with a gap of 100, ascent plus descent of 1200 and a height here of 1150, 50
    // remain; with a height of 1050 the result would be -50 and is held at 0.
    const int64_t hheaHeight = facts.Value("hheaAscender") - facts.Value("hheaDescender");
    EXPECT_EQ(m.externalLeading,
              std::max<int64_t>(0, facts.Value("lineGap") - (m.ascent + m.descent - hheaHeight)));

    // At the em size in pixels the measures are the font units; at screen sizes, rounded.
    const TLineMetrics atEm = face->MetricsAtPixels(m.unitsPerEm);
    EXPECT_EQ(atEm.ascent, m.ascent);
    EXPECT_EQ(atEm.descent, m.descent);
    // Internal leading is what ascent and descent together take beyond the em: 1000 and 200 at
    // 1000 units per em leave 200.
    EXPECT_EQ(atEm.internalLeading, m.ascent + m.descent - m.unitsPerEm);
    for (const int32_t pixels : {9, 11, 13, 16, 24, 96}) {
        const TLineMetrics line = face->MetricsAtPixels(pixels);
        EXPECT_EQ(line.ascent, Rounded(m.ascent, pixels, m.unitsPerEm)) << pixels;
        EXPECT_EQ(line.descent, Rounded(m.descent, pixels, m.unitsPerEm)) << pixels;
        // The height is the sum of the two rounded parts, not the rounded sum: 10.5 and 2.5 become
        // 11 and 3, so the height is 14 although the exact total is 13. Rounding the total instead
        // would let the ascent and descent disagree with the height.
        EXPECT_EQ(line.height, line.ascent + line.descent);
        EXPECT_EQ(line.internalLeading, line.height - pixels);
        EXPECT_EQ(line.externalLeading, Rounded(m.externalLeading, pixels, m.unitsPerEm)) << pixels;
    }

    std::vector<TKernPair> wantedPairs;
    std::set<std::pair<int32_t, int32_t>> points;
    int advances = 0;
    // The first word tells what a line holds: "advance" is followed by character code, glyph and
    // width, "kern" by left glyph, right glyph and value, "point" by x and y. Lines with other
    // first words are the single values already read through Value.
    for (const auto& line : facts.lines) {
        if (line[0] == "advance") {
            const auto character = static_cast<char32_t>(std::stoul(line[1]));
            const uint32_t glyph = face->GlyphForCharacter(character);
            EXPECT_EQ(glyph, std::stoul(line[2])) << line[1];
            int32_t advance = 0;
            EXPECT_TRUE(face->Advance(glyph, &advance));
            EXPECT_EQ(advance, std::stol(line[3])) << line[1];
            ++advances;
        } else if (line[0] == "kern") {
            wantedPairs.push_back({static_cast<uint16_t>(std::stoul(line[1])),
                                   static_cast<uint16_t>(std::stoul(line[2])),
                                   static_cast<int32_t>(std::stol(line[3]))});
        } else if (line[0] == "point") {
            points.insert({std::stoi(line[1]), std::stoi(line[2])});
        }
    }
    // One line is expected for each position of "AVATAR", repeated letters included. The count
    // also keeps the loop from passing when the script reported no advances at all.
    EXPECT_EQ(advances, 6);
    // Only the expected pairs are sorted. The comparison below goes by position, so KernPairs
    // itself has to deliver its pairs ordered by left and then right glyph.
    std::sort(wantedPairs.begin(), wantedPairs.end(), [](const TKernPair& a, const TKernPair& b) {
        return std::make_pair(a.left, a.right) < std::make_pair(b.left, b.right);
    });
    std::vector<TKernPair> pairs;
    ASSERT_EQ(face->KernPairs(&pairs), TFontStatus::kOk);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(pairs.size(), wantedPairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].left, wantedPairs[i].left) << i;
        EXPECT_EQ(pairs[i].right, wantedPairs[i].right) << i;
        EXPECT_EQ(pairs[i].value, wantedPairs[i].value) << i;
    }

    // The outline of "A" passes through the glyph's own points (TrueType faces).
    if (!points.empty()) {
        std::vector<TOutlineStep> steps;
        ASSERT_TRUE(face->Outline(face->GlyphForCharacter(U'A'), &steps));
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front().verb, TOutlineVerb::kMoveTo);
        // Sets compare which points occur, not their order or number. The line that closes a
        // contour returns to its starting point, which would count twice in a list.
        std::set<std::pair<int32_t, int32_t>> outlined;
        for (const TOutlineStep& step : steps) {
            // A quadratic step carries one control point and its end, a cubic step two and its
            // end, and a move or line just its end. Control points are included because they are
            // among the glyph's own points as well.
            const int count = step.verb == TOutlineVerb::kQuadTo    ? 2
                              : step.verb == TOutlineVerb::kCubicTo ? 3
                                                                    : 1;
            for (int i = 0; i < count; ++i)
                outlined.insert({step.points[i][0], step.points[i][1]});
        }
        EXPECT_EQ(outlined, points);
    }
}

// The first two files hold one face each. The third case takes face 3 of a collection, so an index
// other than 0 passes through both the script and TFontFile::Open.
INSTANTIATE_TEST_SUITE_P(
    Debian, FontFaceTest,
    ::testing::Values(TFaceCase{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
                      TFaceCase{"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                                0},
                      TFaceCase{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 3}));

TEST(FontFaceTest, DejaVuSansHasItsKerningPairs) {
    // DejaVu Sans carries a 'kern' table of 2727 pairs; "AV" and "AT" kern tighter.
    const auto face = OpenFace("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0);
    ASSERT_TRUE(face);
    std::vector<TKernPair> pairs;
    ASSERT_EQ(face->KernPairs(&pairs), TFontStatus::kOk);
    EXPECT_EQ(pairs.size(), 2727u);
    // Kerning pairs hold glyph numbers, not characters, so the letters are mapped through the face
    // first.
    const uint32_t a = face->GlyphForCharacter(U'A');
    for (const char32_t second : {U'V', U'T'}) {
        const uint32_t b = face->GlyphForCharacter(second);
        const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const TKernPair& p) {
            return p.left == a && p.right == b;
        });
        ASSERT_NE(found, pairs.end());
        EXPECT_LT(found->value, 0);
    }
}

// The advance of a character in an AFM file ("C 65 ; WX 667 ; N A ;").
int32_t AfmAdvance(const std::string& path, int code) {
    std::ifstream in(path);
    // The blank and semicolon after the number make the match exact: code 6 gives "C 6 ;", which
    // does not match a line starting "C 65 ;".
    const std::string prefix = "C " + std::to_string(code) + " ;";
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        const size_t width = line.find("WX ");
        // The three characters of "WX " are skipped, and std::stoi stops at the blank after the
        // number, so "WX 667 ; N A ;" gives 667. A line without a width gives -1, as does a code
        // that is not in the file.
        return width == std::string::npos ? -1 : std::stoi(line.substr(width + 3));
    }
    return -1;
}

TEST(FontFaceTest, Type1FacesMeasureAsTheirMetricsFile) {
    const std::string folder = "/usr/share/fonts/type1/urw-base35/";
    for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Bold", "C059-Italic"}) {
        const auto face = OpenFace(folder + name + ".t1", 0);
        ASSERT_TRUE(face) << name;
        // AFM widths are given in thousandths of the em, so at 1000 units per em they can be
        // compared with the face's advances without scaling.
        EXPECT_EQ(face->UnitsPerEm(), 1000) << name;
        const TFaceMetrics& m = face->Metrics();
        // These bounds are wide on purpose-free grounds of plausibility; the exact comparison is
        // that of the advances below.
        EXPECT_GT(m.ascent, 500) << name;
        EXPECT_GT(m.descent, 0) << name;
        EXPECT_GT(m.averageWidth, 300) << name;
        EXPECT_LT(m.averageWidth, 700) << name;
        for (const char character : {'A', 'V', 'a', 'x'}) {
            int32_t advance = 0;
            ASSERT_TRUE(
                face->Advance(face->GlyphForCharacter(static_cast<char32_t>(character)), &advance));
            EXPECT_EQ(advance, AfmAdvance(folder + name + ".afm", character))
                << name << ' ' << character;
        }
        std::vector<TOutlineStep> steps;
        ASSERT_TRUE(face->Outline(face->GlyphForCharacter(U'a'), &steps));
        // Type 1 outlines are built from cubic curves, and a round letter such as "a" must show at
        // least one.
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const TOutlineStep& s) {
            return s.verb == TOutlineVerb::kCubicTo;
        }));
        std::vector<TKernPair> pairs;
        // Type 1 kerning is kept in the metrics file rather than the font file. A face without
        // pairs therefore answers with kOk and an empty list, not with an error.
        EXPECT_EQ(face->KernPairs(&pairs), TFontStatus::kOk);
        EXPECT_TRUE(pairs.empty());
    }
}

// A document's symbol characters stand at 0xF020 to 0xF0FF. A Type 1 or CFF symbol face has no
// such codes in its Unicode map; it shows them through its own encoding: 0xF061 is its alpha,
// 0xF0D6 its radical. A text face keeps no glyph there.
TEST(FontFaceTest, SymbolCodesFindTheGlyphsOfASymbolFacesOwnEncoding) {
    const struct {
        const char* file;
        bool symbol;
    } kCases[] = {{"/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1", true},
                  {"/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf", true},
                  {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", false},
                  {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        // A font that is not installed is passed over, so a run speaks only for those files that
        // are present.
        if (!std::ifstream(c.file)) continue;
        const auto face = OpenFace(c.file, 0);
        ASSERT_TRUE(face);
        // The low byte is the code in the face's own encoding: 0xF061 stands for 0x61 and 0xF0D6
        // for 0xD6.
        const uint32_t alpha = face->GlyphForCharacter(0xF061);
        const uint32_t radical = face->GlyphForCharacter(0xF0D6);
        if (!c.symbol) {
            EXPECT_EQ(alpha, 0u);
            continue;
        }
        ASSERT_NE(alpha, 0u);
        ASSERT_NE(radical, 0u);
        EXPECT_NE(alpha, radical);
        // Both codes lie outside the symbol range, 0xF000 below its start at 0xF020 and 0xF100
        // just past its end, and must find glyph 0 even in a symbol face.
        EXPECT_EQ(face->GlyphForCharacter(0xF000), 0u);
        EXPECT_EQ(face->GlyphForCharacter(0xF100), 0u);
        // The same glyph as the face's own mapping of that symbol.
        const uint32_t own = face->GlyphForCharacter(U'\u03B1');
        // Glyph 0 means the face does not map the Greek letter itself, which leaves nothing to
        // compare.
        if (own != 0) {
            EXPECT_EQ(alpha, own);
        }
        std::vector<TOutlineStep> steps;
        EXPECT_TRUE(face->Outline(alpha, &steps));
        EXPECT_FALSE(steps.empty());
    }
}

TEST(FontFaceTest, GlyphsOutsideTheFaceAreRefused) {
    const auto face = OpenFace(FontTest::DataFolder() + "/VorlanoProbe.ttf", 0);
    ASSERT_TRUE(face);
    // Four glyphs are numbered 0 to 3, so the advance of glyph 4 below tests the first number past
    // the end. An unmapped character is no error: it gives glyph 0.
    EXPECT_EQ(face->GlyphCount(), 4u);
    EXPECT_EQ(face->GlyphForCharacter(U'B'), 0u);
    int32_t advance = 0;
    EXPECT_FALSE(face->Advance(4, &advance));
    std::vector<TOutlineStep> steps;
    EXPECT_FALSE(face->Outline(0xFFFF, &steps));
    EXPECT_TRUE(face->Outline(face->GlyphForCharacter(U'V'), &steps));
    EXPECT_EQ(steps.size(), 4u); // move, two lines, and the line that closes the contour
    // The probe's kerning: "AV" -80 and "VA" -70.
    std::vector<TKernPair> pairs;
    ASSERT_EQ(face->KernPairs(&pairs), TFontStatus::kOk);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].value, -80);
    EXPECT_EQ(pairs[1].value, -70);
}

TEST(FontFaceTest, DamagedKernTablesGiveAClearError) {
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        TFontStatus expected;
    };
    // Numbers are big-endian. In "pairs beyond the data" the subtable announces 50 pairs of 6
    // bytes, 300 in all, while 4 bytes follow its header. In "next subtable beyond the data" the
    // first subtable has no pairs, but its length of 99 puts the second at offset 103 of 18 bytes.
    const std::vector<TCase> cases = {
        {"empty", {}, TFontStatus::kTruncated},
        {"unknown version", {0, 2, 0, 1}, TFontStatus::kUnknownFormat},
        {"subtable header cut", {0, 0, 0, 1, 0, 20}, TFontStatus::kTruncated},
        {"pairs beyond the data",
         {0, 0, 0, 1, 0, 0, 0, 20, 0, 1, 0, 50, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2},
         TFontStatus::kOffsetPastEnd},
        {"next subtable beyond the data",
         {0, 0, 0, 2, 0, 0, 0, 99, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         TFontStatus::kOffsetPastEnd},
        {"Apple layout cut", {0, 1, 0, 0, 0, 0}, TFontStatus::kTruncated},
    };
    for (const TCase& c : cases) {
        std::vector<TKernPair> pairs;
        EXPECT_EQ(ReadKernPairs(c.bytes.data(), c.bytes.size(), &pairs), c.expected) << c.what;
        // A refused table must leave no partly read pairs behind.
        EXPECT_TRUE(pairs.empty()) << c.what;
    }
    // Two subtables name the same pair: the values add up, unless the later one overrides.
    const std::vector<uint8_t> twice = {
        0, 0, 0, 2,                                      // version, count
        0, 0, 0, 20, 0,    1,    0, 1, 0, 0, 0, 0, 0, 0, // horizontal, one pair
        0, 1, 0, 2,  0xFF, 0xF6,                         // 1, 2: -10
        0, 0, 0, 20, 0,    1,    0, 1, 0, 0, 0, 0, 0, 0, // again
        0, 1, 0, 2,  0xFF, 0xFB};                        // 1, 2: -5
    std::vector<TKernPair> pairs;
    ASSERT_EQ(ReadKernPairs(twice.data(), twice.size(), &pairs), TFontStatus::kOk);
    ASSERT_EQ(pairs.size(), 1u);
    // The values are signed 16-bit numbers: 0xFFF6 is -10 and 0xFFFB is -5, which add up to -15.
    EXPECT_EQ(pairs[0].value, -15);
    std::vector<uint8_t> overriding = twice;
    // The second subtable starts at 24, after the 4-byte table header and the 20 bytes of the
    // first. Its coverage field is at 28 and 29, and the low byte takes 0x01 for horizontal plus
    // 0x08 for override.
    overriding[29] = 0x09; // horizontal and override
    // The vector still holds the pair from the call before; the single entry of -5 afterwards
    // shows that results are not appended to it.
    ASSERT_EQ(ReadKernPairs(overriding.data(), overriding.size(), &pairs), TFontStatus::kOk);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].value, -5);
}

TEST(FontFaceTest, BytesThatAreNoFaceAreRefused) {
    // A directory that reads, of one table that is of no use to FreeType.
    const std::vector<uint8_t> bytes = {0,   1,   0,   0,   0, 1, 0, 16, 0, 0, 0, 0, // offset table
                                        'Z', 'Z', 'Z', 'Z', 0, 0, 0, 0,  0, 0, 0, 28,
                                        0,   0,   0,   4, // record
                                        1,   2,   3,   4};
    TFontStatus status = TFontStatus::kOk;
    // The directory has 12 bytes and its one record 16, so the table lies at offset 28 with its 4
    // bytes inside the data. TFontFile therefore accepts the bytes, and the refusal has to come
    // from TFontFace::Open.
    auto file = TFontFile::FromBytes(bytes, 0, &status);
    ASSERT_TRUE(file) << FontStatusText(status);
    EXPECT_FALSE(TFontFace::Open(file, &status));
    EXPECT_EQ(status, TFontStatus::kFaceRefused);
    // A null file, which is what a failed TFontFile::Open hands on, must give a null face as well.
    EXPECT_FALSE(TFontFace::Open(nullptr, &status));
}

} // namespace
