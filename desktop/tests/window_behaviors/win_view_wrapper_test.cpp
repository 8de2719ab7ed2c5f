// View wrappers and the mouse-in-region watcher on headless windows: the wrappers' classes and
// styles, their windows sized to the view's shape, painting that does not nest, the background
// erased like the parent's; the watcher's start, its leave tracking armed after the timer, the
// moves that end it and the ends of its window.
#include "desktop/window_behaviors/mouse_in_region_watcher.h"
#include "desktop/window_behaviors/view_wrapper.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view.h"
#include "ui/views/view_behavior.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Sorvex::IMouseInRegionWatcher;
using Sorvex::IMouseInRegionWatcherEvent;
using Sorvex::TInterfaceList;
using Sorvex::XBase;
using Sorvex::Win::IWindowProcRegistry;
using Sorvex::Win::IWinWindowAccess;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

constexpr char16_t kVwWindowClass[] = u"ViewWrapperTestWindow";
constexpr LRESULT kVwParentColourAnswer = 0x5A5A;

// Turns whole pixels into the 16.16 units the views measure in, so VwPx(2) plus half of kFixedOne
// stands for 2.5 pixels.
constexpr Fixed VwPx(int32_t v) {
    return IntToFixed(v);
}

// The top-level's default procedure: answers the static colour request with a mark.
LRESULT VwDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The mark can only come from this top-level's procedure. When a child wrapper's static colour
    // request returns it, the request must have travelled up to the parent.
    if (message == kWMCtlColorStatic) return kVwParentColourAnswer;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The top-level behaviour: a pop-up at (100, 50), 200 x 150.
class CVwRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        // The registry carries VwDefault to the window as the creation parameter, which Windows
        // passes on in the creation messages. The local reference is dropped when this method
        // returns.
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&VwDefault, false));
        // The position and size repeat those the fixture gives the root view. A pop-up without a
        // border has its client origin at its corner, so a point in the root view and a client
        // pixel have the same numbers.
        HWND made = CreateWindowExW(0, kVwWindowClass, u"", kWSPopup | kWSVisible, 100, 50, 200,
                                    150, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// A view that takes a selection of a given level, may contain controls, may throw or paint
// again while it draws, and counts its displays.
class CVwView final : public CContainer {
public:
    int32_t AquireSel(uint16_t how) override {
        // Only a request of kind 0 gets the level set by the test; other kinds keep the
        // container's own behaviour.
        return how == 0 ? selectionLevel : CContainer::AquireSel(how);
    }
    bool HasFeature(uint32_t feature) override {
        // Clearing containsControls does not force a "no" for this feature: the question then
        // falls through to the container's answer.
        return (feature == 0x710B7 && containsControls) || CContainer::HasFeature(feature);
    }
    void Display(IFocus* focus, uint16_t flags) override {
        // Counted before the hook runs, so a display that throws still counts. The test of the
        // throwing view relies on this when it expects 2.
        ++displays;
        // Runs inside the wrapper's paint but before the container draws, which lets a test
        // re-enter the window procedure or throw at that point.
        if (whileDrawing) whileDrawing();
        CContainer::Display(focus, flags);
    }
    void Draw(IFocus* focus, uint16_t pass) override {
        passes.push_back(pass);
        CContainer::Draw(focus, pass);
    }
    // Full red in 16-bit channels, which reads back as the pixel 0xFFFF0000. The paint and print
    // tests recognise an erased background by it.
    RInk BackgroundInk() override { return RInk(TDirectColor(kColorRGB, 0xFFFF, 0, 0)); }
    int32_t selectionLevel = 0;
    bool containsControls = false;
    int32_t displays = 0;
    std::vector<uint16_t> passes;
    std::function<void()> whileDrawing;
};

// Gives its view a shape that sticks out of the frame by the given 16.16 amounts.
class CVwShapeBehavior final : public CViewBehavior {
public:
    // Starts from the view's current outer frame on each call and moves every edge outwards by its
    // own amount. A 40 wide frame with 2.5 on the left and 1 on the right gives a shape 43.5 wide.
    RShape GetViewShape(int16_t) override {
        CView* view = View();
        TRect frame;
        view->DispatchSizeInfo(CView::kSizeOuterFrame, &frame);
        TRect shape(frame.left - out[0], frame.top - out[1], frame.right + out[2],
                    frame.bottom + out[3]);
        // The rectangle is a local, so the shape must take a copy and not keep the pointer.
        return RShape(kShapeRect, &shape, kShapeCopy);
    }
    // In the order left, top, right, bottom. Negative amounts pull the edge inside the frame.
    Fixed out[4] = {0, 0, 0, 0};
};

// Counts the leaves it is told of.
class XVwClient final : public XBase<TInterfaceList<IMouseInRegionWatcherEvent>> {
public:
    void MouseLeft() override { ++left; }
    int32_t left = 0;
};

// Builds a desktop view with a root view in it and gives the root a real top-level window through
// its behaviour. Tests add views with Sub and put windows on them with Wrap; both record what they
// made so that TearDown can undo it in order. Derived fixtures change the set-up through
// classBrush and bufferedRoot.
class ViewWrapperTest : public LoomTest {
public:
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kVwWindowClass;
        // Read here once, so a derived fixture has to set classBrush before it calls this SetUp.
        description.hbrBackground = classBrush;
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(VwPx(1000), VwPx(800)));
        root = new CContainer;
        root->SetLocation(TPoint(VwPx(100), VwPx(50)));
        root->SetSizeDirect(TPoint(VwPx(200), VwPx(150)));
        // Set before the window is created, so that the behaviour finds the root already marked as
        // buffered.
        if (bufferedRoot) root->SetViewFlags(kViewDoubleBuffered, true);
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        // The behaviour is built as a part of the root's aggregate, with the view's outer unknown
        // as its identity. This reference is only needed while it is constructed and attached.
        TempRef<IVLUnknown> outer(root->AcquireAggregation(IID_IVLUnknown));
        rootBehavior = new CVwRootBehavior(root, 0, outer.Get());
        rootBehavior->AddTo(root);
        rootBehavior->Release(); // the aggregate keeps it
        rootBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(rootBehavior->WinWindow(), nullptr);
    }
    // The order matters. Windows go first, children before parents, while the views that keep
    // their behaviours alive still exist. The views follow, the latest first, so that a sub-view's
    // reference goes before its super-view's. The class comes after them because Windows refuses
    // to unregister a class that still has windows.
    void TearDown() override {
        for (CWinWindowBehavior* b : wrappers)
            b->DestroyWinWindow(true);
        if (rootBehavior) rootBehavior->DestroyWinWindow(true);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        if (root) root->Release();
        if (desktop) desktop->Release();
        UnregisterClassW(kVwWindowClass, nullptr);
        LoomTest::TearDown();
    }
    // Places the view in its super-view's coordinates, in whole pixels. The reference from new
    // stays with the fixture, so the pointer remains valid until TearDown even when a test removes
    // the view from its super-view.
    CVwView* Sub(CView* super, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* v = new CVwView;
        v->SetLocation(TPoint(VwPx(x), VwPx(y)));
        v->SetSizeDirect(TPoint(VwPx(w), VwPx(h)));
        super->AddSubView(v, nullptr, 0);
        views.push_back(v);
        return v;
    }
    // Wraps the view and gives the wrapper its window.
    CWinViewWrapper* Wrap(CView* view) {
        // There is no AddTo here, unlike for the root's behaviour. The wrapper is used after its
        // creating reference is released, so the view's aggregate must hold it from construction
        // on, and the returned pointer is valid only as long as the view is.
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* wrapper = new CWinViewWrapper(view, view, outer.Get());
        wrapper->Release();
        // Put at the front because a wrapper's window can be the parent of a later one. TearDown
        // walks the list forwards and so destroys children first.
        wrappers.insert(wrappers.begin(), wrapper);
        // The parent is the window of the nearest wrapped view above, or the root's. Views have to
        // be wrapped from the outside in for the windows to nest.
        wrapper->DoCreateWinWindow(wrapper->GetParentWinWindow());
        return wrapper;
    }
    // GetWindowRect answers in screen coordinates, and a null source window tells MapWindowPoints
    // to map from the screen. The rectangle is passed as its two corner points: a window at screen
    // (117, 77) under the root at (100, 50) gives (17, 27).
    static RECT RectInParent(HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // The colour the window's background was erased in, as the drawing layer keeps it.
    static uint32_t ErasedColour(HWND window, LRESULT* answer) {
        HDC context = GetDC(window);
        *answer = SendMessageW(window, kWMEraseBkgnd, reinterpret_cast<WPARAM>(context), 0);
        uint32_t pixel = 0;
        // The surface is addressed in its own pixels, so the context's origin is added to reach
        // the client point (1, 1).
        context->surface->GetPixel(context->originX + 1, context->originY + 1, &pixel);
        ReleaseDC(window, context);
        // The alpha byte is forced to opaque so that the result can be compared with ARGB colours
        // whatever the surface stores there.
        return pixel | 0xFF000000;
    }
    // The pixel at the window's client point as the drawing layer keeps it.
    static uint32_t PixelOf(HWND window, int32_t x, int32_t y) {
        HDC context = GetDC(window);
        uint32_t pixel = 0;
        context->surface->GetPixel(context->originX + x, context->originY + y, &pixel);
        ReleaseDC(window, context);
        return pixel | 0xFF000000;
    }
    // Runs the queue until `done` or a second has gone.
    static bool PumpUntil(const std::function<bool()>& done) {
        // Up to 200 rounds with 5 milliseconds between them make the second. Each round empties
        // the queue before it looks again, because a timer only takes effect once its message is
        // dispatched.
        for (int i = 0; i < 200 && !done(); ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
                DispatchMessageW(&message);
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more, so a condition met in the last round still counts.
        return done();
    }

    // Null means that the root's window class has no background brush.
    HBRUSH classBrush = nullptr;
    bool bufferedRoot = false;
    CContainer* desktop = nullptr;
    CContainer* root = nullptr;
    CVwRootBehavior* rootBehavior = nullptr;
    // Holds one reference to each view, released in TearDown.
    std::vector<CView*> views;
    std::vector<CWinWindowBehavior*> wrappers; // newest first
};

// ---- wrappers ----

TEST_F(ViewWrapperTest, EachWrapperClassIsRegisteredOnce) {
    // The first call for each kind registers the class and later calls must give the same atom,
    // since registering a name twice fails in Windows.
    const ATOM plain = CWinViewWrapper::WrapperClass(false);
    const ATOM buffered = CWinViewWrapper::WrapperClass(true);
    ASSERT_NE(plain, 0);
    ASSERT_NE(buffered, 0);
    EXPECT_NE(plain, buffered);
    EXPECT_EQ(CWinViewWrapper::WrapperClass(false), plain);
    EXPECT_EQ(CWinViewWrapper::WrapperClass(true), buffered);
    WNDCLASSEXW known;
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"WinViewWrapper", &known));
    EXPECT_EQ(known.lpfnWndProc, &WinWindowProc);
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"WinViewWrapperBuffered", &known));
    EXPECT_EQ(CWinViewWrapper::IsAppThemedCached(), kAppNotThemed);
    EXPECT_EQ(CWinViewWrapper::sClass.tag, 0x33A842u);
}

