// How a sheet view shows its selection (tint, frame and side marks, title lines, the cell edited
// in place), what it repaints when the selection or the hilite mode changes, and the hit
// hiliters it hands out for cells, ranges and borders.
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "ui/testing/hilite_service_fake.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One Draw call with the three passes joined records what any of them draws, so a test need not
// know which pass a part belongs to.
constexpr uint32_t kEveryPass = CView::kPassBefore | CView::kPassAfter | CView::kPassOverSubView;

class SpViewSelectionTest : public SpViewTest {
protected:
    // The selections were made on the fixture's sheet, so they are released before the base class
    // takes its own objects down.
    void TearDown() override {
        for (CSpSelection* s : selections)
            s->Release();
        SpViewTest::TearDown();
    }
    // The selection belongs to the sheet and is given no view; views of that sheet show it. The
    // fixture keeps the reference, so tests must not release it.
    CSpSelection* Selection() {
        auto* s = new CSpSelection(sheet, 0, nullptr, 0);
        selections.push_back(s);
        return s;
    }
    // A range in plane 1 with exclusive ends: R(2, 2, 4, 4) is B2:C3, which is 50 to 120 points
    // across and 16 to 48 down.
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    static size_t Count(const TSheetFocus* f, int16_t kind) {
        return static_cast<size_t>(std::count_if(f->drawn.begin(), f->drawn.end(),
                                                 [&](const auto& d) { return d.kind == kind; }));
    }
    // Null when nothing of the kind was drawn. The result points into the focus's own list, so use
    // it before drawing again.
    static const TSheetFocus::TDrawn* First(const TSheetFocus* f, int16_t kind) {
        for (const auto& d : f->drawn)
            if (d.kind == kind) return &d;
        return nullptr;
    }
    // The tests below use mode 8 for tint, frame and marks, 4 for a tint alone and 2 for nothing.
    TNotingSpView* Shown(uint8_t mode, Fixed width = Pt(200)) {
        TNotingSpView* view = View(width);
        view->SetHiliteMode(mode);
        return view;
    }
    std::vector<CSpSelection*> selections;
};

TEST_F(SpViewSelectionTest, AFramedRangeShowsItsTintFrameAndFourMarks) {
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    s->AddRange(R(2, 2, 4, 4));
    EXPECT_EQ(view->MarkOmission(), 0);
    TRect rect;
    view->RangeToRect(Range(2, 2, 4, 4), &rect);
    EXPECT_EQ(view->ActiveRangeRect(), rect);
    TRect marks[4];
    view->MarkRects(marks);
    for (const TRect& m : marks)
        EXPECT_EQ(m.right - m.left, Pt(4));
    // In 16.16 fixed point 0x28000 is 2.5. With the left side at 50 the mark is centred on 47.5,
    // and being 4 wide it runs from 45.5 to 49.5.
    EXPECT_EQ(marks[0].right, rect.left - 0x28000 + Pt(2)) << "centred 2.5 outside the left side";
    view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
    // The tint and the frame are both polygons; the tint is drawn first, so the first one found is
    // the tint.
    const TSheetFocus::TDrawn* tint = First(view->focus, kShapePolygons);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->alpha, 0x8000);
    EXPECT_EQ(tint->bounds, rect);
    EXPECT_EQ(Count(view->focus, kShapeSelectionHandle), 4u);
    EXPECT_EQ(Count(view->focus, kShapePolygons), 2u) << "the tint and the frame";
}

TEST_F(SpViewSelectionTest, ShortSidesOnTheDeviceLoseTheMarksAcrossThem) {
    Width(2, 5);
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    s->AddRange(R(2, 2, 3, 4));
    // B is 5 wide and rows 2 and 3 are 32 high, so the short top and bottom sides lose their marks
    // and the left and right ones keep theirs.
    EXPECT_EQ(view->MarkOmission(), kSpMarkTop | kSpMarkBottom) << "5 points across";
    // Twice as large on the device: 10 units, the marks stay.
    view->focus->ctm.a = view->focus->ctm.d = 2 * kFixedOne;
    // The two scales were written directly into the matrix, so it has to work out its complexity
    // again before it is used.
    view->focus->ctm.UpdateComplexity();
    // The range is the same as before; replacing it makes the view decide on the marks again at
    // the new scale.
    s->ReplaceRange(1, R(2, 2, 3, 4));
    EXPECT_EQ(view->MarkOmission(), 0);
}

