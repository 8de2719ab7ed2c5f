// The pop-up menu loop run headless: picks by keyboard and by mouse with the owner's messages in
// order, TrackPopupMenu answering the pick or posting it, sub-menus, the right button, Escape
// and a click outside (or inside the rectangle kept), owner-drawn items measured before they
// are drawn, with their states; the menu bar in the frame, opened by the pointer, Alt, F10 and
// mnemonics, its arrows and its pull-downs.
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_queue.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/image_codec.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"
#include "host/window/menus/menu_bar.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/painting/screenshot.h"
#include "host/window/window_manager.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

constexpr uint32_t kOwnerDrawnId = 3;
constexpr uintptr_t kOwnerData = 0x55;
constexpr uint32_t kDeepId = 4;
constexpr uint32_t kMeasuredHeight = 30;

// What the owner saw of its owner-drawn item: measures, then draws with their states.
struct TOwnerDrawn {
    char what; // 'M' measured, 'D' drawn
    uint32_t id;
    uint32_t state;
    uintptr_t data;
    int32_t height;
};
std::vector<TOwnerDrawn>& OwnerDrawn() {
    static std::vector<TOwnerDrawn> seen;
    return seen;
}

// How often the loop waited with no step left.
int& RanDry() {
    static int count = 0;
    return count;
}

// Steps the owner runs, one each time the loop waits.
std::deque<std::function<void()>>& Script() {
    static std::deque<std::function<void()>> script;
    return script;
}

// A key the owner takes for a shortcut of its own before the default procedure sees it (0: none).
uint8_t& ShortcutKey() {
    static uint8_t key = 0;
    return key;
}

LRESULT OwnerProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if ((message == kWMKeyDown || message == kWMSysKeyDown) && ShortcutKey() &&
        wParam == ShortcutKey())
        return 0;
    if (message == kWMMeasureItem) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measure->itemWidth = 120;
        measure->itemHeight = kMeasuredHeight;
        OwnerDrawn().push_back({'M', measure->itemID, 0, measure->itemData, 0});
    } else if (message == kWMDrawItem) {
        const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        EXPECT_EQ(draw->CtlType, kODTMenu);
        OwnerDrawn().push_back({'D', draw->itemID, draw->itemState, draw->itemData,
                                draw->rcItem.bottom - draw->rcItem.top});
    } else if (message == kWMEnterIdle && !Script().empty()) {
        const auto step = Script().front();
        Script().pop_front();
        step();
    } else if (message == kWMEnterIdle) {
        // The script ran out with the menu still open: end it so that the test fails, not hangs.
        ++RanDry();
        for (int level = 0; level < 4; ++level)
            PostMessageW(window, kWMKeyDown, kVKEscape, 0);
    }
    return LoggingProcedure(window, message, wParam, lParam);
}

