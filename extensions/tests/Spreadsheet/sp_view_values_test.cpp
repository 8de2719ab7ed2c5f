// The cells of a sheet view drawn through a recording focus and into a bitmap: values in their
// cells, texts running into empty neighbours, merged unions, hidden zeros and visibilities, the
// grid broken where it must be, and the invalidation of one changed cell.
#include "core/kernel/exception.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "word/small_text.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "runtime/application/actors/context_target.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "host/graphics/image_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr uint16_t kExtendsForward = 0x200;
constexpr uint32_t kAllPasses = CView::kPassBefore | CView::kPassAfter | CView::kPassOverSubView;

class SpViewValuesTest : public SpViewTest {
protected:
    void Set(int16_t col, int16_t row, const TValue& value) {
        TValue v(value);
        sheet->SetCellValue(T3DCoords(col, row, 1), &v);
    }
    void SetNumber(int16_t col, int16_t row, double d) {
        Set(col, row, TValue(kTypeDouble, &d, 8, false));
    }
    void SetText(int16_t col, int16_t row, const char16_t* text) {
        const std::u16string s(text);
        Set(col, row,
            TValue(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false));
    }
    // A record written as the contents' text layout leaves it.
    void Record(int16_t col, int16_t row, uint16_t flags, uint32_t value1,
                const std::u16string& text = u"", uint32_t unionIndex = 0) {
        TExtendedDataParams p;
        p.flags = flags;
        p.value1 = value1;
        p.unionIndex = unionIndex;
        if (!text.empty()) p.SetPayload(text.data(), static_cast<uint32_t>(text.size() * 2));
        sheet->ValueTree()->NewCell(T3DCoords(col, row, 1), &p);
        FreeExtendedData(&p);
    }
    // Draws all passes through the view's recording focus and answers it.
    TSheetFocus* DrawAll(TNotingSpView* view) {
        view->focus->drawn.clear();
        view->Draw(view->focus, static_cast<uint16_t>(kAllPasses));
        return view->focus;
    }
    static const TSheetFocus::TDrawn* Text(const TSheetFocus* f, const std::u16string& text) {
        for (const TSheetFocus::TDrawn& d : f->drawn)
            if (d.kind == kShapeText && d.text == text) return &d;
        return nullptr;
    }
    // Whether a grid piece covers the point.
    static bool GridAt(const TSheetFocus* f, Fixed x, Fixed y) {
        return std::any_of(f->drawn.begin(), f->drawn.end(), [&](const TSheetFocus::TDrawn& d) {
            return d.kind == kShapeRect && d.bounds.left <= x && x < d.bounds.right &&
                   d.bounds.top <= y && y < d.bounds.bottom &&
                   (d.bounds.right - d.bounds.left == Pt(1) ||
                    d.bounds.bottom - d.bounds.top == Pt(1));
        });
    }
    TRect Cell(TNotingSpView* view, int16_t col, int16_t row) {
        TRect r;
        view->CellRect(T2DCoords{col, row}, &r, 0);
        return r;
    }
};

