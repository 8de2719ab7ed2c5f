// The marching ants: the dash length that fills an outline exactly, still and marching outlines
// and their overlays in the window's back buffer, the one timer that moves every marching
// outline and pauses in a menu loop, a hidden view, and the drawing of the white line under the
// dashes.
#include "desktop/window_behaviors/ants.h"

#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "desktop/tests/window_behaviors/overlay_fakes.h"
#include "graphics/tests/values/standard_inks_scope.h"
#include "graphics/values/ink.h"
#include "host/window/menus/menus.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/tests/recording_focus.h"

#include <gtest/gtest.h>

#include <vector>

namespace WinAntsTests {

using namespace overlay_fakes;

namespace {

class AntsTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        XWinAntHill::End();
        registry = TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        registry->RegisterService(kTimerServiceId, &timers);
    }
    void TearDown() override {
        for (CWinAnts* ants : made) {
            ants->Remove();
            ants->Release();
        }
        XWinAntHill::End();
        EXPECT_EQ(XWinAntHill::Existing(), nullptr) << "an outline still marches";
        registry->UnregisterService(kTimerServiceId, &timers);
        registry.Clear();
        for (CView* view : views)
            view->Release();
        LoomTest::TearDown();
    }
    // A window view with its buffer and a component view inside it.
    CView* ComponentView(XRecordingBuffer* buffer, bool visible = true) {
        auto* root = new CBufferedRootView;
        root->buffer = buffer;
        root->SetSizeDirect(::TPoint(Px(200), Px(100)));
        auto* view = new CContainer;
        view->SetSizeDirect(::TPoint(Px(100), Px(50)));
        root->AddSubView(view, nullptr, 0);
        view->SetVisibleOnScreen(visible);
        views.push_back(view);
        views.push_back(root);
        return view;
    }
    CWinAnts* Ants(CView* view, int32_t kind) {
        auto* ants = new CWinAnts;
        made.push_back(ants);
        ants->AttachTo(view);
        ::TRect box(Px(1), Px(1), Px(99), Px(49));
        RShape shape(kShapeRect, &box, kShapeCopy);
        ants->SetShape(&shape, 1);
        ants->SetKind(kind);
        return ants;
    }
    XFakeTimerService timers;
    TempRef<ISorvexServiceRegistry> registry;
    std::vector<CView*> views;
    std::vector<CWinAnts*> made;
};

XRecordingOverlay* OverlayOf(CWinAnts* ants) {
    return static_cast<XRecordingOverlay*>(ants->Overlay());
}

} // namespace

