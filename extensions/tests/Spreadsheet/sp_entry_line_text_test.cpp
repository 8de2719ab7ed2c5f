// The edit cell as the sheet window's formula line shows and takes it: a formula with its
// equal sign, a value as the cell shows it, and a text entered there stored as the cell's
// formula when it starts with "=", else as a typed value; without a formula line, a formula
// typed into the cell itself.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const T3DCoords kA1(1, 1, 1), kA2(1, 2, 1), kA3(1, 3, 1);

class SpEntryLineTextTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        selection = new CSpSelection(sheet, 0, nullptr, 0);
        SetNumber(kA1, 5);
        SetNumber(kA2, 7);
        SetFormula(kA3, u"A1+A2");
        Run();
    }
    void TearDown() override {
        selection->Release();
        FormulaSheetTest::TearDown();
    }
    void At(const T3DCoords& cell) {
        selection->ClearRanges(1);
        selection->SetEditCellCoords(cell);
        selection->AddRange(T3DRange::Of(cell.col, cell.row, cell.plane, cell.col + 1, cell.row + 1,
                                         cell.plane + 1));
        selection->PrepareEditCellText();
    }
    std::u16string Line(const T3DCoords& cell) {
        At(cell);
        TValue out;
        EXPECT_EQ(selection->GetProperty(kPropSpEntryLineText, &out, nullptr, false), 0);
        TempRef<CStr> text(out.IsEmpty() ? nullptr : out.AcquireStr());
        return text ? text->ToUTF16() : u"";
    }
    int32_t Enter(const T3DCoords& cell, const std::u16string& typed) {
        At(cell);
        TempRef<CStr> text(new CStr(typed.c_str()));
        TValue value(text.Get(), kCStrClassTag);
        const int32_t status = selection->SetProperty(kPropSpEntryLineText, &value, nullptr);
        Run();
        return status;
    }
    CSpSelection* selection = nullptr;
};

TEST_F(SpEntryLineTextTest, AFormulaShowsWithItsEqualSignAndAValueAsTheCellShowsIt) {
    EXPECT_EQ(Line(kA3), u"=A1+A2");
    EXPECT_EQ(selection->EditText(), u"12") << "the cell itself shows the result";
    EXPECT_EQ(Line(kA1), u"5");
    EXPECT_EQ(Line(T3DCoords(4, 4, 1)), u"");
    // The formula's own text, as other readers ask for it, has no equal sign.
    EXPECT_EQ(FormulaText(kA3), u"A1+A2");
}

TEST_F(SpEntryLineTextTest, ATextEnteredThereBecomesAFormulaOrATypedValue) {
    world->document->DocuResetDirty();
    EXPECT_EQ(Enter(kA3, u"=A1*A2"), 0);
    EXPECT_EQ(FormulaText(kA3), u"A1*A2");
    EXPECT_EQ(Number(kA3), 35);
    EXPECT_EQ(Line(kA3), u"=A1*A2");
    EXPECT_GT(world->document->ChangeCount(), 0) << "a formula entered asks to be saved";

    EXPECT_EQ(Enter(kA2, u"9"), 0);
    EXPECT_EQ(Number(kA2), 9) << "a typed number is a number, no formula";
    EXPECT_FALSE(HasFormula(kA2));
    EXPECT_EQ(Number(kA3), 45) << "and the formula reading it follows";

    EXPECT_EQ(Enter(kA3, u"8"), 0);
    EXPECT_FALSE(HasFormula(kA3)) << "a value entered over a formula replaces it";
    EXPECT_EQ(Number(kA3), 8);
    EXPECT_EQ(Line(kA3), u"8");

    EXPECT_EQ(Enter(kA1, u"abc"), 0);
    EXPECT_EQ(Line(kA1), u"abc");
    EXPECT_EQ(Enter(kA1, u""), 0);
    EXPECT_TRUE(std::isnan(Number(kA1)));
    EXPECT_EQ(Line(kA1), u"") << "an empty text empties the cell";
}

// The formula's own result entered over it takes the formula away: a change, though the cell
// shows the value it showed; the value a plain cell holds entered again is none.
TEST_F(SpEntryLineTextTest, TheResultEnteredOverItsFormulaCountsAndTheSameValueDoesNot) {
    ASSERT_EQ(Number(kA3), 12);
    world->document->DocuResetDirty();
    EXPECT_EQ(Enter(kA3, u"12"), 0);
    EXPECT_FALSE(HasFormula(kA3));
    EXPECT_EQ(Number(kA3), 12);
    EXPECT_GT(world->document->ChangeCount(), 0) << "the formula went: asks to be saved";
    world->document->DocuResetDirty();
    EXPECT_EQ(Enter(kA3, u"12"), 0);
    EXPECT_EQ(world->document->ChangeCount(), 0) << "the same value again";
}

