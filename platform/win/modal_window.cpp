#include "platform/win/modal_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "platform/host/window/modal_loop.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/input_state.h"
#include "runtime/loom.h"
#include "runtime/main_event_loop.h"
#include "ui/window.h"

namespace {

constexpr char16_t kModalWindowClass[] = u"SorvexModalWindow";

// A posed window: its host window goes when it closes.
class CModalHostWindow final : public CWindow {
public:
    explicit CModalHostWindow(uint32_t id) : windowId(id) {}
    void CloseWindow(int32_t how) override {
        HWND host = WinWindow();
        SetWinWindow(nullptr);
        if (host && IsWindow(host)) DestroyWindow(host);
        CWindow::CloseWindow(how);
    }
    uint32_t WindowId() const { return windowId; }

private:
    uint32_t windowId;
};

void RegisterModalClass() {
    WNDCLASSEXW existing;
    if (GetClassInfoExW(gActInstance, kModalWindowClass, &existing)) return;
    TWndClassPB description;
    PrepareWNDCLASS(&description, nullptr, gActInstance);
    description.lpszClassName = kModalWindowClass;
    if (!RegisterClassExW(&description)) ThrowError(kStatusRefused);
}

// The modal loop counts for the loom while it runs.
class TModalCount {
public:
    TModalCount() {
        if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(gLoom->ModalLoops() + 1));
    }
    ~TModalCount() {
        if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(gLoom->ModalLoops() - 1));
    }
    TModalCount(const TModalCount&) = delete;
    TModalCount& operator=(const TModalCount&) = delete;
};

} // namespace

CWindow* PoseModalWindow(uint32_t windowId) {
    RegisterModalClass();
    auto* window = new CModalHostWindow(windowId);
    HWND host = CreateWindowExW(0, kModalWindowClass, u"", kWSPopup | kWSCaption, 0, 0, 320, 120,
                                nullptr, nullptr, gActInstance, nullptr);
    if (!host) {
        window->Release();
        ThrowError(kStatusRefused);
    }
    window->SetWinWindow(host);
    return window;
}

void ShowModal(CWindow* window) {
    if (!window) ThrowError(kStatusMissing);
    HWND host = window->WinWindow();
    if (!host) ThrowError(kStatusMissing);
    window->AddRef();
    TempRef<CWindow> hold(window);
    const int32_t closes = window->Closes();
    window->SetModal(true);
    try {
        TModalCount counted;
        ShowWindow(host, kSWShow);
        SetFocus(host);
        THostModalLoop loop;
        loop.filterCode = kMSGFDialogBox;
        loop.source = host;
        loop.take = [](const MSG& message) {
            TEventData event = message;
            return TMainEventLoopHook::Filter(&event);
        };
        loop.ended = [&] { return window->Closes() != closes || !IsWindow(host); };
        RunHostModalLoop(loop);
    } catch (...) {
        window->SetModal(false);
        if (window->Closes() == closes) window->CloseWindow(0);
        throw;
    }
    window->SetModal(false);
    if (window->Closes() == closes) window->CloseWindow(0);
}
