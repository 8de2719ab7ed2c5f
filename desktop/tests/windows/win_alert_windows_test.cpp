#include "desktop/windows/alert_windows.h"
#include "desktop/dialogs/spelling_dialog.h"
#include "desktop/dialogs/word_finder_window.h"
#include "text/search/spell_check_handler.h"
#include "ui/views/windows/window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/streams/file_stream.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/alerts/alert_log.h"
#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/window_fonts.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "host/window/window_state.h"
#include "transfer/translators/mivo_docu_saver.h"
#include "ui/tests/views/windows/program_templates.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/template_windows.h"
#include "host/window/dialogs/common_dialogs.h"
#include "transfer/dialogs/mivo_file_dialog.h"
#include "transfer/files/file_spec.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"
#include "print/loops/front_back_loop.h"
#include "components/commands/command.h"
#include "core/kernel/value.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/hooks/ask_user_service.h"
#include "core/kernel/message.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "runtime/tests/loom_fixture.h"
#include "core/templates/constructor_service.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/value_list.h"
#include "transfer/export/plain_text_export.h"
#include "ui/views/windows/close_window_signal.h"
#include "ui/views/windows/window.h"
#include "product/mivo_app.h"
#include "runtime/application/actors/targeteer.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The key a test posts to look into the posed window and click one of its buttons.
constexpr uint8_t kLookKey = 'Z';

// What the look saw: the texts of the window's parts, and the button it clicked.
struct TLook {
    std::u16string text, first, second;
    int32_t click = 0;
    bool seen = false;
    bool partsInside = true; // the text and both buttons lie inside the client area
};
TLook sLook;

std::u16string TextOf(HWND window) {
    if (!window) return u"(none)";
    char16_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

// Reads the focused posed window and posts a click on its button sLook.click.
bool LookAndClick(TEventData* event) {
    if (event->message != kWMKeyDown || event->wParam != kLookKey) return false;
    // The key was posted before the window was there: it holds the focus now.
    HWND host = GetAncestor(GetFocus(), kGARoot);
    sLook.seen = true;
    sLook.text = TextOf(GetDlgItem(host, kAlertTextId));
    sLook.first = TextOf(GetDlgItem(host, kAlertFirstButtonId));
    sLook.second = TextOf(GetDlgItem(host, kAlertSecondButtonId));
    RECT client;
    GetClientRect(host, &client);
    for (const int32_t id : {kAlertTextId, kAlertFirstButtonId, kAlertSecondButtonId}) {
        HWND part = GetDlgItem(host, id);
        if (!part) continue;
        RECT r;
        GetWindowRect(part, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(nullptr, host, corners, 2);
        if (corners[0].x < client.left || corners[0].y < client.top ||
            corners[1].x > client.right || corners[1].y > client.bottom)
            sLook.partsInside = false;
    }
    if (HWND button = GetDlgItem(host, sLook.click)) PostMessageW(button, kBMClick, 0, 0);
    return true;
}

class AlertWindowsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        ResetHostKeyboardState();
        sLook = TLook{};
    }
    void TearDown() override {
        ScriptModalAnswers({});
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        ResetHostKeyboardState();
        templates.reset();
        KernelTest::TearDown();
    }
    std::unique_ptr<TProgramTemplates> templates;
    // Shows a caution; answers whether it cancelled.
    static bool Cancelled(const char16_t* first, const char16_t* second, bool secondIsDefault) {
        try {
            WinAlertWindows().ShowCaution(kCautionTemplate, nullptr, CStr(u"Delete the style?"),
                                          CStr(first), CStr(second), secondIsDefault);
        } catch (CException* e) {
            const bool cancel = e->IsA(kCCancelExceptionClassTag);
            e->Release();
            if (!cancel) throw;
            return true;
        }
        return false;
    }
};

TEST_F(AlertWindowsTest, ACautionIsAnsweredByScriptByKeyOrByAClick) {
    struct Case {
        std::vector<int32_t> script;
        uint8_t key;   // posted before the caution (0: none)
        int32_t click; // the button the look clicks
        bool secondIsDefault;
        bool cancelled;
    };
    const Case cases[] = {
        {{}, 0, 0, false, false}, // nothing to answer it headless: the default button
        {{}, 0, 0, true, true},
        {{kAlertFirstButtonId}, 0, 0, false, false},
        {{kAlertSecondButtonId}, 0, 0, false, true},
        {{}, kVKReturn, 0, false, false},
        {{}, kVKReturn, 0, true, true},
        {{}, kVKEscape, 0, false, true},
        {{}, kLookKey, kAlertFirstButtonId, true, false},
        {{}, kLookKey, kAlertSecondButtonId, false, true},
    };
    TMainEventLoopHook hook(&LookAndClick);
    for (const Case& c : cases) {
        sLook = TLook{};
        sLook.click = c.click;
        ScriptModalAnswers(c.script);
        THostEventSource source{HostMainQueue()};
        if (c.key) source.KeyDown(c.key);
        EXPECT_EQ(Cancelled(u"Delete", u"", c.secondIsDefault), c.cancelled)
            << int{c.key} << " " << c.click;
        if (c.key) source.KeyUp(c.key);
        if (c.key == kLookKey) {
            ASSERT_TRUE(sLook.seen);
            EXPECT_EQ(sLook.text, u"Delete the style?");
            EXPECT_EQ(sLook.first, u"Delete");
            EXPECT_EQ(sLook.second, u"Cancel"); // the window's own title: the caution has none
            EXPECT_TRUE(sLook.partsInside) << "the caption takes no room from the buttons";
        }
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        ResetHostKeyboardState();
    }
}

TEST_F(AlertWindowsTest, AnAlertShowsItsTextAndEndsWithItsOneButton) {
    TMainEventLoopHook hook(&LookAndClick);
    sLook.click = kAlertFirstButtonId;
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kLookKey);
    const CStr text(u"The file is damaged.");
    WinAlertWindows().ShowAlert(0x9F0A7, &text, nullptr);
    ASSERT_TRUE(sLook.seen);
    EXPECT_EQ(sLook.text, u"The file is damaged.");
    EXPECT_EQ(sLook.first, u"OK");
    EXPECT_EQ(sLook.second, u"(none)");
    // Escape ends it as well; a script answers it at once.
    source.KeyDown(kVKEscape);
    WinAlertWindows().ShowAlert(0x9F0A7, nullptr, nullptr);
    ScriptModalAnswers({kAlertFirstButtonId});
    WinAlertWindows().ShowAlert(0x9F0B7, &text, nullptr);
}

// The alert is as high as the lines its text view draws: a blank that runs past the edge, a
// word too long for the width, line breaks and a width of part of a pixel are measured as drawn.
TEST_F(AlertWindowsTest, AnAlertMeasuresItsTextInTheLinesItsTextViewDraws) {
    HFONT font = HostDefaultControlFont();
    if (!font) GTEST_SKIP() << "no installed font";
    const int32_t lineHeight = HostControls::LineHeight(font);
    const std::u16string sentence = u"The file is damaged.";
    const int32_t fits = HostTextWidth(font, sentence);
    ASSERT_GT(HostTextWidth(font, sentence + u" "), fits) << "the blank runs past the edge";
    const std::u16string path = u"\"/a/long/path/to/a/file/of/pictures/sample.wmf\"";
    struct TCase {
        std::u16string text;
        float width;
        size_t lines;
    } cases[] = {
        {sentence, static_cast<float>(fits), 1},
        {sentence + u" \r\nTry again.", static_cast<float>(fits), 3},
        {sentence + u" \r\nTry again.", static_cast<float>(fits) + 0.75f, 3},
        {sentence + u"\nTry again.", static_cast<float>(fits), 2},
        {u"Opening failed. " + path + u" is not a document.",
         static_cast<float>(HostTextWidth(font, u"Opening failed. is not")), 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const auto drawn = HostControls::ControlTextLines(font, c.text, true, std::floor(c.width));
        EXPECT_EQ(drawn.size(), c.lines);
        EXPECT_EQ(AlertTextHeight(c.text, c.width),
                  static_cast<float>(drawn.size()) * static_cast<float>(lineHeight));
    }
}

TEST_F(AlertWindowsTest, APosedWindowAnswersTheIdOfTheButtonClickedAndCancelsWhenClosed) {
    TempRef<CWindow> window(PoseModalWindow(0x4711));
    HWND host = window->WinWindow();
    HWND button = CreateWindowExW(0, kButtonClass, u"Seven", kWSChild | kWSVisible, 0, 0, 40, 20,
                                  host, reinterpret_cast<HMENU>(uintptr_t{7}), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    PostMessageW(button, kBMClick, 0, 0);
    EXPECT_EQ(ShowModal(window.Get()), 7);
    EXPECT_EQ(window->WinWindow(), nullptr); // the host window went with the closing

    TempRef<CWindow> closed(PoseModalWindow(0x4711));
    PostMessageW(closed->WinWindow(), kWMClose, 0, 0);
    EXPECT_EQ(ShowModal(closed.Get()), kModalCancelAnswer);

    // Headless with nothing waiting nobody can answer: it cancels at once.
    TempRef<CWindow> alone(PoseModalWindow(0x4711));
    EXPECT_EQ(ShowModal(alone.Get()), kModalCancelAnswer);
    EXPECT_EQ(alone->WinWindow(), nullptr);

    // A message that answers nothing (a second start's hand-over, say) is served, and then
    // nobody can answer either: it cancels rather than wait for ever.
    TempRef<CWindow> busy(PoseModalWindow(0x4711));
    PostMessageW(busy->WinWindow(), kWMNull, 0, 0);
    EXPECT_EQ(ShowModal(busy.Get()), kModalCancelAnswer);
    EXPECT_EQ(busy->WinWindow(), nullptr);
    MSG left;
    EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, kPMNoRemove));
}

