// Formulas of a sheet end to end: set as text, compiled and calculated by the formula service
// through the sheet's calculation interface, their results written into the cells, their texts
// read back, and the dependents of a changed cell calculated again, also after undo and redo.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/message.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "transfer/channels/transfer_channels.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "calc/format/format_list.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace {

const T3DCoords kA1(1, 1, 1), kB1(2, 1, 1), kC1(3, 1, 1), kB2(2, 2, 2);

class SpFormulaTest : public FormulaSheetTest {};

TEST_F(SpFormulaTest, TheSheetAnswersItsCalculationInterface) {
    CCalcInterface* calc = CCalculator::CalcInterface(sheet);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc, static_cast<CCalcInterface*>(sheet->CalcInterface()));
    EXPECT_EQ(calc->DescriptorKind(), kCSpContentsClassTag);
}

TEST_F(SpFormulaTest, AFormulaSetAsTextIsCalculatedAndItsTextReadBack) {
    SetNumber(kA1, 2);
    SetNumber(kB2, 5); // plane 2
    SetFormula(kB1, u"A1*3+1");
    SetFormula(kC1, u"$A$1+b1");
    Run();
    EXPECT_TRUE(HasFormula(kB1));
    EXPECT_EQ(Number(kB1), 7);
    EXPECT_EQ(Number(kC1), 9);
    EXPECT_EQ(FormulaText(kB1), u"A1*3+1");
    // The absolute marks stay with the reference; the letters are written in upper case.
    EXPECT_EQ(FormulaText(kC1), u"$A$1+B1");
    // A formula in plane 2 reads the cells of its own plane.
    const T3DCoords c2(3, 2, 2);
    SetFormula(c2, u"B2*2");
    Run();
    EXPECT_EQ(Number(c2), 10);
    // A cell without formula has no text; a cell without record answers so.
    EXPECT_EQ(FormulaText(kA1), u"");
    TValue out;
    EXPECT_EQ(sheet->GetFormulaText(T3DCoords(9, 9, 1), &out, 0), kStatusSpNoRecord);
}

TEST_F(SpFormulaTest, TheFormulaPropertyReadsATextSourceAndRefusesWhatDoesNotCompile) {
    SetNumber(kA1, 2);
    // The R1C1 tag's text read from a stream through a transfer, one formula longer than a
    // short text; what does not compile is refused; an empty text clears the cell's formula
    // and is no refusal.
    std::string sum = "R1C1";
    while (sum.size() < 300)
        sum += "+R1C1";
    const struct {
        std::string text;
        bool compiles;
    } cases[] = {{"R1C1*3", true}, {sum, true}, {"1+*", false}, {")(", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        TempRef<TTempStream> field(new TTempStream);
        if (!c.text.empty()) field->Write(static_cast<int32_t>(c.text.size()), c.text.data());
        field->MarkText(kEncodingWinLatin1);
        TempRef<CStreamTransfer> source(new CStreamTransfer(nullptr, field.Get()));
        TValue value;
        value.Set(source.Get(), kCTransferClassTag);
        T3DRange cell =
            T3DRange::Of(kB1.col, kB1.row, kB1.plane, kB1.col + 1, kB1.row + 1, kB1.plane + 1);
        TValue target(kImpParamCell, &cell, sizeof cell, false);
        const bool had = HasFormula(kB1);
        int32_t status = 0;
        const int32_t thrown =
            ErrorStatusOf([&] { status = sheet->SetProperty(kTagFormulaText, &value, &target); });
        if (thrown) status = thrown;
        if (c.compiles) {
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_LT(status, 0);
        }
        // A refused text leaves the cell's formula as it was.
        EXPECT_EQ(HasFormula(kB1), c.compiles ? !c.text.empty() : had);
    }
    SetFormula(kB1, u"A1*3");
    Run();
    EXPECT_EQ(Number(kB1), 6);
}

TEST_F(SpFormulaTest, ADependentIsCalculatedAgainAfterItsInputChangesAndAfterUndo) {
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    SetFormula(kC1, u"B1*2");
    Run();
    ASSERT_EQ(Number(kB1), 3);
    ASSERT_EQ(Number(kC1), 6);
    CUndoSp undo(sheet);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(0, &undo);
        SetNumber(kA1, 10);
    }
    Run();
    EXPECT_EQ(Number(kB1), 11);
    EXPECT_EQ(Number(kC1), 22);
    undo.UndoRedo();
    Run();
    EXPECT_EQ(Number(kA1), 2);
    EXPECT_EQ(Number(kB1), 3);
    EXPECT_EQ(Number(kC1), 6);
    undo.UndoRedo();
    Run();
    EXPECT_EQ(Number(kB1), 11);
    EXPECT_EQ(Number(kC1), 22);
    // The formulas stayed where they were.
    EXPECT_TRUE(HasFormula(kB1));
    EXPECT_TRUE(HasFormula(kC1));
}

