// The sub-views of a sheet view: the panes of a split view, tenant views of components in cells,
// the in-place editor and the cell-cursor overlay.
#include "core/kernel/value.h"
#include "desktop/window_behaviors/ants.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "ui/views/ants_interfaces.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A sheet whose cells named by value index hold components while they are marked.
class TTenantSheet final : public CSpContents {
public:
    using CSpContents::CSpContents;
    // A missing entry and one set to false both answer no before the cell is resolved, so a test
    // makes a component vanish by clearing its mark while the cell keeps its value. An index that
    // resolves to anything but a single cell is refused too.
    bool TenantCellOfIndex(int32_t valueIndex, T3DCoords* cell) override {
        auto it = holding.find(valueIndex);
        if (it == holding.end() || !it->second) return false;
        return ResolveIndex(valueIndex, cell) == kRefKindCell;
    }
    // The count lets a test tell a view that is answered again from one made anew.
    CView* CreateTenantViewOfCell(CSpView*, const T3DCoords&, int32_t) override {
        ++made;
        return new CMivoView(this);
    }
    std::map<int32_t, bool> holding;
    int made = 0;
};

class SpViewPanesTest : public SpViewTest {
protected:
    CSpContents* MakeSheet(CObject* owner) override { return new TTenantSheet(owner, 0); }
    // The cast holds only because MakeSheet above makes a TTenantSheet; a test class that
    // overrides MakeSheet again must keep to that type.
    TTenantSheet* Tenants() { return static_cast<TTenantSheet*>(sheet); }
    // A cell with a value that holds a component; its value index.
    int32_t TenantCell(const T3DCoords& cell) {
        const double number = 1;
        TValue v(kTypeDouble, &number, 8, false);
        const int32_t index = sheet->SetCellValue(cell, &v);
        // The mark can only follow SetCellValue, since the value index it is filed under comes
        // from that call.
        Tenants()->holding[index] = true;
        return index;
    }
    // Location and size put together as left, top, right, bottom, in the coordinates of the view
    // around it, so that one comparison covers both.
    static TRect Frame(CView* v) {
        return TRect(v->Location().x, v->Location().y, v->Location().x + v->Size().x,
                     v->Location().y + v->Size().y);
    }
};

