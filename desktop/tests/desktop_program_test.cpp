// The program on the desktop as a user meets it: vorlano started under the X server that ctest
// starts with xvfb-run, driven with xdotool and read back with xwininfo and screenshots. Each test
// gives the program a home and XDG folders of its own.
#include "host/acquisition/image_acquisition.h"
#include "host/kernel/tick_count.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "runtime/entry/crash_handler.h"
#include "testing/program_process.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a step waits for the display at the most; a step that is done stops waiting.
constexpr uint32_t kWaitMs = 20000;
// A path typed into a file dialog: how often it is typed before the test gives up, how long the
// entry's read-back may take, and how long the dialog may stay after Return before it gets Return
// again.
constexpr int kPathAttempts = 4;
constexpr uint32_t kReadMs = 15000;
constexpr uint32_t kReturnAgainMs = 4000;
// The height of the file dialog's location (or name) entry from its top edge.
constexpr int kPathEntryY = 24;
constexpr char kFrameTitle[] = "^Vorlano$";
// The system's titles of its open and save dialogs.
constexpr char kFileDialogTitles[] = "^(Open|Save As)$";
// The Window menu when it lists no window: its border, its own commands (Show Inventory,
// Master Pages, File Browser) and its palette list (a separator and the Formatting, Symbols,
// Formula, Insert Function, AutoText, Chart Objects, Fonts and Styles palettes), below the
// height that a listed window (a separator and an item) adds.
constexpr int kNoWindowsListedHeight = 257;
// Where a pull-down under the menu bar is looked for, in pixels right of the frame's left edge
// that its left edge lies beyond: past the File menu's (which opens at the frame's edge), or
// from the frame's edge on for the File menu itself.
constexpr int kPullDownsFrom = 20;
constexpr int kFileMenuFrom = -1;
// How long the start's listing of the scanners may take to begin, and to end (a bound against
// a hang only: the network's listing probes the network for some seconds), at the most.
constexpr uint32_t kListingAppearsMs = 10000;
constexpr uint32_t kListingEndsMs = 60000;
// The thread that the USB library starts for its events (the scanner library's USB backends use
// it), and the file of one such backend, whose USB access starts it.
constexpr char kUsbEventThread[] = "libusb_event";
constexpr char kUsbBackend[] = "genesys";

std::string Tool(const std::vector<std::string>& arguments, bool* ok = nullptr,
                 uint32_t timeoutMs = 10000) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = timeoutMs;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    if (ok) *ok = result.Succeeded();
    return result.Succeeded() ? result.output : std::string();
}

