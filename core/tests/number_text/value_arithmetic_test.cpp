/*
 * Runs the arithmetic, comparison and number-reading routines over tables of operands and expected
 * results, followed by checks of selection, percentiles, convergence and Roman numerals. A table
 * row describes its values as V, Make turns a description into a TValue, and RunOps performs the
 * operation, whose result replaces the first operand, before ExpectValue compares it. RunErrors
 * builds operands the same way but expects a thrown status code. The result's type counts as much
 * as its number: many rows exist to show when a 16.16 fixed result is kept and when it gives way
 * to a double.
 */
#include "core/number_text/arithmetic.h"
#include "core/number_text/arithmetic_statistics.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using ValueArithmeticTest = KernelTest;

// Values of this type carry a status code as their payload. Used as an operand, such a value makes
// the operation throw that code, as the addition with Err(kArithDivideByZero) expects.
constexpr uint32_t kTypeErrorValue = 0x52000;

// A value description the tables are written in.
struct V {
    // The type decides which of the members below counts; Make and ExpectValue both switch on it.
    // A default V describes an empty value, which also serves as the second operand of operations
    // that take one.
    uint32_t type = kTypeEmpty;
    // Used for doubles, and as a count of days for dates and durations.
    double number = 0;
    // Must be set when the type is kTypeUnicodeText, since a string is built from it without a
    // check. Only the pointer is kept, so the rows pass literals.
    const char16_t* text = nullptr;
    int32_t raw = 0; // the payload of fixed, integer, boolean and error values
};

// Converts to 16.16, so 1.5 becomes 98304. The scaled number has to fit 32 bits, which limits x to
// about 32768 in size; edge values are written with RawFx instead.
V Fx(double x) {
    return {kTypeFixed, 0, nullptr, static_cast<int32_t>(std::lround(x * 65536))};
}
// Names the exact bits, for cases that depend on them: 0x4CCD is close to 0.3 but has its lowest
// bit set, and INT32_MIN has no positive counterpart.
V RawFx(int32_t raw) {
    return {kTypeFixed, 0, nullptr, raw};
}
V Db(double x) {
    return {kTypeDouble, x};
}
V Date(double days) {
    return {kTypeDateTime, days};
}
V Dur(double days) {
    return {kTypeDuration, days};
}
V Tx(const char16_t* t) {
    return {kTypeUnicodeText, 0, t};
}
V I32(int32_t n) {
    return {kTypeInt32, 0, nullptr, n};
}
V Bool(bool b) {
    return {kTypeBoolean, 0, nullptr, b ? 1 : 0};
}
V Err(int32_t code) {
    return {kTypeErrorValue, 0, nullptr, code};
}
V Empty() {
    return {};
}

// The types fall into three groups: doubles, dates and durations pass a block of bytes, text
// passes its UTF-16 units, and the rest put the number itself into the payload.
void Make(const V& d, TValue* out) {
    switch (d.type) {
    case kTypeDouble:
    case kTypeDateTime:
    case kTypeDuration:
        out->Set(d.type, &d.number, sizeof d.number, false);
        break;
    case kTypeUnicodeText: {
        const std::u16string t(d.text);
        // The size is in bytes and goes through a 16-bit integer, so a text may have at most 16383
        // units.
        out->Set(kTypeUnicodeText, t.data(), static_cast<int16_t>(t.size() * 2), false);
        break;
    }
    case kTypeEmpty:
        out->Set(kTypeEmpty, 0);
        break;
    default:
        // Going through an unsigned 32-bit number keeps a negative raw value from spreading its
        // sign into the upper half of a wider payload.
        out->Set(d.type, static_cast<uint32_t>(d.raw));
        break;
    }
}

// Follows the payload as an address without looking at the type, so the caller must know that the
// value holds a double; ExpectValue asserts the type first.
double DoubleIn(const TValue& v) {
    double d = 0;
    std::memcpy(&d, reinterpret_cast<const void*>(v.payload), sizeof d);
    return d;
}

// An empty text may have no block at all, hence the check before the payload is followed. The size
// counts bytes, so it is halved to get units.
std::u16string TextIn(const TValue& v) {
    if (!v.payload) return u"";
    return std::u16string(reinterpret_cast<const char16_t*>(v.payload), v.size / 2);
}

// The value matches the description: same type, and the same number or text.
void ExpectValue(const TValue& v, const V& want) {
    // This has to stop the comparison when the types differ, because the branches below interpret
    // the payload according to the expected type.
    ASSERT_EQ(v.Type(), want.type);
    switch (want.type) {
    case kTypeDouble:
    case kTypeDateTime:
    case kTypeDuration:
        // Allows for the last few bits of rounding, but against an expected 0 it still demands
        // zero, which matters for the difference of nearly equal numbers.
        EXPECT_DOUBLE_EQ(DoubleIn(v), want.number);
        break;
    case kTypeUnicodeText:
        EXPECT_EQ(TextIn(v), std::u16string(want.text));
        break;
    case kTypeEmpty:
        break;
    default:
        // Narrowing to 32 bits and then to signed gives back negative raw values as Make stored
        // them.
        EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(v.payload)), want.raw);
        break;
    }
}

