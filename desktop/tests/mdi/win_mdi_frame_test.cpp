// The application frame: its children laid out round the MDI client, its placement kept in the
// "MDI" dictionary of the preferences (first start, vanished screens, stray fractions, the
// minimum tracking size, a round trip through a restart), and the framework messages and
// requests it answers.
#include "desktop/mdi/mdi_frame.h"
#include "desktop/window_behaviors/win_statusbar.h"
#include "graphics/focus/window_access.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/dictionaries/dictionary.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "core/layout/layout_interfaces.h"
#include "core/lists/var_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/controls/mdi_client.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/tests/loom_fixture.h"
#include "graphics/focus/window_access.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view_interfaces.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/layout/layouter.h"
#include "ui/application_frame/status_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinMDIFrameTests {

using namespace Sorvex;
using Sorvex::Win::IWinWindowAccess;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;

namespace {

// Preferences kept in memory: the root dictionary survives the frames made over it, as the
// preferences file survives a restart.
class XFramePrefsService final : public XBase<TInterfaceList<IRuntimeService>> {
public:
    // The service keeps a counted reference of its own on the root dictionary, so it may outlive
    // the caller's pointer. A null root is allowed and stands for a program without preferences.
    explicit XFramePrefsService(IMutableDictionary* r) : root(r) {
        if (root) root->AddRef();
    }
    ~XFramePrefsService() override {
        if (root) root->Release();
    }
    void Unused(int32_t) override {}
    // Whatever interface is asked for is passed on to the root, so every frame made over this
    // service reads and writes the same dictionary. Without a root the answer is null, and a frame
    // then has to find its dictionary elsewhere.
    IVLUnknown* AcquirePreferences(const TGUID& iid) override {
        return root ? root->AcquireInterface(iid) : nullptr;
    }
    IVLUnknown* AcquirePreferenceKeys(const TGUID&) override { return nullptr; }
    void EditPreferences(bool) override {}

private:
    IMutableDictionary* root;
};

// A provider that answers no interface at all.
class XFrameNoService final : public XBase<TInterfaceList<IVLUnknown>> {};

// The screens of a test: 1920 × 1080 with a 40-pixel panel at the bottom, and a second one of
// 1280 × 1024 to its right.
const THostScreen kFramePrimary{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96};
// The work area equals the whole screen here, since no panel takes any of it. Fractions on this
// screen are therefore taken of 1280 and 1024, against 1920 and 1040 on the first.
const THostScreen kFrameSecond{RECT{1920, 0, 3200, 1024}, RECT{1920, 0, 3200, 1024}, 96};

// Each test gets fresh preferences and the two fixed screens, so expected rectangles can be
// written as plain pixel numbers. The fixture owns one reference on each of root, prefs and frame.
// A test that lets its frame go early has to set the field to null, or TearDown would release it a
// second time.
class MDIFrameTest : public LoomTest {
protected:
    // The screens and the preferences have to stand before any frame is made: the constructor of
    // CMDIFrame already opens its dictionary, and the placement is computed from the work areas.
    void SetUp() override {
        LoomTest::SetUp();
        SetHostScreens({kFramePrimary, kFrameSecond});
        TempRef<ICollectionService> collections(AcquireCollectionService());
        ASSERT_NE(collections.Get(), nullptr);
        root = static_cast<IMutableDictionary*>(
            collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0));
        ASSERT_NE(root, nullptr);
        prefs = new XFramePrefsService(root);
        // Registered and later unregistered through the same IRuntimeService pointer, so that both
        // calls name the same object.
        Registry()->RegisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
    }
    void TearDown() override {
        // The frame goes first, while the runtime service is still registered and root is alive,
        // because a frame writes its placement into the preferences when it is destroyed.
        if (frame) frame->Release();
        frame = nullptr;
        // A frame that served the desktop's main thread posts the program's quit as it goes:
        // taken here, so that no later test's message loop finds it.
        MSG quit;
        // The filter lets only the quit message through, so other messages stay in the queue. The
        // loop runs until none is left, as a test may have let more than one frame go.
        while (PeekMessageW(&quit, nullptr, kWMQuit, kWMQuit, kPMRemove)) {
        }
        // The registry lets go of the service before the fixture gives up its own reference, and
        // root goes last because the service holds it too.
        Registry()->UnregisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(prefs));
        prefs->Release();
        root->Release();
        SetHostScreens({});
        LoomTest::TearDown();
    }
    // The temporary reference lives to the end of the full expression, long enough for a call
    // chained to it. A test that needs the registry for several steps keeps the returned TempRef
    // in a local.
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }
    // A new frame over the preferences, its window made with the show command.
    CMDIFrame* MakeFrame(int32_t showCommand = 1) {
        // Construction and InitFrame are separate steps: the first opens the dictionary, the
        // second makes the window. Tests that want a frame without a window stop after the first.
        // The cast of the null pointer picks the constructor that takes a desktop, and the caller
        // owns the reference returned.
        auto* made = new CMDIFrame(static_cast<CDesktop*>(nullptr));
        made->InitFrame(nullptr, showCommand);
        return made;
    }
    // Two steps are needed: SetVisibleOnScreen only records that the frame should be seen, and
    // FixVisibility brings the window into line with it. The stored placement takes effect at this
    // point, not when the window is made.
    void Show(CMDIFrame* f) {
        f->SetVisibleOnScreen(true);
        f->FixVisibility();
    }
    // The stored "MDI" dictionary, or null.
    TempRef<IMutableDictionary> Stored() {
        // The dictionary is looked up and never created here, so a null answer shows that no frame
        // has opened its entry yet.
        const uint32_t key = root->KeyForName("MDI");
        return TempRef<IMutableDictionary>(
            static_cast<IMutableDictionary*>(root->AcquireFor(key, IID_IMutableDictionary)));
    }
    // Several calls in a row build up one placement, so SetNew has to hand back the "MDI"
    // dictionary that is already there and not empty it. The value is a fraction of the work
    // area's width or height, measured inwards from the named edge.
    void Store(const char* name, float value) {
        TempRef<IMutableDictionary> mdi(static_cast<IMutableDictionary*>(root->SetNew(
            root->KeyForName("MDI"), kCollectionKindDictionary, IID_IMutableDictionary, false)));
        mdi->SetNumber(mdi->KeyForName(name), value, false);
    }
    // Stored screen numbers count from one: 1 is the first screen of the list given in SetUp and 2
    // the second.
    void StoreScreen(int32_t index) {
        TempRef<IMutableDictionary> mdi(static_cast<IMutableDictionary*>(root->SetNew(
            root->KeyForName("MDI"), kCollectionKindDictionary, IID_IMutableDictionary, false)));
        mdi->SetInteger(mdi->KeyForName("ScreenIndex"), index, false);
    }
    // The normal rectangle is the one the window returns to when restored, so it can be checked
    // while the window is maximised. EXPECT is used because the fatal ASSERT macros need a
    // function that returns void.
    static RECT NormalRect(HWND window) {
        WINDOWPLACEMENT placement;
        EXPECT_TRUE(GetWindowPlacement(window, &placement));
        return placement.rcNormalPosition;
    }
    static void ExpectRect(const RECT& r, int32_t left, int32_t top, int32_t right,
                           int32_t bottom) {
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
        EXPECT_EQ(r.right, right);
        EXPECT_EQ(r.bottom, bottom);
    }
    // Takes the edges in whole pixels and compares them with the view's fixed-point place and
    // size, divided by kFixedOne. The assertion on null ends only this helper, and the test that
    // called it runs on.
    static void ExpectFrame(CView* view, double left, double top, double right, double bottom) {
        ASSERT_NE(view, nullptr);
        const double one = kFixedOne;
        EXPECT_DOUBLE_EQ(view->Location().x / one, left);
        EXPECT_DOUBLE_EQ(view->Location().y / one, top);
        EXPECT_DOUBLE_EQ((view->Location().x + view->Size().x) / one, right);
        EXPECT_DOUBLE_EQ((view->Location().y + view->Size().y) / one, bottom);
    }
    // The client container is laid out by its outer frame: its sunken edge lies inside.
    static void ExpectOuterFrame(CView* view, double left, double top, double right,
                                 double bottom) {
        ASSERT_NE(view, nullptr);
        TRect outer;
        // Location and Size would give the inside of the sunken edge. Asking for the outer frame
        // gives the rectangle the layout assigned, so the same pixel sums serve for the container
        // and the docking areas.
        view->DispatchSizeInfo(CView::kSizeOuterFrame, &outer);
        const double one = kFixedOne;
        EXPECT_DOUBLE_EQ(outer.left / one, left);
        EXPECT_DOUBLE_EQ(outer.top / one, top);
        EXPECT_DOUBLE_EQ(outer.right / one, right);
        EXPECT_DOUBLE_EQ(outer.bottom / one, bottom);
    }
    // A palette of the size docked in the area.
    static void Dock(CDockingView* area, int32_t width, int32_t height) {
        // AddSubView keeps the palette, so the creating reference is dropped at the end. The
        // layout uses only the size across the area: the height for the top and bottom, the width
        // for the left and right. A palette of 300 × 30 at the top makes the area 30 thick,
        // whatever the frame's width.
        auto* palette = new CView;
        palette->SetSizeDirect(::TPoint{IntToFixed(width), IntToFixed(height)});
        area->AddSubView(palette, nullptr, 0);
        palette->Release();
    }

    IMutableDictionary* root = nullptr;
    XFramePrefsService* prefs = nullptr;
    // Null whenever the fixture owns no frame. A test that makes its frame in a local TempRef
    // leaves this field alone.
    CMDIFrame* frame = nullptr;
};

// ---- children and layout ----

TEST_F(MDIFrameTest, TheFrameWindowIsMadeHiddenWithTheClientFourAreasAndTheStatusBar) {
    frame = MakeFrame();
    HWND window = frame->FrameWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    const auto style = static_cast<uint32_t>(GetWindowLongW(window, kGWLStyle));
    // The visible bit is masked out on both sides, as visibility is tested on its own above and
    // only the fixed part of the style is compared here.
    EXPECT_EQ(style & ~kWSVisible, CMDIFrame::kFrameStyle & ~kWSVisible);
    RECT outer;
    GetWindowRect(window, &outer);
    // The window starts at a provisional 100 × 100 pixels in the corner. The rectangle from the
    // preferences is applied only when the frame is shown.
    ExpectRect(outer, 0, 0, 100, 100);
    EXPECT_EQ(frame->Kind(), CMDIFrame::kFrameWindowKind);
    ASSERT_NE(frame->ClientContainer(), nullptr);
    EXPECT_EQ(frame->ClientContainer()->Tag(), CMDIFrame::kClientContainerTag);
    EXPECT_NE(frame->ClientWindow(), nullptr);
    // The tags are listed by side number, so tags[side] belongs to DockingView(side). A change to
    // the order of the kDockSide constants has to be followed here.
    const uint32_t tags[kDockSideCount] = {0x348837, 0x348817, 0x348847, 0x348827};
    for (int32_t side = 0; side < kDockSideCount; ++side) {
        CDockingView* area = frame->DockingView(side);
        ASSERT_NE(area, nullptr) << side;
        EXPECT_EQ(area->Side(), side);
        EXPECT_EQ(area->Tag(), tags[side]);
        EXPECT_EQ(area->SuperView(), frame);
    }
    // The two numbers just outside the valid range 0 to 3 get null and not a neighbouring area.
    EXPECT_EQ(frame->DockingView(-1), nullptr);
    EXPECT_EQ(frame->DockingView(4), nullptr);
    ASSERT_NE(frame->Statusbar(), nullptr);
    EXPECT_EQ(frame->Statusbar()->SuperView(), frame);
    EXPECT_EQ(frame->Statusbar()->Tag(), kStatusbarViewTag);
}

