/*
 * Makes and destroys the windows of an MDI frame: the frame window, the view over its client
 * window, and the document windows inside it. Each side keeps a procedure registry that is tied to
 * its window, by subclassing for the client and through the creation data for the others, and
 * messages reach the framework by it. The frame and its client window must exist before a document
 * window can be made. On the way down the stored handle is cleared first, then the window is
 * destroyed, and the registry is let go last.
 */
#include "platform/win/mdi_frame.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/services/service_registry.h"
#include "platform/host/window/controls/mdi_client.h"
#include "platform/host/window/menus.h"
#include "platform/host/window/window_icons.h"
#include "platform/host/window/window_calls.h"
#include "platform/win/menu_handler.h"
#include "platform/win/mouse_hook_service.h"
#include "platform/win/window_procedures.h"
#include "runtime/application.h"
#include "ui/docking_view.h"
#include "ui/mouse_hook_interfaces.h"
#include "ui/status_bar.h"

using namespace Sorvex;
using namespace Sorvex::Win;

TClass CMDIFrame::sClass(kCMDIFrameClassTag, kCWindowClassTag, 0,
                         &CMDIFrame::RegisterFrameMessages);
TClass CMDIFrameContextTarget::sClass(kCMDIFrameContextTargetClassTag, kCContextTargetClassTag, 0,
                                      &CMDIFrameContextTarget::RegisterClass);
TClass CMDIChildWindow::sClass(kCMDIChildWindowClassTag, kCWinSorvexWindowClassTag, 0,
                               &CMDIChildWindow::RegisterClass);

namespace {

constexpr uint32_t kFrameWindowStyle =
    kWSCaption | kWSSysMenu | kWSThickFrame | kWSClipChildren | kWSVisible;
constexpr uint32_t kClientWindowStyle = kWSChild | kWSVisible | kWSClipChildren;
// The z-order place "on top" of SetWindowPos.
const HWND kTopPlace = nullptr;

void RegisterMDIWindowClasses() {
    // The static initializer runs once, so both creation paths can call this freely and the
    // classes are registered on the first call.
    static const bool registered = [] {
        WNDCLASSEXW frame;
        frame.lpfnWndProc = &WinWindowProc;
        frame.lpszClassName = kMDIFrameWindowClass;
        RegisterClassExW(&frame);
        WNDCLASSEXW document;
        document.lpfnWndProc = &WinMDIChildWindowProc;
        document.lpszClassName = kMDIDocumentWindowClass;
        RegisterClassExW(&document);
        return true;
    }();
    (void)registered;
}

// Whether a mouse-reference mode is on now.
bool ReferenceModeOn() {
    // Without a service there is no mode, so the answer is false before the frame sets one up and
    // after it ends.
    return gMouseHookService && gMouseHookService->CurrentReferenceHook();
}

} // namespace

// ---- client view ----

CMDIClientView::CMDIClientView() = default;

CMDIClientView::~CMDIClientView() {
    if (registry) registry->OwnRelease();
}

// The client window already exists, so the registry is put on it by subclassing. A second call
// uses the same registry again.
void CMDIClientView::Adopt(HWND window) {
    if (!registry)
        registry = new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0, nullptr);
    registry->Subclass(window);
    clientWindow = window;
}

IVLUnknown* CMDIClientView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    // Before Adopt there is no registry, and the request goes to the container like others.
    if (registry && iid == IID_IWindowProcRegistration) return registry->AcquireInterface(iid);
    return CContainer::DoAcquireInterface(iid, ownCount);
}

// ---- frame ----

CMDIFrame::CMDIFrame(const CObject* owner) : CWindow(owner, 0, TOwnPlatformSide{}) {
    InstallOwnImplementation();
    SetPanelFlags(kPanelFlagStateInPreferences);
}