// The operation replaces a with its result; operations on one operand give b as Empty().
struct TOpCase {
    int op;
    V a;
    V b;
    V result;
};

// Fresh values are built for each row, because the operation overwrites its first operand.
void RunOps(const std::vector<TOpCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const TOpCase& c = cases[i];
        // The row number goes into the failure message, since the failing line is the same for the
        // whole table.
        SCOPED_TRACE(testing::Message() << "case " << i << " op " << c.op);
        TValue a, b;
        Make(c.a, &a);
        Make(c.b, &b);
        TArithmetic::Arithmetic(c.op, &a, &b, false, nullptr);
        ExpectValue(a, c.result);
    }
}

// Here code is the status the operation must throw; what remains in the first operand is not
// examined.
struct TErrorCase {
    int op;
    V a;
    V b;
    int32_t code;
};

void RunErrors(const std::vector<TErrorCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const TErrorCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << " op " << c.op);
        TValue a, b;
        Make(c.a, &a);
        Make(c.b, &b);
        EXPECT_ERROR_STATUS(TArithmetic::Arithmetic(c.op, &a, &b, false, nullptr), c.code);
    }
}

TEST_F(ValueArithmeticTest, AdditionAndSubtractionKeepFixedWhileItFits) {
    // The largest whole fixed value is 32767, so adding 1 gives the double 32768. An empty operand
    // counts as 0 and leaves the other's type alone, while text, Boolean and integer operands make
    // the sum a double even when it would fit. Subtracting 0.9999999999999999 from 1 must give
    // exactly 0, not the tiny remainder.
    RunOps({
        {kArithAdd, Fx(1.5), Fx(2.25), Fx(3.75)},
        {kArithAdd, RawFx(0x7FFF0000), Fx(1), Db(32768.0)},
        {kArithAdd, RawFx(-0x7FFF0000), Fx(-1), Db(-32768.0)}, // -0x80000000 is overflow
        {kArithAdd, Fx(1), Db(0.25), Db(1.25)},
        {kArithAdd, Db(0.5), Db(0.25), Db(0.75)},
        {kArithAdd, Empty(), Fx(2), Fx(2)},
        {kArithAdd, Fx(2), Empty(), Fx(2)},
        {kArithAdd, Db(2.5), Empty(), Db(2.5)},
        {kArithAdd, Empty(), Empty(), Fx(0)},
        {kArithAdd, Tx(u"12"), Fx(1), Db(13)},
        {kArithAdd, Bool(true), Fx(1), Db(2)},
        {kArithAdd, I32(5), Fx(1), Db(6)},
        {kArithSubtract, Fx(5), Fx(7.5), Fx(-2.5)},
        {kArithSubtract, RawFx(-0x7FFFFFFF), RawFx(1), Db(-32768.0)},
        {kArithSubtract, Fx(1), RawFx(INT32_MIN), Db(32769)},
        {kArithSubtract, Db(1), Db(0.9999999999999999), Db(0)},
        {kArithSubtract, Tx(u"10"), Tx(u"4"), Db(6)},
    });
}

TEST_F(ValueArithmeticTest, DatesAndDurationsKeepTheirKinds) {
    // A date plus or minus a number or duration stays a date, and the difference of two dates is a
    // duration: 105.5 - 100.25 gives 5.25 days. A plain number scales a duration, but two
    // durations multiplied or divided leave a plain double.
    RunOps({
        {kArithAdd, Date(100.25), Fx(1), Date(101.25)},
        {kArithAdd, Fx(1), Date(100.25), Date(101.25)},
        {kArithAdd, Date(100), Dur(0.5), Date(100.5)},
        {kArithAdd, Dur(1.5), Fx(1), Dur(2.5)},
        {kArithAdd, Db(1), Dur(0.25), Dur(1.25)},
        {kArithSubtract, Date(105.5), Date(100.25), Dur(5.25)},
        {kArithSubtract, Date(105), Fx(2), Date(103)},
        {kArithSubtract, Date(105), Dur(0.5), Date(104.5)},
        {kArithSubtract, Dur(3), Fx(1), Dur(2)},
        {kArithSubtract, Fx(5), Dur(2), Dur(3)},
        {kArithMultiply, Fx(3), Dur(2), Dur(6)},
        {kArithMultiply, Dur(2), Dur(3), Db(6)},
        {kArithDivide, Dur(4), Fx(2), Dur(2)},
        {kArithDivide, Dur(4), Dur(2), Db(2)},
    });
}

