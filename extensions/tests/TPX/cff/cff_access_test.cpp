// The CFF font access and charsets over small fonts built in the tests, and over the URW
// OpenType fonts, whose glyph names must be those that fontTools lists.
#include "core/tests/exception_expect.h"
#include "core/services/atom_tables.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/tests/TPX/cff/cff_test_font.h"
#include "extensions/tests/TPX/ghostscript_pages.h"
#include "testing/test_paths.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/cff/cff_charset.h"
#include "extensions/TPX/cff/cff_glyph_names.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include <map>
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;
using SfntTest::TBe;

namespace CFFAccessTestFonts {

using namespace CFFTestFont;

// Three of the statuses that failed parses report, compared through ErrorStatusOf. In the DICT and
// INDEX tests kBadData covers bytes with no valid reading, such as a reserved operand byte or an
// offset size of 5, kMalformed covers offsets and lengths that don't fit the data, and kOutOfRange
// is what a charset answers for a glyph past its end. Errors raised in PostScript terms arrive as
// MiniPS::PSException instead, so some tests catch that type.
constexpr int32_t kMalformed = static_cast<int32_t>(0x8313A018);
constexpr int32_t kBadData = static_cast<int32_t>(0x8003B018);
constexpr int32_t kOutOfRange = static_cast<int32_t>(0x800CE018);

// A Type 2 glyph: width operand, then a line box, endchar.
std::vector<uint8_t> BoxGlyph(int32_t widthDelta) {
    // w 10 20 rmoveto 100 hlineto endchar
    return {uint8_t(widthDelta + 139), 149, 159, 21, 239, 6, 14};
}

// The parts of a name-keyed font the tests vary.
struct TFontParts {
    // Glyphs 0 and 2 are a bare endchar, so they take the default width. Glyph 1 carries the width
    // operand 50, which is added to the nominal width: 100 + 50 = 150.
    std::vector<std::vector<uint8_t>> glyphs{{14}, BoxGlyph(50), {14}};
    std::vector<std::vector<uint8_t>> subrs;
    std::vector<std::vector<uint8_t>> globalSubrs;
    std::vector<std::vector<uint8_t>> strings;
    // These bytes go after the entries BuildFont writes, so repeating an operator here overrides
    // BuildFont's own value. The bad offset cases depend on that.
    std::vector<uint8_t> extraTop; // further Top DICT entries
    // Operators 20 and 21 are defaultWidthX and nominalWidthX. With five-byte operands the two
    // entries take 12 bytes.
    std::vector<uint8_t> privateEntries{Cat({Int(500), {20}, Int(100), {21}})};
    bool withPrivate = true;
    // While this is empty the Top DICT gets no charset entry, and the font falls back to the
    // ISOAdobe charset.
    std::vector<uint8_t> charset; // a charset in the data when not empty
};

// Header, Name, Top DICT, String and Global Subr INDEXes, then CharStrings, charset, Private
// and its Subrs.
std::vector<uint8_t> BuildFont(const TFontParts& parts) {
    // Major and minor version, header size and offset size. The third byte must equal this
    // vector's length, because the Name INDEX is looked for at that position.
    const std::vector<uint8_t> header{1, 0, 4, 4};
    const std::vector<uint8_t> name = Index({{'X'}});
    const std::vector<uint8_t> stringIndex = Index(parts.strings);
    const std::vector<uint8_t> globals = Index(parts.globalSubrs);
    const std::vector<uint8_t> charStrings = Index(parts.glyphs);
    // An empty list gives no bytes at all rather than an empty INDEX, and the next test of subrs
    // then leaves the Subrs operator out of the Private DICT.
    const std::vector<uint8_t> subrs =
        parts.subrs.empty() ? std::vector<uint8_t>{} : Index(parts.subrs);
    std::vector<uint8_t> priv = parts.privateEntries;
    // The Subrs offset counts from the start of the Private DICT, and this entry itself adds six
    // bytes, five for the operand and one for the operator. With the default 12 bytes of entries
    // the offset is 18, exactly where the INDEX follows.
    if (!subrs.empty()) priv = Cat({priv, Int(int32_t(priv.size() + 6)), {19}});
    // The Top DICT's size is fixed by the five-byte operands: compute it with zero offsets.
    auto top = [&](uint32_t charStringsAt, uint32_t charsetAt, uint32_t privateAt) {
        std::vector<uint8_t> dict = Cat({Int(int32_t(charStringsAt)), {17}});
        if (!parts.charset.empty()) dict = Cat({dict, Int(int32_t(charsetAt)), {15}});
        if (parts.withPrivate)
            dict = Cat({dict, Int(int32_t(priv.size())), Int(int32_t(privateAt)), {18}});
        return Cat({dict, parts.extraTop});
    };
    // The offsets depend on the Top DICT's size and the Top DICT holds the offsets. Zero and real
    // offsets encode to the same length, so the size measured here still holds for the final DICT.
    const size_t topIndexSize = Index({top(0, 0, 0)}).size();
    // Offsets in the Top DICT count from the first byte of the table, so the header is part of the
    // sum.
    const uint32_t charStringsAt =
        uint32_t(header.size() + name.size() + topIndexSize + stringIndex.size() + globals.size());
    const uint32_t charsetAt = charStringsAt + uint32_t(charStrings.size());
    // Without a charset its size is 0, and the Private DICT follows the CharStrings directly.
    const uint32_t privateAt = charsetAt + uint32_t(parts.charset.size());
    // The order here must match the sums above. A part moved or added in only one of the two
    // places would make the offsets point into the wrong data.
    return Cat({header, name, Index({top(charStringsAt, charsetAt, privateAt)}), stringIndex,
                globals, charStrings, parts.charset, priv, subrs});
}

// The glyph-name registry and the module's resources of the running test.
TGlyphNameRegistry* gRegistry = nullptr;
// Both pointers are borrowed from the running fixture: SetUp sets them and TearDown clears them,
// so Open works only inside a CFFAccessTest.
CDomain* gDomain = nullptr;

// An access over the bytes (one reference), or the error of its construction.
XCFFAccess* Open(const std::vector<uint8_t>& bytes) {
    TempRef<ITTTableData> table;
    // The bytes are presented as a font table tagged 'CFF ', which lets damaged data go through
    // the same constructor as a whole font.
    table.Attach(SfntTest::MakeTable("CFF ", bytes));
    return new XCFFAccess(table.Get(), gRegistry, gDomain);
}

// Keeps the operands of the latest operator. They are copied into a vector so that a test can
// still read them after ParseCFFDict has returned.
class TOperandDict final : public TCFFDict {
public:
    void HandleOperator(int32_t op, bool, const TCFFOperand* operands, int32_t count) override {
        lastOp = op;
        seen.assign(operands, operands + count);
    }
    int32_t lastOp = -1;
    std::vector<TCFFOperand> seen;
};

// Parses the bytes as one operand. Operands reach the handler only when an operator follows, so
// 17, a one-byte operator, is appended to deliver them.
TCFFOperand OneOperand(std::vector<uint8_t> bytes) {
    bytes.push_back(17);
    TOperandDict dict;
    ParseCFFDict(bytes.data(), uint32_t(bytes.size()), &dict);
    EXPECT_EQ(dict.seen.size(), 1u);
    // EXPECT_EQ doesn't stop the function, so an empty result must be handled here to avoid
    // indexing an empty vector.
    return dict.seen.empty() ? TCFFOperand{} : dict.seen[0];
}

// Gives each test a fresh glyph-name registry filled from the TPX resources. Setup runs from the
// domain through the atoms to the registry, since the registry is built over the atoms and loads
// its names from the domain.
class CFFAccessTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
        gDomain = domains->Add("TPX");
        atoms = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(atoms);
        registry->LoadNameList(gDomain);
        gRegistry = registry.get();
    }
    void TearDown() override {
        // The borrowed pointers are cleared first. The registry then goes before the atoms it was
        // built on and the domain list it was loaded from, and the kernel goes last.
        gRegistry = nullptr;
        gDomain = nullptr;
        registry.reset();
        atoms->Release();
        domains.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<TTestDomainList> domains;
    Sorvex::XNameAtoms* atoms = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
};

