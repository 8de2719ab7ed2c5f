// The native controls on headless windows: the family made through the constructor list, the
// control behaviour's disabled and hidden states and its painting into a back buffer, the push
// button's ids, default state, size and clicks (a click that brought the focus, a lost capture,
// a button deleted by its own click, a press that throws), the check box, radio button and
// progress bar, the scroll bar's state and scrolling, the slider's mapping of values, and the
// dialog's picture on the screen, painted directly or through its back buffer.
#include "desktop/window_behaviors/native_controls.h"
#include "desktop/window_behaviors/native_value_controls.h"
#include "desktop/window_behaviors/win_pane_separator.h"
#include "ui/views/controls/edit_text.h"

#include "components/commands/command.h"
#include "components/commands/mouse_command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/event_source.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/screenshot.h"
#include "host/graphics/image_codec.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/panes/pane_separator.h"
#include "ui/views/container.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/views/controls/value_controls.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Sorvex::kMouseButtonLeft;
using Sorvex::TInterfaceList;
using Sorvex::XBase;
using Sorvex::Win::IWindowProcRegistry;
using Sorvex::Win::IWinWindowAccess;

// SetUp registers the window class under this name, the dialog's behaviour creates its window from
// it and TearDown unregisters it, so all three have to use the same string.
constexpr char16_t kNcWindowClass[] = u"NativeControlsTestWindow";

// View positions and sizes are Fixed while the native windows count whole pixels; writing NcPx at
// the view calls keeps the numbers in a test comparable with the pixels of the window.
constexpr Fixed NcPx(int32_t v) {
    return IntToFixed(v);
}

// The messages the dialog's own procedure saw.
std::vector<std::pair<uint32_t, WPARAM>>& DialogLog() {
    // The log is a static, so it outlives a single test. SetUp clears it, and a test that counts
    // its entries relies on that.
    static std::vector<std::pair<uint32_t, WPARAM>> log;
    return log;
}

// The message that names a dialog's default button is recorded with the button id in wParam and
// answered with 1 without going further. Everything else gets the system's default handling.
LRESULT NcDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kDMSetDefId) {
        DialogLog().emplace_back(message, wParam);
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The dialog's behaviour: a pop-up at (100, 50), 300 x 200.
class CNcRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    // The parent view is ignored, as the dialog is a top-level pop-up. The registry goes in as the
    // creation parameter, so the local reference has to last until CreateWindowExW has returned.
    // The pop-up style has no caption or border, which makes the client area start at (100, 50) on
    // the screen.
    void CreateWinWindow(CView*) override {
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&NcDefault, false));
        HWND made = CreateWindowExW(0, kNcWindowClass, u"", kWSPopup | kWSVisible, 100, 50, 300,
                                    200, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// A push button that counts its presses and the selections it is asked to take, and may
// throw or delete itself when pressed.
class CNcButton final : public CPushButton {
public:
    // The count goes up before the hook runs, so a press whose hook throws is still counted as 1
    // although the base class never sees it.
    void Press(bool fromKeyboard) override {
        ++presses;
        if (whilePressed) whilePressed(this);
        CPushButton::Press(fromKeyboard);
    }
    // The argument is noted before the framework's own handling, so a test can check both that the
    // selection was asked for and with which value.
    int32_t AquireSel(uint16_t how) override {
        selections.push_back(how);
        return CPushButton::AquireSel(how);
    }
    int32_t presses = 0;
    std::vector<uint16_t> selections;
    // Empty unless a test sets it, and an empty hook is skipped. It runs in the middle of a press,
    // which is where the tests throw or take the button out of its window.
    std::function<void(CNcButton*)> whilePressed;
};

// A push button whose title measures 20 pixels.
class CNcMeasuredButton final : public CWinPushButton {
public:
    using CWinPushButton::CWinPushButton;

protected:
    // A fixed width makes the desired size independent of the installed fonts: the width test can
    // expect exactly 34 and 81.
    int32_t MeasureTitle(const CStr&) override { return 20; }
};

// A radio button of the framework's radio button class.
class CNcRadio final : public CControl {
public:
    static TClass sClass;
    // Answering its own class record makes the control report tag 0x192042, while its behaviour
    // stays that of a plain CControl.
    TClass* Class() const override { return &sClass; }
};
TClass CNcRadio::sClass(0x192042, kCControlClassTag, 0, nullptr);

class CNcSlider final : public CSlider {
public:
    // Recording comes first and the base call follows, because the slider test checks both the
    // recorded value and what Value() answers afterwards.
    void ValueChanged(double value) override {
        values.push_back(value);
        CSlider::ValueChanged(value);
    }
    std::vector<double> values;
};

// The scroll events a client gets.
struct TNcScroll {
    char kind; // 'T' ScrollTo, 'L' ScrollLine, 'P' ScrollPage
    // For 'T' this is the mode the bar passed. For 'L' and 'P' it holds the direction of travel
    // instead: 1 forward, 0 back.
    int32_t mode;
    // The axis of the call: 0 from a horizontal bar, 1 from an upright one.
    int32_t direction;
    // Set for 'T'; line and page calls carry no position and store 0.
    int32_t pos;
    // Kept for comparing identities; no reference is taken on it.
    IVLUnknown* sender;
};

class XNcScrollClient final : public XBase<TInterfaceList<ISorvexScrollEvents>> {
public:
    // Answering false tells a caller that this client is still alive and can be scrolled.
    bool IsZombie() override { return false; }
    bool ScrollTo(IVLUnknown* sender, int32_t mode, int32_t axis, int32_t pos, int32_t) override {
        calls.push_back({'T', mode, axis, pos, sender});
        return true;
    }
    bool ScrollLine(IVLUnknown* sender, int32_t axis, bool forward, int32_t) override {
        calls.push_back({'L', forward ? 1 : 0, axis, 0, sender});
        return true;
    }
    bool ScrollPage(IVLUnknown* sender, int32_t axis, bool forward, int32_t) override {
        calls.push_back({'P', forward ? 1 : 0, axis, 0, sender});
        return true;
    }
    // These three accept the call without recording it, so a bar that used them would not change
    // the number of calls a test counts.
    bool ScrollLines(IVLUnknown*, int32_t, int32_t, int32_t) override { return true; }
    bool StepScroll(IVLUnknown*, int32_t, int32_t, int32_t, int32_t) override { return true; }
    bool ScrollBy(IVLUnknown*, int32_t, int32_t) override { return true; }
    std::vector<TNcScroll> calls;
};

// A client that cannot scroll.
class XNcNoScrollClient final : public XBase<TInterfaceList<IVLUnknown>> {};

// The system call returns a signed value. The cast to unsigned lets the tests mask and compare the
// high style bits without sign trouble.
uint32_t NcStyleOf(HWND window) {
    return static_cast<uint32_t>(GetWindowLongW(window, kGWLStyle));
}

class NativeControlsTest : public LoomTest {
public:
    // The order matters: the window class must exist before a window is made from it, the dialog
    // view must be sized, flagged and placed in the desktop before its behaviour is attached, and
    // the behaviour must be attached before the native window is asked for. A failed ASSERT stops
    // here with the later pointers still null, which TearDown allows for.
    void SetUp() override {
        LoomTest::SetUp();
        DialogLog().clear();
        WNDCLASSEXW description;
        // Windows of this class start in the framework's window procedure. NcDefault comes in
        // through the registry, not through the class.
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kNcWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(NcPx(1000), NcPx(800)));
        root = new CWindow(nullptr, 10, CWindow::TOwnPlatformSide{});
        root->SetLocation(TPoint(NcPx(100), NcPx(50)));
        root->SetSizeDirect(TPoint(NcPx(300), NcPx(200)));
        // The flag is read once, here. A fixture that wants the back buffer has to set `buffered`
        // before it calls this SetUp.
        if (buffered) root->SetViewFlags(kViewDoubleBuffered, true);
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        // The behaviour is made as part of the view's aggregate, so the outer object has to be
        // acquired before the behaviour is constructed.
        TempRef<IVLUnknown> outer(root->AcquireAggregation(IID_IVLUnknown));
        rootBehavior = new CNcRootBehavior(root, 0, outer.Get());
        rootBehavior->AddTo(root);
        rootBehavior->Release(); // the aggregate keeps it
        rootBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(rootBehavior->WinWindow(), nullptr);
    }
    // The native window goes first, while the views behind it still exist. The controls follow in
    // reverse order of Add, so a control placed inside another is let go before its container; the
    // dialog and the desktop come last. The null checks cover a SetUp that stopped early, since
    // TearDown runs even then.
    void TearDown() override {
        if (rootBehavior) rootBehavior->DestroyWinWindow(true);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        if (root) root->Release();
        if (desktop) desktop->Release();
        UnregisterClassW(kNcWindowClass, nullptr);
        LoomTest::TearDown();
    }
    // A control under the dialog at (x, y), w x h.
    template <class C>
    C* Add(C* control, int32_t x, int32_t y, int32_t w, int32_t h, CView* super = nullptr) {
        // Coordinates are relative to the view the control goes into, the dialog unless `super` is
        // given. The creation reference passes to `views`, and TearDown releases it. A test that
        // releases a control itself must therefore keep it out of that list or erase it again.
        control->SetLocation(TPoint(NcPx(x), NcPx(y)));
        control->SetSizeDirect(TPoint(NcPx(w), NcPx(h)));
        (super ? super : root)->AddSubView(control, nullptr, 0);
        views.push_back(control);
        return control;
    }
    // The member over the control, attached with `flags` through its implementation; the
    // window is made unless `withWindow` is false.
    template <class B, class I>
    B* Implement(CControl* control, uint32_t flags, bool withWindow = true) {
        // The steps build on each other: the member is made on the control's aggregate, which lets
        // AcquireInterface find it; Attach hands it the control and its flags; and only then is
        // the window made, so that the flags can shape its id and style.
        TempRef<IVLUnknown> outer(control->AcquireAggregation(IID_IVLUnknown));
        auto* member = new B(control, outer.Get());
        member->Release(); // the aggregate keeps it
        TempRef<I> impl(
            static_cast<I*>(control->AcquireInterface(InterfaceIdOf(TInterfaceTag<I>{}))));
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // here and the following check keeps a null pointer from being used.
        EXPECT_TRUE(impl);
        if (impl) {
            // The slider and the progress bar take a bool in Attach where the others take flag
            // bits, so for these two any non-zero `flags` becomes true.
            if constexpr (std::is_same_v<I, ISliderImpl> || std::is_same_v<I, IProgressBarImpl>)
                impl->Attach(control, flags != 0);
            else
                impl->Attach(control, flags);
        }
        // With `withWindow` false the member is attached but has no native window. Tests use this
        // to look at state kept on its own, or to make the window themselves at a later point.
        if (withWindow) member->DoCreateWinWindow(member->GetParentWinWindow());
        return member;
    }
    template <class I>
    TempRef<I> ImplOf(CControl* control) {
        // The template argument selects the interface id, which is what makes the cast from the
        // returned pointer right. The TempRef holds the reference for as long as the caller keeps
        // the result.
        return TempRef<I>(
            static_cast<I*>(control->AcquireInterface(InterfaceIdOf(TInterfaceTag<I>{}))));
    }
    // Runs until the queue is empty, so messages posted by a handler during the loop are
    // dispatched as well. Input made through `source` and posted follow-up work take effect here,
    // which is why tests drain before they check.
    static int Drain() {
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            DispatchMessageW(&message);
            ++count;
        }
        return count;
    }
    // The client point of the dialog on the screen.
    POINT Screen(int32_t x, int32_t y) {
        // With the dialog at (100, 50) and no border, the client point (20, 20) becomes the screen
        // point (120, 70).
        POINT p{x, y};
        ClientToScreen(rootBehavior->WinWindow(), &p);
        return p;
    }
    // The queue is drained after each half, so that the press, with any change of focus or capture
    // it causes, is finished before the release is made.
    void Click(int32_t x, int32_t y) {
        const POINT p = Screen(x, y);
        source.MouseButton(0, THostMouseButton::kLeft, true, {p.x, p.y});
        Drain();
        source.MouseButton(0, THostMouseButton::kLeft, false, {p.x, p.y});
        Drain();
    }
    // Gives the dialog two buttons (the default one and a disabled one), a check box, a scroll
    // bar and a slider, paints it and looks at the picture on the screen.
    void ExpectTheDialogShowsItsControls();

    // Outlives the views, whose scroll bars may still hold it.
    XNcScrollClient scrollClient;
    // Chosen by the fixture before SetUp runs. ExpectTheDialogShowsItsControls also compares it
    // with what a control reports about its back buffer.
    bool buffered = false;
    CContainer* desktop = nullptr;
    CWindow* root = nullptr;
    // Held by the dialog's aggregate, not by this pointer, so it may be used only while `root` is
    // alive.
    CNcRootBehavior* rootBehavior = nullptr;
    // One creation reference for each control, in the order of adding. TearDown walks it
    // backwards.
    std::vector<CView*> views;
    THostEventSource source{HostMainQueue()};
};

