// The window behaviour on headless windows: view changes reach the window (the flags of each
// move, the batches of a parent, pop-up and child pixels, the rectangles a buffered window asks
// its buffer to draw again) and window changes reach the view (moves, visibility with tool tips,
// title, z-order among siblings, update regions after a scroll, hiding, the registry's need of
// an aggregate). The windows' own procedure logs every position change it is asked for.
#include "desktop/window_behaviors/win_window_behavior.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/services/tool_tip_service.h"
#include "core/strings/str.h"
#include "ui/views/view_template.h"
#include "core/tests/exception_expect.h"
#include "graphics/shapes/shape.h"
#include "host/graphics/graphics_region.h"
#include "host/graphics/device_context.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/drag_drop/drop_target.h"
#include "desktop/window_behaviors/view_wrapper.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "ui/views/view_interfaces.h"
#include "graphics/focus/focus_interfaces.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sorvex::IID_IViewManagement;
using Sorvex::IID_IWatchMouseInRegionImpl;
using Sorvex::IToolTipService;
using Sorvex::IWatchMouseInRegionImpl;
using Sorvex::kIID_IDisplayFocus;
using Sorvex::TInterfaceList;
using Sorvex::XBase;
using Sorvex::Win::IID_IRequestRedraw;
using Sorvex::Win::IID_IWindowProc;
using Sorvex::Win::IRequestRedraw;
using Sorvex::Win::IWindowProcRegistry;
using Sorvex::Win::IWinWindowAccess;
using Sorvex::Win::kIID_IFocusDCDrawing;

constexpr char16_t kWbWindowClass[] = u"WindowBehaviorTestWindow";

// View coordinates are Fixed and window coordinates are whole pixels. Writing view places through
// this helper keeps them comparable with the window rectangles number for number: WbPx(10) in a
// view is pixel 10 in a RECT.
constexpr Fixed WbPx(int32_t v) {
    return IntToFixed(v);
}

// Every position change the windows were asked for.
struct TWbMove {
    HWND window;
    uint32_t flags;
    RECT rect; // x, y, x + cx, y + cy
};
// One log for all windows, since a window procedure is a plain function with no test object to
// write to. Creating windows can fill it too, so a test clears it just before the step it
// measures.
std::vector<TWbMove> sWbMoves;

LRESULT WbLoggingDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The request is logged when it is announced, before DefWindowProcW acts on it. A request that
    // leaves the window where it was therefore still counts as a move.
    if (message == kWMWindowPosChanging) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        sWbMoves.push_back(
            {window, pos->flags, RECT{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy}});
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// What the windows were asked to print: the flags, and where the context's origin lay.
struct TWbPrint {
    HWND window;
    LPARAM flags;
    int32_t originX, originY;
};
std::vector<TWbPrint> sWbPrints;
// With this message wParam carries the device context to print into and lParam the print flags,
// which is how WbPrintingDefault unpacks them.
constexpr uint32_t kWbPrintMessage = 0x0317;

// Prints itself in the active-caption colour.
LRESULT WbPrintingDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // A print request is answered here and goes no further. Other messages fall through to
    // WbLoggingDefault, so a window with this procedure feeds both logs.
    if (message == kWbPrintMessage) {
        auto* context = reinterpret_cast<HDC>(wParam);
        sWbPrints.push_back({window, lParam, context->originX, context->originY});
        RECT client;
        GetClientRect(window, &client);
        // One flat colour over the whole client area lets a test prove that a window was painted
        // by reading a single pixel.
        HostFillSystemColor(context, client, kColorActiveCaption);
        return 0;
    }
    return WbLoggingDefault(window, message, wParam, lParam);
}

// Keeps the order in which the requests came. Tests also use the size of the result as the number
// of moves a window was asked for, which separates a parent's moves from its child's in the shared
// log.
std::vector<uint32_t> WbFlagsOf(HWND window) {
    std::vector<uint32_t> flags;
    for (const TWbMove& m : sWbMoves)
        if (m.window == window) flags.push_back(m.flags);
    return flags;
}

// Records the redraw requests a buffer owner gets.
class XWbRedraws final : public XBase<TInterfaceList<IRequestRedraw>> {
public:
    // A null rectangle is recorded as an all-zero one rather than dropped, so the number of
    // entries stays the number of requests.
    void RequestRedraw(const RECT* r) override { rects.push_back(r ? *r : RECT{}); }
    void RequestRedraw(HRGN) override { ++regions; }
    void ScrollRedraw(const RECT*, int32_t, int32_t) override {}
    std::vector<RECT> rects;
    int32_t regions = 0;
};

// The top-level window of the test's desktop view: a pop-up at (100, 50), 200 x 150.
class CWbRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    // The parent is ignored because this window is top-level. Its place and size must equal the
    // location and size SetUp gives the root view, or the screen positions the tests expect would
    // no longer follow from the view tree.
    void CreateWinWindow(CView*) override {
        // The registry goes to the window as its creation parameter. TempRef holds the local
        // reference until the end of the method, so it outlives the CreateWindowExW call.
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&WbPrintingDefault, false));
        HWND made = CreateWindowExW(0, kWbWindowClass, u"", kWSPopup | kWSVisible, 100, 50, 200,
                                    150, nullptr, nullptr, nullptr, registry.Get());
        // The window was made by a direct call and not by MakeWinWindowW, so the behaviour has to
        // be told of it.
        SetWinWindow(made, true);
    }
    IVLUnknown* AcquireBackBuffer(const TGUID& iid) override {
        // Only the redraw interface is replaced by the recorder. Requests for other interfaces
        // still reach the real back buffer, so drawing keeps working while the redraw requests are
        // watched.
        if (redraws && iid == IID_IRequestRedraw) return redraws->AcquireInterface(iid);
        return CWinWindowBehavior::AcquireBackBuffer(iid);
    }
    // While this is null the behaviour hands out its real buffer for every interface. A test sets
    // it after MakeRoot, once the window and its buffer exist.
    XWbRedraws* redraws = nullptr;
};

// A child window (or, with `popUp`, a pop-up owned by the parent's window).
class CWbChildBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView* parentWinView) override {
        // Noted before the window is made, so that a test can compare it with the thread that
        // asked for the window.
        createdOn = GetCurrentThreadId();
        // The style is chosen from popUp at this moment, so popUp must be set before
        // CreateWinWindows runs; changing it later does not change an existing window.
        MakeWinWindowW(kWbWindowClass, popUp ? kWSPopup : kWSChild, 0, nullptr, parentWinView,
                       nullptr, 0, &WbPrintingDefault);
    }
    // An inverted frame, as a subclass may give one.
    void CalcWinWindowBounds(TRect* rect) override {
        // The second corner (10, 20) lies left of and above the first (30, 40), giving a width and
        // a height of -20. This is the input for the test that a window's size never goes below
        // zero.
        if (inverted)
            *rect = TRect(WbPx(30), WbPx(40), WbPx(10), WbPx(20));
        else
            CWinWindowBehavior::CalcWinWindowBounds(rect);
    }
    bool popUp = false;
    bool inverted = false;
    uint32_t createdOn = 0;
};

// A fake tool-tip service that counts its tools, or refuses them.
class XWbToolTips final : public XBase<TInterfaceList<IToolTipService>> {
public:
    void AddToolTip(CView* v, int32_t, int32_t) override {
        // The throw comes before the view is recorded, so a refused tool never shows up in
        // `added`.
        if (refuse) ThrowError(kStatusBadParameter);
        added.push_back(v);
    }
    void RemoveToolTip(CView* v, int32_t) override { removed.push_back(v); }
    void Unused(int32_t, int32_t, int32_t) override {}
    bool refuse = false;
    std::vector<CView*> added;
    std::vector<CView*> removed;
};

