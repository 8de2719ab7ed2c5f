/*
 * Gives a document window its native MDI child window and keeps the two in step through creation,
 * showing, activation, focus and destruction. The behaviour is built either for a framework
 * window, whose native window CreateWinWindow makes, or bare for a frame, where
 * CreateDocumentWindow makes the window and the destructor destroys it. Native messages arrive in
 * WindowProc: a non-client activation leads to FrontChanged and a mouse click to BecomeTarget, and
 * both move the application's shared targeteers and tell the document. The frame's maximised
 * state, the hide count and the mouse-reference hook decide how a window is shown or raised.
 */
#include "desktop/mdi/mdi_child_window.h"

#include "desktop/mdi/docking_view_implementation.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/services/input_state.h"
#include "desktop/mdi/mdi_client_impl.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/services/module_file.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/windows/popup_window.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "storage/documents/document.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

using namespace Sorvex::Win;

// Ties this class to its parent's tag and hands over RegisterClass, which enters the maker of
// document windows.
TClass CMDIChildWindow::sClass(kCMDIChildWindowClassTag, kCWinSorvexWindowClassTag, 0,
                               &CMDIChildWindow::RegisterClass);

namespace {

// The document window's native styles: an MDI child with a sunken edge, an overlapped child.
// Document windows overlap: each paints only what the windows above it leave uncovered.
constexpr uint32_t kDocumentExStyle = kWSExMDIChild | kWSExClientEdge;
constexpr uint32_t kDocumentStyle = kWSChild | kWSOverlappedWindow | kWSClipSiblings;
// Raising a window without size, place, activation or owner order (a click in progress).
constexpr uint32_t kRaiseOnlyFlags = kSWPNoSize | kSWPNoMove | kSWPNoActivate | kSWPNoOwnerZOrder;
// The kinds that come sizeable, and the kind that restores the modeless window in front.
constexpr int8_t kFirstSizeableDocumentKind = 80;
constexpr int8_t kLastSizeableDocumentKind = 82;
// 82 also lies in the sizeable range above, so a window of this kind gets both treatments.
constexpr int8_t kRestoresModelessKind = 82;
// The top selection's flag that refuses a mouse activation (a temporary selection).
constexpr uint16_t kSelFlagRefusesActivation = 0x0002;
// The low bits of a system command that carry no command.
constexpr WPARAM kSysCommandLowBits = 0x000F;

// Zero until the window class is registered; RegisterDocumentWindowClass also uses it to tell that
// the work is done.
ATOM gDocumentClassAtom = 0;

// The global desktop may be missing or of another class, so the tag is checked before the cast and
// callers must expect null.
CDesktop* ChildDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

// Whether a click of the mouse-reference mode is being followed now.
bool ClickHookInstalled() {
    return gMouseHookService && gMouseHookService->CurrentReferenceHook();
}

// A window's data can be any object; only a CDocument counts here, and a window without one gives
// null.
CDocument* ChildDocument(CWindow* window) {
    CObject* data = window ? window->WindowData() : nullptr;
    return data && data->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(data) : nullptr;
}

// The native window of a framework window, through its window access.
HWND NativeWindowOf(CView* view) {
    if (!view) return nullptr;
    // The acquired interface is released on return. The handle is a plain value and does not
    // depend on it.
    TempRef<IWinWindowAccess> access(
        static_cast<IWinWindowAccess*>(view->AcquireInterface(IID_IWinWindowAccess)));
    return access ? access->WinWindow() : nullptr;
}

// Window messages run on the thread that owns the window, so the loom carries them to the main
// thread. Without a loom the message is sent directly.
LRESULT SendThroughMainThread(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (gLoom) return gLoom->SendMainThreadMessage(window, message, wParam, lParam);
    return SendMessageW(window, message, wParam, lParam);
}

// Both pointers travel as integers, so the casts here must match what the maker's caller packed:
// the framework window first, the outer object second.
CObject* MakeDocumentWindow(uintptr_t window, uintptr_t outer) {
    return new CMDIChildWindow(reinterpret_cast<const CObject*>(window),
                               reinterpret_cast<IVLUnknown*>(outer));
}

} // namespace