bool WaitUntil(const std::function<bool()>& done, uint32_t ms = kWaitMs) {
    const uint32_t start = HostTickCount();
    while (!done()) {
        if (HostTickCount() - start > ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The X windows whose name matches, shown on the screen.
std::string FindWindows(const std::string& pattern) {
    return Tool({"xdotool", "search", "--onlyvisible", "--name", pattern});
}

// The number after `label` in xwininfo's report, or -1.
int InfoNumber(const std::string& info, const std::string& label) {
    const size_t at = info.find(label);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
}

// The number of colours of a part of a picture (ImageMagick), or -1.
int Colours(const std::string& picture, const std::string& crop) {
    std::vector<std::string> arguments{"convert", picture};
    if (!crop.empty()) arguments.insert(arguments.end(), {"-crop", crop, "+repage"});
    arguments.insert(arguments.end(), {"-format", "%k", "info:"});
    const std::string answer = Tool(arguments);
    return answer.empty() ? -1 : std::atoi(answer.c_str());
}

class TProgramOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || Tool({"xdotool", "version"}).empty())
            GTEST_SKIP() << "no X server or no xdotool: the program's desktop tests need both "
                            "(ctest runs them under xvfb-run)";
        home = std::filesystem::temp_directory_path() /
               ("vorlano-desktop-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        // A key xdotool holds while a loaded machine does not run the program must not repeat.
        Tool({"xset", "r", "off"});
        KeepStartDocument(true);
    }
    // The file browser's settings in the test's home: with `keep`, a start without documents
    // makes a new document, as the tests of the document windows expect; without, the settings
    // are the program's defaults, which show the file browser.
    void KeepStartDocument(bool keep) {
        const std::filesystem::path settings =
            home / ".config" / "Vorlano 6" / "Vorlano 6 File Browser.xml";
        std::filesystem::remove(settings);
        if (!keep) return;
        std::ifstream in(TestSourcePath("resources/Vorlano/Vestrel.xml"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string key = "<key>OpenVestrelForNew</key>";
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos);
        const size_t value = text.find("<true/>", at);
        ASSERT_NE(value, std::string::npos);
        text.replace(value, 7, "<false/>");
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << text;
    }
    void TearDown() override {
        for (HostProcess::TChild& child : started)
            if (child.State() == HostProcess::TChildState::kRunning) child.Stop(3000);
        started.clear();
        if (HasFailure())
            for (const std::string& log : logs) {
                std::ifstream in(log);
                std::stringstream text;
                text << in.rdbuf();
                std::printf("---- %s\n%s\n", log.c_str(), text.str().c_str());
            }
        if (!home.empty()) std::filesystem::remove_all(home);
    }

    std::string Home(const std::string& name = "") const { return (home / name).string(); }

    // Starts vorlano with the test's folders and the arguments.
    HostProcess::TChild& Start(const std::vector<std::string>& arguments = {}) {
        HostProcess::TCommand command;
        command.arguments = {"/usr/bin/env", "HOME=" + Home(), "XDG_CONFIG_HOME=" + Home(".config"),
                             "XDG_DATA_HOME=" + Home(".local/share"),
                             "XDG_CACHE_HOME=" + Home(".cache"), "XDG_RUNTIME_DIR=" + Home("run"),
                             "NO_AT_BRIDGE=1",
                             // The program's own leaks are the sanitizer tests' business.
                             "ASAN_OPTIONS=detect_leaks=0"};
        command.arguments.insert(command.arguments.end(), environment.begin(), environment.end());
        command.arguments.push_back(TestBuildPath("program/vorlano"));
        command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
        // What the program writes goes to a file of the test, shown when a test fails.
        const std::string log = Home("output-" + std::to_string(started.size()) + ".txt");
        command.output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        command.errors = command.output;
        started.emplace_back();
        EXPECT_EQ(started.back().Start(command), 0);
        if (command.output >= 0) ::close(command.output);
        logs.push_back(log);
        return started.back();
    }
    // The frame window's id once it is mapped, or empty.
    std::string WaitForFrame() {
        std::string found;
        WaitUntil([&] {
            std::istringstream lines(FindWindows(kFrameTitle));
            std::getline(lines, found);
            return !found.empty();
        });
        frameWindow = found;
        return found;
    }
    // A key (or keys) typed into the program after a click on the frame's empty client area
    // (a menu that closed leaves the keyboard to the next click).
    static void Key(const std::string& keys) {
        Tool({"xdotool", "mousemove", "1000", "600", "click", "1"});
        Tool({"xdotool", "key", "--delay", "50", keys});
    }
    static bool Ended(HostProcess::TChild& child, uint32_t ms = kWaitMs) {
        return WaitUntil([&] { return child.Wait(0); }, ms);
    }
    // The height of the pull-down open under the frame's menu bar, or -1 for none: one whose
    // left edge lies more than `from` pixels right of the frame's (the File menu's stands at
    // the frame's left edge).
    static int PullDownHeight(int x, int y, int from = kPullDownsFrom) {
        std::istringstream lines(Tool({"xwininfo", "-root", "-children"}));
        for (std::string line; std::getline(lines, line);) {
            // A top-level of ours beside the frame, under the bar.
            if (line.find("\"vorlano\"") == std::string::npos) continue;
            const size_t geometry = line.find_last_of(')');
            int w = 0, h = 0, left = 0, top = 0;
            if (geometry == std::string::npos ||
                std::sscanf(line.c_str() + geometry + 1, " %dx%d+%d+%d", &w, &h, &left, &top) != 4)
                continue;
            if (top > y + 30 && top < y + 80 && left > x + from && left < x + 600) return h;
        }
        return -1;
    }
    // The height of the Window menu's pull-down, opened with a click on its title and closed
    // again with Escape, or -1.
    int WindowMenuHeight(const std::string& frame) {
        const std::string info = Tool({"xwininfo", "-id", frame});
        const int x = InfoNumber(info, "Absolute upper-left X:");
        const int y = InfoNumber(info, "Absolute upper-left Y:");
        const auto closed = [&] {
            if (PullDownHeight(x, y) < 0) return true;
            Tool({"xdotool", "key", "Escape"});
            return false;
        };
        WaitUntil(closed, 5000);
        // A click on the empty client area first: a menu closed with Escape leaves the frame's
        // input to the next click.
        Tool({"xdotool", "mousemove", std::to_string(x + 1000), std::to_string(y + 600), "click",
              "1"});
        // The Window menu is the bar's tenth title, after File, Edit, Text, Draw, Arrange, Sheet,
        // Chart, Sound and Format.
        Tool({"xdotool", "mousemove", std::to_string(x + 462), std::to_string(y + 37), "click",
              "1"});
        int height = -1;
        WaitUntil([&] { return (height = PullDownHeight(x, y)) >= 0; }, 5000);
        WaitUntil(closed, 5000);
        Tool({"xdotool", "mousemove", std::to_string(x + 1000), std::to_string(y + 600), "click",
              "1"});
        return height;
    }

    // A document of the program at `name` in the test's home: the home document that a headless
    // session of another home makes (the display is not touched).
    std::string MakeDocument(const std::string& name) {
        const std::filesystem::path ownHome = home;
        home = ownHome / "maker";
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        KeepStartDocument(true);
        const std::string made = Home(".config/Vorlano 6/Vorlano 6 Home.vld");
        {
            HostProcess::TChild& maker = Start({"--headless"});
            // Running once it catches SIGTERM (its main loop handles the session's end).
            EXPECT_TRUE(WaitUntil([&] { return ProcessCatchesSignal(maker.Pid(), SIGTERM); }));
            EXPECT_EQ(::kill(maker.Pid(), SIGTERM), 0);
            EXPECT_TRUE(Ended(maker));
            EXPECT_EQ(maker.ExitCode(), 0);
        }
        home = ownHome;
        const std::string document = Home(name);
        std::error_code failed;
        std::filesystem::copy_file(made, document, failed);
        EXPECT_FALSE(failed) << made << ": " << failed.message();
        return document;
    }
    // Whether the native file dialog is up: a large top-level of the program titled as the
    // system titles its open and save dialogs.
    static bool FileDialogShown() {
        std::istringstream lines(Tool({"xwininfo", "-root", "-children"}));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("\"Open\": (\"vorlano\"") == std::string::npos &&
                line.find("\"Save As\": (\"vorlano\"") == std::string::npos)
                continue;
            const size_t geometry = line.find_last_of(')');
            int w = 0, h = 0;
            if (geometry != std::string::npos &&
                std::sscanf(line.c_str() + geometry + 1, " %dx%d", &w, &h) == 2 && w > 300 &&
                h > 200)
                return true;
        }
        return false;
    }
    // What the file dialog's focused entry holds, read through the PRIMARY selection: Ctrl+A
    // (with `select`) selects the whole entry, which makes the program the selection's owner,
    // and xclip asks for its text. The program answers once it has handled every key sent before
    // the question, so the answer is the entry after them all; none while no window owns the
    // selection (the keys not handled yet, or the entry gone) or the program does not answer.
    static std::optional<std::string> EntryText(bool select = true) {
        if (select) Tool({"xdotool", "key", "ctrl+a"});
        const uint32_t start = HostTickCount();
        for (;;) {
            bool ok = false;
            const std::string text = Tool({"xclip", "-o", "-selection", "primary"}, &ok, kReadMs);
            if (ok) return text;
            if (HostTickCount() - start > kReadMs) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Pastes the path into the file dialog's entry (Ctrl+L gives the keys to the location entry,
    // or a save dialog's name entry; Ctrl+A makes the path replace the whole field) and reads the
    // entry back, pasting again until it holds exactly the path. Pasted, the path comes in one
    // piece: typed key by key, each folder on the way was completed as it grew (the shared
    // temporary folder holds many of other runs), and on a loaded machine the completion pop-up
    // took keys and could keep every key until a click closed it. Keys may still be lost (sent
    // before the entry has the focus), hence the read-back.
    // `focus`, when given, gives the entry the keys first. Then Return until the dialog goes:
    // a dialog still there a while after Return, holding the path once the program has handled
    // the keys so far (the selection's read says so), lost the Return (the completion pop-up
    // takes it to close itself). Answers whether the dialog went.
    static bool EnterPath(const std::string& path, const std::function<void()>& focus = {}) {
        for (int attempt = 0; attempt < kPathAttempts; ++attempt) {
            // The dialog takes the display's keyboard focus (without a window manager it stays
            // with the frame).
            std::istringstream found(FindWindows(kFileDialogTitles));
            std::string dialog;
            if (std::getline(found, dialog) && !dialog.empty())
                Tool({"xdotool", "windowfocus", "--sync", dialog});
            if (focus) {
                focus();
            } else if (attempt > 0 && !dialog.empty()) {
                // A completion pop-up left open holds every key: a click on the location entry
                // closes it.
                const std::string info = Tool({"xwininfo", "-id", dialog});
                const int x = InfoNumber(info, "Absolute upper-left X:");
                const int y = InfoNumber(info, "Absolute upper-left Y:");
                const int w = InfoNumber(info, "Width:");
                Tool({"xdotool", "mousemove", "--sync", std::to_string(x + w / 2),
                      std::to_string(y + kPathEntryY), "click", "1"});
            }
            if (!PutOnClipboard(path)) return false;
            Tool({"xdotool", "key", "--delay", "50", "ctrl+l", "ctrl+a", "ctrl+v"});
            const std::optional<std::string> held = EntryText();
            if (held == path) return AcceptPath(path);
            if (!FileDialogShown()) return false;
            const std::string shot = KeepScreenshot("path-" + std::to_string(attempt));
            std::printf("the dialog's entry held '%s' after '%s' was typed (screenshot %s); "
                        "typed again\n",
                        held ? held->c_str() : "(nothing)", path.c_str(), shot.c_str());
        }
        return false;
    }
    // Makes the text the display's clipboard, as a user's copy does: xclip keeps it until
    // another program takes the clipboard or the display ends (its output goes nowhere, so that
    // the part of it that stays does not hold the run open).
    static bool PutOnClipboard(const std::string& text) {
        bool ok = false;
        Tool({"/bin/sh", "-c", "printf %s \"$1\" | xclip -selection clipboard -i >/dev/null 2>&1",
              "sh", text},
             &ok);
        return ok;
    }
    // A screenshot of the display kept in the build tree for a failure's report (the last one of
    // each test and attempt: a later run writes over it); its path.
    static std::string KeepScreenshot(const std::string& name) {
        const std::filesystem::path folder = TestBuildPath("tests/desktop_program_shots");
        std::error_code failed;
        std::filesystem::create_directories(folder, failed);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string shot = (folder / (test + "-" + name + ".png")).string();
        Tool({"import", "-window", "root", shot});
        return shot;
    }
    static bool AcceptPath(const std::string& path) {
        Tool({"xdotool", "key", "Return"});
        const uint32_t start = HostTickCount();
        uint32_t pressed = start;
        while (FileDialogShown()) {
            if (HostTickCount() - start > kWaitMs) return false;
            if (HostTickCount() - pressed > kReturnAgainMs && EntryText(false) == path &&
                EntryText(false) == path && FileDialogShown()) {
                std::printf("the file dialog still open after Return; Return again\n");
                Tool({"xdotool", "key", "Return"});
                pressed = HostTickCount();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // File > Open… with Ctrl+O, the path typed into the native dialog's location entry and
    // Return.
    static bool OpenThroughTheDialog(const std::string& path) {
        Key("ctrl+o");
        if (!WaitUntil(&FileDialogShown)) return false;
        return EnterPath(path);
    }

    // Waits until the start's document window shows inside the frame's client area, which is
    // one colour without it: while a menu is open the program's threads wait, so that the
    // menus are looked at only once the start is over.
    bool WaitForStartDocument(const std::string& frame) {
        const std::string info = Tool({"xwininfo", "-id", frame});
        const int x = InfoNumber(info, "Absolute upper-left X:");
        const int y = InfoNumber(info, "Absolute upper-left Y:");
        const std::string shot = Home("start.png");
        return WaitUntil([&] {
            Tool({"import", "-window", "root", shot});
            return Colours(shot,
                           "600x400+" + std::to_string(x + 8) + "+" + std::to_string(y + 52)) > 1;
        });
    }
    // Types `text` into the start document's text frame, which changes the document.
    static void TypeIntoStartDocument(const std::string& frame, const std::string& text) {
        const std::string info = Tool({"xwininfo", "-id", frame});
        const int x = InfoNumber(info, "Absolute upper-left X:");
        const int y = InfoNumber(info, "Absolute upper-left Y:");
        Tool({"xdotool", "mousemove", "--sync", std::to_string(x + 150), std::to_string(y + 200),
              "click", "1"});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Tool({"xdotool", "type", "--delay", "100", text});
    }
    // The Window menu's height once it is higher than `than` (a window more is listed), or the
    // last height seen when the wait is over.
    int WindowMenuHigherThan(const std::string& frame, int than) {
        int height = -1;
        WaitUntil([&] { return (height = WindowMenuHeight(frame)) > than; });
        return height;
    }

    // Whether top-level window `a` stands in front of `b` (xwininfo lists the front first).
    static bool InFrontOf(const std::string& a, const std::string& b) {
        std::istringstream lines(Tool({"xwininfo", "-root", "-children"}));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string id;
            fields >> id;
            if (id.rfind("0x", 0) != 0) continue;
            // xdotool names windows in decimal.
            const std::string decimal = std::to_string(std::stoul(id, nullptr, 16));
            if (decimal == a) return true;
            if (decimal == b) return false;
        }
        return false;
    }

    // The place of a top-level of the program titled `title` (an xwininfo line holds
    // `"<title>": ("vorlano"`; an empty title: any but the frame, which an alert shares its
    // title with), shown, and larger than `least` pixels both ways, with its id (in decimal, as
    // xdotool names windows) when asked: false while there is none.
    bool TopLevelPlace(const std::string& title, int least, int* x, int* y, int* w, int* h,
                       std::string* id = nullptr) const {
        std::istringstream lines(Tool({"xwininfo", "-root", "-children"}));
        for (std::string line; std::getline(lines, line);) {
            const size_t named = line.find("\": (\"vorlano\"");
            const size_t opened = line.find('"');
            if (named == std::string::npos || opened == std::string::npos || opened >= named)
                continue;
            std::istringstream fields(line);
            std::string hex;
            fields >> hex;
            const std::string decimal =
                hex.rfind("0x", 0) == 0 ? std::to_string(std::stoul(hex, nullptr, 16)) : hex;
            const std::string shown = line.substr(opened + 1, named - opened - 1);
            if (title.empty() ? decimal == frameWindow || shown == "vorlano" : shown != title)
                continue;
            const size_t geometry = line.find_last_of(')');
            if (geometry != std::string::npos &&
                std::sscanf(line.c_str() + geometry + 1, " %dx%d+%d+%d", w, h, x, y) == 4 &&
                *w > least && *h > least &&
                // xwininfo lists windows made but not shown yet, where GTK made them.
                Tool({"xwininfo", "-id", hex}).find("IsViewable") != std::string::npos) {
                if (id) *id = decimal;
                return true;
            }
        }
        return false;
    }

    std::filesystem::path home;
    std::vector<std::string> environment; // more of the program's, as NAME=value
    std::string frameWindow;              // the frame's id once WaitForFrame found it
    std::vector<std::string> logs;
    std::list<HostProcess::TChild> started; // kept in place: tests hold references
};

TEST_F(TProgramOnTheDesktop, TheFrameShowsItsMenuBarNewMakesDocumentWindowsAndQuitEndsWithZero) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty()) << "no frame window titled Vorlano";
    const std::string info = Tool({"xwininfo", "-id", frame});
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
    EXPECT_NE(info.find("\"Vorlano\""), std::string::npos) << info;

    // The screen is not blank, and the menu bar under the caption holds text.
    const std::string shot = Home("screen.png");
    const int x = InfoNumber(info, "Absolute upper-left X:");
    const int y = InfoNumber(info, "Absolute upper-left Y:");
    EXPECT_TRUE(WaitUntil([&] {
        Tool({"import", "-window", "root", shot});
        return Colours(shot, "") > 4 &&
               Colours(shot, "200x14+" + std::to_string(x + 4) + "+" + std::to_string(y + 31)) > 2;
    })) << "blank screen or empty menu bar";

    // The Window menu lists the start's untitled document; each New adds one window more.
    ASSERT_TRUE(WaitForStartDocument(frame));
    const int one = WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    ASSERT_GT(one, kNoWindowsListedHeight) << "no Window menu, or the start's document not in it";
    Key("ctrl+n");
    const int two = WindowMenuHigherThan(frame, one);
    EXPECT_GT(two, one);
    Key("ctrl+n");
    const int three = WindowMenuHigherThan(frame, two);
    EXPECT_GT(three, two);
    EXPECT_EQ(three - two, two - one) << "each window is one item of the Window menu";

    // Quit: unchanged documents go without a question, and the program ends with 0.
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program)) << "still running after Ctrl+Q";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(FindWindows(kFrameTitle).empty());
}

