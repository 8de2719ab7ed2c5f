// The standard dialogs on GTK 3 under a real X server (ctest runs them under xvfb-run), with a
// home and XDG folders of their own: the file chooser driven with xdotool (Ctrl+L, a path,
// Return; Escape cancels), and the colour chooser answered through its test seam.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/child_process.h"
#include "platform/host/message_numbers.h"
#include "platform/host/utf_text.h"
#include "platform/host/window/common_dialogs.h"
#include "platform/host/window/gtk/gtk_common_dialogs.h"
#include "platform/host/window/gtk/gtk_desktop.h"
#include "platform/host/window/window_calls.h"

namespace {

// The dialog gives up after this long: a test that fails does not hang.
constexpr uint32_t kGiveUpMs = 30000;

void GiveUp(HWND, uint32_t, uintptr_t, uint32_t) {
    PostQuitMessage(0);
}

class GtkDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A home and XDG folders of the tests' own, before GTK reads them.
        char pattern[] = "/tmp/vorlano-gtk-dialogs-XXXXXX";
        if (const char* made = mkdtemp(pattern)) root = made;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = root + "/" + name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        setenv("GTK_USE_PORTAL", "0", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1); // no settings of the user are read or written
        installed = !root.empty() && InstallHostGtkBackEnd();
    }
    static void TearDownTestSuite() {
        RemoveHostGtkBackEnd();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    void SetUp() override {
        if (!installed)
            GTEST_SKIP() << "no X server could be opened: the GTK dialogs' tests need one "
                            "(ctest runs them under xvfb-run)";
        timer = SetTimer(nullptr, 0, kGiveUpMs, &GiveUp);
    }
    void TearDown() override {
        if (timer) KillTimer(nullptr, timer);
        SetHostGtkColourDialogAnswer(std::nullopt);
        // A quit the give-up timer left behind goes.
        MSG message;
        while (PeekMessageW(&message, nullptr, kWMQuit, kWMQuit, kPMRemove)) {
        }
        if (driver.State() == HostProcess::TChildState::kRunning) driver.Stop(1000);
    }
    // Drives the dialog titled `title` once it shows: focus, then each step, a separate xdotool
    // run (a chained one would send its keys to the found window as synthetic events, which
    // GTK ignores). The chooser takes its keys only a while after it shows, and a loaded machine
    // can lose or repeat keys, so the steps are the attempt: the driver waits for the dialog to
    // go and, when it stays, focuses it and makes the attempt again.
    void Drive(const std::string& title, const std::vector<std::string>& steps) {
        const std::string name = " --onlyvisible --name '^" + title + "$'";
        const std::string find = "xdotool search" + name;
        // A key held while the driver is not scheduled must not repeat. xdotool types a
        // character missing from the keymap by mapping a spare key for a moment; on a loaded
        // machine GTK reads the key after the mapping is gone and gets another character. So
        // the accented letter of the file names gets a key of its own first.
        std::string script =
            "(xset r off 2>/dev/null || true); "
            "spare=$(xmodmap -pke 2>/dev/null | awk 'NF == 3 { print $2; exit }'); "
            "[ -n \"$spare\" ] && xmodmap -e \"keycode $spare = eacute Eacute\"; "
            "xdotool search --sync" +
            name +
            " sleep 2 windowfocus --sync && sleep 0.5 && "
            "for attempt in 1 2 3 4 5; do true";
        for (const std::string& step : steps)
            script += " && xdotool " + step + " && sleep 0.3";
        script += "; for wait in $(seq 50); do " + find +
                  " >/dev/null || exit 0; sleep 0.1; done; " + find +
                  " windowfocus --sync; sleep 0.5; done; exit 1";
        HostProcess::TCommand command;
        command.arguments = {"/bin/sh", "-c", script};
        ASSERT_EQ(driver.Start(command), 0);
    }

    static inline std::string root;
    static inline bool installed = false;
    uintptr_t timer = 0;
    HostProcess::TChild driver;
};

TEST_F(GtkDialogsTest, APathTypedIntoTheChooserIsTheChoice) {
    const std::string folder = root + "/files";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/chosen \xC3\xA9t\xC3\xA9.txt";
    std::ofstream(file) << "x";
    Drive("Vorlano open test",
          {"key ctrl+l", "key ctrl+a", "type --delay 30 '" + file + "'", "key Return"});
    char16_t buffer[1000] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 1000;
    request.lpstrTitle = u"Vorlano open test";
    request.lpstrFilter = u"Texts\0*.TXT;*.text\0All\0*.*\0";
    request.nFilterIndex = 1;
    request.Flags = kOFNExplorer | kOFNHideReadOnly | kOFNFileMustExist;
    ASSERT_EQ(GetOpenFileNameW(&request), 1) << CommDlgExtendedError();
    EXPECT_EQ(HostText::Utf16ToUtf8(buffer), file);
    EXPECT_EQ(HostText::Utf16ToUtf8(buffer + request.nFileOffset), "chosen \xC3\xA9t\xC3\xA9.txt");
}

TEST_F(GtkDialogsTest, EscapeCancels) {
    Drive("Vorlano cancel test", {"key Escape"});
    char16_t buffer[100] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 100;
    request.lpstrTitle = u"Vorlano cancel test";
    request.Flags = kOFNExplorer;
    EXPECT_EQ(GetOpenFileNameW(&request), 0);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(GtkDialogsTest, TheColourChooserGivesItsColour) {
    SetHostGtkColourDialogAnswer(0x00336699);
    uint32_t custom[kCustomColourCount];
    for (uint32_t& c : custom)
        c = 0x02FFFFFF;
    CHOOSECOLORA request;
    request.rgbResult = 0x02000000;
    request.lpCustColors = custom;
    request.Flags = kCCRGBInit | kCCFullOpen | kCCAnyColor;
    ASSERT_EQ(ChooseColorA(&request), 1);
    EXPECT_EQ(request.rgbResult & 0xFFFFFF, 0x336699u);
}

} // namespace