TEST_F(MDIFrameTest, TheChildrenAreLaidOutRoundTheClient) {
    frame = MakeFrame();
    Dock(frame->DockingView(kDockSideTop), 300, 30);
    Dock(frame->DockingView(kDockSideBottom), 200, 20);
    Dock(frame->DockingView(kDockSideLeft), 40, 100);
    Dock(frame->DockingView(kDockSideRight), 50, 100);
    // The top area and the status bar take the full width first, then the bottom area lies on the
    // status bar, and left and right share the band that remains. With 800 × 600 and the palettes
    // above, the client spans 40 to 750 across, and 30 down to 580 less the height of the status
    // bar.
    frame->LayoutChildren(800, 600);
    const double hs = kStatusbarHeight;
    ExpectFrame(frame->DockingView(kDockSideTop), 0, 0, 800, 30);
    ExpectFrame(frame->Statusbar(), 0, 600 - hs, 800, 600);
    ExpectFrame(frame->DockingView(kDockSideBottom), 0, 600 - hs - 20, 800, 600 - hs);
    ExpectFrame(frame->DockingView(kDockSideLeft), 0, 30, 40, 600 - hs - 20);
    ExpectFrame(frame->DockingView(kDockSideRight), 750, 30, 800, 600 - hs - 20);
    ExpectOuterFrame(frame->ClientContainer(), 40, 30, 750, 600 - hs - 20);
    // The MDI client window follows its container.
    RECT client;
    GetWindowRect(frame->ClientWindow(), &client);
    POINT origin{0, 0};
    // GetWindowRect answers in screen coordinates while the layout counts from the frame's client
    // origin, so the origin is converted and added to every expected edge.
    ClientToScreen(frame->FrameWindow(), &origin);
    ExpectRect(client, origin.x + 40, origin.y + 30, origin.x + 750,
               origin.y + 600 - kStatusbarHeight - 20);
}

TEST_F(MDIFrameTest, ALayoutPassOfAFixedSizeLaysTheChildrenOut) {
    frame = MakeFrame();
    Dock(frame->DockingView(kDockSideTop), 300, 30);
    // The default kinds mark a pass that only measures. Such a pass must hand back the size it was
    // given and place no child.
    TLayoutPB measure;
    measure.desired = ::TPoint{IntToFixed(123), IntToFixed(45)};
    frame->DesiredSizeSelf(&measure);
    EXPECT_EQ(measure.desired.x, IntToFixed(123)) << "a measure keeps the size asked";
    TLayoutPB pass;
    // Both axes have to be fixed for the pass to carry a final size. Only then are the children
    // laid out, here in 500 × 400 with 30 pixels for the top area.
    pass.kindX = pass.kindY = kLayoutPBFixed;
    pass.desired = ::TPoint{IntToFixed(500), IntToFixed(400)};
    frame->DesiredSizeSelf(&pass);
    ExpectFrame(frame->DockingView(kDockSideTop), 0, 0, 500, 30);
    ExpectOuterFrame(frame->ClientContainer(), 0, 30, 500, 400 - kStatusbarHeight);
}

TEST_F(MDIFrameTest, EmptyAreasTakeNoRoomAndCrowdedOnesNeverTurnTheBandOver) {
    frame = MakeFrame();
    frame->LayoutChildren(640, 480);
    // An area without a palette keeps the full width but has no height, so the client begins at 0.
    ExpectFrame(frame->DockingView(kDockSideTop), 0, 0, 640, 0);
    ExpectOuterFrame(frame->ClientContainer(), 0, 0, 640, 480 - kStatusbarHeight);
    // Areas thicker than the frame: the band and the client stay empty, not negative.
    Dock(frame->DockingView(kDockSideTop), 10, 70);
    Dock(frame->DockingView(kDockSideBottom), 10, 60);
    Dock(frame->DockingView(kDockSideLeft), 500, 10);
    Dock(frame->DockingView(kDockSideRight), 400, 10);
    // The areas ask for 70 + 60 pixels of a height of 100, and 500 + 400 of a width of 640. The
    // band would end above its start at 70, so its lower edge is held there: the left area keeps
    // its width of 500 and gets a height of zero.
    frame->LayoutChildren(640, 100);
    ExpectFrame(frame->DockingView(kDockSideLeft), 0, 70, 500, 70);
    // Within its sunken edge the client has no room left at all.
    EXPECT_EQ(frame->ClientContainer()->Size().x, 0);
    EXPECT_EQ(frame->ClientContainer()->Size().y, 0);
}

TEST_F(MDIFrameTest, DockingViewAtAsksOnlyTheSidesItIsAllowed) {
    frame = MakeFrame();
    Dock(frame->DockingView(kDockSideTop), 10, 30);
    Dock(frame->DockingView(kDockSideLeft), 40, 10);
    frame->LayoutChildren(800, 600);
    const ::TPoint inTop{IntToFixed(400), IntToFixed(10)};
    const ::TPoint inLeft{IntToFixed(10), IntToFixed(300)};
    // The first flag opens the search to the left area, the second to the top one. The same point
    // at the top is found with the second flag alone and missed with the first alone. The answer
    // is a counted reference, hence the TempRef.
    TempRef<CDockingView> top(frame->DockingViewAt(inTop, false, true));
    EXPECT_EQ(top.Get(), frame->DockingView(kDockSideTop));
    TempRef<CDockingView> none(frame->DockingViewAt(inTop, true, false));
    EXPECT_EQ(none.Get(), nullptr);
    TempRef<CDockingView> left(frame->DockingViewAt(inLeft, true, false));
    EXPECT_EQ(left.Get(), frame->DockingView(kDockSideLeft));
    TempRef<CDockingView> client(
        frame->DockingViewAt(::TPoint{IntToFixed(400), IntToFixed(300)}, true, true));
    EXPECT_EQ(client.Get(), nullptr);
}

TEST_F(MDIFrameTest, TheClientContainerTakenOutIsForgottenAndStrangersAreLeftAlone) {
    frame = MakeFrame();
    CView* container = frame->ClientContainer();
    ASSERT_NE(container, nullptr);
    // A view that is no sub-view of the frame changes nothing.
    TempRef<CView> stranger(new CView);
    // Removal has to check that the view really belongs to the frame before it clears the pointer
    // to the client container.
    frame->RemoveSubView(stranger.Get(), 0);
    EXPECT_EQ(frame->ClientContainer(), container);
    // Kept by the test, the container outlives its removal; then it goes.
    container->AddRef();
    frame->RemoveSubView(container, 0);
    EXPECT_EQ(frame->ClientContainer(), nullptr);
    EXPECT_EQ(container->SuperView(), nullptr);
    container->Release();
    // Everything that walked the client before now finds none.
    frame->LayoutChildren(800, 600);
    // Changing the state of the children goes through the document windows of the client, so it
    // has to cope with a client that is gone. The active window then falls back to the frame
    // itself.
    frame->SetChildsMaximized(false);
    TempRef<CWindow> active(frame->AcquireActiveWindow());
    EXPECT_EQ(active.Get(), frame);
}

// ---- placement ----

TEST_F(MDIFrameTest, AFirstStartOpensMaximisedWithTheNormalRectangleInsetATenthAndWritesIt) {
    // The dictionary entry is missing until the frame is made, which is what makes this a first
    // start. The frame then opens maximised and still needs a normal rectangle to return to.
    EXPECT_EQ(Stored().Get(), nullptr);
    frame = MakeFrame();
    EXPECT_TRUE(frame->DictionaryIsNew());
    Show(frame);
    HWND window = frame->FrameWindow();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsZoomed(window));
    // A tenth of the 1920 × 1040 work area is 192 and 104 pixels, so the right edge is 1920 - 192
    // = 1728 and the bottom 1040 - 104 = 936. The panel's 40 pixels are already left out.
    ExpectRect(NormalRect(window), 192, 104, 1728, 936);
    TempRef<IMutableDictionary> stored = Stored();
    ASSERT_NE(stored.Get(), nullptr);
    EXPECT_EQ(stored->GetInteger(stored->KeyForName("ScreenIndex"), -1), 1);
    for (const char* border :
         {"LeftBorderRelative", "TopBorderRelative", "RightBorderRelative", "BottomBorderRelative"})
        EXPECT_NEAR(stored->GetNumber(stored->KeyForName(border), -1), 0.1f, 1e-6) << border;
    // The default is the single-precision tenth.
    float tenth = 0.1f;
    // The bits are copied with memcpy because reading a float through an integer pointer breaks
    // the aliasing rules of the language. Comparing bits shows that the constant is the float
    // nearest to 0.1.
    uint32_t bits;
    std::memcpy(&bits, &tenth, sizeof bits);
    EXPECT_EQ(bits, 0x3DCCCCCDu);
}

// One stored placement and the rectangle it must lead to. The fractions are insets from the four
// edges, so a larger right or bottom value moves that edge inwards. Either all four are given or
// none.
struct TNormalRectCase {
    const char* what;
    int32_t screen;               // stored "ScreenIndex" (0: none stored)
    std::vector<float> fractions; // left, top, right, bottom (empty: none stored)
    RECT expected;
};