TEST_F(SpViewPanesTest, TheFourPanesFollowTheTitleSizesOnEveryResize) {
    TNotingSpView* frame = View(Pt(300), Pt(200));
    CSpView* panes[4];
    // The panes start as equal squares of 10 points, so the frames expected below can only come
    // from the layout.
    for (CSpView*& p : panes)
        p = new CSpView(document, sheet, nullptr, frame, TRect(0, 0, Pt(10), Pt(10)), 0, true);
    CSpView *left = panes[0], *top = panes[1], *corner = panes[2], *body = panes[3];
    // A view that is not a sub-view is no pane.
    auto* stranger = new CSpView(document, sheet, nullptr, nullptr, TRect(), 0, true);
    // Its super-view is null, unlike that of the four panes; both setters must refuse it and leave
    // no pane record behind.
    frame->SetTitlePane(stranger, kSpPaneLeft, Pt(50));
    frame->SetBodyPane(stranger);
    EXPECT_FALSE(frame->HasLinkedTitleView());
    EXPECT_FALSE(stranger->StateBit8());
    stranger->Release();
    frame->SetTitlePane(left, kSpPaneLeft, Pt(50));
    frame->SetTitlePane(top, kSpPaneTop, Pt(20));
    // The corner passes 0 because its size follows from the other two: 50 wide from the left pane
    // and 20 high from the top one. The 0 must not wipe out either size.
    frame->SetTitlePane(corner, kSpPaneCorner, 0);
    frame->SetBodyPane(body);
    EXPECT_TRUE(frame->HasLinkedTitleView());
    EXPECT_EQ(Frame(corner), TRect(0, 0, Pt(50), Pt(20)));
    EXPECT_TRUE(left->StateBit8());
    EXPECT_TRUE(body->StateBit9());
    // The body carries bit 9 and must not carry bit 8, which marks a title pane.
    EXPECT_FALSE(body->StateBit8());
    EXPECT_EQ(left->PaneFrame(), frame);
    // A frame names itself as its pane frame, so a caller can ask either a pane or the frame.
    EXPECT_EQ(frame->PaneFrame(), frame);
    EXPECT_EQ(frame->BodyPane(), body);
    EXPECT_EQ(corner->PaneNumber(), kSpPaneCorner);
    EXPECT_EQ(top->PaneNumber(), kSpPaneTop);
    EXPECT_EQ(body->PaneNumber(), 0);
    EXPECT_EQ(frame->TitlePane(kSpPaneTop), top);
    EXPECT_EQ(frame->TitleSize(), TPoint(Pt(50), Pt(20)));
    // The titles keep their thickness and stretch along the other side: the top pane becomes 400 -
    // 50 = 350 wide, the left one 300 - 20 = 280 high, and the body takes the rest.
    frame->Resize(0, 0, Pt(400), Pt(300), 0);
    EXPECT_EQ(Frame(top), TRect(Pt(50), 0, Pt(400), Pt(20)));
    EXPECT_EQ(Frame(left), TRect(0, Pt(20), Pt(50), Pt(300)));
    EXPECT_EQ(Frame(corner), TRect(0, 0, Pt(50), Pt(20)));
    EXPECT_EQ(Frame(body), TRect(Pt(50), Pt(20), Pt(400), Pt(300)));
    // The same size again without force lays nothing out; a new one does.
    body->Resize(0, 0, Pt(5), Pt(5), 0);
    const int64_t same = Pt(20);
    // The body was just put at a wrong size of 5 by 5 as a marker, which a layout would overwrite.
    // The height passed equals the stored 20, so the marker must survive.
    frame->ResizePanes(&same, true, false);
    EXPECT_EQ(Frame(body), TRect(0, 0, Pt(5), Pt(5)));
    // Null stands for no new size, and without force that too must leave the marker alone.
    frame->ResizePanes(nullptr, true, false);
    EXPECT_EQ(Frame(body), TRect(0, 0, Pt(5), Pt(5)));
    const int64_t taller = Pt(30);
    // Going from 20 to 30 moves the upper edge of the body to 30 while its left edge stays at 50,
    // so the true selects the height of the top title and not the width of the left one.
    frame->ResizePanes(&taller, true, false);
    EXPECT_EQ(Frame(body), TRect(Pt(50), Pt(30), Pt(400), Pt(300)));
    // Each pane is clipped to its side of the titles, 30 points beyond the view elsewhere.
    const Fixed m = kSpOutsideMargin;
    struct TClip {
        CSpView* pane;
        TRect clip;
    };
    // An edge that meets another pane lies exactly on the title line, and an outer edge goes m
    // further out. The left pane, for example, ends at 50 on the right and starts at 30 on top,
    // but reaches 300 + m at the bottom.
    const TClip clips[] = {{corner, TRect(-m, -m, Pt(50), Pt(30))},
                           {left, TRect(-m, Pt(30), Pt(50), Pt(300) + m)},
                           {top, TRect(Pt(50), -m, Pt(400) + m, Pt(30))},
                           {body, TRect(Pt(50), Pt(30), Pt(400) + m, Pt(300) + m)}};
    for (const TClip& c : clips) {
        TRect got;
        ASSERT_TRUE(frame->SubViewClip(c.pane, &got));
        EXPECT_EQ(got, c.clip);
    }
    // Removing all panes frees the record; the panes stay sub-views.
    frame->SetTitlePane(nullptr, kSpPaneLeft, 0);
    frame->SetTitlePane(nullptr, kSpPaneTop, 0);
    frame->SetTitlePane(nullptr, kSpPaneCorner, 0);
    // The body alone still keeps the record, although no title pane is left; only clearing the
    // body as well frees it.
    EXPECT_TRUE(frame->HasLinkedTitleView());
    frame->SetBodyPane(nullptr);
    EXPECT_FALSE(frame->HasLinkedTitleView());
    EXPECT_FALSE(body->StateBit9());
    EXPECT_EQ(frame->TitleSize(), TPoint(0, 0));
    // Without a body pane the frame answers itself, so the result is not null here.
    EXPECT_EQ(frame->BodyPane(), frame);
    for (CSpView* p : panes) {
        EXPECT_EQ(p->SuperView(), frame);
        p->Release();
    }
}