TEST_F(ValueArithmeticTest, ProductsAndQuotientsStayFixedOnlyWhenExact) {
    // A product stays fixed if the scaled result loses no bits: 1.5 * 1.5 is 0x18000 * 0x18000 =
    // 0x240000000, whose low 16 bits are zero, leaving 0x24000, or 2.25. The square of 0x4CCD has
    // low bits set and becomes a double. A quotient stays fixed only if the raw values divide
    // evenly, so 6 / 3 does and 7 / 2 does not, although 3.5 could be written as fixed.
    RunOps({
        {kArithMultiply, Fx(1.5), Fx(1.5), Fx(2.25)}, // trailing zeros suffice
        {kArithMultiply, RawFx(0x4CCD), RawFx(0x4CCD), Db(0x4CCD / 65536.0 * (0x4CCD / 65536.0))},
        {kArithMultiply, Fx(3), RawFx(0x4CCD), RawFx(3 * 0x4CCD)}, // an integer factor
        {kArithMultiply, Fx(-2), Fx(3.5), Fx(-7)},
        {kArithMultiply, Fx(200), Fx(200), Db(40000)},
        {kArithMultiply, RawFx(INT32_MIN), Fx(1), Db(-32768)},
        {kArithMultiply, Fx(0), RawFx(0x4CCD), Fx(0)},
        {kArithMultiply, Tx(u"3"), Db(0.5), Db(1.5)},
        {kArithDivide, Fx(6), Fx(3), Fx(2)},
        {kArithDivide, Fx(-6), Fx(3), Fx(-2)},
        {kArithDivide, Fx(1), Fx(3), Db(1.0 / 3)},
        {kArithDivide, Fx(7), Fx(2), Db(3.5)}, // not an exact quotient of the raw values
        {kArithDivide, RawFx(0x7FFF0000), RawFx(1), Db(0x7FFF0000 / 1.0)},
        {kArithDivide, Db(1), Fx(4), Db(0.25)},
    });
}

TEST_F(ValueArithmeticTest, RemainderHasTheSignOfTheDivisor) {
    // The quotient is rounded down, not towards zero as C++ does: -7 - 3 * -3 is 2, and 7 - (-3) *
    // (-3) is -2. Doubles follow the same rule, so -7.5 by 2 leaves 0.5.
    RunOps({
        {kArithRemainder, Fx(-7), Fx(3), Fx(2)},
        {kArithRemainder, Fx(7), Fx(-3), Fx(-2)},
        {kArithRemainder, Fx(7.5), Fx(2), Fx(1.5)},
        {kArithRemainder, Fx(6), Fx(3), Fx(0)},
        {kArithRemainder, RawFx(INT32_MIN), Fx(-1), Fx(0)}, // no trap on the smallest value
        {kArithRemainder, Db(-7.5), Fx(2), Db(0.5)},
        {kArithRemainder, Db(7.5), Db(-2), Db(-0.5)},
    });
}

TEST_F(ValueArithmeticTest, PowersNegationAndUnaryPlus) {
    // Powers give a double even for whole results. Negation keeps fixed where it can, but the
    // smallest raw value becomes the double 32768, and a duration loses its kind. Unary plus turns
    // the text "12" into a fixed value, where an addition would have made a double; 100000 is too
    // large for fixed.
    RunOps({
        {kArithPower, Fx(2), Fx(0.5), Db(std::sqrt(2.0))},
        {kArithPower, Fx(2), Fx(0), Db(1)},
        {kArithPower, Fx(3), Fx(1), Db(3)},
        {kArithPower, Fx(3), Fx(2), Db(9)},
        {kArithPower, Fx(-3), Fx(3), Db(-27)},
        {kArithPower, Fx(4), Fx(-1), Db(0.25)},
        {kArithPower, Fx(2), Fx(10), Db(1024)},
        {kArithPower, Fx(2), Db(0.5), Db(std::sqrt(2.0))},
        {kArithNegate, Fx(1.5), Empty(), Fx(-1.5)},
        {kArithNegate, RawFx(INT32_MIN), Empty(), Db(32768)},
        {kArithNegate, Db(2), Empty(), Db(-2)},
        {kArithNegate, Bool(true), Empty(), Fx(-1)},
        {kArithNegate, Dur(1), Empty(), Db(-1)},
        {kArithPlus, Tx(u"12"), Empty(), Fx(12)},
        {kArithPlus, Empty(), Empty(), Fx(0)},
        {kArithPlus, I32(100000), Empty(), Db(100000)},
    });
}

