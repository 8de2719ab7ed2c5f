// The two-level character table, the alias list, and the program's character type, case,
// composition and collation tables against the Unicode character database.
#include "text/unicode/unicode_table.h"

#include "core/kernel/ptr_stream.h"
#include "core/tests/exception_expect.h"
#include "text/encodings/sorting_table.h"
#include "text/tests/program_tables_fixture.h"
#include "text/tests/unicode_data_files.h"
#include "text/unicode/unicode_composer.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// ---- the table itself ----

TEST(UnicodeTableTest, SparsePageAnswersItsDefaultAndKeepsOnlyExceptions) {
    TUnicodeTable t;
    t.Initialize(1, 7);
    t.SetPageDefault(0x30, 3);
    t.SetValue(0x3042, 5);
    const size_t exceptions = t.ExceptionCount();
    t.SetValue(0x3043, 3); // the page default: no exception
    EXPECT_EQ(t.ExceptionCount(), exceptions);
    t.SetValue(0x3042, 9); // an existing entry keeps its value
    t.SetValue(0x4E00, 7); // the single default on a page without one of its own
    EXPECT_EQ(t.ExceptionCount(), exceptions);
    t.Finish();
    EXPECT_EQ(t.ByteAt(0x3041), 3);
    EXPECT_EQ(t.ByteAt(0x3042), 5);
    EXPECT_EQ(t.ByteAt(0x3043), 3);
    EXPECT_EQ(t.ByteAt(0x30FF), 3);
    EXPECT_EQ(t.ByteAt(0x3100), 7);
    EXPECT_EQ(t.ByteAt(0xFFFF), 7); // the scan ends at the sentinel
    EXPECT_EQ(t.ByteAt(0x0041), 7); // page 0 is dense and holds the default
}

TEST(UnicodeTableTest, DensePagesHoldWordsAndTakePageDefaults) {
    TUnicodeTable t;
    t.Initialize(2, 0x1234);
    t.SetPageDense(0x04, 0);
    t.SetValue(0x0410, 0xFFE0);
    t.SetPageDefault(0x05, 0x10);
    t.SetPageDefault(0x00, 0x20); // a dense page takes the value everywhere
    t.Finish();
    EXPECT_EQ(t.WordAt(0x0410), 0xFFE0);
    EXPECT_EQ(t.WordAt(0x0411), 0);
    EXPECT_EQ(t.WordAt(0x0500), 0x10);
    EXPECT_EQ(t.WordAt(0x0041), 0x20);
    EXPECT_EQ(t.WordAt(0x0600), 0x1234);
}

TEST(UnicodeTableTest, AliasesGiveTheirValueOnlyToACharacterWithoutOne) {
    // Groups: 0x3000 paired with 0x4E01 and 0x3001 with 0x4E02 (first + i and d(i+1)); 0x41
    // with 0x4E03. 0x3000 has a value of its own, 0x4E01 none; 0x3001 none, 0x4E02 its own;
    // 'A' always counts as its own, and so does 0x4E03 here: nothing changes.
    TUnicodeTable t;
    t.Initialize(1, 0);
    t.SetValue(0x3000, 4);
    t.SetValue(0x4E02, 6);
    t.SetValue(0x0041, 2);
    t.SetValue(0x4E03, 8);
    const uint8_t list[] = {2,    0,    0x00, 0x30, 2, 0, 0x01, 0x4E,
                            0x02, 0x4E, 0x41, 0,    1, 0, 0x03, 0x4E};
    TPtrStream stream(list, sizeof list);
    TUnicodeAliases aliases;
    aliases.Read(&stream);
    aliases.ApplyTo(&t);
    t.Finish();
    EXPECT_EQ(t.ByteAt(0x4E01), 4);
    EXPECT_EQ(t.ByteAt(0x3001), 6);
    EXPECT_EQ(t.ByteAt(0x0041), 2);
    EXPECT_EQ(t.ByteAt(0x4E03), 8);
}

int32_t ByteTableStatus(const std::vector<uint8_t>& bytes) {
    return ErrorStatusOf([&] {
        TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        TUnicodeTable t;
        ReadByteTable(&stream, &t, nullptr);
    });
}

