// The desktop back end on GTK 3, driven through a real X server (the tests run under xvfb-run)
// with xdotool and read back with xwininfo and the server's own pixels.
#include "host/tests/window_test_support.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/class_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/tests/test_domain_list.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/services/data_object_transfer.h"
#include "transfer/ole/ole_manager.h"
#include "core/kernel/types_array.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/application.h"
#include "core/kernel/message.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include "host/processes/child_process.h"
#include "host/input/cursor.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/processes/process_run.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/clipboard/clipboard.h"
#include "host/window/clipboard/drag_drop.h"
#include "host/window/gtk/gtk_clipboard.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/gtk/gtk_monitors.h"
#include "host/window/menus/menus.h"
#include "host/window/screens.h"
#include "host/window/window_cursors.h"
#include "host/window/window_manager.h"
#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/windows/floating_window.h"
#include "desktop/window_behaviors/mouse_in_region_watcher.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_procedures.h"
#include "graphics/shapes/shape.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"
#include "testing/test_paths.h"

#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace WindowTest;

// How long a test waits for the display at the most; a loaded machine answers late, and a test
// that passes stops waiting at once.
constexpr uint32_t kWaitMs = 15000;

// Runs an outside tool to its end; answers its output (empty when it failed).
std::string Tool(std::vector<std::string> arguments, bool* ok = nullptr) {
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 10000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    if (ok) *ok = result.Succeeded();
    return result.Succeeded() ? result.output : std::string();
}

std::string WindowInfo(HWND window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%llx",
                  static_cast<unsigned long long>(HostGtkWindowId(window)));
    return Tool({"xwininfo", "-id", id});
}

// The number after `label` in xwininfo's report, or -1.
int InfoNumber(const std::string& info, const std::string& label) {
    const size_t at = info.find(label);
    if (at == std::string::npos) return -1;
    return std::atoi(info.c_str() + at + label.size());
}

// The server's pixel at a screen point as 0x00BBGGRR (GetSysColor's order).
uint32_t ScreenPixel(int x, int y) {
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!pixels) return 0xFFFFFFFF;
    const guchar* p = gdk_pixbuf_get_pixels(pixels);
    const uint32_t colour = p[0] | p[1] << 8 | p[2] << 16;
    g_object_unref(pixels);
    return colour;
}

class TGtkDesktopTest : public TWindowTest {
protected:
    static void SetUpTestSuite() {
        // A desktop's monitor (the right half of the screen) with a panel, in place before GDK
        // reads them: it reads the window manager's hints again only after a while, and the
        // virtual server tells no client of new monitors. (It has one output, and GDK takes no
        // monitor without one: two monitors cannot be shown to it here.)
        const char* display = std::getenv("DISPLAY");
        if (display && *display) {
            Tool({TestBuildPath("tests/desktop_test_display"), "workarea", "0", "0", "1920",
                  "1050"});
            Tool({"xrandr", "--setmonitor", "VorlanoRight", "960/254x1080/286+960+0", "screen"});
            // A key that xdotool holds while a loaded machine does not run it must not repeat:
            // the key tests count every message a key gives.
            repeatWasOn = Tool({"xset", "q"}).find("auto repeat:  on") != std::string::npos;
            if (repeatWasOn) Tool({"xset", "r", "off"});
        }
        installed = InstallHostGtkBackEnd();
    }
    static void TearDownTestSuite() {
        RemoveHostGtkBackEnd();
        if (repeatWasOn) Tool({"xset", "r", "on"});
        repeatWasOn = false;
    }

    void SetUp() override {
        if (!installed)
            GTEST_SKIP() << "no X server could be opened: the desktop back end's tests need "
                            "one (ctest runs them under xvfb-run)";
        TWindowTest::SetUp();
        RefreshHostMonitors();
    }
    // A skipped test registered no window class: there is nothing of it to take down.
    void TearDown() override {
        if (installed) TWindowTest::TearDown();
    }

    // Takes, translates and dispatches messages until `done` answers true or the time is up.
    template <class F>
    bool PumpUntil(F done, uint32_t ms = kWaitMs) {
        const uint32_t start = HostTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (done()) return true;
            if (HostTickCount() - start > ms) return false;
            HostMainQueue().MsgWait(nullptr, 0, 20, kQSAllInput | kQSAllPostMessage);
        }
    }
    // Runs an outside tool while our loop runs (the display's events are taken as they come).
    bool RunPumping(const std::vector<std::string>& arguments) {
        HostProcess::TChild child;
        HostProcess::TCommand command;
        command.arguments = arguments;
        if (child.Start(command) != 0) return false;
        if (!PumpUntil([&] { return child.Wait(0); }, 15000)) return false;
        return child.ExitCode() == 0;
    }
    // Moves the pointer by turns between (x, y) and a point beside it, running the loop, until
    // `done` or about ten seconds.
    template <typename F>
    bool NudgeUntil(int x, int y, F done) {
        for (int i = 0; i < 50; ++i) {
            if (!RunPumping(
                    {"xdotool", "mousemove", std::to_string(x + i % 2 * 5), std::to_string(y)}))
                return false;
            if (PumpUntil(done, 200)) return true;
        }
        return false;
    }
    // Runs the loop for a while (what the display sends settles).
    void Settle(uint32_t ms = 200) {
        PumpUntil([] { return false; }, ms);
    }

    HWND Open(char name, const char16_t* title, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t style = kWSOverlappedWindow | kWSVisible) {
        HWND window = CreateWindowExW(0, className.c_str(), title, style, x, y, width, height,
                                      nullptr, nullptr, nullptr,
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(name)));
        if (window) made.push_back(window);
        return window;
    }
    bool Mapped(HWND window) {
        return HostGtkWindowId(window) &&
               WindowInfo(window).find("IsViewable") != std::string::npos;
    }

    // The log's messages of a kind range, in order.
    static std::vector<TLogged> Logged(uint32_t first, uint32_t last) {
        std::vector<TLogged> found;
        for (const TLogged& entry : Log())
            if (entry.message >= first && entry.message <= last) found.push_back(entry);
        return found;
    }

    HWND Focused(char name);

    static bool installed;
    static inline bool repeatWasOn = false;
};

bool TGtkDesktopTest::installed = false;

TEST_F(TGtkDesktopTest, TopLevelIsMappedWithTitlePlaceAndSize) {
    HWND window = Open('A', u"Vorlano Probe", 100, 120, 300, 200);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    std::string info = WindowInfo(window);
    EXPECT_NE(info.find("\"Vorlano Probe\""), std::string::npos) << info;
    EXPECT_EQ(InfoNumber(info, "Absolute upper-left X:"), 100) << info;
    EXPECT_EQ(InfoNumber(info, "Absolute upper-left Y:"), 120) << info;
    EXPECT_EQ(InfoNumber(info, "Width:"), 300) << info;
    EXPECT_EQ(InfoNumber(info, "Height:"), 200) << info;

    // A new title, a move and a new size reach the display.
    SetWindowTextW(window, u"Renamed \u2713");
    SetWindowPos(window, nullptr, 150, 160, 320, 240, kSWPNoZOrder | kSWPNoActivate);
    ASSERT_TRUE(PumpUntil([&] {
        info = WindowInfo(window);
        return InfoNumber(info, "Width:") == 320 && InfoNumber(info, "Height:") == 240 &&
               InfoNumber(info, "Absolute upper-left X:") == 150;
    })) << info;
    EXPECT_NE(info.find("\"Renamed \u2713\""), std::string::npos) << info;

    // Hidden, it is unmapped.
    ShowWindow(window, kSWHide);
    ASSERT_TRUE(
        PumpUntil([&] { return WindowInfo(window).find("IsUnMapped") != std::string::npos; }));
}

