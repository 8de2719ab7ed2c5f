// A program for the tests of the message dispatcher, the user threads and the event dispatch:
// the test's thread is the main thread (a CMainThread holding the run permission), an
// application with its two dispatchers, and desktop hooks the test sets.
#pragma once

#include "core/kernel/message.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/loom_fixture.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"

#include <chrono>

// Desktop hooks whose answers the test sets.
class TTestDesktopHooks : public IDesktopHooks {
public:
    int32_t Modality() override { return modality; }
    HWND FrontDialogWindow() override {
        ++dialogLooks;
        return frontDialog;
    }
    HWND ClientWindow() override { return nullptr; }
    CSelection* SelectionOfWindow(HWND, bool* viewFound) override {
        *viewFound = viewFound_;
        return selection;
    }
    bool TrackMouse(CObject* tracker, TEventData* event) override {
        tracked.push_back(event->message);
        return tracker != nullptr && trackerTakes;
    }
    void CloseAllWindows() override { ++closes; }

    int32_t modality = 0;
    HWND frontDialog = nullptr;
    int dialogLooks = 0; // how often the dialog window was asked for
    CSelection* selection = nullptr;
    bool viewFound_ = false;
    bool trackerTakes = false;
    std::vector<uint32_t> tracked;
    int closes = 0;
};

// The test's own thread as the main thread (held by the loom), the loom, and an application
// with its two dispatchers; the caller releases the application and then the loom.
inline CApplication* MakeDispatchProgram(CMainThread** main, CLoom** loom) {
    *main = new CMainThread;
    (*main)->SetPriority(kMainThreadPriority);
    *loom = new CLoom(*main);
    (*main)->Release(); // the loom keeps its own
    auto* app = new CApplication;
    app->SetLoom(*loom);
    app->MakeDispatchers();
    return app;
}

// Lets the dispatcher's user threads work until its queue is empty and none executes; false
// after a few seconds of real time. `main` is the test's own thread.
inline bool SettleDispatcher(CMsgDispatcher* dispatcher, CThread* main, CLoom* loom) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        if (CUserThread* f = dispatcher->AcquireForegroundThread()) {
            while (f->Pending())
                main->Wait(f, kWaitUninterruptible);
            f->Release();
        }
        if (!dispatcher->MainQueue()->Peek() && !dispatcher->HasForegroundThread()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        loom->YieldThread();
    }
}

// A program as the windows have it around a component: the test's thread is the main thread, the
// posted messages run on a user thread, undo keeps a step and `actor` has an undo behaviour.
// Stop lets go of it all (the undo behaviour only when the test has not taken it: undo null).
struct TUndoProgram {
    void Start(CActor* on) {
        actor = on;
        app = MakeDispatchProgram(&main, &loom);
        app->SetUndoLevel(1);
        app->MsgDispatcher()->Start();
        undo = new CUndoBehavior;
        actor->AttachBehavior(undo);
    }
    void Stop() {
        if (undo) {
            actor->DetachBehavior(undo);
            undo->Release();
            undo = nullptr;
        }
        app->MsgDispatcher()->FlushQueue();
        loom->KillThreads();
        app->Release();
        loom->Release();
    }
    // Runs the posted messages to their end; false after a few seconds.
    bool Settle() { return SettleDispatcher(app->MsgDispatcher(), main, loom); }

    CActor* actor = nullptr;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CUndoBehavior* undo = nullptr;
};

class DispatchTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        dispatcher = app->MsgDispatcher();
        previousHooks = gDesktopHooks;
        gDesktopHooks = &hooks;
    }
    void TearDown() override {
        gDesktopHooks = previousHooks;
        loom->KillThreads();
        app->Release();
        loom->Release();
        KernelTest::TearDown();
    }

    bool Settle() { return SettleDispatcher(dispatcher, main, loom); }

    // Posts a new message (the reference passes to the queue).
    void Post(TMessage* message, CObject* receiver, CObject* replyTo, uint16_t flags) {
        try {
            dispatcher->PostMessage(message, receiver, replyTo, flags);
        } catch (...) {
            message->Release();
            throw;
        }
        message->Release();
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CMsgDispatcher* dispatcher = nullptr;
    TTestDesktopHooks hooks;
    IDesktopHooks* previousHooks = nullptr;
};
