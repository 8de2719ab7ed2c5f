// Where a cell's text stands in its cell (alignment, decimal alignment, rotation, vertical
// alignment, styled texts), how far a wide text runs on into empty neighbours and how that
// follows the neighbours and the line sizes, and the texts of several lines that wrap to their
// cells.
#include "extensions/Spreadsheet/contents/cell_arrangement.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "storage/item_addresses/address.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "ui/views/layout/layouter.h"
#include "graphics/values/text_style_data.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kArrangeAllPasses =
    CView::kPassBefore | CView::kPassAfter | CView::kPassOverSubView;

TCellStyle ArrangeStyle(uint32_t align, uint32_t vertical = kStyleVAlignStandard, int quadrant = 0,
                        uint32_t more = 0) {
    TCellStyle s;
    s.flags = align | (vertical << kStyleVerticalAlignShift) |
              (static_cast<uint32_t>(quadrant) << kStyleRotationShift) | more;
    return s;
}

// A cell of 100 by 20 points at the origin, margins of 3 points beside and 2 above and below,
// a text of ascent 8, descent 2, line height 12 and baseline height 2.
struct TArrange {
    TCellStyle style;
    TRect cell{0, 0, Pt(100), Pt(20)};
    TCharStyleMetric metric;
    TCellArangementPB pb;
    TArrange(const TCellStyle& s, uint16_t kind, Fixed width) : style(s) {
        metric.values[kMetricAscent] = Pt(8);
        metric.values[kMetricDescent] = Pt(2);
        metric.values[kMetricHeight] = Pt(12);
        metric.values[kMetricDepth] = Pt(2);
        pb.kind = kind;
        pb.style = &style;
        pb.cellRect = &cell;
        pb.margins = TRect(Pt(3), Pt(2), Pt(3), Pt(2));
        pb.baseline = Pt(2);
        pb.decimalPos = Pt(10);
        pb.textWidth = width;
        pb.textMetric = &metric;
    }
    TCellArangementPB& Run() {
        CSpContents::CalculateCellArangement(&pb);
        return pb;
    }
};

TEST(SpCellArrangement, HorizontalAndVerticalAlignmentByKindAndWidth) {
    struct TCase {
        const char* what;
        TCellStyle style;
        uint16_t kind;
        int width;
        int x, y;
        bool clipped;
    };
    // Inner: 3..97 across, 2..18 down. Standard places the baseline 2 points above the inner
    // bottom less the baseline height, plus the descent: 18 - 2 - 2 + 2.
    const TCase cases[] = {
        {"general text to the left", ArrangeStyle(kStyleAlignGeneral), kCellKindText, 30, 3, 16,
         false},
        {"general number to the right", ArrangeStyle(kStyleAlignGeneral), kCellKindDouble, 30, 67,
         16, false},
        {"general date to the right", ArrangeStyle(kStyleAlignGeneral), kCellKindDate, 30, 67, 16,
         false},
        {"left number", ArrangeStyle(kStyleAlignLeft), kCellKindDouble, 30, 3, 16, false},
        {"right text", ArrangeStyle(kStyleAlignRight), kCellKindText, 30, 67, 16, false},
        {"centred text", ArrangeStyle(kStyleAlignCentre), kCellKindText, 30, 35, 16, false},
        {"centred, too wide", ArrangeStyle(kStyleAlignCentre), kCellKindText, 120, -10, 16, true},
        {"left, too wide", ArrangeStyle(kStyleAlignLeft), kCellKindText, 95, 3, 16, true},
        {"top", ArrangeStyle(kStyleAlignLeft, kStyleVAlignTop), kCellKindText, 30, 3, 12, false},
        {"bottom", ArrangeStyle(kStyleAlignLeft, kStyleVAlignBottom), kCellKindText, 30, 3, 16,
         false},
        {"centre", ArrangeStyle(kStyleAlignLeft, kStyleVAlignCentre), kCellKindText, 30, 3, 14,
         false},
        {"baseline", ArrangeStyle(kStyleAlignLeft, kStyleVAlignBaseline), kCellKindText, 30, 3, 16,
         false},
        // Turned half round: placed from the far side.
        {"upside down left", ArrangeStyle(kStyleAlignLeft, kStyleVAlignTop, 2), kCellKindText, 30,
         97, 8, false},
        {"upside down right", ArrangeStyle(kStyleAlignRight, kStyleVAlignStandard, 2),
         kCellKindText, 30, 33, 4, false},
    };
    for (const TCase& c : cases) {
        TArrange a(c.style, c.kind, Pt(c.width));
        const TCellArangementPB& pb = a.Run();
        EXPECT_EQ(pb.x, Pt(c.x)) << c.what;
        EXPECT_EQ(pb.y, Pt(c.y)) << c.what;
        EXPECT_EQ(pb.clipped, c.clipped) << c.what;
        EXPECT_EQ(pb.inner, TRect(Pt(3), Pt(2), Pt(97), Pt(18))) << c.what;
    }
    // A merged cell over several rows centres a standard alignment.
    TArrange merged(ArrangeStyle(kStyleAlignLeft), kCellKindText, Pt(30));
    merged.pb.spansRows = true;
    EXPECT_EQ(merged.Run().y, Pt(14));
}