bool RegisterDocumentWindowClass() {
    // Windows refuses to register the same class name twice, so later calls stop here and report
    // success.
    if (gDocumentClassAtom) return true;
    TWndClassPB record;
    PrepareWNDCLASS(&record, kMDIDocumentWindowClass, gActInstance);
    // Set after PrepareWNDCLASS, so that this procedure and the name have the last word over
    // whatever it filled in.
    record.lpfnWndProc = &WinMDIChildWindowProc;
    record.lpszClassName = kMDIDocumentWindowClass;
    gDocumentClassAtom = RegisterClassExW(&record);
    return gDocumentClassAtom != 0;
}

void CMDIChildWindow::RegisterClass() {
    EnterWindowImplMaker(kWindowImplDocument, &MakeDocumentWindow);
}

CMDIChildWindow::CMDIChildWindow(const CObject* window, IVLUnknown* outer)
    : CWinSorvexWindow(window, outer) {}

// The bare form has no framework window. CreateDocumentWindow needs the frame given here, and the
// registry it makes marks the behaviour as bare for the destructor.
CMDIChildWindow::CMDIChildWindow(CMDIFrame* f) : frame(f) {}

CMDIChildWindow::~CMDIChildWindow() {
    if (registry) {
        // A bare window goes with its behaviour.
        HWND window = WinWindow();
        // The handle is forgotten before DestroyWindow, which sends its messages at once, and the
        // registry is released only after them. IsWindow covers a window that already went with
        // its parent.
        ClearWinWindow();
        if (window && IsWindow(window)) DestroyWindow(window);
        registry->OwnRelease();
    }
}

HWND CMDIChildWindow::ClientWindow() const {
    // The window's own frame comes first, then the desktop's client; null when neither has one.
    if (frame && frame->ClientWindow()) return frame->ClientWindow();
    CDesktop* desktop = ChildDesktop();
    return desktop ? desktop->ClientWindow() : nullptr;
}

// ---- the native window ----

void CMDIChildWindow::CreateWinWindow(CView* parentWinView) {
    // Declared first so that each way out, early returns and exceptions included, gives up the
    // pending title. The title therefore serves one call only, even one that makes no window.
    struct TTitleRelease {
        CMDIChildWindow* self;
        ~TTitleRelease() {
            if (CStr* title = self->TakePendingTitle()) title->Release();
        }
    } release{this};
    CView* super = parentWinView ? parentWinView->SuperView() : nullptr;
    // The frame is worked out before the test for an existing window, so a repeated call still
    // updates it. It becomes null when the parent view does not lie in a frame.
    frame = super && super->IsA(kCMDIFrameClassTag) ? static_cast<CMDIFrame*>(super) : nullptr;
    if (WinWindow()) return;
    HWND client = NativeWindowOf(parentWinView);
    if (!client) client = ClientWindow();
    if (!client) return;
    POINT pos, size;
    CalcFinalWinWindowBounds(parentWinView, &pos, &size);
    const int8_t kind = Kind();
    // Kinds 80, 81 and 82 turn sizing on; other kinds keep whatever was set before.
    if (kind >= kFirstSizeableDocumentKind && kind <= kLastSizeableDocumentKind) sizeable = true;
    if (!RegisterDocumentWindowClass()) return;
    // MDI children need DefMDIChildProcW as their last procedure instead of DefWindowProcW. The
    // reference held here lasts past the creation call, which passes the registry on.
    TempRef<IWindowProcRegistry> made(CreateWindowProcRegistry(&DefMDIChildProcW, false));
    const std::u16string title = pendingTitle ? pendingTitle->ToUTF16() : std::u16string();
    // A document window's creation record carries the registry, as the client's own children
    // do.
    MDICREATESTRUCTW creation;
    creation.szClass = kMDIDocumentWindowClass;
    creation.szTitle = title.c_str();
    creation.hOwner = gActInstance;
    creation.x = pos.x;
    creation.y = pos.y;
    creation.cx = size.x;
    creation.cy = size.y;
    creation.style = kDocumentStyle;
    creation.lParam = reinterpret_cast<LPARAM>(made.Get());
    HWND window =
        CreateWindowExW(kDocumentExStyle, kMDIDocumentWindowClass, title.c_str(), kDocumentStyle,
                        pos.x, pos.y, size.x, size.y, client, nullptr, gActInstance, &creation);
    // Raised before the null test, so that an exception kept pending during creation comes out
    // instead of a quiet return.
    if (gLoom) gLoom->RaisePendingException();
    if (!window) return;
    SetWinWindow(window, true);
    // Lets DestroyWinWindow destroy the window through the client. CreateDocumentWindow does not
    // set this, as its window goes with the destructor.
    ownsWinWindow = true;
    if (icon) VHSendMessage(window, kWMSetIcon, kIconSmall, reinterpret_cast<LPARAM>(icon));
    // A window made for a view already on screen shows at once.
    FixVisibility();
}