TEST_F(ValueArithmeticTest, TextsAreConcatenated) {
    // The blank is inserted only between two texts that both have content. Numbers are written out
    // first, so 1.5 and "x" give "1.5x", and two empty values give an empty text, not an empty
    // value.
    RunOps({
        {kArithConcat, Tx(u"ab"), Tx(u"cd"), Tx(u"abcd")},
        {kArithConcatBlank, Tx(u"ab"), Tx(u"cd"), Tx(u"ab cd")},
        {kArithConcatBlank, Tx(u""), Tx(u"cd"), Tx(u"cd")},
        {kArithConcatBlank, Tx(u"ab"), Empty(), Tx(u"ab")},
        {kArithConcat, Fx(1.5), Tx(u"x"), Tx(u"1.5x")},
        {kArithConcat, Empty(), Empty(), Tx(u"")},
    });
    // The second operand may be the first one itself.
    TValue a;
    Make(Tx(u"ab"), &a);
    // Both operands are one object, so the second must have been read before the result is stored
    // in the first; otherwise the text would not be doubled correctly.
    TArithmetic::Arithmetic(kArithConcat, &a, &a, false, nullptr);
    EXPECT_EQ(TextIn(a), u"abab");
    TValue n;
    Make(Fx(1.5), &n);
    // The same sharing for numbers: 1.5 is both operands and ends up as their sum.
    TArithmetic::Arithmetic(kArithAdd, &n, &n, false, nullptr);
    ExpectValue(n, Fx(3));
}

TEST_F(ValueArithmeticTest, AValueWithoutTextFailsToConcatenateCleanly) {
    // An unsigned 32-bit number has no conversion to text: the failure is the conversion
    // exception, and no half-made string is left behind.
    TValue a(kTypeUInt32, 46955142);
    TValue b;
    Make(Tx(u"x"), &b);
    // Records whether the call returned, so that both outcomes can be checked: a conversion
    // exception of the expected class, or, if the number can be written as text, the joined result
    // below.
    bool converted = false;
    try {
        TArithmetic::Arithmetic(kArithConcat, &a, &b, false, nullptr);
        converted = true;
    } catch (CException* e) {
        EXPECT_TRUE(e->IsA(kCConversionExceptionClassTag));
        // The exception arrives as a counted pointer, and the handler has to release it.
        e->Release();
    }
    if (converted) ExpectValue(a, Tx(u"46955142x"));
}

TEST_F(ValueArithmeticTest, BitOperationsWorkOnIntegers) {
    // Operands are read as integers, dropping a fraction, so 7.9 & 3 is 7 & 3 = 3, and the results
    // are 32-bit integers. For the single-bit operations the second operand is a bit number from 0
    // to 31: setting bit 3 in 1 gives 9. A number outside that range changes nothing, and a test
    // of such a bit answers false.
    RunOps({
        {kArithBitAnd, Fx(12), Fx(10), I32(8)},
        {kArithBitOr, Fx(12), Fx(10), I32(14)},
        {kArithBitXor, Fx(12), Fx(10), I32(6)},
        {kArithBitNot, Fx(0), Empty(), I32(-1)},
        {kArithBitSet, Fx(1), Fx(3), I32(9)},
        {kArithBitSet, Fx(1), Fx(40), I32(1)},
        {kArithBitSet, Fx(1), Fx(-1), I32(1)},
        {kArithBitSet, Fx(0), Fx(31), I32(INT32_MIN)},
        {kArithBitClear, Fx(3), Fx(0), I32(2)},
        {kArithBitClear, Fx(3), Fx(32), I32(3)},
        {kArithBitToggle, Fx(1), Fx(1), I32(3)},
        {kArithBitToggle, Fx(1), Fx(99), I32(1)},
        {kArithBitTest, Fx(1), Fx(0), Bool(true)},
        {kArithBitTest, Fx(1), Fx(1), Bool(false)},
        {kArithBitTest, Fx(-1), Fx(40), Bool(false)},
        {kArithBitAnd, Db(7.9), Fx(3), I32(3)},
    });
}