TEST_F(TGtkDesktopTest, SurfacePixelsReachTheScreen) {
    HWND window = Open('A', u"Pixels", 40, 50, 200, 150);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    RECT client;
    GetClientRect(window, &client);
    POINT centre{(client.right) / 2, (client.bottom) / 2};
    ClientToScreen(window, &centre);
    const uint32_t background = GetSysColor(static_cast<int32_t>(kColorWindow));
    ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(centre.x, centre.y) == background; }))
        << std::hex << ScreenPixel(centre.x, centre.y);
    // The frame is ours as well: the caption's colour stands in the caption.
    RECT frame;
    GetWindowRect(window, &frame);
    const uint32_t caption = ScreenPixel(frame.left + 8, frame.top + 12);
    EXPECT_NE(caption, background) << std::hex << caption;

    // What a larger size uncovers is painted and drawn there.
    SetWindowPos(window, nullptr, 0, 0, 400, 300, kSWPNoZOrder | kSWPNoActivate | kSWPNoMove);
    GetClientRect(window, &client);
    POINT corner{client.right - 10, client.bottom - 10};
    ClientToScreen(window, &corner);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(corner.x, corner.y) == background; }))
        << std::hex << ScreenPixel(corner.x, corner.y);
}

// A window with the keyboard focus of the display and of the tree. The display's focus is given
// as a user or window manager gives it: the program's own request carries the time of its last
// input, and the server refuses it when another client (an earlier test's xdotool) moved the
// focus since.
HWND TGtkDesktopTest::Focused(char name) {
    HWND window = Open(name, u"Keys", 200, 200, 240, 160);
    if (!window || !PumpUntil([&] { return Mapped(window); })) return nullptr;
    SetActiveWindow(window);
    SetFocus(window);
    const std::string id = std::to_string(HostGtkWindowId(window));
    if (!RunPumping({"xdotool", "windowfocus", "--sync", id})) return nullptr;
    if (!PumpUntil([&] {
            return GetActiveWindow() == window && GetFocus() == window &&
                   Tool({"xdotool", "getwindowfocus"}) == id + "\n";
        }))
        return nullptr;
    Settle();
    Log().clear();
    return window;
}

struct TKeyCase {
    const char* what;
    std::vector<std::string> xdotool;
    std::vector<TLogged> expected; // window letter, message, wParam, lParam
};

constexpr LPARAM kDown = 1;
constexpr LPARAM kUp = 1 | 0xC0000000;
constexpr LPARAM kAlt = 0x20000000;
constexpr LPARAM Scan(uint32_t code) {
    return static_cast<LPARAM>(code) << 16;
}

TEST_F(TGtkDesktopTest, KeysGiveKeyMessagesAndCharacters) {
    const TKeyCase cases[] = {
        {"shift+a",
         {"xdotool", "key", "shift+a"},
         {{'K', kWMKeyDown, kVKShift, kDown | Scan(0x2A)},
          {'K', kWMKeyDown, 'A', kDown | Scan(0x1E)},
          {'K', kWMChar, 'A', kDown | Scan(0x1E)},
          // xdotool lets the modifiers go first.
          {'K', kWMKeyUp, kVKShift, kUp | Scan(0x2A)},
          {'K', kWMKeyUp, 'A', kUp | Scan(0x1E)}}},
        {"alt+f",
         {"xdotool", "key", "alt+f"},
         {{'K', kWMSysKeyDown, kVKMenu, kDown | kAlt | Scan(0x38)},
          {'K', kWMSysKeyDown, 'F', kDown | kAlt | Scan(0x21)},
          {'K', kWMSysChar, 'f', kDown | kAlt | Scan(0x21)},
          {'K', kWMSysKeyUp, kVKMenu, kUp | kAlt | Scan(0x38)},
          {'K', kWMKeyUp, 'F', kUp | Scan(0x21)}}},
    };
    HWND window = Focused('K');
    ASSERT_NE(window, nullptr);
    for (const TKeyCase& each : cases) {
        SCOPED_TRACE(each.what);
        Log().clear();
        ASSERT_TRUE(RunPumping(each.xdotool));
        const size_t count = each.expected.size();
        EXPECT_TRUE(PumpUntil([&] { return Logged(kWMKeyFirst, kWMKeyLast).size() >= count; }));
        Settle(100);
        const auto got = Logged(kWMKeyFirst, kWMKeyLast);
        ASSERT_EQ(got.size(), count) << ::testing::PrintToString(Trace());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(got[i].message, each.expected[i].message) << i;
            EXPECT_EQ(got[i].wParam, each.expected[i].wParam) << i;
            EXPECT_EQ(got[i].lParam, each.expected[i].lParam) << std::hex << got[i].lParam;
        }
    }
}

TEST_F(TGtkDesktopTest, TypedTextOutsideTheLayoutComesAsCharacters) {
    HWND window = Focused('K');
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(RunPumping({"xdotool", "type", "--delay", "50", "\u00e9\u20ac"}));
    std::vector<WPARAM> characters;
    EXPECT_TRUE(PumpUntil([&] {
        characters.clear();
        for (const TLogged& entry : Log())
            if (entry.message == kWMChar) characters.push_back(entry.wParam);
        return characters.size() >= 2;
    }));
    EXPECT_EQ(characters, (std::vector<WPARAM>{0xE9, 0x20AC})) << ::testing::PrintToString(Trace());
}

TEST_F(TGtkDesktopTest, PointerGivesMouseMessagesInClientPoints) {
    HWND window = Open('P', u"Pointer", 300, 300, 200, 150);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    Log().clear();
    ASSERT_TRUE(
        RunPumping({"xdotool", "mousemove", std::to_string(origin.x + 30),
                    std::to_string(origin.y + 20), "click", "1", "click", "4", "click", "5"}));
    EXPECT_TRUE(PumpUntil([&] { return Logged(kWMMouseWheel, kWMMouseWheel).size() >= 2; }));
    const LPARAM at = 30 | 20 << 16;
    const auto moves = Logged(kWMMouseMove, kWMMouseMove);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().lParam, at);
    const auto downs = Logged(kWMLButtonDown, kWMLButtonUp);
    ASSERT_EQ(downs.size(), 2u) << ::testing::PrintToString(Trace());
    EXPECT_EQ(downs[0].message, kWMLButtonDown);
    EXPECT_EQ(downs[0].lParam, at);
    EXPECT_EQ(downs[1].message, kWMLButtonUp);
    const auto wheels = Logged(kWMMouseWheel, kWMMouseWheel);
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(static_cast<int16_t>(wheels[0].wParam >> 16), 120);
    EXPECT_EQ(static_cast<int16_t>(wheels[1].wParam >> 16), -120);
}

TEST_F(TGtkDesktopTest, ThePointerLeavingATopLevelReportsTheTrackedLeave) {
    HWND window = Open('L', u"Leave", 300, 300, 200, 150);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    Log().clear();
    ASSERT_TRUE(NudgeUntil(origin.x + 30, origin.y + 20,
                           [&] { return !Logged(kWMMouseMove, kWMMouseMove).empty(); }));
    TRACKMOUSEEVENT track;
    track.dwFlags = kTMELeave;
    track.hwndTrack = window;
    ASSERT_TRUE(TrackMouseEvent(&track));
    Settle();
    ASSERT_TRUE(Logged(kWMMouseLeave, kWMMouseLeave).empty());
    // Off every window of ours: no move of the display comes, its crossing does.
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", "5", "5"}));
    EXPECT_TRUE(PumpUntil([&] { return !Logged(kWMMouseLeave, kWMMouseLeave).empty(); }));
    Settle();
    EXPECT_EQ(Logged(kWMMouseLeave, kWMMouseLeave).size(), 1u);
    TRACKMOUSEEVENT query;
    query.dwFlags = kTMEQuery;
    TrackMouseEvent(&query);
    EXPECT_EQ(query.hwndTrack, nullptr);
}

