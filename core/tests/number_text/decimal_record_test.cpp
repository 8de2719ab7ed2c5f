/*
 * Checks how numbers become decimal records and how records are rounded and written as text. The
 * first digit of a record has the weight 10 to the power exponent; rounding tells where the true
 * magnitude lies, 1 above the digits, -1 below them and 0 equal. Conversion comes first, then any
 * removal of digits or zeros, then writing with the separators of a scan info. Expected values
 * come from literal tables and, for random doubles, from the C library's printing. Tests that make
 * string objects run on the kernel fixture.
 */
#include "core/number_text/decimal_record.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/float_helpers.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/value.h"
#include "host/text/locale_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string Digits(const TDecimalRecord& r) {
    return std::string(r.digits, r.digits + (r.count > 0 ? r.count : 0));
}

// Records may leave out trailing zeros, so both sides of a comparison are trimmed. One character
// is kept, so 0 stays 0.
std::string Trimmed(std::string s) {
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    return s;
}

// The C library's correctly rounded 15 significant digits and the decimal exponent.
void Printed15(double v, std::string* digits, int* exponent) {
    char text[40];
    // One digit before the point and 14 after make 15: 1234.5678 prints as 1.23456780000000e+03,
    // which gives 123456780000000 and exponent 3.
    std::snprintf(text, sizeof text, "%.14e", v);
    std::string s = text;
    size_t e = s.find('e');
    digits->clear();
    for (size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9') digits->push_back(s[i]);
    *exponent = std::atoi(s.c_str() + e + 1);
}

// Rounds a digit string half up to k digits by string arithmetic.
void RoundHalfUp(std::string* digits, int* exponent, int k) {
    if (k >= static_cast<int>(digits->size())) return;
    bool up = (*digits)[static_cast<size_t>(k)] >= '5';
    digits->resize(static_cast<size_t>(k));
    if (!up) return;
    // The carry turns nines into zeros from the right. If it runs off the front, as with 9996 to 3
    // digits, the result is 1000, one digit longer than k, and the exponent grows by 1.
    int i = k - 1;
    while (i >= 0 && (*digits)[static_cast<size_t>(i)] == '9')
        (*digits)[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
        ++(*digits)[static_cast<size_t>(i)];
    } else {
        digits->insert(digits->begin(), '1');
        ++*exponent;
    }
}

TEST(DecimalRecord, ExamplesOfConversion) {
    TDecimalRecord r;
    // With a last argument of 0, places count from the decimal point: two leave 1234.57. With 1,
    // the second and third arguments add up to the number of significant digits. The fourth is a
    // power of ten applied before rounding.
    r.ConvertFromTNum(1234.5678, 1, 2, 0, 0);
    EXPECT_EQ(Digits(r), "123457");
    EXPECT_EQ(r.exponent, 3);
    EXPECT_EQ(r.rounding, -1);
    EXPECT_EQ(r.negative, 0);

    // Nothing is left at two places, so the record is an empty zero with exponent 0; rounding 1
    // still tells that the value was larger.
    r.ConvertFromTNum(0.0049, 1, 2, 0, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.exponent, 0);
    EXPECT_EQ(r.rounding, 1);

    r.ConvertFromTNum(9.999, 1, 2, 0, 0);
    EXPECT_EQ(Digits(r), "1000");
    EXPECT_EQ(r.exponent, 1);
    EXPECT_EQ(r.rounding, -1);

    r.ConvertFromTNum(-0.0, 1, 2, 0, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.negative, 0);

    r.ConvertFromTNum(-2.5, 1, 0, 0, 1);
    EXPECT_EQ(Digits(r), "3"); // halves go up in magnitude
    EXPECT_EQ(r.negative, 1);
    EXPECT_EQ(r.rounding, -1);

    r.ConvertFromTNum(0.6, 1, 0, 0, 0);
    EXPECT_EQ(Digits(r), "1");
    EXPECT_EQ(r.exponent, 0);

    r.ConvertFromTNum(1.25, 1, 1, 2, 0); // 125 with one place
    EXPECT_EQ(Digits(r), "1250");
    EXPECT_EQ(r.exponent, 2);

    // For infinity and NaN, count is a marker and not a length, and for a NaN the exponent holds
    // its code.
    r.ConvertFromTNum(VHInfinity(), 1, 2, 0, 0);
    EXPECT_EQ(r.count, kDecimalInfinity);
    r.ConvertFromTNum(VHNaN(42), 1, 2, 0, 0);
    EXPECT_EQ(r.count, kDecimalQuietNaN);
    EXPECT_EQ(r.exponent, 42);
    r.ConvertFromTNum(5e-324, 1, 2, 0, 1);
    EXPECT_EQ(r.count, 0);

    // Nine zeros at the end of a long result are not stored.
    r.ConvertFromTNum(123456.0, 1, 14, 0, 1);
    EXPECT_EQ(Digits(r), "123456");
    EXPECT_EQ(r.exponent, 5);
    r.ConvertFromTNum(1234567891.0, 1, 14, 0, 1);
    EXPECT_EQ(Digits(r), "123456789100000");
}

TEST(DecimalRecord, EngineeringSteps) {
    // Digits before the point are counted from the largest multiple of step not above the number's
    // exponent. 0.012345 has exponent -2 and the multiple -3, so two digits stand before the point
    // and one place makes three, 123. The record keeps -2.
    const struct {
        double value;
        int lead, places, step;
        const char* digits;
        int exponent;
    } table[] = {
        {12345.0, 1, 2, 3, "1235", 4},   // 12.35E3: two digits before the point
        {123456.0, 1, 2, 3, "12346", 5}, // 123.46E3
        {1234.0, 1, 2, 3, "123", 3},     // 1.23E3
        {999.999, 1, 2, 3, "100", 3},    // 999.999 rounds into the next group: 1.00E3
        {99.999, 1, 2, 3, "10000", 2},   // within the group: 100.00
        {99999.9, 1, 1, 3, "1000", 5},   // 100.0E3
        {999999.9, 1, 1, 3, "10", 6},    // 1000.0E3 becomes 1.0E6
        {0.012345, 1, 1, 3, "123", -2},  // 12.3E-3
        {123.456, 2, 1, 2, "12", 2},     // 1.2E2 in steps of 2
        {0.0999, 1, 0, 2, "1", -1},      // a lead too short for the step keeps one digit
    };
    for (auto c : table) {
        TDecimalRecord r;
        r.ConvertFromTNum(c.value, c.lead, c.places, 0, c.step);
        EXPECT_EQ(Trimmed(Digits(r)), Trimmed(c.digits)) << c.value << " step " << c.step;
        EXPECT_EQ(r.exponent, c.exponent) << c.value << " step " << c.step;
    }
}

// Fifteen significant digits are those of the C library's correctly rounded printing; fewer
// are those fifteen rounded half up.
TEST(DecimalRecord, DigitsAgreeWithCorrectlyRoundedPrinting) {
    std::mt19937_64 random(77);
    for (int i = 0; i < 30000; ++i) {
        // Random bit patterns spread the values over the whole range of exponents, and the fixed
        // seed repeats them in each run.
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Subnormals are left out, since 5e-324 converts to zero while the library prints digits
        // for it.
        if (!std::isfinite(v) || std::fpclassify(v) == FP_SUBNORMAL || v == 0) continue;
        std::string expected;
        int exponent = 0;
        Printed15(std::fabs(v), &expected, &exponent);
        if (std::fabs(v) >= 1e14 && std::fabs(v) < 1e17) {
            // Halves are possible here: round the exact decimal form half up.
            char exact[64];
            // The library may print an exact half to even, but a record rounds it up. From 1e14
            // on, doubles are multiples of 1/64, so eight places show them exactly.
            std::snprintf(exact, sizeof exact, "%.8f", std::fabs(v));
            expected.clear();
            for (const char* p = exact; *p != 0; ++p)
                if (*p != '.') expected.push_back(*p);
            exponent = static_cast<int>(std::strchr(exact, '.') - exact) - 1;
            RoundHalfUp(&expected, &exponent, 15);
        }
        TDecimalRecord r;
        r.ConvertFromTNum(v, 1, 14, 0, 1);
        ASSERT_EQ(Trimmed(Digits(r)), Trimmed(expected)) << v;
        ASSERT_EQ(r.exponent, exponent) << v;
        ASSERT_EQ(r.negative, v < 0 ? 1 : 0);

        int k = 1 + static_cast<int>(random() % 14);
        RoundHalfUp(&expected, &exponent, k);
        r.ConvertFromTNum(v, 1, k - 1, 0, 1);
        ASSERT_EQ(Trimmed(Digits(r)), Trimmed(expected)) << v << " to " << k;
        ASSERT_EQ(r.exponent, exponent) << v << " to " << k;

        // Rounding agrees with the record: the digits read back as the rounded value.
        double rounded = TDecimalRecord::RoundNumber(v, 1, k - 1, 0, 1);
        std::string text = v < 0 ? "-" : "";
        text += Digits(r);
        text += 'e';
        // Read as a whole number, the digits need an exponent lower by count - 1: 1235 with
        // exponent 4 is 1235e1, or 12350.
        text += std::to_string(r.exponent - r.count + 1);
        ASSERT_EQ(rounded, std::strtod(text.c_str(), nullptr)) << v << " to " << k;
    }
}

TEST(DecimalRecord, HalvesAt15DigitsRoundUp) {
    // Values exactly halfway between two 15-digit numbers exist only around 1e14 to 1e17.
    const struct {
        double value;
        const char* digits;
        int exponent;
    } table[] = {
        {123456789012345.5, "123456789012346", 14},
        {100000000000000.5, "100000000000001", 14},
        {999999999999999.5, "1", 15},
        {1234567890123425.0, "123456789012343", 15},
        {12345678901234250.0, "123456789012343", 16},
        {123456789012345.25, "123456789012345", 14},
    };
    // Rounding halves to even would give 100000000000000 in the second row and 123456789012342 in
    // the fourth. The last row is below the half and goes down.
    for (auto c : table) {
        TDecimalRecord r;
        r.ConvertFromTNum(c.value, 1, 14, 0, 1);
        EXPECT_EQ(Trimmed(Digits(r)), c.digits) << c.value;
        EXPECT_EQ(r.exponent, c.exponent) << c.value;
    }
}

TEST(DecimalRecord, PlacesAfterThePoint) {
    // The double 2.675 is slightly below its decimal value, yet gives 2.68, because rounding
    // starts from 15 significant digits, 2.67500000000000. -0.0049 loses its sign along with its
    // digits.
    const struct {
        double value;
        int places;
        const char* fixed;
    } table[] = {
        {1234.5678, 2, "1234.57"},
        {0.125, 2, "0.13"},
        {2.675, 2, "2.68"},
        {-0.0049, 2, "0"},
        {1e20, 0, "100000000000000000000"},
        {0.1 + 0.2, 15, "0.3"},
        {1.0 / 3, 4, "0.3333"},
        {-1.5, 0, "-2"},
        {0.000123, 5, "0.00012"},
        {99.5, 0, "100"},
    };
    TScanValueInfo sylk(true);
    for (auto c : table) {
        TDecimalRecord r;
        r.ConvertFromTNum(c.value, 1, c.places, 0, 0);
        // The writer supplies zeros before the point from the exponent, so 1e20, reduced to the
        // digit 1 with exponent 20, is still written in full.
        r.RemoveTrailingZeroes();
        char out[kDecimalTextRoom];
        int n = r.AsStandardFixed(out, &sylk, 0);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.fixed) << c.value;
    }
}

