// The script manager's encodings: the supported list, the table of Windows encodings, and every
// code of the common encodings translated both ways as the C library translates it.
#include "text/encodings/script_manager.h"

#include "core/kernel/ptr_stream.h"
#include "core/tests/exception_expect.h"
#include "text/encodings/script_manager_startup.h"
#include "text/tests/encodings/iconv_converter.h"
#include "text/tests/no_unicode_service.h"
#include "text/tests/program_tables_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

namespace {

CScriptManager& Manager() {
    return *CScriptManager::BuiltIn();
}

// The encoding globals for the holder's lifetime, the supported list built from them.
class TEncodingGlobals {
public:
    TEncodingGlobals(uint16_t defaultEncoding, uint16_t systemEncoding) {
        gDefaultEncoding = defaultEncoding;
        gSystemEncoding = systemEncoding;
        CScriptManager::SetupForScripts();
    }
    ~TEncodingGlobals() {
        gDefaultEncoding = defaultBefore;
        gSystemEncoding = systemBefore;
        CScriptManager::SetupForScripts();
    }
    TEncodingGlobals(const TEncodingGlobals&) = delete;
    TEncodingGlobals& operator=(const TEncodingGlobals&) = delete;

private:
    uint16_t defaultBefore = gDefaultEncoding, systemBefore = gSystemEncoding;
};

std::vector<uint16_t> Supported() {
    int32_t count = 0;
    const uint16_t* list = CScriptManager::SupportedEncodings(&count);
    EXPECT_EQ(list[count], 0) << "ends with 0";
    return std::vector<uint16_t>(list, list + count);
}

TEST(ScriptManagerEncodings, TheTestsRunInWindowsWestern) {
    EXPECT_EQ(gSystemEncoding, kEncodingWinLatin1);
    EXPECT_EQ(gDefaultEncoding, kEncodingWinLatin1);
    EXPECT_EQ(Supported(), std::vector<uint16_t>{0x200});
}

TEST(ScriptManagerEncodings, SupportedListFollowsTheGlobals) {
    struct Case {
        uint16_t defaultEncoding, systemEncoding;
        std::vector<uint16_t> list;
    };
    const Case cases[] = {
        {0x200, 0x200, {0x200}},
        {0x2CC, 0x2CC, {0x2CC, 0x200}},
        {0x2CC, 0x200, {0x2CC, 0x200}},
        {0x200, 0x2EE, {0x200, 0x2EE}},
        {0xA280, 0x2EE, {0xA280, 0x2EE, 0x200}},
    };
    for (const Case& c : cases) {
        TEncodingGlobals globals(c.defaultEncoding, c.systemEncoding);
        EXPECT_EQ(Supported(), c.list) << std::hex << c.defaultEncoding << " " << c.systemEncoding;
    }
    EXPECT_EQ(Supported(), std::vector<uint16_t>{0x200}) << "built again after the holder";
}

TEST(ScriptManagerEncodings, WindowsEncodingTableInItsOrder) {
    const TWinEncodingInfo* rows = CScriptManager::WinEncodingInfo();
    int n = 0;
    while (rows[n].encoding != kWinEncodingInfoEnd)
        ++n;
    EXPECT_EQ(n, 42);
    EXPECT_EQ(rows[0].encoding, 0x200);
    EXPECT_EQ(rows[0].codePage, 1252);
    EXPECT_EQ(rows[10].encoding, 0xA280);
    EXPECT_EQ(rows[10].codePage, 932);
    EXPECT_EQ(rows[10].charSet, 128);
    EXPECT_EQ(rows[10].index, 17);
    EXPECT_EQ(rows[15].encoding, 0x400);
    EXPECT_EQ(rows[15].codePage, 437);
    EXPECT_EQ(rows[41].encoding, 0x12A);
    EXPECT_EQ(rows[n].charSet, 1);
    EXPECT_EQ(CScriptManager::SupportedCharSets(), 0x003F01FFu);

    ASSERT_NE(CScriptManager::LookupWinCharSetId(204), nullptr);
    EXPECT_EQ(CScriptManager::LookupWinCharSetId(204)->encoding, 0x2CC);
    ASSERT_NE(CScriptManager::LookupWinCharSetId(77), nullptr);
    EXPECT_EQ(CScriptManager::LookupWinCharSetId(77)->encoding, kEncodingMacRoman);
    // The end row's character set is not found: the search stops there.
    EXPECT_EQ(CScriptManager::LookupWinCharSetId(1), nullptr);
    EXPECT_EQ(CScriptManager::LookupWinCharSetId(255), nullptr);

    // Code pages find the same rows; the Mac rows without one (code page 0) are never found.
    const struct {
        uint16_t codePage;
        uint16_t encoding; // 0: no row
    } kCodePages[] = {{1252, 0x200},   {932, 0xA280}, {949, 0xA281}, {437, 0x400},
                      {10001, 0xA101}, {0, 0},        {65001, 0},    {1, 0}};
    for (const auto& c : kCodePages) {
        const TWinEncodingInfo* row = CScriptManager::LookupWinCodePage(c.codePage);
        EXPECT_EQ(row ? row->encoding : 0, c.encoding) << c.codePage;
    }
}

struct TEncodingCase {
    uint16_t encoding;
    const char* iconvName;
};
const TEncodingCase kEncodingCases[] = {
    {0x200, "CP1252"}, {0x2EE, "CP1250"},    {0x2CC, "CP1251"}, {0x400, "CP437"},
    {0x752, "CP850"},  {0x100, "MACINTOSH"}, {0xA280, "CP932"},
};

// Where the Unicode service's converters and the C library part, each case named:
// - bytes that the Windows code pages leave free map to the C1 characters of the same number,
//   both ways (as the built-in tables map them); the C library refuses them;
// - single codes the two tables give different characters (Mac Roman 0xC6 and 0xF0 as Apple's
//   table has them, code page 437's 0xE6 as MICRO SIGN or GREEK SMALL LETTER MU);
// - the best fits of code page 932 that only the C library has, which are lost here;
// - the private-use and replacement characters that the IBM table of code page 932 holds.
bool KnownDecodeDifference(uint16_t encoding, const std::vector<uint8_t>& bytes, char16_t ours,
                           char16_t library) {
    if (bytes.size() != 1) return false;
    const uint8_t b = bytes[0];
    if ((encoding & 0xF00) == 0x200 && library == 0xFFFD && b >= 0x80 && b < 0xA0) return ours == b;
    return (encoding == 0x100 &&
            ((b == 0xC6 && ours == 0x2206) || (b == 0xF0 && ours == 0xF8FF))) ||
           (encoding == 0x400 && b == 0xE6 && ours == 0x03BC);
}
bool KnownEncodeDifference(uint16_t encoding, char16_t u, bool known, int32_t lost) {
    if ((encoding & 0xF00) == 0x200 && !known && u >= 0x80 && u < 0xA0) return lost == 0;
    if (encoding == 0x100 && (u == 0x0394 || u == 0xE01E)) return lost == 1;
    if (encoding == 0x100 && (u == 0x2206 || u == 0xF8FF)) return lost == 0;
    if (encoding == 0x400 && u == 0x00B5) return lost == 1;
    if (encoding == 0x400 && u == 0x03BC) return lost == 0;
    // A private-use character of the IBM table, and the replacement character as the table's
    // own substitute.
    if (encoding == 0xA280 && (u == 0xF86F || u == 0xFFFD)) return lost == 0;
    const char16_t bestFits932[] = {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014,
                                    0x2016, 0x203E, 0x2212, 0x301C};
    return encoding == 0xA280 &&
           std::find(std::begin(bestFits932), std::end(bestFits932), u) != std::end(bestFits932) &&
           lost == 1;
}

class ScriptManagerTranslation : public ProgramTablesTest,
                                 public testing::WithParamInterface<TEncodingCase> {};

// Every byte, and for double-byte encodings every lead and trail pair, decodes as the C library
// decodes it.
TEST_P(ScriptManagerTranslation, DecodesEveryCodeAsTheCLibrary) {
    const TEncodingCase c = GetParam();
    TIconv decode("UTF-16LE", c.iconvName);
    int mismatches = 0;
    auto check = [&](std::vector<uint8_t> bytes) {
        char16_t units[4] = {};
        int32_t consumed = -1;
        const int32_t n = Manager().TranslateToUnicode(
            c.encoding, bytes.data(), units, static_cast<int32_t>(bytes.size()), &consumed);
        const char16_t expected = decode.Decode(bytes);
        const bool same = expected == 0xFFFD ? (n == 1 && units[0] == 0xFFFD) || n != 1
                                             : n == 1 && units[0] == expected &&
                                                   consumed == static_cast<int32_t>(bytes.size());
        if (!same && KnownDecodeDifference(c.encoding, bytes, units[0], expected)) return;
        if (!same && ++mismatches < 10)
            std::printf("%04X bytes %02X %02X: ours %d %04X, C library %04X\n", c.encoding,
                        bytes[0], bytes.size() > 1 ? bytes[1] : 0, n, units[0], expected);
    };
    TIconv lead("UTF-16LE", c.iconvName);
    for (int b = 0; b < 256; ++b) {
        std::vector<uint8_t> one{static_cast<uint8_t>(b)};
        std::vector<uint8_t> out;
        if ((c.encoding & kEncodingDoubleByteBit) && !lead.Convert(one, &out)) {
            for (int t = 0; t < 256; ++t)
                check({static_cast<uint8_t>(b), static_cast<uint8_t>(t)});
        } else {
            check(one);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Every character encodes as the C library encodes it; a character it refuses is counted lost.
TEST_P(ScriptManagerTranslation, EncodesEveryCharacterAsTheCLibraryCountingTheLost) {
    const TEncodingCase c = GetParam();
    TIconv encode(c.iconvName, "UTF-16LE");
    int mismatches = 0, refused = 0;
    std::u16string all;
    for (int32_t u = 0; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const char16_t unit = static_cast<char16_t>(u);
        all.push_back(unit);
        uint8_t bytes[8] = {};
        int32_t lost = -1;
        const int32_t n = Manager().TranslateFromUnicode(c.encoding, &unit, bytes, 1, &lost);
        std::vector<uint8_t> expected;
        bool known =
            encode.Convert({static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)}, &expected);
        bool same =
            known ? lost == 0 && std::vector<uint8_t>(bytes, bytes + n) == expected : lost == 1;
        if (!same && KnownEncodeDifference(c.encoding, unit, known, lost)) {
            same = true;
            known = lost == 0;
        }
        refused += !known;
        if (!same && ++mismatches < 10)
            std::printf("%04X U+%04X: ours %d bytes %02X %02X lost %d, C library %s %zu %02X\n",
                        c.encoding, u, n, bytes[0], bytes[1], lost, known ? "has" : "refuses",
                        expected.size(), expected.empty() ? 0 : expected[0]);
    }
    EXPECT_EQ(mismatches, 0);
    // The whole range at once counts every lost character.
    std::vector<uint8_t> bytes(all.size() * 2 + 16);
    int32_t lost = 0;
    Manager().TranslateFromUnicode(c.encoding, all.data(), bytes.data(),
                                   static_cast<int32_t>(all.size()), &lost);
    EXPECT_EQ(lost, refused);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ScriptManagerTranslation, testing::ValuesIn(kEncodingCases),
                         [](const testing::TestParamInfo<TEncodingCase>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "x%04X", info.param.encoding);
                             return std::string(name);
                         });

struct TAvailability {
    uint16_t encoding;
    bool withService;
    bool withoutService;
};
const TAvailability kAvailability[] = {
    {0x0000, true, true},
    {0x8000, true, true},
    {0x0200, true, true},
    {0x0100, true, true},
    {0x02CC, true, true},
    {0x02EE, true, true},
    {0x0400, true, true},
    {0x0752, true, true},
    {0xA280, true, true},
    {0x0280, false, false},
    {0x0300, false, false},
    {0x0301, false, false},
    {0x4200, false, false},
    {0x2200, false, false},
    {0x0108, false, false},
    {0x0001, true, false},
    {0xA200, false, false},
    // Mac Japanese is in the known list, but the library has no converter for it.
    {0xA101, false, true},
};

// Whether an encoding can be used: flags that never stand alone are refused; with the Unicode
// service its translator must exist and agree with the multi-byte flag, without it the value
// must stand in its family's list.
TEST_F(ProgramTablesTest, HasEncodingAsksTheTranslatorOrTheKnownLists) {
    for (const TAvailability& a : kAvailability)
        EXPECT_EQ(Manager().HasEncoding(a.encoding), a.withService) << std::hex << a.encoding;
    TNoUnicodeService none;
    for (const TAvailability& a : kAvailability)
        EXPECT_EQ(Manager().HasEncoding(a.encoding), a.withoutService) << std::hex << a.encoding;
    EXPECT_TRUE(Manager().HasEncoding(0x765));
    EXPECT_FALSE(Manager().HasEncoding(0x766));
    EXPECT_TRUE(Manager().HasEncoding(0x126));
    EXPECT_FALSE(Manager().HasEncoding(0x127));
}

TEST_F(ProgramTablesTest, MissingCharSymbolIsTheSubstitution) {
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0x8000), 0);
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0x300), 154);
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0x200), 0x1A);
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0), 0x1A);
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0xA280), 0xFCFC);
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0x108), '?') << "no converter";
    EXPECT_EQ(CScriptManager::MissingCharSymbol(5), 0) << "UTF-8 substitutes nothing";
    TNoUnicodeService none;
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0x200), '?');
    EXPECT_EQ(CScriptManager::MissingCharSymbol(0x300), 154);
}

