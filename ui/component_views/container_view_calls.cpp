// What the components' search for the view that shows a component needs of views, windows and
// the desktop, installed at start-up.
#include "components/kernel/container_views.h"
#include "core/kernel/application_hooks.h"
#include "ui/component_views/mivo_view.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

namespace {

// Gives null for an object of another class, so the callbacks below can turn a wrong argument into
// an empty answer instead of a bad cast.
CView* AsView(CObject* object) {
    return CObject::IsA(object, kCViewClassTag) ? static_cast<CView*>(object) : nullptr;
}

// Reads gDesktop afresh at each call, so the callbacks can be installed before a desktop exists
// and simply answer null until then.
CDesktop* Desktop() {
    return CObject::IsA(gDesktop, kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
}

// Its single static object fills the table and hands it over during static initialization. The
// lambdas capture nothing and look up their objects only when called, so installing them needs no
// window or desktop.
struct TContainerViewCallsInstaller {
    TContainerViewCallsInstaller() {
        TViewCalls calls;
        calls.windowOf = [](CObject* view) -> CObject* {
            CView* v = AsView(view);
            return v ? v->GetWindow() : nullptr;
        };
        // A hidden window does not count, and neither does an object that is no view.
        calls.windowCounts = [](CObject* window) {
            CView* w = AsView(window);
            return w && !w->IsHidden();
        };
        calls.superView = [](CObject* view) -> CObject* {
            CView* v = AsView(view);
            return v ? v->SuperView() : nullptr;
        };
        calls.isWindow = [](CObject* object) { return CObject::IsA(object, kCWindowClassTag); };
        calls.frontDocumentWindow = []() -> CObject* {
            CDesktop* desktop = Desktop();
            return desktop ? desktop->FrontDocumentWindow() : nullptr;
        };
        // The class test comes before the cast to CWindow; a missing desktop or an object that is
        // no window ends the walk with null.
        calls.nextDocumentWindow = [](CObject* window) -> CObject* {
            CDesktop* desktop = Desktop();
            return desktop && CObject::IsA(window, kCWindowClassTag)
                       ? desktop->NextWindow(static_cast<CWindow*>(window), 1)
                       : nullptr;
        };
        calls.makeFrontDocumentWindow = [](CObject* window) {
            if (CDesktop* desktop = Desktop(); desktop && CObject::IsA(window, kCWindowClassTag))
                desktop->MakeFrontDocuWindow(static_cast<CWindow*>(window));
        };
        // Answers false for views other than CMivoView and leaves both outputs untouched, so a
        // caller may read them only after true. Either pointer may be null when that number is not
        // wanted.
        calls.componentViewPlace = [](CObject* view, int16_t* container, int16_t* position) {
            if (!CObject::IsA(view, kCMivoViewClassTag)) return false;
            auto* shown = static_cast<CMivoView*>(view);
            if (container) *container = shown->ContainerNumber();
            if (position) *position = shown->ChainPosition();
            return true;
        };
        calls.asView = &AsView;
        calls.windowTarget = [](CObject* window) -> CContextTarget* {
            return CObject::IsA(window, kCWindowClassTag)
                       ? static_cast<CWindow*>(window)->ContextTarget()
                       : nullptr;
        };
        calls.invalidateMousePos = [](CObject* view, bool on) {
            if (CView* shown = AsView(view)) shown->InvalidateMousePos(on);
        };
        calls.updateView = [](CObject* view) {
            if (CView* shown = AsView(view)) shown->Invalidate(nullptr, nullptr, 0);
        };
        // Only a CMivoView has this check, so other objects are passed over silently.
        calls.checkHilite = [](CObject* view) {
            if (CObject::IsA(view, kCMivoViewClassTag)) static_cast<CMivoView*>(view)->CheckHilite();
        };
        // Comes last, so that the table is complete when it is handed over.
        SetViewCalls(calls);
    }
} sContainerViewCallsInstaller;

} // namespace