TEST_F(CFFAccessTest, DictOperandsOfEveryForm) {
    // After the byte 0x1E a real number is packed as nibbles: e is the minus sign, a the decimal
    // point and f the end. E2 A2 5F therefore reads as - 2 . 2 5 end.
    EXPECT_FLOAT_EQ(OneOperand({0x1E, 0xE2, 0xA2, 0x5F}).real, -2.25f);
    // Nibble c stands for a negative exponent, so the digits read 0.140541E-3.
    EXPECT_FLOAT_EQ(OneOperand({0x1E, 0x0A, 0x14, 0x05, 0x41, 0xC3, 0xFF}).real, 0.000140541f);
    EXPECT_TRUE(OneOperand({0x1E, 0xE2, 0xA2, 0x5F}).isReal);
    // Byte 28 starts a signed 16-bit integer with the high byte first: 0xFF38 is -200. Byte 29
    // does the same with 32 bits.
    EXPECT_EQ(OneOperand({28, 0xFF, 0x38}).integer, -200);
    EXPECT_EQ(OneOperand({29, 0xFF, 0xFF, 0xFF, 0xFF}).integer, -1);
    EXPECT_EQ(OneOperand({139}).integer, 0);
    // The two-byte forms continue where the one-byte range of -107 to 107 ends: (247 - 247) * 256
    // + 0 + 108 = 108.
    EXPECT_EQ(OneOperand({247, 0}).integer, 108);
    // The negative two-byte form at its far end: -(254 - 251) * 256 - 255 - 108 = -1131.
    EXPECT_EQ(OneOperand({254, 0xFF}).integer, -1131);
    // 2.5 and -2.5 as integers: rounded half up.
    EXPECT_EQ(OneOperand({0x1E, 0x2A, 0x5F}).AsInteger(), 3);
    // Half up means towards positive infinity for negative values too: -2.5 + 0.5 is -2, so the
    // result is -2 and not -3.
    EXPECT_EQ(OneOperand({0x1E, 0xE2, 0xA5, 0xFF}).AsInteger(), -2);
}