// Puts a tool-tip service in the program's registry for the test's life (and takes over the
// maker's reference).
class TWbToolTipInstall {
public:
    // The registry is declared before the service, so it is initialised first; the body then finds
    // both ready.
    explicit TWbToolTipInstall(XWbToolTips* s)
        : registry(static_cast<ISorvexServiceRegistry*>(
              AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry))),
          service(s) {
        // Registering and unregistering pass the same IToolTipService pointer, so the registry can
        // match the two calls.
        registry->RegisterService(kToolTipServiceId, static_cast<IToolTipService*>(service));
    }
    ~TWbToolTipInstall() {
        // The service is unregistered before its reference is dropped, so the registry is not left
        // offering an object that may be gone. An installed service is a local of the test body,
        // so this runs before TearDown destroys the windows.
        registry->UnregisterService(kToolTipServiceId, static_cast<IToolTipService*>(service));
        service->Release();
    }
    // A copy would unregister the service and release its reference a second time.
    TWbToolTipInstall(const TWbToolTipInstall&) = delete;
    TWbToolTipInstall& operator=(const TWbToolTipInstall&) = delete;

private:
    TempRef<ISorvexServiceRegistry> registry;
    XWbToolTips* service;
};

// Holds the view tree, the behaviours and the window class of one test. Behaviours are kept as
// bare pointers that stay valid because the views' aggregates own them; the views are held by
// reference and given back in TearDown.
class WindowBehaviorTest : public LoomTest {
public:
    void SetUp() override {
        LoomTest::SetUp();
        sWbMoves.clear();
        WNDCLASSEXW description;
        // The class runs the framework's own procedure. The test's logging and printing procedures
        // are reached through the registry passed along when a window is created, not through the
        // class.
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kWbWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        // desktop (no window) > root (its window at (100, 50)) > plain (at (5, 5), no window)
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(WbPx(1000), WbPx(800)));
        // The root is not in the desktop yet. MakeRoot puts it there, after it has had the chance
        // to set the buffering flag.
        root = new CContainer;
        root->SetLocation(TPoint(WbPx(100), WbPx(50)));
        root->SetSizeDirect(TPoint(WbPx(200), WbPx(150)));
    }
    void TearDown() override {
        // Windows go first and newest first, so a child window goes before its parent's. The views
        // must still be alive here because they keep the behaviours alive. A test may have
        // destroyed a window already, so this call also has to work on a behaviour whose
        // WinWindow() is null.
        for (CWinWindowBehavior* b : behaviors)
            b->DestroyWinWindow(true);
        behaviors.clear();
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        // The root and the desktop go after the views beneath them. The window class comes last,
        // since a class cannot be unregistered while a window of it exists, and the next SetUp
        // needs the name free again.
        if (root) root->Release();
        if (desktop) desktop->Release();
        UnregisterClassW(kWbWindowClass, nullptr);
        LoomTest::TearDown();
    }
    // Joins a new behaviour of kind B to the view's aggregate and attaches it.
    template <class B>
    B* Join(CView* view) {
        // The behaviour needs the view's outer object when it is constructed, so that a request
        // for an interface on either of them is answered by the one aggregate.
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* b = new B(view, 0, outer.Get());
        // The behaviour has to be added before the maker's reference is released; the other way
        // round the release could destroy it.
        b->AddTo(view);
        b->Release(); // the aggregate keeps it
        // Inserting at the front gives TearDown its order, newest first, without a reverse walk.
        behaviors.insert(behaviors.begin(), b);
        return b;
    }
    // Puts the root under the desktop and gives it its window.
    CWbRootBehavior* MakeRoot(bool buffered = false) {
        // The flag is set before the behaviour joins and the window is made, so that the window
        // starts out with a back buffer.
        if (buffered) root->SetViewFlags(kViewDoubleBuffered, true);
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        rootBehavior = Join<CWbRootBehavior>(root);
        // A null parent is right here because the root's window is top-level.
        rootBehavior->CreateWinWindows(nullptr);
        return rootBehavior;
    }
    // The place is given in the superview's coordinates and set before the view joins the tree.
    // The maker's reference stays with `views`, so TearDown can release the view even if a test
    // has removed it from its superview.
    CContainer* Sub(CView* super, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* v = new CContainer;
        v->SetLocation(TPoint(WbPx(x), WbPx(y)));
        v->SetSizeDirect(TPoint(WbPx(w), WbPx(h)));
        super->AddSubView(v, nullptr, 0);
        views.push_back(v);
        return v;
    }
    // A view with a child window (or pop-up) of its own.
    CWbChildBehavior* Windowed(CView* view, bool popUp = false) {
        auto* b = Join<CWbChildBehavior>(view);
        // Set between joining and creating, because CreateWinWindow reads it to choose the style.
        // The view must already be in the tree, since the next line looks up the parent from its
        // place there.
        b->popUp = popUp;
        b->CreateWinWindows(b->GetParentWinWindow());
        return b;
    }
    // GetWindowRect answers in screen pixels, and the corners are then mapped into the parent's
    // client area as two points. With the root at (100, 50), a screen rectangle {115, 75, 145,
    // 115} comes back as {15, 25, 45, 65}.
    static RECT ClientRectIn(HWND window, HWND parent) {
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static void MoveView(CView* view, int32_t x, int32_t y, uint16_t delta = CView::kDeltaMoved) {
        // Setting the location changes only the view. The window follows when the delta is sent,
        // so the new place must be set first.
        view->SetLocation(TPoint(WbPx(x), WbPx(y)));
        view->HandleDeltaNoti(delta, nullptr);
    }

    CContainer* desktop = nullptr;
    CContainer* root = nullptr;
    CWbRootBehavior* rootBehavior = nullptr;
    std::vector<CView*> views;
    std::vector<CWinWindowBehavior*> behaviors; // newest first
};

// ---- view to window ----