TEST(DecimalRecord, IntegersAndFixedPoint) {
    TDecimalRecord r;
    // The magnitude of the lowest int32_t, 2147483648, does not fit the type, so a signed negation
    // cannot produce it.
    r.ConvertFromInt32(-2147483647 - 1, 1, 0, 0, 0);
    EXPECT_EQ(Digits(r), "2147483648");
    EXPECT_EQ(r.negative, 1);
    EXPECT_EQ(r.exponent, 9);
    // Here the shift changes just the exponent, 3 - 2 = 1; the unchanged digits now read 12.00.
    r.ConvertFromInt32(1200, 1, 0, -2, 0);
    EXPECT_EQ(Digits(r), "1200");
    EXPECT_EQ(r.exponent, 1);
    r.ConvertFromInt32(0, 1, 0, 0, 0);
    EXPECT_EQ(r.count, 0);
    r.ConvertFromInt32(5, 1, 0, 40000, 0); // a shift beyond the exponent's range is pinned
    EXPECT_EQ(r.exponent, INT16_MAX);
    r.ConvertFromTNum(5, 1, 0, -40000, 1);
    EXPECT_EQ(r.exponent, INT16_MIN);
    r.ConvertFromInt32(123456, 1, 1, 0, 1); // two significant digits
    EXPECT_EQ(Digits(r), "12");
    EXPECT_EQ(r.exponent, 5);
    r.ConvertFromFixed(-3 * 65536, 1, 2, 0, 0);
    EXPECT_EQ(Digits(r), "3");
    EXPECT_EQ(r.negative, 1);
    // Fixed-point numbers count in units of 1/65536: 98304 / 65536 = 1.5.
    r.ConvertFromFixed(0x18000, 1, 2, 0, 0); // 1.5
    EXPECT_EQ(Trimmed(Digits(r)), "15");
    EXPECT_EQ(r.exponent, 0);
}

