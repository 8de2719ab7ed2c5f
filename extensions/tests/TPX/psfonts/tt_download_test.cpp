// The TrueType font download: a text page printed through the PostScript focus carries its
// font as Type 42, as Type 1 or as both; the sfnts strings, the subset tables and the dynamic
// encodings; damaged fonts that print with a substitute.
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/services/atoms.h"
#include "core/services/service_registry.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/text_object.h"
#include "extensions/TPX/text_run.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/ps_font_manager.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/ps_type_face.h"
#include "extensions/TPX/psfonts/tt_base_ps_font.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/TPX/type1/t1_font_handler.h"
#include "extensions/TPX/win_type_face.h"
#include "host/fonts/font_file.h"
#include "extensions/TPX/psfonts/tt_glyf_to_ps.h"
#include "extensions/TPX/psfonts/tt_type1_charstrings.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "extensions/tests/TPX/psfonts/download_fixture.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "print/postscript/ps_focus.h"
#include "print/ppd/ppd_parser.h"
#include "runtime/extensions/domain.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern CDomain* gOwnDomain;

using namespace TPX;
using namespace DownloadTests;

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kShownText = "Hamburgefonstiv 0123 AVWay";

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class TTDownloadTest : public FontDownloadTest {};

// The pieces of the first sfnts array: each string's bytes (with its pad byte).
std::vector<std::vector<uint8_t>> SfntsStrings(const std::string& program) {
    std::vector<std::vector<uint8_t>> strings;
    size_t at = program.find("/sfnts[<");
    if (at == std::string::npos) return strings;
    at += 8;
    const size_t end = program.find(">]def", at);
    std::vector<uint8_t> current;
    int nibble = -1;
    for (size_t i = at; i < end; ++i) {
        const char c = program[i];
        if (c == '>') {
            strings.push_back(current);
            current.clear();
            continue;
        }
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            current.push_back(uint8_t(nibble << 4 | v));
            nibble = -1;
        }
    }
    strings.push_back(current);
    return strings;
}

// The sfnt the strings carry: each string without its pad byte.
std::vector<uint8_t> Reassembled(const std::vector<std::vector<uint8_t>>& strings) {
    std::vector<uint8_t> font;
    for (const auto& s : strings) {
        EXPECT_FALSE(s.empty());
        if (s.empty()) continue;
        EXPECT_EQ(s.back(), 0) << "each string ends in its pad byte";
        font.insert(font.end(), s.begin(), s.end() - 1);
    }
    return font;
}

// Checks the sfnt's directory and checksums: the whole font sums to 0xB1B0AFBA.
void ExpectSoundSfnt(const std::vector<uint8_t>& font, std::map<std::string, uint32_t>* offsets) {
    ASSERT_GE(font.size(), 12u);
    const uint32_t n = uint32_t(font[4] << 8 | font[5]);
    ASSERT_GE(font.size(), 12u + 16u * n);
    uint32_t sum = 0;
    std::vector<uint8_t> padded = font;
    padded.resize((padded.size() + 3) & ~size_t(3), 0);
    for (size_t i = 0; i < padded.size(); i += 4)
        sum += Be32(&padded[i]);
    EXPECT_EQ(sum, 0xB1B0AFBAu);
    for (uint32_t r = 0; r < n; ++r) {
        const uint8_t* rec = &font[12 + 16 * r];
        const std::string tag(reinterpret_cast<const char*>(rec), 4);
        const uint32_t offset = Be32(rec + 8), length = Be32(rec + 12);
        ASSERT_LE(uint64_t(offset) + length, font.size()) << tag;
        (*offsets)[tag] = offset;
    }
}

TEST_F(TTDownloadTest, DejaVuPrintsAsType42AsType1AndAsBothWithItsOwnGlyphs) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    const std::vector<std::string> lines = {kShownText, "The quick brown fox", "jumps over"};
    std::vector<std::u16string> wide;
    for (const std::string& line : lines)
        wide.emplace_back(line.begin(), line.end());
    struct TCase {
        int32_t rasterizer;
        const char* fontType;
        const char* absent;
    } cases[] = {{1, "/FontType 42 def", "eexec"},
                 {-1, "/FontType 1 def", "/sfnts["},
                 {0, "type42known condLoad", nullptr}};
    std::map<int32_t, TRenderedPage> pages;
    for (const TCase& c : cases) {
        bool shown = false;
        const std::string program = PrintedPage(handler.Get(), c.rasterizer, wide, &shown);
        EXPECT_TRUE(shown);
        // One download, under the subset's name, listed as supplied.
        const std::string begin = "%%BeginResource: font TPXAAA+DejaVuSans\n";
        ASSERT_NE(program.find(begin), std::string::npos) << c.rasterizer;
        EXPECT_EQ(program.find(begin, program.find(begin) + 1), std::string::npos);
        EXPECT_NE(program.find("%%DocumentSuppliedResources: font TPXAAA+DejaVuSans"),
                  std::string::npos);
        EXPECT_NE(program.find(c.fontType), std::string::npos) << c.rasterizer;
        if (c.absent) {
            EXPECT_EQ(program.find(c.absent), std::string::npos) << c.rasterizer;
        }
        // The first encoding is the font's own: no re-encoding of it.
        EXPECT_EQ(program.find(" copyfontdict/Encoding"), std::string::npos);
        EXPECT_NE(program.find("]:mf def"), std::string::npos);
        EXPECT_NE(program.find("xsh\n"), std::string::npos);
        if (!HasGhostscript()) continue;
        pages[c.rasterizer] = RenderWithGhostscript(program);
        ASSERT_TRUE(pages[c.rasterizer].failure.empty()) << pages[c.rasterizer].failure;
        EXPECT_GT(InkPixels(pages[c.rasterizer]), 1500u) << c.rasterizer;
    }
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    // The same outlines whatever the program's type (Type 1 lacks the TrueType hints, which
    // move edges by a pixel); the printer's Helvetica looks otherwise.
    const size_t ink = InkPixels(pages[1]);
    EXPECT_LE(DifferingPixels(pages[1], pages[-1]), ink / 3);
    EXPECT_LE(DifferingPixels(pages[1], pages[0]), ink / 20);
    std::string helvetica = "%!PS\n/Helvetica findfont[24 0 0 -24 0 0]makefont setfont\n"
                            "0 792 translate 1 -1 scale\n";
    float y = 80;
    for (const std::string& line : lines) {
        helvetica += "40 " + std::to_string(int(y)) + " moveto (" + line + ") show\n";
        y += 40;
    }
    const TRenderedPage other = RenderWithGhostscript(helvetica + "showpage\n");
    ASSERT_TRUE(other.failure.empty()) << other.failure;
    EXPECT_GT(DifferingPixels(pages[1], other), ink / 4);
}

