// Window behaviours and their real back buffer together: a window moved inside its owner's
// buffer, invalidation without rendering, the bitmap given up when the window goes, a focus whose
// invalidations become redraw requests, and the hierarchy operations finding the buffer through
// the window access.
#include "desktop/window_behaviors/back_buffer.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/memory_context.h"
#include "host/window/window_calls.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sorvex::IDisplayFocus;
using Sorvex::kIID_IDisplayFocus;
using Sorvex::Win::IWindowProcRegistry;
using Sorvex::Win::TRedrawScheduler;

// Names the class for the top-level window and the child windows alike. SetUp registers it before
// any window is made, and TearDown unregisters it once they are gone.
constexpr char16_t kBwWindowClass[] = u"BufferedWindowJoinTestWindow";

constexpr Fixed BwPx(int32_t v) {
    return IntToFixed(v);
}

// Turns origin and size into edges, so an area can be compared with a RECT literal. It is the
// enclosing box: two separate places and one big rectangle give the same answer, which is why the
// move test also asks BwCovers.
RECT BwBounds(const HostGraphics::TRegion& region) {
    const HostGraphics::TRect b = region.Bounds();
    return RECT{b.x, b.y, b.x + b.width, b.y + b.height};
}

// Takes the region away from the rectangle; if nothing is left, each pixel of the rectangle lay
// inside the region. The region may be larger than the rectangle and still pass.
bool BwCovers(const HostGraphics::TRegion& region, const RECT& r) {
    HostGraphics::TRegion part(
        HostGraphics::TRect{r.left, r.top, r.right - r.left, r.bottom - r.top});
    part.Combine(region, HostGraphics::TCombineMode::kExclude);
    return part.IsEmpty();
}

// The last argument 0 asks for no background erase, and the query leaves the update area pending.
// A window with nothing to paint gives an empty RECT, so tests can compare with RECT{}.
RECT UpdateRectOfWindow(HWND window) {
    RECT r{};
    if (!GetUpdateRect(window, &r, 0)) return RECT{};
    return r;
}

// The buffered top-level window, a pop-up at (100, 50), 200 x 150; counts its view's renders.
class CBwRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    // Ignores the parent view, as a pop-up has no parent window here. Position and size repeat
    // those of the root view in SetUp; the screen arithmetic in the tests relies on both agreeing.
    // The registry travels as the creation parameter of the window.
    void CreateWinWindow(CView*) override {
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
        HWND made = CreateWindowExW(0, kBwWindowClass, u"", kWSPopup | kWSVisible, 100, 50, 200,
                                    150, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
    // Draws nothing and reports success, so a render leaves no trace but the count. Tests compare
    // the count with an earlier reading, because settling the buffer renders too.
    bool Display(IFocus*, uint16_t) override {
        ++renders;
        return true;
    }
    int renders = 0;
};

// A plain child window inside its parent view's window.
class CBwChildBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView* parentWinView) override {
        MakeWinWindowW(kBwWindowClass, kWSChild, 0, nullptr, parentWinView, nullptr, 0,
                       &DefWindowProcW);
    }
};

