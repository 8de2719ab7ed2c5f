// The richer forms of compiled pictures: exponents, fractions, conditions, the general word and
// brackets; how they compile, show numbers, are written back as text and read typed text.
#include "calc/format/complete_picture.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "host/text/locale_settings.h"
#include "calc/tests/format/picture_test_support.h"
#include "runtime/text_errors/text_error_exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::u16string FormsWritten(const TCompletePicture* picture) {
    CStr out(u"");
    TCompletePicture::DecompilePictFormat(picture, &out, kDecompileNeutral, nullptr);
    return out.ToUTF16();
}

TEST(PictureForms, ExponentAndFractionLayout) {
    struct Case {
        const char16_t* text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        // one integer place, two decimals, step 1; codes 0 . 0 0 E + 0 0
        {u"0.00E+00", {1, 0x06, 1, 2, 0, 1, 3, 0, 8, 2, 5, 2, 2, 10, 15, 2, 2}},
        // three integer places make an engineering exponent (code 18, step 3)
        {u"##0.0E+0", {1, 0x06, 3, 1, 0, 3, 3, 0, 8, 3, 3, 2, 5, 2, 18, 15, 2}},
        // the minus sign word stores no sign code; a lower-case marker is code 11
        {u"0e-0", {1, 0x06, 1, 0, 0, 1, 3, 0, 3, 2, 11, 2}},
        // whole, numerator and denominator placeholders: kind 2
        {u"# ?/?", {1, 0x06, 1, 1, 0, 1, 2, 0, 5, 3, 32, 4, 7, 4}},
        {u"?/?\?", {1, 0x06, 0, 1, 0, 2, 2, 0, 4, 4, 7, 4, 4}},
        // "E" with no digits behind it, and a bar with no digits before it, are literals
        {u"0E", {1, 0x06, 1, 0, 0, 0, 3, 0, 2, 2, 'E'}},
        {u"/0", {1, 0x06, 1, 0, 0, 0, 3, 0, 2, '/', 2}},
        // a per-mille word scales by 1000
        {u"0\u2030", {1, 0x06, 1, 0, 3, 0, 3, 0, 2, 2, 13}},
    };
    for (const Case& c : cases) {
        picture_test::TPicturePtr p = picture_test::Compile(c.text);
        EXPECT_EQ(picture_test::PictureBytes(p.get()), c.bytes)
            << std::string(c.text, c.text + 8).c_str();
    }
}

TEST(PictureForms, NumbersShown) {
    struct Case {
        const char16_t* picture;
        double number;
        const char16_t* text;
    };
    const Case cases[] = {
        {u"0.00E+00", 1234.5, u"1.23E+03"},
        {u"0.00E+00", -1234.5, u"-1.23E+03"},
        {u"0.00E+00", 0.000123, u"1.23E-04"},
        {u"0.00E+00", 0, u"0.00E+00"},
        {u"0.00E+00", 9.999, u"1.00E+01"}, // rounding carries into the exponent
        {u"0.00E+00", 1e300, u"1.00E+300"},
        {u"00.0E+0", 1234.5, u"12.3E+2"},
        {u"0.0e-0", 0.05, u"5.0e-2"},
        {u"0.0e-0", 500, u"5.0e2"},
        {u"##0.0E+0", 12345, u"12.3E+3"},
        {u"##0.0E+0", 0.00123, u"1.2E-3"},
        {u"##0.0E+0", 999999, u"1.0E+6"},
        {u"# ?/?", 0.75, u"3/4"},
        {u"# ?/?", 1.5, u"1 1/2"},
        {u"# ?/?", -1.5, u"-1 1/2"},
        {u"# ?/?", 0.9999, u"1"}, // the fraction carries into the whole part
        {u"# ?/?", 2, u"2"},
        {u"0 ?/?", 0.25, u"0 1/4"},
        {u"?/?", 1.5, u"3/2"},
        {u"# ?\?/?\?", 0.3, u" 3/10"}, // a space as wide as a digit for the unused place
        {u"# ?/?", 0.3, u"1/3"},
        {u"# ?/?", 1e20, u"1E+20"}, // beyond the fractions: the general format
        {u"0.0\u2030", 0.0123, u"12.3\u2030"},
        {u"General' kg'", 2.5, u"2.5 kg"},
        {u"General' kg'", -2.5, u"-2.5 kg"},
    };
    for (const Case& c : cases) {
        picture_test::TPicturePtr p = picture_test::Compile(c.picture);
        EXPECT_EQ(picture_test::Text(p.get(), c.number), c.text)
            << std::string(c.picture, c.picture + 6).c_str() << " " << c.number;
    }
}

