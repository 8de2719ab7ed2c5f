// The hidden application window that serves the main-thread requests of other threads until the
// frame window exists: a framework window whose one hook calls the carried function (0x8026)
// and delivers the carried framework message (0x8023). The desktop makes it on the main thread.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/window_proc_registry.h"
#include "platform/win/window_procedures.h"
#include "runtime/loom.h"
#include "ui/desktop.h"

namespace Sorvex::Win {
namespace {

constexpr char16_t kApplicationWindowClass[] = u"SorvexApplicationWindow";
constexpr uint32_t kApplicationMessages[] = {kMsgRelayTMessage, kMsgRelayUIOperation};

class XApplicationWindowProc final : public XBase<TInterfaceList<IWindowProc>> {
public:
    int32_t WindowProc(HWND, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       TWindowProcContext*) override {
        if (message == kMsgRelayUIOperation) {
            const auto operation = reinterpret_cast<TUIOperation>(wParam);
            *result =
                operation ? static_cast<LRESULT>(operation(static_cast<uintptr_t>(lParam))) : 0;
            if (gLoom) gLoom->RaisePendingException();
            return kWindowProcHandled;
        }
        if (message == kMsgRelayTMessage) {
            auto* receiver = reinterpret_cast<CObject*>(lParam);
            *result = receiver ? receiver->Message(reinterpret_cast<TMessage*>(wParam)) : 0;
            return kWindowProcHandled;
        }
        return kWindowProcPass;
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
