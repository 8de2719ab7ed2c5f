/*
 * Lets threads wait for a window's end through a behaviour in the window's chain and one CSignal.
 * The close message merely notes a cancel; the signal fires later, when the behaviour leaves the
 * chain, when WindowClosed is called or when the object dies. The closed flag goes from false to
 * true and never back, so a Wait that comes late returns at once.
 */
#include "ui/views/windows/close_window_signal.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/threads/thread.h"
#include "runtime/application/threads/ui_thread.h"
#include "ui/views/windows/window.h"

TClass CCloseWindowSignal::sClass(kCCloseWindowSignalClassTag, kCBehaviorClassTag, 0,
                                  &CCloseWindowSignal::RegisterClass);

namespace {
CCloseWindowSignal::TPumpHook sPump = nullptr;

uintptr_t CloseSignalHandler(CObject* self, TMessage*, TValue* token, TValue* cancel) {
    // A missing or empty cancel value counts as no cancel, and so does the number 0.
    const bool cancelled = cancel && !cancel->IsEmpty() && cancel->GetInt32() != 0;
    return static_cast<uintptr_t>(static_cast<uint32_t>(
        static_cast<CCloseWindowSignal*>(self)->CloseMessage(token, cancelled)));
}

} // namespace

void CCloseWindowSignal::RegisterClass() {
    const int32_t close =
        RegisterMessageMethod(&sClass, kMsgDeleteObject, &CloseSignalHandler);
    AddParameter(&sClass, close, kElemDirectObject, kElementItself, kParamOptional,
                 sizeof(void*), 0);
    AddParameter(&sClass, close, kElemCloseCancel, kElementItself, kParamOptional,
                 sizeof(void*), 0);
}

int32_t CCloseWindowSignal::CloseMessage(const TValue* token, bool cancel) {
    // A missing or empty token is accepted as meant for this window.
    if (token && !token->IsEmpty() &&
        !(TToken::IsToken(token) && static_cast<const TToken*>(token)->Object() == Actor()))
        ThrowError(kStatusMissing);
    // The flag is set but not cleared, so a later close message without the byte leaves an earlier
    // cancel standing.
    if (cancel) cancelled = true;
    return kStatusNotHandled;
}

void CCloseWindowSignal::Remove() {
    WindowClosed();
    CBehavior::Remove();
}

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
    // Set before the alert, because a woken thread tests this flag to decide whether to wait
    // again.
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
        // The window is asked for anew after the pump, which may have closed it or taken the
        // behaviour out of its chain. A pump that returns with the window still open ends in a
        // close here.
        if (!closed && Window()) Window()->CloseWindow(0);
        return;
    }
    signal->AddRef();
    TempRef<CSignal> waited(signal);
    while (!closed) thread->Wait(waited.Get(), kWaitUninterruptible);
}
