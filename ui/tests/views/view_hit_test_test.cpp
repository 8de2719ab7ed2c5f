#include "ui/views/view_hit_test.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/kernel_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "ui/views/view_interfaces.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr Fixed FH(int v) {
    return v * kFixedOne;
}

CContainer* AddHitView(CView* super, const TRect& frame, CView* before = nullptr) {
    auto* view = new CContainer;
    view->SetLocation({frame.left, frame.top});
    view->SetSizeDirect({frame.right - frame.left, frame.bottom - frame.top});
    view->SetMouseMask(1);
    super->AddSubView(view, before, 0);
    view->Release();
    return view;
}

// A view whose hit test fails.
class CThrowingView : public CContainer {
public:
    bool DoHitTest(TViewHitTest*, bool*, bool*) override { throw std::runtime_error("broken"); }
};

// A view shown in a platform window of its own.
class CWindowedView : public CContainer {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) {
            AddRef();
            return UnknownInterface();
        }
        return CContainer::AcquireInterface(iid);
    }
};

// root (200 x 100) - a (10, 10, 110, 90) - aa (10, 10, 40, 40)
//                  - front (80, 0, 120, 30), in front of a, overlapping it.
struct THitTestScene {
    TempRef<CContainer> root{new CContainer};
    CContainer* a;
    CContainer* aa;
    CContainer* front;
    THitTestScene() {
        root->SetSizeDirect({FH(200), FH(100)});
        root->SetMouseMask(1);
        a = AddHitView(root.Get(), {FH(10), FH(10), FH(110), FH(90)});
        aa = AddHitView(a, {FH(10), FH(10), FH(40), FH(40)});
        front = AddHitView(root.Get(), {FH(80), FH(0), FH(120), FH(30)});
    }
    CView* Find(int x, int y, int32_t depth = 0x7FFF, uint16_t flags = 0, uint32_t buttons = 1) {
        TViewHitTest test;
        test.point = {FH(x), FH(y)};
        test.message = kHitTestMouseDown;
        test.buttons = buttons;
        return root->FindViewAt(&test, depth, flags);
    }
};

TEST(ViewHitTest, FindsTheDeepestViewAndTheFrontMostSibling) {
    THitTestScene s;
    EXPECT_EQ(s.Find(25, 25), s.aa);     // inside aa (20..50 in root)
    EXPECT_EQ(s.Find(60, 60), s.a);      // in a, outside aa
    EXPECT_EQ(s.Find(100, 20), s.front); // front covers a there
    EXPECT_EQ(s.Find(5, 5), s.root.Get());
    EXPECT_EQ(s.Find(300, 5), nullptr); // outside everything
}

TEST(ViewHitTest, TheFoundViewIsKeptAndItsPointIsInItsOwnCoordinates) {
    THitTestScene s;
    TViewHitTest test;
    test.point = {FH(25), FH(25)};
    test.message = kHitTestMouseDown;
    test.buttons = 1;
    test.changed = 1;
    EXPECT_EQ(s.root->FindViewAt(&test, 0x7FFF, 0), s.aa);
    EXPECT_EQ(test.foundView, s.aa);
    EXPECT_EQ(test.changed, 0);
    EXPECT_EQ(test.point.x, FH(5));
    EXPECT_EQ(test.point.y, FH(5));
    test.changed = 1;
    test.point = {FH(25), FH(25)};
    s.root->FindViewAt(&test, 0x7FFF, 0); // the same view: the marker stays
    EXPECT_EQ(test.changed, 1);
}

TEST(ViewHitTest, AViewWithMaskZeroIsPassedThroughButItsSubViewsAreSearched) {
    THitTestScene s;
    s.a->SetMouseMask(0);
    EXPECT_EQ(s.Find(25, 25), s.aa);
    EXPECT_EQ(s.Find(60, 60), s.root.Get()); // a passes it through
    // A button that no mask shares finds nothing; the every-view message hits regardless.
    EXPECT_EQ(s.Find(60, 60, 0x7FFF, 0, 2), nullptr);
    TViewHitTest test;
    test.point = {FH(60), FH(60)};
    test.message = kHitTestEveryView;
    s.a->SetMouseMask(0);
    EXPECT_EQ(s.root->FindViewAt(&test, 0x7FFF, 0), s.a);
}

