/*
 * Checks the calendar side of TArithmetic and TScanValueInfo: settings, calendar source ranges,
 * Japanese eras, month and day names, and system date and time texts. Each test compiles small
 * resources, pins locale settings, or does both, and then compares what the calls answer. The
 * fixture pins a nameless locale before each test, so results don't depend on the machine, and
 * removes it afterwards. Resources and locale must be in place before the call that reads them.
 */
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "tests/resources/resource_fixture.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "host/text/locale_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// After the name for years outside the eras come a count and the eras, each with a full name, a
// short name, a first year and a last year. Both years are inclusive, so Heisei and Reiwa share
// 2019.
const char* const kEraTable = R"(
resource 'JaCa' 700
  i16 -32768
  str "AD"
  u16 3
  str "Heisei"  str "H"  u16 1989 2019
  str "Reiwa"   str "R"  u16 2019 29999
  str "\u00C9ra"   str ""   u16 1800 1805
end
)";

// Locale names left empty, so that the program's own names are used.
THostLocaleSettings WithoutNames() {
    THostLocaleSettings s;
    s.longDateFormat = u"dddd, d MMMM yyyy";
    s.shortDateFormat = u"dd/MM/yy";
    s.timeFormat = u"h:mm:ss tt";
    return s;
}

class CalendarResourceTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        THostLocaleSettings s = WithoutNames();
        PinHostLocaleSettings(&s);
    }
    // The pinned settings are shared beyond this fixture, so they are taken back here; otherwise
    // later tests would run with them.
    void TearDown() override {
        PinHostLocaleSettings(nullptr);
        domains->DropAll();
        ResourceTest::TearDown();
    }
    // Replaces the program's resources with the given text. A test may call this more than once
    // under the same file name, so the loaded domains are dropped after compiling, to have the
    // next lookup read the new text.
    void UseResources(const std::string& text) {
        Compile("Vorlano.rrc", {{kMainModuleName, text}});
        domains->DropAll();
    }
};

// Collects the strings of a value list, whose elements count from 1. A value that is not a list
// stands for its own single element.
std::vector<std::string> Names(TValue* list) {
    std::vector<std::string> names;
    auto* values = static_cast<TValueList*>(list);
    const int32_t count = TValueList::CountOf(list);
    for (int32_t i = 1; i <= count; ++i) {
        TValue* element = list->Type() == kTypeValueList ? values->NthElement(i) : list;
        // NthElement gives a reference that the loop releases. When the value stands for itself,
        // it needs an extra reference to balance that same release, or the caller's value would
        // lose one.
        if (element == list) list->AddRef();
        CStr* s = element->AcquireStr();
        names.push_back(s->ToUTF8());
        s->Release();
        element->Release();
    }
    return names;
}

TEST_F(CalendarResourceTest, ProgramSettingsComeBeforeTheLocale) {
    UseResources(R"(
resource 'ScIn' 700
  u8 2 2 2 2 2 4 2
  u8 1
  u16 0x2E 0x2E
  u16 0x74 0x54 0x75 0x55 0x6D 0x4D 0x73 0x53
  u16 0x2E 0x2D 0x2B
  u16 0x58 0x78
  u16 0x2C 0x2C
end
)");
    // The changed locale has to be pinned before the TScanValueInfo is built, because the
    // constructor takes hourLeadingZero from it, giving one hour digit at the end of the test.
    THostLocaleSettings locale = WithoutNames();
    locale.hourLeadingZero = false;
    PinHostLocaleSettings(&locale);
    TScanValueInfo info(false);
    // The letters come from the resource in pairs, main then alternative: 0x74 0x54 is t and T for
    // the day, 0x75 0x55 is u and U for the hour.
    EXPECT_EQ(info.dayLetter, u't');
    EXPECT_EQ(info.hourLetterAlt, u'U');
    EXPECT_EQ(info.exponentLetter, u'X');
    EXPECT_EQ(info.exponentLetterAlt, u'x');
    EXPECT_EQ(info.useThousands, 1);
    // The locale's conventions win where it has them.
    EXPECT_EQ(info.dateOrder, kDateMDY);
    EXPECT_EQ(info.dateSeparator, u'/');
    EXPECT_EQ(info.hourDigits, 1);
}

// Five bytes are too few for a settings resource. It is dropped as a whole and not applied as far
// as it goes: minuteDigits stays 2 and takes none of the nines.
TEST_F(CalendarResourceTest, AShortSettingsResourceIsIgnored) {
    UseResources("resource 'ScIn' 700\n  u8 9 9 9 9 9\nend\n");
    TScanValueInfo info(false);
    EXPECT_EQ(info.hourLetter, u'h');
    EXPECT_EQ(info.minuteDigits, 2);
}

