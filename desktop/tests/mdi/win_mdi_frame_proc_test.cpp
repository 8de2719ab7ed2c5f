// The frame window's procedure: the frame as the main thread's message window for other
// threads' work, the close and session messages, the caption's activation under the nesting
// byte, the control notifications handed back to their controls, and the capture mode.
#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "host/messages/message_numbers.h"
#include "host/files/file_access.h"
#include "host/kernel/thread.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/drag_drop/dragger.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_handler.h"
#include "host/window/menus/menus.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_item.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/actors/targeteer.h"
#include "graphics/values/ink.h"
#include "host/window/painting/classic_painter.h"
#include "runtime/tests/loom_fixture.h"
#include "storage/documents/document.h"
#include "transfer/files/file_finder.h"
#include "transfer/tests/fixed_folder_sources.h"
#include "transfer/tests/transfer_test_support.h"
#include "ui/views/container.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <vector>

// Inside the framework's namespace rather than opening it: the sources of a batch come after.
namespace Sorvex::Win {
namespace {

constexpr uint32_t kMsgFrameProbe = 0xF0834; // the receivers' message
constexpr int32_t kFrameProbeFailure = static_cast<int32_t>(0x8003B018u);
constexpr uint32_t kMsgUserAsk = kWMUser + 7; // answered by a user thread's window
constexpr LRESULT kUserAnswer = 77;
constexpr uint32_t kMsgReflected = 0x8001;
constexpr uint32_t kMsgReflectedNotify = 0x8018;
constexpr uint32_t kPowerBroadcast = 0x0218;
constexpr uint32_t kMsgFrameDropForTest = 0xAE814; // DropMsg
constexpr uint32_t kParamDraggerForTest = 0xAE817;
constexpr char16_t kFrameProcControlClass[] = u"FrameProcControl";
constexpr char16_t kFrameProcUserClass[] = u"FrameProcUserWindow";

// A receiver of the probe: answers its status, or throws, and notes where it ran; `work` runs
// first when set.
class CFrameProbeReceiver : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgFrameProbe, &Probe); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Probe(CObject* self) {
        auto* r = static_cast<CFrameProbeReceiver*>(self);
        r->seenOn = HostCurrentThreadId();
        ++r->deliveries;
        if (r->work) r->status = r->work();
        if (r->throws) ThrowError(kFrameProbeFailure);
        return static_cast<uintptr_t>(static_cast<uint32_t>(r->status));
    }
    int32_t status = 0;
    bool throws = false;
    std::function<int32_t()> work;
    int32_t seenOn = 0;
    int32_t deliveries = 0;
};
TClass CFrameProbeReceiver::sClass(ClassId(0xF0831), kCObjectClassTag, 0,
                                   &CFrameProbeReceiver::RegisterClass);

// An application that answers the quit message as the test says.
class CFrameProcApplication : public CApplication {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgQuitApplication, &Quit); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Quit(CObject* self) {
        auto* a = static_cast<CFrameProcApplication*>(self);
        ++a->quitAsked;
        if (a->quitCancels) Cancel();
        if (a->quitThrows) ThrowError(kFrameProbeFailure);
        return static_cast<uintptr_t>(static_cast<uint32_t>(a->quitStatus));
    }
    void SystemSettingChanged() override { ++settingChanges; }
    void PoseAlert(uint32_t alertId, const CStr*, CObject*, bool) override {
        alerts.push_back(alertId);
    }
    // The preferences file in the folder that the test's folder sources give.
    bool LookupPreferencesFile(TFileSpec* file) override {
        return StdLookupAPrefFile(CStr("Frame Test Preferences"), 0, file);
    }
    bool GetPreferencesFileSpec(TFileSpec* file) override {
        MakeAPrefFileSpec(CStr("Frame Test Preferences"), file);
        return true;
    }
    int32_t quitStatus = 0;
    bool quitThrows = false;
    bool quitCancels = false;
    std::vector<uint32_t> alerts;
    int32_t quitAsked = 0;
    int32_t settingChanges = 0;
};
TClass CFrameProcApplication::sClass(ClassId(0xF0832), ClassId(206), 0,
                                     &CFrameProcApplication::RegisterClass);

// What the controls of the tests answer and saw.
struct TControlLog {
    LRESULT answer = 0;
    std::vector<std::pair<WPARAM, LPARAM>> reflected;
    std::vector<std::pair<uint32_t, LPARAM>> clicks;
};
TControlLog sControlLog;

LRESULT FrameProcControlProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgReflected || message == kMsgReflectedNotify) {
        sControlLog.reflected.emplace_back(wParam, lParam);
        return sControlLog.answer;
    }
    if (message == kWMLButtonDown || message == kWMRButtonDown) {
        sControlLog.clicks.emplace_back(message, lParam);
        return 9;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT FrameProcUserProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgUserAsk) return kUserAnswer;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A context that notes what the procedure runs of the rest of the chain.
class TNotingContext final : public TWindowProcContext {
public:
    void CallNextProc(HWND, uint32_t message, WPARAM, LPARAM, int32_t mode) override {
        calls.emplace_back(message, mode);
    }
    std::vector<std::pair<uint32_t, int32_t>> calls;
};

LPARAM PointLParam(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(x & 0xFFFF));
}

int32_t CodeOfFrameProcException(CException* e) {
    const int32_t code =
        e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
    e->Release();
    return code;
}

class MDIFrameProcTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        previousApplication = gApplication;
        gApplication = nullptr;
        application = new CFrameProcApplication;
        application->MakeDispatchers(); // not started: posts stay queued
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
        WNDCLASSEXW control;
        control.lpfnWndProc = &WinWindowProc;
        control.lpszClassName = kFrameProcControlClass;
        RegisterClassExW(&control);
        WNDCLASSEXW user;
        user.lpfnWndProc = &FrameProcUserProcedure;
        user.lpszClassName = kFrameProcUserClass;
        RegisterClassExW(&user);
        sControlLog = TControlLog{};
        previousModifiers = CApplication::sModifiers;
        frame = new CMDIFrame;
        frame->CreateFrameWindow(RECT{100, 100, 700, 500}, u"Frame");
        window = frame->FrameWindow();
    }
    void TearDown() override {
        frame->SetCaptureMode(0);
        frame->Release();
        DrainQuit();
        desktop->Release();
        gDesktop = previousDesktop;
        application->Release();
        gApplication = previousApplication;
        CApplication::sModifiers = previousModifiers;
        UnregisterClassW(kFrameProcControlClass, nullptr);
        UnregisterClassW(kFrameProcUserClass, nullptr);
        LoomTest::TearDown();
    }
    // Takes the quit message that the end of the message window posts; answers whether there
    // was one.
    static bool DrainQuit() {
        MSG m;
        bool found = false;
        while (PeekMessageW(&m, nullptr, kWMQuit, kWMQuit, kPMRemove))
            found = true;
        return found;
    }
    // A framework control (its procedure behind a registry without hooks), so that what the
    // main thread carries to it arrives as the message itself.
    HWND Control(int32_t id, int32_t x = 0, int32_t y = 0) {
        auto* registry = new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0,
                                                   &FrameProcControlProcedure);
        HWND made = CreateWindowExW(0, kFrameProcControlClass, u"", kWSChild | kWSVisible, x, y, 50,
                                    30, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                                    nullptr, static_cast<IWindowProcRegistry*>(registry));
        registry->OwnRelease();
        return made;
    }
    // The procedure's answer to a message called directly, and its result.
    int32_t Call(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                 TNotingContext* context = nullptr) {
        TNotingContext own;
        *result = 0;
        return frame->WindowProc(window, message, wParam, lParam, result, context ? context : &own);
    }
    // Runs the bodies on program threads while the main thread dispatches its queue.
    void OnUserThreads(const std::vector<std::function<void()>>& bodies) {
        std::vector<CTestThread*> threads;
        for (const auto& body : bodies)
            threads.push_back(new CTestThread(loom, 0, [body](CTestThread*) { body(); }));
        for (CTestThread* t : threads) {
            while (t->Pending()) {
                MSG m;
                while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove))
                    DispatchMessageW(&m);
                main->Wait(t, 5u);
            }
            t->Release();
        }
    }
    // From a program thread: the delivery for a waiting thread (0x8028).
    int32_t DeliverAndWait(TMessage* message, CObject* receiver) {
        return loom->DeliverForWaitingThread(message, receiver);
    }

    CApplication* previousApplication = nullptr;
    CFrameProcApplication* application = nullptr;
    CObject* previousDesktop = nullptr;
    CDesktop* desktop = nullptr;
    uint8_t previousModifiers = 0;
    CMDIFrame* frame = nullptr;
    HWND window = nullptr;
};

// ---- the main thread's message window ----

TEST_F(MDIFrameProcTest, TheFrameWindowServesTheMainThreadWhileItExists) {
    EXPECT_EQ(desktop->FrameWindow(), window);
    EXPECT_EQ(desktop->AppWindow(), window);
    EXPECT_TRUE(frame->HasDropTarget());
    frame->DestroyFrameWindow();
    EXPECT_EQ(desktop->FrameWindow(), nullptr);
    EXPECT_FALSE(frame->HasDropTarget());
    EXPECT_TRUE(DrainQuit()); // the program's message loop is told to end
    // Without a frame the hidden application window serves the other threads again.
    HWND app = desktop->AppWindow();
    ASSERT_NE(app, nullptr);
    EXPECT_NE(app, window);
    uintptr_t operated = 0;
    auto* receiver = new CFrameProbeReceiver;
    receiver->status = 5;
    int32_t waited = 0;
    OnUserThreads({[&] {
        operated = loom->DoUIOperation([](uintptr_t a) -> uintptr_t { return a * 2; }, 21);
        TMessage message(kMsgFrameProbe, nullptr);
        waited = loom->DeliverForWaitingThread(&message, receiver);
    }});
    EXPECT_EQ(operated, 42u);
    EXPECT_EQ(waited, 5);
    receiver->Release();
}

TEST_F(MDIFrameProcTest, RelayedMessagesRunOnTheMainThreadWithTheHandlersStatus) {
    const int32_t mainId = HostCurrentThreadId();
    constexpr int kThreads = 4;
    CFrameProbeReceiver* receivers[kThreads];
    int32_t statuses[kThreads] = {};
    int32_t posted[kThreads] = {};
    int32_t countsAfter[kThreads] = {};
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < kThreads; ++i) {
        receivers[i] = new CFrameProbeReceiver;
        receivers[i]->status = 100 + i;
        bodies.push_back([&, i] {
            TMessage message(kMsgFrameProbe, nullptr);
            statuses[i] = loom->SendMainThreadMessage(&message, receivers[i]);
            // 0x8024 lets go of the sender's message once delivered.
            auto* given = new TMessage(kMsgFrameProbe, nullptr);
            given->AddRef();
            posted[i] = static_cast<int32_t>(loom->SendMainThreadMessage(
                window, kMsgPostTMessage, reinterpret_cast<WPARAM>(given),
                reinterpret_cast<LPARAM>(receivers[i])));
            countsAfter[i] = given->AddRef();
            given->Release();
            given->Release();
        });
    }
    OnUserThreads(bodies);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(statuses[i], 100 + i);
        EXPECT_EQ(posted[i], 100 + i);
        EXPECT_EQ(countsAfter[i], 2) << "one of the two references was let go";
        EXPECT_EQ(receivers[i]->seenOn, mainId);
        EXPECT_EQ(receivers[i]->deliveries, 2);
        receivers[i]->Release();
    }
    EXPECT_FALSE(main->HasPendingException());
}

