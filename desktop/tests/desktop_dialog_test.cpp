// A dialog as a user meets it, on the X server that ctest starts with xvfb-run: a window whose
// panel delays its commands, holding a check box bound to a property of a target with an undo
// behaviour, and OK and Cancel. xdotool clicks the check box and a button, ImageMagick takes a
// screenshot. Clicking the check box changes nothing in the target; OK changes it in one undo
// step; Cancel leaves it.
#include "components/commands/prop_command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/access_key_str.h"
#include "desktop/windows/modal_window.h"
#include "host/processes/process_run.h"
#include "host/window/controls/control_messages.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/window_calls.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kPropKeepTogether = 0xF5D2A;
constexpr uint32_t kDialogTargetClassTag = ClassId(0xF5D40);
constexpr uint32_t kDialogWindowId = 0xF5D01;
constexpr char16_t kDialogTitle[] = u"Paragraph Test";
constexpr int32_t kOKAnswer = 1;

// A target with one on-off property, set through the dispatcher's SetData into its undo.
class CDialogTarget : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropKeepTogether) return CActor::GetProperty(tag, out, parameter, flag);
        out->AddToList(kTypeBoolean, keep ? 1 : 0, true);
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropKeepTogether) return CActor::SetProperty(tag, value, parameter);
        ++sets;
        keep = value && !value->IsEmpty() && value->GetBoolean();
        return kStatusFlagChanged;
    }
    bool keep = false;
    int sets = 0;
};
TClass CDialogTarget::sClass(kDialogTargetClassTag, kCActorClassTag, 0,
                             &CDialogTarget::RegisterClass);

// The test control: its value is its command's (the pending one once changed), and a new value
// performs the command, which its delaying panel keeps pending. It notes what the target had
// when it was clicked.
class CKeepControl : public CControl {
public:
    explicit CKeepControl(CDialogTarget* target_) : target(target_) {}
    int32_t SetValue(const TValue* value, CObject*) override {
        if (!Command() || !value) return kStatusValueNotSupported;
        Command()->Perform(Panel(), value, 0, 0);
        SetProperty(kPropDirty, value, nullptr);
        setsWhenClicked.push_back(target->sets);
        return kStatusChanged;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropControlValue || !Command() || !Command()->IsA(kCPropCommandClassTag))
            return CControl::GetProperty(tag, out, parameter, flag);
        auto* command = static_cast<CPropCommand*>(Command());
        if (!(command->CommandFlags() & kCmdChangesPending))
            command->GetValue(Panel(), out, nullptr);
        else
            out->Set(const_cast<TValue*>(&command->CurrentValue()), true);
        return 0;
    }
    CDialogTarget* target;
    std::vector<int> setsWhenClicked;
};

std::string Tool(const std::vector<std::string>& arguments) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 20000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    return result.Succeeded() ? result.output : std::string();
}

// Where a view's middle lies on the screen, given where the window's client area lies.
POINT ScreenMiddle(CView* view, POINT client) {
    int32_t x = client.x, y = client.y;
    for (CView* at = view; at && at->SuperView(); at = at->SuperView()) {
        x += at->Location().x >> 16;
        y += at->Location().y >> 16;
    }
    return {x + (view->Size().x >> 16) / 2, y + (view->Size().y >> 16) / 2};
}

// The number of colours of a part of a picture (ImageMagick), or -1.
int Colours(const std::string& picture, int x, int y, int width, int height) {
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(x) + "+" + std::to_string(y);
    const std::string answer =
        Tool({"convert", picture, "-crop", crop, "+repage", "-format", "%k", "info:"});
    return answer.empty() ? -1 : std::atoi(answer.c_str());
}

// The dark pixels of a part of a picture, row by row (ImageMagick); empty when it cannot be read.
std::vector<std::vector<bool>> DarkPixels(const std::string& picture, int x, int y, int width,
                                          int height) {
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(x) + "+" + std::to_string(y);
    const std::string grey = Tool({"convert", picture, "-crop", crop, "+repage", "-colorspace",
                                   "gray", "-depth", "8", "gray:-"});
    if (grey.size() != static_cast<size_t>(width * height)) return {};
    std::vector<std::vector<bool>> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            rows[static_cast<size_t>(r)].push_back(
                static_cast<uint8_t>(grey[static_cast<size_t>(r * width + c)]) < 96);
    return rows;
}