class WindowMenuLoop : public TWindowTest {
protected:
    void SetUp() override {
        TWindowTest::SetUp();
        owner = Make('O', kWSOverlappedWindow | kWSVisible, 100, 100, 400, 300);
        SetWindowLongPtrW(owner, kGWLWndProc, reinterpret_cast<LONG_PTR>(OwnerProcedure));
        SetActiveWindow(owner);
        SetFocus(owner);
        // Open, Save (greyed), a separator, an owner-drawn checked item, More > Deep.
        menu = CreatePopupMenu();
        AppendMenuW(menu, kMFString, 1, u"&Open\tCtrl+O");
        AppendMenuW(menu, kMFString | kMFGrayed, 2, u"&Save");
        AppendMenuW(menu, kMFSeparator, 0, nullptr);
        AppendMenuW(menu, kMFOwnerDraw | kMFChecked, kOwnerDrawnId,
                    reinterpret_cast<const char16_t*>(kOwnerData));
        sub = CreatePopupMenu();
        AppendMenuW(sub, kMFString, kDeepId, u"&Deep");
        AppendMenuW(menu, kMFPopup, reinterpret_cast<uintptr_t>(sub), u"&More");
        hook = SetWindowsHookExW(kWHMsgFilter, SwallowingFilter, nullptr, 0);
        Drain();
        Log().clear();
        OwnerDrawn().clear();
        FilterCodes().clear();
        RanDry() = 0;
    }
    void TearDown() override {
        EXPECT_EQ(RanDry(), 0);
        UnhookWindowsHookEx(hook);
        DestroyMenu(menu);
        Script().clear();
        SetActiveWindow(nullptr);
        TWindowTest::TearDown();
        ResetHostKeyboardState();
    }
    // A case of a table: its steps queued on a clean log; at its end every step ran, the loop
    // never waited without one, and it ended once.
    void Begin(const std::vector<std::function<void()>>& steps) {
        Log().clear();
        for (const auto& step : steps)
            Script().push_back(step);
    }
    void End() {
        EXPECT_TRUE(Script().empty());
        EXPECT_EQ(RanDry(), 0);
        RanDry() = 0;
        Script().clear();
        EXPECT_EQ(Of(kWMExitMenuLoop).size(), 1u);
        ResetHostKeyboardState();
    }
    void Keys(std::initializer_list<uint8_t> keys) {
        for (uint8_t key : keys) {
            source.KeyDown(key);
            source.KeyUp(key);
        }
    }
    static POINT Centre(HMENU of, uint32_t item) {
        RECT box{};
        EXPECT_TRUE(GetMenuItemRect(nullptr, of, item, &box));
        return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    void Click(POINT at, THostMouseButton button = THostMouseButton::kLeft) {
        source.MouseMove(0, {at.x, at.y});
        source.MouseButton(0, button, true, {at.x, at.y});
        source.MouseButton(0, button, false, {at.x, at.y});
    }
    // The owner's menu messages in order, as "O:0211" items.
    static std::vector<std::string> MenuMessages() {
        std::vector<std::string> items;
        for (const auto& entry : Log())
            for (uint32_t m :
                 {kWMEnterMenuLoop, kWMInitMenu, kWMInitMenuPopup, kWMMeasureItem, kWMDrawItem,
                  kWMMenuSelect, kWMEnterIdle, kWMExitMenuLoop, kWMCommand})
                if (entry.message == m && entry.window == 'O') items.push_back(Item('O', m));
        return items;
    }
    static std::vector<TLogged> Of(uint32_t message) {
        std::vector<TLogged> found;
        for (const auto& entry : Log())
            if (entry.message == message) found.push_back(entry);
        return found;
    }
    THostEventSource source{HostMainQueue()};
    HWND owner = nullptr;
    HMENU menu = nullptr;
    HMENU sub = nullptr;
    HHOOK hook = nullptr;
};

TEST_F(WindowMenuLoop, KeyboardPickGivesTheMessagesInOrder) {
    // Down to Open, down to Save (greyed, still selectable), past the separator to the
    // owner-drawn item, Return.
    Script().push_back([this] { Keys({kVKDown, kVKDown, kVKDown, kVKReturn}); });
    EXPECT_EQ(TrackPopupMenu(menu, kTPMLeftButton, 150, 150, 0, owner, nullptr), 1);
    Drain();
    const std::vector<std::string> expected = {"O:0211", "O:0116", "O:0117", "O:002C", "O:002B",
                                               "O:0121", "O:011F", "O:002B", "O:011F", "O:002B",
                                               "O:011F", "O:002B", "O:011F", "O:0212", "O:0111"};
    EXPECT_EQ(MenuMessages(), expected);
    const auto selects = Of(kWMMenuSelect);
    ASSERT_EQ(selects.size(), 4u);
    EXPECT_EQ(LowWord(selects[0].wParam), 1);
    EXPECT_EQ(HighWord(selects[0].wParam) & kMFHilite, static_cast<int32_t>(kMFHilite));
    EXPECT_EQ(selects[0].lParam, reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(LowWord(selects[1].wParam), 2);
    EXPECT_EQ(HighWord(selects[1].wParam) & kMFGrayed, static_cast<int32_t>(kMFGrayed));
    EXPECT_EQ(LowWord(selects[2].wParam), static_cast<int32_t>(kOwnerDrawnId));
    EXPECT_EQ(selects[3].wParam, kMenuClosedSelect);
    EXPECT_EQ(selects[3].lParam, 0);
    const auto idle = Of(kWMEnterIdle);
    ASSERT_FALSE(idle.empty());
    EXPECT_EQ(idle[0].wParam, static_cast<WPARAM>(kMSGFMenu));
    EXPECT_NE(idle[0].lParam, 0);
    const auto command = Of(kWMCommand);
    ASSERT_EQ(command.size(), 1u);
    EXPECT_EQ(command[0].wParam, kOwnerDrawnId);
    EXPECT_EQ(command[0].lParam, 0);
    // The message-filter hooks saw the loop's messages with the menu code.
    ASSERT_FALSE(FilterCodes().empty());
    for (int32_t code : FilterCodes())
        EXPECT_EQ(code, kMSGFMenu);
    // Measured once, before the first draw; drawn checked, then selected.
    ASSERT_GE(OwnerDrawn().size(), 3u);
    EXPECT_EQ(OwnerDrawn()[0].what, 'M');
    EXPECT_EQ(OwnerDrawn()[0].data, kOwnerData);
    for (size_t i = 1; i < OwnerDrawn().size(); ++i) {
        EXPECT_EQ(OwnerDrawn()[i].what, 'D');
        EXPECT_EQ(OwnerDrawn()[i].data, kOwnerData);
        EXPECT_EQ(OwnerDrawn()[i].height, static_cast<int32_t>(kMeasuredHeight));
        EXPECT_TRUE(OwnerDrawn()[i].state & kODSChecked);
    }
    EXPECT_FALSE(OwnerDrawn()[1].state & kODSSelected);
    EXPECT_TRUE(OwnerDrawn().back().state & kODSSelected);
    // The pop-up windows went with the loop.
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(WindowMenuLoop, MousePickGivesTheMessagesInOrder) {
    Script().push_back([this] { Click(Centre(menu, 0)); });
    EXPECT_EQ(TrackPopupMenu(menu, 0, 150, 150, 0, owner, nullptr), 1);
    Drain();
    const std::vector<std::string> expected = {"O:0211", "O:0116", "O:0117", "O:002C",
                                               "O:002B", "O:0121", "O:011F", "O:002B",
                                               "O:011F", "O:0212", "O:0111"};
    EXPECT_EQ(MenuMessages(), expected);
    const auto selects = Of(kWMMenuSelect);
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_EQ(LowWord(selects[0].wParam), 1);
    EXPECT_TRUE(HighWord(selects[0].wParam) & kMFMouseSelect);
    const auto command = Of(kWMCommand);
    ASSERT_EQ(command.size(), 1u);
    EXPECT_EQ(command[0].wParam, 1u);
    EXPECT_EQ(GetActiveWindow(), owner);
}

struct TPickCase {
    const char* name;
    uint32_t flags;
    // Run on successive waits of the loop.
    std::vector<std::function<void()>> steps;
    BOOL answer;
};

TEST_F(WindowMenuLoop, ReturnCommandAnswersThePickAndPostsNothing) {
    const TPickCase cases[] = {
        {"Return on Open",
         kTPMReturnCmd,
         {[this] {
             Keys({kVKDown, kVKReturn});
         }},
         1},
        {"Escape",
         kTPMReturnCmd,
         {[this] {
             Keys({kVKDown, kVKEscape});
         }},
         0},
        {"a greyed item is not picked",
         kTPMReturnCmd,
         {[this] {
             Keys({kVKDown, kVKDown, kVKReturn, kVKEscape});
         }},
         0},
        {"a click outside",
         kTPMReturnCmd,
         {[this] {
             Click({5, 5});
         }},
         0},
        {"sub-menu by arrows",
         kTPMReturnCmd,
         {[this] {
             Keys({kVKUp, kVKRight, kVKReturn});
         }},
         static_cast<BOOL>(kDeepId)},
        {"sub-menu: Left closes it, Escape ends",
         kTPMReturnCmd,
         {[this] {
             Keys({kVKUp, kVKRight, kVKLeft, kVKEscape});
         }},
         0},
        {"mnemonics",
         kTPMReturnCmd,
         {[this] {
             Keys({'M', 'D'});
         }},
         static_cast<BOOL>(kDeepId)},
        {"sub-menu by mouse",
         kTPMReturnCmd,
         {[this] {
              const POINT more = Centre(menu, 4);
              source.MouseMove(0, {more.x, more.y});
          },
          [this] { Click(Centre(sub, 0)); }},
         static_cast<BOOL>(kDeepId)},
        {"the right button picks with kTPMRightButton",
         kTPMReturnCmd | kTPMRightButton,
         {[this] { Click(Centre(menu, 0), THostMouseButton::kRight); }},
         1},
        {"and not without",
         kTPMReturnCmd,
         {[this] { Click(Centre(menu, 0), THostMouseButton::kRight); },
          [this] { Keys({kVKEscape}); }},
         0},
    };
    for (const TPickCase& kind : cases) {
        SCOPED_TRACE(kind.name);
        Begin(kind.steps);
        EXPECT_EQ(TrackPopupMenu(menu, kind.flags, 150, 150, 0, owner, nullptr), kind.answer);
        Drain();
        EXPECT_TRUE(Of(kWMCommand).empty());
        End();
    }
}

TEST_F(WindowMenuLoop, ScreenshotShowsTheFrameWithThePopUpOpen) {
    std::unique_ptr<HostGraphics::TBitmap> shot;
    RECT open{}, save{};
    Script().push_back([&] { Keys({kVKDown}); });
    Script().push_back([&] {
        GetMenuItemRect(nullptr, menu, 0, &open);
        GetMenuItemRect(nullptr, menu, 1, &save);
        std::vector<uint8_t> png;
        ASSERT_TRUE(HostScreenshotPng(&png));
        ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
                  HostGraphics::TGraphicsStatus::kOk);
        Keys({kVKEscape});
    });
    EXPECT_EQ(TrackPopupMenu(menu, kTPMReturnCmd, 150, 150, 0, owner, nullptr), 0);
    ASSERT_TRUE(shot);
    const auto at = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        shot->GetPixel(x, y, &argb);
        return argb | 0xFF000000u;
    };
    // The selected item in the highlight colour over the frame, the next one in the menu's.
    EXPECT_EQ(at(open.right - 4, open.top + 2), HostSystemColorArgb(kColorHighlight) | 0xFF000000u);
    EXPECT_EQ(at(save.right - 4, save.top + 2), HostSystemColorArgb(kColorMenu) | 0xFF000000u);
    // The owner's active caption beside it.
    EXPECT_EQ(at(110, 110), HostSystemColorArgb(kColorActiveCaption) | 0xFF000000u);
}

TEST_F(WindowMenuLoop, PopUpsStayOnTheWorkAreaAndOnlyOneLoopRuns) {
    BOOL nested = -1;
    RECT placed{};
    Script().push_back([&] {
        GetMenuItemRect(nullptr, menu, 0, &placed);
        nested = TrackPopupMenu(menu, kTPMReturnCmd, 0, 0, 0, owner, nullptr);
        Keys({kVKEscape});
    });
    // Near the bottom right corner of the 1920 x 1080 screen.
    EXPECT_EQ(TrackPopupMenu(menu, kTPMReturnCmd, 1915, 1075, 0, owner, nullptr), 0);
    EXPECT_EQ(nested, 0);
    EXPECT_LE(placed.right, 1920);
    EXPECT_LE(placed.bottom, 1080);
    EXPECT_GT(placed.left, 1700);
    // Bad arguments are refused without a loop.
    EXPECT_EQ(TrackPopupMenu(nullptr, 0, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(Of(kWMEnterMenuLoop).size() == 1);
}

// A pop-up taller than the 1080 points of the screen fits it and scrolls its items between two
// arrow bands: the wheel moves them, and the keys bring the selected item into view.
TEST_F(WindowMenuLoop, APopUpTallerThanTheScreenScrollsItsItems) {
    HMENU tall = CreatePopupMenu();
    constexpr uint32_t kItems = 100;
    for (uint32_t k = 1; k <= kItems; ++k)
        AppendMenuW(tall, kMFString, 500 + k, u"Family");
    RECT frame{}, first{}, last{}, wheeled{}, revealed{};
    Script().push_back([&] {
        GetMenuItemRect(nullptr, tall, 0, &first);
        GetMenuItemRect(nullptr, tall, kItems - 1, &last);
        const POINT inside = Centre(tall, 5);
        GetWindowRect(WindowFromPoint(inside), &frame);
        // The wheel over the menu, the pointer not moved there (nothing is selected).
        source.MouseWheel(0, -120, {inside.x, inside.y});
    });
    Script().push_back([&] {
        GetMenuItemRect(nullptr, tall, 0, &wheeled);
        // Up from no selection goes to the last item.
        Keys({kVKUp});
    });
    Script().push_back([&] {
        GetMenuItemRect(nullptr, tall, kItems - 1, &revealed);
        Keys({kVKReturn});
    });
    EXPECT_EQ(TrackPopupMenu(tall, kTPMReturnCmd, 200, 100, 0, owner, nullptr),
              static_cast<BOOL>(500 + kItems));
    EXPECT_TRUE(Script().empty());
    // The window holds to the screen; the first item stands under the upper arrow band, the
    // last far below the window.
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.bottom, 1080);
    EXPECT_GT(first.top, frame.top + 3);
    EXPECT_GT(last.top, frame.bottom);
    // One notch of the wheel scrolls by three items.
    const int32_t step = first.bottom - first.top;
    EXPECT_EQ(wheeled.top, first.top - 3 * step);
    // The last item selected stands wholly above the lower arrow band.
    EXPECT_LT(revealed.bottom, frame.bottom - 3);
    EXPECT_GT(revealed.top, frame.top);
    DestroyMenu(tall);
}

// The pointer resting on the lower arrow band scrolls a tall pop-up an item at a time; its
// scroll timer runs only while the pointer is on a band.
TEST_F(WindowMenuLoop, ThePointerRestingOnAnArrowBandScrollsATallPopUp) {
    HMENU tall = CreatePopupMenu();
    constexpr uint32_t kItems = 100;
    // The menu's scroll timer: whether it ran is what killing it answers.
    constexpr uintptr_t kScrollTimerId = 1;
    for (uint32_t k = 1; k <= kItems; ++k)
        AppendMenuW(tall, kMFString, 500 + k, u"Family");
    HWND window = nullptr;
    RECT frame{}, before{}, rested{};
    POINT inside{};
    BOOL timedAtOpen = 1, timedOverItems = 1, timedAfterBand = 1;
    int waits = 0;
    std::function<void()> rest = [&] {
        GetMenuItemRect(nullptr, tall, 0, &rested);
        if (rested.top == before.top && ++waits < 50) {
            // Time for the timer; the message posted wakes the loop to look again.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            PostMessageW(owner, kWMNull, 0, 0);
            Script().push_front(rest);
            return;
        }
        // Back over the items the timer stops.
        source.MouseMove(0, {inside.x, inside.y});
        Script().push_front([&] {
            timedAfterBand = KillTimer(window, kScrollTimerId);
            Keys({kVKEscape});
        });
    };
    Script().push_back([&] {
        inside = Centre(tall, 5);
        window = WindowFromPoint(inside);
        GetWindowRect(window, &frame);
        timedAtOpen = KillTimer(window, kScrollTimerId);
        source.MouseMove(0, {inside.x, inside.y});
    });
    Script().push_back([&] {
        timedOverItems = KillTimer(window, kScrollTimerId);
        GetMenuItemRect(nullptr, tall, 0, &before);
        // Onto the lower arrow band, and rest there.
        source.MouseMove(0, {inside.x, frame.bottom - 8});
        Script().push_front(rest);
    });
    EXPECT_EQ(TrackPopupMenu(tall, kTPMReturnCmd, 200, 100, 0, owner, nullptr), 0);
    EXPECT_TRUE(Script().empty());
    EXPECT_FALSE(timedAtOpen);
    EXPECT_FALSE(timedOverItems);
    EXPECT_FALSE(timedAfterBand);
    // The items moved up by whole items.
    const int32_t step = before.bottom - before.top;
    ASSERT_GT(step, 0);
    EXPECT_LT(rested.top, before.top);
    EXPECT_EQ((before.top - rested.top) % step, 0);
    DestroyMenu(tall);
}

TEST_F(WindowMenuLoop, TheSystemMenuPickIsASystemCommand) {
    // Opened from the keyboard on its first item; Escape picks nothing.
    Script().push_back([this] { Keys({kVKEscape}); });
    SendMessageW(owner, kWMSysCommand, kSCKeyMenu, u' ');
    EXPECT_TRUE(Of(kWMSysCommand).size() == 1);
    Log().clear();
    // Up from the first item wraps round to Close.
    Script().push_back([this] { Keys({kVKUp, kVKReturn}); });
    SendMessageW(owner, kWMSysCommand, kSCKeyMenu, u' ');
    // The pick is posted; the close it asks for ends the window.
    const auto popups = Of(kWMInitMenuPopup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(HighWord(static_cast<uintptr_t>(popups[0].lParam)), 1);
    Drain();
    const auto commands = Of(kWMSysCommand);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[1].wParam, kSCClose);
    EXPECT_FALSE(IsWindow(owner));
}

TEST_F(WindowMenuLoop, APressInTheRectangleKeptLeavesTheMenuOpen) {
    const RECT keep{0, 0, 50, 50};
    Script().push_back([this] { Click({5, 5}); });
    Script().push_back([this] { Keys({kVKDown, kVKReturn}); });
    EXPECT_EQ(TrackPopupMenu(menu, kTPMReturnCmd, 150, 150, 0, owner, &keep), 1);
    EXPECT_TRUE(Script().empty());
    // Outside it the press closes the menu as before.
    Script().push_back([this] { Click({60, 60}); });
    EXPECT_EQ(TrackPopupMenu(menu, kTPMReturnCmd, 150, 150, 0, owner, &keep), 0);
}

constexpr uint32_t kCopyId = 11;
constexpr uint32_t kHelpId = 21;

// The owner with a menu bar: File (the fixture's pop-up), Edit > Copy, and Help, a command on
// the bar itself.
class WindowMenuBar : public WindowMenuLoop {
protected:
    void SetUp() override {
        WindowMenuLoop::SetUp();
        bar = CreateMenu();
        edit = CreatePopupMenu();
        AppendMenuW(edit, kMFString, kCopyId, u"&Copy");
        AppendMenuW(bar, kMFPopup, reinterpret_cast<uintptr_t>(menu), u"&File");
        AppendMenuW(bar, kMFPopup, reinterpret_cast<uintptr_t>(edit), u"&Edit");
        AppendMenuW(bar, kMFString, kHelpId, u"&Help");
        ASSERT_TRUE(SetMenu(owner, bar));
        Pump();
        Log().clear();
    }
    void TearDown() override {
        SetMenu(owner, nullptr);
        // The bar owns File: the fixture's menu goes with it.
        DestroyMenu(bar);
        menu = CreatePopupMenu();
        WindowMenuLoop::TearDown();
    }
    // Presses the keys in order and lets them go the other way round (Alt+F: {kVKMenu, 'F'}).
    void Chord(const std::vector<uint8_t>& keys) {
        for (uint8_t key : keys)
            source.KeyDown(key);
        for (auto at = keys.rbegin(); at != keys.rend(); ++at)
            source.KeyUp(*at);
    }
    // Takes, translates and dispatches what waits, as a program's loop does.
    static void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    POINT BarCentre(uint32_t item) {
        RECT box{};
        EXPECT_TRUE(GetMenuItemRect(owner, bar, item, &box));
        return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    // The menu messages without the waits, which come as often as the loop runs dry.
    static std::vector<std::string> Steps() {
        std::vector<std::string> steps = MenuMessages();
        std::erase(steps, Item('O', kWMEnterIdle));
        return steps;
    }
    HMENU bar = nullptr;
    HMENU edit = nullptr;
};

TEST_F(WindowMenuBar, TheBarTakesItsRowUnderTheCaption) {
    RECT window;
    GetWindowRect(owner, &window);
    RECT client;
    GetClientRect(owner, &client);
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    const int32_t edge = GetSystemMetrics(kSMCxFrame);
    const int32_t top = window.top + edge + GetSystemMetrics(kSMCyCaption);
    const int32_t height = GetSystemMetrics(kSMCyMenu);
    ASSERT_EQ(height, 20);
    EXPECT_EQ(origin.y, top + height);
    // The items side by side from the frame's left edge, the full height of the row.
    int32_t left = window.left + edge;
    for (uint32_t item = 0; item < 3; ++item) {
        SCOPED_TRACE(item);
        RECT box{};
        ASSERT_TRUE(GetMenuItemRect(owner, bar, item, &box));
        EXPECT_EQ(box.left, left);
        EXPECT_GT(box.right, box.left + 14);
        EXPECT_EQ(box.top, top);
        EXPECT_EQ(box.bottom, top + height);
        left = box.right;
        const POINT centre = BarCentre(item);
        EXPECT_EQ(SendMessageW(owner, kWMNCHitTest, 0, PackWords(centre.x, centre.y)), kHTMenu);
    }
    RECT past{};
    EXPECT_FALSE(GetMenuItemRect(owner, bar, 3, &past));
    // Without its menu the window's client grows back by the row.
    ASSERT_TRUE(SetMenu(owner, nullptr));
    RECT without;
    GetClientRect(owner, &without);
    EXPECT_EQ(without.bottom, client.bottom + height);
    RECT box{};
    EXPECT_FALSE(GetMenuItemRect(owner, bar, 0, &box));
    EXPECT_TRUE(HostWindow::MenuBarPartsOf(owner).empty());
    ASSERT_TRUE(SetMenu(owner, bar));
}

TEST_F(WindowMenuBar, APickByThePointerGivesTheMessagesInOrder) {
    Script().push_back([this] { Click(Centre(menu, 0)); });
    Click(BarCentre(0));
    Pump();
    const std::vector<std::string> expected = {"O:0211", "O:0116", "O:011F", "O:0117",
                                               "O:002C", "O:002B", "O:011F", "O:002B",
                                               "O:011F", "O:0212", "O:0111"};
    EXPECT_EQ(Steps(), expected);
    EXPECT_EQ(Of(kWMEnterMenuLoop)[0].wParam, 0u);
    EXPECT_EQ(Of(kWMInitMenu)[0].wParam, reinterpret_cast<WPARAM>(bar));
    const auto selects = Of(kWMMenuSelect);
    ASSERT_EQ(selects.size(), 3u);
    // The bar's File item, by its position, a pop-up selected by the pointer.
    EXPECT_EQ(LowWord(selects[0].wParam), 0);
    EXPECT_EQ(static_cast<uint16_t>(HighWord(selects[0].wParam)),
              kMFPopup | kMFHilite | kMFMouseSelect);
    EXPECT_EQ(selects[0].lParam, reinterpret_cast<LPARAM>(bar));
    EXPECT_EQ(LowWord(selects[1].wParam), 1);
    EXPECT_EQ(selects[1].lParam, reinterpret_cast<LPARAM>(menu));
    EXPECT_EQ(selects[2].wParam, kMenuClosedSelect);
    const auto popups = Of(kWMInitMenuPopup);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].wParam, reinterpret_cast<WPARAM>(menu));
    EXPECT_EQ(popups[0].lParam, 0);
    EXPECT_EQ(Of(kWMExitMenuLoop)[0].wParam, 0u);
    const auto command = Of(kWMCommand);
    ASSERT_EQ(command.size(), 1u);
    EXPECT_EQ(command[0].wParam, 1u);
    EXPECT_EQ(command[0].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // The pull-down opened under its item.
    EXPECT_EQ(Of(kWMMeasureItem).size(), 1u);
}

struct TBarCase {
    const char* name;
    std::vector<uint8_t> open;                // the keys that open the bar, held together
    std::vector<std::function<void()>> steps; // then, on successive waits of the loop
    uint32_t command;                         // the WM_COMMAND posted, 0 for none
};

TEST_F(WindowMenuBar, TheKeyboardOpensTheBarAndMovesAlongIt) {
    const std::vector<uint8_t> alt = {kVKMenu};
    const std::vector<uint8_t> f10 = {kVKF10};
    const auto altLetter = [](uint8_t letter) { return std::vector<uint8_t>{kVKMenu, letter}; };
    const TBarCase cases[] = {
        {"Alt, Down opens File, Return picks Open",
         alt,
         {[this] {
             Keys({kVKDown, kVKReturn});
         }},
         1},
        {"F10, Right to Edit, Down, Return",
         f10,
         {[this] {
             Keys({kVKRight, kVKDown, kVKReturn});
         }},
         kCopyId},
        {"Alt+F opens File on its first item", altLetter('F'), {[this] { Keys({kVKReturn}); }}, 1},
        {"Alt+E, Left goes to File's pull-down",
         altLetter('E'),
         {[this] {
             Keys({kVKLeft, kVKReturn});
         }},
         1},
        {"Right at the end of File's pull-down goes to Edit's",
         altLetter('F'),
         {[this] {
             Keys({kVKRight, kVKReturn});
         }},
         kCopyId},
        {"Alt+H picks the bar's own command", altLetter('H'), {}, kHelpId},
        {"a letter on the open bar",
         alt,
         {[this] {
             Keys({'E', kVKReturn});
         }},
         kCopyId},
        {"Alt then Escape", alt, {[this] { Keys({kVKEscape}); }}, 0},
        {"Alt again closes the bar", alt, {[this] { Chord({kVKMenu}); }}, 0},
        {"Escape closes the pull-down back to the bar",
         altLetter('F'),
         {[this] {
             Keys({kVKEscape, kVKRight, kVKDown, kVKReturn});
         }},
         kCopyId},
        {"Escape twice",
         altLetter('F'),
         {[this] {
             Keys({kVKEscape, kVKEscape});
         }},
         0},
        {"Return on a bar item opens its pull-down",
         alt,
         {[this] {
             Keys({kVKReturn, kVKReturn});
         }},
         1},
    };
    for (const TBarCase& kind : cases) {
        SCOPED_TRACE(kind.name);
        Begin(kind.steps);
        Chord(kind.open);
        Pump();
        EXPECT_EQ(Of(kWMEnterMenuLoop).size(), 1u);
        const auto commands = Of(kWMCommand);
        if (kind.command) {
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].wParam, kind.command);
        } else {
            EXPECT_TRUE(commands.empty());
        }
        EXPECT_EQ(GetCapture(), nullptr);
        End();
    }
    // A letter that marks no menu opens nothing, and neither does Alt held with another key.
    Log().clear();
    Chord({kVKMenu, 'X'});
    Chord({kVKMenu, kVKShift});
    Pump();
    EXPECT_TRUE(Of(kWMEnterMenuLoop).empty());
    // Nor does Alt held over a click in the window (an Alt+click): the next press is the
    // window's, not the bar's.
    {
        RECT client{};
        GetClientRect(owner, &client);
        POINT at{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
        ClientToScreen(owner, &at);
        source.KeyDown(kVKMenu);
        Pump();
        Click(at);
        Pump();
        source.KeyUp(kVKMenu);
        Pump();
    }
    EXPECT_TRUE(Of(kWMEnterMenuLoop).empty()) << "Alt+click";
    // Alt held (its key repeating) and let go opens it.
    Script().push_back([this] { Keys({kVKEscape}); });
    source.KeyDown(kVKMenu);
    source.KeyDown(kVKMenu);
    source.KeyUp(kVKMenu);
    Pump();
    EXPECT_EQ(Of(kWMEnterMenuLoop).size(), 1u);
    EXPECT_TRUE(Script().empty());
}

TEST_F(WindowMenuBar, AShortcutTheWindowTakesLeavesTheBarClosed) {
    // Control+Alt+Q and Alt+Q taken by the window as its own shortcut, and Control+Alt alone:
    // Alt let go afterwards opens no menu, and the next letter is the window's.
    const std::vector<uint8_t> chords[] = {
        {kVKControl, kVKMenu, 'Q'},
        {kVKMenu, 'Q'},
        {kVKControl, kVKMenu},
    };
    ShortcutKey() = 'Q';
    for (const auto& keys : chords) {
        SCOPED_TRACE(keys.size());
        Log().clear();
        Chord(keys);
        Chord({'Y'});
        Pump();
        EXPECT_TRUE(Of(kWMEnterMenuLoop).empty());
        const auto letters = Of(kWMKeyDown);
        EXPECT_TRUE(std::any_of(letters.begin(), letters.end(),
                                [](const auto& each) { return each.wParam == 'Y'; }));
    }
    ShortcutKey() = 0;
    // Alt alone still opens the bar.
    Script().push_back([this] { Keys({kVKEscape}); });
    Chord({kVKMenu});
    Pump();
    EXPECT_EQ(Of(kWMEnterMenuLoop).size(), 1u);
    EXPECT_TRUE(Script().empty());
}

// A pull-down the pointer opened closes with Escape and the menus end: the keyboard is the
// window's again. One opened from the keyboard closes back to the bar (a second Escape ends).
TEST_F(WindowMenuBar, EscapeEndsAPullDownThePointerOpened) {
    Script().push_back([this] { Keys({kVKEscape}); });
    const int32_t dry = RanDry();
    Click(BarCentre(1));
    Pump();
    EXPECT_TRUE(Script().empty());
    EXPECT_EQ(RanDry(), dry) << "one Escape ended the menus";
    EXPECT_EQ(Of(kWMExitMenuLoop).size(), 1u);
    EXPECT_TRUE(Of(kWMCommand).empty());
    Log().clear();
    Script().push_back([this] { Keys({kVKEscape}); });
    Script().push_back([this] { Keys({kVKEscape}); });
    Chord({kVKMenu, 'E'});
    Pump();
    EXPECT_TRUE(Script().empty()) << "from the keyboard the bar stays after the first Escape";
    EXPECT_EQ(RanDry(), dry);
    EXPECT_EQ(Of(kWMExitMenuLoop).size(), 1u);
}

TEST_F(WindowMenuBar, ThePointerMovesAlongTheBarAndAPressOnTheOpenItemCloses) {
    Script().push_back([this] {
        const POINT at = BarCentre(1);
        source.MouseMove(0, {at.x, at.y});
    });
    Script().push_back([this] {
        const POINT at = BarCentre(1);
        source.MouseButton(0, THostMouseButton::kLeft, true, {at.x, at.y});
        source.MouseButton(0, THostMouseButton::kLeft, false, {at.x, at.y});
    });
    Click(BarCentre(0));
    Pump();
    EXPECT_TRUE(Script().empty());
    const auto popups = Of(kWMInitMenuPopup);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].wParam, reinterpret_cast<WPARAM>(menu));
    EXPECT_EQ(popups[1].wParam, reinterpret_cast<WPARAM>(edit));
    EXPECT_EQ(popups[1].lParam, PackWords(1, 0));
    EXPECT_TRUE(Of(kWMCommand).empty());
    EXPECT_EQ(Of(kWMExitMenuLoop).size(), 1u);
    // A click on the bar's command picks it; a press outside ends the loop without a pick.
    Log().clear();
    Click(BarCentre(2));
    Pump();
    ASSERT_EQ(Of(kWMCommand).size(), 1u);
    EXPECT_EQ(Of(kWMCommand)[0].wParam, kHelpId);
    Log().clear();
    Script().push_back([this] { Click({5, 900}); });
    Click(BarCentre(1));
    Pump();
    EXPECT_TRUE(Of(kWMCommand).empty());
    EXPECT_EQ(Of(kWMExitMenuLoop).size(), 1u);
}

