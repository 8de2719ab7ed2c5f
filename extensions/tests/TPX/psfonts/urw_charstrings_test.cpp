// The charstrings of installed URW fonts, taken out with fontTools (charstring_dump.py), decode
// to FreeType's outlines, and their advance widths equal the WX values of the .afm files.
#include "core/tests/kernel_fixture.h"
#include "testing/test_paths.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// The same path is tested for existence and put into the command, so a missing interpreter gives a
// skip and not a failed dump.
constexpr const char* kCharstringPython = "/usr/bin/python3";

// Two digits make one byte, so "0b8e" gives 0x0b, 0x8e. The dump is split at blanks and an empty
// charstring would leave no word to read, hence "-" for no bytes.
std::vector<uint8_t> CharstringBytesFromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A font's charstrings as fontTools gives them, glyphs numbered in file order.
class TDumpAccess final : public TCharstringAccess {
public:
    // The output is collected whole and the exit status checked before parsing, so a failed dump
    // leaves the members as they were. False also comes back when no glyph line was read.
    bool Read(const std::string& font) {
        // The quotes keep a path with spaces one argument. Error output is dropped because the
        // exit status already tells of failure.
        const std::string command =
            std::string(kCharstringPython) + " '" +
            TestSourcePath("extensions/tests/TPX/psfonts/charstring_dump.py") + "' '" + font +
            "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return false;
        std::string text;
        char buffer[65536];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, got);
        if (pclose(pipe) != 0) return false;
        std::istringstream lines(text);
        std::string kind;
        while (lines >> kind) {
            if (kind == "format") {
                int f = 0;
                lines >> f;
                type2 = f == 2;
            } else if (kind == "widths") {
                lines >> defaultWidth >> nominalWidth;
            } else if (kind == "subr" || kind == "gsubr") {
                // The sets are keyed by number, but RunFrom takes their size for the bias. Empty
                // subroutines must therefore be stored too, or the calls would land on wrong
                // numbers.
                int i;
                std::string hex;
                lines >> i >> hex;
                (kind == "subr" ? subrs : gsubrs)[i] = CharstringBytesFromHex(hex);
            } else if (kind == "glyph") {
                std::string name, hex;
                lines >> name >> hex;
                // The number is taken before the name is appended, so names, charstrings and index
                // agree: the first glyph is 0 in all three.
                index[name] = uint16_t(names.size());
                names.push_back(name);
                charstrings.push_back(CharstringBytesFromHex(hex));
            } else if (kind == "encoding") {
                int code;
                std::string name;
                lines >> code >> name;
                standard[code] = name;
            }
        }
        return !charstrings.empty();
    }

    // The decoder is told its glyph before any byte is parsed. A number past the dump raises a
    // PostScript range error.
    void RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) override {
        if (glyph >= charstrings.size()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
        decoder->SetGlyph(glyph);
        Run(charstrings[glyph], decoder);
    }
    // The glyph does not matter, as the dump holds one set of local subroutines for the whole
    // font.
    void RunSubr(uint16_t, int32_t i, TCharStringDecoder* decoder) override {
        RunFrom(subrs, i, decoder);
    }
    uint16_t GlyphIndexForName(uint32_t) override { return 0; }
    void RunGlobalSubr(int32_t i, TCharStringDecoder* decoder) override {
        RunFrom(gsubrs, i, decoder);
    }
    float DefaultWidthX(uint16_t) override { return defaultWidth; }
    float NominalWidthX(uint16_t) override { return nominalWidth; }
    bool IsMultipleMaster() override { return false; }
    int32_t MasterCount() override { return 0; }
    float WeightAt(int32_t) override { return 0; }

    // Resolves an accented character's codes through the standard encoding.
    void ComposeCodes(TCharStringDecoder* decoder, int32_t bchar, int32_t achar, uint16_t* base,
                      uint16_t* accent) const {
        // A code missing from the encoding is an error, while a name the font lacks falls back to
        // glyph 0, the first one of the dump.
        auto lookup = [&](int32_t code) -> uint16_t {
            auto name = standard.find(code);
            if (name == standard.end()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
            auto found = index.find(name->second);
            return found == index.end() ? 0 : found->second;
        };
        (void)decoder;
        *base = lookup(bchar);
        *accent = lookup(achar);
    }

    bool type2 = false;
    std::vector<std::string> names;
    std::map<std::string, uint16_t> index;

private:
    // Type 2 subroutine numbers carry the bias of their count.
    void RunFrom(const std::map<int32_t, std::vector<uint8_t>>& set, int32_t i,
                 TCharStringDecoder* decoder) {
        // Type 1 numbers are used as they stand. In a Type 2 set of 2000 the bias is 1131, so
        // operand -131 calls subroutine 1000. In a set of 100 it is 107, and -107 calls subroutine
        // 0.
        if (type2) {
            const size_t n = set.size();
            i += n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
        }
        auto found = set.find(i);
        if (found == set.end()) MiniPS::ThrowPS(MiniPS::kRangeCheck);
        Run(found->second, decoder);
    }
    // Subroutines pass through here as well as glyphs, into the decoder that was handed in, so the
    // state of the decoder carries over from caller to subroutine.
    void Run(const std::vector<uint8_t>& bytes, TCharStringDecoder* decoder) {
        if (type2)
            decoder->ParseType2(bytes.data(), int32_t(bytes.size()));
        else
            decoder->ParseType1(bytes.data(), int32_t(bytes.size()));
    }

    float defaultWidth = 0;
    float nominalWidth = 0;
    std::map<int32_t, std::vector<uint8_t>> subrs, gsubrs;
    std::vector<std::vector<uint8_t>> charstrings;
    std::map<int32_t, std::string> standard;
};

// Accented characters composed through the dump's standard encoding.
template <class Base>
class TDumpDecoder final : public Base {
public:
    // The further arguments are those of the base: a sink for outlines, nothing for metrics.
    template <class... A>
    TDumpDecoder(TDumpAccess* access, A... more) : Base(access, more...), dump(access) {}
    // The two codes become glyph numbers of the dump, and the base class does the composing. Base
    // depends on the template parameter, so its method is found only through this.
    void Seac(int32_t, float asb, float adx, float ady, int32_t bchar, int32_t achar) override {
        uint16_t base = 0, accent = 0;
        dump->ComposeCodes(this, bchar, achar, &base, &accent);
        this->ComposeAccented(asb, adx, ady, base, accent);
    }

private:
    // Not owned: the access object has to outlive the decoder.
    TDumpAccess* dump;
};

// Cubic outlines as cycles of rounded on- and off-curve points per contour, each turned to
// begin at its least point (where a contour starts and whether its closing line is drawn are
// choices of each reader).
class TPointCycles {
public:
    // A move ends the contour before it, which is how contours are parted when the reader reports
    // no close.
    void Move(double x, double y) {
        Flush();
        Add(x, y, true);
    }
    void Line(double x, double y) { Add(x, y, true); }
    // Control points skip the duplicate test of Add, so a curve keeps both even where they
    // coincide.
    void Cubic(double a, double b, double c, double d, double x, double y) {
        cycle.push_back(Point(a, b, false));
        cycle.push_back(Point(c, d, false));
        Add(x, y, true);
    }
    std::string Text() {
        Flush();
        return text;
    }
    // A closing line back to the start repeats the first point and is dropped: 0 0, 10 0, 10 10, 0
    // 0 becomes three points. A contour left with one point gives no text.
    void Flush() {
        while (cycle.size() > 1 && cycle.front() == cycle.back())
            cycle.pop_back();
        if (cycle.size() > 1) {
            size_t best = 0;
            // Whole rotations are compared, not just first points, so a contour passing twice
            // through its least point still gets one definite start. The order is that of text
            // ("10 0 on" comes before "9 0 on"), which is enough as both sides use it. Direction
            // is kept.
            for (size_t r = 1; r < cycle.size(); ++r)
                for (size_t k = 0; k < cycle.size(); ++k) {
                    const std::string& a = cycle[(r + k) % cycle.size()];
                    const std::string& b = cycle[(best + k) % cycle.size()];
                    if (a != b) {
                        if (a < b) best = r;
                        break;
                    }
                }
            for (size_t k = 0; k < cycle.size(); ++k)
                text += cycle[(best + k) % cycle.size()] + ";";
            text += "\n";
        }
        cycle.clear();
    }

private:
    // Rounding to whole units lets float results match FreeType's integers. The on or off mark is
    // part of the text, so a control point never equals an end point.
    static std::string Point(double x, double y, bool on) {
        std::ostringstream s;
        s << std::lround(x) << ' ' << std::lround(y) << (on ? " on" : " off");
        return s.str();
    }
    void Add(double x, double y, bool on) {
        const std::string p = Point(x, y, on);
        // Lines of no length after rounding vanish here, so it makes no difference whether a
        // reader draws them.
        if (cycle.empty() || cycle.back() != p) cycle.push_back(p);
    }
    std::vector<std::string> cycle;
    std::string text;
};

class TCycleSink final : public IGlyphOutlineSink {
public:
    void MoveTo(float x, float y) override { cycles.Move(x, y); }
    void LineTo(float x, float y) override { cycles.Line(x, y); }
    // Charstrings draw lines and cubics only, so nothing is expected here.
    void QuadraticTo(float, float, float, float) override {}
    void CubicTo(float a, float b, float c, float d, float e, float f) override {
        cycles.Cubic(a, b, c, d, e, f);
    }
    void ClosePath() override { cycles.Flush(); }
    TPointCycles cycles;
};

// The FreeType callbacks are plain function pointers, so their lambdas capture nothing and get the
// cycles through the user pointer.
TPointCycles* Cycles(void* user) {
    return static_cast<TPointCycles*>(user);
}

std::string FreeTypeCycles(FT_Outline* outline) {
    TPointCycles cycles;
    // Zeroing also clears shift and delta, so coordinates arrive unchanged. Each callback returns
    // 0, since another value would stop the decomposition.
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        Cycles(u)->Move(double(to->x), double(to->y));
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        Cycles(u)->Line(double(to->x), double(to->y));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector*, const FT_Vector* to, void* u) {
        Cycles(u)->Line(double(to->x), double(to->y));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
        Cycles(u)->Cubic(double(a->x), double(a->y), double(b->x), double(b->y), double(to->x),
                         double(to->y));
        return 0;
    };
    FT_Outline_Decompose(outline, &funcs, &cycles);
    return cycles.Text();
}