TEST_F(SpViewSelectionTest, RangesBeyondTheVisibleEdgeLoseMarksThere) {
    for (int16_t c = 1; c <= 3; ++c)
        Width(c, 64);
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    // Only columns 1 to 4 fit into the 200 points, so the right side is out of sight, and so is
    // the middle of the top and bottom sides, where their marks would sit.
    s->AddRange(R(2, 2, 30, 3));
    EXPECT_EQ(view->MarkOmission(), kSpMarkRight | kSpMarkTop | kSpMarkBottom);
    // Scrolled to column 200 (200..203 visible): a range hidden as far on either side keeps its
    // top and bottom marks at its own midpoint; one hidden more than 199 lines on one side counts
    // as infinitely far.
    view->SetViewRange(200, 1, 0, 0, nullptr, 0);
    // The counts below rest on this end: if the visible columns change, 403 and 404 no longer lie
    // on either side of the limit.
    ASSERT_EQ(view->VisibleRange().colEnd, 204);
    // Columns 1 to 199 are hidden on the left and 204 to 402 on the right, 199 each, so the
    // midpoint stays in sight.
    s->ReplaceRange(1, R(1, 2, 403, 3));
    EXPECT_EQ(view->MarkOmission(), kSpMarkLeft | kSpMarkRight);
    // One more column makes 200 hidden on the right, which is past the limit, and no mark is left.
    s->ReplaceRange(1, R(1, 2, 404, 3));
    EXPECT_EQ(view->MarkOmission(), kSpNoMarks);
}

TEST_F(SpViewSelectionTest, TheFrameStopsAtTheVisibleAreaAndAtItsMarks) {
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    // Beyond the right edge: only the left mark; the frame runs from it over the top edge to
    // the view's edge, and from the view's edge back over the bottom edge to it.
    s->AddRange(R(2, 2, 30, 4));
    ASSERT_EQ(view->MarkOmission(), kSpMarkRight | kSpMarkTop | kSpMarkBottom);
    const RShape& frame = view->FrameShape();
    ASSERT_EQ(frame.Type(), kShapePicture);
    ASSERT_EQ(frame.PictureCount(), 2);
    TShapeData* parts[2] = {};
    frame.GetPictureParts(1, 2, parts);
    const TRect& active = view->ActiveRangeRect();
    // The left mark belongs to the middle of the left side, and both lines of the frame have to
    // meet there.
    const TPoint mark(active.left, active.top + (active.bottom - active.top) / 2);
    int atMark = 0;
    for (TShapeData* part : parts) {
        const RShape line(part);
        TPolygons* polygons = line.GetPolygons(nullptr);
        ASSERT_NE(polygons, nullptr);
        ASSERT_EQ(polygons->contourCount, 1);
        const TPolygon& p = *(*polygons)[0];
        const TPoint* points = p.Points();
        for (int32_t i = 0; i < p.count; ++i)
            EXPECT_LE(points[i].x, Pt(200)) << "nothing beyond the view";
        // The order of the points is left open: one line leaves the view's edge and the other
        // arrives at it, so either end may lie at 200.
        EXPECT_TRUE(points[0].x == Pt(200) || points[p.count - 1].x == Pt(200));
        // Each comparison adds 0 or 1; with one line starting at the mark and the other ending
        // there, the sum must be 2.
        atMark += points[0] == mark;
        atMark += points[p.count - 1] == mark;
        const RStyle style = line.GetStyle();
        // The sum is 3 and not 6 because only the end at the mark is held back; the end at the
        // view's edge runs right up to it.
        EXPECT_EQ(style.StartOffset() + style.EndOffset(), Pt(3)) << "short of the mark only";
    }
    EXPECT_EQ(atMark, 2);
    // Wholly inside with its four marks: four lines from mark to mark, all in one group.
    s->ReplaceRange(1, R(2, 2, 4, 4));
    // With no side cut off, the four lines have the same offsets at both ends, so a single polygon
    // shape with one style can hold them, where the cut frame needed a picture of two parts.
    ASSERT_EQ(view->FrameShape().Type(), kShapePolygons);
    TPolygons* lines = view->FrameShape().GetPolygons(nullptr);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->contourCount, 4);
    EXPECT_EQ(view->FrameShape().GetStyle().StartOffset(), Pt(3));
    EXPECT_EQ(view->FrameShape().GetStyle().EndOffset(), Pt(3));
}

