// The Type 1 font record: loading font programs (small ones made here and the installed URW
// fonts, whose widths and names must be those of their .afm files) and writing them again.
#include "core/kernel/exception.h"
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/discarding_focus.h"
#include "extensions/TPX/psfonts/ps_encoding.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// The casts are needed because these statuses have the top bit set and do not fit a positive
// int32_t. kFailed is what a refused font program gives, with the PostScript error number as
// parameter text; kBadData comes from writing a font that has no encoding; kOutOfRange from a
// glyph index at or past the count.
constexpr int32_t kFailed = static_cast<int32_t>(0x8313A038);
constexpr int32_t kBadData = static_cast<int32_t>(0x8003B018);
constexpr int32_t kOutOfRange = static_cast<int32_t>(0x800CE018);
constexpr const char* kUrwFolder = "/usr/share/fonts/type1/urw-base35/";

// The status and parameter text of the error exception the body throws.
template <class Body>
std::pair<int32_t, std::string> FailureOf(Body body) {
    // Three outcomes are told apart: {0, ""} when the body returns, the code and text of a
    // CErrorException, and -1 for another CException. Only thrown CException pointers are caught,
    // so a MiniPS::PSException, which is thrown as an object, passes through to the caller.
    try {
        body();
    } catch (CException* e) {
        std::pair<int32_t, std::string> out{-1, ""};
        if (e->IsA(kCErrorExceptionClassTag)) {
            auto* error = static_cast<CErrorException*>(e);
            out.first = error->ErrorCode();
            if (error->ParamText()) out.second = error->ParamText()->ToUTF8();
        }
        // The exception arrives as a counted pointer and the catcher gives up the reference. Code
        // and text are already copied into `out`, so nothing refers to the exception afterwards.
        e->Release();
        return out;
    }
    return {0, ""};
}

// A charstring "w 0 hsbw ... endchar" encrypted with lenIV lead bytes, as the RD data.
std::string Encrypted(const std::vector<uint8_t>& plain, int32_t lenIV) {
    // The lead bytes are zeros in plain form but go through the cipher like the rest, because the
    // key for each byte depends on the cipher bytes before it. The result is lenIV bytes longer
    // than `plain`; an empty `plain` with lenIV 4 still gives 4 bytes.
    std::vector<uint8_t> withLead(size_t(lenIV), 0);
    withLead.insert(withLead.end(), plain.begin(), plain.end());
    std::vector<uint8_t> out;
    uint16_t r = kCharstringKey;
    for (uint8_t p : withLead) {
        const auto c = uint8_t(p ^ (r >> 8));
        r = uint16_t((c + r) * 52845 + 22719);
        out.push_back(c);
    }
    return std::string(out.begin(), out.end());
}

// hsbw with side bearing 0 and the width (-107..107 as one byte), then endchar.
std::vector<uint8_t> WidthGlyph(int32_t width) {
    // A one-byte number is stored as value + 139, so 0 is 139 and width 50 gives the bytes 139 189
    // 13 14. Width 108 would give 247, which starts a two-byte number and would change the meaning
    // of the bytes after it.
    return {139, uint8_t(width + 139), 13, 14};
}

// The count before RD is that of the encrypted bytes, lead bytes included: a width glyph with
// lenIV 4 is announced as 8. Exactly one space separates RD from the data, since the data is
// binary and may itself begin with any byte. `lenIV` has to agree with the program's /lenIV entry,
// or with the default of 4 when it has none.
std::string Entry(const std::string& name, const std::vector<uint8_t>& plain, int32_t lenIV = 4) {
    const std::string data = Encrypted(plain, lenIV);
    return "/" + name + " " + std::to_string(data.size()) + " RD " + data + " ND\n";
}

// Left as it is, this describes a program that loads, so a test changes only the part it is about.
// The declared sizes are independent of the entries, which lets a case make them disagree.
struct TProgram {
    std::string encoding = "/Encoding StandardEncoding def\n";
    // Goes into the Private dictionary ahead of Subrs and CharStrings, so a /lenIV set here is
    // known before the first charstring is read.
    std::string privateExtra;
    std::string subrs = "/Subrs 0 array\n";
    std::string glyphs;
    // The size declared for the CharStrings dictionary; it is not derived from `glyphs`.
    int32_t glyphCount = 2;
    std::string before; // after the FontInfo
};

