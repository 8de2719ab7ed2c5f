// The built-in functions, called by formulas compiled from text and run by the interpreter
// for a component of the formula world: a table of formulas and their results per family,
// the errors each family names, and the edge cases of empty and text arguments and dates.
#include "calc/format/format_list.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/interpreter/interpreter.h"
#include "calc/tests/functions/function_call_fixture.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class BuiltinFunctionsTest : public FunctionCallTest {
protected:
    // The base class has to go first, because the group taken out of the name list here comes from
    // it.
    void SetUp() override {
        FunctionCallTest::SetUp();
        // The world's own functions of the same names give way to the program's.
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
    }
    // Undoes SetUp in reverse: the built-in group and the interpreter's stacks go first, and the
    // base class ends the world last.
    void TearDown() override {
        CCalcFunctionGroup::Uninstall();
        CInterpreter::CloseStacks();
        FunctionCallTest::TearDown();
    }
};

// The tables of formulas and what they give.
class BuiltinTable : public BuiltinFunctionsTest {};

} // namespace

TEST_F(BuiltinTable, LogicalAndInformationFunctions) {
    // A 1/0 in an argument that is not needed shows that evaluation is lazy: IF(1;2;1/0) gives 2,
    // AND stops at the first 0, OR at the first true value, and CHOOSE takes only the selected
    // argument. ERRORNUMBER tells errors apart, 2 for a division by zero and 7 for NA(), and gives
    // 0 for a value that is no error.
    Numbers({
        {u"IF(1;2;3)", 2},
        {u"IF(0;2;3)", 3},
        {u"IF(1;2;1/0)", 2},
        {u"AND(1;2;3)", 1},
        {u"AND(1;0;1/0)", 0},
        {u"OR(0;0;1)", 1},
        {u"OR(1;1/0)", 1},
        {u"OR(0;0)", 0},
        {u"NOT(0)", 1},
        {u"TRUE()", 1},
        {u"FALSE()", 0},
        {u"CHOOSE(2;10;20;30)", 20},
        {u"CHOOSE(1;10;1/0)", 10},
        {u"ISNUMBER(3)", 1},
        {u"ISNUMBER('a')", 0},
        {u"ISBLANK('')", 1},
        {u"ISBLANK('x')", 0},
        {u"TYPE(1)", 1},
        {u"TYPE('a')", 2},
        {u"TYPE(1/0)", 16},
        {u"TYPE(ERROR(3))", 16},
        {u"ISERROR(1/0)", 1},
        {u"ISERROR(1)", 0},
        {u"ISNA(NA())", 1},
        {u"ISNA(1/0)", 0},
        {u"ERRORNUMBER(1/0)", 2},
        {u"ERRORNUMBER(NA())", 7},
        {u"ERRORNUMBER(5)", 0},
    });
    // Without an alternative a false IF gives an empty value and no error, unlike IFONLY in the
    // next test. ERROR(0) is empty too, and 126 is accepted where 127 is a bad argument.
    EXPECT_EQ(Evaluate(u"IF(0;2)").type, kTypeEmpty);
    EXPECT_EQ(Evaluate(u"ERROR(126)").status, static_cast<int32_t>(0x800B8FE8));
    EXPECT_EQ(Evaluate(u"ERROR(0)").type, kTypeEmpty);
    Errors({
        {u"CHOOSE(0;1;2)", kStatusCalcNotAvailable},
        {u"CHOOSE(3;1;2)", kStatusCalcNotAvailable},
        {u"ERROR(127)", kStatusCalcBadArgument},
        {u"ERROR(-1)", kStatusCalcBadArgument},
        {u"NA()", kStatusCalcNotAvailable},
    });
}

TEST_F(BuiltinTable, TheConditionalWithoutAlternativeFailsOnlyWhereACellCalculates) {
    // The world's cells have a calculation interface: the result is error 127.
    EXPECT_EQ(Evaluate(u"IFONLY(0;1)").status, kStatusCalcNoResult);
    EXPECT_DOUBLE_EQ(Evaluate(u"IFONLY(1;5)").number, 5);
}