TEST_F(MDIFrameProcTest, AnOperationRunsOnTheMainThreadAndItsPendingExceptionComesBack) {
    const int32_t mainId = HostCurrentThreadId();
    struct TProbe {
        int32_t ranOn = 0;
        bool inSend = false;
        bool fail = false;
    };
    const TUIOperation operation = [](uintptr_t argument) -> uintptr_t {
        auto* probe = reinterpret_cast<TProbe*>(argument);
        probe->ranOn = HostCurrentThreadId();
        probe->inSend = InSendMessage() != 0;
        if (probe->fail) {
            CException* e = new CErrorException(kFrameProbeFailure);
            gLoom->ThisThread()->SaveException(e);
            e->Release();
        }
        return 7;
    };
    // Several threads, each with a quiet operation and one that leaves an exception pending on
    // the main thread.
    constexpr int kThreads = 4;
    TProbe quiet[kThreads], failing[kThreads];
    uintptr_t answers[kThreads] = {};
    int32_t thrown[kThreads] = {};
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < kThreads; ++i) {
        failing[i].fail = true;
        bodies.push_back([&, i] {
            answers[i] = loom->DoUIOperation(operation, reinterpret_cast<uintptr_t>(&quiet[i]));
            try {
                loom->DoUIOperation(operation, reinterpret_cast<uintptr_t>(&failing[i]));
            } catch (CException* e) {
                thrown[i] = CodeOfFrameProcException(e);
            }
        });
    }
    OnUserThreads(bodies);
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i], 7u);
        EXPECT_EQ(quiet[i].ranOn, mainId);
        EXPECT_TRUE(quiet[i].inSend); // it came through the frame window
        EXPECT_EQ(failing[i].ranOn, mainId);
        EXPECT_EQ(thrown[i], kFrameProbeFailure);
    }
    EXPECT_FALSE(main->HasPendingException()) << "raised there, not left behind";
}

TEST_F(MDIFrameProcTest, AWaitingThreadGetsTheStatusOrThrowsTheDeliveredException) {
    constexpr int kThreads = 4;
    CFrameProbeReceiver* receivers[kThreads];
    int32_t results[kThreads] = {};
    int32_t thrown[kThreads] = {};
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < kThreads; ++i) {
        receivers[i] = new CFrameProbeReceiver;
        receivers[i]->status = 200 + i;
        receivers[i]->throws = i % 2 == 1;
        bodies.push_back([&, i] {
            TMessage message(kMsgFrameProbe, nullptr);
            try {
                results[i] = DeliverAndWait(&message, receivers[i]);
            } catch (CException* e) {
                thrown[i] = CodeOfFrameProcException(e);
            }
        });
    }
    OnUserThreads(bodies);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(receivers[i]->seenOn, HostCurrentThreadId());
        if (i % 2) {
            EXPECT_EQ(thrown[i], kFrameProbeFailure);
        } else {
            EXPECT_EQ(results[i], 200 + i);
            EXPECT_EQ(thrown[i], 0);
        }
        receivers[i]->Release();
    }
}

TEST_F(MDIFrameProcTest, NoDeadlockWhileTheMainThreadSendsToTheWaitingThread) {
    // Each thread's work has the main thread send to a window of that same thread, which waits
    // for the main thread meanwhile: first through a relayed message, then through a delivery.
    constexpr int kThreads = 4;
    CFrameProbeReceiver* receivers[kThreads];
    std::atomic<HWND> userWindows[kThreads] = {};
    int32_t relayed[kThreads] = {};
    int32_t waited[kThreads] = {};
    std::vector<std::function<void()>> bodies;
    for (int i = 0; i < kThreads; ++i) {
        receivers[i] = new CFrameProbeReceiver;
        receivers[i]->work = [&, i] {
            return static_cast<int32_t>(SendMessageW(userWindows[i], kMsgUserAsk, 0, 0)) + i;
        };
        bodies.push_back([&, i] {
            HWND own = CreateWindowExW(0, kFrameProcUserClass, u"", kWSPopup, 0, 0, 10, 10, nullptr,
                                       nullptr, nullptr, nullptr);
            userWindows[i] = own;
            TMessage message(kMsgFrameProbe, nullptr);
            relayed[i] = loom->SendMainThreadMessage(&message, receivers[i]);
            // While it waits for its signal the thread still serves the main thread's sends.
            waited[i] = DeliverAndWait(&message, receivers[i]);
            DestroyWindow(own);
        });
    }
    OnUserThreads(bodies);
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(relayed[i], kUserAnswer + i);
        EXPECT_EQ(waited[i], kUserAnswer + i);
        EXPECT_EQ(receivers[i]->deliveries, 2);
        receivers[i]->Release();
    }
}

// ---- closing and the session ----

