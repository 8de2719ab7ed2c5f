// The number and date formats of version-3 documents translated into format pictures: each code
// becomes its piece, literal runs are escaped or quoted, the thousands separator only groups
// digits before the decimal point, and records cut short or pointing outside themselves give
// what lies inside them.
#include "extensions/legacyio/vl3_value_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The module's pieces: single characters and the longer ones.
const TVL3FormatCodes& Codes() {
    static const TVL3FormatCodes codes = TVL3FormatCodes::FromStrings(
        {u"0#?.,%E;-d(m)h/s:+ q\\\"[:]", u"0.00", u"#,##0", u"dd", u"mm", u"hh", u"mmm", u"mmmm",
         u"yy", u"yyyy", u"ddd", u"dddd", u"AM/PM", u"ss", u"A/P", u""});
    return codes;
}

// A number record of up to three sections of codes (each ended by the caller's code 1), with the
// name behind them.
std::vector<uint8_t> NumberRecord(const std::vector<std::vector<uint8_t>>& sections,
                                  const std::string& name = "") {
    std::vector<uint8_t> record(60, 0);
    for (size_t i = 0; i < 3; ++i) {
        record[i] = uint8_t(record.size());
        if (i < sections.size())
            record.insert(record.end(), sections[i].begin(), sections[i].end());
    }
    record[3] = uint8_t(record.size());
    if (record.size() & 1) record.push_back(0);
    record.push_back(uint8_t(name.size()));
    record.insert(record.end(), name.begin(), name.end());
    return record;
}

std::vector<uint8_t> DateRecord(const std::vector<uint8_t>& codes, const std::string& name = "") {
    std::vector<uint8_t> record(8, 0);
    record.insert(record.end(), codes.begin(), codes.end());
    record[3] = uint8_t(record.size());
    if (record.size() & 1) record.push_back(0);
    record.push_back(uint8_t(name.size()));
    record.insert(record.end(), name.begin(), name.end());
    return record;
}

std::u16string Number(const std::vector<uint8_t>& r) {
    return TranslateVL3NumberFormat(r.data(), int32_t(r.size()), Codes());
}
std::u16string Date(const std::vector<uint8_t>& r) {
    return TranslateVL3DateFormat(r.data(), int32_t(r.size()), Codes());
}

TEST(VL3ValueFormatsTest, NumberCodesBecomeTheirPieces) {
    const struct {
        std::vector<std::vector<uint8_t>> sections;
        std::u16string picture;
    } cases[] = {
        {{{6, 9, 6, 6, 1}}, u"0.00"},
        {{{7, 10, ',', 7, 7, 6, 1}}, u"#,##0"}, // grouping before digits
        {{{6, 10, ',', 1}}, u"0"},              // no digit follows: dropped
        {{{6, 9, 10, 6, 1}}, u"0.0"},           // behind the point: one byte
        {{{6, 11, 1}}, u"0%"},
        {{{12, 1}}, u"0.00"}, // the longer pieces
        {{{15, 1}}, u"#,##0"},
        {{{2, '*', 6, 1}}, u"\\*0"},                  // a literal character
        {{{'$', 6, 1}}, u"\\$0"},                     // a run of one is escaped
        {{{6, 'a', 'b', ';', 'c', 1}}, u"0\"ab;c\""}, // a longer run is quoted
        {{{';', 6, 1}}, u"\";\"0"},                   // a lone separator too
        {{{'"', 'x', 6, 1}}, u"\"\"\\\"\"x\"0"},      // a quote inside a run
        {{{6, 1}, {'-', 6, 1}}, u"0;\\-0"},           // sections
        {{{6, 1}, {}, {'z', 1}}, u"0;\\z"},           // an empty second section
        {{{6, 0, 3, 4, 5, 32 - 1, 1}}, u"0"},         // codes no table names
    };
    for (const auto& c : cases)
        EXPECT_EQ(Number(NumberRecord(c.sections)), c.picture)
            << std::string(c.picture.begin(), c.picture.end());
}

// A section's descriptor names its colour by a tint number: the colour's name in brackets
// behind the section's codes, a tint as its full colour (the picture can only name styles);
// tint numbers of no colour, and the colours of sections that are not there, are left out.
TEST(VL3ValueFormatsTest, SectionColoursBecomeBrackets) {
    std::vector<uint8_t> record = NumberRecord({{6, 1}, {'-', 6, 1}, {}});
    const auto tintAt = [&](int section, int16_t tint) {
        record[size_t(24 + 12 * section)] = uint8_t(uint16_t(tint) >> 8);
        record[size_t(24 + 12 * section + 1)] = uint8_t(tint & 0xFF);
    };
    tintAt(0, 3);
    tintAt(1, 0x104);
    tintAt(2, 3); // the third section is empty: its colour goes with it
    const TVL3SectionColour colours = [](int16_t tint, std::u16string* name) {
        if (tint == 3) *name = u"Red";
        if (tint == 0x104) *name = u"Ocean"; // a tint of Ocean
        return tint == 3 || tint == 0x104;
    };
    EXPECT_EQ(TranslateVL3NumberFormat(record.data(), int32_t(record.size()), Codes(), colours),
              u"0[Red];\\-0[Ocean]");
    tintAt(0, 9); // no colour of that number
    tintAt(1, -2);
    EXPECT_EQ(TranslateVL3NumberFormat(record.data(), int32_t(record.size()), Codes(), colours),
              u"0;\\-0");
    // Without the colours the sections stay as they are.
    tintAt(0, 3);
    EXPECT_EQ(Number(record), u"0;\\-0");
}