TEST(SpCellArrangement, DecimalAlignmentLinesUpTheDecimalPoints) {
    // Widths of six points a character; the tail is the point and what follows it.
    struct TNumber {
        const char* text;
        int width, tail;
    } numbers[] = {{"1.5", 18, 12}, {"12.25", 30, 18}, {"100", 18, 0}};
    Fixed point = 0;
    for (const TNumber& n : numbers) {
        TArrange a(ArrangeStyle(kStyleAlignDecimal), kCellKindDouble, Pt(n.width));
        a.pb.decimalTail = Pt(n.tail);
        const TCellArangementPB& pb = a.Run();
        // The decimal point stands the column's decimal position before the inner right.
        EXPECT_EQ(pb.x + Pt(n.width - n.tail), Pt(97 - 10)) << n.text;
        if (point) {
            EXPECT_EQ(pb.x + Pt(n.width - n.tail), point) << n.text;
        }
        point = pb.x + Pt(n.width - n.tail);
    }
    // Vertical text has no decimal alignment: it stands as a right-aligned one.
    TArrange upright(ArrangeStyle(kStyleAlignDecimal, kStyleVAlignStandard, 0, kStyleVerticalText),
                     kCellKindDouble, Pt(10));
    const TCellArangementPB& pb = upright.Run();
    EXPECT_EQ(pb.y, Pt(18 - 10));
}

TEST(SpCellArrangement, ATextTurnedAQuarterRunsUpItsCell) {
    // Turned 90 degrees: the text reads upwards, from the bottom; the top and bottom margins
    // are at least 2 points.
    TArrange a(ArrangeStyle(kStyleAlignLeft, kStyleVAlignStandard, 1), kCellKindText, Pt(10));
    a.pb.margins = TRect(Pt(3), Pt(1), Pt(3), 0);
    a.cell = TRect(0, 0, Pt(20), Pt(100));
    const TCellArangementPB& pb = a.Run();
    EXPECT_EQ(pb.angle, kCellAngleThreeQuarters);
    EXPECT_EQ(pb.inner, TRect(Pt(3), Pt(2), Pt(17), Pt(98)));
    EXPECT_EQ(pb.y, Pt(98)) << "left alignment starts at the bottom";
    // Across the width, centred: the inner right less the baseline height and half of what
    // the line leaves of the width (14 - 12).
    EXPECT_EQ(pb.x, Pt(17 - 2 - 1));
    EXPECT_FALSE(pb.clipped);
    // Right alignment ends at the top; a text longer than the cell is high is cut.
    TArrange right(ArrangeStyle(kStyleAlignRight, kStyleVAlignTop, 1), kCellKindText, Pt(120));
    right.cell = a.cell;
    const TCellArangementPB& r = right.Run();
    EXPECT_EQ(r.y, Pt(2 + 120));
    EXPECT_EQ(r.x, Pt(3 + 12 - 2));
    EXPECT_TRUE(r.clipped);
    // Turned the other way (270), it reads downwards from the top.
    TArrange down(ArrangeStyle(kStyleAlignLeft, kStyleVAlignStandard, 3), kCellKindText, Pt(10));
    down.cell = a.cell;
    EXPECT_EQ(down.Run().angle, kCellAngleQuarter);
    EXPECT_EQ(down.pb.y, Pt(2));
}