// The WX of each named glyph of an .afm file.
std::map<std::string, int> AfmWidths(const std::string& path) {
    // A file that cannot be opened gives an empty map, which the test notices by its count of
    // checked widths.
    std::map<std::string, int> widths;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Only lines that begin with "C " are metrics. The blank keeps out "Comment" lines.
        if (line.rfind("C ", 0) != 0) continue;
        const size_t wx = line.find("WX "), n = line.find("; N ");
        if (wx == std::string::npos || n == std::string::npos) continue;
        // From "C 65 ; WX 667 ; N A ;" the number is read after "WX " and the name after "; N ",
        // giving A the width 667.
        const int width = std::stoi(line.substr(wx + 3));
        std::istringstream name(line.substr(n + 4));
        std::string glyph;
        name >> glyph;
        widths[glyph] = width;
    }
    return widths;
}

class URWCharstringsTest : public KernelTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(URWCharstringsTest, OutlinesEqualFreeTypesAndWidthsTheAfms) {
    const std::string path = GetParam();
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not installed";
    if (!std::filesystem::exists(kCharstringPython)) GTEST_SKIP() << "python3 is not installed";
    TDumpAccess access;
    if (!access.Read(path)) GTEST_SKIP() << "fontTools is not installed";
    const bool type1 = !access.type2;
    std::string afm = std::filesystem::path(path).replace_extension(".afm").string();
    // The .t1 fonts have their .afm beside them. An .otf borrows the one of the same stem from the
    // type1 directory, so C059-Roman.otf is held against C059-Roman.afm there.
    if (!type1) {
        afm = "/usr/share/fonts/type1/urw-base35/" + std::filesystem::path(path).stem().string() +
              ".afm";
    }
    const std::map<std::string, int> widths = AfmWidths(afm);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    int differing = 0, widthsChecked = 0, widthsDiffering = 0;
    for (uint16_t g = 0; g < access.names.size(); ++g) {
        const std::string& name = access.names[g];
        // FreeType may number glyphs otherwise, so they are matched by name. It answers 0 for an
        // unknown name too, which is why 0 is accepted for .notdef alone.
        const FT_UInt theirIndex = FT_Get_Name_Index(face, name.c_str());
        ASSERT_TRUE(theirIndex || name == ".notdef") << name;
        // Without scaling the outline is in font units, like the decoder's. The next load reuses
        // the glyph slot, so the text is taken at once.
        ASSERT_EQ(FT_Load_Glyph(face, theirIndex, FT_LOAD_NO_SCALE), 0) << name;
        const std::string theirs = FreeTypeCycles(&face->glyph->outline);

        TCycleSink sink;
        TDumpDecoder<TCharStringGlyphDataAccess> outline(&access, &sink);
        RunCharstringReporting(&access, g, &outline);
        const std::string ours = sink.cycles.Text();
        // All differing glyphs are counted, but only the first three are printed.
        if (ours != theirs && ++differing <= 3)
            ADD_FAILURE() << path << " glyph " << name << "\nours:\n"
                          << ours << "FreeType:\n"
                          << theirs;

        // The width takes a second run of the same charstring, through the collector instead of
        // the sink.
        TDumpDecoder<TCharStringMetricCollector> metrics(&access);
        RunCharstringReporting(&access, g, &metrics);
        int16_t width = 0;
        metrics.GetMetrics(&width, nullptr, nullptr);
        auto wx = widths.find(name);
        if (wx != widths.end()) {
            ++widthsChecked;
            if (wx->second != width && ++widthsDiffering <= 3)
                ADD_FAILURE() << name << " width " << width << " afm " << wx->second;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(widthsDiffering, 0);
    // Without this floor, a missing or unreadable .afm would pass with no width compared.
    EXPECT_GT(widthsChecked, 200);
    // The face goes first, because FT_Done_FreeType would destroy it along with the library.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// The two .t1 fonts take the Type 1 branch and the two .otf fonts the Type 2 branch with its
// biased subroutines.
INSTANTIATE_TEST_SUITE_P(
    Installed, URWCharstringsTest,
    ::testing::Values("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                      "/usr/share/fonts/type1/urw-base35/NimbusRoman-Italic.t1",
                      "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                      "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf"));

} // namespace