// Two kinds of error leave ParseCFFDict: a status for reserved bytes and cut-off operands, and a
// PSException with kInvalidFont for a badly written real number. The table marks the second kind
// with status 0.
TEST_F(CFFAccessTest, MalformedDictDataIsRefused) {
    struct TCase {
        std::vector<uint8_t> bytes;
        int32_t status; // 0: PSException 11
    } cases[] = {
        {{31, 17}, kBadData},      {{255, 17}, kBadData},
        {{139, 12}, kBadData},                        // escape as the last byte
        {{28, 0xFF}, kBadData},                       // cut-off short integer
        {{29, 0, 0, 0}, kBadData},                    // cut-off long integer
        {{247}, kBadData},         {{0x1E, 0x12}, 0}, // real running past the end
        {{0x1E, 0x1D, 0xFF}, 0},                      // nibble 13
        {{0x1E, 0x1E, 0xFF}, 0},                      // minus after the first nibble
    };
    for (const TCase& c : cases) {
        TOperandDict dict;
        if (c.status) {
            EXPECT_EQ(ErrorStatusOf(
                          [&] { ParseCFFDict(c.bytes.data(), uint32_t(c.bytes.size()), &dict); }),
                      c.status);
        } else {
            try {
                ParseCFFDict(c.bytes.data(), uint32_t(c.bytes.size()), &dict);
                // Reached only when the parse succeeds, so a case that stops failing is reported
                // instead of passing silently.
                ADD_FAILURE() << "no error";
            } catch (const MiniPS::PSException& e) {
                EXPECT_EQ(e.Code(), MiniPS::kInvalidFont);
            }
        }
    }
    // 48 operands are taken, the 49th is refused.
    std::vector<uint8_t> many(48, 139);
    // The operator ends the DICT so that the 48 one-byte zeros are delivered together.
    many.push_back(17);
    TOperandDict dict;
    ParseCFFDict(many.data(), uint32_t(many.size()), &dict);
    EXPECT_EQ(dict.seen.size(), 48u);
    // The extra operand goes in front so that the operator stays last and has 49 operands before
    // it.
    many.insert(many.begin(), 139);
    EXPECT_EQ(ErrorStatusOf([&] { ParseCFFDict(many.data(), uint32_t(many.size()), &dict); }),
              kBadData);
}

TEST_F(CFFAccessTest, IndexForms) {
    // An empty INDEX is just its two-byte count, with no offset size or offsets. The extra 0xAA
    // shows that End() stops right after the count.
    const std::vector<uint8_t> empty{0, 0, 0xAA};
    auto index = MakeCFFIndex(empty.data(), empty.data() + empty.size());
    EXPECT_EQ(index->Count(), 0);
    EXPECT_EQ(index->End(), empty.data() + 2);
    // Offset size 1 with two elements.
    const std::vector<uint8_t> small{0, 2, 1, 1, 3, 4, 'a', 'b', 'c'};
    index = MakeCFFIndex(small.data(), small.data() + small.size());
    uint32_t length = 0;
    // Offsets count from the byte before the data, here byte 5. Element 1 has the offsets 3 and 4,
    // so it starts at byte 5 + 3 = 8, the 'c', and is 4 - 3 = 1 byte long.
    EXPECT_EQ(index->Element(1, &length), small.data() + 8);
    EXPECT_EQ(length, 1u);
    // The last offset also marks the end of the INDEX: 5 + 4 = 9, the size of the vector.
    EXPECT_EQ(index->End(), small.data() + small.size());
    struct TBad {
        std::vector<uint8_t> bytes;
        int32_t status;
    } bad[] = {
        {{0, 1, 5, 0, 0, 0, 0, 1}, kBadData},       // offset size 5
        {{0, 2, 1, 1, 3, 2, 'a', 'b'}, kMalformed}, // offsets decreasing
        {{0, 1, 1, 1, 9, 'a'}, kMalformed},         // past the end
        {{0, 1, 1, 0, 1, 'a'}, kMalformed},         // first offset 0
        {{0, 3, 2, 0, 1}, kMalformed},              // offset array cut off
        {{0}, kMalformed},
    };
    for (const TBad& b : bad)
        EXPECT_EQ(
            ErrorStatusOf([&] { MakeCFFIndex(b.bytes.data(), b.bytes.data() + b.bytes.size()); }),
            b.status);
}

TEST_F(CFFAccessTest, NameKeyedFontGivesGlyphsWidthsAndMetrics) {
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildFont({})));
    EXPECT_EQ(access->GlyphCount(), 3);
    EXPECT_FALSE(access->IsCIDFont());
    EXPECT_FLOAT_EQ(access->DefaultWidthX(0), 500);
    EXPECT_FLOAT_EQ(access->NominalWidthX(0), 100);
    int16_t width = 0, lsb = 0, bounds[4] = {};
    access->CollectGlyphMetrics(1, &width, &lsb, bounds);
    // The charstring's width operand is a difference from the nominal width: 100 + 50.
    EXPECT_EQ(width, 150);
    // The box starts at x = 10 and its line runs 100 units to the right, so bounds[0] and
    // bounds[2] are its left and right edges, 10 and 110.
    EXPECT_EQ(bounds[0], 10);
    EXPECT_EQ(bounds[2], 110);
    // Glyph 0 has no width operand and so gets defaultWidthX. A caller that wants only the width
    // may pass null for the other results.
    access->CollectGlyphMetrics(0, &width, nullptr, nullptr);
    EXPECT_EQ(width, 500);
    // Glyph 3 is the first index past the end of a font with three glyphs.
    EXPECT_EQ(ErrorStatusOf([&] { access->CollectGlyphMetrics(3, &width, nullptr, nullptr); }),
              static_cast<int32_t>(0x8313A038));
    // ISOAdobe names by their standard strings.
    EXPECT_EQ(access->NameIdForSID(0, true, 0), 1u);
    TGlyphNameRegistry* names = gRegistry;
    EXPECT_EQ(access->NameIdForSID(1, true, 1), names->Intern("space"));
    EXPECT_EQ(access->NameIdForSID(390, true, 1), names->Intern("Semibold"));
    // The standard strings end at SID 390. SID 391 would be the first entry of the font's own
    // String INDEX, which is empty here, and 0 means that there is no name.
    EXPECT_EQ(access->NameIdForSID(391, true, 1), 0u);
    // Names find their glyphs through the strings and the charset (an accented character's
    // parts are found so).
    EXPECT_EQ(access->GlyphIndexForName(names->Intern("space")), 1);
    EXPECT_EQ(access->SIDForName(1), 0);
    EXPECT_EQ(access->SIDForName(names->Intern("Semibold")), 390);
    // A missing name has its own value here because SID 0 is a valid answer. GlyphIndexForName
    // below has no such value and answers glyph 0.
    EXPECT_EQ(access->SIDForName(names->Intern("no-such-glyph")), kCFFNoSID);
    EXPECT_EQ(access->GlyphIndexForName(names->Intern("no-such-glyph")), 0);
    // The access doesn't offer the charset as an interface of its own; callers get it through
    // Charset().
    EXPECT_EQ(access->AcquireInterface(IID_ICFFCharset), nullptr);
}

