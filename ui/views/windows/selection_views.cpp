// What a selection asks of the views it lies in: the host window that takes the keyboard focus
// for it, the next view that takes the selection when Tab moves on, whether its window moves the
// focus with Tab itself, and showing its contextual menu. Installed into the runtime's hooks at
// start-up.
#include "ui/views/windows/selection_views.h"

#include "core/kernel/temp_ref.h"
#include "graphics/focus/window_access.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/sub_views.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

namespace {

// The host window a view shows in: its own platform window, a window's host window.
HWND SelectionHostWindowOf(CView* view) {
    if (view->IsA(kCWindowClassTag)) return static_cast<CWindow*>(view)->HostWindow();
    if (IVLUnknown* unknown = view->AcquireInterface(IID_IWinWindowAccess)) {
        HWND window = static_cast<Sorvex::Win::IWinWindowAccess*>(unknown)->WinWindow();
        unknown->Release();
        if (window) return window;
    }
    return nullptr;
}

HWND SelectionFocusWindow(CSelection* selection) {
    CObject* owner = selection->OwnerObject();
    if (owner && owner->IsA(kCViewClassTag)) return EnclosingHostWindow(static_cast<CView*>(owner));
    CContextTarget* target = selection->ContextTarget();
    CObject* window = target ? target->GetWindow() : nullptr;
    if (window && window->IsA(kCViewClassTag))
        return EnclosingHostWindow(static_cast<CView*>(window));
    return nullptr;
}

// From the owner view up to its window: each enclosing view offers the selection to its
// sub-views after the one the walk came from, in tab order; the first that takes it ends the
// walk. When none does, the window (or the topmost view reached) is asked, and that counts as
// taken whatever it answers.
bool SelectionNextView(CObject* ownerView, uint16_t request) {
    auto* current = static_cast<CView*>(ownerView);
    const uint16_t order = (request & kAquireSelBackwards) ? kSubViewsBackwards : 0;
    while (!current->IsA(kCWindowClassTag) && current->SuperView()) {
        CView* enclosing = current->SuperView();
        bool taken = false;
        bool passed = false;
        ForEachSubView(enclosing, order, [&](CView* sub) {
            if (!passed) {
                passed = sub == current;
                return true;
            }
            taken = sub->DispatchAquireSel(request) != 0;
            return !taken;
        });
        if (taken) return true;
        current = enclosing;
    }
    current->DispatchAquireSel(request);
    return true;
}

bool SelectionWindowTakesDialogKeys(CObject* window) {
    return window->IsA(kCWindowClassTag) && static_cast<CWindow*>(window)->TakesDialogKeys();
}

// Shows the selection's contextual menu for the view at the point and lets it go again.
bool SelectionShowContextMenu(CObject* view, const TValue& menu, uint16_t how, const TPoint& point,
                              CSelection*) {
    if (!view->IsA(kCViewClassTag)) return false;
    TempRef<Sorvex::ISorvexStandaloneMenu> shown;
    shown.Attach(AcquireContextualMenu(menu));
    if (!shown) return false;
    shown->PopUpTemporarily(static_cast<CView*>(view), static_cast<uint8_t>(how), point, 0);
    return true;
}

const struct TSelectionViewsInstaller {
    TSelectionViewsInstaller() {
        gSelectionFocusWindow = &SelectionFocusWindow;
        gSelectNextView = &SelectionNextView;
        gWindowTakesDialogKeys = &SelectionWindowTakesDialogKeys;
        gShowContextMenu = &SelectionShowContextMenu;
    }
} sSelectionViewsInstaller;

} // namespace

HWND EnclosingHostWindow(CView* view) {
    for (CView* v = view; v; v = v->SuperView())
        if (HWND window = SelectionHostWindowOf(v)) return window;
    return nullptr;
}