// The level decides first: 40 adds the style bits 0x30000 and leaves the extended bit off even
// though the view contains controls. At 39 the controls count and bring the extended bit 0x10000.
// With neither, only 0x40000000 remains.
TEST_F(ViewWrapperTest, TheStylesFollowTheViewsSelectionLevelAndControls) {
    struct TCase {
        int32_t selectionLevel;
        bool controls;
        uint32_t style;
        uint32_t exStyle;
    };
    const TCase cases[] = {
        {40, true, 0x40030000, 0},
        {39, true, 0x40000000, 0x10000},
        {0, false, 0x40000000, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.selectionLevel);
        CVwView* view = Sub(root, 10, 10, 30, 30);
        // Both answers are set before Wrap, because the styles are chosen when the window is
        // created.
        view->selectionLevel = c.selectionLevel;
        view->containsControls = c.controls;
        CWinViewWrapper* wrapper = Wrap(view);
        HWND window = wrapper->WinWindow();
        ASSERT_NE(window, nullptr);
        // Limits the comparison to the bits the wrapper chooses. The pop-up bit is included so
        // that a wrapper made as a pop-up would fail, while unrelated bits such as visibility are
        // ignored.
        constexpr uint32_t kChosen = 0x40030000 | kWSPopup;
        EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(window, kGWLStyle)) & kChosen, c.style);
        EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(window, kGWLExStyle)) & 0x10000u, c.exStyle);
    }
}

TEST_F(ViewWrapperTest, TheWindowReachesAsFarBeyondTheFrameAsTheShapeInWholePixels) {
    CVwView* view = Sub(root, 20, 30, 40, 50);
    auto* shape = new CVwShapeBehavior;
    // Attached before Wrap, so the shape already sticks out when the window's first size is worked
    // out.
    shape->AddTo(view);
    shape->Release();
    // Out by 2.5, 3, 1 and a quarter: the window grows by 3, 3, 1 and 1.
    shape->out[0] = VwPx(2) + kFixedOne / 2;
    shape->out[1] = VwPx(3);
    shape->out[2] = VwPx(1);
    // Any fraction counts as a whole pixel, so nothing of the shape is cut off. The frame (20, 30,
    // 60, 80) becomes (20-3, 30-3, 60+1, 80+1), which is (17, 27, 61, 81).
    shape->out[3] = kFixedOne / 4;
    CWinViewWrapper* wrapper = Wrap(view);
    ASSERT_NE(wrapper->WinWindow(), nullptr);
    EXPECT_EQ(RectInParent(wrapper->WinWindow()), (RECT{17, 27, 61, 81}));
    // The insets come in the order left, top, right, bottom, like the shape's amounts.
    int16_t insets[4];
    wrapper->Insets(insets);
    EXPECT_EQ(std::vector<int16_t>(insets, insets + 4), (std::vector<int16_t>{3, 3, 1, 1}));
    // The window's pixel (3, 3) is the view's origin.
    EXPECT_EQ(wrapper->ViewPosToWinPos(wrapper->WinPosToViewPos(POINT{3, 3})), (TIntPoint{3, 3}));
    TPoint pos, size;
    // The reverse of the sizing above: position 17+3 and 27+3 gives (20, 30), and size 44-3-1 and
    // 54-3-1 gives 40 by 50.
    const POINT windowPos{17, 27}, windowSize{44, 54};
    wrapper->WinWindowPosToViewPos(&windowPos, &windowSize, &pos, &size);
    EXPECT_EQ(pos, TPoint(VwPx(20), VwPx(30)));
    EXPECT_EQ(size, TPoint(VwPx(40), VwPx(50)));

    // The shape changes: the insets stay until the view's size or place changes.
    shape->out[0] = shape->out[1] = shape->out[2] = shape->out[3] = 0;
    // The wrapper answers from the insets it stored, without asking for the shape again.
    wrapper->Insets(insets);
    EXPECT_EQ(insets[0], 3);
    view->SetSizeDirect(TPoint(VwPx(44), VwPx(50)));
    // The notice makes the wrapper measure the shape again. The amounts are zero by now, so the
    // window falls back to the frame: 20 plus the new width 44 gives the right edge 64.
    view->HandleDeltaNoti(CView::kDeltaResized, nullptr);
    wrapper->Insets(insets);
    EXPECT_EQ(std::vector<int16_t>(insets, insets + 4), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(RectInParent(wrapper->WinWindow()), (RECT{20, 30, 64, 80}));
}

TEST_F(ViewWrapperTest, AViewInsideItsFrameGetsAWindowOfTheFramesSize) {
    CVwView* view = Sub(root, 20, 30, 40, 50);
    auto* shape = new CVwShapeBehavior;
    shape->AddTo(view);
    shape->Release();
    // The shape is now 4 pixels inside each edge. The insets stop at zero, so the window keeps
    // (20, 30, 60, 80) and does not shrink to (24, 34, 56, 76).
    shape->out[0] = shape->out[1] = shape->out[2] = shape->out[3] = -VwPx(4);
    CWinViewWrapper* wrapper = Wrap(view);
    EXPECT_EQ(RectInParent(wrapper->WinWindow()), (RECT{20, 30, 60, 80}));
}

TEST_F(ViewWrapperTest, ANestedPaintIsAnsweredWithoutDrawing) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    CWinViewWrapper* wrapper = Wrap(view);
    HWND window = wrapper->WinWindow();
    ShowWindow(window, kSWShowNA);
    LRESULT nested = -1;
    int32_t nestedAnswer = -1;
    // Sends a second paint from within the first. The wrapper's painting flag is up at that point,
    // so the inner message is reported as handled without reaching Display; otherwise the hook
    // would call itself without end.
    view->whileDrawing = [&] {
        nestedAnswer = wrapper->WindowProc(window, kWMPaint, 0, 0, &nested, nullptr);
        EXPECT_TRUE(wrapper->WrapperFlags() & kWrapperPainting);
    };
    InvalidateRect(window, nullptr, 1);
    LRESULT result = -1;
    EXPECT_EQ(wrapper->WindowProc(window, kWMPaint, 0, 0, &result, nullptr), kWindowProcHandled);
    // One display for two paint messages: only the outer one drew.
    EXPECT_EQ(view->displays, 1);
    EXPECT_EQ(nestedAnswer, kWindowProcHandled);
    EXPECT_FALSE(wrapper->WrapperFlags() & kWrapperPainting);
    RECT left;
    // No update region is left, so Windows has no reason to send another paint message.
    EXPECT_FALSE(GetUpdateRect(window, &left, 0));
}

