// Iterations over the cells of a range in a sheet: counts and running values, the first match,
// nested iterations reading the enclosing one, stop conditions, ranges that reach far beyond the
// used cells, the row of the n-th matching row, the errors of wrong arguments, and where the
// values of an iteration may be written at all.
#include "calc/formula/formula_list.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/runtime_function.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class SpIterationTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        CFunctionNameList::Complete()->RemoveGroup(group);
        CCalcFunctionGroup::Install();
        CSpFunctionGroup::Install();
        // A1:A5 3, 8, 1, 9, 4; B1:B5 10 to 50.
        const double a[] = {3, 8, 1, 9, 4};
        for (int16_t row = 1; row <= 5; ++row) {
            SetNumber({1, row, 1}, a[row - 1]);
            SetNumber({2, row, 1}, row * 10);
        }
    }
    void TearDown() override {
        CSpFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
        FormulaSheetTest::TearDown();
    }
    // The error code a cell holds, 0 for none.
    uint32_t ErrorIn(const T3DCoords& cell) {
        TValue v;
        sheet->GetCell(cell, &v);
        return v.Type() == kTypeCalcError ? static_cast<uint32_t>(v.payload) : 0;
    }
    // Whether the sheet takes the formula (into a cell far from the data).
    bool Compiles(const std::u16string& formula) {
        CStr* s = new CStr(formula.c_str());
        TValue v;
        v.Set(s, kTypeCStr);
        s->Release();
        try {
            return sheet->SetFormulaText({4, 20, 1}, &v, 0) == 0;
        } catch (CException* e) {
            e->Release();
            return false;
        }
    }
    struct TCase {
        const char16_t* formula;
        double number; // NaN: an error
        uint32_t error = 0;
    };
    // Each formula in column D from row 20 on (the used cells reach column D and row 20 and
    // more), calculated, against its number or error.
    static constexpr int16_t kFirstRow = 20;
    void Check(const std::vector<TCase>& cases) {
        for (size_t i = 0; i < cases.size(); ++i)
            SetFormula({4, static_cast<int16_t>(kFirstRow + i), 1}, cases[i].formula);
        Run();
        for (size_t i = 0; i < cases.size(); ++i) {
            const TCase& c = cases[i];
            const T3DCoords cell(4, static_cast<int16_t>(kFirstRow + i), 1);
            SCOPED_TRACE(
                std::string(c.formula, c.formula + std::char_traits<char16_t>::length(c.formula)));
            if (std::isnan(c.number)) {
                EXPECT_EQ(ErrorIn(cell), c.error);
            } else {
                EXPECT_EQ(Number(cell), c.number);
            }
        }
    }
    static constexpr double kError = std::numeric_limits<double>::quiet_NaN();
};

TEST_F(SpIterationTest, CountsSumsFirstMatchesAndStops) {
    Check({
        // The cells whose condition is true.
        {u"ITERATE(A1:A5;ITERCELL()>3)", 3},
        {u"ITERATE(A1:B5;ITERCELL()>=9)", 6},
        // A running value: the sum of the matching cells.
        {u"ITERATE(A1:A5;ITERCELL()>3;0;ITERVALUE()+ITERCELL())", 21},
        // Only a start value: it is the result.
        {u"ITERATE(A1:A5;ITERCELL()>3;7)", 7},
        // The first match: the walk stops once one cell met the condition.
        {u"ITERATE(A1:A5;ITERCELL()>5;0;ITERCELL();ITERMATCHES()=1)", 8},
        // A stop condition ends the walk after the cell it is true for.
        {u"ITERATE(A1:A5;1;0;ITERVALUE()+ITERCELL();ITERCELL()=1)", 12},
        // The counts as values.
        {u"ITERATE(A1:A5;ITERCELL()>3;0;ITERMATCHES())", 3},
        {u"ITERATE(A1:B5;1;0;ITERCOUNT())", 10},
        // Along the first column, reading the row's other cells; along the first row, reading
        // the column's other cells.
        {u"ITERATECOLUMN(A1:B5;ITERCELL()>3;0;ITERVALUE()+ITERROWCELL(2))", 110},
        {u"ITERATEROW(A1:B5;1;0;ITERVALUE()+ITERCOLUMNCELL(2))", 28},
        {u"ITERATEROW(A1:B5;1)", 2},
        // A cell beyond the range has no value.
        {u"ITERATECOLUMN(A1:B5;ISBLANK(ITERROWCELL(3)))", 5},
    });
}

