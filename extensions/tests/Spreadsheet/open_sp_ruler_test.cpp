// The rulers of a sheet's own window: the labels they show and where, the width of the row
// numbers' band, and the tint over whole rows and columns of the selection.
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"

#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/views/open_sp_ruler.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_ruler_resize.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view_controller.h"
#include "runtime/application/actors/context_target.h"
#include "ui/views/windows/window.h"

namespace {

class OpenSpRulerTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        controller.Attach(new XSpViewController(sheet, nullptr));
        view = new TFocusedOpenSpView(document, sheet, controller.Get(), 0);
        view->ResizeSelf(0, 0, Pt(200), Pt(100), 0);
        views.push_back(view);
        for (int axis = 0; axis < 2; ++axis) {
            rulers[axis] =
                new COpenSpRuler(document, static_cast<IVLViewZoom*>(controller.Get()), axis);
            rulers[axis]->SetClientView(view);
            rulers[axis]->ResizeSelf(0, 0, axis ? Pt(40) : Pt(200), axis ? Pt(100) : Pt(40), 0);
        }
    }
    void TearDown() override {
        for (COpenSpRuler* r : rulers) {
            r->SetClientView(nullptr);
            r->Release();
        }
        controller->Disconnect();
        controller.Reset();
        SpViewTest::TearDown();
    }
    TempRef<XSpViewController> controller;
    COpenSpView* view = nullptr;
    COpenSpRuler* rulers[2] = {nullptr, nullptr}; // horizontal, vertical
};

TEST(SpRulerLabelText, RowsAreNumbersColumnsLettersUnlessR1C1) {
    struct Case {
        int16_t index;
        bool row, rc;
        const char16_t* text;
    } cases[] = {{1, true, false, u"1"},   {16000, true, false, u"16000"}, {1, false, false, u"A"},
                 {26, false, false, u"Z"}, {27, false, false, u"AA"},      {27, false, true, u"27"},
                 {0, false, false, u""}};
    for (const Case& c : cases)
        EXPECT_EQ(SpRulerLabelText(c.index, c.row, c.rc), c.text) << c.index;
}

TEST_F(OpenSpRulerTest, EachVisibleColumnAndRowIsLabelledBetweenItsBoundaries) {
    const TSpRulerMetrics m = TSpRulerMetrics::Current();
    // Columns A..C are 50, 30 and 40 points wide, then 64; the view is 200 points wide.
    const std::vector<TSpRulerLabel> columns = rulers[0]->Handler().Labels(m);
    ASSERT_GE(columns.size(), 4u);
    const struct {
        const char16_t* text;
        int32_t start, end;
    } expected[] = {{u"A", 0, 50}, {u"B", 50, 80}, {u"C", 80, 120}, {u"D", 120, 184}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(columns[i].text, expected[i].text);
        EXPECT_EQ(columns[i].start, Pt(expected[i].start));
        EXPECT_EQ(columns[i].end, Pt(expected[i].end));
        // Centred over its column, on the band's baseline.
        const Fixed middle = (columns[i].start + columns[i].end) / 2;
        EXPECT_LT(columns[i].anchor.x, middle);
        EXPECT_GT(columns[i].anchor.x, columns[i].start);
        EXPECT_EQ(columns[i].anchor.y, rulers[0]->LabelBandRect().top + m.columnBaseline);
    }
    // Rows of 16 points, numbered, right-aligned in the band.
    const std::vector<TSpRulerLabel> rows = rulers[1]->Handler().Labels(m);
    ASSERT_GE(rows.size(), 6u);
    for (int16_t i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].index, i + 1);
        EXPECT_EQ(rows[i].start, Pt(16 * i));
        EXPECT_EQ(rows[i].end, Pt(16 * (i + 1)));
        EXPECT_GT(rows[i].anchor.y, rows[i].start);
        EXPECT_LE(rows[i].anchor.y, rows[i].end);
    }
    EXPECT_EQ(rows[0].anchor.x, rows[5].anchor.x) << "one-digit numbers end at one edge";
    EXPECT_LT(rows[0].anchor.x, rulers[1]->LabelBandRect().right);
}

TEST_F(OpenSpRulerTest, TheBandIsDrawnWithEveryLabelInsideIt) {
    TSheetFocus* focus = new TSheetFocus;
    rulers[0]->Draw(focus, CView::kPassAfter);
    const TRect band = rulers[0]->LabelBandRect();
    std::vector<std::u16string> texts;
    for (const TSheetFocus::TDrawn& d : focus->Texts()) {
        texts.push_back(d.text);
        EXPECT_GE(d.anchor.y, band.top);
        EXPECT_LE(d.anchor.y, band.bottom);
    }
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], u"A");
    EXPECT_EQ(texts[3], u"D");
    focus->Release();
    // The horizontal band sits below the measuring part, as thick as the module's band.
    EXPECT_EQ(band.top, static_cast<Fixed>(rulers[0]->Breadth() * 65536.0 + 0.5));
    EXPECT_GT(band.bottom, band.top);
}

