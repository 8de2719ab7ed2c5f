// The script manager's character services: types, white space, the simple break finder, and
// hashing, equality and search under the four option sets.
#include "text/encodings/script_manager.h"

#include "text/unicode/break_finder.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "text/tests/no_unicode_service.h"
#include "text/tests/program_tables_fixture.h"
#include "text/encodings/text_break_finder.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the manager against tables of expected values, with small helpers that turn a literal
// into a call and gather the outputs into one comparable value. UTF-16 literals reach the hashing
// and equality calls as raw bytes with a byte count, while the type, search and word calls take
// char16_t units and count those. Breaks drains a break finder into a vector, WordAt packs the
// outputs of FindWord, and ReadNameOf reads a name from a fresh stream. The manager and its tables
// are shared static state, so a test that frees tables or removes the Unicode service affects what
// the calls after it can use.
const uint8_t* Bytes(const std::u16string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}
// HashValue and Equal take lengths in bytes, so the unit count is doubled: u"ab cd" has 5 units
// and gives 10. Passing size() alone would cover only the first half of the text.
int32_t Size(const std::u16string& s) {
    return static_cast<int32_t>(s.size() * 2);
}

class CharacterServicesTest : public ProgramTablesTest {};

TEST_F(CharacterServicesTest, CharacterTypes) {
    struct Case {
        char16_t unit;
        int32_t type;
    };
    const Case cases[] = {
        {u'A', 4},    {u'7', 5},    {u'(', 6},    {u')', 7},    {0xFF08, 6},  {0xFF09, 7},
        {0xFF0C, 35}, {0x00A0, 2},  {0xE830, 1},  {0xE834, 3},  {0xE822, 5},  {0x00AB, 12},
        {0x00BB, 13}, {0x2018, 14}, {0xFF63, 15}, {0x201D, 17}, {0x2212, 23}, {0x00D7, 24},
        {0x2215, 27}, {0x2264, 32}, {0x2267, 33}, {0x3002, 36}, {0x301C, 41}, {0x20AC, 54},
        {0x2022, 53}, {0x02C3, 4},  {0x30FB, 4},  {0x00E9, 4},  {0x0663, 5},  {0x2013, 23},
        {0x2029, 3},  {0x2003, 1},  {0x00B6, 0},  {u'`', 0},    {0x7F, 0},    {u'\t', 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CScriptManager::CharType(c.unit), c.type) << std::hex << int(c.unit);
    const char16_t text[] = {u'a', 0x00A0, u'(', 0x3002};
    // The array form writes one byte per character, and its count is in units, here 4 for 8 bytes
    // of text.
    uint8_t types[4] = {};
    CScriptManager::CharType(text, types, 4);
    EXPECT_EQ(std::vector<uint8_t>(types, types + 4), (std::vector<uint8_t>{4, 2, 6, 36}));
}

// Some types must come back with neither the service nor the tables present. The order matters:
// the service is taken away first and the tables are freed before the first lookup, so an earlier
// test's tables cannot supply the answers.
TEST(CharacterServices, FixedTypesNeedNoUnicodeService) {
    TNoUnicodeService none;
    CScriptManager::FreeTables(); // no character type table either
    EXPECT_EQ(CScriptManager::CharType(0xFF08), 6);
    EXPECT_EQ(CScriptManager::CharType(0x00A0), 2);
    EXPECT_EQ(CScriptManager::CharType(0x20AC), 54);
    // With the service present 0xE831 counts as white space, as the WhiteSpace test shows. Here
    // the question cannot be answered, and the call must raise the status instead of returning
    // false.
    EXPECT_ERROR_STATUS(gScriptMngr->IsWhiteSpaceNoTab(0xE831), 0x80041018);
    EXPECT_FALSE(gScriptMngr->IsWhiteSpaceNoTab(0xE830)) << "a tab needs no service";
    CScriptManager::FreeTables();
}

TEST(CharacterServices, WhiteSpace) {
    for (char16_t u : {0x0000, 0x0009, 0x0020, 0x3000, 0xE830, 0xE831, 0xE832, 0xE836, 0xE837})
        EXPECT_TRUE(gScriptMngr->IsWhiteSpace(u)) << std::hex << int(u);
    // White space is not the same as character type 1: U+2003 has type 1 in the CharacterTypes
    // table, yet IsWhiteSpace refuses it. Line ends and the no-break space are refused too.
    for (char16_t u : {0x00A0, 0x000D, 0x000A, 0x2003, 0xE834, 0x0041})
        EXPECT_FALSE(gScriptMngr->IsWhiteSpace(u)) << std::hex << int(u);
    // These four are white space to IsWhiteSpace above, so this loop pins down exactly where the
    // two functions differ.
    for (char16_t u : {0x0009, 0xE830, 0xE836, 0xE837})
        EXPECT_FALSE(gScriptMngr->IsWhiteSpaceNoTab(u)) << std::hex << int(u);
    EXPECT_TRUE(gScriptMngr->IsWhiteSpaceNoTab(0x0020));
    EXPECT_TRUE(gScriptMngr->IsWhiteSpaceNoTab(0xE831));
}

TEST(CharacterServices, VisibleLength) {
    EXPECT_EQ(CScriptManager::VisibleLength(u"   ", 3), 0);
    // Only trailing white space is dropped: of the 5 units the space, tab and U+3000 at the end
    // go, which leaves 2.
    EXPECT_EQ(CScriptManager::VisibleLength(u"ab \t\u3000", 5), 2);
    EXPECT_EQ(CScriptManager::VisibleLength(u"a\u00A0", 2), 2) << "a no-break space shows";
    // A null text has no visible characters even when the length given with it is not zero.
    EXPECT_EQ(CScriptManager::VisibleLength(nullptr, 4), 0);
}

// Collects the breaks of a text from its start, in the order the finder reports them. SetText must
// accept the full length, counted in units. The limit of 100 ends the loop if the finder never
// reports that it is done, so a test fails on its counts instead of hanging.
std::vector<TTextBreak> Breaks(const std::u16string& text) {
    TSimpleTextBreakFinder finder;
    EXPECT_EQ(finder.SetText(text.data(), static_cast<int32_t>(text.size())),
              static_cast<int32_t>(text.size()));
    finder.SetPosition(0);
    std::vector<TTextBreak> breaks;
    TTextBreak b;
    while (finder.NextBreak(&b) && breaks.size() < 100)
        breaks.push_back(b);
    return breaks;
}

TEST_F(CharacterServicesTest, SimpleBreakFinderEndsParagraphsAtCarriageReturns) {
    // The carriage return is at 2 and the line feed at 3, so one separator of length 2 covers both
    // and the next piece starts at 2 + 2 = 4. The last break lies at the text's end, 6, where no
    // separator follows.
    const std::vector<TTextBreak> breaks = Breaks(u"ab\r\ncd");
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_EQ(breaks[0].position, 2);
    EXPECT_EQ(breaks[0].kind, kBreakParagraphEnd);
    EXPECT_EQ(breaks[0].separatorLength, 2);
    EXPECT_EQ(breaks[1].position, 6) << "the next piece starts after the line feed";
    EXPECT_EQ(breaks[1].kind, kBreakParagraphEnd);
    EXPECT_EQ(breaks[1].separatorLength, 0);

    // The units are a, \v, b, \r, \r, c at 0 to 5. The second break ends at 3 + 1 = 4, which is
    // where the second \r stands, so the third piece is empty and its break is also at 4.
    const std::vector<TTextBreak> lines = Breaks(u"a\vb\r\rc");
    // Stops the test here if there are too few breaks, since the lines below index the vector.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, kBreakForcedLine);
    EXPECT_EQ(lines[0].separatorLength, 1);
    EXPECT_EQ(lines[1].position, 3);
    EXPECT_EQ(lines[1].separatorLength, 1);
    EXPECT_EQ(lines[2].position, 4) << "an empty paragraph";
    EXPECT_EQ(lines[2].kind, kBreakParagraphEnd);

    TSimpleTextBreakFinder finder;
    // A null text or a negative length is taken as an empty text, and a negative position becomes
    // 0.
    EXPECT_EQ(finder.SetText(nullptr, 5), 0);
    EXPECT_EQ(finder.SetText(u"x", -1), 0);
    EXPECT_EQ(finder.SetPosition(-3), 0);
    EXPECT_EQ(Breaks(u"").size(), 1u) << "an empty text ends once";
}

// Breaks must come in order without overlapping: each position is at or after the end of the
// previous separator, and the last break plus its separator reaches the end of the text, 3 + 1 + 3
// + 2 + 5 = 14.
TEST_F(CharacterServicesTest, SimpleBreakFinderCoversTheTextWithSpaces) {
    const std::u16string text = u"one two  three";
    int32_t covered = 0;
    for (const TTextBreak& b : Breaks(text)) {
        EXPECT_GE(b.position, covered);
        covered = b.position + b.separatorLength;
    }
    EXPECT_EQ(covered, static_cast<int32_t>(text.size()));
}

// The order matters: index k here is also the index into equal[] in the EqualAndHash test, so a
// new set needs a new column there.
const uint16_t kOptionSets[] = {0, kEqualIgnoreCase, kEqualIgnoreAccents, kEqualRelaxed};

// Equal hashes do not mean equal texts. The hash of "ab cd" covers just "ab", so both texts land
// on the same value under each option set, and a caller has to confirm a match with Equal.
TEST_F(CharacterServicesTest, HashStopsAtTheFirstSpaceWhileEqualComparesAll) {
    const std::u16string two = u"ab cd", one = u"ab";
    for (uint16_t options : kOptionSets) {
        EXPECT_EQ(gScriptMngr->HashValue(Bytes(two), Size(two), kEncodingUnicode, options),
                  gScriptMngr->HashValue(Bytes(one), Size(one), kEncodingUnicode, options))
            << options;
        EXPECT_FALSE(gScriptMngr->Equal(Bytes(two), Size(two), kEncodingUnicode, Bytes(one),
                                        Size(one), kEncodingUnicode, options))
            << options;
    }
}

TEST_F(CharacterServicesTest, EqualAndHashUnderTheFourOptionSets) {
    struct Case {
        std::u16string a, b;
        bool equal[4]; // under 0, case, accents, both
    };
    const Case cases[] = {
        {u"abc", u"abc", {true, true, true, true}},
        {u"abc", u"ABC", {false, true, false, true}},
        {u"caf\u00E9", u"cafe", {false, false, true, true}},
        {u"CAF\u00C9", u"cafe", {false, false, false, true}},
        {u"abc", u"abd", {false, false, false, false}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 4; ++k) {
            const uint16_t o = kOptionSets[k];
            EXPECT_EQ(gScriptMngr->Equal(Bytes(c.a), Size(c.a), kEncodingUnicode, Bytes(c.b),
                                         Size(c.b), kEncodingUnicode, o),
                      c.equal[k])
                << std::string(c.a.begin(), c.a.end()) << " option " << o;
            // Texts that are equal under an option set must hash alike under that same set. The
            // reverse is not tested, because unequal texts may share a hash.
            if (c.equal[k]) {
                EXPECT_EQ(gScriptMngr->HashValue(Bytes(c.a), Size(c.a), kEncodingUnicode, o),
                          gScriptMngr->HashValue(Bytes(c.b), Size(c.b), kEncodingUnicode, o));
            }
        }
    // The same text in another encoding is equal and hashes alike.
    const std::string latin = "Caf\xE9";
    const std::u16string wide = u"Caf\u00E9";
    const auto* l = reinterpret_cast<const uint8_t*>(latin.data());
    // The lengths are bytes in each text's own encoding: 4 for the Latin-1 text and 8 for the
    // UTF-16 one.
    EXPECT_TRUE(
        gScriptMngr->Equal(l, 4, kEncodingWinLatin1, Bytes(wide), Size(wide), kEncodingUnicode, 0));
    EXPECT_EQ(gScriptMngr->HashValue(l, 4, kEncodingWinLatin1, 0),
              gScriptMngr->HashValue(Bytes(wide), Size(wide), kEncodingUnicode, 0));
}

TEST(CharacterServices, RawTextComparesItsBytes) {
    // In the faked double-byte form each character takes two bytes, a single-byte one with a
    // leading 0. The pairs 00 41 and 82 A0 therefore stand for the three bytes 41 82 A0 in real.
    const uint8_t faked[] = {0, 'A', 0x82, 0xA0};
    const uint8_t real[] = {'A', 0x82, 0xA0};
    // Differs from real only in its first byte, 'a' against 'A', a difference that kEqualRelaxed
    // ignores in encoded text.
    const uint8_t upper[] = {'a', 0x82, 0xA0};
    EXPECT_TRUE(gScriptMngr->Equal(faked, 4, kEncodingRawBit | kEncodingFakedDoubleBit, real, 3,
                                   kEncodingRawBit, 0));
    EXPECT_FALSE(
        gScriptMngr->Equal(upper, 3, kEncodingRawBit, real, 3, kEncodingRawBit, kEqualRelaxed))
        << "raw bytes ignore no case";
}

TEST_F(CharacterServicesTest, FindForwardsAndBackwards) {
    const std::u16string text = u"abcABCabc";
    int32_t position = -1, length = -1;
    EXPECT_TRUE(gScriptMngr == CScriptManager::BuiltIn());
    const CScriptManager& m = *CScriptManager::BuiltIn();
    EXPECT_TRUE(m.Find(u"abc", 3, text.data(), 9, 0, &position, &length));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(length, 3);
    // Searching backwards changes which occurrence is found, not how it is reported: the position
    // still counts from the start of the text.
    EXPECT_TRUE(m.Find(u"abc", 3, text.data(), 9, kFindBackwards, &position, &length));
    EXPECT_EQ(position, 6) << "the last occurrence";
    EXPECT_TRUE(m.Find(u"ABC", 3, text.data(), 9, kFindBackwards, &position, &length));
    EXPECT_EQ(position, 3);
    // Ignoring case, "cab" matches at 2 (cAB) and at 5 (Cab); the backward search takes the later
    // one.
    EXPECT_TRUE(
        m.Find(u"cab", 3, text.data(), 9, kFindBackwards | kEqualIgnoreCase, &position, &length));
    EXPECT_EQ(position, 5);
    EXPECT_TRUE(m.Find(u"\u00C9", 1, u"cafe", 4, kEqualRelaxed, &position, &length));
    EXPECT_EQ(position, 3);
    // A failed search still writes the position: 9 - 3 + 1 = 7, the first start at which the
    // pattern no longer fits. The longer pattern below gives 9 - 10 + 1 = 0.
    EXPECT_FALSE(m.Find(u"xyz", 3, text.data(), 9, 0, &position, &length));
    EXPECT_EQ(position, 7);
    EXPECT_FALSE(m.Find(u"abcABCabcd", 10, text.data(), 9, 0, &position, &length));
    EXPECT_EQ(position, 0);
}

} // namespace

namespace {

// The outcome of one FindWord call. A result of 1 means a word, 2 white space only and 0 that the
// walk ran out; start and end are unit offsets, with end one past the last unit.
struct TWordAt {
    int32_t result;
    int32_t start;
    int32_t end;
    bool operator==(const TWordAt&) const = default;
};

TWordAt WordAt(const std::u16string& text, int32_t position, bool skipWhite) {
    // The -1 values cannot pass for real offsets, so an output that FindWord leaves unwritten
    // shows up in the comparison, even when the result is 0.
    TWordAt w{-1, -1, -1};
    w.result = CScriptManager::FindWord(text.data(), static_cast<int32_t>(text.size()), position,
                                        &w.start, &w.end, skipWhite);
    return w;
}

} // namespace

TEST_F(CharacterServicesTest, FindWordAroundAPosition) {
    const std::u16string text = u"ab  cd";
    EXPECT_EQ(WordAt(text, 0, false), (TWordAt{1, 0, 2}));
    EXPECT_EQ(WordAt(text, 1, false), (TWordAt{1, 0, 2}));
    EXPECT_EQ(WordAt(text, 2, false), (TWordAt{2, 2, 4})) << "white space only";
    EXPECT_EQ(WordAt(text, 3, true), (TWordAt{1, 4, 6})) << "the white space passed over";
    EXPECT_EQ(WordAt(text, 5, false), (TWordAt{1, 4, 6}));
    EXPECT_EQ(WordAt(text, 6, false), (TWordAt{0, 6, 6})) << "the walk runs out at the end";
    EXPECT_EQ(WordAt(u"", 0, false), (TWordAt{0, 0, 0}));
}

// Far into a text the walk starts from a nearer boundary; the answer is the one a walk from the
// start of the text gives.
TEST_F(CharacterServicesTest, FindWordFarIntoTheTextAgreesWithAWalkFromTheStart) {
    const std::u16string text =
        u"The quick brown fox, jumping over 12 lazy dogs; then   extraordinarily long words "
        u"like incomprehensibilities follow.";
    const auto count = static_cast<int32_t>(text.size());
    // The pieces from the start, by the word finder.
    std::vector<std::pair<int32_t, int32_t>> pieces;
    const TUniBreakFinder* finder = CScriptManager::GetWordBreakFinder();
    ASSERT_TRUE(finder);
    for (int32_t at = 0; at < count;) {
        int32_t piece = 0;
        finder->FindBreak(text.data() + at, count - at, &piece);
        // Moves on by at least one unit, so the loop ends even if the finder reports an empty
        // piece.
        piece = std::max(piece, 1);
        pieces.push_back({at, at + piece});
        at += piece;
    }
    for (int32_t position = 0; position < count; ++position) {
        SCOPED_TRACE(position);
        // The pieces are adjacent and in order, so the first one ending after the position is the
        // one that contains it. One always exists because position is less than count, which makes
        // the dereference valid.
        const auto& [start, end] = *std::find_if(
            pieces.begin(), pieces.end(), [&](const auto& p) { return p.second > position; });
        const bool white = std::all_of(text.begin() + start, text.begin() + end,
                                       [](char16_t c) { return gScriptMngr->IsWhiteSpace(c); });
        EXPECT_EQ(WordAt(text, position, false), (TWordAt{white ? 2 : 1, start, end}));
    }
}

namespace {

struct TNameRead {
    std::string name;
    int32_t length;
    int32_t position; // of the stream afterwards
};

// The name starts as "stale" so that the cases expecting an empty name prove that ReadName clears
// old text.
TNameRead ReadNameOf(const std::string& bytes, uint16_t* hash) {
    TempRef<TPtrStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    stream->SetEncoding(kEncodingWinLatin1);
    TempRef<CStr> name(CStr::Create("stale"));
    const int32_t length = CScriptManager::ReadName(stream.Get(), name.Get(), hash);
    return {name->ToUTF8(), length, stream->GetPos()};
}

} // namespace

TEST_F(CharacterServicesTest, ReadNameJoinsItsWordsBySingleSpaces) {
    struct TCase {
        const char* bytes;
        const char* name;
        int32_t length;
        int32_t position;
    };
    // In the first case "Total" and "sum_2" join to 5 + 1 + 5 = 11 characters. The stream stops at
    // 12, right after "sum_2", because the space before '+' leads to no further word and is not
    // consumed.
    const TCase cases[] = {
        {"Total  sum_2 + x", "Total sum_2", 11, 12},
        {"abc", "abc", 3, 3},
        {"a\tb c(", "a b c", 5, 5},
        {"  abc", "", 0, 0}, // white space before the first word ends the name
        {"+abc", "", 0, 0},
        {"", "", 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The hash output is optional; null is passed where only the name matters.
        const TNameRead read = ReadNameOf(c.bytes, nullptr);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.length, c.length);
        EXPECT_EQ(read.position, c.position);
    }
    uint16_t hash = 0;
    ReadNameOf("Net Profit", &hash);
    TempRef<CStr> first(CStr::Create("NET"));
    EXPECT_EQ(hash, first->HashValue(3)) << "the hash of the first word, case ignored";
}

TEST_F(CharacterServicesTest, ReadNamePartAddsOneWord) {
    const std::string bytes = "  more words";
    TempRef<TPtrStream> stream(new TPtrStream(bytes.data(), static_cast<int32_t>(bytes.size())));
    stream->SetEncoding(kEncodingWinLatin1);
    TempRef<CStr> name(CStr::Create("some"));
    uint16_t hash = 7;
    // The third argument is the length the name already has. With 4, the word is added after one
    // space, 4 + 1 + 4 = 9, although two spaces were read; the stream stops at 6, right after
    // "more".
    EXPECT_EQ(CScriptManager::ReadNamePart(stream.Get(), name.Get(), 4, &hash), 9);
    EXPECT_EQ(name->ToUTF8(), "some more");
    EXPECT_EQ(hash, 7) << "only a first word is hashed";
    EXPECT_EQ(stream->GetPos(), 6);
    // From a fresh name, white space first adds nothing.
    stream->SetPos(0);
    // A length of 0 marks a fresh name, so the earlier "some more" is cleared even though no word
    // is read. The result is -1 and the stream stays where it was.
    EXPECT_EQ(CScriptManager::ReadNamePart(stream.Get(), name.Get(), 0, &hash), -1);
    EXPECT_EQ(name->ToUTF8(), "");
    EXPECT_EQ(stream->GetPos(), 0);
}
