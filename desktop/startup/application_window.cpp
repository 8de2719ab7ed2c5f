// The hidden application window that serves the main-thread requests of other threads until the
// frame window exists: a framework window whose one hook does the main thread's share of that
// work (0x8023, 0x8024, 0x8026, 0x8028). The desktop makes it on the main thread.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"
#include "ui/desktop/desktop.h"

namespace Sorvex::Win {
namespace {

constexpr char16_t kApplicationWindowClass[] = u"SorvexApplicationWindow";
constexpr uint32_t kApplicationMessages[] = {kMsgRelayTMessage, kMsgPostTMessage,
                                             kMsgRelayUIOperation, kMsgDeliverForWaiter};

class XApplicationWindowProc final : public XBase<TInterfaceList<IWindowProc>> {
public:
    int32_t WindowProc(HWND, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       TWindowProcContext*) override {
        return ServeMainThreadWork(message, wParam, lParam, result) ? kWindowProcHandled
                                                                    : kWindowProcPass;
    }
};

HWND MakeApplicationWindow() {
    WNDCLASSEXW description;
    if (!GetClassInfoExW(nullptr, kApplicationWindowClass, &description)) {
        description = WNDCLASSEXW{};
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kApplicationWindowClass;
        if (!RegisterClassExW(&description)) return nullptr;
    }
    auto* hook = new XApplicationWindowProc;
    IVLUnknown* made = nullptr;
    try {
        made = CreateAggregatable<XSingleProcRegistry>(
            nullptr, IID_IWindowProcRegistry, hook, false, kApplicationMessages,
            static_cast<int32_t>(std::size(kApplicationMessages)), &DefWindowProcW);
    } catch (...) {
        hook->Release();
        throw;
    }
    hook->Release(); // the registry holds it
    auto* registry = static_cast<IWindowProcRegistry*>(made);
    // The window takes its own reference at WM_NCCREATE; the registry then lives as long as
    // the window.
    HWND window = CreateWindowExW(0, kApplicationWindowClass, u"", kWSPopup, 0, 0, 0, 0, nullptr,
                                  nullptr, nullptr, registry);
    registry->Release();
    return window;
}

const struct TApplicationWindowMakerInstaller {
    TApplicationWindowMakerInstaller() { SetApplicationWindowMaker(&MakeApplicationWindow); }
} sApplicationWindowMakerInstaller;

} // namespace
} // namespace Sorvex::Win