// A '?' place without a digit is a space as wide as a digit, before the point and after it,
// and the point stands before the first decimal digit or space: drawn (U+2007, a digit's
// width) numbers line up on their points; the plain text has ordinary spaces.
TEST(PictureForms, QuestionPlacesKeepADigitsWidthSoThatNumbersLineUp) {
    const struct {
        const char16_t* picture;
        double number;
        const char16_t* drawn;
    } cases[] = {
        {u"0.0??", 1.5, u"1.5\u2007\u2007"},
        {u"0.0??", 1.25, u"1.25\u2007"},
        {u"???.??", 1.5, u"\u2007\u20071.5\u2007"},
        {u"???.??", -12.25, u"\u2007-12.25"},
        {u"0.???", 1, u"1.\u2007\u2007\u2007"},
        {u"?.??", 0.5, u"\u2007.5\u2007"},
        {u"#,##0.0?", 1234.5, u"1,234.5\u2007"},
        {u"# ?\?/?\?", 0.3, u"\u20073/10"},
        // Mixed places keep their order: the space where the '?' stands.
        {u"0?0", 5, u"0\u20075"},
        {u"?0?0", 5, u"\u20070\u20075"},
        {u"0?0", -5, u"-0\u20075"},
        {u"0.00", 1.5, u"1.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.picture, c.picture + std::char_traits<char16_t>::length(c.picture)));
        picture_test::TPicturePtr p = picture_test::Compile(c.picture);
        CStr drawn(u"");
        TCompletePicture::ValueToText(p.get(), nullptr, c.number, kTypeDouble, &drawn, nullptr,
                                      true);
        EXPECT_EQ(drawn.ToUTF16(), c.drawn);
        std::u16string plain = c.drawn;
        std::replace(plain.begin(), plain.end(), u'\u2007', u' ');
        EXPECT_EQ(picture_test::Text(p.get(), c.number), plain);
    }
    // Values of different sizes in one picture: the point at the same place, as many places
    // after it.
    picture_test::TPicturePtr aligned = picture_test::Compile(u"??0.0??");
    for (const double number : {1.5, 12.25, 123.125, 0.0}) {
        CStr out(u"");
        TCompletePicture::ValueToText(aligned.get(), nullptr, number, kTypeDouble, &out, nullptr,
                                      true);
        const std::u16string text = out.ToUTF16();
        EXPECT_EQ(text.find(u'.'), 3u) << number;
        EXPECT_EQ(text.size(), 7u) << number;
    }
}

TEST(PictureForms, ConditionsChooseSections) {
    picture_test::TPicturePtr p = picture_test::Compile(u"[<0]'n'0;[>=100]'b'0;0.0");
    ASSERT_EQ(p->sectionCount, 3);
    EXPECT_EQ(picture_test::Text(p.get(), -5), u"n5"); // no automatic minus: the text says it
    EXPECT_EQ(picture_test::Text(p.get(), 150), u"b150");
    EXPECT_EQ(picture_test::Text(p.get(), 100), u"b100");
    EXPECT_EQ(picture_test::Text(p.get(), 7), u"7.0");
    // A whole condition value is stored as 16.16 fixed, another as a double.
    picture_test::TPicturePtr fixed = picture_test::Compile(u"[>2]0");
    EXPECT_EQ(picture_test::PictureBytes(fixed.get()),
              (std::vector<uint8_t>{1, 0x06, 1, 0, 0, 0, 3, 0x15, 1, 2, 0, 0, 2, 0}));
    picture_test::TPicturePtr real = picture_test::Compile(u"[<=2.5]'x'0;0");
    EXPECT_EQ(picture_test::Text(real.get(), 2.5), u"x3");
    EXPECT_EQ(picture_test::Text(real.get(), 2.51), u"3");
    EXPECT_EQ(picture_test::Text(real.get(), -4), u"x4");
    // Which sections are taken.
    struct Case {
        const char16_t* text;
        int sections;
    };
    const Case cases[] = {
        {u"[<0]0;[>0]0;0", 3},   // two conditional ones and an unconditional one
        {u"[<0]0;[>0]0;0;0", 3}, // nothing after the unconditional one that follows them
        {u"0;[<0]0", 1},         // an unconditional first section drops a conditional one
        {u"0;[<0]0;0.0", 2},     // ... but takes the next unconditional one
        {u"[=1]0;[=2]0;[=3]0;[=4]0;[=5]0", 5}, // conditional ones have no limit
        {u"0;0.0;0.00;0.000", 3},              // a fourth unconditional section is dropped
    };
    for (const Case& c : cases) {
        picture_test::TPicturePtr p = picture_test::Compile(c.text);
        ASSERT_TRUE(p) << std::string(c.text, c.text + 10).c_str();
        EXPECT_EQ(p->sectionCount, c.sections) << std::string(c.text, c.text + 10).c_str();
    }
    // A section separator inside brackets belongs to the bracket; a style name resolves to
    // nothing and is left out; brackets never make a date section.
    picture_test::TPicturePtr named = picture_test::Compile(u"[Red]0.00;[Blue]-0.00");
    ASSERT_EQ(named->sectionCount, 2);
    EXPECT_EQ(picture_test::Text(named.get(), -2), u"-2.00");
    EXPECT_EQ(picture_test::Text(named.get(), 2), u"2.00");
    EXPECT_FALSE(TCompletePicture::NamesFillStyle(named.get()));
    EXPECT_EQ(picture_test::Compile(u"[a;b]0")->sectionCount, 1);
    EXPECT_FALSE(TCompletePicture::PictureFlags(picture_test::Compile(u"[x]dd/mm").get()) &
                 kPictHasDatePart);
}

TEST(PictureForms, BadConditionsThrowWithTheirPosition) {
    struct Case {
        const char16_t* text;
        int32_t position;
    };
    const Case cases[] = {
        {u"[<]0", 3},                      // an operator alone: the end of the bracket
        {u"[< ]0", 4},     {u"[<5x]0", 4}, // an operator, a number and more
        {u"0;[>=a]0", 6},                  // positions count in the whole text
        {u"[<0][>1]0", 6},                 // two conditions in one section
    };
    for (const Case& c : cases) {
        int32_t status = 0, position = -1;
        CStr str(c.text);
        try {
            Free(TCompletePicture::CompilePictFormat(&str, 1, nullptr));
        } catch (CException* e) {
            if (e->IsA(kCTextErrorExceptionClassTag)) {
                status = static_cast<CErrorException*>(e)->ErrorCode();
                position = static_cast<CTextErrorException*>(e)->Start();
            }
            e->Release();
        }
        EXPECT_EQ(static_cast<uint32_t>(status), static_cast<uint32_t>(kStatusBadPictureText))
            << std::string(c.text, c.text + 5).c_str();
        EXPECT_EQ(position, c.position) << std::string(c.text, c.text + 5).c_str();
    }
}

TEST(PictureForms, WrittenTextCompilesToTheSamePicture) {
    struct Case {
        const char16_t* text;
        const char16_t* written; // null: as typed
    };
    const Case cases[] = {
        {u"0.00E+00", nullptr},
        {u"##0.0E+0", nullptr},
        {u"0.0e-0", nullptr},
        {u"0E0", u"0E-0"}, // a marker without a sign code is written with the minus word
        {u"# ?/?", u"#\" \"?/?"},
        {u"?/?\?", nullptr},
        {u"[<0]0.0;[>=100]#,##0;0", nullptr},
        {u"[=2.5]0", nullptr},
        {u"[<>-1]0.0", nullptr},
        {u"[>abs 5]\"big\"0;0", nullptr}, // a condition on the value's magnitude
        {u"[<=ABS2.5]0", u"[<=abs 2.5]0"},
        {u"[>1e+300]0", nullptr},
        {u"0.0\u2030", nullptr},
        {u"#,##0.0,,", nullptr},
        {u"General\" kg\"", nullptr},
    };
    for (const Case& c : cases) {
        picture_test::TPicturePtr p = picture_test::Compile(c.text);
        ASSERT_TRUE(p) << std::string(c.text, c.text + 8).c_str();
        const std::u16string text = FormsWritten(p.get());
        EXPECT_EQ(text, c.written ? c.written : c.text);
        picture_test::TPicturePtr again = picture_test::Compile(text.c_str());
        EXPECT_EQ(picture_test::PictureBytes(again.get()), picture_test::PictureBytes(p.get()))
            << std::string(c.text, c.text + 8).c_str();
    }
    // An engineering section with too few integer places gets them in front when written.
    std::vector<uint8_t> engineering =
        picture_test::PictureBytes(picture_test::Compile(u"0.0E+0").get());
    engineering[5] = 3;   // step 3
    engineering[12] = 18; // engineering marker
    const auto* picture = reinterpret_cast<const TCompletePicture*>(engineering.data());
    EXPECT_EQ(FormsWritten(picture), u"##0.0E+0");
    EXPECT_EQ(picture_test::Text(picture, 12345), u"12.3E+3");
}

TEST(PictureForms, NothingWrittenIsTheGeneralWordOrTheShortDate) {
    picture_test::TPicturePtr digits = picture_test::Compile(u"0.00");
    // With numbers left out, the neutral notation writes the system's short date, or the
    // general word when the system has none; the local notation always the general word.
    struct Case {
        const char16_t* shortDate;
        const char16_t* neutral;
    };
    const Case cases[] = {
        {u"dd/MM/yy", u"dd/MM/yy"}, {u"yyyy-MM-dd", u"yyyy-MM-dd"}, {u"", u"General"}};
    for (const Case& c : cases) {
        THostLocaleSettings locale;
        locale.shortDateFormat = c.shortDate;
        PinHostLocaleSettings(&locale);
        CStr out(u"");
        TCompletePicture::DecompilePictFormat(digits.get(), &out,
                                              kDecompileNeutral | kDecompileNoNumbers, nullptr);
        const std::u16string neutral = out.ToUTF16();
        TCompletePicture::DecompilePictFormat(digits.get(), &out, kDecompileNoNumbers, nullptr);
        const std::u16string local = out.ToUTF16();
        PinHostLocaleSettings(nullptr);
        EXPECT_EQ(neutral, c.neutral) << std::string(c.neutral, c.neutral + 4).c_str();
        EXPECT_EQ(local, u"General");
    }
}

// Month and weekday names are kept from one date to the next, and follow the locale when it
// changes.
TEST(PictureForms, MonthNamesFollowTheLocaleWhenItChanges) {
    picture_test::TPicturePtr picture = picture_test::Compile(u"mmmm dddd");
    // A day in January (2 January 1905).
    const double day = 366;
    for (const char16_t* month : {u"Eins", u"Primo", u"Eins"}) {
        THostLocaleSettings locale;
        for (auto& name : locale.monthNames)
            name = u"-";
        for (auto& name : locale.dayNames)
            name = std::u16string(month) + u"tag";
        locale.monthNames[0] = month;
        PinHostLocaleSettings(&locale);
        CStr out(u"");
        TCompletePicture::ValueToText(picture.get(), nullptr, day, kTypeDateTime, &out);
        PinHostLocaleSettings(nullptr);
        EXPECT_EQ(out.ToUTF16(), std::u16string(month) + u" " + month + u"tag");
    }
}

TEST(PictureForms, StoredConditionsThatCannotBeWrittenAreRefused) {
    // A stored section whose condition has no operator text, or whose value is no number,
    // could not be written as picture text and compiled again: it is a bad stored picture.
    const std::vector<uint8_t> good =
        picture_test::PictureBytes(picture_test::Compile(u"[>0.5]0;0").get());
    ASSERT_EQ(good[2 + 5] & kSectionOperatorMask, kConditionGreater);
    ASSERT_FALSE(good[2 + 5] & kSectionFixedCondition);
    const size_t value = 2 + 7 + good[2 + 6]; // the condition value of the first section
    const auto size = static_cast<int32_t>(good.size());
    ASSERT_EQ(TCompletePicture::CheckedByteSize(good.data(), size), size);
    const double unsound[] = {HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (double number : unsound) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[value], &number, sizeof number);
        EXPECT_EQ(TCompletePicture::CheckedByteSize(bytes.data(), size), -1) << number;
        // The same value stored in the other byte order.
        std::reverse(bytes.begin() + value, bytes.begin() + value + 8);
        EXPECT_ERROR_STATUS(TCompletePicture::EleConv(bytes.data(), size), kStatusBadPicture);
    }
    std::vector<uint8_t> seventh = good;
    seventh[2 + 5] = static_cast<uint8_t>((seventh[2 + 5] & ~kSectionOperatorMask) | 7);
    EXPECT_EQ(TCompletePicture::CheckedByteSize(seventh.data(), size), -1);
    EXPECT_ERROR_STATUS(TCompletePicture::EleConv(seventh.data(), size), kStatusBadPicture);
    // A sound value in the other byte order is taken.
    std::vector<uint8_t> swapped = good;
    std::reverse(swapped.begin() + value, swapped.begin() + value + 8);
    TCompletePicture::EleConv(swapped.data(), size);
    EXPECT_EQ(swapped, good);
}