// The dialog draws through its back buffer; the redraw scheduler starts and ends with the test.
class BufferedNativeControlsTest : public NativeControlsTest {
public:
    // Ending the scheduler first gives the test a new one even if an earlier test left one
    // running. The flag must be set before the base SetUp, which reads it while building the
    // dialog.
    void SetUp() override {
        Sorvex::Win::TRedrawScheduler::End();
        buffered = true;
        NativeControlsTest::SetUp();
    }
    // The dialog goes away first, then the scheduler, and the last drain removes messages that
    // either left in the queue, so they do not reach the next test.
    void TearDown() override {
        NativeControlsTest::TearDown();
        Sorvex::Win::TRedrawScheduler::End();
        Drain();
    }
};

TValue NcBoolean(bool on) {
    return TValue(kTypeBoolean, on ? 1u : 0u);
}

TValue NcInteger(int32_t v) {
    // The detour through uint32_t keeps the upper half clear on a 64-bit build: -1 is stored as
    // 0xFFFFFFFF and is not sign-extended to the full width.
    return TValue(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(v)));
}

// ---- the family ----

TEST_F(NativeControlsTest, EveryMemberIsMadeByItsConstructorTagAndAnswersItsImplementation) {
    struct TCase {
        uint32_t constructorTag;
        uint32_t classTag;
        const TGUID* iid;
        // True for the entry whose constructor takes its two parameters in the opposite order. The
        // control is told the same when it asks for its implementation.
        bool swapped;
    };
    const TCase cases[] = {
        {0x191826, 0x342042, &IID_IPushButtonImpl, false},
        {0x192816, 0x342842, &IID_ICheckBoxImpl, false},
        {0x192836, 0x342842, &IID_ICheckBoxImpl, true},
        {0x192026, 0x343042, &IID_IRadioButtonImpl, false},
        {0x190826, 0x33E842, &IID_IItemBoxImpl, false},
        {0x0FE016, 0x41B042, &IID_IProgressBarImpl, false},
        {0x103816, 0x33A042, &IID_IScrollbarImpl, false},
        {0x1A9016, 0x34B842, &IID_ISliderImpl, false},
    };
    ASSERT_NE(gConstructorList, nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.constructorTag);
        const int32_t index = gConstructorList->FindConstructor(c.constructorTag);
        // Zero and below count as not found, so a valid entry has to have a positive index.
        ASSERT_GT(index, 0);
        const auto* parameters = gConstructorList->Parameters(index);
        ASSERT_NE(parameters, nullptr);
        ASSERT_EQ(parameters->size(), 2u);
        const uint32_t first = c.swapped ? 0x3C077 : 0x3C037;
        const uint32_t second = c.swapped ? 0x3C037 : 0x3C077;
        EXPECT_EQ((*parameters)[0].paramTag, first);
        EXPECT_EQ((*parameters)[1].paramTag, second);
        // A plain CControl is enough, since the tag passed to AcquireImplementation decides which
        // native member is made.
        auto* control = Add(new CControl, 10, 10, 40, 20);
        // The framework control asks for its implementation by tag and identifier.
        TempRef<IVLUnknown> impl(
            control->AcquireImplementation(c.constructorTag, *c.iid, c.swapped));
        ASSERT_TRUE(impl);
        TempRef<IWinWindowAccess> access(
            static_cast<IWinWindowAccess*>(control->AcquireInterface(IID_IWinWindowAccess)));
        EXPECT_TRUE(access);
        const TNativeControlKind* kind = NativeControlKind(c.classTag);
        ASSERT_NE(kind, nullptr);
        // Bit 0x20 is left out of the comparison because both check box constructors share the
        // class tag 0x342842 and so one kind: 0x192816 and 0x192836 both come down to 0x192816.
        EXPECT_EQ(kind->constructorTag & ~0x20u, c.constructorTag & ~0x20u);
        EXPECT_TRUE(*kind->implementation == *c.iid);
    }
    // The control behaviour sits between the window behaviour and the members; a member whose
    // record named another base would fail here.
    EXPECT_EQ(CWinControlBehavior::sClass.tag, 0x339842u);
    EXPECT_EQ(CWinControlBehavior::sClass.baseTag, 0x339042u);
    EXPECT_EQ(CWinPushButton::sClass.baseTag, 0x339842u);
    EXPECT_EQ(CWinSlider::sClass.baseTag, 0x339842u);
}

// ---- the control behaviour ----

TEST_F(NativeControlsTest, DisablingSwitchesTheNativeWindowUnlessTheSecondStateHoldsIt) {
    // Two separate states can switch the window off, and it is on only while neither is set.
    // SetProperty answers 0x3C028 when the state changed, 0 when it already had that value and a
    // refusal for a property it does not know.
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowEnabled(window));
    TValue on = NcBoolean(true), off = NcBoolean(false);
    EXPECT_EQ(member->SetProperty(kPropUnavailable, &on, nullptr), 0x3C028);
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_EQ(member->SetProperty(kPropUnavailable, &off, nullptr), 0x3C028);
    EXPECT_TRUE(IsWindowEnabled(window));
    // The second state keeps the window off on its own.
    EXPECT_EQ(member->SetProperty(kPropUnavailable2, &on, nullptr), 0x3C028);
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_EQ(member->ControlState(), kControlStateDisabled2);
    // The same value again answers 0 and changes nothing.
    EXPECT_EQ(member->SetProperty(kPropUnavailable2, &on, nullptr), 0);
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_EQ(member->SetProperty(kPropUnavailable2, &off, nullptr), 0x3C028);
    EXPECT_TRUE(IsWindowEnabled(window));
    // A negative availability is the second state; false clears both.
    TValue negative = NcInteger(-1);
    EXPECT_EQ(member->SetProperty(kPropUnavailable, &negative, nullptr), 0x3C028);
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_EQ(member->SetProperty(kPropUnavailable, &off, nullptr), 0x3C028);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(member->SetProperty(kPropUnavailable2, &on, nullptr), 0x3C028);
    // The second state is set again first, so that reading it back as true shows the stored state
    // and not a default.
    TValue read;
    EXPECT_EQ(member->GetProperty(kPropUnavailable2, &read, nullptr, false), 0);
    EXPECT_TRUE(read.GetBoolean());
    // Other properties are the base's.
    EXPECT_EQ(member->SetProperty(0x12345A, &on, nullptr), kStatusRefused);
}