// The whole font (no subset): the strings break only between glyphs and stay below 65535
// bytes; the sfnt they carry is whole, its checksums right.
TEST_F(TTDownloadTest, WholeFontSfntsBreakBetweenGlyphs) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    for (bool subset : {false, true}) {
        TVectorStream out;
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        const TRect letter{0, 0, 612 << 16, 792 << 16};
        focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out, nullptr);
        XTTglyfToPS* writer = new XTTglyfToPS;
        if (subset)
            for (uint32_t g = 0; g < handler->GetGlyphCount(); g += 2)
                writer->UseGlyph(uint16_t(g));
        writer->Setup(manager.Get(), handler.Get(), XPSStandardEncoding::Instance()->Intern("X"),
                      kTTModeType42, subset ? kTTFlagBase | kTTFlagSubset : kTTFlagBase);
        writer->Emit(focus.Get());
        EXPECT_EQ(writer->Subsetting(), subset);
        if (subset) {
            EXPECT_FALSE(writer->GlyfCuts().empty());
        }
        writer->Release();
        focus->Close(nullptr);
        out.Flush();
        const std::string program(out.bytes.begin(), out.bytes.end());
        const auto strings = SfntsStrings(program);
        ASSERT_GT(strings.size(), 3u) << subset;
        for (const auto& s : strings)
            EXPECT_LE(s.size(), 65534u);
        const std::vector<uint8_t> font = Reassembled(strings);
        std::map<std::string, uint32_t> offsets;
        ExpectSoundSfnt(font, &offsets);
        ASSERT_TRUE(offsets.count("glyf") && offsets.count("loca") && offsets.count("head"));
        EXPECT_EQ(offsets.size(), 9u) << "DejaVu Sans has all nine tables";
        // Every string boundary inside 'glyf' falls on a glyph's start in 'loca'.
        const bool longLoca = font[offsets["head"] + 51] == 1;
        const uint32_t glyphs =
            uint32_t(font[offsets["maxp"] + 4] << 8 | font[offsets["maxp"] + 5]);
        std::vector<uint32_t> starts;
        for (uint32_t g = 0; g <= glyphs; ++g) {
            const uint8_t* p = &font[offsets["loca"] + (longLoca ? 4 : 2) * g];
            starts.push_back(longLoca ? Be32(p) : uint32_t(p[0] << 8 | p[1]) * 2);
        }
        size_t boundary = 0;
        for (size_t i = 0; i + 1 < strings.size(); ++i) {
            boundary += strings[i].size() - 1;
            if (boundary <= offsets["glyf"] || boundary >= offsets["glyf"] + starts.back())
                continue;
            const uint32_t inGlyf = uint32_t(boundary - offsets["glyf"]);
            EXPECT_NE(std::find(starts.begin(), starts.end(), inGlyf), starts.end()) << inGlyf;
        }
    }
}

// The codes of the dynamic encodings, for runs of new and known glyphs.
class XAcceptingBase final : public XPSBaseFont {
public:
    XAcceptingBase(IPSFontManager* manager, IFontHandler* handler)
        : XPSBaseFont(manager, 1, nullptr), handler(handler) {}
    IPSFont* EncodeGlyph(uint16_t* glyphs, int32_t* count) override {
        if (!encoder) {
            TempRef<IPSFont> made;
            made.Attach(new XPSFontEncoder(manager, this, handler));
            AddDependent(made.Get());
            encoder = dependents.back();
        }
        return encoder->EncodeGlyph(glyphs, count);
    }
    void SendInsertion(Sorvex::IPSFocus*, Sorvex::IPSInsertionNotifier*) override {}
    std::vector<uint16_t> accepted;
    bool UseGlyph(uint16_t g) override {
        accepted.push_back(g);
        return true;
    }

private:
    IFontHandler* handler;
};

TEST_F(TTDownloadTest, DynamicEncodingsGiveCodesFrom33AndStartAnewWhenFull) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    TempRef<XAcceptingBase> base;
    base.Attach(new XAcceptingBase(manager.Get(), handler.Get()));
    // Runs in turn on one base font: the glyphs, then the pieces (codes of each) expected.
    struct TRun {
        std::vector<uint16_t> glyphs;
        std::vector<std::vector<uint8_t>> pieces;
        std::vector<int32_t> encodings; // the index of each piece's encoding among the encoder's
    };
    auto range = [](uint16_t first, int n) {
        std::vector<uint16_t> g;
        for (int i = 0; i < n; ++i)
            g.push_back(uint16_t(first + i));
        return g;
    };
    auto codes = [](int first, int n) {
        std::vector<uint8_t> c;
        for (int i = 0; i < n; ++i)
            c.push_back(uint8_t(first + i));
        return c;
    };
    std::vector<TRun> runs = {
        {{36, 37, 36}, {{33, 34, 33}}, {0}},
        {range(36, 223), {codes(33, 223)}, {0}},
        // The first encoding is full: 300 new glyphs fill a second one and start a third.
        {range(300, 300), {codes(33, 223), codes(33, 77)}, {1, 2}},
        // A glyph of the full first encoding used again gets a code in the newest.
        {{36}, {{33 + 77}}, {2}},
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        std::vector<uint16_t> glyphs = runs[r].glyphs;
        size_t done = 0;
        for (size_t p = 0; p < runs[r].pieces.size(); ++p) {
            int32_t n = int32_t(glyphs.size() - done);
            TempRef<IPSFont> node;
            node.Attach(base->EncodeGlyph(&glyphs[done], &n));
            ASSERT_TRUE(node) << r << " " << p;
            ASSERT_EQ(size_t(n), runs[r].pieces[p].size()) << r << " " << p;
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(glyphs[done + size_t(i)], runs[r].pieces[p][size_t(i)]) << r << " " << i;
            auto* encoder = dynamic_cast<XPSFontEncoder*>(base->DependentAt(0));
            ASSERT_NE(encoder, nullptr);
            EXPECT_EQ(node.Get(), encoder->EncodingAt(runs[r].encodings[p])) << r << " " << p;
            done += size_t(n);
        }
        EXPECT_EQ(done, glyphs.size()) << r;
    }
    // The encoding array names the codes in use and leaves the others ".notdef".
    auto* encoder = dynamic_cast<XPSFontEncoder*>(base->DependentAt(0));
    TempRef<IPSEncoding> first;
    first.Attach(
        static_cast<IPSEncoding*>(encoder->EncodingAt(0)->AcquireInterface(IID_IPSEncoding)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->HasGlyph(36), 1);
    EXPECT_EQ(first->HasGlyph(600), 0);
    {
        TVectorStream out;
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        const TRect letter{0, 0, 612 << 16, 792 << 16};
        focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out, nullptr);
        first->WriteEncoding(focus.Get());
        focus->Close(nullptr);
        out.Flush();
        const std::string text(out.bytes.begin(), out.bytes.end());
        EXPECT_EQ(text.find("256 array 0 1 255{1 index exch/.notdef put}for\n"), 0u);
        EXPECT_NE(text.find("dup 33/A put\n"), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("dup 34/B put\n"), std::string::npos);
        EXPECT_EQ(text.find("dup 32/"), std::string::npos);
        EXPECT_NE(text.find("readonly\n"), std::string::npos);
    }
    base->DropDependents();
}

// Damaged fonts: the writer says what is wrong, and the printed page shows the text in the
// substitute font.
TEST_F(TTDownloadTest, DamagedFontsGiveAClearErrorAndPrintWithASubstitute) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const std::vector<uint8_t> good = ReadBytes(kDejaVu);
    auto record = [&good](const char* tag) -> size_t {
        const uint32_t n = uint32_t(good[4] << 8 | good[5]);
        for (uint32_t r = 0; r < n; ++r)
            if (std::memcmp(&good[12 + 16 * r], tag, 4) == 0) return 12 + 16 * r;
        return 0;
    };
    [[maybe_unused]] auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8);
        b[at + 3] = uint8_t(v);
    };
    struct TDamage {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int32_t status;
    } damages[] = {
        {"'loca' offsets that run backwards",
         [&](std::vector<uint8_t>& b) {
             const size_t loca = Be32(&b[record("loca") + 8]);
             const size_t length = Be32(&b[record("loca") + 12]);
             const bool longOffsets = b[Be32(&b[record("head") + 8]) + 51] == 1;
             const size_t step = longOffsets ? 4 : 2;
             for (size_t at = loca + step * 30, i = 0; at + step <= loca + length; at += step, ++i)
                 for (size_t k = 0; k < step; ++k)
                     b[at + k] = (i % 2) ? 0 : 0xFF;
         },
         int32_t(0x8313A018)},
        {"'glyf' cut short", [&](std::vector<uint8_t>& b) { put32(b, record("glyf") + 12, 1000); },
         int32_t(0x8313A018)},
    };
    for (const TDamage& d : damages) {
        std::vector<uint8_t> bytes = good;
        d.damage(bytes);
        TempRef<IFontHandler> handler = Handler(bytes);
        ASSERT_TRUE(handler) << d.what << std::hex << lastStatus;
        // The writer itself.
        {
            TempRef<XPSFontManager> manager;
            manager.Attach(new XPSFontManager);
            XTTglyfToPS* writer = new XTTglyfToPS;
            for (uint16_t g : {36, 37, 38})
                writer->UseGlyph(g);
            TVectorStream out;
            TempRef<Sorvex::XPSFocus> focus;
            focus.Attach(new Sorvex::XPSFocus);
            const TRect letter{0, 0, 612 << 16, 792 << 16};
            focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out,
                        nullptr);
            EXPECT_ERROR_STATUS(
                {
                    writer->Setup(manager.Get(), handler.Get(), 1, kTTModeBoth,
                                  kTTFlagBase | kTTFlagSubset);
                    writer->Emit(focus.Get());
                },
                d.status);
            writer->Release();
            focus->Close(nullptr);
        }
        // The page.
        bool shown = false;
        const std::string program = PrintedPage(handler.Get(), 0, {u"ABC"}, &shown);
        EXPECT_NE(program.find("/Helvetica findfont"), std::string::npos) << d.what;
        EXPECT_EQ(program.find("/sfnts["), std::string::npos) << d.what;
        if (!HasGhostscript()) continue;
        const TRenderedPage page = RenderWithGhostscript(program);
        ASSERT_TRUE(page.failure.empty()) << d.what << ": " << page.failure;
        EXPECT_GT(InkPixels(page), 100u) << d.what;
    }
}