// What a look into a waiting modal window saw of its place among the top-levels, before and
// after the frame beneath it was activated and clicked.
struct TPlaceLook {
    HWND frame = nullptr;
    HWND host = nullptr, owner = nullptr, top = nullptr;
    HWND activeAfter = nullptr, topAfter = nullptr;
    bool frameEnabled = true, seen = false;
};
TPlaceLook sPlace;

bool LookAtPlace(TEventData* event) {
    if (sPlace.seen && event->message == kWMNCLButtonDown && event->hwnd == sPlace.host) {
        // The click on the frame came to the modal window instead (outside its client area):
        // it ends it.
        PostMessageW(GetDlgItem(sPlace.host, 7), kBMClick, 0, 0);
        return true;
    }
    if (event->message != kWMKeyDown || event->wParam != kLookKey) return false;
    sPlace.seen = true;
    sPlace.host = GetAncestor(GetFocus(), kGARoot); // the window in front, its control focused
    sPlace.owner = GetWindow(sPlace.host, kGWOwner);
    sPlace.top = GetTopWindow(nullptr);
    sPlace.frameEnabled = IsWindowEnabled(sPlace.frame);
    SetActiveWindow(sPlace.frame);
    sPlace.activeAfter = GetActiveWindow();
    sPlace.topAfter = GetTopWindow(nullptr);
    THostEventSource source{HostMainQueue()};
    RECT frame;
    GetWindowRect(sPlace.frame, &frame);
    const THostPoint inside{frame.right - 20, frame.bottom - 20};
    // A click on the frame, where the window layer routes it.
    source.MouseButton(0, THostMouseButton::kLeft, true, inside);
    source.MouseButton(0, THostMouseButton::kLeft, false, inside);
    return true;
}

// A frame window of a class of its own, shown and active; it goes with its class at the end of
// the scope.
class TActiveFrame {
public:
    explicit TActiveFrame(const char16_t* className) : className(className) {
        WNDCLASSEXW frameClass;
        frameClass.lpfnWndProc = DefWindowProcW;
        frameClass.lpszClassName = className;
        registered = RegisterClassExW(&frameClass) != 0;
        if (registered)
            frame = CreateWindowExW(0, className, u"Frame", kWSOverlappedWindow | kWSVisible, 0, 0,
                                    600, 400, nullptr, nullptr, nullptr, nullptr);
        if (frame) SetActiveWindow(frame);
    }
    ~TActiveFrame() {
        if (frame) DestroyWindow(frame);
        if (registered) UnregisterClassW(className, nullptr);
    }
    TActiveFrame(const TActiveFrame&) = delete;
    TActiveFrame& operator=(const TActiveFrame&) = delete;
    HWND frame = nullptr;

private:
    const char16_t* className;
    bool registered = false;
};

TEST_F(AlertWindowsTest, AModalWindowStaysAboveTheActiveFrameAndTakesItsInputUntilItEnds) {
    const TActiveFrame active(u"AlertPlaceFrame");
    HWND frame = active.frame;
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(GetTopWindow(nullptr), frame);
    TMainEventLoopHook hook(&LookAtPlace);
    sPlace = TPlaceLook{};
    sPlace.frame = frame;
    TempRef<CWindow> window(PoseModalWindow(0x4711));
    HWND host = window->WinWindow();
    ASSERT_NE(CreateWindowExW(0, kButtonClass, u"Seven", kWSChild | kWSVisible, 0, 0, 40, 20, host,
                              reinterpret_cast<HMENU>(uintptr_t{7}), nullptr, nullptr),
              nullptr);
    THostEventSource{HostMainQueue()}.KeyDown(kLookKey);
    EXPECT_EQ(ShowModal(window.Get()), 7) << "the click on the frame went to the modal window";
    ASSERT_TRUE(sPlace.seen);
    EXPECT_EQ(sPlace.host, host);
    EXPECT_EQ(sPlace.owner, frame) << "owned by the frame active when it was shown";
    EXPECT_EQ(sPlace.top, host) << "above the frame";
    EXPECT_FALSE(sPlace.frameEnabled) << "the frame takes no input while it waits";
    EXPECT_EQ(sPlace.activeAfter, host) << "activating the frame activates the modal window";
    EXPECT_EQ(sPlace.topAfter, host) << "and keeps it above the frame";
    // Ended, it gives the frame its input and activation back.
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(GetActiveWindow(), frame);
}

// The application with the window layer's alert windows installed, the program's texts in
// English and a loom.
class ApplicationAlertWindowsTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        before = SetAlertWindows(&WinAlertWindows());
        sLook = TLook{};
        ClearHostAlertLog();
    }
    void TearDown() override {
        SetAlertWindows(before);
        ScriptModalAnswers({});
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        ResetHostKeyboardState();
        templates.reset();
        LoomTest::TearDown();
    }
    // The main loop's part while the thread waits for the window it asked (at most 5 s): a look
    // serves the asker's request to make and show the window; once it is there, `shown` runs
    // once with it, and the messages go to the main loop's filters first, then to the windows'
    // own procedures (keys to the window).
    void PumpWhileAsked(CTestThread* t, CWindow* const& asked,
                        const std::function<void(HWND)>& shown) {
        bool seen = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (t->Pending() && std::chrono::steady_clock::now() < end) {
            loom->YieldThread();
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, kPMNoRemove);
            HWND host = asked ? asked->WinWindow() : nullptr;
            if (!host) continue;
            if (!seen) shown(host);
            seen = true;
            // Once the window has closed, what is left in the queue is the test's to look at.
            while (asked->WinWindow() && PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
                // A key typed into one of its controls stays the control's.
                if (m.message == kWMKeyDown && !(m.hwnd && IsChild(host, m.hwnd))) m.hwnd = host;
                TEventData event = m;
                if (TMainEventLoopHook::Filter(&event)) continue;
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
    }
    // The host edit fields of the shown window.
    static std::vector<HWND> EditFieldsOf(HWND host) {
        std::vector<HWND> fields;
        for (HWND child = GetWindow(host, kGWChild); child; child = GetWindow(child, kGWHwndNext)) {
            char16_t name[32] = {};
            GetClassNameW(child, name, 32);
            if (std::u16string(name) == kEditClass) fields.push_back(child);
        }
        return fields;
    }
    std::unique_ptr<TProgramTemplates> templates;
    IAlertWindows* before = nullptr;
};