// The type of the value decides how far it reaches. An integer speaks of this control alone: 0
// makes it unavailable, a negative number sets the second state, and a positive one such as 3
// means available. A boolean true also reaches the views inside.
TEST_F(NativeControlsTest, AnIntegerDisablesOnlyTheControlABooleanItsSubViewsToo) {
    struct TCase {
        TValue value;
        uint16_t state;
        // Whether the inner control ends up with its unavailable flag set.
        bool subViewReached;
    };
    const TCase cases[] = {
        {NcInteger(0), kControlStateDisabled, false},
        {NcInteger(-1), kControlStateDisabled2, false},
        {NcInteger(3), 0, false},
        {NcBoolean(true), kControlStateDisabled, true},
    };
    for (const TCase& c : cases) {
        // Each case uses a new pair of controls, so every one starts from state 0 and nothing
        // carries over from the case before.
        auto* outer = Add(new CControl, 10, 10, 100, 60);
        auto* inner = Add(new CControl, 5, 5, 20, 20, outer);
        CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(outer, 0, false);
        TValue value = c.value;
        const int32_t answer = member->SetProperty(kPropUnavailable, &value, nullptr);
        // A change from the starting state 0 is reported as 0x3C028. The value 3 leaves the state
        // at 0, so it answers 0.
        EXPECT_EQ(answer, c.state ? 0x3C028 : 0);
        EXPECT_EQ(member->ControlState(), c.state);
        EXPECT_EQ((inner->ControlFlags() & kControlUnavailable) != 0, c.subViewReached);
        // Without a native window only the state is kept.
        EXPECT_EQ(member->WinWindow(), nullptr);
    }
}

// Hiding is chosen once, through the attach flags. With the flag, the button disappears while
// unavailable and returns when it becomes available; without it, the same property changes leave
// it visible.
TEST_F(NativeControlsTest, HidingFollowsTheDisabledStateOnlyWhenAsked) {
    for (bool hides : {true, false}) {
        SCOPED_TRACE(hides);
        auto* button = Add(new CNcButton, 10, 10, 80, 24);
        CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(
            button, hides ? kAttachHideIfDoesNotApply : 0);
        EXPECT_EQ((member->ControlState() & kControlStateHideIfDoesNotApply) != 0, hides);
        TValue on = NcBoolean(true), off = NcBoolean(false);
        member->SetProperty(kPropUnavailable, &on, nullptr);
        EXPECT_EQ(button->IsHidden(), hides);
        member->SetProperty(kPropUnavailable, &off, nullptr);
        EXPECT_FALSE(button->IsHidden());
    }
}

TEST_F(NativeControlsTest, PaintingOutsideABufferedWindowIsLeftToTheControl) {
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    HWND window = member->WinWindow();
    // Pending paint messages are worked off first, so the update region checked below comes from
    // the InvalidateRect alone.
    Drain();
    InvalidateRect(window, nullptr, false);
    LRESULT result = 0;
    // The procedure is called directly and answers 0, not handled. The update region has to stay
    // as it was, or the native control would find nothing to paint when it gets the message.
    EXPECT_EQ(member->OwnWindowProc()->WindowProc(window, kWMPaint, 0, 0, &result, nullptr), 0);
    HostGraphics::TRegion update;
    // A simple region is a single rectangle: the invalidated area is still waiting.
    EXPECT_EQ(GetUpdateRgn(window, &update, false), kSimpleRegion);
}

// The counterpart of the test above. The answer is again 0, but here the invalid area has been
// taken over by the back buffer, so the control's own paint that follows has an empty region.
TEST_F(BufferedNativeControlsTest, AControlInsideABufferedWindowPaintsIntoTheBuffer) {
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    // Checked first, because without a buffered ancestor the rest would test the unbuffered path.
    ASSERT_TRUE(member->IsUnderBackBuffer());
    Drain();
    InvalidateRect(window, nullptr, false);
    LRESULT result = 0;
    EXPECT_EQ(member->OwnWindowProc()->WindowProc(window, kWMPaint, 0, 0, &result, nullptr), 0);
    // The area went to the buffer: the control has nothing left to paint.
    HostGraphics::TRegion update;
    EXPECT_EQ(GetUpdateRgn(window, &update, false), kNullRegion);
}

// ---- push button ----

TEST_F(NativeControlsTest, TheDefaultButtonIsIdOneAndTellsItsDialog) {
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member =
        Implement<CWinPushButton, IPushButtonImpl>(button, kAttachDefaultButton);
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowLongW(window, kGWLId), 1);
    // The mask keeps the high word and the four type bits and leaves visibility out. 0x40030000 is
    // child, group and tab stop, so a default button starts a group and can be reached with the
    // Tab key.
    EXPECT_EQ(NcStyleOf(window) & ~kWSVisible & 0xFFFF000Fu, 0x40030000u | kBSDefPushButton);
    // Making the window told the dialog exactly once, with button id 1.
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(DialogLog()[0].second, 1u);
    TValue read;
    member->GetProperty(kPropDefaultButton, &read, nullptr, false);
    EXPECT_TRUE(read.GetBoolean());
    // Losing the default state changes the style back to a plain push button, but sends the dialog
    // nothing: the log still has one entry. Setting false a second time answers 0, as nothing
    // changed.
    TValue off = NcBoolean(false);
    EXPECT_EQ(member->SetProperty(kPropDefaultButton, &off, nullptr), 0x3C028);
    EXPECT_EQ(NcStyleOf(window) & kBSTypeMask, kBSPushButton);
    EXPECT_EQ(DialogLog().size(), 1u);
    EXPECT_EQ(member->SetProperty(kPropDefaultButton, &off, nullptr), 0);
    // No tool tip for a button.
    EXPECT_EQ(member->GetProperty(0x3C04A, &read, nullptr, false),
              static_cast<int32_t>(0x8003B038));
}

// The id is derived from the button's command. Tag 0x71024 gives id 2, the system's cancel id;
// another command, or none as for the last button, gives a new id from 257 upwards, clear of the
// standard dialog ids.
TEST_F(NativeControlsTest, TheCancelButtonIsIdTwoAndOthersGetFreshIds) {
    TempRef<CCommand> cancel(new CCommand);
    cancel->SetCommandTag(0x71024);
    TempRef<CCommand> other(new CCommand);
    other->SetCommandTag(0x71034);
    auto* cancelButton = Add(new CNcButton, 10, 10, 80, 24);
    // The command has to be set before the member is made, because the id is fixed when the window
    // is created.
    cancelButton->SetCommand(cancel.Get());
    auto* first = Add(new CNcButton, 10, 40, 80, 24);
    first->SetCommand(other.Get());
    auto* second = Add(new CNcButton, 10, 70, 80, 24);
    const int32_t cancelId = GetWindowLongW(
        Implement<CWinPushButton, IPushButtonImpl>(cancelButton, 0)->WinWindow(), kGWLId);
    const int32_t firstId =
        GetWindowLongW(Implement<CWinPushButton, IPushButtonImpl>(first, 0)->WinWindow(), kGWLId);
    const int32_t secondId =
        GetWindowLongW(Implement<CWinPushButton, IPushButtonImpl>(second, 0)->WinWindow(), kGWLId);
    EXPECT_EQ(cancelId, 2);
    EXPECT_GE(firstId, 257);
    EXPECT_GE(secondId, 257);
    EXPECT_NE(firstId, secondId);
    // None of the three is the default button, so no default id may have been announced.
    EXPECT_TRUE(DialogLog().empty());
}

TEST_F(NativeControlsTest, AButtonWithoutWindowDesiresItsTitleRaisedToTheMinimumWidth) {
    struct TCase {
        uint32_t flags;
        int32_t width;
    };
    // The title measures 20. Without a minimum the button wants 34, the title and 14 more;
    // otherwise that is raised to 81. The height is 24 in both cases.
    for (const TCase& c : {TCase{0, 81}, TCase{kAttachNoMinimumWidth, 34}}) {
        SCOPED_TRACE(c.flags);
        auto* button = Add(new CNcButton, 10, 10, 80, 24);
        TempRef<CStr> title(CStr::Create("Go"));
        button->SetTitle(*title.Get());
        TempRef<IVLUnknown> outer(button->AcquireAggregation(IID_IVLUnknown));
        auto* member = new CNcMeasuredButton(button, outer.Get());
        member->Release();
        // Attached without making a window: the desired size must be available during layout,
        // before any native window exists.
        ImplOf<IPushButtonImpl>(button)->Attach(button, c.flags);
        const POINT size = member->DesiredSize();
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, 24);
    }
}

TEST_F(NativeControlsTest, TheDefaultStateSetBeforeTheWindowIsAppliedWhenItIsMade) {
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    // No window yet, so SetProperty can do no more than record the state. It still reports the
    // change, and DoCreateWinWindow later turns the record into id 1 and the default style.
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0, false);
    TValue on = NcBoolean(true);
    EXPECT_EQ(member->SetProperty(kPropDefaultButton, &on, nullptr), 0x3C028);
    member->DoCreateWinWindow(member->GetParentWinWindow());
    ASSERT_NE(member->WinWindow(), nullptr);
    EXPECT_EQ(GetWindowLongW(member->WinWindow(), kGWLId), 1);
    EXPECT_EQ(NcStyleOf(member->WinWindow()) & kBSTypeMask, kBSDefPushButton);
    // A check state sent before the window is not kept.
    auto* box = Add(new CControl, 10, 40, 80, 20);
    CWinCheckBox* check = Implement<CWinCheckBox, ICheckBoxImpl>(box, 0, false);
    ImplOf<ICheckBoxImpl>(box)->SetValue(1);
    check->DoCreateWinWindow(check->GetParentWinWindow());
    ASSERT_NE(check->WinWindow(), nullptr);
    EXPECT_EQ(SendMessageW(check->WinWindow(), kBMGetCheck, 0, 0),
              static_cast<LRESULT>(kBSTUnchecked));
}