// A line of more glyphs than one encoding holds: the first encoding is the font's own, the
// second a re-encoded copy; the page draws every glyph.
TEST_F(TTDownloadTest, ALineOfManyGlyphsIsShownInTwoEncodings) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    std::u16string line;
    for (char16_t c = 0x21; c < 0x21 + 300; ++c)
        if (c < 0x7F || c > 0xA0) line += c;
    bool shown = false;
    const std::string program = PrintedPage(handler.Get(), 1, {line.substr(0, 30), line}, &shown);
    EXPECT_TRUE(shown);
    const size_t recoded = program.find(" copyfontdict/Encoding");
    ASSERT_NE(recoded, std::string::npos);
    EXPECT_EQ(program.find(" copyfontdict/Encoding", recoded + 1), std::string::npos);
    EXPECT_NE(program.find("/customfont currentdict end definefont/f"), std::string::npos);
    // One download, one scaling per encoding.
    EXPECT_EQ(program.find("%%BeginResource: font", program.find("%%BeginResource: font T") + 1),
              std::string::npos);
    size_t scalings = 0;
    for (size_t at = program.find("]:mf def"); at != std::string::npos;
         at = program.find("]:mf def", at + 1))
        ++scalings;
    EXPECT_EQ(scalings, 2u);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage page = RenderWithGhostscript(program);
    ASSERT_TRUE(page.failure.empty()) << page.failure;
    EXPECT_GT(InkPixels(page), 4000u);
}

// Subset names: the letters before "+" count like an odometer.
TEST(PSFontManagerPrefix, SubsetPrefixesCountFromTPXAAA) {
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    std::vector<std::string> got;
    for (int i = 0; i < 28; ++i)
        got.push_back(manager->NextSubsetPrefix());
    EXPECT_EQ(got[0], "TPXAAA+");
    EXPECT_EQ(got[1], "TPXAAB+");
    EXPECT_EQ(got[25], "TPXAAZ+");
    EXPECT_EQ(got[26], "TPXABA+");
    EXPECT_EQ(got[27], "TPXABB+");
    EXPECT_EQ(manager->NewFontNumber(), 1);
    EXPECT_EQ(manager->NewFontNumber(), 2);
}

// The Type 1 charstring numbers and commands.
TEST(TTType1Charstrings, NumbersTakeTheirShortestForm) {
    const struct {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {139}},
                 {-107, {32}},
                 {107, {246}},
                 {108, {247, 0}},
                 {1131, {250, 255}},
                 {-108, {251, 0}},
                 {-1131, {254, 255}},
                 {1132, {255, 0, 0, 4, 108}},
                 {-1132, {255, 255, 255, 251, 148}}};
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        AppendCharstringNumber(&out, c.value);
        EXPECT_EQ(out, c.bytes) << c.value;
    }
    std::vector<uint8_t> out;
    AppendCharstringCommand(&out, 1006);
    AppendCharstringCommand(&out, 13);
    EXPECT_EQ(out, (std::vector<uint8_t>{12, 6, 13}));
}

// One glyph's data as the 'glyf' table gives it.
class XOneGlyph final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTTGlyphOutline>> {
public:
    explicit XOneGlyph(std::vector<uint8_t> data) : data(std::move(data)) {}
    const uint8_t* GetGlyphData(uint16_t, int32_t* length) override {
        *length = int32_t(data.size());
        return data.data();
    }
    void GlyphBounds(uint16_t, int16_t*, int16_t*, int16_t*, int16_t*) override {}
    uint32_t GlyfLength() override { return uint32_t(data.size()); }
    uint32_t GlyfChecksum() override { return 0; }

private:
    std::vector<uint8_t> data;
};

struct TPathPoint {
    int32_t x, y;
    bool operator==(const TPathPoint&) const = default;
};

// The points a plain charstring reaches: the end of each move, line and curve, and "close".
std::vector<std::pair<char, TPathPoint>> PathOf(const std::vector<uint8_t>& cs) {
    std::vector<std::pair<char, TPathPoint>> path;
    std::vector<int32_t> n;
    TPathPoint p{0, 0};
    for (size_t i = 0; i < cs.size(); ++i) {
        const uint8_t b = cs[i];
        if (b >= 32 && b <= 246) {
            n.push_back(b - 139);
        } else if (b >= 247 && b <= 250) {
            n.push_back((b - 247) * 256 + cs[++i] + 108);
        } else if (b >= 251 && b <= 254) {
            n.push_back(-(b - 251) * 256 - cs[++i] - 108);
        } else if (b == 255) {
            n.push_back(int32_t(Be32(&cs[i + 1])));
            i += 4;
        } else {
            auto at = [&](size_t k) { return n.at(k); };
            switch (b) {
            case 13:
                p = {at(0), 0};
                break;
            case 21:
                p = {p.x + at(0), p.y + at(1)};
                path.push_back({'m', p});
                break;
            case 22:
                p.x += at(0);
                path.push_back({'m', p});
                break;
            case 4:
                p.y += at(0);
                path.push_back({'m', p});
                break;
            case 5:
                p = {p.x + at(0), p.y + at(1)};
                path.push_back({'l', p});
                break;
            case 6:
                p.x += at(0);
                path.push_back({'l', p});
                break;
            case 7:
                p.y += at(0);
                path.push_back({'l', p});
                break;
            case 8:
                p = {p.x + at(0) + at(2) + at(4), p.y + at(1) + at(3) + at(5)};
                path.push_back({'c', p});
                break;
            case 30:
                p = {p.x + at(1) + at(3), p.y + at(0) + at(2)};
                path.push_back({'c', p});
                break;
            case 31:
                p = {p.x + at(0) + at(1), p.y + at(2) + at(3)};
                path.push_back({'c', p});
                break;
            case 9:
                path.push_back({'z', p});
                break;
            default:
                break;
            }
            n.clear();
        }
    }
    return path;
}

