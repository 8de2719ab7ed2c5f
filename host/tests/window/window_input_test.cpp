// Input through the windows: hooks run newest first and may swallow, the capture takes the
// mouse, keys go to the focus (without one, to the active window as system keys), the pointer's
// leaving is told, double clicks are made for the classes that take them.
#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

class WindowInput : public TWindowTest {
protected:
    void TearDown() override {
        for (HHOOK hook : hooks)
            UnhookWindowsHookEx(hook);
        TWindowTest::TearDown();
        ResetHostKeyboardState();
    }
    // The messages that reach the procedures, taken as the main loop takes them.
    std::vector<MSG> Take() {
        std::vector<MSG> taken;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            // Paint, and the pointer over no window, are not what these tests look at.
            if (message.message != kWMPaint && message.hwnd) taken.push_back(message);
            DispatchMessageW(&message);
        }
        return taken;
    }
    THostEventSource source{HostMainQueue()};
    std::vector<HHOOK> hooks;
};

std::vector<std::string>& HookCalls() {
    static std::vector<std::string> calls;
    return calls;
}
HHOOK gOlder = nullptr;
HHOOK gNewer = nullptr;

LRESULT OlderKeyHook(int32_t code, WPARAM wParam, LPARAM lParam) {
    HookCalls().push_back("older");
    if (code == kHCAction && wParam == 'A') return 1; // swallows A
    return CallNextHookEx(gOlder, code, wParam, lParam);
}

LRESULT NewerKeyHook(int32_t code, WPARAM wParam, LPARAM lParam) {
    HookCalls().push_back("newer");
    return CallNextHookEx(gNewer, code, wParam, lParam);
}

TEST_F(WindowInput, HooksRunNewestFirstAndMaySwallow) {
    HWND w = Make('W', kWSVisible, 0, 0, 50, 50);
    SetFocus(w);
    Take();
    gOlder = SetWindowsHookExW(kWHKeyboard, OlderKeyHook, nullptr, 0);
    gNewer = SetWindowsHookExW(kWHKeyboard, NewerKeyHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(gOlder && gNewer);
    hooks = {gOlder, gNewer};
    HookCalls().clear();
    source.KeyDown('A');
    source.KeyDown('B');
    const auto taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, w);
    EXPECT_EQ(taken[0].message, kWMKeyDown);
    EXPECT_EQ(taken[0].wParam, static_cast<WPARAM>('B'));
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"newer", "older", "newer", "older"}));
    // A hook taken out no longer runs; an unknown kind or handle is refused.
    EXPECT_TRUE(UnhookWindowsHookEx(gOlder));
    hooks = {gNewer};
    HookCalls().clear();
    source.KeyDown('A');
    EXPECT_EQ(Take().size(), 1u);
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"newer"}));
    EXPECT_FALSE(UnhookWindowsHookEx(gOlder));
    EXPECT_EQ(SetWindowsHookExW(99, NewerKeyHook, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), kErrorInvalidHookFilter);
}

TEST_F(WindowInput, MessageHooksSeeAndChange) {
    HWND w = Make('W', 0, 0, 0, 10, 10);
    Take();
    hooks.push_back(SetWindowsHookExW(
        kWHGetMessage,
        [](int32_t, WPARAM removing, LPARAM lParam) -> LRESULT {
            auto* message = reinterpret_cast<MSG*>(lParam);
            if (removing && message->message == kWMUser) message->wParam += 100;
            return 0;
        },
        nullptr, 0));
    hooks.push_back(SetWindowsHookExW(
        kWHMsgFilter,
        [](int32_t code, WPARAM, LPARAM lParam) -> LRESULT {
            return code == 2 && reinterpret_cast<MSG*>(lParam)->message == kWMUser;
        },
        nullptr, 0));
    PostMessageW(w, kWMUser, 1, 0);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, kPMNoRemove));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, kPMRemove));
    EXPECT_EQ(message.wParam, 101u);
    EXPECT_TRUE(CallMsgFilterW(&message, 2));
    EXPECT_FALSE(CallMsgFilterW(&message, 1));
}