TEST_F(SpViewValuesTest, NumbersTextsAndDatesDrawInTheirCellsOverTheGrid) {
    SetNumber(1, 1, 12.5);
    SetText(2, 1, u"ab");
    const double day = 40000;
    Set(3, 1, TValue(kTypeDateTime, &day, 8, false));
    // A boolean is kept as a number and draws as its text.
    Set(1, 2, TValue(kTypeBoolean, 1u));
    TNotingSpView* view = View();
    TSheetFocus* f = DrawAll(view);
    const TSheetFocus::TDrawn* number = Text(f, u"12.5");
    ASSERT_NE(number, nullptr);
    const TSheetFocus::TDrawn* text = Text(f, u"ab");
    ASSERT_NE(text, nullptr);
    // Numbers stand at the right of their cell, texts at the left, both on a base line inside.
    const TRect a1 = Cell(view, 1, 1), b1 = Cell(view, 2, 1);
    EXPECT_GT(number->anchor.x, a1.left + Pt(10));
    EXPECT_LT(number->anchor.x, a1.right);
    EXPECT_GE(text->anchor.x, b1.left);
    EXPECT_LT(text->anchor.x, b1.left + Pt(5));
    EXPECT_GT(text->anchor.y, b1.top);
    EXPECT_LT(text->anchor.y, b1.bottom);
    EXPECT_EQ(f->Texts().size(), 4u) << "the date and the boolean draw too";
    const TSheetFocus::TDrawn* boolean = nullptr;
    for (const TSheetFocus::TDrawn& d : f->drawn)
        if (d.kind == kShapeText && d.anchor.y > Cell(view, 1, 2).top) boolean = &d;
    ASSERT_NE(boolean, nullptr);
    EXPECT_FALSE(boolean->text.empty()) << std::string(boolean->text.begin(), boolean->text.end());
    EXPECT_GT(boolean->anchor.y, Cell(view, 1, 2).top);
    // Grid pieces at the cells' leading edges, a point wide.
    EXPECT_TRUE(GridAt(f, b1.left, b1.top + Pt(5)));
    EXPECT_TRUE(GridAt(f, b1.left + Pt(5), b1.top));
    EXPECT_FALSE(GridAt(f, b1.left + Pt(5), b1.top + Pt(5)));
}

TEST_F(SpViewValuesTest, ATextRunsIntoItsEmptyNeighboursUntilAValueOrTheVisibleEdge) {
    // A1 runs over B1 and C1 (covered by it); D1 holds a value, which ends the run. The value
    // is written first: a value written later rechecks its neighbours' texts.
    SetNumber(4, 1, 7);
    Record(1, 1, kCellKindText | kExtendsForward, 0, u"a long text");
    Record(2, 1, kCellKindCovered, 1);
    Record(3, 1, kCellKindCovered, 1);
    TNotingSpView* view = View(Pt(300));
    TSheetFocus* f = DrawAll(view);
    const TSheetFocus::TDrawn* text = Text(f, u"a long text");
    ASSERT_NE(text, nullptr);
    const TRect a1 = Cell(view, 1, 1), c1 = Cell(view, 3, 1), d1 = Cell(view, 4, 1);
    // No grid between the three cells in their row; the grid is there in the next row and at
    // the value's edge.
    EXPECT_FALSE(GridAt(f, Cell(view, 2, 1).left, a1.top + Pt(5)));
    EXPECT_FALSE(GridAt(f, c1.left, a1.top + Pt(5)));
    EXPECT_TRUE(GridAt(f, c1.left, a1.bottom + Pt(5)));
    EXPECT_TRUE(GridAt(f, d1.left, a1.top + Pt(5)));
    EXPECT_NE(Text(f, u"7"), nullptr);
    // The visible edge cuts a run that goes on beyond it: a text in row 3 over B3..E3, in a view
    // that ends inside C.
    Record(1, 3, kCellKindText | kExtendsForward, 0, u"runs on and on");
    for (int16_t c = 2; c <= 5; ++c)
        Record(c, 3, kCellKindCovered, 1);
    TNotingSpView* narrow = View(Pt(90));
    f = DrawAll(narrow);
    text = Text(f, u"runs on and on");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(narrow->VisibleRange().colEnd, 4);
    EXPECT_EQ(text->clip.right, Pt(90)) << "cut at the view's edge";
    EXPECT_EQ(text->clip.left, 0);
    EXPECT_FALSE(GridAt(f, Cell(narrow, 3, 3).left, Cell(narrow, 1, 3).top + Pt(5)));
}

