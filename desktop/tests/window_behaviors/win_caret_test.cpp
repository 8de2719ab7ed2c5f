// The text caret: its looks and their overlays in the window's back buffer, the one blinker
// that shows and hides every blinking caret at the same ticks of one timer, suspension and
// large offsets, a view without a buffer, hiding the view, the drawing with an inverting pen
// and its failures, and the class factory.
#include "desktop/window_behaviors/win_caret.h"
#include "desktop/tests/window_behaviors/overlay_fakes.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/display_focus.h"
#include "host/window/caret_blink_time.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace WinCaretTests {

using namespace Sorvex;
using namespace Sorvex::Win;
using namespace overlay_fakes;
using ::TPoint;

namespace {

// A text view that counts its drawing.
class CCountingTextView final : public CView {
public:
    CCountingTextView() : CView(nullptr, nullptr, nullptr, 0) {}
    // Counts the call and still draws as usual, so a test can tell that a blink left the text
    // undrawn.
    void Draw(IFocus* focus, uint16_t pass) override {
        ++draws;
        CView::Draw(focus, pass);
    }
    int32_t draws = 0;
};

// Puts a fake timer service and a fixed blink time under the blinker that the carets share, so
// that a test moves time on by calling Tick. The fixture holds one reference to each caret and
// view it makes.
class CaretTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        // Ends a blinker left from before, so the test starts with a new one at phase 0.
        XWinCaretBlinker::End();
        HostSetCaretBlinkMilliseconds(kBlink);
        registry = TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
        // The service is a member of the fixture, so TearDown must take the same pointer out of
        // the registry before the fixture ends.
        registry->RegisterService(kTimerServiceId, &timers);
    }
    void TearDown() override {
        // Detaching takes each caret off the blinker, which the check below needs, and carets go
        // before the views they are attached to. A test that releases a caret itself must first
        // erase it from this list.
        for (CWinCaret* caret : carets) {
            caret->Detach();
            caret->Release();
        }
        XWinCaretBlinker::End();
        EXPECT_EQ(XWinCaretBlinker::Existing(), nullptr) << "a caret still blinks";
        registry->UnregisterService(kTimerServiceId, &timers);
        registry.Clear();
        HostSetCaretBlinkMilliseconds(0);
        for (CView* view : views)
            view->Release();
        LoomTest::TearDown();
    }
    // A window view with its buffer and a text view inside it.
    CCountingTextView* TextView(XRecordingBuffer* buffer) {
        auto* root = new CBufferedRootView;
        root->buffer = buffer;
        root->SetSizeDirect(TPoint(Px(200), Px(100)));
        auto* text = new CCountingTextView;
        text->SetSizeDirect(TPoint(Px(100), Px(50)));
        root->AddSubView(text, nullptr, 0);
        text->SetVisibleOnScreen(true);
        views.push_back(text);
        views.push_back(root);
        return text;
    }
    CWinCaret* Caret(CView* view, int32_t kind = 0) {
        auto* caret = new CWinCaret;
        carets.push_back(caret);
        caret->AttachTo(view);
        // The position is set before the kind, so an overlay made by SetKind starts with its final
        // bounds. Both points have x = 10: the caret is an upright line from y = 5 to y = 20.
        caret->SetPosition(TPoint(Px(10), Px(5)), TPoint(Px(10), Px(20)));
        // Kind 0 means no SetKind call at all, so the caret comes back attached and placed but
        // without having asked for an overlay or a timer.
        if (kind) caret->SetKind(kind);
        return caret;
    }
    static constexpr uint32_t kBlink = 400;
    XFakeTimerService timers;
    TempRef<ISorvexServiceRegistry> registry;
    std::vector<CView*> views;
    std::vector<CWinCaret*> carets;
};

// The cast holds because the buffers in these tests hand out recording overlays; a caret without
// an overlay gives null.
XRecordingOverlay* OverlayOf(CWinCaret* caret) {
    return static_cast<XRecordingOverlay*>(caret->Overlay());
}