// A contour all off the curve starts and closes at the midpoint of its first two points, each
// curve ends exactly on its midpoint (the truncated thirds do not add up), and a contour of one
// point draws nothing.
TEST(TTType1Charstrings, OffCurveContoursEndExactlyWhereTheyStart) {
    std::vector<uint8_t> g;
    auto u16 = [&g](int32_t v) {
        g.push_back(uint8_t(uint16_t(v) >> 8));
        g.push_back(uint8_t(v));
    };
    u16(2);                             // contours
    u16(0), u16(0), u16(201), u16(200); // box
    u16(0), u16(4);                     // end points: a lone point, then four
    u16(0);                             // no instructions
    for (int i = 0; i < 5; ++i)
        g.push_back(0); // flags: off the curve, 16-bit deltas
    const int32_t xs[5] = {7, 0, 100, 201, 1}, ys[5] = {7, 0, 1, 101, 200};
    for (int pass = 0; pass < 2; ++pass) {
        int32_t last = 0;
        for (int i = 0; i < 5; ++i) {
            const int32_t v = pass == 0 ? xs[i] : ys[i];
            u16(v - last);
            last = v;
        }
    }
    TempRef<XOneGlyph> glyph;
    glyph.Attach(new XOneGlyph(g));
    const auto path = PathOf(TrueTypeGlyphCharstring(glyph.Get(), nullptr, 1, 0));
    const TPathPoint start{50, 0};
    const std::vector<TPathPoint> ends = {{150, 51}, {101, 150}, {0, 100}, start};
    ASSERT_EQ(path.size(), 1 + ends.size() + 1);
    EXPECT_EQ(path.front().first, 'm');
    EXPECT_EQ(path.front().second, start);
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_EQ(path[1 + i].first, 'c') << i;
        EXPECT_EQ(path[1 + i].second, ends[i]) << i;
    }
    EXPECT_EQ(path.back().first, 'z');
    EXPECT_EQ(path.back().second, start);
}

} // namespace

// ---- faces made up for a family that lacks them ----

// The number n of the font defined as "/f<n> <parent> ... <procedure> def", -1 when none is.
int32_t MadeUpFontNumber(const std::string& program, const std::string& procedure,
                         std::string* parent = nullptr) {
    const size_t at = program.find(procedure + " def\n");
    if (at == std::string::npos) return -1;
    const size_t start = program.rfind("/f", at);
    if (start == std::string::npos) return -1;
    const size_t space = program.find(' ', start);
    if (parent) *parent = program.substr(space + 1, at - space - 1);
    return std::stoi(program.substr(start + 2, space - start - 2));
}

// Bold, italic, outline and shadow made up over the downloaded font: each is a font of its
// own under the encoding, the scaling under it; italic over a made-up bold; the pages draw
// thicker, slanted and hollow letters.
TEST_F(TTDownloadTest, MadeUpFacesAreDefinedOverTheEncodingAndDrawn) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    const std::vector<std::u16string> lines = {u"Hamburgefonstiv", u"THE QUICK BROWN FOX"};
    struct TCase {
        const char* what;
        int32_t synthetic;
        const char* procedure; // the face the scaling hangs under
        const char* width;     // the outline's width set before it, or null
    } cases[] = {
        {"bold", 0x01, ":msb", nullptr},       {"italic", 0x02, ":mi", nullptr},
        {"outline", 0x08, ":mo", "0.012"},     {"bold outline", 0x09, ":mo", "0.036"},
        {"shadow", 0x10, ":ms", "0.012"},      {"bold shadow", 0x11, ":ms", "0.036"},
        {"bold italic", 0x03, ":mi", nullptr},
    };
    bool shown = false;
    const std::string regular = PrintedPage(handler.Get(), 1, lines, &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(regular.find("VorlanoFontStyles"), std::string::npos);
    std::map<std::string, TRenderedPage> pages;
    // Fine enough that the outlines' widths show.
    constexpr int kDpi = 150;
    if (HasGhostscript()) pages["regular"] = RenderWithGhostscript(regular, kDpi);
    for (const TCase& c : cases) {
        const std::string program = PrintedPage(handler.Get(), 1, lines, &shown, c.synthetic);
        EXPECT_TRUE(shown) << c.what;
        EXPECT_NE(program.find("%%BeginResource: procset VorlanoFontStyles"), std::string::npos)
            << c.what;
        std::string parent;
        const int32_t face = MadeUpFontNumber(program, c.procedure, &parent);
        ASSERT_GT(face, 0) << c.what;
        if (c.width) {
            EXPECT_NE(parent.find(std::string("/ow ") + c.width + " store "), std::string::npos)
                << c.what << ": " << parent;
        }
        // The size is given last, to the made-up face: a 24-point font, upright on the page.
        EXPECT_NE(program.find(" f" + std::to_string(face) + "\n[24. 0. 0. -24. 0. 0.]:mf def"),
                  std::string::npos)
            << c.what;
        if (c.synthetic == 0x03) {
            // The italic slants the made-up bold, which stands on the font itself.
            std::string boldParent;
            const int32_t bold = MadeUpFontNumber(program, ":msb", &boldParent);
            ASSERT_GT(bold, 0);
            EXPECT_EQ(parent, "f" + std::to_string(bold) + "\n");
            EXPECT_NE(boldParent.find("/TPXAAA+DejaVuSans findfont"), std::string::npos);
        } else {
            EXPECT_NE(parent.find("/TPXAAA+DejaVuSans findfont"), std::string::npos)
                << c.what << ": " << parent;
        }
        // A hollow face strokes the glyphs' paths, which the printer gets from a Type 1 copy.
        const bool hollow = (c.synthetic & 0x18) != 0;
        EXPECT_EQ(program.find("/FontType 1 def") != std::string::npos, hollow) << c.what;
        if (!HasGhostscript()) continue;
        pages[c.what] = RenderWithGhostscript(program, kDpi);
        ASSERT_TRUE(pages[c.what].failure.empty()) << c.what << ": " << pages[c.what].failure;
    }
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const size_t ink = InkPixels(pages["regular"]);
    ASSERT_GT(ink, 2000u);
    // Bold is thicker; italic as heavy but elsewhere; an outline is lighter than the letters
    // it rims; a shadow adds its offset copy to the outline.
    EXPECT_GT(InkPixels(pages["bold"]), ink * 115 / 100);
    EXPECT_GT(InkPixels(pages["italic"]), ink * 85 / 100);
    EXPECT_LT(InkPixels(pages["italic"]), ink * 115 / 100);
    EXPECT_GT(DifferingPixels(pages["italic"], pages["regular"]), ink / 3);
    EXPECT_LT(InkPixels(pages["outline"]), ink);
    EXPECT_GT(InkPixels(pages["outline"]), ink / 4);
    EXPECT_GT(InkPixels(pages["bold outline"]), InkPixels(pages["outline"]));
    EXPECT_GT(InkPixels(pages["shadow"]), InkPixels(pages["outline"]) * 13 / 10);
    EXPECT_GT(DifferingPixels(pages["shadow"], pages["outline"]), ink / 4);
    EXPECT_GT(InkPixels(pages["bold italic"]), InkPixels(pages["italic"]) * 115 / 100);
}

// At language level 3 the printer strokes Type 42 glyphs itself: no Type 1 copy is sent.
TEST_F(TTDownloadTest, HollowFacesAtLevel3KeepTheType42Font) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    const std::string program = PrintedPage(handler.Get(), 1, {u"Outline"}, nullptr, 0x08,
                                            [](XPSFontManager* m) { m->SetLanguageLevel(3); });
    EXPECT_GT(MadeUpFontNumber(program, ":mo"), 0);
    EXPECT_EQ(program.find("/FontType 1 def"), std::string::npos);
    EXPECT_NE(program.find("/FontType 42 def"), std::string::npos);
}

// ---- fonts the printer has ----