// ---- clicks ----

TEST_F(NativeControlsTest, AClickThatBroughtTheFocusHandsTheSelectionBack) {
    // A button pressed with the mouse takes the native focus. If the focus was elsewhere, the
    // member remembers this until the click is over and then has the control take the selection;
    // if the button already had it, there is nothing to hand back.
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    // A bare native edit field without a view behind it, there to own the focus before the click.
    HWND edit = CreateWindowExW(0, kEditClass, u"", kWSChild | kWSVisible, 10, 100, 100, 20,
                                rootBehavior->WinWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    Drain();
    Click(20, 20);
    EXPECT_EQ(button->presses, 1);
    // One request with the value 9, made once for the whole click and not for each half of it.
    EXPECT_EQ(button->selections, (std::vector<uint16_t>{9}));
    EXPECT_FALSE(member->ClickFocusPending());
    EXPECT_FALSE(member->MouseDown());
    // Now the button has the focus: a click presses it and hands nothing back.
    ASSERT_EQ(GetFocus(), member->WinWindow());
    // Cleared so that the check after the second click sees that click alone.
    button->selections.clear();
    Click(20, 20);
    EXPECT_EQ(button->presses, 2);
    EXPECT_TRUE(button->selections.empty());
    DestroyWindow(edit);
}

TEST_F(NativeControlsTest, ALostCaptureEndsThePressAndFinishesTheFocusClick) {
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    HWND edit = CreateWindowExW(0, kEditClass, u"", kWSChild | kWSVisible, 10, 100, 100, 20,
                                rootBehavior->WinWindow(), nullptr, nullptr, nullptr);
    SetFocus(edit);
    Drain();
    const POINT p = Screen(20, 20);
    // Press without release: the button is down and the focus click is still open when the capture
    // is taken away.
    source.MouseButton(0, THostMouseButton::kLeft, true, {p.x, p.y});
    Drain();
    EXPECT_TRUE(member->MouseDown());
    EXPECT_TRUE(member->ClickFocusPending());
    // The capture goes elsewhere before the release.
    SetCapture(edit);
    ReleaseCapture();
    EXPECT_FALSE(member->MouseDown());
    Drain();
    // The click was never completed, so there is no press, yet the selection is still handed back
    // once. Otherwise the focus click would stay pending.
    EXPECT_EQ(button->presses, 0);
    EXPECT_EQ(button->selections, (std::vector<uint16_t>{9}));
    EXPECT_FALSE(member->ClickFocusPending());
    // Lets the mouse button go again, so the event source does not end the test with it held.
    source.MouseButton(0, THostMouseButton::kLeft, false, {p.x, p.y});
    Drain();
    DestroyWindow(edit);
}

TEST_F(NativeControlsTest, AButtonDeletedByItsOwnClickIsNotTouchedAgain) {
    // Not made through Add: the hook releases the creation reference itself, and an entry in
    // `views` would make TearDown release it a second time.
    auto* button = new CNcButton;
    button->SetLocation(TPoint(NcPx(10), NcPx(10)));
    button->SetSizeDirect(TPoint(NcPx(80), NcPx(24)));
    root->AddSubView(button, nullptr, 0);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    // Saved now because after the click neither the button nor its member may be asked for it.
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    int32_t pressed = 0;
    // Removing the button from the dialog and then dropping the creation reference takes away both
    // of its ordinary holders while the click is still being handled.
    button->whilePressed = [&](CNcButton* self) {
        ++pressed;
        self->SuperView()->RemoveSubView(self, 0);
        self->Release();
    };
    Click(20, 20);
    EXPECT_EQ(pressed, 1);
    // The native window has to go together with the control, even though its own message started
    // the deletion.
    EXPECT_FALSE(IsWindow(window));
}

// A control that makes its native member as it is made answers for the member's count, which
// is on the control's own aggregate: the member must not keep the control alive (a dialog's
// buttons outlived the dialog).
TEST_F(NativeControlsTest, AControlMakingItsNativeMemberIsHeldOnlyByItsHolders) {
    TempRef<CCommand> choice(new CCommand);
    const TValue own(kTypeTag, uintptr_t{3});
    // The controls are built through their full constructors, which make the native member
    // themselves; Implement is not involved.
    CControl* const made[] = {
        new CPushButton(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0),
        new CCheckBox(nullptr, nullptr, nullptr, 0, choice.Get(), 0, nullptr, nullptr, nullptr, 0,
                      0, 0, nullptr),
        new CRadioButton(nullptr, nullptr, choice.Get(), &own, 0, 0, 0, 0),
        new CEditText(nullptr, nullptr, nullptr, ::TPoint{0, 0}, 80, 0, 1, nullptr, nullptr, 40,
                      0, 0, 0),
    };
    for (CControl* control : made) {
        EXPECT_NE(control->Aggregate(), nullptr) << control->ClassTag();
        // The one holder is this test. A member counted as a further holder would give 2 here and
        // the control would never reach zero.
        EXPECT_EQ(control->HolderCount(), 1) << control->ClassTag();
        // In a window and out again, the control's last holder ends it (the leak check sees a
        // control that stayed).
        Add(control, 10, 10, 80, 20);
        // The dialog is the second holder. Removing the control brings the count back to 1, which
        // shows that nothing else took a hold while it was in the window.
        EXPECT_EQ(control->HolderCount(), 2) << control->ClassTag();
        root->RemoveSubView(control, 0);
        // Taken off the list because the Release below gives up the creation reference that
        // TearDown would otherwise release.
        views.erase(std::find(views.begin(), views.end(), control));
        EXPECT_EQ(control->HolderCount(), 1) << control->ClassTag();
        control->Release();
    }
}

TEST_F(NativeControlsTest, AThrowingPressLeavesNoHoldOnTheControl) {
    auto* button = Add(new CNcButton, 10, 10, 80, 24);
    CWinPushButton* member = Implement<CWinPushButton, IPushButtonImpl>(button, 0);
    // The error leaves Press through the member's message handling, which has to undo its hold on
    // the control while the exception passes.
    button->whilePressed = [](CNcButton*) { ThrowError(kStatusBadParameter); };
    LRESULT result = 0;
    bool thrown = false;
    try {
        // The message as a parent hands it back to its control: the original message number comes
        // as the first parameter, and the notification code sits in the high word of the second.
        member->OwnWindowProc()->WindowProc(member->WinWindow(), kControlReflectedMessage,
                                            kWMCommand, static_cast<LPARAM>(kBNClicked << 16),
                                            &result, nullptr);
    } catch (CException* e) {
        thrown = true;
        ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBadParameter);
        // Exceptions are thrown as pointers, and whoever catches one has to release it.
        e->Release();
    }
    EXPECT_TRUE(thrown);
    // A hold left behind by the interrupted press would show here as a count above 0 and keep the
    // control from going away.
    EXPECT_EQ(button->ZombieCount(), 0);
    EXPECT_EQ(button->presses, 1);
    // Another notification code does nothing and is handled.
    EXPECT_EQ(member->OwnWindowProc()->WindowProc(member->WinWindow(), kControlReflectedMessage,
                                                  kWMCommand, static_cast<LPARAM>(5 << 16), &result,
                                                  nullptr),
              1);
    EXPECT_EQ(button->presses, 1);
}

// ---- check box, radio button, progress bar ----

TEST_F(NativeControlsTest, CheckBoxRadioButtonsAndProgressBarShowTheirValues) {
    auto* box = Add(new CControl, 10, 10, 80, 20);
    CWinCheckBox* check = Implement<CWinCheckBox, ICheckBoxImpl>(box, 0);
    ASSERT_NE(check->WinWindow(), nullptr);
    // The extra bit 0x2000 in the mask is the multi-line style, which must be off. The low 5 is
    // the three-state box that does not switch itself, so the framework decides what is shown.
    EXPECT_EQ(NcStyleOf(check->WinWindow()) & ~kWSVisible & 0xFFFF200Fu, 0x40030005u);
    // 5 gives the mixed state, 1 the mark and 0 an empty box. Zero comes last so that it has to
    // clear a mark and does not just find an unmarked box.
    for (const auto& [state, shown] : {std::pair{5, kBSTIndeterminate}, std::pair{1, kBSTChecked},
                                       std::pair{0, kBSTUnchecked}}) {
        ImplOf<ICheckBoxImpl>(box)->SetValue(state);
        EXPECT_EQ(SendMessageW(check->WinWindow(), kBMGetCheck, 0, 0), static_cast<LRESULT>(shown));
    }
    TempRef<CCommand> choice(new CCommand);
    std::vector<HWND> radios;
    for (int i = 0; i < 3; ++i) {
        auto* radio = new CNcRadio;
        // All three share one command, set before the window is made. The first button's style
        // differs from the next one's, and the style is fixed at creation.
        radio->SetCommand(choice.Get());
        Add(radio, 10, 40 + 20 * i, 80, 20);
        radios.push_back(Implement<CWinRadioButton, IRadioButtonImpl>(radio, 0)->WinWindow());
    }
    ASSERT_NE(radios[0], nullptr);
    // 0x40030004 has the group bit and 0x40010004 does not: the first button opens the group and
    // the next belongs to it. Both are tab stops and of the plain radio type 4.
    EXPECT_EQ(NcStyleOf(radios[0]) & ~kWSVisible & 0xFFFF000Fu, 0x40030004u);
    EXPECT_EQ(NcStyleOf(radios[1]) & ~kWSVisible & 0xFFFF000Fu, 0x40010004u);
    // Add appends to `views`, so the last entry is the third radio button, the same one as
    // radios[2].
    ImplOf<IRadioButtonImpl>(static_cast<CControl*>(views.back()))->SetValue(true);
    EXPECT_EQ(SendMessageW(radios[2], kBMGetCheck, 0, 0), static_cast<LRESULT>(kBSTChecked));
    auto* progress = Add(new CControl, 10, 120, 100, 18);
    CWinProgressBar* bar = Implement<CWinProgressBar, IProgressBarImpl>(progress, 0);
    ASSERT_NE(bar->WinWindow(), nullptr);
    // The fraction is scaled to 100 steps and rounded: 0.426 gives 42.6 and shows as 43, where
    // cutting off would show 42.
    for (const auto& [fraction, pos] : {std::pair{0.426f, 43}, std::pair{1.0f, 100}}) {
        ImplOf<IProgressBarImpl>(progress)->SetValue(fraction);
        EXPECT_EQ(SendMessageW(bar->WinWindow(), kPBMGetPos, 0, 0), pos);
    }
}