TEST(AntsDashes, WholeDashesAndGapsFillTheOutline) {
    const struct {
        double perimeter;
        Fixed dash;
    } cases[] = {
        {300.0, 0x40000}, // 100 x 50 pixels: 75 of exactly 4
        {302.0, 0x3F943}, // 101 x 50 pixels: 76 of 302/76
        {1.0, 0x40000},   // too short for one: the usual length
        {0.0, 0x40000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CWinAnts::DashLength(c.perimeter), c.dash) << c.perimeter;
}

TEST_F(AntsTest, AStillOutlineShowsOneOverlayWithoutATimer) {
    XRecordingBuffer buffer;
    CWinAnts* ants = Ants(ComponentView(&buffer), kAntsStillBlack);
    ASSERT_EQ(buffer.overlays.size(), 1u);
    EXPECT_FALSE(buffer.Last()->hidden);
    EXPECT_EQ(buffer.Last()->bounds, TRect(Px(1), Px(1), Px(99), Px(49)));
    EXPECT_GE(buffer.Last()->refreshes, 1);
    EXPECT_FALSE(timers.Running());
    // A new shape moves the overlay.
    ::TRect smaller(Px(2), Px(2), Px(20), Px(20));
    RShape shape(kShapeRect, &smaller, kShapeCopy);
    ants->SetShape(&shape, 1);
    EXPECT_EQ(buffer.Last()->bounds, smaller);
    EXPECT_EQ(ants->Shape().GetFill(), 2);
    // Off: the overlay goes.
    ants->SetKind(kAntsOff);
    EXPECT_TRUE(buffer.Last()->removed);
    EXPECT_EQ(ants->Overlay(), nullptr);
    EXPECT_ERROR_STATUS(ants->SetShape(nullptr, 1), static_cast<int32_t>(0x80041018));
}

TEST_F(AntsTest, MarchingOutlinesShareOneTimerThatStopsWithTheLast) {
    XRecordingBuffer first, second;
    CWinAnts* a = Ants(ComponentView(&first), kAntsMarching);
    CWinAnts* b = Ants(ComponentView(&second), kAntsMarching);
    ASSERT_EQ(timers.intervals.size(), 1u) << "one timer serves every outline";
    EXPECT_DOUBLE_EQ(timers.intervals[0], 1.0 / 15.0);
    const int32_t refreshed = OverlayOf(a)->refreshes;
    timers.Tick();
    timers.Tick();
    EXPECT_EQ(a->Phase(), -2 * kFixedOne);
    EXPECT_EQ(b->Phase(), -2 * kFixedOne);
    EXPECT_EQ(OverlayOf(a)->refreshes, refreshed + 2);
    // A still outline leaves the hill; the last marching one stops the timer.
    a->SetKind(kAntsStillGrey);
    EXPECT_TRUE(timers.Running());
    timers.Tick();
    EXPECT_EQ(a->Phase(), -2 * kFixedOne);
    b->SetKind(kAntsOff);
    EXPECT_FALSE(timers.Running());
}

TEST_F(AntsTest, AMenuLoopPausesTheMarch) {
    XRecordingBuffer buffer;
    Ants(ComponentView(&buffer), kAntsMarching);
    XWinAntHill& hill = XWinAntHill::Get();
    LRESULT result = 0;
    hill.WindowProc(nullptr, kWMEnterMenuLoop, 0, 0, &result, nullptr);
    EXPECT_FALSE(timers.Running());
    hill.WindowProc(nullptr, kWMExitMenuLoop, 0, 0, &result, nullptr);
    EXPECT_TRUE(timers.Running());
    EXPECT_EQ(timers.intervals.size(), 2u);
}

TEST_F(AntsTest, AHiddenViewMarchesOnlyOnceShown) {
    XRecordingBuffer buffer;
    CView* view = ComponentView(&buffer, false);
    CWinAnts* ants = Ants(view, kAntsMarching);
    EXPECT_EQ(ants->Kind(), kAntsMarching);
    EXPECT_TRUE(buffer.overlays.empty());
    EXPECT_FALSE(timers.Running());
    ants->VisibilityChanges(true, view);
    EXPECT_EQ(buffer.overlays.size(), 1u);
    EXPECT_TRUE(timers.Running());
    ants->VisibilityChanges(false, view);
    EXPECT_FALSE(timers.Running());
    EXPECT_TRUE(buffer.Last()->removed);
}

// A focus that keeps the shapes drawn through it.
class TShapeKeeper : public TRecordingFocus {
public:
    TShapeKeeper() : TRecordingFocus(TRect(0, 0, Px(500), Px(500))) {}
    int32_t DrawShape(RShape shape) override {
        shapes.push_back(shape);
        return 0;
    }
    std::vector<RShape> shapes;
};

TEST_F(AntsTest, TheOutlineIsAWhiteLineUnderDashesOfTheKindsInk) {
    // The inks as the program's start sets them; put back afterwards.
    StandardInksScope inks;
    InitStandardInks();
    XRecordingBuffer buffer;
    for (const int32_t kind : {kAntsStillGrey, kAntsMarching}) {
        CWinAnts* ants = Ants(ComponentView(&buffer), kind);
        TempRef<TShapeKeeper> focus;
        focus.Attach(new TShapeKeeper);
        ants->DrawOverlay(focus.Get());
        ASSERT_EQ(focus->shapes.size(), 2u);
        TDirectColor under, over;
        focus->shapes[0].GetInk().GetColor(&under);
        focus->shapes[1].GetInk().GetColor(&over);
        EXPECT_TRUE(under.IsWhite());
        if (kind == kAntsStillGrey) {
            EXPECT_FALSE(over.IsBlack());
        } else {
            EXPECT_TRUE(over.IsBlack());
        }
        // 98 x 48 points on a focus that maps them 1:1: 292 pixels, 73 dashes of 4.
        EXPECT_EQ(ants->Dash(), 0x40000);
    }
}

} // namespace WinAntsTests
