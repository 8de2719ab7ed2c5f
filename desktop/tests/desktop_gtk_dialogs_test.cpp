// The standard dialogs on GTK 3 under a real X server (ctest runs them under xvfb-run), with a
// home and XDG folders of their own: the file chooser driven with xdotool (Ctrl+L, a path,
// Return; Escape cancels), the chooser with an extension area (a click in it reaches the hook
// dialog and, through a file dialog behaviour, the framework view the area shows; a filter
// change gives its notice), and the colour chooser answered through its test seam.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/mman.h>

#include "components/commands/command.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include "host/processes/child_process.h"
#include "host/messages/message_numbers.h"
#include "host/text/utf_text.h"
#include "host/window/dialogs/common_dialogs.h"
#include "host/window/controls/control_messages.h"
#include "host/window/gtk/gtk_common_dialogs.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/window_calls.h"
#include "host/window/window_state.h"
#include "desktop/tests/mouse_test_support.h"
#include "desktop/dialogs/file_dialog_handler.h"
#include "desktop/dialogs/file_dialog_template.h"
#include "desktop/windows/file_dialog_button_area.h"
#include "transfer/dialogs/mivo_file_dialog.h"
#include "runtime/hooks/selection_export.h"
#include "transfer/dialogs/platform_dialog.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "transfer/files/file_spec.h"
#include "ui/views/view.h"