TEST_F(TProgramOnTheDesktop, MenuNewMakesADocumentWindowAndEscapePerformsNothing) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty()) << "no frame window titled Vorlano";
    const std::string info = Tool({"xwininfo", "-id", frame});
    const int x = InfoNumber(info, "Absolute upper-left X:");
    const int y = InfoNumber(info, "Absolute upper-left Y:");
    ASSERT_TRUE(WaitForStartDocument(frame));
    const int one = WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    ASSERT_GT(one, kNoWindowsListedHeight);
    const auto openFile = [&] {
        Tool({"xdotool", "mousemove", std::to_string(x + 1000), std::to_string(y + 600), "click",
              "1"});
        // File is the bar's first title; its items take clicks once its pull-down is up.
        Tool(
            {"xdotool", "mousemove", std::to_string(x + 20), std::to_string(y + 37), "click", "1"});
        return WaitUntil([&] { return PullDownHeight(x, y, kFileMenuFrom) >= 0; });
    };
    // Escape in the open pull-down closes it and performs nothing.
    ASSERT_TRUE(openFile()) << "no File pull-down";
    Tool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitUntil([&] { return PullDownHeight(x, y, kFileMenuFrom) < 0; }))
        << "Escape left it open";
    EXPECT_EQ(WindowMenuHeight(frame), one);
    // New, the pull-down's first item, makes a document window more.
    ASSERT_TRUE(openFile()) << "no File pull-down";
    Tool({"xdotool", "mousemove", std::to_string(x + 40), std::to_string(y + 60), "click", "1"});
    EXPECT_GT(WindowMenuHigherThan(frame, one), one) << "File > New made no window";
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program)) << "still running after Ctrl+Q";
    EXPECT_EQ(program.ExitCode(), 0);
}