TEST_F(SpViewSelectionTest, HiliteModesTwoAndFour) {
    // Two views of one sheet show the same selection, each by its own mode, so the mode must not
    // be shared between them.
    TNotingSpView* none = Shown(2);
    TNotingSpView* other = Shown(4);
    CSpSelection* s = Selection();
    s->AddRange(R(2, 2, 4, 4));
    none->Draw(none->focus, static_cast<uint16_t>(kEveryPass));
    EXPECT_EQ(Count(none->focus, kShapePolygons), 0u);
    EXPECT_EQ(Count(none->focus, kShapeSelectionHandle), 0u);
    other->Draw(other->focus, static_cast<uint16_t>(kEveryPass));
    ASSERT_EQ(Count(other->focus, kShapePolygons), 1u) << "a tint, no frame";
    const TSheetFocus::TDrawn* tint = First(other->focus, kShapePolygons);
    // 0x3333 is one fifth of the full 0xFFFF, fainter than the 0x8000 of mode 8.
    EXPECT_EQ(tint->alpha, 0x3333);
    EXPECT_LT(tint->colour.components[0], 0x100) << "black";
    EXPECT_EQ(Count(other->focus, kShapeSelectionHandle), 0u);
}

TEST_F(SpViewSelectionTest, APrintedViewShowsNoSelection) {
    // Export as PDF prints a sheet's own window view: its selected range, framed on the
    // screen, stays off the page (no tint, frame or marks), in each hilite mode.
    for (const uint8_t mode : {uint8_t{8}, uint8_t{4}}) {
        TNotingSpView* view = Shown(mode);
        CSpSelection* s = Selection();
        s->AddRange(R(2, 2, 4, 4));
        // Printing is told by the focus drawn into, not by the view or its mode, so it must be set
        // before Draw.
        view->focus->printing = true;
        view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
        EXPECT_EQ(Count(view->focus, kShapePolygons), 0u) << int{mode};
        EXPECT_EQ(Count(view->focus, kShapeSelectionHandle), 0u) << int{mode};
    }
}

TEST_F(SpViewSelectionTest, ATitleLineIsABandAlongItsLeadingEdge) {
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    // A positive number names a column and a negative one a row: 3 is column C and, further down,
    // -2 is row 2.
    s->SelectTitleLine(3);
    view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
    const TSheetFocus::TDrawn* band = First(view->focus, kShapePolygons);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->bounds.right - band->bounds.left, Pt(3));
    // The band is 3 wide and centred on the edge: 0x18000 is 1.5, so for C at 80 it runs from 78.5
    // to 81.5.
    EXPECT_EQ(band->bounds.left + 0x18000, Pt(80)) << "the leading edge of C";
    EXPECT_EQ(band->alpha, 0xFFFF);
    s->SelectTitleLine(-2);
    view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
    band = nullptr;
    // The loop keeps the last polygon, so an entry left from the first Draw cannot be taken for
    // the row's band.
    for (const auto& d : view->focus->drawn)
        if (d.kind == kShapePolygons) band = &d;
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->bounds.bottom - band->bounds.top, Pt(3));
    EXPECT_EQ(band->bounds.top + 0x18000, Pt(16)) << "the leading edge of row 2";
}

TEST_F(SpViewSelectionTest, TheSelectionFollowsAColumnThatChangesWidth) {
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    s->AddRange(R(2, 2, 4, 4)); // B2:C3, from 50 to 120 points
    // Drawing before the change makes the view build its outline for the old width; if it kept
    // that one, the second rectangle would equal the first.
    view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
    TRect before;
    view->SelectionShape().LocalBounds(&before);
    TColRowForm b;
    sheet->GetColRowForm(2, false, &b, false);
    b.size += Pt(20);
    sheet->SetColRowForm(2, 3, false, b);
    view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
    TRect after;
    view->SelectionShape().LocalBounds(&after);
    EXPECT_EQ(after.left, before.left);
    // Column B lies inside the range, so its extra 20 points move only the right side, from 120 to
    // 140.
    EXPECT_EQ(after.right, before.right + Pt(20));
}