TEST_F(MDIFrameTest, TheNormalRectangleFallsBackForVanishedScreensStrayFractionsAndSmallSizes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The smallest tracking size is read from the system, so the cases that run into it hold for
    // whatever values the host reports.
    const int32_t minW = GetSystemMetrics(kSMCxMinTrack);
    const int32_t minH = GetSystemMetrics(kSMCyMinTrack);
    // A quarter on the second screen gives 1920 + 320 = 2240 to 3200 - 320 = 2880 across. A single
    // fraction outside 0 to 1, or not a number, is replaced by 0.1 alone: the bottom of the stray
    // case keeps its 0.25 and ends at 780. A left fraction of 1.0 is valid but leaves nothing
    // visible, so the right 0.0 is replaced as well. At 0.999 the left edge is 1918 and the frame
    // stays, widened to the minimum.
    const TNormalRectCase cases[] = {
        {"defaults", 0, {}, RECT{192, 104, 1728, 936}},
        {"second screen", 2, {0.25f, 0.25f, 0.25f, 0.25f}, RECT{2240, 256, 2880, 768}},
        {"vanished screen", 5, {0.25f, 0.25f, 0.25f, 0.25f}, RECT{480, 260, 1440, 780}},
        {"stray fractions", 1, {-0.5f, 1.5f, nan, 0.25f}, RECT{192, 104, 1728, 780}},
        {"below the minimum", 1, {0.5f, 0.5f, 0.5f, 0.5f}, RECT{960, 520, 960 + minW, 520 + minH}},
        {"rounded half up", 1, {0.00027f, 0, 0, 0}, RECT{1, 0, 1920, 1040}},
        // Each a fraction, and yet the frame would lie wholly beside the work area.
        {"beside the right edge", 1, {1.0f, 0.1f, 0.0f, 0.1f}, RECT{192, 104, 1728, 936}},
        {"below the bottom edge", 2, {0.1f, 1.0f, 0.1f, 0.0f}, RECT{2048, 102, 3072, 922}},
        {"an edge's last pixel", 1, {0.999f, 0.1f, 0.0f, 0.1f}, RECT{1918, 104, 1918 + minW, 936}},
    };
    for (const TNormalRectCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole entry is dropped between cases, so that no fraction or screen number of the
        // case before can fill in for one this case leaves out.
        root->Remove(root->KeyForName("MDI"));
        if (c.screen) StoreScreen(c.screen);
        if (!c.fractions.empty()) {
            Store("LeftBorderRelative", c.fractions[0]);
            Store("TopBorderRelative", c.fractions[1]);
            Store("RightBorderRelative", c.fractions[2]);
            Store("BottomBorderRelative", c.fractions[3]);
        }
        // The entries are stored before the frame is made, since its constructor opens the
        // dictionary. No window is needed: CalcNormalRect works from the dictionary and the
        // screens alone.
        TempRef<CMDIFrame> made(new CMDIFrame(static_cast<CDesktop*>(nullptr)));
        RECT r;
        made->CalcNormalRect(&r);
        ExpectRect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST_F(MDIFrameTest, AShowCommandOtherThanNormalIsUsedAsItIs) {
    // With command 1 a first start opens maximised. Command 7 overrides that and opens the frame
    // minimised, although nothing was stored.
    frame = MakeFrame(7);
    Show(frame);
    EXPECT_TRUE(IsIconic(frame->FrameWindow()));
    EXPECT_FALSE(IsZoomed(frame->FrameWindow()));
}

TEST_F(MDIFrameTest, AStoredRestoredStateOpensNormalAtTheStoredPlace) {
    {
        TempRef<IMutableDictionary> mdi(static_cast<IMutableDictionary*>(root->SetNew(
            root->KeyForName("MDI"), kCollectionKindDictionary, IID_IMutableDictionary, false)));
        // With this entry the dictionary exists before the frame does, so the frame no longer
        // counts as a first start and does not maximise itself.
        mdi->SetBoolean(mdi->KeyForName("IsMaximized"), false, false);
    }
    Store("LeftBorderRelative", 0.25f);
    frame = MakeFrame();
    EXPECT_FALSE(frame->DictionaryIsNew());
    Show(frame);
    EXPECT_FALSE(IsZoomed(frame->FrameWindow()));
    RECT outer;
    GetWindowRect(frame->FrameWindow(), &outer);
    // Only the left fraction was stored: 0.25 of 1920 is 480. The other three edges come from the
    // default tenth, so a partly filled dictionary is usable.
    ExpectRect(outer, 480, 104, 1728, 936);
}

TEST_F(MDIFrameTest, SavePlacementRoundTripsThroughARestart) {
    frame = MakeFrame();
    // Without this a first start would open maximised. The test wants a normal window that it can
    // move.
    frame->SetMaximizedStored(false);
    Show(frame);
    HWND window = frame->FrameWindow();
    MoveWindow(window, 2020, 100, 800, 600, 1); // onto the second screen
    frame->SavePlacement();
    TempRef<IMutableDictionary> stored = Stored();
    EXPECT_EQ(stored->GetInteger(stored->KeyForName("ScreenIndex"), -1), 2);
    // The left edge lies 2020 - 1920 = 100 pixels into a screen 1280 wide, so the stored fraction
    // is 100 / 1280 = 0.078125. Fractions count from the screen the window is on, not from the
    // origin of the desktop.
    EXPECT_FLOAT_EQ(stored->GetNumber(stored->KeyForName("LeftBorderRelative"), -1),
                    100.0f / 1280.0f);
    // Letting the frame go and making another over the same root plays the restart. The field is
    // cleared at once so that TearDown cannot release the old frame again.
    frame->Release();
    frame = nullptr;

    frame = MakeFrame();
    EXPECT_FALSE(frame->DictionaryIsNew());
    RECT r;
    frame->CalcNormalRect(&r);
    // The right edge shows that the way back is exact: 3200 - 2820 = 380 pixels were stored as 380
    // / 1280, and reading them gives 2820 again without a rounding step.
    ExpectRect(r, 2020, 100, 2820, 700);
    Show(frame);
    EXPECT_FALSE(IsZoomed(frame->FrameWindow()));
    ExpectRect(NormalRect(frame->FrameWindow()), 2020, 100, 2820, 700);
}

TEST_F(MDIFrameTest, SavePlacementWithoutAWindowWritesNothing) {
    TempRef<CMDIFrame> made(new CMDIFrame(static_cast<CDesktop*>(nullptr)));
    made->SavePlacement();
    TempRef<IMutableDictionary> stored = Stored();
    ASSERT_NE(stored.Get(), nullptr);
    // The constructor has put an empty dictionary under "MDI", so the entry exists. A frame
    // without a window has no place to save and must leave it empty.
    EXPECT_EQ(stored->Count(), 0);
}

TEST_F(MDIFrameTest, AFrameDictionaryThatCannotBeOpenedGives0x80041018) {
    // Neither preferences nor a collection service.
    auto* empty = new XFramePrefsService(nullptr);
    // This object stands in for the collection service and answers none of its interfaces, so the
    // frame cannot make a dictionary of its own either.
    auto* noService = new XFrameNoService;
    TempRef<ISorvexServiceRegistry> registry = Registry();
    registry->RegisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(empty));
    registry->RegisterService(CLSID_XSimpleCollectionService, noService);
    // The constructor itself reports the failure, so no frame exists afterwards and there is
    // nothing to release.
    EXPECT_ERROR_STATUS(new CMDIFrame(static_cast<CDesktop*>(nullptr)), 0x80041018);
    // From here the real collection service answers again, while the runtime service still has no
    // preferences. This separates the fallback from the complete failure above.
    registry->UnregisterService(CLSID_XSimpleCollectionService, noService);
    // Without preferences but with the collection service: a free-standing dictionary.
    {
        // The inner block lets this frame go before the replaced runtime service is taken out of
        // the registry. Its dictionary hangs on no preferences, so it counts as new and nothing
        // lasts beyond the frame.
        TempRef<CMDIFrame> loose(new CMDIFrame(static_cast<CDesktop*>(nullptr)));
        EXPECT_NE(loose->FrameDictionary(), nullptr);
        EXPECT_TRUE(loose->DictionaryIsNew());
    }
    registry->UnregisterService(kRuntimeServiceId, static_cast<IRuntimeService*>(empty));
    empty->Release();
    noService->Release();
}

TEST_F(MDIFrameTest, AStoredMDIEntryOfAnotherKindIsReplacedByADictionary) {
    // An integer under the same name stands for a damaged or foreign entry. The frame must not
    // fail on it or treat it as its dictionary: it puts an empty one in its place and reports a
    // first start.
    root->SetInteger(root->KeyForName("MDI"), 7, false);
    frame = MakeFrame();
    EXPECT_TRUE(frame->DictionaryIsNew());
    bool transient = false;
    EXPECT_EQ(root->KindFor(root->KeyForName("MDI"), &transient), kCollectionKindDictionary);
}

// The argument says whether to show: false raises the hide count and true lowers it, but never
// below zero. The window appears only on the step from 1 to 0, and a show at zero has no such
// step. The calls here run through the counts 0, 2, 1, 0 and 1.
TEST_F(MDIFrameTest, HidingCountsAndShowingAtZeroDoesNothing) {
    frame = MakeFrame();
    frame->SetVisibleOnScreen(true);
    frame->Hide(true);
    EXPECT_EQ(frame->HideCount(), 0);
    EXPECT_FALSE(IsWindowVisible(frame->FrameWindow())) << "FixVisibility was not called";
    frame->Hide(false);
    frame->Hide(false);
    EXPECT_EQ(frame->HideCount(), 2);
    EXPECT_FALSE(IsWindowVisible(frame->FrameWindow()));
    frame->Hide(true);
    // The count has only fallen from 2 to 1, so one hider is still waiting and the window stays
    // away.
    EXPECT_FALSE(IsWindowVisible(frame->FrameWindow()));
    frame->Hide(true);
    EXPECT_EQ(frame->HideCount(), 0);
    EXPECT_TRUE(IsWindowVisible(frame->FrameWindow()));
    frame->Hide(false);
    EXPECT_FALSE(IsWindowVisible(frame->FrameWindow()));
}

TEST_F(MDIFrameTest, ChildsMaximizedDefaultsToTrueAndIsStored) {
    frame = MakeFrame();
    EXPECT_TRUE(frame->ChildsMaximized());
    // Setting the default again must not create the entry, so the kind under its key is still
    // none. The entry appears only with the first real change below.
    frame->SetChildsMaximized(true);
    TempRef<IMutableDictionary> stored = Stored();
    bool transient = false;
    EXPECT_EQ(stored->KindFor(stored->KeyForName("IsChildsMaximized"), &transient),
              kCollectionKindNone)
        << "the same value changes nothing";
    frame->SetChildsMaximized(false);
    EXPECT_FALSE(frame->ChildsMaximized());
    EXPECT_FALSE(stored->GetBoolean(stored->KeyForName("IsChildsMaximized"), true));
}

// A document window's behaviour in the view's aggregate, over a document window of the client.
class CFrameTestDocument final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
};
// The name links three steps: the class is registered under it, the MDI client creates the windows
// from it, and it is unregistered at the end.
constexpr char16_t kFrameTestDocumentClass[] = u"FrameTestDocument";