// With the program's own settings a start without documents shows the file browser and makes
// no document; a tile of the browser makes one.
TEST_F(TProgramOnTheDesktop, AStartWithoutDocumentsShowsTheFileBrowserWhoseTileMakesADocument) {
    KeepStartDocument(false);
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty()) << "no frame window titled Vorlano";
    const std::string info = Tool({"xwininfo", "-id", frame});
    const int x = InfoNumber(info, "Absolute upper-left X:");
    const int y = InfoNumber(info, "Absolute upper-left Y:");
    ASSERT_TRUE(WaitForStartDocument(frame)) << "nothing shown in the frame";
    EXPECT_LE(WindowMenuHeight(frame), kNoWindowsListedHeight) << "a document was made";
    // The first tile of the second row of the browser's New Document panel: a kind of
    // component.
    Tool({"xdotool", "mousemove", std::to_string(x + 60), std::to_string(y + 250), "click", "1"});
    EXPECT_GT(WindowMenuHigherThan(frame, kNoWindowsListedHeight), kNoWindowsListedHeight)
        << "the Text tile made no document window";
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program)) << "still running after Ctrl+Q";
    EXPECT_EQ(program.ExitCode(), 0);
}

// A document named on the command line opens before the menu bar is built: the Window menu
// lists it all the same.
TEST_F(TProgramOnTheDesktop, ADocumentNamedOnTheCommandLineIsListedInTheWindowMenu) {
    KeepStartDocument(false);
    HostProcess::TChild& program = Start({TestSourcePath("tests/data/rtfio/pictures.rtf")});
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty()) << "no frame window titled Vorlano";
    ASSERT_TRUE(WaitForStartDocument(frame)) << "nothing shown in the frame";
    EXPECT_GT(WindowMenuHigherThan(frame, kNoWindowsListedHeight), kNoWindowsListedHeight)
        << "the command line's document is not in the Window menu";
    // The imported document counts as changed: the test's end stops the program.
    EXPECT_EQ(program.State(), HostProcess::TChildState::kRunning);
}