TEST_F(CFFAccessTest, StringIndexNamesAreSanitized) {
    TFontParts parts;
    // The font's own strings are numbered from 391, after the standard ones, so these two are SIDs
    // 391 and 392.
    parts.strings = {{'a', ' ', 'b', '('}, {'1', 'x'}};
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildFont(parts)));
    TGlyphNameRegistry* names = gRegistry;
    // The space turns into an underscore, and the parenthesis into its character code in hex, 28.
    EXPECT_EQ(access->NameIdForSID(391, true, 1), names->Intern("a_b28"));
    // A leading digit gets an underscore in front. The same string asked for with false in the
    // next check comes back as the font spells it.
    EXPECT_EQ(access->NameIdForSID(392, true, 1), names->Intern("_1x"));
    EXPECT_EQ(access->NameIdForSID(392, false, 1), names->Intern("1x"));
    EXPECT_EQ(access->NameIdForSID(393, true, 1), 0u);
    std::string longName(40, 'a');
    SanitizeGlyphName(longName, 7);
    // A name that is too long is cut to 26 characters and gets the number from the call as five
    // digits, 31 characters in all. The number keeps long names that begin alike apart.
    EXPECT_EQ(longName, std::string(26, 'a') + "00007");
}

// Counts the subroutines run and the numbers pushed.
class TRecorder final : public TCharStringDecoder {
public:
    using TCharStringDecoder::TCharStringDecoder;
    // The value must also reach the base class, because subroutine calls and path operators take
    // their operands from its stack.
    bool PushNumber(float value) override {
        pushed.push_back(value);
        return TCharStringDecoder::PushNumber(value);
    }
    std::vector<float> pushed;
};

TEST_F(CFFAccessTest, SubroutineBiasByCount) {
    struct TCase {
        // The counts lie on either side of the Type 2 limits: the bias is 107 below 1240
        // subroutines, 1131 below 33900 and 32768 from there on.
        uint32_t count;
        int32_t bias;
    } cases[] = {{1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}};
    for (const TCase& c : cases) {
        TFontParts parts;
        // Byte 11 is the return operator, the shortest valid subroutine.
        parts.subrs.assign(c.count, {11});
        TempRef<XCFFAccess> access;
        access.Attach(Open(BuildFont(parts)));
        EXPECT_EQ(access->SubrBias(c.count), c.bias) << c.count;
    }
    TFontParts parts;
    parts.subrs.assign(1000, {11});
    parts.subrs[0] = {139 + 7, 11}; // pushes 7
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildFont(parts)));
    TRecorder decoder(access.Get());
    // With 1000 subroutines the bias is 107, so the number -107 selects subroutine 0, the one that
    // pushes 7.
    access->RunSubr(0, -107, &decoder);
    ASSERT_EQ(decoder.pushed.size(), 1u);
    EXPECT_EQ(decoder.pushed[0], 7);
    try {
        // 893 + 107 = 1000, one past the last subroutine, 999.
        access->RunSubr(0, 1000 - 107, &decoder);
        ADD_FAILURE();
    } catch (const MiniPS::PSException& e) {
        EXPECT_EQ(e.Code(), MiniPS::kRangeCheck);
    }
    try {
        // This font has no global subroutines, so any number is out of range.
        access->RunGlobalSubr(0, &decoder);
        ADD_FAILURE();
    } catch (const MiniPS::PSException& e) {
        EXPECT_EQ(e.Code(), MiniPS::kRangeCheck);
    }
}

TEST_F(CFFAccessTest, Type1CharstringsUseNoBias) {
    TFontParts parts;
    // Top DICT operator 12 6 is CharstringType, and the value 1 makes the access read the glyphs
    // as Type 1 charstrings.
    parts.extraTop = Cat({Int(1), {12, 6}});
    // Type 1: 0 150 hsbw 100 0 rlineto closepath endchar, subroutine 0 returns.
    parts.glyphs = {{139, 139 + 100, 13, 14}, {139, 139 + 100, 13, 139, 10, 14}};
    parts.subrs = {{11}};
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildFont(parts)));
    // Type 1 charstrings number their subroutines directly, so the bias is 0 whatever the count. A
    // Type 2 font with five subroutines would give 107.
    EXPECT_EQ(access->SubrBias(5), 0);
    int16_t width = 0;
    access->CollectGlyphMetrics(0, &width, nullptr, nullptr);
    // The byte 139 + 100 encodes 100, the width operand of hsbw. In Type 1 this is the full width,
    // with no nominal width added.
    EXPECT_EQ(width, 100);
    // Glyph 1 calls subroutine number 0, the only one there is. With a bias of 107 the number
    // would be out of range and the call would throw.
    access->CollectGlyphMetrics(1, &width, nullptr, nullptr); // calls subroutine 0 unbiased
}