TEST_F(ApplicationAlertWindowsTest, CautionsAndAlertsGoToWindowsNotToTheMessageBox) {
    auto* app = new CApplication;
    TMainEventLoopHook hook(&LookAndClick);
    sLook.click = kAlertSecondButtonId;
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kLookKey);
    bool cancelled = false;
    try {
        app->CautionUser(3000, 1, nullptr, nullptr, nullptr, nullptr);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    source.KeyUp(kLookKey);
    EXPECT_TRUE(cancelled);
    ASSERT_TRUE(sLook.seen);
    EXPECT_EQ(sLook.text, u"Styles or text use this style. Delete it anyway?");
    EXPECT_EQ(sLook.first, u"Delete");
    EXPECT_EQ(sLook.second, u"Cancel");
    // The first button goes on; an alert shows as a window too.
    ScriptModalAnswers({kAlertFirstButtonId});
    app->CautionUser(3000, 1, nullptr, nullptr, nullptr, nullptr);
    sLook = TLook{};
    sLook.click = kAlertFirstButtonId;
    source.KeyDown(kLookKey);
    const CStr text(u"Saved.");
    app->PoseAlert(kNoteAlertTemplate, &text, app, false);
    EXPECT_EQ(sLook.text, u"Saved.");
    for (const THostAlertEntry& entry : HostAlertLog())
        EXPECT_NE(entry.kind, THostAlertKind::kMessageBox);
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, AskingWithAWindowWaitsUntilAButtonClosesIt) {
    auto* app = new CApplication;
    TempRef<CStr> object(new CStr("asker"));
    // Headless with nothing waiting: the default button answers at once.
    EXPECT_EQ(app->AskUser(kCautionTemplate, object.Get(), nullptr, nullptr), kAlertFirstButtonId);
    ScriptModalAnswers({kAlertSecondButtonId});
    EXPECT_EQ(app->AskUser(kCautionTemplate, object.Get(), nullptr, nullptr), kAlertSecondButtonId);
    // A click on the second button ends the wait of the main thread.
    TMainEventLoopHook hook(&LookAndClick);
    sLook.click = kAlertSecondButtonId;
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kLookKey);
    TRecord record;
    EXPECT_EQ(app->AskUser(kCautionTemplate, object.Get(), &record, nullptr), kAlertSecondButtonId);
    source.KeyUp(kLookKey);
    ASSERT_TRUE(sLook.seen);
    EXPECT_EQ(sLook.first, u"OK");
    EXPECT_EQ(sLook.second, u"Cancel");
    EXPECT_EQ(CCloseWindowSignal::SetPumpHook(nullptr), nullptr) << "the pump was put back";
    app->Release();
}

// A window whose answers are refused is told so and asked again until they are taken or the
// user cancels; a refusal at every asking ends the asking with it, and a cancellation while
// taking goes on at once.
TEST_F(ApplicationAlertWindowsTest, ARefusedAnswerIsToldAndAskedAgainUntilTakenOrCancelled) {
    auto* app = new CApplication;
    const struct {
        const char* what;
        int answered; // the askings the user answers; past them the user cancels
        int refused;  // the first takes refused
        bool taken;
        int asked;
    } cases[] = {
        {"taken at once", 1, 0, true, 1},
        {"a refusal, then taken", 2, 1, true, 2},
        {"a refusal, then cancelled", 1, 1, false, 2},
        {"cancelled at once", 0, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        int takes = 0;
        const bool taken = AskUntilTaken([&] { return asked++ < c.answered; },
                                         [&] {
                                             if (takes++ < c.refused)
                                                 ThrowError(kStatusBadParameter);
                                         });
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(asked, c.asked);
    }
    int takes = 0;
    EXPECT_ERROR_STATUS(AskUntilTaken([] { return true; },
                                      [&] {
                                          ++takes;
                                          ThrowError(kStatusBadParameter);
                                      }),
                        kStatusBadParameter);
    EXPECT_EQ(takes, kMostAsksAfterRefusal);
    int asked = 0;
    bool cancelled = false;
    try {
        AskUntilTaken([&] { return ++asked > 0; }, [] { Cancel(); });
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(asked, 1);
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, TheOrderOfDoubleSidedPrintingIsChosenInItsWindow) {
    auto* app = new CApplication;
    TSafeObjPtr sides(new CFrontBackLoop(nullptr));
    auto* loop = static_cast<CFrontBackLoop*>(sides.Get());
    // The passes' order as the loop took it from the window: 'F' forwards, 'B' reversed.
    const auto chosen = [&] {
        loop->Setup(0, nullptr, 0);
        return std::string{loop->FirstReversed() ? 'B' : 'F', loop->SecondReversed() ? 'B' : 'F'};
    };
    // Headless with nothing waiting: the default button, both forwards.
    loop->SetOrder(kOrderBackBack);
    EXPECT_EQ(chosen(), "FF");
    const std::pair<int32_t, const char*> answers[] = {{kAnswerFrontBack, "FB"},
                                                       {kAnswerBackFront, "BF"},
                                                       {kAnswerBackBack, "BB"},
                                                       {kAnswerFrontFront, "FF"}};
    for (const auto& [answer, order] : answers) {
        ScriptModalAnswers({answer});
        EXPECT_EQ(chosen(), order) << answer;
    }
    // Cancel cancels the print run.
    ScriptModalAnswers({kModalCancelAnswer});
    bool cancelled = false;
    try {
        loop->Setup(0, nullptr, 0);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    // A click on "Both Reversed" in the shown window.
    TMainEventLoopHook hook(&LookAndClick);
    sLook.click = kAnswerBackBack;
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kLookKey);
    loop->SetOrder(kOrderFrontFront);
    EXPECT_EQ(chosen(), "BB");
    source.KeyUp(kLookKey);
    ASSERT_TRUE(sLook.seen);
    EXPECT_EQ(sLook.text.rfind(u"The odd pages", 0), 0u);
    EXPECT_EQ(sLook.second, u"Cancel");
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, AChangedDocumentAsksBeforeItClosesAndCancelKeepsItOpen) {
    auto* app = new CApplication;
    IAskUserService* asked = gAskUserService;
    InstallDesktopQuestions();
    auto* document = new CDocument(nullptr, false);
    app->AddDocument(document);
    document->Release(); // the application holds it
    document->DocuIncDirty();
    // The save question's Cancel: the close is cancelled and the document stays.
    constexpr int32_t kDontSave = 3;
    ScriptModalAnswers({kModalCancelAnswer});
    TMessage close(kMsgDeleteObject, nullptr);
    bool cancelled = false;
    try {
        document->Close(&close, nullptr, 0, nullptr);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(app->DocumentList().size(), 1u) << "Cancel keeps the document open";
    // Don't Save: it closes without saving.
    ScriptModalAnswers({kDontSave});
    TMessage again(kMsgDeleteObject, nullptr);
    EXPECT_EQ(document->Close(&again, nullptr, 0, nullptr), 0);
    EXPECT_TRUE(app->DocumentList().empty());
    gAskUserService = asked;
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, TheOldFormatQuestionAnswersTheChosenFormatOrCancels) {
    auto* app = new CApplication;
    IAskUserService* asked = gAskUserService;
    InstallDesktopQuestions();
    const auto ask = [&](int32_t button) -> uint32_t {
        ScriptModalAnswers({button});
        TMessage save(0, nullptr);
        try {
            gAskUserService->AskUser(kQuestionFormatOfMajor2, app, &save);
        } catch (CException* e) {
            const bool cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
            return cancelled ? 1 : 0;
        }
        TempRef<TValue> answer(save.LookupParameter(kElemFormatAnswer));
        return answer ? static_cast<uint32_t>(answer->GetEnumeration()) : 0;
    };
    EXPECT_EQ(ask(1), kAnswerOldFormat);
    EXPECT_EQ(ask(3), kAnswerNewFormat);
    EXPECT_EQ(ask(kModalCancelAnswer), 1u) << "Cancel (and Escape) cancel the save";
    gAskUserService = asked;
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, TheSymbolFontQuestionAnswersMapDontMapOrCancels) {
    auto* app = new CApplication;
    IAskUserService* asked = gAskUserService;
    InstallDesktopQuestions();
    const auto ask = [&](int32_t button) -> uint32_t {
        ScriptModalAnswers({button});
        TRecord question(kTypeRecordPlain);
        TempRef<CStr> name(new CStr(u"Symbol"));
        TValue nameValue(name.Get(), kTypeCStr);
        question.SetElement(kElemSymbolFontName, &nameValue, true);
        try {
            gAskUserService->AskUser(kPropSymbolFontMapping, app, &question);
        } catch (CException* e) {
            const bool cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
            return cancelled ? 1 : 0;
        }
        TempRef<TValue> answer(question.LookupElement(kPropSymbolFontMapping));
        return answer ? static_cast<uint32_t>(answer->GetEnumeration()) : 0;
    };
    EXPECT_EQ(ask(1), kSymbolFontsYes);
    EXPECT_EQ(ask(3), kSymbolFontsNo);
    EXPECT_EQ(ask(kModalCancelAnswer), 1u);
    gAskUserService = asked;
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, ThePlainTextOptionsListTheEncodingsAndKeepTheChoice) {
    auto* app = new CApplication;
    IAskUserService* asked = gAskUserService;
    InstallDesktopQuestions();
    TempRef<CPlainTextExport> exporter(new CPlainTextExport);
    const auto ask = [&](int32_t button, TRecord* question) {
        ScriptModalAnswers({button});
        return ErrorStatusOf([&] {
            try {
                gAskUserService->AskUser(kAskPlainTextOptions, exporter.Get(), question);
            } catch (CException* e) {
                if (!e->IsA(kCCancelExceptionClassTag)) throw;
                e->Release();
                ThrowError(kStatusRefused); // stands for the cancel
            }
        });
    };
    // OK keeps the option the list showed selected; without one the first is selected.
    TRecord chosen(kTypeRecordPlain);
    TValue four(kTypeIndex, uintptr_t{4});
    chosen.SetElement(kElemPlainTextOption, &four, true);
    EXPECT_EQ(ask(kAlertFirstButtonId, &chosen), 0);
    TempRef<TValue> kept(chosen.LookupElement(kElemPlainTextOption));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetIndex(), 4);
    TRecord fresh(kTypeRecordPlain);
    EXPECT_EQ(ask(kAlertFirstButtonId, &fresh), 0);
    TempRef<TValue> first(fresh.LookupElement(kElemPlainTextOption));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetIndex(), 1);
    // Cancel leaves the record as it was.
    TRecord cancelled(kTypeRecordPlain);
    EXPECT_EQ(ask(kModalCancelAnswer, &cancelled), kStatusRefused);
    EXPECT_EQ(cancelled.ElementCount(), 0);
    gAskUserService = asked;
    exporter.Clear();
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, ThePrintDialogShowsItsChoicesAndFieldsAndGivesThemBack) {
    auto* app = new CApplication;
    // The print dialog's template: the printer's pop-up, which pages (radio buttons), the copies.
    constexpr uint32_t kPrintDialog = 0x323042;
    constexpr uint32_t kPrinters = 0x32301A;
    constexpr uint32_t kWhichPages = 0x323057;
    constexpr uint32_t kCopies = 0x8684A;
    const auto ask = [&](int32_t button, std::vector<TModalChoice>* choices, TRecord* record,
                         CWindow** posed) {
        ScriptModalAnswers({button});
        const std::function<void(CWindow*)> prepare = [posed](CWindow* window) { *posed = window; };
        return AskWithWindow(kPrintDialog, nullptr, app, record, choices, &prepare);
    };
    std::vector<TModalChoice> choices(2);
    choices[0] = {kPrinters, {u"Office Laser", u"PostScript File"}, 2, false};
    choices[1] = {kWhichPages, {u"All", u"From"}, 2, true};
    TRecord record(kTypeRecordPlain);
    TempRef<CStr> three(new CStr(u"3"));
    TValue copies(three.Get(), kTypeCStr);
    record.SetElement(kCopies, &copies, true);
    CWindow* posed = nullptr;
    EXPECT_EQ(ask(kAlertFirstButtonId, &choices, &record, &posed), kAlertFirstButtonId);
    ASSERT_TRUE(posed);
    // Confirmed, the controls give back what they showed.
    EXPECT_EQ(choices[0].chosen, 2);
    EXPECT_EQ(choices[1].chosen, 2);
    TempRef<TValue> field(record.LookupElement(kCopies));
    ASSERT_TRUE(field);
    TempRef<CStr> text(field->AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"3");
    // Cancelled, the choices stay as the asker gave them.
    choices[0].chosen = 1;
    choices[1].chosen = 1;
    EXPECT_EQ(ask(kModalCancelAnswer, &choices, &record, &posed), kModalCancelAnswer);
    EXPECT_EQ(choices[0].chosen, 1);
    EXPECT_EQ(choices[1].chosen, 1);
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, AnotherThreadAsksWithAWindowMadeOnTheMainThread) {
    auto* app = new CApplication;
    int32_t answers[2] = {};
    bool cautionWentOn = false;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        answers[0] = app->AskUser(kNoteAlertTemplate, app, nullptr, nullptr);
        ScriptModalAnswers({kAlertSecondButtonId});
        answers[1] = app->AskUser(kCautionTemplate, app, nullptr, nullptr);
        ScriptModalAnswers({kAlertFirstButtonId});
        app->CautionUser(3000, 1, nullptr, nullptr, nullptr, nullptr);
        cautionWentOn = true;
    });
    Join(t);
    t->Release();
    EXPECT_EQ(answers[0], kAlertFirstButtonId);
    EXPECT_EQ(answers[1], kAlertSecondButtonId);
    EXPECT_TRUE(cautionWentOn);
    app->Release();
}