TEST_F(SpViewValuesTest, AUnionPartlyScrolledOutDrawsItsAnchorClippedWithoutInnerGrid) {
    // B2:D4 merged, anchored at B2; the view starts at column C.
    TRefRange u;
    u.InitFrom(T3DRange::Of(2, 2, 1, 5, 5, 2));
    const int32_t n = sheet->CreateUnionList()->AddReference(u);
    Record(2, 2, kCellKindText | kCellHasUnion, 0, u"merged", static_cast<uint32_t>(n));
    TNotingSpView* view = View();
    view->SetViewRange(3, 1, 0, 0, nullptr, 0);
    TSheetFocus* f = DrawAll(view);
    const TSheetFocus::TDrawn* text = Text(f, u"merged");
    ASSERT_NE(text, nullptr) << "the anchor lies outside the drawn area";
    TRect shown;
    view->RangeToRect(Range(3, 2, 5, 5), &shown);
    EXPECT_EQ(text->clip, shown) << "clipped to the visible part";
    const TRect c3 = Cell(view, 3, 3), d3 = Cell(view, 4, 3);
    EXPECT_FALSE(GridAt(f, d3.left, c3.top + Pt(5))) << "no vertical line inside";
    EXPECT_FALSE(GridAt(f, c3.left + Pt(5), c3.top)) << "no horizontal line inside";
    EXPECT_TRUE(GridAt(f, c3.left + Pt(5), Cell(view, 3, 5).top)) << "the union's lower edge";
}

TEST_F(SpViewValuesTest, ANumberTooWideShowsTheOverflowForm) {
    SetNumber(2, 1, 123456789012.0); // B is 30 points wide
    TNotingSpView* view = View();
    TSheetFocus* f = DrawAll(view);
    const auto texts = f->Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FALSE(texts[0].text.empty());
    EXPECT_EQ(texts[0].text.find_first_not_of(u'#'), std::u16string::npos) << "all '#'";
    EXPECT_EQ(texts[0].clip, Cell(view, 2, 1)) << "clipped to its cell";
}

