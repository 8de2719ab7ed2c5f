// The window procedures of the framework's windows: WinWindowProc, the class procedure of the
// framework's window classes and the one that subclassing puts into a native window, and
// WinMDIChildWindowProc, that of the document windows. They carry each message into the
// window's registry under the loom's run permission, keep exceptions from crossing into the
// window layer, and run the messages that other threads hand to the main thread.
#pragma once

#include "host/window/window_types.h"

// At WM_NCCREATE the registry is the creation parameter (null: none); afterwards the window's
// user data.
LRESULT WinWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The same, with the registry in the lParam of the MDICREATESTRUCTW that the creation parameter
// points at.
LRESULT WinMDIChildWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

namespace Sorvex::Win {

// Takes the loom's run permission for the main thread for its life when the calling thread
// does not hold it (a window procedure entered while the main thread waited without it, or
// while a worker held it); gives it back at its end only when it took it.
class TRunPermissionHolder {
public:
    TRunPermissionHolder();
    ~TRunPermissionHolder();
    TRunPermissionHolder(const TRunPermissionHolder&) = delete;
    TRunPermissionHolder& operator=(const TRunPermissionHolder&) = delete;
    bool Requested() const { return requested; }

private:
    bool requested = false;
};

// The main thread's share of other threads' work, for the window that serves it (the frame
// window, or the hidden application window before there is one): 0x8023 delivers a framework
// message and answers its status, 0x8024 also releases the message value, 0x8026 runs the
// function and raises the pending exception, 0x8028 delivers for a waiting thread and alerts
// its signal. Answers whether the message was one of them (then *result is its answer).
bool ServeMainThreadWork(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result);

} // namespace Sorvex::Win