namespace {

// The dialog gives up after this long: a test that fails does not hang. The driver may need
// several attempts on a loaded machine, each some seconds.
constexpr uint32_t kGiveUpMs = 90000;

void GiveUp(HWND, uint32_t, uintptr_t, uint32_t) {
    PostQuitMessage(0);
}

// The size of the extension area's hook dialog, and where the test clicks in the area.
constexpr int32_t kHookWidth = 320;
constexpr int32_t kHookHeight = 120;
constexpr POINT kClickAt{40, 30};
// The rows of the placeholder of the standard controls in the placeholder test.
constexpr int32_t kPlaceholderHeight = 50;
// How often the extension tests look at their dialog, and after how many looks without the
// click arriving they click again (a chooser just shown may not take it yet).
constexpr uint32_t kStepMs = 300;
constexpr int kLooksPerClick = 4;

// What reached the extension test's hook dialog, and where the test's steps are.
struct TExtensionRun {
    HWND hook = nullptr;
    bool placeholder = false; // the hook lays a placeholder across its top rows
    std::vector<POINT> clicks;
    std::vector<uint32_t> notices;
    int printed = 0; // the area painted the hook dialog
    int step = 0;
    int looks = 0;
    RECT area{};
    HostProcess::TChild* driver = nullptr;
};
TExtensionRun* sExtensionRun = nullptr;

intptr_t ExtensionHook(HWND dialog, uint32_t message, WPARAM, LPARAM lParam) {
    TExtensionRun* run = sExtensionRun;
    if (!run) return 0;
    switch (message) {
    case kWMInitDialog:
        run->hook = dialog;
        SetWindowPos(dialog, nullptr, 0, 0, kHookWidth, kHookHeight, kSWPNoMove | kSWPNoZOrder);
        if (HWND placeholder = GetDlgItem(dialog, kFileDialogPlaceholder))
            SetWindowPos(placeholder, nullptr, 0, 0, kHookWidth, kPlaceholderHeight, kSWPNoZOrder);
        return 1;
    case kWMLButtonDown:
        run->clicks.push_back(POINT{static_cast<int16_t>(lParam & 0xFFFF),
                                    static_cast<int16_t>((lParam >> 16) & 0xFFFF)});
        return 0;
    case kWMPrintClient:
        ++run->printed;
        return 0;
    case kWMNotify:
        run->notices.push_back(reinterpret_cast<const OFNOTIFYW*>(lParam)->hdr.code);
        return 0;
    default:
        return 0;
    }
}

// The extension tests' steps: once the chooser shows, a click into its area (xdotool, again
// until it arrives), then another filter, then the hook ends the dialog.
void ExtensionStep(HWND, uint32_t, uintptr_t, uint32_t) {
    TExtensionRun* run = sExtensionRun;
    if (!run) return;
    switch (run->step) {
    case 0:
        if (!HostGtkExtensionAreaOnScreen(&run->area)) return;
        if (!run->driver->Wait(0)) return; // the last click is still under way
        *run->driver = HostProcess::TChild();
        {
            HostProcess::TCommand command;
            command.arguments = {"xdotool",
                                 "mousemove",
                                 "--sync",
                                 std::to_string(run->area.left + kClickAt.x),
                                 std::to_string(run->area.top + kClickAt.y),
                                 "click",
                                 "1"};
            if (run->driver->Start(command) == 0) {
                run->looks = 0;
                run->step = 1;
            }
        }
        return;
    case 1:
        if (run->clicks.empty()) {
            if (++run->looks >= kLooksPerClick) run->step = 0;
            return;
        }
        if (ChooseHostGtkChooserFilter(2)) run->step = 2;
        return;
    case 2:
        for (uint32_t code : run->notices)
            if (code == kCDNTypeChange) {
                PostMessageW(GetParent(run->hook), kWMCommand, static_cast<WPARAM>(kIdCancel), 0);
                run->step = 3;
            }
        return;
    default:
        return;
    }
}

// Runs an open dialog with an extension area of the hook's template through the steps above.
BOOL RunExtendedOpenDialog(TExtensionRun* run, const std::vector<uint8_t>& hookTemplate,
                           OPENFILENAMEW* request) {
    sExtensionRun = run;
    const uintptr_t steps = SetTimer(nullptr, 0, kStepMs, &ExtensionStep);
    request->lpstrFilter = u"Texts\0*.txt\0All\0*.*\0";
    request->nFilterIndex = 1;
    request->Flags = kOFNExplorer | kOFNHideReadOnly | kOFNEnableHook | kOFNEnableTemplateHandle;
    request->lpfnHook = &ExtensionHook;
    request->hInstance = hookTemplate.data();
    request->templateSize = hookTemplate.size();
    const BOOL chosen = GetOpenFileNameW(request);
    KillTimer(nullptr, steps);
    sExtensionRun = nullptr;
    return chosen;
}

// A child dialog's template of no size with no items (the hook sizes it).
std::vector<uint8_t> HookTemplate() {
    std::vector<uint8_t> bytes(24, 0);
    const uint32_t style = kWSChild | kWSClipSiblings | kDSControl;
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(style >> (8 * i));
    return bytes;
}

class GtkDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (root.empty()) MakeRoot();
        installed = !root.empty() && InstallHostGtkBackEnd();
    }
    static void TearDownTestSuite() { RemoveHostGtkBackEnd(); }
    // A home and XDG folders of the tests' own, before GTK reads them, made once for the
    // process: GLib keeps the folders it first read, so every suite shares them, and they go
    // when the process ends (GTK still writes its settings folder after the last suite). They
    // lie in the working folder, not the shared temporary one: the chooser completes every
    // folder of a path typed into it, and a crowded /tmp made each keystroke take seconds.
    static void MakeRoot() {
        std::string pattern = std::filesystem::current_path().string() + "/gtk-dialogs-XXXXXX";
        if (const char* made = mkdtemp(pattern.data())) root = made;
        if (root.empty()) return;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const std::string folder = root + "/" + name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
        setenv("GTK_USE_PORTAL", "0", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1); // no settings of the user are read or written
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

// GIO looks again at its MIME database at most every five seconds: a reload it is going to make
// comes within this long.
constexpr auto kMimeRecheck = std::chrono::seconds(6);
// What the other thread of the content-type test maps and unmaps again and again.
constexpr size_t kChurnBytes = 64 * 1024;
// How much of each file the content-type test's guesses sniff, as much as GIO reads of a file.
constexpr size_t kSniffedBytes = 4096;
// The content-type test's fresh processes: a reload lands in the middle of a guess in most.
constexpr int kGuessingRuns = 3;

// Guesses content types as the chooser's worker threads do for each file they list, after what
// GTK does first (a guess as it loads an icon) and what the chooser does as it opens (a look at
// GIO's MIME folders), while another thread takes and gives back address space as the program's
// threads do (so that a database GIO unmapped is not mapped again at the same place). Ends the
// process with 0 when every guess came back.
[[noreturn]] void GuessAsTheChooserDoes() {
    // The start of a script as the chooser reads it: sniffing it is most of a guess's time.
    std::string script = "#!/usr/bin/python3\n";
    while (script.size() < kSniffedBytes)
        script += "print('listed')\n";
    const auto* content = reinterpret_cast<const guchar*>(script.data());
    gboolean uncertain = FALSE;
    g_free(g_content_type_guess("icon.png", nullptr, 0, &uncertain));
    g_content_type_get_mime_dirs();
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        while (!stop) {
            void* taken = mmap(nullptr, kChurnBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (taken != MAP_FAILED) munmap(taken, kChurnBytes);
        }
    });
    // Two types match ".py": the guess compares both names it found with the content's type.
    const auto end = std::chrono::steady_clock::now() + kMimeRecheck;
    while (std::chrono::steady_clock::now() < end)
        g_free(g_content_type_guess("listed.py", content, script.size(), &uncertain));
    stop = true;
    other.join();
    std::_Exit(0);
}