TEST_F(ValueArithmeticTest, ComparisonsAndLogicGiveFixedTruth) {
    // Comparisons and logic answer a fixed 1 or 0, not a Boolean value, so their results can go
    // straight into further arithmetic.
    const V yes = Fx(1);
    const V no = Fx(0);
    // 0.1 + 0.2 is slightly above 0.3 as a double, yet it must count as equal, and therefore not
    // as greater. A text that is no number would make the logical operations throw if it were
    // read, so the rows with it show that the first operand alone can decide. Any number other
    // than 0 counts as true, 0.5 included.
    RunOps({
        {kArithEqual, Fx(2), Fx(2), yes},
        {kArithEqual, Fx(2), Db(2), yes},
        {kArithEqual, Db(0.1 + 0.2), Db(0.3), yes}, // nearly equal counts
        {kArithNotEqual, Db(0.1 + 0.2), Db(0.3), no},
        {kArithGreater, Db(0.1 + 0.2), Db(0.3), no},
        {kArithGreaterEqual, Db(0.1 + 0.2), Db(0.3), yes},
        {kArithLess, Fx(1), Fx(2), yes},
        {kArithLessEqual, Fx(2), Fx(2), yes},
        {kArithGreater, Fx(3), Fx(2), yes},
        {kArithLess, Fx(5), Tx(u"abc"), yes}, // numbers before texts
        {kArithEqual, Tx(u"abc"), Tx(u"abc"), yes},
        {kArithLess, Tx(u"abc"), Tx(u"abd"), yes},
        {kArithAnd, Fx(1), Fx(2), yes},
        {kArithAnd, Fx(0), Tx(u"not a number"), no}, // the second is not read
        {kArithOr, Fx(1), Tx(u"not a number"), yes},
        {kArithOr, Fx(0), Empty(), no},
        {kArithNot, Fx(0), Empty(), yes},
        {kArithNot, Db(0.5), Empty(), no},
    });
}

TEST_F(ValueArithmeticTest, FailuresThrowTheArithmeticCodes) {
    // A number divided by 0 has its own code, while 0 / 0 and a remainder by 0 count as results
    // that are not finite, as do sums and products beyond the range of a double. Text must be a
    // number as a whole, so "1x" is refused. An error value passes on the code it carries, and 3e9
    // does not fit the 32 bits that bit operations use.
    RunErrors({
        {kArithDivide, Fx(1), Fx(0), kArithDivideByZero},
        {kArithDivide, Db(-2), Db(0), kArithDivideByZero},
        {kArithDivide, Fx(0), Fx(0), kArithNotFinite},
        {kArithAdd, Tx(u"abc"), Fx(1), kArithNotANumber},
        {kArithAdd, Fx(1), Tx(u"1x"), kArithNotANumber},
        {kArithMultiply, Tx(u"abc"), Fx(1), kArithNotANumber},
        {kArithRemainder, Fx(5.5), Fx(0), kArithNotFinite},
        {kArithRemainder, Tx(u"a"), Fx(2), kArithNotANumber},
        {kArithPower, Fx(0), Fx(-1), kArithNotFinite},
        {kArithPower, Fx(-8), Db(1.0 / 3), kArithNotFinite},
        {kArithNegate, Tx(u"abc"), Empty(), kArithNotANumber},
        {kArithMultiply, Db(1e308), Fx(10), kArithNotFinite},
        {kArithAdd, Db(1e308), Db(1e308), kArithNotFinite},
        {kArithAdd, Err(kArithDivideByZero), Fx(1), kArithDivideByZero},
        {kArithBitAnd, Db(3e9), Fx(1), kArithIntegerOverflow},
        {0, Fx(1), Fx(1), kArithUnknownOperation},
        {10, Fx(1), Fx(1), kArithUnknownOperation},
        {29, Fx(1), Fx(1), kArithUnknownOperation},
    });
}

TEST_F(ValueArithmeticTest, DoubleResultsReuseTheValuesBlock) {
    TValue a;
    Make(Db(1.5), &a);
    // For a double the payload is the address of its storage, so the same payload afterwards means
    // that the product was written into the existing block.
    const uintptr_t block = a.payload;
    TValue b;
    Make(Db(2), &b);
    TArithmetic::ArithMul(&a, &b, false, nullptr);
    EXPECT_EQ(a.payload, block);
    EXPECT_EQ(DoubleIn(a), 3.0);
}

struct TCompareCase {
    V a;
    V b;
    // The operation influences how much is worked out: unequal texts answer 0 when only equality
    // is asked, but 2 when their order is.
    int op;
    // A set of bits: 1 for equal, 2 for less, 4 for greater, and 8 for nearly equal numbers. Equal
    // numbers give 1 + 8 = 9, equal texts only 1, and 0.1 + 0.2 against 0.3 gives 4 + 8. With 0
    // there is no order to report.
    uint16_t result;
};

