// The program's built-in functions in a sheet: formulas over ranges of cells calculate, and
// empty and text cells count as the functions say.
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_name_list.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Enters formulas into a sheet, recalculates it and compares the results read back as doubles. For
// the length of each test the program's function group stands in for the one the base fixture set
// up, so the base SetUp has to come first. Cells are given as column, row, sheet, counted from 1.
class SpBuiltinFunctionsTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        // The formula world's own functions of the same names give way to the program's.
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, while the base fixture's sheet still stands.
        CCalcFunctionGroup::Uninstall();
        FormulaSheetTest::TearDown();
    }
    void SetText(const T3DCoords& cell, const std::u16string& text) {
        // The length is in bytes, two per UTF-16 unit, and must fit an int16_t: at most 16383
        // units.
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
};

TEST_F(SpBuiltinFunctionsTest, FormulasOverRangesCalculate) {
    // A1:A4 hold 1, 2, 4 and a text; B1:B4 hold 3, 5, 9 and nothing.
    const double numbers[] = {1, 2, 4};
    const double others[] = {3, 5, 9};
    for (int16_t row = 1; row <= 3; ++row) {
        SetNumber({1, row, 1}, numbers[row - 1]);
        SetNumber({2, row, 1}, others[row - 1]);
    }
    SetText({1, 4, 1}, u"text");
    // B is 2*A+1 in each row, hence slope 2 and intercept 1 with the y range given first.
    // SUMPRODUCT is 3+10+36, and the median of 1, 2, 3, 4, 5, 9 lies between 3 and 4.
    const struct {
        const char16_t* formula;
        double expected;
    } cases[] = {
        {u"SUM(A1:A4)", 7},
        {u"SUM(A1:A4;B1:B3;10)", 34},
        {u"COUNT(A1:A4)", 3},
        {u"AVERAGE(A1:A3)", 7.0 / 3},
        {u"MAX(A1:B3)", 9},
        {u"MIN(A1:B3)", 1},
        {u"SMALL(A1:B3;2)", 2},
        {u"LARGE(A1:B3;1)", 9},
        {u"MEDIAN(A1:B3)", 3.5},
        {u"PERCENTILE(A1:A3;1)", 4},
        {u"QUARTILE(A1:A3;2)", 2},
        {u"SUMPRODUCT(A1:A3;B1:B3)", 49},
        {u"SUMXMY2(A1:A3;B1:B3)", 4 + 9 + 25},
        {u"SLOPE(B1:B3;A1:A3)", 2},
        {u"INTERCEPT(B1:B3;A1:A3)", 1},
        {u"AND(A1:A3)", 1},
        {u"OR(B4:B4;0)", 0},
        {u"IF(A1>0;SUM(B1:B3);0)", 17},
        {u"ROUND(AVERAGE(A1:A3);2)", 2.33},
    };
    // Results go down column D, clear of the input in A and B.
    for (int16_t i = 0; i < static_cast<int16_t>(std::size(cases)); ++i)
        SetFormula({4, static_cast<int16_t>(i + 1), 1}, cases[i].formula);
    Run();
    for (int16_t i = 0; i < static_cast<int16_t>(std::size(cases)); ++i) {
        SCOPED_TRACE(CStr(cases[i].formula).ToUTF8());
        // A formula that fails reads as NaN, which no tolerance accepts.
        EXPECT_NEAR(Number({4, static_cast<int16_t>(i + 1), 1}), cases[i].expected, 1e-9);
    }
}

TEST_F(SpBuiltinFunctionsTest, ListsOfDifferentLengthsAndEmptyRangesFailOrCountAsTheySay) {
    SetNumber({1, 1, 1}, 1);
    SetNumber({1, 2, 1}, 2);
    SetNumber({1, 3, 1}, 3);
    SetNumber({2, 1, 1}, 1);
    // Three cells against four: the lengths differ even though B2:B4 are empty.
    SetFormula({4, 1, 1}, u"SUMPRODUCT(A1:A3;B1:B4)");
    SetFormula({4, 2, 1}, u"SUM(C1:C3)");
    SetFormula({4, 3, 1}, u"ISERROR(AVERAGE(C1:C3))");
    // Builds on another formula's result: the empty sum 0 in D2, plus 1.
    SetFormula({4, 4, 1}, u"D2+1");
    Run();
    EXPECT_TRUE(std::isnan(Number({4, 1, 1}))) << "an error, not a number";
    EXPECT_EQ(Number({4, 2, 1}), 0);
    EXPECT_EQ(Number({4, 3, 1}), 1);
    EXPECT_EQ(Number({4, 4, 1}), 1);
}

} // namespace
