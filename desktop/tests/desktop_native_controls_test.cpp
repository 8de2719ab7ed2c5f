// A dialog of native controls as a user meets it, on the X server that ctest starts with
// xvfb-run, through the GTK back end: a default button, a disabled button, a check box, a scroll
// bar and a slider. xdotool clicks the button and drags the slider's thumb; ImageMagick takes a
// screenshot of the screen.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "desktop/window_behaviors/native_controls.h"
#include "desktop/window_behaviors/native_value_controls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/kernel/tick_count.h"
#include "host/messages/message_queue.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "host/window/controls/control_messages.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "testing/test_paths.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/views/controls/value_controls.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Sorvex::Win::IWindowProcRegistry;

constexpr char16_t kDnWindowClass[] = u"NativeControlsDialog";
constexpr uint32_t kDnWaitMs = 15000;

// Views are placed in Fixed units while the window calls take whole pixels, so positions set on
// views in this test pass through here.
constexpr Fixed DnPx(int32_t v) {
    return IntToFixed(v);
}

// Runs a tool to its end and returns what it printed, with the output held in memory. A failed run
// and a run that prints nothing both give an empty string. It pumps no messages itself, so steps
// the dialog must react to go through RunPumping.
std::string DnTool(const std::vector<std::string>& arguments) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 20000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    return result.Succeeded() ? result.output : std::string();
}

