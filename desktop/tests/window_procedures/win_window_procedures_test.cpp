#include "desktop/window_procedures/window_procedures.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/thread.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/desktop/desktop.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinWindowProceduresTests {

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

constexpr uint32_t kMsgAsk = kWMUser + 1;        // answered by the hook
constexpr uint32_t kMsgFail = kWMUser + 2;       // the hook throws kFailure
constexpr uint32_t kMsgForward = kWMUser + 3;    // the default sends kMsgFail to the other window
constexpr uint32_t kMsgPrivateFail = kWMApp + 5; // a private message whose hook throws
constexpr int32_t kFailure = static_cast<int32_t>(0x8003B018u);
constexpr int32_t kWaiting = static_cast<int32_t>(0x80041018u);
constexpr LRESULT kAnswer = 42;

HWND sForwardTo = nullptr;

LRESULT ForwardingDefault(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgForward) return SendMessageW(sForwardTo, kMsgFail, 0, 0);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A hook that answers, throws or runs the test's body.
class TProcHook final : public XBase<TInterfaceList<IWindowProc>> {
public:
    int32_t WindowProc(HWND window, uint32_t message, WPARAM, LPARAM, LRESULT* result,
                       TWindowProcContext* context) override {
        if (body) return body(window, message, result, context);
        if (message == kMsgFail || message == kMsgPrivateFail) ThrowError(kFailure);
        *result = kAnswer;
        return kWindowProcHandled;
    }
    std::function<int32_t(HWND, uint32_t, LRESULT*, TWindowProcContext*)> body;
};

int32_t ProcedureCodeOf(CException* e) {
    const int32_t code =
        e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
    e->Release();
    return code;
}

// Runs the call and answers the code of the exception it threw (0: none).
int32_t Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        return ProcedureCodeOf(e);
    }
    return 0;
}

class WindowProceduresTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW framework;
        framework.lpfnWndProc = &WinWindowProc;
        framework.lpszClassName = kClass;
        ASSERT_NE(RegisterClassExW(&framework), 0);
        previousDesktop = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
    }
    void TearDown() override {
        for (HWND w : made)
            if (IsWindow(w)) DestroyWindow(w);
        for (TProcHook* hook : hooks)
            hook->Release();
        desktop->Release();
        gDesktop = previousDesktop;
        UnregisterClassW(kClass, nullptr);
        LoomTest::TearDown();
    }
    // A framework window with a single registry whose hook wants the test's messages.
    HWND Make(WNDPROC defaultProc = &DefWindowProcW, TProcHook** hookOut = nullptr) {
        auto* hook = new TProcHook;
        hooks.push_back(hook);
        const uint32_t messages[] = {kMsgAsk, kMsgFail, kMsgForward, kMsgPrivateFail,
                                     kWMGetTextLength};
        auto* registry = new XSingleProcRegistry(
            nullptr, hook, false, messages, static_cast<int32_t>(std::size(messages)), defaultProc);
        HWND w = CreateWindowExW(0, kClass, u"", kWSOverlapped, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, static_cast<IWindowProcRegistry*>(registry));
        registry->OwnRelease();
        made.push_back(w);
        if (hookOut) *hookOut = hook;
        return w;
    }
    void OnUserThread(const std::function<void()>& body) {
        auto* t = new CTestThread(loom, 0, [&](CTestThread*) { body(); });
        Join(t);
        t->Release();
    }

    static constexpr const char16_t* kClass = u"WindowProceduresTest";
    CObject* previousDesktop = nullptr;
    CDesktop* desktop = nullptr;
    std::vector<TProcHook*> hooks;
    std::vector<HWND> made;
};

TEST_F(WindowProceduresTest, AHooksExceptionWaitsForTheOriginatingThread) {
    HWND w = Make();
    EXPECT_EQ(SendMessageW(w, kMsgFail, 0, 0), 0); // nothing crosses the window procedure
    EXPECT_TRUE(main->HasPendingException());
    EXPECT_EQ(Thrown([&] { loom->RaisePendingException(); }), kFailure);
    EXPECT_EQ(SendMessageW(w, kMsgAsk, 0, 0), kAnswer);
}