// A window asked for from another thread runs in the main loop, not a loop of its own: Return
// still stands for its default button and Escape for its cancelling one.
TEST_F(ApplicationAlertWindowsTest, AWindowAskedFromAnotherThreadTakesReturnAndEscape) {
    auto* app = new CApplication;
    const std::pair<uint8_t, int32_t> cases[] = {{kVKEscape, kModalCancelAnswer},
                                                 {kVKReturn, kAlertFirstButtonId}};
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(int{key});
        // Something waiting keeps the headless window from answering by itself at once.
        PostMessageW(nullptr, kWMNull, 0, 0);
        THostEventSource source{HostMainQueue()};
        int32_t answer = 0;
        CWindow* asked = nullptr; // one reference, taken when it is prepared
        const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
            w->AddRef();
            asked = w;
        };
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
            answer = AskWithWindow(kCautionTemplate, app, nullptr, nullptr, nullptr, &prepare);
        });
        PumpWhileAsked(t, asked, [&, pressed = key](HWND) { source.KeyDown(pressed); });
        ASSERT_FALSE(t->Pending()) << "the window took no key";
        t->Release();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->WinWindow(), nullptr) << "the window closed with its answer";
        asked->Release();
        source.KeyUp(key);
        EXPECT_EQ(answer, expected);
        ResetHostKeyboardState();
    }
    app->Release();
}

// A delayed item whose cancelling fails: its dirty mark cannot be cleared.
class CFailingDelayedItem final : public CObject {
public:
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropDirty) ThrowError(kStatusRefused);
        return CObject::SetProperty(tag, value, parameter);
    }
};

// A session's end closes a window asked from another thread as Cancel would, also when its
// cancel fails: the asker goes on, and the failure stays in the main loop's filter. (It left
// the main loop, which then ended for good, with the window standing.)
TEST_F(ApplicationAlertWindowsTest,
       ASessionEndClosesAWindowAskedFromAnotherThreadWhoseCancelFails) {
    auto* app = new CApplication;
    PostMessageW(nullptr, kWMNull, 0, 0);
    TempRef<CFailingDelayedItem> failing(new CFailingDelayedItem);
    int32_t answer = 0;
    CWindow* asked = nullptr;
    const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
        w->AddRef();
        asked = w;
        w->AddDelayedCommand(failing.Get());
    };
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        answer = AskWithWindow(kCautionTemplate, app, nullptr, nullptr, nullptr, &prepare);
    });
    PumpWhileAsked(t, asked, [](HWND) {
        PostThreadMessageW(GetCurrentThreadId(), HostWindow::kEndSessionRequest, 0, -1);
    });
    ASSERT_FALSE(t->Pending()) << "the session's end did not close the window";
    t->Release();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->WinWindow(), nullptr);
    EXPECT_EQ(answer, kModalCancelAnswer);
    // The request is posted again for the quit to take; nothing has ended the session yet.
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, HostWindow::kEndSessionRequest,
                             HostWindow::kEndSessionRequest, kPMRemove));
    EXPECT_FALSE(PeekMessageW(&message, nullptr, kWMQuit, kWMQuit, kPMNoRemove));
    asked->RemoveDelayedCommand(failing.Get());
    asked->Release();
    app->Release();
}