// A cell written while the recalculation thread has work holds the sheet's sizes back until
// the thread tells its observers that the calculation ended.
TEST_F(SpFormulaTest, AnEditDuringACalculationWaitsForItsEnd) {
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    Run();
    ASSERT_FALSE(sheet->ReflowLocked()) << "no calculation under way";
    // The edit that starts a calculation measured its sizes before it.
    SetNumber(kA1, 3);
    EXPECT_FALSE(sheet->ReflowLocked());
    SetNumber(kC1, 4);
    EXPECT_TRUE(sheet->ReflowLocked());
    EXPECT_TRUE(thread->HasObservers());
    // A second edit during the same calculation takes no second lock.
    SetNumber(kA1, 5);
    Run();
    EXPECT_EQ(Number(kB1), 6);
    EXPECT_TRUE(sheet->ReflowLocked()) << "the end is not told yet";
    // What the thread sends its observers when it goes idle.
    TMessage ended(kMsgCalculationFinished, thread);
    thread->NotifyObservers(&ended, false);
    EXPECT_FALSE(sheet->ReflowLocked());
    EXPECT_FALSE(thread->HasObservers());
    // Another end, that the sheet did not wait for, changes nothing.
    TSpReflowLock edit(sheet);
    TMessage again(kMsgCalculationFinished, thread);
    EXPECT_EQ(sheet->Message(&again), 0);
    EXPECT_TRUE(sheet->ReflowLocked());
}

// A thread that ends in the middle of a calculation (at shutdown, or given up by its service)
// still ends the wait: the sheet is not left locked, and it stops watching the thread it
// watched, though the service no longer names it.
TEST_F(SpFormulaTest, AThreadEndingInACalculationEndsTheWait) {
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    Run();
    SetNumber(kA1, 3);
    SetNumber(kC1, 4);
    ASSERT_TRUE(sheet->ReflowLocked());
    thread->Ended();
    EXPECT_FALSE(sheet->ReflowLocked());
    EXPECT_FALSE(thread->HasObservers());
    EXPECT_FALSE(thread->Calculating());
}

// A cell emptied, or given a value of another kind, has its readers calculated again.
TEST_F(SpFormulaTest, AReaderIsCalculatedAgainWhenItsCellIsEmptiedOrChangesKind) {
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    Run();
    ASSERT_EQ(Number(kB1), 3);
    sheet->ClearRangeContents(T3DRange::Of(1, 1, 1, 2, 2, 2), false);
    Run();
    EXPECT_EQ(Number(kB1), 1);
    SetNumber(kA1, 5);
    Run();
    EXPECT_EQ(Number(kB1), 6);
}