TEST_F(SpViewSelectionTest, ACellEditedInPlaceIsAContourOfItsOwn) {
    TNotingSpView* view = Shown(8);
    auto* editor = new CMivoView(document, 0, 0);
    const T2DCoords cell{3, 3};
    view->SetCursorCell(&cell);
    view->SetInPlaceEditor(editor);
    editor->Release();
    CSpSelection* s = Selection();
    // The range B2:D4 surrounds the edited cell C3, so the outline has two contours: the border of
    // the range and the cell within it.
    s->AddRange(R(2, 2, 5, 5));
    TPolygons* contours = view->SelectionShape().GetPolygons(nullptr);
    ASSERT_NE(contours, nullptr);
    EXPECT_EQ(contours->contourCount, 2);
    view->SetInPlaceEditor(nullptr);
    // The cursor overlay made as the editor goes holds the view: it goes first.
    view->SetCursorCell(nullptr);
}

TEST_F(SpViewSelectionTest, MovingTheSelectionRepaintsOnlyTheEdgesThatMoved) {
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    s->AddRange(R(2, 2, 3, 3));
    view->repainted.clear();
    // The range moves from B2 to C2, that is from 50 to 80 points across to 80 to 120, in the same
    // row from 16 to 32.
    s->ReplaceRange(1, R(3, 2, 4, 3));
    TRect before, after;
    view->RangeToRect(Range(2, 2, 3, 3), &before);
    view->RangeToRect(Range(3, 2, 4, 3), &after);
    const auto grown = [](TRect r, Fixed by) {
        return TRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
    };
    // The old contour's three edges that the new one lacks are one run, and the new one's three
    // another; the shared edge at C's leading edge is not repainted for itself.
    const auto has = [&](const TRect& r) {
        return std::find(view->repainted.begin(), view->repainted.end(), r) !=
               view->repainted.end();
    };
    // Grown by 4, the old cell gives 46 to 84 across and 12 to 36 down, and the new one 76 to 124
    // across, which leaves room for the frame and marks outside the cells.
    EXPECT_TRUE(has(grown(before, Pt(4))));
    EXPECT_TRUE(has(grown(after, Pt(4))));
    EXPECT_EQ(view->wholeRepaints, 0);
    TRect all = grown(before, Pt(4));
    all |= grown(after, Pt(4));
    // Finding the two boxes would not rule out a larger repaint, so every rectangle must also lie
    // within their union, 46 to 124 across.
    for (const TRect& r : view->repainted)
        EXPECT_TRUE(all.Contains(r)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    // A change of the hilite mode repaints the outline's box grown by 5.
    view->repainted.clear();
    // ApplyHiliteMode repaints for the change, while the tests set a view up with SetHiliteMode.
    // One box is expected, 75 to 125 by 11 to 37.
    view->ApplyHiliteMode(4);
    ASSERT_EQ(view->repainted.size(), 1u);
    EXPECT_EQ(view->repainted[0], grown(after, Pt(5)));
    EXPECT_EQ(view->HiliteMode(), 4);
}

TEST_F(SpViewSelectionTest, ARangeThatLeavesTheSelectionIsDrawnAgainWithoutItsTint) {
    TNotingSpView* view = Shown(8);
    CSpSelection* s = Selection();
    s->AddRange(R(2, 2, 3, 4)); // the current range, which stays
    s->AddRange(R(5, 2, 6, 4));
    s->AddRange(R(2, 6, 3, 8));
    view->Draw(view->focus, static_cast<uint16_t>(kEveryPass));
    for (const T2DRange gone : {Range(5, 2, 6, 4), Range(2, 6, 3, 8)}) {
        TRect cells;
        view->RangeToRect(gone, &cells);
        view->repainted.clear();
        // Index 2 serves both rounds: once the second range is gone, the third moves into its
        // place. The current range is 1 throughout, so the repaint can't come from a change of the
        // current range.
        s->RemoveRangeAt(2);
        ASSERT_EQ(s->CurrentRangeIndex(), 1);
        // Repainting edges is not enough, because the tint covered the inside: one rectangle has
        // to contain all the cells of the range.
        const bool covered = std::any_of(view->repainted.begin(), view->repainted.end(),
                                         [&](const TRect& r) { return r.Contains(cells); });
        EXPECT_TRUE(covered) << "the range's cells are drawn again, column " << gone.colStart;
        EXPECT_EQ(view->wholeRepaints, 0);
    }
}

// ---- hit hiliters ----

class TOverlay final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlay>> {
public:
    void Refresh() override {}
    void Hide() override {}
    void Show() override {}
    bool IsHidden() override { return false; }
    void SetBounds(const TRect*) override {}
    void Remove() override { ++removed; }
    int removed = 0;
};

class THiliteService final : public ui_testing::XHiliteServiceFake {
public:
    // Hands the new overlay to the caller and keeps only an uncounted pointer to it, as it does
    // for the painter. A test that reads the overlay after it may have been removed must take its
    // own reference first.
    IVLUnknown* CreateOverlay(IFocus*, IVLUnknown* painter, int32_t, bool,
                              const TGUID& iid) override {
        ++overlays;
        lastPainter = painter;
        EXPECT_TRUE(iid == Sorvex::IID_IViewOverlay);
        auto* o = new TOverlay;
        last = o;
        return static_cast<Sorvex::IViewOverlay*>(o);
    }
    void DrawHilite(RShape shape, IFocus*) override { shapes.push_back(shape); }
    int overlays = 0;
    IVLUnknown* lastPainter = nullptr;
    TOverlay* last = nullptr;
    std::vector<RShape> shapes;
};

class SpHitHiliterTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        service = new THiliteService;
    }
    void TearDown() override {
        service->Release();
        SpViewTest::TearDown();
    }
    // The hiliter of the view for a cell or range descriptor, or a border one.
    Sorvex::IHitHiliter* ForRange(CSpView* view, const T3DRange& r, uint32_t kind = kSpHitRange) {
        // A cell and a range descriptor carry the same T3DRange as their data; only the kind tells
        // them apart.
        TValue hit(kind, &r, sizeof r, false);
        return view->AcquireHitHiliter(service, &hit);
    }
    Sorvex::IHitHiliter* ForBorder(CSpView* view, const T2DRange& r, uint32_t side) {
        TSpBorderDescriptor b;
        // The kind inside the descriptor describes the range the border belongs to; the value
        // around it has the border kind.
        b.kind = kSpHitRange;
        b.side = side;
        b.range = r;
        TValue hit(kSpHitBorder, &b, sizeof b, false);
        return view->AcquireHitHiliter(service, &hit);
    }
    // What the hiliter draws: the rectangle or line of its one shape; false when it draws none.
    bool Drawn(Sorvex::IHitHiliter* h, TRect* rect, TLine* line = nullptr) {
        // Shapes of an earlier call are dropped, so the first shape read below is the one this
        // hiliter draws now.
        service->shapes.clear();
        IFocus* focus = new TSheetFocus;
        // The cast is unchecked, so pass only hiliters that came from a sheet view.
        static_cast<XSpHitHiliter*>(h)->DrawOverlay(focus);
        focus->Release();
        if (service->shapes.empty()) return false;
        if (rect) service->shapes[0].GetRectangle(rect);
        if (line) service->shapes[0].GetLine(line);
        return true;
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    THiliteService* service = nullptr;
};