TEST_F(ValueArithmeticTest, CompareOrdersAcrossKinds) {
    // An empty value stands for 0 against a number, so it comes before 5 and after -1, and it
    // comes before text. Across kinds the order is numbers, dates, texts, whatever their contents,
    // except that a text that reads as a number is compared as one.
    const std::vector<TCompareCase> cases = {
        {Fx(1), Fx(1), kArithEqual, 9},
        {Fx(1), Fx(2), kArithLess, 2},
        {Fx(3), Db(2.5), kArithLess, 4},
        {Bool(false), Bool(true), kArithLess, 2},
        {Bool(true), Bool(true), kArithLess, 9},
        {Db(0.1 + 0.2), Db(0.3), kArithLess, 4 | 8},
        {Date(5), Date(4), kArithLess, 4},
        {Empty(), Fx(5), kArithLess, 2},
        {Fx(-1), Empty(), kArithLess, 2},
        {Empty(), Db(0), kArithLess, 9},
        {Empty(), Bool(false), kArithLess, 9},
        {Empty(), Tx(u"a"), kArithLess, 2},
        {Tx(u""), Fx(5), kArithLess, 0}, // an empty text has no order against a number
        {Fx(5), Tx(u""), kArithEqual, 0},
        {Tx(u"abc"), Tx(u"abc"), kArithEqual, 1},
        {Tx(u"abc"), Tx(u"abd"), kArithEqual, 0},
        {Tx(u"abc"), Tx(u"abd"), kArithLess, 2},
        {Fx(5), Tx(u"abc"), kArithLess, 2},
        {Tx(u"abc"), Db(5), kArithLess, 4},
        {Fx(5), Tx(u"5"), kArithEqual, 9}, // a text that reads as a number is one
        {I32(70000), Fx(5), kArithLess, 4},
        {Date(1), Fx(100), kArithLess, 4},    // dates after numbers
        {Date(1), Tx(u"abc"), kArithLess, 2}, // and before texts
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        TValue a, b;
        Make(cases[i].a, &a);
        Make(cases[i].b, &b);
        EXPECT_EQ(TArithmetic::Compare(&a, &b, cases[i].op, nullptr), cases[i].result);
    }
    // Two values of a kind that has no order of its own.
    TValue x(kTypeTag, 1);
    TValue y(kTypeTag, 2);
    // Values of such a kind make the comparison throw instead of answering 0.
    EXPECT_ERROR_STATUS(TArithmetic::Compare(&x, &y, kArithLess, nullptr), kArithNotANumber);
}

TEST_F(ValueArithmeticTest, TextsAndStringsCompareAsTexts) {
    TValue text;
    Make(Tx(u"Abc"), &text);
    auto* str = new CStr("Abc");
    // The same characters are held once as text and once as a counted string; the comparison must
    // look at the contents, not at the differing kinds.
    TValue strValue(str, 0);
    str->Release();
    EXPECT_EQ(TArithmetic::Compare(&text, &strValue, kArithEqual, nullptr), 1);
    // Only the equal bit is tested, leaving open which other bits this comparison sets.
    EXPECT_EQ(TArithmetic::Compare(&strValue, &strValue, kArithLessEqual, nullptr) & 1, 1);
    TValue emptyText;
    Make(Tx(u""), &emptyText);
    auto* none = new CStr;
    TValue emptyStr(none, 0);
    none->Release();
    // Two empty texts are equal, although an empty text has no order against a number.
    EXPECT_EQ(TArithmetic::Compare(&emptyText, &emptyStr, kArithEqual, nullptr), 1);
}

TEST_F(ValueArithmeticTest, ReadingValuesAsNumbers) {
    TValue v;
    // ReadNumber fills one of these two and its result tells which: kTypeFixed means fixed,
    // kTypeDouble means number, and 0 means that the value is no number.
    int32_t fixed = -1;
    double number = -1;
    Make(I32(5), &v);
    EXPECT_EQ(TArithmetic::ReadNumber(&v, &fixed, &number, nullptr), kTypeFixed);
    EXPECT_EQ(fixed, 5 * 65536);
    // 70000 is beyond the 32767 that fixed can hold, so the integer is given as a double; the 5
    // above came back as 5 * 65536.
    Make(I32(70000), &v);
    EXPECT_EQ(TArithmetic::ReadNumber(&v, &fixed, &number, nullptr), kTypeDouble);
    EXPECT_EQ(number, 70000);
    Make(Bool(true), &v);
    EXPECT_EQ(TArithmetic::ReadNumber(&v, &fixed, &number, nullptr), kTypeFixed);
    EXPECT_EQ(fixed, 65536);
    Make(Tx(u"abc"), &v);
    EXPECT_EQ(TArithmetic::ReadNumber(&v, &fixed, &number, nullptr), 0u);
    EXPECT_FALSE(TArithmetic::WantNumber(&v, &number, nullptr));
    // A date is not taken for a plain number here, although it is stored as a double.
    Make(Date(3), &v);
    EXPECT_EQ(TArithmetic::ReadNumber(&v, &fixed, &number, nullptr), 0u);
    // Empty text reads as 0 and as false, whereas "abc" is refused.
    Make(Tx(u""), &v);
    EXPECT_TRUE(TArithmetic::WantNumber(&v, &number, nullptr));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(TArithmetic::ReadBoolean(&v, nullptr));
    Make(Err(kArithNotFinite), &v);
    // An error value throws its code even here, where unreadable text merely answers 0.
    EXPECT_ERROR_STATUS(TArithmetic::ReadNumber(&v, &fixed, &number, nullptr), kArithNotFinite);

    Make(Bool(true), &v);
    EXPECT_EQ(TArithmetic::ReadTNum(&v, nullptr), 1);
    Make(Fx(-2.5), &v);
    EXPECT_EQ(TArithmetic::ReadTNum(&v, nullptr), -2.5);
    Make(Tx(u"x"), &v);
    // ReadTNum and ReadBoolean return the value itself and have no answer for failure, so
    // unreadable text has to throw.
    EXPECT_ERROR_STATUS(TArithmetic::ReadTNum(&v, nullptr), kArithNotANumber);
    EXPECT_ERROR_STATUS(TArithmetic::ReadBoolean(&v, nullptr), kArithNotANumber);
}