TEST(SpCellArrangement, StyledTextsGetTheirLayoutAreaAndPlace) {
    TCellStyle style = ArrangeStyle(kStyleAlignGeneral);
    TRect cell(Pt(10), Pt(20), Pt(110), Pt(60));
    TSmallTextMetrics extent;
    extent.height = Pt(24);
    extent.firstBaseline = Pt(9);
    TCellArangementPB pb;
    pb.style = &style;
    pb.cellRect = &cell;
    pb.margins = TRect(Pt(3), Pt(2), Pt(3), Pt(2));
    pb.textExtent = &extent;
    pb.wantPosition = true;
    // Several lines: the area is the cell less its margins, so that the lines wrap to it.
    pb.kind = kCellKindSmallText2;
    CSpContents::CalculateCellArangementForST(&pb);
    EXPECT_EQ(pb.area, TPoint(Pt(94), Pt(36)));
    EXPECT_EQ(pb.textRect, cell);
    EXPECT_EQ(pb.x, Pt(3));
    EXPECT_EQ(pb.y, Pt(2));
    // Centred down the cell: half of what the lines leave of the inner height.
    style = ArrangeStyle(kStyleAlignGeneral, kStyleVAlignCentre);
    CSpContents::CalculateCellArangementForST(&pb);
    EXPECT_EQ(pb.y, Pt(2 + (40 - 24 - 4) / 2));
    // One line: unbounded along it; a right alignment ends at the inner right.
    pb.kind = kCellKindSmallText;
    style = ArrangeStyle(kStyleAlignRight, kStyleVAlignTop);
    CSpContents::CalculateCellArangementForST(&pb);
    EXPECT_EQ(pb.area, TPoint(kCellUnboundedSide, Pt(40)));
    EXPECT_EQ(pb.x + kCellUnboundedSide, Pt(97));
    EXPECT_EQ(pb.y, Pt(2));
    // Turned a quarter: the frame starts at the cell's bottom left, its sides exchanged.
    style = ArrangeStyle(kStyleAlignGeneral, kStyleVAlignStandard, 1);
    pb.kind = kCellKindSmallText2;
    CSpContents::CalculateCellArangementForST(&pb);
    EXPECT_EQ(pb.angle, kCellAngleThreeQuarters);
    EXPECT_EQ(pb.textRect.left, Pt(10));
    EXPECT_EQ(pb.textRect.top, Pt(60));
    EXPECT_EQ(pb.area, TPoint(Pt(40 - 2 - 2), Pt(100 - 3 - 3)));
}

class SpCellOverflowTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        sheet->CreateCellStyleMatrixList(nullptr);
    }
    void SetText(int16_t col, int16_t row, const std::u16string& s) {
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        sheet->SetCellValue(T3DCoords(col, row, 1), &v);
    }
    void SetNumber(int16_t col, int16_t row, double d) {
        const TValue v(kTypeDouble, &d, 8, false);
        sheet->SetCellValue(T3DCoords(col, row, 1), &v);
    }
    void Empty(int16_t col, int16_t row) {
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        ASSERT_NE(index, 0);
        TExtendedDataParams none;
        TUpdACellUpdParams params;
        params.record = &none;
        T3DCoords at(col, row, 1);
        sheet->SetSpCell(index, &at, &params, 0, 0, 0, nullptr);
    }
    void Align(int16_t col, int16_t row, uint32_t align) {
        sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(col, row, 1,
                                                                 static_cast<int16_t>(col + 1),
                                                                 static_cast<int16_t>(row + 1), 2),
                                                    ArrangeStyle(align));
    }
    // Every column 1..12 as wide as a share of the text's width with its leading margin, so
    // that the text needs `lines` columns and a half.
    void ColumnsFor(int16_t col, int16_t row, int lines) {
        TColRowForm form;
        sheet->GetColRowForm(col, false, &form, false);
        const Fixed text = SpCellTextWidth(sheet, T3DCoords(col, row, 1));
        ASSERT_GT(text, 0);
        form.size = static_cast<Fixed>((int64_t{text} + form.leadMargin) * 2 / (2 * lines + 1));
        sheet->SetColRowForm(1, 13, false, form);
    }
    // The owner column of a covered cell, 0 for an empty cell, -kind for another kind.
    int Cover(int16_t col, int16_t row) {
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        if (!index) return 0;
        TCellDataSp d;
        sheet->Tree()->CellData()->GetCellData(index, &d);
        const uint16_t kind = d.flags & kCellKindMask;
        if (kind == kCellKindNone) return 0;
        if (kind != kCellKindCovered) return -kind;
        return static_cast<int16_t>(d.value1);
    }
    uint16_t Directions(int16_t col, int16_t row) {
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        return index ? sheet->Tree()->CellData()->FlagsAt(index) &
                           (kCellOverflowBefore | kCellOverflowAfter)
                     : 0;
    }
    std::vector<int> Row(int16_t row, int16_t last = 8) {
        std::vector<int> out;
        for (int16_t c = 1; c <= last; ++c)
            out.push_back(Cover(c, row));
        return out;
    }
};

constexpr int kTextCell = -kCellKindText;
constexpr int kNumberCell = -kCellKindDouble;

