// The glyph-name registry: encoding tables read no further than their data, glyph list lines
// enter every code of a name both ways, and Unicode values without a listed name get the
// formatted names.
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/tests/TPX/ghostscript_encodings.h"
#include "host/tests/font_test_support.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace TPX;

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A count (low byte first) and the 16-bit numbers.
std::vector<uint8_t> EncodingResource(int16_t count, const std::vector<uint16_t>& numbers) {
    std::vector<uint8_t> data = {uint8_t(count & 0xFF), uint8_t((uint16_t(count) >> 8) & 0xFF)};
    for (uint16_t n : numbers) {
        data.push_back(uint8_t(n & 0xFF));
        data.push_back(uint8_t(n >> 8));
    }
    return data;
}

class GlyphNamesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        table = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(table);
        ASSERT_EQ(registry->Intern(".notdef"), 1u);
    }
    void TearDown() override {
        registry.reset();
        table->Release();
        KernelTest::TearDown();
    }
    std::string Name(uint32_t atom) {
        std::string out;
        registry->Atoms()->GetName(&out, atom);
        return out;
    }

    Sorvex::XNameAtoms* table = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
};

TEST(EncodingTableTest, CountIsClampedToTheTableAndToTheData) {
    struct Case {
        int16_t count;
        size_t numbers;
        size_t expectedRead;
    } cases[] = {
        {3, 3, 3},       // exact
        {300, 300, 224}, // more than 224 numbers keeps the first 224
        {10, 4, 4},      // shorter than its count: read to its end only
        {-5, 4, 0},      // a negative count reads nothing
        {0, 4, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> numbers;
        for (size_t i = 0; i < c.numbers; ++i)
            numbers.push_back(uint16_t(i + 2));
        const TEncodingTable table = ReadEncodingTable(EncodingResource(c.count, numbers));
        for (size_t i = 0; i < table.size(); ++i)
            EXPECT_EQ(table[i], i < c.expectedRead ? i + 2 : 0u) << c.count << " at " << i;
    }
    // Fewer than two bytes: no count at all.
    const uint8_t one = 5;
    EXPECT_EQ(ReadEncodingTable({&one, 1})[0], 0u);
    EXPECT_EQ(ReadEncodingTable({})[0], 0u);
    // An odd trailing byte is no number.
    std::vector<uint8_t> odd = EncodingResource(2, {7});
    odd.push_back(9);
    const TEncodingTable partial = ReadEncodingTable(odd);
    EXPECT_EQ(partial[0], 7u);
    EXPECT_EQ(partial[1], 0u);
}

TEST_F(GlyphNamesTest, EncodingGivesNamesFromCode32AndTheLowestPositionOfAName) {
    // Name numbers count from 1 in the list; the table "x" interned first shifts the atoms.
    registry->Intern("x");
    std::vector<std::string> list = {".notdef"};
    for (int i = 2; i <= 42; ++i)
        list.push_back("n" + std::to_string(i));
    registry->SetNameList(list);
    EXPECT_EQ(registry->NameOfNumber(1), 1u);
    EXPECT_EQ(Name(registry->NameOfNumber(40)), "n40");
    EXPECT_EQ(registry->NameOfNumber(43), 0u);
    EXPECT_EQ(registry->NameOfNumber(0), 0u);
    TEncodingTable names{};
    names[0] = 40; // code 32
    names[1] = 41;
    names[50] = 41;  // the same name again further up
    names[223] = 42; // code 255
    names[5] = 99;   // past the list: no glyph
    registry->SetStandardEncoding(1, names);
    const uint32_t n40 = registry->NameOfNumber(40), n41 = registry->NameOfNumber(41),
                   n42 = registry->NameOfNumber(42);
    TempRef<IPS1ByteEncoding> encoding(
        static_cast<IPS1ByteEncoding*>(registry->GetStandardEncoding(1, IID_IPS1ByteEncoding)));
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->GetGlyphName(31), 0u);
    EXPECT_EQ(encoding->GetGlyphName(0), 0u);
    EXPECT_EQ(encoding->GetGlyphName(32), n40);
    EXPECT_EQ(encoding->GetGlyphName(255), n42);
    EXPECT_EQ(encoding->GetGlyphName(37), 0u);
    EXPECT_EQ(encoding->GetGlyphName(0x100 + 32), n40); // the low byte counts
    EXPECT_EQ(encoding->GetCode(n41), 1u);
    EXPECT_EQ(encoding->GetCode(n42), 223u);
    EXPECT_EQ(encoding->GetCode(999), 0u);
    // Only its own interfaces.
    TempRef<IVLUnknown> unknown(registry->GetStandardEncoding(1, IID_IVLUnknown));
    EXPECT_TRUE(unknown);
    EXPECT_EQ(registry->GetStandardEncoding(1, Sorvex::IID_INameAtoms), nullptr);
}

