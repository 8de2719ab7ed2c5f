// The help of a dialog's controls on headless windows: a control whose view has a two-part help
// text gets a tool in the dialog's tool tip (its hint) and a balloon for WM_HELP or F1 (its text
// titled by its hint); a one-part text gives a balloon without a tip; a view without help
// leaves its control to the dialog's other handling. A key takes the tip away.
#include "desktop/windows/modal_help.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/windows/help_balloon.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks TModalHelp against real window calls on one fake screen. The fixture pairs three edit
// controls with three views by index: 0 has a hint and a text, 1 a text only, 2 nothing. Each test
// notes such pairs, calls MakeTips once they are all in, and then asks through Help or hands
// messages to Take. A balloon is found by the mouse capture it holds, so a null from Balloon()
// stands for no help shown.
constexpr char16_t kDialogClass[] = u"ModalHelpDialog";

// Leaves every message to the default handling, so a balloon seen in a test comes from the test's
// own call to Help or Take and not from the dialog.
LRESULT DialogProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

class ModalHelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen is set before the first window is created, and TearDown sets the empty list
        // only after the windows are gone.
        SetHostScreens({THostScreen{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}, 96}});
        WNDCLASSEXW dialog;
        dialog.lpfnWndProc = &DialogProcedure;
        dialog.lpszClassName = kDialogClass;
        RegisterClassExW(&dialog);
        host = CreateWindowExW(0, kDialogClass, u"dialog", kWSPopup | kWSVisible, 100, 100, 300,
                               200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(host);
        for (int i = 0; i < 3; ++i) {
            controls[i] = CreateWindowExW(0, kEditClass, u"", kWSChild | kWSVisible, 10,
                                          10 + 40 * i, 100, 24, host, nullptr, nullptr, nullptr);
            views[i] = new CView;
        }
        // The backtick parts hint from text: this one gives "Scale" and "How large the pages are
        // printed.", without the brackets and the ^0.
        Register(0, "[^0Scale`How large the pages are printed.]");
        Register(1, "Only a text, no hint.");
        // views[2] has no help.
    }
    void TearDown() override {
        for (CView*& view : views) {
            // The help is registered under the view's pointer, so it is removed while the fixture
            // still holds its reference.
            CView::RemoveHelpText(view);
            view->Release();
        }
        // A test stopped by a failed ASSERT can leave its balloon open, and that balloon would
        // keep the capture into the next test.
        if (HWND balloon = Balloon()) DestroyWindow(balloon);
        // The class can be unregistered only once no window of it is left, so the dialog goes
        // first.
        DestroyWindow(host);
        Drain();
        UnregisterClassW(kDialogClass, nullptr);
        SetHostScreens({});
    }
    void Register(int i, const char* text) {
        TempRef<CStr> help(CStr::Create(text));
        CView::RegisterHelpTextStr(views[i], help.Get());
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    // The balloon that holds the capture, or null.
    static HWND Balloon() {
        // The capture may belong to some other window, so the class name decides. A name too long
        // for the buffer is cut to 31 characters.
        HWND captured = GetCapture();
        char16_t name[32] = {};
        if (!captured || !GetClassNameW(captured, name, 32)) return nullptr;
        return std::u16string(name) == kHelpWindowClass ? captured : nullptr;
    }
    // The message is built but never posted: tests hand it straight to Take, whose answer tells
    // whether the key was used up (true) or goes on to the control (false).
    MSG Key(uint8_t key, HWND to) const {
        MSG m{};
        m.hwnd = to;
        m.message = kWMKeyDown;
        m.wParam = key;
        return m;
    }
    HWND host = nullptr;
    HWND controls[3] = {};
    CView* views[3] = {};
};

TEST_F(ModalHelpTest, ControlsWithHelpGetTheirHintAndTextAndOthersNothing) {
    TModalHelp help;
    for (int i = 0; i < 3; ++i)
        help.Note(controls[i], views[i]);
    help.MakeTips(host);
    struct TCase {
        int control;
        const char16_t* hint;
        const char16_t* text;
    } cases[] = {{0, u"Scale", u"How large the pages are printed."},
                 {1, nullptr, u"Only a text, no hint."},
                 {2, nullptr, nullptr}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.control);
        const std::u16string* hint = help.HintOf(controls[c.control]);
        const std::u16string* text = help.TextOf(controls[c.control]);
        EXPECT_EQ(hint ? *hint : u"<none>", c.hint ? c.hint : u"<none>");
        EXPECT_EQ(text ? *text : u"<none>", c.text ? c.text : u"<none>");
    }
    ASSERT_TRUE(help.ToolTip());
    EXPECT_EQ(GetWindow(help.ToolTip(), kGWOwner), host);
    EXPECT_EQ(SendMessageW(help.ToolTip(), kTTMGetToolCount, 0, 0), 1) << "one control has a hint";
}