TEST_F(CaretTest, ASteadyKindShowsOneOverlayAndTheSameKindAgainDoesNothing) {
    XRecordingBuffer buffer;
    CWinCaret* caret = Caret(TextView(&buffer), kCaretSteadyBlack);
    ASSERT_EQ(buffer.overlays.size(), 1u);
    XRecordingOverlay* overlay = buffer.Last();
    EXPECT_FALSE(overlay->hidden);
    EXPECT_EQ(overlay->bounds, TRect(Px(10), Px(5), Px(10), Px(20)))
        << "equal x: an empty rectangle, which the buffer grows on the screen";
    // Counted after the first showing, so any extra show or refresh caused by the repeated kind
    // would be seen.
    const int32_t shows = overlay->shows;
    const int32_t refreshes = overlay->refreshes;
    caret->SetKind(kCaretSteadyBlack);
    EXPECT_EQ(overlay->shows, shows);
    EXPECT_EQ(overlay->refreshes, refreshes);
    caret->SetKind(kCaretNone);
    EXPECT_EQ(caret->Overlay(), overlay) << "kind 0 leaves the overlay as it is";
    EXPECT_FALSE(overlay->removed);
    EXPECT_FALSE(timers.Running()) << "a steady caret needs no timer";
}

TEST_F(CaretTest, TwoBlinkingCaretsInTwoWindowsShowAndHideAtTheSameTicks) {
    XRecordingBuffer first, second;
    CWinCaret* a = Caret(TextView(&first), kCaretBlinking);
    CWinCaret* b = Caret(TextView(&second), kCaretBlinking);
    ASSERT_EQ(timers.intervals.size(), 1u) << "one timer serves every caret";
    // The host gives milliseconds and the timer service takes seconds: 400 * 0.001 = 0.4.
    EXPECT_DOUBLE_EQ(timers.intervals[0], kBlink * 0.001);
    for (int tick = 0; tick < 5; ++tick) {
        timers.Tick();
        EXPECT_EQ(OverlayOf(a)->hidden, OverlayOf(b)->hidden) << "tick " << tick;
        // Phase 0 is the hidden half of the blink. Comparing both carets with the shared phase
        // also rules out that they agree with each other but lag behind the blinker.
        EXPECT_EQ(OverlayOf(a)->hidden, XWinCaretBlinker::Get().Phase() == 0);
    }
}

// A caret is listed once however often it joins, so its one removal takes it off; and a
// caret that an earlier caret's blink lets go of is passed over at that tick.
TEST_F(CaretTest, ACaretListedOnceLeavesTheBlinkerAndATickPassesOverOneLetGo) {
    XRecordingBuffer first, second;
    CWinCaret* a = Caret(TextView(&first), kCaretBlinking);
    XWinCaretBlinker::Get().Add(a); // joining again, as a nested update may
    // Turning steady removes the caret once; had the second Add listed it twice, one entry would
    // remain here.
    a->SetKind(kCaretSteadyBlack);
    EXPECT_TRUE(XWinCaretBlinker::Get().Carets().empty());
    a->SetKind(kCaretBlinking);
    CWinCaret* b = Caret(TextView(&second), kCaretBlinking);
    // The list keeps the order of joining, so a blinks before b, and b is still waiting for its
    // turn when a's callback runs.
    ASSERT_EQ(XWinCaretBlinker::Get().Carets(), (std::vector<CWinCaret*>{a, b}));
    // a's blink lets b go for good, within the same tick.
    OverlayOf(a)->onBlink = [this, b] {
        // Erased first, because TearDown would otherwise detach and release b a second time. The
        // Release gives up the fixture's reference while the blinker is still working through its
        // tick.
        std::erase(carets, b);
        b->Detach();
        b->Release();
    };
    timers.Tick();
    // The callback holds a pointer to b, which has been let go; another blink of a must not run it
    // again.
    OverlayOf(a)->onBlink = nullptr;
    EXPECT_EQ(XWinCaretBlinker::Get().Carets(), std::vector<CWinCaret*>{a});
}

// Showing the overlay draws the view, and the drawing may let the caret go: the caret lives on
// until it has written its state, and leaves no blinker behind.
TEST_F(CaretTest, ACaretLetGoWhileItsOverlayShowsEndsAfterItsStateIsWritten) {
    XRecordingBuffer buffer;
    CWinCaret* a = Caret(TextView(&buffer), kCaretSteadyBlack);
    ASSERT_NE(OverlayOf(a), nullptr);
    // Hidden before the callback is set, so that turning to blinking has to show the overlay again
    // and thereby runs the callback.
    OverlayOf(a)->Hide();
    bool letGo = false;
    OverlayOf(a)->onBlink = [this, a, &letGo] {
        // Letting the caret go may touch the overlay again and re-enter this callback; the flag
        // keeps the release from happening twice.
        if (letGo) return;
        letGo = true;
        std::erase(carets, a);
        a->Detach();
        a->Release();
    };
    a->SetKind(kCaretBlinking);
    // From here on the caret may no longer exist, so the checks use the flag and the blinker and
    // leave the pointer alone.
    EXPECT_TRUE(letGo);
    EXPECT_TRUE(XWinCaretBlinker::Get().Carets().empty()) << "the caret let go blinks no more";
}