TEST_F(SpViewPanesTest, TitleSizesPastTheLargestAreKeptAsIt) {
    struct TCase {
        int64_t size;
        Fixed stored;
    };
    // The sizes come in as 64 bits. The low 32 bits of 0x100000000 are zero, so narrowing before
    // the comparison would store 0 instead of the largest size; 0x7FFFFFFE must pass unchanged.
    const TCase cases[] = {{0x7FFFFFFF, kSpLargestTitleSize},
                           {0x100000000LL, kSpLargestTitleSize},
                           {0x7FFFFFFE, 0x7FFFFFFE},
                           {Pt(12), Pt(12)}};
    TNotingSpView* frame = View();
    auto* left = new CSpView(document, sheet, nullptr, frame, TRect(), 0, true);
    // The same pane is set again each time, and the smaller sizes come last, so a size stuck at
    // the limit would show.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.size);
        frame->SetTitlePane(left, kSpPaneLeft, c.size);
        EXPECT_EQ(frame->TitleSize().x, c.stored);
    }
    left->Release();
}

TEST_F(SpViewPanesTest, StaleTenantViewsGoOnTheNextLayout) {
    TNotingSpView* view = View();
    const int32_t b2 = TenantCell({2, 2, 1});
    const int32_t c3 = TenantCell({3, 3, 1});
    const int32_t d4 = TenantCell({4, 4, 1});
    view->EnsureGeometry();
    const T3DCoords cells[] = {{2, 2, 1}, {3, 3, 1}, {4, 4, 1}};
    for (const T3DCoords& c : cells) {
        CView* made = view->TenantView(&c, 0, 0);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->SuperView(), view);
        // TenantView hands out a reference that the caller releases; the view stays alive as a
        // sub-view and is found again below.
        made->Release();
    }
    EXPECT_EQ(Tenants()->made, 3);
    // Asked again, the same view is answered.
    CView* again = view->TenantView(nullptr, b2, 0);
    EXPECT_EQ(again, view->FindTenantView(b2));
    again->Release();
    EXPECT_EQ(Tenants()->made, 3);
    // Placed on its cell: C3 starts at 80, 32 and is 40 by 16.
    view->ClearPosFlags();
    view->EnsureGeometry();
    CView* placed = view->FindTenantView(c3);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(Frame(placed), TRect(Pt(80), Pt(32), Pt(120), Pt(48)));
    TRect clip;
    ASSERT_TRUE(view->SubViewClip(placed, &clip));
    EXPECT_EQ(clip, TRect(Pt(80), Pt(32), Pt(120), Pt(48)));
    // D4 loses its component; B2 scrolls out.
    Tenants()->holding[d4] = false;
    // With column 3 first, B is out of sight but D still shows, so D4 can only go because its
    // component is gone.
    view->SetViewRange(3, 1, 0, 0, nullptr, 0);
    view->EnsureGeometry();
    EXPECT_EQ(view->FindTenantView(b2), nullptr);
    EXPECT_EQ(view->FindTenantView(d4), nullptr);
    EXPECT_NE(view->FindTenantView(c3), nullptr);
    // C3 stays in plane 1 while the view moves to plane 2.
    view->SetViewRange(0, 0, 0, 0, nullptr, 2);
    view->EnsureGeometry();
    EXPECT_EQ(view->FindTenantView(c3), nullptr);
    // The stale views must leave the list of sub-views as well, not just stop being found by
    // index.
    EXPECT_EQ(view->SubViewCount(), 0);
}