TDecimalRecord Record(const char* digits, int exponent, int rounding = 0) {
    TDecimalRecord r;
    r.count = static_cast<int16_t>(std::strlen(digits));
    std::memcpy(r.digits, digits, std::strlen(digits));
    r.exponent = static_cast<int16_t>(exponent);
    r.rounding = static_cast<int8_t>(rounding);
    return r;
}

TEST(DecimalRecord, RemovingDigits) {
    // The stored rounding settles a lone 5 at the cut. After -1 the true value lies below 1995, so
    // it goes down to 199; after 0 or 1 it goes up to 200. Dropping a zero leaves rounding as it
    // was. Removing all digits gives 1 one place higher if the first was 5 or more, otherwise
    // zero, and so does a count beyond the digits held.
    const struct {
        const char* digits;
        int exponent, rounding, n;
        const char* result;
        int resultExponent, resultRounding;
    } table[] = {
        {"1995", 3, -1, 1, "199", 3, 1}, // a 5 after an upward rounding goes down
        {"1995", 3, 0, 1, "200", 3, -1},
        {"1995", 3, 1, 1, "200", 3, -1},
        {"1994", 3, 0, 1, "199", 3, 1},
        {"1990", 3, -1, 1, "199", 3, -1},
        {"9996", 3, 0, 1, "1000", 4, -1},
        {"9996", 3, 0, 4, "1", 4, -1},
        {"4996", 3, 0, 4, "", 0, 1},
        {"12501", 4, -1, 3, "13", 4, -1}, // a non-zero digit after the 5 makes it more
        {"125", 2, 0, 0, "125", 2, 0},
        {"125", 2, 0, 9, "", 0, 1},
    };
    for (auto c : table) {
        TDecimalRecord r = Record(c.digits, c.exponent, c.rounding);
        r.RemoveDigits(c.n);
        EXPECT_EQ(Digits(r), c.result) << c.digits << " - " << c.n;
        EXPECT_EQ(r.exponent, c.resultExponent) << c.digits << " - " << c.n;
        EXPECT_EQ(r.rounding, c.resultRounding) << c.digits << " - " << c.n;
    }
    TDecimalRecord r = Record("123456", 2);
    // A record has count - 1 - exponent places, here 6 - 1 - 2 = 3, so keeping one means removing
    // two digits.
    r.ReduceDigits(1); // 123.456 to one place
    EXPECT_EQ(Digits(r), "1235");
    r = Record("99951", 0);
    r.ReduceDigits(2); // 9.9951 to two places
    EXPECT_EQ(Digits(r), "1000");
    EXPECT_EQ(r.exponent, 1);
    r = Record("12", -3);
    r.ReduceDigits(1); // 0.0012 to one place
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.exponent, 0);
    EXPECT_EQ(r.rounding, 1);
}

