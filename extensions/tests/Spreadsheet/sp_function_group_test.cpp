// The sheet's calculation functions in a sheet: the row, column and plane of a reference or of
// the formula's own cell, table lookup exact and approximate, indexed access and writing into
// a cell, and the reference arguments they refuse.
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "extensions/Spreadsheet/model/sheet_range_value.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class SpFunctionGroupTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
        CSpFunctionGroup::Install();
    }
    void TearDown() override {
        CSpFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
        FormulaSheetTest::TearDown();
    }
    void SetText(const T3DCoords& cell, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    // Each formula in column F from row 1 on, calculated; their numbers.
    std::vector<double> Calculate(const std::vector<const char16_t*>& formulas) {
        for (size_t i = 0; i < formulas.size(); ++i)
            SetFormula({6, static_cast<int16_t>(i + 1), 1}, formulas[i]);
        Run();
        std::vector<double> numbers;
        for (size_t i = 0; i < formulas.size(); ++i)
            numbers.push_back(Number({6, static_cast<int16_t>(i + 1), 1}));
        return numbers;
    }
};

TEST_F(SpFunctionGroupTest, CoordinatesOfReferencesAndOfTheFormulasOwnCell) {
    const std::vector<double> got = Calculate({u"ROW(B7)", u"COLUMN(B7)", u"COLUMN(C2:D9)",
                                               u"ROW(C2:D9)", u"PLANE(A1)", u"ROW()", u"COLUMN()"});
    EXPECT_EQ(got, (std::vector<double>{7, 2, 3, 2, 1, 6, 6}));
}

TEST_F(SpFunctionGroupTest, LookupFindsExactTextsAndTheLastNumberNotAboveTheValue) {
    // A table of two columns: A1:A4 keys 10, 20, 30, 40; B1:B4 their names; a text key in A5.
    const double keys[] = {10, 20, 30, 40};
    for (int16_t row = 1; row <= 4; ++row) {
        SetNumber({1, row, 1}, keys[row - 1]);
        SetNumber({2, row, 1}, keys[row - 1] * 100);
    }
    SetText({1, 5, 1}, u"pear");
    SetNumber({2, 5, 1}, 7);
    // A wide table: C10:F11, keys in the first row, results in the last.
    for (int16_t col = 3; col <= 6; ++col) {
        SetNumber({col, 10, 1}, col);
        SetNumber({col, 11, 1}, col * 11);
    }
    const std::vector<double> got = Calculate({
        u"LOOKUP(20;A1:B4)",         // exact hit, the last column delivers
        u"LOOKUP(25;A1:B4)",         // between: the last key below
        u"LOOKUP(99;A1:B4)",         // beyond the end: the last key
        u"LOOKUP(5;A1:A4;B1:B4)",    // below every key: not found
        u"LOOKUP(25;A1:A4;B1:B4;1)", // exact only
        u"LOOKUP('pear';A1:B5)",     // texts compare only with texts
        u"LOOKUP(4;C10:F11)",        // a wide table: its first row searched, its last delivers
        u"ISERROR(LOOKUP(5;A1:A4;B1:B4))",
    });
    EXPECT_EQ(got[0], 2000);
    EXPECT_EQ(got[1], 2000);
    EXPECT_EQ(got[2], 4000);
    EXPECT_TRUE(std::isnan(got[3])) << "not found is an error";
    EXPECT_TRUE(std::isnan(got[4]));
    EXPECT_EQ(got[5], 7);
    EXPECT_EQ(got[6], 44);
    EXPECT_EQ(got[7], 1);
}

TEST_F(SpFunctionGroupTest, IndexedAccessByPositionOrByRowColumnAndPlane) {
    // A1:C2 holds 1..6 row by row.
    for (int16_t row = 1; row <= 2; ++row)
        for (int16_t col = 1; col <= 3; ++col)
            SetNumber({col, row, 1}, (row - 1) * 3 + col);
    const std::vector<double> got = Calculate({
        u"INDEX(A1:C2;2;3)",
        u"INDEX(A1:C2;1;2)",
        u"INDEX(A1:C2;4)", // wider than tall: positions run along the rows
        u"INDEX(A1:A2;2)", // taller than wide: down the column
        u"INDEX(A1:C2)",   // no index: the first cell
        u"INDEX(A1:C2;3;1)",
        u"INDEX(A1:C2;7)",
    });
    EXPECT_EQ(got[0], 6);
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(got[2], 4);
    EXPECT_EQ(got[3], 4);
    EXPECT_EQ(got[4], 1);
    EXPECT_TRUE(std::isnan(got[5])) << "a row outside the range";
    EXPECT_TRUE(std::isnan(got[6])) << "a position past the range";
}

TEST_F(SpFunctionGroupTest, SettingACellWritesTheValueAndAnswersIt) {
    const std::vector<double> got = Calculate({u"SETCELL(42;D1:D5;3)", u"SETCELL(1;D1:D5;9)"});
    EXPECT_EQ(got[0], 42);
    EXPECT_EQ(Number({4, 3, 1}), 42);
    // A position outside the range writes nothing.
    EXPECT_TRUE(std::isnan(Number({4, 9, 1})));
}

TEST_F(SpFunctionGroupTest, ArgumentsThatAreNoSheetReferencesAreRefused) {
    TValue number(kTypeFixed, uint32_t{5} << 16);
    CSpContents* found = reinterpret_cast<CSpContents*>(1);
    TRefRange range;
    range.range.Set(1, 1, 1, 2, 2, 2);
    EXPECT_TRUE(GetRangeFromToken(&number, &found, &range, true));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(range.range.IsNull());
    // A whole range of the sheet as one value names its sheet and range.
    TValue whole;
    T3DRange block;
    block.Set(2, 3, 1, 4, 7, 2);
    SetSheetRangeValue(sheet, block, &whole);
    EXPECT_TRUE(GetRangeFromToken(&whole, &found, &range, true));
    EXPECT_EQ(found, sheet);
    EXPECT_TRUE(range.range == block);
}

} // namespace