TEST_F(CalendarResourceTest, CalendarSourceTable) {
    UseResources(R"(
resource 'CalS' 700
  u16 3
  u16 10 20 0 7
  u16 15 30 15  i16 -2
  u16 40 40 6 99
end
)");
    // Each record holds a first key, a last key, four flag bits and a signed value. The first
    // match wins, so 20 takes 7 although 15 to 30 covers it too. A set flag bit answers as itself,
    // a clear one shifted left by four: 6 has 2 and 4 set, 1 and 8 clear, giving 2 | 4 | 16 | 128.
    // No match answers 15, the same as flags of 15, so only the value tells 21 from 9.
    const struct {
        uint16_t key, answer;
        int16_t value;
    } table[] = {
        {10, 48 | 64 | 128, 7},
        {20, 48 | 64 | 128, 7},
        {21, 3 | 4 | 8, -2},
        {40, 18 | 4 | 128, 99},
        {9, 15, 0},
        {41, 15, 0},
    };
    for (auto c : table) {
        // Starts at a value no record holds, which shows that a miss writes 0 and doesn't leave
        // the variable alone.
        int16_t value = 123;
        EXPECT_EQ(TArithmetic::CalendarSource(c.key, &value), c.answer) << c.key;
        EXPECT_EQ(value, c.value) << c.key;
    }
}

// The count claims 500 records, but there is one whole record and the first key of a second. Key 2
// is found in the whole one; key 3 equals the cut-off record's first key and still counts as a
// miss.
TEST_F(CalendarResourceTest, ACalendarTableShorterThanItsCountAnswersWhatItHolds) {
    UseResources("resource 'CalS' 700\n  u16 500\n  u16 1 2 0 5\n  u16 3\nend\n");
    int16_t value = 0;
    EXPECT_EQ(TArithmetic::CalendarSource(2, &value), 48 | 64 | 128);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(TArithmetic::CalendarSource(3, &value), 15);
}

TEST_F(CalendarResourceTest, JapaneseEras) {
    UseResources(kEraTable);
    uint16_t out[20];
    auto text = [&](int year, bool shortName) {
        // The call returns how many UTF-16 units it wrote to the buffer, and the string is built
        // from that length.
        int n = TArithmetic::Greogrian2JapYear(year, out, shortName);
        return std::u16string(out, out + n);
    };
    // An era's first year is year 1, so 2019 in Heisei is 2019 - 1989 + 1 = 31. A year outside the
    // eras keeps its number after the table's opening name.
    EXPECT_EQ(text(2019, false), u"Heisei31"); // the earlier era owns the shared year
    EXPECT_EQ(text(2020, false), u"Reiwa2");
    EXPECT_EQ(text(2020, true), u"R2");
    EXPECT_EQ(text(1700, false), u"AD1700");
    EXPECT_EQ(text(1801, true), u"AD1801"); // an empty short name falls back
    EXPECT_EQ(text(1801, false), u"\u00C9ra2");

    // The way back is first year + era year - 1, refused past the era's last year: H 31 is 2019, H
    // 32 would be 2020. Full names match without regard to case or accents, as "heisei" and "Era"
    // show, but the short name "H" is not matched by "h".
    const struct {
        const char16_t* era;
        int eraYear;
        bool found;
        int year;
    } table[] = {
        {u"H", 31, true, 2019},  {u"H", 32, false, 0},   {u"heisei", 1, true, 1989},
        {u"h", 1, false, 0},     {u"R", 10, true, 2028}, {u"ad", 1492, true, 1492},
        {u"Era", 6, true, 1805}, {u"Era", 7, false, 0},  {u"", 1, false, 0},
        {u"Showa", 1, false, 0},
    };
    for (auto c : table) {
        CStr era(c.era);
        int year = -1;
        bool found = TArithmetic::Jap2GreogrianYear(&era, c.eraYear, &year);
        EXPECT_EQ(found, c.found) << era.ToUTF8() << " " << c.eraYear;
        if (c.found) {
            EXPECT_EQ(year, c.year) << era.ToUTF8() << " " << c.eraYear;
        }
    }
}