TEST_F(CaretTest, ACaretStartingAtPhaseZeroIsHiddenByTheSecondTick) {
    XRecordingBuffer buffer;
    // Phase 0 is the hidden half, so a caret that merely followed the phase would start out
    // invisible.
    ASSERT_EQ(XWinCaretBlinker::Get().Phase(), 0);
    CWinCaret* caret = Caret(TextView(&buffer), kCaretBlinking);
    XRecordingOverlay* overlay = buffer.Last();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->hidden) << "made hidden and shown at once";
    EXPECT_GE(overlay->shows, 1);
    timers.Tick();
    // Two ticks bring the phase round to 0 again, where a blinking caret is hidden.
    timers.Tick();
    EXPECT_TRUE(OverlayOf(caret)->hidden);
}

TEST_F(CaretTest, SetPositionWhileSuspendedShowsTheCaretAgain) {
    for (int32_t kind : {kCaretSteadyGrey, kCaretSteadyBlack, kCaretBlinking}) {
        SCOPED_TRACE(kind);
        XRecordingBuffer buffer;
        CWinCaret* caret = Caret(TextView(&buffer), kind);
        caret->Suspend(true);
        // Suspending hides the overlay but keeps it, unlike stopping, which removes it.
        ASSERT_NE(caret->Overlay(), nullptr);
        EXPECT_TRUE(OverlayOf(caret)->hidden);
        // With the steady kinds no timer runs, and the tick has nothing to do; with the blinking
        // kind it must not bring the caret back.
        timers.Tick();
        EXPECT_TRUE(OverlayOf(caret)->hidden) << "the blinker leaves a suspended caret alone";
        caret->SetPosition(TPoint(Px(30), Px(5)), TPoint(Px(30), Px(20)));
        EXPECT_FALSE(caret->Suspended());
        EXPECT_FALSE(OverlayOf(caret)->hidden);
        EXPECT_EQ(OverlayOf(caret)->bounds, TRect(Px(30), Px(5), Px(30), Px(20)));
        // The buffer belongs to this round of the loop. The caret stays in the fixture's list and
        // is detached once more in TearDown, so Detach has to bear being repeated.
        caret->Detach();
    }
}

TEST_F(CaretTest, AHugeOffsetHidesTheCaretUntilItsNextPositionASmallOneMovesIt) {
    XRecordingBuffer buffer;
    CWinCaret* caret = Caret(TextView(&buffer), kCaretSteadyBlack);
    XRecordingOverlay* overlay = buffer.Last();
    const int32_t shows = overlay->shows;
    caret->Offset(Px(5), Px(-2));
    // Both ends move alike: x is 10 + 5 = 15, the top 5 - 2 = 3 and the bottom 20 - 2 = 18.
    EXPECT_EQ(overlay->bounds, TRect(Px(15), Px(3), Px(15), Px(18)));
    EXPECT_FALSE(overlay->hidden);
    EXPECT_EQ(overlay->shows, shows) << "a small offset neither shows nor hides";
    // The limit itself already counts as huge, in both directions.
    for (int32_t huge : {kCaretLargestOffset, -kCaretLargestOffset}) {
        caret->Offset(0, huge);
        EXPECT_TRUE(overlay->hidden);
        EXPECT_TRUE(caret->Suspended());
        // The new position ends the suspension and shows the caret, so the second round starts
        // from a visible caret again.
        caret->SetPosition(TPoint(Px(1), Px(1)), TPoint(Px(1), Px(9)));
        EXPECT_FALSE(overlay->hidden);
    }
}

TEST_F(CaretTest, AViewWithoutBackBufferShowsNoCaretAndReportsNothing) {
    CWinCaret* caret = Caret(TextView(nullptr), kCaretBlinking);
    EXPECT_EQ(caret->Overlay(), nullptr);
    // The flag records that an overlay was asked for, not that one exists: here it is true while
    // Overlay() is null.
    EXPECT_TRUE(caret->OverlayMade()) << "the attempt is not repeated before the next stop";
    // Neither the tick nor the new position may fail for want of an overlay.
    timers.Tick();
    caret->SetPosition(TPoint(Px(2), Px(2)), TPoint(Px(2), Px(8)));
    EXPECT_EQ(caret->Overlay(), nullptr);
}