TEST_F(GlyphNamesTest, OnlyEncodingsOneAndTwoExist) {
    EXPECT_ERROR_STATUS(registry->GetStandardEncoding(3, IID_IPS1ByteEncoding), 0x800CE018);
    EXPECT_ERROR_STATUS(registry->GetStandardEncoding(0, IID_IPS1ByteEncoding), 0x800CE018);
    EXPECT_ERROR_STATUS(registry->SetStandardEncoding(3, TEncodingTable{}), 0x800CE018);
    // The program's own resources have no encoding tables.
    EXPECT_ERROR_STATUS(registry->GetStandardEncoding(2, IID_IPS1ByteEncoding), 0x8003B018);
}

TEST_F(GlyphNamesTest, GlyphListLineWithTwoCodesEntersBothWays) {
    registry->LoadGlyphList(Bytes("# comment;0041\n"
                                  "\n"
                                  "x;0041 0042\r\n"
                                  "A;0041\r"
                                  "bad;zz\n"
                                  "nosemicolon 0043\n"
                                  "tab;0044\t0045"),
                            &registry->aglCodes, &registry->aglNames);
    const uint32_t x = registry->Atoms()->Lookup("x");
    const uint32_t a = registry->Atoms()->Lookup("A");
    ASSERT_NE(x, 0u);
    ASSERT_NE(a, 0u);
    // The first pair of a key is the one from the earlier line.
    EXPECT_EQ(FirstOf(registry->aglCodes, uint16_t(0x41), 0u), x);
    EXPECT_EQ(registry->aglCodes.count(0x41), 2u);
    EXPECT_EQ(FirstOf(registry->aglCodes, uint16_t(0x42), 0u), x);
    EXPECT_EQ(registry->aglNames.count(x), 2u);
    EXPECT_EQ(FirstOf(registry->aglNames, x, uint16_t(0)), 0x41);
    EXPECT_EQ(std::next(registry->aglNames.find(x))->second, 0x42);
    EXPECT_EQ(FirstOf(registry->aglNames, a, uint16_t(0)), 0x41);
    // A code that does not convert enters nothing, its name is still interned.
    EXPECT_NE(registry->Atoms()->Lookup("bad"), 0u);
    EXPECT_EQ(registry->aglNames.count(registry->Atoms()->Lookup("bad")), 0u);
    EXPECT_EQ(registry->Atoms()->Lookup("nosemicolon 0043"), 0u);
    EXPECT_EQ(registry->aglCodes.count(0x43), 0u);
    const uint32_t tab = registry->Atoms()->Lookup("tab");
    EXPECT_EQ(registry->aglNames.count(tab), 2u);
    EXPECT_EQ(FirstOf(registry->aglCodes, uint16_t(0x45), 0u), tab);
    EXPECT_EQ(registry->Atoms()->Lookup("# comment"), 0u);
}

TEST_F(GlyphNamesTest, UnicodeValuesGetTheNewFontsNameOrAFormattedOne) {
    registry->LoadNewFontsList(Bytes("# Adobe Glyph List For New Fonts\n"
                                     "0041;A;LATIN CAPITAL LETTER A\n"
                                     " 0042;B;indented, skipped\n"
                                     "00C6;AE;LATIN CAPITAL LETTER AE\r\n"
                                     "0043,C;no semicolon\n"
                                     "20AC;Euro;EURO SIGN"));
    EXPECT_TRUE(registry->newFontsLoaded);
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x0041)), "A");
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x00C6)), "AE");
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x20AC)), "Euro");
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x0042)), "uni0042");
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x0043)), "uni0043");
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x4E00)), "uni4E00");
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x1D400)), "u1D400");
    // Interned once: the same atom again.
    EXPECT_EQ(registry->GlyphNameForUnicode(0x4E00), registry->GlyphNameForUnicode(0x4E00));
    EXPECT_EQ(registry->GlyphNameForUnicode(0x0041), registry->Atoms()->Lookup("A"));
}