// The back end settles GIO's MIME folders before GTK starts: otherwise the folders' spelling
// changes when a chooser first opens, GIO reloads its database some seconds later in the middle
// of a guess, and the guess reads names in the unmapped database (a crash while a file dialog
// lists a folder). A process of its own, started afresh, so that the order of GIO's first uses is
// the program's.
TEST_F(GtkDialogsTest, ContentTypesAreGuessedSafelyOnceAChooserLookedAtTheMimeFolders) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < kGuessingRuns; ++run)
        EXPECT_EXIT(GuessAsTheChooserDoes(), ::testing::ExitedWithCode(0), "") << "run " << run;
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(GtkDialogsTest, APathTypedIntoTheChooserIsTheChoice) {
    const std::string folder = root + "/files";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/chosen \xC3\xA9t\xC3\xA9.txt";
    std::ofstream(file) << "x";
    Drive("Vorlano open test",
          {"key ctrl+l", "key ctrl+a", "type --delay 30 '" + file + "'", "key Return"});
    // The chooser starts in the test's own folder: a path typed while the location field was
    // not yet open becomes a search, which then walks this small folder and not the working one
    // (the build tree), and the next attempt retypes it.
    const std::u16string initial = HostText::Utf8ToUtf16(folder);
    char16_t buffer[1000] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 1000;
    request.lpstrTitle = u"Vorlano open test";
    request.lpstrInitialDir = initial.c_str();
    request.lpstrFilter = u"Texts\0*.TXT;*.text\0All\0*.*\0";
    request.nFilterIndex = 1;
    request.Flags = kOFNExplorer | kOFNHideReadOnly | kOFNFileMustExist;
    ASSERT_EQ(GetOpenFileNameW(&request), 1) << CommDlgExtendedError();
    EXPECT_EQ(HostText::Utf16ToUtf8(buffer), file);
    EXPECT_EQ(HostText::Utf16ToUtf8(buffer + request.nFileOffset), "chosen \xC3\xA9t\xC3\xA9.txt");
}

// A target of a platform dialog behaviour that names the dialog and keeps the result it is
// given.
class CResultTarget : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != Sorvex::Win::kPropDialogTitle)
            return CObject::GetProperty(tag, out, parameter, flag);
        CStr* text = new CStr(title.c_str());
        *out = TValue(text, kTypeCStr);
        text->Release();
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        if (tag == Sorvex::Win::kPropDefaultResult) result = *value;
        return Sorvex::Win::kStatusPropertyTaken;
    }
    TValue result;
    std::u16string title = u"Vorlano behaviour test";
};

// The class registry the behaviours and values need, for the span of a test.
struct TClassRegistryScope {
    TClassRegistryScope() {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
    }
    ~TClassRegistryScope() { CClassList::ShutDown(); }
};

TEST_F(GtkDialogsTest, APathTypedIntoTheChooserReachesTheBehavioursTarget) {
    const TClassRegistryScope registry;
    const std::string folder = root + "/target";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/for the target.vld";
    std::ofstream(file) << "x";
    auto* target = new CResultTarget;
    auto* behaviour = new CFileDialogBehavior(target, 0);
    Drive("Vorlano behaviour test",
          {"key ctrl+l", "key ctrl+a", "type --delay 30 '" + file + "'", "key Return"});
    bool failed = false;
    try {
        behaviour->Run(nullptr);
    } catch (CException* e) {
        failed = true;
        e->Release();
    }
    behaviour->Release();
    EXPECT_FALSE(failed);
    ASSERT_EQ(target->result.Type(), kFileSpecValueType);
    CStr path;
    reinterpret_cast<const TFileSpec*>(target->result.payload)->Path(&path);
    EXPECT_EQ(path.ToUTF8(), file);
    target->Release();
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

// The title of the chooser that a session's end meets.
constexpr char kEndedChooserTitle[] = "Vorlano session end test";

// Posts a request to end the session once the chooser shows (GTK has it mapped), then stops.
void EndSessionUnderTheChooser(HWND, uint32_t, uintptr_t timer, uint32_t) {
    bool shown = false;
    GList* tops = gtk_window_list_toplevels();
    for (GList* item = tops; item; item = item->next) {
        const gchar* title = gtk_window_get_title(GTK_WINDOW(item->data));
        shown = shown || (title && std::string(title) == kEndedChooserTitle &&
                          gtk_widget_get_mapped(GTK_WIDGET(item->data)));
    }
    g_list_free(tops);
    if (!shown) return;
    KillTimer(nullptr, timer);
    PostThreadMessageW(GetCurrentThreadId(), HostWindow::kEndSessionRequest, 0, -1);
}

// A session's end (SIGTERM) while the chooser stands closes the chooser, which answers nothing,
// and is left for the loop beneath: the quit's questions then show with no GTK dialog over
// them, which would hold their input.
TEST_F(GtkDialogsTest, ASessionEndClosesTheChooserAndIsAskedBeneathIt) {
    const uintptr_t look = SetTimer(nullptr, 0, kStepMs, &EndSessionUnderTheChooser);
    const std::u16string title = HostText::Utf8ToUtf16(kEndedChooserTitle);
    char16_t buffer[100] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 100;
    request.lpstrTitle = title.c_str();
    request.Flags = kOFNExplorer;
    EXPECT_EQ(GetOpenFileNameW(&request), 0);
    KillTimer(nullptr, look);
    EXPECT_EQ(buffer[0], u'\0');
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, HostWindow::kEndSessionRequest,
                             HostWindow::kEndSessionRequest, kPMRemove));
    EXPECT_FALSE(PeekMessageW(&message, nullptr, kWMQuit, kWMQuit, kPMNoRemove));
}