TEST_F(OpenSpRulerTest, TheRowBandFitsTheLargestRowNumberAndIsKeptWhenUnchanged) {
    COpenSpRuler* rows = rulers[1];
    const Fixed three = rows->LabelBand();
    EXPECT_EQ(three, SpRowLabelBandWidth(999, 0));
    rows->UpdateLabelBand(16000, 0, 0);
    const Fixed five = rows->LabelBand();
    EXPECT_GT(five, three);
    rows->UpdateLabelBand(16000, 0, 0);
    EXPECT_EQ(rows->LabelBand(), five);
    EXPECT_GE(SpRowLabelBandWidth(1, 0), TSpRulerMetrics::Current().rowMinimumWidth);
}

TEST_F(OpenSpRulerTest, APointOnTheBandIsALabelABoundaryOrNothing) {
    // Columns A..D end at 50, 80, 120 and 184 points, rows every 16 points; a boundary is
    // caught two points on either side, and names the line after it.
    struct Case {
        int axis;
        double at;
        int16_t index;
        bool boundary;
    } cases[] = {
        {0, 25, 1, false},   {0, 0.5, 1, true}, {0, 49, 2, true},   {0, 50.5, 2, true},
        {0, 52.5, 2, false}, {0, 79, 3, true},  {0, 81, 3, true},   {0, 100, 3, false},
        {0, 183, 5, true},   {0, -5, 0, false}, {1, 8, 1, false},   {1, 15, 2, true},
        {1, 17, 2, true},    {1, 40, 3, false}, {1, 47.5, 4, true}, {1, -1, 0, false},
    };
    for (const Case& c : cases) {
        const TSpRulerHit hit =
            rulers[c.axis]->Handler().HitAt(static_cast<Fixed>(c.at * 65536), true);
        EXPECT_EQ(hit.index, c.index) << c.axis << " at " << c.at;
        EXPECT_EQ(hit.boundary, c.boundary) << c.axis << " at " << c.at;
        if (c.index) {
            EXPECT_EQ(hit.pane, view);
        }
    }
    // Without looking for boundaries the label under the point.
    EXPECT_EQ(rulers[0]->Handler().HitAt(Pt(49), false).index, 1);
    EXPECT_FALSE(rulers[0]->Handler().HitAt(Pt(49), false).boundary);
}

TEST_F(OpenSpRulerTest, ADraggedBoundaryStaysBetweenAnEmptyLineAndTheViewsEnd) {
    // The boundary after column B (30 points, from 50 to 80).
    TSpRulerResize drag(rulers[0]->Information(), view, 3);
    EXPECT_EQ(drag.Boundary(), Pt(80));
    EXPECT_EQ(drag.LowerLimit(), Pt(50));
    struct Case {
        int32_t pointer, position, size;
    } cases[] = {
        {100, 100, 50}, // wider
        {60, 60, 10},   // narrower
        {50, 50, 0},    // down to nothing
        {20, 50, 0},    // not below nothing
        {-40, 50, 0},   // off the ruler
        {500, 200, 150} // not past the end of the view
    };
    for (const Case& c : cases) {
        const Fixed at = drag.PositionFor(Pt(c.pointer));
        EXPECT_EQ(at, Pt(c.position)) << c.pointer;
        EXPECT_EQ(drag.SizeAt(at), Pt(c.size)) << c.pointer;
        EXPECT_EQ(drag.ChangeAt(at), Pt(c.position - 80)) << c.pointer;
    }
    // Rows: the boundary after row 2.
    TSpRulerResize rows(rulers[1]->Information(), view, 3);
    EXPECT_EQ(rows.Boundary(), Pt(32));
    EXPECT_EQ(rows.PositionFor(Pt(0)), Pt(16));
    EXPECT_EQ(rows.PositionFor(Pt(1000)), Pt(100));
}

// The window view in a window with a context target, as the program opens one.
class OpenSpRulerWindowTest : public OpenSpRulerTest {
protected:
    void SetUp() override {
        OpenSpRulerTest::SetUp();
        window.Open(view);
        frame = window.frame;
        target = window.target;
    }
    void TearDown() override {
        window.Close();
        OpenSpRulerTest::TearDown();
    }
    TTargetWindow window;
    CWindow* frame = nullptr;
    CContextTarget* target = nullptr;
};