// Other helpers rely on this exact text: WithEexec splits it at "dup /Private", and the cut-off
// test measures the closing lines after the glyphs. `before` stands directly ahead of `encoding`,
// so an /Encoding placed there is the first of two.
std::string Program(const TProgram& p) {
    std::string glyphs = p.glyphs;
    // Empty `glyphs` means the two default entries, .notdef of width 0 and A of width 50, so an
    // empty dictionary body cannot be asked for this way.
    if (glyphs.empty()) glyphs = Entry(".notdef", WidthGlyph(0)) + Entry("A", WidthGlyph(50));
    return "%!PS-AdobeFont-1.0: Test 1.0\n11 dict begin\n/FontInfo 8 dict dup begin\n"
           "/FullName (Test Regular) readonly def\n/FamilyName (Test) readonly def\n"
           "/Weight (Regular) readonly def\n/isFixedPitch true def\nend readonly def\n"
           "/FontName /Test def\n" +
           p.before + p.encoding +
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 100 100} def\n"
           "currentdict end\ndup /Private 8 dict dup begin\n"
           "/RD {string currentfile exch readstring pop} executeonly def\n" +
           p.privateExtra + p.subrs + "2 index /CharStrings " + std::to_string(p.glyphCount) +
           " dict dup begin\n" + glyphs + "end\nend\nmark currentfile closefile\n";
}

// The clear-text part, then "currentfile eexec" and the rest encrypted (binary).
std::string WithEexec(const std::string& program) {
    // The split point has to exist: without "dup /Private" the position is npos and the second
    // substr below throws std::out_of_range.
    const size_t at = program.find("dup /Private");
    std::string out = program.substr(0, at) + "currentfile eexec\r\n";
    uint16_t r = 55665;
    // Four lead bytes go before the private part, and eexec drops them after decryption. With the
    // starting key 55665 the first one, 'a' (0x61), becomes 0x61 ^ 0xD9 = 0xB8, which is neither
    // white space nor a hex digit, so the section is recognised as binary and not as hexadecimal
    // text.
    const std::string plain = std::string("abcd") + program.substr(at);
    for (char ch : plain) {
        const auto c = uint8_t(uint8_t(ch) ^ (r >> 8));
        r = uint16_t((c + r) * 52845 + 22719);
        out += char(c);
    }
    return out;
}

// Fonts made in these tests get the registry as a plain pointer, so each test releases its fonts
// before TearDown takes the registry and the atom tables away.
class Type1FontTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The resource domains come first and go last, so they are there for as long as the tables
        // created after them.
        domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
        atoms = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(atoms);
        notdef = registry->Intern(".notdef");
        strings = new Sorvex::XStringAtoms;
    }
    void TearDown() override {
        strings->Release();
        // The registry was built on `atoms`, so it is destroyed before that table is released.
        registry.reset();
        atoms->Release();
        domains.reset();
        KernelTest::TearDown();
    }
    // Loads the text; the font or null, with the failure in `failure`.
    TType1Font* Load(const std::string& text, std::pair<int32_t, std::string>* failure = nullptr) {
        // The stream lives only during this call, so whatever the font needs has to be read by its
        // constructor. If the constructor throws, the assignment never happens and `font` stays
        // null. Otherwise the caller owns the reference and releases it.
        TVectorStream stream;
        stream.bytes.assign(text.begin(), text.end());
        TType1Font* font = nullptr;
        const auto result =
            FailureOf([&] { font = new TType1Font(&stream, registry.get(), strings); });
        if (failure) *failure = result;
        return font;
    }
    uint32_t Atom(const std::string& name) { return registry->Intern(name); }
    std::string Text(uint32_t stringId) {
        // Id 0 stands for no string and is answered without asking the table.
        if (!stringId) return "";
        CStr out;
        strings->GetString(stringId, &out);
        return out.ToUTF8();
    }

    std::unique_ptr<TTestDomainList> domains;
    Sorvex::XNameAtoms* atoms = nullptr;
    Sorvex::XStringAtoms* strings = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
    uint32_t notdef = 0;
};