CMDIFrame::~CMDIFrame() {
    // The order matters. The hook service goes first since it refers back to this frame, and the
    // window goes before the registry because messages sent during its destruction still pass
    // through there.
    EndMouseHookService();
    // Another frame may be registered under this tag; only this frame's own entry is taken out.
    if (gApplication && gApplication->RegisteredObject(kCMDIFrameClassTag) == this)
        gApplication->UnRegisterObject(kCMDIFrameClassTag);
    DestroyFrameWindow();
    if (registry) registry->OwnRelease();
    if (statusBar) statusBar->Release();
    // The loop variable is a reference to the slot, so the null is stored in the array and not in
    // a copy.
    for (CDockingView*& view : dockingViews) {
        if (view) view->Release();
        view = nullptr;
    }
    if (frameDictionary) frameDictionary->Release();
    if (pendingTitle) pendingTitle->Release();
    if (icon) DestroyIcon(icon);
    DeleteFrameParts();
}

// The usual way to make a frame: the standard style, then the client. The overload with styles
// makes the frame window alone.
void CMDIFrame::CreateFrameWindow(const RECT& rect, const char16_t* title) {
    CreateFrameWindow(rect, title, kFrameWindowStyle, 0);
    MakeClient();
}

void CMDIFrame::CreateFrameWindow(const RECT& rect, const char16_t* title, uint32_t style,
                                  uint32_t exStyle) {
    // One window at a time. After DestroyFrameWindow a new one can be made, and it takes over the
    // existing registry.
    if (FrameWindow()) ThrowError(kStatusBadParameter);
    RegisterMDIWindowClasses();
    if (!registry) registry = MakeFrameProcRegistry();
    // The last argument travels as void*, so the registry is first cast to the interface that the
    // receiver reads it as. The rectangle becomes place and size: left 10 and right 810 give a
    // width of 800.
    HWND frameWindow =
        CreateWindowExW(exStyle, kMDIFrameWindowClass, title, style, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr,
                        static_cast<IWindowProcRegistry*>(registry));
    if (!frameWindow) ThrowError(kStatusMissing);
    // Messages sent during CreateWindowExW arrive before this line has run.
    SetWinWindow(frameWindow);
}

void CMDIFrame::DestroyFrameWindow() {
    HWND frameWindow = FrameWindow();
    if (!frameWindow) return;
    // Cleared before the destruction, so a call that comes back in here meanwhile finds no window
    // and returns.
    SetWinWindow(nullptr);
    destroying = true;
    if (IsWindow(frameWindow)) {
        // DestroyWindow would destroy a menu still attached to the window, so it is taken off
        // first and left to the menu handler.
        if (GetMenu(frameWindow)) SetMenu(frameWindow, nullptr);
        CMenuHandler::DeleteMenubar();
        DestroyWindow(frameWindow);
    }
    if (clientView) {
        CMDIClientView* client = clientView;
        // The member is emptied before the view is removed, so code called by the removal no
        // longer finds the client.
        clientView = nullptr;
        RemoveSubView(client, 0);
    }
}

void CMDIFrame::SetFrameUpdate(bool on) {
    // Calls nest: off, off, on, on takes updatesOff through 1, 2, 1, 0 and adds one to
    // suspensions. An extra call with on at zero changes nothing.
    if (on) {
        if (updatesOff > 0) --updatesOff;
        return;
    }
    if (updatesOff++ == 0) ++suspensions;
}

// The member names the child just for the length of the message, which is handled before
// SendMessageW returns. The former value is put back, also after an exception, so a nested
// activation leaves the outer one intact.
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
    // The frame keeps the reference from creation until EndMouseHookService; registering goes on
    // top of that and is left out when there is no service registry.
    mouseHooks = new XWinMouseHookService(this);
    TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (services)
        services->RegisterService(kMouseHookServiceId, static_cast<IMouseHookService*>(mouseHooks));
}