void CMDIChildWindow::DestroyWinWindow(bool) {
    HWND window = WinWindow();
    if (!window) return;
    // An MDI child must be destroyed by its client, which keeps its own record of children and of
    // the active one. A window that is not owned is only forgotten.
    if (HWND client = VHGetParent(window); client && ownsWinWindow)
        SendThroughMainThread(client, kWMMDIDestroy, reinterpret_cast<WPARAM>(window), 0);
    ownsWinWindow = false;
    ClearWinWindow();
}

// Each case of the switch in WindowProc has its message in this list. A new case needs its message
// added too, unless the base class already registers it.
void CMDIChildWindow::InstallMessages(IWindowProcRegistration* registration) {
    CWinSorvexWindow::InstallMessages(registration);
    static constexpr uint32_t kDocumentMessages[] = {
        kWMNCActivate, kWMDestroy,    kWMMDIActivate,     kWMMouseActivate,
        kWMSetFocus,   kWMSysCommand, kWMWindowPosChanged};
    registration->AddMessages(OwnWindowProc(), kDocumentMessages,
                              static_cast<int32_t>(std::size(kDocumentMessages)));
}

void CMDIChildWindow::WindowMenuChanged() {
    CObject* menu = gApplication ? gApplication->RegisteredObject(kWindowMenuObjectTag) : nullptr;
    if (menu) menu->Changed(kWindowMenuObjectTag, true);
}

void CMDIChildWindow::NoteSizeCommand(WPARAM command) {
    // The system uses the low four bits itself: a double click on the caption sends 0xF032, which
    // masks to 0xF030, the maximise command.
    const WPARAM code = command & ~kSysCommandLowBits;
    if (code != kSCMinimize && code != kSCMaximize && code != kSCRestore) return;
    // Minimise and restore both clear the frame's maximised state. This runs before the command is
    // carried out, so the state is already new when the size changes.
    if (frame) frame->SetChildsMaximized(code == kSCMaximize);
    WindowMenuChanged();
}

// Decides what a click on the window does: with the application behind, it activates and is
// swallowed; with a top selection that refuses activation, nothing is activated; otherwise the
// window becomes the target and takes the focus.
int32_t CMDIChildWindow::HandleMouseActivate(HWND window, uint32_t message, WPARAM wParam,
                                             LPARAM lParam, LRESULT* result,
                                             TWindowProcContext* context) {
    if (!ApplicationInFront()) {
        *result = kMAActivateAndEat;
        return kWindowProcHandled;
    }
    CWindow* framework = FrameworkWindow();
    CContextTarget* target = framework ? framework->ContextTarget() : nullptr;
    CSelection* top = target ? target->TopSelection() : nullptr;
    if (top && (top->SelFlags() & kSelFlagRefusesActivation)) {
        *result = kMANoActivate;
        return kWindowProcHandled;
    }
    // A click back into the document window that is already in front brings no new activation
    // of its frame: the docked palette that was active must let go here.
    DeactivateDockedPalette();
    // The remaining procedures run first, so BecomeTarget sees the caption as they left it and
    // sends an activation only if it is still inactive.
    if (context) context->CallNextProc(window, message, wParam, lParam, kWindowProcPass);
    BecomeTarget();
    // The keys follow the click: a palette that held the focus gives it back to the document.
    const HWND focus = GetFocus();
    // A focus already on the window or on one of its descendants stays put, so a control being
    // typed in keeps it.
    if (focus != window && !IsChild(window, focus)) SetFocus(window);
    return kWindowProcHandled;
}