TEST_F(TGtkDesktopTest, MovesAndCloseRequestsOfTheDisplayReachTheTree) {
    HWND window = Open('M', u"Moved", 100, 100, 200, 150);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    const uint64_t id = HostGtkWindowId(window);
    Log().clear();
    ASSERT_TRUE(RunPumping({"xdotool", "windowmove", std::to_string(id), "500", "400", "windowsize",
                            std::to_string(id), "260", "180"}));
    RECT rect{};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowRect(window, &rect);
        return rect.left == 500 && rect.top == 400 && rect.right == 760 && rect.bottom == 580;
    })) << rect.left
        << "," << rect.top << " " << rect.right << "," << rect.bottom;
    EXPECT_FALSE(Logged(kWMMove, kWMMove).empty());
    EXPECT_FALSE(Logged(kWMSize, kWMSize).empty());

    // The display asks to close: the window hears it as the close command.
    GdkWindow* shown = gdk_x11_window_lookup_for_display(gdk_display_get_default(), id);
    ASSERT_NE(shown, nullptr);
    gpointer widget = nullptr;
    gdk_window_get_user_data(shown, &widget);
    ASSERT_NE(widget, nullptr);
    gtk_window_close(GTK_WINDOW(widget));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    EXPECT_FALSE(Logged(kWMClose, kWMClose).empty());
}

BOOL CollectMonitor(HMONITOR monitor, HDC, RECT*, LPARAM list) {
    reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
    return 1;
}

TEST_F(TGtkDesktopTest, TheDisplaysMonitorIsTheScreenWithItsWorkArea) {
    const auto screens = HostScreens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].bounds, (RECT{960, 0, 1920, 1080}));
    // The desktop's work area leaves its panel out.
    EXPECT_EQ(screens[0].work, (RECT{960, 0, 1920, 1050}));
    EXPECT_EQ(HostPrimaryWorkArea(), (RECT{960, 0, 1920, 1050}));
    const RECT inside{1000, 100, 1200, 300};
    HMONITOR monitor = MonitorFromRect(&inside, kMonitorDefaultToNull);
    ASSERT_NE(monitor, nullptr);
    MONITORINFO info;
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_TRUE(info.dwFlags & kMonitorInfoPrimary);
    EXPECT_EQ(info.rcWork, (RECT{960, 0, 1920, 1050}));

    // A change the display tells is followed.
    SetHostScreens({});
    g_signal_emit_by_name(gdk_display_get_default_screen(gdk_display_get_default()),
                          "monitors-changed");
    EXPECT_EQ(HostScreens()[0].bounds, (RECT{960, 0, 1920, 1080}));
}

TEST(DesktopMonitors, PrimaryComesFirstAndFindsByRectangle) {
    std::vector<THostMonitorRecord> monitors = {
        {{0, 0, 960, 1080}, {0, 0, 960, 1080}, 1, false},
        {{960, 0, 1920, 1080}, {960, 0, 1920, 1050}, 2, true},
    };
    const auto screens = ScreensOfMonitors(monitors);
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].bounds, (RECT{960, 0, 1920, 1080}));
    EXPECT_EQ(screens[0].dpi, 192);
    EXPECT_EQ(screens[1].bounds, (RECT{0, 0, 960, 1080}));

    ASSERT_TRUE(SetHostScreens(screens));
    std::vector<HMONITOR> found;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&found));
    ASSERT_EQ(found.size(), 2u);
    MONITORINFO info;
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(found[0], &info));
    EXPECT_TRUE(info.dwFlags & kMonitorInfoPrimary);
    EXPECT_EQ(HostPrimaryWorkArea(), (RECT{960, 0, 1920, 1050}));
    const RECT left{100, 100, 300, 300};
    EXPECT_EQ(MonitorFromRect(&left, kMonitorDefaultToNull), found[1]);
    SetHostScreens({});

    // More monitors than screens kept: the first ones are taken.
    monitors.resize(kMaxScreens + 3, monitors[0]);
    EXPECT_EQ(ScreensOfMonitors(monitors).size(), kMaxScreens);
}

