// The views' conversion of points between a view and a display focus's view holder.
#include "core/kernel/application_hooks.h"
#include "core/kernel/temp_ref.h"
#include "graphics/gdiplus/display_focus.h"
#include "ui/tests/recording_focus.h"
#include "ui/view.h"

#include <gtest/gtest.h>

namespace {

// Takes whole numbers only; the shift gives 16.16 values, so F(1) is 65536 and nothing is rounded.
constexpr Fixed F(int32_t v) {
    return static_cast<Fixed>(v) << 16;
}

// The frame is in the super-view's coordinates, and the pointer returned is valid only while the
// container holds the view.
CView* AddView(CContainer* super, const TRect& frame) {
    auto* view = new CContainer;
    view->SetLocation({frame.left, frame.top});
    view->SetSizeDirect({frame.right - frame.left, frame.bottom - frame.top});
    super->AddSubView(view, nullptr, 0);
    view->Release(); // the container holds it
    return view;
}

// root - a at (10, 20) - aa at (5, 5); root - b at (100, 50).
struct TTree {
    TempRef<TRecordingRoot> root{new TRecordingRoot(F(200), F(200))};
    CView* a = AddView(root.Get(), {F(10), F(20), F(110), F(120)});
    CView* aa = AddView(static_cast<CContainer*>(a), {F(5), F(5), F(25), F(25)});
    CView* b = AddView(root.Get(), {F(100), F(50), F(150), F(90)});
    // Empties the tree while root is still held; the member itself is released only after this
    // body.
    ~TTree() { root->RemoveAllSubViews(true); }
};

TEST(ViewHolderPoints, CarryPointsBetweenAViewAndTheHolderBothWays) {
    ASSERT_NE(gViewHolderPoints, nullptr);
    CObject* const desktop = gDesktop;
    gDesktop = nullptr; // the desktop's coordinates are the root's
    TTree t;
    // From aa, (1, 2) is (16, 27) in the root, and less b's location (100, 50) that is (-84, -23)
    // in b.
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
        // Two equal points show that the whole array is converted, not just its first element.
        TPoint points[2] = {c.inView, c.inView};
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
    TTree t;
    TPoint point{F(7), F(8)};
    // A plain object and a null holder are both tried, one in each direction; neither may move the
    // point.
    gViewHolderPoints(&point, 1, t.aa, holder.Get(), true);
    EXPECT_EQ(point, TPoint(F(7), F(8)));
    gViewHolderPoints(&point, 1, t.aa, nullptr, false);
    EXPECT_EQ(point, TPoint(F(7), F(8)));
}

} // namespace
