// The window manager run headless from pointer events: move and size loops with their
// position notices, clamped by WM_GETMINMAXINFO and undone by Escape; activation by clicks as
// WM_MOUSEACTIVATE answers; show commands; maximising on two screens with placements that
// round-trip; the modal loop's message-filter hooks and posts from other threads; context help;
// the end of session on SIGTERM.
#include <atomic>
#include <csignal>
#include <thread>

#include "host/messages/event_source.h"
#include "host/input/double_click_time.h"
#include "host/kernel/tick_count.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/window_manager.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

constexpr uint32_t kCaptionFrame = kWSPopup | kWSCaption | kWSSysMenu | kWSThickFrame;

// What the subclassing procedure answers.
std::atomic<LRESULT> gMouseActivateAnswer{kMAActivate};
POINT gMinTrack{5, 5};

// The window rectangles that WM_WINDOWPOSCHANGED told of.
std::vector<RECT>& Placed() {
    static std::vector<RECT> placed;
    return placed;
}

LRESULT ManagedProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMGetMinMaxInfo) {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = gMinTrack;
    } else if (message == kWMWindowPosChanged) {
        RECT r;
        GetWindowRect(window, &r);
        Placed().push_back(r);
    } else if (message == kWMMouseActivate) {
        Log().push_back({Names().count(window) ? Names()[window] : '?', message, wParam, lParam});
        return gMouseActivateAnswer.load();
    }
    return LoggingProcedure(window, message, wParam, lParam);
}

class WindowManager : public TWindowTest {
protected:
    void TearDown() override {
        for (HHOOK hook : hooks)
            UnhookWindowsHookEx(hook);
        SetActiveWindow(nullptr);
        TWindowTest::TearDown();
        ResetHostKeyboardState();
        gMouseActivateAnswer = kMAActivate;
        gMinTrack = {5, 5};
    }
    HWND Managed(char name, uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                 uint32_t exStyle = 0) {
        HWND w = Make(name, style, x, y, width, height, nullptr, exStyle);
        if (w) SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(ManagedProcedure));
        return w;
    }
    void Press(POINT at) {
        source.MouseMove(0, {at.x, at.y});
        source.MouseButton(0, THostMouseButton::kLeft, true, {at.x, at.y});
    }
    void MoveTo(POINT at) { source.MouseMove(0, {at.x, at.y}); }
    void Release(POINT at) { source.MouseButton(0, THostMouseButton::kLeft, false, {at.x, at.y}); }
    // A press and its release with their own time stamps, so that pairing them into double
    // clicks does not hang on how fast the test runs.
    void ClickAt(POINT at, uint32_t time) {
        source.MouseMove(0, {at.x, at.y});
        source.MouseButton(0, THostMouseButton::kLeft, true, {at.x, at.y}, time);
        source.MouseButton(0, THostMouseButton::kLeft, false, {at.x, at.y}, time + 1);
    }
    // The log's items of the given messages only.
    static std::vector<std::string> Only(std::initializer_list<uint32_t> messages) {
        std::vector<std::string> items;
        for (const auto& entry : Log())
            for (uint32_t m : messages)
                if (entry.message == m) items.push_back(Item(entry.window, m));
        return items;
    }
    static RECT WindowRect(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return r;
    }
    THostEventSource source{HostMainQueue()};
    std::vector<HHOOK> hooks;
};

int32_t CaptionY(int32_t top) {
    return top + GetSystemMetrics(kSMCxFrame) + GetSystemMetrics(kSMCyCaption) / 2;
}