TEST_F(Type1FontTest, ClearAndEncryptedProgramsLoadAlike) {
    // The same program is loaded once in clear text and once with its private part encrypted, and
    // both runs have to satisfy the same checks.
    for (const bool eexec : {false, true}) {
        const std::string text = Program({});
        TType1Font* font = Load(eexec ? WithEexec(text) : text);
        ASSERT_NE(font, nullptr) << eexec;
        EXPECT_EQ(font->FontName(), Atom("Test"));
        EXPECT_EQ(Text(font->FullName()), "Test Regular");
        EXPECT_EQ(Text(font->FamilyName()), "Test");
        EXPECT_EQ(Text(font->Weight()), "Regular");
        EXPECT_TRUE(font->FixedPitch());
        EXPECT_EQ(font->EncodingKind(), kType1EncodingStandard);
        ASSERT_EQ(font->GlyphCount(), 2);
        EXPECT_EQ(font->GlyphNameId(0), notdef);
        EXPECT_EQ(font->GlyphNameId(1), Atom("A"));
        EXPECT_EQ(font->GlyphIndexForName(Atom("A")), 1);
        // An unknown name answers 0, which is also the index of .notdef. A caller that must tell
        // the two apart has to compare the name as well.
        EXPECT_EQ(font->GlyphIndexForName(Atom("B")), 0);
        int16_t width = 0;
        font->GetGlyphMetrics(1, &width, nullptr, nullptr);
        EXPECT_EQ(width, 50);
        EXPECT_EQ(font->GlyphBytes(1), WidthGlyph(50));
        // With two glyphs the valid indexes are 0 and 1, so 2 is the first one refused. Metrics
        // refuse it even when no output is asked for.
        EXPECT_ERROR_STATUS(font->GlyphNameId(2), kOutOfRange);
        EXPECT_ERROR_STATUS(font->GetGlyphMetrics(2, nullptr, nullptr, nullptr), kOutOfRange);
        font->Release();
    }
}