TEST_F(WindowBehaviorTest, ChildWindowsSitInTheirParentsClientPixelsPopUpsOnTheScreen) {
    MakeRoot();
    CContainer* plain = Sub(root, 5, 5, 150, 100);
    CContainer* childView = Sub(plain, 10, 20, 30, 40);
    CContainer* popUpView = Sub(plain, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    CWbChildBehavior* popUp = Windowed(popUpView, true);
    ASSERT_NE(child->WinWindow(), nullptr);
    ASSERT_NE(popUp->WinWindow(), nullptr);
    // The plain view has no window, so its offset is added in: 5 + 10 = 15 and 5 + 20 = 25, with
    // the size 30 x 40 added for the far corner.
    EXPECT_EQ(ClientRectIn(child->WinWindow(), rootBehavior->WinWindow()), (RECT{15, 25, 45, 65}));
    RECT screen;
    GetWindowRect(popUp->WinWindow(), &screen);
    // The same view coordinates as the child's, plus the root's screen place: 100 + 15 = 115 and
    // 50 + 25 = 75.
    EXPECT_EQ(screen, (RECT{115, 75, 145, 115}));
    EXPECT_TRUE(popUp->StateFlags() & kWinStatePopUp);
    EXPECT_FALSE(child->StateFlags() & kWinStatePopUp);

    // A frame turned inside out gives an empty window, never a negative one.
    child->inverted = true;
    POINT pos, size;
    child->CalcFinalWinWindowBounds(root, &pos, &size);
    // The frame's first corner (30, 40) is kept and shifted by the plain view's (5, 5). Only the
    // size is held at zero.
    EXPECT_EQ(pos, (POINT{35, 45}));
    EXPECT_EQ(size, (POINT{0, 0}));
    popUp->inverted = true;
    popUp->CalcFinalWinWindowBounds(nullptr, &pos, &size);
    // The pop-up adds the root's (100, 50) as well, giving 100 + 5 + 30 = 135 and 50 + 5 + 40 =
    // 95. It needs no parent view for this, so null is accepted.
    EXPECT_EQ(pos, (POINT{135, 95}));
    EXPECT_EQ(size, (POINT{0, 0}));
    // A child window needs the parent's view.
    EXPECT_ERROR_STATUS(child->CalcFinalWinWindowBounds(nullptr, &pos, &size), kStatusMissing);
}

TEST_F(WindowBehaviorTest, MovingAndResizingAViewMovesItsWindowWithoutZOrderOrActivation) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CWbChildBehavior* child = Windowed(childView);
    // Drops whatever the creation of the windows logged, so that the two requests below are the
    // only ones counted.
    sWbMoves.clear();
    MoveView(childView, 40, 50);
    // The resize is sent separately from the move, so each must give a request of its own, and the
    // flags are checked for both.
    childView->SetSizeDirect(TPoint(WbPx(60), WbPx(70)));
    childView->HandleDeltaNoti(CView::kDeltaResized, nullptr);
    // 0x214, and no bits are kept from the old place (no window keeps them yet).
    EXPECT_EQ(WbFlagsOf(child->WinWindow()),
              (std::vector<uint32_t>{kPositionWindowFlags | kSWPNoCopyBits,
                                     kPositionWindowFlags | kSWPNoCopyBits}));
    EXPECT_EQ(ClientRectIn(child->WinWindow(), rootBehavior->WinWindow()),
              (RECT{40, 50, 100, 120}));
    // The move came from the view: the window's answer did not move the view back.
    EXPECT_EQ(childView->Location(), TPoint(WbPx(40), WbPx(50)));
    // Zero again after the moves: the marks held while a move is under way have been taken back.
    EXPECT_EQ(child->MoveFlags(), 0);
}

TEST_F(WindowBehaviorTest, DeltasThatAreNotMovesOrAreMarkedNotForTheWindowMoveNothing) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CWbChildBehavior* child = Windowed(childView);
    struct TCase {
        uint16_t delta;
        bool moves;
    };
    // A move, a resize, or either of them in an ancestor moves the window. The not-for-window mark
    // wins even when a move bit is set beside it, and a mark with no move bit does nothing.
    const TCase cases[] = {
        {CView::kDeltaMoved, true},
        {CView::kDeltaResized, true},
        {CView::kDeltaAncestorMoved, true},
        {CView::kDeltaAncestorResized, true},
        {CView::kDeltaMoved | kDeltaNotForWindow, false},
        {CView::kDeltaNotPlainMove, false},
        {CView::kDeltaNoRedraw, false},
        {0, false},
    };
    for (const TCase& c : cases) {
        sWbMoves.clear();
        // The behaviour is called directly so that its own answer can be seen. It reports the
        // delta as handled even when it moves nothing. The view stays at (10, 10) throughout, so
        // the request itself is counted and not a change of place.
        EXPECT_EQ(child->DeltaNotification(childView, c.delta, nullptr), CView::kDeltaHandled);
        EXPECT_EQ(WbFlagsOf(child->WinWindow()).size(), c.moves ? 1u : 0u) << c.delta;
    }
    // While the window itself moves the view, the view does not move the window.
    child->SetDontCallWinMoveWindow(true);
    sWbMoves.clear();
    child->DeltaNotification(childView, CView::kDeltaMoved, nullptr);
    EXPECT_TRUE(sWbMoves.empty());
    child->SetDontCallWinMoveWindow(false);
}

TEST_F(WindowBehaviorTest, AViewInsideASuperViewWithItsOwnWindowIsMovedByThatWindow) {
    MakeRoot();
    CContainer* middleView = Sub(root, 10, 10, 100, 100);
    CContainer* leafView = Sub(middleView, 5, 5, 20, 20);
    CWbChildBehavior* middle = Windowed(middleView);
    CWbChildBehavior* leaf = Windowed(leafView);
    // The test rests on this nesting: a child window travels with its parent, so the leaf's place
    // in the middle window stays right without any request.
    ASSERT_EQ(GetParent(leaf->WinWindow()), middle->WinWindow());
    sWbMoves.clear();
    MoveView(middleView, 30, 30);
    EXPECT_EQ(WbFlagsOf(middle->WinWindow()).size(), 1u);
    // A request to the leaf here would be wasted work, since its view did not move within its
    // superview; only the middle window gets one.
    EXPECT_TRUE(WbFlagsOf(leaf->WinWindow()).empty());
    EXPECT_EQ(ClientRectIn(leaf->WinWindow(), middle->WinWindow()), (RECT{5, 5, 25, 25}));
}

TEST_F(WindowBehaviorTest, AMoveInsideTheParentsBatchJoinsItAndLandsWhenTheBatchEnds) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CWbChildBehavior* child = Windowed(childView);
    // From here until the batch ends, moves of child windows are collected. The argument does not
    // have to match the number of moves: it is 2 here and only one joins.
    rootBehavior->BeginDeferChildWindowPos(2);
    ASSERT_TRUE(rootBehavior->IsDeferringChildWindowPos());
    // Window moves while the parent's batch is open do not reach the view.
    EXPECT_TRUE(child->DontCallWinMoveWindow());
    sWbMoves.clear();
    MoveView(childView, 60, 70);
    EXPECT_TRUE(sWbMoves.empty());
    // The view has moved already and its window has not. The two disagree until the batch ends, so
    // code that runs in between must not take the window's place for the view's.
    EXPECT_EQ(ClientRectIn(child->WinWindow(), rootBehavior->WinWindow()), (RECT{10, 10, 40, 40}));
    rootBehavior->EndDeferChildWindowPos();
    EXPECT_FALSE(rootBehavior->IsDeferringChildWindowPos());
    EXPECT_EQ(ClientRectIn(child->WinWindow(), rootBehavior->WinWindow()), (RECT{60, 70, 90, 100}));
    ASSERT_EQ(WbFlagsOf(child->WinWindow()).size(), 1u);
    // Only the wanted bits are compared, which leaves the batch free to add flags of its own.
    EXPECT_EQ(WbFlagsOf(child->WinWindow())[0] & kPositionWindowFlags, kPositionWindowFlags);
    EXPECT_EQ(childView->Location(), TPoint(WbPx(60), WbPx(70)));
    EXPECT_FALSE(child->DontCallWinMoveWindow());
}