TEST(UnicodeTableTest, DamagedByteTablesGiveAClearError) {
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        {"sound", {0, 0, 0, 0, 0, 2, 0, 0x41, 0, 1, 0x42, 0, 2}, 0},
        {"singles out of order",
         {0, 0, 0, 0, 0, 2, 0, 0x42, 0, 1, 0x41, 0, 2},
         kStatusBadUnicodeTable},
        {"a reversed page range", {0, 0, 1, 9, 8, 1, 0, 0, 0, 0}, kStatusBadUnicodeTable},
        {"ranges over the whole set five times",
         {0, 0,    0,    5, 0, 0, 0,    0xFF, 0xFF, 1, 0, 0,    0xFF, 0xFF, 2, 0,
          0, 0xFF, 0xFF, 3, 0, 0, 0xFF, 0xFF, 4,    0, 0, 0xFF, 0xFF, 5,    0, 0},
         kStatusBadUnicodeTable},
        {"cut short", {0, 0, 0, 0, 0, 2, 0, 0x41}, kStatusStreamPastEnd},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(ByteTableStatus(c.bytes)), static_cast<uint32_t>(c.status))
            << c.what;
}

TEST(UnicodeTableTest, MoreDensePagesThanTheIndexHoldsAreRefused) {
    std::vector<uint8_t> bytes = {0, 129};
    for (int h = 1; h <= 129; ++h)
        bytes.push_back(static_cast<uint8_t>(h));
    bytes.insert(bytes.end(), {0, 0, 0, 0, 0});
    EXPECT_EQ(static_cast<uint32_t>(ByteTableStatus(bytes)),
              static_cast<uint32_t>(kStatusBadUnicodeTable));
}

// ---- the program's tables ----

class ProgramUnicodeTablesTest : public ProgramTablesTest {};

TEST_F(ProgramUnicodeTablesTest, CharacterTypesFollowTheGeneralCategories) {
    const TUnicodeTable* types = CScriptManager::GetCharTyper();
    ASSERT_NE(types, nullptr);
    const auto rows = UnicodeData();
    for (uint32_t c = 0; c < 0x10000; ++c) {
        const std::string category = rows[c].empty() ? "Cn" : rows[c][2];
        const int expected = category[0] == 'L'                     ? 4
                             : category == "Nd"                     ? 5
                             : category == "Zl" || category == "Zp" ? 3
                             : category == "Zs"                     ? 1
                             : category == "Pd"                     ? 23
                                                                    : 0;
        ASSERT_EQ(types->ByteAt(static_cast<char16_t>(c)), expected)
            << std::hex << "U+" << c << " " << category;
    }
}