// A table cut off inside its first era is refused whole, so not even its opening name is used and
// no text is written. A missing table gives the same answer, and a missing source table answers
// like a miss.
TEST_F(CalendarResourceTest, DamagedOrMissingEraTablesCountAsNone) {
    UseResources(
        "resource 'JaCa' 700\n  i16 -32768\n  str \"AD\"\n  u16 4\n  str \"Heisei\"\nend\n");
    uint16_t out[20];
    EXPECT_EQ(TArithmetic::Greogrian2JapYear(2000, out, false), 0);
    UseResources("resource 'DATA' 1\n  u8 1\nend\n");
    EXPECT_EQ(TArithmetic::Greogrian2JapYear(2000, out, false), 0);
    CStr era(u"AD");
    int year = 0;
    EXPECT_FALSE(TArithmetic::Jap2GreogrianYear(&era, 5, &year));
    int16_t value = 9;
    EXPECT_EQ(TArithmetic::CalendarSource(1, &value), 15);
    EXPECT_EQ(value, 0);
}

TEST_F(CalendarResourceTest, CalendarNamesFallBackToTheProgramsList) {
    UseResources(R"(
resource 'Str#' 707
  "M1"
  "M2"
  "M3"
  "M4"
  "M5"
  "M6"
  "M7"
  "M8"
  "M9"
  "M10"
  "M11"
  "M12"
  "m1"
  "m2"
  "m3"
  "m4"
  "m5"
  "m6"
  "m7"
  "m8"
  "m9"
  "m10"
  "m11"
  "m12"
  "W1"
  "W2"
  "W3"
  "W4"
  "W5"
  "W6"
  "W7"
  "w1"
  "w2"
  "w3"
  "w4"
  "w5"
  "w6"
  "w7"
end
)");
    // The list runs in four blocks: 12 months, 12 short months, 7 days, 7 short days. The fourth
    // short month is therefore entry 12 + 4 = 16. Null skips an output that isn't wanted.
    TValue months;
    TValue abbrevs;
    TValue days;
    TArithmetic::GetCalendarNames(&months, &abbrevs, &days, nullptr);
    auto m = Names(&months);
    ASSERT_EQ(m.size(), 12u);
    EXPECT_EQ(m[0], "M1");
    EXPECT_EQ(m[11], "M12");
    EXPECT_EQ(Names(&abbrevs)[3], "m4");
    auto d = Names(&days);
    ASSERT_EQ(d.size(), 7u);
    EXPECT_EQ(d[0], "W1");

    // The fallback is decided for each kind of name: the locale's short days are used while the
    // months, which it leaves empty, still come from the program's list. Day index 0 is Sunday.
    THostLocaleSettings named = WithoutNames();
    named.dayAbbrevs[0] = u"So";
    named.dayAbbrevs[6] = u"Sa";
    PinHostLocaleSettings(&named);
    TValue dayAbbrevs;
    TValue monthNames;
    TArithmetic::GetCalendarNames(&monthNames, nullptr, nullptr, &dayAbbrevs);
    auto a = Names(&dayAbbrevs);
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a[0], "So");
    EXPECT_EQ(a[6], "Sa");
    EXPECT_EQ(Names(&monthNames)[1], "M2");
}

TEST_F(CalendarResourceTest, SystemFormatsAndPictures) {
    THostLocaleSettings s = WithoutNames();
    s.monthNames[2] = u"March";
    s.dayNames[1] = u"Monday";
    PinHostLocaleSettings(&s);
    // Selectors 1 and 2 both give the long date and 4 and 5 both the time; 6 has no picture.
    const struct {
        int which;
        const char* picture;
    } formats[] = {{1, "dddd, d MMMM yyyy"}, {2, "dddd, d MMMM yyyy"}, {3, "dd/MM/yy"},
                   {4, "h:mm:ss tt"},        {5, "h:mm:ss tt"},        {6, ""}};
    for (auto f : formats) {
        CStr* p = TArithmetic::SysDateSylkValueFormat(f.which);
        EXPECT_EQ(p->ToUTF8(), f.picture) << f.which;
        if (!p->IsEmpty()) {
            EXPECT_EQ(p->Encoding(), kStrEncodingUTF16);
        }
        p->Release();
    }
    TDateStruct d;
    d.year = 2005;
    d.month = 3;
    d.day = 7; // a Monday
    // The value is in days with the time as a fraction: 13:04:05 is 47045 seconds, divided by
    // 86400.
    const double value = d.GetDate(kGetDateStrict) + (13 * 3600 + 4 * 60 + 5) / 86400.0;
    const struct {
        // Form 5 leaves out the seconds, although its picture above is the same as that of form 4.
        int form;
        const char* text;
    } texts[] = {{1, "Monday, 7 March 2005"}, {3, "07/03/05"}, {4, "1:04:05 PM"}, {5, "1:04 PM"}};
    for (auto t : texts) {
        CStr* text = TArithmetic::SecondsToSystemText(value, t.form, nullptr);
        EXPECT_EQ(text->ToUTF8(), t.text) << t.form;
        text->Release();
    }
}

} // namespace