// ---- group box ----

TEST_F(NativeControlsTest, TheGroupBoxsContentLiesInsideItsFrameAndBelowItsTitle) {
    // The group box is larger than its content by 3 pixels on each side. A title adds its height
    // less 2 pixels at the top, so the conversion between the two has to depend on whether there
    // is a title.
    for (bool titled : {false, true}) {
        SCOPED_TRACE(titled);
        auto* group = Add(new CControl, 10, 10, 200, 100);
        if (titled) {
            TempRef<CStr> title(CStr::Create("Options"));
            group->SetTitle(*title.Get());
        }
        CWinItemBox* box = Implement<CWinItemBox, IItemBoxImpl>(group, 0);
        ASSERT_NE(box->WinWindow(), nullptr);
        EXPECT_EQ(NcStyleOf(box->WinWindow()) & kBSTypeMask, kBSGroupBox);
        EXPECT_EQ(box->HasTitle(), titled);
        // The height is that of one text line whether or not there is a title; only the shift
        // below depends on the title.
        EXPECT_EQ(box->TitleHeight(), IntToFixed(NativeControlLineHeight()));
        const Fixed shift = titled ? box->TitleHeight() - NcPx(2) : 0;
        TRect content{NcPx(20), NcPx(30), NcPx(120), NcPx(90)};
        TRect frame = content;
        // Worked out for the rectangle (20, 30) to (120, 90): without a title the frame is (17,
        // 27) to (123, 93). With one, the top alone moves up by `shift`.
        ASSERT_TRUE(box->ConvertFrame(&frame, true));
        EXPECT_EQ(frame.left, NcPx(17));
        EXPECT_EQ(frame.top, NcPx(27) - shift);
        EXPECT_EQ(frame.right, NcPx(123));
        EXPECT_EQ(frame.bottom, NcPx(93));
        // Converting back must give the starting rectangle exactly, or a box would creep each time
        // it is laid out.
        ASSERT_TRUE(box->ConvertFrame(&frame, false));
        EXPECT_EQ(frame.left, content.left);
        EXPECT_EQ(frame.top, content.top);
        EXPECT_EQ(frame.right, content.right);
        EXPECT_EQ(frame.bottom, content.bottom);
        // The window's own origin lies outside the content, so a window point loses the same
        // margins: (10, 40) becomes (7, 37), less `shift` in height when titled.
        const TPoint inView = box->WinPosToViewPos(POINT{10, 40});
        EXPECT_EQ(inView.x, NcPx(7));
        EXPECT_EQ(inView.y, NcPx(37) - shift);
        EXPECT_EQ(box->ViewPosToWinPos(inView), (TIntPoint{10, 40}));
        // The background is the parent's; the colour question goes to the parent.
        LRESULT result = 0;
        EXPECT_EQ(box->OwnWindowProc()->WindowProc(box->WinWindow(), kWMEraseBkgnd, 0, 0, &result,
                                                   nullptr),
                  1);
        // Handled with the answer 1, which tells the system that the background needs no further
        // erasing.
        EXPECT_EQ(result, 1);
    }
}

// ---- scroll bar ----

TEST_F(NativeControlsTest, TheScrollBarsStateFollowsTheFrameworkAndHidesWhenAllIsVisible) {
    auto* scrollbar = Add(new CScrollbar(nullptr, 0), 10, 150, 200, 16);
    CWinScrollbar* member =
        Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, kAttachScrollAutoHide);
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(member->AutoHide());
    TempRef<IScrollbarImpl> impl = ImplOf<IScrollbarImpl>(scrollbar);
    struct TCase {
        int32_t max, visible, pos;
        // Says which arguments count: 0x1 the range, 0x2 the visible part, 0x4 the position. The
        // others keep their earlier value.
        uint32_t mask;
        int32_t nMax;
        uint32_t nPage;
        int32_t nPos;
        bool enabled;
    };
    // The control keeps its page within its range, as the system's does: 10 over 0 to 0 is 1.
    const TCase cases[] = {
        {0, 9, 0, 0x3, 0, 1, 0, false},
        {100, 9, 50, 0x7, 100, 10, 50, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.max);
        // The framework's visible part is one less than the native page. For 100, 9, 50 the bar
        // gets a page of 10, and GetState answers 9 again. With a range of 0 there is nothing to
        // scroll: the page shrinks to 1 and the bar is switched off and, because of the automatic
        // hiding, hidden.
        impl->SetState(c.max, c.visible, c.pos, c.mask);
        SCROLLINFO info;
        info.fMask = kSIFAll;
        ASSERT_TRUE(GetScrollInfo(window, kSBCtl, &info));
        EXPECT_EQ(info.nMin, 0);
        EXPECT_EQ(info.nMax, c.nMax);
        EXPECT_EQ(info.nPage, c.nPage);
        EXPECT_EQ(info.nPos, c.nPos);
        EXPECT_EQ(IsWindowEnabled(window) != 0, c.enabled);
        EXPECT_EQ(scrollbar->IsHidden(), !c.enabled);
        int32_t max = -1, visible = -1, pos = -1;
        impl->GetState(&max, &visible, &pos);
        EXPECT_EQ(max, c.nMax);
        EXPECT_EQ(visible, static_cast<int32_t>(c.nPage) - 1);
        EXPECT_EQ(pos, c.nPos);
    }
    // Shrinking the range moves the position: the client hears it.
    XNcScrollClient& client = scrollClient;
    impl->SetTarget(&client);
    // The mask leaves the position argument out, so the old 50 stays and is then limited: the last
    // position for a range of 20 with a page of 10 is 20 - 9 = 11. The client is told 11 with mode
    // 2.
    impl->SetState(20, 9, 0, 0x3);
    ASSERT_EQ(client.calls.size(), 1u);
    EXPECT_EQ(client.calls[0].kind, 'T');
    EXPECT_EQ(client.calls[0].mode, 2);
    EXPECT_EQ(client.calls[0].direction, 0);
    EXPECT_EQ(client.calls[0].pos, 11);
    EXPECT_EQ(client.calls[0].sender, member->Aggregate());
    // A mask without any state does nothing.
    impl->SetState(50, 50, 50, 0);
    EXPECT_EQ(client.calls.size(), 1u);
    impl->SetTarget(nullptr);
    EXPECT_EQ(impl->Option(), 0);
}

// The bar keeps its position in the window's state under its view tag: a bar made again reads
// it back, a bar without tag writes nothing, and a value of another width is left alone.
TEST_F(NativeControlsTest, TheScrollBarsPositionIsKeptInTheWindowStateUnderItsTag) {
    // The view tag serves as the key in the stored state, which is how a second bar finds what the
    // first one saved.
    constexpr uint32_t kBarTag = 0x4E634261;
    // A bar made as the framework makes it: its native bar through the constructor list.
    auto makeBar = [this](uint32_t tag) {
        const TRect frame(NcPx(10), NcPx(150), NcPx(210), NcPx(166));
        auto* bar = new CScrollbar(nullptr, root, &frame, tag, nullptr, 0, 0, 0);
        views.push_back(bar);
        // The constructor has already made the native member; the window is still to be made from
        // it.
        auto* member = static_cast<CWinScrollbar*>(bar->FindBehavior(kCWinScrollbarClassTag));
        EXPECT_NE(member, nullptr);
        if (member) member->DoCreateWinWindow(member->GetParentWinWindow());
        EXPECT_NE(member ? member->WinWindow() : nullptr, nullptr);
        return bar;
    };
    auto positionOf = [](CScrollbar* bar) {
        // Starting from -1 makes a position that was never written differ from every expected one.
        int32_t pos = -1;
        bar->Implementation()->GetState(nullptr, nullptr, &pos);
        return pos;
    };
    TTaggedMallocAccess state(0);
    TPersStatePB pb;
    pb.access = &state;
    CScrollbar* first = makeBar(kBarTag);
    first->SetState(400, 99, 130);
    first->FlattenExtra(kFlattenSavePersState, &pb);
    int32_t stored = 0;
    // The answer is the size of the stored value, four bytes for an int32.
    EXPECT_EQ(state.GetTypedData(kBarTag, kTypeInt32, &stored, 0), 4);
    EXPECT_EQ(stored, 130);

    CScrollbar* second = makeBar(kBarTag);
    // Starts at 0, so the 130 read afterwards must have come from the stored state.
    second->SetState(400, 99, 0);
    second->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(positionOf(second), 130);
    // Other codes neither write nor read.
    second->SetState(400, 99, 7);
    second->FlattenExtra(kFlattenSaveGeometry, &pb);
    second->FlattenExtra(11, &pb);
    EXPECT_EQ(positionOf(second), 7);
    EXPECT_EQ(state.GetTypedData(kBarTag, kTypeInt32, &stored, 0), 4);
    EXPECT_EQ(stored, 130);

    // Without a tag nothing is written or read.
    TTaggedMallocAccess empty(0);
    TPersStatePB emptyPb;
    emptyPb.access = &empty;
    CScrollbar* untagged = makeBar(0);
    untagged->SetState(400, 99, 50);
    untagged->FlattenExtra(kFlattenSavePersState, &emptyPb);
    uint32_t tag = 0;
    int32_t size = 0;
    uint32_t type = 0;
    // No first entry means that the save left the access empty. It did not store the position
    // under tag 0.
    EXPECT_EQ(empty.First(&tag, &size, &type), nullptr);
    // This access does hold a position, but under the other bar's tag, so the untagged bar stays
    // at 50.
    untagged->FlattenExtra(kFlattenRestorePersState, &pb);
    EXPECT_EQ(positionOf(untagged), 50);

    // A stored value of another width (or type) is no position.
    const int16_t narrow = 90;
    TTaggedMallocAccess odd(0);
    // Marked as an int32 but two bytes long: the type alone would pass, so it is the size that has
    // to be refused. The bar keeps the 7 set earlier.
    odd.SetTypedData(kBarTag, kTypeInt32, &narrow, sizeof narrow);
    TPersStatePB oddPb;
    oddPb.access = &odd;
    second->FlattenExtra(kFlattenRestorePersState, &oddPb);
    EXPECT_EQ(positionOf(second), 7);
}

