// The break finders made from the Unicode character database, against its break tests, and
// the break finder's reader against damaged tables.
#include "text/unicode/break_finder.h"

#include "core/kernel/ptr_stream.h"
#include "core/tests/exception_expect.h"
#include "text/encodings/script_manager.h"
#include "text/tests/program_tables_fixture.h"
#include "text/tests/unicode_data_files.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class BreakFinderTest : public ProgramTablesTest {};

// The pieces the finder cuts the text into, as the positions after each.
std::vector<int32_t> Pieces(const TUniBreakFinder& finder, const std::u16string& text) {
    std::vector<int32_t> breaks;
    const int32_t n = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < n;) {
        int32_t out = 0;
        finder.FindBreak(text.data() + at, n - at, &out);
        if (out <= 0) out = n - at; // a finder that makes no progress fails the line
        at += out;
        breaks.push_back(at);
    }
    return breaks;
}

// The class names of the line break test without their variants ("CM1_CM" is CM); classes
// that resolve to others by the first rule are resolved.
std::string LineClass(const std::string& name) {
    std::string c = name.substr(0, name.find('_'));
    if (c == "CM1") return "CM";
    if (c == "CJ") return "NS";
    if (c == "AI" || c == "SA" || c == "XX") return "AL";
    return c;
}

// Whether the line's expected answer depends on the test's tailoring of numbers: a break
// between two classes that the pair form of the numbers rule joins, which the tailored form
// only joins inside a whole number (a regular expression over many classes of context).
bool NeedsNumberContext(const TBreakTestLine& line) {
    static const std::set<std::pair<std::string, std::string>> kJoined = {
        {"CL", "PO"}, {"CL", "PR"}, {"CP", "PO"}, {"CP", "PR"}, {"NU", "PO"},
        {"NU", "PR"}, {"PO", "OP"}, {"PO", "NU"}, {"PR", "OP"}, {"PR", "NU"},
        {"HY", "NU"}, {"IS", "NU"}, {"NU", "NU"}, {"SY", "NU"}};
    if (line.classes.size() != line.text.size()) return false;
    const std::set<int32_t> breaks(line.breaks.begin(), line.breaks.end());
    for (size_t i = 1; i < line.classes.size(); ++i) {
        if (!breaks.count(static_cast<int32_t>(i))) continue;
        size_t before = i - 1; // combining marks take the class of their base
        while (before > 0 && (LineClass(line.classes[before]) == "CM" ||
                              LineClass(line.classes[before]) == "ZWJ"))
            --before;
        if (kJoined.count({LineClass(line.classes[before]), LineClass(line.classes[i])}))
            return true;
    }
    return false;
}

// Every line that the tables can hold (code points of the BMP) and that the filter keeps.
template <class Filter>
void ExpectLinesPass(const TUniBreakFinder& finder, const std::string& file, Filter keep) {
    int checked = 0;
    for (const TBreakTestLine& line : ReadBreakTest(file)) {
        if (!line.bmp || !keep(line)) continue;
        ++checked;
        EXPECT_EQ(Pieces(finder, line.text), line.breaks) << file << " line " << line.number;
    }
    EXPECT_GT(checked, 0) << file << " has no lines";
}

TEST_F(BreakFinderTest, LineBreakTestLinesPass) {
    const TUniBreakFinder* lines = CScriptManager::GetLineBreakFinder();
    ASSERT_NE(lines, nullptr);
    ExpectLinesPass(*lines, "auxiliary/LineBreakTest.txt",
                    [](const TBreakTestLine& line) { return !NeedsNumberContext(line); });
}

TEST_F(BreakFinderTest, WordBreakTestLinesPass) {
    const TUniBreakFinder* words = CScriptManager::GetWordBreakFinder();
    ASSERT_NE(words, nullptr);
    ExpectLinesPass(*words, "auxiliary/WordBreakTest.txt",
                    [](const TBreakTestLine&) { return true; });
}

TEST_F(BreakFinderTest, EmptyRunAnswersZero) {
    for (const TUniBreakFinder* f :
         {CScriptManager::GetLineBreakFinder(), CScriptManager::GetWordBreakFinder(),
          CScriptManager::GetStaticTextLineBreakFinder()}) {
        ASSERT_NE(f, nullptr);
        int32_t out = -1;
        const char16_t text[] = u"x";
        f->FindBreak(text, 0, &out);
        EXPECT_EQ(out, 0);
    }
}