// Cases that break do their own step and then go on to the base class; cases that return choose
// for themselves what still runs.
int32_t CMDIChildWindow::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMDestroy:
        // The native window is going, so the link to the frame goes too; ClientWindow then falls
        // back on the desktop's client.
        frame = nullptr;
        break;
    case kWMSetFocus:
        // While a reference click is followed, the base class does not learn of the focus, and
        // only the default handling is asked for.
        if (ClickHookInstalled()) return kWindowProcCallDefault;
        break;
    case kWMMouseActivate:
        return HandleMouseActivate(window, message, wParam, lParam, result, context);
    case kWMWindowPosChanged:
        // The base class acts first, but its answer is dropped for the default handling, which
        // turns this message into the size and move messages.
        CWinSorvexWindow::WindowProc(window, message, wParam, lParam, result, context);
        return kWindowProcCallDefault;
    case kWMNCActivate:
        // The other procedures run before the front state changes, and the message then counts as
        // handled so that they do not run twice. BecomeTarget and SetFrontState come through here
        // too, by sending this message.
        if (context) context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
        // A document window in front takes the activation from a docked palette.
        if (wParam != 0) DeactivateDockedPalette();
        FrontChanged(wParam != 0);
        return kWindowProcHandled;
    case kWMSysCommand:
        NoteSizeCommand(wParam);
        // Goes straight to CWinWindowBehavior, passing over CWinSorvexWindow's own handling.
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    case kWMMDIActivate:
        if (frame && View()) {
            // The client sends this to both windows of a switch, with the one losing in wParam and
            // the one gaining in lParam, so each window suspends or resumes its own buffers.
            const auto losing = reinterpret_cast<HWND>(wParam);
            const auto gaining = reinterpret_cast<HWND>(lParam);
            // Only a window hidden behind the next maximised one stops drawing: one that
            // stays in view must keep its picture for when it is uncovered.
            if (losing == window && frame->ChildsMaximized() && IsZoomed(window))
                SuspendBackBuffers(View());
            if (gaining == window) ResumeBackBuffers(View());
        }
        break;
    default:
        break;
    }
    return CWinSorvexWindow::WindowProc(window, message, wParam, lParam, result, context);
}

// ---- the window's requests ----

CView* CMDIChildWindow::EnsureParentView() {
    // Returns the view's parent, first putting a view without one into the frame's client
    // container. Null means there is no view, or no container to hold it.
    CView* view = View();
    if (!view) return nullptr;
    if (CView* super = view->SuperView()) return super;
    CDesktop* desktop = ChildDesktop();
    CMDIFrame* owner = frame ? frame : DesktopMDIFrame();
    if (Kind() == kRestoresModelessKind && desktop && desktop->ClientWindow()) {
        // With the frame in front, its front window is its active document window.
        TempRef<CWindow> front(desktop->ModelessFrontWindow());
        // ModelessFrontWindow lends its pointer, so a reference is added to balance TempRef's
        // release; AcquireActiveWindow's result already carries one.
        if (front) front->AddRef();
        if (owner && front.Get() == owner) front = TempRef<CWindow>(owner->AcquireActiveWindow());
        if (HWND native = NativeWindowOf(front.Get()); native && front.Get() != owner)
            VHSendMessage(desktop->ClientWindow(), kWMMDIRestore, reinterpret_cast<WPARAM>(native),
                          0);
    }
    CView* container = owner ? owner->ClientContainer() : nullptr;
    if (!container) return nullptr;
    container->AddSubView(view, nullptr, 0);
    // The parent is read back from the view, so the answer is what the adding really led to.
    return view->SuperView();
}

bool CMDIChildWindow::InFront() {
    // While a reference click is followed, Select may raise a window without activating it, so
    // activation no longer tells which is in front. The topmost child in the stacking order does.
    if (!ClickHookInstalled()) return CWinSorvexWindow::InFront();
    if (!ApplicationInFront()) return false;
    HWND window = WinWindow();
    return window && GetTopWindow(GetParent(window)) == window;
}

void CMDIChildWindow::Select() {
    // The view is made visible before the handle is read, so a native window made by that step is
    // found as well.
    if (CView* view = View()) view->DispatchSetVisible(true, nullptr);
    HWND window = WinWindow();
    if (!window) return;
    // With maximised children the activating path is taken even during a reference click, because
    // the client carries the maximised state to the next child when it activates it.
    if (!ClickHookInstalled() || (frame && frame->ChildsMaximized())) {
        if (HWND client = ClientWindow())
            SendThroughMainThread(client, kWMMDIActivate, reinterpret_cast<WPARAM>(window), 0);
        return;
    }
    TSetWindowPosPB raise;
    raise.window = window;
    raise.insertAfter = kHwndTop;
    raise.flags = kRaiseOnlyFlags;
    VHSetWindowPos(&raise);
}