// A file of another program named on the command line opens as File > Open opens it, through
// the translator that reads its format: a document window, and no alert.
TEST_F(TProgramOnTheDesktop, DocumentsOfOtherProgramsNamedOnTheCommandLineOpen) {
    KeepStartDocument(false);
    for (const char* file :
         {"tests/data/rtfio/two_paragraphs.rtf", "tests/data/wordio97/paragraphs.doc"}) {
        SCOPED_TRACE(file);
        HostProcess::TChild& program = Start({TestSourcePath(file)});
        const std::string frame = WaitForFrame();
        ASSERT_FALSE(frame.empty()) << "no frame window titled Vorlano";
        ASSERT_TRUE(WaitForStartDocument(frame)) << "nothing shown in the frame";
        EXPECT_GT(WindowMenuHigherThan(frame, kNoWindowsListedHeight), kNoWindowsListedHeight)
            << "no document window for the file";
        int x = 0, y = 0, w = 0, h = 0;
        EXPECT_FALSE(TopLevelPlace("", 100, &x, &y, &w, &h)) << "an alert instead of the file";
        EXPECT_EQ(program.State(), HostProcess::TChildState::kRunning);
        // The imported document counts as changed: the program is stopped, not quit.
        program.Stop(3000);
        frameWindow.clear();
    }
}

TEST_F(TProgramOnTheDesktop, ASecondStartHandsItsDocumentToTheFirstAndEndsWithZero) {
    const std::string document = MakeDocument("Report.vld");

    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    const int before = WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    ASSERT_GT(before, kNoWindowsListedHeight);
    // Another program's window in front of the frame (xmessage comes with xwininfo).
    HostProcess::TCommand other;
    other.arguments = {"xmessage", "-geometry", "400x300+100+100", "In front"};
    HostProcess::TChild& inFront = started.emplace_back();
    ASSERT_EQ(inFront.Start(other), 0);
    std::string message;
    ASSERT_TRUE(WaitUntil([&] {
        std::istringstream lines(FindWindows("^xmessage$"));
        std::getline(lines, message);
        return !message.empty();
    }));
    ASSERT_TRUE(WaitUntil([&] { return InFrontOf(message, frame); }));

    HostProcess::TChild& second = Start({document});
    ASSERT_TRUE(Ended(second)) << "the second start still runs";
    EXPECT_EQ(second.ExitCode(), 0);
    // The first instance came to the front and opened it in a window: the Window menu has one
    // item more.
    EXPECT_TRUE(WaitUntil([&] { return InFrontOf(frame, message); }))
        << "the frame stayed behind the other program's window";
    EXPECT_GT(WindowMenuHigherThan(frame, before), before);
    EXPECT_TRUE(program.State() == HostProcess::TChildState::kRunning);
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.ExitCode(), 0);
}

// An RTF file opened from the command line, and again by a second start that hands it to the
// first, becomes two documents nobody changed: Ctrl+Q quits without asking to save either.
// (Each asked "Do you want to save the changes you made to" the file's name; the pages its
// layout added for a text of several pages counted as changes too.)
TEST_F(TProgramOnTheDesktop, AnImportedFileNobodyChangedQuitsWithoutAsking) {
    const std::string rtf = Home("Letter.rtf");
    {
        std::ofstream out(rtf, std::ios::binary);
        out << "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Hello world\\par";
        for (int i = 0; i < 150; ++i)
            out << "A line of the letter that goes on over many pages.\\par";
        out << "}";
    }
    HostProcess::TChild& program = Start({rtf});
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    const int before = WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    HostProcess::TChild& second = Start({rtf});
    ASSERT_TRUE(Ended(second)) << "the second start still runs";
    EXPECT_GT(WindowMenuHigherThan(frame, before), before) << "the second import has a window";
    // The layouts add their pages meanwhile.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Key("ctrl+q");
    EXPECT_TRUE(Ended(program)) << "the program asked before quitting";
    EXPECT_EQ(program.ExitCode(), 0);
}