void CMDIFrame::EndMouseHookService() {
    if (!mouseHooks) return;
    XWinMouseHookService* service = mouseHooks;
    // Cleared first, so a second call does nothing. The service is then unregistered before it
    // forgets the frame, so it cannot be looked up by id without one. Others may still hold it
    // after the release.
    mouseHooks = nullptr;
    TempRef<ISorvexServiceRegistry> services(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (services)
        services->UnregisterService(kMouseHookServiceId, static_cast<IMouseHookService*>(service));
    service->ForgetFrame();
    service->Release();
}

IVLUnknown* CMDIFrame::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (registry && iid == IID_IWindowProcRegistration) return registry->AcquireInterface(iid);
    // The frame's procedure counts nothing: the frame outlives its window.
    if (iid == IID_IWindowProc) {
        if (ownCount) *ownCount = false;
        return OwnWindowProc();
    }
    // The frame's parts are handed out without a count, like the procedure above. Ids that no part
    // answers go on to CWindow.
    if (IVLUnknown* part = AcquireFramePart(iid)) {
        if (ownCount) *ownCount = false;
        return part;
    }
    return CWindow::DoAcquireInterface(iid, ownCount);
}

// ---- document window ----

CMDIChildWindow::CMDIChildWindow(CMDIFrame* f) : frame(f) {}

CMDIChildWindow::~CMDIChildWindow() {
    // The window goes first, while the registry that takes its last messages is still held.
    DestroyDocumentWindow();
    if (registry) registry->OwnRelease();
}

void CMDIChildWindow::CreateDocumentWindow(const RECT& rect, const char16_t* title) {
    // Needs a frame whose client window exists, and refuses a second window while one is open.
    if (WinWindow() || !frame || !frame->ClientWindow()) ThrowError(kStatusBadParameter);
    RegisterMDIWindowClasses();
    if (!registry)
        registry =
            new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0, &DefMDIChildProcW);
    // An MDI child is made by asking the client window, not by a direct CreateWindowExW call. The
    // registry goes along in lParam. The record may live on the stack because SendMessageW returns
    // only after the message is handled.
    MDICREATESTRUCTW create;
    create.szClass = kMDIDocumentWindowClass;
    create.szTitle = title;
    create.x = rect.left;
    create.y = rect.top;
    create.cx = rect.right - rect.left;
    create.cy = rect.bottom - rect.top;
    create.lParam = reinterpret_cast<LPARAM>(static_cast<IWindowProcRegistry*>(registry));
    HWND window = reinterpret_cast<HWND>(
        SendMessageW(frame->ClientWindow(), kWMMDICreate, 0, reinterpret_cast<LPARAM>(&create)));
    if (!window) ThrowError(kStatusMissing);
    SetWinWindow(window);
}

void CMDIChildWindow::DestroyDocumentWindow() {
    HWND window = WinWindow();
    if (!window) return;
    // Cleared before the window goes, as in the frame. IsWindow guards against a window that has
    // already been destroyed, for example along with its client.
    SetWinWindow(nullptr);
    if (IsWindow(window)) DestroyWindow(window);
}

bool CMDIChildWindow::IsActiveChild() const {
    if (!WinWindow() || !frame || !frame->ClientWindow()) return false;
    // The client window is asked each time, so no copy of the active child has to be kept up to
    // date.
    return reinterpret_cast<HWND>(SendMessageW(frame->ClientWindow(), kWMMDIGetActive, 0, 0)) ==
           WinWindow();
}

void CMDIChildWindow::Show() {
    HWND window = WinWindow();
    if (!window) return;
    // While a reference mode is on, the window is shown on top without being activated, and
    // ActivateChild is skipped. The zeros for place and size are ignored because of the no-move
    // and no-size flags.
    if (ReferenceModeOn()) {
        SetWindowPos(window, kTopPlace, 0, 0, 0, 0,
                     kSWPNoMove | kSWPNoSize | kSWPNoActivate | kSWPShowWindow);
        return;
    }
    ShowWindow(window, kSWShow);
    if (frame) frame->ActivateChild(window);
}

IWindowProcRegistration* CMDIChildWindow::AcquireRegistration() {
    // The registry is made by CreateDocumentWindow, so the answer is null before that.
    if (!registry) return nullptr;
    return static_cast<IWindowProcRegistration*>(
        registry->AcquireInterface(IID_IWindowProcRegistration));
}