// The sheet's recalculation message recalculates its formulas through the formula service,
// here after an input changed while recalculation was suspended; a query of it changes nothing.
TEST_F(SpFormulaTest, TheRecalculationMessageRecalculatesEveryFormulaOfTheSheet) {
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    Run();
    ASSERT_EQ(Number(kB1), 3);
    sheet->SetSpreadsheetFlag(kSpFlagRecalcSuspended, true);
    SetNumber(kA1, 10);
    sheet->SetSpreadsheetFlag(kSpFlagRecalcSuspended, false);
    Run();
    ASSERT_EQ(Number(kB1), 3) << "the change was not announced";
    TMessage query(kMsgSpRecalcThisComp, nullptr);
    query.MakeQuery();
    EXPECT_EQ(sheet->Message(&query), 0u);
    Run();
    EXPECT_EQ(Number(kB1), 3);
    TMessage recalc(kMsgSpRecalcThisComp, nullptr);
    EXPECT_EQ(sheet->Message(&recalc), 0u);
    Run();
    EXPECT_EQ(Number(kB1), 11);
}

// Formats for formulas switched on for a formula cell give its formula the cell's number
// format; undo takes it away again with the style, redo gives it back.
TEST_F(SpFormulaTest, FormatsForFormulasReachTheFormulaAndFollowUndoAndRedo) {
    constexpr uint32_t kPropFormulaFormat = 0x016450AA;
    CFormatList* formats = world->document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr twoDecimals(u"0.00");
    const int16_t two = formats->AddFormat(&twoDecimals, 1, nullptr);
    ASSERT_GT(two, 0);
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    Run();
    const T3DRange b1 = T3DRange::Of(2, 1, 1, 3, 2, 2);
    const TValue format(kTypeFormatReference, static_cast<uintptr_t>(two));
    ASSERT_GE(sheet->SetRangesFormat(TRangeList(b1), &format), 0);
    const auto formulaFormat = [&]() {
        TAddress address(sheet, kAddrCell | static_cast<uint32_t>(sheet->GetValueIndex(kB1)));
        int32_t index = 0;
        CFormulaList* list = sheet->FormulaService()->LookupFormulaForReceiver(address, &index);
        TFormulaRecord record;
        if (!list || !list->Record(index, &record, nullptr)) return int16_t(-1);
        return record.formatted ? record.formatIndex : int16_t(0);
    };
    EXPECT_EQ(formulaFormat(), 0); // the style does not give formulas its format yet
    CUndoSp undo(sheet);
    {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(0, &undo);
        const TValue yes(kTypeBoolean, static_cast<uintptr_t>(1));
        EXPECT_EQ(sheet->SetRangesProperty(TRangeList(b1), kPropFormulaFormat, &yes, 0),
                  kStatusCellStyleChanged);
    }
    Run();
    EXPECT_EQ(formulaFormat(), two);
    undo.UndoRedo();
    Run();
    EXPECT_EQ(formulaFormat(), 0);
    undo.UndoRedo();
    Run();
    EXPECT_EQ(formulaFormat(), two);
}

TEST_F(SpFormulaTest, AValueTypedIntoAFormulaCellDeletesItsFormula) {
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    SetFormula(kC1, u"B1*2");
    Run();
    ASSERT_TRUE(HasFormula(kB1));
    SetNumber(kB1, 50);
    Run();
    EXPECT_FALSE(HasFormula(kB1));
    EXPECT_EQ(FormulaText(kB1), u"");
    EXPECT_EQ(Number(kC1), 100);
    // A1 no longer reaches B1.
    SetNumber(kA1, 7);
    Run();
    EXPECT_EQ(Number(kB1), 50);
}

TEST_F(SpFormulaTest, AFormulaKeptByItsStyleStaysUnderATypedValueAndCalculatesAgain) {
    TCellStyle keep;
    keep.flags = kStyleKeepFormula;
    sheet->CellStyleMatrixList()->SetDefault(keep);
    SetNumber(kA1, 2);
    SetFormula(kB1, u"A1+1");
    Run();
    ASSERT_EQ(Number(kB1), 3);
    SetNumber(kB1, 50);
    Run();
    EXPECT_TRUE(HasFormula(kB1));
    EXPECT_EQ(FormulaText(kB1), u"A1+1");
    EXPECT_EQ(Number(kB1), 50);
    // Its input changing writes the formula's result over the typed value.
    SetNumber(kA1, 4);
    Run();
    EXPECT_EQ(Number(kB1), 5);
}