// Compares the visibility wanted with the native one and acts only when they differ. A hide count
// above zero keeps the window hidden even if its view is on screen.
void CMDIChildWindow::FixVisibility() {
    HWND window = WinWindow();
    CView* view = View();
    if (!window || !view) return;
    // The style bit tells the window's own state; IsWindowVisible would also report false for a
    // hidden parent.
    const bool visible = (GetWindowLongW(window, kGWLStyle) & kWSVisible) != 0;
    if (view->VisibleOnScreen() && hideCount <= 0) {
        if (visible) return;
        // A window that waits for its first place gets it before it shows.
        if (CView* container = view->SuperView())
            if (CBehavior* client = container->FindBehavior(kCMDIClientImplClassTag))
                static_cast<CMDIClientImpl*>(client)->PlacePendingWindows();
        VHShowWindow(window, frame && frame->ChildsMaximized() ? kSWShowMaximized : kSWShowNormal);
        VHSetFocus(window);
    } else {
        if (!visible) return;
        // The client moves on to its next child before this one hides; otherwise a hidden window
        // would remain its active child.
        if (IsActiveChild())
            SendThroughMainThread(ClientWindow(), kWMMDINext, reinterpret_cast<WPARAM>(window), 0);
        VHShowWindow(window, kSWHide);
        ReleaseBackBuffers(view);
    }
    WindowMenuChanged();
}

bool CMDIChildWindow::VisibilityChanges(bool, CView* view) {
    // The flag passed in is ignored: FixVisibility works out the state itself, and changes of
    // other views are left alone.
    if (view && view == View()) FixVisibility();
    return false;
}

void CMDIChildWindow::BecomeTarget() {
    // A window that is already the front target stops here, so repeated clicks in it do no further
    // work.
    if (gFrontWindowAccess == WindowAccess()) return;
    CWindow* window = Window();
    if (!window) return;
    // Holds the window through the calls below, which run other objects' code and could drop the
    // last reference.
    TempRef<CWindow> hold(window);
    window->AddRef();
    if (gFrontWindowAccess) gFrontWindowAccess->Deactivate();
    // Both globals are set before the activation message goes out, so a nested BecomeTarget for
    // this window returns at its first test.
    gFrontWindowAccess = WindowAccess();
    gTargetWindowAccess = WindowAccess();
    if (!IsActiveCaption() && WinWindow()) SendThroughMainThread(WinWindow(), kWMNCActivate, 1, 0);
    if (CContextTarget* target = window->ContextTarget()) {
        target->TakeSelTargeteer(true);
        target->AddTargeteer(&gModelessSelTargeteer);
        gTargetWndTargeteer.SetTargetPiece(window, nullptr);
        target->Activate(true);
    }
    // Only windows with this flag move the document targeteers; a target without it leaves them on
    // the previous document window.
    if (window->PanelFlags() & kPanelFlagDocumentTarget) {
        gDocuWndTargeteer.SetTargetPiece(window, nullptr);
        if (CContextTarget* target = window->ContextTarget())
            target->AddTargeteer(&gDocuSelTargeteer);
    }
    if (CDocument* document = ChildDocument(window)) document->WndTargetChange(window, true);
    window->HandleStateChange(0);
}

// Reached from the native activation and from SetFrontState, so it may run several times for one
// change and must bear repetition.
void CMDIChildWindow::FrontChanged(bool front) {
    CWindow* window = Window();
    if (!window) return;
    CDocument* document = ChildDocument(window);
    if (front) {
        if (document) document->InFrontChange(true, nullptr);
        if (window->ContextTarget()) gFrontWndTargeteer.SetTargetPiece(window, nullptr);
        window->SetHiliteState(kHiliteActive);
    } else {
        // Another window may have taken the front targeteer already, so it is cleared only while
        // it still points here.
        if (gFrontWndTargeteer.TargetObject() == window) gFrontWndTargeteer.ClearTargetPiece(false);
        if (document) document->InFrontChange(false, nullptr);
        CDesktop* desktop = ChildDesktop();
        // A window still first on the desktop while the application is in front, as when a palette
        // is active, gets the front-inactive highlight; with the application behind it gets the
        // plain inactive one.
        const bool first = desktop && desktop->FrontWindow() == window && ApplicationInFront();
        window->SetHiliteState(first ? kHiliteFrontInactive : kHiliteInactive);
    }
    window->HandleStateChange(0);
}