// A folder of the test's own, gone with it.
class TTempFolder {
public:
    TTempFolder() {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/vorlano-desktop-XXXXXX";
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TTempFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Runs an outside tool and waits for it, without running our loop (for other threads).
bool RunTool(const std::vector<std::string>& arguments) {
    HostProcess::TChild child;
    HostProcess::TCommand command;
    command.arguments = arguments;
    return child.Start(command) == 0 && child.Wait(15000) && child.ExitCode() == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Utf16Record(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Starts a program whose output goes to a new file at `path` (input from `input`, -1: none).
bool StartWritingTo(HostProcess::TChild& child, std::vector<std::string> arguments,
                    const std::string& path, int input = -1) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    HostProcess::TCommand command;
    command.arguments = std::move(arguments);
    command.output = descriptor;
    command.input = input;
    const bool started = child.Start(command) == 0;
    ::close(descriptor);
    return started;
}

// Starts xclip holding the bytes on the clipboard (as the target when given).
bool StartClipboardPeer(HostProcess::TChild& peer, TTempFolder& folder, const std::string& bytes,
                        const char* target = nullptr) {
    const std::string in = folder.File("in");
    std::ofstream(in, std::ios::binary) << bytes;
    const int descriptor = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    std::vector<std::string> arguments = {"xclip", "-i", "-selection", "clipboard", "-quiet"};
    if (target) arguments.insert(arguments.end() - 1, {"-t", target});
    const bool started = StartWritingTo(peer, arguments, folder.File("out"), descriptor);
    ::close(descriptor);
    return started;
}

// What runs on each tick of a timer while a menu loop holds the thread.
std::function<void()>& Tick() {
    static std::function<void()> tick;
    return tick;
}

void OnTick(HWND, uint32_t, uintptr_t, uint32_t) {
    if (Tick()) Tick()();
}

// Ends a menu loop that is still open after the wait (by taking its capture), so that a test
// whose display never showed what it waits for fails instead of hanging.
void EndMenuAfterTheWait(uint32_t start) {
    if (HostTickCount() - start > kWaitMs && GetCapture()) ReleaseCapture();
}

// The screen's pixels of the rectangle written as a PNG file.
bool SaveScreen(const RECT& area, const std::string& path) {
    GdkPixbuf* pixels =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.left, area.top,
                                   area.right - area.left, area.bottom - area.top);
    if (!pixels) return false;
    const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixels);
    return saved;
}

TEST_F(TGtkDesktopTest, TheMenuBarOpensItsPullDownsOnTheScreen) {
    // On the desktop's monitor (the right half), where the pull-downs are kept.
    HWND frame = Open('M', u"Menus", 1000, 100, 420, 300);
    ASSERT_NE(frame, nullptr);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU edit = CreatePopupMenu();
    AppendMenuW(file, kMFString, 1, u"&Open\tCtrl+O");
    AppendMenuW(file, kMFString | kMFGrayed, 2, u"&Save");
    AppendMenuW(edit, kMFString, 11, u"&Copy");
    AppendMenuW(bar, kMFPopup, reinterpret_cast<uintptr_t>(file), u"&File");
    AppendMenuW(bar, kMFPopup, reinterpret_cast<uintptr_t>(edit), u"&Edit");
    ASSERT_TRUE(SetMenu(frame, bar));
    ASSERT_TRUE(PumpUntil([&] { return Mapped(frame); }));
    RECT fileBox{};
    ASSERT_TRUE(GetMenuItemRect(frame, bar, 0, &fileBox));
    const uint32_t menuColour = GetSysColor(kColorMenu);
    const uint32_t highlight = GetSysColor(kColorHighlight);
    ASSERT_TRUE(PumpUntil([&] {
        return ScreenPixel(fileBox.left + 2, fileBox.top + 2) == menuColour;
    })) << std::hex
        << ScreenPixel(fileBox.left + 2, fileBox.top + 2);
    SetTimer(frame, 1, 50, OnTick);
    const auto commands = [] {
        std::vector<WPARAM> picked;
        for (const TLogged& entry : Log())
            if (entry.message == kWMCommand) picked.push_back(entry.wParam);
        return picked;
    };

    // A click on File opens its pull-down under it, File drawn selected; the screen is kept
    // while it is open, and a click on Open picks it.
    const char* kept = std::getenv("VORLANO_SCREENSHOT_DIR");
    TTempFolder folder;
    const std::string shot = (kept ? std::string(kept) : folder.path) + "/menu-bar-pull-down.png";
    HostProcess::TChild clicker;
    bool shown = false;
    bool saved = false;
    RECT openBox{};
    uint32_t start = HostTickCount();
    Tick() = [&] {
        EndMenuAfterTheWait(start);
        if (shown || !GetMenuItemRect(nullptr, file, 0, &openBox)) return;
        if (ScreenPixel(openBox.right - 4, openBox.top + 2) != menuColour ||
            ScreenPixel(fileBox.left + 2, fileBox.top + 2) != highlight)
            return;
        shown = true;
        RECT frameBox;
        GetWindowRect(frame, &frameBox);
        RECT saveBox{};
        GetMenuItemRect(nullptr, file, 1, &saveBox);
        saved =
            SaveScreen({frameBox.left, frameBox.top, frameBox.right, saveBox.bottom + 24}, shot);
        HostProcess::TCommand command;
        command.arguments = {"xdotool",
                             "mousemove",
                             std::to_string((openBox.left + openBox.right) / 2),
                             std::to_string((openBox.top + openBox.bottom) / 2),
                             "sleep",
                             "0.2",
                             "click",
                             "1"};
        clicker.Start(command);
    };
    Log().clear();
    ASSERT_TRUE(RunPumping(
        {"xdotool", "mousemove", std::to_string((fileBox.left + fileBox.right) / 2),
         std::to_string((fileBox.top + fileBox.bottom) / 2), "sleep", "0.2", "click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return !commands().empty(); }));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(saved) << shot;
    EXPECT_EQ(commands(), std::vector<WPARAM>{1});
    clicker.Wait(15000);
    // Closed, the bar shows File unselected again.
    EXPECT_TRUE(
        PumpUntil([&] { return ScreenPixel(fileBox.left + 2, fileBox.top + 2) == menuColour; }));

    // From the keyboard: Alt+E opens Edit on Copy, Return picks it.
    SetActiveWindow(frame);
    SetFocus(frame);
    ASSERT_TRUE(
        RunPumping({"xdotool", "windowfocus", "--sync", std::to_string(HostGtkWindowId(frame))}));
    Settle();
    Log().clear();
    shown = false;
    HostProcess::TChild typist;
    start = HostTickCount();
    Tick() = [&] {
        EndMenuAfterTheWait(start);
        RECT copyBox{};
        if (shown || !GetMenuItemRect(nullptr, edit, 0, &copyBox)) return;
        if (ScreenPixel(copyBox.right - 4, copyBox.top + 2) != highlight) return;
        shown = true;
        HostProcess::TCommand command;
        command.arguments = {"xdotool", "key", "Return"};
        typist.Start(command);
    };
    ASSERT_TRUE(RunPumping({"xdotool", "key", "alt+e"}));
    EXPECT_TRUE(PumpUntil([&] { return !commands().empty(); }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(commands(), std::vector<WPARAM>{11});
    typist.Wait(15000);
    Tick() = nullptr;
    KillTimer(frame, 1);
    SetMenu(frame, nullptr);
    DestroyMenu(bar);
}

TEST_F(TGtkDesktopTest, ATopMostPopupCoveringAMonitorGoesFullScreen) {
    const auto screens = HostScreens();
    ASSERT_FALSE(screens.empty());
    const RECT& bounds = screens[0].bounds;
    HWND window = CreateWindowExW(kWSExTopmost, className.c_str(), u"Show", kWSPopup | kWSVisible,
                                  bounds.left, bounds.top, bounds.right - bounds.left,
                                  bounds.bottom - bounds.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    made.push_back(window);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    const std::string state =
        Tool({"xprop", "-id", std::to_string(HostGtkWindowId(window)), "_NET_WM_STATE"});
    EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
}

TEST_F(TGtkDesktopTest, FocusOfTheDisplayActivatesOurWindows) {
    HWND first = Open('A', u"First", 100, 100, 200, 150);
    HWND second = Open('B', u"Second", 400, 100, 200, 150);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(first) && Mapped(second); }));
    for (HWND window : {first, second}) {
        ASSERT_TRUE(RunPumping(
            {"xdotool", "windowfocus", "--sync", std::to_string(HostGtkWindowId(window))}));
        EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == window; }));
    }
    // The window that lost the focus heard its deactivation.
    bool deactivated = false;
    for (const TLogged& entry : Log())
        if (entry.window == 'A' && entry.message == kWMActivate && (entry.wParam & 0xFFFF) == 0)
            deactivated = true;
    EXPECT_TRUE(deactivated);
}

TEST_F(TGtkDesktopTest, CopiedTextIsReadByAnotherProgram) {
    HWND window = Open('C', u"Copy", 100, 100, 200, 100);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(HostOpenClipboard(window));
    ASSERT_TRUE(HostEmptyClipboard());
    ASSERT_TRUE(
        HostSetClipboardData(kClipboardUnicodeText, Utf16Record(u"Gr\u00FC\u00DFe \u2713")));
    ASSERT_TRUE(HostSetClipboardData(HostRegisterClipboardFormat(u"SorvexDropShape"), {1, 2, 3}));
    ASSERT_TRUE(HostCloseClipboard());

    TTempFolder folder;
    const std::string out = folder.File("out");
    for (const char* target : {"UTF8_STRING", "TARGETS"}) {
        SCOPED_TRACE(target);
        HostProcess::TChild child;
        ASSERT_TRUE(
            StartWritingTo(child, {"xclip", "-o", "-selection", "clipboard", "-t", target}, out));
        // Our loop runs while the peer asks: the data is rendered then.
        EXPECT_TRUE(PumpUntil([&] { return child.Wait(0); }));
        EXPECT_EQ(child.ExitCode(), 0);
        const std::string got = ReadFile(out);
        if (std::string(target) == "UTF8_STRING") {
            EXPECT_EQ(got, "Gr\u00FC\u00DFe \u2713");
        } else {
            EXPECT_NE(got.find("UTF8_STRING"), std::string::npos) << got;
            // Pointers within the program are never offered.
            EXPECT_EQ(got.find("SorvexDropShape"), std::string::npos) << got;
        }
    }
}

TEST_F(TGtkDesktopTest, TextOfAnotherProgramIsPastedAsUnicodeText) {
    TTempFolder folder;
    HostProcess::TChild peer;
    ASSERT_TRUE(StartClipboardPeer(peer, folder, "Hallo \u20AC"));
    // Once the peer has the clipboard, ours (from an earlier copy) is gone and the peer's is
    // what a paste takes.
    EXPECT_TRUE(PumpUntil([] {
        return !HostClipboardOwner() && HostIsClipboardFormatAvailable(kClipboardUnicodeText);
    }));
    std::vector<uint8_t> data;
    ASSERT_TRUE(HostGetClipboardData(kClipboardUnicodeText, &data));
    EXPECT_EQ(data, Utf16Record(u"Hallo \u20AC"));
    // The text in code page 1252 as well.
    ASSERT_TRUE(HostGetClipboardData(kClipboardText, &data));
    EXPECT_EQ(data, (std::vector<uint8_t>{'H', 'a', 'l', 'l', 'o', ' ', 0x80, 0}));
    peer.Stop(100);
}

// Other programs name RTF "text/rtf" or "application/rtf": both are the format registered as
// "Rich Text Format", which goes out under both names.
TEST(DesktopClipboardTargets, RtfTargetsAreTheRichTextFormat) {
    const uint32_t rtf = HostRegisterClipboardFormat(u"Rich Text Format");
    ASSERT_NE(rtf, 0u);
    for (const char* target : {"text/rtf", "application/rtf"})
        EXPECT_EQ(HostFormatsOfTarget(target), std::vector<uint32_t>{rtf}) << target;
    EXPECT_EQ(HostTargetsOfFormat(rtf), (std::vector<std::string>{"text/rtf", "application/rtf"}));
    // The bytes go through as they are, both ways.
    const std::string bytes = "{\\rtf1 \\b x\\b0}";
    const std::vector<uint8_t> record = HostRecordOfTarget(rtf, bytes);
    EXPECT_EQ(std::string(record.begin(), record.end()), bytes);
    EXPECT_EQ(HostTargetOfRecord(rtf, record), bytes);
}

TEST_F(TGtkDesktopTest, RtfOfAnotherProgramIsOnTheClipboardAsRichTextFormat) {
    TTempFolder folder;
    const std::string rtf = "{\\rtf1\\ansi Pasted {\\b words}.\\par}";
    HostProcess::TChild peer;
    ASSERT_TRUE(StartClipboardPeer(peer, folder, rtf, "text/rtf"));
    const uint32_t format = HostRegisterClipboardFormat(u"Rich Text Format");
    EXPECT_TRUE(
        PumpUntil([&] { return !HostClipboardOwner() && HostIsClipboardFormatAvailable(format); }));
    std::vector<uint8_t> data;
    ASSERT_TRUE(HostGetClipboardData(format, &data));
    EXPECT_EQ(std::string(data.begin(), data.end()), rtf);
    peer.Stop(100);
}

// What another program copied is a channel of its own for a paste: its types are the clipboard
// formats of the format table, and it hands out their data; a type the clipboard lacks is not
// offered.
TEST_F(TGtkDesktopTest, AnotherProgramsClipboardIsAChannelForAPaste) {
    TEnglishProgramResources english;
    auto* application = new CApplication;
    auto* manager = static_cast<COleMgr*>(application->AcquireOleManager());
    ASSERT_NE(manager, nullptr);
    COleMgr::BuildFormatTable();
    TTempFolder folder;
    HostProcess::TChild peer;
    ASSERT_TRUE(StartClipboardPeer(peer, folder, "from xclip"));
    EXPECT_TRUE(PumpUntil([] {
        return !HostClipboardOwner() && HostIsClipboardFormatAvailable(kClipboardUnicodeText);
    }));
    TempRef<CTransfer> channel(Sorvex::Win::CDataObjectTransfer::Make(nullptr));
    EXPECT_EQ(channel->TypeInfo(kTypeUnicodeText) & 0x1, 0x1);
    EXPECT_EQ(channel->TypeInfo(0x53800), 0) << "no RTF on the clipboard";
    RItem item = channel->GetFlavorData(kTypeUnicodeText);
    ASSERT_FALSE(item.IsEmpty());
    EXPECT_GT(channel->DataSize(kTypeUnicodeText), 0);
    TValueList wanted;
    wanted.AddToList(kTypeTag, uintptr_t{0x53800}, true);
    wanted.AddToList(kTypeTag, uintptr_t{kTypeUnicodeText}, true);
    EXPECT_EQ(channel->MatchType(wanted, nullptr), kTypeUnicodeText);
    channel = TempRef<CTransfer>();
    peer.Stop(100);
    manager->Release();
    application->Release();
    COleMgr::DisposeFormatTable();
}

TEST_F(TGtkDesktopTest, ASilentPeerCostsTheWaitAndNoMore) {
    TTempFolder folder;
    const std::string out = folder.File("out");
    HostProcess::TChild peer;
    ASSERT_TRUE(
        StartWritingTo(peer, {TestBuildPath("tests/desktop_test_display"), "silent-owner"}, out));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(out) == "owner\n"; }));
    Settle(300);
    const uint32_t start = HostTickCount();
    EXPECT_FALSE(HostIsClipboardFormatAvailable(kClipboardUnicodeText));
    const uint32_t waited = HostTickCount() - start;
    EXPECT_GE(waited, kHostPeerDataWaitMs - 100);
    EXPECT_LT(waited, kHostPeerDataWaitMs + 1500);
    peer.Stop(100);
}