TEST_F(WindowBehaviorTest, InABufferedWindowAMoveRedrawsTheOldAndNewPlaceInTheOwnersBuffer) {
    XWbRedraws redraws;
    MakeRoot(true);
    // The recorder is put in after the root has its window and before the child is made, so it
    // takes the child's requests while the buffer itself is real.
    rootBehavior->redraws = &redraws;
    ASSERT_NE(rootBehavior->BackBuffer(), nullptr);
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CWbChildBehavior* child = Windowed(childView);
    EXPECT_TRUE(child->IsUnderBackBuffer());
    EXPECT_EQ(child->BackBufferOwner(), rootBehavior);
    EXPECT_FALSE(child->IsFocusRoot());
    EXPECT_TRUE(rootBehavior->IsFocusRoot());
    // Drawn into the owner's buffer through the back-buffer pass.
    EXPECT_TRUE(child->DrawMask() & kPassBackBuffer);
    sWbMoves.clear();
    MoveView(childView, 50, 60);
    // Under a buffer the move also carries the no-redraw flag. The screen is brought up to date
    // from the owner's buffer, through the rectangles checked next.
    EXPECT_EQ(WbFlagsOf(child->WinWindow()),
              (std::vector<uint32_t>{kPositionWindowFlags | kSWPNoRedraw | kSWPNoCopyBits}));
    // The old place comes first so that what lay beneath the child is drawn again, then the new
    // one. Both are in the owner's pixels and 30 wide and high: {10, 10, 40, 40} and {50, 60, 80,
    // 90}.
    ASSERT_EQ(redraws.rects.size(), 2u);
    EXPECT_EQ(redraws.rects[0], (RECT{10, 10, 40, 40}));
    EXPECT_EQ(redraws.rects[1], (RECT{50, 60, 80, 90}));
    // A whole repaint or a move without redraw asks nothing of the buffer.
    redraws.rects.clear();
    MoveView(childView, 20, 20, CView::kDeltaMoved | kDeltaWholeRepaint);
    MoveView(childView, 25, 25, CView::kDeltaMoved);
    // The two entries are the old and new place of the plain move to (25, 25). Had the whole
    // repaint before it asked as well, there would be four.
    EXPECT_EQ(redraws.rects.size(), 2u);
    EXPECT_TRUE(child->StateFlags() & kWinStateRepaintPending);
}

TEST_F(WindowBehaviorTest, ABufferedWindowWithABufferOfItsOwnRedrawsItselfAsAChild) {
    MakeRoot(true);
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    // Set before the window is made. The child then owns its buffer although an ancestor has one
    // too.
    childView->SetViewFlags(kViewDoubleBuffered, true);
    CWbChildBehavior* child = Windowed(childView);
    EXPECT_EQ(child->BackBufferOwner(), child);
    EXPECT_TRUE(child->IsFocusRoot());
    sWbMoves.clear();
    MoveView(childView, 50, 60);
    // No no-redraw flag here: the child is its own buffer owner, so nobody else would bring its
    // pixels to the screen.
    EXPECT_EQ(WbFlagsOf(child->WinWindow()),
              (std::vector<uint32_t>{kPositionWindowFlags | kSWPNoCopyBits}));
}

// ---- window to view ----

TEST_F(WindowBehaviorTest, AScriptedMoveSetsTheViewsLocationAndDoesNotMoveTheWindowBack) {
    MakeRoot();
    CContainer* plain = Sub(root, 5, 5, 150, 100);
    CContainer* childView = Sub(plain, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    sWbMoves.clear();
    // The message packs y into the high word and x into the low one, so this says (33, 44) in the
    // parent's client area. The window itself does not move; only the message is sent.
    SendMessageW(child->WinWindow(), kWMMove, 0, (44 << 16) | 33);
    // Parent client (33, 44) lies at (28, 39) in the plain view between.
    EXPECT_EQ(childView->Location(), TPoint(WbPx(28), WbPx(39)));
    EXPECT_TRUE(sWbMoves.empty());
    EXPECT_EQ(child->MoveFlags(), 0);
    // The same place again changes nothing.
    childView->SetLocation(TPoint(WbPx(1), WbPx(1)));
    // (15, 25) is where the window really stands. Less the plain view's (5, 5) it gives (10, 20),
    // the view's first place.
    SendMessageW(child->WinWindow(), kWMMove, 0, (25 << 16) | 15);
    EXPECT_EQ(childView->Location(), TPoint(WbPx(10), WbPx(20)));
    // A real move of the window reaches the view through the same road.
    SetWindowPos(child->WinWindow(), nullptr, 70, 80, 0, 0, kSWPNoSize | kSWPNoZOrder);
    // 70 - 5 = 65 and 80 - 5 = 75. The request carries the no-size flag, so its zero width and
    // height are ignored and the window keeps its 30 x 40.
    EXPECT_EQ(childView->Location(), TPoint(WbPx(65), WbPx(75)));
    EXPECT_EQ(ClientRectIn(child->WinWindow(), rootBehavior->WinWindow()),
              (RECT{70, 80, 100, 120}));
}

TEST_F(WindowBehaviorTest, HandleMoveGivesTheWindowsPlaceToTheView) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    // The answer tells whether the view had to change: 0 while view and window agree, the moved
    // delta once they differ. The location is set without a delta below, so that only the view
    // goes out of step.
    EXPECT_EQ(child->HandleMove(child->WinWindow()), 0);
    childView->SetLocation(TPoint(WbPx(1), WbPx(2)));
    EXPECT_EQ(child->HandleMove(child->WinWindow()), CView::kDeltaMoved);
    EXPECT_EQ(childView->Location(), TPoint(WbPx(10), WbPx(20)));
}

// Shows the child's window with `show` and hides it with `hide`, registering and removing its
// tool tip on the way.
void WbCheckVisibility(WindowBehaviorTest* test, CContainer* childView, CWbChildBehavior* child,
                       XWbToolTips* tips, uint32_t show, uint32_t hide) {
    (void)test;
    // The caller must hide the view before its window is made. A failed assertion leaves only this
    // helper, and the calling test carries on after it.
    ASSERT_FALSE(IsWindowVisible(child->WinWindow()));
    sWbMoves.clear();
    childView->SetVisibleOnScreen(true);
    // Changing the view's visibility does not touch the window. FixVisibility compares the two and
    // asks for a change only when they differ.
    child->FixVisibility();
    EXPECT_TRUE(IsWindowVisible(child->WinWindow()));
    EXPECT_EQ(WbFlagsOf(child->WinWindow()), (std::vector<uint32_t>{show}));
    EXPECT_TRUE(child->ToolTipRegistered());
    EXPECT_EQ(tips->added, (std::vector<CView*>{childView}));
    // Shown already, tip registered: nothing more.
    child->FixVisibility();
    // Still one request and one tool: calling it again is harmless, because both the window's
    // visibility and the tip's registration are checked first.
    EXPECT_EQ(WbFlagsOf(child->WinWindow()).size(), 1u);
    EXPECT_EQ(tips->added.size(), 1u);
    childView->SetVisibleOnScreen(false);
    child->FixVisibility();
    EXPECT_FALSE(IsWindowVisible(child->WinWindow()));
    // The log is not cleared between the steps, so this also proves that nothing was asked for
    // between showing and hiding.
    EXPECT_EQ(WbFlagsOf(child->WinWindow()), (std::vector<uint32_t>{show, hide}));
    EXPECT_FALSE(child->ToolTipRegistered());
    EXPECT_EQ(tips->removed, (std::vector<CView*>{childView}));
}

TEST_F(WindowBehaviorTest, FixVisibilityShowsAndHidesTheWindowAndItsToolTip) {
    auto* tips = new XWbToolTips;
    TWbToolTipInstall install(tips);
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CStr text(u"Status[^0Tip");
    // The text is registered for the view outside the behaviour, so each test that does this has
    // to remove it again before it ends.
    CView::RegisterHelpTextStr(childView, &text);
    childView->SetVisibleOnScreen(false);
    CWbChildBehavior* child = Windowed(childView);
    WbCheckVisibility(this, childView, child, tips, kShowWindowFlags, kHideWindowFlags);
    CView::RemoveHelpText(childView);
}

// A view whose tip is no registered text but its own answer, as a control's that comes from its
// command's name.
class CWbAnsweringView final : public CContainer {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Only the status-help request is answered here; the others go on to the container, so the
        // view behaves as usual otherwise.
        if (tag != kPropStatusHelp) return CContainer::GetProperty(tag, out, parameter, flag);
        TempRef<CStr> text(new CStr("Bold"));
        out->AddToList(text.Get(), kTypeCStr, true);
        return kStatusPropertyAdded;
    }
};