TEST_F(WindowProceduresTest, ANestedExceptionRisesRightAfterTheDefaultProcedure) {
    TProcHook* outerHook = nullptr;
    sForwardTo = Make();
    HWND w = Make(&ForwardingDefault, &outerHook);
    int32_t caughtInside = 0;
    outerHook->body = [&](HWND window, uint32_t message, LRESULT*, TWindowProcContext* context) {
        caughtInside =
            Thrown([&] { context->CallNextProc(window, message, 0, 0, kWindowProcCallDefault); });
        return kWindowProcHandled;
    };
    SendMessageW(w, kMsgForward, 0, 0);
    EXPECT_EQ(caughtInside, kFailure);
    EXPECT_FALSE(main->HasPendingException());
}

TEST_F(WindowProceduresTest, AnExceptionAlreadyWaitingKeepsItsPlaceAndWins) {
    HWND w = Make();
    CException* waiting = new CErrorException(kWaiting);
    main->SaveException(waiting);
    waiting->Release();
    EXPECT_EQ(SendMessageW(w, kMsgFail, 0, 0), 0);
    EXPECT_EQ(Thrown([&] { loom->RaisePendingException(); }), kWaiting);
    EXPECT_FALSE(main->HasPendingException());
}

TEST_F(WindowProceduresTest, MainThreadRecordsCarryResultsAndExceptions) {
    HWND w = Make();
    HWND other = Make();
    // The main thread carries a private message itself: the exception comes back to it.
    EXPECT_EQ(Thrown([&] { loom->SendMainThreadMessage(w, kMsgPrivateFail, 0, 0); }), kFailure);
    EXPECT_FALSE(main->HasPendingException());
    EXPECT_EQ(loom->SendMainThreadMessage(w, kMsgAsk, 0, 0), kAnswer); // sent directly
    // A record without completion event, naming another window.
    struct Row {
        HWND target;
        uint32_t message;
        LRESULT result;
        int32_t exception;
    } rows[] = {{other, kMsgAsk, kAnswer, 0}, {w, kMsgAsk, kAnswer, 0}, {w, kMsgFail, 0, kFailure}};
    for (const Row& row : rows) {
        TMainThreadRequest request;
        request.target = row.target;
        request.message = row.message;
        request.result = -1;
        WinWindowProc(w, kMsgRelayRequest, 0, reinterpret_cast<LPARAM>(&request));
        EXPECT_EQ(request.result, row.result);
        EXPECT_EQ(request.exception ? ProcedureCodeOf(request.exception) : 0, row.exception);
    }
    EXPECT_FALSE(main->HasPendingException());
}

TEST_F(WindowProceduresTest, OtherThreadsRunTheirMessagesThroughTheApplicationWindow) {
    HWND app = desktop->AppWindow();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(desktop->AppWindow(), app);
    HWND w = Make();
    TProcHook* asker = nullptr;
    HWND other = Make(&DefWindowProcW, &asker);
    const int32_t mainId = HostCurrentThreadId();
    CThread* sender = nullptr;
    bool seenOnMain = false;
    asker->body = [&](HWND, uint32_t, LRESULT* result, TWindowProcContext*) {
        seenOnMain = HostCurrentThreadId() == mainId && loom->OriginatingThread() == sender &&
                     loom->HoldsRunPermission();
        *result = kAnswer + 1;
        return kWindowProcHandled;
    };
    LRESULT answer = 0;
    int32_t carried = 0;
    uintptr_t operated = 0;
    bool operationInSend = false;
    OnUserThread([&] {
        sender = loom->ThisThread();
        answer = loom->SendMainThreadMessage(other, kMsgAsk, 0, 0);
        carried = Thrown([&] { loom->SendMainThreadMessage(w, kMsgFail, 0, 0); });
        operated = loom->DoUIOperation(
            [](uintptr_t argument) -> uintptr_t {
                *reinterpret_cast<bool*>(argument) = InSendMessage() != 0;
                return 7;
            },
            reinterpret_cast<uintptr_t>(&operationInSend));
    });
    EXPECT_EQ(answer, kAnswer + 1);
    EXPECT_TRUE(seenOnMain);
    EXPECT_EQ(carried, kFailure);
    EXPECT_EQ(operated, 7u);
    EXPECT_TRUE(operationInSend); // it came as a window message, not a queued call
    EXPECT_FALSE(main->HasPendingException());
}