// A font named, not downloaded: when nothing is downloaded, and when the printer's PPD lists
// it (unless every font is downloaded). Its text is re-encoded by glyph names.
TEST_F(TTDownloadTest, PrinterFontsAreNamedAndNotDownloaded) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    auto listing = [](XPSFontManager* m, const char* font) {
        const std::string ppd = std::string("*PPD-Adobe: \"4.3\"\n*Font ") + font +
                                ": Standard \"(001.000)\" Standard ROM\n";
        auto* stream = new TVectorStream(0, false);
        stream->bytes.assign(ppd.begin(), ppd.end());
        {
            TPPDParser parser(stream);
            m->TakePrinterFonts(&parser);
        }
        stream->Release();
    };
    struct TCase {
        const char* what;
        std::function<void(XPSFontManager*)> prepare;
        bool named;
    } cases[] = {
        {"nothing downloaded", [](XPSFontManager* m) { m->SetDownloadMode(kPSDownloadNever); },
         true},
        {"listed by the printer", [&](XPSFontManager* m) { listing(m, "DejaVuSans"); }, true},
        {"another font listed", [&](XPSFontManager* m) { listing(m, "Courier"); }, false},
        {"every font downloaded",
         [&](XPSFontManager* m) {
             listing(m, "DejaVuSans");
             m->SetDownloadMode(kPSDownloadAll);
         },
         false},
    };
    for (const TCase& c : cases) {
        bool shown = false;
        const std::string program =
            PrintedPage(handler.Get(), 1, {u"Named fonts"}, &shown, 0, c.prepare);
        EXPECT_TRUE(shown) << c.what;
        const bool downloaded = program.find("%%BeginResource: font") != std::string::npos;
        EXPECT_EQ(downloaded, !c.named) << c.what;
        EXPECT_EQ(program.find("%%IncludeResource: font DejaVuSans\n") != std::string::npos,
                  c.named)
            << c.what;
        EXPECT_EQ(program.find("%%DocumentNeededResources: font DejaVuSans\n") != std::string::npos,
                  c.named)
            << c.what;
        if (!c.named) continue;
        EXPECT_EQ(program.find("%%DocumentSuppliedResources:"), std::string::npos) << c.what;
        // The printer's font, re-encoded with the names of the glyphs shown.
        EXPECT_NE(program.find("/DejaVuSans findfont\n0 copyfontdict/Encoding\n"),
                  std::string::npos)
            << c.what;
        EXPECT_NE(program.find("/N put\n"), std::string::npos) << c.what;
        if (!HasGhostscript()) continue;
        const TRenderedPage page = RenderWithGhostscript(program);
        ASSERT_TRUE(page.failure.empty()) << c.what << ": " << page.failure;
        EXPECT_GT(InkPixels(page), 300u) << c.what;
    }
}

// ---- installed Type 1 fonts ----

namespace {

constexpr const char* kNimbusSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// A Type 1 typeface as the font service has it: it gives its font file again as .pfb
// segments read as text.
class XTestType1Face final : public Sorvex::XBase<Sorvex::TInterfaceList<IPSTypeFace>> {
public:
    explicit XTestType1Face(std::vector<uint8_t> bytes) {
        HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
        file = HostFonts::TFontFile::FromBytes(std::move(bytes), 0, &status);
    }
    CpfbStream* OpenFontStream(int32_t) override { return file ? new CpfbStream(*file) : nullptr; }
    bool Opens() const { return file != nullptr; }

private:
    std::shared_ptr<HostFonts::TFontFile> file;
};

// The program between the resource comments of the font's download.
std::string DownloadedProgram(const std::string& page, const std::string& name) {
    const std::string begin = "%%BeginResource: font " + name + "\n";
    const size_t from = page.find(begin);
    if (from == std::string::npos) return {};
    const size_t to = page.find("%%EndResource", from);
    return page.substr(from + begin.size(), to - from - begin.size());
}

} // namespace

class Type1DownloadTest : public TTDownloadTest {
protected:
    // The handler of the font file's bytes over a face that keeps them, or the failure.
    TempRef<XT1FontHandler> Type1Handler(const std::vector<uint8_t>& bytes) {
        TempRef<XT1FontHandler> handler;
        face.Attach(new XTestType1Face(bytes));
        lastStatus = ErrorStatusOf([&] {
            TempRef<CpfbStream> stream;
            stream.Attach(face->OpenFontStream(0));
            if (!stream) ThrowError(kStatusMalformedPfb);
            handler.Attach(new XT1FontHandler(stream.Get(), face.Get(), strings.Get()));
        });
        return handler;
    }
    uint32_t Name(const char* glyph) { return XPSStandardEncoding::Instance()->Intern(glyph); }

    TempRef<XTestType1Face> face;
    // The FontInfo names' table.
    TempRef<Sorvex::XStringAtoms> strings{new Sorvex::XStringAtoms};
};

// The handler reads the program's names, encoding and metrics (1000 units per em whatever the
// font matrix), and maps Unicode text by glyph names.
TEST_F(Type1DownloadTest, TheHandlerReadsNamesMetricsAndGlyphNames) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<XT1FontHandler> handler = Type1Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    EXPECT_EQ(handler->GetUnitsPerEm(), 1000);
    TFontKind kind;
    handler->GetFontKind(&kind);
    EXPECT_EQ(kind.format, kFontFormatType1);
    EXPECT_EQ(kind.outlines, kOutlinesCubic);
    CStr text;
    ASSERT_TRUE(handler->GetName(kHandlerNamePostScript, 0, &text));
    EXPECT_EQ(text.ToUTF8(), "NimbusSans-Regular");
    ASSERT_TRUE(handler->GetName(kHandlerNameFamily, 0, &text));
    EXPECT_EQ(text.ToUTF8(), "Nimbus Sans");
    // The full name is the family's: the style is "Regular".
    ASSERT_TRUE(handler->GetName(kHandlerNameStyle, 0, &text));
    EXPECT_EQ(text.ToUTF8(), "Regular");
    EXPECT_EQ(handler->EncodingKind(), kType1EncodingStandard);
    uint32_t encoding[256];
    handler->GetEncoding(encoding);
    EXPECT_EQ(encoding[31], 0u);
    EXPECT_EQ(encoding[65], Name("A"));
    // The font's own metric file gives A: width 667, box 17 0 653 729.
    const uint16_t a = handler->GetGlyphByName(Name("A"));
    ASSERT_NE(a, 0);
    EXPECT_EQ(handler->GetGlyphName(a), Name("A"));
    EXPECT_EQ(handler->GetGlyphByName(Name("no-such-glyph")), 0);
    TempRef<IFontMetric> metric;
    metric.Attach(static_cast<IFontMetric*>(handler->AcquireFontMetric(false, 0, IID_IFontMetric)));
    ASSERT_TRUE(metric);
    EXPECT_FLOAT_EQ(metric->GetAdvance(a), 0.667f);
    TGlyphBounds box;
    metric->GetGlyphBounds(a, &box);
    EXPECT_NEAR(box.left, 0.017f, 0.0015f);
    EXPECT_NEAR(box.top, 0.729f, 0.0015f);
    float ascent = 7, descent = 8, gap = 9;
    metric->GetVerticalMetrics(&ascent, &descent, &gap);
    EXPECT_EQ(ascent, 7);
    EXPECT_THROW(handler->AcquireFontMetric(true, 0, IID_IFontMetric), CException*);
    EXPECT_ERROR_STATUS(handler->GetGlyphName(handler->GetGlyphCount()), int32_t(0x800CE018));
    // A made-up bold is wider, on screen as on paper; device metrics stay.
    TempRef<IFontHandler> bold;
    bold.Attach(static_cast<IFontHandler*>(handler->AcquireStyledHandler(0x01, IID_IFontHandler)));
    ASSERT_TRUE(bold);
    TempRef<IFontMetric> boldMetric;
    boldMetric.Attach(
        static_cast<IFontMetric*>(bold->AcquireFontMetric(false, 0, IID_IFontMetric)));
    EXPECT_GT(boldMetric->GetAdvance(a), metric->GetAdvance(a));
    TempRef<IVLUnknown> same;
    same.Attach(bold->AcquireStyledHandler(0x01, IID_IVLUnknown));
    TempRef<IVLUnknown> boldIdentity;
    boldIdentity.Attach(bold->AcquireInterface(IID_IVLUnknown));
    EXPECT_EQ(same.Get(), boldIdentity.Get());
    // Text by glyph names: "é" is eacute; a character without a glyph is missing.
    TempRef<IUnicodeMapping> mapping;
    mapping.Attach(
        static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    ASSERT_TRUE(mapping);
    const uint16_t chars[] = {u'A', 0xE9, 0x4E00};
    uint16_t glyphs[3] = {};
    int16_t missing = 0;
    EXPECT_EQ(mapping->MapCharacters(chars, 3, glyphs, nullptr, &missing), 3);
    EXPECT_EQ(glyphs[0], a);
    EXPECT_EQ(glyphs[1], handler->GetGlyphByName(Name("eacute")));
    EXPECT_NE(glyphs[1], 0);
    EXPECT_EQ(glyphs[2], 0);
    EXPECT_EQ(missing, 1);
    // Without a missing count the run stops at the character without a glyph.
    EXPECT_EQ(mapping->MapCharacters(chars, 3, glyphs, nullptr, nullptr), 2);
}