TEST_F(Type1FontTest, SmallProgramsLoadOrFailWithTheirCode) {
    // Fills all 256 codes with .notdef; the cases then append their own `put` lines and the
    // closing "readonly def".
    const std::string setUp = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    struct TCase {
        const char* what;
        TProgram program;
        // A failed load always reports kFailed, so the cases are told apart by this number, which
        // is compared in decimal with the exception's parameter text.
        int32_t code; // 0: loads
    };
    std::vector<TCase> cases;
    {
        TProgram p;
        p.glyphCount = 3;
        p.glyphs = Entry("A", WidthGlyph(50)) + Entry("B", WidthGlyph(60));
        cases.push_back({"CharStrings without .notdef", p, 0});
    }
    {
        TProgram p;
        p.encoding = setUp + "dup 32 /space put\ndup 65 /A put\nreadonly def\n";
        cases.push_back({"custom encoding", p, 0});
    }
    {
        TProgram p;
        // The array has 256 elements, so 255 is the last code that can be put.
        p.encoding = setUp + "dup 300 /A put\nreadonly def\n";
        cases.push_back({"code 300", p, 16});
    }
    {
        TProgram p;
        p.encoding = setUp + "dup 32 /space put\ndup 65 (A) put\nreadonly def\n";
        cases.push_back({"a string as glyph name", p, 21});
    }
    {
        TProgram p;
        p.encoding = setUp + "dup 32 /space put\ndup 65 A put\nreadonly def\n";
        cases.push_back({"an executable glyph name", p, 19});
    }
    {
        TProgram p;
        // This entry comes first and the default `encoding` then becomes the second one, which is
        // refused even though both say the same.
        p.before = "/Encoding StandardEncoding def\n";
        cases.push_back({"second Encoding", p, 19});
    }
    {
        TProgram p;
        p.encoding = "/Encoding MacEncoding def\n";
        cases.push_back({"unknown encoding", p, 19});
    }
    {
        TProgram p;
        // With lenIV 0 there are no lead bytes, so the entries are encrypted with 0 as well; the
        // default entries carry four.
        p.privateExtra = "/lenIV 0 def\n";
        p.glyphs = Entry(".notdef", WidthGlyph(0), 0) + Entry("A", WidthGlyph(50), 0);
        cases.push_back({"lenIV 0", p, 0});
    }
    {
        TProgram p;
        p.privateExtra = "/lenIV -1 def\n";
        cases.push_back({"negative lenIV", p, 19});
    }
    {
        TProgram p;
        // Both vectors are accepted, but the first one counts: the check below finds 2 masters
        // with weight 0.75 at index 1, not the 3 of the second vector.
        p.before = "/WeightVector [0.25 0.75] def\n/WeightVector [1 0 0] def\n";
        cases.push_back({"second WeightVector", p, 0});
    }
    {
        TProgram p;
        p.subrs = "/Subrs -1 array\n";
        cases.push_back({"negative Subrs count", p, 19});
    }
    {
        TProgram p;
        // Two default entries follow a declared size of 1, so the second entry is one too many.
        p.glyphCount = 1;
        cases.push_back({"more CharStrings than declared", p, 19});
    }
    {
        TProgram p;
        // The default entries are still in the text; what makes this case is the declared size of
        // 0.
        p.glyphCount = 0;
        cases.push_back({"no CharStrings", p, 19});
    }
    {
        TProgram p;
        // Glyph indexes are handled as uint16_t, which ends at 65535. The refusal has its own
        // number, 14, unlike the other size errors here.
        p.glyphCount = 70000;
        cases.push_back({"too many CharStrings", p, 14});
    }
    {
        TProgram p;
        // The four bytes are all lead bytes, so nothing would remain of the charstring after
        // decryption.
        p.glyphs = "/A 4 RD " + Encrypted({}, 4) + " ND\n";
        cases.push_back({"charstring no longer than lenIV", p, 19});
    }
    {
        TProgram p;
        // Only the 8 encrypted bytes and the closing lines follow, far fewer than the 100000
        // announced.
        p.glyphs = "/A 100000 RD " + Encrypted(WidthGlyph(5), 4);
        cases.push_back({"count beyond the bytes left", p, 19});
    }
    for (const TCase& c : cases) {
        std::pair<int32_t, std::string> failure;
        TType1Font* font = Load(Program(c.program), &failure);
        if (c.code == 0) {
            EXPECT_EQ(failure.first, 0) << c.what << " " << failure.second;
        } else {
            EXPECT_EQ(failure.first, kFailed) << c.what;
            EXPECT_EQ(failure.second, std::to_string(c.code)) << c.what;
        }
        // A load that failed has been judged above and leaves no font to look at. The checks below
        // choose their case by the text of `what`, so renaming a case without changing its branch
        // silently drops its checks.
        if (!font) continue;
        const std::string what = c.what;
        if (what == "CharStrings without .notdef") {
            // Two entries give three glyphs: index 0 is kept for .notdef with empty bytes, and the
            // glyphs of the program follow it, which puts B at 2.
            ASSERT_EQ(font->GlyphCount(), 3);
            EXPECT_TRUE(font->GlyphBytes(0).empty());
            EXPECT_EQ(font->GlyphNameId(2), Atom("B"));
        } else if (what == "custom encoding") {
            uint32_t names[256];
            font->CopyCustomEncoding(names);
            for (int i = 0; i < 256; ++i) {
                const uint32_t want = i == 32 ? Atom("space") : i == 65 ? Atom("A") : notdef;
                EXPECT_EQ(names[i], want) << i;
            }
        } else if (what == "lenIV 0") {
            EXPECT_EQ(font->GlyphBytes(1), WidthGlyph(50));
        } else if (what == "second WeightVector") {
            EXPECT_TRUE(font->IsMultipleMaster());
            ASSERT_EQ(font->MasterCount(), 2);
            EXPECT_FLOAT_EQ(font->WeightAt(1), 0.75f);
        }
        font->Release();
    }
}

TEST_F(Type1FontTest, CutOffProgramsFailAtEveryLength) {
    // Encryption keeps the length apart from the four lead bytes at the start, so the length of
    // the closing lines in clear text can be subtracted from the encrypted text's size.
    const std::string text = WithEexec(Program({}));
    // What follows the CharStrings dictionary is never read.
    const size_t read = text.size() - std::string("end\nend\nmark currentfile closefile\n").size();
    // Lengths 0, 7, 14 and so on are tried, beginning with the empty text; the step keeps the
    // number of loads small while cuts still fall in every part of the program.
    for (size_t n = 0; n < read; n += 7) {
        std::pair<int32_t, std::string> failure;
        TType1Font* font = Load(text.substr(0, n), &failure);
        EXPECT_EQ(font, nullptr) << n;
        EXPECT_NE(failure.first, 0) << n;
        if (font) font->Release();
    }
}