TEST_F(WindowBehaviorTest, TheTipIsWhatTheViewAnswersNotOnlyItsRegisteredText) {
    auto* tips = new XWbToolTips;
    TWbToolTipInstall install(tips);
    MakeRoot();
    // Made by hand because Sub builds plain containers. It must be put in `views` too, or TearDown
    // would not release it.
    auto* answering = new CWbAnsweringView;
    answering->SetSizeDirect(TPoint(WbPx(30), WbPx(30)));
    root->AddSubView(answering, nullptr, 0);
    views.push_back(answering);
    answering->SetVisibleOnScreen(false);
    CWbChildBehavior* child = Windowed(answering);
    // The text is asked of the view itself and no behaviour is needed, which is why the plain view
    // below can be asked as well. The caller owns the string it gets.
    TempRef<CStr> tip(CWinWindowBehavior::AcquireToolTipText(answering));
    ASSERT_NE(tip.Get(), nullptr);
    EXPECT_EQ(tip->ToUTF8(), "Bold");
    WbCheckVisibility(this, answering, child, tips, kShowWindowFlags, kHideWindowFlags);
    // A view that answers nothing has no tip.
    CContainer* plain = Sub(root, 40, 10, 30, 30);
    // Null and not an empty string, so a caller can tell that there is no tip to register.
    EXPECT_EQ(CWinWindowBehavior::AcquireToolTipText(plain), nullptr);
}

TEST_F(WindowBehaviorTest, UnderABufferFixVisibilityNeitherRedrawsTheScreen) {
    auto* tips = new XWbToolTips;
    TWbToolTipInstall install(tips);
    MakeRoot(true);
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CStr text(u"Status[^0Tip");
    CView::RegisterHelpTextStr(childView, &text);
    childView->SetVisibleOnScreen(false);
    CWbChildBehavior* child = Windowed(childView);
    // The same steps as without a buffer, with the no-redraw flag added to both showing and
    // hiding. The owner's buffer decides when those pixels reach the screen.
    WbCheckVisibility(this, childView, child, tips, kShowWindowFlags | kSWPNoRedraw,
                      kHideWindowFlags | kSWPNoRedraw);
    CView::RemoveHelpText(childView);
}

TEST_F(WindowBehaviorTest, AToolTipServiceThatThrowsLeavesTheWindowShownAndTheTipUnregistered) {
    auto* tips = new XWbToolTips;
    // Set before any window exists, so the first attempt to register a tip already throws.
    tips->refuse = true;
    TWbToolTipInstall install(tips);
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CStr text(u"Status[^0Tip");
    CView::RegisterHelpTextStr(childView, &text);
    CWbChildBehavior* child = Windowed(childView);
    childView->SetVisibleOnScreen(true);
    // The exception must not leave this call: a missing tip is no reason to fail at showing a
    // window. The registered mark stays false, so nothing is removed from the service later.
    child->FixVisibility();
    EXPECT_TRUE(IsWindowVisible(child->WinWindow()));
    EXPECT_FALSE(child->ToolTipRegistered());
    CView::RemoveHelpText(childView);
}

TEST_F(WindowBehaviorTest, AHiddenViewInAnInvisibleParentWindowLeavesItsWindowAlone) {
    MakeRoot();
    CContainer* middleView = Sub(root, 10, 10, 100, 100);
    CContainer* leafView = Sub(middleView, 5, 5, 20, 20);
    middleView->SetVisibleOnScreen(false);
    leafView->SetVisibleOnScreen(false);
    CWbChildBehavior* middle = Windowed(middleView);
    CWbChildBehavior* leaf = Windowed(leafView);
    ASSERT_FALSE(IsWindowVisible(middle->WinWindow()));
    // Its view is not hidden itself: the window shows together with its parent.
    EXPECT_TRUE(GetWindowLongW(leaf->WinWindow(), kGWLStyle) & kWSVisible);
    sWbMoves.clear();
    leaf->FixVisibility();
    EXPECT_TRUE(WbFlagsOf(leaf->WinWindow()).empty());
}

TEST_F(WindowBehaviorTest, SetDisplayTitleSetsTheTextAndMarksTheLayoutDirty) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    childView->SetVisibleOnScreen(false);
    CWbChildBehavior* child = Windowed(childView);
    // The interface comes from the view's aggregate and not from the window, so it can still be
    // used after the window is destroyed.
    TempRef<ISorvexDisplayTitle> titles(
        static_cast<ISorvexDisplayTitle*>(childView->AcquireInterface(IID_ISorvexDisplayTitle)));
    ASSERT_TRUE(titles);
    // Checked first, so that the dirty mark found afterwards can only come from setting the title.
    EXPECT_FALSE(childView->LayoutIsDirty());
    titles->SetDisplayTitle(CStr(u"Sales 2026"));
    char16_t buffer[32] = {};
    GetWindowTextW(child->WinWindow(), buffer, 32);
    EXPECT_EQ(std::u16string(buffer), u"Sales 2026");
    EXPECT_TRUE(childView->LayoutIsDirty());
    TempRef<CStr> back(titles->GetDisplayTitle(nullptr));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ToUTF16(), u"Sales 2026");
    child->DestroyWinWindow(true);
    // The title lives in the window. Without one the answer is null, although the same interface
    // gave the text a moment ago.
    EXPECT_EQ(titles->GetDisplayTitle(nullptr), nullptr);
}

TEST_F(WindowBehaviorTest, SiblingWindowsStackByLevel) {
    MakeRoot();
    auto make = [&](uint8_t level) {
        CContainer* v = Sub(root, 0, 0, 10, 10);
        auto* b = Join<CWbChildBehavior>(v);
        // The level has to be set before the window is made, because the place among the siblings
        // is what the creation is tested for; no later call puts the windows in order.
        b->SetLevel(level);
        b->CreateWinWindows(root);
        return b->WinWindow();
    };
    HWND a = make(156);
    HWND b = make(0);
    HWND c = make(0);
    HWND d = make(200);
    std::vector<HWND> order;
    // Walks from the top window downwards. Levels 200 and 156 come before the two at 0, and of
    // those two the one made first stays above: d, a, b, c.
    for (HWND w = GetTopWindow(rootBehavior->WinWindow()); w; w = GetWindow(w, kGWHwndNext))
        order.push_back(w);
    EXPECT_EQ(order, (std::vector<HWND>{d, a, b, c}));
}

TEST_F(WindowBehaviorTest, ScrollUpdateRgnRightAfterAWholeRepaintSkipsOnceAndClearsTheMark) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 100, 100);
    CWbChildBehavior* child = Windowed(childView);
    HWND window = child->WinWindow();
    // A hidden window gathers no update region, so the child has to be shown before anything is
    // invalidated.
    ShowWindow(window, kSWShowNA);
    auto pending = [&] {
        HostGraphics::TRegion region;
        // The last argument keeps the query from erasing the background. The region's box is given
        // as a corner and a size and is turned into edges so that it compares with the RECTs.
        GetUpdateRgn(window, &region, false);
        const HostGraphics::TRect box = region.Bounds();
        return RECT{box.x, box.y, box.x + box.width, box.y + box.height};
    };
    ValidateRect(window, nullptr);
    const RECT dirty{10, 10, 20, 20};
    InvalidateRect(window, &dirty, false);
    // The view goes to the place it already has; only the whole-repaint mark matters here.
    MoveView(childView, 10, 10, CView::kDeltaMoved | kDeltaWholeRepaint);
    ASSERT_TRUE(child->StateFlags() & kWinStateRepaintPending);
    const RECT all{0, 0, 100, 100};
    // The window is about to be repainted whole, so shifting its pending region would be
    // pointless. This call only uses up the mark, and the next one works as usual.
    child->ScrollUpdateRgn(5, 7, all);
    EXPECT_FALSE(child->StateFlags() & kWinStateRepaintPending);
    ValidateRect(window, nullptr);
    InvalidateRect(window, &dirty, false);
    EXPECT_EQ(pending(), dirty);
    child->ScrollUpdateRgn(5, 7, all);
    // The pending square moves with the scroll: 10 + 5 = 15 and 10 + 7 = 17, the far corner from
    // 20 to 25 and 27. It stays inside the 100 x 100 area, so nothing is cut off.
    EXPECT_EQ(pending(), (RECT{15, 17, 25, 27}));
}

