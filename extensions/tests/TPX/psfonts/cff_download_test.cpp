// The download of OpenType fonts with CFF outlines: a printed page carries a name-keyed font as
// a Type 1 subset of the glyphs its text uses, and a CID-keyed font as one Type 1 subset per
// font DICT; Ghostscript draws them as the fonts they came from; damaged charstrings still give
// a job that prints.
#include "core/kernel/interface_impl.h"
#include "core/services/atoms.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/psfonts/cff_base_ps_font.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/tt_table_access.h"
#include "extensions/tests/TPX/cff/cff_test_font.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "extensions/tests/TPX/psfonts/download_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace TPX;
using namespace DownloadTests;

namespace CFFDownloadTests {

constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char* kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr uint16_t kEexecKey = 55665;
constexpr size_t kLeadBytes = 4;

class CFFDownloadTest : public FontDownloadTest {};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The plain text of every eexec section of the program (hexadecimal as the focus writes it).
std::string Decrypted(const std::string& program) {
    std::string plain;
    const std::string start = "currentfile eexec\n";
    for (size_t at = program.find(start); at != std::string::npos;
         at = program.find(start, at + 1)) {
        uint16_t r = kEexecKey;
        size_t done = 0;
        int high = -1;
        for (size_t i = at + start.size(); i < program.size(); ++i) {
            const char c = program[i];
            if (c == '\n' || c == '\r' || c == ' ') continue;
            if (program.compare(i, 16, "0000000000000000") == 0) break;
            const int v = std::isdigit(uint8_t(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            if (v < 0 || v > 15) break;
            if (high < 0) {
                high = v;
                continue;
            }
            const auto cipher = uint8_t(high << 4 | v);
            high = -1;
            const auto p = char(cipher ^ (r >> 8));
            r = uint16_t((cipher + r) * 52845 + 22719);
            if (done++ >= kLeadBytes) plain += p;
        }
        plain += '\n';
    }
    return plain;
}

// The glyph counts of the CharStrings dictionaries of the plain text.
std::vector<int> CharStringCounts(const std::string& plain) {
    std::vector<int> counts;
    const std::string key = "/CharStrings\n";
    for (size_t at = plain.find(key); at != std::string::npos; at = plain.find(key, at + 1))
        counts.push_back(std::atoi(plain.c_str() + at + key.size()));
    return counts;
}

std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The page in the printer's own font of that name, at the positions and in the space the
// printed pages of the fixture use.
std::string NativePage(const std::string& fontName, const std::vector<std::string>& lines) {
    std::string page = "%!PS\n<</PageSize[612 792]>>setpagedevice\n/" + fontName +
                       " findfont[24 0 0 -24 0 0]makefont setfont\n";
    int y = 80;
    for (const std::string& line : lines) {
        page += "40 " + std::to_string(y) + " moveto (" + line + ") show\n";
        y += 40;
    }
    return page + "showpage\n";
}

TEST_F(CFFDownloadTest, NameKeyedFontPrintsAsAType1SubsetOfTheGlyphsItsTextUses) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is missing";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    const std::vector<std::string> lines = {"Hamburgefonstiv 0123 AVWay", "The quick brown fox"};
    bool shown = false;
    const std::string program =
        PrintedPage(handler.Get(), -1, {Wide(lines[0]), Wide(lines[1])}, &shown);
    EXPECT_TRUE(shown);
    const std::string begin = "%%BeginResource: font TPXAAA+NimbusSans-Regular\n";
    ASSERT_EQ(Count(program, begin), 1u);
    EXPECT_EQ(Count(program, "%%BeginResource: font"), 1u);
    EXPECT_NE(program.find("%%DocumentSuppliedResources: font TPXAAA+NimbusSans-Regular"),
              std::string::npos);
    EXPECT_NE(program.find("/FontType 1 def"), std::string::npos);
    EXPECT_EQ(program.find("StartData"), std::string::npos);
    // The glyphs of the text and .notdef, no more.
    std::set<char> used;
    for (const std::string& line : lines)
        used.insert(line.begin(), line.end());
    const std::string plain = Decrypted(program);
    EXPECT_EQ(CharStringCounts(plain), std::vector<int>{int(used.size()) + 1});
    for (const char* name : {"/.notdef ", "/H ", "/space ", "/zero ", "/W "})
        EXPECT_NE(plain.find(name), std::string::npos) << name;
    for (const char* name : {"/z ", "/j ", "/four "})
        EXPECT_EQ(plain.find(name), std::string::npos) << name;
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage page = RenderWithGhostscript(program);
    ASSERT_TRUE(page.failure.empty()) << page.failure;
    const size_t ink = InkPixels(page);
    EXPECT_GT(ink, 1500u);
    // Ghostscript's own copy of the font draws the same text alike; another font does not.
    const TRenderedPage same = RenderWithGhostscript(NativePage("NimbusSans-Regular", lines));
    ASSERT_TRUE(same.failure.empty()) << same.failure;
    EXPECT_LE(DifferingPixels(page, same), ink / 8);
    const TRenderedPage other = RenderWithGhostscript(NativePage("Courier", lines));
    ASSERT_TRUE(other.failure.empty()) << other.failure;
    EXPECT_GT(DifferingPixels(page, other), ink / 2);
}

TEST_F(CFFDownloadTest, CIDKeyedFontPrintsAsOneType1SubsetPerFontDict) {
    if (!std::filesystem::exists(kNotoCJK)) GTEST_SKIP() << "fonts-noto-cjk is missing";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kNotoCJK));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    // Ideographs, kana and Latin letters lie in different font DICTs of the font.
    const std::vector<std::u16string> lines = {u"\u6F22\u5B57\u3068\u304B\u306A", u"Ab \u65E5"};
    bool shown = false;
    const std::string program = PrintedPage(handler.Get(), -1, lines, &shown);
    EXPECT_TRUE(shown);
    const size_t fonts = Count(program, "%%BeginResource: font TPXA");
    EXPECT_GE(fonts, 2u);
    EXPECT_EQ(Count(program, "/FontType 1 def"), fonts);
    // Each under a name of its own, each listed as supplied.
    std::set<std::string> names;
    for (size_t at = program.find("%%BeginResource: font "); at != std::string::npos;
         at = program.find("%%BeginResource: font ", at + 1)) {
        const size_t from = at + std::strlen("%%BeginResource: font ");
        names.insert(program.substr(from, program.find('\n', from) - from));
    }
    EXPECT_EQ(names.size(), fonts);
    const size_t supplied = program.find("%%DocumentSuppliedResources:");
    ASSERT_NE(supplied, std::string::npos);
    const std::string list =
        program.substr(supplied, program.find("\n%%", supplied + 1) - supplied);
    for (const std::string& name : names)
        EXPECT_NE(list.find(name), std::string::npos) << name;
    EXPECT_EQ(program.find("Helvetica"), std::string::npos);
    // The glyphs are named after their characters; every glyph used is in exactly one font.
    const std::string plain = Decrypted(program);
    for (const char* name : {"/uni6F22 ", "/uni304B ", "/A ", "/b "})
        EXPECT_EQ(Count(plain, name), 1u) << name;
    int total = 0;
    for (int n : CharStringCounts(plain))
        total += n - 1; // each has its .notdef
    EXPECT_EQ(total, 9);
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage page = RenderWithGhostscript(program);
    ASSERT_TRUE(page.failure.empty()) << page.failure;
    EXPECT_GT(InkPixels(page), 500u);
}