TEST_F(MDIFrameTest, MaximisedDocumentWindowsBehindTheActiveOneSuspendTheirBackBuffers) {
    frame = MakeFrame();
    WNDCLASSEXW documentClass;
    // A child of an MDI client has to end in DefMDIChildProcW and not in DefWindowProcW, because
    // activation and maximising of the children are handled there.
    documentClass.lpfnWndProc = &DefMDIChildProcW;
    documentClass.lpszClassName = kFrameTestDocumentClass;
    RegisterClassExW(&documentClass);
    CFrameTestDocument* documents[2] = {};
    CWindow* views[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* view = new CWindow(nullptr, 80, CWindow::TOwnPlatformSide{});
        // The flag asks for the back buffer whose suspension is tested. The assertion at the end
        // of the loop makes sure that both windows really have one.
        view->SetViewFlags(kViewDoubleBuffered, true);
        frame->ClientView()->AddSubView(view, nullptr, 0);
        // The client view holds the window from here on, so the plain pointers kept in views stay
        // valid only while the view remains in the client.
        view->Release();
        // The behaviour is made as a part of the view's aggregate and needs the view's outer
        // object for its identity and counting.
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* document = new CFrameTestDocument(view, 0, outer.Get());
        document->AddTo(view);
        document->Release(); // the aggregate keeps it
        MDICREATESTRUCTW create;
        create.szClass = kFrameTestDocumentClass;
        create.szTitle = i ? u"B" : u"A";
        // The windows are 200 wide and start at 10 and 230, so they lie side by side. Any
        // suspension therefore comes from the maximised state and not from one window covering the
        // other.
        create.x = 10 + 220 * i;
        create.y = 10;
        create.cx = 200;
        create.cy = 200;
        // A document window has to be made by the MDI client through this message, so that the
        // client counts it among its children and can activate it. The answer is the window
        // handle.
        HWND window = reinterpret_cast<HWND>(SendMessageW(frame->ClientWindow(), kWMMDICreate, 0,
                                                          reinterpret_cast<LPARAM>(&create)));
        ASSERT_NE(window, nullptr);
        document->SetWinWindow(window, true);
        view->SetVisibleOnScreen(true);
        documents[i] = document;
        views[i] = view;
        ASSERT_NE(document->BackBuffer(), nullptr);
    }
    SendMessageW(frame->ClientWindow(), kWMMDIActivate,
                 reinterpret_cast<WPARAM>(documents[1]->WinWindow()), 0);
    // The second document is made the active one explicitly, so the checks below do not depend on
    // the order in which the windows were created.
    TempRef<CWindow> active(frame->AcquireActiveWindow());
    EXPECT_EQ(active.Get(), views[1]);
    // The state starts as true by default, so it is switched off first. The later switch on is
    // then a real change that reaches the documents.
    frame->SetChildsMaximized(false);
    EXPECT_FALSE(documents[0]->BackBuffer()->Suspended());
    EXPECT_FALSE(documents[1]->BackBuffer()->Suspended());
    frame->SetChildsMaximized(true);
    EXPECT_TRUE(documents[0]->BackBuffer()->Suspended()) << "behind the active one";
    EXPECT_FALSE(documents[1]->BackBuffer()->Suspended()) << "the active one";
    frame->SetChildsMaximized(false);
    EXPECT_FALSE(documents[0]->BackBuffer()->Suspended());
    for (CFrameTestDocument* document : documents) {
        HWND window = document->WinWindow();
        // The behaviour forgets the handle before the window is destroyed, so it never holds a
        // handle to a window that is gone.
        document->ClearWinWindow();
        DestroyWindow(window);
    }
    frame->Release();
    frame = nullptr;
    // Windows refuses to unregister a class while a window of it exists, so this comes after both
    // document windows have been destroyed.
    UnregisterClassW(kFrameTestDocumentClass, nullptr);
}

// ---- the desktop's frame ----

TEST_F(MDIFrameTest, TheDesktopMakesOneFrameTitledWithTheStandardNameAndRegistered) {
    TEnglishProgramResources english;
    auto* app = new CApplication;
    auto* desktop = new CDesktop;
    desktop->InitDesktop(1);
    auto* made = static_cast<CMDIFrame*>(desktop->Frame());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsA(kCMDIFrameClassTag));
    EXPECT_EQ(made->SuperView(), desktop);
    EXPECT_EQ(desktop->FrameWindow(), made->FrameWindow());
    EXPECT_EQ(desktop->AppWindow(), made->FrameWindow()) << "the main thread's message window";
    EXPECT_EQ(desktop->ClientWindow(), made->ClientWindow());
    // The frame can be found through the application under its class tag for as long as it lives.
    // The end of the test checks that the entry goes with it.
    EXPECT_EQ(app->RegisteredObject(kCMDIFrameClassTag), made);
    char16_t title[64] = {};
    GetWindowTextW(made->FrameWindow(), title, 64);
    EXPECT_EQ(std::u16string(title), u"Vorlano");
    desktop->InitDesktop(1);
    EXPECT_EQ(desktop->Frame(), made) << "exactly one frame";

    HWND window = made->FrameWindow();
    // Two references hold the frame: the desktop's own and that of the sub-view list. ReleaseFrame
    // drops the first and already makes the desktop answer null for its windows, while the frame
    // itself is still a sub-view.
    desktop->ReleaseFrame();
    EXPECT_EQ(desktop->FrameWindow(), nullptr);
    EXPECT_EQ(desktop->ClientWindow(), nullptr);
    desktop->RemoveSubView(made, 0); // the last reference: the frame goes
    // The handle was copied beforehand, because the frame behind made may no longer be read once
    // its last reference is gone.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(app->RegisteredObject(kCMDIFrameClassTag), nullptr);
    desktop->Release();
    app->Release();
}

// A frame that goes while the desktop still names it (a reference let go on the way to the end
// of the program that was the desktop's) is forgotten: the desktop's close reads nothing of it.
TEST_F(MDIFrameTest, AFrameThatGoesBeforeTheDesktopClosesIsForgotten) {
    TEnglishProgramResources english;
    auto* app = new CApplication;
    auto* desktop = new CDesktop;
    desktop->InitDesktop(1);
    auto* made = static_cast<CMDIFrame*>(desktop->Frame());
    ASSERT_NE(made, nullptr);
    // The handle is kept aside for the check below, since nothing of the frame can be asked after
    // the second of the two releases.
    HWND window = made->FrameWindow();
    made->Release();                 // the desktop's reference, let go elsewhere
    desktop->RemoveSubView(made, 0); // the last one: the frame goes
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(desktop->Frame(), nullptr);
    EXPECT_EQ(desktop->FrameWindow(), nullptr);
    EXPECT_EQ(desktop->ClientWindow(), nullptr);
    EXPECT_EQ(desktop->ClientContainer(), nullptr);
    desktop->CloseDesktop(); // lets go of the desktop too
    app->Release();
}

// Closing the frame takes every sub-view at once while the frame stays: the client container
// goes, and neither the frame nor the desktop (which asks for its windows at every turn of the
// event loop) keeps a pointer to it.
TEST_F(MDIFrameTest, AClientContainerThatGoesWithTheFramesSubViewsIsForgotten) {
    TEnglishProgramResources english;
    auto* app = new CApplication;
    auto* desktop = new CDesktop;
    desktop->InitDesktop(1);
    auto* made = static_cast<CMDIFrame*>(desktop->Frame());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(desktop->ClientContainer(), nullptr);
    // Both sides hand out the same container, so its removal has to clear what the frame answers
    // and what the desktop answers.
    ASSERT_EQ(desktop->ClientContainer(), made->ClientContainer());
    made->RemoveAllSubViews(false); // as a closing window does
    EXPECT_EQ(desktop->ClientContainer(), nullptr);
    EXPECT_EQ(made->ClientContainer(), nullptr);
    // With the container gone the desktop must still be able to answer this question, and the
    // answer is 0.
    EXPECT_EQ(desktop->Modality(), 0);
    desktop->ReleaseFrame();
    desktop->RemoveSubView(made, 0);
    desktop->Release();
    app->Release();
}

// A frame that is not the desktop's forgets its client container as well, whichever of the two
// goes first.
TEST_F(MDIFrameTest, AnyFrameForgetsAClientContainerThatGoes) {
    frame = MakeFrame();
    ASSERT_NE(frame->ClientContainer(), nullptr);
    frame->RemoveAllSubViews(false); // as a closing window does
    EXPECT_EQ(frame->ClientContainer(), nullptr);
    // The window handle is reached through the container, so it has to turn null together with it
    // and not repeat a stale handle.
    EXPECT_EQ(frame->ClientWindow(), nullptr);

    // A container held past its frame does not tell the frame that went.
    CMDIFrame* other = MakeFrame();
    CView* held = other->ClientContainer();
    ASSERT_NE(held, nullptr);
    held->AddRef();
    // Here the container leaves the frame first, then the frame goes, and the container's last
    // reference falls after both. At that moment it must no longer reach for the frame.
    other->RemoveAllSubViews(false);
    other->Release();
    held->Release();

    CMDIFrame* third = MakeFrame();
    held = third->ClientContainer();
    ASSERT_NE(held, nullptr);
    held->AddRef();
    // The opposite order: the frame goes while the container is still its sub-view, and only the
    // test's reference keeps the container alive for one more step.
    third->Release();
    held->Release();
}

// ---- messages and requests ----

TEST_F(MDIFrameTest, TheCloseQueryIsRefusedAndAHitNamesTheFrame) {
    frame = MakeFrame();
    TMessage query(0x7D07C, nullptr);
    query.SetReceiver(frame);
    // Message answers with a signed status, so it is cast before being compared with the unsigned
    // constant whose top bit is set.
    EXPECT_EQ(static_cast<uint32_t>(frame->Message(&query)), 0x8003B038u);
    TToken token;
    TValue hit(kTypeInt32, uintptr_t{3});
    frame->GetHitToken(&token, hit);
    // The hit value itself does not matter: the token names the frame whatever part was hit.
    EXPECT_EQ(token.Object(), frame);
}

TEST_F(MDIFrameTest, TokenRequestsForElementsTakeOnlyWindowsByIndex) {
    frame = MakeFrame();
    // The index 1 is a usable one, so the refusals below come from the kind of element and the
    // form of the key, not from the position.
    TValue index(kTypeInt32, uintptr_t{1});
    TToken result;
    TTokGetElementParams params{};
    params.elementClass = 0x65042; // views
    params.keyForm = kKeyFormIndex;
    params.keyData = &index;
    params.result = &result;
    // The two refusals have different codes: 0x8007D058 when the class of element is not a window,
    // and 0x8007D038 when windows are asked for by something other than an index.
    EXPECT_ERROR_STATUS(frame->TokenAccessor(kTokRequestGetElement, &params), 0x8007D058);
    params.elementClass = kCWindowClassTag;
    params.keyForm = 0x6E616D65; // 'name'
    EXPECT_ERROR_STATUS(frame->TokenAccessor(kTokRequestGetElement, &params), 0x8007D038);
}

TEST_F(MDIFrameTest, AWindowByIndexIsTheDesktopsShownWindowFrontFirst) {
    auto* desktop = new CDesktop;
    CWindow* windows[2] = {};
    // The loop variable is a reference to the array's own slot, so each new window is stored
    // there. The desktop keeps the windows after the release.
    for (CWindow*& w : windows) {
        w = new CWindow;
        desktop->AddSubView(w, nullptr, 0);
        w->Release();
    }
    frame = MakeFrame();
    for (int32_t at = 1; at <= 2; ++at) {
        TValue index(kTypeInt32, static_cast<uintptr_t>(at));
        TToken result;
        TTokGetElementParams params{};
        params.elementClass = kCWindowClassTag;
        params.keyForm = kKeyFormIndex;
        params.keyData = &index;
        params.result = &result;
        EXPECT_EQ(frame->TokenAccessor(kTokRequestGetElement, &params), 0);
        // Index 1 is the window added last, windows[1], and index 2 the one before it, windows[0].
        // The token index counts from one, starting at the front.
        EXPECT_EQ(result.Object(), windows[2 - at]) << at;
    }
    TValue beyond(kTypeInt32, uintptr_t{3});
    TToken result;
    TTokGetElementParams params{};
    params.elementClass = kCWindowClassTag;
    params.keyForm = kKeyFormIndex;
    params.keyData = &beyond;
    params.result = &result;
    // Two windows are there, so index 3 is past the end. It gets a code of its own, different from
    // those for a wrong class or key form.
    EXPECT_ERROR_STATUS(frame->TokenAccessor(kTokRequestGetElement, &params), 0x8007D048);
    desktop->Release();
}