TEST_F(ViewWrapperTest, AViewThatThrowsWhilePaintingLeavesTheWrapperReadyToPaintAgain) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    CWinViewWrapper* wrapper = Wrap(view);
    HWND window = wrapper->WinWindow();
    ShowWindow(window, kSWShowNA);
    // The error leaves Display in the middle of the paint and must pass through WindowProc to the
    // caller, with the wrapper's clean-up done on the way.
    view->whileDrawing = [] { ThrowError(kStatusBadParameter); };
    InvalidateRect(window, nullptr, 1);
    LRESULT result = 0;
    EXPECT_ERROR_STATUS(wrapper->WindowProc(window, kWMPaint, 0, 0, &result, nullptr),
                        kStatusBadParameter);
    // Were the flag still set, each later paint would be taken for a nested one and the view would
    // never be drawn again.
    EXPECT_FALSE(wrapper->WrapperFlags() & kWrapperPainting);
    // The paint was closed: nothing is left to paint.
    RECT left;
    EXPECT_FALSE(GetUpdateRect(window, &left, 0));
    view->whileDrawing = nullptr;
    InvalidateRect(window, nullptr, 1);
    EXPECT_EQ(wrapper->WindowProc(window, kWMPaint, 0, 0, &result, nullptr), kWindowProcHandled);
    // One for the display that threw, which was counted before the error, and one for the paint
    // that went through.
    EXPECT_EQ(view->displays, 2);
}

TEST_F(ViewWrapperTest, CloseStaticColoursAndPositionChangesOfAWrapper) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    CWinViewWrapper* wrapper = Wrap(view);
    HWND window = wrapper->WinWindow();
    // The close message is answered with 0 and goes no further. The default procedure would
    // destroy the window while its view still relies on it.
    EXPECT_EQ(SendMessageW(window, kWMClose, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    // The parent answers for the wrapper's static colours.
    EXPECT_EQ(SendMessageW(window, kWMCtlColorStatic, 0, 0), kVwParentColourAnswer);
    // A transparent wrapper keeps no bits when it moves or is sized, but a pure z-order change
    // is left alone.
    SetWindowLongW(window, kGWLExStyle, GetWindowLongW(window, kGWLExStyle) | kWSExTransparent);
    struct TCase {
        uint32_t flags;
        bool noCopyBits;
    };
    // The first case moves the window and the second sizes it; both make Windows copy old pixels
    // that, under a transparent window, belong to the background. With both flags set neither
    // happens, and the flags must stay as they were.
    for (const TCase c : {TCase{kSWPNoSize, true}, TCase{kSWPNoMove, true},
                          TCase{kSWPNoSize | kSWPNoMove, false}}) {
        WINDOWPOS pos;
        pos.flags = c.flags;
        LRESULT result = 0;
        wrapper->WindowProc(window, kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&pos),
                            &result, nullptr);
        EXPECT_EQ((pos.flags & kSWPNoCopyBits) != 0, c.noCopyBits) << c.flags;
    }
}

TEST_F(ViewWrapperTest, ATransparentWrapperIsErasedLikeItsParentOrInButtonFaceInAPopUp) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    // Transparent means that the wrapper looks for its background among its ancestors and does not
    // use the view's own ink.
    view->SetStateB(CView::kStateBTransparent, true);
    CWinViewWrapper* wrapper = Wrap(view);
    LRESULT answer = 0;
    // The root's class has no brush and the root is a pop-up.
    EXPECT_EQ(ErasedColour(wrapper->WinWindow(), &answer), HostSystemColorArgb(kColorBtnFace));
    // A result of 1 tells Windows that the background is done, so the next paint does not ask for
    // it again.
    EXPECT_EQ(answer, 1);
}

// The running tool: counts the mouse-downs it is offered.
class CVwTool final : public CMouseCommand {
public:
    int32_t HandleMouseDown(CView*, uint8_t, TPoint*, uint32_t, uint8_t, int32_t,
                            TEventData*) override {
        ++downs;
        return 1;
    }
    int32_t downs = 0;
};

TEST_F(ViewWrapperTest, AWrappersMouseDownsGoToTheRunningToolWhateverItsFlags) {
    CWinViewWrapper* wrapper = Wrap(Sub(root, 10, 10, 30, 30));
    CVwTool tool;
    // The running command is a global and the tool lives on the stack. The old value has to be put
    // back before the test returns, or the pointer would dangle.
    CCommand* const before = gMouseCommand;
    gMouseCommand = &tool;
    // Three buttons, each as a press and as a double-click. The second press of a double-click
    // arrives under its own message number, so a tool would miss it if only plain presses were
    // passed on.
    const uint32_t downs[] = {kWMLButtonDown,   kWMLButtonDblClk, kWMRButtonDown,
                              kWMRButtonDblClk, kWMMButtonDown,   kWMMButtonDblClk};
    for (uint32_t message : downs) {
        LRESULT result = 0;
        // The position is packed with y in the high word and x in the low one: (3, 4) in the
        // wrapper's client pixels.
        wrapper->WindowProc(wrapper->WinWindow(), message, 0, 0x00040003, &result, nullptr);
    }
    gMouseCommand = before;
    EXPECT_EQ(tool.downs, 6);
}