// GTK's complaints (criticals and warnings of its own domain) while a test runs.
void CountGtkComplaint(const gchar*, GLogLevelFlags, const gchar*, gpointer data) {
    ++*static_cast<int*>(data);
}

// Escape (or the close box) closes a chooser with an extension area through its delete event:
// the dialog stays the back end's to destroy once, with no complaint of GTK.
TEST_F(GtkDialogsTest, EscapeCancelsAChooserWithAnExtensionAreaWithoutAComplaint) {
    TExtensionRun run;
    sExtensionRun = &run;
    int complaints = 0;
    const guint counting = g_log_set_handler(
        "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        &CountGtkComplaint, &complaints);
    Drive("Vorlano extension cancel test", {"key Escape"});
    const std::vector<uint8_t> hookTemplate = HookTemplate();
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        char16_t buffer[100] = {};
        OPENFILENAMEW request;
        request.lpstrFile = buffer;
        request.nMaxFile = 100;
        request.lpstrTitle = u"Vorlano extension cancel test";
        request.Flags = kOFNExplorer | kOFNHideReadOnly | kOFNEnableHook | kOFNEnableTemplateHandle;
        request.lpfnHook = &ExtensionHook;
        request.hInstance = hookTemplate.data();
        request.templateSize = hookTemplate.size();
        EXPECT_EQ(save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request), 0);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        EXPECT_EQ(buffer[0], u'\0');
        if (!save) {
            // The driver ends once the first chooser went; the second gets a driver of its own.
            for (int wait = 0; wait < 200 && !driver.Wait(0); ++wait) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
                    DispatchMessageW(&message);
                driver.Wait(50);
            }
            driver = HostProcess::TChild();
            Drive("Vorlano extension cancel test", {"key Escape"});
        }
    }
    g_log_remove_handler("Gtk", counting);
    sExtensionRun = nullptr;
    EXPECT_EQ(complaints, 0);
}

// A request without a title shows the system's own: the chooser is found by it (the driver
// ends only once the dialog it found by that title went).
TEST_F(GtkDialogsTest, AChooserWithoutATitleIsTitledOpenOrSaveAs) {
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        Drive(save ? "Save As" : "Open", {"key Escape"});
        char16_t buffer[100] = {};
        OPENFILENAMEW request;
        request.lpstrFile = buffer;
        request.nMaxFile = 100;
        request.Flags = kOFNExplorer;
        EXPECT_EQ(save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request), 0);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        // The chooser goes from the screen as the loop runs on.
        for (int wait = 0; wait < 200 && !driver.Wait(0); ++wait) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
                DispatchMessageW(&message);
            driver.Wait(50);
        }
        ASSERT_TRUE(driver.Wait(0)) << "the driver found no chooser of that title";
        EXPECT_EQ(driver.ExitCode(), 0);
        driver = HostProcess::TChild();
    }
}

TEST_F(GtkDialogsTest, TheExtensionAreaTakesClicksAndHearsFilterChanges) {
    TExtensionRun run;
    run.driver = &driver;
    char16_t buffer[1000] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 1000;
    request.lpstrTitle = u"Vorlano extension test";
    const BOOL chosen = RunExtendedOpenDialog(&run, HookTemplate(), &request);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(run.step, 3);
    EXPECT_GT(run.printed, 0);
    // The click reached the hook dialog where it was made in the area.
    ASSERT_FALSE(run.clicks.empty());
    EXPECT_NEAR(run.clicks[0].x, kClickAt.x, 1);
    EXPECT_NEAR(run.clicks[0].y, kClickAt.y, 1);
    // The filter chosen in the chooser became the frame's, with its notice.
    EXPECT_EQ(request.nFilterIndex, 2u);
    EXPECT_NE(std::find(run.notices.begin(), run.notices.end(), kCDNTypeChange), run.notices.end());
}