// A field asked to hold several lines is a text of several lines (Return breaks its line, it
// does not answer the window) and gives its lines back with CR LF between them; the others stay
// single lines.
TEST_F(ApplicationAlertWindowsTest, AFieldOfSeveralLinesKeepsItsLineBreaks) {
    auto* app = new CApplication;
    constexpr uint32_t kPrintDialog = 0x323042;
    constexpr uint32_t kCopies = 0x8684A;
    for (const bool lines : {false, true}) {
        SCOPED_TRACE(lines);
        TRecord record(kTypeRecordPlain);
        TempRef<CStr> three(new CStr(u"3"));
        TValue copies(three.Get(), kTypeCStr);
        record.SetElement(kCopies, &copies, true);
        // Something waiting keeps the headless window from answering by itself at once.
        PostMessageW(nullptr, kWMNull, 0, 0);
        CWindow* asked = nullptr; // one reference, taken when it is prepared
        const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
            if (lines) SetModalMultiLineField(w, kCopies);
            w->AddRef();
            asked = w;
        };
        int32_t answer = 0;
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
            answer = AskWithWindow(kPrintDialog, app, nullptr, &record, nullptr, &prepare);
        });
        uint32_t style = 0;
        int32_t copiesFields = 0, otherLines = 0;
        PumpWhileAsked(t, asked, [&](HWND host) {
            // The copies field is the edit field that shows the copies given.
            HWND copiesField = nullptr;
            for (HWND child : EditFieldsOf(host)) {
                char16_t shown[32] = {};
                GetWindowTextW(child, shown, 32);
                const auto childStyle = static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLStyle));
                if (std::u16string(shown) != u"3") {
                    if (childStyle & kESMultiLine) ++otherLines;
                    continue;
                }
                ++copiesFields;
                copiesField = child;
                style = childStyle;
            }
            if (copiesField) {
                // "1", then Return and "2" typed into it; the OK button answers after them.
                SetFocus(copiesField);
                SetWindowTextW(copiesField, u"1");
                SendMessageW(copiesField, kEMSetSel, 1, 1);
                PostMessageW(copiesField, kWMKeyDown, kVKReturn, 0);
                PostMessageW(copiesField, kWMChar, u'\r', 0);
                PostMessageW(copiesField, kWMChar, u'2', 0);
            }
            PostMessageW(GetDlgItem(host, kAlertFirstButtonId), kBMClick, 0, 0);
        });
        ASSERT_FALSE(t->Pending());
        t->Release();
        ASSERT_TRUE(asked);
        asked->Release();
        ASSERT_EQ(copiesFields, 1) << "the copies field";
        EXPECT_EQ(otherLines, 0) << "only the field asked is of several lines";
        EXPECT_EQ(answer, kAlertFirstButtonId);
        EXPECT_EQ((style & kESMultiLine) != 0, lines);
        EXPECT_EQ((style & kESWantReturn) != 0, lines);
        // A single line: Return answered the window before "2" came.
        TempRef<TValue> field(record.LookupElement(kCopies));
        ASSERT_TRUE(field);
        TempRef<CStr> text(field->AcquireStr());
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ToUTF16(), lines ? u"1\r\n2" : u"1");
    }
    app->Release();
}

// While a window is posed, its asker hears each change typed into a field or chosen on an
// offered choice, reads what the window shows then and can show a text of its own in it.
TEST_F(ApplicationAlertWindowsTest, AnAskerFollowsTheChangesMadeInItsWindow) {
    auto* app = new CApplication;
    constexpr uint32_t kPrintDialog = 0x323042;
    constexpr uint32_t kCopies = 0x8684A;
    constexpr uint32_t kOffered = 0x323057;
    constexpr uint32_t kShownLabel = 0x323117;
    TRecord record(kTypeRecordPlain);
    PutRecordField(&record, kCopies, u"3");
    std::vector<TModalChoice> choices(1);
    choices[0].tag = kOffered;
    choices[0].choices = {u"First", u"Second"};
    PostMessageW(nullptr, kWMNull, 0, 0);
    CWindow* asked = nullptr;
    std::vector<std::u16string> heard, shown;
    const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
        SetModalChangeAction(w, [&](CWindow* window) {
            const std::u16string now =
                ModalFieldText(window, kCopies) + u"/" +
                std::u16string(1, static_cast<char16_t>(u'0' + ModalChoiceShown(window, kOffered)));
            heard.push_back(now);
            SetModalShownText(window, kShownLabel, u"copies " + now);
            // What the window's host shows for the label now.
            for (HWND child = GetWindow(window->WinWindow(), kGWChild); child;
                 child = GetWindow(child, kGWHwndNext)) {
                char16_t text[64] = {};
                GetWindowTextW(child, text, 64);
                if (std::u16string(text).rfind(u"copies ", 0) == 0) shown.push_back(text);
            }
        });
        w->AddRef();
        asked = w;
    };
    int32_t answer = 0;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        answer = AskWithWindow(kPrintDialog, app, nullptr, &record, &choices, &prepare);
    });
    PumpWhileAsked(t, asked, [&](HWND host) {
        for (HWND child = GetWindow(host, kGWChild); child; child = GetWindow(child, kGWHwndNext)) {
            char16_t name[32] = {}, text[32] = {};
            GetClassNameW(child, name, 32);
            GetWindowTextW(child, text, 32);
            if (std::u16string(name) == kEditClass && std::u16string(text) == u"3") {
                // "3" replaced by "7" typed.
                SetFocus(child);
                SendMessageW(child, kEMSetSel, 0, 1);
                PostMessageW(child, kWMChar, u'7', 0);
            }
            if (std::u16string(name) == kComboBoxClass) {
                SendMessageW(child, kCBSetCurSel, 1, 0);
                PostMessageW(host, kWMCommand,
                             static_cast<WPARAM>((kCBNSelChange << 16) |
                                                 (GetWindowLongPtrW(child, kGWLId) & 0xFFFF)),
                             reinterpret_cast<LPARAM>(child));
            }
        }
        PostMessageW(GetDlgItem(host, kAlertFirstButtonId), kBMClick, 0, 0);
    });
    ASSERT_FALSE(t->Pending());
    t->Release();
    ASSERT_TRUE(asked);
    asked->Release();
    EXPECT_EQ(answer, kAlertFirstButtonId);
    // One change heard for each, in the order the window took them, the last seeing both.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard.back(), u"7/2");
    EXPECT_TRUE(heard.front() == u"7/1" || heard.front() == u"3/2");
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"copies " + heard[0], u"copies " + heard[1]}));
    EXPECT_EQ(RecordField(&record, kCopies), u"7");
    EXPECT_EQ(choices[0].chosen, 2);
    app->Release();
}

// A window asked from another thread keeps the frame beneath it waiting as a window with a
// loop of its own does: the frame takes no input meanwhile (a click on its menu bar is not
// queued to run once the window has gone), and has it back when the window closes.
TEST_F(ApplicationAlertWindowsTest, AWindowAskedFromAnotherThreadKeepsTheFrameWaiting) {
    const TActiveFrame active(u"AskedOverFrame");
    HWND frame = active.frame;
    ASSERT_NE(frame, nullptr);
    auto* app = new CApplication;
    PostMessageW(nullptr, kWMNull, 0, 0); // the headless window waits for its key
    THostEventSource source{HostMainQueue()};
    CWindow* asked = nullptr;
    const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
        w->AddRef();
        asked = w;
    };
    int32_t answer = 0;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        answer = AskWithWindow(kCautionTemplate, app, nullptr, nullptr, nullptr, &prepare);
    });
    bool looked = false, frameEnabled = true;
    HWND owner = nullptr;
    PumpWhileAsked(t, asked, [&](HWND shown) {
        looked = true;
        owner = GetWindow(shown, kGWOwner);
        frameEnabled = IsWindowEnabled(frame);
        source.KeyDown(kVKEscape);
    });
    ASSERT_FALSE(t->Pending()) << "the window took no key";
    t->Release();
    source.KeyUp(kVKEscape);
    ResetHostKeyboardState();
    ASSERT_TRUE(looked);
    EXPECT_EQ(owner, frame);
    EXPECT_FALSE(frameEnabled) << "the frame takes no input while the window waits";
    EXPECT_EQ(answer, kModalCancelAnswer);
    EXPECT_TRUE(IsWindowEnabled(frame)) << "closed, the window gives the frame its input back";
    if (asked) asked->Release();
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, AThreadAskingAfterTheMainLoopEndedIsAnsweredCancel) {
    auto* app = new CApplication;
    app->SetLeftRun(true);
    int32_t answer = 0;
    auto* t = new CTestThread(
        loom, 0, [&](CTestThread*) { answer = AskWithWindow(kCautionTemplate, app, nullptr); });
    Join(t);
    t->Release();
    EXPECT_EQ(answer, kModalCancelAnswer);
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, APosedWindowIsMadeFromItsTemplateAndNotShownYet) {
    auto* app = new CApplication;
    TempRef<CObject> made(app->PoseModalWindow(kCautionLargeTemplate, app));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->IsA(kCWindowClassTag));
    auto* window = static_cast<CWindow*>(made.Get());
    EXPECT_EQ(window->OwnerObject(), app);
    EXPECT_EQ(window->WinWindow(), nullptr) << "the host window comes when it is shown";
    EXPECT_NE(window->FindSubViewWithTag(kCautionTextView, nullptr, 0), nullptr);
    EXPECT_EQ(window->Title().ToUTF16(), u"Vorlano") << "titled with the program's name";
    EXPECT_EQ(ShowModal(window), kAlertFirstButtonId) << "headless: the default button";
    EXPECT_EQ(window->Closes(), 1);
    EXPECT_ERROR_STATUS(app->PoseModalWindow(0x7E0B0001, app), kStatusTemplateNotFound);
    app->Release();
}