TEST_F(BuiltinTable, NumericFunctions) {
    // INT rounds down, so -2.5 gives -3, while TRUNC cuts towards zero. INT also lifts a value
    // just below a whole number: 2.9999999999999996, the double next to 3, gives 3. ROUND takes
    // halves away from zero, and negative places round left of the point, 1234 to 1200. MOD takes
    // the sign of the divisor: -7 - 3 * floor(-7 / 3) = -7 + 9 = 2, and 7 with -3 gives -2.
    Numbers({
        {u"ABS(-2.5)", 2.5},
        {u"SIGN(-3)", -1},
        {u"SIGN(0)", 0},
        {u"SQRT(16)", 4},
        {u"SQUARE(3)", 9},
        {u"INT(-2.5)", -3},
        {u"INT(2.9999999999999996)", 3},
        {u"ROUND(2.5)", 3},
        {u"ROUND(-2.5)", -3},
        {u"ROUND(3.14159;2)", 3.14},
        {u"ROUND(1234;-2)", 1200},
        {u"ROUND(1.5;4000)", 1.5},
        {u"TRUNC(-2.7)", -2},
        {u"TRUNC(2.789;1)", 2.7},
        {u"FLOOR(7;2)", 6},
        {u"FLOOR(7.5)", 7},
        {u"CEILING(7;2)", 8},
        {u"MAX(1;5;3)", 5},
        {u"MIN(4;'x';2)", 2},
        {u"PI()", 3.141592653589793},
        {u"DEGREE()", 0.017453292519943295},
        {u"ISODD(3)", 1},
        {u"ISEVEN(3)", 0},
        {u"SIN(0)", 0},
        {u"COS(0)", 1},
        {u"TAN(0)", 0},
        {u"MOD(7;3)", 1},
        {u"MOD(-7;3)", 2},
        {u"MOD(7;-3)", -2},
        {u"FRAC(-2.25)", -0.25},
        {u"ASIN(1)", 1.5707963267948966},
        {u"ACOS(1)", 0},
        {u"ATAN(1)", 0.7853981633974483},
        {u"DEGREES(PI())", 180},
        {u"RADIANS(180)", 3.141592653589793},
        {u"EXP(1)", 2.718281828459045},
        {u"LN(EXP(2))", 2},
        {u"LOG2(8)", 3},
        {u"LOG10(1000)", 3},
        {u"LOG(8;2)", 3},
        {u"EXPM1(0)", 0},
        {u"LN1P(0)", 0},
        {u"SINH(0)", 0},
        {u"COSH(0)", 1},
        {u"TANH(0)", 0},
        {u"ASINH(0)", 0},
        {u"ACOSH(1)", 0},
        {u"ATANH(0)", 0},
        {u"RAND(5;5)", 5},
    });
    const TResult r = Evaluate(u"RAND()");
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.number, 0);
    EXPECT_LT(r.number, 1);
    // Some limits sit right beside accepted calls: ROUND takes 4000 places but not 4001, and RAND
    // takes equal bounds but not 6 above 5. MIN passes over a text among numbers, but MAX of texts
    // alone has nothing to answer with.
    Errors({
        {u"ROUND(1;4001)", kStatusCalcBadArgument},
        {u"SQRT(-1)", kStatusCalcNumber},
        {u"LN(0)", kStatusCalcNumber},
        {u"LOG(8;0)", kStatusCalcNumber},
        {u"FLOOR(7;0)", kStatusCalcNumber},
        {u"MOD(1;0)", kStatusCalcNumber},
        {u"MOD('a';2)", kStatusCalcWrongValue},
        {u"RAND(6;5)", kStatusCalcNumber},
        {u"RAND(-1)", kStatusCalcNumber},
        {u"MAX('a';'b')", kStatusCalcNotAvailable},
    });
}

