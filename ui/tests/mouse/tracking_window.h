// A window shown in a headless host window of its own, for the tests of mouse tracking: the left
// button is held down while it lives, and Drain leaves nothing in the queue and nothing to paint.
#pragma once

#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "host/window/window_state.h"
#include "ui/views/windows/window.h"

class TTrackingWindow {
public:
    // `made` (its reference passes to the host) takes the place of a plain window.
    TTrackingWindow(const char16_t* className, int32_t width, int32_t height,
                    CWindow* made = nullptr) {
        c.lpfnWndProc = &DefWindowProcW;
        c.lpszClassName = className;
        RegisterClassExW(&c);
        hwnd = CreateWindowExW(0, className, u"", kWSPopup | kWSVisible, 0, 0, width, height,
                               nullptr, nullptr, nullptr, nullptr);
        window = made ? made : new CWindow;
        window->SetWinWindow(hwnd);
        window->SetSizeDirect({width << 16, height << 16});
        window->SetVisibleOnScreen(true);
        NoteHostKeyInput(kVKLButton, true, false);
        Drain();
    }
    ~TTrackingWindow() {
        Drain();
        ResetHostKeyboardState();
        window->RemoveAllSubViews(true);
        window->Release();
        DestroyWindow(hwnd);
        UnregisterClassW(c.lpszClassName, nullptr);
    }
    TTrackingWindow(const TTrackingWindow&) = delete;
    TTrackingWindow& operator=(const TTrackingWindow&) = delete;

    // A cursor refresh the tracking asked for is carried out, not dropped: dropped, the host
    // would take it as still on its way and post none for the next test for a while.
    void Drain() {
        ValidateRect(hwnd, nullptr);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove))
            if (m.message == HostWindow::kCursorRefreshRequest) DispatchMessageW(&m);
    }

    HWND hwnd = nullptr;
    CWindow* window = nullptr;

private:
    WNDCLASSEXW c{};
};