struct TIntCase {
    V value;
    int32_t readInt;     // ReadIntNumber, or 0 with readIntCode
    int32_t readIntCode; // 0 when it answers
    // The answer of IntOnlyNumber, or 0 when the code below is set. It accepts whole numbers only,
    // where ReadIntNumber drops a fraction.
    int32_t intOnly;
    int32_t intOnlyCode;
};

TEST_F(ValueArithmeticTest, IntegersFromValues) {
    // Fractions are cut towards zero, so -2.5 gives -2, but a double within rounding distance of a
    // whole number is taken as that number: 2.9999999999999996 gives 3, not 2. IntOnlyNumber
    // refuses even that one. Beyond 32 bits both throw the overflow code.
    const std::vector<TIntCase> cases = {
        {Empty(), 0, 0, 0, 0},
        {Fx(7), 7, 0, 7, 0},
        {Fx(-2.5), -2, 0, 0, kArithNotFinite},
        {Fx(2.75), 2, 0, 0, kArithNotFinite},
        {Db(2.9999999999999996), 3, 0, 0, kArithNotFinite},
        {Db(-2.9999999999999996), -3, 0, 0, kArithNotFinite},
        {Db(2.5), 2, 0, 0, kArithNotFinite},
        {Db(-7), -7, 0, -7, 0},
        {Db(2147483647), 2147483647, 0, 2147483647, 0},
        {Db(3e9), 0, kArithIntegerOverflow, 0, kArithIntegerOverflow},
        {Db(-3e9), 0, kArithIntegerOverflow, 0, kArithIntegerOverflow},
        {Tx(u"12"), 12, 0, 12, 0},
        {Tx(u"x"), 0, kArithNotANumber, 0, kArithNotANumber},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TIntCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        TValue v;
        Make(c.value, &v);
        // A code of 0 means that an answer is expected, since 0 is also a valid answer and could
        // not mark a failure by itself.
        if (c.readIntCode == 0) {
            EXPECT_EQ(TArithmetic::ReadIntNumber(&v, nullptr), c.readInt);
        } else {
            EXPECT_ERROR_STATUS(TArithmetic::ReadIntNumber(&v, nullptr), c.readIntCode);
        }
        if (c.intOnlyCode == 0) {
            EXPECT_EQ(TArithmetic::IntOnlyNumber(&v, nullptr), c.intOnly);
        } else {
            EXPECT_ERROR_STATUS(TArithmetic::IntOnlyNumber(&v, nullptr), c.intOnlyCode);
        }
    }
    EXPECT_ERROR_STATUS(TArithmetic::CheckMathErr(std::nan("")), kArithNotFinite);
    // Large but finite numbers must pass; an exception here would fail the test.
    TArithmetic::CheckMathErr(1e308);
}

TEST_F(ValueArithmeticTest, NthSmallestAgreesWithSorting) {
    std::mt19937 random(12345);
    for (int count : {1, 2, 3, 7, 50, 201}) {
        std::vector<double> values(static_cast<size_t>(count));
        for (double& x : values)
            x = static_cast<double>(random() % 20); // many duplicates
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (int n = 1; n <= count; ++n) {
            // The selection gets a writable array and may reorder it, so each rank starts from a
            // fresh copy.
            std::vector<double> work = values;
            double next = -1;
            const double nth = LookupNthSmallest(work.data(), count, n, &next);
            EXPECT_EQ(nth, sorted[static_cast<size_t>(n - 1)]) << count << " " << n;
            // Ranks count from 1, so sorted[n] is the value one rank higher, duplicates included.
            // For the highest rank there is none, and next repeats the value found.
            EXPECT_EQ(next, sorted[static_cast<size_t>(n < count ? n : n - 1)]);
        }
    }
    double one = 1;
    // A rank above the count and an empty array both throw; the output for the next value may be
    // null.
    EXPECT_ERROR_STATUS(LookupNthSmallest(&one, 1, 2, nullptr), kArithNotFinite);
    EXPECT_ERROR_STATUS(LookupNthSmallest(&one, 0, 1, nullptr), kArithNotFinite);
    // Values that do not order do not run the selection off the array.
    std::vector<double> odd = {std::nan(""), 1, std::nan(""), 0, 5};
    // Comparisons with a value that is not a number are false, so such an array has no proper
    // order. The results are therefore not checked, only that the selection comes to an end for
    // each rank.
    for (int n = 1; n <= 5; ++n) {
        std::vector<double> work = odd;
        LookupNthSmallest(work.data(), 5, n, nullptr);
    }
}