// A picture file opened from the command line becomes a document of its own showing the
// picture: Ctrl+Q closes it without asking and ends the program with 0. (The application listed
// the open's answer, the picture, among its documents: the quit asked the picture to close, which
// it cannot, and the program stayed running under the alert "The operation could not be
// completed.")
TEST_F(TProgramOnTheDesktop, AnOpenedPictureFileQuitsWithZero) {
    const std::string png = Home("gradient.png");
    std::filesystem::copy_file(TestSourcePath("tests/data/pict/gradient.png"), png);
    HostProcess::TChild& program = Start({png});
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    Key("ctrl+q");
    EXPECT_TRUE(Ended(program)) << "still running after Ctrl+Q";
    EXPECT_EQ(program.ExitCode(), 0);
}

// SIGTERM while an import asks its options (a SYLK file's "Open a SYLK File") closes the
// dialog as Cancel would and ends the program with 0. (The quit ran inside the dialog's wait:
// the dialog stayed and the program kept running.)
TEST_F(TProgramOnTheDesktop, SigtermUnderAnImportsOptionsDialogEndsTheProgram) {
    const std::string sylk = Home("Table.slk");
    std::ofstream(sylk, std::ios::binary) << "ID;PVorlano\nC;Y1;X1;K1\nC;X2;K2;EA1*2\nE\n";
    HostProcess::TChild& program = Start({sylk});
    ASSERT_FALSE(WaitForFrame().empty());
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(WaitUntil([&] { return TopLevelPlace("Open a SYLK File", 100, &x, &y, &w, &h); }))
        << "the SYLK import asked no options";
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_TRUE(Ended(program)) << "still running after SIGTERM under the dialog";
    EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(TProgramOnTheDesktop, SigtermEndsTheProgramOnTheDesktop) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    // Running: the start's document is in the Window menu (an empty one is a few pixels high).
    ASSERT_TRUE(WaitForStartDocument(frame));
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    ASSERT_TRUE(Ended(program)) << "still running after SIGTERM";
    EXPECT_EQ(program.ExitCode(), 0);
}

// The session's end is the process's signal, which the system hands to any one of its threads
// that does not block it: whichever takes it, the program ends cleanly. (A thread that the
// scanner library's USB access starts and leaves running went on after the library was
// unloaded at the end of the start's listing of scanners: a signal it took returned into
// unmapped code, a crash at the session's end; two SIGTERMs in quick succession, the main
// thread still busy with the first, often met it.)
TEST_F(TProgramOnTheDesktop, SigtermTakenByAnyOfTheProgramsThreadsEndsItCleanly) {
    // The scanner library with one USB backend, and none that probes the network.
    const std::filesystem::path sane = home / "sane";
    std::filesystem::create_directories(sane);
    std::ofstream(sane / "dll.conf") << kUsbBackend << "\n";
    environment.push_back("SANE_CONFIG_DIR=" + sane.string());
    // A crash writes its report into the temporary folder, while the main thread, which has the
    // signal's request, may still end the process with 0: the test's own folder shows it.
    const std::filesystem::path temporary = home / "tmp";
    std::filesystem::create_directories(temporary);
    environment.push_back("TMPDIR=" + temporary.string());
    const std::string kListingThread = acquisition::kNetworkListingThreadName;
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    // The start lists the scanners: the backend's USB access starts its event thread then.
    if (!WaitUntil([&] { return ProcessHasThreadNamed(program.Pid(), kUsbEventThread); },
                   kListingAppearsMs))
        GTEST_SKIP() << "no scanner library, or no " << kUsbBackend
                     << " backend of it: no thread of the USB access to take a signal";
    // The signals come once the start's session with the library has ended: the backend,
    // mapped from the listing's begin on, is unloaded at the session's exit, and the network's
    // listing, whose end closes the session, has ended.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !ProcessMapsFile(program.Pid(), "libsane-" + std::string(kUsbBackend)) &&
                   !ProcessHasThreadNamed(program.Pid(), kListingThread);
        },
        kListingEndsMs))
        << "the start's session with the scanner library did not end";
    const std::vector<int> threads = ProcessThreads(program.Pid());
    ASSERT_TRUE(ProcessHasThreadNamed(program.Pid(), kUsbEventThread));
    // Each thread once, the main thread last; a thread that has ended meanwhile takes none.
    for (const int thread : threads)
        if (thread != program.Pid()) ::tgkill(program.Pid(), thread, SIGTERM);
    ::tgkill(program.Pid(), program.Pid(), SIGTERM);
    ASSERT_TRUE(Ended(program)) << "still running after SIGTERM";
    EXPECT_EQ(program.ExitCode(), 0);
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
        EXPECT_EQ(entry.path().filename().string().find(kCrashLogBaseName), std::string::npos)
            << "the program crashed: " << entry.path();
}

// Where the saving question's Don't Save button stands, from the alert's left and bottom edges.
constexpr int kDontSaveX = 60;
constexpr int kDontSaveAboveBottom = 30;