TEST_F(MDIFrameTest, ADescriptionNamesAWindowByItsTitle) {
    frame = MakeFrame();
    // The title is set straight on the window, so the description has to read it from there and
    // cannot rely on a title given through SetTitle.
    SetWindowTextW(frame->FrameWindow(), u"Vorlano");
    TValue part(frame, kCWindowClassTag);
    TValue key;
    TTokDescribeParams describe{};
    describe.partCode = &part;
    describe.keyData = &key;
    EXPECT_EQ(frame->TokenAccessor(kTokRequestDescribe, &describe), 0);
    EXPECT_EQ(describe.elementClass, kCWindowClassTag);
    // The frame describes itself by name, although a request for an element by name is refused
    // above. The key then carries the title as a text value.
    EXPECT_EQ(describe.keyForm, 0x6E616D65u);
    TempRef<CStr> title(key.AcquireStr());
    ASSERT_NE(title.Get(), nullptr);
    EXPECT_EQ(title->ToUTF16(), u"Vorlano");
}

TEST_F(MDIFrameTest, NestingCountsMoveByOneOrSixteenAndOtherCodesDoNothing) {
    frame = MakeFrame();
    // The byte holds two counts: the low four bits move by 1 and the high four by 16. Codes 0 and
    // 1 raise and lower the low one, 2 and 3 the high one. From 0x02, code 2 gives 0x12, codes 4
    // and -1 leave it, 1 gives 0x11, 3 gives 0x01 and the last 1 returns to zero.
    struct {
        int32_t code;
        uint8_t after;
    } const steps[] = {{0, 0x01},  {0, 0x02}, {2, 0x12}, {4, 0x12},
                       {-1, 0x12}, {1, 0x11}, {3, 0x01}, {1, 0x00}};
    for (const auto& step : steps) {
        frame->AdjustNestingCounts(step.code);
        EXPECT_EQ(frame->NestingCounts(), step.after) << "code " << step.code;
    }
}

TEST_F(MDIFrameTest, ATitleSetBeforeTheWindowIsKeptAndTheWindowShowsLaterOnes) {
    TempRef<CMDIFrame> early(new CMDIFrame(static_cast<CDesktop*>(nullptr)));
    // Called with null, GetTitle makes a new string that the caller owns, even when no title was
    // set: the answer is then empty text and not null.
    TempRef<CStr> none(early->GetTitle(nullptr));
    EXPECT_EQ(none->ToUTF16(), u"");
    early->SetTitle(CStr(u"Early"));
    TempRef<CStr> kept(early->GetTitle(nullptr));
    EXPECT_EQ(kept->ToUTF16(), u"Early");
    // The display title belongs to the window, so without one the answer is null, while the title
    // set before is still kept by the frame.
    EXPECT_EQ(early->GetDisplayTitle(nullptr), nullptr) << "no window";

    frame = MakeFrame();
    TempRef<ISorvexDisplayTitle> title(
        static_cast<ISorvexDisplayTitle*>(frame->AcquireInterface(IID_ISorvexDisplayTitle)));
    ASSERT_NE(title.Get(), nullptr);
    title->SetDisplayTitle(CStr(u"Shown \u2713"));
    char16_t text[64] = {};
    GetWindowTextW(frame->FrameWindow(), text, 64);
    EXPECT_EQ(std::u16string(text), u"Shown \u2713");
    frame->SetTitle(CStr(u"Later"));
    CStr into(u"stale");
    // Given a string, GetTitle overwrites it and returns the same pointer. No new reference
    // arises, so the result is not put into a TempRef.
    EXPECT_EQ(frame->GetTitle(&into), &into);
    EXPECT_EQ(into.ToUTF16(), u"Later");
}

TEST_F(MDIFrameTest, TheFrameAnswersItsWindowAccessAndItsViewManagement) {
    frame = MakeFrame();
    TempRef<Sorvex::Win::IWinWindowAccess> access(
        static_cast<Sorvex::Win::IWinWindowAccess*>(frame->AcquireInterface(IID_IWinWindowAccess)));
    ASSERT_NE(access.Get(), nullptr);
    EXPECT_EQ(access->WinWindow(), frame->FrameWindow());
    const ::TPoint at = access->WinPosToViewPos(POINT{12, 34});
    // Only the round trip is compared, because the middle value depends on where the frame lies.
    // Going there and back must lose nothing of a whole pixel.
    const TIntPoint back = access->ViewPosToWinPos(at);
    EXPECT_EQ(back.x, 12);
    EXPECT_EQ(back.y, 34);
    TempRef<IViewManagement> management(
        static_cast<IViewManagement*>(frame->AcquireInterface(IID_IViewManagement)));
    ASSERT_NE(management.Get(), nullptr);
    frame->SetVisibleOnScreen(true);
    // The visibility is settled through the interface here, where Show calls the frame directly.
    // Both ways have to end in the same visible window.
    management->FixVisibility();
    EXPECT_TRUE(IsWindowVisible(frame->FrameWindow()));
    // Without a document window the frame is the active window.
    TempRef<CWindow> active(frame->AcquireActiveWindow());
    EXPECT_EQ(active.Get(), frame);
}

TEST_F(MDIFrameTest, TheFrameHasNoPanelFeature) {
    frame = MakeFrame();
    EXPECT_FALSE(frame->HasFeature(0x71077));
}

} // namespace

// ---- the window's place and size ----

namespace {

// Packs two values the way the size and move messages carry them, the first in the low word and
// the second in the high word: 800 and 600 give 0x02580320. The mask keeps a negative first value
// from running into the high word, so -1200 becomes 0xFB50.
LPARAM FrameSizeWords(int32_t width, int32_t height) {
    return static_cast<LPARAM>((static_cast<uint32_t>(height) << 16) |
                               static_cast<uint32_t>(width & 0xFFFF));
}

} // namespace

TEST_F(MDIFrameTest, ASizeMessageKeepsTheMaximisedStateOfAVisibleFrameEvenWithoutAChange) {
    frame = MakeFrame();
    HWND window = frame->FrameWindow();
    Show(frame);
    ASSERT_TRUE(IsZoomed(window));
    EXPECT_TRUE(frame->IsMaximizedStored());
    // The window sends its size message during this call, and that message is what clears the
    // stored state.
    ShowWindow(window, kSWRestore);
    EXPECT_FALSE(frame->IsMaximizedStored()) << "restored by the user";
    RECT inner;
    GetClientRect(window, &inner);
    // The size sent is the one the window already has. The frame must therefore note the maximised
    // or restored state even when it has nothing to lay out.
    const LPARAM same = FrameSizeWords(inner.right, inner.bottom);
    SendMessageW(window, kWMSize, kSizeMaximized, same);
    EXPECT_TRUE(frame->IsMaximizedStored()) << "the same size, maximised";
    SendMessageW(window, kWMSize, kSizeRestored, same);
    EXPECT_FALSE(frame->IsMaximizedStored());
    SendMessageW(window, kWMSize, kSizeMinimized, same);
    EXPECT_FALSE(frame->IsMaximizedStored()) << "minimised says nothing";
    // A hidden frame keeps what it had.
    ShowWindow(window, kSWHide);
    // A hidden window can be sized by the program before it is shown, so the message must not
    // overwrite the state meant for the next start.
    SendMessageW(window, kWMSize, kSizeMaximized, same);
    EXPECT_FALSE(frame->IsMaximizedStored());
    TempRef<IMutableDictionary> stored = Stored();
    EXPECT_FALSE(stored->GetBoolean(stored->KeyForName("IsMaximized"), true));
}

TEST_F(MDIFrameTest, ASizeMessageLaysTheChildrenOutInTheNewSize) {
    frame = MakeFrame();
    Dock(frame->DockingView(kDockSideTop), 300, 30);
    Dock(frame->DockingView(kDockSideLeft), 40, 100);
    HWND window = frame->FrameWindow();
    LRESULT result = 0;
    // The procedure is called directly and not through SendMessage, because the test needs its own
    // answer: handled, or passed on to the default processing.
    EXPECT_EQ(frame->WindowProc(window, kWMSize, kSizeRestored, FrameSizeWords(800, 600), &result,
                                nullptr),
              kWindowProcHandled);
    EXPECT_EQ(frame->Size(), (::TPoint{IntToFixed(800), IntToFixed(600)}));
    const double hs = kStatusbarHeight;
    ExpectFrame(frame->DockingView(kDockSideTop), 0, 0, 800, 30);
    ExpectFrame(frame->Statusbar(), 0, 600 - hs, 800, 600);
    ExpectFrame(frame->DockingView(kDockSideLeft), 0, 30, 40, 600 - hs);
    ExpectOuterFrame(frame->ClientContainer(), 40, 30, 800, 600 - hs);
    RECT client;
    // The client window is 800 - 40 = 760 wide and loses the top area and the status bar in
    // height, so the new size has reached the native window as well.
    GetWindowRect(frame->ClientWindow(), &client);
    EXPECT_EQ(client.right - client.left, 760);
    EXPECT_EQ(client.bottom - client.top, 600 - kStatusbarHeight - 30);
    // The flag is set while the frame places itself, to keep it from reacting to its own messages.
    // Left standing, it would make the frame ignore the user's next change of size.
    EXPECT_EQ(frame->GuardFlags() & CMDIFrame::kGuardOwnPlacement, 0) << "the guard is let go";

    struct TCase {
        const char* what;
        WPARAM kind;
        LPARAM size;
        bool guard;
        int32_t answer;
    };
    const TCase cases[] = {
        {"minimised", kSizeMinimized, FrameSizeWords(300, 200), false, kWindowProcPass},
        {"while the frame moves itself", kSizeRestored, FrameSizeWords(300, 200), true,
         kWindowProcPass},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The guard is set per case and cleared at the end of each turn, so that one case cannot
        // make the next one pass for the wrong reason.
        frame->SetGuardFlags(CMDIFrame::kGuardOwnPlacement, c.guard);
        EXPECT_EQ(frame->WindowProc(window, kWMSize, c.kind, c.size, &result, nullptr), c.answer);
        EXPECT_EQ(frame->Size(), (::TPoint{IntToFixed(800), IntToFixed(600)})) << "unchanged";
        frame->SetGuardFlags(CMDIFrame::kGuardOwnPlacement, false);
    }
    // Size 0 × 0 told again as 0: handled, nothing to do.
    frame->SetSizeDirect(::TPoint{});
    EXPECT_EQ(frame->WindowProc(window, kWMSize, kSizeRestored, 0, &result, nullptr),
              kWindowProcHandled);
    EXPECT_EQ(frame->Size(), ::TPoint{});
}