TEST_F(MDIFrameProcTest, ClosingAsksTheApplicationToQuitAndKeepsTheFrame) {
    EXPECT_EQ(SendMessageW(window, kWMClose, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    CMsgQueue* queue = application->MsgDispatcher()->MainQueue();
    ASSERT_EQ(queue->Count(), 1);
    const TMsgQueueElement* e = queue->First();
    ASSERT_EQ(e->kind, kElementMessage);
    EXPECT_EQ(e->message->MessageTag(), kMsgQuitApplication);
    EXPECT_EQ(e->message->Sender(), frame);
    EXPECT_EQ(e->receiver, application);
    EXPECT_EQ(e->flags, 0);
    EXPECT_EQ(application->quitAsked, 0); // posted, not delivered
}

TEST_F(MDIFrameProcTest, TheSessionEndsOnlyWhenTheApplicationAgreesToQuit) {
    HWND other = CreateWindowExW(0, kFrameProcUserClass, u"", kWSPopup | kWSVisible, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    // A quit that fails (a document's save) keeps the session, and the user is told why; a
    // cancelled saving question keeps it silently.
    struct Row {
        int32_t status;
        bool throws;
        bool cancels;
        LRESULT answer;
        std::vector<uint32_t> alerts;
    } rows[] = {{0, false, false, 1, {}},
                {kFrameProbeFailure, false, false, 0, {}},
                {0, true, false, 0, {kAlertError}},
                {0, false, true, 0, {}}};
    int32_t asked = 0;
    for (const Row& row : rows) {
        SetActiveWindow(other);
        application->quitStatus = row.status;
        application->quitThrows = row.throws;
        application->quitCancels = row.cancels;
        application->alerts.clear();
        EXPECT_EQ(SendMessageW(window, kWMQueryEndSession, 0, 0), row.answer);
        EXPECT_EQ(application->quitAsked, ++asked);
        EXPECT_EQ(GetActiveWindow(), window); // the frame came to the front
        EXPECT_FALSE(main->HasPendingException());
        EXPECT_EQ(application->alerts, row.alerts);
    }
    application->quitCancels = false;
    EXPECT_EQ(SendMessageW(window, kPowerBroadcast, 4, 0), 1);
    LRESULT result = 0;
    EXPECT_EQ(Call(kWMEndSession, 1, 0, &result), kWindowProcPass);
    DestroyWindow(other);
}

// The session's end saves the preferences. A full disk (or the size limit of files) fails that
// write: the file keeps its last save with nothing left beside it, the user is told once as at
// a quit, and nothing is thrown out of the window procedure into the message loop.
TEST_F(MDIFrameProcTest, ASessionEndsPreferencesSaveThatFailsIsToldOnceAndKeepsTheLastSave) {
    namespace fs = std::filesystem;
    TransferTest::TTempFolder folder;
    TransferTest::TFixedFolderSources sources;
    sources.passwordHome = folder / "home";
    sources.variables["XDG_CONFIG_HOME"] = folder / "config";
    sources.module = folder / "build/program/libvorlano.so";
    for (const char* made : {"home", "config", "build/program"})
        fs::create_directories(folder / made);
    // The finder's folders and the loaded preferences go back however the test ends, so that
    // no later test finds them pointing into this one.
    struct TPreferencesInFolder {
        CApplication* application;
        IFolderSources* previous;
        TPreferencesInFolder(CApplication* app, IFolderSources* sources)
            : application(app), previous(CFileFinder::SetFolderSources(sources)) {
            application->LoadPreferences();
        }
        ~TPreferencesInFolder() {
            application->ReleasePreferences();
            CFileFinder::SetFolderSources(previous);
        }
    } inFolder(application, &sources);
    TValue saved(kTypeInt32, 42);
    ASSERT_GE(application->SetPropertyPreference(kPrefAlertLevel, &saved), 0);
    application->SavePreferences();
    const std::string file = folder / "config/Vorlano 6/Frame Test Preferences";
    const std::string before = TransferTest::ReadFile(file);
    ASSERT_FALSE(before.empty());
    TValue unsaved(kTypeInt32, 7);
    ASSERT_GE(application->SetPropertyPreference(kPrefAlertLevel, &unsaved), 0);
    for (const int64_t room : {0, 40}) {
        SCOPED_TRACE(room);
        HostFile::TFullDiskForTesting full(room);
        LRESULT result = 0;
        EXPECT_NO_THROW(EXPECT_EQ(Call(kWMEndSession, 1, 0, &result), kWindowProcPass));
        EXPECT_NO_THROW(SendMessageW(window, kWMEndSession, 0, 0)); // the session goes on
        EXPECT_FALSE(main->HasPendingException());
    }
    EXPECT_EQ(application->alerts, std::vector<uint32_t>{kAlertError}) << "told once";
    EXPECT_EQ(TransferTest::ReadFile(file), before) << "the last save stays whole";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder / "config/Vorlano 6")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "nothing left beside the file";
    // With room again the next session's end writes the change.
    LRESULT result = 0;
    EXPECT_EQ(Call(kWMEndSession, 1, 0, &result), kWindowProcPass);
    EXPECT_NE(TransferTest::ReadFile(file), before);
}

// The session's end (SIGTERM) with a changed document delivers the quit, which asks to save.
// A refusal keeps the session and the document.
TEST_F(MDIFrameProcTest, TheSessionsEndWithAChangedDocumentAsksAsAQuitDoes) {
    auto* document = new CDocument(nullptr, false);
    application->AddDocument(document);
    document->Release(); // the application holds it
    document->DocuIncDirty();
    const struct {
        int32_t status;
        LRESULT answer;
    } rows[] = {{kFrameProbeFailure, 0}, {0, 1}};
    for (const auto& row : rows) {
        application->quitAsked = 0;
        application->quitStatus = row.status;
        application->quitThrows = false;
        EXPECT_EQ(SendMessageW(window, kWMQueryEndSession, 0, 0), row.answer);
        EXPECT_EQ(application->quitAsked, 1) << "the quit is delivered with its question";
        EXPECT_EQ(GetActiveWindow(), window);
    }
    EXPECT_EQ(application->DocumentList().size(), 1u);
    document->DocuResetDirty();
}

// ---- activation ----

TEST_F(MDIFrameProcTest, TheNestingByteKeepsTheCaptionActive) {
    struct Row {
        uint8_t nesting;
        WPARAM active;
        int32_t answer;
        LRESULT result;
    } rows[] = {
        {0x00, 0, kWindowProcPass, 0},    {0x01, 0, kWindowProcHandled, 1},
        {0x0F, 0, kWindowProcHandled, 1}, {0x10, 0, kWindowProcHandled, 0},
        {0x11, 0, kWindowProcHandled, 0}, {0x80, 0, kWindowProcHandled, 0},
        {0x01, 1, kWindowProcPass, 0},
    };
    for (const Row& row : rows) {
        frame->SetNestingCounts(row.nesting);
        LRESULT result = -1;
        EXPECT_EQ(Call(kWMNCActivate, row.active, 0, &result), row.answer)
            << int(row.nesting) << " " << row.active;
        if (row.answer == kWindowProcHandled) {
            EXPECT_EQ(result, row.result) << int(row.nesting);
        } else {
            EXPECT_EQ(frame->CaptionActive(), row.active != 0);
        }
    }
    // Through the window as well: a caption drag refuses the deactivation.
    frame->SetNestingCounts(0x20);
    EXPECT_EQ(SendMessageW(window, kWMNCActivate, 0, 0), 0);
    frame->SetNestingCounts(0x02);
    EXPECT_EQ(SendMessageW(window, kWMNCActivate, 0, 0), 1);
    frame->SetNestingCounts(0);
}

TEST_F(MDIFrameProcTest, AMouseActivationIsEatenInTheBackgroundAndRefusedForATemporarySelection) {
    TempRef<CMDIFrameContextTarget> target(new CMDIFrameContextTarget(frame, frame));
    frame->SetContextTarget(target.Get());
    TempRef<CContainer> view{new CContainer};
    TempRef<CSelection> selection{new CSelection(nullptr, nullptr, view.Get())};
    LRESULT result = -1;
    // In front without a selection: the rest of the procedures and the default decide.
    TNotingContext context;
    EXPECT_EQ(Call(kWMMouseActivate, 0, 0, &result, &context), kWindowProcHandled);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0], std::make_pair(uint32_t{kWMMouseActivate}, kWindowProcPass));
    // A temporary selection keeps the activation where it is.
    target->SetSelection(selection.Get(), kSetSelTemporary);
    ASSERT_EQ(target->TopSelection(), selection.Get());
    selection->SetSelFlags(kSelTemporary, true);
    TNotingContext untouched;
    EXPECT_EQ(Call(kWMMouseActivate, 0, 0, &result, &untouched), kWindowProcHandled);
    EXPECT_EQ(result, kMANoActivate);
    EXPECT_TRUE(untouched.calls.empty());
    // In the background the click only activates.
    application->ProcessSwitch(false);
    EXPECT_EQ(Call(kWMMouseActivate, 0, 0, &result, &untouched), kWindowProcHandled);
    EXPECT_EQ(result, kMAActivateAndEat);
    application->ProcessSwitch(true);
    target->MakeEmpty();
    frame->SetContextTarget(nullptr);
}