// The whole program is downloaded as the file has it, under its own name; it loads back into
// the same dictionaries and charstrings; text of the standard encoding is shown with the
// font's own codes, other glyphs through a re-encoding; the page draws the text.
TEST_F(Type1DownloadTest, TheProgramIsSentWholeAndLoadsBack) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<XT1FontHandler> handler = Type1Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    struct TCase {
        const char* what;
        std::u16string text;
        bool recoded;
    } cases[] = {{"standard encoding", u"Hamburgefonstiv 0123", false},
                 {"beyond it", u"Caf\u00E9 \u0141\u00F3d\u017A", true}};
    for (const TCase& c : cases) {
        bool shown = false;
        const std::string page =
            PrintedPage(static_cast<IFontHandler*>(handler.Get()), 1, {c.text}, &shown);
        EXPECT_TRUE(shown) << c.what;
        EXPECT_EQ(page.find("TPXAAA+"), std::string::npos) << c.what;
        EXPECT_NE(page.find("%%DocumentSuppliedResources: font NimbusSans-Regular"),
                  std::string::npos)
            << c.what;
        EXPECT_NE(page.find("/NimbusSans-Regular findfont\n"), std::string::npos) << c.what;
        EXPECT_EQ(page.find("copyfontdict/Encoding") != std::string::npos, c.recoded) << c.what;
        const std::string program = DownloadedProgram(page, "NimbusSans-Regular");
        ASSERT_FALSE(program.empty()) << c.what;
        EXPECT_NE(program.find("eexec"), std::string::npos);
        // Read back by the loader: the same names and the same plain charstrings.
        const std::vector<uint8_t> original = ReadBytes(kNimbusSans);
        TVectorStream sent(0, false);
        sent.bytes.assign(program.begin(), program.end());
        TType1Font* reread = new TType1Font(&sent);
        TempRef<CpfbStream> stream;
        stream.Attach(face->OpenFontStream(0));
        TType1Font* first = new TType1Font(stream.Get());
        EXPECT_EQ(reread->FontName(), first->FontName());
        EXPECT_EQ(reread->EncodingKind(), kType1EncodingStandard);
        ASSERT_EQ(reread->GlyphCount(), first->GlyphCount());
        ASSERT_EQ(reread->SubrCount(), first->SubrCount());
        for (uint16_t g = 0; g < first->GlyphCount(); ++g) {
            ASSERT_EQ(reread->GlyphNameId(g), first->GlyphNameId(g)) << g;
            ASSERT_EQ(reread->GlyphBytes(g), first->GlyphBytes(g)) << g;
        }
        reread->Release();
        first->Release();
        if (!HasGhostscript()) continue;
        const TRenderedPage rendered = RenderWithGhostscript(page);
        ASSERT_TRUE(rendered.failure.empty()) << c.what << ": " << rendered.failure;
        EXPECT_GT(InkPixels(rendered), 500u) << c.what;
    }
}

// A bold the family lacks is made up over the downloaded Type 1 font.
TEST_F(Type1DownloadTest, AMadeUpBoldStandsOnTheDownloadedProgram) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<XT1FontHandler> handler = Type1Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    auto* font = static_cast<IFontHandler*>(handler.Get());
    const std::string regular = PrintedPage(font, 1, {u"Hamburgefonstiv"});
    const std::string bold = PrintedPage(font, 1, {u"Hamburgefonstiv"}, nullptr, 0x01);
    std::string parent;
    ASSERT_GT(MadeUpFontNumber(bold, ":msb", &parent), 0);
    EXPECT_EQ(parent, "/NimbusSans-Regular findfont\n");
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage plain = RenderWithGhostscript(regular, 150);
    const TRenderedPage thick = RenderWithGhostscript(bold, 150);
    ASSERT_TRUE(plain.failure.empty()) << plain.failure;
    ASSERT_TRUE(thick.failure.empty()) << thick.failure;
    EXPECT_GT(InkPixels(thick), InkPixels(plain) * 115 / 100);
}

// Damaged font files give the system's errors, not a handler.
TEST_F(Type1DownloadTest, DamagedFontFilesGiveTheirErrors) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    const std::vector<uint8_t> good = ReadBytes(kNimbusSans);
    const std::string text(good.begin(), good.end());
    const size_t charStrings = text.find("eexec");
    ASSERT_NE(charStrings, std::string::npos);
    struct TDamage {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    } damages[] = {
        // The encrypted part cut short: the loader runs out of tokens before the glyphs.
        {"cut after eexec",
         std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(charStrings + 2000)),
         int32_t(0x8313A038)},
        // A .pfb whose second segment has no marker.
        {"broken segment",
         {0x80, 0x01, 0x05, 0, 0, 0, '%', '!', 'P', 'S', '\n', 0x7F, 0x02},
         kStatusMalformedPfb},
    };
    for (const TDamage& d : damages) {
        TempRef<XT1FontHandler> handler = Type1Handler(d.bytes);
        EXPECT_FALSE(handler) << d.what;
        if (face->Opens()) {
            EXPECT_EQ(lastStatus, d.status) << d.what << std::hex << " " << lastStatus;
        } else {
            EXPECT_NE(lastStatus, 0) << d.what;
        }
    }
}

// The font service's Type 1 face makes the handler over its own file, and the download sends
// that file.
TEST_F(Type1DownloadTest, TheTypeFaceGivesItsHandler) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    HostFonts::TFaceRecord record;
    record.file = kNimbusSans;
    record.format = HostFonts::TFontFormat::kType1;
    record.family = record.enumeration.faceName = record.enumeration.fullName = "Nimbus Sans";
    TempRef<XWinTypeFace> face;
    face.Attach(CreateTypeFace(1, record, nullptr));
    ASSERT_TRUE(face);
    TempRef<IFontHandler> handler;
    handler.Attach(static_cast<IFontHandler*>(face->AcquireFontHandler(IID_IFontHandler)));
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->GetPostScriptName(), Name("NimbusSans-Regular"));
    TempRef<IPSTypeFace> program;
    program.Attach(static_cast<IPSTypeFace*>(handler->AcquireTableAccess(IID_IPSTypeFace)));
    EXPECT_TRUE(program);
    const std::string page = PrintedPage(handler.Get(), 1, {u"Nimbus"});
    EXPECT_FALSE(DownloadedProgram(page, "NimbusSans-Regular").empty());
}

// ---- OpenType fonts with CFF outlines ----