TEST(ScriptManagerEncodings, WithoutTheUnicodeServiceOnlyTheBuiltInTablesTranslate) {
    TNoUnicodeService none;
    const char16_t units[] = {u'A', 0x20AC, 0x4E00, 0x00E9};
    uint8_t bytes[4] = {};
    int32_t lost = -1;
    EXPECT_EQ(Manager().TranslateFromUnicode(kEncodingWinLatin1, units, bytes, 4, &lost), 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{'A', 0x80, '?', 0xE9}));
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(Manager().TranslateFromUnicode(kEncodingMacRoman, units, bytes, 4, &lost), 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{'A', 0xDB, '?', 0x8E}));

    const uint8_t mac[] = {0xBD, 0xDB, 0x80, 0x41};
    char16_t out[4] = {};
    int32_t consumed = 0;
    EXPECT_EQ(Manager().TranslateToUnicode(kEncodingMacRoman, mac, out, 4, &consumed), 4);
    EXPECT_EQ(std::u16string(out, 4), (std::u16string{0x2126, 0x20AC, 0x00C4, u'A'}));
    EXPECT_EQ(consumed, 4);
    const uint8_t western[] = {0x81, 0x9F, 0xFF};
    EXPECT_EQ(Manager().TranslateToUnicode(0, western, out, 3, &consumed), 3);
    EXPECT_EQ(std::u16string(out, 3), (std::u16string{0x0081, 0x0178, 0x00FF}));

    EXPECT_ERROR_STATUS(Manager().TranslateToUnicode(0x2CC, mac, out, 4, &consumed), 0x8003B018);
    EXPECT_ERROR_STATUS(Manager().TranslateFromUnicode(0x2CC, units, bytes, 4, &lost), 0x8003B018);
}