// Colour names come from the file: a name that would close the bracket early, start a
// condition, split the section or open a quote is left out, so that the sections stay whole.
TEST(VL3ValueFormatsTest, ColourNamesThatWouldNotReadBackAreLeftOut) {
    std::vector<uint8_t> record = NumberRecord({{6, 1}});
    record[24] = 0;
    record[25] = 7;
    const struct {
        std::u16string name;
        std::u16string picture;
    } cases[] = {
        {u"Deep Sea", u"0[Deep Sea]"},
        {u"A]B", u"0"},
        {u"<Total", u"0"},
        {u">x", u"0"},
        {u"=Sum", u"0"},
        {u"a;b", u"0"},
        {u"say \"x\"", u"0"},
        {u"back\\slash", u"0"},
        {u"x[y", u"0"},
        {u"Sum=1", u"0[Sum=1]"},
    };
    for (const auto& c : cases) {
        const TVL3SectionColour colours = [&](int16_t, std::u16string* name) {
            *name = c.name;
            return true;
        };
        EXPECT_EQ(TranslateVL3NumberFormat(record.data(), int32_t(record.size()), Codes(), colours),
                  c.picture)
            << std::string(c.name.begin(), c.name.end());
    }
}

TEST(VL3ValueFormatsTest, DateCodesBecomeTheirPieces) {
    const struct {
        std::vector<uint8_t> codes;
        std::u16string picture;
    } cases[] = {
        {{6, '.', 9, '.', 17, 1}, u"d\\.mm\\.yyyy"},
        {{7, '/', 8, '/', 15, 1}, u"dd\\/m\\/yy"},
        {{11, ':', 9, ':', 21, ' ', 20, 1}, u"hh\\:mm\\:ss\\ AM/PM"},
        {{19, ',', ' ', 14, 1}, u"dddd\", \"mmmm"},
        {{22, 'a', 'b', 'c', 'd', 'e', 23, 'x', 'y', 'z', 1}, u"abcdexyz"},
        {{6, 24, 25, 1}, u"d"}, // entries the list leaves empty
    };
    for (const auto& c : cases)
        EXPECT_EQ(Date(DateRecord(c.codes)), c.picture)
            << std::string(c.picture.begin(), c.picture.end());
}

TEST(VL3ValueFormatsTest, TheNameStandsBehindTheCodes) {
    EXPECT_EQ(VL3FormatName(NumberRecord({{6, 1}}, "Fixed").data(), 70), u"Fixed");
    const std::vector<uint8_t> date = DateRecord({6, 1}, "Short");
    EXPECT_EQ(VL3FormatName(date.data(), int32_t(date.size())), u"Short");
}

TEST(VL3ValueFormatsTest, RecordsCutShortGiveWhatLiesInsideThem) {
    std::vector<uint8_t> number = NumberRecord({{6, 9, 6, 6, 1}}, "Long name");
    // Cut inside the codes, inside the name, before the header's end; a name longer than the
    // record, section offsets past it, a literal code at the end.
    EXPECT_EQ(TranslateVL3NumberFormat(number.data(), 63, Codes()), u"0.0");
    EXPECT_EQ(VL3FormatName(number.data(), int32_t(number.size()) - 4), u"Long ");
    EXPECT_EQ(TranslateVL3NumberFormat(number.data(), 3, Codes()), u"");
    EXPECT_EQ(VL3FormatName(number.data(), 3), u"");
    std::vector<uint8_t> wild = {200, 250, 255, 255, 7};
    EXPECT_EQ(TranslateVL3NumberFormat(wild.data(), int32_t(wild.size()), Codes()), u"");
    EXPECT_EQ(VL3FormatName(wild.data(), int32_t(wild.size())), u"");
    std::vector<uint8_t> date = {0, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(TranslateVL3DateFormat(date.data(), int32_t(date.size()), Codes()), u"\\");
    date = {0, 0, 0, 0, 0, 0, 0, 0, 22, 'a'};
    EXPECT_EQ(TranslateVL3DateFormat(date.data(), int32_t(date.size()), Codes()), u"a");
    // A record with no end code reads no further than the longest record.
    std::vector<uint8_t> huge(2000, 6);
    huge[0] = 4, huge[1] = 255, huge[2] = 255, huge[3] = 255;
    EXPECT_EQ(TranslateVL3NumberFormat(huge.data(), int32_t(huge.size()), Codes()).size(),
              size_t(kVL3MostFormatBytes - 4));
}

} // namespace