TEST_F(MDIFrameTest, TheNativeStatusBarFollowsTheFramesSizeMessageWithoutTakingItsSize) {
    frame = MakeFrame();
    HWND window = frame->FrameWindow();
    CStatusbar* status = frame->Statusbar();
    ASSERT_NE(status->Native(), nullptr);
    TempRef<IWinWindowAccess> access(
        static_cast<IWinWindowAccess*>(status->AcquireInterface(IID_IWinWindowAccess)));
    ASSERT_TRUE(access);
    HWND bar = access->WinWindow();
    ASSERT_NE(bar, nullptr) << "the native bar in the frame's window";
    char16_t name[64] = {};
    GetClassNameW(bar, name, 64);
    EXPECT_EQ(std::u16string(name), kStatusBarClass);
    EXPECT_EQ(GetParent(bar), window);
    // The size is kept from before the message, since the bar's height must be the same afterwards
    // while its width may change.
    const ::TPoint before = status->Size();
    LRESULT result = 0;
    frame->WindowProc(window, kWMSize, kSizeMaximized, FrameSizeWords(640, 480), &result, nullptr);
    EXPECT_NE(status->Size(), (::TPoint{IntToFixed(640), IntToFixed(480)}))
        << "the frame's size is not the bar's";
    EXPECT_EQ(status->Size().y, before.y);
    RECT client;
    GetClientRect(bar, &client);
    int32_t edges[8] = {};
    // The message fills in at most the eight edges it is given and answers with the number of
    // parts, so the buffer may be larger than needed.
    ASSERT_EQ(SendMessageW(bar, kSBGetParts, 8, reinterpret_cast<LPARAM>(edges)), kStatusPartCount);
    // The edges depend on the bar's own width and the system's scroll bar width, so they are
    // computed with the function the bar's parts are tested against and not written as numbers.
    const auto expected =
        StatusbarPartEdges(client.right - client.left, GetSystemMetrics(kSMCxVScroll));
    for (int32_t i = 0; i < kStatusPartCount; ++i)
        EXPECT_EQ(edges[i], expected[i]) << i;
}

// These are pure calculations that need neither frame nor window, hence a plain test without the
// fixture.
TEST(StatusbarParts, TheIndicatorsTakeFortyPixelsEachLeftOfTheScrollBarsWidth) {
    const auto edges = StatusbarPartEdges(500, 17);
    // From the right: 500 - 17 = 483 ends the last indicator, and steps of 40 give 443, 403 and
    // 363, where the message part ends. The edge -1 tells a Windows status bar to extend the last
    // part to its right end.
    EXPECT_EQ(edges, (std::array<int32_t, kStatusPartCount>{363, 403, 443, 483, -1}));
    EXPECT_EQ(StatusbarText(std::u16string(127, u'a')), std::u16string(127, u'a'));
    const std::u16string cut = StatusbarText(std::u16string(200, u'b'));
    // A text of 127 characters passes unchanged. A longer one is cut to 126, and the ellipsis
    // takes the last place, so the total never exceeds 127.
    EXPECT_EQ(cut.size(), 127u);
    EXPECT_EQ(cut.substr(0, 126), std::u16string(126, u'b'));
    EXPECT_EQ(cut.back(), u'\u2026');
}