TEST_F(GtkDialogsTest, APlaceholderAcrossTheHookDialogIsLeftToTheChoosersControls) {
    TExtensionRun run;
    run.driver = &driver;
    const RECT placeholder{0, 0, kHookWidth, kPlaceholderHeight};
    const std::vector<uint8_t> hookTemplate = Sorvex::Win::MakeExtensionTemplate(
        kHookWidth, kHookHeight, &placeholder, GetDialogBaseUnits());
    char16_t buffer[1000] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 1000;
    request.lpstrTitle = u"Vorlano placeholder test";
    EXPECT_EQ(RunExtendedOpenDialog(&run, hookTemplate, &request), 0);
    EXPECT_EQ(run.step, 3);
    // The area shows the rows below the placeholder; a click there reaches them.
    EXPECT_EQ(run.area.bottom - run.area.top, kHookHeight - kPlaceholderHeight);
    ASSERT_FALSE(run.clicks.empty());
    EXPECT_NEAR(run.clicks[0].x, kClickAt.x, 1);
    EXPECT_NEAR(run.clicks[0].y, kClickAt.y + kPlaceholderHeight, 1);
}

TEST_F(GtkDialogsTest, FiltersSplitAtSemicolonsIgnoreCaseAndStarDotStarIsEveryFile) {
    struct Case {
        const char16_t* patterns;
        const char* name;
        bool passes;
    };
    const Case cases[] = {
        {u"*.txt", "notes.TXT", true},
        {u"*.TXT;*.text", "notes.text", true},
        {u"*.txt; *.csv", "table.Csv", true},
        {u"*.txt;*.csv", "picture.png", false},
        {u"*.*", "README", true},
        {u"*.*", "archive.tar.gz", true},
        {u"*.vld", "plan.vld.bak", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostGtkFilterPasses(c.patterns, c.name), c.passes)
            << HostText::Utf16ToUtf8(c.patterns) << " " << c.name;
}

// The hook of the save test: a while after the chooser shows, it names the file in the frame's
// name field.
constexpr uintptr_t kNamingTimer = 1;
constexpr uint32_t kNamingDelayMs = 800;

intptr_t NamingHook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
    if (message == kWMInitDialog) {
        SetWindowPos(dialog, nullptr, 0, 0, kHookWidth, kHookHeight, kSWPNoMove | kSWPNoZOrder);
        SetTimer(dialog, kNamingTimer, kNamingDelayMs, nullptr);
        return 1;
    }
    if (message == kWMTimer && wParam == kNamingTimer) {
        KillTimer(dialog, kNamingTimer);
        SendMessageW(GetParent(dialog), kCDMSetControlText, kFileDialogNameField,
                     reinterpret_cast<LPARAM>(u"named by the hook.txt"));
    }
    return 0;
}

TEST_F(GtkDialogsTest, TheHooksNameShowsInTheChooserAndIsSaved) {
    const std::string folder = root + "/saved";
    std::filesystem::create_directories(folder);
    Drive("Vorlano save test", {"key Return"});
    const std::vector<uint8_t> hookTemplate = HookTemplate();
    const std::u16string initial = HostText::Utf8ToUtf16(folder);
    char16_t buffer[1000] = {};
    OPENFILENAMEW request;
    request.lpstrFile = buffer;
    request.nMaxFile = 1000;
    request.lpstrTitle = u"Vorlano save test";
    request.lpstrInitialDir = initial.c_str();
    request.Flags = kOFNExplorer | kOFNHideReadOnly | kOFNEnableHook | kOFNEnableTemplateHandle;
    request.lpfnHook = &NamingHook;
    request.hInstance = hookTemplate.data();
    request.templateSize = hookTemplate.size();
    ASSERT_EQ(GetSaveFileNameW(&request), 1) << CommDlgExtendedError();
    EXPECT_EQ(HostText::Utf16ToUtf8(buffer), folder + "/named by the hook.txt");
}

// A file dialog behaviour whose extension area shows a given framework view.
class CViewAreaBehavior : public CFileDialogBehavior {
public:
    CViewAreaBehavior(CObject* target, CView* view) : CFileDialogBehavior(target, 0), view(view) {}
    CObject* AcquireConstructor() override {
        if (given) return nullptr;
        given = true;
        view->AddRef();
        return view;
    }
    CView* view;
    bool given = false;
};