TEST_F(SpCellOverflowTest, ALongTextRunsOnIntoEmptyNeighboursAndStopsAtAFilledOne) {
    const std::u16string text = u"a text that is far wider than its column";
    SetText(3, 1, text);
    ColumnsFor(3, 1, 2);
    // Narrowing the columns recomputed it: C1 covers D1 and E1.
    EXPECT_EQ(Row(1), (std::vector<int>{0, 0, kTextCell, 3, 3, 0, 0, 0}));
    EXPECT_EQ(Directions(3, 1), kCellOverflowAfter);
    // A value typed into a covered cell cuts the text there and frees what lay beyond.
    SetNumber(4, 1, 7);
    EXPECT_EQ(Row(1), (std::vector<int>{0, 0, kTextCell, kNumberCell, 0, 0, 0, 0}));
    EXPECT_EQ(Directions(3, 1), 0);
    // Emptied again, the text runs on as before.
    Empty(4, 1);
    EXPECT_EQ(Row(1), (std::vector<int>{0, 0, kTextCell, 3, 3, 0, 0, 0}));
    // A filled neighbour before the text is written stops it at once.
    SetNumber(4, 2, 1);
    SetText(3, 2, text);
    EXPECT_EQ(Row(2), (std::vector<int>{0, 0, kTextCell, kNumberCell, 0, 0, 0, 0}));
    EXPECT_EQ(Directions(3, 2), 0);
    // The text emptied lets all its covered cells go.
    Empty(3, 1);
    EXPECT_EQ(Row(1), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SpCellOverflowTest, RightAlignedTextRunsLeftAndCentredTextBothWays) {
    const std::u16string text = u"a text that is far wider than its column";
    Align(6, 1, kStyleAlignRight);
    SetText(6, 1, text);
    ColumnsFor(6, 1, 2);
    EXPECT_EQ(Row(1), (std::vector<int>{0, 0, 0, 6, 6, kTextCell, 0, 0}));
    EXPECT_EQ(Directions(6, 1), kCellOverflowBefore);
    // Centred: half of what is too wide on each side.
    Align(5, 2, kStyleAlignCentre);
    SetText(5, 2, text);
    EXPECT_EQ(Row(2), (std::vector<int>{0, 0, 0, 5, kTextCell, 5, 0, 0}));
    EXPECT_EQ(Directions(5, 2), kCellOverflowBefore | kCellOverflowAfter);
    // A number never runs on.
    SetNumber(2, 3, 123456789012345.0);
    Width(2, 10);
    EXPECT_EQ(Row(3), (std::vector<int>{0, kNumberCell, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SpCellOverflowTest, AWiderColumnShortensTheRunAndAHiddenOneEndsIt) {
    const std::u16string text = u"a text that is far wider than its column";
    SetText(2, 1, text);
    ColumnsFor(2, 1, 2);
    ASSERT_EQ(Row(1), (std::vector<int>{0, kTextCell, 2, 2, 0, 0, 0, 0}));
    // Column C takes the whole text: the run ends there.
    Width(3, 1000);
    EXPECT_EQ(Row(1), (std::vector<int>{0, kTextCell, 2, 0, 0, 0, 0, 0}));
    // Hidden, the text's own column does not run on.
    TColRowForm form;
    sheet->GetColRowForm(2, false, &form, false);
    form.flags |= kColRowHidden;
    sheet->SetColRowForm(2, 3, false, form);
    EXPECT_EQ(Row(1), (std::vector<int>{0, kTextCell, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SpCellOverflowTest, TheViewDrawsTheRunOverItsCoveredCellsAndCutsItAtAValue) {
    const std::u16string text = u"a text that is far wider than its column";
    SetText(1, 1, text);
    ColumnsFor(1, 1, 2);
    TNotingSpView* view = View(Pt(600));
    const auto drawn = [&]() -> TSheetFocus::TDrawn {
        view->focus->drawn.clear();
        view->Draw(view->focus, static_cast<uint16_t>(kArrangeAllPasses));
        for (const TSheetFocus::TDrawn& d : view->focus->drawn)
            if (d.kind == kShapeText && d.text == text) return d;
        ADD_FAILURE() << "the text is not drawn";
        return {};
    };
    TRect a1, c1;
    view->CellRect(T2DCoords{1, 1}, &a1, 0);
    view->CellRect(T2DCoords{3, 1}, &c1, 0);
    EXPECT_EQ(drawn().clip.right, c1.right) << "the text shows over B1 and C1";
    SetNumber(2, 1, 5);
    EXPECT_EQ(drawn().clip.right, a1.right) << "cut at its own cell";
}

TEST_F(SpCellOverflowTest, TheViewPlacesTextsByTheirCellsAlignmentAndTurnsRotatedOnes) {
    // The same short text in columns D..G (64 points each), left, centred, right and turned a
    // quarter in a taller row.
    const std::u16string text = u"ab";
    for (int16_t c = 4; c <= 7; ++c)
        SetText(c, 1, text);
    Align(4, 1, kStyleAlignLeft);
    Align(5, 1, kStyleAlignCentre);
    Align(6, 1, kStyleAlignRight);
    sheet->CellStyleMatrixList()->SetRangeStyle(
        T3DRange::Of(7, 1, 1, 8, 2, 2), ArrangeStyle(kStyleAlignLeft, kStyleVAlignStandard, 1));
    TColRowForm row;
    sheet->GetColRowForm(1, true, &row, false);
    row.size = Pt(60);
    sheet->SetColRowForm(1, 2, true, row);
    TNotingSpView* view = View(Pt(600), Pt(200));
    view->focus->drawn.clear();
    view->Draw(view->focus, static_cast<uint16_t>(kArrangeAllPasses));
    std::vector<TSheetFocus::TDrawn> texts = view->focus->Texts();
    ASSERT_EQ(texts.size(), 4u);
    std::sort(texts.begin(), texts.end(),
              [](const auto& a, const auto& b) { return a.anchor.x < b.anchor.x; });
    TColRowForm column;
    sheet->GetColRowForm(4, false, &column, false);
    TRect cells[4];
    for (int16_t c = 4; c <= 7; ++c)
        view->CellRect(T2DCoords{c, 1}, &cells[c - 4], 0);
    const Fixed width = SpCellTextWidth(sheet, T3DCoords(4, 1, 1));
    const auto near = [](Fixed a, Fixed b) { return std::abs(a - b) <= kFixedOne; };
    EXPECT_TRUE(near(texts[0].anchor.x, cells[0].left + column.leadMargin));
    const Fixed inner = cells[1].right - cells[1].left - column.leadMargin - column.trailMargin;
    EXPECT_TRUE(near(texts[1].anchor.x, cells[1].left + column.leadMargin + (inner - width) / 2));
    EXPECT_TRUE(near(texts[2].anchor.x, cells[2].right - column.trailMargin - width));
    // Standing horizontally they are not turned; the turned one reads upwards from near the
    // bottom of its cell.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(texts[i].mapping, TSMatrix()) << i;
    EXPECT_NE(texts[3].mapping, TSMatrix());
    EXPECT_GT(texts[3].anchor.x, cells[3].left);
    EXPECT_LT(texts[3].anchor.x, cells[3].right);
    EXPECT_TRUE(near(texts[3].anchor.y, cells[3].bottom - row.trailMargin));
    // The horizontal ones stand on the row's baseline near its bottom.
    EXPECT_GT(texts[0].anchor.y, cells[0].top + Pt(30));
}

TEST_F(SpCellOverflowTest, ATextOfSeveralLinesWrapsToItsCellAndWantsTheirHeight) {
    Width(2, 60);
    // A text cell given the wrapped type becomes a text of several lines.
    SetText(2, 2, u"several words that cannot stand on one line of this cell");
    sheet->FixValueTypes(T3DRange::Of(2, 2, 1, 3, 3, 2), kStyleValueTypeWrapped);
    const T3DCoords cell(2, 2, 1);
    const int32_t index = sheet->GetValueIndex(cell);
    ASSERT_NE(index, 0);
    TCellDataSp record;
    sheet->Tree()->CellData()->GetCellData(index, &record);
    ASSERT_EQ(record.flags & kCellKindMask, kCellKindSmallText2);
    CSmallText* server = sheet->RichTextServer();
    ASSERT_NE(server, nullptr);
    // Its area is the cell less the margins.
    TColRowForm column;
    sheet->GetColRowForm(2, false, &column, false);
    TPoint area;
    server->CalcAreaSize(record.value1, &area);
    EXPECT_EQ(area.x, Pt(60) - column.leadMargin - column.trailMargin);
    // It wants the height of its lines (several in the cell's width), and no width of its
    // own; it never runs on.
    const TCellStyle style = sheet->CellStyleOf(cell);
    const Fixed tall = sheet->DesiredContentsSize(index, cell, nullptr, style, true);
    EXPECT_GT(tall, Pt(24));
    EXPECT_EQ(sheet->DesiredContentsSize(index, cell, nullptr, style, false), 0);
    TExtendedDataParams full;
    sheet->GetCellViaIndex(index, &full);
    EXPECT_TRUE(sheet->HasDesiredContentsSize(&full, style, true));
    EXPECT_FALSE(sheet->HasDesiredContentsSize(&full, style, false));
    FreeExtendedData(&full);
    EXPECT_EQ(Cover(3, 2), 0);
    // A wider column wraps it into fewer lines.
    Width(2, 400);
    server->CalcAreaSize(record.value1, &area);
    EXPECT_EQ(area.x, Pt(400) - column.leadMargin - column.trailMargin);
    EXPECT_LT(sheet->DesiredContentsSize(index, cell, nullptr, style, true), tall);
}

// A text or a number entered into a cell whose entry kind is wrapped (as typing and the
// imports enter it) becomes a text of several lines wrapping to the cell; other cells keep
// plain texts.
TEST_F(SpCellOverflowTest, ATextEnteredIntoAWrappedCellWrapsToIt) {
    Width(2, 60);
    const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
    ASSERT_GE(sheet->SetRangesProperty(TRangeList(T3DRange::Of(2, 2, 1, 3, 4, 2)), 0x016451CA,
                                       &wrapped, 0),
              0);
    const auto kindAt = [&](int16_t col, int16_t row, TCellDataSp* out) {
        const int32_t index = sheet->GetValueIndex(T3DCoords(col, row, 1));
        if (!index) return kCellKindNone;
        sheet->Tree()->CellData()->GetCellData(index, out);
        return static_cast<uint16_t>(out->flags & kCellKindMask);
    };
    SetText(2, 2, u"several words that cannot stand on one line of this cell");
    SetNumber(2, 3, 1234.5);
    SetText(4, 2, u"a plain neighbour");
    TCellDataSp record;
    ASSERT_EQ(kindAt(2, 2, &record), kCellKindSmallText2);
    CSmallText* server = sheet->RichTextServer();
    ASSERT_NE(server, nullptr);
    TColRowForm column;
    sheet->GetColRowForm(2, false, &column, false);
    TPoint area;
    server->CalcAreaSize(record.value1, &area);
    EXPECT_EQ(area.x, Pt(60) - column.leadMargin - column.trailMargin);
    EXPECT_EQ(server->Text(record.value1),
              u"several words that cannot stand on one line of this cell");
    const T3DCoords cell(2, 2, 1);
    EXPECT_GT(sheet->DesiredContentsSize(0, cell, nullptr, sheet->CellStyleOf(cell), true), Pt(24));
    EXPECT_EQ(Cover(3, 2), 0) << "a text of several lines never runs on";
    // Its automatic row grows to the lines, and gives the height back when the text goes.
    TColRowForm row;
    sheet->GetColRowForm(2, true, &row, false);
    EXPECT_EQ(row.size,
              sheet->DesiredContentsSize(0, cell, nullptr, sheet->CellStyleOf(cell), true) +
                  row.leadMargin + row.trailMargin);
    const Fixed standard = sheet->GetWidth(9, true);
    const TValue nothing;
    sheet->SetCellValue(T3DCoords(2, 3, 1), &nothing);
    sheet->SetCellValue(cell, &nothing);
    EXPECT_EQ(sheet->GetWidth(2, true), standard);
    SetNumber(2, 3, 1234.5);
    TCellDataSp number;
    EXPECT_EQ(kindAt(2, 3, &number), kCellKindSmallText2);
    TCellDataSp plain;
    EXPECT_EQ(kindAt(4, 2, &plain), kCellKindText);
}

// A merged cell of several rows whose text of several lines is taller than its rows shares the
// excess among them (its first row does not take it all), and gives it back when the text goes.
TEST_F(SpCellOverflowTest, AMergedCellsTextGrowsAllItsRowsTogether) {
    Width(2, 60);
    Width(3, 60);
    const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
    ASSERT_GE(sheet->SetRangesProperty(TRangeList(T3DRange::Of(2, 2, 1, 4, 5, 2)), 0x016451CA,
                                       &wrapped, 0),
              0);
    const Fixed standard = sheet->GetWidth(9, true);
    sheet->CreateUnion(T3DRange::Of(2, 2, 1, 4, 5, 2), true);
    std::u16string text;
    for (int i = 0; i < 4; ++i)
        text += u"several words that cannot stand on one line of this cell ";
    SetText(2, 2, text);
    const T3DCoords cell(2, 2, 1);
    const Fixed wanted =
        sheet->DesiredContentsSize(0, cell, nullptr, sheet->CellStyleOf(cell), true);
    ASSERT_GT(wanted, 3 * standard);
    TColRowForm top, bottom;
    sheet->GetColRowForm(2, true, &top, false);
    sheet->GetColRowForm(4, true, &bottom, false);
    const Fixed rows[] = {sheet->GetWidth(2, true), sheet->GetWidth(3, true),
                          sheet->GetWidth(4, true)};
    EXPECT_EQ(int64_t{rows[0]} + rows[1] + rows[2],
              int64_t{wanted} + top.leadMargin + bottom.trailMargin);
    // Shared: the later rows take the rounding remainder, never more than a unit each.
    EXPECT_LE(rows[0], rows[1]);
    EXPECT_LE(rows[1], rows[2]);
    EXPECT_LE(rows[2] - rows[0], 2);
    EXPECT_EQ(sheet->GetWidth(5, true), standard) << "the row below is not part of it";
    // The text is laid out in the whole grown height, so all of its lines show.
    TCellDataSp record;
    sheet->Tree()->CellData()->GetCellData(sheet->GetValueIndex(cell), &record);
    ASSERT_EQ(record.flags & kCellKindMask, kCellKindSmallText2);
    TPoint area;
    sheet->RichTextServer()->CalcAreaSize(record.value1, &area);
    EXPECT_GE(area.y, wanted);
    // Measured again, the rows keep their shares; without the text they are standard again.
    sheet->RecalcRowHeights(2, 3);
    EXPECT_EQ(sheet->GetWidth(3, true), rows[1]);
    const TValue nothing;
    sheet->SetCellValue(cell, &nothing);
    for (int16_t row = 2; row <= 4; ++row)
        EXPECT_EQ(sheet->GetWidth(row, true), standard) << row;
}

// A column whose width is automatic widens for the text typed into it and narrows again when
// its widest text goes, back to the standard width when it holds none; a fixed column keeps
// its width, and under an edit's lock the column is measured once, when the lock ends.
TEST_F(SpCellOverflowTest, AnAutomaticColumnTakesTheWidthOfItsWidestText) {
    const TValue automatic(kTypeEnumeration, static_cast<uintptr_t>(kSizeModeAuto));
    ASSERT_GE(sheet->SetCRProperty(TRangeList(T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2)),
                                   kPropColumnSizeMode, &automatic),
              0);
    TColRowForm standard, form;
    sheet->GetDefaultColRowSizes(&standard, nullptr);
    EXPECT_EQ(sheet->GetWidth(2, false), standard.size) << "made automatic without a text";
    sheet->GetColRowForm(2, false, &form, false);
    const auto wants = [&](int16_t row) {
        return SpCellTextWidth(sheet, T3DCoords(2, row, 1)) + form.leadMargin + form.trailMargin;
    };
    const Fixed fixed = sheet->GetWidth(3, false);
    SetText(2, 2, u"a text wider than the standard width of a column");
    SetText(3, 2, u"a text wider than the standard width of a column");
    EXPECT_EQ(sheet->GetWidth(2, false), wants(2));
    EXPECT_GT(sheet->GetWidth(2, false), standard.size);
    EXPECT_EQ(sheet->GetWidth(3, false), fixed) << "a fixed column keeps its width";
    SetText(2, 5, u"a text wider than the standard width of a column, and wider still");
    EXPECT_EQ(sheet->GetWidth(2, false), wants(5));
    const TValue nothing;
    sheet->SetCellValue(T3DCoords(2, 5, 1), &nothing);
    EXPECT_EQ(sheet->GetWidth(2, false), wants(2)) << "narrower when the widest text goes";
    {
        TSpReflowLock lock(sheet);
        SetText(2, 6, u"a text wider than the standard width of a column, and wider still");
        EXPECT_EQ(sheet->GetWidth(2, false), wants(2)) << "measured when the lock ends";
    }
    EXPECT_EQ(sheet->GetWidth(2, false), wants(6));
    sheet->SetCellValue(T3DCoords(2, 6, 1), &nothing);
    sheet->SetCellValue(T3DCoords(2, 2, 1), &nothing);
    EXPECT_EQ(sheet->GetWidth(2, false), standard.size);
    sheet->GetColRowForm(2, false, &form, false);
    EXPECT_TRUE(form.flags & kColRowAutomatic) << "it stays automatic";
}

TEST_F(SpCellOverflowTest, RangeGeometryTurnsMarginsForARotatedText) {
    TColRowForm form;
    sheet->GetColRowForm(1, false, &form, false);
    form.leadMargin = form.trailMargin = 0;
    sheet->SetColRowForm(1, 2, false, form);
    sheet->GetColRowForm(1, true, &form, false);
    form.leadMargin = form.trailMargin = 0;
    sheet->SetColRowForm(1, 2, true, form);
    TPoint size;
    TRect margins;
    sheet->GetRangeGeometry(Range(1, 1, 2, 2), 1, nullptr, &size, &margins);
    EXPECT_EQ(size, TPoint(Pt(16), Pt(50)));
    EXPECT_EQ(margins, TRect(Pt(2), 0, Pt(2), 0));
    EXPECT_EQ(sheet->CellPosition(1, false), 0);
    EXPECT_EQ(sheet->CellPosition(4, false), Pt(50 + 30 + 40));
}

} // namespace

namespace {

TEST_F(SpCellOverflowTest, APointMovedByADistanceFindsItsLineAndOffset) {
    Width(2, 20); // A 50, B 20, C 40 points
    struct TCase {
        int16_t line;
        int offset, delta;
        int16_t answer;
        int newOffset;
    } cases[] = {
        {3, 10, -15, 2, 15}, // back into B, 15 points after its leading edge
        {1, 0, 60, 2, 10},   // forwards over A into B
        {1, 0, 50, 2, 0},    // exactly A's far edge: the start of B
        {1, 0, 0, 1, -1},    // no move: the offset is left
        {1, 5, -3, 1, -1},   // nothing before the first line
    };
    for (const TCase& c : cases) {
        int32_t offset = -Pt(1);
        EXPECT_EQ(sheet->RelativePos(c.line, Pt(c.offset), Pt(c.delta), false, &offset), c.answer)
            << c.line << " " << c.delta;
        EXPECT_EQ(offset, Pt(c.newOffset)) << c.line << " " << c.delta;
    }
    // Beyond the sheet's last line.
    int32_t offset = 0;
    EXPECT_EQ(sheet->RelativePos(1, 0, int64_t{16001} * Pt(100), false, &offset), kSpEndLine);
    EXPECT_EQ(offset, 0);
}

TEST_F(SpCellOverflowTest, TheSheetsDesiredSizeIsItsUsedColumnsAndRows) {
    TLayoutPB layout;
    layout.kindX = kLayoutPBFixed;
    layout.kindY = kLayoutPBFree;
    layout.max = TPoint(0, Pt(20));
    TMessage asked(kMsgSpDesiredSize | kMsgQueryBit, nullptr);
    // An empty sheet: columns and rows 1-2; the height kept to the block's largest.
    EXPECT_EQ(sheet->DesiredSize(&asked, &layout), 0);
    EXPECT_EQ(layout.desired, TPoint(Pt(50 + 30), Pt(20)));
    // Used up to D5: columns A..D and rows 1..5, the height unbounded now.
    SetNumber(4, 5, 1);
    layout.max = TPoint();
    sheet->DesiredSize(&asked, &layout);
    EXPECT_EQ(layout.desired, TPoint(Pt(50 + 30 + 40 + 64), sheet->RangeSize(Range(1, 1, 2, 6)).y));
    // Only a query is answered; a mode beyond 2 leaves its axis.
    layout.desired = TPoint();
    TMessage real(kMsgSpDesiredSize, nullptr);
    sheet->DesiredSize(&real, &layout);
    EXPECT_EQ(layout.desired, TPoint());
    layout.kindX = 3;
    sheet->DesiredSize(&asked, &layout);
    EXPECT_EQ(layout.desired.x, 0);
}

} // namespace

namespace {

TEST_F(SpCellOverflowTest, TheBoundsOfRangeTokensJoinThemAll) {
    const auto token = [&](const T3DRange& range) {
        auto* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
        TToken made(sheet, part);
        part->Release();
        return made;
    };
    TValueList tokens;
    EXPECT_TRUE(sheet->CopyBounds(&tokens).IsNull()) << "no tokens";
    TToken b2d4 = token(T3DRange::Of(2, 2, 1, 5, 5, 2));
    TToken f7 = token(T3DRange::Of(6, 7, 1, 7, 8, 2));
    TValue other(kTypeInt32, int32_t{3});
    tokens.AddElement(&b2d4, true);
    tokens.AddElement(&other, true); // not a token: passed over
    tokens.AddElement(&f7, true);
    EXPECT_TRUE(sheet->CopyBounds(&tokens) == T3DRange::Of(2, 2, 1, 7, 8, 2));
}

TEST_F(SpCellOverflowTest, OnlyParagraphPropertiesAreForTextsOfSeveralLinesOnly) {
    EXPECT_FALSE(sheet->IsMultilineOnlyProperty(kPropCellHorizontalAlign)) << "a cell style's";
    EXPECT_FALSE(sheet->IsMultilineOnlyProperty(0x12345678)) << "nobody's";
    // The text styles' own: a paragraph property is, a character property is not.
    EXPECT_TRUE(sheet->IsMultilineOnlyProperty(kParaPropLeftIndent));
    EXPECT_FALSE(sheet->IsMultilineOnlyProperty(kCharPropColor));
}

} // namespace

namespace {

TEST_F(SpCellOverflowTest, AContainersCellGivesItsExtentTurnedWithItsText) {
    const T3DCoords b2(2, 2, 1);
    const TAddress at(sheet, sheet->CreateAddressData(b2));
    TPoint extent(Pt(1), Pt(1));
    bool answered = true;
    EXPECT_EQ(sheet->CellContainerExtend(nullptr, &at, &extent, &answered), 0);
    EXPECT_FALSE(answered);
    EXPECT_EQ(extent, TPoint(Pt(30), Pt(16)));
    // Turned a quarter, its sides are exchanged.
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 2, 1, 3, 3, 2),
                                                ArrangeStyle(kStyleAlignGeneral, 0, 1));
    sheet->CellContainerExtend(nullptr, &at, &extent, nullptr);
    EXPECT_EQ(extent, TPoint(Pt(16), Pt(30)));
    // An address that names no cell has no extent.
    const TAddress nowhere(sheet, 0x3FFFFFFF);
    sheet->CellContainerExtend(nullptr, &nowhere, &extent, nullptr);
    EXPECT_EQ(extent, TPoint(0, 0));
}

} // namespace