// A decimal-aligned number whose decimals reach past the column's decimal place would lose
// digits at the cell's edge: it shows the overflow form instead. One that fits shows whole.
TEST_F(SpViewValuesTest, ADecimalAlignedNumberThatLeavesItsCellShowsTheOverflowForm) {
    TCellStyle style;
    style.flags = kStyleAlignDecimal;
    sheet->CellStyleMatrixList()->SetDefault(style);
    const struct {
        double number;
        const char16_t* shown; // null: the overflow form
    } cases[] = {{1.5, u"1.5"}, {2, u"2"}, {1.125, nullptr}, {10.0625, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        SetNumber(4, 1, c.number); // D is 64 points wide: the whole text fits
        TNotingSpView* view = View();
        TSheetFocus* f = DrawAll(view);
        const auto texts = f->Texts();
        ASSERT_EQ(texts.size(), 1u);
        if (c.shown) {
            EXPECT_EQ(texts[0].text, c.shown);
            continue;
        }
        EXPECT_FALSE(texts[0].text.empty());
        EXPECT_EQ(texts[0].text.find_first_not_of(u'#'), std::u16string::npos)
            << std::string(texts[0].text.begin(), texts[0].text.end());
        EXPECT_EQ(texts[0].clip, Cell(view, 4, 1)) << "clipped to its cell";
    }
}

TEST_F(SpViewValuesTest, SuppressedZerosHideNumbersTimesAndFixedValuesButNotDates) {
    TCellStyle style;
    style.flags = kStyleZeroAsEmpty;
    sheet->CellStyleMatrixList()->SetDefault(style);
    Record(1, 1, kCellKindDouble, 0);
    Record(2, 1, kCellKindTime, 0);
    Record(3, 1, kCellKindFixed, 0);
    Record(4, 1, kCellKindDate, 0);
    SetNumber(1, 2, 3);
    TNotingSpView* view = View(Pt(400));
    TSheetFocus* f = DrawAll(view);
    const auto texts = f->Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_LT(texts[0].anchor.x, Cell(view, 5, 1).left);
    EXPECT_GT(texts[0].anchor.x, Cell(view, 4, 1).left) << "the date of day 0 draws";
    EXPECT_EQ(texts[1].text, u"3");
}

TEST_F(SpViewValuesTest, VisibilityDecidesWhereValuesShow) {
    SetNumber(1, 1, 4);
    // The grid prints too, so that it shows whatever the values do.
    sheet->SetSpreadsheetFlag(kSpFlagPrintHorizontalGrid | kSpFlagPrintVerticalGrid, true);
    TNotingSpView* view = View();
    struct TCase {
        uint32_t visibility;
        bool printing;
        size_t texts;
    };
    const TCase cases[] = {{kSpVisibilityEverywhere, false, 1},
                           {kSpVisibilityEverywhere, true, 1},
                           {kSpVisibilityEverywhereSwapped, true, 1},
                           {kSpVisibilityScreen, false, 1},
                           {kSpVisibilityScreen, true, 0},
                           {kSpVisibilityNowhere, false, 0},
                           {kSpVisibilityNowhere, true, 0}};
    for (const TCase& c : cases) {
        sheet->SetContentsVisibility(c.visibility);
        view->focus->printing = c.printing;
        TSheetFocus* f = DrawAll(view);
        EXPECT_EQ(f->Texts().size(), c.texts) << std::hex << c.visibility << " " << c.printing;
        // Everything else still draws: the grid.
        EXPECT_TRUE(GridAt(f, Pt(50), Pt(5)));
    }
}

// A rich-text cell (a table cell of an imported text) draws its part of the sheet's small-text
// server inside the cell, from the top left of its text area.
TEST_F(SpViewValuesTest, ARichTextCellDrawsItsPartInItsCell) {
    CSmallText* server = sheet->CreateRichTextServer();
    ASSERT_NE(server, nullptr);
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    const std::u16string fruit = u"Fruit";
    const TValue text(kTypeUnicodeText, fruit.data(), static_cast<int16_t>(fruit.size() * 2),
                      false);
    server->SetDataForPart(part, &text);
    Record(2, 2, kCellKindSmallText, part);
    TNotingSpView* view = View();
    TSheetFocus* f = DrawAll(view);
    std::u16string drawn;
    TRect where;
    for (const TSheetFocus::TDrawn& d : f->drawn)
        if (d.kind == kShapeText && d.clip.left >= Pt(50) && d.clip.right <= Pt(80)) {
            drawn += d.text;
            where = d.clip;
        }
    EXPECT_EQ(drawn, fruit);
    EXPECT_EQ(where, Cell(view, 2, 2)) << "clipped to its cell";
}

TEST_F(SpViewValuesTest, AFailingRichTextCellLeavesTheRestDrawn) {
    Record(1, 1, kCellKindSmallText, 1);
    SetNumber(1, 2, 5);
    SetNumber(1, 3, 6);
    struct TInstall {
        CSpView::TRichTextDrawer before = CSpView::RichTextDrawer();
        ~TInstall() { CSpView::RichTextDrawer() = before; }
    } install;
    static int tried = 0;
    tried = 0;
    CSpView::RichTextDrawer() = [](CSpView*, IFocus*, const T3DCoords&, const TRect&) {
        ++tried;
        ThrowError(static_cast<int32_t>(0x80041028));
    };
    TNotingSpView* view = View();
    TSheetFocus* f = DrawAll(view);
    EXPECT_EQ(tried, 1);
    EXPECT_NE(Text(f, u"5"), nullptr);
    EXPECT_NE(Text(f, u"6"), nullptr);
    EXPECT_TRUE(f->saved.empty()) << "the focus state is back";
}

// A cell shows what is typed into it as it is typed (a sheet framed on a page has no formula
// line to show it), in a cell with a value and in an empty one, and its value again after Escape.
TEST_F(SpViewValuesTest, TheCellBeingTypedIntoShowsTheTypedTextUntilTheSessionEnds) {
    SetNumber(2, 2, 7.25);
    TNotingSpView* view = View();
    TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
    // In a window's context target, as the selection that is typed into is.
    TempRef<CContextTarget> target(new CContextTarget);
    target->SetSelection(selection.Get(), 0);
    for (const int16_t row : {2, 3}) {
        SCOPED_TRACE(row);
        const T3DCoords cell(2, row, 1);
        selection->ClearRanges(1);
        selection->SetEditCellCoords(cell);
        selection->AddRange(T3DRange::Of(2, row, 1, 3, row + 1, 2));
        selection->PrepareEditCellText();
        view->repainted.clear();
        ASSERT_TRUE(selection->TypeCharacter(u'4'));
        ASSERT_TRUE(selection->TypeCharacter(u'2'));
        ASSERT_EQ(CSpSelection::TypingSelectionOf(sheet), selection.Get());
        const TRect b = Cell(view, 2, row);
        EXPECT_TRUE(std::any_of(view->repainted.begin(), view->repainted.end(),
                                [&](const TRect& r) { return (r & b) == b; }))
            << "the cell is drawn again as it is typed into";
        TSheetFocus* f = DrawAll(view);
        const TSheetFocus::TDrawn* typed = Text(f, u"42");
        ASSERT_NE(typed, nullptr);
        EXPECT_GT(typed->anchor.y, b.top);
        EXPECT_LT(typed->anchor.y, b.bottom);
        EXPECT_EQ(Text(f, u"7.25") != nullptr, row != 2)
            << "the stored value gives way to the typed text, in its own cell only";
        view->repainted.clear();
        selection->CancelEditSession();
        EXPECT_FALSE(view->repainted.empty()) << "Escape draws the cell again";
        f = DrawAll(view);
        EXPECT_EQ(Text(f, u"42"), nullptr);
        EXPECT_NE(Text(f, u"7.25"), nullptr);
    }
    target->MakeEmpty();
}

// Text typed into a cell runs on over its empty neighbours as it is typed, as it will once it
// is stored: in a sheet that holds nothing yet, and up to a neighbour that holds a value. What
// it reaches is drawn again as it grows and when the session ends.
TEST_F(SpViewValuesTest, TextTypedIntoACellRunsOverItsEmptyNeighboursAsItIsTyped) {
    const std::u16string typed = u"a text typed into the cell";
    for (const bool valueAfter : {false, true}) {
        SCOPED_TRACE(valueAfter);
        if (valueAfter) SetNumber(5, 2, 7);
        TNotingSpView* view = View(Pt(400));
        TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
        TempRef<CContextTarget> target(new CContextTarget);
        target->SetSelection(selection.Get(), 0);
        selection->ClearRanges(1);
        selection->SetEditCellCoords(T3DCoords(2, 2, 1));
        selection->AddRange(T3DRange::Of(2, 2, 1, 3, 3, 2));
        selection->PrepareEditCellText();
        view->repainted.clear();
        for (const char16_t ch : typed)
            ASSERT_TRUE(selection->TypeCharacter(ch));
        const TRect b = Cell(view, 2, 2), c = Cell(view, 3, 2), d = Cell(view, 4, 2),
                    e = Cell(view, 5, 2);
        // The free neighbours the text may reach: up to the value, else up to the view's edge.
        const TRect reach(b.left, b.top, valueAfter ? d.right : Pt(400), b.bottom);
        const auto covers = [&](const TRect& wanted) {
            return std::any_of(view->repainted.begin(), view->repainted.end(),
                               [&](const TRect& r) { return (r & wanted) == wanted; });
        };
        EXPECT_TRUE(covers(reach)) << "what the typed text may reach is drawn again";
        if (valueAfter) {
            EXPECT_FALSE(covers(e)) << "the value's cell is no part of the reach";
        }
        TSheetFocus* f = DrawAll(view);
        const TSheetFocus::TDrawn* text = Text(f, typed);
        ASSERT_NE(text, nullptr) << "the typed text shows";
        EXPECT_EQ(text->clip.left, b.left);
        EXPECT_GT(text->clip.right, c.right) << "the text runs on over C2 and beyond";
        if (valueAfter) {
            EXPECT_LE(text->clip.right, e.left) << "the value ends the run";
        }
        EXPECT_FALSE(GridAt(f, c.left, b.top + Pt(5))) << "no grid inside the run";
        EXPECT_TRUE(GridAt(f, c.left, b.bottom + Pt(5)));
        if (valueAfter) {
            EXPECT_TRUE(GridAt(f, e.left, b.top + Pt(5)));
        }
        view->repainted.clear();
        selection->CancelEditSession();
        EXPECT_TRUE(covers(reach)) << "Escape draws again what the typed text covered";
        f = DrawAll(view);
        EXPECT_EQ(Text(f, typed), nullptr);
        target->MakeEmpty();
    }
}

// A neighbour's stored text that runs over a cell stops before it while the cell is typed into,
// so the two texts do not overlap; the rest of its line is drawn again as the session starts
// and ends, and after Escape the stored text runs on over the cell again.
TEST_F(SpViewValuesTest, AStoredTextRunningOverACellStopsBeforeItWhileItIsTypedInto) {
    const std::u16string stored = u"a long stored text";
    Record(1, 2, kCellKindText | kExtendsForward, 0, stored);
    for (int16_t c = 2; c <= 4; ++c)
        Record(c, 2, kCellKindCovered, 1);
    TNotingSpView* view = View(Pt(400));
    const TRect b = Cell(view, 2, 2), d = Cell(view, 4, 2);
    TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
    TempRef<CContextTarget> target(new CContextTarget);
    target->SetSelection(selection.Get(), 0);
    selection->ClearRanges(1);
    selection->SetEditCellCoords(T3DCoords(2, 2, 1));
    selection->AddRange(T3DRange::Of(2, 2, 1, 3, 3, 2));
    selection->PrepareEditCellText();
    view->repainted.clear();
    ASSERT_TRUE(selection->TypeCharacter(u'x'));
    const auto covers = [&](const TRect& wanted) {
        return std::any_of(view->repainted.begin(), view->repainted.end(),
                           [&](const TRect& r) { return (r & wanted) == wanted; });
    };
    EXPECT_TRUE(covers(d)) << "the stored text's line beyond the typed cell is drawn again";
    TSheetFocus* f = DrawAll(view);
    const TSheetFocus::TDrawn* text = Text(f, stored);
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->clip.right, b.left) << "the stored text stops before the typed cell";
    ASSERT_NE(Text(f, u"x"), nullptr);
    view->repainted.clear();
    selection->CancelEditSession();
    EXPECT_TRUE(covers(d)) << "its line is drawn again as the session ends";
    f = DrawAll(view);
    text = Text(f, stored);
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->clip.right, d.right) << "it runs on again";
    target->MakeEmpty();
}