TEST_F(Type1FontTest, AccessAnswersOfAType1Font) {
    TType1Font* font = Load(Program({}));
    ASSERT_NE(font, nullptr);
    TCharStringDecoder decoder(font);
    // The default program has two glyphs and no subroutines, so glyph 2 and subroutines 0 and -1
    // all lie just outside. These calls throw PSException directly, whereas loading reports its
    // errors as a CErrorException.
    for (auto call : std::vector<std::function<void()>>{
             [&] { font->RunCharstring(2, &decoder); },
             [&] { font->RunSubr(0, 0, &decoder); },
             [&] { font->RunSubr(0, -1, &decoder); },
         }) {
        try {
            call();
            ADD_FAILURE();
        } catch (const MiniPS::PSException& e) {
            EXPECT_EQ(e.Code(), MiniPS::kRangeCheck);
        }
    }
    // Global subroutines and default or nominal widths belong to Type 2 charstrings, so a Type 1
    // font answers with an invalid font error whatever the index.
    for (auto call : std::vector<std::function<void()>>{
             [&] { font->RunGlobalSubr(0, &decoder); },
             [&] { font->DefaultWidthX(0); },
             [&] { font->NominalWidthX(0); },
         }) {
        try {
            call();
            ADD_FAILURE();
        } catch (const MiniPS::PSException& e) {
            EXPECT_EQ(e.Code(), MiniPS::kInvalidFont);
        }
    }
    EXPECT_FALSE(font->IsMultipleMaster());
    font->Release();
}

// ---- writing ----

// Records what reaches it: text and data apart, and data while the eexec section is open.
class XType1RecordingFocus final : public TPX::XDiscardingFocus {
public:
    bool SetInk(const RInk*, const RStyle*) override { return true; }
    void WriteFormatted(const char* text, ...) override {
        std::string result(text);
        va_list arguments;
        va_start(arguments, text);
        // Arguments come in pairs of a type tag and a value, for the marks ^0 to ^9. With the
        // values 5 and 8, "^0 ^1" becomes "5 8". The first tag other than kPSArgInt ends the list,
        // so a caller with fewer than ten values has to end it with such a tag.
        for (int i = 0; i < 10; ++i) {
            const uint32_t code = va_arg(arguments, uint32_t);
            if (code != Sorvex::kPSArgInt) break;
            const std::string value = std::to_string(va_arg(arguments, int32_t));
            // The index is a single digit, so a mark is two characters long, which is the length
            // replaced below. The value contains no '^', so the search cannot find its own result
            // again and the loop ends.
            const std::string mark = "^" + std::to_string(i);
            for (size_t at; (at = result.find(mark)) != std::string::npos;)
                result.replace(at, 2, value);
        }
        va_end(arguments);
        out += result;
    }
    void WriteText(const char* text) override { out += text; }
    void WriteBytes(const char* data, int32_t count) override { out.append(data, size_t(count)); }
    void WriteName(const char* name) override { out += std::string("/") + name; }
    void WriteString(const uint8_t* text, int32_t count, int32_t) override {
        out += "(" + std::string(reinterpret_cast<const char*>(text), size_t(count)) + ")";
    }
    // Only a mark is left in the text and no encryption takes place, so what is written inside the
    // eexec section can be searched as plain text.
    void BeginEncodedData(int8_t mode) override { out += "<begin " + std::to_string(mode) + ">"; }
    void WriteData(int32_t count, const char* data) override {
        // The text gets only the length, and the bytes are collected apart, so binary data cannot
        // disturb the searches in `out`.
        out += "<data " + std::to_string(count) + ">";
        dataBytes.append(data, size_t(count));
    }
    void EndEncodedData() override { out += "<end>"; }

    std::string out;
    std::string dataBytes;
};

// Matches do not overlap, because the search goes on behind each one. `part` must not be empty, or
// the position would never advance.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++n;
    return n;
}