TEST_F(NativeControlsTest, AClientThatCannotScrollIsRefused) {
    auto* scrollbar = Add(new CScrollbar(nullptr, 1), 250, 10, 16, 150);
    CWinScrollbar* member = Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, 0);
    ASSERT_NE(member->WinWindow(), nullptr);
    // The axis argument 1 becomes the vertical native style; a horizontal bar would have this bit
    // clear.
    EXPECT_EQ(NcStyleOf(member->WinWindow()) & kSBSVert, kSBSVert);
    XNcNoScrollClient client;
    bool refused = false;
    try {
        // The client lacks the scroll events interface, so SetTarget throws at once and the
        // mistake shows here and not at the first scroll.
        ImplOf<IScrollbarImpl>(scrollbar)->SetTarget(&client);
    } catch (CException* e) {
        refused = e->IsA(kCMissingInterfaceClassTag);
        e->Release();
    }
    EXPECT_TRUE(refused);
    // A bar without window answers zeros.
    auto* loose = Add(new CScrollbar(nullptr, 0), 10, 150, 100, 16);
    Implement<CWinScrollbar, IScrollbarImpl>(loose, 0, false);
    // Starting from 7 shows that all three values are really written as 0 when there is no window.
    int32_t max = 7, visible = 7, pos = 7;
    ImplOf<IScrollbarImpl>(loose)->GetState(&max, &visible, &pos);
    EXPECT_EQ(max + visible + pos, 0);
}

// A pane tells its bars their range while it is laid out, which may be before the native
// bars are made: the window made later shows that range, or the bar would stay off.
TEST_F(NativeControlsTest, TheScrollBarsStateGivenBeforeItsWindowIsShownWhenItIsMade) {
    auto* scrollbar = Add(new CScrollbar(nullptr, 0), 10, 150, 200, 16);
    CWinScrollbar* member = Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, 0, false);
    ASSERT_EQ(member->WinWindow(), nullptr);
    TempRef<IScrollbarImpl> impl = ImplOf<IScrollbarImpl>(scrollbar);
    // Three partial calls add up: the range 647 first, then the visible part 444, then the
    // position 120. The window made afterwards shows page 445, one more than the visible part, and
    // keeps 120, as the last position would be 647 - 444 = 203.
    impl->SetState(647, 0, 0, 0x3);
    impl->SetState(0, 444, 0, 0x2); // the visible part alone keeps the range
    impl->SetState(0, 0, 120, 0x4); // and the position alone both
    member->DoCreateWinWindow(member->GetParentWinWindow());
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    SCROLLINFO info;
    info.fMask = kSIFAll;
    ASSERT_TRUE(GetScrollInfo(window, kSBCtl, &info));
    EXPECT_EQ(info.nMax, 647);
    EXPECT_EQ(info.nPage, 445u);
    EXPECT_EQ(info.nPos, 120);
    EXPECT_TRUE(IsWindowEnabled(window)) << "a range longer than the page scrolls";
}

TEST_F(NativeControlsTest, DraggingTheThumbTracksAndReleasesWithWholePositions) {
    auto* scrollbar = Add(new CScrollbar(nullptr, 0), 10, 150, 200, 16);
    CWinScrollbar* member = Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, 0);
    ASSERT_NE(member->WinWindow(), nullptr);
    TempRef<IScrollbarImpl> impl = ImplOf<IScrollbarImpl>(scrollbar);
    // The range is larger than 16 bits on purpose. The scroll message itself carries only a 16-bit
    // position, so values above 32767 can reach the client only if the member asks the bar for the
    // full one.
    impl->SetState(100000, 9999, 0, 0x7);
    XNcScrollClient& client = scrollClient;
    impl->SetTarget(&client);
    // The thumb starts just right of the left arrow; drag it halfway along.
    const int32_t arrow = GetSystemMetrics(kSMCxVScroll);
    // Three pixels into the thumb, and at half the height of a bar that runs from 150 to 166.
    const POINT from = Screen(10 + arrow + 3, 158);
    source.MouseButton(0, THostMouseButton::kLeft, true, {from.x, from.y});
    Drain();
    // Several small moves, each drained, give the bar the chance to report tracking between press
    // and release; a single jump might give one report.
    for (int dx = 20; dx <= 100; dx += 20) {
        source.MouseMove(0, {from.x + dx, from.y});
        Drain();
    }
    source.MouseButton(0, THostMouseButton::kLeft, false, {from.x + 100, from.y});
    Drain();
    int tracks = 0, releases = 0, beyond = 0;
    for (const TNcScroll& call : client.calls) {
        if (call.kind != 'T') continue;
        // Mode 1 is a position while dragging, mode 0 the final one after the release, which must
        // come exactly once.
        if (call.mode == 1) ++tracks;
        if (call.mode == 0) ++releases;
        if (call.pos > 32767) ++beyond;
    }
    EXPECT_GE(tracks, 3);
    EXPECT_EQ(releases, 1);
    EXPECT_GT(beyond, 0);
    ASSERT_FALSE(client.calls.empty());
    // The bar lets the client go before the control is taken down.
    impl->SetTarget(nullptr);
}

TEST_F(NativeControlsTest, TheScrollBarsArrowsAndPagesReachTheClient) {
    auto* scrollbar = Add(new CScrollbar(nullptr, 1), 250, 10, 16, 150);
    CWinScrollbar* member = Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, 0);
    TempRef<IScrollbarImpl> impl = ImplOf<IScrollbarImpl>(scrollbar);
    impl->SetState(100, 9, 50, 0x7);
    XNcScrollClient& client = scrollClient;
    impl->SetTarget(&client);
    LRESULT result = 0;
    // Five codes are sent and each is answered as handled, but the jump to the top reaches the
    // client in no form. That is why four calls are expected and not five.
    for (uint32_t code : {kSBLineUp, kSBLineDown, kSBPageUp, kSBPageDown, kSBTop}) {
        EXPECT_EQ(member->OwnWindowProc()->WindowProc(member->WinWindow(), kControlReflectedMessage,
                                                      kWMVScroll, code, &result, nullptr),
                  1);
        EXPECT_EQ(result, 1);
    }
    ASSERT_EQ(client.calls.size(), 4u);
    EXPECT_EQ(client.calls[0].kind, 'L');
    EXPECT_EQ(client.calls[0].mode, 0);
    // Line down is recorded as forward, 1, after line up as 0; the page calls follow the same
    // pattern.
    EXPECT_EQ(client.calls[1].mode, 1);
    EXPECT_EQ(client.calls[2].kind, 'P');
    EXPECT_EQ(client.calls[3].mode, 1);
    EXPECT_EQ(client.calls[3].direction, 1);
    impl->SetTarget(nullptr);
}

// ---- slider ----

TEST_F(NativeControlsTest, TheSliderMapsItsRangeOntoTheTrackbarsPositions) {
    auto* slider = Add(new CNcSlider, 10, 150, 200, 30);
    CWinSlider* member = Implement<CWinSlider, ISliderImpl>(slider, 0);
    HWND window = member->WinWindow();
    ASSERT_NE(window, nullptr);
    TempRef<ISliderImpl> impl = ImplOf<ISliderImpl>(slider);
    // Eleven positions over 0 to 10 make the trackbar run from 0 to 10 with one step per unit. A
    // value between two positions goes to the nearer one, and the half at 2.5 goes up to 3.
    impl->SetRange(0.0, 10.0, 11, 0, 0, 0);
    EXPECT_EQ(member->PositionOf(2.5), 3);
    EXPECT_DOUBLE_EQ(member->ValueOf(7), 7.0);
    EXPECT_EQ(SendMessageW(window, kTBMGetRangeMax, 0, 0), 10);
    // A value beyond the range stops at the last position, 10.
    impl->SetValue(12.0);
    EXPECT_EQ(SendMessageW(window, kTBMGetPos, 0, 0), 10);
    impl->SetValue(2.5);
    EXPECT_EQ(SendMessageW(window, kTBMGetPos, 0, 0), 3);
    // The user moves the thumb to 4: the slider hears 4.0.
    SendMessageW(window, kTBMSetPos, 1, 4);
    LRESULT result = 0;
    member->OwnWindowProc()->WindowProc(window, kControlReflectedMessage, kWMHScroll, kTBThumbTrack,
                                        &result, nullptr);
    EXPECT_EQ(result, 1);
    // One entry, although SetValue ran twice before: values set by the program are not reported as
    // changes by the user.
    ASSERT_EQ(slider->values.size(), 1u);
    EXPECT_DOUBLE_EQ(slider->values[0], 4.0);
    EXPECT_DOUBLE_EQ(slider->Value(), 4.0);
}