TEST_F(WindowManager, CaptionDragGivesPositionPairsThenCaptureChanged) {
    HWND w = Managed('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
    ASSERT_TRUE(w);
    Drain();
    Log().clear();
    const POINT grab{250, CaptionY(100)};
    // Moves that follow each other are one in the queue: the release makes the second step.
    Press(grab);
    MoveTo({260, grab.y + 20});
    Release({280, grab.y + 40});
    Drain();
    EXPECT_EQ(Only({kWMWindowPosChanging, kWMWindowPosChanged, kWMCaptureChanged}),
              (std::vector<std::string>{"W:0046", "W:0047", "W:0046", "W:0047", "W:0215"}));
    EXPECT_EQ(WindowRect(w), (RECT{130, 140, 430, 340}));
    EXPECT_EQ(Only({kWMEnterSizeMove, kWMExitSizeMove}),
              (std::vector<std::string>{"W:0231", "W:0232"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowManager, SizingFromTheLeftKeepsTheRightEdgeAndStopsAtTheMinimum) {
    HWND w = Managed('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
    ASSERT_TRUE(w);
    Drain();
    Placed().clear();
    Press({100, 200});
    MoveTo({150, 200});
    Release({900, 200});
    Drain();
    EXPECT_EQ(Placed(), (std::vector<RECT>{{150, 100, 400, 300}, {395, 100, 400, 300}}));
    // A larger minimum from the procedure holds as well, and the bottom right corner sizes
    // both ways.
    MoveWindow(w, 100, 100, 300, 200, 1);
    gMinTrack = {120, 80};
    Placed().clear();
    Press({399, 299});
    MoveTo({420, 320});
    Release({200, 150});
    Drain();
    EXPECT_EQ(Placed(), (std::vector<RECT>{{100, 100, 421, 321}, {100, 100, 220, 180}}));
}

TEST_F(WindowManager, EscapeGivesTheStartingPlaceBack) {
    HWND w = Managed('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
    ASSERT_TRUE(w);
    Drain();
    const POINT grab{250, CaptionY(100)};
    Press(grab);
    MoveTo({400, 400});
    source.KeyDown(kVKEscape);
    Drain();
    EXPECT_EQ(WindowRect(w), (RECT{100, 100, 400, 300}));
    EXPECT_EQ(GetCapture(), nullptr);
    Release({400, 400});
    Drain();
    EXPECT_EQ(WindowRect(w), (RECT{100, 100, 400, 300}));
}

struct TKeyboardCase {
    const char* name;
    uintptr_t command;
    std::vector<uint8_t> keys;
    RECT expected;
    int placed; // steps that placed the window
};

TEST_F(WindowManager, MovingAndSizingFromTheKeyboard) {
    gMinTrack = {250, 100};
    const TKeyboardCase cases[] = {
        {"move", kSCMove, {kVKRight, kVKRight, kVKDown, kVKReturn}, {116, 108, 416, 308}, 3},
        {"move undone", kSCMove, {kVKRight, kVKDown, kVKEscape}, {100, 100, 400, 300}, 3},
        // The first arrow chooses the edge; one across it adds the corner.
        {"size from the left, then the top",
         kSCSize,
         {kVKLeft, kVKLeft, kVKUp, kVKReturn},
         {92, 92, 400, 300},
         2},
        {"size stops at the minimum",
         kSCSize,
         {kVKRight, kVKLeft, kVKLeft, kVKLeft, kVKLeft, kVKLeft, kVKLeft, kVKLeft, kVKReturn},
         {100, 100, 350, 300},
         7},
        {"a click ends it", kSCMove, {kVKUp, kVKLButton}, {100, 92, 400, 292}, 1},
    };
    for (const auto& kind : cases) {
        SCOPED_TRACE(kind.name);
        HWND w = Managed('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
        ASSERT_TRUE(w);
        Drain();
        Log().clear();
        for (uint8_t key : kind.keys) {
            if (key == kVKLButton) {
                source.MouseButton(0, THostMouseButton::kLeft, true, {150, 150});
                continue;
            }
            source.KeyDown(key);
            source.KeyUp(key);
        }
        // Sent without a press: the loop runs on the keys that wait.
        SendMessageW(w, kWMSysCommand, kind.command, 0);
        EXPECT_EQ(WindowRect(w), kind.expected);
        EXPECT_EQ(static_cast<int>(Only({kWMWindowPosChanged}).size()), kind.placed);
        EXPECT_EQ(Only({kWMEnterSizeMove, kWMCaptureChanged, kWMExitSizeMove}),
                  (std::vector<std::string>{"W:0231", "W:0215", "W:0232"}));
        EXPECT_EQ(GetCapture(), nullptr);
        Release({150, 150});
        Drain();
        DestroyWindow(w);
    }
}

TEST_F(WindowManager, MessageFilterHookSeesTheLoopAndMaySwallow) {
    HWND w = Managed('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
    ASSERT_TRUE(w);
    Drain();
    hooks.push_back(SetWindowsHookExW(kWHMsgFilter, SwallowingFilter, nullptr, 0));
    Log().clear();
    SwallowFirst(kWMMouseMove);
    const POINT grab{250, CaptionY(100)};
    Press(grab);
    MoveTo({260, grab.y + 10}); // swallowed
    Release({270, grab.y + 30});
    Drain();
    ASSERT_FALSE(FilterCodes().empty());
    for (int32_t code : FilterCodes())
        EXPECT_EQ(code, kMSGFMove);
    EXPECT_EQ(Only({kWMWindowPosChanging}), (std::vector<std::string>{"W:0046"}));
    EXPECT_EQ(WindowRect(w), (RECT{120, 130, 420, 330}));
}

std::atomic<bool> gLoopEntered{false};
LRESULT ReleasingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMEnterSizeMove) gLoopEntered = true;
    // The post from the other thread ends the drag by taking the capture away.
    const LRESULT answer = LoggingProcedure(window, message, wParam, lParam);
    if (message == kWMApp + 7) ReleaseCapture();
    return answer;
}

TEST_F(WindowManager, PostFromAnotherThreadDuringAMoveIsDispatched) {
    HWND w = Make('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
    ASSERT_TRUE(w);
    SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(ReleasingProcedure));
    Drain();
    Log().clear();
    gLoopEntered = false;
    std::thread poster([w] {
        while (!gLoopEntered)
            std::this_thread::yield();
        PostMessageW(w, kWMApp + 7, 0, 0);
    });
    Press({250, CaptionY(100)});
    Drain();
    poster.join();
    EXPECT_EQ(Only({kWMApp + 7, kWMCaptureChanged, kWMExitSizeMove}),
              (std::vector<std::string>{"W:8007", "W:0215", "W:0232"}));
    EXPECT_EQ(GetCapture(), nullptr);
    Release({250, CaptionY(100)});
    Drain();
}

struct TActivationCase {
    LRESULT answer;
    bool activates;
    bool delivers;
};

// A second quick press on a window's frame is a double click whatever the window's class says;
// inside the window it is one only for a class that takes double clicks, else a second press.
TEST_F(WindowManager, TheFrameTakesDoubleClicksAndTheInsideOnlyWhereTheClassDoes) {
    WNDCLASSEXW description;
    description.style = 0;
    description.lpfnWndProc = LoggingProcedure;
    description.lpszClassName = u"VorlanoTestNoDoubleClicks";
    ASSERT_NE(RegisterClassExW(&description), 0);
    HWND plain = CreateWindowExW(0, description.lpszClassName, u"", kCaptionFrame | kWSVisible, 0,
                                 0, 200, 200, nullptr, nullptr, nullptr,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>('P')));
    HWND taking = Make('T', kCaptionFrame | kWSVisible, 300, 0, 200, 200);
    ASSERT_TRUE(plain && taking);
    const struct {
        POINT at;
        std::vector<std::string> seen;
    } cases[] = {
        {{100, CaptionY(0)}, {"P:00A1", "P:00A3"}}, // the frame of either window
        {{400, CaptionY(0)}, {"T:00A1", "T:00A3"}},
        {{100, 120}, {"P:0201", "P:0201"}}, // inside: a second press
        {{400, 120}, {"T:0201", "T:0203"}}, // inside, for a class that takes them
    };
    // Each pair's second press comes soon after its first; the next pair starts well after the
    // double-click time, so it starts afresh.
    const uint32_t quick = HostDoubleClickMilliseconds() / 4;
    uint32_t time = HostTickCount() + 4 * HostDoubleClickMilliseconds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x * 1000 + c.at.y);
        Drain();
        Log().clear();
        ClickAt(c.at, time);
        ClickAt(c.at, time + quick);
        Drain();
        EXPECT_EQ(Only({kWMLButtonDown, kWMLButtonDblClk, kWMNCLButtonDown, kWMNCLButtonDblClk}),
                  c.seen);
        time += 4 * HostDoubleClickMilliseconds();
    }
    DestroyWindow(plain);
    UnregisterClassW(description.lpszClassName, nullptr);
}

// A press in a child window is told to its parents, each with the pointer in its own client
// coordinates; a child that asks for no notices tells none, and a press on a frame tells none.
TEST_F(WindowManager, APressInAChildIsToldToItsParents) {
    HWND top = Managed('A', kWSPopup | kWSVisible, 0, 0, 300, 300);
    HWND middle = Make('M', kWSChild | kWSVisible, 20, 30, 200, 200, top);
    HWND inner = Make('I', kWSChild | kWSVisible, 10, 10, 100, 100, middle);
    HWND quiet = Make('Q', kWSChild | kWSVisible, 120, 120, 50, 50, middle, kWSExNoParentNotify);
    ASSERT_TRUE(top && middle && inner && quiet);
    SetActiveWindow(top);
    Drain();
    const struct {
        POINT at;
        std::vector<TLogged> told;
    } cases[] = {
        {{50, 60},
         {{'M', kWMParentNotify, kWMLButtonDown, PackWords(30, 30)},
          {'A', kWMParentNotify, kWMLButtonDown, PackWords(50, 60)}}},
        {{150, 160}, {}},
        {{250, 250}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x * 1000 + c.at.y);
        Log().clear();
        Press(c.at);
        Release(c.at);
        Drain();
        std::vector<TLogged> told;
        for (const auto& entry : Log())
            if (entry.message == kWMParentNotify) told.push_back(entry);
        ASSERT_EQ(told.size(), c.told.size());
        for (size_t n = 0; n < told.size(); ++n) {
            EXPECT_EQ(told[n].window, c.told[n].window);
            EXPECT_EQ(LowWord(told[n].wParam), static_cast<int32_t>(kWMLButtonDown));
            EXPECT_EQ(told[n].lParam, c.told[n].lParam);
        }
    }
}

TEST_F(WindowManager, ClickActivatesAsMouseActivateAnswers) {
    const TActivationCase cases[] = {
        {kMAActivate, true, true},
        {kMAActivateAndEat, true, false},
        {kMANoActivate, false, true},
        {kMANoActivateAndEat, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        HWND a = Managed('A', kCaptionFrame | kWSVisible, 0, 0, 200, 200);
        HWND b = Managed('B', kCaptionFrame | kWSVisible, 300, 0, 200, 200);
        ASSERT_TRUE(a && b);
        SetActiveWindow(a);
        Drain();
        ASSERT_EQ(GetActiveWindow(), a);
        Log().clear();
        gMouseActivateAnswer = c.answer;
        Press({400, 100});
        Release({400, 100});
        Drain();
        EXPECT_EQ(GetActiveWindow(), c.activates ? b : a);
        std::vector<std::string> expected{"B:0021"};
        if (c.activates) expected.insert(expected.end(), {"A:0086", "A:0006", "B:0086", "B:0006"});
        if (c.delivers) expected.push_back("B:0201");
        EXPECT_EQ(Only({kWMMouseActivate, kWMNCActivate, kWMActivate, kWMLButtonDown}), expected);
        if (c.activates) {
            for (const auto& entry : Log())
                if (entry.window == 'B' && entry.message == kWMActivate) {
                    EXPECT_EQ(LowWord(entry.wParam), static_cast<int32_t>(kWAClickActive));
                    EXPECT_EQ(entry.lParam, reinterpret_cast<LPARAM>(a));
                }
            EXPECT_EQ(GetFocus(), b);
        }
        DestroyWindow(a);
        DestroyWindow(b);
        Drain();
    }
}

// A child of the active window is asked too, so that a document window inside an active frame
// can come to the front; its answer does not activate the top-level again, and eating answers
// still keep the click from it.
TEST_F(WindowManager, PressInAChildOfTheActiveWindowAsksTheChild) {
    const TActivationCase cases[] = {
        {kMAActivate, false, true},
        {kMANoActivateAndEat, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        HWND a = Managed('A', kCaptionFrame | kWSVisible, 0, 0, 300, 300);
        ASSERT_TRUE(a);
        HWND child = Make('C', kWSChild | kWSVisible, 20, 20, 100, 100, a);
        ASSERT_TRUE(child);
        SetWindowLongPtrW(child, kGWLWndProc, reinterpret_cast<LONG_PTR>(ManagedProcedure));
        SetActiveWindow(a);
        Drain();
        ASSERT_EQ(GetActiveWindow(), a);
        Log().clear();
        gMouseActivateAnswer = c.answer;
        POINT at{50, 50};
        ClientToScreen(child, &at);
        Press(at);
        Release(at);
        Drain();
        std::vector<std::string> expected{"C:0021"};
        if (c.delivers) expected.push_back("C:0201");
        EXPECT_EQ(Only({kWMMouseActivate, kWMNCActivate, kWMActivate, kWMLButtonDown}), expected);
        EXPECT_EQ(GetActiveWindow(), a);
        DestroyWindow(a);
        Drain();
    }
}

TEST_F(WindowManager, ShowCommandsActivateOrNot) {
    HWND a = Managed('A', kCaptionFrame | kWSVisible, 0, 0, 200, 200);
    HWND b = Managed('B', kCaptionFrame, 300, 0, 200, 200);
    ASSERT_TRUE(a && b);
    SetActiveWindow(a);
    Drain();
    Log().clear();
    ShowWindow(b, kSWShowNoActivate);
    EXPECT_TRUE(IsWindowVisible(b));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_TRUE(Only({kWMNCActivate, kWMActivate}).empty());
    ShowWindow(b, kSWHide);
    ShowWindow(b, kSWShow);
    EXPECT_EQ(GetActiveWindow(), b);
    // The active window hidden gives activation up; the program hears it lost activation, in
    // each of its top-level windows.
    Log().clear();
    ShowWindow(b, kSWHide);
    EXPECT_EQ(Only({kWMNCActivate, kWMActivate, kWMActivateApp}),
              (std::vector<std::string>{"B:0086", "B:0006", "B:001C", "A:001C"}));
}

// A destroyed active window hands activation on before it goes: to its owner when the owner is
// shown (which takes the keys again), else to no window, and then every top-level hears that the
// program lost activation; an inactive one changes nothing.
TEST_F(WindowManager, ADestroyedActiveWindowGivesActivationToItsOwner) {
    struct TCase {
        const char* name;
        bool owned;
        bool ownerShown;
        bool popupActive;
        std::vector<std::string> told; // the activation and destruction messages, in order
    };
    const TCase cases[] = {
        {"active, owner shown",
         true,
         true,
         true,
         {"P:0086", "P:0006", "O:0086", "O:0006", "P:0002"}},
        {"active, owner hidden",
         true,
         false,
         true,
         {"P:0086", "P:0006", "P:001C", "O:001C", "P:0002"}},
        {"active, no owner",
         false,
         false,
         true,
         {"P:0086", "P:0006", "P:001C", "O:001C", "P:0002"}},
        {"inactive", true, true, false, {"P:0002"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND owner = Managed('O', kCaptionFrame | (c.ownerShown ? kWSVisible : 0), 0, 0, 300, 300);
        ASSERT_TRUE(owner);
        HWND popup = CreateWindowExW(0, className.c_str(), u"", kCaptionFrame | kWSVisible, 400, 0,
                                     100, 100, c.owned ? owner : nullptr, nullptr, nullptr,
                                     reinterpret_cast<void*>(uintptr_t{'P'}));
        ASSERT_TRUE(popup);
        SetActiveWindow(c.popupActive ? popup : owner);
        Drain();
        ASSERT_EQ(GetActiveWindow(), c.popupActive ? popup : owner);
        Log().clear();
        DestroyWindow(popup);
        EXPECT_FALSE(IsWindow(popup));
        EXPECT_EQ(Only({kWMNCActivate, kWMActivate, kWMActivateApp, kWMDestroy}), c.told);
        const bool ownerTakes = !c.popupActive || (c.owned && c.ownerShown);
        EXPECT_EQ(GetActiveWindow(), ownerTakes ? owner : nullptr);
        EXPECT_EQ(GetFocus(), ownerTakes ? owner : nullptr);
        SetActiveWindow(nullptr);
        DestroyWindow(owner);
        Drain();
    }
}

TEST_F(WindowManager, ClickOnADisabledOwnerGoesToItsPopup) {
    HWND owner = Managed('O', kCaptionFrame | kWSVisible, 0, 0, 300, 300);
    ASSERT_TRUE(owner);
    HWND popup =
        CreateWindowExW(0, className.c_str(), u"", kCaptionFrame | kWSVisible, 400, 0, 100, 100,
                        owner, nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{'P'}));
    ASSERT_TRUE(popup);
    made.push_back(popup);
    SetWindowLongPtrW(popup, kGWLWndProc, reinterpret_cast<LONG_PTR>(ManagedProcedure));
    EnableWindow(owner, 0);
    SetActiveWindow(nullptr);
    Drain();
    Log().clear();
    Press({150, 150});
    Release({150, 150});
    Drain();
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(Only({kWMMouseActivate}), (std::vector<std::string>{"P:0021"}));
    EXPECT_TRUE(Only({kWMLButtonDown}).empty());
    // Activating the owner keeps what it owns above it.
    EnableWindow(owner, 1);
    SetActiveWindow(owner);
    EXPECT_EQ(GetWindow(owner, kGWHwndPrev), popup);
}

TEST_F(WindowManager, MaximisingFillsTheWorkAreaOfTheWindowsScreen) {
    ASSERT_TRUE(SetHostScreens({THostScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96},
                                THostScreen{{1920, 0, 3200, 1024}, {1920, 30, 3200, 1024}, 96}}));
    HWND w = Managed('W', kWSOverlappedWindow | kWSVisible, 2000, 100, 400, 300);
    ASSERT_TRUE(w);
    ShowWindow(w, kSWShowMaximized);
    EXPECT_EQ(WindowRect(w), (RECT{1920, 30, 3200, 1024}));
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(GetWindowPlacement(w, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<uint32_t>(kSWShowMaximized));
    EXPECT_EQ(placement.rcNormalPosition, (RECT{2000, 100, 2400, 400}));
    // Another window given the placement ends the same, and both restore to the normal place.
    HWND other = Managed('O', kWSOverlappedWindow | kWSVisible, 10, 10, 100, 100);
    ASSERT_TRUE(SetWindowPlacement(other, &placement));
    EXPECT_EQ(WindowRect(other), (RECT{1920, 30, 3200, 1024}));
    WINDOWPLACEMENT again;
    ASSERT_TRUE(GetWindowPlacement(other, &again));
    EXPECT_EQ(again.showCmd, placement.showCmd);
    EXPECT_EQ(again.rcNormalPosition, placement.rcNormalPosition);
    ShowWindow(other, kSWRestore);
    EXPECT_EQ(WindowRect(other), (RECT{2000, 100, 2400, 400}));
    // A normal placement round-trips too; a maximised window neither moves nor sizes.
    placement.showCmd = kSWShowNormal;
    placement.rcNormalPosition = {50, 60, 450, 360};
    ASSERT_TRUE(SetWindowPlacement(other, &placement));
    ASSERT_TRUE(GetWindowPlacement(other, &again));
    EXPECT_EQ(again.rcNormalPosition, (RECT{50, 60, 450, 360}));
    EXPECT_EQ(WindowRect(other), (RECT{50, 60, 450, 360}));
    Press({2500, 30 + CaptionY(0)});
    MoveTo({2600, 300});
    Release({2600, 300});
    Drain();
    EXPECT_EQ(WindowRect(w), (RECT{1920, 30, 3200, 1024}));
    // Bad records are refused.
    placement.length = 3;
    EXPECT_FALSE(SetWindowPlacement(other, &placement));
    EXPECT_FALSE(GetWindowPlacement(other, &placement));
}

TEST_F(WindowManager, IconsAreKeptBySize) {
    HWND w = Make('W', kCaptionFrame, 0, 0, 100, 100);
    ASSERT_TRUE(w);
    const auto big = reinterpret_cast<LPARAM>(&gMinTrack);
    const auto small = reinterpret_cast<LPARAM>(&gMouseActivateAnswer);
    EXPECT_EQ(SendMessageW(w, kWMSetIcon, kIconBig, big), 0);
    EXPECT_EQ(SendMessageW(w, kWMGetIcon, kIconSmall2, 0), big);
    EXPECT_EQ(SendMessageW(w, kWMSetIcon, kIconSmall, small), 0);
    EXPECT_EQ(SendMessageW(w, kWMGetIcon, kIconSmall2, 0), small);
    EXPECT_EQ(SendMessageW(w, kWMSetIcon, kIconBig, 0), big);
    EXPECT_EQ(SendMessageW(w, kWMGetIcon, kIconBig, 0), 0);
    EXPECT_EQ(SendMessageW(w, kWMGetIcon, 7, 0), 0);
}

struct TTracked {
    HWND window = nullptr;
    HMENU menu = nullptr;
    POINT at;
    bool byKeyboard = false;
};
TTracked gTracked;
void RecordingTracker(HWND window, HMENU menu, POINT at, bool byKeyboard) {
    gTracked = {window, menu, at, byKeyboard};
}

TEST_F(WindowManager, ClickOnTheSystemMenuBoxOpensTheSystemMenu) {
    // Without the pop-up menu loop first.
    const THostSystemMenuTracker installed = SetHostSystemMenuTracker(nullptr);
    HWND w = Managed('W', kCaptionFrame | kWSVisible, 100, 100, 300, 200);
    ASSERT_TRUE(w);
    SetActiveWindow(w);
    Drain();
    Log().clear();
    const POINT box{100 + GetSystemMetrics(kSMCxFrame) + 1 + GetSystemMetrics(kSMCxSize) / 2,
                    CaptionY(100)};
    ASSERT_EQ(SendMessageW(w, kWMNCHitTest, 0, PackWords(box.x, box.y)), kHTSysMenu);
    Press(box);
    Release(box);
    Drain();
    // Without a pop-up loop the window is told as the loop would tell it.
    EXPECT_EQ(
        Only({kWMSysCommand, kWMEnterMenuLoop, kWMInitMenu, kWMInitMenuPopup, kWMExitMenuLoop}),
        (std::vector<std::string>{"W:0112", "W:0211", "W:0116", "W:0117", "W:0212"}));
    HMENU menu = GetSystemMenu(w, 0);
    for (const auto& entry : Log()) {
        if (entry.message == kWMSysCommand) {
            EXPECT_EQ(entry.wParam, kSCMouseMenu + kHTSysMenu);
        } else if (entry.message == kWMInitMenu) {
            EXPECT_EQ(entry.wParam, reinterpret_cast<WPARAM>(menu));
        } else if (entry.message == kWMInitMenuPopup) {
            EXPECT_EQ(entry.wParam, reinterpret_cast<WPARAM>(menu));
            EXPECT_EQ(HighWord(static_cast<uintptr_t>(entry.lParam)), 1);
        }
    }
    // A pop-up loop installed gets the menu; Alt+Space opens it from the keyboard.
    SetHostSystemMenuTracker(RecordingTracker);
    gTracked = {};
    const POINT near{box.x + 4, box.y}; // not a double click
    Press(near);
    Release(near);
    Drain();
    EXPECT_EQ(gTracked.window, w);
    EXPECT_EQ(gTracked.menu, menu);
    EXPECT_EQ(gTracked.at, near);
    EXPECT_FALSE(gTracked.byKeyboard);
    // Alt+Space in a child opens its top-level's system menu.
    HWND child = Make('C', kWSChild | kWSVisible, 0, 0, 50, 50, w);
    ASSERT_TRUE(child);
    gTracked = {};
    SendMessageW(child, kWMSysChar, u' ', 0);
    EXPECT_TRUE(gTracked.byKeyboard);
    EXPECT_EQ(gTracked.window, w);
    EXPECT_EQ(gTracked.menu, menu);
    SetHostSystemMenuTracker(installed);
    // A double click on the box closes the window.
    EXPECT_EQ(SendMessageW(w, kWMNCLButtonDblClk, kHTSysMenu, PackWords(box.x, box.y)), 0);
    EXPECT_FALSE(IsWindow(w));
}

std::vector<std::pair<char, int32_t>>& HelpAsked() {
    static std::vector<std::pair<char, int32_t>> asked;
    return asked;
}

LRESULT HelpProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMHelp) {
        const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
        HelpAsked().push_back({Names()[window], info->iCtrlId});
    }
    return LoggingProcedure(window, message, wParam, lParam);
}

TEST_F(WindowManager, ContextHelpAsksTheWindowClickedAndItsParent) {
    HWND w = Make('W', kWSPopup | kWSCaption | kWSSysMenu | kWSVisible, 0, 0, 300, 200, nullptr,
                  kWSExContextHelp);
    HWND c = Make('C', kWSChild | kWSVisible, 10, 10, 50, 50, w, 0, 42);
    ASSERT_TRUE(w && c);
    SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(HelpProcedure));
    SetWindowLongPtrW(c, kGWLWndProc, reinterpret_cast<LONG_PTR>(HelpProcedure));
    Drain();
    HelpAsked().clear();
    POINT inChild{20, 20};
    ClientToScreen(c, &inChild);
    // The command starts the loop (posts come before input); the click in the child ends it.
    PostMessageW(w, kWMSysCommand, kSCContextHelp, 0);
    Press(inChild);
    Release(inChild);
    Drain();
    EXPECT_EQ(HelpAsked(), (std::vector<std::pair<char, int32_t>>{{'C', 42}, {'W', 42}}));
}

TEST_F(WindowManager, ContextHelpAsksTheWindowsItOwnsButNoOther) {
    HWND frame = Make('F', kWSPopup | kWSCaption | kWSVisible, 0, 0, 300, 200);
    // A palette the frame owns, with a control; a window of its own beside them.
    HWND palette = Make('P', kWSPopup | kWSVisible, 400, 0, 100, 100, frame);
    HWND control = Make('C', kWSChild | kWSVisible, 10, 10, 50, 50, palette, 0, 7);
    HWND other = Make('O', kWSPopup | kWSVisible, 600, 0, 100, 100);
    ASSERT_TRUE(frame && palette && control && other);
    for (HWND w : {frame, palette, control, other})
        SetWindowLongPtrW(w, kGWLWndProc, reinterpret_cast<LONG_PTR>(HelpProcedure));
    Drain();
    const struct {
        HWND clicked;
        std::vector<std::pair<char, int32_t>> asked;
    } cases[] = {
        {control, {{'C', 7}, {'P', 7}}}, // the control, then its palette for it
        {other, {}},                     // not the frame's: the loop ends without help
    };
    for (const auto& c : cases) {
        HelpAsked().clear();
        POINT at{20, 20};
        ClientToScreen(c.clicked, &at);
        PostMessageW(frame, kWMSysCommand, kSCContextHelp, 0);
        Press(at);
        Release(at);
        Drain();
        EXPECT_EQ(HelpAsked(), c.asked) << Names()[c.clicked];
    }
}

LRESULT RefusingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMQueryEndSession) {
        LoggingProcedure(window, message, wParam, lParam);
        return 0;
    }
    return LoggingProcedure(window, message, wParam, lParam);
}

TEST_F(WindowManager, TerminateAsksTheTopLevelsToEndTheSession) {
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &previous), 0);
    InstallHostEndSessionOnTerminate();
    HWND a = Make('A', kCaptionFrame | kWSVisible, 0, 0, 100, 100);
    HWND b = Make('B', kCaptionFrame | kWSVisible, 200, 0, 100, 100);
    ASSERT_TRUE(a && b);
    Drain();
    auto run = [] {
        Log().clear();
        ::raise(SIGTERM);
        bool quit = false;
        MSG message;
        for (int spin = 0; spin < 1000 && !quit; ++spin)
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
                if (message.message == kWMQuit) quit = true;
                DispatchMessageW(&message);
            }
        return quit;
    };
    EXPECT_TRUE(run());
    EXPECT_EQ(Only({kWMQueryEndSession, kWMEndSession}).size(), 4u);
    SetWindowLongPtrW(b, kGWLWndProc, reinterpret_cast<LONG_PTR>(RefusingProcedure));
    EXPECT_FALSE(run());
    for (const auto& entry : Log())
        if (entry.message == kWMEndSession) {
            EXPECT_EQ(entry.wParam, 0u);
        }
    ::sigaction(SIGTERM, &previous, nullptr);
}

