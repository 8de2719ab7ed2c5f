#include "host/window/modal_loop.h"

#include "host/kernel/waitable_event.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "host/window/window_state.h"

namespace {

// How long the loop waits for a message before it asks again whether it is over: an end (or a
// capture lost) that no message announces is seen within this time.
constexpr uint32_t kModalLoopRecheckMs = 50;

} // namespace

bool DialogYieldsToSessionEnd(const MSG& message) {
    if (message.hwnd || message.message != HostWindow::kEndSessionRequest ||
        HostWindow::AskingEndSession())
        return false;
    PostThreadMessageW(GetCurrentThreadId(), message.message, message.wParam, message.lParam);
    return true;
}

bool RunHostModalLoop(const THostModalLoop& loop) {
    bool idleTold = false;
    for (;;) {
        if (loop.ended && loop.ended()) return true;
        if (loop.capture && GetCapture() != loop.capture) return false;
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            if (!idleTold && loop.idleOwner) {
                // Told once each time the queue runs empty; it may post or end the loop.
                idleTold = true;
                SendMessageW(loop.idleOwner, kWMEnterIdle, static_cast<WPARAM>(loop.filterCode),
                             reinterpret_cast<LPARAM>(loop.source));
                continue;
            }
            if (MsgWaitForMultipleObjects(0, nullptr, kModalLoopRecheckMs, kQSAllInput) ==
                kHostWaitFailed)
                return false;
            continue;
        }
        idleTold = false;
        if (message.message == kWMQuit) {
            PostQuitMessage(static_cast<int32_t>(message.wParam));
            return false;
        }
        if (loop.endsForSessionEnd && DialogYieldsToSessionEnd(message)) return false;
        if (CallMsgFilterW(&message, loop.filterCode)) continue;
        if (loop.take && loop.take(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