// The steps of the view test: once the area shows, a click into it (again until the tool
// hears it), then the dialog is cancelled.
struct TViewClickRun {
    CViewAreaBehavior* behaviour = nullptr;
    CHitFindingTool* tool = nullptr;
    HostProcess::TChild* driver = nullptr;
    bool clicking = false;
    int looks = 0;
    bool cancelled = false;
};
TViewClickRun* sViewClickRun = nullptr;

// Runs the dialog while `step` is called on a timer; answers whether the run ended cancelled.
bool RunStepped(CPlfmDialogBehavior* dialog, TIMERPROC step) {
    const uintptr_t steps = SetTimer(nullptr, 0, kStepMs, step);
    bool cancelled = false;
    try {
        dialog->Run(nullptr);
    } catch (CException* e) {
        cancelled = e == &gCancelException;
        e->Release();
    }
    KillTimer(nullptr, steps);
    return cancelled;
}

void ViewClickStep(HWND, uint32_t, uintptr_t, uint32_t) {
    TViewClickRun* run = sViewClickRun;
    if (!run || run->cancelled) return;
    if (!run->tool->hits.empty()) {
        auto* handler =
            static_cast<Sorvex::Win::CWinFileDialogHandler*>(run->behaviour->PlfmHandler());
        PostMessageW(handler->DialogFrame(), kWMCommand, static_cast<WPARAM>(kIdCancel), 0);
        run->cancelled = true;
        return;
    }
    if (run->clicking && ++run->looks < kLooksPerClick) return;
    RECT area{};
    if (!HostGtkExtensionAreaOnScreen(&area) || !run->driver->Wait(0)) return;
    *run->driver = HostProcess::TChild();
    HostProcess::TCommand command;
    command.arguments = {"xdotool",
                         "mousemove",
                         "--sync",
                         std::to_string(area.left + kClickAt.x),
                         std::to_string(area.top + kClickAt.y),
                         "click",
                         "1"};
    run->clicking = run->driver->Start(command) == 0;
    run->looks = 0;
}