// Text in a CFF font is sent as a Type 1 subset of its glyphs under a subset name, the first
// encoding built into the font, the others re-encoding it by the charset's names; the page
// draws it.
TEST_F(TTDownloadTest, CFFFontsAreSentAsAType1Subset) {
    constexpr const char* kC059 = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
    if (!std::filesystem::exists(kC059)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kC059));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    bool shown = false;
    const std::string page = PrintedPage(
        handler.Get(), 1, {u"Hamburgefonstiv", u"Caf\u00E9 \u0141\u00F3d\u017A"}, &shown);
    EXPECT_TRUE(shown);
    const std::string begin = "%%BeginResource: font TPXAAA+C059-Roman\n";
    const size_t at = page.find(begin);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(page.find(begin, at + 1), std::string::npos);
    EXPECT_EQ(page.find(" StartData "), std::string::npos);
    EXPECT_NE(page.find("/FontType 1 def", at), std::string::npos);
    EXPECT_NE(page.find("%%DocumentSuppliedResources: font TPXAAA+C059-Roman"), std::string::npos);
    EXPECT_NE(page.find("/eacute put\n", at), std::string::npos);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage rendered = RenderWithGhostscript(page);
    ASSERT_TRUE(rendered.failure.empty()) << rendered.failure;
    EXPECT_GT(InkPixels(rendered), 1000u);
}

// Two Type 1 fonts of one name (the same face from two files) are each sent under that name:
// the program defines the name itself, so a renamed reference would find no font.
TEST_F(Type1DownloadTest, FontsSentWholeKeepTheirNameWhenTwoShareIt) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TempRef<XT1FontHandler> first = Type1Handler(ReadBytes(kNimbusSans));
    TempRef<XTestType1Face> firstFace = face;
    TempRef<XT1FontHandler> second = Type1Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(first && second);
    TVectorStream out;
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    {
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        const TRect letter{0, 0, 612 << 16, 792 << 16};
        focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out, nullptr);
        focus->BeginDeferredOutput();
        focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        focus->EndComments();
        focus->WriteProlog();
        focus->BeginSetup();
        focus->WriteSetup(false);
        focus->EndSetup();
        focus->BeginPage(nullptr, nullptr);
        float y = 80;
        for (XT1FontHandler* h : {first.Get(), second.Get()}) {
            TempRef<XTestFontInstance> font;
            font.Attach(new XTestFontInstance(static_cast<IFontHandler*>(h)));
            const std::u16string text = u"Twice";
            EXPECT_TRUE(manager->ShowCharacters(static_cast<IFontAccess*>(font.Get()), 24.0,
                                                text.data(), int32_t(text.size()), 40, y,
                                                focus.Get()));
            y += 40;
        }
        focus->EndPage();
        focus->Close(nullptr);
    }
    out.Flush();
    const std::string page(out.bytes.begin(), out.bytes.end());
    EXPECT_EQ(page.find("NimbusSans-Regular-1"), std::string::npos);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage rendered = RenderWithGhostscript(page);
    ASSERT_TRUE(rendered.failure.empty()) << rendered.failure;
    EXPECT_GT(InkPixels(rendered), 300u);
}

// ---- the text runs of a page ----

// One shown run in the page: the font reference on the line before "sf", the origin of ":M" and the
// advances of its "xsh".
struct TShownRun {
    std::string reference;
    double x = 0;
    double y = 0;
    std::vector<double> advances;
};

std::vector<TShownRun> ShownRuns(const std::string& page) {
    std::vector<TShownRun> runs;
    for (size_t at = page.find("\nsf\n"); at != std::string::npos;
         at = page.find("\nsf\n", at + 4)) {
        TShownRun run;
        const size_t lineStart = page.rfind('\n', at - 1);
        run.reference = page.substr(lineStart + 1, at - lineStart - 1);
        const size_t move = page.find(" :M\n", at);
        if (move == std::string::npos) break;
        const size_t moveStart = page.rfind('\n', move) + 1;
        std::sscanf(page.c_str() + moveStart, "%lf %lf", &run.x, &run.y);
        const size_t open = page.find("\n[", move);
        const size_t close = page.find("]xsh", open);
        if (open == std::string::npos || close == std::string::npos) break;
        const char* p = page.c_str() + open + 2;
        const char* end = page.c_str() + close;
        while (p < end) {
            char* next = nullptr;
            const double v = std::strtod(p, &next);
            if (next == p) break;
            run.advances.push_back(v);
            p = next;
        }
        runs.push_back(run);
    }
    return runs;
}

// A run of more distinct glyphs than one encoding holds is queued as one text and split when
// the job ends: 223 glyphs in the font's first encoding, the rest in a second one, each piece
// with its own font reference and the second starting where the first ends.
TEST_F(TTDownloadTest, ARunOfMoreGlyphsThanAnEncodingHoldsIsSplitAtTheEncoding) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    std::u16string text;
    for (char16_t c = 0x100; c < 0x180; ++c)
        text += c;
    for (char16_t c = 0x400; c < 0x460; ++c)
        text += c;
    for (char16_t c = 0x3B1; c <= 0x3C9; ++c)
        text += c;
    for (char16_t c = 0xC0; c <= 0xFF && text.size() < 300; ++c)
        text += c;
    ASSERT_EQ(text.size(), 300u);
    bool shown = false;
    const std::string page = PrintedPage(handler.Get(), 1, {text}, &shown);
    ASSERT_TRUE(shown);
    const std::vector<TShownRun> runs = ShownRuns(page);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].advances.size(), 223u);
    EXPECT_EQ(runs[1].advances.size(), 77u);
    EXPECT_NE(runs[0].reference, runs[1].reference);
    EXPECT_NE(runs[1].reference.find("f"), std::string::npos);
    // Both pieces keep the run's origin: the second starts where the first one's advances end.
    EXPECT_DOUBLE_EQ(runs[0].x, 40);
    EXPECT_EQ(runs[0].y, runs[1].y);
    double end = runs[0].x;
    for (double a : runs[0].advances)
        end += a;
    EXPECT_NEAR(runs[1].x, end, 0.01);
    // The second encoding is a re-encoding of the font that lists its glyphs from code 33.
    EXPECT_NE(page.find("0 copyfontdict/Encoding\n"), std::string::npos);
    EXPECT_NE(page.find("dup 33/"), std::string::npos);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage rendered = RenderWithGhostscript(page);
    ASSERT_TRUE(rendered.failure.empty()) << rendered.failure;
    EXPECT_GT(InkPixels(rendered), 1000u);
}

// ---- fonts the printer has ----

// A printer font of the standard encoding and character set: the glyphs of the set are shown
// with the printer's font and its own codes (no re-encoding), a glyph outside the set with a
// downloaded copy of the font under a subset name, and the text goes back to the printer's
// font after it.
TEST_F(TTDownloadTest, APrinterFontShowsItsOwnGlyphsAndADownloadedCopyTheOthers) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    TempRef<XTPXServiceImpl> service;
    service.Attach(new XTPXServiceImpl);
    const auto listing = [](XPSFontManager* m) {
        const std::string ppd = "*PPD-Adobe: \"4.3\"\n*Font DejaVuSans: Standard "
                                "\"(001.000)\" Standard ROM\n";
        auto* stream = new TVectorStream(0, false);
        stream->bytes.assign(ppd.begin(), ppd.end());
        {
            TPPDParser parser(stream);
            m->TakePrinterFonts(&parser);
        }
        stream->Release();
        ASSERT_EQ(m->PrinterFontEntries().size(), 1u);
        EXPECT_EQ(m->PrinterFontEntries()[0].encoding, "Standard");
        EXPECT_EQ(m->PrinterFontEntries()[0].charset, "Standard");
    };
    bool shown = false;
    const std::string page =
        PrintedPage(handler.Get(), 1, {u"Hello \u0416\u0416 end"}, &shown, 0, listing);
    ASSERT_TRUE(shown);
    const std::vector<TShownRun> runs = ShownRuns(page);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].advances.size(), 6u);
    EXPECT_EQ(runs[1].advances.size(), 2u);
    EXPECT_EQ(runs[2].advances.size(), 4u);
    EXPECT_EQ(runs[0].reference, runs[2].reference);
    EXPECT_NE(runs[0].reference, runs[1].reference);
    // The printer's font shows the text in its own codes, named, not sent.
    EXPECT_NE(page.find("(Hello )"), std::string::npos);
    EXPECT_NE(page.find("( end)"), std::string::npos);
    EXPECT_NE(page.find("/DejaVuSans findfont"), std::string::npos);
    EXPECT_NE(page.find("%%IncludeResource: font DejaVuSans\n"), std::string::npos);
    EXPECT_EQ(page.find("/DejaVuSans findfont\n0 copyfontdict/Encoding"), std::string::npos);
    // The copy for the glyph the printer lacks keeps the printer font's name free.
    EXPECT_NE(page.find("%%BeginResource: font TPXAAA+DejaVuSans"), std::string::npos);
    EXPECT_EQ(page.find("%%BeginResource: font DejaVuSans"), std::string::npos);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage rendered = RenderWithGhostscript(page);
    ASSERT_TRUE(rendered.failure.empty()) << rendered.failure;
    EXPECT_GT(InkPixels(rendered), 300u);
}