// The text of a part of the native bar.
std::u16string BarText(HWND bar, int32_t part) {
    char16_t text[256] = {};
    // This message carries no buffer length, so the buffer has to be larger than any text the bar
    // can hold. The bar's texts are cut to 127 characters, and 256 leaves ample room.
    SendMessageW(bar, kSBGetTextW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(MDIFrameTest, TheStatusBarShowsItsTextInTheNativeBarsFirstPartAndFollowsTheLockKeys) {
    frame = MakeFrame();
    CStatusbar* status = frame->Statusbar();
    TempRef<IWinWindowAccess> access(
        static_cast<IWinWindowAccess*>(status->AcquireInterface(IID_IWinWindowAccess)));
    ASSERT_TRUE(access && access->WinWindow());
    HWND bar = access->WinWindow();
    const CStr help("Saves the document under a new name");
    status->SetText(&help, 0);
    EXPECT_EQ(BarText(bar, kStatusPartMessage), u"Saves the document under a new name");
    const CStr longer(std::u16string(200, u'x').c_str());
    status->SetText(&longer, 0);
    // The shortening has to happen on the way to the native bar: 200 characters were given and 127
    // arrive.
    EXPECT_EQ(BarText(bar, kStatusPartMessage).size(), 127u);
    status->Clear();
    EXPECT_EQ(BarText(bar, kStatusPartMessage), u"");

    auto* native = static_cast<CWinStatusbar*>(status->FindBehavior(kCWinStatusbarClassTag));
    ASSERT_NE(native, nullptr);
    EXPECT_NE(native->KeyWatcher(), nullptr) << "the dispatcher tells it of the keys";
    EXPECT_EQ(native->Indicators() & kIndicatorCapsLock, 0u);
    // The press and release only change the keyboard state kept by the host. The indicator stays
    // as it was until the status bar is told of a key.
    NoteHostKeyInput(kVKCapital, true, true);
    NoteHostKeyInput(kVKCapital, false, true);
    native->KeyDown('A');
    EXPECT_EQ(native->Indicators() & kIndicatorCapsLock, 0u) << "another key changes nothing";
    // The bar reads the state of the lock key when it hears of that key and does not simply flip
    // its bit. After the reset below the same call therefore turns the indicator off again.
    native->KeyDown(kVKCapital);
    EXPECT_EQ(native->Indicators() & kIndicatorCapsLock, kIndicatorCapsLock);
    EXPECT_EQ(native->IndicatorText(kStatusPartCapsLock), u"CAPS");
    ResetHostKeyboardState();
    native->KeyDown(kVKCapital);
    EXPECT_EQ(native->Indicators() & kIndicatorCapsLock, 0u);

    // The third indicator changes only when toggled; other parts do nothing.
    const uint32_t start = native->Indicators();
    status->NativeCommand(kStatusPartCommand);
    // The exclusive or checks that exactly this one bit changes and the others stay. A second
    // command brings back the starting value.
    EXPECT_EQ(native->Indicators(), start ^ kIndicatorCommand);
    status->NativeCommand(kStatusPartCommand);
    EXPECT_EQ(native->Indicators(), start);
    status->NativeCommand(4);
    EXPECT_EQ(native->Indicators(), start);
}

TEST_F(MDIFrameTest, AFrameMovedOffEveryScreenComesBackIntoTheNearestWorkArea) {
    // The desktop of the moment is set aside so that this test can work with one of its own. It is
    // put back at the very end, after that desktop has been released.
    CObject* previous = gDesktop;
    gDesktop = nullptr;
    auto* desktop = new CDesktop;
    frame = MakeFrame();
    HWND window = frame->FrameWindow();
    Show(frame);
    ShowWindow(window, kSWRestore);
    struct Case {
        RECT to;
        RECT expected;
    };
    // A frame is moved only when no part of it shows on a screen, and its size of 800 × 600 is
    // kept. From 5000, 3000 the nearest area is the second screen: the right edge comes to 3200
    // and the left to 2400, the bottom to 1024 and the top to 424.
    const Case cases[] = {
        // Wholly on the second screen: it stays.
        {{2000, 100, 2800, 700}, {2000, 100, 2800, 700}},
        // Four pixels still show on the first screen: it stays.
        {{-796, 100, 4, 700}, {-796, 100, 4, 700}},
        // Below and right of the second screen: its right and bottom edges come in.
        {{5000, 3000, 5800, 3600}, {2400, 424, 3200, 1024}},
        // Left of and above the first: its left and top edges come in.
        {{-2000, -900, -1200, -300}, {0, 0, 800, 600}},
    };
    for (const Case& c : cases) {
        // The move goes through the window, so the correction happens inside this call and the
        // rectangle can be read directly afterwards.
        MoveWindow(window, c.to.left, c.to.top, c.to.right - c.to.left, c.to.bottom - c.to.top, 1);
        RECT now{};
        ASSERT_TRUE(GetWindowRect(window, &now));
        ExpectRect(now, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
    // The frame goes before the desktop is emptied and released, and the field is cleared for
    // TearDown.
    frame->Release();
    frame = nullptr;
    desktop->RemoveAllSubViews(true);
    desktop->Release();
    gDesktop = previous;
}

TEST_F(MDIFrameTest, AMoveTakesTheClientOriginAsTheFramesPlace) {
    frame = MakeFrame();
    HWND window = frame->FrameWindow();
    LRESULT result = 0;
    // The frame takes the new place from the message and still passes it on, so the default
    // processing runs too. A size message, in contrast, is answered as handled.
    EXPECT_EQ(frame->WindowProc(window, kWMMove, 0, FrameSizeWords(300, 200), &result, nullptr),
              kWindowProcPass);
    EXPECT_EQ(frame->Location(), (::TPoint{IntToFixed(300), IntToFixed(200)}));
    // A negative place on a screen to the left.
    frame->WindowProc(window, kWMMove, 0, FrameSizeWords(-1200, 20), &result, nullptr);
    // The words of the message are signed: 0xFB50 has to be read as -1200. Read without a sign it
    // would put the frame at 64336.
    EXPECT_EQ(frame->Location(), (::TPoint{IntToFixed(-1200), IntToFixed(20)}));
    frame->SetGuardFlags(CMDIFrame::kGuardOwnPlacement, true);
    frame->WindowProc(window, kWMMove, 0, FrameSizeWords(5, 5), &result, nullptr);
    // While the guard is set, the frame is placing itself and the message must not change the
    // place it has noted.
    EXPECT_EQ(frame->Location(), (::TPoint{IntToFixed(-1200), IntToFixed(20)})) << "guarded";
    frame->SetGuardFlags(CMDIFrame::kGuardOwnPlacement, false);
    // Through the window: the client origin on the screen.
    Show(frame);
    ShowWindow(window, kSWRestore);
    MoveWindow(window, 400, 300, 800, 600, 1);
    POINT origin{0, 0};
    // The frame's location is the client origin, which lies inside the outer corner at 400, 300 by
    // the border and the title bar. The expected point is therefore asked of the window.
    ClientToScreen(window, &origin);
    EXPECT_EQ(frame->Location(), (::TPoint{IntToFixed(origin.x), IntToFixed(origin.y)}));
    RECT inner;
    GetClientRect(window, &inner);
    EXPECT_EQ(frame->Size(), (::TPoint{IntToFixed(inner.right), IntToFixed(inner.bottom)}));
    ExpectFrame(frame->Statusbar(), 0, inner.bottom - kStatusbarHeight, inner.right, inner.bottom);
}

TEST_F(MDIFrameTest, DestroyingTheFrameKeepsItsPlacementForTheNextStart) {
    frame = MakeFrame();
    Show(frame);
    HWND window = frame->FrameWindow();
    ShowWindow(window, kSWRestore);
    MoveWindow(window, 2020, 100, 800, 600, 1); // onto the second screen
    frame->Release();                           // the window goes with the frame
    frame = nullptr;
    EXPECT_FALSE(IsWindow(window));
    // SavePlacement was not called: the destruction alone has written the screen, the fractions
    // and the restored state.
    TempRef<IMutableDictionary> stored = Stored();
    EXPECT_EQ(stored->GetInteger(stored->KeyForName("ScreenIndex"), -1), 2);
    EXPECT_FALSE(stored->GetBoolean(stored->KeyForName("IsMaximized"), true));

    frame = MakeFrame();
    RECT r;
    frame->CalcNormalRect(&r);
    ExpectRect(r, 2020, 100, 2820, 700);
    Show(frame);
    EXPECT_FALSE(IsZoomed(frame->FrameWindow()));
    ExpectRect(NormalRect(frame->FrameWindow()), 2020, 100, 2820, 700);
}

TEST_F(MDIFrameTest, TheFrameHandsOutItsOwnProcedureWithoutCountingItself) {
    frame = MakeFrame();
    const int32_t before = frame->RefCount();
    // The procedure is an object of its own with its own count. Were it to count the frame,
    // whoever kept the procedure would keep the frame alive as well.
    IVLUnknown* procedure = frame->AcquireInterface(Win::IID_IWindowProc);
    EXPECT_EQ(procedure, static_cast<IVLUnknown*>(frame->OwnWindowProc()));
    EXPECT_EQ(frame->RefCount(), before);
    if (procedure) procedure->Release();
    EXPECT_EQ(frame->RefCount(), before);
}

// ---- the hooks of the selections ----

TEST_F(MDIFrameTest, ASelectionWithoutAWindowTakesTheFocusInTheFrameAndQuietsIt) {
    TEnglishProgramResources english;
    auto* app = new CApplication;
    auto* desktop = new CDesktop;
    EXPECT_EQ(gFrameFocusWindow(nullptr), nullptr) << "no frame yet";
    // Without a frame this call is dropped and not remembered. The frame made afterwards starts
    // with its updates on.
    gFrameSuppressUpdates(1); // nothing to quiet
    desktop->InitDesktop(1);
    auto* made = static_cast<CMDIFrame*>(desktop->Frame());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gFrameFocusWindow(nullptr), made->FrameWindow());

    gFrameSuppressUpdates(1);
    EXPECT_FALSE(made->FrameUpdatesOn());
    // The calls nest: two calls with 1 need two with -1 before the updates come back.
    // UpdateSuspensions counts only the steps from on to off, so this whole sequence adds one.
    gFrameSuppressUpdates(1);
    gFrameSuppressUpdates(-1);
    EXPECT_FALSE(made->FrameUpdatesOn()) << "still once off";
    gFrameSuppressUpdates(-1);
    EXPECT_TRUE(made->FrameUpdatesOn());
    EXPECT_EQ(made->UpdateSuspensions(), 1);

    // A temporary selection of a loose view: the frame window takes the focus, quietly.
    TempRef<CContainer> loose{new CContainer};
    TempRef<CSelection> selection{new CSelection(nullptr, nullptr, loose.Get())};
    // The flag is set before the focus is asked for, because it is what makes this selection a
    // temporary one when the focus is taken.
    selection->SetSelFlags(kSelTemporary, true);
    selection->SetPlfmFocus(true);
    // The frame passes the focus on to its MDI client.
    EXPECT_EQ(GetFocus(), made->ClientWindow());
    // Taking the focus switched the updates off and on again around it: one more suspension is
    // counted, and they are on at the end.
    EXPECT_EQ(made->UpdateSuspensions(), 2);
    EXPECT_TRUE(made->FrameUpdatesOn());

    desktop->ReleaseFrame();
    desktop->RemoveSubView(made, 0);
    desktop->Release();
    app->Release();
}

TEST_F(MDIFrameTest, APositionChangeWithANewSizeSizesTheFrameAndLeavesTheRestToTheDefault) {
    frame = MakeFrame();
    HWND window = frame->FrameWindow();
    // A known size is set first, so that the check after the message without a size can tell that
    // nothing changed.
    frame->SetSizeDirect(::TPoint{IntToFixed(300), IntToFixed(200)});
    LRESULT result = 0;
    WINDOWPOS pos{};
    pos.hwnd = window;
    pos.x = 10;
    pos.y = 20;
    pos.cx = 700;
    pos.cy = 500;
    // With this flag cx and cy carry no meaning, so the 700 × 500 above has to be ignored.
    pos.flags = kSWPNoSize;
    EXPECT_EQ(frame->WindowProc(window, kWMWindowPosChanged, 0, reinterpret_cast<LPARAM>(&pos),
                                &result, nullptr),
              kWindowProcPass);
    EXPECT_EQ(frame->Size(), (::TPoint{IntToFixed(300), IntToFixed(200)})) << "no size given";
    pos.flags = 0;
    EXPECT_EQ(frame->WindowProc(window, kWMWindowPosChanged, 0, reinterpret_cast<LPARAM>(&pos),
                                &result, nullptr),
              kWindowProcPass)
        << "the default processing sends the move and the size";
    // The view takes the client part of the outer rectangle.
    TRect insets;
    // The insets are offsets from the client rectangle to the outer one, negative at the left and
    // top. Right minus left is therefore the full width that the borders take, which is subtracted
    // from the 700 of the message.
    frame->SizeInfo(kSizeInfoFrameInsets, &insets);
    EXPECT_GT(insets.right - insets.left, 0);
    EXPECT_GT(insets.bottom - insets.top, 0);
    EXPECT_EQ(frame->Size(), (::TPoint{IntToFixed(700) - (insets.right - insets.left),
                                       IntToFixed(500) - (insets.bottom - insets.top)}));
    // The window's own size message then gives the client size.
    Show(frame);
    ShowWindow(window, kSWRestore);
    // The null window to insert after would ask for the top of the stack, and the flag makes
    // Windows ignore it.
    SetWindowPos(window, nullptr, 50, 60, 640, 480, kSWPNoZOrder);
    RECT inner;
    GetClientRect(window, &inner);
    EXPECT_EQ(frame->Size(), (::TPoint{IntToFixed(inner.right), IntToFixed(inner.bottom)}));
    ExpectOuterFrame(frame->ClientContainer(), 0, 0, inner.right, inner.bottom - kStatusbarHeight);
}

// ---- the frame's own window side ----

namespace {

// An application whose preferences hold the older persistent window list.
class CFrameStateApplication : public CApplication {
public:
    // Answers the same dictionary whatever the argument, and null until the test has set one. The
    // pointer is borrowed: the object that sets it keeps the reference and has to outlive this
    // application's use of it.
    CObjectDict* PreferencesDict(bool) override { return preferences; }
    CObjectDict* preferences = nullptr;
};

// A window access that notes how often it gave the target up.
class XFrameOtherAccess final : public XBase<TInterfaceList<Win::ISorvexWindowAccess>> {
public:
    void SetWindowIcon(const TResSpec*) override {}
    void AdoptWinWindow(HWND) override {}
    void Deactivate() override { ++deactivations; }
    // The count tells whether the call came once or again, which a plain flag would hide.
    int32_t deactivations = 0;
};

// What a layout measure reported.
class XFrameResults final : public XBase<TInterfaceList<ILayoutResults>> {
public:
    void SetMinimalSize(const TLayoutPoint& s) override { minimal = s; }
    void SetMaximalSize(const TLayoutPoint& s) override { maximal = s; }
    void SetBaseline(float) override {}
    void SetRectA(const TLayoutFrame&) override {}
    void SetRectB(const TLayoutFrame&) override {}
    void SetUserValue(uint32_t) override {}
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t) override {}
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t) override { return 0; }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }
    // The -1 marks a value that was never reported, as no measured size is negative. The tests use
    // it to see that one of the two sizes was left out.
    TLayoutPoint minimal{-1, -1};
    TLayoutPoint maximal{-1, -1};
};

// The older persistent window list in the preferences of an application of the test's own,
// with a record under the frame's view tag; the application before comes back at the end.
class TOlderWindowList {
public:
    // The application before is remembered ahead of everything else, so the destructor can restore
    // it. The windows dictionary is released once the preferences hold it, and the pointer kept
    // here is good only as long as they live.
    TOlderWindowList() : previous(gApplication) {
        application = new CFrameStateApplication;
        gApplication = application;
        preferences = new CObjectDict(nullptr, 0);
        windows = new CUDict(nullptr, 0, 0, 0);
        bool added = false;
        preferences->Set(kPrefWindowStates, windows, &added);
        windows->Release();
        application->preferences = preferences;
        // Setting the key makes an empty record and answers its position in the value list. The
        // tests check that it is above zero before they fill the record.
        index = windows->Set(kCMDIFrameClassTag, &added);
    }
    ~TOlderWindowList() {
        // The global is put back first, so that it never points at the application being released.
        // The preferences go last, because the application only borrowed them.
        gApplication = previous;
        application->Release();
        preferences->Release();
    }
    // A copy would restore the global and release the same objects a second time.
    TOlderWindowList(const TOlderWindowList&) = delete;
    TOlderWindowList& operator=(const TOlderWindowList&) = delete;
    CVarList* List() const { return static_cast<CVarList*>(windows->ValueList()); }

    CApplication* previous;
    CFrameStateApplication* application = nullptr;
    CObjectDict* preferences = nullptr;
    CUDict* windows = nullptr;
    int32_t index = 0;
};

} // namespace

TEST_F(MDIFrameTest, TheFrameTakesTheTargetForADockedPaletteAndGivesItBackOnce) {
    frame = MakeFrame();
    TempRef<Win::ISorvexWindowAccess> access(static_cast<Win::ISorvexWindowAccess*>(
        frame->AcquireInterface(Win::IID_ISorvexWindowAccess)));
    ASSERT_NE(access.Get(), nullptr);
    EXPECT_EQ(access.Get(), frame->WindowAccess());
    XFrameOtherAccess other;
    // Another window is put in front, so that the frame has someone to take the target from and
    // the call to Deactivate can be counted.
    gFrontWindowAccess = &other;
    EXPECT_FALSE(static_cast<CWindow*>(frame)->IsAppTarget());

    frame->BecomeActive();
    EXPECT_EQ(other.deactivations, 1) << "the window in front gives the target up";
    EXPECT_EQ(gFrontWindowAccess, access.Get());
    EXPECT_EQ(gTargetWindowAccess, access.Get());
    EXPECT_EQ(gFrontWndTargeteer.TargetObject(), frame);
    EXPECT_EQ(gTargetWndTargeteer.TargetObject(), frame);
    EXPECT_TRUE(static_cast<CWindow*>(frame)->IsAppTarget()) << "through the frame's own table";
    // The call on a frame already active must change nothing. Running through the change again
    // would deactivate whatever is in front, which is now the frame itself.
    frame->BecomeActive();
    EXPECT_EQ(other.deactivations, 1) << "an active frame stays as it is";

    access->Deactivate();
    EXPECT_FALSE(frame->IsActive());
    EXPECT_EQ(gFrontWindowAccess, nullptr);
    EXPECT_EQ(gTargetWindowAccess, nullptr);
    EXPECT_EQ(gFrontWndTargeteer.TargetObject(), nullptr);
    // The targeteer for the target window is cleared by the test, so the second activation starts
    // from an empty one.
    gTargetWndTargeteer.ClearTargetPiece(true);

    // A frame that goes while it holds the target leaves the globals empty.
    frame->BecomeActive();
    // The test's own reference and both targeteers let go of the frame first, so that the Release
    // below can be the last one. The global accesses are left for the frame to clear.
    access = TempRef<Win::ISorvexWindowAccess>();
    gFrontWndTargeteer.ClearTargetPiece(true);
    gTargetWndTargeteer.ClearTargetPiece(true);
    frame->Release();
    frame = nullptr;
    EXPECT_EQ(gFrontWindowAccess, nullptr);
    EXPECT_EQ(gTargetWindowAccess, nullptr);
}