TEST_F(Type1FontTest, WritingTheSubroutinesAndGlyphs) {
    auto* font = new TType1Font(Atom("W"), registry.get());
    font->SetEncodingKind(kType1EncodingStandard);
    const std::vector<uint8_t> ten{139, 189, 13, 139, 139, 21, 139, 139, 9, 14};
    font->AddGlyph(notdef, WidthGlyph(0).data(), 4);
    font->AddGlyph(Atom("A"), ten.data(), int32_t(ten.size()));
    {
        TempRef<XType1RecordingFocus> focus(new XType1RecordingFocus);
        font->WriteFont(focus.Get());
        const std::string& out = focus->out;
        // rfind with position 0 can match only at the start, so this checks that the output begins
        // with the header.
        EXPECT_EQ(out.rfind("%!FontType1-1.0: W 001.000\n18 dict begin\n/FontName/W def\n", 0), 0u);
        EXPECT_NE(out.find("/Encoding\nStandardEncoding\ndef\n"), std::string::npos);
        EXPECT_NE(out.find("/Subrs 1 array\nND\n"), std::string::npos) << out;
        // Lead bytes and charstring are written in two calls, 4 and 10 bytes, and the announced
        // count of 14 is their sum.
        EXPECT_NE(out.find("/A 14 RD <data 4><data 10> ND\n"), std::string::npos) << out;
        EXPECT_NE(out.find("<begin 2>"), std::string::npos);
        EXPECT_EQ(Count(out, "cleartomark\n"), 1u);
        // The glyph's encrypted bytes decrypt to the glyph.
        const std::string& data = focus->dataBytes;
        // The .notdef glyph comes first with 4 + 4 bytes, then A with 4 + 10. Hence the offset 8
        // and the length 14 in the decryption below.
        ASSERT_EQ(data.size(), 8u + 14u);
        std::vector<uint8_t> plain;
        DecryptCharstring(reinterpret_cast<const uint8_t*>(data.data()) + 8, 14, 4, &plain);
        EXPECT_EQ(plain, ten);
    }
    // A hint subroutine: the standard five come first, equal bytes give one number.
    const std::vector<uint8_t> hint{139, 139, 1, 11};
    // The first AddSubr puts the standard subroutines at 0 to 4, so the first one added gets 5.
    // Adding the same bytes again returns that number and the count stays at 6.
    EXPECT_EQ(font->AddSubr(hint.data(), 4), 5);
    EXPECT_EQ(font->AddSubr(hint.data(), 4), 5);
    EXPECT_EQ(font->SubrCount(), 6);
    const std::vector<uint8_t> first{0x8E, 0x8B, 0x0C, 0x10, 0x0C, 0x11,
                                     0x0C, 0x11, 0x0C, 0x21, 0x0B};
    EXPECT_EQ(font->SubrBytes(0), first);
    {
        TempRef<XType1RecordingFocus> focus(new XType1RecordingFocus);
        font->WriteBody(focus.Get());
        // Each count includes the four lead bytes: 4 + 11 = 15 for subroutine 0 and 4 + 4 = 8 for
        // the hint subroutine 5.
        EXPECT_NE(focus->out.find("/Subrs 6 array\ndup 0 15 RD <data 4><data 11> NP\n"),
                  std::string::npos);
        EXPECT_NE(focus->out.find("dup 5 8 RD "), std::string::npos);
    }
    font->Release();
}

TEST_F(Type1FontTest, WritingEncodings) {
    auto* font = new TType1Font(Atom("E"), registry.get());
    font->AddGlyph(notdef, WidthGlyph(0).data(), 4);
    {
        TempRef<XType1RecordingFocus> focus(new XType1RecordingFocus);
        // No encoding kind has been set. The header is written as far as the /Encoding key and
        // then fails, and what was written before stays in the focus; the key and its line end are
        // the last 10 characters.
        EXPECT_ERROR_STATUS(font->WriteHeader(focus.Get()), kBadData);
        const std::string& out = focus->out;
        EXPECT_EQ(out.substr(out.size() - 10), "/Encoding\n");
    }
    EXPECT_ERROR_STATUS(font->SetEncodingWriter(nullptr), kStatusMissing);
    font->Release();

    // A custom encoding of code 65 only.
    std::string program = Program({});
    TProgram p;
    p.encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 65 /A put\n"
                 "readonly def\n";
    TType1Font* loaded = Load(Program(p));
    ASSERT_NE(loaded, nullptr);
    TempRef<XType1RecordingFocus> focus(new XType1RecordingFocus);
    loaded->WriteHeader(focus.Get());
    // The searched text runs on without a gap from the fill loop to "readonly", so it also shows
    // that codes left at .notdef get no `put` line of their own.
    EXPECT_NE(focus->out.find("/Encoding\n256 array 0 1 255{1 index exch/.notdef put}for\n"
                              "dup 65/A put\nreadonly\ndef\n"),
              std::string::npos)
        << focus->out;
    EXPECT_NE(focus->out.find("/FullName(Test Regular)def\n"), std::string::npos) << focus->out;
    loaded->Release();
}