// Text is split into runs of one encoding by these classes: the letters of single-byte
// encodings, what needs a double-byte one, what goes with any, and the rest.
TEST_F(ProgramUnicodeTablesTest, CharacterRangesSplitScriptsByTheEncodingsTheyNeed) {
    ASSERT_NE(CScriptManager::GetCharRanges(), nullptr);
    const struct {
        char16_t c;
        int32_t range;
    } cases[] = {
        {u'a', 1},      {u'Z', 1},      {u'\u00E9', 1}, {u'\u0152', 1}, {u'\u03A9', 1},
        {u'\u0416', 1}, {u'\u05D0', 1}, {u'\u0627', 1}, {u'\u0E01', 1}, // Latin .. Thai
        {u'1', 3},      {u' ', 3},      {u'.', 3},      {0x0D, 3},      {u'\u00A0', 3},
        {u'\u2014', 3}, {u'\u201C', 3}, {u'\u20AC', 3}, {0x0301, 3},    // marks go with their base
        {u'\u65E5', 2}, {u'\u3042', 2}, {u'\u30A2', 2}, {u'\uFF71', 2}, // half-width kana too
        {u'\uAC00', 2}, {u'\u3001', 2}, {u'\uFF21', 2}, {u'\u3000', 2}, {u'\u0905', 0},
        {u'\u10D0', 0}, {u'\u231A', 0},              // Devanagari, Georgian, an emoji
        {u'\uE000', 0}, {u'\u0378', 0}, {0xD800, 0}, // private, unassigned, surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(CScriptManager::CharRange(c.c), c.range) << std::hex << "U+" << int(c.c);
}

class NoUnicodeTablesTest : public NoProgramTablesTest {};

TEST_F(NoUnicodeTablesTest, WithoutTheRangeTableEveryCharacterGoesWithAnyEncoding) {
    EXPECT_EQ(CScriptManager::GetCharRanges(), nullptr);
    for (const char16_t c : {u'a', u'1', u'\u65E5', u'\u0905'})
        EXPECT_EQ(CScriptManager::CharRange(c), 3);
}

TEST_F(ProgramUnicodeTablesTest, UpperMapperFollowsTheSimpleUpperCaseMappings) {
    const TDeltaMapper* upper = CScriptManager::GetUpperMapper();
    ASSERT_NE(upper, nullptr);
    const auto rows = UnicodeData();
    for (uint32_t c = 0; c < 0x10000; ++c) {
        uint32_t expected = c;
        if (!rows[c].empty() && !rows[c][12].empty()) {
            const uint32_t u = static_cast<uint32_t>(std::stoul(rows[c][12], nullptr, 16));
            if (u < 0x10000) expected = u;
        }
        ASSERT_EQ(upper->Map(static_cast<char16_t>(c)), expected) << std::hex << "U+" << c;
    }
}

TEST_F(ProgramUnicodeTablesTest, SimplifierTakesTheAccentsOff) {
    const TDeltaMapper* simple = CScriptManager::GetSimplifier();
    ASSERT_NE(simple, nullptr);
    EXPECT_EQ(simple->Map(u'é'), u'e');
    EXPECT_EQ(simple->Map(u'Ǖ'), u'U'); // two accents
    EXPECT_EQ(simple->Map(u'ß'), u'ß');
    EXPECT_EQ(simple->Map(u'a'), u'a');
}

std::vector<char16_t> CodePoints(const std::string& field) {
    std::vector<char16_t> units;
    std::istringstream in(field);
    std::string cp;
    while (in >> cp) {
        const uint32_t v = static_cast<uint32_t>(std::stoul(cp, nullptr, 16));
        if (v > 0xFFFF) return {};
        units.push_back(static_cast<char16_t>(v));
    }
    return units;
}

TEST_F(ProgramUnicodeTablesTest, ComposerJoinsTheCanonicalPairsOfTheNormalizationTest) {
    const TUnicodeComposer* composer = CScriptManager::GetUnicodeComposer();
    ASSERT_NE(composer, nullptr);
    std::ifstream in(TestBuildPath("unicode/NormalizationTest.txt"));
    ASSERT_TRUE(in.good());
    std::string line;
    int pairs = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        std::vector<std::string> columns;
        std::stringstream ss(line.substr(0, line.find('#')));
        std::string column;
        while (std::getline(ss, column, ';'))
            columns.push_back(column);
        if (columns.size() < 3) continue;
        const std::vector<char16_t> composed = CodePoints(columns[1]);
        if (composed.size() != 1) continue;
        // A pair in the source column or in its canonical decomposition composes into the one
        // character of the composed column.
        for (const std::string& source : {columns[0], columns[2]}) {
            std::vector<char16_t> text = CodePoints(source);
            if (text.size() != 2) continue;
            ++pairs;
            const int32_t n = composer->Compose(text.data(), 2, nullptr);
            ASSERT_EQ(n, 1) << line;
            EXPECT_EQ(text[0], composed[0]) << line;
            EXPECT_EQ(text[1], 0) << "the freed tail is cleared";
        }
    }
    EXPECT_GT(pairs, 1000);
}

TEST_F(ProgramUnicodeTablesTest, ComposerLeavesTheLastTwoForTheNextPiece) {
    const TUnicodeComposer* composer = CScriptManager::GetUnicodeComposer();
    ASSERT_NE(composer, nullptr);
    std::u16string text = u"e\u0301te\u0301";
    int32_t remaining = -1;
    const int32_t n = composer->Compose(text.data(), 5, &remaining);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(text.substr(0, 4), std::u16string(u"\u00E9te\u0301"));
    // The base at the last position examined and the two not examined come again.
    EXPECT_EQ(remaining, 3);
}

int32_t ComposerStatus(const std::vector<uint8_t>& bytes) {
    return ErrorStatusOf([&] {
        TUnicodeComposer c;
        c.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    });
}