TEST(ViewHitTest, HiddenViewsAreNeverHitAndDepthLimitsTheSearch) {
    THitTestScene s;
    s.front->SetHidden(true);
    EXPECT_EQ(s.Find(100, 20), s.a); // what lay under the hidden view
    s.a->SetHidden(true);
    EXPECT_EQ(s.Find(25, 25), s.root.Get()); // aa is hidden with a
    s.a->SetHidden(false);
    EXPECT_EQ(s.Find(25, 25, 0), s.root.Get()); // depth 0: no sub-view looked at
    EXPECT_EQ(s.Find(25, 25, 1), s.a);
}

TEST(ViewHitTest, AThrowingTestAnswersNull) {
    THitTestScene s;
    auto* broken = new CThrowingView;
    broken->SetSizeDirect({FH(200), FH(100)});
    s.root->AddSubView(broken, nullptr, 0);
    broken->Release();
    EXPECT_EQ(s.Find(25, 25), nullptr);
}

TEST(ViewHitTest, FlagSkipsPlatformWindowSubViewsUnlessNeverIgnored) {
    THitTestScene s;
    auto* windowed = new CWindowedView;
    windowed->SetSizeDirect({FH(200), FH(100)});
    windowed->SetMouseMask(1);
    s.root->AddSubView(windowed, nullptr, 0);
    windowed->Release();
    EXPECT_EQ(s.Find(25, 25, 0x7FFF, 0), windowed);
    EXPECT_EQ(s.Find(25, 25, 0x7FFF, kHitSkipPlatformWindows), s.aa);
    windowed->SetNeverIgnoredByHitTest(true);
    EXPECT_EQ(s.Find(25, 25, 0x7FFF, kHitSkipPlatformWindows), windowed);
}

TEST(ViewHitTest, TheSameHitRectangleIsTheFrameMinusFrontSiblings) {
    THitTestScene s;
    // A leaf behind front: back (100, 20, 190, 80).
    CContainer* back = AddHitView(s.root.Get(), {FH(100), FH(20), FH(190), FH(80)}, s.front);
    TRect rect(FH(0), FH(0), FH(200), FH(100));
    TViewHitTest test;
    test.point = {FH(150), FH(60)}; // in back, clear of front
    test.message = kHitTestMouseDown;
    test.buttons = 1;
    test.rect = &rect;
    EXPECT_EQ(s.root->FindSubViewAt(&test, 0x7FFF, 0), back);
    EXPECT_EQ(test.rect, &rect);
    EXPECT_TRUE(rect.Contains(TPoint{FH(150), FH(60)}));
    const TRect backFrame(FH(100), FH(20), FH(190), FH(80));
    const TRect frontFrame(FH(80), FH(0), FH(120), FH(30));
    EXPECT_TRUE(backFrame.Contains(rect));
    EXPECT_FALSE(rect.Intersects(frontFrame));
    EXPECT_NE(rect, backFrame); // front took its part
}

// A view whose class handles the mouse-down message with a status the test chooses, noting
// the point it was sent.
int32_t gMouseDownStatus = 0;
TPoint gMouseDownPoint;

class CClickedView : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, 0x65034, &Clicked);
        AddParameter(&sClass, at, 0x65047, 0x74040, 0, sizeof(TPoint), 0);
    }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Clicked(CObject*, TPoint* where) {
        gMouseDownPoint = *where;
        return static_cast<uintptr_t>(static_cast<uint32_t>(gMouseDownStatus));
    }
};
TClass CClickedView::sClass(ClassId(0xF0301), kCViewClassTag, 0, &CClickedView::RegisterClass);

class ViewMouseDown : public KernelTest {};

TEST_F(ViewMouseDown, HandledAnswersOneUnhandledZeroAndOtherErrorsAreThrown) {
    TempRef<CView> plain(new CView);
    EXPECT_EQ(plain->DispatchMouseDown(1, {FH(1), FH(2)}, 0, 1, 0, 0, nullptr, nullptr), 0);
    TempRef<CClickedView> view(new CClickedView);
    gMouseDownStatus = 0;
    EXPECT_EQ(view->DispatchMouseDown(1, {FH(3), FH(4)}, 0, 1, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(gMouseDownPoint.x, FH(3));
    EXPECT_EQ(gMouseDownPoint.y, FH(4));
    gMouseDownStatus = kStatusNotHandled;
    EXPECT_EQ(view->DispatchMouseDown(1, {FH(3), FH(4)}, 0, 1, 0, 0, nullptr, nullptr), 0);
    gMouseDownStatus = kStatusBadParameter;
    try {
        view->DispatchMouseDown(1, {FH(3), FH(4)}, 0, 1, 0, 0, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_EQ(e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                   : 0,
                  kStatusBadParameter);
        e->Release();
    }
    gMouseDownStatus = 0;
}

} // namespace
