// CCloseWindowSignal: a behaviour of a window that lets a thread wait until the window is
// closed. The window fires it when it closes; a window that dies unclosed fires it too.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>

class CSignal;
class TValue;
class CWindow;

constexpr uint32_t kCCloseWindowSignalClassTag = 0xC5042;

class CCloseWindowSignal : public CBehavior {
public:
    static TClass sClass;
    // The close message 0x7D074 reaches the signal before the window: it notes the cancel
    // byte and lets the window's own handler run.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Attaches itself to the window (the window's chain holds it).
    explicit CCloseWindowSignal(CWindow* window);
    // The window whose chain holds the signal, or null once it left it.
    CWindow* Window() const;
    ~CCloseWindowSignal() override;

    bool Closed() const { return closed; }
    // The close that fired the signal carried the cancel byte.
    bool Cancelled() const { return cancelled; }
    // The close message: a token that names another object than the window throws
    // 0x80041018; answers kStatusNotHandled so that the window closes itself.
    int32_t CloseMessage(const TValue* token, bool cancel);
    // Leaving the window (the closing's last steps) fires the signal first.
    void Remove() override;
    // The signal that fires when the window closes (not counted for the caller).
    CSignal* Signal() const { return signal; }
    // The window closed (or dies): the signal fires.
    void WindowClosed();
    // Waits until the window is closed. On the main thread (or without a loom) the wait runs
    // the main thread's message pump through the hook the window layer installs; without one
    // nobody could close the window, so it is closed at once. Another thread waits for the
    // signal.
    void Wait();

    // Runs the message pump until the window of the signal is closed.
    using TPumpHook = void (*)(CWindow* window, CCloseWindowSignal* signal);
    // Installs the pump and answers the one it replaces (tests put it back).
    static TPumpHook SetPumpHook(TPumpHook hook);

private:
    CSignal* signal; // one reference
    bool closed = false;
    bool cancelled = false;
};