class ViewWrapperBrushTest : public ViewWrapperTest {
public:
    void SetUp() override {
        // Windows accepts a system colour in place of a class brush as its index plus one, so that
        // index 0 is not mistaken for no brush. It must be set before the base SetUp, which
        // registers the class with it.
        classBrush = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(kColorInfoBk + 1));
        ViewWrapperTest::SetUp();
    }
};

TEST_F(ViewWrapperBrushTest, AWrapperTakesTheFirstAncestorsClassBrush) {
    CVwView* outerView = Sub(root, 10, 10, 100, 100);
    outerView->SetStateB(CView::kStateBTransparent, true);
    CWinViewWrapper* outerWrapper = Wrap(outerView);
    CVwView* view = Sub(outerView, 10, 10, 30, 30);
    view->SetStateB(CView::kStateBTransparent, true);
    CWinViewWrapper* wrapper = Wrap(view);
    // The search for a brush goes up through the window parents, so the test first makes sure that
    // the outer wrapper really lies between this one and the root.
    ASSERT_EQ(GetParent(wrapper->WinWindow()), outerWrapper->WinWindow());
    LRESULT answer = 0;
    // The wrapper classes have no brush: the root's is found above them.
    EXPECT_EQ(ErasedColour(wrapper->WinWindow(), &answer), HostSystemColorArgb(kColorInfoBk));
    EXPECT_EQ(answer, 1);
    // An opaque view that does not erase itself leaves the background alone.
    view->SetStateB(CView::kStateBTransparent, false);
    HDC context = GetDC(wrapper->WinWindow());
    LRESULT result = 0;
    EXPECT_EQ(wrapper->WindowProc(wrapper->WinWindow(), kWMEraseBkgnd,
                                  reinterpret_cast<WPARAM>(context), 0, &result, nullptr),
              kWindowProcHandled);
    // Handled, but with the answer 0, which tells Windows that the background is still to be
    // erased. The paint that follows is then asked to do it.
    EXPECT_EQ(result, 0);
    ReleaseDC(wrapper->WinWindow(), context);
}

TEST_F(ViewWrapperTest, APaintThatAsksForErasingFillsTheViewsBackgroundFirst) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    CWinViewWrapper* wrapper = Wrap(view);
    HWND window = wrapper->WinWindow();
    ShowWindow(window, kSWShowNA);
    // The last argument asks for the background to be erased as part of the next paint.
    InvalidateRect(window, nullptr, 1);
    LRESULT result = 0;
    EXPECT_EQ(wrapper->WindowProc(window, kWMPaint, 0, 0, &result, nullptr), kWindowProcHandled);
    EXPECT_EQ(view->displays, 1);
    // Red is the view's background ink, and the wrapper's class has no brush that could have
    // produced it.
    EXPECT_EQ(PixelOf(window, 5, 5), 0xFFFF0000u);
}

TEST_F(ViewWrapperTest, PrintingTheClientDrawsTheViewAfterItsBackgroundWhenAsked) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    CWinViewWrapper* wrapper = Wrap(view);
    HWND window = wrapper->WinWindow();
    // The context holds the window-text colour before; the background ink is red.
    const uint32_t kept = HostSystemColorArgb(kColorWindowText) | 0xFF000000;
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase);
        HDC context = GetDC(window);
        // Fills the area with a colour other than the ink, so the pixel read afterwards shows
        // whether the background was painted over it or left alone.
        HostFillSystemColor(context, RECT{0, 0, 30, 30}, kColorWindowText);
        const int32_t before = view->displays;
        const LPARAM flags = erase ? kPRFClient | kPRFEraseBkgnd : kPRFClient;
        EXPECT_EQ(SendMessageW(window, kWMPrintClient, reinterpret_cast<WPARAM>(context), flags),
                  0);
        // The view is drawn in both cases; the erase flag only decides about the background below
        // it.
        EXPECT_EQ(view->displays, before + 1);
        uint32_t pixel = 0;
        // Read before the context is released, as the surface is reached through it.
        context->surface->GetPixel(context->originX + 5, context->originY + 5, &pixel);
        ReleaseDC(window, context);
        EXPECT_EQ(pixel | 0xFF000000, erase ? 0xFFFF0000u : kept);
    }
}

TEST_F(ViewWrapperTest, AnOpaqueViewThatErasesItselfDrawsItsBackgroundPass) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    // With this state an opaque view paints its own background, in contrast to the plain opaque
    // view, whose erase request is answered with 0.
    view->SetStateB(CView::kStateBCustomErase, true);
    CWinViewWrapper* wrapper = Wrap(view);
    HWND window = wrapper->WinWindow();
    HDC context = GetDC(window);
    LRESULT result = 0;
    EXPECT_EQ(wrapper->WindowProc(window, kWMEraseBkgnd, reinterpret_cast<WPARAM>(context), 0,
                                  &result, nullptr),
              kWindowProcHandled);
    ReleaseDC(window, context);
    EXPECT_EQ(result, 1);
    // Exactly one Draw, with pass 2: erasing must not draw the view's content as well.
    EXPECT_EQ(view->passes, (std::vector<uint16_t>{2}));
}

TEST_F(ViewWrapperTest, ADoubleBufferedViewGetsTheBufferedClass) {
    CVwView* view = Sub(root, 10, 10, 30, 30);
    // Set before Wrap, since a window's class is fixed when it is created.
    view->SetViewFlags(kViewDoubleBuffered, true);
    CWinViewWrapper* wrapper = Wrap(view);
    ASSERT_NE(wrapper->BackBuffer(), nullptr);
    char16_t name[32] = {};
    GetClassNameW(wrapper->WinWindow(), name, 32);
    EXPECT_EQ(std::u16string(name), u"WinViewWrapperBuffered");
}

