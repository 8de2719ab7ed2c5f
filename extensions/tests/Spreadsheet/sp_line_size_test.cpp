// The size of one column or row set as a ruler drag and a double-click leave it: the change
// posted as one undoable edit, the limits of the size, and lines fitted to their cells.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "host/window/window_state.h"
#include "runtime/application/undo/undo_behavior.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kColumnWidth = 0x0146089A;
constexpr uint32_t kRowHeight = 0x014608AA;
constexpr uint32_t kTotalWidth = 0x014608CA;
constexpr uint32_t kFit = 0x65466974; // 'eFit'
constexpr Fixed kMostLineSize = 32000 * kFixedOne;

Fixed Points(int32_t n) {
    return n * kFixedOne;
}

class SpLineSizeTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        dispatcher->Start();
    }
    Fixed Width(int16_t col) { return sheet->GetWidth(col, false); }
    Fixed Height(int16_t row) { return sheet->GetWidth(row, true); }
    uint16_t Flags(int16_t index, bool rows) {
        TColRowForm form;
        sheet->GetColRowForm(index, rows, &form, false);
        return form.flags;
    }
    // The forms of the first columns and rows, as bytes.
    std::vector<uint8_t> FormBytes() {
        std::vector<uint8_t> bytes;
        for (const bool rows : {false, true})
            for (int16_t line = 1; line <= 6; ++line) {
                TColRowForm form;
                sheet->GetColRowForm(line, rows, &form, false);
                const auto* p = reinterpret_cast<const uint8_t*>(&form);
                bytes.insert(bytes.end(), p, p + sizeof form);
            }
        return bytes;
    }
    void Change(int16_t index, Fixed change, bool rows) {
        sheet->PostMsgChangeRowColumnWith(index, change, rows);
        ASSERT_TRUE(Settle());
    }
};

TEST_F(SpLineSizeTest, AChangeOfOneLineIsOneUndoStepAndTheNeighboursStay) {
    const Fixed b = Width(2), c = Width(3);
    Change(2, Points(25), false);
    EXPECT_EQ(Width(2), b + Points(25));
    EXPECT_EQ(Width(3), c);
    EXPECT_EQ(Width(1), b);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(Width(2), b);
    undo->Redo();
    EXPECT_EQ(Width(2), b + Points(25));
    // A row that was sized automatically keeps its new height as a fixed one.
    const Fixed h = Height(4);
    ASSERT_TRUE(Flags(4, true) & kColRowAutomatic);
    Change(4, -Points(3), true);
    EXPECT_EQ(Height(4), h - Points(3));
    EXPECT_FALSE(Flags(4, true) & kColRowAutomatic);
    undo->Undo();
    EXPECT_EQ(Height(4), h);
    EXPECT_TRUE(Flags(4, true) & kColRowAutomatic);
}