// The dialog: a captioned top-level window at (100, 100), 320 x 220.
class CDnDialogBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    // The parent view is ignored because the dialog is a top-level window. The registry travels as
    // the creation parameter, and the TempRef keeps it alive until CreateWindowExW has returned.
    void CreateWinWindow(CView*) override {
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
        HWND made = CreateWindowExW(0, kDnWindowClass, u"Native Controls",
                                    kWSOverlappedWindow | kWSVisible, 100, 100, 320, 220, nullptr,
                                    nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

class CDnButton final : public CPushButton {
public:
    void Press(bool fromKeyboard) override {
        ++presses;
        CPushButton::Press(fromKeyboard);
    }
    int32_t presses = 0;
};

class CDnSlider final : public CSlider {
public:
    // Records each value before the base class sees it, so the test can read both whether a change
    // was reported and which came last.
    void ValueChanged(double value) override {
        values.push_back(value);
        CSlider::ValueChanged(value);
    }
    std::vector<double> values;
};

// The pointers start null because SetUp may stop early and googletest still runs TearDown, which
// must then release only what was made.
class DesktopNativeControlsTest : public LoomTest {
protected:
    static void SetUpTestSuite() { installed = InstallHostGtkBackEnd(); }
    static void TearDownTestSuite() { RemoveHostGtkBackEnd(); }

    void SetUp() override {
        // The skip comes before LoomTest::SetUp, which is why TearDown calls its base only when
        // installed is set.
        if (!installed)
            GTEST_SKIP() << "no X server could be opened: the dialog's tests need one (ctest "
                            "runs them under xvfb-run)";
        LoomTest::SetUp();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kDnWindowClass;
        // Win32 accepts a system colour index plus one in place of a brush handle, so index 15 is
        // passed as 16; the added one keeps index 0 apart from a null brush.
        description.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(15 + 1));
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(DnPx(1024), DnPx(768)));
        dialog = new CWindow(nullptr, 10, CWindow::TOwnPlatformSide{});
        // Position and size repeat those given to CreateWindowExW, so the view and its window
        // agree; change both together.
        dialog->SetLocation(TPoint(DnPx(100), DnPx(100)));
        dialog->SetSizeDirect(TPoint(DnPx(320), DnPx(220)));
        desktop->AddSubView(dialog, nullptr, 0);
        dialog->SetVisibleOnScreen(true);
        TempRef<IVLUnknown> outer(dialog->AcquireAggregation(IID_IVLUnknown));
        dialogBehavior = new CDnDialogBehavior(dialog, 0, outer.Get());
        dialogBehavior->AddTo(dialog);
        // Gives up the creation reference only after AddTo. The raw pointer is used from here to
        // TearDown, so it relies on the dialog keeping the behavior alive.
        dialogBehavior->Release();
        dialogBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(dialogBehavior->WinWindow(), nullptr);
    }
    void TearDown() override {
        // The window goes first, while the views behind it still exist, and before
        // UnregisterClassW, since a class with open windows cannot be unregistered.
        if (dialogBehavior) dialogBehavior->DestroyWinWindow(true);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        if (dialog) dialog->Release();
        if (desktop) desktop->Release();
        UnregisterClassW(kDnWindowClass, nullptr);
        if (installed) LoomTest::TearDown();
    }
    // Places a control in the dialog, in whole pixels relative to it. The creation reference
    // passes to views and is released in TearDown, so callers must not release the result. A null
    // title leaves the control untitled.
    template <class C>
    C* Add(C* control, const char* title, int32_t x, int32_t y, int32_t w, int32_t h) {
        if (title) {
            TempRef<CStr> text(CStr::Create(title));
            control->SetTitle(*text.Get());
        }
        control->SetLocation(TPoint(DnPx(x), DnPx(y)));
        control->SetSizeDirect(TPoint(DnPx(w), DnPx(h)));
        dialog->AddSubView(control, nullptr, 0);
        views.push_back(control);
        return control;
    }
    // Joins a native member B to a control and creates its window inside the dialog's, which SetUp
    // has already made. The returned pointer is borrowed: the creation reference is dropped at
    // once, and the interface is then fetched through the control itself.
    template <class B, class I>
    B* Implement(CControl* control, uint32_t flags) {
        TempRef<IVLUnknown> outer(control->AcquireAggregation(IID_IVLUnknown));
        auto* member = new B(control, outer.Get());
        member->Release();
        TempRef<I> impl(
            static_cast<I*>(control->AcquireInterface(InterfaceIdOf(TInterfaceTag<I>{}))));
        // The slider's Attach takes a bool instead of flags, so flags has no effect for sliders.
        if constexpr (std::is_same_v<I, ISliderImpl>)
            impl->Attach(control, false);
        else
            impl->Attach(control, flags);
        member->DoCreateWinWindow(member->GetParentWinWindow());
        return member;
    }
    // Dispatches all waiting messages, then tests done, then the time limit, so done is tested at
    // least once. A done that always returns false turns this into a delay that keeps the dialog
    // responsive.
    template <class F>
    bool PumpUntil(F done, uint32_t ms = kDnWaitMs) {
        const uint32_t start = HostTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (done()) return true;
            if (HostTickCount() - start > ms) return false;
            // Waits at most 20 ms, so a condition that changes without a message, such as a child
            // process ending, is still noticed.
            HostMainQueue().MsgWait(nullptr, 0, 20, kQSAllInput | kQSAllPostMessage);
        }
    }
    // Polls the child with a zero wait while messages are pumped, because the dialog lives on this
    // thread and must handle the input the tool sends. True only if the tool started, ended in
    // time and returned 0.
    bool RunPumping(const std::vector<std::string>& arguments) {
        HostProcess::TChild child;
        HostProcess::TCommand command;
        command.arguments = arguments;
        if (child.Start(command) != 0) return false;
        if (!PumpUntil([&] { return child.Wait(0); }, 15000)) return false;
        return child.ExitCode() == 0;
    }
    // An X window can exist before it is shown; xwininfo reports IsViewable only once it and its
    // ancestors are mapped.
    bool Mapped(HWND window) {
        if (!HostGtkWindowId(window)) return false;
        const std::string id = std::to_string(HostGtkWindowId(window));
        return DnTool({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos;
    }
    // A client point of a child window on the screen.
    static POINT OnScreen(HWND window, int32_t x, int32_t y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return p;
    }

    static inline bool installed = false;
    CContainer* desktop = nullptr;
    CWindow* dialog = nullptr;
    CDnDialogBehavior* dialogBehavior = nullptr;
    std::vector<CView*> views;
};

TEST_F(DesktopNativeControlsTest, TheButtonIsClickedAndTheSliderDraggedToFour) {
    auto* ok = Add(new CDnButton, "OK", 20, 20, 80, 24);
    auto* off = Add(new CDnButton, "Off", 120, 20, 80, 24);
    auto* box = Add(new CControl, "Check", 20, 60, 120, 20);
    auto* scrollbar = Add(new CScrollbar(nullptr, 0), nullptr, 20, 100, 260, 17);
    auto* slider = Add(new CDnSlider, nullptr, 20, 130, 260, 30);
    CWinPushButton* okMember = Implement<CWinPushButton, IPushButtonImpl>(ok, kAttachDefaultButton);
    CWinPushButton* offMember = Implement<CWinPushButton, IPushButtonImpl>(off, 0);
    Implement<CWinCheckBox, ICheckBoxImpl>(box, 0);
    Implement<CWinScrollbar, IScrollbarImpl>(scrollbar, 0);
    CWinSlider* sliderMember = Implement<CWinSlider, ISliderImpl>(slider, 0);
    TValue on(kTypeBoolean, 1u);
    offMember->SetProperty(kPropUnavailable, &on, nullptr);
    TempRef<ICheckBoxImpl>(static_cast<ICheckBoxImpl*>(box->AcquireInterface(IID_ICheckBoxImpl)))
        ->SetValue(1);
    TempRef<IScrollbarImpl>(
        static_cast<IScrollbarImpl*>(scrollbar->AcquireInterface(IID_IScrollbarImpl)))
        ->SetState(100, 9, 30, 0x7);
    TempRef<ISliderImpl> sliderImpl(
        static_cast<ISliderImpl*>(slider->AcquireInterface(IID_ISliderImpl)));
    sliderImpl->SetRange(0.0, 10.0, 11, 10, 0, 0);
    sliderImpl->SetValue(0.0);
    HWND window = dialogBehavior->WinWindow();
    // Input sent before the window is mapped would miss the dialog.
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));

    // The user clicks OK.
    const POINT button = OnScreen(okMember->WinWindow(), 40, 12);
    // The point (40, 12) is the centre of the 80 x 24 button, and its screen position is asked of
    // the window rather than added up from the layout.
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", std::to_string(button.x),
                            std::to_string(button.y), "click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return ok->presses == 1; }));
    // The disabled button takes no click.
    const POINT disabled = OnScreen(offMember->WinWindow(), 40, 12);
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", std::to_string(disabled.x),
                            std::to_string(disabled.y), "click", "1"}));
    // A press that must not happen cannot be waited for, so a stray one gets 300 ms to arrive.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(off->presses, 0);

    // The user drags the slider's thumb from the start until the trackbar shows 4.
    HWND track = sliderMember->WinWindow();
    RECT client;
    GetClientRect(track, &client);
    const int32_t thumb = sliderMember->ThumbLength();
    int32_t x = thumb / 2 + 4;
    const int32_t y = (client.bottom - client.top) / 2;
    POINT at = OnScreen(track, x, y);
    // The button stays down after this xdotool run ends, so the later moves count as one drag
    // until mouseup.
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y),
                            "mousedown", "1"}));
    // Ten steps across a slider 260 pixels wide make at most 26 pixels per position, so moves of 2
    // pixels do not jump over 4. The right edge ends the loop if the thumb never follows.
    for (; x < client.right && SendMessageW(track, kTBMGetPos, 0, 0) < 4; x += 2) {
        at = OnScreen(track, x, y);
        ASSERT_TRUE(
            RunPumping({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y)}));
        // Lets the move reach the trackbar before its position is read again; otherwise the
        // pointer could run ahead past 4.
        PumpUntil([] { return false; }, 30);
    }
    ASSERT_TRUE(RunPumping({"xdotool", "mouseup", "1"}));
    // The result is not checked here, since the expectations below show the actual values after a
    // timeout.
    PumpUntil([&] { return !slider->values.empty() && slider->values.back() == 4.0; });
    EXPECT_EQ(SendMessageW(track, kTBMGetPos, 0, 0), 4);
    ASSERT_FALSE(slider->values.empty());
    EXPECT_DOUBLE_EQ(slider->values.back(), 4.0);

    // The screen shows the dialog: its inside has the controls' colours, not one plain fill.
    const std::string shot =
        (std::filesystem::path(TestBuildPath("tests")) / "native-controls-dialog.png").string();
    DnTool({"import", "-window", "root", shot});
    ASSERT_TRUE(std::filesystem::exists(shot));
    const POINT inside = OnScreen(window, 0, 0);
    // ImageMagick geometry is width x height + left + top: an inside corner at (100, 120) gives
    // 300x180+100+120. The area is smaller than the 320 x 220 dialog.
    const std::string crop = "300x180+" + std::to_string(inside.x) + "+" + std::to_string(inside.y);
    const std::string colours =
        DnTool({"convert", shot, "-crop", crop, "+repage", "-format", "%k", "info:"});
    // The %k format prints the number of distinct colours. If convert fails, the empty text reads
    // as 0 and the check fails.
    EXPECT_GT(std::atoi(colours.c_str()), 3);
}

} // namespace