TEST_F(OpenSpRulerWindowTest, OnlyWholeRowsOrColumnsAreTintedOnTheirRuler) {
    ASSERT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    ASSERT_TRUE(CObject::IsA(view->WindowSel(), kCSpSelectionClassTag));
    auto* selection = static_cast<CSpSelection*>(view->WindowSel());
    const TRect columnsBand = rulers[0]->LabelBandRect();
    const TRect rowsBand = rulers[1]->LabelBandRect();
    // Rows 2 and 3 whole.
    selection->SelectLines(view, true, 2, 0);
    selection->SelectLines(view, true, 3, kSpModifierShift);
    std::vector<TRect> onRows = rulers[1]->Handler().HiliteRects(selection, rowsBand);
    ASSERT_EQ(onRows.size(), 1u);
    EXPECT_EQ(onRows[0].top, Pt(16));
    EXPECT_EQ(onRows[0].bottom, Pt(48));
    EXPECT_EQ(onRows[0].left, rowsBand.left);
    EXPECT_TRUE(rulers[0]->Handler().HiliteRects(selection, columnsBand).empty());
    // Column B whole: only the column ruler.
    selection->SelectLines(view, false, 2, 0);
    std::vector<TRect> onColumns = rulers[0]->Handler().HiliteRects(selection, columnsBand);
    ASSERT_EQ(onColumns.size(), 1u);
    EXPECT_EQ(onColumns[0].left, Pt(50));
    EXPECT_EQ(onColumns[0].right, Pt(80));
    EXPECT_TRUE(rulers[1]->Handler().HiliteRects(selection, rowsBand).empty());
    // The whole sheet: neither.
    selection->SelectAll();
    EXPECT_TRUE(rulers[0]->Handler().HiliteRects(selection, columnsBand).empty());
    EXPECT_TRUE(rulers[1]->Handler().HiliteRects(selection, rowsBand).empty());
    EXPECT_EQ(selection->RangeCount(), 1);
}

// A boundary of the selected block of columns drags the whole block: at its end every column
// grows in proportion to its width (or by an equal share), inside it the block's end stays;
// at the block's start, or with two ranges, the column before the boundary changes alone.
TEST_F(OpenSpRulerWindowTest, ADraggedBoundaryOfTheSelectedColumnsResizesTheWholeBlock) {
    ASSERT_EQ(view->AquireSel(kAquireSelMake), kSpAquireSelTaken);
    auto* selection = static_cast<CSpSelection*>(view->WindowSel());
    selection->SelectLines(view, false, 2, 0);
    selection->SelectLines(view, false, 4, kSpModifierShift); // columns B to D
    const Fixed b = sheet->GetWidth(2, false), c = sheet->GetWidth(3, false),
                d = sheet->GetWidth(4, false);
    const Fixed start = view->CachedOffset(2, false);

    TSpRulerResize atEnd(rulers[0]->Information(), view, 5);
    ASSERT_TRUE(atEnd.BlockMode());
    EXPECT_EQ(atEnd.BlockFirst(), 2);
    EXPECT_EQ(atEnd.BlockEnd(), 5);
    EXPECT_EQ(atEnd.LowerLimit(), atEnd.Boundary() - (b + c + d));
    // Doubled: each column twice as wide; in equal shares each grows by a third of the change.
    EXPECT_EQ(atEnd.PreviewPositions(b + c + d, false),
              (std::vector<Fixed>{start + 2 * b, start + 2 * (b + c), start + 2 * (b + c + d)}));
    const Fixed third = 3 * kFixedOne;
    EXPECT_EQ(atEnd.PreviewPositions(3 * third, true),
              (std::vector<Fixed>{start + b + third, start + b + c + 2 * third,
                                  start + b + c + d + 3 * third}));

    // After C: B and C take the change, D gives it back; the block's end is not shown moving,
    // and D cannot give more than it has.
    TSpRulerResize inside(rulers[0]->Information(), view, 4);
    ASSERT_TRUE(inside.BlockMode());
    EXPECT_EQ(inside.PreviewPositions(b + c, false),
              (std::vector<Fixed>{start + 2 * b, start + 2 * (b + c)}));
    EXPECT_EQ(inside.PositionFor(Pt(1000), false), inside.Boundary() + d);

    // At the block's start only column A changes.
    TSpRulerResize atStart(rulers[0]->Information(), view, 2);
    EXPECT_FALSE(atStart.BlockMode());
    EXPECT_EQ(atStart.PreviewPositions(kFixedOne, false),
              std::vector<Fixed>{atStart.Boundary() + kFixedOne});
    // Two ranges: the column before the boundary alone.
    selection->AddRange(T3DRange::Of(6, kSpWholeStart, 1, 7, kSpWholeEnd, 2));
    TSpRulerResize twoRanges(rulers[0]->Information(), view, 5);
    EXPECT_FALSE(twoRanges.BlockMode());
}

} // namespace
