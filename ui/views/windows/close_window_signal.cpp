#include "ui/views/windows/close_window_signal.h"

#include "core/kernel/temp_ref.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/windows/window.h"

TClass CCloseWindowSignal::sClass(kCCloseWindowSignalClassTag, kCBehaviorClassTag, 0,
                                  &CCloseWindowSignal::RegisterClass);

namespace {
CCloseWindowSignal::TPumpHook sPump = nullptr;
} // namespace

CCloseWindowSignal::TPumpHook CCloseWindowSignal::SetPumpHook(TPumpHook hook) {
    TPumpHook before = sPump;
    sPump = hook;
    return before;
}

CCloseWindowSignal::CCloseWindowSignal(CWindow* window) : signal(new CSignal) {
    if (window) AddTo(window);
}

CWindow* CCloseWindowSignal::Window() const {
    CActor* actor = Actor();
    return actor && actor->IsA(kCWindowClassTag) ? static_cast<CWindow*>(actor) : nullptr;
}

CCloseWindowSignal::~CCloseWindowSignal() {
    closed = true;
    signal->Alert();
    signal->Release();
}

void CCloseWindowSignal::WindowClosed() {
    if (closed) return;
    closed = true;
    signal->Alert();
}

void CCloseWindowSignal::Wait() {
    if (closed) return;
    // The behaviour may leave the window's chain while the pump runs.
    AddRef();
    TempRef<CCloseWindowSignal> hold(this);
    CThread* thread = gLoom ? gLoom->ThisThread() : nullptr;
    if (!thread || thread == gLoom->MainThread()) {
        if (sPump && Window()) sPump(Window(), this);
        if (!closed && Window()) Window()->CloseWindow(0);
        return;
    }
    signal->AddRef();
    TempRef<CSignal> waited(signal);
    while (!closed) thread->Wait(waited.Get(), kWaitUninterruptible);
}