// The printer font's own encoding is its encoding's codes of the glyphs the font has: the
// standard encoding puts the right quote at 39 and the straight quote at 169.
TEST_F(TTDownloadTest, APrinterFontsEncodingVectorIsThatOfItsPrinterEncoding) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    TempRef<XNonSuppliedPSFont> base;
    base.Attach(new XNonSuppliedPSFont(static_cast<IPSFontManager*>(manager.Get()), 1,
                                       handler.Get(), 2, 1));
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XPSResidentFontEncoder> none;
                  none.Attach(
                      new XPSResidentFontEncoder(static_cast<IPSFontManager*>(manager.Get()),
                                                 base.Get(), handler.Get(), 2, 1));
              }),
              static_cast<int32_t>(0x80041018))
        << "no typography service";
    TempRef<XTPXServiceImpl> service;
    service.Attach(new XTPXServiceImpl);
    TempRef<XPSResidentFontEncoder> encoder;
    encoder.Attach(new XPSResidentFontEncoder(static_cast<IPSFontManager*>(manager.Get()),
                                              base.Get(), handler.Get(), 2, 1));
    const auto glyphOf = [&](char16_t c) { return GlyphOf(handler.Get(), c); };
    XStaticEncoding* resident = encoder->ResidentEncoding();
    ASSERT_NE(resident, nullptr);
    struct TCase {
        char16_t character;
        int32_t code;
    } cases[] = {{u'A', 65},   {u'z', 122},      {u'\u2019', 39},
                 {u'\'', 169}, {u'\u00DF', 251}, {u'\u0416', -1}};
    for (const TCase& c : cases) {
        EXPECT_EQ(resident->CodeOf(glyphOf(c.character)), c.code) << int(c.character);
        EXPECT_EQ(encoder->IsResident(glyphOf(c.character)), c.code >= 0) << int(c.character);
    }
    base->DropDependents();
    encoder->DropDependents();
}

// The kinds of a printer font's character set and encoding; an encoding that covers the set
// leaves no set to check, and the Symbol font's own encoding changed with level 3.
TEST(PSFontManagerResidentKinds, NamesGiveTheServicesKinds) {
    struct TCase {
        const char* name;
        const char* encoding;
        const char* charset;
        int8_t level;
        int32_t charsetKind;
        int32_t encodingKind;
    } cases[] = {
        {"Courier", "Standard", "Standard", 2, 2, 1},
        {"Courier", "", "OldStandard", 2, 1, 0},
        {"Courier", "ISOLatin1", "ISOLatin1", 2, 0, 2},
        {"Courier", "Standard", "ExtendedRoman", 2, 3, 1},
        {"Courier", "Expert", "Expert", 2, 0, 21},
        {"Symbol", "Special", "Special", 2, 0, 23},
        {"Symbol", "Special", "Special", 3, 0, 24},
        {"Dingbats", "Special", "Special", 3, 0, 0},
        {"Courier", "Unknown", "Unknown", 2, 0, 0},
    };
    for (const TCase& c : cases) {
        TempRef<XPSFontManager> manager;
        manager.Attach(new XPSFontManager);
        manager->SetLanguageLevel(c.level);
        int32_t a = -1, b = -1;
        manager->ResidentKinds({c.name, c.encoding, c.charset}, &a, &b);
        EXPECT_EQ(a, c.charsetKind) << c.name << " " << c.encoding << " " << c.charset;
        EXPECT_EQ(b, c.encodingKind) << c.name << " " << c.encoding << " " << c.charset;
    }
}

// ---- text lines drawn into the PostScript focus ----

// A character style of a font instance and a size.
class XTestTextStyle final : public Sorvex::XBase<Sorvex::TInterfaceList<IBasicCharacterStyle>> {
public:
    XTestTextStyle(IVLUnknown* font, Fixed size) : size(size) { this->font.Assign(font); }
    int32_t GetGeneration() override { return 0; }
    IVLUnknown* AcquireStyleFontInstance(const TGUID& iid) override {
        return font->AcquireInterface(iid);
    }
    Fixed GetSize() override { return size; }
    bool GetBold() override { return false; }
    bool GetItalic() override { return false; }
    bool GetSmallCaps() override { return false; }
    bool GetUnderline() override { return false; }
    bool GetKuro() override { return false; }
    IVLUnknown* AcquireColor() override { return nullptr; }

private:
    TempRef<IVLUnknown> font;
    Fixed size;
};

// A text object's line drawn into the PostScript focus hands its glyphs to the font manager:
// the page shows them in the downloaded font at the line's own positions.
TEST_F(TTDownloadTest, ATextLineDrawnIntoThePostScriptFocusShowsItsGlyphs) {
    if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kDejaVu));
    ASSERT_TRUE(handler);
    TempRef<XTestFontInstance> font;
    font.Attach(new XTestFontInstance(handler.Get()));
    TempRef<XTestTextStyle> style;
    style.Attach(new XTestTextStyle(static_cast<IFontAccess*>(font.Get()), 24 << 16));
    const std::u16string chars = u"Line of glyphs";
    TempRef<IText> text;
    text.Attach(static_cast<IText*>(CreateTextObject(false, IID_IText)));
    text->SetText(chars.data(), uint16_t(chars.size()), true,
                  static_cast<IBasicCharacterStyle*>(style.Get()));
    text->Layout();
    TempRef<ILine> line;
    line.Attach(static_cast<ILine*>(text->CreateLine(0, 0x7FFF, 0, IID_ILine)));
    auto* textLine = dynamic_cast<XTextLine*>(line.Get());
    ASSERT_NE(textLine, nullptr);
    TVectorStream out;
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    {
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        const TRect letter{0, 0, 612 << 16, 792 << 16};
        focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out, nullptr);
        focus->BeginDeferredOutput();
        focus->WriteHeader(false, 2, 0, nullptr, nullptr, nullptr);
        focus->EndComments();
        focus->WriteProlog();
        focus->BeginSetup();
        focus->WriteSetup(false);
        focus->EndSetup();
        focus->BeginPage(nullptr, nullptr);
        line->Draw(40, 80, static_cast<Sorvex::IPSFocusControl*>(focus.Get()));
        focus->EndPage();
        focus->Close(nullptr);
    }
    out.Flush();
    const std::string page(out.bytes.begin(), out.bytes.end());
    EXPECT_NE(page.find("%%BeginResource: font TPXAAA+DejaVuSans"), std::string::npos);
    const std::vector<TShownRun> runs = ShownRuns(page);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs[0].x, 40);
    EXPECT_DOUBLE_EQ(runs[0].y, 80);
    const std::vector<float>& at = textLine->Positions();
    ASSERT_EQ(runs[0].advances.size(), chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
        EXPECT_NEAR(runs[0].advances[i], at[i + 1] - at[i], 1e-3) << i;
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage rendered = RenderWithGhostscript(page);
    ASSERT_TRUE(rendered.failure.empty()) << rendered.failure;
    EXPECT_GT(InkPixels(rendered), 300u);
}