TEST_F(CFFAccessTest, WithoutPrivateDictWidthsAreInvalid) {
    TFontParts parts;
    // With no entries and no subroutines, the Private entry in the Top DICT has size 0. Widths and
    // local subroutines then have nothing to come from.
    parts.privateEntries = {};
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildFont(parts)));
    for (auto call : {&XCFFAccess::DefaultWidthX, &XCFFAccess::NominalWidthX}) {
        try {
            ((*access.Get()).*call)(0);
            ADD_FAILURE();
        } catch (const MiniPS::PSException& e) {
            EXPECT_EQ(e.Code(), MiniPS::kInvalidFont);
        }
    }
    TRecorder decoder(access.Get());
    try {
        // The error is kInvalidFont here, while a font that has subroutines answers a wrong number
        // with kRangeCheck.
        access->RunSubr(0, 0, &decoder);
        ADD_FAILURE();
    } catch (const MiniPS::PSException& e) {
        EXPECT_EQ(e.Code(), MiniPS::kInvalidFont);
    }
}

TEST_F(CFFAccessTest, BadOffsetsAreRefused) {
    std::vector<uint8_t> good = BuildFont({});
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        {"cut before the CharStrings", std::vector<uint8_t>(good.begin(), good.end() - 30),
         kMalformed},
        {"header only", {1, 0, 4, 4}, kMalformed},
        {"header size past the end", {1, 0, 200, 4, 0, 0}, kMalformed},
        {"no CharStrings", BuildFont([] {
             TFontParts p;
             // A second CharStrings entry overrides the one BuildFont wrote. Offset 0 would be the
             // header, so it counts as no CharStrings at all.
             p.extraTop = Cat({Int(0), {17}});
             return p;
         }()),
         kMalformed},
        {"Private past the end", BuildFont([] {
             TFontParts p;
             // The operands are size and then offset: 10 bytes at 100000, far behind the end of
             // this small font.
             p.extraTop = Cat({Int(10), Int(100000), {18}});
             return p;
         }()),
         kMalformed},
        {"charset format 3", BuildFont([] {
             TFontParts p;
             // The first byte is the charset format, and only 0, 1 and 2 are defined.
             p.charset = {3, 0, 0};
             return p;
         }()),
         kMalformed},
        // Found by the fuzz target: the PostScript error of an unclosed real number left the
        // constructor as a bare PSException.
        {"real number running past the Top DICT", BuildFont([] {
             TFontParts p;
             // Nibbles 1 and 2 with no end nibble, so the number runs out of the DICT.
             // ParseCFFDict alone throws a PSException for this, while the constructor reports it
             // as a status.
             p.extraTop = {0x1E, 0x12};
             return p;
         }()),
         static_cast<int32_t>(0x8313A038)},
        {"charset past the end", BuildFont([] {
             TFontParts p;
             p.extraTop = Cat({Int(900000), {15}});
             return p;
         }()),
         kMalformed},
    };
    // Most cases share one status, so the text in what is needed to tell which of them failed.
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorStatusOf([&] {
                      TempRef<XCFFAccess> a;
                      a.Attach(Open(c.bytes));
                  }),
                  c.status)
            << c.what;
}

TEST_F(CFFAccessTest, Charsets) {
    XCFFISOAdobeCharset iso;
    // In ISOAdobe the SID equals the glyph index, from 0 to 228. A SID outside that range, such as
    // 300 below, maps to glyph 0.
    EXPECT_EQ(iso.SIDForGlyph(228), 228);
    EXPECT_EQ(ErrorStatusOf([&] { iso.SIDForGlyph(229); }), kOutOfRange);
    EXPECT_EQ(iso.GlyphForSID(300), 0);

    // Charset data leaves out glyph 0, which has SID 0. Four SIDs thus serve five glyphs: glyph 4
    // takes the fourth value, 8, and SID 7 is found at glyph 3.
    const std::vector<uint8_t> format0 = TBe().u16(5).u16(6).u16(7).u16(8).b;
    TempRef<ICFFCharset> zero;
    zero.Attach(new XCFFCharset0(format0.data(), uint32_t(format0.size()), 5));
    EXPECT_EQ(zero->SIDForGlyph(0), 0);
    EXPECT_EQ(zero->SIDForGlyph(4), 8);
    EXPECT_EQ(ErrorStatusOf([&] { zero->SIDForGlyph(5); }), kOutOfRange);
    EXPECT_EQ(zero->GlyphForSID(7), 3);
    // Six bytes hold three SIDs, but five glyphs need four.
    EXPECT_EQ(ErrorStatusOf([&] { XCFFCharset0 cut(format0.data(), 6, 5); }), kMalformed);

    // A range is a first SID and the number of SIDs that follow it. 100 with 2 covers glyphs 1 to
    // 3 and 200 with 0 covers glyph 4, which makes five glyphs with glyph 0.
    const std::vector<uint8_t> format1 = TBe().u16(100).u8(2).u16(200).u8(0).b;
    TempRef<ICFFCharset> one;
    one.Attach(new XCFFCharset1Or2(1, format1.data(), uint32_t(format1.size()), 5));
    const uint16_t expected[] = {0, 100, 101, 102, 200};
    for (uint16_t g = 0; g < 5; ++g)
        EXPECT_EQ(one->SIDForGlyph(g), expected[g]);
    EXPECT_EQ(ErrorStatusOf([&] { one->SIDForGlyph(5); }), kOutOfRange);
    EXPECT_EQ(one->GlyphForSID(101), 2);
    EXPECT_EQ(one->GlyphForSID(150), 0);
    // Four bytes hold the first range, which reaches glyph 3, and a single byte of the second, so
    // glyph 4 is left without a SID.
    EXPECT_EQ(ErrorStatusOf([&] { XCFFCharset1Or2 cut(1, format1.data(), 4, 5); }), kMalformed);

    // A format 2 range of nLeft 65535 covers 65536 glyphs.
    const std::vector<uint8_t> format2 = TBe().u16(1).u16(65535).b;
    // The range length is nLeft + 1 = 65536, which would wrap to 0 in 16 bits and make the range
    // look empty. As it starts at SID 1 and glyph 1, SIDs and glyph indexes agree.
    XCFFCharset1Or2 big(2, format2.data(), uint32_t(format2.size()), 65535);
    EXPECT_EQ(big.SIDForGlyph(65534), 65534);
    EXPECT_EQ(big.GlyphForSID(65535), 65535);

    // The predefined Expert charsets come from the module's resources.
    XCFFPredefinedCharset expert(kCFFCharsetExpert, gDomain);
    EXPECT_EQ(expert.SIDForGlyph(1), 1);   // space
    EXPECT_EQ(expert.SIDForGlyph(2), 229); // exclamsmall
    // Glyph 165 is the last of the Expert charset, so 166 must be refused.
    EXPECT_EQ(expert.SIDForGlyph(165), 378);
    EXPECT_EQ(ErrorStatusOf([&] { expert.SIDForGlyph(166); }), kOutOfRange);
    XCFFPredefinedCharset subset(kCFFCharsetExpertSubset, gDomain);
    EXPECT_EQ(subset.SIDForGlyph(86), 346);
    EXPECT_EQ(subset.GlyphForSID(231), 2);
}