// The context-help mode as a hook of the frame's registry sees it at the context-help command.
class XContextHelpWatch final : public XBase<TInterfaceList<IWindowProc>> {
public:
    explicit XContextHelpWatch(CMDIFrame* f) : frame(f) {}
    int32_t WindowProc(HWND, uint32_t message, WPARAM wParam, LPARAM, LRESULT*,
                       TWindowProcContext*) override {
        if (message == kWMSysCommand && (wParam & kSCCommandMask) == kSCContextHelp)
            modes.push_back(frame->ContextHelpMode());
        return kWindowProcPass;
    }
    CMDIFrame* frame;
    std::vector<bool> modes;
};

TEST_F(MDIFrameProcTest, ContextHelpRunsTheWindowsHelpLoopWithTheModeOn) {
    // Without a window the request is refused.
    TempRef<CMDIFrame> loose(new CMDIFrame);
    TMessage early(kContextHelpMsg, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(loose->Message(&early)), 0x8003B038u);
    EXPECT_FALSE(loose->ContextHelpMode());

    auto* watch = new XContextHelpWatch(frame);
    TempRef<IWindowProcRegistration> registration(static_cast<IWindowProcRegistration*>(
        frame->AcquireInterface(IID_IWindowProcRegistration)));
    ASSERT_NE(registration.Get(), nullptr);
    const uint32_t watched[] = {kWMSysCommand};
    registration->Register(watch, false, watched, 1);
    // A query is answered without running the loop.
    TMessage query(kContextHelpMsg, nullptr);
    query.MakeQuery();
    EXPECT_EQ(frame->Message(&query), 0);
    EXPECT_TRUE(watch->modes.empty());
    // The request drops the pending help key and runs the loop with the mode on; Escape, queued
    // behind the key, ends the loop.
    PostMessageW(window, 0x004D, 0, 0);
    PostMessageW(window, kWMKeyDown, kVKEscape, 0);
    TMessage ask(kContextHelpMsg, nullptr);
    EXPECT_EQ(frame->Message(&ask), 0);
    EXPECT_EQ(watch->modes, std::vector<bool>{true});
    EXPECT_FALSE(frame->ContextHelpMode());
    MSG left;
    EXPECT_FALSE(PeekMessageW(&left, nullptr, 0x004D, 0x004D, kPMRemove));
    // The window's own context-help command: the mode lasts while the default runs it.
    struct TModeContext final : TWindowProcContext {
        CMDIFrame* frame = nullptr;
        std::vector<std::pair<int32_t, bool>> calls;
        void CallNextProc(HWND, uint32_t, WPARAM, LPARAM, int32_t mode) override {
            calls.emplace_back(mode, frame->ContextHelpMode());
        }
    } context;
    context.frame = frame;
    LRESULT result = 0;
    EXPECT_EQ(frame->WindowProc(window, kWMSysCommand, kSCContextHelp, 0, &result, &context),
              kWindowProcHandled);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0], std::make_pair(kWindowProcCallDefault, true));
    EXPECT_FALSE(frame->ContextHelpMode());
    // Other system commands are not the frame's.
    EXPECT_EQ(frame->WindowProc(window, kWMSysCommand, kSCMaximize, 0, &result, &context),
              kWindowProcPass);
    registration->Unregister(watch);
    watch->Release();
}