// The open question asked on the desktop (File > Open) takes all of the open dialog's answer
// into the request: every file chosen and the format chosen for them.
TEST_F(ApplicationAlertWindowsTest, TheOpenQuestionTakesEveryChosenFileAndTheirFormat) {
    auto* app = new CApplication;
    auto* translators = new CTranslators(true);
    TransferTest::TTranResource resource(0);
    resource.Add(TransferTest::TTranEntry(0x4200, u"Plain text"));
    resource.Add(TransferTest::TTranEntry(0x4200, u"Notes"));
    const std::vector<uint8_t> bytes = resource.Bytes();
    translators->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    CTranslators* previousTranslators = CTranslators::ReplaceInstance(translators);
    IAskUserService* previousQuestions = gAskUserService;
    InstallDesktopQuestions();
    SetHostFileDialogScript([](IHostFileDialogSession& dialog) {
        dialog.ChangeFolder(u"/plans");
        dialog.Select({u"a.txt", u"b.txt"});
        const std::vector<THostFileFilter> filters = dialog.Filters();
        for (size_t at = 0; at < filters.size(); ++at)
            if (filters[at].display.rfind(u"Notes", 0) == 0)
                dialog.ChooseFilter(static_cast<uint32_t>(at + 1));
        dialog.Confirm();
    });
    TMessage open(kMsgOpenFiles, nullptr);
    app->AskUser(kQuestionOpenFile, app, &open);
    SetHostFileDialogScript({});
    gAskUserService = previousQuestions;
    CTranslators::ReplaceInstance(previousTranslators);

    std::vector<std::string> paths;
    TempRef<TValue> files(open.LookupParameter(kElemDirectObject));
    ASSERT_TRUE(files);
    const int32_t count = TValueList::CountOf(files.Get());
    for (int32_t i = 1; i <= count; ++i) {
        TempRef<TValue> file(static_cast<TValueList*>(files.Get())->NthElement(i));
        ASSERT_TRUE(file && file->Type() == kFileSpecValueType && file->payload);
        CStr path;
        reinterpret_cast<const TFileSpec*>(file->payload)->Path(&path);
        paths.push_back(path.ToUTF8());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/plans/a.txt", "/plans/b.txt"}));
    TempRef<TValue> format(open.LookupParameter(kElemChoicePosition));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->Type(), kTypeTranslatorIndex);
    EXPECT_EQ(translators->Name(static_cast<int32_t>(format->payload & 0xFFFF))->ToUTF16(),
              u"Notes");
    translators->Release();
    app->Release();
}

// The save question asked on the desktop (File > Save As…) takes the file and the format chosen
// in the save dialog's type list into the save request, so that the chosen format writes.
TEST_F(ApplicationAlertWindowsTest, TheSaveQuestionTakesTheFileAndTheFormatChosenForIt) {
    auto* app = new CApplication;
    auto* translators = new CTranslators(true);
    TransferTest::TTranResource resource(0);
    resource.Add(TransferTest::TTranEntry(0x8800, u"Vorlano document"));
    resource.Add(TransferTest::TTranEntry(0x8800, u"Notes"));
    const std::vector<uint8_t> bytes = resource.Bytes();
    translators->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
    CTranslators* previousTranslators = CTranslators::ReplaceInstance(translators);
    IAskUserService* previousQuestions = gAskUserService;
    InstallDesktopQuestions();
    auto* document = new CDocument(nullptr, false);
    app->AddDocument(document);
    document->Release(); // the application holds it
    SetHostFileDialogScript([](IHostFileDialogSession& dialog) {
        dialog.ChangeFolder(u"/plans");
        const std::vector<THostFileFilter> filters = dialog.Filters();
        for (size_t at = 0; at < filters.size(); ++at)
            if (filters[at].display.rfind(u"Notes", 0) == 0)
                dialog.ChooseFilter(static_cast<uint32_t>(at + 1));
        dialog.TypeName(u"Report");
        dialog.Confirm();
    });
    TMessage save(0, nullptr);
    app->AskUser(kDialogSaveFile, document, &save);
    SetHostFileDialogScript({});
    gAskUserService = previousQuestions;
    CTranslators::ReplaceInstance(previousTranslators);

    TempRef<TValue> file(save.LookupParameter(kElemTargetFile));
    ASSERT_TRUE(file && file->Type() == kFileSpecValueType && file->payload);
    CStr path;
    reinterpret_cast<const TFileSpec*>(file->payload)->Path(&path);
    EXPECT_EQ(path.ToUTF8().rfind("/plans/Report", 0), 0u) << path.ToUTF8();
    TempRef<TValue> format(save.LookupParameter(kElemChoicePosition));
    ASSERT_TRUE(format) << "the chosen format is not passed on";
    EXPECT_EQ(format->Type(), kTypeTranslatorIndex);
    EXPECT_EQ(translators->Name(static_cast<int32_t>(format->payload & 0xFFFF))->ToUTF16(),
              u"Notes");
    translators->Release();
    app->Release();
}

// A document that names a folder of its own choice for its file dialogs.
class CFolderNamingDocument final : public CDocument {
public:
    explicit CFolderNamingDocument(std::string folder)
        : CDocument(nullptr, false), folder(std::move(folder)) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropFileFolder || parameter || !out)
            return CDocument::GetProperty(tag, out, parameter, flag);
        auto* spec = new TDirSpec;
        spec->SetNativePath(folder);
        out->Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(spec));
        return 0;
    }

private:
    std::string folder;
};

// The file dialogs open in the folder the user works in, not in the program's working folder: a
// save in the folder of the document's file, else in the folder of the last file chosen; an
// open in the folder of the last file chosen, else in the document's.
TEST_F(ApplicationAlertWindowsTest, TheFileDialogsOpenInTheDocumentsOrTheLastChosenFolder) {
    auto* app = new CApplication;
    IAskUserService* previousQuestions = gAskUserService;
    InstallDesktopQuestions();
    const std::string remembered = SetChosenFileFolder({});
    // The folders lie in the test's own temporary folder: nothing outside it can be touched.
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("vorlano-dialog-folders-" + std::to_string(::getpid()));
    for (const char* name : {"plans", "letters", "work/reports"})
        std::filesystem::create_directories(base / name);
    const std::u16string plans = (base / "plans").u16string();
    const std::u16string letters = (base / "letters").u16string();
    const std::u16string reports = (base / "work/reports").u16string();
    const std::string reportFile = (base / "work/reports/Report.vld").string();
    auto* document = new CMivoDocument;
    app->AddDocument(document);
    document->Release(); // the application holds it
    const auto ask = [&](uint32_t question, CObject* asker, const std::u16string& chooseIn) {
        std::u16string opened;
        SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
            opened = dialog.Folder();
            dialog.ChangeFolder(chooseIn);
            dialog.TypeName(u"Chosen.vld");
            dialog.Confirm();
        });
        TMessage message(0, nullptr);
        app->AskUser(question, asker, &message);
        SetHostFileDialogScript({});
        if (opened.size() > 1 && opened.back() == u'/') opened.pop_back(); // a folder's path
        return opened;
    };
    const std::u16string here = std::filesystem::current_path().u16string();
    // Nothing known: the working folder.
    EXPECT_EQ(ask(kDialogSaveFile, document, plans), here);
    // The last file chosen was in /plans.
    EXPECT_EQ(ask(kDialogSaveFile, document, plans), plans);
    EXPECT_EQ(ask(kQuestionOpenFile, app, letters), plans);
    // A document with a file saves beside it; an open still goes where the last file was.
    document->SetFile(TFilePath(reportFile));
    EXPECT_EQ(ask(kDialogSaveFile, document, plans), reports);
    EXPECT_EQ(ask(kQuestionOpenFile, app, letters), plans);
    EXPECT_EQ(ChosenFileFolder(), (base / "letters").string());
    // With nothing remembered an open starts beside the front document.
    SetChosenFileFolder({});
    document->SetFile(TFilePath(reportFile));
    EXPECT_EQ(ask(kQuestionOpenFile, document, letters), reports);
    // The folder is the one the document names for its dialogs, whatever its file.
    SetChosenFileFolder({});
    auto* naming = new CFolderNamingDocument((base / "plans").string());
    app->AddDocument(naming);
    naming->Release();
    naming->SetFile(TFilePath(reportFile));
    EXPECT_EQ(ask(kDialogSaveFile, naming, letters), plans);
    SetChosenFileFolder(remembered);
    gAskUserService = previousQuestions;
    app->Release();
    std::filesystem::remove_all(base);
}