TEST_F(CaretTest, HidingTheViewStopsTheCaretAndShowingItBringsItBack) {
    XRecordingBuffer buffer;
    CCountingTextView* view = TextView(&buffer);
    CWinCaret* caret = Caret(view, kCaretBlinking);
    XRecordingOverlay* first = buffer.Last();
    view->DispatchVisibilityChanges(false, view);
    // The buffer's list still holds the removed overlay, which is why its state can be read here
    // and why the count below reaches two.
    EXPECT_TRUE(first->removed);
    EXPECT_EQ(caret->Overlay(), nullptr);
    EXPECT_FALSE(caret->Blinking());
    EXPECT_FALSE(timers.Running()) << "the last blinking caret stopped the timer";
    // Changed while no timer runs. The next start has to read the time afresh: 250 ms gives 0.25
    // s, whereas a remembered value would give 0.4 s.
    HostSetCaretBlinkMilliseconds(250);
    view->DispatchVisibilityChanges(true, view);
    ASSERT_EQ(buffer.overlays.size(), 2u) << "a new overlay";
    EXPECT_TRUE(caret->Blinking());
    ASSERT_EQ(timers.intervals.size(), 2u);
    EXPECT_DOUBLE_EQ(timers.intervals[1], 0.25) << "the blink time current at the start";
}

TEST_F(CaretTest, TurningSteadyLeavesTheBlinkerAndStopsItsTimer) {
    XRecordingBuffer buffer;
    CWinCaret* caret = Caret(TextView(&buffer), kCaretBlinking);
    EXPECT_TRUE(timers.Running());
    // Changing to a steady kind leaves the blinker but keeps the overlay; it takes the stopped
    // kind further down to remove it.
    caret->SetKind(kCaretSteadyGrey);
    EXPECT_FALSE(caret->Blinking());
    EXPECT_FALSE(timers.Running());
    caret->SetKind(kCaretStopped);
    EXPECT_EQ(caret->Overlay(), nullptr);
    EXPECT_TRUE(buffer.Last()->removed);
}

TEST_F(CaretTest, ABlinkShowsOrHidesTheOverlayAndNeverDrawsTheText) {
    XRecordingBuffer buffer;
    CCountingTextView* view = TextView(&buffer);
    Caret(view, kCaretBlinking);
    // Read after the caret is up, so drawing done while it was set up does not count against the
    // blinks.
    const int32_t draws = view->draws;
    for (int tick = 0; tick < 4; ++tick)
        timers.Tick();
    EXPECT_EQ(view->draws, draws);
    // The blinks reuse the one overlay and do not make a new one at each showing.
    EXPECT_EQ(buffer.overlays.size(), 1u);
}

TEST_F(CaretTest, ARefusedBlinkIntervalReachesTheCallerAndLeavesTheCaretOffTheBlinker) {
    XRecordingBuffer buffer;
    // Made without a kind, so no interval has been requested before the services are exchanged.
    CWinCaret* caret = Caret(TextView(&buffer));
    // A service that refuses every interval (as it refuses one that is not positive).
    class XRefusing final : public XBase<TInterfaceList<ITimerService>> {
    public:
        ITimer* CreateTimer(double, double, ITimerFunction*, const TGUID&) override {
            ThrowError(static_cast<int32_t>(0x8003B018));
        }
        ITimer* CreateOneShotTimer(double, ITimerFunction*, const TGUID&) override {
            return nullptr;
        }
        ITimer* CreateTimerAt(double, ITimerFunction*, const TGUID&) override { return nullptr; }
    } refusing;
    // The blinker is ended before the exchange, so the one made by the next blinking caret has to
    // turn to the refusing service.
    XWinCaretBlinker::End();
    registry->UnregisterService(kTimerServiceId, &timers);
    registry->RegisterService(kTimerServiceId, &refusing);
    EXPECT_ERROR_STATUS(caret->SetKind(kCaretBlinking), 0x8003B018);
    EXPECT_FALSE(caret->Blinking());
    // The refusing service lives on this test's stack: caret and blinker let go of it before it is
    // unregistered. The fixture's own service then returns, as TearDown unregisters that one.
    caret->Detach();
    XWinCaretBlinker::End();
    registry->UnregisterService(kTimerServiceId, &refusing);
    registry->RegisterService(kTimerServiceId, &timers);
}

