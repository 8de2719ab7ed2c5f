// Every edit of what a sheet stores counts as a change of its document, so that close and quit
// ask to save it, and undo takes the count back.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/token.h"
#include "graphics/values/colour.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/lists/fixed_list.h"
#include "calc/format/format_list.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// These go to SetProperty as property tags, with the cells in the third argument or null for the
// sheet itself. An empty value given to kCellContents clears the cells, and given to kPrintRange
// it removes the print range.
constexpr uint32_t kShowGrid = 0x0146086A;
constexpr uint32_t kCellContents = 0x0007D0CA;
constexpr uint32_t kOneValue = 0x0007D19A;
constexpr uint32_t kPrintRange = 0x016452BA;
constexpr uint32_t kTitleRows = 0x0164536A;
// The three kElement tags go to CreateElement instead: the plane takes a null range, while the
// marker and the union take the cells they name or merge.
constexpr uint32_t kElementPlane = 0x01673000;
constexpr uint32_t kElementMarker = 0x014A8040;
constexpr uint32_t kElementUnions = 0x0165A840;
constexpr uint32_t kSheetFlag = 0x014548DA; // one of the sheet's own flags
constexpr uint32_t kPrintFlag = 0x0164510A; // one of the sheet's print flags
constexpr uint32_t kNameText = 0x0007D01A;  // a name's own text

// A formula route whose second calculation fails: an edit of cells fails part-way.
struct TFailingSecondRecalc final : ISpFormulaRoute {
    bool DeleteFormula(CSpContents*, uint32_t) override { return true; }
    void TriggerRecalc(CSpContents*, int32_t, uint32_t) override {
        // Equality, not "at least 2": the first calculation passes, the second throws, and a later
        // one would pass again. The count goes up before the throw, so triggered reads 2 after the
        // failure.
        if (++triggered == 2) ThrowError(kStatusOutOfMemory);
    }
    int triggered = 0;
};

class SpStoredChangeTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        // The base set-up runs first because dispatcher is inherited from it.
        SheetDispatchTest::SetUp();
        dispatcher->Start();
    }
    static TValue Range(const T3DRange& r) { return TValue(kTypeT3DRange, &r, sizeof r, false); }
};