TEST_F(GlyphNamesTest, TruncatedListsReadNoFurtherThanTheirBytes) {
    // Every prefix of a list, copied so that the sanitizer sees any read past its end.
    const std::string list = "x;0041 0042\r\n0041;A;LATIN\n#c\n";
    for (size_t n = 0; n <= list.size(); ++n) {
        std::vector<uint8_t> copy(list.begin(), list.begin() + long(n));
        registry->LoadGlyphList(copy, &registry->zapfCodes, &registry->zapfNames);
        registry->LoadNewFontsList(copy);
    }
    EXPECT_EQ(FirstOf(registry->zapfCodes, uint16_t(0x42), 0u), registry->Atoms()->Lookup("x"));
}

// The typography module's own resources as the build compiled them.
class StandardEncodingsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
        domain = domains->Add("TPX");
        table = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(table);
        registry->LoadNameList(domain);
    }
    void TearDown() override {
        registry.reset();
        table->Release();
        domains.reset();
        KernelTest::TearDown();
    }
    // The 224 glyph names of codes 32 to 255 of encoding 1 or 2.
    std::vector<std::string> Names(int32_t number) {
        TempRef<IPS1ByteEncoding> encoding(static_cast<IPS1ByteEncoding*>(
            registry->GetStandardEncoding(number, IID_IPS1ByteEncoding, domain)));
        std::vector<std::string> names;
        for (int32_t code = 32; code < 256; ++code) {
            std::string name;
            registry->Atoms()->GetName(&name, encoding->GetGlyphName(code));
            names.push_back(name);
        }
        return names;
    }

    std::string Name(uint32_t atom) {
        std::string out;
        registry->Atoms()->GetName(&out, atom);
        return out;
    }

    std::unique_ptr<TTestDomainList> domains;
    CDomain* domain = nullptr;
    Sorvex::XNameAtoms* table = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
};