TEST_F(WindowInput, CaptureTakesTheMouseAndLeavingIsTold) {
    HWND a = Make('A', kWSVisible, 0, 0, 100, 100);
    HWND b = Make('B', kWSVisible, 200, 0, 100, 100);
    HWND child = Make('C', kWSChild | kWSVisible, 10, 20, 50, 50, b);
    Take();
    source.MouseMove(0, {250, 50});
    auto taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, child);
    EXPECT_EQ(taken[0].lParam, PackWords(40, 30)); // the child's own points
    EXPECT_EQ(taken[0].pt, (POINT{250, 50}));
    // The capture gets the mouse wherever the pointer is.
    SetCapture(a);
    source.MouseButton(0, THostMouseButton::kLeft, true, {250, 50});
    source.MouseButton(0, THostMouseButton::kLeft, false, {250, 50});
    taken = Take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hwnd, a);
    EXPECT_EQ(taken[0].message, kWMLButtonDown);
    EXPECT_EQ(taken[0].lParam, PackWords(250, 50));
    EXPECT_EQ(taken[1].message, kWMLButtonUp);
    ReleaseCapture();
    // Leave tracking: told once, when the pointer goes elsewhere.
    source.MouseMove(0, {50, 50});
    Take();
    TRACKMOUSEEVENT track;
    track.dwFlags = kTMELeave;
    track.hwndTrack = a;
    ASSERT_TRUE(TrackMouseEvent(&track));
    source.MouseMove(0, {60, 60});
    taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, kWMMouseMove);
    source.MouseMove(0, {150, 50}); // over no window at all
    taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, a);
    EXPECT_EQ(taken[0].message, kWMMouseLeave);
    source.MouseMove(0, {160, 50});
    EXPECT_TRUE(Take().empty());
    // Tracking a window the pointer is not over tells at once.
    ASSERT_TRUE(TrackMouseEvent(&track));
    taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, kWMMouseLeave);
    POINT at;
    EXPECT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at, (POINT{160, 50}));
}

// A button's release that the capture routed, taken once the capture has ended (a drag that
// ended on the release), goes to the capture's window as routed; the cursor is asked of the
// window under the pointer. (It was asked of the capture's window, which answered for a point
// that was not its own: after a drag on a sheet's column border the pointer showed the arrow
// until it moved.)
TEST_F(WindowInput, ARoutedReleaseTakenAfterTheCaptureAsksTheCursorOfTheWindowUnderThePointer) {
    HWND a = Make('A', kWSVisible, 0, 0, 100, 100);
    HWND child = Make('C', kWSChild | kWSVisible, 10, 20, 50, 50, a);
    source.MouseMove(0, {30, 40});
    Take();
    SetCapture(a);
    source.MouseButton(0, THostMouseButton::kLeft, true, {30, 40});
    source.MouseButton(0, THostMouseButton::kLeft, false, {30, 40});
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, kWMLButtonDown, kWMLButtonDown, kPMRemove));
    ReleaseCapture();
    Log().clear();
    const auto taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, a);
    EXPECT_EQ(taken[0].message, kWMLButtonUp);
    std::vector<TLogged> asked;
    for (const TLogged& entry : Log())
        if (entry.message == kWMSetCursor) asked.push_back(entry);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].window, 'C');
    EXPECT_EQ(asked[0].wParam, reinterpret_cast<WPARAM>(child));
    EXPECT_EQ(asked[0].lParam, PackWords(kHTClient, static_cast<int32_t>(kWMLButtonUp)));
    // Its default passes it to the parent first, as for any child; the capture's window is
    // asked for no point of its own.
    for (const TLogged& entry : asked)
        EXPECT_NE(entry.wParam, reinterpret_cast<WPARAM>(a));
}

// A mouse message over its own window hit-tests that window once, for the message and its
// cursor alike. (The cursor's look for the window under the pointer tested it a second time.)
TEST_F(WindowInput, AMoveOverItsOwnWindowHitTestsItOnce) {
    HWND a = Make('A', kWSVisible, 0, 0, 100, 100);
    Make('C', kWSChild | kWSVisible, 10, 20, 50, 50, a);
    Take();
    Log().clear();
    source.MouseMove(0, {30, 40});
    Take();
    size_t tests = 0;
    bool cursorAsked = false;
    for (const TLogged& entry : Log()) {
        tests += entry.message == kWMNCHitTest && entry.window == 'C';
        cursorAsked |= entry.message == kWMSetCursor && entry.window == 'C';
    }
    EXPECT_EQ(tests, 1u);
    EXPECT_TRUE(cursorAsked);
}