// A node made for text collects the glyphs it is given, in the order of first use after
// .notdef, under a subset name; one made for the font's own name sends the whole font.
TEST_F(CFFDownloadTest, SubsetNodesCollectTheirGlyphsAndWholeFontNodesNone) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is missing";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    TGlyphNameRegistry* names = XPSStandardEncoding::Instance();
    const uint32_t plain = names->Intern("NimbusSans-Regular");
    for (bool subset : {true, false}) {
        TempRef<IPSFont> node;
        node.Attach(static_cast<IPSFont*>(handler->CreatePSFont(
            static_cast<IPSFontManager*>(manager.Get()), plain, nullptr, subset, IID_IPSFont)));
        auto* base = dynamic_cast<XCFFBasePSFont*>(node.Get());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->Subset(), subset);
        for (uint16_t glyph : {5, 3, 5})
            EXPECT_TRUE(node->UseGlyph(glyph));
        const std::vector<uint16_t> expected =
            subset ? std::vector<uint16_t>{0, 5, 3} : std::vector<uint16_t>{};
        EXPECT_EQ(base->Glyphs(), expected);
        std::string text;
        names->Atoms()->GetName(&text, node->GetName());
        EXPECT_EQ(text, subset ? "TPXAAA+NimbusSans-Regular" : "NimbusSans-Regular");
        node->DropDependents();
    }
}

