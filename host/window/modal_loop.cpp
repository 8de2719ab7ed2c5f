#include "host/window/modal_loop.h"

#include "host/window/window_calls.h"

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
            if (!WaitMessage()) return false;
            continue;
        }
        idleTold = false;
        if (message.message == kWMQuit) {
            PostQuitMessage(static_cast<int32_t>(message.wParam));
            return false;
        }
        if (CallMsgFilterW(&message, loop.filterCode)) continue;
        if (loop.take && loop.take(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
