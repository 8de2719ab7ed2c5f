/*
 * Carries the client container's bookkeeping and the native life of the MDI frame. A document
 * window joining or leaving the container is announced to the container's aggregate, which is how
 * its behaviour learns what to place. Creating the frame window needs the window classes and the
 * procedure registry first, and the client view follows; teardown runs the other way, window first
 * and registry after it. The frame, the desktop and the container name each other by bare
 * pointers, so each one's end has to clear the pointers the others keep.
 */
#include "desktop/mdi/mdi_frame.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/services/service_registry.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/menus/menus.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_calls.h"
#include "desktop/mdi/menu_handler.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/services/input_state.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/application.h"
#include "core/services/view_notification.h"
#include "ui/application_frame/docking_view.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/application_frame/status_bar.h"
#include "ui/desktop/desktop.h"

using namespace Sorvex;
using namespace Sorvex::Win;

TClass CMDIFrame::sClass(kCMDIFrameClassTag, kCWindowClassTag, 0,
                         &CMDIFrame::RegisterFrameMessages);
TClass CMDIFrameContextTarget::sClass(kCMDIFrameContextTargetClassTag, kCContextTargetClassTag, 0,
                                      &CMDIFrameContextTarget::RegisterClass);

namespace {

// The visible bit makes a window of this style show as soon as it is created.
constexpr uint32_t kFrameWindowStyle =
    kWSCaption | kWSSysMenu | kWSThickFrame | kWSClipChildren | kWSVisible;

void RegisterMDIWindowClasses() {
    // The static local runs the registration once per process, on the first frame window; later
    // calls only pass over it.
    static const bool registered = [] {
        TWndClassPB frame;
        PrepareWNDCLASS(&frame, nullptr, gActInstance);
        frame.lpfnWndProc = &WinWindowProc;
        frame.lpszClassName = kMDIFrameWindowClass;
        // The workspace colour shows where no document window covers the frame.
        frame.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorAppWorkspace + 1});
        RegisterClassExW(&frame);
        return RegisterDocumentWindowClass();
    }();
    (void)registered;
}

} // namespace

// ---- client view ----

CMDIClientView::CMDIClientView() = default;

CMDIClientView::~CMDIClientView() {
    // The desktop and the frame name the container without references: a container that goes
    // while the frame stays (as closing the frame takes its sub-views) leaves them no pointer.
    if (gDesktop && gDesktop->IsA(kCDesktopClassTag)) {
        auto* desktop = static_cast<CDesktop*>(gDesktop);
        // The desktop may already name another container, which must stay.
        if (desktop->ClientContainer() == this) desktop->SetClientContainer(nullptr);
    }
    if (frame) frame->ClientViewGone(this);
}

void CMDIClientView::AddSubView(CView* view, CView* before, uint16_t flags) {
    // The parts hear of the window before it joins: joining makes its native window, which
    // shows at once when the window is on screen, and a new window is placed before it shows.
    if (view && view->SuperView() != this) NotifyParts(1, view);
    // Undoes the announcement when joining fails. A view that did join before the exception keeps
    // its entry, hence the second look at its super view.
    try {
        CContainer::AddSubView(view, before, flags);
    } catch (...) {
        if (view && view->SuperView() != this) NotifyParts(2, view);
        throw;
    }
}

void CMDIClientView::RemoveSubView(CView* view, uint16_t flags) {
    // A view that is not a child here, or null, gets the base handling alone, so the parts never
    // hear of a departure without a matching arrival.
    if (!view || view->SuperView() != this) {
        CContainer::RemoveSubView(view, flags);
        return;
    }
    // The hold takes over the reference added next. Without it the base removal could drop the
    // last one, and the parts would be handed a dead view.
    TempRef<CView> hold(view);
    view->AddRef();
    CContainer::RemoveSubView(view, flags);
    NotifyParts(2, view);
}

void CMDIClientView::NotifyParts(int32_t what, CView* view) {
    // A container without an aggregate has no parts to tell.
    if (!Aggregate()) return;
    TempRef<IViewNotification> parts(
        static_cast<IViewNotification*>(AcquireInterface(IID_IViewNotification)));
    if (parts) parts->SubViewNotification(what, view);
}

// ---- frame ----

CMDIFrame::CMDIFrame(const CObject* owner) : CWindow(owner, 0, TOwnPlatformSide{}) {
    InstallOwnImplementation();
    SetPanelFlags(kPanelFlagStateInPreferences);
}

CMDIFrame::~CMDIFrame() {
    // The desktop names its frame until the end of the program: it must not read one that went.
    if (gDesktop && gDesktop->IsA(kCDesktopClassTag))
        static_cast<CDesktop*>(gDesktop)->FrameGone(this);
    // Balances the switch this frame turned on; a frame that never did so leaves the setting
    // alone.
    if (keepsDocumentWindows) KeepDocumentWindowsOnSave(false);
    EndMouseHookService();
    if (gApplication && gApplication->RegisteredObject(kCMDIFrameClassTag) == this)
        gApplication->UnRegisterObject(kCMDIFrameClassTag);
    // Destroying a window sends it messages synchronously, so this comes while the registry that
    // drives it still exists.
    DestroyFrameWindow();
    // A container that outlives the frame (held elsewhere) must not tell it of its going.
    if (clientView) ClientViewGone(clientView);
    if (registry) registry->OwnRelease();
    if (statusBar) statusBar->Release();
    for (CDockingView*& view : dockingViews) {
        if (view) view->Release();
        view = nullptr;
    }
    if (frameDictionary) frameDictionary->Release();
    if (pendingTitle) pendingTitle->Release();
    if (icon) DestroyIcon(icon);
    DeleteFrameParts();
}