// A paste counts what it changes of a cell's formula though the cell shows the same number: a
// value pasted over the formula that shows it takes the formula away, a formula pasted onto the
// value it gives brings one. The value pasted onto the cell that holds it changes nothing.
TEST_F(SpEntryLineTextTest, APasteCountsTheFormulaItTakesOrBringsThoughTheNumberStays) {
    const T3DCoords kC1(3, 1, 1), kD3(4, 3, 1), kE3(5, 3, 1);
    const auto one = [](const T3DCoords& c) {
        return T3DRange::Of(c.col, c.row, c.plane, c.col + 1, c.row + 1, c.plane + 1);
    };
    SetNumber(kC1, 12);
    SetFormula(kD3, u"3*4");
    SetNumber(kE3, 12);
    Run();
    const struct {
        const char* what;
        T3DCoords from, to;
        uint16_t options;
        bool counts, formulaAfter;
    } cases[] = {
        {"a value over the formula that shows it", kC1, kA3, kSpPasteValues, true, false},
        {"a formula onto the value it gives", kD3, kE3, kSpPasteAll, true, true},
        {"the value onto the cell that holds it now", kC1, kA3, kSpPasteValues, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world->document->DocuResetDirty();
        sheet->PasteCells(sheet, TRangeList(one(c.from)), TRangeList(one(c.to)), c.options,
                          kSpProtectAll, true, nullptr, nullptr, false);
        Run();
        EXPECT_EQ(Number(c.to), 12);
        EXPECT_EQ(HasFormula(c.to), c.formulaAfter);
        EXPECT_EQ(world->document->ChangeCount() > 0, c.counts);
    }
}

TEST_F(SpEntryLineTextTest, WithoutAFormulaLineAFormulaTypedIntoTheCellIsStoredAsOne) {
    // A sheet framed on a page has no formula line: "=" starts the formula in the cell.
    const T3DCoords kB1(2, 1, 1), kB2(2, 2, 1);
    const auto type = [this](const T3DCoords& cell, const std::u16string& typed) {
        At(cell);
        for (char16_t ch : typed)
            EXPECT_TRUE(selection->TypeCharacter(ch));
    };
    const auto key = [this](uint16_t which) {
        selection->HandleKeyEvent(false, which, 0, nullptr, nullptr);
        Run();
    };
    // What is typed counts only once it is stored: the formula asks to be saved.
    CDocument* const document = world->document;
    document->DocuResetDirty();
    type(kA3, u"=A1*A2");
    EXPECT_EQ(selection->EditText(), u"=A1*A2");
    EXPECT_EQ(document->ChangeCount(), 0) << "typing alone is no change yet";
    key(kSpKeyReturn);
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(FormulaText(kA3), u"A1*A2");
    EXPECT_EQ(Number(kA3), 35);
    EXPECT_GT(document->ChangeCount(), 0) << "a stored formula asks to be saved";

    document->DocuResetDirty();
    type(kB1, u"=A1");
    key(kSpKeyEscape);
    EXPECT_FALSE(HasFormula(kB1)) << "Escape drops the formula";
    EXPECT_TRUE(std::isnan(Number(kB1)));
    EXPECT_EQ(document->ChangeCount(), 0) << "nothing stored: no question";

    type(kA3, u"=A1+)");
    int32_t refused = 0;
    try {
        key(kSpKeyReturn);
    } catch (CException* e) {
        const auto* error = dynamic_cast<CErrorException*>(e);
        refused = error ? error->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_LT(refused, 0) << "a formula that does not compile is refused";
    EXPECT_FALSE(selection->EditSessionRuns());
    EXPECT_EQ(FormulaText(kA3), u"A1*A2") << "and the cell keeps its formula";
    EXPECT_EQ(document->ChangeCount(), 0) << "a refused formula changes nothing";

    type(kB2, u"a=b");
    key(kSpKeyReturn);
    EXPECT_FALSE(HasFormula(kB2)) << "an equal sign after other characters is text";
    EXPECT_EQ(Line(kB2), u"a=b");
}

TEST_F(SpEntryLineTextTest, TheFormulaOfAProtectedCellStaysHiddenBehindItsValue) {
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(1, 3, 1, 2, 4, 2), locked);
    world->document->SetMasterLock(1);
    EXPECT_EQ(Line(kA3), u"12");
    world->document->SetMasterLock(0);
    EXPECT_EQ(Line(kA3), u"=A1+A2");
}

} // namespace
