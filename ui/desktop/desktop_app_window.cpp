// The desktop's application window, and the loom's way to it.
#include "core/kernel/application_hooks.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/desktop/desktop.h"

#include <atomic>

namespace {

std::atomic<TApplicationWindowMaker> sMaker{nullptr};

bool OnMainThread() {
    return !gLoom || !gLoom->MainThread() || gLoom->MainThread()->IsCurrentThread();
}

// The loom sends other threads' main-thread requests to the desktop's application window.
HWND DesktopApplicationWindow() {
    CObject* desktop = gDesktop;
    if (!desktop || !desktop->IsA(kCDesktopClassTag)) return nullptr;
    return static_cast<CDesktop*>(desktop)->AppWindow();
}

const struct TApplicationWindowSourceInstaller {
    TApplicationWindowSourceInstaller() { SetApplicationWindowSource(&DesktopApplicationWindow); }
} sApplicationWindowSourceInstaller;

uintptr_t DestroyHostWindow(uintptr_t window) {
    HWND w = reinterpret_cast<HWND>(window);
    if (IsWindow(w)) DestroyWindow(w);
    return 0;
}

} // namespace

TApplicationWindowMaker SetApplicationWindowMaker(TApplicationWindowMaker maker) {
    return sMaker.exchange(maker);
}

HWND CDesktop::AppWindow() {
    if (frameWindow) return frameWindow;
    if (HWND made = appWindow.load()) return made;
    // Windows belong to the thread that makes them: only the main thread makes this one.
    if (!OnMainThread()) return nullptr;
    const TApplicationWindowMaker maker = sMaker.load();
    if (!maker) return nullptr;
    HWND made = maker();
    appWindow.store(made);
    return made;
}

void CDesktop::DestroyAppWindow() {
    HWND made = appWindow.exchange(nullptr);
    if (!made) return;
    if (OnMainThread())
        DestroyHostWindow(reinterpret_cast<uintptr_t>(made));
    else
        RunOnMainThread(&DestroyHostWindow, reinterpret_cast<uintptr_t>(made));
}