TEST_F(SpViewValuesTest, InvalidatingACellNeedsAFocusWithTheInvalidationInterface) {
    TNotingSpView* view = View();
    TUpdACellUpdParams update;
    update.coords = T3DCoords(2, 2, 1);
    view->focus->withUpdate = false;
    try {
        view->UpdateCell(update);
        ADD_FAILURE() << "no invalidation interface";
    } catch (CException* e) {
        e->Release();
    }
    view->focus->Release();
    view->focus = nullptr;
    try {
        view->UpdateCell(update);
        ADD_FAILURE() << "no focus";
    } catch (CException* e) {
        const auto* error = dynamic_cast<CErrorException*>(e);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->ErrorCode(), kStatusMissing);
        e->Release();
    }
    EXPECT_TRUE(view->repainted.empty());
}

TEST_F(SpViewValuesTest, TheDrawnSheetAsAPictureHasValuesGridAndSelectionTint) {
    SetNumber(1, 1, 1);
    TNotingSpView* view = View(Pt(200), Pt(100));
    view->SetHiliteMode(kSpHiliteBuild);
    auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
    selection->AddRange(T3DRange::Of(3, 3, 1, 4, 4, 2));
    TOffscreenFocus canvas(220, 0xFFFFFFFF);
    view->Draw(canvas.focus, static_cast<uint16_t>(kAllPasses));
    // Grid at the edge of A and B, paper inside B, the tint inside C3 (80..120, 32..48).
    EXPECT_EQ(canvas.Pixel(50, 8), 0xFFBFBFBFu);
    EXPECT_EQ(canvas.Pixel(65, 8), 0xFFFFFFFFu);
    const uint32_t tinted = canvas.Pixel(100, 40);
    EXPECT_NE(tinted, 0xFFFFFFFFu);
    EXPECT_NE(tinted, 0xFFBFBFBFu);
    EXPECT_EQ(canvas.Pixel(100, 60), 0xFFFFFFFFu) << "below the selection";
    selection->Release();
    std::vector<uint8_t> png;
    EXPECT_EQ(HostGraphics::EncodePng(*canvas.bitmap, &png), HostGraphics::TGraphicsStatus::kOk);
    EXPECT_GT(png.size(), 8u);
}

} // namespace