TEST_F(MDIFrameTest, AnIconResourceThatIsMissingLeavesTheFrameWithoutANewIcon) {
    frame = MakeFrame();
    TempRef<Win::ISorvexWindowAccess> access(static_cast<Win::ISorvexWindowAccess*>(
        frame->AcquireInterface(Win::IID_ISorvexWindowAccess)));
    access->SetWindowIcon(nullptr);
    EXPECT_EQ(frame->Icon(), nullptr);
    TResSpec missing;
    // The number is one that no resource is expected to have, so the lookup fails. The frame must
    // then keep what it had, which is no icon, and the window must show none.
    missing.id = 0x7FF1;
    access->SetWindowIcon(&missing);
    EXPECT_EQ(frame->Icon(), nullptr);
    EXPECT_EQ(SendMessageW(frame->FrameWindow(), kWMGetIcon, kIconSmall, 0), 0);
}

TEST_F(MDIFrameTest, TheInsetsTheOuterFrameAndTheConversionAgree) {
    frame = MakeFrame();
    frame->SetLocation(::TPoint{IntToFixed(40), IntToFixed(30)});
    frame->SetSizeDirect(::TPoint{IntToFixed(600), IntToFixed(400)});
    TRect insets, outer;
    frame->SizeInfo(kSizeInfoFrameInsets, &insets);
    frame->SizeInfo(kSizeInfoNativeFrame, &outer);
    // The left inset is negative: added to the client's left edge of 40 it moves outwards. The top
    // one goes beyond the height of the title bar, since the border comes on top of it.
    EXPECT_EQ(insets.left, -IntToFixed(GetSystemMetrics(kSMCxFrame)));
    EXPECT_LT(insets.top, -IntToFixed(GetSystemMetrics(kSMCyCaption)));
    EXPECT_EQ(outer.left, IntToFixed(40) + insets.left);
    EXPECT_EQ(outer.top, IntToFixed(30) + insets.top);
    EXPECT_EQ(outer.right, IntToFixed(640) + insets.right);
    EXPECT_EQ(outer.bottom, IntToFixed(430) + insets.bottom);

    // The conversion grows by the insets and shrinks back.
    TRect r{IntToFixed(40), IntToFixed(30), IntToFixed(640), IntToFixed(430)};
    // With true the rectangle grows from the client part to the outer frame, with false it shrinks
    // back. The client part is 40, 30 to 640, 430, from the place and size set above.
    frame->ConvertFrame(&r, true);
    EXPECT_EQ(r, outer);
    frame->ConvertFrame(&r, false);
    EXPECT_EQ(r, (TRect{IntToFixed(40), IntToFixed(30), IntToFixed(640), IntToFixed(430)}));

    // Platform rectangles, and the points of the size and move messages.
    RECT platform{5, 6, 105, 206};
    TRect taken;
    // Here the flag gives the direction: true takes the platform rectangle into fixed-point
    // numbers, and false writes it back in whole pixels.
    frame->ConvertPlfmFrame(&taken, &platform, true);
    EXPECT_EQ(taken, (TRect{IntToFixed(5), IntToFixed(6), IntToFixed(105), IntToFixed(206)}));
    RECT back{};
    frame->ConvertPlfmFrame(&taken, &back, false);
    EXPECT_EQ(back.left, 5);
    EXPECT_EQ(back.bottom, 206);
    const POINT p{12, -3};
    ::TPoint sized, moved, untouched{7, 7};
    frame->WMSizeMoveToView(&p, &sized, kWMSize);
    frame->WMSizeMoveToView(&p, &moved, kWMMove);
    // Only the size and move messages carry a point to convert. For any other message the output
    // is left as it was, so the caller's 7, 7 survives.
    frame->WMSizeMoveToView(&p, &untouched, kWMPaint);
    EXPECT_EQ(sized, (::TPoint{IntToFixed(12), IntToFixed(-3)}));
    EXPECT_EQ(moved, sized);
    EXPECT_EQ(untouched, (::TPoint{7, 7}));
}

TEST_F(MDIFrameTest, TheFrameMeasuresTwoHundredByThreeHundredWhenItsPreferredSizeIsAsked) {
    frame = MakeFrame();
    TempRef<IComplexLayoutable> layoutable(
        static_cast<IComplexLayoutable*>(frame->AcquireInterface(IID_IComplexLayoutable)));
    ASSERT_NE(layoutable.Get(), nullptr);
    XFrameResults preferred, given;
    // The two calls differ only in the flag for the preferred size. With it the frame reports a
    // maximal size of 200 × 300 and no minimal one; without it the offered 640 × 480 comes back as
    // the minimal size.
    layoutable->CalcDesires(0, 640, 0, 480, 0, nullptr, true, nullptr, &preferred);
    layoutable->CalcDesires(0, 640, 0, 480, 0, nullptr, false, nullptr, &given);
    EXPECT_EQ(preferred.maximal.x, 200.0f);
    EXPECT_EQ(preferred.maximal.y, 300.0f);
    EXPECT_EQ(preferred.minimal.x, -1.0f) << "nothing else reported";
    EXPECT_EQ(given.minimal.x, 640.0f);
    EXPECT_EQ(given.minimal.y, 480.0f);
    // Laying the frame out places the children in the size.
    layoutable->Layout(TLayoutPoint{800, 600}, 0, nullptr, nullptr, nullptr);
    ExpectOuterFrame(frame->ClientContainer(), 0, 0, 800, 600 - kStatusbarHeight);
}

TEST_F(MDIFrameTest, TheMilieuIsTheActiveDocumentWindowsAndNoneWithoutOne) {
    frame = MakeFrame();
    uint32_t milieu[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(frame->Milieu(milieu), nullptr) << "the frame alone is no document window";
    // The caller's array must be left alone when there is no document window, so its values are
    // preset and the first one is checked again.
    EXPECT_EQ(milieu[0], 1u);
}

TEST_F(MDIFrameTest, AFirstStartTakesThePlaceTheOlderWindowListKept) {
    // The older list: a record under the frame's view tag with its size, its centre on the
    // work area, and the states "not maximised" and "children maximised".
    TOlderWindowList older;
    ASSERT_GT(older.index, 0);
    {
        // The access is closed with this block, before the frame reads the record.
        TTaggedListAccess record(older.List(), older.index, 0);
        const uint16_t states = 0x0001;
        record.SetTypedData(0x22A81A, 0x34080, &states, sizeof states);
        TWindowPos pos;
        // The centre is a fraction with 0x10000 as the whole: 0x4000 is a quarter of 1920, so 480,
        // and 0x8000 is half of 1040, so 520. The size of 800 × 600 is then laid half to each
        // side.
        pos.hCentre = 0x4000; // a quarter across
        pos.vCentre = 0x8000;
        pos.visibleWidth = 0x4000;
        pos.visibleHeight = 0x4000;
        uint8_t stored[kStoredWindowPosSize];
        // The position goes through its stored form, a byte buffer of fixed size, and not as the
        // structure itself, whose layout in memory may differ.
        StoreWindowPos(pos, stored);
        record.SetTypedData(kElemWindowPos, kTypeWindowPos, stored, sizeof stored);
        const int16_t size[2] = {800, 600};
        record.SetTypedData(kElemWindowSize, kTypeWindowSize, size, sizeof size);
    }
    frame = MakeFrame();
    ASSERT_TRUE(frame->DictionaryIsNew());
    RECT normal{};
    frame->CalcNormalRect(&normal);
    // Centred a quarter across the 1920 × 1040 work area and half down it.
    ExpectRect(normal, 480 - 400, 520 - 300, 480 + 400, 520 + 300);
    EXPECT_TRUE(frame->PersStateRestored());
    EXPECT_FALSE(frame->IsMaximizedStored()) << "bit 0 set: not maximised";
    EXPECT_TRUE(frame->ChildsMaximized());

    // Saving writes the frame's own size and position back into a record.
    frame->SetLocation(::TPoint{IntToFixed(100), IntToFixed(50)});
    frame->SetSizeDirect(::TPoint{IntToFixed(1000), IntToFixed(700)});
    TTaggedMallocAccess unchanged(0);
    // The frame took its place from the list and has not moved since the list was read as far as
    // it knows, so saving must write no size. A missing entry shows as a negative length.
    frame->SavePersState(&unchanged);
    int16_t savedSize[2] = {};
    EXPECT_LT(unchanged.GetTypedData(kElemWindowSize, kTypeWindowSize, savedSize, sizeof savedSize),
              0)
        << "a window of the list that has not moved keeps its record";
    // This marks the placement as changed. Only after it does saving put the size into the record,
    // and a fresh record is used so that nothing of the first attempt can be mistaken for it.
    frame->PersPosOrSizeChanged();
    TTaggedMallocAccess saved(0);
    frame->SavePersState(&saved);
    ASSERT_EQ(saved.GetTypedData(kElemWindowSize, kTypeWindowSize, savedSize, sizeof savedSize),
              kStoredWindowSizeSize);
    TRect outer;
    frame->DispatchSizeInfo(CView::kSizeOuterFrame2, &outer);
    // The saved size is that of the outer frame, borders included, rounded to whole pixels, and
    // not the 1000 × 700 of the client part.
    EXPECT_EQ(savedSize[0], FixedRound(outer.right - outer.left));
    EXPECT_EQ(savedSize[1], FixedRound(outer.bottom - outer.top));

    // The placement on the screens always carries the size.
    TempRef<ICollectionService> collections(AcquireCollectionService());
    TempRef<IMutableDictionary> info(static_cast<IMutableDictionary*>(
        collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
    static_cast<CWindow*>(frame)->FlattenGeometry(false, info.Get());
    // Width is stored as a float in pixels, so the fixed-point difference is divided by kFixedOne.
    // No change has to be marked for this dictionary.
    EXPECT_EQ(info->GetNumber(info->KeyForName("Width"), 0),
              static_cast<float>(outer.right - outer.left) / kFixedOne);
    // The frame goes here and not in TearDown, because the older list and its application are
    // destroyed when the test body ends, which is before TearDown runs.
    frame->Release();
    frame = nullptr;
}

TEST_F(MDIFrameTest, AnOlderRecordWithoutTheMaximisedStatesLeavesTheFrameRestored) {
    TOlderWindowList older;
    ASSERT_GT(older.index, 0);
    frame = MakeFrame();
    RECT normal{};
    frame->CalcNormalRect(&normal);
    // Without size and position: 0.8 of the work area, centred.
    EXPECT_EQ(normal.right - normal.left, 1536);
    EXPECT_EQ(normal.bottom - normal.top, 832);
    EXPECT_EQ(normal.left, 192);
    // A missing state entry reads as a restored frame, unlike a first start without any older
    // list, which opens maximised. The children still count as maximised.
    EXPECT_FALSE(frame->IsMaximizedStored());
    EXPECT_TRUE(frame->ChildsMaximized());
    frame->Release();
    frame = nullptr;
}

} // namespace WinMDIFrameTests