TEST_F(WindowBehaviorTest, DestroyWinWindowLaterOnlyHidesNowDestroys) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CWbChildBehavior* child = Windowed(childView);
    HWND window = child->WinWindow();
    ShowWindow(window, kSWShowNA);
    child->DestroyWinWindow(false);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    // The handle is kept, so the hidden window can be shown again; only a destroy with true clears
    // it.
    EXPECT_EQ(child->WinWindow(), window);
    child->DestroyWinWindow(true);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(child->WinWindow(), nullptr);
    // A new window comes with the next creation.
    child->CreateWinWindows(root);
    EXPECT_NE(child->WinWindow(), nullptr);
}

TEST_F(WindowBehaviorTest, ABehaviourWithoutAnAggregateCannotMakeARegistry) {
    // The null outer object is what is tested. Nothing else holds this behaviour, so it is kept
    // out of `behaviors` and released by hand below.
    auto* alone = new CWbChildBehavior(root, 0, nullptr);
    EXPECT_ERROR_STATUS(alone->CreateWindowProcRegistry(nullptr, false), kStatusMissing);
    EXPECT_ERROR_STATUS(alone->CreateWindowProcRegistry(nullptr, true), kStatusMissing);
    alone->Release();
}

TEST_F(WindowBehaviorTest, TheViewAnswersTheBehavioursInterfacesButNotItsObject) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    Windowed(childView);
    for (const TGUID& iid : {IID_IViewManagement, IID_ISorvexViewFocus, IID_ISorvexDisplayTitle,
                             IID_IWatchMouseInRegionImpl, IID_IWinWindowAccess, IID_IWindowProc}) {
        // Each successful answer carries a reference, which is why it is released at once.
        IVLUnknown* found = childView->AcquireInterface(iid);
        EXPECT_NE(found, nullptr);
        if (found) found->Release();
    }
    TempRef<IWinWindowAccess> access(
        static_cast<IWinWindowAccess*>(childView->AcquireInterface(IID_IWinWindowAccess)));
    // Asked through the behaviour's own interface. An answer must lead to the view, since one
    // aggregate may not show two different objects; no answer at all is accepted too.
    ICObject* object = static_cast<ICObject*>(access->AcquireInterface(IID_ICObject));
    // The aggregate's object stays the view's.
    if (object) {
        EXPECT_EQ(object->BaseObject(), childView);
        object->Release();
    }
    // The behaviour makes the view's mouse-in-region watchers.
    TempRef<IWatchMouseInRegionImpl> watchers(static_cast<IWatchMouseInRegionImpl*>(
        childView->AcquireInterface(IID_IWatchMouseInRegionImpl)));
    TempRef<IVLUnknown> watcher(watchers->CreateWatcher(childView, RShape(), 0));
    EXPECT_TRUE(watcher);
    TempRef<ISorvexViewFocus> focus(
        static_cast<ISorvexViewFocus*>(childView->AcquireInterface(IID_ISorvexViewFocus)));
    EXPECT_FALSE(focus->Invalidated());
    EXPECT_ERROR_STATUS(focus->ResetFocus(nullptr, 0), kStatusMissing);
}

TEST_F(WindowBehaviorTest, AViewThatAcceptsDropsRegistersATargetThatTakesNothing) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    auto* child = Join<CWbChildBehavior>(childView);
    // Has to come before the window is made, which is why Join is used here and not Windowed.
    child->SetAcceptsDrops();
    child->CreateWinWindows(root);
    ShowWindow(child->WinWindow(), kSWShowNA);
    HWND found = nullptr;
    // The root's screen corner plus a point inside the child, which covers 10 to 40 in both
    // directions.
    POINT inside{100 + 15, 50 + 15};
    IHostDropTarget* target = HostDropTargetAt(inside, &found);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(found, child->WinWindow());
    // Copy and move are both on offer and still neither is taken: the target only marks the window
    // as a place for drops.
    EXPECT_EQ(target->DragOver(0, inside, kDropEffectCopy | kDropEffectMove), kDropEffectNone);
    child->DestroyWinWindow(true);
    // Destroying the window takes the target out again. One left behind would point to a window
    // that no longer exists.
    EXPECT_EQ(HostDropTargetAt(inside, &found), nullptr);
}

TEST_F(WindowBehaviorTest, AViewWrapperGivesAPlainChildWindowThatNeverCloses) {
    MakeRoot();
    CContainer* wrapped = Sub(root, 10, 10, 30, 30);
    TempRef<IVLUnknown> outer(wrapped->AcquireAggregation(IID_IVLUnknown));
    // The wrapper's constructor differs from what Join expects, so the aggregate is set up by
    // hand. The release gives up only the maker's reference; the view keeps the wrapper, and it
    // can be used below.
    auto* wrapper = new CWinViewWrapper(wrapped, wrapped, outer.Get());
    wrapper->Release();
    behaviors.insert(behaviors.begin(), wrapper);
    EXPECT_TRUE(wrapper->StateFlags() & kWinStateAcceptsDrops);
    wrapper->DoCreateWinWindow(wrapper->GetParentWinWindow());
    HWND window = wrapper->WinWindow();
    ASSERT_NE(window, nullptr);
    char16_t name[32] = {};
    GetClassNameW(window, name, 32);
    EXPECT_EQ(std::u16string(name), u"WinViewWrapper");
    EXPECT_EQ(GetParent(window), rootBehavior->WinWindow());
    // Answered with 0 and not passed on to the default handling, which would destroy the window.
    EXPECT_EQ(SendMessageW(window, kWMClose, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(ClientRectIn(window, rootBehavior->WinWindow()), (RECT{10, 10, 40, 40}));
}

TEST_F(WindowBehaviorTest, AddedUnderAWindowTheViewGetsItsWindowRemovedItHidesDisposedItGoes) {
    MakeRoot();
    auto* childView = new CContainer;
    views.push_back(childView);
    childView->SetLocation(TPoint(WbPx(10), WbPx(20)));
    childView->SetSizeDirect(TPoint(WbPx(30), WbPx(40)));
    // The behaviour joins while the view has no superview, so there is no parent and no window
    // yet. The window is expected to come from AddSubView alone, without a call to
    // CreateWinWindows.
    CWbChildBehavior* child = Join<CWbChildBehavior>(childView);
    EXPECT_EQ(child->WinWindow(), nullptr);
    root->AddSubView(childView, nullptr, 0);
    HWND window = child->WinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetParent(window), rootBehavior->WinWindow());
    EXPECT_EQ(ClientRectIn(window, rootBehavior->WinWindow()), (RECT{10, 20, 40, 60}));
    // The superviews of a view with a native window know they hold one.
    EXPECT_TRUE(root->PlatformFlags() & kPlatformHasWinChildren);
    ShowWindow(window, kSWShowNA);
    // A plain removal only hides the window, so that putting the view back can use the same handle
    // again.
    root->RemoveSubView(childView, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    root->AddSubView(childView, nullptr, 0);
    EXPECT_EQ(child->WinWindow(), window);
    // The disposal flag tells the behaviour that the view will not return, so the window is
    // destroyed and not kept.
    root->RemoveSubView(childView, kRemoveForDisposal);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(child->WinWindow(), nullptr);
}

TEST_F(WindowBehaviorTest, AFocusOfTheWindowMapsTheViewOntoItsPixels) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    TempRef<ISorvexViewFocus> provider(
        static_cast<ISorvexViewFocus*>(childView->AcquireInterface(IID_ISorvexViewFocus)));
    TempRef<IFocus> focus(provider->CreateFocus(0));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->GetView(), childView);
    TempRef<Sorvex::IDisplayFocus> display(
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(kIID_IDisplayFocus)));
    ASSERT_TRUE(display);
    // The view's (0, 0) is the window's client (0, 0), so local and device points agree wherever
    // the view lies in its superview.
    const TPoint device = display->LocalToDevice(TPoint(WbPx(3), WbPx(4)));
    EXPECT_EQ(device, TPoint(WbPx(3), WbPx(4))) << (device.x >> 16) << "," << (device.y >> 16);
    // The focus is shifted on purpose. ResetFocus must bring it back to the same mapping, not
    // build on the shift.
    focus->Translate(WbPx(50), WbPx(50));
    provider->ResetFocus(focus.Get(), 0);
    EXPECT_EQ(display->LocalToDevice(TPoint(WbPx(3), WbPx(4))), device);
    child->DestroyWinWindow(true);
    // A focus draws into a window's pixels, so without a window the answer is null and callers
    // have to check for it.
    EXPECT_EQ(provider->CreateFocus(0), nullptr);
}