TEST_F(SpIterationTest, NestedIterationsReadTheEnclosingOneByLevel) {
    Check({
        // The cells of A whose tenfold is in B: 3, 1 and 4.
        {u"ITERATE(A1:A5;ITERATE(B1:B5;ITERCELL()=ITERCELL(1)*10)>0)", 3},
        // The inner sum of B up to the outer cell's tenfold, summed over the outer cells.
        {u"ITERATE(A1:A2;1;0;ITERVALUE()+ITERATE(B1:B5;ITERCELL()<=ITERCELL(1)*10;0;"
         u"ITERVALUE()+ITERCELL()))",
         60 + 150},
        // Each level reads its own counts.
        {u"ITERATE(A1:A3;1;0;ITERVALUE()+ITERATE(B1:B2;1;0;ITERCOUNT(1)))", 1 + 2 + 3},
        // There is no second enclosing iteration.
        {u"ITERATE(A1:A5;ITERVALUE(1)>0)", kError, 0x800B8888},
    });
}

TEST_F(SpIterationTest, RangesFarBeyondTheUsedCellsGiveWhatEveryCellWould) {
    Check({
        // Empty ranges: nothing meets the condition; a condition true for every empty cell
        // counts all of them.
        {u"ITERATE(H1:H5;ITERCELL()>0)", 0},
        {u"ITERATE(H1:H5;1;7;ITERVALUE()+1)", 12},
        {u"ITERATE(H1:J16000;ITERCELL()>0)", 0},
        {u"ITERATE(A1:A100;ISBLANK(ITERCELL()))", 95},
        // The sum does not change past the used cells.
        {u"ITERATE(A1:A16000;ITERCELL()>3;0;ITERVALUE()+ITERCELL())", 21},
        {u"ITERATE(A:A;ITERCELL()>3;0;ITERVALUE()+ITERCELL())", 21},
        {u"ITERATE(1:5;ITERCELL()>3)", 8},
        // A value that grows with every cell is carried to the end.
        {u"ITERATE(A1:A3000;1;0;ITERVALUE()+1)", 3000},
        // Positions that follow the count read the cells of A, then cells that are empty.
        {u"ITERATE(H1:H200;1;0;ITERVALUE()+INDEX(A1:A300;ITERCOUNT()))", 25},
        // ... but a count read for anything else is heard to the end.
        {u"ITERATE(H1:H200;1;0;ITERVALUE()+INDEX(A1:A300;ITERCOUNT())+(ITERCOUNT()=150))", 26},
        {u"ITERATE(H1:H200;ITERCOUNT()=150)", 1},
        // Every cell counts, those past the used columns of each row too.
        {u"ITERATE(A1:H5;ITERCELL()>=40;0;ITERCOUNT())", 4 * 8 + 2},
        {u"ITERATE(A1:H5;ITERCELL()<>1;0;IF(ITERCELL()=50;ITERMATCHES();ITERVALUE()))",
         4 * 8 + 2 - 1},
        {u"ITERATE(A1:A16000;ISBLANK(ITERCELL());0;ITERMATCHES())", 15995},
    });
}

TEST_F(SpIterationTest, TheRowOfTheNthMatchingRow) {
    Check({
        // Rows 2 and 4 have A above 3.
        {u"MATCHROW(A1:B5;A1>3;2)", 4},
        {u"MATCHROW(A1:B5;ITERROWCELL(2)>=30;1)", 3},
        {u"MATCHROW(A1:B5;ITERCELL()=1;1)", 3},
        // Empty rows after the used cells are taken as one run.
        {u"MATCHROW(A1:A100;ISBLANK(A1);3)", 8},
        {u"MATCHROW(A1:A5;A1>100;1)", kError, 0x800B8878},
    });
}