TEST(UnicodeComposerTest, DamagedComposersGiveAClearError) {
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        // Rules {e, é} for U+0301, the low byte 01 of page 03, the map of pages 0..3.
        {"sound", {3, 2, 1, 0, 'e', 0, 0xE9, 0, 4, 1, 1, 1, 6, 4, 0, 0, 0, 2}, 0},
        {"a block naming a later block",
         {3, 4, 1, 1, 3, 2, 1, 0, 'e', 0, 0xE9, 0, 6, 4, 0, 0, 0, 1},
         kStatusBadUnicodeTable},
        {"a page list naming a map", {2, 6, 0, 4, 1, 1, 1}, kStatusBadUnicodeTable},
        {"an unknown kind", {1, 3, 0, 0}, kStatusBadUnicodeTable},
        {"rules cut short", {1, 2, 5, 0, 'e', 0}, kStatusBadUnicodeTable},
        {"a range past the page", {1, 5, 0xF0, 0x20}, kStatusBadUnicodeTable},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(ComposerStatus(c.bytes)), static_cast<uint32_t>(c.status))
            << c.what;
}

// ---- collation ----

TEST(SortingTableTest, CharactersBelow256ProbeNoHash) {
    // Three records: 'a' plain, 'b' ignorable, 'c' plain.
    const uint8_t bytes[] = {3, 0, 0, 'a', 0, 0, 1, 0, 0, 1, 'b', 0, 0, 'c', 0, 0, 2, 0, 0};
    TPtrStream stream(bytes, sizeof bytes);
    TSortingTable table;
    table.Read(&stream);
    EXPECT_EQ(table.Compare(u"ab", 2, u"a", 1), 1); // b weighs nothing
    EXPECT_EQ(table.Compare(u"a", 1, u"c", 1), 2);
    EXPECT_EQ(table.Compare(u"\u0100", 1, u"c", 1), 4); // not in the table: its code
    EXPECT_EQ(table.Probes(), 0);
}

TEST(SortingTableTest, HashSizeIsTheNextPrime) {
    EXPECT_EQ(TSortingTable::HashSizeFor(7), 11);
    EXPECT_EQ(TSortingTable::HashSizeFor(0), 1);
    EXPECT_EQ(TSortingTable::HashSizeFor(14), 23); // 21 is 3 x 7
}

TEST(SortingTableTest, IgnorableCharactersCountOnNeitherSide) {
    // 'x' ignorable above U+00FF: U+0301.
    const uint8_t bytes[] = {1, 0, 1, 0x01, 0x03};
    TPtrStream stream(bytes, sizeof bytes);
    TSortingTable table;
    table.Read(&stream);
    EXPECT_EQ(table.Compare(u"ab", 2, u"a\u0301b", 3), 1);
    EXPECT_EQ(table.Compare(u"a\u0301b", 3, u"ab", 2), 1);
    EXPECT_EQ(table.Compare(u"a", 1, u"a\u0301", 2), 1);
}

class ProgramSortingTest : public ProgramTablesTest {
protected:
    uint16_t Compare(const std::u16string& a, const std::u16string& b) {
        const TSortingTable* t = CScriptManager::GetSortingTable();
        EXPECT_NE(t, nullptr);
        return t ? t->Compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                              static_cast<int32_t>(b.size()))
                 : 0;
    }
};

TEST_F(ProgramSortingTest, AccentsDifferInSecondaryWeightsOnly) {
    EXPECT_EQ(Compare(u"cafe", u"café"), 2 + 8);
    EXPECT_EQ(Compare(u"café", u"cafe"), 4 + 8);
    EXPECT_EQ(Compare(u"café", u"cafes"), 2);
    EXPECT_EQ(Compare(u"cafe", u"cafe"), 1);
}

TEST_F(ProgramSortingTest, ExpansionAndContractionOrderAsTheCollationFileSays) {
    // allkeys.txt: æ is a with a secondary weight of its own followed by e; "l·" is one
    // element, l with a secondary weight of its own.
    EXPECT_EQ(Compare(u"æ", u"ae"), 4 + 8);
    EXPECT_EQ(Compare(u"æ", u"ad"), 4);
    EXPECT_EQ(Compare(u"æ", u"af"), 2);
    EXPECT_EQ(Compare(u"l·", u"l"), 4 + 8);
    EXPECT_EQ(Compare(u"l·a", u"lb"), 2);
    EXPECT_EQ(Compare(u"m", u"l·"), 4);
}

} // namespace
