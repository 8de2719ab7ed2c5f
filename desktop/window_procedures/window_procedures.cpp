#include "desktop/window_procedures/window_procedures.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "host/messages/message_numbers.h"
#include "host/kernel/waitable_event.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/threads/thread.h"

namespace Sorvex::Win {

TRunPermissionHolder::TRunPermissionHolder() {
    CLoom* loom = gLoom;
    if (!loom || loom->HoldsRunPermission()) return;
    CThread* main = loom->MainThread();
    if (!main) return;
    try {
        loom->RequestRunPermission(main);
    } catch (CException* pending) {
        // The permission is held; what waited for the main thread stays for its own code.
        main->SaveException(pending);
        pending->Release();
    }
    requested = true;
}

TRunPermissionHolder::~TRunPermissionHolder() {
    if (requested && gLoom) gLoom->ReleaseRunPermission();
}

bool ServeMainThreadWork(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* carried = reinterpret_cast<TMessage*>(wParam);
    switch (message) {
    case kMsgRelayTMessage:
    case kMsgPostTMessage: {
        auto* receiver = reinterpret_cast<CObject*>(lParam);
        *result = receiver && carried ? receiver->Message(carried) : 0;
        if (message == kMsgPostTMessage && carried) carried->Release();
        return true;
    }
    case kMsgRelayUIOperation: {
        const auto operation = reinterpret_cast<TUIOperation>(wParam);
        *result = operation ? static_cast<LRESULT>(operation(static_cast<uintptr_t>(lParam))) : 0;
        if (gLoom) gLoom->RaisePendingException();
        return true;
    }
    case kMsgDeliverForWaiter: {
        auto* record = reinterpret_cast<TWaitingDelivery*>(lParam);
        if (!record) return true;
        try {
            record->result = record->receiver && carried ? record->receiver->Message(carried) : 0;
        } catch (CException* e) {
            record->exception = e; // the thrown reference, for the waiting thread
        }
        if (record->signal) record->signal->Alert();
        return true;
    }
    default:
        return false;
    }
}

} // namespace Sorvex::Win

using namespace Sorvex::Win;

namespace {

IWindowProcRegistry* RegistryOfWindow(HWND window) {
    return reinterpret_cast<IWindowProcRegistry*>(VHGetWindowLongPtr(window, kGWLUserData));
}

// The registry that a window's creation parameter names (WM_NCCREATE), or null.
IWindowProcRegistry* RegistryOfCreation(LPARAM lParam, bool mdiChild) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (!creation || !creation->lpCreateParams) return nullptr;
    if (!mdiChild) return static_cast<IWindowProcRegistry*>(creation->lpCreateParams);
    const auto* mdi = static_cast<const MDICREATESTRUCTW*>(creation->lpCreateParams);
    return reinterpret_cast<IWindowProcRegistry*>(mdi->lParam);
}

LRESULT Deliver(IWindowProcRegistry* registry, HWND window, uint32_t message, WPARAM wParam,
                LPARAM lParam) {
    if (!registry) return DefWindowProcW(window, message, wParam, lParam);
    return registry->Dispatch(window, message, wParam, lParam, kWindowProcPass);
}

LRESULT FrameworkWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                            bool mdiChild) {
    CLoom* loom = gLoom;
    TRunPermissionHolder permission;
    // An exception that waits for the originating thread keeps its place for the message.
    CThread* setAsideFrom = loom ? loom->OriginatingThread() : nullptr;
    CException* setAside = setAsideFrom ? setAsideFrom->AcquireAndClearException() : nullptr;
    TMainThreadRequest* request =
        message == kMsgRelayRequest ? reinterpret_cast<TMainThreadRequest*>(lParam) : nullptr;
    bool restoreOrigin = false;
    CThread* previousOrigin = nullptr;
    LRESULT result = 0;
    try {
        if (message == kWMNCCreate) {
            IWindowProcRegistry* registry = RegistryOfCreation(lParam, mdiChild);
            if (registry) registry->Attach(window);
            result = Deliver(registry, window, message, wParam, lParam);
        } else if (request) {
            if (loom) {
                previousOrigin = loom->SetOriginatingThread(request->sender);
                restoreOrigin = true;
            }
            if (request->target && request->target != window)
                result = VHSendMessage(request->target, request->message, wParam, request->lParam);
            else
                result = Deliver(RegistryOfWindow(window), window, request->message, wParam,
                                 request->lParam);
        } else {
            if (loom) restoreOrigin = loom->CheckOriginatingThread(&previousOrigin);
            result = Deliver(RegistryOfWindow(window), window, message, wParam, lParam);
        }
    } catch (CException* e) {
        result = 0;
        if (request) {
            request->exception = e; // the thrown reference goes into the record
        } else {
            if (CThread* origin = loom ? loom->OriginatingThread() : nullptr)
                origin->SaveException(e);
            e->Release();
        }
    }
    if (request) request->result = result;
    if (restoreOrigin) loom->RestoreOriginatingThread(previousOrigin);
    if (setAside) setAsideFrom->SaveException(setAside); // it wins over one saved meanwhile
    if (request && request->done) request->done->Set();
    if (setAside) setAside->Release();
    return result;
}

} // namespace

LRESULT WinWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return FrameworkWindowProc(window, message, wParam, lParam, false);
}

LRESULT WinMDIChildWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return FrameworkWindowProc(window, message, wParam, lParam, true);
}