TEST_F(CFFAccessTest, CIDKeyedFontGivesEachFDItsOwnSubroutinesAndWidths) {
    // FDSelect format 3: two ranges, the first from glyph 0 with FD 0 and the second from glyph 2
    // with FD 1, closed by the end glyph 3.
    const std::vector<uint8_t> ranges = TBe().u8(3).u16(2).u16(0).u8(0).u16(2).u8(1).u16(3).b;
    // The same assignment in format 0, with one FD index per glyph after the format byte. Both
    // forms must therefore pass the same checks.
    const std::vector<uint8_t> perGlyph{0, 0, 0, 1};
    for (const auto& select : {ranges, perGlyph}) {
        TempRef<XCFFAccess> access;
        access.Attach(Open(BuildCIDFont(select)));
        EXPECT_TRUE(access->IsCIDFont());
        EXPECT_FLOAT_EQ(access->DefaultWidthX(1), 300);
        EXPECT_FLOAT_EQ(access->DefaultWidthX(2), 700);
        TRecorder one(access.Get());
        access->RunCharstring(1, &one);
        TRecorder two(access.Get());
        access->RunCharstring(2, &two);
        ASSERT_FALSE(one.pushed.empty());
        ASSERT_FALSE(two.pushed.empty());
        // The last number pushed shows whose subroutine ran: the one of glyph 1's FD pushes 1 and
        // the one of glyph 2's FD pushes 2.
        EXPECT_EQ(one.pushed.back(), 1);
        EXPECT_EQ(two.pushed.back(), 2);
        access->FontDictFor(1);
        access->FontDictFor(0);
        // Both font DICTs were already needed for the glyphs above. Asking for them again must not
        // parse them again, so the count stays at 2.
        EXPECT_EQ(access->ParsedFontDictCount(), 2);
    }
}

TEST_F(CFFAccessTest, BadFDSelectsAreRefused) {
    // Format 2 does not exist.
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XCFFAccess> a;
                  a.Attach(Open(BuildCIDFont({2, 0, 0})));
              }),
              kMalformed);
    // An FD index beyond the FDArray.
    {
        TempRef<XCFFAccess> access;
        // Glyph 1 is given FD 5. The font still opens, since the index is checked only when that
        // glyph's FD is needed.
        access.Attach(Open(BuildCIDFont({0, 0, 5, 0, 0})));
        EXPECT_EQ(ErrorStatusOf([&] { access->DefaultWidthX(1); }), kMalformed);
    }
    // A glyph before the first range.
    {
        TempRef<XCFFAccess> access;
        // The only range starts at glyph 1, so glyph 0 has no FD. Glyph 2 lies inside the range
        // and still gets FD 0's width, 300.
        access.Attach(Open(BuildCIDFont(TBe().u8(3).u16(1).u16(1).u8(0).u16(3).b)));
        EXPECT_EQ(ErrorStatusOf([&] { access->DefaultWidthX(0); }), kMalformed);
        EXPECT_FLOAT_EQ(access->DefaultWidthX(2), 300);
    }
    // Ranges cut off by the end of the data.
    EXPECT_EQ(ErrorStatusOf([&] {
                  TempRef<XCFFAccess> a;
                  // The count announces 900 ranges and no data follows it. Unlike a bad FD index,
                  // this already stops the construction.
                  a.Attach(Open(BuildCIDFont(TBe().u8(3).u16(900).b)));
              }),
              kMalformed);
}

// The 'CFF ' table of an OpenType file.
std::vector<uint8_t> CFFTableOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> font((std::istreambuf_iterator<char>(in)), {});
    // An OpenType file starts with a 12-byte header, followed by one 16-byte record per table. A
    // file that couldn't be read is empty and also ends here.
    if (font.size() < 12) return {};
    const uint32_t tables = uint32_t(font[4] << 8 | font[5]);
    // The table count comes from the file, so the loop also checks that the whole record lies
    // inside the data before reading it.
    for (uint32_t i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const uint8_t* r = font.data() + 12 + 16 * i;
        if (std::string(reinterpret_cast<const char*>(r), 4) != "CFF ") continue;
        const uint32_t offset = uint32_t(r[8]) << 24 | uint32_t(r[9]) << 16 | r[10] << 8 | r[11];
        const uint32_t length = uint32_t(r[12]) << 24 | uint32_t(r[13]) << 16 | r[14] << 8 | r[15];
        // The sum is made in 64 bits because offset and length are both 32-bit values from the
        // file and could wrap around to a small number.
        if (uint64_t(offset) + length > font.size()) return {};
        return std::vector<uint8_t>(font.begin() + offset, font.begin() + offset + length);
    }
    return {};
}