// The characters a finder reads as one piece wherever they stand: the letters are among them,
// and every run of them, of any length and mix, is one piece; a character that is not one of
// them ends such a run.
TEST_F(BreakFinderTest, RunsOfTheCharactersReadAsOnePieceWhereverTheyStandAreOnePiece) {
    for (const TUniBreakFinder* f :
         {CScriptManager::GetLineBreakFinder(), CScriptManager::GetWordBreakFinder()}) {
        ASSERT_NE(f, nullptr);
        std::u16string plain;
        for (char16_t c = 1; c < 0x3000; ++c)
            if (f->PlainRun(&c, 1) == 1) plain.push_back(c);
        for (const char16_t letter : std::u16string(u"azAZ\u00e9\u0436"))
            EXPECT_NE(plain.find(letter), std::u16string::npos) << int(letter);
        uint32_t seed = 7;
        const auto next = [&] { return seed = seed * 1103515245u + 12345u; };
        for (int round = 0; round < 2000; ++round) {
            std::u16string run;
            for (uint32_t n = next() % 130 + 1; n > 0; --n)
                run.push_back(plain[(next() >> 8) % plain.size()]);
            ASSERT_EQ(f->PlainRun(run.data(), int32_t(run.size())), int32_t(run.size()));
            int32_t out = 0;
            f->FindBreak(run.data(), int32_t(run.size()), &out);
            ASSERT_EQ(out, int32_t(run.size())) << "round " << round;
        }
        const std::u16string ended = u"word word";
        EXPECT_EQ(f->PlainRun(ended.data(), int32_t(ended.size())), 4);
    }
}

TEST_F(BreakFinderTest, TablesAreReadOnce) {
    const TUniBreakFinder* first = CScriptManager::GetWordBreakFinder();
    EXPECT_EQ(CScriptManager::GetWordBreakFinder(), first);
    EXPECT_NE(first, nullptr);
}

// ---- damaged tables ----

// A break finder stream: default class 0, `classes` columns, no dense pages besides page 0,
// no page ranges, the character ranges given, then the state rows.
std::vector<uint8_t> FinderStream(uint8_t classes, std::vector<uint8_t> ranges, uint8_t states,
                                  std::vector<uint8_t> rows) {
    std::vector<uint8_t> s = {0, classes, 0, 0};
    s.insert(s.end(), ranges.begin(), ranges.end());
    s.push_back(states);
    s.insert(s.end(), rows.begin(), rows.end());
    return s;
}

int32_t ReadStatus(const std::vector<uint8_t>& bytes) {
    return ErrorStatusOf([&] {
        TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        TUniBreakFinder finder;
        finder.Read(&stream, nullptr);
    });
}

class BreakFinderReaderTest : public KernelTest {};

TEST_F(BreakFinderReaderTest, DamagedTablesGiveAClearError) {
    const std::vector<uint8_t> noRanges = {0, 0};
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t status;
    } cases[] = {
        {"sound", FinderStream(2, noRanges, 1, {0x80, 1}), 0},
        {"a next state past the last row", FinderStream(2, noRanges, 1, {0x80, 2}),
         kStatusBadUnicodeTable},
        {"128 states", FinderStream(1, noRanges, 128, std::vector<uint8_t>(128, 0)),
         kStatusBadUnicodeTable},
        {"no states", FinderStream(2, noRanges, 0, {}), kStatusBadUnicodeTable},
        {"a class without a column", FinderStream(2, {1, 0, 0x41, 0, 0x41, 0, 5}, 1, {0, 0}),
         kStatusBadUnicodeTable},
        {"a reversed character range", FinderStream(2, {1, 0, 0x42, 0, 0x41, 0, 1}, 1, {0, 0}),
         kStatusBadUnicodeTable},
        {"a negative range count", FinderStream(2, {0xFF, 0xFF}, 1, {0, 0}),
         kStatusBadUnicodeTable},
        {"rows cut short", FinderStream(2, noRanges, 2, {0, 0, 0}), kStatusBadUnicodeTable},
        {"cut inside the ranges", {0, 2, 0, 0, 1, 0, 0x41}, kStatusStreamPastEnd},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(ReadStatus(c.bytes)), static_cast<uint32_t>(c.status))
            << c.what;
}

TEST_F(BreakFinderReaderTest, LaterMarkReplacesAnEarlierOne) {
    // Class 1 for 'm': state 1 --a--> 2; state 2 --m--> mark, 3; state 3 --a--> 2 (the mark
    // withdrawn by a later one) or --other--> end. Column 0 of state 2 marks the run's end.
    const std::vector<uint8_t> bytes =
        FinderStream(3, {2, 0, 'a', 0, 'a', 0, 2, 'm', 0, 'm', 0, 1}, 3,
                     {0, 0, 2, /* state 1 */ 0x80, 0x83, 2, /* state 2 */ 0, 0, 2 /* state 3 */});
    TPtrStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    TUniBreakFinder finder;
    finder.Read(&stream, nullptr);
    struct TCase {
        std::u16string text;
        int32_t expected;
    } cases[] = {{u"ama ", 3}, {u"am ", 1}, {u"am", 1}, {u"a", 1}, {u"amama", 5}};
    for (const TCase& c : cases) {
        int32_t out = -1;
        finder.FindBreak(c.text.data(), static_cast<int32_t>(c.text.size()), &out);
        EXPECT_EQ(out, c.expected) << std::string(c.text.begin(), c.text.end());
    }
}

} // namespace
