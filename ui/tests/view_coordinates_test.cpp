/*
 * Checks how views convert points, report rectangles, round moves and prepare a focus when they
 * sit at offsets inside each other. Most tests build the same small tree and compare results with
 * sums of the views' offsets, scaled where a view counts in pixels. Two globals feed the results,
 * the point-to-pixel factors and the desktop, so a test that changes one restores it for the next.
 */
#include "ui/view.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_point.h"
#include "core/tests/exception_expect.h"
#include "graphics/gdiplus/display_focus.h"
#include "graphics/values/point_to_pixel.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

namespace {

// Gives a 16.16 value; the cast drops what lies below 1/65536, so F(1.5) is exactly 98304 while
// F(10.4) is 681574, a little under 10.4.
constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// Sets the point-to-pixel factors for one test and puts the old ones back.
struct TScaleScope {
    explicit TScaleScope(Fixed x, Fixed y) : old(gPointToPixel) { gPointToPixel = {x, y}; }
    ~TScaleScope() { gPointToPixel = old; }
    TCPoint old;
};

// The pointer returned is borrowed and valid only while the container keeps the view. The object
// is really a CContainer, which lets TTree cast a back to one and nest aa in it.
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
struct TTree {
    TempRef<TRecordingRoot> root{new TRecordingRoot(F(200), F(200))};
    CView* a = AddView(root.Get(), {F(10), F(20), F(110), F(120)});
    CView* aa = AddView(static_cast<CContainer*>(a), {F(5), F(5), F(25), F(25)});
    CView* b = AddView(root.Get(), {F(100), F(50), F(150), F(90)});
    // Runs while root still holds its reference, so the views leave a living container; a, aa and
    // b must not be used afterwards.
    ~TTree() { root->RemoveAllSubViews(true); }
};

TEST(ViewCoordinatesTest, ConversionsBetweenViewsRoundTrip) {
    TScaleScope scale(F(2), F(1.5));
    TTree t;
    // Going up from aa multiplies by the factors before its location is added: (1, 2) becomes (2,
    // 3), then (7, 8) in a, and a's location makes that (17, 28) in the root.
    t.aa->SetCoordUnit(CView::kUnitPixels);
    t.root->SetCoordUnit(1); // the document's points
    struct Case {
        CView *from, *to;
        TPoint point, want;
    } const cases[] = {
        {t.aa, t.a, {F(1), F(2)}, {F(5 + 2), F(5 + 3)}}, // scaled into a's points, then moved
        {t.a, t.root.Get(), {F(1), F(2)}, {F(11), F(22)}},
        {t.aa, t.root.Get(), {F(1), F(2)}, {F(17), F(28)}},
        {t.aa, t.b, {F(1), F(2)}, {F(17 - 100), F(28 - 50)}},
        {t.b, t.b, {F(3), F(4)}, {F(3), F(4)}},
    };
    for (const Case& c : cases) {
        TPoint p = c.point;
        c.from->TransformPoints(&p, c.to, 1);
        EXPECT_EQ(p, c.want) << c.from << " to " << c.to;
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
    TScaleScope scale(F(2), F(1.5));
    TTree t;
    t.aa->SetCoordUnit(CView::kUnitPixels);
    t.root->SetCoordUnit(1);
    TSMatrix mapping;
    CView::GetMappingBetween(t.root.Get(), t.aa, &mapping);
    TPoint p{F(17), F(28)};
    mapping.TransformPoints(1, &p);
    // (17, 28) less the offsets 15 and 25 is (2, 3), divided by 2 and 1.5 is (1, 2). The
    // reciprocal of 1.5 has no exact 16.16 value, hence the tolerance.
    EXPECT_NEAR(p.x, F(1), 2);
    EXPECT_NEAR(p.y, F(2), 2);

    // A unit step of the top's coordinates is half a unit across in aa, two thirds down.
    TPoint step;
    t.aa->GetDevicePointSize(&step);
    EXPECT_EQ(step, (TPoint{F(0.5), FxDiv(kFixedOne, F(1.5))}));
}

TEST(ViewCoordinatesTest, ViewsUnderTwoRootsLeavePointsUnchanged) {
    TTree t, other;
    TPoint p{F(7), F(9)};
    t.aa->TransformPoints(&p, other.aa, 1);
    EXPECT_EQ(p, (TPoint{F(7), F(9)}));
    TSMatrix mapping;
    CView::GetMappingBetween(t.aa, other.aa, &mapping);
    EXPECT_EQ(mapping, TSMatrix());
}

TEST(ViewCoordinatesTest, PixelSuperViewsRoundMovesAndSizes) {
    TTree t;
    t.a->SetCoordUnit(CView::kUnitPixels);
    t.aa->MoveTo(F(10.4), F(3.6), 0);
    EXPECT_EQ(t.aa->Location(), (TPoint{F(10), F(4)}));
    // The arguments are edges, each rounded before the size is taken: 1, 1, 10 and 11 give 9 by
    // 10. Rounding the size, 9.75 by 10.25, would give 10 by 10.
    t.aa->Resize(F(0.5), F(0.5), F(10.25), F(10.75), 0);
    EXPECT_EQ(t.aa->Location(), (TPoint{F(1), F(1)}));
    EXPECT_EQ(t.aa->Size(), (TPoint{F(9), F(10)}));
    EXPECT_FALSE(t.b->RoundsToPixels());
}

TEST(ViewCoordinatesTest, ResizeKeepsRightAndBottomFromCrossing) {
    TTree t;
    // Right 20 lies left of 40 and bottom 10 above 30; left and top win, and the size stops at
    // zero.
    t.b->Resize(F(40), F(30), F(20), F(10), 0);
    EXPECT_EQ(t.b->Location(), (TPoint{F(40), F(30)}));
    EXPECT_EQ(t.b->Size(), (TPoint{0, 0}));
}

TEST(ViewCoordinatesTest, MovesAskRedrawUnlessTold) {
    TTree t;
    t.b->DeclareHINeeds(1, 0);
    t.root->DeclareHINeeds(1, 0);
    t.root->marked.clear(); // what attaching under the shown root marked
    const TRecordingFocus* before = t.root->Last();
    t.b->MoveTo(F(120), F(60), CView::kMoveNoRedraw);
    EXPECT_EQ(t.b->Location(), (TPoint{F(120), F(60)}));
    EXPECT_EQ(t.root->Last(), before); // no focus was even asked for

    t.b->MoveTo(F(130), F(60), 0);
    ASSERT_NE(t.root->Last(), nullptr);
    // b is 50 by 40. The old area starts at x 120, so the move without redraw did change the
    // location.
    const std::vector<TRect> want = {{F(120), F(60), F(170), F(100)},
                                     {F(130), F(60), F(180), F(100)}};
    EXPECT_EQ(t.root->marked, want); // the old area, then the new one
}

TEST(ViewCoordinatesTest, RectanglesOfTheView) {
    TTree t;
    // aa sticks out of a below and to the right.
    t.aa->SetLocation({F(90), F(95)});
    TRect r;
    t.a->SizeInfo(CView::kSizeFrame, &r);
    EXPECT_EQ(r, (TRect{F(10), F(20), F(110), F(120)}));
    t.a->SizeInfo(CView::kSizeExtent, &r);
    // aa spans 90 to 110 across and 95 to 115 down inside a; with a at (10, 20) that pushes the
    // right and bottom edges to 120 and 135.
    EXPECT_EQ(r, (TRect{F(10), F(20), F(120), F(135)}));
    EXPECT_EQ(t.a->Bounds(), (TRect{0, 0, F(110), F(115)}));
    t.a->SizeInfo(3, &r);
    EXPECT_EQ(r, TRect{});

    t.a->SetViewFlags(kViewClipsToBounds, true);
    EXPECT_EQ(t.a->Bounds(), (TRect{0, 0, F(100), F(100)}));
}

// Exposes SetSize.
struct TSizedView : CView {
    using CView::SetSize;
};

TEST(ViewCoordinatesTest, SetSizeOfAViewNotPlacedYetChangesOnlyTheSize) {
    TempRef<TSizedView> view(new TSizedView);
    view->SetLocation({CView::kNotPlaced, 0});
    // The size is 25 - 5 by 16 - 6; the left and top given are not stored, because the location
    // still says not placed.
    view->SetSize(F(5), F(6), F(25), F(16));
    EXPECT_EQ(view->Location(), (TPoint{CView::kNotPlaced, 0}));
    EXPECT_EQ(view->Size(), (TPoint{F(20), F(10)}));
}

TEST(ViewCoordinatesTest, AdaptFocusCarriesAFocusDownAndRefusesStrangers) {
    TTree t;
    t.a->SetViewFlags(kViewClipsToBounds, true);
    TempRef<TRecordingFocus> focus(new TRecordingFocus(t.root->device));
    t.root->AdaptFocusForSubview(focus.Get(), t.aa);
    // aa's origin lies at 10 + 5 and 20 + 5 in the root. The clip is a's frame, because a clips to
    // its bounds.
    EXPECT_EQ(focus->ToDevice(TRect{0, 0, F(1), F(1)}), (TRect{F(15), F(25), F(16), F(26)}));
    EXPECT_EQ(focus->clip, (TRect{F(10), F(20), F(110), F(120)}));

    EXPECT_ERROR_STATUS(t.root->AdaptFocusForSubview(nullptr, t.aa), kStatusMissing);
    EXPECT_ERROR_STATUS(t.a->AdaptFocusForSubview(focus.Get(), t.b), kStatusBadParameter);
}

// The views' part of a display focus's point conversion.
TEST(ViewHolderPoints, CarryPointsBetweenAViewAndTheHolderBothWays) {
    ASSERT_NE(gViewHolderPoints, nullptr);
    CObject* const desktop = gDesktop;
    gDesktop = nullptr; // the desktop's coordinates are the root's
    TTree t;
    struct Case {
        CView* view;
        CView* holder;
        TPoint inView, inHolder;
    } const cases[] = {
        {t.aa, t.b, {F(1), F(2)}, {F(1 + 15 - 100), F(2 + 25 - 50)}},
        {t.a, t.a, {F(3), F(4)}, {F(3), F(4)}},
        {nullptr, t.a, {F(11), F(22)}, {F(1), F(2)}},
    };
    for (const Case& c : cases) {
        TPoint points[2] = {c.inView, c.inView};
        // True converts from the view to the holder, false back, both in place. A null view means
        // the desktop's coordinates, so (11, 22) less a's location is (1, 2).
        gViewHolderPoints(points, 2, c.view, c.holder, true);
        EXPECT_EQ(points[0], c.inHolder);
        EXPECT_EQ(points[1], c.inHolder);
        gViewHolderPoints(points, 2, c.view, c.holder, false);
        EXPECT_EQ(points[0], c.inView);
        EXPECT_EQ(points[1], c.inView);
    }
    // Reached even when a check fails: EXPECT carries on, and the ASSERT above returns before the
    // global is changed.
    gDesktop = desktop;
}

TEST(ViewHolderPoints, AHolderThatIsNoViewLeavesThePointsAlone) {
    TempRef<CObject> holder(new CObject);
    TTree t;
    TPoint point{F(7), F(8)};
    gViewHolderPoints(&point, 1, t.aa, holder.Get(), true);
    EXPECT_EQ(point, TPoint(F(7), F(8)));
    gViewHolderPoints(&point, 1, t.aa, nullptr, false);
    EXPECT_EQ(point, TPoint(F(7), F(8)));
}

} // namespace