TEST(ScriptManagerEncodings, FakedDoubleByteForm) {
    const uint8_t pairs[] = {0, 'A', 0x82, 0xA0};
    EXPECT_EQ(CScriptManager::CountFromFakedDouble(pairs, 2), 3);
    EXPECT_EQ(CScriptManager::CountFromFakedDouble(nullptr, 2), 0);
    uint8_t out[4] = {};
    int32_t count = 2;
    EXPECT_EQ(CScriptManager::TranslateFromFakedDouble(pairs, &count, out, 4), 3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{'A', 0x82, 0xA0}));
    // A double-byte pair needs two bytes of room: with one, nothing is written or consumed.
    count = 1;
    EXPECT_EQ(CScriptManager::TranslateFromFakedDouble(pairs + 2, &count, out, 1), 0);
    EXPECT_EQ(count, 0);
    count = 2;
    EXPECT_EQ(CScriptManager::TranslateFromFakedDouble(pairs, &count, out, 2), 1);
    EXPECT_EQ(count, 1) << "stops before the pair that does not fit";
}

class ScriptManagerReading : public ProgramTablesTest {};

TEST_F(ScriptManagerReading, ReadUnicodeTakesWholeCharactersOnly) {
    // 'A', the pair 82 A0 (HIRAGANA LETTER A), then a lone lead byte.
    const uint8_t bytes[] = {'A', 0x82, 0xA0, 0x82};
    TPtrStream stream(bytes, sizeof bytes);
    int32_t remaining = 4;
    EXPECT_EQ(Manager().ReadUnicode(0xA280, &stream, &remaining), u'A');
    EXPECT_EQ(Manager().ReadUnicode(0xA280, &stream, &remaining), u'\u3042');
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(Manager().ReadUnicode(0xA280, &stream, &remaining), 0xFFFF);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(stream.GetPos(), 3) << "the lead byte is put back";

    const char16_t unit = u'\u00E9';
    uint8_t utf16[3];
    std::memcpy(utf16, &unit, 2);
    TPtrStream wide(utf16, 3);
    remaining = 3;
    EXPECT_EQ(Manager().ReadUnicode(kEncodingUnicode, &wide, &remaining), unit);
    EXPECT_EQ(Manager().ReadUnicode(kEncodingUnicode, &wide, &remaining), 0xFFFF);
    EXPECT_EQ(remaining, 1);
    remaining = 0;
    EXPECT_EQ(Manager().ReadUnicode(kEncodingUnicode, &wide, &remaining), 0xFFFF);
}