// SIGTERM while a quit's saving question stands leaves the question to the user: the quit under
// way ends the program, or its Cancel keeps it. (The session's end agreed for the quit and
// ended the program under the question, the changes unsaved.)
TEST_F(TProgramOnTheDesktop, SigtermWhileAQuitsSavingQuestionStandsLeavesItToTheUser) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    TypeIntoStartDocument(frame, "hello");
    Key("ctrl+q");
    int ax = 0, ay = 0, aw = 0, ah = 0;
    std::string asked;
    ASSERT_TRUE(WaitUntil([&] { return TopLevelPlace("", 100, &ax, &ay, &aw, &ah, &asked); }))
        << "Ctrl+Q did not ask to save the changed document";
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    EXPECT_FALSE(Ended(program, 3000)) << "SIGTERM ended the program under the question";
    std::string still;
    ASSERT_TRUE(TopLevelPlace("", 100, &ax, &ay, &aw, &ah, &still)) << "the question went";
    // The same question: not closed as Cancel and asked again.
    EXPECT_EQ(still, asked);
    Tool({"xdotool", "mousemove", "--sync", std::to_string(ax + kDontSaveX),
          std::to_string(ay + ah - kDontSaveAboveBottom), "click", "1"});
    ASSERT_TRUE(Ended(program)) << "still running after Don't Save";
    EXPECT_EQ(program.ExitCode(), 0);
}

} // namespace

TEST_F(TProgramOnTheDesktop, OpenShowsTheFileDialogAndOpensTheChosenDocumentOnce) {
    const std::string document = MakeDocument("Report.vld");
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    const int before = WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    ASSERT_GT(before, kNoWindowsListedHeight);

    ASSERT_TRUE(OpenThroughTheDialog(document)) << "no file dialog, or it stayed open";
    // The document is in a window of its own: the Window menu lists one item more.
    const int opened = WindowMenuHigherThan(frame, before);
    EXPECT_GT(opened, before);
    // Opened again, its window comes to the front and no second one is made.
    ASSERT_TRUE(OpenThroughTheDialog(document));
    EXPECT_EQ(WindowMenuHeight(frame), opened);
    // Cancelled, the dialog leaves the keys to the program: Ctrl+Q still quits.
    Key("ctrl+o");
    ASSERT_TRUE(WaitUntil(&FileDialogShown));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Tool({"xdotool", "key", "Escape"});
    ASSERT_TRUE(WaitUntil([] { return !FileDialogShown(); }));

    Key("ctrl+q");
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(TProgramOnTheDesktop, SaveAsksTheUntitledDocumentsFileCloseAndOpenAgain) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    const int one = WindowMenuHigherThan(frame, kNoWindowsListedHeight);
    ASSERT_GT(one, kNoWindowsListedHeight);

    // Ctrl+S on the untitled document asks for its file in the native dialog.
    const std::string saved = Home("Saved.vld");
    Key("ctrl+s");
    ASSERT_TRUE(WaitUntil(&FileDialogShown)) << "no file dialog for the untitled document";
    // The dialog's name entry holds the document's name, which the typed path replaces.
    ASSERT_TRUE(EnterPath(saved));
    ASSERT_TRUE(WaitUntil([&] {
        std::error_code failed;
        return std::filesystem::file_size(saved, failed) > 0 && !failed;
    })) << "nothing saved at "
        << saved;

    // Ctrl+W closes the document's window: the Window menu is empty again, and the keys still
    // reach the frame.
    Key("ctrl+w");
    EXPECT_TRUE(WaitUntil([&] { return WindowMenuHeight(frame) <= kNoWindowsListedHeight; }));
    // The saved file is a document of the program: File > Open… shows it in a window again.
    ASSERT_TRUE(OpenThroughTheDialog(saved));
    EXPECT_EQ(WindowMenuHigherThan(frame, kNoWindowsListedHeight), one);

    Key("ctrl+q");
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.ExitCode(), 0);
}

// The options dialog's places, from its top-left corner: the rows of the encoding list (UTF-8
// without a mark, UTF-16 with one) and the OK button.
constexpr int kOptionsRowX = 60;
constexpr int kOptionsUtf8RowY = 84;
constexpr int kOptionsUtf16MarkRowY = 97;
constexpr int kOptionsOkX = 166;
constexpr int kOptionsOkY = 237;
constexpr char kOptionsTitle[] = "Plain Text Options";

TEST_F(TProgramOnTheDesktop, ExportPicksTheEncodingInTheOptionsOfTheFileDialog) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(WaitForStartDocument(frame));
    const std::string info = Tool({"xwininfo", "-id", frame});
    const int x = InfoNumber(info, "Absolute upper-left X:");
    const int y = InfoNumber(info, "Absolute upper-left Y:");
    const auto click = [](int atX, int atY) {
        Tool({"xdotool", "mousemove", "--sync", std::to_string(atX), std::to_string(atY), "click",
              "1"});
    };
    // A paragraph typed into the new page's text frame.
    click(x + 150, y + 200);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Tool({"xdotool", "type", "--delay", "100", "ab"});
    Tool({"xdotool", "key", "Return"});
    Tool({"xdotool", "type", "--delay", "100", "c"});

    // File > Export…, Options… in the dialog's area, an encoding chosen and OK, the path typed
    // into the name field and Return; answers the bytes written.
    const auto exportAs = [&](int row, const std::string& path) {
        int cx = 0, cy = 0, cw = 0, ch = 0, ox = 0, oy = 0, ow = 0, oh = 0;
        const auto chooser = [&] { return TopLevelPlace("", 400, &cx, &cy, &cw, &ch); };
        const auto options = [&] { return TopLevelPlace(kOptionsTitle, 100, &ox, &oy, &ow, &oh); };
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (chooser()) return true;
                click(x + 20, y + 37);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                click(x + 50, y + 180);
                return WaitUntil(chooser, 5000);
            },
            60000))
            << "no export dialog";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The button stands at the area's left, above the dialog's own buttons.
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (options()) return true;
                click(cx + 68, cy + ch - 69);
                return WaitUntil(options, 5000);
            },
            60000))
            << "no options dialog";
        std::this_thread::sleep_for(std::chrono::seconds(1));
        click(ox + kOptionsRowX, oy + row);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        click(ox + kOptionsOkX, oy + kOptionsOkY);
        EXPECT_TRUE(WaitUntil([&] { return !options(); })) << "the options dialog stayed";
        // After the press in the dialog's options area the keys go to that area: a click on
        // the name field gives them back to it.
        EXPECT_TRUE(EnterPath(path, [&] { click(cx + 520, cy + 26); }))
            << "the path not taken by the export dialog";
        std::string bytes;
        WaitUntil([&] {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return !bytes.empty();
        });
        return bytes;
    };
    EXPECT_EQ(exportAs(kOptionsUtf8RowY, Home("utf8.txt")), std::string("ab\r\nc"));
    EXPECT_EQ(exportAs(kOptionsUtf16MarkRowY, Home("utf16.txt")), std::string("\xFF\xFE"
                                                                              "a\0b\0\r\0\n\0c\0",
                                                                              12));
    (void)program;
}