TEST_F(MDIFrameProcTest, SelectingActivatesTheFrameFromAnyThreadAndTheBackgroundIsNeverInFront) {
    HWND other = CreateWindowExW(0, kFrameProcUserClass, u"", kWSPopup | kWSVisible, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    frame->SetVisibleOnScreen(true);
    SetActiveWindow(other);
    EXPECT_FALSE(frame->InFront());
    frame->Select();
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_TRUE(frame->InFront());
    // From a program thread the activation goes through the frame window to the main thread.
    SetActiveWindow(other);
    OnUserThreads({[&] { frame->Select(); }});
    EXPECT_EQ(GetActiveWindow(), window);
    application->ProcessSwitch(false);
    EXPECT_FALSE(frame->InFront()) << "the program is in the background";
    application->ProcessSwitch(true);
    EXPECT_TRUE(frame->InFront());
    DestroyWindow(other);
}

// ---- commands and notifications of controls ----

TEST_F(MDIFrameProcTest, ControlsGetTheirNotificationsBack) {
    HWND control = Control(41);
    LRESULT result = 0;
    // A menu's command has no control: it goes on to the default frame processing.
    EXPECT_EQ(Call(kWMCommand, 1234, 0, &result), kWindowProcPass);
    EXPECT_TRUE(sControlLog.reflected.empty());
    struct Row {
        uint32_t message;
        LRESULT controlAnswer;
        int32_t answer;
        LRESULT result;
    } rows[] = {{kWMCommand, 0, kWindowProcPass, 0},
                {kWMCommand, 5, kWindowProcHandled, 0},
                {kWMHScroll, 5, kWindowProcHandled, 0},
                {kWMVScroll, 0, kWindowProcPass, 0},
                {kWMCtlColorStatic, 6, kWindowProcHandled, 6}};
    for (const Row& row : rows) {
        sControlLog.reflected.clear();
        sControlLog.answer = row.controlAnswer;
        EXPECT_EQ(Call(row.message, 0x1234, reinterpret_cast<LPARAM>(control), &result),
                  row.answer);
        EXPECT_EQ(result, row.result);
        ASSERT_EQ(sControlLog.reflected.size(), 1u);
        EXPECT_EQ(sControlLog.reflected[0].first, row.message);
        EXPECT_EQ(sControlLog.reflected[0].second, 0x1234); // the received wParam
    }
    // Items: the item window of the drawing record, the child of the id for measuring.
    sControlLog.answer = 3;
    DRAWITEMSTRUCT draw;
    draw.hwndItem = control;
    MEASUREITEMSTRUCT measure;
    for (uint32_t message : {kWMDrawItem, kWMMeasureItem}) {
        sControlLog.reflected.clear();
        const LPARAM record = message == kWMDrawItem ? reinterpret_cast<LPARAM>(&draw)
                                                     : reinterpret_cast<LPARAM>(&measure);
        EXPECT_EQ(Call(message, 41, record, &result), kWindowProcHandled);
        EXPECT_EQ(result, 3);
        ASSERT_EQ(sControlLog.reflected.size(), 1u);
        EXPECT_EQ(sControlLog.reflected[0], std::make_pair(WPARAM{message}, record));
    }
    // WM_NOTIFY goes to the sender as 0x8018; without a sender it is not handled.
    sControlLog.reflected.clear();
    NMHDR header;
    header.hwndFrom = control;
    EXPECT_EQ(SendMessageW(window, kWMNotify, 41, reinterpret_cast<LPARAM>(&header)), 3);
    ASSERT_EQ(sControlLog.reflected.size(), 1u);
    EXPECT_EQ(sControlLog.reflected[0].first, WPARAM{kWMNotify});
    NMHDR anonymous;
    EXPECT_EQ(Call(kWMNotify, 0, reinterpret_cast<LPARAM>(&anonymous), &result), kWindowProcPass);
    // 0x8001 arriving at the frame itself is swallowed.
    EXPECT_EQ(Call(kMsgReflected, kWMCommand, 0, &result), kWindowProcHandled);
    // Through the window: a control that answers 0 leaves the command to the default.
    sControlLog.answer = 0;
    EXPECT_EQ(SendMessageW(window, kWMCommand, 1, reinterpret_cast<LPARAM>(control)), 0);
    DestroyWindow(control);
}

// ---- keys ----

TEST_F(MDIFrameProcTest, KeysKeepTheModifiersAndShiftF10AsksForTheContextMenu) {
    CApplication::sModifiers = 0;
    struct Row {
        uint32_t message;
        WPARAM key;
        uint8_t after;
    } rows[] = {{kWMKeyDown, kVKShift, 0x02},   {kWMSysKeyDown, kVKMenu, 0x03},
                {kWMKeyDown, kVKControl, 0x13}, {kWMKeyDown, kVKCapital, 0x17},
                {kWMSysKeyUp, kVKMenu, 0x16},   {kWMKeyUp, kVKControl, 0x06},
                {kWMKeyUp, kVKCapital, 0x02}};
    LRESULT result = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(Call(row.message, row.key, 0, &result), kWindowProcPass);
        EXPECT_EQ(CApplication::sModifiers, row.after) << row.key;
    }
    MSG m;
    while (PeekMessageW(&m, window, kWMContextMenu, kWMContextMenu, kPMRemove)) {
    }
    EXPECT_EQ(Call(kWMKeyDown, kVKF10, 0, &result), kWindowProcHandled);
    ASSERT_TRUE(PeekMessageW(&m, window, kWMContextMenu, kWMContextMenu, kPMRemove));
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(m.wParam, reinterpret_cast<WPARAM>(window));
    EXPECT_EQ(m.lParam, PointLParam(origin.x, origin.y));
    Call(kWMKeyUp, kVKShift, 0, &result);
    EXPECT_EQ(Call(kWMKeyDown, kVKF10, 0, &result), kWindowProcPass);
    EXPECT_FALSE(PeekMessageW(&m, window, kWMContextMenu, kWMContextMenu, kPMRemove));
}

// ---- capture mode ----