// A new sheet changed by one command alone: the document counts the change (close and quit
// ask to save it), undo takes it back to nothing and redo counts it again. A command that
// changes nothing stored counts nothing.
TEST_F(SpStoredChangeTest, AnEditOfTheSheetAloneCountsAsAChangeOfTheDocumentUntilUndone) {
    const TValue on(kTypeBoolean, static_cast<uintptr_t>(1));
    // Columns and rows count from 1 and the second corner is exclusive: 2, 2 to 4, 4 covers
    // columns 2 and 3 and rows 2 and 3, that is B2:C3. The last number of each corner is the
    // plane, here plane 1 alone.
    const T3DRange b2c3 = T3DRange::Of(2, 2, 1, 4, 4, 2);
    const TValue block = Range(b2c3);
    const T3DRange a1a4 = T3DRange::Of(1, 1, 1, 2, 5, 2);
    const TValue column = Range(a1a4);
    // Rows 2 and 3 over the whole width. The insert, delete and page break rows share it.
    const T3DRange rows = T3DRange::Of(kSpWholeStart, 2, 1, kSpWholeEnd, 4, 2);
    const TValue empty;
    const TValue two(kTypeInt16, static_cast<uintptr_t>(2));
    const TValue seven(kTypeInt32, static_cast<uintptr_t>(7));
    // The document's fills, with a blue one that every cell has at first.
    CDrawStyleList::RegisterClass();
    // The test keeps its own reference to this list until its last line, after the document has
    // let go of it.
    auto* styles = new CDrawStyleList(nullptr, document);
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF}, redColor{kColorRGB, 0xFFFF, 0, 0};
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, sizeof blue);
    // The background matrix takes the index of the blue fill, not the colour. Red on a cell is
    // therefore a real change at first, and red on a red cell is none.
    sheet->CreateBgMatrixList(static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, elements.Buffer(), elements.BufferSize())));
    const TValue red(kTypeDirectColor, &redColor, sizeof redColor, false);
    const TValue blueFill(kTypeDirectColor, &blue, sizeof blue, false);
    // The document's lines, for borders, and its text styles, with the default character style
    // that cells without a text style show.
    document->SetDrawStyleList(styles);
    // Fixed has 16 fraction bits, so this width of 1 is stored as 65536.
    const Fixed hairline = IntToFixed(1);
    TTaggedMallocAccess lineElements(0);
    lineElements.SetTypedData(kLinePropWidth, kTypeLineWidth, &hairline, sizeof hairline);
    sheet->CreateMatrixBorderMgr(static_cast<int16_t>(
        styles->AddStyleElement(kCLineStyleClassTag, kLineRootIndex, nullptr, lineElements.Buffer(),
                                lineElements.BufferSize())));
    CCharStyle::RegisterClass();
    auto* texts = new CTextStyles(nullptr, nullptr, 0, 0);
    texts->SetStyleDocument(document);
    document->SetTextStyles(texts);
    const CStr standard(u"Standard");
    // The style is added with a null buffer and size 0, so it sets no style bits itself. The rows
    // that apply plain to cells without a text style rest on that: with a bold default, plain
    // would be a change.
    texts->SetDefaultCharStyle(
        texts->AddStyleElement(kCCharStyleClassTag, 0, &standard, nullptr, 0));
    const TOnOffStyleBits boldBits{kStyleBold, 0};
    const TValue bold(kTypeOnOffStyleBits, &boldBits, sizeof boldBits, false);
    const TOnOffStyleBits italicBits{kStyleItalic, 0};
    const TValue italic(kTypeOnOffStyleBits, &italicBits, sizeof italicBits, false);
    const TOnOffStyleBits plainBits{kStylePlain, 0}; // Plain, as the text style menu sends it
    const TValue plain(kTypeOnOffStyleBits, &plainBits, sizeof plainBits, false);
    const TValue right(kTypeEnumeration, static_cast<uintptr_t>(0x72676874)); // 'rght'
    const T3DRange h15 = T3DRange::Of(8, 15, 1, 9, 16, 2);
    // One selection serves the border, clear and unmerge rows. Each user empties its ranges before
    // adding its own, or cells of an earlier row would be edited too.
    TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
    // The border panel's change list for the bottom sides of the selection.
    const auto bottomBorders = [&](const T3DRange& r) {
        selection->ClearRanges(0);
        selection->AddRange(r);
        TempRef<CFixedList> list(
            new CFixedList(nullptr, static_cast<int16_t>(sizeof(TSpBorderChange)), 0, 0, 0, 0));
        TSpBorderChange change{kPropBorderOnOff,
                               new TValue(kTypeEnumeration, static_cast<uintptr_t>(kBorderOn)),
                               kBorderSideBottom, 0};
        // The index lies far beyond the end of the list, which puts the change last.
        list->InsertBefore(0x7FFFFFFF, &change, true);
        const TValue changes(list.Get(), kTypeBorderChangeList);
        EXPECT_EQ(selection->SetProperty(kPropSpBorderChanges, &changes, nullptr), 0);
    };
    // Declared outside the table because two rows use it: the rename row sets it, and the row
    // after reads it to give the same name again.
    int32_t sales = 0; // the index of a name made before its renaming
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr twoDecimals(u"0.00");
    // The value holds the index AddFormat gives for "0.00", and cells refer to the format by it.
    // The same index in two edits is what makes them the same format.
    const TValue format(kTypeFormatReference,
                        static_cast<uintptr_t>(formats->AddFormat(&twoDecimals, 1, nullptr)));
    // F10:G12 has to stay without values and without lines: the empty-cell rows use it, and so
    // does the failing border edit near the end, which first checks that no bottom line is there.
    const T3DRange f10g12 = T3DRange::Of(6, 10, 1, 8, 13, 2);
    const TValue nothing = Range(f10g12); // cells that hold nothing
    // J20:K21 has to stay without values and text styles. After the table, one value is set here
    // with a failure part-way, and K21 has to read as empty then.
    const T3DRange j20k21 = T3DRange::Of(10, 20, 1, 12, 22, 2);
    const TValue apart = Range(j20k21);                         // cells no other edit touches
    // N40:O41 gets bold, then italic, then plain in consecutive rows, each starting from the style
    // the one before left.
    const T3DRange n40o41 = T3DRange::Of(14, 40, 1, 16, 42, 2); // for text styles only
    const T3DRange n45o46 = T3DRange::Of(14, 45, 1, 16, 47, 2); // for text styles only
    const TValue noComponent(kTypeTag, static_cast<uintptr_t>(kTypeNoComponent));
    // SetProperty returns a status above 0 here even when the range is the one already set, so
    // only the change count tells the two cases apart. The print range rows run in a fixed order:
    // none cleared, B2:C3 set, B2:C3 again, A1:A4 set, cleared.
    const auto printRange = [&](const T3DRange& r) {
        auto* code = new TValue(kTypeT3DRange, &r, sizeof r, false);
        // The token is built while code still has its own reference, which is given up on the next
        // line.
        const TToken token(sheet, code);
        code->Release();
        EXPECT_GT(sheet->SetProperty(kPrintRange, &token, nullptr), 0);
    };
    // A1:A3 become 3, 1, 2, out of order on purpose: a sort has to move lines, to 1, 2, 3. As a
    // row's first step it also overwrites what earlier rows left there; A4 is not written.
    const auto numbers = [&] {
        Set(T3DCoords(1, 1, 1), 3);
        Set(T3DCoords(1, 2, 1), 1);
        Set(T3DCoords(1, 3, 1), 2);
    };
    // Edit > Fill Down over A1:A7 and Fill Right over A1:D3: the first line copied on.
    const auto copyDown = [&] {
        const TValue target = Range(T3DRange::Of(1, 1, 1, 2, 8, 2));
        sheet->FillDownMsg(nullptr, &target, kSpDirBottom, nullptr, kSpFillKindCopy, nullptr,
                           nullptr, 0, true, true);
    };
    // Each row's first cell is copied along its row: with 3, 1, 2 in A1:A3, B1:D1 get 3, B2:D2 get
    // 1 and B3:D3 get 2.
    const auto copyRight = [&] {
        const TValue target = Range(T3DRange::Of(1, 1, 1, 5, 4, 2));
        sheet->FillDownMsg(nullptr, &target, kSpDirRight, nullptr, kSpFillKindCopy, nullptr,
                           nullptr, 0, true, true);
    };
    // A1:A4 with its values and formats pasted into C1:C4.
    const auto pasteBeside = [&] {
        sheet->PasteCells(sheet, TRangeList(a1a4), TRangeList(T3DRange::Of(3, 1, 1, 4, 5, 2)),
                          kSpPasteAll, kSpProtectAll, true, nullptr, nullptr, false);
    };
    // R50 is column 18, and the target is R52, two rows below. With kSpPasteBorders the paste is
    // for lines alone, so the rows using it test the border count by itself.
    const T3DRange r50 = T3DRange::Of(18, 50, 1, 19, 51, 2);
    const auto pasteLine = [&] {
        sheet->PasteCells(sheet, TRangeList(r50), TRangeList(T3DRange::Of(18, 52, 1, 19, 53, 2)),
                          kSpPasteBorders, kSpProtectAll, true, nullptr, nullptr, false);
    };
    // The width of column T pasted onto column V.
    const T3DRange columnT = T3DRange::Of(20, kSpWholeStart, 1, 21, kSpWholeEnd, 2);
    const auto pasteColumn = [&] {
        sheet->PasteCells(sheet, TRangeList(columnT),
                          TRangeList(T3DRange::Of(22, kSpWholeStart, 1, 23, kSpWholeEnd, 2)),
                          kSpPasteColumnForms, kSpProtectAll, true, nullptr, nullptr, false);
        // Holds in both rows that use this paste: in the first because the width was just copied,
        // in the second because it was equal before.
        EXPECT_EQ(sheet->GetWidth(22, false), sheet->GetWidth(20, false));
    };
    // The rows run in order on one sheet, and an edit stays in force after its row, since the loop
    // ends with a redo. Rows without a first step may need what the row before left, such as the
    // same print range or the same page break, so moving or removing a row can break those after
    // it.
    const struct {
        const char* what;
        std::function<void()> before; // on the sheet before the count starts
        std::function<void()> edit;
        // Apart from undoable on purpose. A clear of cells already empty makes an undo record yet
        // counts nothing, while showing the grid counts but makes no record. With counts false the
        // loop checks for a count of 0 and leaves out undo and redo.
        bool counts = true;   // the edit changes what the sheet stores
        bool undoable = true; // it makes an undo record
    } edits[] = {
        {"one value", nullptr,
         [&] { EXPECT_GT(sheet->SetProperty(kOneValue, &seven, &block), 0); }},
        {"the same value again",
         [&] { EXPECT_GT(sheet->SetProperty(kOneValue, &seven, &block), 0); },
         [&] { EXPECT_GE(sheet->SetProperty(kOneValue, &seven, &block), 0); }, false, false},
        {"zero as empty", nullptr,
         [&] { EXPECT_GT(sheet->SetProperty(kPropZeroAsEmpty, &on, &block), 0); }},
        {"formula format", nullptr,
         [&] { EXPECT_GT(sheet->SetProperty(kPropCellFormulaFormat, &on, &block), 0); }},
        {"number format", nullptr,
         [&] { EXPECT_GT(sheet->SetProperty(kPropValueFormat, &format, &block), 0); }},
        {"grid shown", nullptr, [&] { EXPECT_GT(sheet->SetProperty(kShowGrid, &on, nullptr), 0); },
         true, false},
        {"sheet flag", nullptr, [&] { EXPECT_GT(sheet->SetProperty(kSheetFlag, &on, nullptr), 0); },
         true, false},
        {"print flag", nullptr, [&] { EXPECT_GT(sheet->SetProperty(kPrintFlag, &on, nullptr), 0); },
         true, false},
        {"no print range cleared", nullptr,
         [&] { EXPECT_GE(sheet->SetProperty(kPrintRange, &empty, nullptr), 0); }, false, false},
        {"print range", nullptr, [&] { printRange(b2c3); }, true, false},
        {"the same print range", nullptr, [&] { printRange(b2c3); }, false, false},
        {"another print range", nullptr, [&] { printRange(a1a4); }, true, false},
        {"print range cleared", nullptr,
         [&] { EXPECT_GE(sheet->SetProperty(kPrintRange, &empty, nullptr), 0); }, true, false},
        {"background", nullptr,
         [&] {
             const TRangeList cells(b2c3);
             // Here a status above 0 goes with changed cells; the row that repeats the fill
             // expects exactly 0.
             EXPECT_GT(sheet->SetRangesProperty(cells, kFillPropColor, &red, 0), 0);
         }},
        {"the same background",
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_GE(sheet->SetRangesProperty(cells, kFillPropColor, &red, 0), 0);
         },
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_EQ(sheet->SetRangesProperty(cells, kFillPropColor, &red, 0), 0);
         },
         false, false},
        {"hidden column", nullptr,
         [&] { EXPECT_GT(sheet->SetProperty(kPropColumnHidden, &on, &block), 0); }},
        {"clear", numbers,
         [&] { EXPECT_GT(sheet->SetProperty(kCellContents, &empty, &column), 0); }},
        {"clear of cleared cells",
         [&] {
             // The cells are filled and cleared before the count starts, so the edit meets A1:A4
             // already empty. It still makes an undo record, but the change count has to stay 0.
             numbers();
             EXPECT_GT(sheet->SetProperty(kCellContents, &empty, &column), 0);
         },
         [&] { EXPECT_GT(sheet->SetProperty(kCellContents, &empty, &column), 0); }, false},
        {"the selection's cells cleared", numbers,
         [&] {
             selection->ClearRanges(0);
             selection->AddRange(a1a4);
             EXPECT_EQ(selection->ClearSelectedCells(), 0);
             // Number gives -1 for a cell that holds no number. None of the values set in this
             // test is -1, so the check cannot be met by a value left behind.
             EXPECT_EQ(Number(T3DCoords(1, 1, 1)), -1) << "cleared";
         }},
        {"clear of empty cells", nullptr,
         [&] { EXPECT_GT(sheet->SetProperty(kCellContents, &empty, &nothing), 0); }, false},
        {"delete of empty cells", nullptr,
         [&] {
             auto* code = new TValue(kTypeT3DRange, &f10g12, sizeof f10g12, false);
             const TToken token(sheet, code);
             code->Release();
             // Deleting F10:G12 succeeds and makes an undo record, though nothing stored there
             // goes away, so the count stays 0.
             EXPECT_EQ(sheet->Delete(nullptr, &token, 0, false), 0);
         },
         false},
        {"no component where there is none", nullptr,
         [&] {
             TRangeList cells(f10g12);
             EXPECT_GE(sheet->SetTenantType(&cells, &noComponent), 0);
         },
         false},
        {"insert rows", numbers,
         [&] {
             // A copy goes in, and rows stays as it is for the delete and page break rows.
             T3DRange range = rows;
             uint32_t direction = 0;
             EXPECT_EQ(sheet->InsertRange(range, direction, false, nullptr), 0);
         }},
        {"delete rows", numbers,
         [&] {
             auto* code = new TValue(kTypeT3DRange, &rows, sizeof rows, false);
             const TToken token(sheet, code);
             code->Release();
             EXPECT_EQ(sheet->Delete(nullptr, &token, 0, false), 0);
         }},
        {"merge", nullptr,
         [&] {
             // B2:C3 stays merged after this row, as the redo merges it again. The unmerge row
             // therefore uses J20:K21, a union of its own.
             EXPECT_EQ(sheet->CreateElement(nullptr, kElementUnions, &block, false, true, false),
                       0);
         }},
        {"unmerge",
         [&] {
             EXPECT_EQ(sheet->CreateElement(nullptr, kElementUnions, &apart, false, true, false),
                       0);
         },
         [&] {
             // UnmergeCells takes no range: it works on the selection, which has to hold J20:K21
             // first.
             selection->ClearRanges(0);
             selection->AddRange(j20k21);
             EXPECT_EQ(selection->UnmergeCells(nullptr), 0);
             EXPECT_FALSE(sheet->IntersectsUnion(j20k21)) << "the merged cell went";
         }},
        {"name", nullptr,
         [&] {
             // A name made this way counts as a change but leaves no undo record, so the loop
             // stops after the count and the name stays on B2:C3.
             EXPECT_GE(sheet->CreateElement(nullptr, kElementMarker, &block, false, true, false),
                       0);
         },
         true, false},
        {"new sheet plane", nullptr,
         [&] {
             EXPECT_GE(sheet->CreateElement(nullptr, kElementPlane, nullptr, false, true, false),
                       0);
         },
         true, false},
        {"title rows", nullptr,
         [&] { EXPECT_GE(sheet->SetProperty(kTitleRows, &two, nullptr), 0); }},
        {"sort", numbers,
         [&] {
             // A1:A3 holds 3, 1, 2 and ends as 1, 2, 3, so lines move and the sort is counted and
             // recorded.
             const TValue target = Range(T3DRange::Of(1, 1, 1, 2, 4, 2));
             EXPECT_EQ(sheet->SortArea(nullptr, &target, false, false, false, false, nullptr,
                                       kSortRows, 0, 1, nullptr),
                       0);
         }},
        {"a sort of lines in order",
         [&] {
             // 1, 2, 3 is the order the sort would give, so no line moves: neither a change nor an
             // undo record may come of it.
             Set(T3DCoords(1, 1, 1), 1);
             Set(T3DCoords(1, 2, 1), 2);
             Set(T3DCoords(1, 3, 1), 3);
         },
         [&] {
             const TValue target = Range(T3DRange::Of(1, 1, 1, 2, 4, 2));
             EXPECT_EQ(sheet->SortArea(nullptr, &target, false, false, false, false, nullptr,
                                       kSortRows, 0, 1, nullptr),
                       0);
             EXPECT_EQ(Number(T3DCoords(1, 1, 1)), 1);
             EXPECT_EQ(Number(T3DCoords(1, 3, 1)), 3);
         },
         false, false},
        {"fill down", numbers,
         [&] {
             const TValue target = Range(T3DRange::Of(1, 1, 1, 2, 8, 2));
             sheet->FillDownMsg(nullptr, &target, kSpDirBottom, nullptr, kSpFillKindAutomatic,
                                nullptr, nullptr, 0, true, true);
         }},
        {"fill down of a series",
         [&] {
             // Two cells set the step of the series: 1 and 2 in T1:T2 go on as 3, 4, 5, 6 in
             // T3:T6. The target ends before row 7, so T6 is the last cell and holds 6.
             Set(T3DCoords(20, 1, 1), 1);
             Set(T3DCoords(20, 2, 1), 2);
         },
         [&] {
             const TValue target = Range(T3DRange::Of(20, 1, 1, 21, 7, 2));
             sheet->FillDownMsg(nullptr, &target, kSpDirBottom, nullptr, kSpFillKindAutomatic,
                                nullptr, nullptr, 0, true, false);
             EXPECT_EQ(Number(T3DCoords(20, 6, 1)), 6) << "the series went on";
         }},
        {"fill down onto cells that hold what it writes",
         [&] {
             // The first copy puts A1's 3 into A2:A7, over the 1 and 2. The edit then writes 3
             // onto cells that hold 3, which has to leave count and undo alone.
             numbers();
             copyDown();
         },
         [&] {
             copyDown();
             EXPECT_EQ(Number(T3DCoords(1, 7, 1)), 3) << "the first cell's value throughout";
         },
         false, false},
        {"fill right onto cells that hold what it writes",
         [&] {
             numbers();
             copyRight();
         },
         copyRight, false, false},
        {"border", nullptr, [&] { bottomBorders(b2c3); }},
        {"the same border", [&] { bottomBorders(b2c3); }, [&] { bottomBorders(b2c3); }, false,
         false},
        {"text style", nullptr,
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_GE(sheet->SetRangesProperty(cells, kCharPropStyleBits, &bold, 0), 0);
         }},
        {"the same text style",
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_GE(sheet->SetRangesProperty(cells, kCharPropStyleBits, &bold, 0), 0);
         },
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_EQ(sheet->SetRangesProperty(cells, kCharPropStyleBits, &bold, 0), 0);
         },
         false, false},
        {"another text style on styled cells",
         [&] {
             const TRangeList cells(n40o41);
             EXPECT_GT(sheet->SetRangesProperty(cells, kCharPropStyleBits, &bold, 0), 0);
         },
         [&] {
             const TRangeList cells(n40o41);
             EXPECT_GT(sheet->SetRangesProperty(cells, kCharPropStyleBits, &italic, 0), 0);
         }},
        {"plain on styled cells", nullptr,
         [&] {
             // Needs the bold and italic that the row before left on N40:O41; on cells without a
             // style the same call would change nothing, as the next row shows.
             const TRangeList cells(n40o41);
             EXPECT_GT(sheet->SetRangesProperty(cells, kCharPropStyleBits, &plain, 0), 0);
         }},
        // Cells no edit gave a text style show the document's plain default.
        {"plain on cells without a text style", nullptr,
         [&] {
             const TRangeList cells(j20k21);
             EXPECT_EQ(sheet->SetRangesProperty(cells, kCharPropStyleBits, &plain, 0), 0);
         },
         false, false},
        // Cells given a named style of their own, which shows plain.
        {"plain on cells of a plain named style",
         [&] {
             const CStr body(u"Body");
             // "Body" is added without elements, like the default style. The cells then have a
             // text style of their own that shows plain, so the check has to look at what the
             // style shows and not at whether the cell has one.
             texts->AddStyleElement(kCCharStyleClassTag, 0, &body, nullptr, 0);
             const TRangeList cells(n45o46);
             TempRef<CStr> name(new CStr(u"Body"));
             const TValue named(name.Get(), kCStrClassTag);
             EXPECT_GT(sheet->SetRangesProperty(cells, kCharPropStyleToken, &named, 0), 0);
         },
         [&] {
             const TRangeList cells(n45o46);
             EXPECT_EQ(sheet->SetRangesProperty(cells, kCharPropStyleBits, &plain, 0), 0);
         },
         false, false},
        // A styled text of two styles in H15: the cell's text style and the text's runs have
        // bold already.
        {"the same text style on a styled text",
         [&] {
             // Builds a text of two linked parts, "ab" in the default style and "cd" in "Note".
             // The cell gets the first part's number in value1, and the second is reached through
             // the link.
             CSmallText* server = sheet->CreateRichTextServer();
             const CStr noteName(u"Note");
             const auto note = static_cast<int16_t>(
                 texts->AddStyleElement(kCCharStyleClassTag, 0, &noteName, nullptr, 0));
             const auto part = [&](const std::u16string& s, int16_t style) {
                 const uint32_t p = server->NewPart(0, 0, nullptr, false);
                 // The length is in bytes, two for each UTF-16 unit: "ab" gives 4.
                 const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2),
                                false);
                 server->SetDataForPart(p, &v);
                 server->SetPartStyle(p, style);
                 return p;
             };
             const uint32_t two = part(u"ab", static_cast<int16_t>(texts->DefaultCharStyle()));
             server->InsertPartAfter(two, part(u"cd", note));
             TExtendedDataParams record;
             record.flags = kCellKindSmallText;
             record.value1 = two;
             sheet->ValueTree()->NewCell(T3DCoords(8, 15, 1), &record);
             const TRangeList cell(h15);
             // This first bold has to reach the cell's style and the runs in both parts. If one of
             // them were left out, the same call in the edit would still find something to change.
             EXPECT_GT(sheet->SetRangesProperty(cell, kCharPropStyleBits, &bold, 0), 0);
         },
         [&] {
             const TRangeList cell(h15);
             EXPECT_EQ(sheet->SetRangesProperty(cell, kCharPropStyleBits, &bold, 0), 0);
         },
         false, false},
        {"the same alignment",
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_GT(sheet->SetRangesProperty(cells, kPropCellHorizontalAlign, &right, 0), 0);
         },
         [&] {
             const TRangeList cells(b2c3);
             EXPECT_EQ(sheet->SetRangesProperty(cells, kPropCellHorizontalAlign, &right, 0), 0);
         },
         false, false},
        {"paste", numbers,
         [&] {
             sheet->PasteCells(sheet, TRangeList(a1a4), TRangeList(T3DRange::Of(3, 1, 1, 4, 5, 2)),
                               kSpPasteAll, kSpProtectAll, true, nullptr, nullptr, false);
         }},
        {"a paste onto cells that hold the same values and formats",
         [&] {
             numbers();
             const TRangeList cells(a1a4);
             EXPECT_GT(sheet->SetRangesProperty(cells, kFillPropColor, &red, 0), 0);
             pasteBeside();
         },
         [&] {
             pasteBeside();
             // C2 shows the value of A2, which numbers set to 1.
             EXPECT_EQ(Number(T3DCoords(3, 2, 1)), 1);
         },
         false, false},
        // Follows the row before: A1:A4 and C1:C4 are red, and A1:A4 turns blue.
        {"a paste of other formats",
         [&] {
             const TRangeList cells(a1a4);
             // Only the fill differs between A1:A4 and C1:C4 now, so the count has to come from
             // the formats alone.
             EXPECT_GT(sheet->SetRangesProperty(cells, kFillPropColor, &blueFill, 0), 0);
         },
         pasteBeside},
        {"a paste of other values", numbers,
         [&] {
             // C2 holds 1 from the pastes before, so the 9 is new to it. The value and the paste
             // fall into one step, as no NextStep lies between them, and a single undo has to
             // bring the count back to 0.
             Set(T3DCoords(1, 2, 1), 9);
             pasteBeside();
         }},
        // Column T, 90 points wide, pasted onto column V as its width alone.
        {"a paste of another column width",
         [&] {
             // 90 with 16 fraction bits is 5898240. The cast through uint32_t on the next line
             // keeps the upper half of a 64-bit value word zero.
             const Fixed wide = 90 << 16;
             const TValue width(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(wide)));
             EXPECT_GE(sheet->SetCRProperty(TRangeList(columnT), kPropColumnWidth, &width), 0);
         },
         pasteColumn},
        // Follows the row before: column V is as wide as column T already.
        {"a paste of the same column width", nullptr, pasteColumn, false, false},
        // R50 with a line along its bottom, its borders pasted onto R52 and then again.
        {"a paste of a bottom line", [&] { bottomBorders(r50); }, pasteLine},
        {"a paste of the same bottom line", nullptr, pasteLine, false, false},
        // X20:Z29 in the two-decimal format, X20 pasted into the block's middle: the format
        // it has already.
        {"a paste of a format into a block of that format",
         [&] {
             const TValue blockOfX = Range(T3DRange::Of(24, 20, 1, 27, 30, 2));
             EXPECT_GT(sheet->SetProperty(kPropValueFormat, &format, &blockOfX), 0);
         },
         [&] {
             // X20 is pasted onto Y25, inside X20:Z29. The cell has the same format index already,
             // so the block must not be split or counted as changed.
             sheet->PasteCells(sheet, TRangeList(T3DRange::Of(24, 20, 1, 25, 21, 2)),
                               TRangeList(T3DRange::Of(25, 25, 1, 26, 26, 2)), kSpPasteCellStyles,
                               kSpProtectAll, true, nullptr, nullptr, false);
         },
         false, false},
        {"moved cells", numbers,
         [&] {
             // A1:A4 moves to D6, which becomes the top left cell of the moved block.
             TRangeList moved(a1a4);
             sheet->MoveCells(&moved, T3DCoords(4, 6, 1), false, 0, kSpPasteAll, 0, false, nullptr,
                              nullptr);
         }},
        {"renamed name",
         [&] {
             TRefRange named;
             named.InitFrom(b2c3);
             sales = sheet->CreateMarker(named, CStr(u"Sales"));
             // ASSERT leaves the lambda alone, not the test: the loop goes on with this row's edit
             // and checks.
             ASSERT_GT(sales, 0);
         },
         [&] {
             const TValue index(kTypeSpNameElement, static_cast<uintptr_t>(sales));
             // Five letters of two bytes each give the length 10.
             const TValue costs(kTypeUnicodeText, u"Costs", 10, false);
             EXPECT_EQ(sheet->SetProperty(kNameText, &costs, &index), kStatusSpRepaired);
         },
         true, false},
        // Follows the row before: its name, renamed "Costs" there, is given "Costs" again.
        {"a name renamed to its own name", nullptr,
         [&] {
             const TValue index(kTypeSpNameElement, static_cast<uintptr_t>(sales));
             const TValue costs(kTypeUnicodeText, u"Costs", 10, false);
             // The status is the same as for a real rename, so only the count of 0 shows that
             // nothing was stored.
             EXPECT_EQ(sheet->SetProperty(kNameText, &costs, &index), kStatusSpRepaired);
         },
         false, false},
        {"removed plane", [&] { sheet->AddPlane(); },
         [&] {
             // The first step added a plane, so one remains after the last is removed. Planes are
             // numbered from 1, which makes the count the number of the last one.
             ASSERT_GT(sheet->PlaneCount(), 1);
             sheet->RemovePlane(sheet->PlaneCount(), nullptr);
         }},
        {"page break", nullptr,
         [&] {
             const TValue target = Range(rows);
             // The first break returns kStatusSpRepaired and the repeat in the next row returns 0.
             // That row has no first step and relies on this break still being set.
             EXPECT_EQ(sheet->SetProperty(kPropPageBreak, &on, &target), kStatusSpRepaired);
         },
         true, false},
        {"the same page break", nullptr,
         [&] {
             const TValue target = Range(rows);
             EXPECT_EQ(sheet->SetProperty(kPropPageBreak, &on, &target), 0);
         },
         false, false},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        // Called twice: here it parts the first step from the row before, and below it parts the
        // edit from the first step. Without the second call an undo could take back the first step
        // as well.
        NextStep();
        if (e.before) e.before();
        NextStep();
        // Has to come after the first step, whose own changes would otherwise be counted as the
        // edit's.
        document->DocuResetDirty();
        const int16_t step = undo->StepGroup(); // the step before, until an undo record opens one
        e.edit();
        // A new undo record opens a step of its own, so a changed step group means the edit made
        // one.
        const bool recorded = undo->StepGroup() != step;
        EXPECT_EQ(recorded, e.undoable) << "an undo record";
        if (!e.counts) {
            EXPECT_EQ(document->ChangeCount(), 0) << "nothing changed: no question";
            continue;
        }
        // The number is kept rather than compared with 1, because one edit may count several
        // times; redo has to reach the same number.
        const int32_t counted = document->ChangeCount();
        EXPECT_GT(counted, 0) << "asks to be saved";
        if (!recorded) continue;
        undo->Undo();
        EXPECT_EQ(document->ChangeCount(), 0) << "undone";
        // Besides checking the count, this puts the edit back in force for the rows that build on
        // it.
        undo->Redo();
        EXPECT_EQ(document->ChangeCount(), counted) << "redone, counted as before";
    }
    // A border edit that fails part-way (its second change has a state no side can take)
    // keeps the sides its first change set: they count, so that a quit asks to save them.
    {
        NextStep();
        document->DocuResetDirty();
        selection->ClearRanges(0);
        selection->AddRange(f10g12);
        TempRef<CFixedList> list(
            new CFixedList(nullptr, static_cast<int16_t>(sizeof(TSpBorderChange)), 0, 0, 0, 0));
        TSpBorderChange changes[] = {
            {kPropBorderOnOff, new TValue(kTypeEnumeration, static_cast<uintptr_t>(kBorderOn)),
             kBorderSideBottom, 0},
            {kPropBorderOnOff, new TValue(kTypeT3DRange, &b2c3, sizeof b2c3, false), kBorderSideTop,
             0}};
        for (TSpBorderChange& change : changes)
            list->InsertBefore(0x7FFFFFFF, &change, true);
        const TValue given(list.Get(), kTypeBorderChangeList);
        // Presence bit 2: some side of the set has a line.
        const auto bottomLines = [&] {
            uint16_t presence = 0;
            sheet->BorderMatrixMgr()->CollectBorders(f10g12, kBorderSideBottom, nullptr, &presence,
                                                     nullptr);
            return (presence & 2) != 0;
        };
        // Shows that the lines found after the failure come from this edit and not from an earlier
        // one.
        EXPECT_FALSE(bottomLines());
        EXPECT_NE(
            SpThrownStatus([&] { selection->SetProperty(kPropSpBorderChanges, &given, nullptr); }),
            0)
            << "the failure passes out";
        EXPECT_TRUE(bottomLines()) << "the bottom sides were set";
        EXPECT_GT(document->ChangeCount(), 0) << "asks to be saved";
    }
    // One value set into cells that fails part-way (the calculation of the second cell's
    // dependents fails) keeps the value in the cells written before: they count too.
    {
        TFailingSecondRecalc route;
        // The former route is kept and put back after the failure. SpThrownStatus catches the
        // error, so the line that restores it is reached.
        ISpFormulaRoute* const before = sheet->SetFormulaRoute(&route);
        NextStep();
        document->DocuResetDirty();
        const TValue cells = Range(j20k21);
        EXPECT_NE(SpThrownStatus([&] { sheet->SetProperty(kOneValue, &seven, &cells); }), 0)
            << "the failure passes out";
        sheet->SetFormulaRoute(before);
        EXPECT_EQ(Number(T3DCoords(10, 20, 1)), 7) << "the first cell took the value";
        // The range has four cells, J20 to K21. The second calculation throws, so J20 has its 7
        // while K21, the last, is still empty.
        EXPECT_EQ(Number(T3DCoords(11, 21, 1)), -1) << "the last cell was not reached";
        EXPECT_GT(document->ChangeCount(), 0) << "asks to be saved";
    }
    // A clear of cells that fails part-way (the calculation after the second cell's clear
    // fails) keeps the first cell cleared: that counts, so that a quit asks to save it.
    {
        const T3DRange p30q30 = T3DRange::Of(16, 30, 1, 18, 31, 2);
        // Both values are set before the failing route goes in, so calculations they cause cannot
        // use up its two calls.
        Set(T3DCoords(16, 30, 1), 4);
        Set(T3DCoords(17, 30, 1), 5);
        TFailingSecondRecalc route;
        ISpFormulaRoute* const before = sheet->SetFormulaRoute(&route);
        NextStep();
        document->DocuResetDirty();
        const TValue cells = Range(p30q30);
        EXPECT_NE(SpThrownStatus([&] { sheet->SetProperty(kCellContents, &empty, &cells); }), 0)
            << "the failure passes out";
        sheet->SetFormulaRoute(before);
        // P30 held 4 and reads -1 now, so the clear that came before the failure was kept.
        EXPECT_EQ(Number(T3DCoords(16, 30, 1)), -1) << "the first cell was cleared";
        EXPECT_EQ(route.triggered, 2) << "the failure came after the second cell's clear";
        EXPECT_GT(document->ChangeCount(), 0) << "asks to be saved";
    }
    // The selection goes first, while the sheet's styles are still in place. Then the document
    // lets go of each style list before the test gives up its own reference, so the document is
    // not left pointing at a list that is gone.
    selection.Clear();
    document->SetTextStyles(nullptr);
    texts->Release();
    document->SetDrawStyleList(nullptr);
    styles->Release();
}

} // namespace