// A CID node whose dependents are dropped (the print job ended) keeps no sub-font it no longer
// holds: the next glyph of a font DICT gets a sub-font of its own.
TEST_F(CFFDownloadTest, DroppedCIDSubFontsAreMadeAgain) {
    if (!std::filesystem::exists(kNotoCJK)) GTEST_SKIP() << "fonts-noto-cjk is missing";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kNotoCJK));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    const uint32_t name = XPSStandardEncoding::Instance()->Intern("NotoSansCJKjp-Regular");
    TempRef<IPSFont> node;
    node.Attach(static_cast<IPSFont*>(handler->CreatePSFont(
        static_cast<IPSFontManager*>(manager.Get()), name, nullptr, true, IID_IPSFont)));
    auto* cid = dynamic_cast<XCIDBasePSFont*>(node.Get());
    ASSERT_NE(cid, nullptr);
    constexpr uint16_t kGlyph = 34;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TempRef<XCIDSingleFDPSFont> sub;
        sub.Attach(cid->SubFontFor(kGlyph));
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->FD(), cid->FDOf(kGlyph));
        EXPECT_TRUE(sub->UseGlyph(kGlyph));
        sub.Clear();
        EXPECT_EQ(node->DropDependents(), 0);
        EXPECT_TRUE(cid->SubFonts().empty());
    }
}

// The size a text is shown in, as the font manager gives it to the nodes.
class XTextStyle final : public Sorvex::XBase<Sorvex::TInterfaceList<IPSTextStyle>> {
public:
    double HorizontalScale() override { return 12; }
    double VerticalScale() override { return 12; }
    int32_t SyntheticStyles() override { return 0; }
};

// A CID font of .notdef alone asked for a styled font without glyphs answers one (in the
// sub-font of .notdef), as a larger font does.
TEST_F(CFFDownloadTest, ACIDFontOfNotdefAloneGivesAStyledFont) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is missing";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    const uint32_t name = XPSStandardEncoding::Instance()->Intern("C");
    TempRef<XTextStyle> style;
    style.Attach(new XTextStyle);
    for (const int32_t glyphs : {1, 3}) {
        SCOPED_TRACE(glyphs);
        std::vector<uint8_t> select{0};
        select.resize(size_t(glyphs) + 1, 0);
        TempRef<ITTTableData> table;
        table.Attach(SfntTest::MakeTable("CFF ", CFFTestFont::BuildCIDFont(select, 1, glyphs)));
        TempRef<XCFFAccess> access;
        access.Attach(new XCFFAccess(table.Get()));
        TempRef<XCIDBasePSFont> cid;
        cid.Attach(new XCIDBasePSFont(static_cast<IPSFontManager*>(manager.Get()), name, nullptr,
                                      handler.Get(), access.Get()));
        ASSERT_EQ(cid->GlyphCount(), glyphs);
        TempRef<IPSFont> styled;
        EXPECT_EQ(ErrorStatusOf([&] {
                      styled.Attach(cid->AcquireStyledFont(static_cast<IPSTextStyle*>(style.Get()),
                                                           nullptr, 0, 0));
                  }),
                  0);
        EXPECT_TRUE(styled);
        styled.Clear();
        cid->DropDependents();
    }
}