TEST(ScriptManagerEncodings, SniffingFourBytesAnswersTheHint) {
    // Bytes that look like UTF-16 when there are enough of them.
    const uint8_t bytes[] = {'a', 0, 'b', 0};
    TPtrStream stream(bytes, sizeof bytes);
    EXPECT_EQ(gScriptMngr->SniffEncoding(&stream, 4, 0x2CC), 0x2CC);
    EXPECT_EQ(gScriptMngr->SniffEncoding(&stream, 4, 0), gSystemEncoding);
}

TEST(ScriptManagerEncodings, EncodingZeroUsesTheWesternTranslator) {
    EXPECT_EQ(CScriptManager::SlowGetScriptTranslator(0),
              CScriptManager::SlowGetScriptTranslator(kEncodingWinLatin1));
}

TEST(ScriptManagerEncodings, StartupActionMakesTheManagerAndShutdownPutsTheBuiltInBack) {
    IScriptManager* before = gScriptMngr;
    ASSERT_EQ(before, CScriptManager::BuiltIn());
    {
        TScriptManagerCreationAction action;
        EXPECT_TRUE(action.DoStartup());
        ASSERT_NE(action.Manager(), nullptr);
        EXPECT_EQ(gScriptMngr, action.Manager());
        EXPECT_NE(gScriptMngr, before);
        EXPECT_EQ(Supported(), std::vector<uint16_t>{0x200});
        EXPECT_TRUE(action.DoShutdown(false));
        EXPECT_EQ(action.Manager(), nullptr);
    }
    EXPECT_EQ(gScriptMngr, before);
}

} // namespace