TEST_F(SpLineSizeTest, ASizeNeverFallsBelowNothingNorGrowsPast32000Points) {
    struct Case {
        Fixed change;
        Fixed expected;
    } cases[] = {
        {-Width(5) - Points(40), 0},
        {Points(32000), kMostLineSize},
        {INT32_MAX, kMostLineSize},
        {INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        TColRowForm before;
        sheet->GetColRowForm(5, false, &before, false);
        const Fixed old = before.size;
        Change(5, c.change, false);
        EXPECT_EQ(Width(5), c.expected) << c.change;
        before.size = old;
        sheet->SetColRowForm(5, 6, false, before);
    }
    // Nothing to change at the sheet's edges.
    Change(0, Points(10), false);
    Change(16001, Points(10), false);
    EXPECT_EQ(Width(1), Width(2));
}

TEST_F(SpLineSizeTest, AFittedColumnTakesItsWidestTextAndBecomesFixedAgain) {
    const std::u16string wide = u"a much longer text than the column";
    TValue text(kTypeUnicodeText, wide.data(), static_cast<int16_t>(wide.size() * 2), false);
    ASSERT_GT(sheet->SetCellValue(T3DCoords(3, 2, 1), &text), 0);
    Set(T3DCoords(3, 5, 1), 7);
    const Fixed old = Width(3);
    const TValue fit(kSpParamEnum, static_cast<uintptr_t>(kFit));
    const T3DRange column = T3DRange::Of(3, kSpWholeStart, 1, 4, kSpWholeEnd, 2);
    const TValue target(kTypeT3DRange, &column, sizeof column, false);
    EXPECT_EQ(sheet->SetProperty(kColumnWidth, &fit, &target), kStatusSpRepaired);
    TColRowForm form;
    sheet->GetColRowForm(3, false, &form, false);
    EXPECT_EQ(form.size,
              SpCellTextWidth(sheet, T3DCoords(3, 2, 1)) + form.leadMargin + form.trailMargin);
    EXPECT_GT(form.size, old);
    EXPECT_EQ(form.flags & (kColRowAutomatic | kColRowFixedAuto), 0);
    undo->Undo();
    EXPECT_EQ(Width(3), old);
    // An empty column takes the standard width; another enumeration sets nothing.
    Change(6, Points(30), false);
    const T3DRange empty = T3DRange::Of(6, kSpWholeStart, 1, 7, kSpWholeEnd, 2);
    const TValue emptyTarget(kTypeT3DRange, &empty, sizeof empty, false);
    const TValue other(kSpParamEnum, static_cast<uintptr_t>(0x41757461));
    EXPECT_EQ(sheet->SetProperty(kColumnWidth, &other, &emptyTarget), 0);
    EXPECT_EQ(sheet->SetProperty(kColumnWidth, &fit, &emptyTarget), kStatusSpRepaired);
    EXPECT_EQ(Width(6), Width(7));
    // A row fits one line of text: the standard height.
    const Fixed rowHeight = Height(9);
    Change(9, Points(20), true);
    const T3DRange row = T3DRange::Of(kSpWholeStart, 9, 1, kSpWholeEnd, 10, 2);
    const TValue rowTarget(kTypeT3DRange, &row, sizeof row, false);
    EXPECT_EQ(sheet->SetProperty(kRowHeight, &fit, &rowTarget), kStatusSpRepaired);
    EXPECT_EQ(Height(9), rowHeight);
}

// A double click on a row number measures the row's cells: a turned text makes the row as tall
// as the text is long; a row of short texts keeps the standard height.
TEST_F(SpLineSizeTest, AFittedRowTakesWhatItsTallestCellWants) {
    const std::u16string wide = u"a text standing on end";
    TValue text(kTypeUnicodeText, wide.data(), static_cast<int16_t>(wide.size() * 2), false);
    const T3DCoords turned(2, 4, 1), plain(2, 6, 1);
    ASSERT_GT(sheet->SetCellValue(turned, &text), 0);
    ASSERT_GT(sheet->SetCellValue(plain, &text), 0);
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle style = sheet->CellStyleOf(turned);
    style.SetCellStyleAsEnum(0x30303930); // '0090'
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 4, 1, 3, 5, 2), style);
    const Fixed standard = Height(6);
    const TValue fit(kSpParamEnum, static_cast<uintptr_t>(kFit));
    for (const int16_t r : {int16_t(4), int16_t(6)}) {
        const T3DRange row = T3DRange::Of(kSpWholeStart, r, 1, kSpWholeEnd, int16_t(r + 1), 2);
        const TValue target(kTypeT3DRange, &row, sizeof row, false);
        sheet->SetProperty(kRowHeight, &fit, &target);
    }
    TColRowForm form;
    sheet->GetColRowForm(4, true, &form, false);
    EXPECT_EQ(form.size, SpCellTextWidth(sheet, turned) + form.leadMargin + form.trailMargin);
    EXPECT_GT(form.size, standard);
    EXPECT_EQ(Height(6), standard);
}

