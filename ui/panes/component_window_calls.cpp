// How a component opens a window of its own, installed at start-up: its open-content proxy, a
// CVLWindow of its document holding the proxy through the content wrapper, and the search for
// the window that shows it already.
#include "components/kernel/component_windows.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "runtime/application/actors/context_target.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/open_component_proxy.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/component_views/vl_window.h"
#include "ui/component_views/window_content_wrapper.h"

namespace {

// A new component window's size in points, before the frame places it.
constexpr int32_t kComponentWindowWidth = 480;
constexpr int32_t kComponentWindowHeight = 360;

CObject* MakeComponentWindow(CMivoComponent* component, int16_t kind, IVLUnknown* content) {
    CMivoDocument* document = component->MivoDocument();
    TempRef<TSingleWindowContentWrapper> wrapper(
        new TSingleWindowContentWrapper(document, content));
    CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    auto* window = new CVLWindow(home, static_cast<int8_t>(kComponentWindowKind));
    TempRef<CVLWindow> made(window);
    try {
        window->SetDocumentWindow(true);
        if (document) {
            window->SetWindowData(document);
            document->SetWindow(window, true);
            window->SetNextActor(document);
        }
        TempRef<CContextTarget> target(new CContextTarget(window, window));
        window->SetContextTarget(target.Get());
        TempRef<CStr> title(new CStr);
        wrapper->GetTitle(title.Get());
        window->Init(0, title.Get());
        // After the window's start, which clears its persistent-list index.
        window->SetWindowContent(wrapper.Get(), kind);
        window->SetSizeDirect(
            TPoint(IntToFixed(kComponentWindowWidth), IntToFixed(kComponentWindowHeight)));
        window->HoldWhileOpen();
        window->DispatchSetVisible(true);
        if (PipelinesShown()) ShowPipelinesIn(window, true);
    } catch (...) {
        window->CloseWindow(0);
        throw;
    }
    return window;
}

CObject* FindComponentWindow(CMivoComponent* component) {
    CMivoDocument* document = component->MivoDocument();
    const std::vector<CObject*>* windows = document ? document->WindowList() : nullptr;
    if (!windows) return nullptr;
    // A hidden window waits to be closed: it is no longer the component's window.
    IDocumentWindows* side = DocumentWindows();
    for (CObject* w : *windows)
        if (CObject::IsA(w, kCVLWindowClassTag) &&
            !(side && (side->WindowFlags(w) & kWindowFlagHidden)) &&
            static_cast<CVLWindow*>(w)->ShowsComponent(component))
            return w;
    return nullptr;
}

const struct TComponentWindowCallsInstaller {
    TComponentWindowCallsInstaller() {
        TComponentWindowCalls calls;
        calls.newProxy = [](CMivoComponent* component) -> IVLUnknown* {
            return static_cast<IVLOpenContentProxy*>(MakeOpenProxy(component));
        };
        calls.makeWindow = &MakeComponentWindow;
        calls.findComponentWindow = &FindComponentWindow;
        calls.selectWindow = [](CObject* window) {
            if (CObject::IsA(window, kCWindowClassTag)) static_cast<CWindow*>(window)->Select();
        };
        SetComponentWindowCalls(calls);
    }
} sComponentWindowCallsInstaller;

} // namespace