TEST_F(SpViewPanesTest, ATenantOfAUnionThatStartsBeforeTheViewKeepsTheUnionsSize) {
    TRefRange merged;
    // The ends are exclusive: 5 and 4 stand for the last column D and the last row 3, in plane 1
    // alone.
    merged.InitFrom(T3DRange::Of(2, 2, 1, 5, 4, 2)); // B2:D3
    sheet->CreateUnionList()->AddReference(merged);
    const int32_t b2 = TenantCell({2, 2, 1});
    TNotingSpView* view = View();
    // Column B, with the cell that holds the component, scrolls out, but C and D of the union stay
    // in sight.
    view->SetViewRange(3, 1, 0, 0, nullptr, 0);
    view->EnsureGeometry();
    EXPECT_TRUE(view->UnionsVisible());
    const T3DCoords anchor(2, 2, 1);
    CView* tenant = view->TenantView(&anchor, 0, 0);
    ASSERT_NE(tenant, nullptr);
    tenant->Release();
    view->ClearPosFlags();
    view->EnsureGeometry();
    // The tenant of a plain B2 would go on this layout, as in the test above; here the union keeps
    // the same view alive.
    ASSERT_EQ(view->FindTenantView(b2), tenant);
    // B is 30 wide and lies left of C at 0; the union is 30 + 40 + 64 by 32.
    EXPECT_EQ(Frame(tenant), TRect(Pt(-30), Pt(16), Pt(104), Pt(48)));
    // The union's cells answer the union's rectangle, clipped to the view.
    TRect r;
    // C3 is not the first cell of the union, yet it answers for the whole: -30 to 104 is cut at
    // the view's left edge to 0 to 104.
    view->CellRect(T2DCoords{3, 3}, &r, -1);
    EXPECT_EQ(r, TRect(0, Pt(16), Pt(104), Pt(48)));
}

TEST_F(SpViewPanesTest, NoTenantViewIsMadeForTheCursorCellWhileItIsEdited) {
    TNotingSpView* view = View();
    const int32_t b2 = TenantCell({2, 2, 1});
    const int32_t c3 = TenantCell({3, 3, 1});
    view->EnsureGeometry();
    const T2DCoords cursor{2, 2};
    view->SetCursorCell(&cursor);
    auto* editor = new CMivoView(document);
    view->SetInPlaceEditor(editor);
    const T3DCoords atCursor(2, 2, 1), other(3, 3, 1);
    // The refusal depends on the cell asked for, so the cursor cell is named here by its
    // coordinates.
    EXPECT_EQ(view->TenantView(&atCursor, 0, 0), nullptr);
    EXPECT_EQ(view->TenantView(nullptr, c3, 0), nullptr) << "a value index names no cell";
    // Another cell gets its tenant while the editor is open, so editing does not stop tenants as
    // such.
    CView* made = view->TenantView(&other, 0, 0);
    EXPECT_NE(made, nullptr);
    made->Release();
    view->SetInPlaceEditor(nullptr);
    // Once the editor is gone the same request succeeds, so the refusal must not be remembered.
    made = view->TenantView(&atCursor, 0, 0);
    EXPECT_EQ(made, view->FindTenantView(b2));
    made->Release();
    editor->Release();
}