// A cursor refresh asks the window under the still pointer for its cursor when the queue is
// next looked into, once for the refreshes asked before that; under a capture it asks none.
// (Nothing asked again after a change under a still pointer: after a drag on a sheet's column
// border the pointer on the new border showed the arrow until it moved.)
TEST_F(WindowInput, ACursorRefreshAsksTheWindowUnderTheStillPointerOnce) {
    HWND a = Make('A', kWSVisible, 0, 0, 100, 100);
    HWND child = Make('C', kWSChild | kWSVisible, 10, 20, 50, 50, a);
    SetCursorPos(30, 40);
    Take();
    const auto cursorAsks = [] {
        std::vector<TLogged> asked;
        for (const TLogged& entry : Log())
            if (entry.message == kWMSetCursor) asked.push_back(entry);
        return asked;
    };
    Log().clear();
    PostCursorRefresh();
    PostCursorRefresh();
    EXPECT_TRUE(cursorAsks().empty()) << "asked at once";
    Take();
    const std::vector<TLogged> asked = cursorAsks();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].window, 'C');
    EXPECT_EQ(asked[0].wParam, reinterpret_cast<WPARAM>(child));
    EXPECT_EQ(asked[0].lParam, PackWords(kHTClient, static_cast<int32_t>(kWMMouseMove)));
    // Once (the child's default passes it on to its parent, for the child).
    size_t ofChild = 0;
    for (const TLogged& entry : asked) {
        EXPECT_EQ(entry.wParam, reinterpret_cast<WPARAM>(child));
        ofChild += entry.window == 'C';
    }
    EXPECT_EQ(ofChild, 1u);
    Log().clear();
    PostCursorRefresh(); // the one before was taken: this one is posted
    Take();
    EXPECT_FALSE(cursorAsks().empty());
    SetCapture(a);
    Log().clear();
    PostCursorRefresh();
    Take();
    EXPECT_TRUE(cursorAsks().empty()) << "asked under a capture";
    ReleaseCapture();
}

TEST_F(WindowInput, FocusTakesKeysAndDoubleClicksComeForTheirClasses) {
    HWND a = Make('A', kWSVisible, 0, 0, 100, 100);
    HWND b = Make('B', kWSVisible, 200, 0, 100, 100);
    Take();
    // Each shown window was activated and took the focus; focus elsewhere activates there.
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(SetFocus(a), b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(GetFocus(), b);
    EXPECT_EQ(GetActiveWindow(), b);
    source.KeyDown(kVKReturn);
    auto taken = Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].hwnd, b);
    // A disabled window takes neither focus nor clicks.
    EnableWindow(a, 0);
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), b);
    source.MouseButton(0, THostMouseButton::kLeft, true, {10, 10});
    source.MouseButton(0, THostMouseButton::kLeft, false, {10, 10});
    for (const MSG& message : Take())
        EXPECT_NE(message.hwnd, a);
    // The test class takes double clicks: the second press nearby becomes one.
    std::vector<uint32_t> kinds;
    for (int i = 0; i < 3; ++i) {
        source.MouseButton(0, THostMouseButton::kLeft, true, {210 + i, 10});
        source.MouseButton(0, THostMouseButton::kLeft, false, {210 + i, 10});
    }
    for (const MSG& message : Take())
        if (message.message != kWMMouseMove) kinds.push_back(message.message);
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kWMLButtonDown, kWMLButtonUp, kWMLButtonDblClk,
                                            kWMLButtonUp, kWMLButtonDown, kWMLButtonUp}));
    // Focus leaves a window that goes.
    DestroyWindow(b);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowInput, WithoutAFocusTheActiveWindowHearsTheKeysAsSystemKeys) {
    HWND a = Make('A', kWSVisible, 0, 0, 100, 100);
    Take();
    ASSERT_EQ(GetActiveWindow(), a);
    SetFocus(nullptr);
    ASSERT_EQ(GetFocus(), nullptr);
    source.KeyDown('O');
    source.KeyUp('O');
    source.Characters(u"o");
    const auto taken = Take();
    // The key goes to the active window as a system key; the character goes nowhere.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].hwnd, a);
    EXPECT_EQ(taken[0].message, kWMSysKeyDown);
    EXPECT_EQ(taken[0].wParam, WPARAM('O'));
    EXPECT_EQ(taken[1].message, kWMSysKeyUp);
}

} // namespace