// The glyph order that fontTools reads from the font.
std::vector<std::string> FontToolsGlyphOrder(const std::filesystem::path& file) {
    TestChild::TTempFolder folder;
    const std::string out = folder.path + "/names.txt";
    const TestChild::TChild child =
        TestChild::Start({"/usr/bin/python3", "-c",
                          "import sys; from fontTools.ttLib import TTFont; "
                          "print('\\n'.join(TTFont(sys.argv[1]).getGlyphOrder()))",
                          file.string()},
                         {}, out);
    std::vector<std::string> names;
    // If Python or fontTools is missing the list stays empty, and the caller's comparison of the
    // sizes then fails the test.
    if (TestChild::Wait(child, 120000) != 0) return names;
    std::istringstream in(TestChild::ReadFile(out));
    for (std::string name; std::getline(in, name);) {
        while (!name.empty() && name.back() == '\r')
            name.pop_back();
        names.push_back(name);
    }
    return names;
}

TEST_F(CFFAccessTest, URWOpenTypeFontsGiveTheNamesFontToolsLists) {
    const std::filesystem::path folder = "/usr/share/fonts/opentype/urw-base35";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "fonts-urw-base35 is not installed";
    int32_t fonts = 0;
    TGlyphNameRegistry* names = gRegistry;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".otf") continue;
        const std::vector<uint8_t> bytes = CFFTableOf(entry.path());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        TempRef<XCFFAccess> access;
        access.Attach(Open(bytes));
        const std::vector<std::string> expected = FontToolsGlyphOrder(entry.path());
        // This has to stop the test on a mismatch, because expected is indexed by glyph in the
        // loop below.
        ASSERT_EQ(expected.size(), access->GlyphCount()) << entry.path();
        for (uint16_t g = 0; g < access->GlyphCount(); ++g) {
            // The names are asked for unsanitized, since fontTools lists them as the font spells
            // them.
            const uint32_t id = access->NameIdForSID(access->Charset()->SIDForGlyph(g), false, g);
            ASSERT_EQ(id, names->Intern(expected[g])) << entry.path() << " glyph " << g;
            int16_t width = 0;
            // The width isn't compared. The call runs the glyph's charstring, so an error in any
            // outline of a real font fails the test.
            access->CollectGlyphMetrics(g, &width, nullptr, nullptr);
        }
        ++fonts;
    }
    // The exact count also catches a folder with no .otf files, where the loop would check nothing
    // and pass.
    EXPECT_EQ(fonts, 35);
}

// An inverse mapping that answers fixed characters per glyph, in the order given.
class XFixedInverse final : public Sorvex::XBase<Sorvex::TInterfaceList<IInverseUnicodeMapping>> {
public:
    // A glyph that isn't listed gets an empty entry from operator[], so it counts as having no
    // characters.
    int32_t CountCharacters(uint16_t glyph) override { return int32_t(characters[glyph].size()); }
    // Writes at most max characters and returns how many were written, which may be fewer than
    // CountCharacters reports.
    int32_t GetCharacters(uint16_t glyph, uint32_t* out, int32_t max) override {
        int32_t n = 0;
        for (uint32_t c : characters[glyph])
            if (n < max) out[n++] = c;
        return n;
    }
    std::map<uint16_t, std::vector<uint32_t>> characters;
};

// Only the inverse mapping matters for naming glyphs; the other methods give simple fixed answers
// to complete the interface. A test must attach inverse before the mapping is used.
class XFixedMapping final : public Sorvex::XBase<Sorvex::TInterfaceList<IUnicodeMapping>> {
public:
    uint16_t NarrowCodePoint(int32_t, int32_t c) override { return uint16_t(c); }
    uint16_t MapCharacters(const uint16_t*, uint16_t count, uint16_t*, uint16_t*,
                           int16_t*) override {
        return count;
    }
    void GetUnicodeRanges(uint32_t ranges[4]) override {
        ranges[0] = ranges[1] = ranges[2] = ranges[3] = 0;
    }
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override {
        return inverse->AcquireInterface(iid);
    }
    TempRef<XFixedInverse> inverse;
};

TEST_F(CFFAccessTest, GlyphNamesThroughTheCharset) {
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildFont({})));
    TempRef<XCFFGlyphNames> names;
    names.Attach(new XCFFGlyphNames(access.Get()));
    for (uint16_t g = 0; g < 3; ++g)
        EXPECT_EQ(names->GetGlyphName(g), access->NameIdForSID(g, true, g));
    EXPECT_EQ(names->GetGlyphByName(gRegistry->Intern("space")), 1);
    EXPECT_EQ(names->GetGlyphByName(gRegistry->Intern("no-such-glyph")), 0);
    // The error is that of the charset, which ends at glyph 228.
    EXPECT_EQ(ErrorStatusOf([&] { names->GetGlyphName(300); }), kOutOfRange);
}