TEST_F(WindowBehaviorTest, InTheBufferPassAWindowPrintsItselfAtItsPlaceInTheOwnersPicture) {
    MakeRoot(true);
    CContainer* childView = Sub(root, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    TempRef<IFocus> ownerFocus(rootBehavior->CreateFocus(0));
    ASSERT_TRUE(ownerFocus);
    sWbPrints.clear();
    // In other passes the window must stay silent, or it would be printed into the owner's picture
    // more than once.
    child->Draw(ownerFocus.Get(), CView::kPassAfter);
    EXPECT_TRUE(sWbPrints.empty());
    child->Draw(ownerFocus.Get(), kPassBackBuffer);
    ASSERT_EQ(sWbPrints.size(), 1u);
    EXPECT_EQ(sWbPrints[0].window, child->WinWindow());
    EXPECT_EQ(sWbPrints[0].flags, 0x0C);
    // The owner's (0, 0) lies at (-10, -20) of the child.
    TempRef<Sorvex::Win::IFocusDCDrawing> drawing(static_cast<Sorvex::Win::IFocusDCDrawing*>(
        ownerFocus->AcquireInterface(kIID_IFocusDCDrawing)));
    HDC context = drawing->AcquireDC(false);
    // Read before ReleaseDC, while the context is still held by the focus.
    const int32_t x = context->originX, y = context->originY;
    drawing->ReleaseDC();
    // The child sees its own (0, 0) at the owner's (10, 20), so the origin is moved by just that
    // much for the print and is back in place afterwards.
    EXPECT_EQ(sWbPrints[0].originX, x + 10);
    EXPECT_EQ(sWbPrints[0].originY, y + 20);
    // The focus must be given and draw into a device context.
    EXPECT_ERROR_STATUS(child->Draw(nullptr, kPassBackBuffer), kStatusMissing);
}

TEST_F(WindowBehaviorTest, SmoothPaintPrintsTheWindowAndItsChildrenThroughOneBitmap) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    ShowWindow(child->WinWindow(), kSWShowNA);
    // Both counts are taken before the paint and compared at the end, which proves that the
    // context and the bitmap used in between are given back.
    const int32_t contexts = HostMemoryContextCount();
    const int32_t bitmaps = HostCompatibleBitmapCount();
    InvalidateRect(rootBehavior->WinWindow(), nullptr, true);
    sWbPrints.clear();
    rootBehavior->SmoothPaint();
    // One request serves both windows. The flags are those of the buffer pass with the bit 0x10
    // added, 0x0C + 0x10 = 0x1C.
    ASSERT_EQ(sWbPrints.size(), 1u);
    EXPECT_EQ(sWbPrints[0].flags, 0x1C);
    RECT update;
    // The child's region is checked as well: had it stayed pending, the child would be painted a
    // second time straight on the screen.
    EXPECT_FALSE(GetUpdateRect(rootBehavior->WinWindow(), &update, false));
    EXPECT_FALSE(GetUpdateRect(child->WinWindow(), &update, false));
    HDC screen = GetDC(rootBehavior->WinWindow());
    uint32_t painted = 0;
    // (150, 100) lies outside the child's {10, 20, 40, 60}, so the pixel comes from the root's own
    // print.
    screen->surface->GetPixel(screen->originX + 150, screen->originY + 100, &painted);
    ReleaseDC(rootBehavior->WinWindow(), screen);
    HDC reference = GetDC(rootBehavior->WinWindow());
    // The expected colour is painted and read back from the same surface, so the test does not
    // depend on what the system colour is. The pixel under test was read before this.
    HostFillSystemColor(reference, RECT{0, 0, 1, 1}, kColorActiveCaption);
    uint32_t expected = 0;
    reference->surface->GetPixel(reference->originX, reference->originY, &expected);
    ReleaseDC(rootBehavior->WinWindow(), reference);
    // The top byte is set on both sides, so that only the colour is compared.
    EXPECT_EQ(painted | 0xFF000000, expected | 0xFF000000);
    EXPECT_EQ(HostMemoryContextCount(), contexts);
    EXPECT_EQ(HostCompatibleBitmapCount(), bitmaps);
}

TEST_F(WindowBehaviorTest, ADrawingSubViewGetsAWrapperWhereItsNeedIsMet) {
    MakeRoot();
    struct TCase {
        uint16_t plainFlags;
        bool wrapsPlain;
    };
    // With no flag the plain view around the drawer is wrapped. If the plain view is marked as
    // holding native windows, the wrapper goes to the drawer itself.
    for (const TCase c : {TCase{0, true}, TCase{kPlatformHasWinChildren, false}}) {
        SCOPED_TRACE(c.plainFlags);
        CContainer* plain = Sub(root, 5, 5, 100, 100);
        plain->SetPlatformFlags(kPlatformHasWinChildren, c.plainFlags != 0);
        CContainer* drawer = Sub(plain, 10, 10, 20, 20);
        drawer->DeclareHINeeds(0x1, 0);
        rootBehavior->CreateViewWrappers(false);
        CView* wrapped = c.wrapsPlain ? static_cast<CView*>(plain) : drawer;
        CView* other = c.wrapsPlain ? static_cast<CView*>(drawer) : plain;
        TempRef<IWinWindowAccess> access(
            static_cast<IWinWindowAccess*>(wrapped->AcquireInterface(IID_IWinWindowAccess)));
        ASSERT_TRUE(access);
        TempRef<IWinWindowAccess> none(
            static_cast<IWinWindowAccess*>(other->AcquireInterface(IID_IWinWindowAccess)));
        EXPECT_FALSE(none);
        // Wrapping only joins the behaviour to the view. The window comes with the next creation,
        // which is why it is checked after this line and not before.
        rootBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(access->WinWindow(), nullptr);
        char16_t name[32] = {};
        GetClassNameW(access->WinWindow(), name, 32);
        EXPECT_EQ(std::u16string(name), u"WinViewWrapper");
        // The wrappers were made by the root and not by Join, so they are added to the list here;
        // TearDown would otherwise not destroy their windows.
        for (CView* v : {static_cast<CView*>(plain), static_cast<CView*>(drawer)})
            if (CBehavior* b = v->FindBehavior(kCWinViewWrapperClassTag))
                behaviors.insert(behaviors.begin(), static_cast<CWinWindowBehavior*>(b));
        // Takes this case's views out, so the next round finds only its own drawer beneath the
        // root.
        root->RemoveSubView(plain, 0);
    }
}