TEST_F(MDIFrameProcTest, AMoveAtTheStartPointKeepsTheCaptureAndOnePixelAwayEndsIt) {
    SetCursorPos(300, 250);
    frame->SetCaptureMode(1);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(frame->CaptureStart().x, 300);
    EXPECT_EQ(frame->CaptureStart().y, 250);
    POINT start{300, 250};
    ScreenToClient(window, &start);
    LRESULT result = 0;
    EXPECT_EQ(Call(kWMMouseMove, 0, PointLParam(start.x, start.y), &result), kWindowProcHandled);
    EXPECT_EQ(frame->CaptureMode(), 1);
    EXPECT_EQ(GetCapture(), window);
    EXPECT_EQ(Call(kWMMouseMove, 0, PointLParam(start.x + 1, start.y), &result), kWindowProcPass);
    EXPECT_EQ(frame->CaptureMode(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // Without a capture mode moves are not the frame's.
    EXPECT_EQ(Call(kWMMouseMove, 0, PointLParam(start.x, start.y), &result), kWindowProcPass);
    // Losing the capture ends the mode too.
    frame->SetCaptureMode(2);
    ReleaseCapture();
    EXPECT_EQ(frame->CaptureMode(), 0);
}

TEST_F(MDIFrameProcTest, ACapturedClickInModeTwoGoesToTheWindowUnderIt) {
    HWND control = Control(42, 40, 30);
    LRESULT result = 0;
    // Clicks on the bare frame do nothing, and middle clicks are not the frame's then.
    EXPECT_EQ(Call(kWMLButtonDown, 0, PointLParam(50, 40), &result), kWindowProcHandled);
    EXPECT_EQ(Call(kWMRButtonDblClk, 0, PointLParam(50, 40), &result), kWindowProcHandled);
    EXPECT_EQ(Call(kWMMButtonDown, 0, PointLParam(50, 40), &result), kWindowProcPass);
    EXPECT_TRUE(sControlLog.clicks.empty());
    // Mode 1 swallows the click and ends the capture.
    frame->SetCaptureMode(1);
    EXPECT_EQ(Call(kWMLButtonDown, 0, PointLParam(50, 40), &result), kWindowProcHandled);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frame->CaptureMode(), 0);
    EXPECT_TRUE(sControlLog.clicks.empty());
    // Mode 2 passes it on in the control's client coordinates.
    frame->SetCaptureMode(2);
    EXPECT_EQ(SendMessageW(window, kWMRButtonDown, 0, PointLParam(50, 40)), 9);
    ASSERT_EQ(sControlLog.clicks.size(), 1u);
    EXPECT_EQ(sControlLog.clicks[0].first, kWMRButtonDown);
    EXPECT_EQ(sControlLog.clicks[0].second, PointLParam(10, 10));
    EXPECT_EQ(frame->CaptureMode(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(control);
}

// ---- dropped documents ----

TEST_F(MDIFrameProcTest, DocumentsDraggedOntoTheFrameCannotMoveAndEachIsOpened) {
    frame->SetSizeDirect(::TPoint{IntToFixed(600), IntToFixed(400)});
    struct Row {
        std::vector<uint32_t> types;
        bool taken;
        int32_t accepted;
    } rows[] = {{{kCDocumentClassTag}, true, 0},
                {{0x12345, kCDocumentClassTag}, true, 1},
                {{0x12345}, false, -1}};
    for (const Row& row : rows) {
        auto* dragger = new CDragger(nullptr);
        for (uint32_t type : row.types)
            dragger->AddDropType(type);
        TViewHitTest test;
        test.point = ::TPoint{IntToFixed(20), IntToFixed(20)};
        test.message = kHitTestDrag;
        test.dragger = dragger;
        bool hit = false;
        bool goOn = true;
        EXPECT_TRUE(frame->DoHitTest(&test, &hit, &goOn));
        EXPECT_EQ(hit, row.taken);
        EXPECT_EQ(test.dropHit, row.taken);
        EXPECT_EQ(dragger->AcceptedType(), row.accepted);
        EXPECT_EQ(dragger->CantMove(), row.taken);
        EXPECT_EQ(dragger->DropView(), row.taken ? static_cast<CObject*>(frame) : nullptr);
        dragger->Release();
    }
    // The drop: an Open message for each item, to the application.
    auto* dragger = new CDragger(nullptr);
    dragger->AddDropType(kCDocumentClassTag);
    CStr* paths[2] = {new CStr, new CStr};
    paths[0]->Set("/tmp/one.vor", 12, kStrEncodingSystem);
    paths[1]->Set("/tmp/two.vor", 12, kStrEncodingSystem);
    for (CStr* path : paths) {
        dragger->AddItem(path);
        path->Release();
    }
    TMessage drop(kMsgFrameDropForTest, nullptr, 0, 1, kParamDraggerForTest, kEncodeObject, dragger,
                  0u);
    frame->Message(&drop); // nothing accepted yet: nothing opens
    CMsgQueue* queue = application->MsgDispatcher()->MainQueue();
    EXPECT_EQ(queue->Count(), 0);
    dragger->AcceptType(0, 0);
    frame->Message(&drop);
    ASSERT_EQ(queue->Count(), 2);
    const TMsgQueueElement* e = queue->First();
    for (int i = 0; i < 2; ++i, e = reinterpret_cast<const TMsgQueueElement*>(e->link.next)) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->message->MessageTag(), kMsgOpenDocument);
        EXPECT_EQ(e->receiver, application);
        TValue* item = e->message->LookupParameter(kParamDirectObject);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ObjectPayload(), paths[i]);
        item->Release();
    }
    dragger->Release();
}

// A command whose availability the test switches.
class CSwitchedCommand : public CCommand {
public:
    int32_t Available(CObject*) override { return available ? 1 : 0; }
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override { return 0; }
    bool available = false;
};

// The frame hands the menu messages to the menu handler: a pull-down that opens sets its entries
// up, so that an entry follows its command's availability.
TEST_F(MDIFrameProcTest, APullDownThatOpensBringsItsEntriesUpToDate) {
    CMenuHandler::BuildMenubar(window);
    {
        TempRef<CSwitchedCommand> command(new CSwitchedCommand);
        TempRef<CMenu> pullDown(new CMenu(nullptr, kMenuKindPullDown, 0, false));
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, 0));
        pullDown->InsertElementBefore(1, item.Get());
        pullDown->Setup(0);
        const HMENU native = pullDown->NativeMenu();
        const auto greyed = [&] {
            return (GetMenuState(native, 0, kMFByPosition) & kMFGrayed) != 0;
        };
        EXPECT_TRUE(greyed());
        command->available = true;
        SendMessageW(window, kWMInitMenuPopup, reinterpret_cast<WPARAM>(native), 0);
        EXPECT_FALSE(greyed()) << "set up as it opened";
        command->available = false;
        SendMessageW(window, kWMInitMenuPopup, reinterpret_cast<WPARAM>(native), 0);
        EXPECT_TRUE(greyed());
    }
    CMenuHandler::DeleteMenubar();
}

} // namespace
} // namespace Sorvex::Win