// A drop target that keeps what it heard and takes copies.
class TRecordingTarget final : public IHostDropTarget {
public:
    uint32_t DragEnter(IHostClipboardSource& data, uint32_t, POINT, uint32_t allowed) override {
        heard.push_back("enter");
        formats = data.Formats();
        return allowed & kDropEffectCopy;
    }
    uint32_t DragOver(uint32_t, POINT, uint32_t allowed) override {
        if (heard.empty() || heard.back() != "over") heard.push_back("over");
        return allowed & kDropEffectCopy;
    }
    void DragLeave() override { heard.push_back("leave"); }
    uint32_t Drop(IHostClipboardSource& data, uint32_t, POINT point, uint32_t allowed) override {
        heard.push_back("drop");
        dropPoint = point;
        data.Render(kClipboardFileList, &files);
        data.Render(kClipboardUnicodeText, &text);
        return allowed & kDropEffectCopy;
    }
    std::vector<std::string> heard;
    std::vector<uint32_t> formats;
    std::vector<uint8_t> files;
    std::vector<uint8_t> text;
    POINT dropPoint{};
};

// Data of our own drag: Unicode text.
class TTextData final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {kClipboardUnicodeText}; }
    bool Render(uint32_t format, std::vector<uint8_t>* data) override {
        if (format != kClipboardUnicodeText) return false;
        *data = Utf16Record(u"dragged");
        return true;
    }
};

std::string Number(int32_t value) {
    return std::to_string(value);
}

TEST_F(TGtkDesktopTest, ADragBetweenOurWindowsReachesTheTarget) {
    HWND source = Open('S', u"Source", 100, 400, 200, 150);
    HWND target = Open('T', u"Target", 500, 400, 200, 150);
    ASSERT_TRUE(source && target);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(source) && Mapped(target); }));
    TRecordingTarget recorder;
    ASSERT_EQ(RegisterDragDrop(target, &recorder), kDragDropOk);
    EXPECT_EQ(RegisterDragDrop(target, &recorder), kDragDropAlreadyRegistered);

    HostProcess::TChild pointer;
    HostProcess::TCommand command;
    // The pointer stays over our windows (the source's last point is inside it).
    command.arguments = {"xdotool", "mousemove", "200",     "500", "mousedown", "1",   "sleep",
                         "0.3",     "mousemove", "290",     "480", "sleep",     "0.2", "mousemove",
                         "600",     "480",       "sleep",   "0.2", "mousemove", "610", "490",
                         "sleep",   "0.2",       "mouseup", "1"};
    ASSERT_EQ(pointer.Start(command), 0);
    ASSERT_TRUE(PumpUntil([] { return !Logged(kWMLButtonDown, kWMLButtonDown).empty(); }));
    TTextData data;
    uint32_t effect = 0;
    const int32_t result = DoDragDrop(data, kDropEffectCopy | kDropEffectMove, &effect);
    EXPECT_TRUE(PumpUntil([&] { return pointer.Wait(0); }));
    EXPECT_EQ(result, kDragDropDropped);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"enter", "over", "drop"}));
    EXPECT_EQ(recorder.text, Utf16Record(u"dragged"));
    EXPECT_EQ(recorder.dropPoint.x, 610);
    EXPECT_EQ(recorder.dropPoint.y, 490);
    EXPECT_EQ(RevokeDragDrop(target), kDragDropOk);
    EXPECT_EQ(RevokeDragDrop(target), kDragDropNotRegistered);
}

TEST_F(TGtkDesktopTest, ADropOfFilesFromAnotherProgramArrivesAsAFileList) {
    HWND target = Open('T', u"Target", 500, 400, 200, 150);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(target); }));
    TRecordingTarget recorder;
    ASSERT_EQ(RegisterDragDrop(target, &recorder), kDragDropOk);

    TTempFolder folder;
    const std::string out = folder.File("peer");
    HostProcess::TChild peer;
    ASSERT_TRUE(StartWritingTo(peer,
                               {TestBuildPath("tests/desktop_test_peer"), "drag-source", "20", "20",
                                "file:///tmp/dropped%20file.txt"},
                               out));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(out) == "ready\n"; }));
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", "70",    "70",  "mousedown", "1",   "sleep",
                            "0.2",     "mousemove", "90",    "90",  "sleep",     "0.2", "mousemove",
                            "300",     "300",       "sleep", "0.2", "mousemove", "600", "480"}));
    // The button goes up only once the drag is over us: on a busy machine the other program's
    // messages may come late, and a release before them would end the drag nowhere.
    EXPECT_TRUE(NudgeUntil(605, 485, [&] {
        return std::find(recorder.heard.begin(), recorder.heard.end(), "over") !=
               recorder.heard.end();
    }));
    ASSERT_TRUE(RunPumping({"xdotool", "mouseup", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return peer.Wait(0); }));
    EXPECT_EQ(ReadFile(out), "ready\nended " + Number(GDK_ACTION_COPY) + "\n");
    ASSERT_FALSE(recorder.heard.empty());
    EXPECT_EQ(recorder.heard.front(), "enter");
    EXPECT_EQ(recorder.heard.back(), "drop");
    EXPECT_EQ(recorder.formats, (std::vector<uint32_t>{kClipboardFileList}));
    EXPECT_EQ(HostUrisOfFileList(recorder.files), "file:///tmp/dropped%20file.txt\r\n");
    RevokeDragDrop(target);
}