TEST_F(WindowMenuBar, APullDownWithoutRoomBelowOpensAboveItsItem) {
    // The bar near the bottom of the 1920 x 1080 screen: File's pull-down is taller than the
    // room under it.
    SetWindowPos(owner, nullptr, 100, 960, 400, 300, kSWPNoZOrder | kSWPNoActivate);
    RECT file{}, first{}, last{};
    ASSERT_TRUE(GetMenuItemRect(owner, bar, 0, &file));
    Script().push_back([&] {
        GetMenuItemRect(nullptr, menu, 0, &first);
        GetMenuItemRect(nullptr, menu, 4, &last);
        Keys({kVKEscape, kVKEscape});
    });
    Chord({kVKMenu, 'F'});
    Pump();
    ASSERT_GT(1080 - file.bottom, 0);
    ASSERT_GT(last.bottom - first.top, 1080 - file.bottom);
    // Its frame ends where the item begins.
    EXPECT_EQ(last.bottom + 3, file.top);
    EXPECT_EQ(first.left, file.left + 3);
}

TEST_F(WindowMenuBar, APullDownTallerThanTheScreenStaysUnderItsItem) {
    // Edit's pull-down made taller than the 1080 points of the screen: above the bar it would
    // cover the pointer, whose release would choose an item.
    for (int k = 0; k < 80; ++k)
        AppendMenuW(edit, kMFString, kCopyId, u"&Copy");
    RECT item{}, first{};
    ASSERT_TRUE(GetMenuItemRect(owner, bar, 1, &item));
    Script().push_back([&] {
        GetMenuItemRect(nullptr, edit, 0, &first);
        Keys({kVKEscape, kVKEscape});
    });
    Chord({kVKMenu, 'E'});
    Pump();
    EXPECT_GE(first.top, item.bottom);
    EXPECT_EQ(first.left, item.left + 3);
}

TEST_F(WindowMenuBar, TheOpenItemIsDrawnSelected) {
    std::unique_ptr<HostGraphics::TBitmap> shot;
    RECT file{}, edited{};
    Script().push_back([&] {
        GetMenuItemRect(owner, bar, 0, &file);
        GetMenuItemRect(owner, bar, 1, &edited);
        std::vector<uint8_t> png;
        ASSERT_TRUE(HostScreenshotPng(&png));
        ASSERT_EQ(HostGraphics::DecodePng(png.data(), png.size(), &shot),
                  HostGraphics::TGraphicsStatus::kOk);
        Keys({kVKEscape, kVKEscape});
    });
    Chord({kVKMenu, 'F'});
    Pump();
    ASSERT_TRUE(shot);
    const auto at = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        shot->GetPixel(x, y, &argb);
        return argb | 0xFF000000u;
    };
    EXPECT_EQ(at(file.left + 2, file.top + 2), HostSystemColorArgb(kColorHighlight) | 0xFF000000u);
    EXPECT_EQ(at(edited.left + 2, edited.top + 2), HostSystemColorArgb(kColorMenu) | 0xFF000000u);
}

} // namespace
