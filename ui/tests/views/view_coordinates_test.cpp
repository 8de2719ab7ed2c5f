/*
 * Checks the geometry of views: mapping points between views, rounding to pixels, frames and
 * extents, the areas a move marks for redraw, and how a focus is carried down to a sub-view. Most
 * tests build a TMappedTree, whose fixed offsets let results be worked out by hand: unscaled, aa's
 * origin lies at (15, 25) in the root and b's at (100, 50). The scale factors and the desktop are
 * globals, so a test that changes one has to put it back before the next test runs.
 */
#include "ui/views/view.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "core/tests/exception_expect.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

namespace {

constexpr Fixed FC(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// Sets the point-to-pixel factors for one test and puts the old ones back.
struct TScaleScope {
    // `old` is initialised before the body overwrites the global. Declare the scope ahead of the
    // tree, so that the views are torn down while the test's factors still hold.
    explicit TScaleScope(Fixed x, Fixed y) : old(gPointToPixel) { gPointToPixel = {x, y}; }
    ~TScaleScope() { gPointToPixel = old; }
    TCPoint old;
};

// `frame` is in the superview's coordinates and is split into a location and a size. The returned
// pointer is borrowed and lasts only as long as `super` holds the view.
CView* AddView(CContainer* super, const TRect& frame, uint16_t flags = 0) {
    auto* view = new CContainer;
    view->SetViewFlags(flags, true);
    view->SetLocation({frame.left, frame.top});
    view->SetSizeDirect({frame.right - frame.left, frame.bottom - frame.top});
    view->SetVisibleOnScreen(true);
    super->AddSubView(view, nullptr, 0);
    view->Release(); // the container holds it
    return view;
}

// root (200 x 200) - a at (10, 20) - aa at (5, 5) in pixels; root - b at (100, 50).
struct TMappedTree {
    TempRef<TRecordingRoot> root{new TRecordingRoot(FC(200), FC(200))};
    CView* a = AddView(root.Get(), {FC(10), FC(20), FC(110), FC(120)});
    // The cast holds because AddView creates a CContainer each time. The members must stay in this
    // order, since each initialiser uses views made above it.
    CView* aa = AddView(static_cast<CContainer*>(a), {FC(5), FC(5), FC(25), FC(25)});
    CView* b = AddView(root.Get(), {FC(100), FC(50), FC(150), FC(90)});
    // Detaches the sub-views while the root is still alive; a, aa and b are plain pointers and
    // hold nothing.
    ~TMappedTree() { root->RemoveAllSubViews(true); }
};

TEST(ViewCoordinatesTest, ConversionsBetweenViewsRoundTrip) {
    TScaleScope scale(FC(2), FC(1.5));
    TMappedTree t;
    // Makes the step from aa to a the scaled one: (1, 2) becomes (1*2, 2*1.5) = (2, 3), and aa's
    // location (5, 5) makes it (7, 8). Adding a's (10, 20) gives (17, 28) in the root, and taking
    // off b's (100, 50) gives (-83, -22).
    t.aa->SetCoordUnit(CView::kUnitPixels);
    t.root->SetCoordUnit(1); // the document's points
    struct Case {
        CView *from, *to;
        TPoint point, want;
    } const cases[] = {
        {t.aa, t.a, {FC(1), FC(2)}, {FC(5 + 2), FC(5 + 3)}}, // scaled into a's points, then moved
        {t.a, t.root.Get(), {FC(1), FC(2)}, {FC(11), FC(22)}},
        {t.aa, t.root.Get(), {FC(1), FC(2)}, {FC(17), FC(28)}},
        {t.aa, t.b, {FC(1), FC(2)}, {FC(17 - 100), FC(28 - 50)}},
        {t.b, t.b, {FC(3), FC(4)}, {FC(3), FC(4)}},
    };
    for (const Case& c : cases) {
        TPoint p = c.point;
        c.from->TransformPoints(&p, c.to, 1);
        EXPECT_EQ(p, c.want) << c.from << " to " << c.to;
        // The way back has to restore the point exactly, with no tolerance.
        c.to->TransformPoints(&p, c.from, 1);
        EXPECT_EQ(p, c.point) << "back from " << c.to;

        // The mapping between the two views agrees with the point walk.
        TSMatrix mapping;
        CView::GetMappingBetween(c.from, c.to, &mapping);
        TPoint mapped = c.point;
        mapping.TransformPoints(1, &mapped);
        EXPECT_EQ(mapped, c.want);
    }
}

TEST(ViewCoordinatesTest, MappingsDownAScaledViewUseTheReciprocals) {
    TScaleScope scale(FC(2), FC(1.5));
    TMappedTree t;
    t.aa->SetCoordUnit(CView::kUnitPixels);
    t.root->SetCoordUnit(1);
    TSMatrix mapping;
    CView::GetMappingBetween(t.root.Get(), t.aa, &mapping);
    TPoint p{FC(17), FC(28)};
    mapping.TransformPoints(1, &p);
    // The walk down takes off (15, 25), leaving (2, 3), and multiplies by the reciprocals 1/2 and
    // 1/1.5. The latter has no exact 16.16 value, hence the tolerance of 2/65536.
    EXPECT_NEAR(p.x, FC(1), 2);
    EXPECT_NEAR(p.y, FC(2), 2);

    // A unit step of the top's coordinates is half a unit across in aa, two thirds down.
    TPoint step;
    t.aa->GetDevicePointSize(&step);
    EXPECT_EQ(step, (TPoint{FC(0.5), FxDiv(kFixedOne, FC(1.5))}));
}

TEST(ViewCoordinatesTest, ViewsUnderTwoRootsLeavePointsUnchanged) {
    TMappedTree t, other;
    TPoint p{FC(7), FC(9)};
    // The trees share no superview, so there is no path to map along: the points stay put and the
    // mapping equals a default TSMatrix.
    t.aa->TransformPoints(&p, other.aa, 1);
    EXPECT_EQ(p, (TPoint{FC(7), FC(9)}));
    TSMatrix mapping;
    CView::GetMappingBetween(t.aa, other.aa, &mapping);
    EXPECT_EQ(mapping, TSMatrix());
}

TEST(ViewCoordinatesTest, PixelSuperViewsRoundMovesAndSizes) {
    TMappedTree t;
    t.a->SetCoordUnit(CView::kUnitPixels);
    t.aa->MoveTo(FC(10.4), FC(3.6), 0);
    EXPECT_EQ(t.aa->Location(), (TPoint{FC(10), FC(4)}));
    // The edges are rounded, not the size: left 0.5 goes to 1 and right 10.25 to 10, which leaves
    // a width of 9, although 10.25 - 0.5 = 9.75 would round to 10. Vertically, 11 - 1 = 10.
    t.aa->Resize(FC(0.5), FC(0.5), FC(10.25), FC(10.75), 0);
    EXPECT_EQ(t.aa->Location(), (TPoint{FC(1), FC(1)}));
    EXPECT_EQ(t.aa->Size(), (TPoint{FC(9), FC(10)}));
    EXPECT_FALSE(t.b->RoundsToPixels());
}

TEST(ViewCoordinatesTest, ResizeKeepsRightAndBottomFromCrossing) {
    TMappedTree t;
    // Right 20 lies left of 40 and bottom 10 above 30. Left and top win, and the size stops at 0
    // instead of going to -20.
    t.b->Resize(FC(40), FC(30), FC(20), FC(10), 0);
    EXPECT_EQ(t.b->Location(), (TPoint{FC(40), FC(30)}));
    EXPECT_EQ(t.b->Size(), (TPoint{0, 0}));
}

TEST(ViewCoordinatesTest, MovesAskRedrawUnlessTold) {
    TMappedTree t;
    // Both views must count as drawing, or the move would have nothing to repaint.
    t.b->DeclareHINeeds(1, 0);
    t.root->DeclareHINeeds(1, 0);
    t.root->marked.clear(); // what attaching under the shown root marked
    const TRecordingFocus* before = t.root->Last();
    t.b->MoveTo(FC(120), FC(60), CView::kMoveNoRedraw);
    EXPECT_EQ(t.b->Location(), (TPoint{FC(120), FC(60)}));
    // Comparing pointers is enough: a redraw would have made the root hand out a new focus.
    EXPECT_EQ(t.root->Last(), before); // no focus was even asked for

    t.b->MoveTo(FC(130), FC(60), 0);
    ASSERT_NE(t.root->Last(), nullptr);
    const std::vector<TRect> want = {{FC(120), FC(60), FC(170), FC(100)},
                                     {FC(130), FC(60), FC(180), FC(100)}};
    EXPECT_EQ(t.root->marked, want); // the old area, then the new one
}

TEST(ViewCoordinatesTest, RectanglesOfTheView) {
    TMappedTree t;
    // aa sticks out of a below and to the right.
    t.aa->SetLocation({FC(90), FC(95)});
    TRect r;
    t.a->SizeInfo(CView::kSizeFrame, &r);
    EXPECT_EQ(r, (TRect{FC(10), FC(20), FC(110), FC(120)}));
    t.a->SizeInfo(CView::kSizeExtent, &r);
    // aa now reaches (90 + 20, 95 + 20) = (110, 115) in a, past a's 100 by 100. Moved by a's (10,
    // 20), the far corner of the extent is (120, 135). Bounds gives the same area in a's own
    // coordinates.
    EXPECT_EQ(r, (TRect{FC(10), FC(20), FC(120), FC(135)}));
    EXPECT_EQ(t.a->Bounds(), (TRect{0, 0, FC(110), FC(115)}));
    // `r` still holds the extent here, so the empty result shows that it was overwritten.
    t.a->SizeInfo(3, &r);
    EXPECT_EQ(r, TRect{});

    t.a->SetViewFlags(kViewClipsToBounds, true);
    // Once a clips, what sticks out no longer counts and the bounds shrink to a's own size.
    EXPECT_EQ(t.a->Bounds(), (TRect{0, 0, FC(100), FC(100)}));
}

// Exposes SetSize.
struct TSizedView : CView {
    using CView::SetSize;
};

TEST(ViewCoordinatesTest, SetSizeOfAViewNotPlacedYetChangesOnlyTheSize) {
    TempRef<TSizedView> view(new TSizedView);
    view->SetLocation({CView::kNotPlaced, 0});
    // The arguments are left, top, right and bottom: 25 - 5 = 20 wide and 16 - 6 = 10 high. The
    // left and top are otherwise ignored, so the view keeps its not-placed mark.
    view->SetSize(FC(5), FC(6), FC(25), FC(16));
    EXPECT_EQ(view->Location(), (TPoint{CView::kNotPlaced, 0}));
    EXPECT_EQ(view->Size(), (TPoint{FC(20), FC(10)}));
}

TEST(ViewCoordinatesTest, AdaptFocusCarriesAFocusDownAndRefusesStrangers) {
    TMappedTree t;
    t.a->SetViewFlags(kViewClipsToBounds, true);
    TempRef<TRecordingFocus> focus(new TRecordingFocus(t.root->device));
    // The focus passes through a on its way to aa: the offsets add up to (15, 25), and a's
    // clipping narrows the clip to a's frame.
    t.root->AdaptFocusForSubview(focus.Get(), t.aa);
    EXPECT_EQ(focus->ToDevice(TRect{0, 0, FC(1), FC(1)}), (TRect{FC(15), FC(25), FC(16), FC(26)}));
    EXPECT_EQ(focus->clip, (TRect{FC(10), FC(20), FC(110), FC(120)}));

    EXPECT_ERROR_STATUS(t.root->AdaptFocusForSubview(nullptr, t.aa), kStatusMissing);
    // b is a sibling of a and not below it, so there is no way down to it.
    EXPECT_ERROR_STATUS(t.a->AdaptFocusForSubview(focus.Get(), t.b), kStatusBadParameter);
}

// The views' part of a display focus's point conversion.
TEST(ViewHolderPoints, CarryPointsBetweenAViewAndTheHolderBothWays) {
    ASSERT_NE(gViewHolderPoints, nullptr);
    CObject* const desktop = gDesktop;
    // Put back by hand at the end. The ASSERT stands before this line and the checks after it are
    // EXPECTs, which do not leave the test early.
    gDesktop = nullptr; // the desktop's coordinates are the root's
    TMappedTree t;
    struct Case {
        CView* view;
        CView* holder;
        TPoint inView, inHolder;
    } const cases[] = {
        {t.aa, t.b, {FC(1), FC(2)}, {FC(1 + 15 - 100), FC(2 + 25 - 50)}},
        {t.a, t.a, {FC(3), FC(4)}, {FC(3), FC(4)}},
        {nullptr, t.a, {FC(11), FC(22)}, {FC(1), FC(2)}},
    };
    for (const Case& c : cases) {
        // Two equal points show that the count is honoured and not just the first point converted.
        TPoint points[2] = {c.inView, c.inView};
        // true carries from the view to the holder, false back again. A null view stands for root
        // coordinates here: (11, 22) less a's (10, 20) gives (1, 2).
        gViewHolderPoints(points, 2, c.view, c.holder, true);
        EXPECT_EQ(points[0], c.inHolder);
        EXPECT_EQ(points[1], c.inHolder);
        gViewHolderPoints(points, 2, c.view, c.holder, false);
        EXPECT_EQ(points[0], c.inView);
        EXPECT_EQ(points[1], c.inView);
    }
    gDesktop = desktop;
}

TEST(ViewHolderPoints, AHolderThatIsNoViewLeavesThePointsAlone) {
    TempRef<CObject> holder(new CObject);
    TMappedTree t;
    TPoint point{FC(7), FC(8)};
    gViewHolderPoints(&point, 1, t.aa, holder.Get(), true);
    EXPECT_EQ(point, TPoint(FC(7), FC(8)));
    // A null holder is treated like one that is no view, here in the other direction.
    gViewHolderPoints(&point, 1, t.aa, nullptr, false);
    EXPECT_EQ(point, TPoint(FC(7), FC(8)));
}

} // namespace