namespace {

struct TSegment {
    uint16_t encoding;
    int32_t characters;
    std::vector<uint8_t> bytes;
    bool operator==(const TSegment&) const = default;
};

std::vector<TSegment> Segments(const std::u16string& text, std::vector<uint16_t> candidates,
                               int32_t mode) {
    candidates.push_back(0);
    std::unique_ptr<TEncodedText> chain(
        CScriptManager::EncodeText(text.data(), static_cast<int32_t>(text.size() * 2),
                                   kEncodingUnicode, candidates.data(), mode));
    std::vector<TSegment> segments;
    for (const TEncodedText* s = chain.get(); s; s = s->next)
        segments.push_back({s->encoding, s->characterCount, s->bytes});
    return segments;
}

} // namespace

TEST_F(ProgramTablesTest, EncodeTextSplitsIntoTheSupportedEncodings) {
    TEncodingGlobals globals(0x2CC, 0x200); // supported: 0x2CC, 0x200
    const std::vector<uint16_t> both{0x200, 0x2CC};
    // Mode 1: the first candidate that loses nothing holds the whole text.
    EXPECT_EQ(Segments(u"A\u0431\u20AC", both, 1),
              (std::vector<TSegment>{{0x2CC, 3, {'A', 0xE1, 0x88}}}));
    EXPECT_EQ(Segments(u"A\u00E9", both, 1), (std::vector<TSegment>{{0x200, 2, {'A', 0xE9}}}));
    // ... else the one that loses fewest, the earlier on a tie.
    EXPECT_EQ(Segments(u"\u4E00\u00E9", both, 1),
              (std::vector<TSegment>{{0x200, 2, {0x1A, 0xE9}}}));
    EXPECT_EQ(Segments(u"ab", {}, 1), (std::vector<TSegment>{{0x2CC, 2, {'a', 'b'}}}))
        << "no candidates: the default encoding";
    // Mode 2: runs of the candidate holding most from each point.
    EXPECT_EQ(Segments(u"\u00E9\u00E9 \u0431\u0431", both, 2),
              (std::vector<TSegment>{{0x200, 3, {0xE9, 0xE9, ' '}}, {0x2CC, 2, {0xE1, 0xE1}}}));
    EXPECT_EQ(Segments(u"a\u4E00b", both, 2), (std::vector<TSegment>{{0x200, 3, {'a', 0x1A, 'b'}}}))
        << "a character no candidate holds stays in the run";
    EXPECT_EQ(Segments(u"\u4E00", {0x2CC, 0x200}, 2), (std::vector<TSegment>{{0x2CC, 1, {0x1A}}}))
        << "nothing decided: the first candidate";
    // A candidate without a translator holds nothing, and is never named on bytes of another.
    EXPECT_EQ(Segments(u"ab", {0x108, 0x200}, 1), (std::vector<TSegment>{{0x200, 2, {'a', 'b'}}}));
    EXPECT_EQ(Segments(u"ab", {0x108}, 1), (std::vector<TSegment>{{0x2CC, 2, {'a', 'b'}}}));
    EXPECT_EQ(Segments(u"ab", {0x108, 0x200}, 2), (std::vector<TSegment>{{0x200, 2, {'a', 'b'}}}));
    // Other modes give nothing.
    EXPECT_TRUE(Segments(u"ab", both, 7).empty());

    // Text already in a supported encoding needs nothing; its faked double-byte form is made real.
    const uint8_t plain[] = {'a', 'b'};
    EXPECT_EQ(CScriptManager::EncodeText(plain, 2, 0x200, both.data(), 1), nullptr);
    const uint8_t faked[] = {0, 'a', 0, 'b'};
    std::unique_ptr<TEncodedText> real(CScriptManager::EncodeText(faked, 4, 0x4200, nullptr, 1));
    ASSERT_TRUE(real);
    EXPECT_EQ(real->encoding, 0x200);
    EXPECT_EQ(real->characterCount, 2);
    EXPECT_EQ(real->bytes, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(real->next, nullptr);
}

// Mode 0: runs of one character range class (single-byte scripts, double-byte scripts, either),
// each in the first candidate that holds all of it; neighbouring runs of one encoding join.
TEST_F(ProgramTablesTest, EncodeTextByCharacterRanges) {
    TEncodingGlobals globals(0x2CC, 0x200); // supported: 0x2CC, 0x200
    const std::vector<uint16_t> latinJapanese{0x200, 0xA280};
    EXPECT_EQ(Segments(u"ab \u65E5\u672C", latinJapanese, 0),
              (std::vector<TSegment>{{0x200, 3, {'a', 'b', ' '}},
                                     {0xA280, 2, {0x93, 0xFA, 0x96, 0x7B}}}));
    EXPECT_EQ(Segments(u"\u65E5a", latinJapanese, 0),
              (std::vector<TSegment>{{0xA280, 1, {0x93, 0xFA}}, {0x200, 1, {'a'}}}));
    // A run of Latin letters goes in the first candidate holding every one of them.
    EXPECT_EQ(Segments(u"a\u0431", {0x200, 0x2CC}, 0),
              (std::vector<TSegment>{{0x2CC, 2, {'a', 0xE1}}}));
    // A digit (any encoding) and a letter are runs of their own that join in one encoding.
    EXPECT_EQ(Segments(u"1a", {0x2CC, 0x200}, 0), (std::vector<TSegment>{{0x2CC, 2, {'1', 'a'}}}));
    // A character that no candidate of its kind holds is a run in the first candidate.
    EXPECT_EQ(Segments(u"x\u4E00", {0x200, 0x2CC}, 0),
              (std::vector<TSegment>{{0x200, 2, {'x', 0x1A}}}));
    EXPECT_EQ(Segments(u"ab", {}, 0), (std::vector<TSegment>{{0x2CC, 2, {'a', 'b'}}}))
        << "no candidates: the default encoding";
}

TEST_F(NoProgramTablesTest, EncodeTextByCharacterRangesNeedsTheTable) {
    TEncodingGlobals globals(0x2CC, 0x200);
    EXPECT_TRUE(Segments(u"ab", {0x200, 0x2CC}, 0).empty());
}

TEST_F(ProgramTablesTest, EncodeTextWithOneSupportedEncodingUsesTheDefault) {
    ASSERT_EQ(Supported(), std::vector<uint16_t>{0x200});
    EXPECT_EQ(Segments(u"A\u0431", {0x2CC}, 1), (std::vector<TSegment>{{0x200, 2, {'A', 0x1A}}}));
    const char16_t text[] = u"ab";
    TNoUnicodeService none;
    EXPECT_ERROR_STATUS(CScriptManager::EncodeText(text, 4, kEncodingUnicode, nullptr, 1),
                        0x80041018);
}

TEST(ScriptManagerEncodings, DeletingASegmentDeletesALongChainWithoutRecursion) {
    auto head = std::make_unique<TEncodedText>(0x200);
    TEncodedText* tail = head.get();
    for (int i = 0; i < 200000; ++i) {
        tail->next = new TEncodedText(0x200);
        tail = tail->next;
    }
    head.reset(); // the sanitizer build reports a segment left behind
}
