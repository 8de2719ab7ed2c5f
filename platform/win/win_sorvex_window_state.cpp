// The framework window's state that the pop-up and floating windows and the window messages
// rely on: construction, the title waiting for the native window, nested hide requests, the
// native window's visibility, the frame metrics, and the target and activation bookkeeping.
#include "platform/win/win_sorvex_window.h"

#include "core/strings/str.h"
#include "platform/host/window/screens.h"
#include "platform/host/window/window_calls.h"
#include "platform/host/window/window_manager.h"
#include "platform/win/window_calls.h"
#include "platform/win/win_desktop.h"
#include "runtime/application.h"
#include "runtime/context_target.h"
#include "runtime/loom.h"
#include "runtime/signal.h"
#include "runtime/targeteer.h"
#include "ui/desktop.h"
#include "ui/window.h"

CWinSorvexWindow* gFrontWindowAccess = nullptr;
CWinSorvexWindow* gTargetWindowAccess = nullptr;

namespace {

// Window kinds up to this one are modal.
constexpr int8_t kSwsLastModalKind = 50;

} // namespace

CWinSorvexWindow::CWinSorvexWindow(const CObject* window, IVLUnknown* outer)
    : CWinWindowBehavior(window, 2, outer) {
    SetCanContainWinChilds();
}

CWinSorvexWindow::~CWinSorvexWindow() {
    if (gFrontWindowAccess == this) gFrontWindowAccess = nullptr;
    if (gTargetWindowAccess == this) gTargetWindowAccess = nullptr;
    if (inModalStack)
        if (auto* desktop = Sorvex::Win::XWinDesktop::Current()) desktop->LeaveModal(this);
    if (pendingTitle) pendingTitle->Release();
}

CWindow* CWinSorvexWindow::FrameworkWindow() const {
    CView* view = View();
    return view && view->IsA(kCWindowClassTag) ? static_cast<CWindow*>(view) : nullptr;
}

int8_t CWinSorvexWindow::Kind() const {
    CWindow* window = FrameworkWindow();
    return window ? window->Kind() : 0;
}

bool CWinSorvexWindow::IsModalWindow() const {
    CWindow* window = FrameworkWindow();
    if (!window) return false;
    return window->IsModal() || (window->Kind() > 0 && window->Kind() <= kSwsLastModalKind);
}

void CWinSorvexWindow::InitWindow(CView* window, uint16_t flags, const CStr* title) {
    if (!window) return;
    window->SetNoDisplay();
    windowFlags = flags;
    CStr* replaced = pendingTitle;
    const int8_t kind = window->IsA(kCWindowClassTag) ? static_cast<CWindow*>(window)->Kind() : 0;
    if (title) {
        pendingTitle = CStr::Create(*title);
    } else if (kind <= 30) {
        pendingTitle = new CStr;
        if (gApplication) gApplication->GetStdName(kStdNameProduct, *pendingTitle);
    } else {
        replaced = nullptr;
    }
    if (replaced) replaced->Release();
    AddTo(window);
    if (window->IsA(kCWindowClassTag)) CalcFrameMetrics(static_cast<CWindow*>(window));
}

void CWinSorvexWindow::CalcFrameMetrics(CWindow* window) {
    captionHeight = extraLeft = borderWidth = borderHeight = menuHeight = 0;
    const auto metric = [](int32_t index) { return static_cast<uint8_t>(GetSystemMetrics(index)); };
    captionHeight = metric(kSMCyCaption);
    const int8_t kind = window ? window->Kind() : 0;
    switch (kind) {
    case 10:
    case 20:
    case 40:
    case 60:
    case 21:
    case 75:
        if (kind == 21 || kind == 75) captionHeight = 0;
        borderWidth = static_cast<uint8_t>(metric(kSMCxDlgFrame) + metric(kSMCxBorder));
        borderHeight = static_cast<uint8_t>(metric(kSMCyDlgFrame) + metric(kSMCyBorder));
        break;
    case 80:
    case 81:
    case 82:
        borderWidth = static_cast<uint8_t>(metric(kSMCxEdge) + metric(kSMCxFrame));
        borderHeight = static_cast<uint8_t>(metric(kSMCyEdge) + metric(kSMCyFrame));
        break;
    case 110:
        captionHeight = metric(kSMCySmCaption);
        borderWidth = metric(kSMCxBorder);
        borderHeight = metric(kSMCyBorder);
        break;
    case 111:
        captionHeight = metric(kSMCySmCaption);
        borderWidth = metric(kSMCxFrame);
        borderHeight = metric(kSMCyFrame);
        break;
    default:
        break;
    }
}