TEST_F(GtkDialogsTest, AClickInTheExtensionAreaReachesTheFrameworkView) {
    const TClassRegistryScope registry;
    auto* target = new CResultTarget;
    target->title = u"Vorlano view click test";
    auto* view = new CView;
    view->SetSizeDirect(TPoint(IntToFixed(kHookWidth), IntToFixed(kHookHeight)));
    view->SetMouseMask(1);
    auto* behaviour = new CViewAreaBehavior(target, view);
    auto* tool = new CHitFindingTool;
    CCommand* toolBefore = std::exchange(gMouseCommand, tool);
    TViewClickRun run;
    run.behaviour = behaviour;
    run.tool = tool;
    run.driver = &driver;
    sViewClickRun = &run;
    const bool cancelled = RunStepped(behaviour, &ViewClickStep);
    sViewClickRun = nullptr;
    gMouseCommand = toolBefore;
    EXPECT_TRUE(cancelled);
    // The click reached the framework view where it was made in the area.
    ASSERT_FALSE(tool->hits.empty());
    EXPECT_EQ(tool->hits[0], view);
    EXPECT_NEAR(FixedRound(tool->points[0].x), kClickAt.x, 1);
    EXPECT_NEAR(FixedRound(tool->points[0].y), kClickAt.y, 1);
    behaviour->Release();
    tool->Release();
    view->Release();
    target->Release();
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

namespace {

// The program's file dialog on the chooser: a registry of two formats, the program's main
// thread and application (the dialog posts its message to the application's queue).
class MivoGtkDialogTest : public GtkDialogsTest {
protected:
    void SetUp() override {
        GtkDialogsTest::SetUp();
        if (IsSkipped()) return;
        registry = std::make_unique<TClassRegistryScope>();
        main = new CMainThread;
        main->SetPriority(kMainThreadPriority);
        loom = new CLoom(main);
        main->Release();
        app = new CApplication;
        app->SetLoom(loom);
        app->MakeDispatchers();
        translators = new CTranslators(true);
        TransferTest::TTranResource resource(0);
        resource.Add(TransferTest::TTranEntry(0x4200, u"Plain text")
                         .RawDetail(kDetailDefaultExtension, Extension("txt")));
        resource.Add(TransferTest::TTranEntry(0x8800, u"Vorlano document")
                         .RawDetail(kDetailDefaultExtension, Extension("vld")));
        const std::vector<uint8_t> bytes = resource.Bytes();
        translators->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        previous = CTranslators::ReplaceInstance(translators);
    }
    void TearDown() override {
        if (app) {
            CTranslators::ReplaceInstance(previous);
            translators->Release();
            loom->KillThreads();
            app->Release();
            loom->Release();
            registry.reset();
        }
        GtkDialogsTest::TearDown();
    }
    static std::vector<uint8_t> Extension(const std::string& text) {
        std::vector<uint8_t> detail(16, 0);
        detail[0] = static_cast<uint8_t>(text.size());
        std::copy(text.begin(), text.end(), detail.begin() + 2);
        return detail;
    }
    // The message the dialog posted last (not counted), or null.
    TMessage* Posted() const {
        TMessage* last = nullptr;
        for (TMsgQueueElement* e = app->MsgDispatcher()->MainQueue()->First(); e;
             e = reinterpret_cast<TMsgQueueElement*>(e->link.next))
            last = e->message;
        return last;
    }
    static std::string PathOf(TMessage* message, uint32_t tag) {
        TempRef<TValue> file(message ? message->LookupElement(tag) : nullptr);
        if (!file || file->Type() != kFileSpecValueType || !file->payload) return {};
        CStr path;
        reinterpret_cast<const TFileSpec*>(file->payload)->Path(&path);
        return path.ToUTF8();
    }
    int32_t FormatOf(TMessage* message) const {
        TempRef<TValue> format(message ? message->LookupElement(kPropFormat) : nullptr);
        return format && format->Type() == kTypeTranslatorIndex
                   ? static_cast<int32_t>(format->payload & 0xFFFF)
                   : 0;
    }
    // Runs the dialog of the kind made by class id on the target; false when it failed.
    static bool RunKind(int16_t kind, CObject* target) {
        TMessage request(kCMivoFileDialogClassTag, nullptr);
        const TValue targetValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(target));
        request.AddElement(kParamFileDialogTarget, const_cast<TValue*>(&targetValue), true);
        const TValue kindValue(kTypeInt16, static_cast<uint16_t>(kind));
        request.AddElement(kParamFileDialogKind, const_cast<TValue*>(&kindValue), true);
        TempRef<CObject> made(gConstructorList->Construct(&request));
        if (!made || !made->IsA(kCMivoFileDialogClassTag)) return false;
        try {
            static_cast<CMivoFileDialog*>(made.Get())->Run(nullptr);
        } catch (CException* e) {
            e->Release();
            return false;
        }
        return true;
    }

    std::unique_ptr<TClassRegistryScope> registry;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CTranslators* translators = nullptr;
    CTranslators* previous = nullptr;
};

// A save's target: it names the dialog and answers the document saved.
class CSaveTarget final : public CResultTarget {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == 0x6782B) {
            out->Set(kTypeObjectPtr, reinterpret_cast<uintptr_t>(this));
            return 0;
        }
        return CResultTarget::GetProperty(tag, out, parameter, flag);
    }
};

TEST_F(MivoGtkDialogTest, TheOpenDialogPostsOpenWithTheTypedFile) {
    const std::string folder = root + "/mivo";
    std::filesystem::create_directories(folder);
    const std::string opened = folder + "/notes.txt";
    std::ofstream(opened) << "x";

    TempRef<CResultTarget> openTarget(new CResultTarget);
    openTarget->title = u"Vorlano mivo open test";
    Drive("Vorlano mivo open test",
          {"key ctrl+l", "key ctrl+a", "type --delay 30 '" + opened + "'", "key Return"});
    ASSERT_TRUE(RunKind(kMivoDialogOpen, openTarget.Get()));
    TMessage* open = Posted();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->MessageTag(), kMsgFileOpen);
    EXPECT_EQ(PathOf(open, 0x3B017), opened);
}

TEST_F(MivoGtkDialogTest, TheSaveDialogPostsSaveWithTheTypedFileAndTheFormat) {
    const std::string folder = root + "/mivo-save";
    std::filesystem::create_directories(folder);
    const std::string saved = folder + "/Ledger.vld";
    TempRef<CSaveTarget> saveTarget(new CSaveTarget);
    saveTarget->title = u"Vorlano mivo save test";
    Drive("Vorlano mivo save test",
          {"key ctrl+a", "type --delay 30 '" + saved + "'", "key Return"});
    ASSERT_TRUE(RunKind(kMivoDialogSave, saveTarget.Get()));
    TMessage* save = Posted();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->MessageTag(), kMsgExportSelection);
    EXPECT_EQ(PathOf(save, 0x7D137), saved);
    ASSERT_GT(FormatOf(save), 0);
    EXPECT_EQ(translators->Name(FormatOf(save))->ToUTF16(), u"Vorlano document");
}

} // namespace