TEST_F(CFFAccessTest, CIDGlyphsAreNamedAfterTheirBestCharacter) {
    TempRef<XCFFAccess> access;
    access.Attach(Open(BuildCIDFont({0, 0, 0, 1})));
    TempRef<XFixedMapping> mapping;
    mapping.Attach(new XFixedMapping);
    mapping->inverse.Attach(new XFixedInverse);
    // Each list puts the character that must not win first, so simply taking the first one would
    // fail. Glyph 1 must be named after the space and glyph 2 after 0x41 rather than the
    // replacement character.
    mapping->inverse->characters[1] = {0x41, 0x20};
    mapping->inverse->characters[2] = {0xFFFD, 0x41};
    TempRef<XCFFCIDNames> names;
    names.Attach(new XCFFCIDNames(mapping.Get(), access.Get()));
    EXPECT_EQ(names->GetGlyphName(0), gRegistry->Intern(".notdef"));
    EXPECT_EQ(names->GetGlyphName(1), gRegistry->GlyphNameForUnicode(0x20));
    EXPECT_EQ(names->GetGlyphName(2), gRegistry->GlyphNameForUnicode(0x41));
    // Glyph 3 has no characters in the mapping, so its name is built from its CID, which is what
    // the charset of a CID-keyed font holds.
    const std::string cid = "cid" + std::to_string(access->Charset()->SIDForGlyph(3));
    EXPECT_EQ(names->GetGlyphName(3), gRegistry->Intern(cid));
    EXPECT_EQ(names->GetGlyphByName(1), 0);
    // The constructor is expected to throw. Release is there so that the object wouldn't leak if
    // it didn't.
    EXPECT_EQ(ErrorStatusOf([&] { (new XCFFCIDNames(nullptr, access.Get()))->Release(); }),
              static_cast<int32_t>(kStatusMissing));
}

TEST_F(CFFAccessTest, FontSetCountsTheStartDataLineAndTheData) {
    std::vector<uint8_t> bytes = BuildFont({});
    // The resize below must only add bytes; cutting the font would break its offsets. The zeros
    // added at the end lie outside everything the offsets reach.
    ASSERT_LT(bytes.size(), 1000u);
    bytes.resize(1000, 0);
    TempRef<XCFFAccess> access;
    access.Attach(Open(bytes));
    TPSFocusFixture fixture(false);
    access->WriteFontSet(fixture.Writer(), gRegistry->Intern("X"));
    const std::string text = fixture.Text();
    // The count covers the StartData line as well as the data: "/X 1000 StartData " is 18
    // characters, and 18 + 1000 = 1018.
    const std::string begin = "%%BeginData: 1018 Binary Bytes\n/X 1000 StartData ";
    const size_t at = text.find(begin);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("%%BeginResource: FontSet (X)\n% %Title: (FontSet/X)\n"),
              std::string::npos);
    // The data must be written unchanged, zero bytes included. The string is built from iterators
    // because a C string would end at the first zero.
    EXPECT_EQ(text.compare(at + begin.size(), 1000, std::string(bytes.begin(), bytes.end())), 0);
    // Sent inside a document, the resource file's header and end are plain comments.
    EXPECT_EQ(text.rfind("% !PS-Adobe-3.0 Resource-FontSet\n", 0), 0u);
    EXPECT_EQ(text.find("%%EndComments"), std::string::npos);
    // The search position plus the line and the 1000 data bytes leads to the text behind the data,
    // which must match to the very end.
    EXPECT_EQ(text.substr(at + begin.size() + 1000), "\n%%EndData\n%%EndResource\n% %EOF\n");
}

// A URW OpenType font's CFF data written as a FontSet draws, in Ghostscript, the page that the
// URW Type 1 program of the same design draws.
TEST_F(CFFAccessTest, URWFontSetsDrawAsTheirType1Fonts) {
    const std::string otf = "/usr/share/fonts/opentype/urw-base35/";
    const std::string t1 = "/usr/share/fonts/type1/urw-base35/";
    if (!std::filesystem::exists(otf) || !std::filesystem::exists(t1))
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    for (const char* name : {"NimbusSans-Regular", "NimbusRoman-Italic", "C059-Bold",
                             "URWGothic-BookOblique", "Z003-MediumItalic"}) {
        const std::vector<uint8_t> bytes = CFFTableOf(otf + name + ".otf");
        ASSERT_FALSE(bytes.empty()) << name;
        TempRef<XCFFAccess> access;
        access.Attach(Open(bytes));
        std::string fontSet;
        {
            TPSFocusFixture fixture(false);
            access->WriteFontSet(fixture.Writer(), gRegistry->Intern(name));
            // The text is copied out so that the fixture can go before Ghostscript is run.
            fontSet = fixture.Text();
        }
        ASSERT_EQ(fontSet.rfind("% !PS-Adobe-3.0 Resource-FontSet\n", 0), 0u) << name;
        std::ifstream in(t1 + name + ".t1", std::ios::binary);
        const std::string type1((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(type1.empty()) << name;
        // The reference page has the Type 1 program in front of the same page text, so the two
        // renderings differ only in where the font comes from.
        const TRenderedPage expected =
            RenderWithGhostscript("%!PS\n" + type1 + "\n" + ShowTextPage(name));
        const TRenderedPage page = RenderWithGhostscript(fontSet + ShowTextPage(name));
        ASSERT_TRUE(expected.failure.empty()) << name << ": " << expected.failure;
        ASSERT_TRUE(page.failure.empty()) << name << ": " << page.failure;
        const size_t ink = InkPixels(expected);
        // Two blank pages would also match, so the reference page must first show that text was
        // really drawn.
        EXPECT_GT(ink, 3000u) << name;
        // Outlines of one design in two formats, each with its own hints: nearly equal pixels.
        EXPECT_LE(DifferingPixels(page, expected), ink / 50) << name << " of " << ink;
    }
}

} // namespace CFFAccessTestFonts