TEST(DecimalRecord, DigitQueries) {
    TDecimalRecord r = Record("12000", 4);
    EXPECT_TRUE(r.RemoveTrailingZeroes());
    EXPECT_EQ(Digits(r), "12");
    EXPECT_FALSE(r.RemoveTrailingZeroes());
    r = Record("0", 0);
    EXPECT_FALSE(r.RemoveTrailingZeroes());

    // The result is the highest power of ten the number can be rounded to without its exponent
    // growing. 9949 with exponent 5 rounds to 99 at the fourth power but carries to 10 at the
    // fifth, so 4; 9959 already carries at the fourth, so 3. An empty record gets 32000.
    EXPECT_EQ(Record("", 0).MaxRoundingWithoutExpChange(), 32000);
    EXPECT_EQ(Record("123", 5).MaxRoundingWithoutExpChange(), 5);
    EXPECT_EQ(Record("999", 5).MaxRoundingWithoutExpChange(), 3);
    EXPECT_EQ(Record("9949", 5).MaxRoundingWithoutExpChange(), 4);
    EXPECT_EQ(Record("9959", 5).MaxRoundingWithoutExpChange(), 3);

    EXPECT_EQ(Record("12345", 2).RequiredDecimals(false), 2);
    EXPECT_EQ(Record("12300", 2).RequiredDecimals(false), 0);
    // With true, the zeros of a rounded number count, so 123.00 needs two places; if it is exact,
    // it needs none.
    EXPECT_EQ(Record("12300", 2, 1).RequiredDecimals(true), 2);
    EXPECT_EQ(Record("12300", 2, 0).RequiredDecimals(true), 0);
    EXPECT_EQ(Record("5", -3).RequiredDecimals(false), 3);
}