TEST_F(NativeControlsTest, TheSlidersTicksFollowTheirKindAndCount) {
    struct TCase {
        int32_t ticks;
        int32_t tickKind;
        int32_t frequency;
        uint32_t tickStyle;
    };
    // With 101 positions there are 100 steps, so 5 ticks give one every 20. Kind 3 and a count of
    // 0 both mean no ticks, and their frequency is 0.
    const TCase cases[] = {
        {5, 0, 20, kTBSAutoTicks},
        {5, 2, 20, kTBSAutoTicks | kTBSTop},
        {5, 3, 0, kTBSNoTicks | kTBSBoth},
        {0, 0, 0, kTBSNoTicks},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.tickKind);
        auto* slider = Add(new CNcSlider, 10, 150, 200, 30);
        // No window is made: the style is computed from the range alone, so it can be checked
        // before creation.
        CWinSlider* member = Implement<CWinSlider, ISliderImpl>(slider, 0, false);
        ImplOf<ISliderImpl>(slider)->SetRange(0.0, 1.0, 101, c.ticks, c.tickKind, 0);
        EXPECT_EQ(member->TickFrequency(), c.frequency);
        const uint32_t tickBits = kTBSAutoTicks | kTBSNoTicks | kTBSTop | kTBSBoth;
        EXPECT_EQ(member->NativeStyle() & tickBits, c.tickStyle);
        EXPECT_EQ(member->NativeStyle() & (kTBSFixedLength | kWSChild), kTBSFixedLength | kWSChild);
    }
    // The last argument of SetRange turns the slider upright. Its desired size then comes from the
    // thumb: a little wider than the thumb is long, and four thumb lengths high.
    auto* upright = Add(new CNcSlider, 10, 150, 30, 200);
    CWinSlider* member = Implement<CWinSlider, ISliderImpl>(upright, 0, false);
    ImplOf<ISliderImpl>(upright)->SetRange(0.0, 1.0, 101, 0, 0, 1);
    const POINT size = member->DesiredSize();
    EXPECT_EQ(size.x, member->ThumbLength() + 5);
    EXPECT_EQ(size.y, 4 * member->ThumbLength());
}

// ---- the dialog as the screen shows it ----

// The pixels of a rectangle of the picture darker than mid-grey, and the colours met there.
struct TNcArea {
    int32_t dark = 0;
    int32_t colours = 0;
};

// Right and bottom are excluded, as usual for a RECT. A pixel is dark when its three channels add
// up to less than 192: (63, 63, 63) counts, (64, 64, 64) and the grey of disabled text at 128 do
// not.
TNcArea NcLook(const HostGraphics::TBitmap& shot, const RECT& r) {
    TNcArea area;
    std::vector<uint32_t> seen;
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            uint32_t argb = 0;
            shot.GetPixel(x, y, &argb);
            const uint32_t red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF,
                           blue = argb & 0xFF;
            if (red + green + blue < 3 * 64) ++area.dark;
            // The alpha byte is forced to full, so two pixels that differ only in alpha count as
            // one colour.
            argb |= 0xFF000000;
            if (std::find(seen.begin(), seen.end(), argb) == seen.end()) seen.push_back(argb);
        }
    area.colours = static_cast<int32_t>(seen.size());
    return area;
}

void NativeControlsTest::ExpectTheDialogShowsItsControls() {
    // Returns the base type so that it can wrap any control; the callers cast back where they need
    // the button.
    auto titled = [](CControl* control, const char* text) {
        TempRef<CStr> title(CStr::Create(text));
        control->SetTitle(*title.Get());
        return control;
    };
    auto* ok = Add(static_cast<CNcButton*>(titled(new CNcButton, "OK")), 10, 10, 80, 24);
    auto* off = Add(static_cast<CNcButton*>(titled(new CNcButton, "Off")), 100, 10, 80, 24);
    auto* box = Add(titled(new CControl, "Check"), 10, 50, 100, 20);
    auto* scrollbar = Add(new CScrollbar(nullptr, 0), 10, 90, 200, 17);
    auto* slider = Add(new CNcSlider, 10, 120, 200, 30);
    Implement<CWinPushButton, IPushButtonImpl>(ok, kAttachDefaultButton);
    CWinPushButton* offMember = Implement<CWinPushButton, IPushButtonImpl>(off, 0);
    Implement<CWinCheckBox, ICheckBoxImpl>(box, 0);
    Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, 0);
    Implement<CWinSlider, ISliderImpl>(slider, 0);
    // Makes sure that the picture is produced the way the fixture intends, directly or through the
    // back buffer.
    EXPECT_EQ(offMember->IsUnderBackBuffer(), buffered);
    TValue on = NcBoolean(true);
    offMember->SetProperty(kPropUnavailable, &on, nullptr);
    ImplOf<ICheckBoxImpl>(box)->SetValue(1);
    ImplOf<IScrollbarImpl>(scrollbar)->SetState(100, 9, 30, 0x7);
    ImplOf<ISliderImpl>(slider)->SetRange(0.0, 10.0, 11, 5, 0, 0);
    ImplOf<ISliderImpl>(slider)->SetValue(4.0);
    HWND dialog = rootBehavior->WinWindow();
    // UpdateWindow paints the dialog at once, and the drain then lets the remaining paint messages
    // and scheduled redraws run. The picture must not be taken before both.
    InvalidateRect(dialog, nullptr, true);
    UpdateWindow(dialog);
    Drain();
    RECT area;
    // The picture covers exactly the dialog, so its pixel (0, 0) is the client's (0, 0), and the
    // positions given to Add can be used to look things up.
    GetWindowRect(dialog, &area);
    std::vector<uint8_t> png;
    ASSERT_TRUE(HostScreenshotPng(&png, &area));
    // When the variable names a file, the picture is also written there to be looked at. Unset,
    // nothing is written and the test runs the same.
    if (const char* keep = std::getenv("VORLANO_KEEP_SHOT"))
        std::ofstream(keep, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    std::unique_ptr<HostGraphics::TBitmap> shot;
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
              HostGraphics::TGraphicsStatus::kOk);
    ASSERT_EQ(shot->Width(), 300u);
    ASSERT_EQ(shot->Height(), 200u);
    // The buttons' insides: the enabled one's title is black, the disabled one's grey.
    const TNcArea okInside = NcLook(*shot, RECT{14, 14, 86, 30});
    const TNcArea offInside = NcLook(*shot, RECT{104, 14, 176, 30});
    EXPECT_GT(okInside.dark, 10);
    EXPECT_EQ(offInside.dark, 0);
    // More than one colour shows that a title is there. No dark pixels would also be true of an
    // empty button.
    EXPECT_GT(offInside.colours, 1);
    // The default button's frame is darker than the other's.
    EXPECT_GT(NcLook(*shot, RECT{10, 10, 90, 34}).dark, NcLook(*shot, RECT{100, 10, 180, 34}).dark);
    // The check box shows its mark and title; the scroll bar and the slider are drawn.
    EXPECT_GT(NcLook(*shot, RECT{10, 50, 24, 70}).dark, 5);
    EXPECT_GT(NcLook(*shot, RECT{10, 90, 210, 107}).colours, 2);
    EXPECT_GT(NcLook(*shot, RECT{10, 120, 210, 150}).colours, 2);
    // The dialog's background between the controls is one plain colour.
    EXPECT_EQ(NcLook(*shot, RECT{220, 50, 290, 80}).colours, 1);
}

// ---- split box ----

// A press that reached the split panes.
struct TNcSplitPress {
    CView* box;
    int32_t axis;
    int32_t buttons;
    TPoint point;
    int32_t clicks;
};

class XNcSplitEvents final : public XBase<TInterfaceList<ISorvexPaneSeparatorEvents>> {
public:
    void TrackSplitBox(CView* box, int32_t axis, int32_t buttons, const TPoint* point, uint32_t,
                       uint32_t, int32_t clicks) override {
        // The point is copied, and a press that came without one is stored with a default point.
        presses.push_back({box, axis, buttons, point ? *point : TPoint(), clicks});
    }
    std::vector<TNcSplitPress> presses;
};

// A container that takes split-box presses, as the split panes do.
class CNcSplitHost final : public CContainer {
public:
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override {
        // The recorder counts its own references, which `ownCount` tells the caller, and so the
        // reference is added on it and not on the container. Other interfaces go to the base
        // class.
        if (iid == IID_ISorvexPaneSeparatorEvents) {
            if (ownCount) *ownCount = true;
            events.AddRef();
            return static_cast<ISorvexPaneSeparatorEvents*>(&events);
        }
        return CContainer::DoAcquireInterface(iid, ownCount);
    }
    // Part of the container, so the pointer handed out is good for as long as the container lives.
    XNcSplitEvents events;
};

