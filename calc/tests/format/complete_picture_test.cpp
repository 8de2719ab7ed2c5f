// Compiled pictures: the general format, plain digit pictures, the checked size of stored
// pictures, the byte-order conversion and the text of numbers.
#include "calc/format/complete_picture.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "calc/tests/format/picture_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using picture_test::Compile;
using picture_test::PictureBytes;
using picture_test::Text;
using picture_test::TPicturePtr;

// The byte tests here share one layout: a section count and a flags byte, then for each section a
// seven-byte header followed by its codes. In a number section the header holds integer places,
// decimals, a two-byte shift, the kind, the style and condition bits, and the length of the codes.
// The general format is one section with places, kind and bits all 0 and a single code 1.
TEST(CompletePicture, GeneralFormatLayout) {
    TPicturePtr general(TCompletePicture::CreateGeneralFormat());
    EXPECT_EQ(PictureBytes(general.get()), (std::vector<uint8_t>{1, 0x06, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(TCompletePicture::IsGeneralFormat(general.get()));
    // These two flags together are the 0x06 in the second byte above. A lone 0x04, as in the
    // two-section picture of the next test, is the number part without the same precision.
    EXPECT_EQ(TCompletePicture::PictureFlags(general.get()),
              kPictSamePrecision | kPictHasNumberPart);
    // A missing, empty or placeholder-free text compiles to the same bytes.
    EXPECT_EQ(
        PictureBytes(TPicturePtr(TCompletePicture::CompilePictFormat(nullptr, 1, nullptr)).get()),
        PictureBytes(general.get()));
    EXPECT_EQ(PictureBytes(Compile(u"").get()), PictureBytes(general.get()));
    EXPECT_EQ(PictureBytes(Compile(u"abc").get()), PictureBytes(general.get()));
}

TEST(CompletePicture, DigitPictureLayout) {
    // Grouping adds no code to the string: the comma shows up as bit 8 in the kind, 0x0B instead
    // of the plain 3. Both # and 0 before the point count as integer places, which gives 4.
    TPicturePtr p = Compile(u"#,##0.00");
    // integer places 4, decimals 2, shift 0, kind digits with grouping, codes # # 0 . 0 0
    EXPECT_EQ(PictureBytes(p.get()),
              (std::vector<uint8_t>{1, 0x06, 4, 2, 0, 0, 0x0B, 0, 7, 3, 3, 3, 2, 5, 2, 2}));
    EXPECT_FALSE(TCompletePicture::IsGeneralFormat(p.get()));
    // Two sections of different precision lose the same-precision flag; a literal from 192 up
    // is stored as a wide character, high byte first.
    TPicturePtr two = Compile(u"0.0;0\u00e9");
    // The first section takes ten bytes, seven of header and the codes 2 5 2. In the second the
    // length is 4 although the text has two characters: code 2 for the digit, then 255 announcing
    // a wide character and its two bytes 0x00 0xE9. Code that walks the string must step over all
    // three bytes together.
    EXPECT_EQ(PictureBytes(two.get()),
              (std::vector<uint8_t>{2, 0x04, 1, 1, 0, 0, 3, 0, 3,   2, 5,   2,
                                    1, 0,    0, 0, 3, 0, 4, 2, 255, 0, 0xE9}));
}

TEST(CompletePicture, NumbersAsText) {
    struct Case {
        const char16_t* picture;
        double number;
        const char16_t* text;
    };
    // Several rows turn on one character. A comma after the last digit divides by a thousand, so
    // 12345 shows as 12. A # prints nothing for a zero, so 0.5 loses its leading 0 and 1.5 its
    // second decimal. With a second section the negative number gets no automatic minus, since the
    // section's own text marks the sign, and a third section takes zero.
    const Case cases[] = {
        {u"", 1234.5, u"1234.5"},
        {u"", -0.25, u"-0.25"},
        {u"0.00", 3.14159, u"3.14"},
        {u"0.00", -2, u"-2.00"},
        {u"#,##0", 1234567, u"1,234,567"},
        {u"#.##", 0.5, u".5"},
        {u"0.0#", 1.5, u"1.5"},
        {u"0,", 12345, u"12"},
        {u"0 \"kg\"", 7, u"7 kg"},
        {u"0;(0)", -4, u"(4)"},
        {u"0;(0);\"none\"", 0, u"none"},
    };
    // The loop variable has to stay a reference: the failure message finds the row number as &c -
    // cases, which means nothing for a copy.
    for (const Case& c : cases) {
        TPicturePtr p = Compile(c.picture);
        EXPECT_EQ(Text(p.get(), c.number), std::u16string(c.text))
            << "picture #" << (&c - cases) << " value " << c.number;
    }
}

TEST(CompletePicture, DigitsRoundTheDecimalValueHalfUp) {
    // Each value at 0 to 4 decimal places: the decimal value (its first 15 significant digits)
    // is rounded half up, whatever the nearest binary value is.
    struct TRoundCase {
        double number;
        const char16_t* texts[5];
    };
    // The rows separate rounding rules that usually agree. 2.25 at one place gives 2.3, where half
    // to even would give 2.2. The double nearest 1.005 lies slightly below it, yet two places give
    // 1.01. Negative values round by magnitude, so -2.25 becomes -2.3. In 1e15 + 0.5 the half is
    // the sixteenth digit, so it is dropped before rounding and doesn't appear even with decimals
    // shown.
    const TRoundCase cases[] = {
        {2.25, {u"2", u"2.3", u"2.25", u"2.250", u"2.2500"}},
        {2.35, {u"2", u"2.4", u"2.35", u"2.350", u"2.3500"}},
        {-2.25, {u"-2", u"-2.3", u"-2.25", u"-2.250", u"-2.2500"}},
        {1e15 + 0.5,
         {u"1000000000000000", u"1000000000000000.0", u"1000000000000000.00",
          u"1000000000000000.000", u"1000000000000000.0000"}},
        {2.5, {u"3", u"2.5", u"2.50", u"2.500", u"2.5000"}},
        {1.005, {u"1", u"1.0", u"1.01", u"1.005", u"1.0050"}},
        {0.125, {u"0", u"0.1", u"0.13", u"0.125", u"0.1250"}},
        {9.995, {u"10", u"10.0", u"10.00", u"9.995", u"9.9950"}},
        {0.0004, {u"0", u"0.0", u"0.00", u"0.000", u"0.0004"}},
    };
    const char16_t* pictures[5] = {u"0", u"0.0", u"0.00", u"0.000", u"0.0000"};
    for (const TRoundCase& c : cases) {
        for (int places = 0; places < 5; ++places) {
            TPicturePtr p = Compile(pictures[places]);
            EXPECT_EQ(Text(p.get(), c.number), std::u16string(c.texts[places]))
                << c.number << " at " << places << " places";
        }
    }
    // Grouping, a percent shift and optional places round the same way.
    EXPECT_EQ(Text(Compile(u"#,##0.0").get(), 1234.25), u"1,234.3");
    // The percent shift comes before the rounding: 0.02225 becomes 2.225 and then 2.2. Rounding
    // the unshifted value to one place would leave 0.
    EXPECT_EQ(Text(Compile(u"0.0%").get(), 0.02225), u"2.2%");
    EXPECT_EQ(Text(Compile(u"0.0%").get(), 0.00225), u"0.2%");
    EXPECT_EQ(Text(Compile(u"0.#").get(), 2.25), u"2.3");
    // An optional place counts as a place when the digits are rounded, so 2.225 is rounded to two
    // decimals and not to one. The # only decides whether a trailing zero is printed.
    EXPECT_EQ(Text(Compile(u"0.0#").get(), 2.225), u"2.23");
}

// The picture takes 13 bytes: two for the picture, seven for the section header and four codes.
TEST(CompletePicture, StoredSizeIsChecked) {
    TPicturePtr p = Compile(u"0.00");
    const std::vector<uint8_t> bytes = PictureBytes(p.get());
    const int32_t size = static_cast<int32_t>(bytes.size());
    EXPECT_EQ(TCompletePicture::CheckedByteSize(bytes.data(), size), size);
    // Each proper prefix must be refused, from no bytes at all, where even the section count is
    // absent, up to the one that lacks just the last code.
    for (int32_t cut = 0; cut < size; ++cut)
        EXPECT_EQ(TCompletePicture::CheckedByteSize(bytes.data(), cut), -1) << cut;
    // The bytes are copied into a vector that really is one shorter, so the size passed matches
    // the storage. The conversion must report the bad picture as an error, unlike the size check,
    // which returns -1.
    std::vector<uint8_t> shortOne(bytes.begin(), bytes.end() - 1);
    EXPECT_ERROR_STATUS(TCompletePicture::EleConv(shortOne.data(), size - 1), kStatusBadPicture);
}

TEST(CompletePicture, EleConvSwapsStylesAndCondition) {
    // One digit section with both style indexes and a double condition (operator 5, greater).
    std::vector<uint8_t> stored = {1, 0x06, 1, 0, 0, 0, 3, 0x65, 1, 2, 0x00, 0x07, 0x00, 0x09};
    // As an IEEE double 0x4024000000000000 is 10.0, written here with its high byte first.
    const uint8_t bigEndianTen[8] = {0x40, 0x24, 0, 0, 0, 0, 0, 0};
    stored.insert(stored.end(), bigEndianTen, bigEndianTen + 8);
    const auto size = static_cast<int32_t>(stored.size());
    // The size can be checked before the conversion because it depends on single bytes, the
    // section count, the bits and the code length, which have no byte order.
    ASSERT_EQ(TCompletePicture::CheckedByteSize(stored.data(), size), size);
    // The conversion works in place, changing the multi-byte fields and leaving their offsets as
    // they were.
    TCompletePicture::EleConv(stored.data(), size);
    int16_t textStyle = 0, fillStyle = 0;
    double condition = 0;
    // The fields are copied out with memcpy because they follow a code string of arbitrary length
    // and may not be aligned for their type.
    std::memcpy(&textStyle, &stored[10], 2);
    std::memcpy(&fillStyle, &stored[12], 2);
    std::memcpy(&condition, &stored[14], 8);
    EXPECT_EQ(textStyle, 7);
    EXPECT_EQ(fillStyle, 9);
    EXPECT_EQ(condition, 10.0);
}

TEST(CompletePicture, CloneCopiesExactly) {
    TPicturePtr p = Compile(u"#,##0.00");
    // A size of 0 yields no picture at all, not an empty one, so a caller has to be ready for
    // null.
    EXPECT_EQ(TCompletePicture::CloneFormat(p.get(), 0, nullptr, nullptr, 0), nullptr);
    TPicturePtr copy(TCompletePicture::CloneFormat(p.get(), p->ByteSize(), nullptr, nullptr, 0));
    EXPECT_EQ(PictureBytes(copy.get()), PictureBytes(p.get()));
}

TEST(CompletePicture, TheLocalNotationReadsTheNumberScanningCharacters) {
    // The pointer leads to settings shared with whatever else scans numbers, so the test keeps a
    // copy by value and puts it back right after each compile, ahead of the comparisons.
    TScanValueInfo* settings = TArithmetic::ApplScanInfo();
    const TScanValueInfo saved = *settings;
    settings->decimalSeparator = u',';
    settings->thousandsSeparator = u'.';
    CStr local(u"#.##0,00 \"kg\"");
    // The second argument selects the notation: 0 is the local one, 1 the neutral one. With the
    // separators exchanged, #.##0,00 must give the same bytes as the neutral #,##0.00, so a
    // compiled picture holds no trace of the notation it was typed in.
    TPicturePtr fromLocal(TCompletePicture::CompilePictFormat(&local, 0, nullptr));
    *settings = saved;
    const TPicturePtr neutral = Compile(u"#,##0.00 \"kg\"");
    EXPECT_EQ(PictureBytes(fromLocal.get()), PictureBytes(neutral.get()));
    // The neutral notation never reads them.
    settings->decimalSeparator = u',';
    settings->thousandsSeparator = u'.';
    const TPicturePtr stillNeutral = Compile(u"#,##0.00 \"kg\"");
    *settings = saved;
    EXPECT_EQ(PictureBytes(stillNeutral.get()), PictureBytes(neutral.get()));
}

} // namespace

// ---- dates, text of pictures, reading typed text, rounding ----

namespace {

// The type decides how the double is read: as a plain number, as a day number with the time as its
// fraction, or as a length of time in days.
std::u16string Typed(const TCompletePicture* picture, double value, uint32_t type) {
    CStr out(u"");
    TCompletePicture::ValueToText(picture, nullptr, value, type, &out);
    return out.ToUTF16();
}

// The result is a whole number of days, so the tests add a time of day as seconds / 86400.
double DayNumber(int year, int month, int day) {
    TDateStruct date;
    date.year = year;
    date.month = month;
    date.day = day;
    return date.GetDate(kGetDateStrict);
}

// The double of a number, date or duration value.
double DoubleOf(const TValue& v) {
    // The payload is the address of the double, not its bits. Check the value's type before
    // calling this, because the payload of another type need not be an address.
    double d = 0;
    std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
    return d;
}

// The default flags of 1 produce text that CompilePictFormat reads back in the neutral notation.
std::u16string PictureText(const TCompletePicture* picture, uint16_t flags = 1) {
    CStr out;
    TCompletePicture::DecompilePictFormat(picture, &out, flags, nullptr);
    return out.ToUTF16();
}

} // namespace

TEST(CompletePicture, ADateSectionFollowsTheNumberSections) {
    TPicturePtr p = Compile(u"dd/mm/yyyy hh:mm");
    // An assertion that stops the test, since the lines below read the first section directly.
    ASSERT_EQ(p->sectionCount, 1);
    EXPECT_EQ(TCompletePicture::PictureFlags(p.get()), kPictHasDatePart);
    const auto* section = reinterpret_cast<const uint8_t*>(p.get()) + kPictHeaderBytes;
    // In a date section the first header byte is a set of the parts shown, where a number section
    // has its integer places. The mm occurs twice in this picture and sets two different bits:
    // months after the days, minutes after the hours.
    EXPECT_EQ(section[0], kPartDays | kPartMonths | kPartYears | kPartHours | kPartMinutes);
    EXPECT_FALSE(TCompletePicture::IsGeneralFormat(p.get()));
    const double when = DayNumber(2024, 8, 21) + (13 * 3600 + 5 * 60) / 86400.0;
    EXPECT_EQ(Typed(p.get(), when, kTypeDateTime), u"21/08/2024 13:05");
    // A number in a picture without number sections has the general format.
    EXPECT_EQ(Typed(p.get(), 2.5, kTypeDouble), u"2.5");
    // Number sections come first, the date section last, whatever their order in the text.
    TPicturePtr mixed = Compile(u"d/m/yy;0.0");
    // The date comes first in the text, yet both values below must find their own section, so a
    // section's position in the text can't be used as its index.
    ASSERT_EQ(mixed->sectionCount, 2);
    EXPECT_EQ(TCompletePicture::PictureFlags(mixed.get()) & (kPictHasNumberPart | kPictHasDatePart),
              kPictHasNumberPart | kPictHasDatePart);
    EXPECT_EQ(Typed(mixed.get(), 2.26, kTypeDouble), u"2.3");
    EXPECT_EQ(Typed(mixed.get(), DayNumber(1999, 3, 7), kTypeDateTime), u"7/3/99");
    // A picture with digits and a few date letters is a number picture.
    TPicturePtr hours = Compile(u"0.0 h");
    EXPECT_EQ(TCompletePicture::PictureFlags(hours.get()) & kPictHasDatePart, 0);
}

// Without a date section a date is written in the system's form; one beyond the calendar as
// 1 January 1904, a duration beyond it as its number of days.
TEST(CompletePicture, DatesBeyondTheCalendarAreWrittenAnyway) {
    TPicturePtr digits = Compile(u"0 \"kg\"");
    // The system's form can differ between machines, so two results are compared instead of
    // spelling one out. The next check rules out that they agree merely by both being empty.
    EXPECT_EQ(Typed(digits.get(), 1e12, kTypeDateTime), Typed(digits.get(), 0, kTypeDateTime));
    EXPECT_FALSE(Typed(digits.get(), 0, kTypeDateTime).empty());
    EXPECT_EQ(Typed(digits.get(), 1e300, kTypeDuration), u"1E+300");
    TPicturePtr date = Compile(u"d/m/yyyy");
    EXPECT_EQ(Typed(date.get(), 1e300, kTypeDateTime), u"1/1/1904");
    EXPECT_EQ(Typed(date.get(), -1e9, kTypeDateTime), u"1/1/1904");
}

TEST(CompletePicture, MinutesAndMonthsAndTheClock) {
    struct TCase {
        const char16_t* picture;
        double seconds;
        const char16_t* text;
    };
    const double day = DayNumber(2024, 2, 9);
    // The seconds are counted from midnight of 9 February 2024. Half past midnight is hour 0,
    // which the twelve-hour clock writes as 12. The q gives the quarter, 1 for February, and the
    // quoted word day stays literal although it contains a date letter.
    const TCase cases[] = {
        {u"h:mm AM/PM", 30 * 60, u"12:30 AM"}, {u"h:mm AM/PM", 13 * 3600 + 5 * 60, u"1:05 PM"},
        {u"hh:mm a/p", 23 * 3600, u"11:00 p"}, {u"m/d", 0, u"2/9"}, // months
        {u"h:m", 7 * 3600 + 4 * 60, u"7:4"},                        // minutes after hours
        {u"m:ss", 4 * 60 + 3, u"4:03"},                             // minutes before seconds
        {u"yyyy-mm-dd q", 0, u"2024-02-09 1"}, {u"\"day\" d", 0, u"day 9"},
    };
    for (const TCase& c : cases) {
        TPicturePtr p = Compile(c.picture);
        EXPECT_EQ(Typed(p.get(), day + c.seconds / 86400.0, kTypeDateTime), c.text)
            << std::u16string(c.picture).size();
    }
}

TEST(CompletePicture, DurationsAreElapsedTime) {
    struct TCase {
        const char16_t* picture;
        double days;
        const char16_t* text;
    };
    // The largest unit shown takes up everything above it: 1.25 days are 30 hours without a d, but
    // 1 day and 6 hours with one. A negative duration has one minus in front of the whole text.
    // The last row is 60.4 seconds, which round to 60 and must carry into the minutes as 01:00,
    // not appear as 00:60.
    const TCase cases[] = {
        {u"h:mm", 1.25, u"30:00"},
        {u"d h:mm", 1.25, u"1 6:00"},
        {u"h:mm:ss", -1.5 / 24, u"-1:30:00"},
        {u"mm:ss", 1.0 / 1440 + 0.4 / 86400, u"01:00"},
    };
    for (const TCase& c : cases) {
        TPicturePtr p = Compile(c.picture);
        EXPECT_EQ(Typed(p.get(), c.days, kTypeDuration), c.text);
    }
    // A duration cannot show months: the system's form.
    TPicturePtr months = Compile(u"mm/yyyy");
    // Just the presence of some text is checked, as the system's form isn't fixed.
    EXPECT_NE(Typed(months.get(), 1.25, kTypeDuration), u"");
}

TEST(CompletePicture, TheTextOfAPictureCompilesToTheSamePicture) {
    const char16_t* texts[] = {u"#,##0.00",    u"0%",          u"#,##0,",
                               u"0.00;(0.00)", u"0 \"kg\"",    u"dd/mm/yyyy hh:mm",
                               u"h:mm AM/PM",  u"mmm d, yyyy", u"0.0;-0.0;\"zero\"",
                               u"\\\"0\\\"",   u"0\" ; \"0",   u"0\\;0"};
    for (const char16_t* text : texts) {
        TPicturePtr p = Compile(text);
        // Each value includes bit 1, the neutral notation, so all three texts are compiled again
        // with notation 1 below.
        for (uint16_t flags : {1, 3, 19}) {
            CStr written(PictureText(p.get(), flags).c_str());
            TPicturePtr again(TCompletePicture::CompilePictFormat(&written, 1, nullptr));
            // The compiled bytes are compared and not the texts, because the written form may
            // differ from the typed one: d/m comes back with its slash in quotes.
            EXPECT_EQ(PictureBytes(again.get()), PictureBytes(p.get()))
                << "flags " << flags << ": " << written.ToUTF16().size();
        }
    }
    TPicturePtr general(TCompletePicture::CreateGeneralFormat());
    EXPECT_EQ(PictureText(general.get()), u"General");
    EXPECT_EQ(PictureText(Compile(u"#,##0.00").get()), u"#,##0.00");
    // With flag 2 literals are put in single quotes. The blank typed outside the quotes joins the
    // text inside them, as both are literal characters of the section.
    EXPECT_EQ(PictureText(Compile(u"0 \"kg\"").get(), 3), u"0' kg'");
    // A section separator in quotes or behind an escape belongs to the section.
    EXPECT_EQ(Compile(u"0\" ; \"0")->sectionCount, 1);
    EXPECT_EQ(Compile(u"0\\;0")->sectionCount, 1);
    // Leaving out the date section or the numbers.
    TPicturePtr mixed = Compile(u"0.0;d/m");
    EXPECT_EQ(PictureText(mixed.get(), 1 | kDecompileNoDate), u"0.0");
    EXPECT_EQ(PictureText(mixed.get(), 1 | kDecompileNoNumbers), u"d\"/\"m");
}

TEST(CompletePicture, TypedNumbersAreReadThroughThePicture) {
    struct TCase {
        const char16_t* picture;
        const char16_t* text;
        bool matches;
        double value;
        int32_t penalty;
    };
    // Penalties add up: 1234 lacks both its decimals and its group separator and pays for each.
    // Leaving separators out is tolerated, but misplacing them, or typing them where the picture
    // has no grouping, fails the match. The sign comes from the section that fits, so (5.00) gives
    // -5, and 50% is scaled back to 0.5. The general format matches nothing here, not even a plain
    // 5.
    const TCase cases[] = {
        {u"#,##0.00", u"1,234.50", true, 1234.5, 0},
        {u"#,##0.00", u"1234.50", true, 1234.5, kMatchMissingGroup},
        {u"#,##0.00", u"1234", true, 1234, kMatchNoDecimals + kMatchMissingGroup},
        {u"#,##0.00", u"1,234.5", true, 1234.5, kMatchMissingDecimal},
        {u"#,##0.00", u"12,34.00", false, 0, 0},
        {u"0.00", u"1,234.00", false, 0, 0},
        {u"0.##", u"3", true, 3, 0},
        {u"0%", u"50%", true, 0.5, 0},
        {u"0\" kg\"", u"12 kg", true, 12, 0},
        {u"0\" kg\"", u"12 lb", false, 0, 0},
        {u"0.00", u"-2.50", true, -2.5, 0},
        {u"0.00;(0.00)", u"(5.00)", true, -5, 0},
        {u"0.00;(0.00)", u"5.00", true, 5, 0},
        {u"0;-0;\"none\"", u"-7", true, -7, 0},
        {u"General", u"5", false, 0, 0},
        {u"0", u"", false, 0, 0},
        {u"0", u"12abc", false, 0, 0},
    };
    for (const TCase& c : cases) {
        TPicturePtr p = Compile(c.picture);
        TValue value;
        // The value starts with a type that no successful match in this table gives, so a failed
        // match that wrote to it would show up.
        value.Set(kTypeInt32, 99);
        int32_t penalty = -1;
        const bool matched =
            TCompletePicture::MatchesFormat(p.get(), c.text, &penalty, nullptr, &value, true);
        EXPECT_EQ(matched, c.matches) << std::u16string(c.text).size();
        if (!matched) {
            EXPECT_EQ(value.Type(), kTypeInt32); // left as it was
            // The remaining checks need a double behind the payload, which a failed match doesn't
            // supply.
            continue;
        }
        EXPECT_EQ(value.Type(), kTypeDouble);
        EXPECT_DOUBLE_EQ(DoubleOf(value), c.value);
        EXPECT_EQ(penalty, c.penalty);
    }
    // What a picture writes reads back to the same value, exactly.
    for (const char16_t* picture : {u"#,##0.00", u"0.000", u"#,##0.00;(#,##0.00)", u"$#,##0.00"}) {
        TPicturePtr p = Compile(picture);
        // These values have at most two decimals, so each picture writes them without loss. A
        // value such as 1.005 could not come back through two places. The penalty must be 0 as
        // well, since a picture's own output has nothing missing.
        for (double v : {0.0, 1.5, 1234567.25, -42.0}) {
            const std::u16string text = Typed(p.get(), v, kTypeDouble);
            TValue value;
            int32_t penalty = -1;
            ASSERT_TRUE(TCompletePicture::MatchesFormat(p.get(), text.c_str(), &penalty, nullptr,
                                                        &value, true))
                << text.size();
            EXPECT_DOUBLE_EQ(DoubleOf(value), v);
            EXPECT_EQ(penalty, 0);
        }
    }
}

TEST(CompletePicture, TypedDatesAndTimesAreReadThroughThePicture) {
    TPicturePtr date = Compile(u"dd/mm/yyyy");
    TValue value;
    int32_t penalty = -1;
    ASSERT_TRUE(TCompletePicture::MatchesFormat(date.get(), u"21/08/2024", &penalty, nullptr,
                                                &value, true));
    EXPECT_EQ(value.Type(), kTypeDateTime);
    EXPECT_DOUBLE_EQ(DoubleOf(value), DayNumber(2024, 8, 21));
    EXPECT_EQ(penalty, 0);
    // Without the year: this year.
    TDateStruct today;
    // The current year is taken from the clock at run time, because the expected date moves with
    // it.
    today.SetDate(TodayDayNumber());
    ASSERT_TRUE(
        TCompletePicture::MatchesFormat(date.get(), u"01/02", &penalty, nullptr, &value, true));
    // The picture puts the day first, so 01/02 is 1 February.
    EXPECT_DOUBLE_EQ(DoubleOf(value), DayNumber(today.year, 2, 1));
    // An impossible date, or left-over text, does not match.
    value.Set(kTypeInt32, 1);
    // The parts 31 and 02 fit their fields one by one; the match fails because together they name
    // no day in the calendar.
    EXPECT_FALSE(TCompletePicture::MatchesFormat(date.get(), u"31/02/2024", &penalty, nullptr,
                                                 &value, true));
    EXPECT_FALSE(TCompletePicture::MatchesFormat(date.get(), u"21/08/2024x", &penalty, nullptr,
                                                 &value, true));
    EXPECT_EQ(value.Type(), kTypeInt32);
    // The clock: 12 AM is midnight, PM adds twelve hours.
    TPicturePtr clock = Compile(u"h:mm AM/PM");
    ASSERT_TRUE(
        TCompletePicture::MatchesFormat(clock.get(), u"12:30 AM", &penalty, nullptr, &value, true));
    EXPECT_EQ(value.Type(), kTypeDateTime);
    // With no date typed the result is just the fraction of a day, 1800 / 86400. It still has the
    // date type, because the picture has an AM/PM marker.
    EXPECT_DOUBLE_EQ(DoubleOf(value), 30 * 60 / 86400.0);
    ASSERT_TRUE(
        TCompletePicture::MatchesFormat(clock.get(), u"1:05 pm", &penalty, nullptr, &value, true));
    EXPECT_DOUBLE_EQ(DoubleOf(value), (13 * 3600 + 5 * 60) / 86400.0);
    EXPECT_EQ(penalty, kMatchLeadingZero); // the other case
    // A picture of time parts only reads a duration.
    TPicturePtr elapsed = Compile(u"h:mm");
    ASSERT_TRUE(
        TCompletePicture::MatchesFormat(elapsed.get(), u"30:00", &penalty, nullptr, &value, true));
    EXPECT_EQ(value.Type(), kTypeDuration);
    // Hours aren't limited to 23 in a duration: 30 / 24 gives 1.25 days, the reverse of how h:mm
    // writes that value.
    EXPECT_DOUBLE_EQ(DoubleOf(value), 1.25);
    // A date picture with a time: the date alone matches at a cost.
    TPicturePtr stamp = Compile(u"dd/mm/yyyy hh:mm");
    ASSERT_TRUE(TCompletePicture::MatchesFormat(stamp.get(), u"21/08/2024 13:05", &penalty, nullptr,
                                                &value, true));
    EXPECT_EQ(penalty, 0);
    EXPECT_DOUBLE_EQ(DoubleOf(value), DayNumber(2024, 8, 21) + (13 * 3600 + 5 * 60) / 86400.0);
    // Names of months, when the program has them, read back as they are written.
    TPicturePtr named = Compile(u"ddd d mmmm yyyy");
    const double when = DayNumber(2024, 8, 21);
    const std::u16string text = Typed(named.get(), when, kTypeDateTime);
    // A short text means that the names of days and months are not available, and there is then
    // nothing to read back.
    if (text.size() > 12) {
        ASSERT_TRUE(TCompletePicture::MatchesFormat(named.get(), text.c_str(), &penalty, nullptr,
                                                    &value, true));
        EXPECT_DOUBLE_EQ(DoubleOf(value), when);
        // Another day with the same weekday name is not that date.
        const std::u16string other = Typed(named.get(), when + 1, kTypeDateTime);
        // This joins the weekday of the 21st to the day, month and year of the 22nd. Each word is
        // valid by itself, so the match can fail only because the weekday is compared with the
        // date.
        std::u16string wrong = text.substr(0, text.find(u' ')) + other.substr(other.find(u' '));
        EXPECT_FALSE(TCompletePicture::MatchesFormat(named.get(), wrong.c_str(), &penalty, nullptr,
                                                     &value, true));
    }
}

TEST(CompletePicture, NumbersAreRoundedAsTheirSectionShowsThem) {
    TPicturePtr two = Compile(u"0.00");
    double number = 1.23456;
    // RoundNumber changes the number in place and returns the type that it now has. The caller
    // must go on with the returned type, since a fixed value can turn into a double.
    EXPECT_EQ(TCompletePicture::RoundNumber(two.get(), kTypeDouble, &number, 0), kTypeDouble);
    EXPECT_DOUBLE_EQ(number, 1.23);
    TPicturePtr sections = Compile(u"0.0;0");
    number = -2.56;
    // The negative number is rounded as the second section shows it, with no decimals, so -2.56
    // becomes -3. The first section would have given -2.6.
    EXPECT_EQ(TCompletePicture::RoundNumber(sections.get(), kTypeDouble, &number, 0), kTypeDouble);
    EXPECT_DOUBLE_EQ(number, -3);
    // A whole fixed value stays fixed; one with a fraction becomes a rounded double.
    TPicturePtr whole = Compile(u"0");
    number = 0;
    // A fixed value arrives in the last argument with 16 fraction bits, so 3 << 16 is 3 and
    // 0x28000 is 2.5. The double is set to 0 beforehand to show that the result comes from that
    // argument.
    EXPECT_EQ(TCompletePicture::RoundNumber(whole.get(), kTypeFixed, &number, 3 << 16), kTypeFixed);
    EXPECT_DOUBLE_EQ(number, 3);
    EXPECT_EQ(TCompletePicture::RoundNumber(whole.get(), kTypeFixed, &number, 0x28000),
              kTypeDouble);
    EXPECT_DOUBLE_EQ(number, 3); // 2.5 rounds up
    // The general format, and dates, are not rounded.
    TPicturePtr general(TCompletePicture::CreateGeneralFormat());
    number = 1.23456;
    EXPECT_EQ(TCompletePicture::RoundNumber(general.get(), kTypeDouble, &number, 0), kTypeDouble);
    EXPECT_DOUBLE_EQ(number, 1.23456);
    EXPECT_EQ(TCompletePicture::RoundNumber(two.get(), kTypeDateTime, &number, 0), kTypeDateTime);
    // Choosing a section: none for a kind the picture lacks; an own sign with two sections.
    TNumberPicture chosen;
    // The result tells whether a section was found, so the chosen picture is to be used only after
    // true.
    EXPECT_FALSE(TCompletePicture::GetPictFormat(two.get(), kTypeDateTime, 0, 1, &chosen, false));
    ASSERT_TRUE(
        TCompletePicture::GetPictFormat(sections.get(), kTypeDouble, 0, -1, &chosen, false));
    // Byte 1 of the header is the number of decimals. It is 1 in the first section and 0 in the
    // second, which proves that the sign of -1 selected the second.
    EXPECT_EQ(chosen.header[1], 0);
    EXPECT_TRUE(chosen.header[4] & kSectionOwnSign);
    ASSERT_TRUE(TCompletePicture::GetPictFormat(two.get(), kTypeDouble, 0, -1, &chosen, false));
    // With a single section the negative number has no text of its own, so the minus has to be
    // added when it is written, as in -2.00 for the picture 0.00.
    EXPECT_FALSE(chosen.header[4] & kSectionOwnSign);
}