// The print dialog's Print button, from the dialog's bottom-right corner: the buttons stand
// at the foot of the dialog, so rows added above them do not move them from there.
constexpr int kPrintButtonFromRight = 159;
constexpr int kPrintButtonFromBottom = 31;

TEST_F(TProgramOnTheDesktop, PrintSwitchPrintsTheNamedDocumentsLayout) {
    // A layout with a typed text, saved by the program.
    const std::string saved = Home("Printed.vld");
    {
        HostProcess::TChild& program = Start();
        const std::string frame = WaitForFrame();
        ASSERT_FALSE(frame.empty());
        ASSERT_TRUE(WaitForStartDocument(frame));
        TypeIntoStartDocument(frame, "Slash P");
        Key("ctrl+s");
        ASSERT_TRUE(WaitUntil(&FileDialogShown)) << "no file dialog for the untitled document";
        ASSERT_TRUE(EnterPath(saved));
        ASSERT_TRUE(WaitUntil([&] {
            std::error_code failed;
            return std::filesystem::file_size(saved, failed) > 0 && !failed;
        })) << "nothing saved at "
            << saved;
        Key("ctrl+q");
        ASSERT_TRUE(Ended(program));
    }

    // Started with /P, the program opens it and prints its layout: the print dialog, then the
    // PostScript file that stands in for the missing printer.
    HostProcess::TChild& program = Start({"/P", saved});
    int px = 0, py = 0, pw = 0, ph = 0;
    const auto dialog = [&] { return TopLevelPlace("Print", 100, &px, &py, &pw, &ph); };
    ASSERT_TRUE(WaitUntil(dialog)) << "no print dialog";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(WaitUntil([&] {
        if (!dialog()) return true;
        Tool({"xdotool", "mousemove", "--sync", std::to_string(px + pw - kPrintButtonFromRight),
              std::to_string(py + ph - kPrintButtonFromBottom), "click", "1"});
        return WaitUntil([&] { return !dialog(); }, 3000);
    })) << "the print dialog stayed";
    ASSERT_TRUE(WaitUntil(&FileDialogShown)) << "no dialog for the PostScript file";
    const std::string printed = Home("Printed.ps");
    ASSERT_TRUE(EnterPath(printed));
    std::string bytes;
    ASSERT_TRUE(WaitUntil([&] {
        std::ifstream in(printed, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return bytes.find("%%EOF") != std::string::npos;
    })) << bytes;
    EXPECT_EQ(bytes.rfind("%!PS", 0), 0u);
    if (std::filesystem::exists("/usr/bin/gs")) {
        const std::string text = Tool({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                       "-sDEVICE=txtwrite", "-sOutputFile=-", printed});
        EXPECT_NE(text.find("Slash P"), std::string::npos) << text;
    }
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(TProgramOnTheDesktop, AnAlertStandsOverTheMiddleOfTheFrame) {
    // Nothing in the home document's window prints: /P tells so in an alert.
    HostProcess::TChild& program = Start({"/P", MakeDocument("Home.vld")});
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    int ax = 0, ay = 0, aw = 0, ah = 0;
    std::string alert;
    // Shown first where GTK made it, the alert is then placed: it counts once it stays put.
    ASSERT_TRUE(WaitUntil([&] {
        if (!TopLevelPlace("", 100, &ax, &ay, &aw, &ah, &alert)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int bx = 0, by = 0, bw = 0, bh = 0;
        return TopLevelPlace("", 100, &bx, &by, &bw, &bh) && bx == ax && by == ay && bw == aw &&
               bh == ah;
    })) << "no alert";
    const std::string info = Tool({"xwininfo", "-id", frame});
    const int x = InfoNumber(info, "Absolute upper-left X:");
    const int y = InfoNumber(info, "Absolute upper-left Y:");
    const int w = InfoNumber(info, "Width:");
    const int h = InfoNumber(info, "Height:");
    // Centred across the frame, a third of the way down.
    EXPECT_NEAR(ax + aw / 2, x + w / 2, 8) << ax << "," << ay << " " << aw << "x" << ah;
    EXPECT_NEAR(ay, y + (h - ah) / 3, 40) << ax << "," << ay << " " << aw << "x" << ah;
    // A window manager keeps it above the frame: it stands for the frame and is modal to it.
    const std::string hints = Tool({"xprop", "-id", alert, "WM_TRANSIENT_FOR", "_NET_WM_STATE"});
    char frameHex[32];
    std::snprintf(frameHex, sizeof frameHex, "0x%lx", std::stoul(frame));
    EXPECT_NE(hints.find(std::string("window id # ") + frameHex), std::string::npos) << hints;
    EXPECT_NE(hints.find("_NET_WM_STATE_MODAL"), std::string::npos) << hints;
    // A click on the frame beside the alert, after the frame came to the front as a window
    // manager brings the window clicked: the alert comes back in front of it.
    Tool({"xdotool", "windowraise", frame});
    Tool({"xdotool", "mousemove", std::to_string(x + w - 60), std::to_string(y + h - 80), "click",
          "1"});
    EXPECT_TRUE(WaitUntil([&] { return InFrontOf(alert, frame); }));
    Tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(WaitUntil([&] { return !TopLevelPlace("", 100, &ax, &ay, &aw, &ah); }));
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.ExitCode(), 0);
}