TEST_F(SpIterationTest, WrongArgumentsGiveTheirErrors) {
    Check({
        // There is no second enclosing iteration; no count below 1.
        {u"ITERATE(A1:A5;ITERVALUE(1)>0)", kError, 0x800B8888},
        {u"MATCHROW(A1:A5;A1>1;0)", kError, 0x800B8888},
        // An error inside the condition fails the iteration.
        {u"ITERATE(A1:A5;INDEX(A1:A5;ITERCOUNT()-1)>1)", kError, 0x800B8848},
    });
    // A range whose rows were removed is no range to iterate.
    const T3DCoords iterate(5, 1, 1), rows(5, 2, 1), column(5, 3, 1);
    for (int16_t row = 7; row <= 9; ++row)
        SetNumber({1, row, 1}, row);
    SetFormula(iterate, u"ITERATE(A7:A9;1)");
    SetFormula(rows, u"MATCHROW(A7:A9;1;1)");
    SetFormula(column, u"ITERATECOLUMN(A7:A9;1)");
    Run();
    EXPECT_EQ(Number(iterate), 3);
    const T3DRange removed = T3DRange::Of(kSpWholeStart, 7, 1, kSpWholeEnd, 10, 2);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &removed, 0, true), 0);
    Run();
    for (const T3DCoords& cell : {iterate, rows, column})
        EXPECT_EQ(ErrorIn(cell), 0x8007D048u) << "row " << cell.row;
}

TEST_F(SpIterationTest, IterationValuesAreWrittenOnlyWhereAnIterationReadsThem) {
    const struct {
        const char16_t* formula;
        bool compiles;
    } cases[] = {
        {u"ITERCELL()", false},
        {u"ITERVALUE()+1", false},
        {u"ITERATE(A1:A5;ITERCELL()>3)", true},
        // The start value is evaluated once, before any cell.
        {u"ITERATE(A1:A5;1;ITERCELL())", false},
        {u"ITERATE(A1:A5;1;0;ITERCELL();ITERCOUNT()>2)", true},
        // The cells of the current row only where the walk goes down a column, and of the
        // current column only where it goes along a row.
        {u"ITERATE(A1:A5;ITERROWCELL(2)>0)", false},
        {u"ITERATECOLUMN(A1:B5;ITERROWCELL(2)>0)", true},
        {u"ITERATECOLUMN(A1:B5;ITERCOLUMNCELL(2)>0)", false},
        {u"ITERATEROW(A1:B5;ITERCOLUMNCELL(2)>0)", true},
        // Inside an inner iteration the outer one's cells of the row stay readable.
        {u"ITERATECOLUMN(A1:B5;ITERATE(B1:B5;ITERCELL()=ITERROWCELL(2))>0)", true},
        // A row condition reads the cells of its row, not the iteration's counts.
        {u"MATCHROW(A1:B5;ITERROWCELL(2)>0;1)", true},
        {u"MATCHROW(A1:B5;ITERCOUNT()>0;1)", false},
        {u"VLMAILMERGE(A1:B5;1;ITERROWCELL(2)>20)", true},
        {u"VLMAILMERGE(A1:B5;1;ITERVALUE()>20)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.formula, c.formula + std::char_traits<char16_t>::length(c.formula)));
        EXPECT_EQ(Compiles(c.formula), c.compiles);
    }
}

TEST_F(SpIterationTest, ACellChangedInTheRangeRecalculatesTheIteration) {
    SetFormula({4, 20, 1}, u"ITERATE(A1:A5;ITERCELL()>3;0;ITERVALUE()+ITERCELL())");
    Run();
    EXPECT_EQ(Number({4, 20, 1}), 21);
    SetNumber({1, 3, 1}, 100);
    Run();
    EXPECT_EQ(Number({4, 20, 1}), 121);
}

TEST_F(SpIterationTest, TheFunctionsAreOfferedUnderTheSheetsCategory) {
    CFunctionGroup* sp = nullptr;
    uint32_t function = 0;
    CFunctionNameList* names = CFunctionNameList::Complete();
    for (int32_t i = 1; i <= names->Count() && !sp; ++i) {
        CFunctionGroup* g = nullptr;
        uint32_t f = 0;
        if (names->Function(i, &g, &f) && f == kFnSpIterate) {
            sp = g;
            function = f;
        }
    }
    ASSERT_TRUE(sp);
    EXPECT_TRUE(sp->InCategory(function, kCategorySpreadsheet));
    TempRef<CStr> call(new CStr);
    int32_t start = 0, end = 0;
    ASSERT_TRUE(sp->GetFunctionCallText(function, 1, call.Get(), &start, &end));
    EXPECT_EQ(call->ToUTF16(), u"ITERATE(range; condition; start; next; stop)");
}

} // namespace