// A glyph a printer's CFF font lacks is sent in a copy of the font under one subset name: the
// copy's node makes it, the printer's font keeps its own.
TEST_F(CFFDownloadTest, APrinterFontsCopyHasOneSubsetPrefix) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is missing";
    TempRef<IFontHandler> handler = Handler(ReadBytes(kNimbusSans));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    TempRef<XTPXServiceImpl> service;
    service.Attach(new XTPXServiceImpl);
    TGlyphNameRegistry* names = XPSStandardEncoding::Instance();
    TempRef<XNonSuppliedPSFont> base;
    base.Attach(new XNonSuppliedPSFont(static_cast<IPSFontManager*>(manager.Get()),
                                       names->Intern("NimbusSans-Regular"), handler.Get(), 2, 1));
    TempRef<XPSResidentFontEncoder> encoder;
    encoder.Attach(new XPSResidentFontEncoder(static_cast<IPSFontManager*>(manager.Get()),
                                              base.Get(), handler.Get(), 2, 1));
    uint16_t glyph = GlyphOf(handler.Get(), u'\u0416'); // in the font, in no printer encoding
    ASSERT_NE(glyph, 0);
    ASSERT_FALSE(encoder->IsResident(glyph));
    int32_t count = 1;
    TempRef<IPSFont> encoding;
    encoding.Attach(encoder->EncodeGlyph(&glyph, &count));
    ASSERT_NE(encoder->DownloadFallback(), nullptr);
    std::string text;
    names->Atoms()->GetName(&text, encoder->DownloadFallback()->GetName());
    EXPECT_EQ(text, "TPXAAA+NimbusSans-Regular");
    encoding.Clear();
    base->DropDependents();
    encoder->DropDependents();
}

// The font bytes with the first byte of every charstring made a reserved operator.
std::vector<uint8_t> WithBrokenCharstrings(std::vector<uint8_t> font) {
    const uint16_t tables = uint16_t(font[4] << 8 | font[5]);
    for (uint16_t t = 0; t < tables; ++t) {
        const uint8_t* record = font.data() + 12 + 16 * t;
        if (std::memcmp(record, "CFF ", 4) != 0) continue;
        const uint32_t offset = uint32_t(record[8]) << 24 | uint32_t(record[9]) << 16 |
                                uint32_t(record[10]) << 8 | record[11];
        const uint32_t length = uint32_t(record[12]) << 24 | uint32_t(record[13]) << 16 |
                                uint32_t(record[14]) << 8 | record[15];
        uint8_t* cff = font.data() + offset;
        TempRef<ITTTableData> table;
        table.Attach(XWinTTTableData::Create(TableTag("CFF "), cff, length));
        TempRef<XCFFAccess> access;
        access.Attach(new XCFFAccess(table.Get()));
        uint8_t* index = cff + access->TopDict().charStringsOffset;
        const uint16_t count = uint16_t(index[0] << 8 | index[1]);
        const uint8_t size = index[2];
        uint8_t* base = index + 3 + (count + 1) * size - 1;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t at = 0;
            for (uint8_t b = 0; b < size; ++b)
                at = at << 8 | index[3 + i * size + b];
            base[at] = 0;
        }
    }
    return font;
}

TEST_F(CFFDownloadTest, DamagedCharstringsGiveEmptyGlyphsInAJobThatPrints) {
    if (!std::filesystem::exists(kNimbusSans)) GTEST_SKIP() << "fonts-urw-base35 is missing";
    TempRef<IFontHandler> handler = Handler(WithBrokenCharstrings(ReadBytes(kNimbusSans)));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    const std::string program = PrintedPage(handler.Get(), -1, {u"Hamburg"});
    EXPECT_EQ(Count(program, "%%BeginResource: font TPXAAA+NimbusSans-Regular\n"), 1u);
    EXPECT_EQ(Count(program, "%%EndResource"), Count(program, "%%BeginResource"));
    EXPECT_EQ(CharStringCounts(Decrypted(program)), std::vector<int>{8});
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const TRenderedPage page = RenderWithGhostscript(program);
    ASSERT_TRUE(page.failure.empty()) << page.failure;
    EXPECT_EQ(InkPixels(page), 0u);
}

} // namespace CFFDownloadTests