TEST_F(SpHitHiliterTest, ARangeInAUnionHilitesTheUnion) {
    TRefRange u;
    u.InitFrom(R(2, 2, 4, 5));
    sheet->CreateUnionList()->AddReference(u);
    TNotingSpView* view = View();
    view->EnsureGeometry();
    // The descriptor names C3 alone, inside the union B2:C4, so the expected rectangle grows to 50
    // to 120 across and 16 to 64 down.
    Sorvex::IHitHiliter* h = ForRange(view, R(3, 3, 4, 4), kSpHitCell);
    TRect r, expected;
    ASSERT_TRUE(Drawn(h, &r));
    view->RangeToRect(Range(2, 2, 4, 5), &expected);
    EXPECT_EQ(r, expected);
    // Shown: an overlay with the hiliter as its painter; hidden: it goes.
    h->Show();
    EXPECT_EQ(service->overlays, 1);
    TOverlay* overlay = service->last;
    // Hide may drop the last other reference to the overlay, and its count is read afterwards.
    overlay->AddRef();
    h->Hide();
    EXPECT_EQ(overlay->removed, 1);
    overlay->Release();
    h->Release();
}

TEST_F(SpHitHiliterTest, RangesOutsideOrBeyondTheVisibleArea) {
    TNotingSpView* view = View(Pt(200), Pt(100));
    Sorvex::IHitHiliter* outside = ForRange(view, R(40, 40, 42, 42));
    EXPECT_FALSE(Drawn(outside, nullptr));
    outside->Release();
    // The range starts at B, in sight at 50, and runs on to column 59. Its left side stays exact,
    // while the right one is cut a little beyond the view so that no edge appears at the view's
    // border.
    Sorvex::IHitHiliter* beyond = ForRange(view, R(2, 2, 60, 3));
    TRect r;
    ASSERT_TRUE(Drawn(beyond, &r));
    EXPECT_EQ(r.left, Pt(50));
    EXPECT_GT(r.right, Pt(200));
    EXPECT_LE(r.right, Pt(230)) << "at most 30 points past the edge";
    beyond->Release();
}