CStr* CWinSorvexWindow::GetTitle(CStr* into) {
    if (WinWindow()) return GetDisplayTitle(into);
    CStr* out = into ? into : new CStr;
    if (pendingTitle)
        *out = *pendingTitle;
    else
        out->Set(nullptr, 0, 0);
    return out;
}

void CWinSorvexWindow::SetTitle(const CStr& text) {
    if (WinWindow()) {
        SetDisplayTitle(text);
        return;
    }
    CStr* replaced = pendingTitle;
    pendingTitle = CStr::Create(text);
    if (replaced) replaced->Release();
}

void CWinSorvexWindow::Hide(bool show) {
    if (show) {
        if (hideCount <= 0) return;
        --hideCount;
    } else {
        ++hideCount;
    }
    FixVisibility();
}

void CWinSorvexWindow::FixVisibility() {
    HWND window = WinWindow();
    CView* view = View();
    if (!window || !view || !ownsWinWindow) return;
    const bool visible = (GetWindowLongW(window, kGWLStyle) & kWSVisible) != 0;
    if (view->VisibleOnScreen() && hideCount <= 0) {
        if (!visible) VHShowWindow(window, kSWShowNormal);
        return;
    }
    if (!visible) return;
    HWND parent = GetParent(window);
    if (parent && !IsWindowVisible(parent)) return;
    VHShowWindow(window, kSWHide);
}

void CWinSorvexWindow::Select() {
    if (CView* view = View()) view->DispatchSetVisible(true, nullptr);
    if (HWND window = WinWindow()) {
        RunOnMainThread([window] { SetActiveWindow(window); });
        if (gLoom) gLoom->RaisePendingException();
    }
}

bool CWinSorvexWindow::InFront() {
    if (!ApplicationInFront()) return false;
    auto* desktop =
        gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    if (desktop && desktop->Modality()) return FrameworkWindow() == desktop->ModalWindow();
    WINDOWINFO info;
    return WinWindow() && GetWindowInfo(WinWindow(), &info) &&
           info.dwWindowStatus == kWSActiveCaption;
}

bool CWinSorvexWindow::IsAppTarget() const {
    return gFrontWindowAccess == this;
}

void CWinSorvexWindow::BecomeTarget() {
    if (gFrontWindowAccess == this) return;
    CWindow* window = FrameworkWindow();
    CContextTarget* target = window ? window->ContextTarget() : nullptr;
    if (target) {
        if (CWinSorvexWindow* previous = gFrontWindowAccess) previous->Deactivate();
        gFrontWindowAccess = this;
        target->TakeSelTargeteer(true);
        if (!IsModalWindow()) {
            gTargetWindowAccess = this;
            target->AddTargeteer(&gModelessSelTargeteer);
            gTargetWndTargeteer.SetTargetPiece(window, nullptr);
        }
        target->Activate(true);
    }
    if (window) window->HandleStateChange(0);
}

void CWinSorvexWindow::Deactivate() {
    if (losingTarget) return;
    losingTarget = 1;
    try {
        CWindow* window = FrameworkWindow();
        if (CContextTarget* target = window ? window->ContextTarget() : nullptr)
            target->Activate(false);
        if (window) window->HandleStateChange(0);
    } catch (...) {
        losingTarget = 0;
        throw;
    }
    losingTarget = 0;
}

void CWinSorvexWindow::ActivationChanged(uint16_t state, HWND) {
    CWindow* window = FrameworkWindow();
    if (!window) return;
    if (state) {
        if (window->ContextTarget() || IsModalWindow())
            gFrontWndTargeteer.SetTargetPiece(window, nullptr);
        if (gFrontWindowAccess != this)
            BecomeTarget();
        else
            window->HandleStateChange(0);
        return;
    }
    if (gFrontWndTargeteer.TargetObject() == window) gFrontWndTargeteer.ClearTargetPiece(false);
    window->HandleStateChange(0);
}

bool ApplicationInFront() {
    CSignal* background = gApplication ? gApplication->SwitchSignal() : nullptr;
    return !background || !background->Pending();
}