// Whether the title's first character is underlined: a row of ink under it below the lowest ink
// of the two characters after it ("ee", which reach no lower than "K").
bool FirstCharacterUnderlined(const std::vector<std::vector<bool>>& rows) {
    auto ink = [&](size_t row, size_t from, size_t to) {
        for (size_t c = from; c < to && c < rows[row].size(); ++c)
            if (rows[row][c]) return true;
        return false;
    };
    size_t lowest = 0;
    for (size_t r = 0; r < rows.size(); ++r)
        if (ink(r, 10, 22)) lowest = r;
    for (size_t r = lowest + 1; r < rows.size(); ++r)
        if (ink(r, 0, 6)) return true;
    return false;
}

// Whether a screenshot shows the check box checked (ink inside its mark, which the title's
// left edge follows 17 pixels on) with the title's first character underlined.
bool ShowsTheCheckedBox(const std::string& picture, int left, int top, int height) {
    const int markTop = top + (height - 13) / 2;
    const auto mark = DarkPixels(picture, left + 3, markTop + 3, 7, 7);
    bool checked = false;
    for (const auto& row : mark)
        for (bool dark : row)
            checked = checked || dark;
    const auto title = DarkPixels(picture, left + 17, top, 40, height);
    return checked && !title.empty() && FirstCharacterUnderlined(title);
}

class DialogOnTheDesktop : public DispatchTest {
protected:
    static void SetUpTestSuite() {
        const char* display = std::getenv("DISPLAY");
        installed =
            display && *display && !Tool({"xdotool", "version"}).empty() && InstallHostGtkBackEnd();
    }
    static void TearDownTestSuite() {
        if (installed) RemoveHostGtkBackEnd();
        installed = false;
    }
    void SetUp() override {
        if (!installed)
            GTEST_SKIP() << "no X server or no xdotool: the dialog's desktop tests need both "
                            "(ctest runs them under xvfb-run)";
        DispatchTest::SetUp();
        try {
            step = "dispatcher";
            dispatcher->Start();
        } catch (CException* x) {
            ADD_FAILURE() << step << " failed with " << std::hex
                          << (dynamic_cast<CErrorException*>(x)
                                  ? static_cast<CErrorException*>(x)->ErrorCode()
                                  : 0);
            x->Release();
        }
        target = new CDialogTarget;
        undo = new CUndoBehavior;
        undo->AddTo(target);
    }
    void TearDown() override {
        if (!installed || !target) return;
        control.Clear();
        if (window) window->CloseWindow(0);
        window.Clear();
        undo->Remove();
        undo->Release();
        target->Release();
        DispatchTest::TearDown();
    }

    // The dialog: a panel delaying its commands with the check box "Keep lines together" (K its
    // access key) acting on the panel's target, and the buttons OK (default) and Cancel.
    void MakeDialog() {
        window.Attach(PoseModalWindow(kDialogWindowId));
        HWND host = window->WinWindow();
        ASSERT_TRUE(host);
        SetWindowTextW(host, kDialogTitle);
        SetWindowPos(host, nullptr, 100, 100, 320, 130, kSWPNoZOrder | kSWPNoActivate);
        TempRef<CPanel> panel(new CPanel);
        panel->SetPanelFlags(kPanelDelaysCommands);
        panel->SetTarget(target, nullptr);
        panel->Resize(10 << 16, 10 << 16, 300 << 16, 50 << 16, 0);
        window->AddSubView(panel.Get(), nullptr, 0);
        TempRef<CPropCommand> command(
            new CPropCommand(0, 0, nullptr, nullptr, kPropKeepTogether, kPropCmdRecordable));
        control.Attach(new CKeepControl(target));
        control->SetControlFlags(kControlPanelTarget);
        control->SetCommand(command.Get());
        CAccessKeyStr title;
        title = CStr(u"Keep lines together");
        title.SetAccessKeyPos(1);
        control->SetTitle(&title, 0);
        control->Resize(10 << 16, 8 << 16, 230 << 16, 32 << 16, 0);
        panel->AddSubView(control.Get(), nullptr, 0);
        ok = AddButton(u"OK", kOKAnswer, true, 130);
        cancel = AddButton(u"Cancel", kModalCancelAnswer, false, 220);
        POINT client{0, 0};
        ClientToScreen(host, &client);
        clientOrigin = client;
    }
    CPushButton* AddButton(const char16_t* title, int32_t answer, bool isDefault, int32_t left) {
        TempRef<CPushButton> button(new CPushButton);
        button->SetTitle(CStr(title));
        button->SetAnswer(answer);
        button->SetDefault(isDefault);
        button->Resize(left << 16, 64 << 16, (left + 80) << 16, 90 << 16, 0);
        window->AddSubView(button.Get(), nullptr, 0);
        return button.Get();
    }