// The pointer's cursor as the server shows it: size, hot spot and straight ARGB pixels.
struct TShownCursor {
    int width = 0, height = 0, xHot = 0, yHot = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Blank() const {
        for (uint32_t pixel : pixels)
            if (pixel >> 24) return false;
        return true;
    }
};

TShownCursor ShownCursor() {
    TShownCursor shown;
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return shown;
    shown.width = image->width;
    shown.height = image->height;
    shown.xHot = image->xhot;
    shown.yHot = image->yhot;
    for (int i = 0; i < image->width * image->height; ++i)
        shown.pixels.push_back(static_cast<uint32_t>(image->pixels[i]));
    XFree(image);
    return shown;
}

TEST_F(TGtkDesktopTest, CursorsAreShownAtThePointer) {
    HWND window = Open('C', u"Cursor", 300, 300, 200, 150);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", "400", "380"}));
    // 16 × 16: black above, white left and clear right below; where both planes are set (the
    // last pixel) the screen would be inverted, which a display cursor draws black.
    uint8_t andPlane[32] = {};
    uint8_t xorPlane[32] = {};
    for (int row = 8; row < 16; ++row) {
        andPlane[row * 2 + 1] = 0xFF;
        xorPlane[row * 2] = 0xFF;
    }
    xorPlane[31] = 0x01;
    HCURSOR made = CreateCursor(nullptr, 3, 4, 16, 16, andPlane, xorPlane);
    ASSERT_NE(made, nullptr);
    SetCursor(made);
    TShownCursor shown;
    ASSERT_TRUE(PumpUntil([&] {
        shown = ShownCursor();
        return shown.width == 16 && shown.height == 16;
    }));
    EXPECT_EQ(shown.xHot, 3);
    EXPECT_EQ(shown.yHot, 4);
    EXPECT_EQ(shown.At(0, 0), 0xFF000000u);
    EXPECT_EQ(shown.At(0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(shown.At(14, 8) >> 24, 0u);
    EXPECT_EQ(shown.At(15, 15), 0xFF000000u);

    // Hidden by the display count, and obscured until the pointer moves.
    HostChangeCursorDisplayCount(-1);
    EXPECT_TRUE(PumpUntil([] { return ShownCursor().Blank(); }));
    HostChangeCursorDisplayCount(+1);
    EXPECT_TRUE(PumpUntil([] { return ShownCursor().width == 16; }));
    HostObscureCursor();
    EXPECT_TRUE(PumpUntil([] { return ShownCursor().Blank(); }));
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", "410", "390"}));
    EXPECT_TRUE(PumpUntil([] { return ShownCursor().width == 16; }));

    // A standard cursor by its number.
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(kIDCIBeam)));
    EXPECT_TRUE(PumpUntil([] {
        const TShownCursor now = ShownCursor();
        return !now.Blank() && !(now.width == 16 && now.xHot == 3 && now.yHot == 4);
    }));
    EXPECT_TRUE(DestroyCursor(made));
    EXPECT_FALSE(DestroyCursor(made));
    EXPECT_EQ(CreateCursor(nullptr, 16, 0, 16, 16, andPlane, xorPlane), nullptr);
    SetCursor(nullptr);
}

TEST_F(TGtkDesktopTest, ADragOfOursGoesOnToAnotherProgram) {
    HWND source = Open('S', u"Source", 100, 600, 200, 150);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(source); }));
    TTempFolder folder;
    const std::string out = folder.File("peer");
    HostProcess::TChild peer;
    ASSERT_TRUE(StartWritingTo(
        peer, {TestBuildPath("tests/desktop_test_peer"), "drop-target", "800", "600"}, out));
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(out) == "ready\n"; }));

    HostProcess::TChild pointer;
    HostProcess::TCommand command;
    command.arguments = {"xdotool", "mousemove", "200",   "700", "mousedown", "1",   "sleep",
                         "0.3",     "mousemove", "250",   "690", "sleep",     "0.2", "mousemove",
                         "500",     "690",       "sleep", "0.3", "mousemove", "840", "640"};
    ASSERT_EQ(pointer.Start(command), 0);
    ASSERT_TRUE(PumpUntil([] { return !Logged(kWMLButtonDown, kWMLButtonDown).empty(); }));
    // Our drag loop runs on this thread; the button goes up from another one, once the other
    // program has seen the drag over it (on a busy machine its answers may come late).
    std::thread release([&] {
        pointer.Wait(15000);
        for (int i = 0; i < 50 && ReadFile(out).find("over") == std::string::npos; ++i)
            RunTool(
                {"xdotool", "mousemove", std::to_string(845 + i % 2 * 5), "645", "sleep", "0.2"});
        RunTool({"xdotool", "mouseup", "1"});
    });
    TTextData data;
    uint32_t effect = 0;
    const int32_t result = DoDragDrop(data, kDropEffectCopy, &effect);
    release.join();
    EXPECT_TRUE(PumpUntil([&] { return peer.Wait(0); }));
    EXPECT_EQ(result, kDragDropDropped);
    EXPECT_EQ(effect, kDropEffectCopy);
    EXPECT_EQ(ReadFile(out), "ready\nover\ngot dragged\n");
}

TEST(DesktopClipboardForms, FileListsAndWesternTextGoBothWays) {
    const std::string uris = "file:///tmp/a%20b.txt\r\n# a comment\r\nhttp://example.invalid/x\r\n"
                             "file:///tmp/%C3%A9.txt\r\n";
    const std::vector<uint8_t> list = HostFileListOfUris(uris);
    ASSERT_GE(list.size(), 20u);
    EXPECT_EQ(list[0], 20); // the paths follow the record
    EXPECT_EQ(list[16], 1); // as UTF-16
    EXPECT_EQ(HostUrisOfFileList(list), "file:///tmp/a%20b.txt\r\nfile:///tmp/%C3%A9.txt\r\n");
    // A record that points past its end gives nothing.
    std::vector<uint8_t> broken = list;
    broken[0] = 0xFF;
    broken[1] = 0xFF;
    EXPECT_EQ(HostUrisOfFileList(broken), "");
    EXPECT_EQ(HostUrisOfFileList({1, 2, 3}), "");

    EXPECT_EQ(HostWesternTextOfUtf8("\u20AC \u00E9 \u4E00"),
              (std::vector<uint8_t>{0x80, ' ', 0xE9, ' ', '?', 0}));
    EXPECT_EQ(HostUtf8OfWesternText({0x80, 0x9F, 0xE9, 0x81, 0}), "\u20AC\u0178\u00E9?");
}

// A framework dialog and a palette on the display: both appear with their titles, and a click
// into the palette leaves the frame the active window of our window manager (the virtual
// server runs no window manager of its own to ask).
// A palette that counts the clicks that reach it.
class CGtkNotingPalette final : public CWinFloatingWindow {
public:
    using CWinFloatingWindow::CWinFloatingWindow;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override {
        if (message == kWMMouseActivate) ++clicks;
        return CWinFloatingWindow::WindowProc(window, message, wParam, lParam, result, context);
    }
    int clicks = 0;
};

