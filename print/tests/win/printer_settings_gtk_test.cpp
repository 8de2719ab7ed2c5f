// The printer's settings as a user meets them, on the X server that ctest starts with xvfb-run:
// the job's advanced properties show the settings dialog on GTK, driven with xdotool (a click
// on the dialog, Alt+L for landscape, Alt+I and three copies typed, Return for OK; Escape
// cancels), and the job's device mode takes what the user chose.
#include "print/tests/win/win_print_fixture.h"

#include "host/processes/child_process.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/gtk/gtk_printer_settings.h"
#include "host/window/window_calls.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace HP = HostPrinting;

// The dialog gives up after this long: a test that fails does not hang.
constexpr uint32_t kGiveUpMs = 60000;
constexpr uint32_t kStepMs = 300;
// Where on the dialog the click lands: its border, beside every control.
constexpr int32_t kClickInset = 4;

// What the running test's steps type once the dialog shows.
struct TSettingsRun {
    std::vector<std::string> keys;
    HostProcess::TChild driver;
    bool started = false;
};
TSettingsRun* sRun = nullptr;

void Step(HWND, uint32_t, uintptr_t, uint32_t) {
    TSettingsRun* run = sRun;
    RECT frame{};
    if (!run || run->started || !HostGtkPrinterSettingsOnScreen(&frame)) return;
    HostProcess::TCommand command;
    command.arguments = {"xdotool",
                         "mousemove",
                         "--sync",
                         std::to_string(frame.left + kClickInset),
                         std::to_string(frame.top + kClickInset),
                         "click",
                         "1",
                         "sleep",
                         "0.3"};
    for (const std::string& key : run->keys)
        command.arguments.insert(command.arguments.end(), {"key", key, "sleep", "0.2"});
    run->started = run->driver.Start(command) == 0;
}

void GiveUp(HWND, uint32_t, uintptr_t, uint32_t) {
    PostQuitMessage(0);
}

class PrinterSettingsGtkTest : public WinPrintTest {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vorlano-printer-settings-XXXXXX";
        if (const char* made = mkdtemp(pattern)) root = made;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = root + "/" + name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        setenv("GSETTINGS_BACKEND", "memory", 1);
        installed = !root.empty() && InstallHostGtkBackEnd();
    }
    static void TearDownTestSuite() {
        RemoveHostGtkBackEnd();
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    void SetUp() override {
        WinPrintTest::SetUp();
        if (!installed)
            GTEST_SKIP() << "no X server could be opened: the settings dialog's tests need one "
                            "(ctest runs them under xvfb-run)";
        steps = SetTimer(nullptr, 0, kStepMs, &Step);
        timer = SetTimer(nullptr, 0, kGiveUpMs, &GiveUp);
    }
    void TearDown() override {
        if (steps) KillTimer(nullptr, steps);
        if (timer) KillTimer(nullptr, timer);
        sRun = nullptr;
        MSG message;
        while (PeekMessageW(&message, nullptr, kWMQuit, kWMQuit, kPMRemove)) {
        }
        WinPrintTest::TearDown();
    }
    // The job on the default printer, set up before its dialog.
    void PrepareJob() {
        MakeJob();
        job->Initialize(0);
        job->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    }
    // Shows the job's printer settings with the keys typed; answers whether it cancelled.
    bool RunSettings(TSettingsRun* run) {
        sRun = run;
        bool cancelled = false;
        try {
            job->HandleAdvancedProps(0, false);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
        run->driver.Wait(HostProcess::kWaitForever);
        sRun = nullptr;
        return cancelled;
    }

    static inline std::string root;
    static inline bool installed = false;
    uintptr_t steps = 0;
    uintptr_t timer = 0;
};

TEST_F(PrinterSettingsGtkTest, OkTakesTheUsersChoices) {
    PrepareJob();
    ASSERT_EQ(job->JobDevMode().Wide()->dmOrientation, HP::kOrientPortrait);
    TSettingsRun run;
    run.keys = {"alt+l", "alt+i", "ctrl+a", "3", "Return"};
    EXPECT_FALSE(RunSettings(&run));
    ASSERT_TRUE(run.started) << "the dialog never showed";
    const HP::TDeviceMode* mode = job->JobDevMode().Wide();
    EXPECT_EQ(mode->dmOrientation, HP::kOrientLandscape);
    EXPECT_EQ(mode->dmCopies, 3);
    EXPECT_TRUE(job->Landscape()) << "the job reads its page back from the device mode";
    EXPECT_FALSE(job->PageSettingsOnly()) << "more than the page changed";
}

TEST_F(PrinterSettingsGtkTest, EscapeCancelsAndKeepsTheDeviceMode) {
    PrepareJob();
    const std::vector<uint8_t> before(job->JobDevMode().WideBytes(),
                                      job->JobDevMode().WideBytes() + job->JobDevMode().SizeW());
    TSettingsRun run;
    run.keys = {"alt+l", "Escape"};
    EXPECT_TRUE(RunSettings(&run)) << "anything but OK cancels";
    ASSERT_TRUE(run.started) << "the dialog never showed";
    const std::vector<uint8_t> after(job->JobDevMode().WideBytes(),
                                     job->JobDevMode().WideBytes() + job->JobDevMode().SizeW());
    EXPECT_EQ(after, before);
    EXPECT_FALSE(job->Landscape());
}

} // namespace