TEST_F(ModalHelpTest, WithoutHintsTheDialogHasNoToolTip) {
    TModalHelp help;
    help.Note(controls[1], views[1]);
    help.Note(controls[2], views[2]);
    help.MakeTips(host);
    EXPECT_EQ(help.ToolTip(), nullptr);
}

TEST_F(ModalHelpTest, HelpAskedForAControlShowsItsBalloonAtThePoint) {
    TModalHelp help;
    for (int i = 0; i < 3; ++i)
        help.Note(controls[i], views[i]);
    help.MakeTips(host);
    HELPINFO info;
    // The control without help comes first, while no balloon exists, so the null from Balloon()
    // shows that the refused call opened none.
    info.hItemHandle = controls[2];
    info.MousePos = POINT{300, 300};
    EXPECT_FALSE(help.Help(host, &info)) << "no help for this control";
    EXPECT_EQ(Balloon(), nullptr);
    EXPECT_FALSE(help.Help(host, nullptr));

    info.hItemHandle = controls[0];
    // The dialog is made active before the balloon opens, so the last check can tell that
    // activation came back to it.
    SetActiveWindow(host);
    ASSERT_TRUE(help.Help(host, &info));
    HWND balloon = Balloon();
    ASSERT_TRUE(balloon);
    EXPECT_TRUE(IsWindowVisible(balloon));
    EXPECT_EQ(GetWindow(balloon, kGWOwner), host) << "the balloon stands over the dialog";
    RECT place{};
    GetWindowRect(balloon, &place);
    EXPECT_EQ(place.top, 310) << "below the point";
    // The balloon is centred on x = 300; one pixel is allowed because halving an odd sum drops the
    // half.
    EXPECT_LE(std::abs((place.left + place.right) / 2 - 300), 1);
    // The next key closes it.
    SendMessageW(balloon, kWMKeyDown, 'A', 0);
    EXPECT_FALSE(IsWindow(balloon));
    EXPECT_EQ(GetActiveWindow(), host) << "the dialog takes the keys again when it goes";
}

TEST_F(ModalHelpTest, F1ShowsTheHelpOfTheControlWithTheKeyboardAndOtherKeysPass) {
    TModalHelp help;
    for (int i = 0; i < 3; ++i)
        help.Note(controls[i], views[i]);
    help.MakeTips(host);
    SetFocus(controls[2]);
    EXPECT_FALSE(help.Take(host, Key(kVKF1, controls[2]))) << "no help: the key goes on";
    EXPECT_EQ(Balloon(), nullptr);
    SetFocus(controls[1]);
    // This control has help, so it is the key alone that makes Take refuse.
    EXPECT_FALSE(help.Take(host, Key('A', controls[1])));
    EXPECT_EQ(Balloon(), nullptr);
    EXPECT_TRUE(help.Take(host, Key(kVKF1, controls[1])));
    HWND balloon = Balloon();
    ASSERT_TRUE(balloon);
    RECT field{}, place{};
    GetWindowRect(controls[1], &field);
    GetWindowRect(balloon, &place);
    // For a field 24 high the centre is top + 12, so the balloon starts at top + 22.
    EXPECT_EQ(place.top, (field.top + field.bottom) / 2 + 10) << "below the field's centre";
    SendMessageW(balloon, kWMKeyDown, 'A', 0);
    // F1 in another window is not the dialog's.
    HWND other = CreateWindowExW(0, kEditClass, u"", kWSPopup | kWSVisible, 500, 500, 50, 20,
                                 nullptr, nullptr, nullptr, nullptr);
    // The focus goes back to a control with help, so the refusal below rests on the message's
    // window and not on the focus.
    SetFocus(controls[1]);
    EXPECT_FALSE(help.Take(host, Key(kVKF1, other)));
    EXPECT_EQ(Balloon(), nullptr);
    DestroyWindow(other);
}

TEST_F(ModalHelpTest, AKeyOrAPressTakesTheShownTipAway) {
    TModalHelp help;
    help.Note(controls[0], views[0]);
    help.MakeTips(host);
    HWND tip = help.ToolTip();
    ASSERT_TRUE(tip);
    // The pointer rests on the control until the tip shows.
    MSG move{};
    move.hwnd = controls[0];
    move.message = kWMMouseMove;
    // The low word is x and the high word y: the point (5, 5), inside the 100 by 24 control.
    move.lParam = (5 << 16) | 5;
    EXPECT_FALSE(help.Take(host, move)) << "the move goes on to the control";
    // The timer message is sent by hand, so the test need not wait for the tip's delay.
    SendMessageW(tip, kWMTimer, 1, 0);
    ASSERT_TRUE(IsWindowVisible(tip)) << "the hint shows once the pointer rests";
    // Take hides the tip yet answers false, so the control still gets the key.
    EXPECT_FALSE(help.Take(host, Key('A', controls[0])));
    EXPECT_FALSE(IsWindowVisible(tip)) << "a key takes it away";
}

} // namespace