TEST_F(BuiltinTable, StatisticalAndFinancialFunctions) {
    // SUM skips a text that is no number and adds one that is: 'x', 2 and '3' give 5. VAR divides
    // by the count less one: 1 to 4 have squared deviations from 2.5 that sum to 5, and 5 / 3 =
    // 1.667. NPV discounts its first payment by one period: 110 / 1.1 + 121 / 1.21 = 200.
    Numbers({
        {u"SUM(1;2;3)", 6},
        {u"SUM('x';2;'3')", 5},
        {u"SUMSQ(1;2;3)", 14},
        {u"COUNT(1;'a';3)", 2},
        {u"COUNT('a';'b')", 0},
        {u"AVERAGE(1;2;3;4)", 2.5},
        {u"VAR(1;2;3;4)", 1.6666666666666667},
        {u"VAR(5;5)", 0},
        {u"STDEV(2;4;4;4;5;5;7;9)", 2.138089935299395},
        {u"ANNUITY(0;10)", 10},
        {u"ANNUITY(0.1;2)", 1.7355371900826446},
        {u"COMPOUND(0.1;2)", 1.21},
        {u"FUTUREVALUE(0.1;100;100)", 210},
        {u"NPV(0.1;110;121)", 200},
        {u"FACT(5)", 120},
        {u"FACT(0)", 1},
        {u"COMBIN(5;2)", 10},
        {u"COMBIN(5;5)", 1},
        {u"PERMUT(5;2)", 20},
        {u"MEDIAN(1;3;2;10)", 2.5},
    });
    // 170 is the largest argument whose factorial fits a double, so 171 below is an error and not
    // infinity.
    EXPECT_TRUE(std::isfinite(Evaluate(u"FACT(170)").number));
    // VAR of one value would divide by 1 - 1 = 0. COMBIN(8201;1) is refused for the size of its
    // argument, since the result would be just 8201.
    Errors({
        {u"AVERAGE('a')", kStatusCalcNumber},
        {u"VAR(1)", kStatusCalcNumber},
        {u"FACT(171)", kStatusCalcNumber},
        {u"FACT(-1)", kStatusCalcNumber},
        {u"COMBIN(8201;1)", kStatusCalcNumber},
        {u"PERMUT(2;3)", kStatusCalcNumber},
        {u"MEDIAN('a')", kStatusCalcNoValues},
    });
}