// An export's file question (a PDF's, a web page's) gives the save dialog its own extension and
// the name it proposes: the dialog shows the name with that extension and a filter of its files,
// and the file chosen is one of them.
TEST_F(ApplicationAlertWindowsTest, TheExportFileQuestionProposesItsNameWithItsExtension) {
    constexpr uint32_t kQuestionExportFile = 0x9F237;
    const struct {
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {{u"Untitled 1", u"Untitled 1.pdf"}, {u"Plan.vld", u"Plan.pdf"}};
    auto* app = new CApplication;
    auto* translators = new CTranslators(true);
    CTranslators* previousTranslators = CTranslators::ReplaceInstance(translators);
    IAskUserService* previousQuestions = gAskUserService;
    InstallDesktopQuestions();
    for (const auto& c : cases) {
        std::u16string proposed, filter;
        SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
            proposed = dialog.Request().lpstrFile ? dialog.Request().lpstrFile : u"";
            const std::vector<THostFileFilter> filters = dialog.Filters();
            if (!filters.empty()) filter = filters[0].display;
            dialog.ChangeFolder(u"/plans");
            dialog.Confirm();
        });
        TRecord question(0);
        for (const auto& [key, text] :
             {std::pair{0x1BD89Au, u"pdf"}, std::pair{0x1BD8BAu, c.name}}) {
            TempRef<CStr> string(new CStr(text));
            TValue value(string.Get(), kCStrClassTag);
            question.SetElement(key, &value, true);
        }
        app->AskUser(kQuestionExportFile, app, &question);
        SetHostFileDialogScript({});
        EXPECT_EQ(proposed, c.shown);
        EXPECT_EQ(filter, u"Files (*.pdf)");
        TempRef<TValue> file(question.LookupElement(kElemTargetFile));
        ASSERT_TRUE(file && file->Type() == kFileSpecValueType && file->payload);
        CStr path;
        reinterpret_cast<const TFileSpec*>(file->payload)->Path(&path);
        EXPECT_EQ(path.ToUTF16(), u"/plans/" + std::u16string(c.shown));
    }
    gAskUserService = previousQuestions;
    CTranslators::ReplaceInstance(previousTranslators);
    translators->Release();
    app->Release();
}

// A window opened from its template is found again while it is open: a second opening brings
// it to the front instead of making another; once closed it is found no more and the next
// opening makes a new one. A template that does not exist is an error, and nothing is found.
TEST_F(ApplicationAlertWindowsTest, AWindowOpenedFromItsTemplateIsFoundUntilItCloses) {
    auto* app = new CApplication;
    InstallTemplateWindows();
    struct TRemove {
        ~TRemove() { RemoveTemplateWindows(); }
    } remove;
    EXPECT_EQ(FindTemplateWindow(kCautionLargeTemplate), nullptr);
    app->OpenWindow(kCautionLargeTemplate, app);
    CObject* first = FindTemplateWindow(kCautionLargeTemplate);
    ASSERT_TRUE(CObject::IsA(first, kCWindowClassTag));
    auto* window = static_cast<CWindow*>(first);
    EXPECT_EQ(window->OwnerObject(), app);
    EXPECT_TRUE(window->WasShown());
    // A modeless window is set up as a window of its own: its views' selections have their
    // target there.
    EXPECT_NE(window->ContextTarget(), nullptr);
    app->OpenWindow(kCautionLargeTemplate, app);
    EXPECT_EQ(FindTemplateWindow(kCautionLargeTemplate), first) << "no second window";
    EXPECT_EQ(FindTemplateWindow(kCautionTemplate), nullptr) << "another template's";
    window->CloseWindow(0);
    EXPECT_EQ(FindTemplateWindow(kCautionLargeTemplate), nullptr);
    app->OpenWindow(kCautionLargeTemplate, app);
    CObject* second = FindTemplateWindow(kCautionLargeTemplate);
    ASSERT_NE(second, nullptr);
    static_cast<CWindow*>(second)->CloseWindow(0);
    EXPECT_ERROR_STATUS(app->OpenWindow(0x7E0B0001, app), kStatusTemplateNotFound);
    EXPECT_EQ(FindTemplateWindow(0x7E0B0001), nullptr);
    app->Release();
}

} // namespace

namespace {

// A control whose value is an on-off state it keeps, and a command that counts its delayed
// performs.
class CSwitchControl : public CControl {
public:
    int32_t SetValue(const TValue* value, CObject*) override {
        if (!value) return kStatusValueNotSupported;
        on = value->GetBoolean();
        ++values;
        return 0;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropControlValue) return CControl::GetProperty(tag, out, parameter, flag);
        out->AddToList(kTypeBoolean, on ? 1 : 0, true);
        return 0;
    }
    bool on = false;
    int values = 0;
};

class CCountingCommand : public CCommand {
public:
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        if (item == kDelayedPerformItem) ++performed;
        return 0;
    }
    int performed = 0;
};

// What the click on the check box left: the host box's check and whether the window went on.
struct TBoxLook {
    LRESULT checkAfterClick = -1;
    int32_t end = 0; // the button clicked afterwards
};
TBoxLook sBox;

// Clicks the posed window's check box (its one child that is no push button), notes its check,
// then clicks the button sBox.end.
bool ClickTheBoxThenEnd(TEventData* event) {
    if (event->message != kWMKeyDown || event->wParam != kLookKey) return false;
    HWND host = GetAncestor(GetFocus(), kGARoot); // the window in front, its control focused
    for (HWND child = GetWindow(host, kGWChild); child; child = GetWindow(child, kGWHwndNext)) {
        const uint32_t kind =
            static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLStyle)) & kBSTypeMask;
        if (kind != kBSCheckBox) continue;
        SendMessageW(child, kBMClick, 0, 0);
        sBox.checkAfterClick = SendMessageW(child, kBMGetCheck, 0, 0);
    }
    if (HWND button = GetDlgItem(host, sBox.end)) PostMessageW(button, kBMClick, 0, 0);
    return true;
}

} // namespace

TEST_F(AlertWindowsTest, ACheckBoxClickSetsItsControlAndTheEndPerformsOrCancelsTheDelayed) {
    struct TCase {
        int32_t end;
        int performed;
        bool cancelled;
    };
    for (const TCase& c : {TCase{1, 1, false}, TCase{kModalCancelAnswer, 0, true}}) {
        TempRef<CWindow> window(PoseModalWindow(0x4712));
        // The box inside a panel, away from the window's corner; OK and Cancel.
        TempRef<CPanel> panel(new CPanel);
        panel->Resize(5 << 16, 5 << 16, 200 << 16, 40 << 16, 0);
        window->AddSubView(panel.Get(), nullptr, 0);
        TempRef<CSwitchControl> box(new CSwitchControl);
        box->SetTitle(CStr(u"&Wrap"));
        box->Resize(10 << 16, 10 << 16, 100 << 16, 30 << 16, 0);
        panel->AddSubView(box.Get(), nullptr, 0);
        for (int32_t answer : {1, kModalCancelAnswer}) {
            TempRef<CPushButton> button(new CPushButton);
            button->SetAnswer(answer);
            button->Resize(answer * 60 << 16, 50 << 16, (answer * 60 + 50) << 16, 70 << 16, 0);
            window->AddSubView(button.Get(), nullptr, 0);
        }
        TempRef<CCountingCommand> command(new CCountingCommand);
        window->AddDelayedCommand(command.Get());
        command->SetCommandFlags(
            static_cast<uint16_t>(command->CommandFlags() | kCmdChangesPending));

        TMainEventLoopHook hook(&ClickTheBoxThenEnd);
        sBox = TBoxLook{};
        sBox.end = c.end;
        THostEventSource source{HostMainQueue()};
        source.KeyDown(kLookKey);
        EXPECT_EQ(ShowModal(window.Get()), c.end) << "the check box click ends nothing";
        EXPECT_EQ(sBox.checkAfterClick, kBSTChecked) << c.end;
        EXPECT_TRUE(box->on);
        EXPECT_EQ(box->values, 1);
        EXPECT_EQ(command->performed, c.performed) << c.end;
        EXPECT_EQ(!(command->CommandFlags() & kCmdChangesPending), c.cancelled) << c.end;
        window->RemoveDelayedCommand(command.Get());
    }
}