// A registry whose domain ended (its module unloaded, its domain list gone) reads nothing more
// from it: the lists still to be read stay empty and an encoding not yet made is a missing
// resource, where it used to follow the domain it had kept into freed memory.
TEST_F(StandardEncodingsTest, ARegistryReadsNothingFromADomainThatEnded) {
    registry->ReadListsFrom(domain);
    // The same module again, from a list of its own: the registry's domain is no longer listed.
    domains.reset();
    domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
    domain = domains->Add("TPX");
    EXPECT_ERROR_STATUS(registry->GetStandardEncoding(1, IID_IPS1ByteEncoding),
                        static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(Name(registry->GlyphNameForUnicode(0x41)), "uni0041");
    registry->LoadZapfDingbatsList();
    EXPECT_TRUE(registry->zapfCodes.empty());
    // Pointed at the living domain, it reads again.
    registry->ReadListsFrom(domain);
    TempRef<IPS1ByteEncoding> standard(
        static_cast<IPS1ByteEncoding*>(registry->GetStandardEncoding(1, IID_IPS1ByteEncoding)));
    ASSERT_TRUE(standard);
    EXPECT_EQ(Name(standard->GetGlyphName(65)), "A");
}

TEST_F(StandardEncodingsTest, NameListStartsWithNotdefAsAtomOne) {
    EXPECT_EQ(registry->NameOfNumber(1), 1u);
    std::string name;
    registry->Atoms()->GetName(&name, 1);
    EXPECT_EQ(name, ".notdef");
}

// One list of names for every format: the CFF standard strings in order (string identifier
// n - 1 is name number n), and the glyph sets and the 'post' order that number into it name
// the same glyphs as fontTools' lists.
TEST_F(StandardEncodingsTest, NameListIsTheCFFStandardStringsAndItsUsersAgree) {
    const std::string python = FontTest::FontToolsPython();
    if (python.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
    std::string out;
    ASSERT_TRUE(FontTest::RunProgram(
        {python, "-c",
         "from fontTools.cffLib import cffStandardStrings, cffISOAdobeStrings\n"
         "from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder\n"
         "for n in cffStandardStrings: print('S', n)\n"
         "for n in standardGlyphOrder: print('M', n)\n"},
        &out));
    std::vector<std::string> standard, macintosh;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        if (line.size() < 3) continue;
        (line[0] == 'S' ? standard : macintosh).push_back(line.substr(2));
    }
    ASSERT_EQ(standard.size(), size_t(kCFFStandardStringCount));
    auto name = [&](uint32_t atom) {
        std::string text;
        registry->Atoms()->GetName(&text, atom);
        return text;
    };
    for (uint32_t sid = 0; sid < kCFFStandardStringCount; ++sid)
        EXPECT_EQ(name(registry->NameOfNumber(sid + 1)), standard[sid]) << "SID " << sid;
    EXPECT_EQ(registry->NameOfNumber(kCFFStandardStringCount + 1), 0u);
    EXPECT_EQ(name(registry->NameOfNumber(2)), "space");
    // The 'post' tables' standard order.
    ASSERT_EQ(macintosh.size(), size_t(kMacGlyphOrderSize));
    const std::vector<uint32_t>& mac = StandardMacGlyphNames(registry.get(), domain);
    ASSERT_EQ(mac.size(), macintosh.size());
    for (size_t i = 0; i < mac.size(); ++i)
        EXPECT_EQ(name(mac[i]), macintosh[i]) << "Macintosh glyph " << i;
    ForgetStandardMacGlyphNames();
}

TEST_F(StandardEncodingsTest, KnownCodesHaveTheirPublishedNames) {
    struct Case {
        int32_t encoding;
        int32_t code;
        const char* name;
    } cases[] = {
        {1, 32, "space"},       {1, 39, "quoteright"}, {1, 65, "A"},           {1, 96, "quoteleft"},
        {1, 126, "asciitilde"}, {1, 127, ".notdef"},   {1, 164, "fraction"},   {1, 174, "fi"},
        {1, 225, "AE"},         {1, 245, "dotlessi"},  {1, 251, "germandbls"}, {1, 255, ".notdef"},
        {2, 32, "space"},       {2, 39, "quoteright"}, {2, 144, "dotlessi"},   {2, 153, ".notdef"},
        {2, 160, "space"},      {2, 164, "currency"},  {2, 45, "minus"},       {2, 173, "hyphen"},
        {2, 198, "AE"},         {2, 215, "multiply"},  {2, 223, "germandbls"}, {2, 247, "divide"},
        {2, 255, "ydieresis"},
    };
    const std::vector<std::string> encodings[] = {{}, Names(1), Names(2)};
    for (const Case& c : cases)
        EXPECT_EQ(encodings[c.encoding][size_t(c.code - 32)], c.name)
            << c.encoding << " " << c.code;
    // Back from name to code: the lowest position of the name.
    TempRef<IPS1ByteEncoding> iso(static_cast<IPS1ByteEncoding*>(
        registry->GetStandardEncoding(2, IID_IPS1ByteEncoding, domain)));
    EXPECT_EQ(iso->GetCode(registry->Atoms()->Lookup("space")) + 32, 32u);
    EXPECT_EQ(iso->GetCode(registry->Atoms()->Lookup("ydieresis")) + 32, 255u);
    // StandardEncoding names 149 glyphs.
    size_t glyphs = 0;
    for (const std::string& name : encodings[1])
        glyphs += name != ".notdef";
    EXPECT_EQ(glyphs, 149u);
}

TEST_F(StandardEncodingsTest, GhostscriptPrintsTheSameEncodings) {
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    EXPECT_EQ(Names(1), GhostscriptEncodingNames("StandardEncoding"));
    EXPECT_EQ(Names(2), GhostscriptEncodingNames("ISOLatin1Encoding"));
}

} // namespace