TEST_F(SpFormulaTest, ReferencesOutsideTheSheetAreNotCells) {
    CCalcSpInterface* calc = sheet->CalcInterface();
    T3DCoords cell;
    // Address data that name no cell of this sheet.
    for (const uint32_t part :
         {0u, kAddrCell, kAddrCell | 77u, kAddrReference | 1u, kAddrCell | kAddrForeignBits | 1u}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(calc->CellOf(part, &cell), 0);
        EXPECT_EQ(calc->GetFormulaAddr(part), 0);
        int32_t* ranges = nullptr;
        int32_t count = -1;
        EXPECT_EQ(calc->GetDepIndex(part, &ranges, &count, nullptr, true), 0);
        EXPECT_EQ(ranges, nullptr);
        EXPECT_EQ(count, 0);
        TValue out;
        calc->GetCalcValue(part, &out, nullptr, 0);
        EXPECT_EQ(out.Type(), 0u);
        const double d = 1;
        TValue v(kTypeDouble, &d, 8, false);
        EXPECT_EQ(calc->SetFormulaValue(part, &v, nullptr, nullptr, 0), 0);
    }
    EXPECT_EQ(sheet->Tree(), nullptr); // nothing was made
}

// What a test sees of some cells: number (or none), formula text and formula flag of each.
struct TSheetState {
    std::vector<std::string> cells;
    bool operator==(const TSheetState&) const = default;
};
void PrintTo(const TSheetState& state, std::ostream* out) {
    for (const std::string& cell : state.cells)
        *out << cell << "; ";
}