namespace Sorvex::Win {
namespace {

// Takes the frame window's system commands and notes them, so that no move loop runs.
class XSysCommandWatch final : public XBase<TInterfaceList<IWindowProc>> {
public:
    int32_t WindowProc(HWND, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT*,
                       TWindowProcContext*) override {
        if (message == kWMSysCommand) commands.emplace_back(wParam, lParam);
        return kWindowProcHandled;
    }
    std::vector<std::pair<WPARAM, LPARAM>> commands;
};

TEST_F(MDIFrameProcTest, SettingAndPaletteChangesOfOthersReachTheApplication) {
    LRESULT result = -1;
    EXPECT_EQ(Call(0x001A, 0, 0, &result), kWindowProcHandled);
    EXPECT_EQ(application->settingChanges, 1);
    // The frame's own palette change is nothing new.
    EXPECT_EQ(Call(0x0311, reinterpret_cast<WPARAM>(window), 0, &result), kWindowProcHandled);
    EXPECT_EQ(application->settingChanges, 1);
    EXPECT_EQ(Call(0x0311, 0, 0, &result), kWindowProcHandled);
    EXPECT_EQ(application->settingChanges, 2);
}

TEST_F(MDIFrameProcTest, ACaptionClickUnderATemporarySelectionMovesTheFrameAtOnce) {
    auto* watch = new XSysCommandWatch;
    TempRef<IWindowProcRegistration> registration(static_cast<IWindowProcRegistration*>(
        frame->AcquireInterface(IID_IWindowProcRegistration)));
    const uint32_t watched[] = {kWMSysCommand};
    registration->Register(watch, false, watched, 1);
    TempRef<CMDIFrameContextTarget> target(new CMDIFrameContextTarget(frame, frame));
    frame->SetContextTarget(target.Get());
    TempRef<CContainer> view{new CContainer};
    TempRef<CSelection> selection{new CSelection(nullptr, nullptr, view.Get())};
    const LPARAM at = PointLParam(300, 110);
    LRESULT result = 0;
    // Without a window in front, and then without a temporary selection: Windows decides.
    EXPECT_EQ(Call(kWMNCLButtonDown, kHTCaption, at, &result), kWindowProcPass);
    frame->BecomeActive();
    target->SetSelection(selection.Get(), kSetSelTemporary);
    selection->SetSelFlags(kSelTemporary, false);
    EXPECT_EQ(Call(kWMNCLButtonDown, kHTCaption, at, &result), kWindowProcPass);
    EXPECT_TRUE(watch->commands.empty());
    selection->SetSelFlags(kSelTemporary, true);
    EXPECT_EQ(Call(kWMNCLButtonDown, kHTClient, at, &result), kWindowProcPass)
        << "only the caption";
    EXPECT_EQ(Call(kWMNCLButtonDown, kHTCaption, at, &result), kWindowProcHandled);
    ASSERT_EQ(watch->commands.size(), 1u);
    EXPECT_EQ(watch->commands[0], std::make_pair(WPARAM{0xF012}, at));
    frame->Deactivate();
    gTargetWndTargeteer.ClearTargetPiece(true);
    target->MakeEmpty();
    frame->SetContextTarget(nullptr);
    registration->Unregister(watch);
    watch->Release();
}

TEST_F(MDIFrameProcTest, TypedCharactersWithoutATargetBeepAndAreTaken) {
    LRESULT result = -1;
    EXPECT_EQ(Call(kWMChar, u'a', 0, &result), kWindowProcHandled);
}

TEST_F(MDIFrameProcTest, TheWheelWithControlAndAContextMenuWithoutOneAreLeftToWindows) {
    LRESULT result = 0;
    EXPECT_EQ(Call(kWMMouseWheel, kMKControl | (120u << 16), 0, &result), kWindowProcPass);
    EXPECT_EQ(Call(kWMMouseWheel, 120u << 16, 0, &result), kWindowProcPass)
        << "nothing under the frame scrolls";
    // From the keyboard without a default target, and at a point without a menu.
    EXPECT_EQ(Call(kWMContextMenu, reinterpret_cast<WPARAM>(window), -1, &result), kWindowProcPass);
    EXPECT_EQ(
        Call(kWMContextMenu, reinterpret_cast<WPARAM>(window), PointLParam(200, 200), &result),
        kWindowProcPass);
}

TEST_F(MDIFrameProcTest, AColourChangeOfTheSystemSetsTheProgramsSystemInks) {
    const RInk hiliteBefore(kInkHilite, true);
    const RInk greyBefore(kDisableInk, true);
    LRESULT result = 0;
    EXPECT_EQ(Call(0x0015, 0, 0, &result), kWindowProcPass);
    TDirectColor hilite, grey;
    kInkHilite.GetColor(&hilite);
    kDisableInk.GetColor(&grey);
    const auto channel = [](uint32_t bgr, int shift) {
        return static_cast<uint16_t>(((bgr >> shift) & 0xFF) * 0x101);
    };
    const uint32_t system = GetSysColor(kColorHighlight);
    EXPECT_EQ(hilite.kind, kColorRGB);
    EXPECT_EQ(hilite.components[0], channel(system, 0));
    EXPECT_EQ(hilite.components[2], channel(system, 16));
    EXPECT_EQ(grey.components[1], channel(GetSysColor(kColorGrayText), 8));
    kInkHilite = hiliteBefore;
    kDisableInk = greyBefore;
}

} // namespace
} // namespace Sorvex::Win
