// The download of Type 1 fonts housed in an sfnt: the program of the 'TYP1' table sent as it is,
// or with its private part eexec-encrypted for a focus that keeps to seven bits; programs whose
// parts do not end as they must, refused before any of them is written; the font's own encoding;
// and a page in such a font that Ghostscript draws. The fonts are made here.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/TPX/ps_font_manager.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/psfonts/type1_ps_font.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/type1/type1_sfnt_outlines.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "extensions/tests/TPX/psfonts/download_fixture.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "print/postscript/ps_focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TPX;
using namespace DownloadTests;
using namespace SfntTest;

namespace Typ1DownloadTests {

// A charstring number of -1131..1131.
std::vector<uint8_t> Num(int32_t v) {
    // The one-byte form covers -107..107 and gives bytes 32..246: 50 becomes 189 and 0 becomes
    // 139. The box's zero coordinates and its start at 50 take this path.
    if (v >= -107 && v <= 107) return {uint8_t(v + 139)};
    // Two bytes carry 108..1131, the first being 247..250. For 500, 500 - 108 = 392, which is 1 *
    // 256 + 136, so the bytes are 248 and 136; the width 600 gives 248 and 236.
    if (v > 0) return {uint8_t(247 + (v - 108) / 256), uint8_t((v - 108) % 256)};
    // Negative values use the same split on the magnitude, with first bytes 251..254: -500 gives
    // 252 and 136. A value beyond the stated range would push the first byte out of its group, as
    // nothing here checks it.
    return {uint8_t(251 + (-v - 108) / 256), uint8_t((-v - 108) % 256)};
}

// Joins numbers and operators in the given order. Order matters because a charstring operator
// takes the operands pushed before it; an empty part adds nothing.
std::vector<uint8_t> Ops(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An sfnt file of the tables (in tag order), each padded to 4 bytes.
std::vector<uint8_t> SfntFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& t) {
    TBe out;
    // The sfnt version and the table count, then the three binary-search fields of the header,
    // left at zero.
    out.u32(0x00010000).u16(uint32_t(t.size())).u16(0).u16(0).u16(0);
    // Table data starts behind the 12-byte header and one 16-byte directory entry for each table;
    // with four tables that is 12 + 64 = 76.
    const auto offset = uint32_t(12 + 16 * t.size());
    std::vector<uint8_t> data;
    for (const auto& [tag, bytes] : t) {
        // The entry is written before its bytes join the data, so the current size of the data is
        // this table's start. The checksum is zero, and the length is the unpadded one.
        out.text(tag).u32(0).u32(offset + uint32_t(data.size())).u32(uint32_t(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        // Padding keeps the next table's offset a multiple of 4, since the directory itself ends
        // on such a multiple. A table of 10 bytes is recorded as 10 but takes up 12.
        while (data.size() % 4)
            data.push_back(0);
    }
    out.bytes(data);
    return out.b;
}

// hsbw 0 `width`, the outline, endchar; encrypted with four lead bytes.
std::string Glyph(const std::string& name, int32_t width, std::vector<uint8_t> outline) {
    // The four zeros are the lead bytes a Type 1 interpreter drops after decryption; four is its
    // default, and the private part defines no /lenIV to change it. Operator 13 is hsbw, so a
    // width of 600 gives 139, 248, 236, 13 after the lead bytes.
    std::vector<uint8_t> plain = Ops({{0, 0, 0, 0}, Num(0), Num(width), {13}});
    plain.insert(plain.end(), outline.begin(), outline.end());
    plain.push_back(14);
    std::string data;
    // The starting key of charstring encryption. The key then moves on with each cipher byte
    // rather than the plain one, so a reader can follow it from the encrypted data alone. As 4330
    // >> 8 is 16 and the first plain byte is 0, the first cipher byte of each glyph is 16.
    uint16_t r = 4330;
    for (uint8_t p : plain) {
        const auto c = uint8_t(p ^ (r >> 8));
        r = uint16_t((c + r) * 52845 + 22719);
        data += char(c);
    }
    // The encrypted bytes may hold any value, even spaces or line feeds, so the size in front is
    // what tells RD where they end. Exactly one space must follow RD: the scanner consumes it, and
    // a second one would be read as data.
    return "/" + name + " " + std::to_string(data.size()) + " RD " + data + " ND\n";
}

// The clear-text part of the program: the font dictionary, then "systemdict" and "begin"
// with `between` and `after` around "begin".
std::string ClearPart(const std::string& encoding, const std::string& between = " ",
                      const std::string& after = "\n") {
    // "currentdict end" takes the font dictionary off the dictionary stack but leaves it on the
    // operand stack, where the private part's opening "dup" finds it. Passing an empty encoding
    // leaves the program with no /Encoding entry at all.
    return "%!PS-AdobeFont-1.0: Boxed 1.0\n12 dict begin\n/FontInfo 8 dict dup begin\n"
           "/FullName (Boxed Regular) readonly def\n/FamilyName (Boxed) readonly def\n"
           "/Weight (Regular) readonly def\n/isFixedPitch false def\nend readonly def\n"
           "/FontName /Boxed def\n/PaintType 0 def\n/FontType 1 def\n" +
           encoding +
           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/FontBBox {0 0 600 700} def\n"
           "currentdict end\nsystemdict" +
           between + "begin" + after;
}

// The private part: the glyphs (a box for A and for B), ending in "end" and `after`.
std::string PrivatePart(const std::string& after = "\n") {
    // From (50, 0) a box 500 wide and 700 high.
    const std::vector<uint8_t> box = Ops({Num(50),
                                          Num(0),
                                          {21},
                                          Num(500),
                                          Num(0),
                                          {5},
                                          Num(0),
                                          Num(700),
                                          {5},
                                          Num(-500),
                                          Num(0),
                                          {5},
                                          {9}});
    // RD and ND must be defined ahead of the glyphs that use them. The glyph order, .notdef, A, B,
    // gives the glyph numbers 0, 1 and 2 that the 'cmap' table and the encoding test count on. The
    // last "end" matches the "systemdict begin" of the clear part.
    return "dup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} "
           "executeonly def\n/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly "
           "def\n/BlueValues [] def\n/Subrs 0 array def\n2 index /CharStrings 3 dict dup begin\n" +
           Glyph(".notdef", 0, {}) + Glyph("A", 600, box) + Glyph("B", 600, box) +
           "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nend" +
           after;
}

// The 'TYP1' table of the two parts; `privateLength` < 0 gives the part's own length.
std::vector<uint8_t> Typ1(const std::string& clear, const std::string& priv,
                          int64_t privateLength = -1) {
    // The default of -1 asks for the true size. The parameter is 64 bits wide so that a false
    // length up to 0xFFFFFFFF can be told from that default.
    const uint32_t ownLength = uint32_t(privateLength < 0 ? priv.size() : privateLength);
    TBe t;
    // The whole program's length lies at byte 8, the clear part's at 12 and the private part's at
    // 16; the program itself starts at byte 24. The first two come from the real sizes, so a false
    // private length contradicts them.
    t.zeros(8).u32(uint32_t(clear.size() + priv.size())).u32(uint32_t(clear.size()));
    t.u32(ownLength).zeros(4).text(clear + priv);
    return t.b;
}

// The table with its whole program's length given as `length`.
std::vector<uint8_t> WithProgramLength(std::vector<uint8_t> table, uint32_t length) {
    // Overwrites bytes 8..11, high byte first: 0x01020304 is stored as 1, 2, 3, 4. The table must
    // already have its header, as the index isn't checked.
    for (int32_t at = 0; at < 4; ++at)
        table[size_t(8 + at)] = uint8_t(length >> (8 * (3 - at)));
    return table;
}

// A 'name' table of the one PostScript name "Boxed".
std::vector<uint8_t> PostScriptName() {
    const std::u16string name = u"Boxed";
    TBe t;
    // Strings start at 18, behind the 6-byte header and one 12-byte record. The record is for
    // platform 3, encoding 1, language 0x409 and name 6, the PostScript name.
    t.u16(0).u16(1).u16(18).u16(3).u16(1).u16(0x409).u16(6);
    // The length counts bytes of UTF-16, so the five letters of "Boxed" make 10.
    t.u16(uint32_t(name.size() * 2)).u16(0);
    for (char16_t c : name)
        t.u16(c);
    return t.b;
}

std::vector<uint8_t> HousedFont(const std::string& clear, const std::string& priv) {
    // The 'cmap' segment adds -0x40 to the codes 0x41 and 0x42, giving glyphs 1 and 2, which are A
    // and B in the order of the private part. The closing segment at 0xFFFF adds 1 and wraps round
    // to glyph 0.
    return SfntFile(
        {{"HFMX", TBe().u32(0x00010000).s16(800).s16(-200).s16(0).zeros(6).b},
         {"TYP1", Typ1(clear, priv)},
         {"cmap", CMapTable({{3, 1, Format4({{0x41, 0x42, -0x40, 0}, {0xFFFF, 0xFFFF, 1, 0}})}})},
         {"name", PostScriptName()}});
}

// The bytes of the eexec-encrypted hexadecimal text, decrypted (the four lead bytes left out).
std::string Decrypted(const std::string& hex) {
    std::string plain;
    // The starting key for eexec, which differs from that of charstrings; the step from one key to
    // the next is the same. Glyph data in the result therefore stays encrypted under its own key.
    uint16_t r = 55665;
    // Holds the high digit of a pair until its low digit comes; -1 means that none is waiting.
    int nibble = -1;
    for (char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        // Line feeds and other characters that are not hexadecimal digits are passed over without
        // disturbing a waiting digit, so a pair may be split across lines.
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
            continue;
        }
        const auto cipher = uint8_t(nibble << 4 | v);
        nibble = -1;
        plain += char(cipher ^ (r >> 8));
        r = uint16_t((cipher + r) * 52845 + 22719);
    }
    // The lead bytes are decrypted with the rest, because the key runs through them, and dropped
    // here. Input of fewer than four whole bytes gives an empty string.
    return plain.size() >= 4 ? plain.substr(4) : std::string();
}

// Makes a download node from a font handler and captures what it writes, so that the tests can
// compare output byte for byte or look at the node itself.
class Typ1DownloadTest : public FontDownloadTest {
protected:
    // The font's download node as the manager would make it.
    TempRef<IPSFont> DownloadNode(IFontHandler* handler, XPSFontManager* manager) {
        TempRef<IPSFont> font;
        font.Attach(static_cast<IPSFont*>(handler->CreatePSFont(
            static_cast<IPSFontManager*>(manager), XPSStandardEncoding::Instance()->Intern("Boxed"),
            nullptr, true, IID_IPSFont)));
        return font;
    }
    // What the node's insertion writes on a focus with or without seven-bit output; the
    // status of a failure through `status`.
    std::string Sent(IFontHandler* handler, bool sevenBits, int32_t* status = nullptr,
                     XTestTables* replaced = nullptr, const std::vector<uint8_t>& table = {}) {
        TVectorStream out;
        TempRef<XPSFontManager> manager;
        manager.Attach(new XPSFontManager);
        TempRef<IPSFont> font = DownloadNode(handler, manager.Get());
        EXPECT_TRUE(font);
        // The expectation above records the failure but doesn't stop the function, so this return
        // keeps the null node from being used below.
        if (!font) return {};
        // The swap comes after the node is made and before it sends. A broken program is thus met
        // during the download, not while the handler or node is being made.
        if (replaced) replaced->Set("TYP1", table);
        TempRef<Sorvex::XPSFocus> focus;
        focus.Attach(new Sorvex::XPSFocus);
        // A Letter page of 612 by 792 points in 16.16 fixed point.
        const TRect letter{0, 0, 612 << 16, 792 << 16};
        focus->Open(&letter, nullptr, static_cast<IPSFontManager*>(manager.Get()), &out, nullptr);
        focus->SetFlags(kPSOptionHexImages, sevenBits);
        TempRef<Sorvex::IPSInsertion> insertion;
        insertion.Attach(
            static_cast<Sorvex::IPSInsertion*>(font->AcquireInterface(Sorvex::IID_IPSInsertion)));
        EXPECT_TRUE(insertion);
        // The failure is caught as a status, with 0 for success, so whatever was written before it
        // can still be read from the stream.
        const int32_t failed =
            ErrorStatusOf([&] { insertion->SendInsertion(focus.Get(), nullptr); });
        if (status) *status = failed;
        // A caller that passes no status expects success, and a failure then fails the test here;
        // a caller that passes one judges the value itself.
        EXPECT_TRUE(status || failed == 0) << std::hex << failed;
        out.Flush();
        return std::string(out.bytes.begin(), out.bytes.end());
    }
};

// Written ahead of the font program, so it begins a complete download and is also all that remains
// of a refused one.
constexpr const char* kResourceHeader = "%%BeginResource: font Boxed\n";

TEST_F(Typ1DownloadTest, TheProgramGoesAsStoredOrWithItsPrivatePartEncrypted) {
    const std::string clear = ClearPart("/Encoding StandardEncoding def\n");
    const std::string priv = PrivatePart();
    TempRef<IFontHandler> handler = Handler(HousedFont(clear, priv));
    ASSERT_TRUE(handler) << std::hex << lastStatus;

    // Without the seven-bit limit both parts go out byte for byte, including "systemdict begin"
    // and the binary glyph data.
    EXPECT_EQ(Sent(handler.Get(), false), kResourceHeader + clear + priv + "%%EndResource\n");

    const std::string sent = Sent(handler.Get(), true);
    // The last 17 characters, "systemdict begin" and its line feed, are left out for seven bits,
    // because eexec itself puts systemdict on the dictionary stack.
    const std::string kept =
        clear.substr(0, clear.size() - std::string("systemdict begin\n").size());
    ASSERT_EQ(sent.substr(0, std::string(kResourceHeader).size() + kept.size()),
              kResourceHeader + kept);
    const std::string rest = sent.substr(std::string(kResourceHeader).size() + kept.size());
    const std::string eexec = "currentfile eexec\n";
    ASSERT_EQ(rest.substr(0, eexec.size()), eexec);
    // The first run of 64 zeros marks where the encrypted text stops and the trailer starts, which
    // gives the bounds of the text to decrypt.
    const size_t zeros = rest.find(std::string(64, '0'));
    ASSERT_NE(zeros, std::string::npos);
    // The closing "end" with its line feed, 4 characters, gives way to "mark currentfile
    // closefile". Closing the file ends eexec, which takes systemdict off the stack again, and the
    // mark is there for the later cleartomark.
    EXPECT_EQ(Decrypted(rest.substr(eexec.size(), zeros - eexec.size())),
              priv.substr(0, priv.size() - 4) + "mark currentfile closefile\n");
    // Eight lines of 64 make the customary 512 zeros after an eexec part. The cleartomark behind
    // them discards what they leave on the operand stack, down to the mark set inside the
    // encrypted part.
    std::string trailer;
    for (int line = 0; line < 8; ++line)
        trailer += std::string(64, '0') + "\n";
    EXPECT_EQ(rest.substr(zeros), trailer + "cleartomark\n%%EndResource\n");
}

TEST_F(Typ1DownloadTest, PartsThatDoNotEndAsTheyMustAreRefusedBeforeAnyOfTheProgram) {
    const std::string clear = ClearPart("/Encoding StandardEncoding def\n");
    const std::string priv = PrivatePart();
    struct TCase {
        const char* what;
        std::vector<uint8_t> table;
        // True where the program must go out. White space between the two words may vary and the
        // final line feeds may be missing, but "begin" must be a whole word: the "no begin" case
        // really ends in "beginning". The length cases miss narrowly, by one byte past the table
        // or one byte short in the program's length, or widely, with 0xFFFFFFFF.
        bool sent;
    } const cases[] = {
        {"two spaces and a tab between systemdict and begin", Typ1(ClearPart("", "  \t"), priv),
         true},
        {"begin at the very end, the private part without a line feed",
         Typ1(ClearPart("", " ", ""), PrivatePart("")), true},
        {"something after begin", Typ1(ClearPart("", " ", " x\n"), priv), false},
        {"no begin", Typ1(ClearPart("", " ", "ning\n"), priv), false},
        {"a private part that does not end in end", Typ1(clear, priv + "pop\n"), false},
        {"a private part too short for end", Typ1(clear, "en"), false},
        {"a private part past the table", Typ1(clear, priv, int64_t(priv.size()) + 1), false},
        {"a private part of 4 GB", Typ1(clear, priv, 0xFFFFFFFF), false},
        {"parts longer than the program",
         WithProgramLength(Typ1(clear, priv), uint32_t(clear.size() + priv.size() - 1)), false},
        {"a clear part too short for systemdict begin", Typ1("begin\n", priv), false},
    };
    for (const TCase& c : cases) {
        TempRef<XTestTables> tables;
        tables.Attach(new XTestTables);
        // The handler and node start from a well-formed program; the case's own table takes its
        // place inside Sent. The 'cmap' holds just the closing segment, since no text is set here.
        tables->Set("TYP1", Typ1(clear, priv))
            .Set("HFMX", TBe().u32(0x00010000).s16(800).s16(-200).s16(0).zeros(6).b)
            .Set("name", PostScriptName())
            .Set("cmap", CMapTable({{3, 1, Format4({{0xFFFF, 0xFFFF, 1, 0}})}}));
        TempRef<XTTFontHandler> made;
        made.Attach(new XTTFontHandler(tables.Get()));
        TempRef<IFontHandler> handler(AsFontHandler(made.Get()), IID_IFontHandler);
        int32_t status = 0;
        // Seven-bit output is asked for, as that form cuts "systemdict begin" and "end" off the
        // parts and so depends on how they finish.
        const std::string sent = Sent(handler.Get(), true, &status, tables.Get(), c.table);
        if (c.sent) {
            EXPECT_EQ(status, 0) << c.what;
            EXPECT_NE(sent.find("currentfile eexec\n"), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(status, kStatusFontTableMalformed) << c.what;
            // Comparing the whole output shows that not one byte of the clear part was written,
            // although the fault may lie in the private part.
            EXPECT_EQ(sent, kResourceHeader) << c.what << ": only the header went out";
        }
    }
}

TEST_F(Typ1DownloadTest, TheBuiltInEncodingHasTheCodesOfTheFontsOwnGlyphs) {
    const std::string priv = PrivatePart();
    struct TCase {
        const char* what;
        std::string encoding;
        bool none;
        // Glyph numbers follow the order of the CharStrings entries, so A is 1 and B is 2.
        std::vector<std::pair<uint16_t, int32_t>> codes; // glyph, code
    } const cases[] = {
        {"standard", "/Encoding StandardEncoding def\n", false, {{1, 'A'}, {2, 'B'}}},
        {"none", "", true, {}},
        {"its own, with a control code",
         "/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 7 /B put "
         "dup 97 /A put readonly def\n",
         false,
         {{1, 'a'}, {2, 7}}},
    };
    // In the last case A has code 97 although the 'cmap' table reaches it from 0x41, so the
    // expected codes can come from the program's /Encoding alone.
    for (const TCase& c : cases) {
        TempRef<IFontHandler> handler = Handler(HousedFont(ClearPart(c.encoding), priv));
        ASSERT_TRUE(handler) << c.what << std::hex << lastStatus;
        TempRef<XPSFontManager> manager;
        manager.Attach(new XPSFontManager);
        TempRef<IPSFont> font = DownloadNode(handler.Get(), manager.Get());
        auto* base = dynamic_cast<Xtyp1PSFont*>(font.Get());
        ASSERT_NE(base, nullptr) << c.what;
        TempRef<IPSFont> encoding;
        encoding.Attach(base->CreateBuiltInEncoding(nullptr));
        // A program without /Encoding must give no node at all, rather than an empty one, and
        // there are then no codes to check.
        if (c.none) {
            EXPECT_FALSE(encoding) << c.what;
            continue;
        }
        auto* codes = dynamic_cast<XPSEncodingNode*>(encoding.Get());
        ASSERT_NE(codes, nullptr) << c.what;
        // The count leaves out .notdef, which fills the unused places of the 256, and names of
        // StandardEncoding for which the font has no glyph; 2 remain.
        EXPECT_EQ(codes->GlyphCount(), int32_t(c.codes.size())) << c.what;
        for (const auto& [glyph, code] : c.codes)
            EXPECT_EQ(codes->CodeOf(glyph), code) << c.what << " glyph " << glyph;
    }
}

// A page of text in the font, printed either way, draws the same boxes in Ghostscript.
TEST_F(Typ1DownloadTest, APageInTheFontDrawsInGhostscriptEitherWay) {
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    TempRef<IFontHandler> handler =
        Handler(HousedFont(ClearPart("/Encoding StandardEncoding def\n"), PrivatePart()));
    ASSERT_TRUE(handler) << std::hex << lastStatus;
    TRenderedPage pages[2];
    // The flag doubles as the index: page 0 is the program as stored, page 1 the encrypted one.
    for (const bool sevenBits : {false, true}) {
        bool shown = false;
        const std::string page = PrintedPage(handler.Get(), 0, {u"ABBA"}, &shown, 0, {},
                                             sevenBits ? kPSOptionHexImages : 0);
        EXPECT_TRUE(shown);
        EXPECT_NE(page.find("%%BeginResource: font Boxed"), std::string::npos);
        // The eexec text must be present in the seven-bit page and absent from the other;
        // otherwise the comparison at the end could be between two pages made the same way.
        EXPECT_EQ(page.find("currentfile eexec") != std::string::npos, sevenBits);
        pages[sevenBits] = RenderWithGhostscript(page);
        // Stops before the pixels of a failed rendering are counted. The full ink would be 4 * 12
        // * 17 = 816 pixels, so the bound of 700 tolerates some loss at the edges but not a
        // missing box, which would leave 612.
        ASSERT_TRUE(pages[sevenBits].failure.empty()) << pages[sevenBits].failure;
        // Four boxes of 12 by 17 pixels.
        EXPECT_GT(InkPixels(pages[sevenBits]), 700u);
    }
    // Not a single pixel may differ, since encryption changes how the program travels and not its
    // outlines or widths.
    EXPECT_EQ(DifferingPixels(pages[0], pages[1]), 0u);
}

} // namespace Typ1DownloadTests