TEST_F(SpFormulaTest, UndoAndRedoOfCellEditsRestoreCellsFormulasAndTheirDependencies) {
    const T3DCoords kD1(4, 1, 1), kB3(2, 3, 1), kE1(5, 1, 1), kF1(6, 1, 1);
    const T3DCoords kCells[] = {kA1, kB1, kC1, kD1, kB3, kE1, kF1};
    const auto state = [&] {
        TSheetState s;
        for (const T3DCoords& c : kCells) {
            const double n = Number(c);
            s.cells.push_back(
                std::to_string(c.col) + "," + std::to_string(c.row) + ": " +
                (sheet->GetValueIndex(c) ? "" : "no cell ") +
                // a cell in the sheet never has a hidden record
                (sheet->GetValueIndex(c) &&
                         (sheet->Tree()->CellData()->FlagsAt(sheet->GetValueIndex(c)) &
                          kCellTransient)
                     ? "hidden "
                     : "") +
                (std::isnan(n) ? std::string("-") : std::to_string(n)) + " " +
                (HasFormula(c) ? "=" : "") +
                (sheet->GetValueIndex(c) ? CStr(FormulaText(c).c_str()).ToUTF8() : std::string()));
        }
        return s;
    };
    // The records of the sheet, those hidden by undo too.
    const auto records = [&] {
        CCellDataList* cells = sheet->Tree()->CellData();
        int32_t n = 0;
        for (int32_t i = 1; i <= cells->Count(); ++i)
            n += cells->InUse(i) ? 1 : 0;
        return n;
    };
    const struct {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a value typed over a formula", [&] { SetNumber(kB1, 50); }},
        {"a formula over a formula", [&] { SetFormula(kB1, u"A1*10"); }},
        {"a formula over a value", [&] { SetFormula(kD1, u"A1+1"); }},
        {"a value typed into a new cell", [&] { SetNumber(kE1, 4); }},
        {"a formula typed into a new cell, naming an empty one",
         [&] { SetFormula(kE1, u"F1+A1"); }},
        {"a formula cell deleted",
         [&] {
             sheet->DeleteFormulaOnly(kB1);
             const int16_t at[3] = {kB1.col, kB1.row, kB1.plane};
             sheet->Tree()->DeleteCell(at, 0, 0, true, true);
         }},
        {"a formula cell moved",
         [&] { sheet->Tree()->MoveCells(T3DRange::Of(2, 1, 1, 3, 2, 2), T3DCoords(0, 2, 0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetNumber(kA1, 7);
        SetFormula(kB1, u"A1+1");
        SetFormula(kC1, u"B1*2");
        SetNumber(kD1, 5);
        Run();
        const TSheetState withSeven = state(); // what a change of the input gives before the edit
        SetNumber(kA1, 2);
        Run();
        const TSheetState before = state();
        const int32_t recordsBefore = records();
        CUndoSp undo(sheet);
        {
            TSafeSpUndoGroup edit(sheet, 0);
            edit.Begin(0, &undo);
            c.edit();
        }
        Run();
        const TSheetState after = state();
        ASSERT_NE(after, before);
        undo.UndoRedo();
        Run();
        EXPECT_EQ(state(), before) << "undone";
        undo.UndoRedo();
        Run();
        EXPECT_EQ(state(), after) << "redone";
        undo.UndoRedo();
        Run();
        EXPECT_EQ(state(), before) << "undone again";
        // Dropped while undone, it leaves no record of the cells the edit made.
        undo.FlattenExtra(kFlattenTakenOut, nullptr);
        EXPECT_EQ(records(), recordsBefore);
        SetNumber(kA1, 7);
        Run();
        EXPECT_EQ(state(), withSeven) << "the input changed after the undo";
        // The next case starts from an empty sheet.
        for (const T3DCoords& cell : kCells) {
            sheet->DeleteFormulaOnly(cell);
            const int16_t at[3] = {cell.col, cell.row, cell.plane};
            sheet->Tree()->DeleteCell(at, 0, 0, true, false);
        }
        Run();
    }
}

// A formula's result in a cell whose entry kind is wrapped shows on several lines as a typed
// text does, whether the cell was wrapped before the formula came or after; a recalculation
// that gives the same result keeps the text part, and a new result takes the old part's place.
TEST_F(SpFormulaTest, AResultInAWrappedCellWrapsAsATypedTextDoes) {
    sheet->CreateCellStyleMatrixList(nullptr);
    const auto setText = [&](const T3DCoords& cell, const std::u16string& text) {
        const TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    };
    const auto wrap = [&](const T3DRange& range) {
        const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
        ASSERT_GE(sheet->SetRangesProperty(TRangeList(range), 0x016451CA, &wrapped, 0), 0);
    };
    const auto partOf = [&](const T3DCoords& cell) -> uint32_t {
        const int32_t index = sheet->GetValueIndex(cell);
        if (!index) return 0;
        TCellDataSp r;
        sheet->Tree()->CellData()->GetCellData(index, &r);
        return (r.flags & kCellKindMask) == kCellKindSmallText2 ? r.value1 : 0;
    };
    const std::u16string words = u"several words of a text that cannot stand on one line";
    setText(kA1, words);
    SetFormula(kB1, u"A1");
    Run();
    wrap(T3DRange::Of(2, 1, 1, 4, 2, 2)); // B1:C1, after B1's formula
    SetFormula(kC1, u"A1");
    Run();
    CSmallText* server = sheet->RichTextServer();
    ASSERT_NE(server, nullptr);
    for (const T3DCoords& cell : {kB1, kC1}) {
        ASSERT_NE(partOf(cell), 0u) << cell.col;
        EXPECT_EQ(server->Text(partOf(cell)), words) << cell.col;
        EXPECT_TRUE(HasFormula(cell)) << cell.col;
    }
    const uint32_t shown = partOf(kB1);
    const int32_t parts = server->PartCount();
    TMessage recalc(kMsgSpRecalcThisComp, nullptr);
    EXPECT_EQ(sheet->Message(&recalc), 0u);
    Run();
    EXPECT_EQ(partOf(kB1), shown) << "the same result keeps its part";
    EXPECT_EQ(server->PartCount(), parts);
    setText(kA1, u"another text");
    Run();
    EXPECT_EQ(server->Text(partOf(kB1)), u"another text");
    EXPECT_EQ(server->Text(partOf(kC1)), u"another text");
    EXPECT_EQ(server->PartCount(), parts) << "the old results' parts went";
}

} // namespace