TEST(PictureForms, TypedTextReadsBack) {
    struct Case {
        const char16_t* picture;
        const char16_t* typed;
        bool matches;
        double value;
        int32_t penalty;
    };
    const Case cases[] = {
        {u"0.00E+00", u"1.23E+03", true, 1230, 0},
        {u"0.00E+00", u"1.23e-03", true, 0.00123, kMatchExponentCase},
        {u"0.00E+00", u"-2.50E+01", true, -25, 0},
        {u"0.00E+00", u"1.23E+1001", false, 0, 0}, // beyond the largest exponent
        {u"0.00E+00", u"1.23E", false, 0, 0},
        {u"# ?/?", u"3/4", true, 0.75, 0},
        {u"# ?/?", u"1 1/2", true, 1.5, 0},
        {u"# ?/?", u"-1 1/2", true, -1.5, 0},
        {u"# ?/?", u"2", true, 2, 0},
        {u"# ?/?", u"1/0", false, 0, 0},
        {u"?/?", u"7/2", true, 3.5, 0},
        {u"0.0\u2030", u"12.3\u2030", true, 0.0123, 0},
        {u"[<0]-0;0", u"-5", true, -5, 0},
        {u"[>=100]'b'0;0", u"b150", true, 150, 0},
        {u"[>=100]'b'0;0", u"b50", false, 0, 0}, // the condition does not hold
        {u"[>=100]'b'0;0", u"150", false, 0, 0}, // the unconditional one takes only the rest
        {u"[>=100]'b'0;0", u"50", true, 50, 0},
        // A conditional section reads only what an earlier one does not take: 20 is shown
        // through the first section, so "a20" is no text this picture writes.
        {u"[>10]0;[>5]'a'0;0", u"a20", false, 0, 0},
        {u"[>10]0;[>5]'a'0;0", u"a7", true, 7, 0},
        {u"[>10]0;[>5]'a'0;0", u"20", true, 20, 0},
        {u"[>10]0;[>5]'a'0;0", u"7", false, 0, 0},
        {u"[>abs 5]'m'0;0", u"m7", true, 7, 0},
        {u"[>abs 5]'m'0;0", u"m3", false, 0, 0},
    };
    for (const Case& c : cases) {
        picture_test::TPicturePtr p = picture_test::Compile(c.picture);
        TValue value;
        int32_t penalty = -1;
        const bool matches =
            TCompletePicture::MatchesFormat(p.get(), c.typed, &penalty, nullptr, &value, false);
        const std::string label =
            std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
        EXPECT_EQ(matches, c.matches) << label;
        if (!matches || !c.matches) continue;
        ASSERT_EQ(value.Type(), kTypeDouble) << label;
        const double read = value.GetDouble();
        EXPECT_NEAR(read, c.value, 1e-12 * (1 + std::abs(c.value))) << label;
        EXPECT_EQ(penalty, c.penalty) << label;
    }
    // What a picture writes for a number reads back to the number it shows, exactly.
    for (const char16_t* picture : {u"0.00E+00", u"##0.0E+0", u"# ?/?", u"0.0\u2030"}) {
        picture_test::TPicturePtr p = picture_test::Compile(picture);
        for (double number : {1234.5, 0.75, 2.0, 0.0123}) {
            double rounded = number;
            TCompletePicture::RoundNumber(p.get(), kTypeDouble, &rounded, 0);
            const std::u16string text = picture_test::Text(p.get(), number);
            TValue value;
            int32_t penalty = -1;
            ASSERT_TRUE(TCompletePicture::MatchesFormat(p.get(), text.c_str(), &penalty, nullptr,
                                                        &value, false))
                << std::string(text.begin(), text.end());
            const double read = value.GetDouble();
            EXPECT_NEAR(read, rounded, 1e-12 * (1 + std::abs(rounded)))
                << std::string(text.begin(), text.end());
            EXPECT_EQ(penalty, 0);
        }
    }
}