TEST_F(CaretTest, DrawingWithoutFocusOrItsInterfacesFailsAndChangesNothing) {
    XRecordingBuffer buffer;
    CWinCaret* caret = Caret(TextView(&buffer), kCaretSteadyBlack);
    EXPECT_ERROR_STATUS(caret->DrawOverlay(nullptr), 0x80041018);
    class XBareFocus final : public XBase<TInterfaceList<IVLUnknown>> {
    } bare;
    bool missing = false;
    try {
        // The cast merely gets the object past the parameter type. It offers nothing beyond
        // IVLUnknown, so drawing must ask it for the interfaces it needs and stop when they are
        // refused.
        caret->DrawOverlay(reinterpret_cast<IFocus*>(static_cast<IVLUnknown*>(&bare)));
    } catch (CException* e) {
        // Exceptions are thrown as pointers, so the handler releases the one it caught. One of
        // another class leaves the flag false and fails the test.
        missing = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(missing);
    // Neither failed drawing may leave a mark on the caret's kind or on its overlay.
    EXPECT_EQ(caret->Kind(), kCaretSteadyBlack);
    EXPECT_FALSE(OverlayOf(caret)->hidden);
}

TEST_F(CaretTest, TheFactoryMakesCaretsAndRefusesAggregation) {
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    ASSERT_TRUE(factories);
    auto* made = static_cast<ITextCaret*>(
        factories->CreateInstance(kTextCaretClassId, nullptr, IID_ITextCaret));
    ASSERT_NE(made, nullptr);
    made->Release();
    // A plain stack object will do as the outer, since the factory has to refuse as soon as one is
    // given.
    CBufferedRootView outer;
    EXPECT_ERROR_STATUS(factories->CreateInstance(kTextCaretClassId,
                                                  static_cast<IWinWindowAccess*>(&outer),
                                                  IID_ITextCaret),
                        0x8003B018);
}

// The caret drawn on a white window: the black pen inverts the pixels under the line, the
// last one left out; drawn again, the picture comes back.
constexpr char16_t kCaretWindowClass[] = u"CaretTestWindow";

// Fills the whole 60 x 40 window with the system's window colour. BeginPaint and EndPaint also
// clear the update area; without them the paint message would keep coming.
LRESULT WhiteProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        HostFillSystemColor(context, RECT{0, 0, 60, 40}, static_cast<int32_t>(kColorWindow));
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(CaretTest, TheBlackLineInvertsThePixelsUnderItAndADrawAgainPutsThemBack) {
    WNDCLASSEXW description;
    description.lpfnWndProc = &WhiteProcedure;
    description.lpszClassName = kCaretWindowClass;
    ASSERT_NE(RegisterClassExW(&description), 0);
    HWND window = CreateWindowExW(0, kCaretWindowClass, u"", kWSPopup | kWSVisible, 0, 0, 60, 40,
                                  nullptr, nullptr, nullptr, nullptr);
    // Paints at once, so the background is there before the first pixel is read.
    UpdateWindow(window);
    XRecordingBuffer buffer;
    CCountingTextView* view = TextView(&buffer);
    CWinCaret* caret = Caret(view, kCaretSteadyBlack);
    // The context's origin is added because the surface is addressed in its own coordinates, not
    // the window's. The mask drops the top byte, leaving the three colour bytes to compare.
    const auto pixel = [&](int32_t x, int32_t y) {
        HDC context = GetDC(window);
        uint32_t argb = 0;
        context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
        ReleaseDC(window, context);
        return argb & 0xFFFFFF;
    };
    // Read from the window and not assumed, so the test holds for whatever window colour the
    // system has.
    const uint32_t white = pixel(10, 10);
    // Calls the caret's drawing directly on the window; the recording buffer takes no part in
    // these pixels. The focus is cleared before the context it draws on is released.
    const auto draw = [&] {
        HDC context = GetDC(window);
        TempRef<IFocus> focus(new XGDIPlusDisplayFocus(window, context, nullptr, nullptr));
        caret->DrawOverlay(focus.Get());
        focus.Clear();
        ReleaseDC(window, context);
    };
    draw();
    // The caret runs from y = 5 up to but not including y = 20, so 5 and 19 are inverted and 20 is
    // not. Inverting also sets the top byte, hence the mask: 0xFFFFFF would become 0.
    EXPECT_EQ(pixel(10, 5), (~white) & 0xFFFFFF);
    EXPECT_EQ(pixel(10, 19), (~white) & 0xFFFFFF);
    EXPECT_EQ(pixel(10, 20), white) << "the last pixel is left out";
    EXPECT_EQ(pixel(11, 10), white);
    draw();
    // A second inversion undoes the first, so a caret can be erased without redrawing the text
    // beneath it.
    EXPECT_EQ(pixel(10, 10), white) << "inverted twice";
    // The window goes first, since a class cannot be unregistered while a window of it exists.
    DestroyWindow(window);
    UnregisterClassW(kCaretWindowClass, nullptr);
}

} // namespace

} // namespace WinCaretTests