TEST_F(TGtkDesktopTest, FrameworkDialogAndPaletteAppearAndThePaletteTakesNoActivation) {
    struct TKernel {
        TKernel() { CClassList::FirstStart(); }
        ~TKernel() { CClassList::ShutDown(); }
    } kernel;
    TempRef<CDesktop> desktop(new CDesktop);
    HWND frame = Open('F', u"Vorlano Frame", 40, 40, 500, 400);
    ASSERT_NE(frame, nullptr);
    desktop->SetFrameWindow(frame);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(frame); }));

    struct TMade {
        CWindow* window = nullptr;
        CWinPopupWindow* impl = nullptr;
        ~TMade() {
            if (impl) impl->DestroyWinWindow(true);
            if (window) window->Release();
        }
    } dialog, palette;
    const auto make = [](TMade* m, int8_t kind, const char* title, int32_t x, int32_t y) {
        m->window = new CWindow(nullptr, kind, CWindow::TOwnPlatformSide{});
        m->window->SetLocation(TPoint(IntToFixed(x), IntToFixed(y)));
        m->window->SetSizeDirect(TPoint(IntToFixed(220), IntToFixed(140)));
        m->window->SetVisibleOnScreen(true);
        TempRef<IVLUnknown> outer(m->window->AcquireAggregation(IID_IVLUnknown));
        m->impl = kind > 100 ? new CGtkNotingPalette(m->window, outer.Get())
                             : new CWinPopupWindow(m->window, outer.Get());
        CStr text(title);
        m->impl->InitWindow(m->window, 0, &text);
        m->impl->Release(); // the aggregate keeps it
    };
    make(&dialog, 60, "Vorlano Dialog", 600, 100);
    make(&palette, 110, "Vorlano Palette", 600, 400);
    dialog.impl->CreateWinWindows(desktop.Get());
    palette.impl->CreateWinWindows(desktop.Get());
    HWND dialogWindow = dialog.impl->WinWindow();
    HWND paletteWindow = palette.impl->WinWindow();
    ASSERT_NE(dialogWindow, nullptr);
    ASSERT_NE(paletteWindow, nullptr);
    dialog.impl->FixVisibility();
    palette.impl->FixVisibility();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(dialogWindow) && Mapped(paletteWindow); }));
    const auto name = [](HWND window) {
        return Tool({"xdotool", "getwindowname", std::to_string(HostGtkWindowId(window))});
    };
    EXPECT_EQ(name(dialogWindow), "Vorlano Dialog\n");
    EXPECT_EQ(name(paletteWindow), "Vorlano Palette\n");

    SetActiveWindow(frame);
    ASSERT_EQ(GetActiveWindow(), frame);
    RECT box;
    GetWindowRect(paletteWindow, &box);
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", std::to_string((box.left + box.right) / 2),
                            std::to_string((box.top + box.bottom) / 2), "click", "1"}));
    // However late a loaded machine delivers the click, it is judged only once it came.
    auto* noting = static_cast<CGtkNotingPalette*>(palette.impl);
    ASSERT_TRUE(PumpUntil([&] { return noting->clicks > 0; }));
    Settle(300);
    EXPECT_EQ(GetActiveWindow(), frame);
    WINDOWINFO info;
    ASSERT_TRUE(GetWindowInfo(paletteWindow, &info));
    EXPECT_EQ(info.dwWindowStatus, kWSActiveCaption);
}

// ---- a watched area of a framework window on the display ----

constexpr char16_t kWatchedClass[] = u"VorlanoWatchedWindow";

// What the watched window's default processing saw of the pointer.
int sWatchedMoves = 0;
int sWatchedLeaves = 0;

LRESULT WatchedDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMMouseMove) ++sWatchedMoves;
    if (message == kWMMouseLeave) ++sWatchedLeaves;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The behaviour of a framework view with a top-level of its own at (320, 240), 200 x 150.
class CGtkWatchedBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        TempRef<Sorvex::Win::IWindowProcRegistry> registry(
            CreateWindowProcRegistry(&WatchedDefault, false));
        HWND made = CreateWindowExW(0, kWatchedClass, u"Vorlano Watched", kWSPopup | kWSVisible,
                                    320, 240, 200, 150, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// Counts the leaves it is told of.
class XGtkLeaveClient final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IMouseInRegionWatcherEvent>> {
public:
    void MouseLeft() override { ++left; }
    int left = 0;
};

// The whole client area is watched, so only the pointer leaving the top-level on the display can
// end the watch: no move of ours ever lies outside the area.
TEST_F(TGtkDesktopTest, AWatchOverAFrameworkWindowEndsWhenThePointerLeavesItsTopLevel) {
    struct TKernel {
        TKernel() { CClassList::FirstStart(); }
        ~TKernel() { CClassList::ShutDown(); }
    } kernel;
    sWatchedMoves = sWatchedLeaves = 0;
    WNDCLASSEXW description;
    description.lpfnWndProc = &WinWindowProc;
    description.lpszClassName = kWatchedClass;
    ASSERT_NE(RegisterClassExW(&description), 0);
    struct TScene {
        CContainer* desktop = new CContainer;
        CContainer* root = new CContainer;
        CWinWindowBehavior* behaviour = nullptr;
        ~TScene() {
            if (behaviour) behaviour->DestroyWinWindow(true);
            root->Release();
            desktop->Release();
            UnregisterClassW(kWatchedClass, nullptr);
        }
    } scene;
    scene.desktop->SetSizeDirect(TPoint(IntToFixed(1920), IntToFixed(1080)));
    scene.root->SetLocation(TPoint(IntToFixed(320), IntToFixed(240)));
    scene.root->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(150)));
    scene.desktop->AddSubView(scene.root, nullptr, 0);
    scene.root->SetVisibleOnScreen(true);
    TempRef<IVLUnknown> outer(scene.root->AcquireAggregation(IID_IVLUnknown));
    scene.behaviour = new CGtkWatchedBehavior(scene.root, 0, outer.Get());
    scene.behaviour->AddTo(scene.root);
    scene.behaviour->Release(); // the aggregate keeps it
    scene.behaviour->CreateWinWindows(nullptr);
    HWND window = scene.behaviour->WinWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    ASSERT_TRUE(NudgeUntil(origin.x + 100, origin.y + 75, [&] { return sWatchedMoves > 0; }));

    auto* client = new XGtkLeaveClient;
    TempRef<XGtkLeaveClient> hold(client);
    TRect area(0, 0, IntToFixed(200), IntToFixed(150));
    TempRef<Sorvex::IMouseInRegionWatcher> watcher(static_cast<Sorvex::IMouseInRegionWatcher*>(
        scene.root->CreateWatcher(RShape(kShapeRect, &area, kShapeCopy), 0)));
    ASSERT_TRUE(watcher);
    auto* impl = static_cast<XWinMouseInRegionWatcher*>(watcher.Get());
    ASSERT_EQ(scene.behaviour->CurrentWatcher(), impl);
    watcher->Start(client);
    // The start timer runs in our loop; then the leave is tracked.
    ASSERT_TRUE(PumpUntil([&] { return impl->Tracking(); }));
    // Moves inside keep the watch.
    ASSERT_TRUE(RunPumping(
        {"xdotool", "mousemove", std::to_string(origin.x + 20), std::to_string(origin.y + 20)}));
    Settle();
    ASSERT_EQ(client->left, 0);
    ASSERT_EQ(sWatchedLeaves, 0);
    ASSERT_TRUE(RunPumping({"xdotool", "mousemove", "5", "5"}));
    EXPECT_TRUE(PumpUntil([&] { return client->left > 0; }));
    Settle();
    EXPECT_EQ(client->left, 1);
    EXPECT_EQ(scene.behaviour->CurrentWatcher(), nullptr);
    EXPECT_FALSE(impl->Tracking());
}

} // namespace

// ---- the application frame on the display ----

namespace {

// Frame preferences kept in memory, so that the test touches no preferences file.
class XGtkFramePrefs final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IRuntimeService>> {
public:
    XGtkFramePrefs() {
        TempRef<Sorvex::ICollectionService> collections(Sorvex::AcquireCollectionService());
        if (collections)
            root = static_cast<Sorvex::IMutableDictionary*>(collections->CreateObject(
                Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0));
    }
    ~XGtkFramePrefs() override {
        if (root) root->Release();
    }
    void Unused(int32_t) override {}
    IVLUnknown* AcquirePreferences(const TGUID& iid) override {
        return root ? root->AcquireInterface(iid) : nullptr;
    }
    IVLUnknown* AcquirePreferenceKeys(const TGUID&) override { return nullptr; }
    void EditPreferences(bool) override {}

private:
    Sorvex::IMutableDictionary* root = nullptr;
};

} // namespace

