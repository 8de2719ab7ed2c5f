/*
 * Checks the text that TArithmetic makes from error codes, currency amounts, dates, durations and
 * fixed-point numbers. One error test compiles its own string list as a resource and the next runs
 * without one, which covers both the lookup and its absence. The formatting tests take their
 * conventions from a TScanValueInfo built in the test, with single fields changed where a case
 * needs it. Strings and values that a call hands back are counted references, released once they
 * have been compared.
 */
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/exception_expect.h"
#include "tests/resources/resource_fixture.h"
#include "core/kernel/value.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

using ArithmeticTextTest = ResourceTest;

// Null gets a visible marker, so a missing string can't pass for an empty one.
std::string Text(const CStr* s) {
    return s ? s->ToUTF8() : std::string("<null>");
}

TEST_F(ArithmeticTextTest, ErrorCodesFindTheirEntryOrTheGeneralText) {
    Compile("EN/Localized.rrc", {{kMainModuleName, R"(
resource 'Str#' 706
  "general"
  "e1"
  "divided by zero"
  "not a number"
  "e4"
  "e5"
  "not finite"
  "unknown operation"
  "too large"
  "bad date"
end
)"}});
    struct Case {
        uint32_t code;
        const char* text;
    };
    // The hex digit before the last is n, and the text is the list's entry counted from zero:
    // 0x800B8828 has n = 2 and gives the third string, "divided by zero". Codes that don't fit the
    // pattern, or whose n runs past the ten strings, get entry 0.
    const Case cases[] = {
        {0x800B8828, "divided by zero"}, {0x800B8838, "not a number"}, {0x800B8868, "not finite"},
        {0x800B8898, "bad date"},        {0x800B8808, "general"}, // n = 0
        {0x800B88A8, "general"},                                  // n = 10: beyond the list
        {0x80041028, "general"},                                  // another family
        {0x000B8828, "general"},                                  // not an error
        {0x800B8829, "general"},                                  // not a status
    };
    for (const Case& c : cases) {
        CStr* s = TArithmetic::ErrorToText(static_cast<int32_t>(c.code), nullptr);
        EXPECT_EQ(Text(s), c.text) << std::hex << c.code;
        s->Release();
    }
    // With a target string the call overwrites it and returns that same pointer instead of a new
    // string, so there is nothing to release here. The code has n = 7, the eighth string.
    CStr into("stale");
    EXPECT_EQ(TArithmetic::ErrorToText(static_cast<int32_t>(0x800B8878), &into), &into);
    EXPECT_EQ(Text(&into), "unknown operation");

    // An error value converts to a string through its code's text.
    TValue error(kKindError, 0x800B8828);
    CStr* str = error.AcquireStr();
    EXPECT_EQ(Text(str), "divided by zero");
    if (str) str->Release();
}

// No resource is compiled here, so the lookup finds no list. The result must still be a real
// string object, since it is released without a null check.
TEST_F(ArithmeticTextTest, WithoutTheListErrorTextsAreEmpty) {
    CStr* s = TArithmetic::ErrorToText(static_cast<int32_t>(0x800B8828), nullptr);
    EXPECT_EQ(Text(s), "");
    s->Release();
}

// One amount with its settings. A `places` of -1 leaves the number of decimals to `decimals`; zero
// or more overrides it, as 5 with 3 places gives 5.000 although the setting says 2.
struct TCurrencyCase {
    double amount;
    int places;
    bool first;
    bool minus;
    bool leadingZero;
    bool thousands;
    uint8_t decimals;
    bool blank;
    std::u16string text;
};

TEST_F(ArithmeticTextTest, CurrencyAmountsFollowTheSettings) {
    // With a setting of 0 decimals and no explicit places, a fraction that shows at two places
    // still brings out two: 12.5 gives 12.50, while 12.004 gives 12. Rounding comes before
    // grouping, so 999.999 becomes 1,000.00, and the exact half in 1.25 rounds up to 1.3. Without
    // a leading zero 0.5 is .50, but 0.4 at no places keeps its single 0. Parentheses enclose the
    // number and not the symbol.
    const TCurrencyCase cases[] = {
        {-1234.5, -1, true, false, true, true, 2, false, u"$(1,234.50)"},
        {-1234.5, -1, true, true, true, false, 2, false, u"$-1234.50"},
        {1234567, -1, true, true, true, true, 2, false, u"$1,234,567.00"},
        {12, -1, true, true, true, true, 0, false, u"$12"},
        {12.5, -1, true, true, true, true, 0, false, u"$12.50"},
        {12.004, -1, true, true, true, true, 0, false, u"$12"},
        {0.5, 2, true, true, true, true, 2, false, u"$0.50"},
        {0.5, 2, true, true, false, true, 2, false, u"$.50"},
        {0.4, 0, true, true, false, true, 2, false, u"$0"},
        {0, -1, true, true, true, true, 2, false, u"$0.00"},
        {999.999, 2, true, true, true, true, 2, false, u"$1,000.00"},
        {1.25, 1, false, true, true, true, 2, true, u"1.3 $"},
        {-7, 2, false, false, true, true, 2, true, u"(7.00) $"},
        {5, 3, true, true, true, true, 2, true, u"$ 5.000"},
    };
    for (const TCurrencyCase& c : cases) {
        TScanValueInfo s(true);
        s.currencyFirst = c.first;
        s.negativeMinus = c.minus;
        s.leadingZero = c.leadingZero;
        s.useThousands = c.thousands;
        s.currencyDecimals = c.decimals;
        s.currencyFlags = c.blank ? kCurrencyBlank : 0;
        CStr* text = TArithmetic::NumberToCurrency(c.amount, c.places, &s);
        EXPECT_EQ(text->ToUTF16(), c.text) << c.amount << " " << c.places;
        text->Release();
    }
    TScanValueInfo euro(true);
    euro.currencySymbol[0] = 0x20AC;
    euro.currencyFirst = 0;
    euro.currencyFlags = kCurrencyBlank;
    euro.decimalSeparator = u',';
    euro.thousandsSeparator = u'.';
    euro.useThousands = 1;
    CStr* text = TArithmetic::NumberToCurrency(-1234.5, -1, &euro);
    EXPECT_EQ(text->ToUTF16(), u"-1.234,50 \u20AC");
    text->Release();
    // A value that is not a number has no text form and throws a status instead of returning a
    // string.
    EXPECT_ERROR_STATUS(TArithmetic::NumberToCurrency(std::nan(""), 2, &euro), kArithNotFinite);
}

TEST_F(ArithmeticTextTest, DatesAndDurationsAreWrittenAsText) {
    TScanValueInfo sylk(true);
    struct Case {
        uint32_t type;
        double days;
        std::u16string text;
    };
    // Both types count in days. For a date, 0 is 1 January 1904 and 0.5 adds noon; the time is
    // left out when it is midnight. For a duration, 1.5 / 24 is an hour and a half.
    const Case cases[] = {
        {kTypeDateTime, 0, u"01/01/1904"},
        {kTypeDateTime, 0.5, u"01/01/1904 12:00:00"},
        {kTypeDuration, 1.5 / 24, u"1h 30m"},
        {kTypeDuration, 0, u"0m 0s"},
    };
    for (const Case& c : cases) {
        TValue v(c.type, &c.days, sizeof c.days, false);
        TValue* text = TArithmetic::ConvertToText(&v, &sylk);
        // The payload is read as UTF-16 below, so a wrong type has to stop the test first. The
        // size is in bytes, hence the division by 2.
        ASSERT_EQ(text->Type(), kTypeUnicodeText);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->payload), text->size / 2),
                  c.text);
        text->Release();
    }
    // Fixed numbers keep 16 bits of fraction: 0x18000 is 98304, and 98304 / 65536 = 1.5.
    const int32_t fixed = 0x18000;
    TValue number(kTypeFixed, static_cast<uint32_t>(fixed));
    TValue* text = TArithmetic::ConvertToText(&number, &sylk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->payload), text->size / 2),
              u"1.5");
    text->Release();
}

} // namespace