class DecimalTextTest : public KernelTest {};

std::string StandardText(double v, TScanValueInfo* info) {
    char out[kDecimalTextRoom];
    int n = TDecimalRecord::NumberToStandardText(v, out, info, 0);
    return std::string(out, static_cast<size_t>(n));
}

TEST_F(DecimalTextTest, StandardText) {
    TScanValueInfo sylk(true);
    // The table brackets the change of notation: 1e14 and 1e-8 are written plainly, 1e15 and 1e-9
    // with an exponent of at least two digits. Infinity and NaN are written as 0.
    const struct {
        double value;
        const char* text;
    } table[] = {
        {1e15, "1E+15"},
        {0.000000001, "1E-09"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {100000000000000.0, "100000000000000"},
        {0.00000001, "0.00000001"},
        {-1.5, "-1.5"},
        {0, "0"},
        {0.1 + 0.2, "0.3"},
        {1e300, "1E+300"},
        {-2.5e-300, "-2.5E-300"},
        {VHInfinity(), "0"},
        {VHNaN(3), "0"},
        {123.456, "123.456"},
    };
    for (auto c : table)
        EXPECT_EQ(StandardText(c.value, &sylk), c.text) << c.value;

    TScanValueInfo comma(true);
    comma.decimalSeparator = u',';
    comma.exponentLetter = u'e';
    EXPECT_EQ(StandardText(-1.25, &comma), "-1,25");
    EXPECT_EQ(StandardText(1.5e20, &comma), "1,5e+20");

    char out[kDecimalTextRoom];
    int n = TDecimalRecord::NumberToStandardText(int32_t{0x18000}, out, &sylk, 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "1.5");
    n = TDecimalRecord::NumberToStandardText(int32_t{-7 * 65536}, out, &sylk, 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "-7");
    // An int32_t argument is read as fixed point, so 1 is 1/65536, written with all its 16 places.
    n = TDecimalRecord::NumberToStandardText(int32_t{1}, out, &sylk, 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "0.0000152587890625");

    // A record far outside the range of doubles still fits the room.
    TDecimalRecord far = Record("5", 32000);
    n = far.AsStandardFixed(out, &sylk, 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "5E+32000");
}

TEST_F(DecimalTextTest, GeneralLayouts) {
    TScanValueInfo sylk(true);
    // A null string makes the call supply one; later calls write into the same s, so one Release
    // at the end is enough.
    CStr* s = TDecimalRecord::FixedToGeneral(0x18000, 4, nullptr, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "1.5");
    EXPECT_EQ(s->Encoding(), kStrEncoding8Bit);
    // With true, 13 counts the digits after the first significant one; with false, the number
    // counts places after the point.
    TDecimalRecord::TNumToGeneral(1.0 / 3, 13, true, s, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "0.33333333333333");
    TDecimalRecord::TNumToGeneral(2.0 / 3, 2, false, s, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "0.67");
    TDecimalRecord::TNumToGeneral(6.02e23, 13, true, s, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "6.02E+23");

    // The type tag decides how the word is read: 0x28000 as fixed point is 2.5, while 40000 as an
    // integer stays 40000.
    TValue fixed(kTypeFixed, uintptr_t{0x28000});
    TDecimalRecord::NumberToGeneralFormat(&fixed, s, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "2.5");
    double d = 1e-10;
    TValue real(kTypeDouble, &d, sizeof d, false);
    TDecimalRecord::NumberToGeneralFormat(&real, s, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "1E-10");
    TValue integer(kTypeInt32, uintptr_t{40000});
    TDecimalRecord::NumberToGeneralFormat(&integer, s, &sylk, 0);
    EXPECT_EQ(s->ToUTF8(), "40000");
    s->Release();
}

TEST_F(DecimalTextTest, NumbersConvertToStringsInTheGeneralFormat) {
    THostLocaleSettings comma;
    comma.decimalSeparator = u",";
    comma.thousandsSeparator = u".";
    // The scan info is renewed after pinning so that conversions use these separators. The same
    // pair of calls at the end puts the host's own settings back for later tests.
    PinHostLocaleSettings(&comma);
    TArithmetic::GetNewApplScanInfo();
    // -3 passes through uint32_t so that its sign does not fill the upper half of a 64-bit word.
    // 1/65536 is about 0.000015, which is 0 at four places.
    const struct {
        TValue value;
        const char* text;
    } table[] = {
        {TValue(kTypeFixed, uintptr_t{0x18000}), "1,5"},
        {TValue(kTypeFixed, uintptr_t{1}), "0"}, // four places
        {TValue(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(-3 * 65536))), "-3"},
    };
    for (const auto& c : table) {
        CStr* s = c.value.AcquireStr();
        EXPECT_EQ(s->ToUTF8(), c.text);
        s->Release();
    }
    const double reals[] = {1e20, 0.1, -2.0 / 3};
    const char* const texts[] = {"1E+20", "0,1", "-0,66666666666667"};
    for (int i = 0; i < 3; ++i) {
        TValue v(kTypeDouble, &reals[i], sizeof(double), false);
        CStr* s = v.AcquireStr();
        EXPECT_EQ(s->ToUTF8(), texts[i]) << reals[i];
        s->Release();
    }
    PinHostLocaleSettings(nullptr);
    TArithmetic::GetNewApplScanInfo();
}

TEST(DigitWriters, PadToTheLargerOfTheCountAndTheMinimum) {
    char out[24];
    EXPECT_EQ(Int16ToDigits(7, out, 2), 2);
    EXPECT_EQ(std::string(out, 2), "07");
    // A minimum below the number's length does not cut it, and a minimum of 0 still writes one
    // digit for 0.
    EXPECT_EQ(Int16ToDigits(32767, out, 1), 5);
    EXPECT_EQ(std::string(out, 5), "32767");
    EXPECT_EQ(Int16ToDigits(12, out, 6), 6);
    EXPECT_EQ(std::string(out, 6), "000012");
    EXPECT_EQ(Int32ToDigits(2147483647, out, 0), 10);
    EXPECT_EQ(std::string(out, 10), "2147483647");
    EXPECT_EQ(Int32ToDigits(0, out, 0), 1);
    EXPECT_EQ(out[0], '0');
    char16_t wide[12];
    // This writer returns the end of the text instead of a count.
    char16_t* end = Int32ToUniDigits(305, wide, 4);
    EXPECT_EQ(end - wide, 4);
    EXPECT_EQ(std::u16string(wide, 4), u"0305");
}

} // namespace