TEST_F(SpHitHiliterTest, BordersOneLineOutsideShowTwoDoNot) {
    TNotingSpView* view = View(Pt(200), Pt(100));
    // The end is exclusive, so this is the first row below the visible ones: its top border is
    // still drawn, and that of the row after it is not.
    const int16_t end = view->VisibleRange().rowEnd;
    TLine line;
    Sorvex::IHitHiliter* near =
        ForBorder(view, Range(2, end, 3, static_cast<int16_t>(end + 1)), kSpBorderTop);
    EXPECT_TRUE(Drawn(near, nullptr, &line));
    near->Release();
    Sorvex::IHitHiliter* far =
        ForBorder(view, Range(2, static_cast<int16_t>(end + 1), 3, static_cast<int16_t>(end + 2)),
                  kSpBorderTop);
    EXPECT_FALSE(Drawn(far, nullptr, &line));
    far->Release();
    // The lines between the two columns and between the two rows of a range.
    Sorvex::IHitHiliter* columns = ForBorder(view, Range(2, 2, 4, 4), kSpBorderInnerColumn);
    ASSERT_TRUE(Drawn(columns, nullptr, &line));
    EXPECT_EQ(line.x0, Pt(80));
    EXPECT_EQ(line.x1, Pt(80));
    EXPECT_EQ(line.y0, Pt(16));
    EXPECT_EQ(line.y1, Pt(48));
    columns->Release();
    Sorvex::IHitHiliter* rows = ForBorder(view, Range(2, 2, 4, 4), kSpBorderInnerRow);
    ASSERT_TRUE(Drawn(rows, nullptr, &line));
    EXPECT_EQ(line.y0, Pt(32));
    EXPECT_EQ(line.x0, Pt(50));
    EXPECT_EQ(line.x1, Pt(120));
    rows->Release();
}

TEST_F(SpHitHiliterTest, NoDescriptorOrADeletedViewShowsNothing) {
    TNotingSpView* view = View();
    // A null descriptor still yields a hiliter, never null here; it knows its view but creates no
    // overlay.
    Sorvex::IHitHiliter* plain = view->AcquireHitHiliter(service, nullptr);
    ASSERT_NE(plain, nullptr);
    plain->Show();
    EXPECT_EQ(service->overlays, 0);
    CView* target = plain->AcquireView();
    EXPECT_EQ(target, view);
    if (target) target->Release();
    plain->Release();
    // The view goes while its hiliter lives.
    auto* doomed =
        new CSpView(document, sheet, nullptr, nullptr, TRect(0, 0, Pt(100), Pt(100)), 0, false);
    // A1 would be in sight in this view, so the hiliter draws nothing later only because the view
    // is gone.
    Sorvex::IHitHiliter* h = ForRange(doomed, R(1, 1, 2, 2));
    // This has to be the last reference: the hiliter must not keep the view alive, and afterwards
    // it answers null for it.
    doomed->Release();
    h->Show();
    EXPECT_EQ(service->overlays, 0);
    EXPECT_EQ(h->AcquireView(), nullptr);
    EXPECT_FALSE(Drawn(h, nullptr));
    // Hide comes without an overlay ever having been made, and must cope with that and with the
    // missing view.
    h->Hide();
    h->Release();
}

} // namespace