void CMDIFrame::CreateFrameWindow(const RECT& rect, const char16_t* title) {
    CreateFrameWindow(rect, title, kFrameWindowStyle, 0);
    MakeClient();
    // Without the frame's children the client fills the frame window.
    RECT inner{};
    // A client rectangle starts at 0,0, so its right and bottom are already the width and height.
    GetClientRect(FrameWindow(), &inner);
    if (HWND client = ClientWindow()) MoveWindow(client, 0, 0, inner.right, inner.bottom, 1);
}

void CMDIFrame::CreateFrameWindow(const RECT& rect, const char16_t* title, uint32_t style,
                                  uint32_t exStyle) {
    // A second window would overwrite the handle of the first, which nobody could then destroy.
    if (FrameWindow()) ThrowError(kStatusBadParameter);
    RegisterMDIWindowClasses();
    // The registry survives a failed creation and DestroyFrameWindow, and the next window uses it
    // again.
    if (!registry) registry = MakeFrameProcRegistry();
    // Turns edges into a size: left 100, top 50, right 900, bottom 650 gives 800 by 600. The
    // registry travels as an untyped creation parameter, so the cast fixes which interface pointer
    // the receiver gets back.
    HWND frameWindow =
        CreateWindowExW(exStyle, kMDIFrameWindowClass, title, style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr,
                        static_cast<IWindowProcRegistry*>(registry));
    if (!frameWindow) ThrowError(kStatusMissing);
    SetWinWindow(frameWindow);
}

void CMDIFrame::DestroyFrameWindow() {
    HWND frameWindow = FrameWindow();
    if (!frameWindow) return;
    // Cleared before the destruction, so a call arriving from inside it finds no window and
    // returns.
    SetWinWindow(nullptr);
    destroying = true;
    if (IsWindow(frameWindow)) {
        // DestroyWindow also destroys a menu still attached to the window; detaching it leaves the
        // menu bar to its handler.
        if (GetMenu(frameWindow)) SetMenu(frameWindow, nullptr);
        CMenuHandler::DeleteMenubar();
        DestroyWindow(frameWindow);
    }
    // The local copy is needed because the frame forgets the container before removing it.
    if (CMDIClientView* client = clientView) {
        ClientViewGone(client);
        RemoveSubView(client, 0);
    }
}

// Calls nest: off, off, on, on takes updatesOff through 1, 2, 1, 0 and adds one to suspensions. An
// extra on at 0 changes nothing, so the count cannot go negative.
void CMDIFrame::SetFrameUpdate(bool on) {
    if (on) {
        if (updatesOff > 0) --updatesOff;
        return;
    }
    if (updatesOff++ == 0) ++suspensions;
}

// SendMessageW returns only when the client has handled the message, so AllowsChildActivation
// answers true for this child just during the call. The earlier value is put back, also on an
// exception, so activating B from within the activation of A returns to A, then to none.
void CMDIFrame::ActivateChild(HWND child) {
    HWND before = activating;
    activating = child;
    try {
        SendMessageW(ClientWindow(), kWMMDIActivate, reinterpret_cast<WPARAM>(child), 0);
    } catch (...) {
        activating = before;
        throw;
    }
    activating = before;
}

void CMDIFrame::SetUpMouseHookService() {
    if (mouseHooks) return;
    mouseHooks = new XWinMouseHookService(this);
    TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (services)
        services->RegisterService(kMouseHookServiceId, static_cast<IMouseHookService*>(mouseHooks));
}

void CMDIFrame::EndMouseHookService() {
    if (!mouseHooks) return;
    XWinMouseHookService* service = mouseHooks;
    // Cleared first, so a repeated call does nothing.
    mouseHooks = nullptr;
    TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (services)
        services->UnregisterService(kMouseHookServiceId, static_cast<IMouseHookService*>(service));
    // Others may still hold the service after it is unregistered, so it must drop its pointer to
    // the frame before the frame's reference goes.
    service->ForgetFrame();
    service->Release();
}

IVLUnknown* CMDIFrame::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    // Before a registry exists, the request falls through to the frame's parts and then to
    // CWindow.
    if (registry && iid == IID_IWindowProcRegistration) return registry->AcquireInterface(iid);
    // The frame's procedure counts nothing: the frame outlives its window.
    if (iid == IID_IWindowProc) {
        if (ownCount) *ownCount = false;
        return OwnWindowProc();
    }
    // The frame's own parts are asked before the base class, so they win for an interface both
    // could answer.
    if (IVLUnknown* part = AcquireFramePart(iid)) {
        if (ownCount) *ownCount = false;
        return part;
    }
    return CWindow::DoAcquireInterface(iid, ownCount);
}