TEST_F(ViewWrapperTest, AWrappersSubViewsGetWrappersOnlyWhereItsViewHoldsWindowsAndNoBuffer) {
    struct TCase {
        bool holdsWindows;
        bool underBackBuffer;
        bool subWrapped;
    };
    // The sub-view gets a wrapper in the first case only. Without windows to lie among it can draw
    // in its super-view's wrapper, and under a back buffer it has to draw into that buffer.
    const TCase cases[] = {
        {true, false, true},
        {false, false, false},
        {true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holdsWindows << c.underBackBuffer);
        CVwView* view = Sub(root, 10, 10, 100, 100);
        view->SetPlatformFlags(kPlatformHasWinChildren, c.holdsWindows);
        CVwView* drawer = Sub(view, 10, 10, 20, 20);
        // Declares the need that makes the view a candidate for a wrapper; without it there would
        // be nothing for CreateViewWrappers to decide.
        drawer->DeclareHINeeds(0x1, 0);
        CWinViewWrapper* wrapper = Wrap(view);
        wrapper->CreateViewWrappers(c.underBackBuffer);
        CBehavior* made = drawer->FindBehavior(kCWinViewWrapperClassTag);
        EXPECT_EQ(made != nullptr, c.subWrapped);
        // This wrapper was not made through Wrap, so it is entered by hand, in front of its
        // parent, for TearDown to destroy.
        if (made) wrappers.insert(wrappers.begin(), static_cast<CWinWindowBehavior*>(made));
        // When the sub-view has no window of its own, its mouse-downs arrive at the wrapper's
        // window, and the wrapper has to dispatch them.
        EXPECT_EQ((wrapper->StateFlags() & kWinStateDispatchesMouseDowns) != 0, !c.subWrapped);
        // Empties the root for the next case. The fixture's references keep both views and their
        // wrappers alive until TearDown.
        root->RemoveSubView(view, 0);
    }
}

TEST_F(ViewWrapperTest, ALaterNeedBelowAWrapperIsMetOnlyWhenItHoldsWindows) {
    CVwView* view = Sub(root, 10, 10, 100, 100);
    CWinViewWrapper* wrapper = Wrap(view);
    CVwView* drawer = Sub(view, 10, 10, 20, 20);
    drawer->DeclareHINeeds(0x1, 0);
    // Nothing below the wrapper has a window: the drawer draws in the wrapper's.
    wrapper->SubViewNeedsUISupport(drawer);
    EXPECT_EQ(drawer->FindBehavior(kCWinViewWrapperClassTag), nullptr);
    // A windowed view below: the drawer needs a window of its own to lie among it.
    CVwView* native = Sub(view, 50, 50, 20, 20);
    // Giving this view a window is enough to change the answer for the drawer: the test sets no
    // platform flag by hand.
    Wrap(native);
    wrapper->SubViewNeedsUISupport(drawer);
    auto* made = static_cast<CWinWindowBehavior*>(drawer->FindBehavior(kCWinViewWrapperClassTag));
    ASSERT_NE(made, nullptr);
    wrappers.insert(wrappers.begin(), made);
    EXPECT_NE(made->WinWindow(), nullptr);
    EXPECT_EQ(GetParent(made->WinWindow()), wrapper->WinWindow());
}

// ---- the mouse-in-region watcher ----

class MouseWatcherTest : public ViewWrapperTest {
public:
    // A watcher of the view's area, started for `client` when given.
    IMouseInRegionWatcher* Watch(CView* view, TRect area, XVwClient* client = nullptr) {
        // The view asks the nearest view above that can watch (here the root's behaviour).
        auto* w = static_cast<IMouseInRegionWatcher*>(
            view->CreateWatcher(RShape(kShapeRect, &area, kShapeCopy), 0));
        // The caller owns the returned reference, and so most tests put it straight into a
        // TempRef. Without a client the watcher stays unstarted but is already the behaviour's
        // current one.
        if (w && client) w->Start(client);
        return w;
    }
    // The cast is unchecked and holds because the watchers here are created by window behaviours.
    static XWinMouseInRegionWatcher* Impl(IMouseInRegionWatcher* w) {
        return static_cast<XWinMouseInRegionWatcher*>(w);
    }
    // Sends the move directly to the root's window, so its effects are visible on return. The
    // coordinates are client pixels, each cut to 16 bits so that a negative x cannot spill into y.
    void MoveMouse(int32_t x, int32_t y) {
        SendMessageW(rootBehavior->WinWindow(), kWMMouseMove, 0,
                     static_cast<LPARAM>((x & 0xFFFF) | (y & 0xFFFF) << 16));
    }
    // With the query flag the call fills in the current tracking request and starts nothing. The
    // window is null when no leave tracking is armed.
    static HWND TrackedWindow() {
        TRACKMOUSEEVENT query;
        query.dwFlags = kTMEQuery;
        TrackMouseEvent(&query);
        return query.hwndTrack;
    }
    const TRect kArea{VwPx(10), VwPx(10), VwPx(60), VwPx(60)};
};

TEST_F(MouseWatcherTest, StartingTwiceOrWithoutAClientIsRefused) {
    TempRef<IMouseInRegionWatcher> watcher(Watch(root, kArea));
    ASSERT_TRUE(watcher);
    // A refused start leaves the watcher unstarted, which is why the proper start below still
    // succeeds.
    EXPECT_ERROR_STATUS(watcher->Start(nullptr), kStatusMissing);
    auto* client = new XVwClient;
    TempRef<XVwClient> hold(client);
    watcher->Start(client);
    EXPECT_ERROR_STATUS(watcher->Start(client), kStatusBadParameter);
    EXPECT_TRUE(Impl(watcher.Get())->TimerRunning());
    EXPECT_EQ(client->left, 0);
}