namespace {

// The dialog an options button speaks to: it has options while `hasOptions` is set (its query
// answers so), and keeps the messages it was sent.
constexpr uint32_t kOptionsTargetClassTag = 0x7F31042;
constexpr uint32_t kMsgTestOptions = 0x14AC800;
class COptionsTarget : public CFileDialogBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {
        RegisterMessageMethod(&sClass, kMsgTestOptions, &Take);
        RegisterMessageMethod(&sClass, kMsgTestOptions | kMsgQueryBit, &Take);
    }
    TClass* Class() const override { return &sClass; }
    explicit COptionsTarget(CObject* target) : CFileDialogBehavior(target, 0) {}
    static uintptr_t Take(COptionsTarget* self, TMessage* message) {
        const uint32_t tag = message->MessageTag();
        if (!self->hasOptions) return static_cast<uint32_t>(kStatusFileDialogNoOptions);
        if (!(tag & kMsgQueryBit)) self->sent.push_back(tag);
        return 0;
    }
    bool hasOptions = false;
    std::vector<uint32_t> sent;
};
TClass COptionsTarget::sClass(kOptionsTargetClassTag, kCFileDialogBehaviorClassTag, 0,
                              &COptionsTarget::RegisterClass);

// The steps of the options button test: once the area shows the button (a native button in
// the hook dialog), a click on it (again until the dialog hears it) sends the message; then
// the dialog is cancelled.
struct TOptionsRun {
    COptionsTarget* dialog = nullptr;
    HostProcess::TChild* driver = nullptr;
    HWND button = nullptr;
    std::u16string title;
    int step = 0;
    int looks = 0;
};
TOptionsRun* sOptionsRun = nullptr;

HWND ButtonIn(HWND window) {
    for (HWND child = GetWindow(window, kGWChild); child; child = GetWindow(child, kGWHwndNext)) {
        char16_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (std::u16string(name) == u"Button") return child;
        if (HWND inner = ButtonIn(child)) return inner;
    }
    return nullptr;
}

void OptionsStep(HWND, uint32_t, uintptr_t, uint32_t) {
    TOptionsRun* run = sOptionsRun;
    if (!run) return;
    auto* handler = static_cast<Sorvex::Win::CWinFileDialogHandler*>(run->dialog->PlfmHandler());
    RECT area{};
    if (!handler || !handler->DialogWindow() || !HostGtkExtensionAreaOnScreen(&area)) return;
    switch (run->step) {
    case 0: {
        run->button = ButtonIn(handler->DialogWindow());
        if (!run->button) return;
        char16_t text[64] = {};
        GetWindowTextW(run->button, text, 64);
        run->title = text;
        run->step = 1;
        return;
    }
    case 1: {
        if (!run->driver->Wait(0)) return;
        RECT place{};
        GetWindowRect(run->button, &place);
        POINT at{0, 0};
        MapWindowPoints(run->button, handler->DialogWindow(), &at, 1);
        *run->driver = HostProcess::TChild();
        HostProcess::TCommand command;
        command.arguments = {"xdotool",
                             "mousemove",
                             "--sync",
                             std::to_string(area.left + at.x + (place.right - place.left) / 2),
                             std::to_string(area.top + at.y + (place.bottom - place.top) / 2),
                             "click",
                             "1"};
        if (run->driver->Start(command) == 0) {
            run->looks = 0;
            run->step = 2;
        }
        return;
    }
    case 2:
        if (run->dialog->sent.empty()) {
            if (++run->looks >= kLooksPerClick) run->step = 1;
            return;
        }
        PostMessageW(handler->DialogFrame(), kWMCommand, static_cast<WPARAM>(kIdCancel), 0);
        run->step = 3;
        return;
    default:
        return;
    }
}

TEST_F(GtkDialogsTest, TheOptionsButtonOfTheAreaSendsItsDialogTheMessage) {
    const TClassRegistryScope registry;
    TempRef<CResultTarget> target(new CResultTarget);
    target->title = u"Vorlano options button test";
    TempRef<COptionsTarget> dialog(new COptionsTarget(target.Get()));
    dialog->hasOptions = true;
    {
        TempRef<CView> area(
            MakeFileDialogButtonArea(dialog.Get(), CStr(u"Options\u2026"), kMsgTestOptions, 300));
        dialog->AddExtensionObject(area.Get());
    }
    TOptionsRun run;
    run.dialog = dialog.Get();
    run.driver = &driver;
    sOptionsRun = &run;
    const bool cancelled = RunStepped(dialog.Get(), &OptionsStep);
    sOptionsRun = nullptr;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(HostText::Utf16ToUtf8(run.title), "Options\xE2\x80\xA6");
    EXPECT_EQ(dialog->sent, std::vector<uint32_t>{kMsgTestOptions});
}

} // namespace
