// The program on the desktop as a user meets it: vorlano started under the X server that ctest
// starts with xvfb-run, driven with xdotool and read back with xwininfo and screenshots. Each test
// gives the program a home and XDG folders of its own.
#include "host/kernel/tick_count.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// How long a step waits for the display at the most; a step that is done stops waiting.
constexpr uint32_t kWaitMs = 20000;
constexpr char kFrameTitle[] = "^Vorlano$";

std::string Tool(const std::vector<std::string>& arguments, bool* ok = nullptr) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 10000;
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
    }
    void TearDown() override {
        for (HostProcess::TChild& child : started)
            if (child.State() == HostProcess::TChildState::kRunning) child.Stop(3000);
        started.clear();
        if (!home.empty()) std::filesystem::remove_all(home);
    }

    std::string Home(const std::string& name = "") const { return (home / name).string(); }

    // Starts vorlano with the test's folders and the arguments.
    HostProcess::TChild& Start(const std::vector<std::string>& arguments = {}) {
        HostProcess::TCommand command;
        command.arguments = {"/usr/bin/env",
                             "HOME=" + Home(),
                             "XDG_CONFIG_HOME=" + Home(".config"),
                             "XDG_DATA_HOME=" + Home(".local/share"),
                             "XDG_CACHE_HOME=" + Home(".cache"),
                             "XDG_RUNTIME_DIR=" + Home("run"),
                             "NO_AT_BRIDGE=1",
                             // The program's own leaks are the sanitizer tests' business.
                             "ASAN_OPTIONS=detect_leaks=0",
                             TestBuildPath("program/vorlano")};
        command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
        started.emplace_back();
        EXPECT_EQ(started.back().Start(command), 0);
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
    // The height of the Window menu's pull-down, opened with a click on its title, or -1.
    int WindowMenuHeight(const std::string& frame) {
        const std::string info = Tool({"xwininfo", "-id", frame});
        const int x = InfoNumber(info, "Absolute upper-left X:");
        const int y = InfoNumber(info, "Absolute upper-left Y:");
        // The Window menu is the bar's second title, after File.
        Tool({"xdotool", "mousemove", std::to_string(x + 68), std::to_string(y + 37), "click",
              "1"});
        int height = -1;
        WaitUntil(
            [&] {
                const std::string tree = Tool({"xwininfo", "-root", "-children"});
                std::istringstream lines(tree);
                for (std::string line; std::getline(lines, line);) {
                    // The pull-down: a top-level of ours beside the frame, under the bar.
                    if (line.find("\"vorlano\"") == std::string::npos) continue;
                    const size_t geometry = line.find_last_of(')');
                    int w = 0, h = 0, left = 0, top = 0;
                    if (geometry == std::string::npos ||
                        std::sscanf(line.c_str() + geometry + 1, " %dx%d+%d+%d", &w, &h, &left,
                                    &top) != 4)
                        continue;
                    if (top > y + 30 && top < y + 80 && left > x + 20 && left < x + 120) {
                        height = h;
                        return true;
                    }
                }
                return false;
            },
            5000);
        Tool({"xdotool", "key", "Escape"});
        return height;
    }

    std::filesystem::path home;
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
               Colours(shot, "200x14+" + std::to_string(x + 4) + "+" + std::to_string(y + 31)) >
                   2;
    })) << "blank screen or empty menu bar";

    // The Window menu lists the start's untitled document; each New adds one window more.
    const int one = WindowMenuHeight(frame);
    ASSERT_GT(one, 0) << "no Window menu";
    Key("ctrl+n");
    int two = -1;
    EXPECT_TRUE(WaitUntil([&] { return (two = WindowMenuHeight(frame)) > one; }));
    Key("ctrl+n");
    int three = -1;
    EXPECT_TRUE(WaitUntil([&] { return (three = WindowMenuHeight(frame)) > two; }));
    EXPECT_EQ(three - two, two - one) << "each window is one item of the Window menu";

    // Quit: unchanged documents go without a question, and the program ends with 0.
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program)) << "still running after Ctrl+Q";
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(FindWindows(kFrameTitle).empty());
}

TEST_F(TProgramOnTheDesktop, ASecondStartHandsItsDocumentToTheFirstAndEndsWithZero) {
    // A document of the program: the home document a first session leaves.
    {
        HostProcess::TChild& first = Start();
        const std::string frame = WaitForFrame();
        ASSERT_FALSE(frame.empty());
        ASSERT_GT(WindowMenuHeight(frame), 0);
        Key("ctrl+q");
        ASSERT_TRUE(Ended(first));
    }
    const std::string document = Home("Report.vld");
    std::filesystem::copy_file(Home(".config/Vorlano 6/Vorlano 6 Home.vld"), document);

    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    const int before = WindowMenuHeight(frame);
    ASSERT_GT(before, 0);
    HostProcess::TChild& second = Start({document});
    ASSERT_TRUE(Ended(second)) << "the second start still runs";
    EXPECT_EQ(second.ExitCode(), 0);
    // The first instance opened it in a window: the Window menu has one item more.
    int after = -1;
    EXPECT_TRUE(WaitUntil([&] { return (after = WindowMenuHeight(frame)) > before; }));
    EXPECT_TRUE(program.State() == HostProcess::TChildState::kRunning);
    Key("ctrl+q");
    ASSERT_TRUE(Ended(program));
    EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(TProgramOnTheDesktop, SigtermEndsTheProgramOnTheDesktop) {
    HostProcess::TChild& program = Start();
    const std::string frame = WaitForFrame();
    ASSERT_FALSE(frame.empty());
    // Running: the start's document is in the Window menu.
    ASSERT_GT(WindowMenuHeight(frame), 0);
    ASSERT_EQ(::kill(program.Pid(), SIGTERM), 0);
    ASSERT_TRUE(Ended(program)) << "still running after SIGTERM";
    EXPECT_EQ(program.ExitCode(), 0);
}

} // namespace