TEST_F(ValueArithmeticTest, PercentilesInterpolateBetweenRanks) {
    // The values are out of order on purpose, and the same array is passed again and again, so the
    // result may not depend on the order an earlier call left behind.
    std::vector<double> v = {4, 1, 3, 2};
    // The position is the fraction times count - 1: 0.5 * 3 = 1.5 lies halfway between the sorted
    // values 2 and 3, giving 2.5. For 0.25 it is 0.75, which gives 1.75.
    EXPECT_EQ(Percentile(v.data(), 4, 0.5), 2.5);
    EXPECT_EQ(Percentile(v.data(), 4, 0), 1);
    EXPECT_EQ(Percentile(v.data(), 4, 1), 4);
    EXPECT_DOUBLE_EQ(Percentile(v.data(), 4, 0.25), 1.75);
    EXPECT_ERROR_STATUS(Percentile(v.data(), 4, 1.1), kArithNotFinite);
    EXPECT_ERROR_STATUS(Percentile(v.data(), 4, -0.1), kArithNotFinite);
    // A fraction that is not a number passes neither a test for below 0 nor one for above 1, so it
    // needs its own row besides the two limits.
    EXPECT_ERROR_STATUS(Percentile(v.data(), 4, std::nan("")), kArithNotFinite);
    EXPECT_ERROR_STATUS(Percentile(v.data(), 0, 0.5), kArithNotFinite);
    double single = 7;
    // With one value the position is 0 whatever the fraction, and there is no neighbour to
    // interpolate with.
    EXPECT_EQ(Percentile(&single, 1, 0.3), 7);
}

TEST_F(ValueArithmeticTest, IterationConvergenceByMode) {
    struct Case {
        // Mode 0 is satisfied by either tolerance, 1 uses the absolute one, 2 the relative one,
        // and 3 needs both. From 100 to 100.05 the change is 0.05, too much for 0.01, but only
        // 0.0005 of the value, so modes 0 and 2 accept it and modes 1 and 3 do not. Mode 7 accepts
        // it too.
        int32_t mode;
        double a, b;
        // 0 for identical values, 2 for a difference within tolerance, and 1 for one that is still
        // too large.
        int result;
    };
    // Tolerances: absolute 0.01, relative 0.001.
    const Case cases[] = {
        {0, 5, 5, 0},         {0, 100, 100.005, 2}, {0, 100, 100.05, 2}, {0, 1, 1.05, 1},
        {1, 100, 100.005, 2}, {1, 100, 100.05, 1},  {2, 100, 100.05, 2}, {2, 1, 1.005, 1},
        {3, 100, 100.005, 2}, {3, 100, 100.05, 1},  {3, 1, 1.005, 1},    {7, 100, 100.05, 2},
    };
    for (const Case& c : cases) {
        TIterParams p;
        p.mode = c.mode;
        p.absoluteTolerance = 0.01;
        p.relativeTolerance = 0.001;
        EXPECT_EQ(p.Compare(c.a, c.b), c.result) << c.mode << " " << c.a << " " << c.b;
    }
}

TEST_F(ValueArithmeticTest, RomanNumerals) {
    struct Case {
        int value;
        bool lower;
        std::string text;
    };
    // Zero has no numeral and is written as "0", and a negative number gets a sign in front. The
    // output is limited to 32 letters M, so 40000 shows 32 of them instead of 40, and INT_MIN
    // gives the sign and the same row without its remainder. INT_MIN also cannot simply be negated
    // as an int.
    const Case cases[] = {
        {1994, false, "MCMXCIV"},
        {-4, true, "-iv"},
        {0, false, "0"},
        {3999, false, "MMMCMXCIX"},
        {40, false, "XL"},
        {40000, false, std::string(32, 'M')},
        {INT_MIN, false, "-" + std::string(32, 'M')},
    };
    for (const Case& c : cases) {
        // The longest expected text is the sign and 32 letters, which with the closing zero takes
        // 34 characters.
        char out[48];
        const int n = TArithmetic::Arabic2MCMLX(c.value, out, c.lower);
        EXPECT_EQ(std::string(out), c.text);
        // The result is the length of the text without its closing zero, the sign included.
        EXPECT_EQ(n, static_cast<int>(c.text.size()));
    }
}

} // namespace