// The caption and the front state can differ. With active false and front true, the message first
// runs FrontChanged(false), then the direct call below runs FrontChanged(true), so front has the
// last word.
void CMDIChildWindow::SetFrontState(bool active, bool front) {
    if (HWND window = WinWindow()) SendThroughMainThread(window, kWMNCActivate, active ? 1 : 0, 0);
    CWindow* window = Window();
    if (front && window) {
        // The frame's call: the window is in front whether or not it has a context target.
        FrontChanged(true);
        gFrontWndTargeteer.SetTargetPiece(window, nullptr);
        return;
    }
    FrontChanged(front);
}

bool CMDIChildWindow::IsActiveCaption() const {
    HWND window = WinWindow();
    if (!window) return false;
    WINDOWINFO info{};
    // GetWindowInfo needs the structure's size filled in beforehand.
    info.cbSize = sizeof(info);
    return GetWindowInfo(window, &info) && (info.dwWindowStatus & kWSActiveCaption);
}

bool CMDIChildWindow::IsActiveChild() const {
    HWND window = WinWindow();
    // Without a native window or a client the answer is false, so a caller that gets true can
    // count on a client to send to.
    HWND client = window ? ClientWindow() : nullptr;
    if (!client) return false;
    return reinterpret_cast<HWND>(SendMessageW(client, kWMMDIGetActive, 0, 0)) == window;
}

// ---- windows made without a framework window ----

void CMDIChildWindow::CreateDocumentWindow(const RECT& rect, const char16_t* title) {
    // Unlike CreateWinWindow, which returns quietly, this throws when a window already exists or
    // the frame has no client.
    if (WinWindow() || !frame || !frame->ClientWindow()) ThrowError(kStatusBadParameter);
    if (!RegisterDocumentWindowClass()) ThrowError(kStatusMissing);
    // Kept in the member after a failed creation, so another try reuses it and the destructor
    // releases it once.
    if (!registry)
        registry =
            new XStdMultiProcRegistry(nullptr, nullptr, false, nullptr, 0, &DefMDIChildProcW);
    MDICREATESTRUCTW create;
    create.szClass = kMDIDocumentWindowClass;
    create.szTitle = title;
    create.x = rect.left;
    create.y = rect.top;
    // The rectangle's edges become a size: left 10 and right 410 give a width of 400.
    create.cx = rect.right - rect.left;
    create.cy = rect.bottom - rect.top;
    // Cast to the interface before becoming an integer, since a base's address can differ from the
    // object's and the receiver gets only the number.
    create.lParam = reinterpret_cast<LPARAM>(static_cast<IWindowProcRegistry*>(registry));
    HWND window = reinterpret_cast<HWND>(
        SendMessageW(frame->ClientWindow(), kWMMDICreate, 0, reinterpret_cast<LPARAM>(&create)));
    if (!window) ThrowError(kStatusMissing);
    SetWinWindow(window);
}

void CMDIChildWindow::Show() {
    HWND window = WinWindow();
    if (!window) return;
    if (ClickHookInstalled()) {
        // During a reference click the window is shown and raised without activation, and
        // ActivateChild is skipped.
        SetWindowPos(window, kHwndTop, 0, 0, 0, 0,
                     kSWPNoMove | kSWPNoSize | kSWPNoActivate | kSWPShowWindow);
        return;
    }
    ShowWindow(window, kSWShow);
    if (frame) frame->ActivateChild(window);
}

IWindowProcRegistration* CMDIChildWindow::AcquireRegistration() {
    // A bare window registers its messages with its own registry; otherwise the behaviour's own
    // interface is asked. Both ways acquire a reference for the caller.
    if (registry)
        return static_cast<IWindowProcRegistration*>(
            registry->AcquireInterface(IID_IWindowProcRegistration));
    return static_cast<IWindowProcRegistration*>(AcquireInterface(IID_IWindowProcRegistration));
}