TEST_F(WindowBehaviorTest, UnderABufferTheWindowDispatchesMouseDownsInsteadOfWrapping) {
    MakeRoot(true);
    CContainer* drawer = Sub(root, 10, 10, 20, 20);
    drawer->DeclareHINeeds(0x1, 0);
    // The drawer has the same need as in the unbuffered case, but it shares the owner's buffer. It
    // gets no window of its own, and the root's window is marked to pass on mouse downs.
    rootBehavior->CreateViewWrappers(true);
    EXPECT_TRUE(rootBehavior->StateFlags() & kWinStateDispatchesMouseDowns);
    TempRef<IWinWindowAccess> none(
        static_cast<IWinWindowAccess*>(drawer->AcquireInterface(IID_IWinWindowAccess)));
    EXPECT_FALSE(none);
}

TEST_F(WindowBehaviorTest, ASubViewThatNeedsSupportLaterGetsAWrapperWithAWindowAtOnce) {
    MakeRoot();
    struct TCase {
        uint16_t plainFlags;
        bool wrapsPlain;
    };
    for (const TCase c : {TCase{0, true}, TCase{kPlatformWrapperPlace, false}}) {
        SCOPED_TRACE(c.plainFlags);
        CContainer* plain = Sub(root, 5, 5, 100, 100);
        plain->SetPlatformFlags(kPlatformWrapperPlace, c.plainFlags != 0);
        CContainer* drawer = Sub(plain, 10, 10, 20, 20);
        drawer->DeclareHINeeds(0x1, 0);
        // This is the late way in: the window is already running, so the wrapper must come with
        // its window in this one call, without CreateWinWindows after it.
        rootBehavior->SubViewNeedsUISupport(drawer);
        CView* wrapped = c.wrapsPlain ? static_cast<CView*>(plain) : drawer;
        auto* wrapper =
            static_cast<CWinWindowBehavior*>(wrapped->FindBehavior(kCWinViewWrapperClassTag));
        ASSERT_NE(wrapper, nullptr);
        behaviors.insert(behaviors.begin(), wrapper);
        EXPECT_NE(wrapper->WinWindow(), nullptr);
        root->RemoveSubView(plain, 0);
    }
}

TEST_F(WindowBehaviorTest, MoveForScrollingMovesAWindowedSubViewAndItsWindow) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 20, 30, 40);
    CWbChildBehavior* child = Windowed(childView);
    CContainer* plain = Sub(root, 0, 0, 5, 5);
    TempRef<ISorvexViewFocus> provider(
        static_cast<ISorvexViewFocus*>(root->AcquireInterface(IID_ISorvexViewFocus)));
    // The answer says whether the view was moved. From (10, 20) by (5, -5) it lands at (15, 15),
    // and its window follows with its 30 x 40 unchanged.
    EXPECT_TRUE(rootBehavior->MoveForScrolling(childView, 5, -5));
    EXPECT_EQ(childView->Location(), TPoint(WbPx(15), WbPx(15)));
    EXPECT_EQ(ClientRectIn(child->WinWindow(), rootBehavior->WinWindow()), (RECT{15, 15, 45, 55}));
    // A view without a window is left alone and the answer is false, so the caller still has to
    // deal with it.
    EXPECT_FALSE(rootBehavior->MoveForScrolling(plain, 5, 5));
    EXPECT_EQ(plain->Location(), TPoint());
    // The same move through the view's interface, with the signs turned round, which brings the
    // view back to where it began.
    provider->MoveForScrolling(childView, -5, 5);
    EXPECT_EQ(childView->Location(), TPoint(WbPx(10), WbPx(20)));
}

TEST_F(WindowBehaviorTest, AParentThatNoRegistryServesIsNotAskedAboutBatches) {
    constexpr char16_t kPlainClass[] = u"WindowBehaviorTestPlain";
    WNDCLASSEXW description;
    // The class uses the test's procedure directly and passes no registry, so nothing of the
    // framework stands behind this window.
    description.lpfnWndProc = &WbLoggingDefault;
    description.lpszClassName = kPlainClass;
    ASSERT_NE(RegisterClassExW(&description), 0);
    MakeRoot();
    // The root's window is a native one whose user data means something else.
    HWND plainWindow = CreateWindowExW(0, kPlainClass, u"", kWSPopup | kWSVisible, 100, 50, 200,
                                       150, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(plainWindow, kGWLUserData, 0x1234);
    // The root's own window is kept aside while the behaviour holds the native one, since it has
    // to be put back before TearDown.
    HWND framework = rootBehavior->WinWindow();
    rootBehavior->ClearWinWindow();
    rootBehavior->SetWinWindow(plainWindow, true);
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CWbChildBehavior* child = Windowed(childView);
    ASSERT_EQ(GetParent(child->WinWindow()), plainWindow);
    // 0x1234 is no pointer. Asking the parent about a batch by following its user data would crash
    // here, so the parent has to be recognised first.
    EXPECT_FALSE(child->DontCallWinMoveWindow());
    MoveView(childView, 20, 30);
    EXPECT_EQ(ClientRectIn(child->WinWindow(), plainWindow), (RECT{20, 30, 50, 60}));
    // The child goes before its parent window. Then the root gets its first window back, so that
    // TearDown destroys that one, and the native window goes before its class is unregistered.
    child->DestroyWinWindow(true);
    rootBehavior->ClearWinWindow();
    rootBehavior->SetWinWindow(framework, true);
    DestroyWindow(plainWindow);
    UnregisterClassW(kPlainClass, nullptr);
}

TEST_F(WindowBehaviorTest, FromAUserThreadTheWindowIsMadeOnTheMainThreadAndTheTitleSet) {
    MakeRoot();
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    auto* child = Join<CWbChildBehavior>(childView);
    const uint32_t mainThread = GetCurrentThreadId();
    uint32_t userThread = 0;
    // The window belongs to the thread that creates it, and its messages are handled there. The
    // calls made on this thread must therefore be carried over to the main one.
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        userThread = GetCurrentThreadId();
        child->DoCreateWinWindow(root);
        child->SetDisplayTitle(CStr(u"From afar"));
    });
    // Named in full because the fixture's own Join template hides the base's. userThread is read
    // only after this, when the other thread has finished writing it.
    LoomTest::Join(t);
    t->Release();
    EXPECT_NE(userThread, mainThread);
    // CreateWinWindow itself noted this thread, so the check covers where the window was really
    // made and not only that it exists.
    EXPECT_EQ(child->createdOn, mainThread);
    ASSERT_NE(child->WinWindow(), nullptr);
    char16_t buffer[32] = {};
    GetWindowTextW(child->WinWindow(), buffer, 32);
    EXPECT_EQ(std::u16string(buffer), u"From afar");
}

} // namespace