// Dates are day numbers with the time as fraction, so noon on day 0 is 0.5. MONTHSBETWEEN and
// YEARSBETWEEN count calendar boundaries, not full periods: 31 January to 1 February is one month.
// SETMONTH keeps the day within the new month, 31 becoming 28, or 29 in 2024. SETYEAR completes
// short years: 5 gives 2005 and 30 gives 1930. 27 December 2026 is a Sunday, day 1 for WEEKDAY and
// day 7 for WEEKDAYMONDAY.
TEST_F(BuiltinTable, DateAndTimeFunctions) {
    // Day 0 is 1 January 1904.
    Numbers({
        {u"DATE(1904;1;2)", 1},
        {u"DATE(1904;1;1;12;0;0)", 0.5},
        {u"TIME(6;0;0)", 0.25},
        {u"TIMESPAN(1;12;0;0)", 1.5},
        {u"YEAR(DATE(2026;12;31))", 2026},
        {u"MONTH(DATE(2026;12;31))", 12},
        {u"DAY(DATE(2026;12;31))", 31},
        {u"DAYOFYEAR(DATE(2026;12;31))", 365},
        {u"HOUR(TIMESPAN(1;12;0;0))", 12},
        {u"MINUTE(DATE(2026;1;1;10;59;59))", 59},
        {u"SECOND(DATE(2026;1;1;10;59;59))", 59},
        {u"WEEKDAY(DATE(2026;12;27))", 1},
        {u"WEEKDAYMONDAY(DATE(2026;12;27))", 7},
        {u"ISOWEEKNUM(DATE(2026;12;31))", 53},
        {u"SECONDSBETWEEN(DATE(2026;1;1);DATE(2026;1;2))", 86400},
        {u"MONTHSBETWEEN(DATE(2026;1;31);DATE(2026;2;1))", 1},
        {u"YEARSBETWEEN(DATE(2026;12;31);DATE(2027;1;1))", 1},
        {u"DAYSBETWEEN(DATE(2026;1;1);DATE(2026;3;1))", 59},
        {u"HOURSBETWEEN(DATE(2026;1;1);DATE(2026;1;2;6;0;0))", 30},
        {u"ADDDAYS(DATE(2026;1;1);1)-DATE(2026;1;2)", 0},
        {u"DAY(SETMONTH(DATE(2026;1;31);2))", 28},
        {u"DAY(SETMONTH(DATE(2024;1;31);2))", 29},
        {u"YEAR(SETYEAR(DATE(2026;1;1);5))", 2005},
        {u"YEAR(SETYEAR(DATE(2026;1;1);30))", 1930},
        {u"HOUR(SETHOUR(DATE(2026;1;1;10;30;0);23))", 23},
        {u"SECOND(SETSECOND(DATE(2026;1;1);59.5))", 59.5},
        {u"MONTH(ADDMONTHS(DATE(2026;1;31);1))", 2},
        {u"YEAR(ADDYEARS(DATE(2026;1;31);3))", 2029},
    });
    // DATE refuses a day the month lacks, where SETMONTH moves it. One day after 31 December 29999
    // lies in the year 30000, which DATE refuses too.
    Errors({
        {u"DATE(2026;2;31)", kStatusCalcBadDateTime},
        {u"DATE(2026;13;1)", kStatusCalcBadDateTime},
        {u"DATE(30000;1;1)", kStatusCalcBadDateTime},
        {u"SETHOUR(DATE(2026;1;1);24)", kStatusCalcBadDateTime},
        {u"SETSECOND(DATE(2026;1;1);60)", kStatusCalcBadDateTime},
        {u"ADDDAYS(DATE(29999;12;31);1)", kStatusCalcBadDateTime},
    });
    const TResult now = Evaluate(u"NOWHOUR()");
    EXPECT_EQ(now.type, kTypeDateTime);
    EXPECT_DOUBLE_EQ(std::fmod(now.number * 24, 1), 0) << "on the hour";
    EXPECT_EQ(Evaluate(u"TODAY()").number, std::floor(Evaluate(u"TODAY()").number));
}

TEST_F(BuiltinTable, TextFunctions) {
    // Positions count from 1. Reaching beyond the text is no error: LEFT gives what there is and
    // MID an empty text, whereas position 0 and negative lengths are bad arguments. JOIN leaves
    // out an empty text together with its separator, giving a-b and not a--b.
    Texts({
        {u"LEFT('abc';2)", u"ab"},
        {u"LEFT('abc';10)", u"abc"},
        {u"RIGHT('abc';2)", u"bc"},
        {u"MID('abcdef';2;3)", u"bcd"},
        {u"MID('abc';5;2)", u""},
        {u"REPLACE('abcdef';2;3;'XY')", u"aXYef"},
        {u"REPT('ab';3)", u"ababab"},
        {u"CONCATENATE('a';'';'b';1)", u"ab1"},
        {u"JOIN('-';'a';'';'b')", u"a-b"},
        {u"TRIM('  a  b ')", u"a b"},
        {u"UPPER('abc')", u"ABC"},
        {u"LOWER('ABC')", u"abc"},
        {u"PROPER('hello world')", u"Hello World"},
        {u"UNICHAR(65)", u"A"},
        {u"TEXT(2.5;3)", u"2.500"},
        {u"TEXT(2.5)", u"3"},
        {u"TEXT(2.5;'0.00')", u"2.50"},
        {u"TEXT('abc';'0.00')", u"abc"},
        {u"SETFILENAME('Report')", u"Report"},
    });
    EXPECT_EQ(Evaluate(u"FORMATPICTURE('No such format')").type, kTypeEmpty);
    // Both long results stay within 16000 characters. REPT adds whole copies: 5333 * 3 = 15999,
    // and one more would make 16002. REPLACE cuts its 2000 + 15000 characters to 16000. SEARCH
    // ignores case, unlike EXACT, and counts from the start of the text even when it begins later:
    // 6 and not 3 from position 4.
    Numbers({
        {u"LEN('abcd')", 4},
        {u"LEN(12.5)", 4},
        {u"LEN('')", 0},
        {u"EXACT('a';'a')", 1},
        {u"EXACT('a';'A')", 0},
        {u"UNICODE('A')", 65},
        {u"SEARCH('c';'abcabc')", 3},
        {u"SEARCH('c';'abcabc';4)", 6},
        {u"SEARCH('z';'abc')", 0},
        {u"SEARCH('B';'abc')", 2},
        {u"VALUE('12.5')", 12.5},
        {u"LEN(REPT('abc';10000))", 15999},
        {u"LEN(REPLACE(REPT('a';15000);1;0;REPT('b';2000)))", 16000},
    });
    EXPECT_EQ(Evaluate(u"TEXT(2.5;64)").status, 0);
    Errors({
        {u"LEFT('abc';-1)", kStatusCalcBadArgument},
        {u"MID('abc';0;1)", kStatusCalcBadArgument},
        {u"REPT('a';-1)", kStatusCalcBadArgument},
        {u"SEARCH('a';'abc';0)", kStatusCalcBadArgument},
        {u"TEXT(2.5;65)", kStatusCalcBadArgument},
        {u"VALUE('abc')", kStatusCalcWrongValue},
        {u"UNICHAR(-1)", kStatusCalcNumber},
        {u"DOLLAR(1E18)", kStatusCalcBadArgument},
    });
}