namespace {

// What a look into a posed caution saw of its two host buttons, before it clicked the second.
struct TEnabledLook {
    bool seen = false;
    bool first = true, second = false;
};
TEnabledLook sEnabled;

bool LookAtEnabledThenCancel(TEventData* event) {
    if (event->message != kWMKeyDown || event->wParam != kLookKey) return false;
    HWND host = GetAncestor(GetFocus(), kGARoot); // the window in front, its control focused
    sEnabled.seen = true;
    sEnabled.first = IsWindowEnabled(GetDlgItem(host, kAlertFirstButtonId));
    sEnabled.second = IsWindowEnabled(GetDlgItem(host, kAlertSecondButtonId));
    PostMessageW(GetDlgItem(host, kAlertSecondButtonId), kBMClick, 0, 0);
    return true;
}

// A template's button made unavailable before its posed window shows (through its property,
// which its platform part keeps) is a disabled host button there.
TEST_F(ApplicationAlertWindowsTest, AButtonMadeUnavailableBeforeItsPosedWindowShowsIsDisabled) {
    auto* app = new CApplication;
    TMainEventLoopHook hook(&LookAtEnabledThenCancel);
    sEnabled = TEnabledLook{};
    THostEventSource source{HostMainQueue()};
    source.KeyDown(kLookKey);
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        CView* first = window->FindSubViewWithTag(kCautionFirstButton, nullptr, 0);
        ASSERT_TRUE(CObject::IsA(first, kCPushButtonClassTag));
        static_cast<CControl*>(first)->SetAvailable(0);
    };
    EXPECT_EQ(AskWithWindow(kCautionTemplate, nullptr, nullptr, nullptr, nullptr, &prepare),
              kModalCancelAnswer);
    EXPECT_TRUE(sEnabled.seen);
    EXPECT_FALSE(sEnabled.first);
    EXPECT_TRUE(sEnabled.second);
    app->Release();
}

TEST_F(ApplicationAlertWindowsTest, TheSpellingDialogIsPreparedBeforeItShowsAndAnswersItsButton) {
    auto* app = new CApplication;
    const std::vector<std::u16string> choices{u"(Keep \"teh\")", u"the", u"ten"};
    int32_t chosen = 2;
    int32_t parts = 0;
    bool prepared = false;
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        prepared = true;
        for (const uint32_t tag :
             {kMsgSpellChange, kMsgSpellChangeAll, kMsgSpellSkip, kMsgSpellIgnoreAll,
              kMsgSpellLearn, kSpellStatusView, kPropSpellReplacement})
            if (window->FindSubViewWithTag(tag, nullptr, 0)) ++parts;
    };
    // Skip answers 4; the list's choice comes back.
    ScriptModalAnswers({4});
    EXPECT_EQ(AskChoiceWithWindow(kSpellingDialogTemplate, nullptr, choices, &chosen, prepare), 4);
    EXPECT_TRUE(prepared);
    EXPECT_EQ(parts, 7);
    EXPECT_EQ(chosen, 2);
    app->Release();
}

// Find Words answers its two buttons with the text of its field in the record: the field shows
// the record's text, and what is typed over it comes back.
TEST_F(ApplicationAlertWindowsTest, TheWordFinderAnswersItsButtonsWithItsField) {
    auto* app = new CApplication;
    for (const int32_t button : {kWordFinderAnswerPattern, kWordFinderAnswerAnagrams}) {
        SCOPED_TRACE(button);
        int32_t chosen = 1;
        TRecord record(0);
        PutRecordField(&record, kWordFinderField, u"c?t");
        // Something waiting keeps the headless window from answering by itself at once.
        PostMessageW(nullptr, kWMNull, 0, 0);
        CWindow* asked = nullptr; // one reference, taken when it is prepared
        const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
            w->AddRef();
            asked = w;
        };
        int32_t answer = 0;
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
            answer = AskChoiceWithWindow(kWordFinderTemplate, nullptr, {u"cat"}, &chosen, prepare,
                                         &record);
        });
        std::vector<std::u16string> fields;
        PumpWhileAsked(t, asked, [&](HWND host) {
            for (HWND child : EditFieldsOf(host)) {
                char16_t shown[32] = {};
                GetWindowTextW(child, shown, 32);
                fields.push_back(shown);
                SetWindowTextW(child, u"d*g");
            }
            PostMessageW(GetDlgItem(host, button), kBMClick, 0, 0);
        });
        ASSERT_FALSE(t->Pending());
        t->Release();
        ASSERT_TRUE(asked);
        asked->Release();
        EXPECT_EQ(answer, button);
        EXPECT_EQ(fields, std::vector<std::u16string>{u"c?t"});
        EXPECT_EQ(RecordField(&record, kWordFinderField), u"d*g");
    }
    app->Release();
}

// The spelling dialog's replacement field follows the entry chosen in its list, by key or by
// click: a suggestion as it stands, the keep entry as the word itself; the note that there are
// no suggestions leaves it alone, and what is typed after a choice stands.
TEST_F(ApplicationAlertWindowsTest, TheSpellingFieldFollowsTheSuggestionChosenInTheList) {
    auto* app = new CApplication;
    const std::u16string keep = u"(keep \u201cTeh\u201d)";
    struct TCase {
        const char* name;
        std::vector<std::u16string> choices;
        bool suggested;
        std::vector<uint32_t> keys; // each key sent to the list, then the field read
        std::vector<std::u16string> shown;
        std::u16string typed; // typed over the field at the end (empty: nothing)
        std::u16string answered;
    };
    const TCase cases[] = {
        {"down then home",
         {keep, u"The", u"Tea", u"Ten"},
         true,
         {kVKDown, kVKHome},
         {u"Tea", u"Teh"},
         u"",
         u"Teh"},
        {"typed after a choice", {keep, u"The", u"Tea"}, true, {kVKDown}, {u"Tea"}, u"Toe", u"Toe"},
        {"the note of no suggestions",
         {keep, u"(no suggestions)"},
         false,
         {kVKDown},
         {u"Teh"},
         u"",
         u"Teh"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t chosen = c.suggested ? 2 : 1;
        TRecord record(0);
        PutRecordField(&record, kPropSpellReplacement, c.suggested ? c.choices[1] : u"Teh");
        PostMessageW(nullptr, kWMNull, 0, 0);
        CWindow* asked = nullptr;
        const std::function<void(CWindow*)> prepare = [&](CWindow* w) {
            w->AddRef();
            asked = w;
            FollowSuggestionList(w, c.choices, u"Teh", c.suggested);
        };
        int32_t answer = 0;
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
            answer = AskChoiceWithWindow(kSpellingDialogTemplate, nullptr, c.choices, &chosen,
                                         prepare, &record);
        });
        std::vector<std::u16string> shown;
        PumpWhileAsked(t, asked, [&](HWND host) {
            HWND list = nullptr;
            for (HWND child = GetWindow(host, kGWChild); child;
                 child = GetWindow(child, kGWHwndNext)) {
                char16_t name[32] = {};
                GetClassNameW(child, name, 32);
                if (std::u16string(name) == kListBoxClass) list = child;
            }
            const std::vector<HWND> fields = EditFieldsOf(host);
            if (!list || fields.size() != 1) return;
            for (const uint32_t key : c.keys) {
                SendMessageW(list, kWMKeyDown, key, 0);
                char16_t text[64] = {};
                GetWindowTextW(fields[0], text, 64);
                shown.push_back(text);
            }
            if (!c.typed.empty()) SetWindowTextW(fields[0], c.typed.c_str());
            PostMessageW(GetDlgItem(host, 1), kBMClick, 0, 0);
        });
        ASSERT_FALSE(t->Pending());
        t->Release();
        ASSERT_TRUE(asked);
        asked->Release();
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(RecordField(&record, kPropSpellReplacement), c.answered);
    }
    EXPECT_EQ(SuggestionFieldText({keep, u"The"}, 2, u"Teh", true), u"The");
    EXPECT_EQ(SuggestionFieldText({keep, u"The"}, 3, u"Teh", true), u"");
    EXPECT_EQ(SuggestionFieldText({keep, u"The"}, 1, u"Teh", false), u"Teh");
    app->Release();
}

// Check Spelling… walks the texts of the document's selection or of the document in front: with
// neither (the File Browser alone) it is not offered.
TEST_F(ApplicationAlertWindowsTest, CheckSpellingIsOfferedOnlyWithATextToWalk) {
    EXPECT_EQ(static_cast<int32_t>(CheckSpellingAnswer()), kStatusNotAvailable);
    TempRef<CObject> text(new CObject);
    gDocuSelTargeteer.SetTargetPiece(text.Get(), nullptr);
    EXPECT_EQ(CheckSpellingAnswer(), 0u);
    gDocuSelTargeteer.ClearTargetPiece(true);
}

} // namespace