// The answers of the nested requests that a window asked to end the session saw.
std::vector<bool>& NestedQuits() {
    static std::vector<bool> quits;
    return quits;
}

// Asked to end the session, the window shows a question, as a quit's saving question does: its
// loop dispatches what comes meanwhile, a second SIGTERM's request among it; then it agrees.
LRESULT AskingProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static bool asking = false;
    if (message == kWMQueryEndSession && asking) return LoggingProcedure(window, message, 0, 0);
    if (message == kWMQueryEndSession) {
        LoggingProcedure(window, message, wParam, lParam);
        asking = true;
        ::raise(SIGTERM);
        bool quit = false;
        MSG m;
        for (int spin = 0; spin < 100; ++spin)
            while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
                if (m.message == kWMQuit) quit = true;
                DispatchMessageW(&m);
            }
        asking = false;
        NestedQuits().push_back(quit);
        return 1;
    }
    return LoggingProcedure(window, message, wParam, lParam);
}

// A SIGTERM that comes while the top-levels are still asked about the one before (a question
// stands) is left to the request under way: nobody is asked twice and no quit comes under the
// question; the first request's answer ends the session once. (The second request agreed for
// the quit under way and posted a quit, which ended the program under its saving question.)
TEST_F(WindowManager, ASecondTerminateWhileTheFirstIsAskedIsLeftToIt) {
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &previous), 0);
    InstallHostEndSessionOnTerminate();
    HWND a = Make('A', kCaptionFrame | kWSVisible, 0, 0, 100, 100);
    ASSERT_TRUE(a);
    SetWindowLongPtrW(a, kGWLWndProc, reinterpret_cast<LONG_PTR>(AskingProcedure));
    Drain();
    Log().clear();
    NestedQuits().clear();
    ::raise(SIGTERM);
    int quits = 0;
    MSG message;
    for (int spin = 0; spin < 1000; ++spin)
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            if (message.message == kWMQuit) ++quits;
            DispatchMessageW(&message);
        }
    EXPECT_EQ(NestedQuits(), std::vector<bool>{false}) << "a quit came under the question";
    EXPECT_EQ(Only({kWMQueryEndSession}).size(), 1u);
    EXPECT_EQ(quits, 1);
    ::sigaction(SIGTERM, &previous, nullptr);
}

} // namespace