// A line's new size is stored with the sheet: it counts as a change of the document, so that a
// close or a quit asks to save it, and undo takes the count back with the size. Each way of
// sizing: a drag on one border, on the border after a block, the total size of the selected
// lines (Sheet > Cell Size) and a double click that fits. A page break set on a line, which no
// undo takes back, counts as well.
TEST_F(SpLineSizeTest, ASizedLineCountsAsAChangeOfTheDocumentUntilUndone) {
    constexpr uint32_t kTotalHeight = 0x014608DA;
    const std::u16string wide = u"a much longer text than the column";
    TValue text(kTypeUnicodeText, wide.data(), static_cast<int16_t>(wide.size() * 2), false);
    ASSERT_GT(sheet->SetCellValue(T3DCoords(3, 2, 1), &text), 0);
    const auto set = [&](uint32_t tag, const T3DRange& lines, const TValue& value) {
        const TValue target(kTypeT3DRange, &lines, sizeof lines, false);
        EXPECT_GT(sheet->SetProperty(tag, &value, &target), 0);
    };
    const T3DRange columns = T3DRange::Of(2, kSpWholeStart, 1, 4, kSpWholeEnd, 2);
    const T3DRange rows = T3DRange::Of(kSpWholeStart, 2, 1, kSpWholeEnd, 4, 2);
    const T3DRange column3 = T3DRange::Of(3, kSpWholeStart, 1, 4, kSpWholeEnd, 2);
    const double total = 150;
    const TValue totalValue(kTypeDouble, &total, sizeof total, false);
    const TValue fit(kSpParamEnum, static_cast<uintptr_t>(kFit));
    const TValue on(kTypeBoolean, 1);
    const struct {
        const char* what;
        std::function<void()> size;
    } ways[] = {
        {"column border", [&] { Change(2, Points(25), false); }},
        {"row border", [&] { Change(4, Points(7), true); }},
        {"block of columns",
         [&] {
             sheet->PostMsgResizeBlock(2, 5, 3, Points(30), false, false);
             ASSERT_TRUE(Settle());
         }},
        {"block of rows, equal shares",
         [&] {
             sheet->PostMsgResizeBlock(2, 5, 3, Points(12), true, true);
             ASSERT_TRUE(Settle());
         }},
        {"total width", [&] { set(kTotalWidth, columns, totalValue); }},
        {"total height", [&] { set(kTotalHeight, rows, totalValue); }},
        {"fitted column", [&] { set(kColumnWidth, column3, fit); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        NextStep();
        document->DocuResetDirty();
        const std::vector<uint8_t> before = FormBytes();
        way.size();
        ASSERT_NE(FormBytes(), before) << "the way changes a line";
        EXPECT_GT(document->ChangeCount(), 0) << "the new size asks to be saved";
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        EXPECT_EQ(FormBytes(), before);
        EXPECT_EQ(document->ChangeCount(), 0) << "undone, nothing is left to save";
        undo->Redo();
        EXPECT_GT(document->ChangeCount(), 0);
    }
    document->DocuResetDirty();
    set(kPropPageBreak, column3, on);
    EXPECT_TRUE(Flags(3, false) & kColRowPageBreak);
    EXPECT_GT(document->ChangeCount(), 0);
}

// A view of the sheet that fails when it is told of a line's new size, as a view that cannot lay
// itself out again would.
class TFailingSizeView : public CSpView {
public:
    using CSpView::CSpView;
    void SizeChangedAt(int16_t, bool) override { ThrowError(kStatusOutOfMemory); }
};

// A size edit that fails after a line took its new size still counts the change: the size stays
// and the document asks to save it rather than losing it at quit.
TEST_F(SpLineSizeTest, ALineSizeWrittenBeforeAFailureIsCounted) {
    const T3DRange columns = T3DRange::Of(2, kSpWholeStart, 1, 4, kSpWholeEnd, 2);
    const TValue width(kTypeInt32, static_cast<uintptr_t>(Points(90)));
    const double total = 150;
    const TValue totalWidth(kTypeDouble, &total, sizeof total, false);
    const TValue on(kTypeBoolean, 1);
    // A text standing on end in B4 wants a taller row 4, which is automatic already: only its
    // measure sizes it.
    const std::u16string standing = u"a text standing on end";
    TValue text(kTypeUnicodeText, standing.data(), static_cast<int16_t>(standing.size() * 2),
                false);
    const T3DCoords turned(2, 4, 1);
    ASSERT_GT(sheet->SetCellValue(turned, &text), 0);
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle style = sheet->CellStyleOf(turned);
    style.SetCellStyleAsEnum(0x30303930); // '0090'
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 4, 1, 3, 5, 2), style);
    const T3DRange row4 = T3DRange::Of(kSpWholeStart, 4, 1, kSpWholeEnd, 5, 2);
    const TValue fit(kSpParamEnum, static_cast<uintptr_t>(kFit));
    const struct {
        const char* what;
        uint32_t tag;
        const TValue* value;
        const T3DRange* lines;
    } edits[] = {
        {"width", kColumnWidth, &width, &columns},
        {"total width", kTotalWidth, &totalWidth, &columns},
        {"page break", kPropPageBreak, &on, &columns},
        {"fitted automatic row", kRowHeight, &fit, &row4},
    };
    TempRef<TFailingSizeView> view(new TFailingSizeView(
        document, sheet, nullptr, nullptr, TRect(0, 0, Points(200), Points(100)), 0, false));
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        NextStep();
        document->DocuResetDirty();
        const std::vector<uint8_t> before = FormBytes();
        const TValue target(kTypeT3DRange, e.lines, sizeof *e.lines, false);
        EXPECT_NE(SpThrownStatus([&] { sheet->SetProperty(e.tag, e.value, &target); }), 0)
            << "the failure passes out";
        ASSERT_NE(FormBytes(), before) << "a line took its new size";
        EXPECT_GT(document->ChangeCount(), 0) << "the size asks to be saved";
    }
}

// What a view's holder is asked of the mouse position.
class TMousePosAsks final : public CContainer {
public:
    void InvalidateMousePos(bool withCursor) override { asks.push_back(withCursor); }
    std::vector<bool> asks;
};

// A line's new size asks the sheet's views for the cursor again: the boundaries under a still
// pointer moved (the release of a drag on a column's border, whose width lands after it). (The
// pointer on the new border showed the arrow until it moved.)
TEST_F(SpLineSizeTest, ALinesNewSizeAsksTheCursorAgain) {
    TempRef<TMousePosAsks> holder(new TMousePosAsks);
    TempRef<CSpView> view(new CSpView(document, sheet, nullptr, nullptr,
                                      TRect(0, 0, Points(200), Points(100)), 0, false));
    holder->AddSubView(view.Get(), nullptr, 0);
    for (const bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "row" : "column");
        holder->asks.clear();
        MSG message;
        while (PeekMessageW(&message, nullptr, HostWindow::kCursorRefreshRequest,
                            HostWindow::kCursorRefreshRequest, kPMRemove))
            DispatchMessageW(&message);
        Change(2, Points(10), rows);
        EXPECT_NE(std::find(holder->asks.begin(), holder->asks.end(), true), holder->asks.end());
        // The cursor is asked again once the change is over.
        ASSERT_TRUE(PeekMessageW(&message, nullptr, HostWindow::kCursorRefreshRequest,
                                 HostWindow::kCursorRefreshRequest, kPMRemove));
        DispatchMessageW(&message);
    }
    holder->RemoveSubView(view.Get(), 0);
}

} // namespace