TEST_F(MouseWatcherTest, AViewWithoutAFocusGetsNoWatcher) {
    auto* orphan = new CVwView;
    views.push_back(orphan);
    TRect area = kArea;
    // Made first, to show that the failed request below leaves the current watcher in place: the
    // focus has to be checked before the old watcher is ended.
    TempRef<IMouseInRegionWatcher> kept(Watch(root, kArea));
    EXPECT_ERROR_STATUS(
        rootBehavior->CreateWatcher(orphan, RShape(kShapeRect, &area, kShapeCopy), 0),
        kStatusMissing);
    EXPECT_EQ(rootBehavior->CurrentWatcher(), Impl(kept.Get()));
}

TEST_F(MouseWatcherTest, AfterTheTimerLeaveTrackingIsArmedAndTheFirstMoveOutsideReportsOnce) {
    // Screen (130, 80) is (30, 30) in the root's window, inside the area from 10 to 60, so the
    // pointer is where it should be when the timer looks.
    SetCursorPos(100 + 30, 50 + 30);
    auto* client = new XVwClient;
    TempRef<XVwClient> hold(client);
    TempRef<IMouseInRegionWatcher> watcher(Watch(root, kArea, client));
    XWinMouseInRegionWatcher* impl = Impl(watcher.Get());
    EXPECT_EQ(rootBehavior->CurrentWatcher(), impl);
    // The timer's message has to be dispatched before tracking is armed, hence the pumping.
    ASSERT_TRUE(PumpUntil([&] { return impl->Tracking(); }));
    EXPECT_FALSE(impl->TimerRunning());
    EXPECT_EQ(TrackedWindow(), rootBehavior->WinWindow());
    // Moves inside the area keep it.
    MoveMouse(10, 10);
    // The left and top edges at 10 belong to the area, and 59 is the last pixel before the right
    // edge at 60.
    MoveMouse(59, 30);
    EXPECT_EQ(client->left, 0);
    // The first move outside reports, later ones nothing; tracking is cancelled.
    MoveMouse(61, 30);
    EXPECT_EQ(client->left, 1);
    MoveMouse(150, 100);
    // Coming back into the area does not revive a watch that has ended.
    MoveMouse(20, 20);
    EXPECT_EQ(client->left, 1);
    EXPECT_FALSE(impl->Tracking());
    EXPECT_EQ(TrackedWindow(), nullptr);
    // Both directions of the link are cut: the behaviour forgets the watcher and the watcher
    // forgets the behaviour, so neither can follow a pointer to the other later.
    EXPECT_EQ(rootBehavior->CurrentWatcher(), nullptr);
    EXPECT_EQ(impl->Behaviour(), nullptr);
}

TEST_F(MouseWatcherTest, TheWindowsLeaveEndsTheWatch) {
    SetCursorPos(100 + 30, 50 + 30);
    auto* client = new XVwClient;
    TempRef<XVwClient> hold(client);
    TempRef<IMouseInRegionWatcher> watcher(Watch(root, kArea, client));
    ASSERT_TRUE(PumpUntil([&] { return Impl(watcher.Get())->Tracking(); }));
    // The pointer goes off the window: the host sends the leave at its next move.
    SetCursorPos(400, 400);
    SendMessageW(rootBehavior->WinWindow(), kWMMouseLeave, 0, 0);
    EXPECT_EQ(client->left, 1);
    EXPECT_FALSE(Impl(watcher.Get())->Tracking());
    // Stopping a watch that has already ended does nothing, so the client hears of the leave once.
    watcher->Stop();
    EXPECT_EQ(client->left, 1);
}

TEST_F(MouseWatcherTest, ASecondWatcherStopsTheFirst) {
    auto* first = new XVwClient;
    TempRef<XVwClient> holdFirst(first);
    TempRef<IMouseInRegionWatcher> one(Watch(root, kArea, first));
    auto* second = new XVwClient;
    TempRef<XVwClient> holdSecond(second);
    TempRef<IMouseInRegionWatcher> two(Watch(root, kArea, second));
    // A behaviour holds one watcher at a time. Creating the next ends the one before, and its
    // client is told as if the mouse had left.
    EXPECT_EQ(first->left, 1);
    EXPECT_EQ(second->left, 0);
    EXPECT_EQ(Impl(one.Get())->Behaviour(), nullptr);
    EXPECT_EQ(rootBehavior->CurrentWatcher(), Impl(two.Get()));
    // An unstarted watcher is replaced too: it forgets the window.
    TempRef<IMouseInRegionWatcher> unstarted(Watch(root, kArea));
    EXPECT_EQ(second->left, 1);
    // The replaced watcher has no client to tell, but it must still lose its link to the
    // behaviour.
    TempRef<IMouseInRegionWatcher> last(Watch(root, kArea));
    EXPECT_EQ(Impl(unstarted.Get())->Behaviour(), nullptr);
}

// A client that lets its watcher go when told that the mouse left, as a view that watches
// for the pointer does.
class XVwReleasingClient final : public XBase<TInterfaceList<IMouseInRegionWatcherEvent>> {
public:
    void MouseLeft() override {
        ++left;
        // The member is cleared before the release, so it never points to a watcher that may
        // already be gone. The release can drop the last reference while the watcher is still
        // inside its own call to this method.
        if (watcher) std::exchange(watcher, nullptr)->Release();
    }
    IMouseInRegionWatcher* watcher = nullptr; // the client's only reference
    int32_t left = 0;
};

TEST_F(MouseWatcherTest, AWatcherReplacedWhileItsClientLetsItGoEndsSafely) {
    TempRef<XVwReleasingClient> first(new XVwReleasingClient);
    // Created without a client and started in a second step, because the client must already hold
    // the reference when it is told.
    first->watcher = Watch(root, kArea);
    first->watcher->Start(first.Get());
    // The second watch ends the first, whose client drops the first's last reference while
    // it is told.
    auto* second = new XVwClient;
    TempRef<XVwClient> holdSecond(second);
    // Whoever ends the first watcher has to keep it alive until the call to its client has
    // returned, otherwise the rest of its ending would run on a deleted object.
    TempRef<IMouseInRegionWatcher> two(Watch(root, kArea, second));
    EXPECT_EQ(first->left, 1);
    EXPECT_EQ(first->watcher, nullptr);
    EXPECT_EQ(rootBehavior->CurrentWatcher(), Impl(two.Get()));
}