TEST(PictureForms, RoundingAndThousandsScaling) {
    picture_test::TPicturePtr fraction = picture_test::Compile(u"# ?/?");
    double number = 0.3;
    EXPECT_EQ(TCompletePicture::RoundNumber(fraction.get(), kTypeDouble, &number, 0), kTypeDouble);
    EXPECT_DOUBLE_EQ(number, 1.0 / 3);
    number = -2.26;
    TCompletePicture::RoundNumber(fraction.get(), kTypeDouble, &number, 0);
    EXPECT_DOUBLE_EQ(number, -2.25);
    picture_test::TPicturePtr exponent = picture_test::Compile(u"0.0E+0");
    number = 12345;
    TCompletePicture::RoundNumber(exponent.get(), kTypeDouble, &number, 0);
    EXPECT_DOUBLE_EQ(number, 12000);
    // Thousands scaling comes out of every number section; percent scaling stays.
    picture_test::TPicturePtr scaled = picture_test::Compile(u"#,##0,;0.0,,;0%");
    EXPECT_EQ(scaled->RemoveNegativeExponents(), 2);
    EXPECT_EQ(picture_test::Text(scaled.get(), 1500), u"1,500");
    EXPECT_EQ(picture_test::Text(scaled.get(), -2500000), u"2500000.0");
    EXPECT_EQ(picture_test::Text(scaled.get(), 0), u"0%");
    EXPECT_EQ(scaled->RemoveNegativeExponents(), 0);
}

} // namespace