TEST_F(WindowProceduresTest, AProcedureWaitsForAWorkerThatHoldsThePermission) {
    TProcHook* hook = nullptr;
    HWND w = Make(&DefWindowProcW, &hook);
    std::atomic<bool> holding{false};
    std::atomic<bool> letGo{false};
    bool waitedForIt = false;
    bool heldByMain = false;
    hook->body = [&](HWND, uint32_t, LRESULT* result, TWindowProcContext*) {
        waitedForIt = letGo.load();
        heldByMain = loom->HoldsRunPermission() && loom->ThisThread() == main;
        *result = kAnswer;
        return kWindowProcHandled;
    };
    auto* worker = new CTestThread(loom, 0, [&](CTestThread*) {
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        letGo = true;
    });
    loom->ReleaseRunPermission();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!holding.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(holding.load());
    EXPECT_EQ(SendMessageW(w, kMsgAsk, 0, 0), kAnswer);
    EXPECT_TRUE(waitedForIt);
    EXPECT_TRUE(heldByMain);
    EXPECT_FALSE(loom->HoldsRunPermission()); // given back after the message
    loom->RequestRunPermission(main);
    Join(worker);
    worker->Release();
}

// A thread suspended in a window call whose send reaches a framework window on the main
// thread: the message runs on its behalf, and its exception goes back to it.
TEST_F(WindowProceduresTest, ASuspendedSendersMessageRunsOnItsBehalf) {
    TProcHook* hook = nullptr;
    HWND w = Make(&DefWindowProcW, &hook);
    CThread* worker = nullptr;
    CThread* seenOrigin = nullptr;
    bool fail = false;
    hook->body = [&](HWND, uint32_t message, LRESULT* result, TWindowProcContext*) {
        if (message != kWMGetTextLength) return kWindowProcPass;
        seenOrigin = loom->OriginatingThread();
        if (fail) ThrowError(kFailure);
        *result = 3;
        return kWindowProcHandled;
    };
    int32_t length = -1;
    int32_t thrown = -1;
    OnUserThread([&] {
        worker = loom->ThisThread();
        length = VHGetWindowTextLength(w);
        fail = true;
        thrown = Thrown([&] { VHGetWindowTextLength(w); });
    });
    EXPECT_EQ(length, 3);
    EXPECT_EQ(seenOrigin, worker);
    EXPECT_EQ(thrown, kFailure);
    EXPECT_FALSE(main->HasPendingException());
}

// A program thread's plain send (not through a window call) to a framework window on the main
// thread: it waits suspended, the message runs on its behalf, and what the handler throws waits
// for the sender, not for the main thread.
TEST_F(WindowProceduresTest, AHandlersExceptionReachesAProgramThreadsPlainSend) {
    HWND w = Make();
    std::atomic<bool> sent{false};
    std::atomic<LRESULT> answer{-1};
    std::atomic<int32_t> thrown{0};
    std::atomic<bool> heldAfter{false};
    auto* sender = new CTestThread(loom, 0, [&](CTestThread*) {
        answer = SendMessageW(w, kMsgFail, 0, 0);
        heldAfter = loom->HoldsRunPermission();
        thrown = Thrown([&] { loom->RaisePendingException(); });
        sent = true;
    });
    // The main thread serves its queue without the permission, a few seconds at most.
    loom->ReleaseRunPermission();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG look;
    while (!sent.load() && std::chrono::steady_clock::now() < end) {
        PeekMessageW(&look, nullptr, 0, 0, kPMNoRemove);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sent.load()) << "the send did not come back";
    // A send that never came back goes unserved: the test fails instead of waiting for ever.
    if (!sent.load()) HostMainQueue().Close();
    loom->RequestRunPermission(main);
    Join(sender);
    sender->Release();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_TRUE(heldAfter.load());
    EXPECT_EQ(thrown.load(), kFailure) << "the handler's exception did not reach the sender";
    EXPECT_FALSE(main->HasPendingException());
}

} // namespace

} // namespace WinWindowProceduresTests