TEST_F(MouseWatcherTest, DestroyingTheWindowTellsTheClient) {
    auto* client = new XVwClient;
    TempRef<XVwClient> hold(client);
    TempRef<IMouseInRegionWatcher> watcher(Watch(root, kArea, client));
    // Ends the watch without any mouse message. TearDown calls this again for the same behaviour,
    // so a second call must find nothing left to do.
    rootBehavior->DestroyWinWindow(true);
    EXPECT_EQ(client->left, 1);
    EXPECT_EQ(rootBehavior->CurrentWatcher(), nullptr);
}

TEST_F(MouseWatcherTest, AWatcherThatOutlivesItsBehaviourReportsAtOnceWhenStarted) {
    CVwView* view = Sub(root, 10, 20, 50, 50);
    // A behaviour of the view's own chain, which ends when the view lets it go.
    auto* alone = new CWinWindowBehavior(view, 0, nullptr);
    alone->AddTo(view);
    alone->Release();
    TRect area = kArea;
    // Asks this behaviour directly, since going through the view could lead to the root's
    // behaviour.
    TempRef<IMouseInRegionWatcher> watcher(static_cast<IMouseInRegionWatcher*>(
        alone->CreateWatcher(view, RShape(kShapeRect, &area, kShapeCopy), 0)));
    ASSERT_EQ(alone->CurrentWatcher(), Impl(watcher.Get()));
    // The view held the only reference left after the release above, so the pointer must not be
    // used from here on.
    view->DetachBehavior(alone);
    EXPECT_EQ(Impl(watcher.Get())->Behaviour(), nullptr);
    auto* client = new XVwClient;
    TempRef<XVwClient> hold(client);
    // With no window left to watch, the start raises no error and reports the leave immediately,
    // so the client does not wait for something that cannot come.
    watcher->Start(client);
    EXPECT_EQ(client->left, 1);
}

TEST_F(MouseWatcherTest, TheAreaIsHeldInTheWindowsPixels) {
    struct TCase {
        CView* view;
        TRect area;
        HostGraphics::TRect pixels;
    };
    CVwView* sub = Sub(root, 10, 20, 100, 100);
    // The root's area from 10 to 60 becomes 50 pixels wide and high. The sub-view has no window of
    // its own, so its area is held in the root's pixels, moved by its location (10, 20).
    const TCase cases[] = {
        {root, kArea, {10, 10, 50, 50}},
        {sub, TRect(0, 0, VwPx(5), VwPx(5)), {10, 20, 5, 5}},
    };
    for (const TCase& c : cases) {
        TempRef<IMouseInRegionWatcher> watcher(Watch(c.view, c.area));
        const HostGraphics::TRect bounds = Impl(watcher.Get())->Region().GetRegion()->Bounds();
        EXPECT_EQ(bounds.x, c.pixels.x);
        EXPECT_EQ(bounds.y, c.pixels.y);
        EXPECT_EQ(bounds.width, c.pixels.width);
        EXPECT_EQ(bounds.height, c.pixels.height);
    }
}

// The same over a root that paints through a back buffer of its own.
class BufferedMouseWatcherTest : public MouseWatcherTest {
public:
    void SetUp() override {
        // Has to come before the base SetUp, which reads it when it builds the root.
        bufferedRoot = true;
        MouseWatcherTest::SetUp();
    }
};

TEST_F(BufferedMouseWatcherTest, UnderTheBufferTheAreaIsHeldInTheWatchedWindowsOwnPixels) {
    // The wrapper draws into the root's buffer, so its view's focus is the root's; its mouse
    // moves come in its own window's pixels all the same.
    CVwView* sub = Sub(root, 10, 20, 100, 100);
    CWinViewWrapper* wrapper = Wrap(sub);
    ASSERT_NE(wrapper->WinWindow(), nullptr);
    // The wrapper draws into a buffer that belongs to the root and has none of its own, which is
    // the situation where focus and window coordinates differ.
    ASSERT_TRUE(wrapper->IsUnderBackBuffer());
    ASSERT_EQ(wrapper->BackBuffer(), nullptr);
    auto* client = new XVwClient;
    TempRef<XVwClient> hold(client);
    TempRef<IMouseInRegionWatcher> watcher(Watch(sub, TRect(0, 0, VwPx(5), VwPx(5)), client));
    // The wrapper's behaviour took the watch, not the root's, so the moves that count are those of
    // the wrapper's window.
    ASSERT_EQ(wrapper->CurrentWatcher(), Impl(watcher.Get()));
    const HostGraphics::TRect bounds = Impl(watcher.Get())->Region().GetRegion()->Bounds();
    // Measured in the root's buffer the area would start at (10, 20), the view's place in the
    // root.
    EXPECT_EQ(bounds.x, 0);
    EXPECT_EQ(bounds.y, 0);
    EXPECT_EQ(bounds.width, 5);
    EXPECT_EQ(bounds.height, 5);
    // A move inside the area in the wrapper's pixels keeps the watch.
    SendMessageW(wrapper->WinWindow(), kWMMouseMove, 0, static_cast<LPARAM>(2 | 2 << 16));
    EXPECT_EQ(client->left, 0);
    // The point (12, 22) is outside the area from 0 to 5 here. It would lie inside if the area
    // were held in the root's pixels, from (10, 20) to (15, 25), and the leave would be missed.
    SendMessageW(wrapper->WinWindow(), kWMMouseMove, 0, static_cast<LPARAM>(12 | 22 << 16));
    EXPECT_EQ(client->left, 1);
}

} // namespace