    // Shows the dialog and, from a thread of its own that only runs the outside tools while the
    // dialog's loop runs here, clicks the check box, takes the screenshot and clicks `button`.
    int32_t RunAsAUser(CView* button, const std::string& shot, bool* driven) {
        const POINT box = ScreenMiddle(control.Get(), clientOrigin);
        boxMiddle = box; // the closed dialog no longer holds the box
        const POINT end = ScreenMiddle(button, clientOrigin);
        const int boxHeight = control->Size().y >> 16;
        const int boxLeft = box.x - (control->Size().x >> 16) / 2;
        const int boxTop = box.y - boxHeight / 2;
        std::thread user([=] {
            auto click = [](POINT at) {
                Tool(
                    {"xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});
                Tool({"xdotool", "click", "1"});
            };
            bool ok = !Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                             "^Paragraph Test$"})
                           .empty();
            if (ok) {
                click(box);
                // The check shows once the loop has run the click: a few seconds at the most.
                ok = false;
                for (int i = 0; i < 40 && !ok; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    Tool({"import", "-window", "root", shot});
                    ok = ShowsTheCheckedBox(shot, boxLeft, boxTop, boxHeight);
                }
            }
            click(end);
            *driven = ok;
        });
        const int32_t answer = ShowModal(window.Get());
        user.join();
        return answer;
    }

    std::string Shot(const char* name) const {
        const char* folder = std::getenv("VORLANO_BUILD_DIR");
        return (std::filesystem::path(
                    folder && *folder ? folder : std::filesystem::temp_directory_path().string()) /
                name)
            .string();
    }

    static inline bool installed = false;
    const char* step = "";
    CDialogTarget* target = nullptr;
    CUndoBehavior* undo = nullptr;
    TempRef<CWindow> window;
    TempRef<CKeepControl> control;
    CPushButton* ok = nullptr;
    CPushButton* cancel = nullptr;
    POINT clientOrigin{0, 0};
    POINT boxMiddle{0, 0};
};

TEST_F(DialogOnTheDesktop, TheCheckBoxChangesNothingUntilOKWhichChangesItInOneUndoStep) {
    MakeDialog();
    const std::string shot = Shot("dialog-check-box.png");
    std::filesystem::remove(shot);
    bool driven = false;
    EXPECT_EQ(RunAsAUser(ok, shot, &driven), kOKAnswer);
    ASSERT_TRUE(driven) << "the screenshot never showed the box checked: " << shot;
    // The click changed the control, not the target.
    EXPECT_EQ(control->setsWhenClicked, std::vector<int>{0});
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(target->keep);
    EXPECT_EQ(target->sets, 1);
    // One undo step, which brings the old value back.
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_FALSE(target->keep);
    EXPECT_FALSE(undo->CanUndo());
    // The screenshot shows the dialog with its check box (more than the face's colour).
    const POINT box = boxMiddle;
    EXPECT_GT(Colours(shot, box.x - 100, box.y - 10, 200, 20), 2) << shot;
    // The title starts beside the mark (13 pixels and 4 of room); its K is underlined.
    const int32_t boxLeft = box.x - (control->Size().x >> 16) / 2;
    const int32_t boxTop = box.y - (control->Size().y >> 16) / 2;
    EXPECT_TRUE(ShowsTheCheckedBox(shot, boxLeft, boxTop, control->Size().y >> 16)) << shot;
    std::printf("screenshot: %s\n", shot.c_str());
}

TEST_F(DialogOnTheDesktop, CancelLeavesTheTargetAsItWas) {
    MakeDialog();
    const std::string shot = Shot("dialog-check-box-cancel.png");
    std::filesystem::remove(shot);
    bool driven = false;
    EXPECT_EQ(RunAsAUser(cancel, shot, &driven), kModalCancelAnswer);
    ASSERT_TRUE(driven) << "the screenshot never showed the box checked: " << shot;
    EXPECT_EQ(control->setsWhenClicked, std::vector<int>{0});
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(target->keep);
    EXPECT_EQ(target->sets, 0);
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_FALSE(control->Command()->CommandFlags() & kCmdChangesPending);
}

} // namespace