TEST_F(SpViewPanesTest, TheCursorOverlayShowsOnlyForSeveralCellsWithoutAnEditor) {
    TNotingSpView* view = View();
    const T2DCoords c3{3, 3};
    view->SetActiveRangeSpansCells(false);
    view->SetCursorCell(&c3);
    EXPECT_EQ(view->CursorOverlay(), nullptr) << "a single cell";
    view->SetActiveRangeSpansCells(true);
    view->UpdateCursorOverlay();
    ASSERT_NE(view->CursorOverlay(), nullptr);
    // Inset by one device point on each side.
    TPoint device;
    // The inset is one point of the device, not of the sheet, so it is asked of the view instead
    // of written as a number. C3 itself is 80 to 120 by 32 to 48.
    view->GetDevicePointSize(&device);
    TRect r;
    view->CursorRect(&r);
    EXPECT_EQ(r,
              TRect(Pt(80) + device.x, Pt(32) + device.y, Pt(120) - device.x, Pt(48) - device.y));
    auto* editor = new CMivoView(document);
    view->SetInPlaceEditor(editor);
    EXPECT_EQ(view->CursorOverlay(), nullptr) << "an editor";
    // Taking the editor away must bring the overlay back by itself; no UpdateCursorOverlay is
    // called here.
    view->SetInPlaceEditor(nullptr);
    EXPECT_NE(view->CursorOverlay(), nullptr);
    // A cursor cell that scrolls out takes the overlay with it.
    view->SetViewRange(5, 1, 0, 0, nullptr, 0);
    view->UpdateCursorOverlay();
    EXPECT_EQ(view->CursorOverlay(), nullptr);
    view->SetViewRange(1, 1, 0, 0, nullptr, 0);
    view->UpdateCursorOverlay();
    EXPECT_NE(view->CursorOverlay(), nullptr);
    view->SetCursorCell(nullptr);
    EXPECT_EQ(view->CursorOverlay(), nullptr);
    EXPECT_EQ(view->CursorCell(), T2DCoords());
    editor->Release();
}

// The cell cursor stays on its cell while the cells move in the view: scrolled by a column, with
// a column before it sized, and scrolled until the cell is out of sight and back.
TEST_F(SpViewPanesTest, TheCellCursorFollowsItsCellAsTheCellsMoveInTheView) {
    TNotingSpView* view = View();
    const T2DCoords d3{4, 3};
    view->SetActiveRangeSpansCells(true);
    view->SetCursorCell(&d3);
    // Reads the rectangle from the overlay's own shape, while expected asks the view afresh; an
    // overlay left at its old place makes the two differ. Without ants the result is an empty
    // default, hence the assertions before each use.
    const auto shown = [&]() -> TRect {
        auto* ants = dynamic_cast<CWinAnts*>(view->CursorOverlay());
        TRect b;
        if (ants) ants->Shape().LocalBounds(&b);
        return b;
    };
    const auto expected = [&] {
        TRect r;
        view->CursorRect(&r);
        return r;
    };
    ASSERT_NE(dynamic_cast<CWinAnts*>(view->CursorOverlay()), nullptr);
    const TRect first = shown();
    EXPECT_EQ(first, expected());
    struct TStep {
        const char* what;
        int16_t firstColumn; // 0: a column before D is 20 points wider instead
        bool visible;
    } steps[] = {
        {"scrolled by one column", 2, true},
        {"column B sized", 0, true},
        {"scrolled past the cell", 6, false},
        {"scrolled back", 1, true},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        // Traced for D: at first it starts at 50 + 30 + 40 = 120, with B as first column at 30 +
        // 40 = 70, and after B is widened at 50 + 40 = 90.
        if (step.firstColumn) {
            view->SetViewRange(step.firstColumn, 1, 0, 0, nullptr, 0);
        } else {
            TColRowForm b;
            // The form is read first so that only the size changes; the end 3 is exclusive, so
            // column 2 alone is set.
            sheet->GetColRowForm(2, false, &b, false);
            b.size += Pt(20);
            sheet->SetColRowForm(2, 3, false, b);
        }
        if (!step.visible) {
            EXPECT_EQ(view->CursorOverlay(), nullptr);
            continue;
        }
        ASSERT_NE(dynamic_cast<CWinAnts*>(view->CursorOverlay()), nullptr);
        EXPECT_EQ(shown(), expected());
    }
    EXPECT_EQ(shown().left, first.left + Pt(20)) << "back at the start, B is 20 points wider";
    // Clearing the cursor cell removes the overlay, which holds the view, before the fixture is
    // torn down.
    view->SetCursorCell(nullptr);
}

} // namespace