class TGtkFrameTest : public TGtkDesktopTest {
protected:
    void SetUp() override {
        TGtkDesktopTest::SetUp();
        if (IsSkipped()) return;
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        english = std::make_unique<TEnglishProgramResources>();
        prefs = new XGtkFramePrefs;
        Registry()->RegisterService(kRuntimeServiceId,
                                    static_cast<Sorvex::IRuntimeService*>(prefs));
        app = new CApplication;
    }
    void TearDown() override {
        if (frame) frame->Release();
        if (app) app->Release();
        if (prefs) {
            Registry()->UnregisterService(kRuntimeServiceId,
                                          static_cast<Sorvex::IRuntimeService*>(prefs));
            prefs->Release();
        }
        english.reset();
        if (app) CClassList::ShutDown();
        TGtkDesktopTest::TearDown();
    }
    static TempRef<ISorvexServiceRegistry> Registry() {
        return TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    }

    std::unique_ptr<TEnglishProgramResources> english;
    XGtkFramePrefs* prefs = nullptr;
    CApplication* app = nullptr;
    CMDIFrame* frame = nullptr;
};

TEST_F(TGtkFrameTest, TheFrameAppearsMaximisedWithTheStandardNameAsTitle) {
    frame = new CMDIFrame(static_cast<CDesktop*>(nullptr));
    frame->InitFrame(nullptr, 1);
    frame->SetVisibleOnScreen(true);
    frame->FixVisibility();
    HWND window = frame->FrameWindow();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    EXPECT_TRUE(IsZoomed(window));
    const RECT work = HostPrimaryWorkArea();
    std::string info;
    EXPECT_TRUE(PumpUntil([&] {
        info = WindowInfo(window);
        return InfoNumber(info, "Width:") == work.right - work.left &&
               InfoNumber(info, "Height:") == work.bottom - work.top;
    })) << info;
    EXPECT_EQ(InfoNumber(info, "Absolute upper-left X:"), work.left) << info;
    EXPECT_NE(info.find("\"Vorlano\""), std::string::npos) << info;
    // Its normal place is the work area inset by a tenth on every side.
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    const int32_t w = work.right - work.left, h = work.bottom - work.top;
    EXPECT_EQ(placement.rcNormalPosition, (RECT{work.left + w / 10, work.top + h / 10,
                                                work.right - w / 10, work.bottom - h / 10}));
}

TEST_F(TGtkFrameTest, AClickOnTheDrawnCloseBoxAsksTheFrameToCloseAndTheFrameStays) {
    frame = new CMDIFrame(static_cast<CDesktop*>(nullptr));
    frame->InitFrame(nullptr, 1);
    frame->SetVisibleOnScreen(true);
    frame->FixVisibility();
    HWND window = frame->FrameWindow();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    // The dispatchers are not started: the application's posts stay queued.
    app->MakeDispatchers();
    CMsgQueue* queue = app->MsgDispatcher()->MainQueue();
    ASSERT_EQ(queue->Count(), 0);

    // The close box of the caption we draw: found by hit-testing along the caption.
    RECT outer{};
    GetWindowRect(window, &outer);
    POINT box{-1, -1};
    for (int32_t y = outer.top; y < outer.top + 60 && box.x < 0; ++y)
        for (int32_t x = outer.right - 1; x > outer.right - 120; --x) {
            const LPARAM at = static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
            if (SendMessageW(window, kWMNCHitTest, 0, at) == kHTClose) {
                box = POINT{x - 3, y + 3};
                break;
            }
        }
    ASSERT_GE(box.x, 0) << "no close box on the caption";
    ASSERT_TRUE(RunPumping(
        {"xdotool", "mousemove", std::to_string(box.x), std::to_string(box.y), "click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return queue->Count() > 0; })) << "no quit message";
    Settle();
    ASSERT_EQ(queue->Count(), 1);
    const TMsgQueueElement* posted = queue->First();
    ASSERT_EQ(posted->kind, kElementMessage);
    EXPECT_EQ(posted->message->MessageTag(), 0x0007D1F4u);
    EXPECT_EQ(posted->message->Sender(), frame);
    EXPECT_EQ(posted->receiver, app);
    EXPECT_TRUE(IsWindow(window)) << "the frame stays";
    EXPECT_TRUE(IsWindowVisible(window));
}

// The desktop's frame with a document window whose control has help: context-help mode from the
// frame, a click on the control and a key, all through the display.
class TGtkContextHelpTest : public TGtkFrameTest {
protected:
    void SetUp() override {
        TGtkFrameTest::SetUp();
        if (IsSkipped()) return;
        desktop = new CDesktop;
        desktop->SetVisibleOnScreen(true);
        desktop->InitDesktop(1);
        desktopFrame = static_cast<CMDIFrame*>(desktop->Frame());
    }
    void TearDown() override {
        if (document) {
            document->CloseWindow(1);
            document->Release();
        }
        if (desktop) {
            desktop->ReleaseFrame();
            if (desktopFrame) desktop->RemoveSubView(desktopFrame, 0);
            desktop->Release();
        }
        TGtkFrameTest::TearDown();
    }
    // The balloon on the screen, or null.
    static HWND Balloon() {
        for (HWND top = GetWindow(GetDesktopWindow(), kGWChild); top;
             top = GetWindow(top, kGWHwndNext)) {
            char16_t name[32] = {};
            GetClassNameW(top, name, 32);
            if (std::u16string(name) == u"WinHelpWindow" && IsWindowVisible(top)) return top;
        }
        return nullptr;
    }

    CDesktop* desktop = nullptr;
    CMDIFrame* desktopFrame = nullptr;
    CWindow* document = nullptr;
};

TEST_F(TGtkContextHelpTest, AClickOnAControlInContextHelpModeShowsItsBalloonAndAKeyClosesIt) {
    ASSERT_NE(desktopFrame, nullptr);
    desktopFrame->SetChildsMaximized(false);
    desktopFrame->FixVisibility();
    HWND frameWindow = desktopFrame->FrameWindow();
    ASSERT_TRUE(PumpUntil([&] { return Mapped(frameWindow); }));
    desktopFrame->LayoutToWindow();
    document = new CWindow(nullptr, 80);
    TempRef<CStr> title(CStr::Create("Report"));
    document->Init(0, title.Get());
    document->SetSizeDirect(::TPoint(IntToFixed(400), IntToFixed(300)));
    document->SetVisible(true);
    auto* control = new CView;
    control->SetLocation(::TPoint(IntToFixed(60), IntToFixed(50)));
    control->SetSizeDirect(::TPoint(IntToFixed(160), IntToFixed(40)));
    document->AddSubView(control, nullptr, 0);
    control->Release();
    TempRef<CStr> help(CStr::Create("[^0Print...`Prints the document]"));
    CView::RegisterHelpTextStr(control, help.Get());
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        document->AcquireInterface(IID_IWinWindowAccess)));
    ASSERT_NE(access.Get(), nullptr);
    HWND documentWindow = access->WinWindow();
    ASSERT_NE(documentWindow, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(documentWindow); }));
    Settle();
    POINT at{140, 70};
    ClientToScreen(documentWindow, &at);

    // The frame enters context-help mode as the tool starts (the mode's loop runs until the
    // click comes); the click on the control asks for its help.
    PostMessageW(frameWindow, kWMSysCommand, kSCContextHelp, 0);
    ASSERT_TRUE(RunPumping(
        {"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}));
    ASSERT_TRUE(PumpUntil([] { return Balloon() != nullptr; })) << "no balloon";
    HWND balloon = Balloon();
    EXPECT_FALSE(desktopFrame->ContextHelpMode());
    ASSERT_TRUE(PumpUntil([&] { return Mapped(balloon); }));
    RECT place{};
    GetWindowRect(balloon, &place);
    EXPECT_LE(std::abs((place.left + place.right) / 2 - at.x), 1) << "centred on the click";
    EXPECT_EQ(place.top, at.y + 10) << "10 pixels below it";
    // A key press closes it.
    ASSERT_TRUE(RunPumping({"xdotool", "key", "a"}));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(balloon); })) << "the key leaves it open";
    CView::RemoveHelpText(control);
}