// Builds a desktop view holding one buffered root view with a real window. The behaviours are kept
// as plain pointers whose lifetime hangs on their views, so their windows must be destroyed before
// the views are released.
class BufferedWindowJoinTest : public LoomTest {
public:
    void SetUp() override {
        LoomTest::SetUp();
        // The scheduler is shared by all tests in the process; ending it here keeps a render
        // queued earlier from reaching this test.
        TRedrawScheduler::End();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kBwWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(BwPx(1000), BwPx(800)));
        root = new CContainer;
        root->SetLocation(TPoint(BwPx(100), BwPx(50)));
        root->SetSizeDirect(TPoint(BwPx(200), BwPx(150)));
        // This flag decides whether the behaviour gets a buffer: a root without it has a null
        // BackBuffer(), as the invalidation test shows. It is set before the behaviour joins and
        // the window is made.
        root->SetViewFlags(kViewDoubleBuffered, true);
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        rootBehavior = Join<CBwRootBehavior>(root);
        rootBehavior->CreateWinWindows(nullptr);
        // The baselines are read after the root window exists but before a test asks for its
        // bitmap, so a bitmap or memory context that outlives the windows shows up in TearDown.
        contexts = HostMemoryContextCount();
        bitmaps = HostCompatibleBitmapCount();
    }
    void TearDown() override {
        // The list is newest first, so a child window goes before the window it sits in.
        for (CWinWindowBehavior* b : behaviors)
            b->DestroyWinWindow(true);
        behaviors.clear();
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        root->Release();
        desktop->Release();
        // Ending the scheduler and then emptying the queue keeps leftover messages from being
        // fetched by the next test.
        TRedrawScheduler::End();
        Drain();
        UnregisterClassW(kBwWindowClass, nullptr);
        // At most the baseline, not exactly it: the root window that was alive when the baseline
        // was read is gone by now.
        EXPECT_LE(HostMemoryContextCount(), contexts);
        EXPECT_LE(HostCompatibleBitmapCount(), bitmaps);
        LoomTest::TearDown();
    }
    // Makes the behaviour as an aggregated part of the view, adds it, and gives up the creating
    // reference. The returned pointer is therefore borrowed and stays good while the view lives.
    // Inserting at the front keeps the order TearDown needs.
    template <class B>
    B* Join(CView* view) {
        TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
        auto* b = new B(view, 0, outer.Get());
        b->AddTo(view);
        b->Release(); // the aggregate keeps it
        behaviors.insert(behaviors.begin(), b);
        return b;
    }
    // The position is relative to the super view. The creating reference goes into the list and is
    // released in TearDown, so callers must not release the result.
    CContainer* Sub(CView* super, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* v = new CContainer;
        v->SetLocation(TPoint(BwPx(x), BwPx(y)));
        v->SetSizeDirect(TPoint(BwPx(w), BwPx(h)));
        super->AddSubView(v, nullptr, 0);
        views.push_back(v);
        return v;
    }
    // The parent window is looked up through the view hierarchy, so the view must already be
    // inside a super view whose window exists.
    CBwChildBehavior* Windowed(CView* view) {
        auto* b = Join<CBwChildBehavior>(view);
        b->CreateWinWindows(b->GetParentWinWindow());
        return b;
    }
    XWinBackBuffer* Buffer() const { return rootBehavior->BackBuffer(); }
    // Gives the buffer its bitmap and works everything off, so nothing is pending.
    void Settle() {
        // A fresh bitmap starts wholly invalid, so it has to be made before the queue is drained;
        // the drain then renders it. A failing ASSERT below leaves just this helper, and the
        // calling test goes on.
        Buffer()->EnsureBitmapForWindow();
        Drain();
        ASSERT_TRUE(Buffer()->HasBitmap());
        ASSERT_FALSE(Buffer()->HasInvalid());
        ASSERT_FALSE(Buffer()->BlitQueued());
    }
    // Runs until the queue is empty, including messages that handlers post meanwhile.
    static int Drain() {
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            ++count;
            DispatchMessageW(&message);
        }
        return count;
    }
    // Takes one message off the queue and drops it without dispatching. What has changed
    // afterwards was therefore done while the message was being retrieved, not by a window
    // procedure.
    static bool FetchOne() {
        MSG message;
        return PeekMessageW(&message, nullptr, 0, 0, kPMRemove) != 0;
    }
    // Sets the new location and then sends the moved notification by hand, the step by which the
    // view's parts hear of the move.
    static void MoveView(CView* view, int32_t x, int32_t y) {
        view->SetLocation(TPoint(BwPx(x), BwPx(y)));
        view->HandleDeltaNoti(CView::kDeltaMoved, nullptr);
    }

    CContainer* desktop = nullptr;
    CContainer* root = nullptr;
    CBwRootBehavior* rootBehavior = nullptr;
    std::vector<CView*> views;
    std::vector<CWinWindowBehavior*> behaviors; // newest first
    int32_t contexts = 0;
    int32_t bitmaps = 0;
};

TEST_F(BufferedWindowJoinTest, AMoveInsideTheOwnersBufferInvalidatesBothPlacesAndRendersOnce) {
    ASSERT_NE(Buffer(), nullptr);
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CBwChildBehavior* child = Windowed(childView);
    ASSERT_NE(child->WinWindow(), nullptr);
    // The child view carries no buffering flag, so its window uses the buffer of the nearest
    // buffered window, the root's.
    ASSERT_EQ(child->BackBufferOwner(), rootBehavior);
    Settle();
    // Read after settling, since that already rendered and copied; the checks below count from
    // here.
    const int renders = rootBehavior->renders;
    const int32_t copies = HostScreenCopyCount();

    MoveView(childView, 50, 60);
    // Both places are invalid in the owner's buffer and one render is queued; nothing drawn yet.
    EXPECT_TRUE(BwCovers(Buffer()->Invalid(), RECT{10, 10, 40, 40}));
    EXPECT_TRUE(BwCovers(Buffer()->Invalid(), RECT{50, 60, 80, 90}));
    // The old place is 10 to 40 both ways, the new one 50 to 80 across and 60 to 90 down, so the
    // box around both is 10, 10, 80, 90.
    EXPECT_EQ(BwBounds(Buffer()->Invalid()), (RECT{10, 10, 80, 90}));
    EXPECT_TRUE(Buffer()->RenderQueued());
    ASSERT_EQ(TRedrawScheduler::Get().RenderList().size(), 1u);
    EXPECT_EQ(rootBehavior->renders, renders);
    EXPECT_EQ(HostScreenCopyCount(), copies);

    // The next retrieved message renders the buffer once and copies the change to the window.
    ASSERT_TRUE(FetchOne());
    EXPECT_EQ(rootBehavior->renders, renders + 1);
    EXPECT_EQ(HostScreenCopyCount() - copies, 1);
    EXPECT_FALSE(Buffer()->HasInvalid());
    EXPECT_FALSE(Buffer()->BlitQueued());
    // Working off the rest of the queue proves that no second render or copy was waiting.
    Drain();
    EXPECT_EQ(rootBehavior->renders, renders + 1);
    EXPECT_EQ(HostScreenCopyCount() - copies, 1);
}