TEST_F(NativeControlsTest, TheSplitBoxsPlatformSideSizesItClaimsTheMouseAndHandsPressesOn) {
    const int32_t index = gConstructorList->FindConstructor(kPaneSeparatorImplTag);
    ASSERT_GT(index, 0);
    const auto* parameters = gConstructorList->Parameters(index);
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->size(), 2u);
    EXPECT_EQ((*parameters)[0].paramTag, 0x3C037u);
    EXPECT_EQ((*parameters)[1].paramTag, 0x3C077u);
    EXPECT_EQ(CWinPaneSeparator::sClass.baseTag, kCViewBehaviorClassTag);

    auto* host = Add(new CNcSplitHost, 10, 10, 200, 150);
    for (int32_t axis = 0; axis < 2; ++axis) {
        SCOPED_TRACE(axis);
        // Both rounds use the same host, so the presses of the first must not be counted in the
        // second.
        host->events.presses.clear();
        auto* box = new CPaneSeperator(nullptr, nullptr, axis);
        // Listed for TearDown right away, while the box enters the host later, so that its state
        // outside any container can be checked first. This reference also keeps it alive after it
        // is removed below.
        views.push_back(box);
        box->SetLocation(TPoint(NcPx(180), NcPx(5)));
        box->SetSizeDirect(TPoint(NcPx(16), NcPx(7)));
        ASSERT_NE(box->Implementation(), nullptr);
        auto* member =
            static_cast<CWinPaneSeparator*>(box->FindBehavior(kCWinPaneSeparatorClassTag));
        ASSERT_NE(member, nullptr);
        // Axis 1 is the horizontal box, axis 0 the upright one.
        EXPECT_EQ(member->Horizontal(), axis == 1);
        EXPECT_EQ(member->Events(), nullptr);
        // Entering the split panes, the box hands its presses to them.
        host->AddSubView(box, nullptr, 0);
        EXPECT_TRUE(box->Connected());
        EXPECT_EQ(member->Events(), &host->events);

        // Its thickness, whatever the request.
        TLayoutPB pb;
        // The request of 50 x 40 is replaced altogether: 7 pixels across the box's thickness and 0
        // along its length.
        pb.kindX = pb.kindY = kLayoutPBFixed;
        pb.desired = TPoint(NcPx(50), NcPx(40));
        box->DispatchDesiredSizeSelf(&pb);
        EXPECT_EQ(pb.desired, axis == 1 ? TPoint(0, NcPx(7)) : TPoint(NcPx(7), 0));

        // The cursor question: the box's rectangle wants the mouse, outside it nothing does.
        TViewHitTest test;
        test.message = kHitTestEveryView;
        // The box is 16 x 7, so (3, 2) lies inside and (30, 2) to the right of it.
        test.point = TPoint(NcPx(3), NcPx(2));
        bool hit = false, goOn = true;
        EXPECT_TRUE(box->HandleHitTest(&test, &hit, &goOn));
        EXPECT_TRUE(hit);
        test.point = TPoint(NcPx(30), NcPx(2));
        // Set to the opposite of what is expected, so the box must write false itself.
        hit = true;
        EXPECT_FALSE(box->HandleHitTest(&test, &hit, &goOn));
        EXPECT_FALSE(hit);
        // Other tests are the view's own.
        test.message = kHitTestMouseDown;
        test.point = TPoint(NcPx(3), NcPx(2));
        bool in = false;
        // False means that the member did not deal with the test and leaves it to the view.
        EXPECT_FALSE(member->DoHitTest(&test, &hit, &goOn, &in));

        // A press reaches the split panes as it came, with the box's orientation.
        EXPECT_EQ(box->DispatchMouseDown(kMouseButtonLeft, TPoint(NcPx(4), NcPx(3)), 0, 2, 0, 0,
                                         nullptr, nullptr),
                  1);
        ASSERT_EQ(host->events.presses.size(), 1u);
        EXPECT_EQ(host->events.presses[0].box, box);
        EXPECT_EQ(host->events.presses[0].axis, axis);
        EXPECT_EQ(host->events.presses[0].buttons, kMouseButtonLeft);
        EXPECT_EQ(host->events.presses[0].point, TPoint(NcPx(4), NcPx(3)));
        EXPECT_EQ(host->events.presses[0].clicks, 2);

        // Drawing is for the back-buffer pass only, and needs a focus there.
        member->Draw(nullptr, 0x1);
        try {
            member->Draw(nullptr, 0x4000);
            ADD_FAILURE() << "drawing without a focus";
        } catch (CException* e) {
            EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusMissing);
            e->Release();
        }

        // Leaving, it lets the split panes go: a press still answers and reaches nobody.
        host->RemoveSubView(box, 0);
        EXPECT_FALSE(box->Connected());
        EXPECT_EQ(member->Events(), nullptr);
        EXPECT_EQ(box->DispatchMouseDown(kMouseButtonLeft, TPoint(NcPx(4), NcPx(3)), 0, 1, 0, 0,
                                         nullptr, nullptr),
                  1);
        EXPECT_EQ(host->events.presses.size(), 1u);
    }
}

// A tool that hands each mouse-down to the view it hits, as the program's tools do.
class CNcPressingTool final : public CMouseCommand {
public:
    int32_t HandleMouseDown(CView* view, uint8_t buttons, TPoint* point, uint32_t,
                            uint8_t modifiers, int32_t clicks, TEventData* event) override {
        TViewHitTest test;
        test.point = *point;
        test.message = kHitTestMouseDown;
        test.buttons = buttons;
        // The search also turns the point into the coordinates of the view it finds, so
        // `test.point` and not `*point` is passed on. Without a view, or with no hit, the answer
        // is 0 and the press is not taken.
        CView* hit = view ? view->FindViewAt(&test, 0x7FFF, 0) : nullptr;
        if (!hit) return 0;
        return hit->DispatchMouseDown(buttons, test.point, modifiers, static_cast<uint8_t>(clicks),
                                      0, 0, this, event);
    }
};

// A split box that enters a window on the screen tells the window that it needs its support, as
// every drawing view does: the window gives the part of its views that holds the box a window
// of its own to be painted and clicked in, and a click on the box reaches the split panes.
TEST_F(NativeControlsTest, ASplitBoxEnteringAShownWindowGetsItsClicks) {
    auto* host = Add(new CNcSplitHost, 10, 10, 200, 150);
    auto accessOf = [](CView* view) {
        return TempRef<IWinWindowAccess>(
            static_cast<IWinWindowAccess*>(view->AcquireInterface(IID_IWinWindowAccess)));
    };
    // Before the box enters, the host is drawn by the dialog and has no native window. The check
    // after AddSubView then shows that the box brought it about.
    EXPECT_FALSE(accessOf(host));
    auto* box = new CPaneSeperator(nullptr, nullptr, 1);
    views.push_back(box);
    box->SetLocation(TPoint(NcPx(184), NcPx(0)));
    box->SetSizeDirect(TPoint(NcPx(16), NcPx(7)));
    host->AddSubView(box, nullptr, 0);
    TempRef<IWinWindowAccess> access = accessOf(host);
    ASSERT_TRUE(access);
    EXPECT_NE(access->WinWindow(), nullptr);

    // Painted, the box is a raised strip: its face and the light and dark lines of its edge.
    HWND dialog = rootBehavior->WinWindow();
    // The children are included because the box is now painted by a child window of the dialog,
    // not by the dialog itself.
    RedrawWindow(dialog, nullptr, nullptr, kRDWInvalidate | kRDWErase | kRDWAllChildren);
    UpdateWindow(dialog);
    Drain();
    RECT area;
    GetWindowRect(dialog, &area);
    std::vector<uint8_t> png;
    ASSERT_TRUE(HostScreenshotPng(&png, &area));
    std::unique_ptr<HostGraphics::TBitmap> shot;
    ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
              HostGraphics::TGraphicsStatus::kOk);
    // The host at (10, 10) and the box at (184, 0) inside it put the 16 x 7 box at (194, 10) to
    // (210, 17) in the picture.
    EXPECT_GE(NcLook(*shot, RECT{194, 10, 210, 17}).colours, 3);
    auto pixel = [&shot](int32_t x, int32_t y) {
        uint32_t argb = 0;
        shot->GetPixel(x, y, &argb);
        return argb | 0xFF000000u;
    };
    // Brightness from blue and green is enough to put the greys of the edge in order.
    auto level = [](uint32_t argb) { return (argb & 0xFF) + ((argb >> 8) & 0xFF); };
    EXPECT_EQ(pixel(200, 13), HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)));
    // Light at the top left, dark at the bottom right.
    EXPECT_GT(level(pixel(195, 11)), level(pixel(200, 13)));
    EXPECT_LT(level(pixel(208, 15)), level(pixel(200, 13)));
    // The outermost line at the lower right is the darkest and the line inside it lies between
    // that and the face, as on a raised edge with two lines.
    EXPECT_LT(level(pixel(209, 16)), level(pixel(208, 15)));

    auto* tool = new CNcPressingTool;
    // The current tool is a global, so the earlier one is kept and put back before the test's own
    // tool is released; the global never points at a released tool.
    CCommand* before = gMouseCommand;
    gMouseCommand = tool;
    // Written as host, box and offset: (199, 13) in the dialog is (5, 3) in the box, which is the
    // point expected below.
    Click(10 + 184 + 5, 10 + 3);
    gMouseCommand = before;
    tool->Release();
    ASSERT_EQ(host->events.presses.size(), 1u);
    EXPECT_EQ(host->events.presses[0].box, box);
    EXPECT_EQ(host->events.presses[0].axis, 1);
    EXPECT_EQ(host->events.presses[0].point, TPoint(NcPx(5), NcPx(3)));
    host->RemoveSubView(box, 0);
}

TEST_F(NativeControlsTest, TheDialogShowsItsControls) {
    // Here `buffered` is false, so the same expectations are checked against controls that paint
    // straight to the screen.
    ExpectTheDialogShowsItsControls();
}

// The dialog's picture comes from its back buffer, into which each control prints itself.
TEST_F(BufferedNativeControlsTest, TheBufferedDialogShowsItsControls) {
    ExpectTheDialogShowsItsControls();
}

} // namespace
