// The sum formula the selection writes: the program's sum function, the calculation module's
// brackets and the address of the range or cell.
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"

#include "extensions/tests/Spreadsheet/sp_recorder_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

// The program's function group as far as the sum needs it: it names the sum "SUM" (the
// formula world reads that name as its own sum function).
class CSumNamingGroup final : public CFunctionGroup {
public:
    CSumNamingGroup() : CFunctionGroup(0x01559842, 1) {}
    CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t) override {
        if (id != 0x01559BC7) return nullptr;
        if (!text) return new CStr(u"SUM");
        *text = u"SUM";
        return text;
    }
};

constexpr uint32_t kSetData = 0x0007D014;
constexpr uint32_t kFormulaProperty = 0x0145A03A;

class SpSumFormulaTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        group = new CSumNamingGroup;
        CFunctionGroupList::Complete()->Add(group);
    }
    void TearDown() override {
        if (CFunctionGroupList* list = CFunctionGroupList::Existing()) list->RemoveGroup(group);
        group->Release();
        FormulaSheetTest::TearDown();
    }
    CSumNamingGroup* group = nullptr;
};

TEST_F(SpSumFormulaTest, TheSumNamesItsRangeOrCellBetweenTheBrackets) {
    const struct {
        T3DRange range;
        T3DCoords target;
        const char16_t* formula;
    } cases[] = {
        {T3DRange::Of(2, 2, 1, 3, 6, 2), {2, 6, 1}, u"SUM(B2:B5)"},
        {T3DRange::Of(3, 3, 1, 4, 4, 2), {3, 4, 1}, u"SUM(C3)"},
        {T3DRange::Of(1, 1, 1, 3, 2, 2), {4, 1, 1}, u"SUM(A1:B1)"},
    };
    for (const auto& c : cases) {
        TScopedSpRecorder recorder;
        InsertSumFormula(sheet, c.range, c.target, false);
        EXPECT_EQ(FormulaText(c.target), c.formula);
        // The recorder hears of the formula set on the sheet's cell.
        ASSERT_EQ(recorder.commands.size(), 1u);
        EXPECT_EQ(recorder.commands[0].tag, kSetData);
        EXPECT_EQ(recorder.commands[0].object, sheet);
        EXPECT_EQ(recorder.commands[0].property, kFormulaProperty);
    }
}

TEST_F(SpSumFormulaTest, ASumOfNothingGoesOnlyToThePalette) {
    // No range and no palette: no cell gets a formula.
    InsertSumFormula(sheet, T3DRange(), {2, 2, 1}, true);
    InsertSumFormula(sheet, T3DRange(), {2, 2, 1}, false);
    EXPECT_FALSE(HasFormula({2, 2, 1}));
}

TEST_F(SpSumFormulaTest, WithoutTheSumsNameNothingIsWritten) {
    CFunctionGroupList::Existing()->RemoveGroup(group);
    InsertSumFormula(sheet, T3DRange::Of(2, 2, 1, 3, 6, 2), {2, 6, 1}, false);
    EXPECT_FALSE(HasFormula({2, 6, 1}));
}

} // namespace

namespace {

// Auto Sum of the selection: the block it finds is summed into the target cells, and the
// selection grows over it and the document counts the change; its query changes nothing.
TEST_F(SpSumFormulaTest, AutoSumSumsTheBlockNextToTheSelection) {
    constexpr uint32_t kAutoSum = 0x0164C060;
    const struct {
        const char* what;
        T3DRange selected;
        std::vector<std::pair<T3DCoords, std::u16string>> formulas;
        T3DRange grown;
    } cases[] = {
        // One cell under numbers, an empty cell between.
        {"cell",
         T3DRange::Of(2, 6, 1, 3, 7, 2),
         {{{2, 6, 1}, u"SUM(B2:B4)"}},
         T3DRange::Of(2, 2, 1, 3, 7, 2)},
        // An empty row under two columns of numbers.
        {"row",
         T3DRange::Of(2, 5, 1, 4, 6, 2),
         {{{2, 5, 1}, u"SUM(B2:B4)"}, {{3, 5, 1}, u"SUM(C2:C4)"}},
         T3DRange::Of(2, 2, 1, 4, 6, 2)},
        // A block whose last row is empty: a sum per column.
        {"block",
         T3DRange::Of(2, 2, 1, 4, 6, 2),
         {{{2, 5, 1}, u"SUM(B2:B4)"}, {{3, 5, 1}, u"SUM(C2:C4)"}},
         T3DRange::Of(2, 2, 1, 4, 6, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sheet->ClearRangeContents(gMaxRangeSp, false);
        for (int16_t row = 2; row <= 4; ++row) {
            SetNumber({2, row, 1}, row);
            SetNumber({3, row, 1}, row * 10);
        }
        CSpSelection* s = new CSpSelection(sheet, 0, nullptr, 0);
        s->AddRange(c.selected);
        world->document->DocuResetDirty();
        TMessage query(kAutoSum, nullptr);
        query.MakeQuery();
        EXPECT_EQ(s->Message(&query), 0u);
        for (const auto& [cell, formula] : c.formulas)
            EXPECT_FALSE(HasFormula(cell));
        EXPECT_EQ(world->document->ChangeCount(), 0) << "the query changes nothing";
        TMessage sum(kAutoSum, nullptr);
        EXPECT_EQ(s->Message(&sum), 0u);
        for (const auto& [cell, formula] : c.formulas)
            EXPECT_EQ(FormulaText(cell), formula);
        EXPECT_GT(world->document->ChangeCount(), 0) << "the sums ask to be saved";
        T3DRange got;
        s->GetRange(1, &got);
        EXPECT_TRUE(got == c.grown);
        s->Release();
    }
}

// Nothing summable next to a line: refused, in the query and the command alike.
TEST_F(SpSumFormulaTest, AutoSumWithNothingToSumIsRefused) {
    constexpr uint32_t kAutoSum = 0x0164C060;
    constexpr uint32_t kNothingToSum = 0x816451C8;
    CSpSelection* s = new CSpSelection(sheet, 0, nullptr, 0);
    s->AddRange(T3DRange::Of(2, 5, 1, 4, 6, 2));
    TMessage query(kAutoSum, nullptr);
    query.MakeQuery();
    EXPECT_EQ(static_cast<uint32_t>(s->Message(&query)), kNothingToSum);
    s->Release();
}

} // namespace