TEST_F(BufferedWindowJoinTest, InvalidatingInTheBufferMarksTheWindowsPlaceWithoutRendering) {
    CContainer* childView = Sub(root, 20, 30, 40, 10);
    CBwChildBehavior* child = Windowed(childView);
    Settle();
    // A null rectangle stands for the whole child window: at 20, 30 and 40 x 10 in size, it marks
    // 20, 30, 60, 40 in the owner's buffer.
    child->InvalidateInBackBuffer(nullptr);
    EXPECT_EQ(BwBounds(Buffer()->Invalid()), (RECT{20, 30, 60, 40}));
    EXPECT_TRUE(Buffer()->HasInvalid());
    EXPECT_FALSE(Buffer()->RenderQueued());
    EXPECT_TRUE(TRedrawScheduler::Get().RenderList().empty());
    // A screen rectangle lands at its place in the owner's window (at 100, 50 on the screen).
    Buffer()->ClearInvalid();
    const RECT screen{105, 55, 115, 60};
    child->InvalidateInBackBuffer(&screen);
    // Subtracting the window origin gives 105 - 100 = 5 and 55 - 50 = 5, up to 15 and 10. The
    // result lies outside the child's own place and is still recorded: the rectangle is not
    // clipped to the child.
    EXPECT_EQ(BwBounds(Buffer()->Invalid()), (RECT{5, 5, 15, 10}));
    EXPECT_FALSE(Buffer()->RenderQueued());
    // Emptied so that the last check of this test can fail through the unbuffered window alone.
    Buffer()->ClearInvalid();

    // A window that is not buffered has nowhere to invalidate.
    CContainer* plainRoot = Sub(desktop, 0, 0, 50, 50);
    plainRoot->SetVisibleOnScreen(true);
    // The same behaviour class as the root's; the view differs in lacking the buffering flag.
    CBwRootBehavior* plain = Join<CBwRootBehavior>(plainRoot);
    plain->CreateWinWindows(nullptr);
    EXPECT_EQ(plain->BackBuffer(), nullptr);
    plain->InvalidateInBackBuffer(nullptr);
    EXPECT_FALSE(Buffer()->HasInvalid());
}

TEST_F(BufferedWindowJoinTest, TheWindowsEndGivesUpTheBitmapAndTheNextStartsWhollyInvalid) {
    Settle();
    const RECT part{0, 0, 10, 10};
    Buffer()->InvalidateRect(&part, false);
    ASSERT_TRUE(Buffer()->HasBitmap());
    // Destroyed through the host call, not through the behaviour, which must still notice and drop
    // its handle. The buffer object itself outlives the window and is asked again below.
    DestroyWindow(rootBehavior->WinWindow());
    EXPECT_EQ(rootBehavior->WinWindow(), nullptr);
    EXPECT_FALSE(Buffer()->HasBitmap());
    EXPECT_FALSE(Buffer()->HasInvalid()) << "the invalid area went with the bitmap";
    // The baseline predates the bitmap, so equality means that the memory context made for it has
    // gone as well.
    EXPECT_EQ(HostMemoryContextCount(), contexts);
    // A new window gets a new bitmap, all of it to be drawn.
    rootBehavior->CreateWinWindows(nullptr);
    ASSERT_NE(rootBehavior->WinWindow(), nullptr);
    Buffer()->EnsureBitmapForWindow();
    EXPECT_EQ(BwBounds(Buffer()->Invalid()), (RECT{0, 0, 200, 150}));
    Drain();
    EXPECT_FALSE(Buffer()->HasInvalid());
}