// ---- the installed URW fonts ----

struct TAfmGlyph {
    int32_t width;
    std::string name;
};

std::vector<TAfmGlyph> ReadAfm(const std::string& path) {
    std::vector<TAfmGlyph> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The space matters: lines such as "Comment" or "CapHeight" also begin with C. Glyphs
        // without a code have "C -1" and are kept.
        if (line.rfind("C ", 0) != 0) continue;
        TAfmGlyph g{0, ""};
        const size_t wx = line.find("WX ");
        const size_t n = line.find("; N ");
        if (wx == std::string::npos || n == std::string::npos) continue;
        // From "C 65 ; WX 667 ; N A ; ..." the width is read behind the 3 characters of "WX ",
        // where stoi stops at the next space, and the name behind the 4 characters of "; N ". An
        // unreadable file yields an empty list, which the caller checks for.
        g.width = std::stoi(line.substr(wx + 3));
        std::istringstream rest(line.substr(n + 4));
        rest >> g.name;
        out.push_back(g);
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> UrwFonts() {
    std::vector<std::string> out;
    if (!std::filesystem::exists(kUrwFolder)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(kUrwFolder))
        if (entry.path().extension() == ".t1") out.push_back(entry.path().string());
    // Directory iteration has no fixed order; sorting makes the runs and their messages
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Type1FontTest, URWFontsLoadWithTheWidthsAndNamesOfTheirMetrics) {
    const auto fonts = UrwFonts();
    if (fonts.empty()) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    EXPECT_EQ(fonts.size(), 35u);
    for (const std::string& path : fonts) {
        std::pair<int32_t, std::string> failure;
        TType1Font* font = Load(ReadFile(path), &failure);
        ASSERT_NE(font, nullptr) << path << " " << failure.first << " " << failure.second;
        // The metrics file has the same name as the font, with the three characters ".t1"
        // exchanged for ".afm".
        const auto afm = ReadAfm(path.substr(0, path.size() - 3) + ".afm");
        ASSERT_FALSE(afm.empty()) << path;
        for (const TAfmGlyph& g : afm) {
            const uint16_t glyph = font->GlyphIndexForName(Atom(g.name));
            // Index 0 is also the answer for a missing name, so it is accepted only for .notdef
            // itself.
            ASSERT_TRUE(glyph != 0 || g.name == ".notdef") << path << " " << g.name;
            EXPECT_EQ(font->GlyphNameId(glyph), Atom(g.name));
            int16_t width = 0;
            font->GetGlyphMetrics(glyph, &width, nullptr, nullptr);
            EXPECT_EQ(width, g.width) << path << " " << g.name;
        }
        font->Release();
    }
}

// The font program as the PostScript focus writes it, from its first line on.
std::string WrittenProgram(TType1Font* font) {
    TPSFocusFixture fixture(false);
    font->WriteFont(fixture.Writer());
    const std::string written = fixture.Text();
    // Whatever the focus wrote ahead of the font's first line is cut off. Without that line the
    // result is empty, which the callers assert against.
    const size_t start = written.find("%!FontType1");
    return start == std::string::npos ? std::string() : written.substr(start);
}

// A loaded URW font written through the PostScript focus loads again to the same glyphs and
// subroutines, and t1disasm reads it.
TEST_F(Type1FontTest, URWFontWrittenAgainReadsBackTheSame) {
    const std::string path = std::string(kUrwFolder) + "NimbusSans-Regular.t1";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    TType1Font* font = Load(ReadFile(path));
    ASSERT_NE(font, nullptr);
    const std::string written = WrittenProgram(font);
    ASSERT_FALSE(written.empty());
    TType1Font* again = Load(written);
    ASSERT_NE(again, nullptr);
    // The counts are asserted before the loops, so the indexes taken from the first font are valid
    // in the second one too.
    ASSERT_EQ(again->GlyphCount(), font->GlyphCount());
    for (uint16_t g = 0; g < font->GlyphCount(); ++g) {
        EXPECT_EQ(again->GlyphNameId(g), font->GlyphNameId(g));
        EXPECT_EQ(again->GlyphBytes(g), font->GlyphBytes(g)) << g;
    }
    ASSERT_EQ(again->SubrCount(), font->SubrCount());
    for (int32_t i = 0; i < font->SubrCount(); ++i)
        EXPECT_EQ(again->SubrBytes(i), font->SubrBytes(i));
    again->Release();
    font->Release();

    // A plain return and not a skip: the comparisons above have already run and their result
    // should count.
    if (!std::filesystem::exists("/usr/bin/t1disasm")) return;
    const auto folder =
        std::filesystem::temp_directory_path() / ("type1_write_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "written.pfa").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // t1disasm opens it.
    std::ofstream(file, std::ios::binary) << written;
    auto disassemble = [&folder](const std::string& f) {
        const std::string out = (folder / "disassembled.txt").string();
        const TestChild::TChild child = TestChild::Start({"/usr/bin/t1disasm", f}, {}, out);
        return TestChild::Wait(child, 60000) == 0 ? TestChild::ReadFile(out) : std::string();
    };
    // The charstrings section of both, glyph for glyph.
    auto glyphsOf = [](const std::string& text) {
        std::map<std::string, std::string> out;
        const size_t at = text.find("/CharStrings");
        std::istringstream in(at == std::string::npos ? "" : text.substr(at));
        std::string line, name, body;
        while (std::getline(in, line)) {
            // A line such as "/A {" starts a glyph: the name is what lies between the slash and
            // the first space or brace. Lines beginning with a tab form its body, except the
            // closing brace. The /CharStrings line itself is taken as a name with an empty body,
            // alike in both texts.
            if (!line.empty() && line[0] == '/') {
                if (!name.empty()) out[name] = body;
                name = line.substr(1, line.find_first_of(" {") - 1);
                body.clear();
            } else if (!name.empty() && line.rfind("\t", 0) == 0 && line.rfind("\t}", 0) != 0) {
                body += line + "\n";
            }
        }
        // A body is stored when the next name appears, so the last one has to be stored after the
        // loop.
        if (!name.empty()) out[name] = body;
        return out;
    };
    const auto mine = glyphsOf(disassemble(file));
    const auto original = glyphsOf(disassemble(path));
    // A failed disassembly gives an empty text and so an empty map; without this bound two empty
    // maps would pass as equal.
    EXPECT_GT(mine.size(), 800u);
    EXPECT_EQ(mine.size(), original.size());
    size_t differing = 0;
    // Equal sizes together with every original name being found mean that no glyph was added
    // either. Differences are counted, so a general fault gives one message and not hundreds.
    for (const auto& [name, body] : original) {
        const auto found = mine.find(name);
        if (found == mine.end() || found->second != body) ++differing;
    }
    EXPECT_EQ(differing, 0u);
    std::filesystem::remove_all(folder);
}

// A URW font written again draws, in Ghostscript, the page the original font draws.
TEST_F(Type1FontTest, URWFontsWrittenAgainDrawAsTheOriginals) {
    if (!std::filesystem::exists(kUrwFolder)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Italic", "C059-Bold",
                             "URWGothic-BookOblique", "Z003-MediumItalic"}) {
        const std::string path = std::string(kUrwFolder) + name + ".t1";
        const std::string original = ReadFile(path);
        ASSERT_FALSE(original.empty()) << path;
        TType1Font* font = Load(original);
        ASSERT_NE(font, nullptr) << path;
        const std::string written = WrittenProgram(font);
        font->Release();
        ASSERT_FALSE(written.empty()) << name;
        const TRenderedPage expected =
            RenderWithGhostscript("%!PS\n" + original + "\n" + ShowTextPage(name));
        const TRenderedPage page =
            RenderWithGhostscript("%!PS\n" + written + "\n" + ShowTextPage(name));
        ASSERT_TRUE(expected.failure.empty()) << name << ": " << expected.failure;
        ASSERT_TRUE(page.failure.empty()) << name << ": " << page.failure;
        // The tolerance follows from the amount of ink: up to half a percent may differ, which is
        // 15 pixels for 3001. The lower bound on the ink keeps two blank pages from passing as
        // equal.
        const size_t ink = InkPixels(expected);
        EXPECT_GT(ink, 3000u) << name; // the text was drawn
        // Both go through the same rasteriser with the same charstrings and hints.
        EXPECT_LE(DifferingPixels(page, expected), ink / 200) << name << " of " << ink;
    }
}

} // namespace