TEST_F(BuiltinTable, TheProposedFileNameIsTheDocumentsUntilAnEmptyTextRemovesIt) {
    constexpr uint32_t kDocuPropProposedName = 0x014511EA;
    // The name is set first, so that its absence at the end is the work of the empty text.
    ASSERT_EQ(Evaluate(u"SETFILENAME('Report')").status, 0);
    TValue name;
    ASSERT_EQ(world->document->GetDocuPropertyOrDefault(kDocuPropProposedName, &name), 0);
    TempRef<CStr> text(name.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF8(), "Report");
    ASSERT_EQ(Evaluate(u"SETFILENAME('')").status, 0);
    // Asks for the document's own property, because GetDocuPropertyOrDefault could answer with a
    // default once it is gone.
    EXPECT_FALSE(world->document->HasOwnDocuProperty(kDocuPropProposedName));
}

TEST_F(BuiltinTable, TheFormatPictureOfANamedFormatIsItsText) {
    CFormatList* list = world->document->FormatList();
    ASSERT_NE(list, nullptr);
    const CStr picture(u"0.00"), name(u"Two places");
    list->AddFormat(&picture, 0, &name);
    const TResult r = Evaluate(u"FORMATPICTURE('Two places')");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(CStr(r.text.c_str()).ToUTF8(), "0.00");
}

TEST_F(BuiltinTable, FunctionsAreNamedInFormulasAndInSylk) {
    CFunctionGroup* group = CFunctionGroupList::MakeStdFunctionGroup(kBuiltinFunctionGroupId);
    ASSERT_NE(group, nullptr);
    CStr name;
    ASSERT_NE(group->GetFunctionName(kFnErrorNumber, &name, 0), nullptr);
    EXPECT_EQ(name.ToUTF8(), "ERRORNUMBER");
    // The last argument picks the naming: 0 gives the name used in formulas, 2 the SYLK one. The
    // text is replaced and not appended to, so name can be used again.
    ASSERT_NE(group->GetFunctionName(kFnErrorNumber, &name, 2), nullptr);
    EXPECT_EQ(name.ToUTF8(), "ERROR.TYPE");
    EXPECT_EQ(group->GetFunctionName(0x01559A57, &name, 0), nullptr) << "no such function";
    const TCompiled c = Compile(u"sum(1;2)");
    EXPECT_EQ(c.status, 0);
    // The printed name is the registered one, so a name typed in small letters comes back in
    // capitals.
    EXPECT_EQ(Print(c), u"SUM(1;2)");
}