TEST_F(BufferedWindowJoinTest, AFocusOfABufferedWindowAsksItsBufferToRedraw) {
    Settle();
    IFocus* focus = rootBehavior->CreateFocus(0);
    ASSERT_NE(focus, nullptr);
    TempRef<IDisplayFocus> display(
        static_cast<IDisplayFocus*>(focus->AcquireInterface(kIID_IDisplayFocus)));
    ASSERT_TRUE(display);
    display->InvalidateRect(TRect(BwPx(4), BwPx(6), BwPx(24), BwPx(16)));
    // In window pixels, widened by the half pixel the focus's rounding may touch.
    EXPECT_EQ(BwBounds(Buffer()->Invalid()), (RECT{3, 5, 24, 16}));
    EXPECT_TRUE(Buffer()->RenderQueued()) << "a focus's invalidation is a redraw request";
    EXPECT_EQ(UpdateRectOfWindow(rootBehavior->WinWindow()), RECT{})
        << "the window itself is not invalidated";
    // Renders the request above, so the next check sees just what the scroll leaves invalid.
    Drain();
    // Scrolling through the focus moves the buffer's bits and asks for the uncovered strip.
    display->ScrollRect(TRect(0, 0, BwPx(200), BwPx(150)), 0, -20);
    // Moving the content up by 20 of 150 rows uncovers rows 130 to 150 over the full width.
    EXPECT_EQ(BwBounds(Buffer()->Invalid()), (RECT{0, 130, 200, 150}));
    EXPECT_TRUE(TRedrawScheduler::Get().HasFilterHook());
    // The focus and the interface acquired from it hold separate references; both are given up
    // before the queue is drained.
    display.Clear();
    focus->Release();
    Drain();

    // A window without a buffer of its own keeps invalidating itself.
    CContainer* childView = Sub(root, 10, 10, 30, 30);
    CBwChildBehavior* child = Windowed(childView);
    Drain();
    // Making the child window may have touched the buffer; a clean start is needed for the check
    // that its focus does not.
    ASSERT_FALSE(Buffer()->HasInvalid());
    IFocus* childFocus = child->CreateFocus(0);
    ASSERT_NE(childFocus, nullptr);
    TempRef<IDisplayFocus> childDisplay(
        static_cast<IDisplayFocus*>(childFocus->AcquireInterface(kIID_IDisplayFocus)));
    ASSERT_TRUE(childDisplay);
    childDisplay->InvalidateRect(TRect(0, 0, BwPx(5), BwPx(5)));
    EXPECT_FALSE(Buffer()->HasInvalid());
    EXPECT_NE(UpdateRectOfWindow(child->WinWindow()), RECT{});
    childDisplay.Clear();
    childFocus->Release();
}

TEST_F(BufferedWindowJoinTest, HierarchyOperationsFindTheBufferThroughTheWindowAccess) {
    Settle();
    // The operations are given the desktop view, to which this fixture joins no behaviour, so they
    // have to walk down to the root's window to reach a buffer.
    Sorvex::Win::SuspendBackBuffers(desktop);
    EXPECT_TRUE(Buffer()->Suspended());
    EXPECT_FALSE(Buffer()->HasBitmap());
    Sorvex::Win::ResumeBackBuffers(desktop);
    EXPECT_FALSE(Buffer()->Suspended());
    // Getting a bitmap here shows that the suspension is really over; it also gives the release
    // below something to drop.
    Buffer()->EnsureBitmapForWindow();
    ASSERT_TRUE(Buffer()->HasBitmap());
    Sorvex::Win::ReleaseBackBuffers(desktop);
    EXPECT_FALSE(Buffer()->HasBitmap());
    Drain();
}

// What a window shows was drawn with something that changed (a document's colour): its buffer
// draws all of itself again, though no view asked for any part of it.
TEST_F(BufferedWindowJoinTest, ARedrawOfTheHierarchyRendersTheWholeBufferAgain) {
    // With nothing invalid beforehand, the whole 200 x 150 area found below can come from the
    // redraw request alone.
    Settle();
    Sorvex::Win::RedrawBackBuffers(desktop);
    ASSERT_TRUE(Buffer()->HasInvalid());
    const HostGraphics::TRect whole = Buffer()->Invalid().Bounds();
    EXPECT_EQ(whole.x, 0);
    EXPECT_EQ(whole.y, 0);
    EXPECT_EQ(whole.width, 200);
    EXPECT_EQ(whole.height, 150);
    Drain();
    EXPECT_FALSE(Buffer()->HasInvalid()) << "the scheduler rendered it";
}

} // namespace
