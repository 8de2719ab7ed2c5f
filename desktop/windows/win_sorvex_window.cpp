/*
 * Ties a CWindow view to its native window: title, frame metrics, visibility, activation,
 * placement and icon. InitWindow joins the view and has the metrics worked out that SizeInfo and
 * ConvertFrame later add or take off; a title set before the native window exists waits in
 * pendingTitle. Activation runs from ActivationChanged to BecomeTarget, which deactivates the
 * former front window through the shared gFrontWindowAccess. ForgetWindow must clear the shared
 * pointers before the object goes. The free functions store a placement in a dictionary, read it
 * back, and make icons from resources.
 */
#include "desktop/windows/win_sorvex_window.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/kernel/handle.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/icons/colour_icon.h"
#include "desktop/services/win_desktop.h"
#include "desktop/window_procedures/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/document.h"
#include "ui/desktop/desktop.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_desktop.h"

#include <algorithm>
#include <cmath>

TClass CWinSorvexWindow::sClass(kCWinSorvexWindowClassTag, kCWinWindowBehaviorClassTag, 0,
                                &CWinSorvexWindow::RegisterClass);

// Both point into the windowAccess member of a live CWinSorvexWindow and hold no reference, so
// ForgetWindow has to clear them. A modal window takes the first one only; the second stays with
// the last modeless window that became the target.
Sorvex::Win::ISorvexWindowAccess* gFrontWindowAccess = nullptr;
Sorvex::Win::ISorvexWindowAccess* gTargetWindowAccess = nullptr;

namespace {

constexpr Fixed kSorvexFixedOne = 0x10000;
// Kinds up to this one that come without a title take the application's standard name.
constexpr int8_t kLastStdNameKind = 30;
// The dialog kind placed a fifth of the spare height from the top (the others a third).
constexpr int8_t kDialogFifthKind = 10;
constexpr int8_t kLastDocumentKind = 90;

// Pixels become 16.16 fixed point, so 3 gives 0x30000. Values outside -32768 to 32767 do not fit
// the format.
Fixed PixelsToFixed(int32_t pixels) {
    return static_cast<Fixed>(pixels * kSorvexFixedOne);
}

// The clamp comes before the cast, which would otherwise wrap: a metric of 300 gives 255, not 44.
uint8_t MetricByte(int32_t index) {
    return static_cast<uint8_t>(std::clamp(GetSystemMetrics(index), 0, 255));
}

// The document the window shows, or null.
CDocument* SorvexWindowDocument(CWindow* window) {
    CObject* data = window ? window->WindowData() : nullptr;
    return data && data->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(data) : nullptr;
}

// The application counts as in the background while its switch signal is pending. With no
// application or no signal the answer is false, so it counts as in front.
bool ApplicationInBackground() {
    CSignal* signal = gApplication ? gApplication->SwitchSignal() : nullptr;
    return signal && signal->Pending();
}

CDesktop* SorvexDesktopView() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

// The window's own copy of a title.
CStr* CloneTitle(const CStr& title) {
    return CStr::Create(title);
}

// The screen (index from 0 and rectangle) that holds most of the frame; the first when none
// does.
int32_t ScreenOfFrame(const TFloatRect& frame, RECT* screen) {
    const std::vector<THostScreen> screens = HostScreens();
    int32_t best = 0;
    // Starting below zero lets the first screen win even when it shares no area with the frame,
    // and the strict comparison leaves a tie with the earlier screen. A frame from 1800 to 2200
    // and 100 high shares 12000 with a screen from 0 to 1920 and 28000 with one from 1920 to 3840,
    // so the answer is index 1.
    double bestArea = -1;
    for (size_t i = 0; i < screens.size(); ++i) {
        const RECT& r = screens[i].bounds;
        const double w =
            std::min<double>(frame.right, r.right) - std::max<double>(frame.left, r.left);
        const double h =
            std::min<double>(frame.bottom, r.bottom) - std::max<double>(frame.top, r.top);
        const double area = (w > 0 && h > 0) ? w * h : 0;
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<int32_t>(i);
        }
    }
    *screen = screens.empty() ? RECT{0, 0, kDefaultScreenWidth, kDefaultScreenHeight}
                              : screens[static_cast<size_t>(best)].bounds;
    return best;
}

// A new window's staggered place from the desktop, in pixels: beside the document windows shown,
// a title bar further across (axis 0) or down (axis 1).
float StaggeredPosition(float extent, int32_t axis, CWindow* window) {
    const Fixed band = static_cast<Fixed>(std::lround(extent * 65536.0f));
    const Fixed at = axis == 0 ? gWindowDesktop->FindHStaggerPos(0, 0, band, 0, window)
                               : gWindowDesktop->FindVStaggerPos(0, 0, band, 0, window);
    return static_cast<float>(at) / 65536.0f;
}

} // namespace

CWinSorvexWindow::CWinSorvexWindow(const CObject* owner) : CWinWindowBehavior(owner) {}

CWinSorvexWindow::CWinSorvexWindow(const CObject* window, IVLUnknown* outer)
    : CWinWindowBehavior(window, 2, outer) {
    SetCanContainWinChilds();
}

// ForgetWindow runs first, while the view can still be asked for its attached views. Clearing both
// dispatching flags gives back the main thread's former state if this window still forced it, and
// the desktop is told to leave the modal state only for a window that entered it.
CWinSorvexWindow::~CWinSorvexWindow() {
    ForgetWindow();
    ForceModalDispatching(false, false);
    if (inModalStack)
        if (auto* desktop = Sorvex::Win::XWinDesktop::Current()) desktop->LeaveModal(this);
    if (pendingTitle) pendingTitle->Release();
    if (icon) DestroyIcon(icon);
}

bool ApplicationInFront() {
    return !ApplicationInBackground();
}

int8_t CWinSorvexWindow::Kind() const {
    CWindow* window = Window();
    return window ? window->Kind() : 0;
}

bool CWinSorvexWindow::IsModalWindow() const {
    CWindow* window = Window();
    return window && window->Modality() != 0;
}

// The view may be of a class other than CWindow, so callers have to be ready for null even when
// View() answers.
CWindow* CWinSorvexWindow::Window() const {
    CView* view = View();
    return view && view->IsA(kCWindowClassTag) ? static_cast<CWindow*>(view) : nullptr;
}

// The two interfaces answered here are members of this object, so their pointers last no longer
// than it does. The caller gets a reference; other interface numbers go to the base class.
IVLUnknown* CWinSorvexWindow::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    IVLUnknown* answer = nullptr;
    if (iid == IID_IWindowImpl)
        answer = &windowImpl;
    else if (iid == Sorvex::Win::IID_ISorvexWindowAccess)
        answer = &windowAccess;
    if (!answer) return CWinWindowBehavior::DoAcquireInterface(iid, ownCount);
    if (ownCount) *ownCount = false;
    answer->AddRef();
    return answer;
}

int32_t CWinSorvexWindow::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    if (tag == kPropWindowTarget && !parameter && out) {
        out->Set(kTypeBoolean, targetProperty ? 1 : 0);
        return kPropAnswered;
    }
    return CWinWindowBehavior::GetProperty(tag, out, parameter, flag);
}

bool CWinSorvexWindow::HierachyChange(THierachyInfo* info, int32_t mode) {
    const bool answer = CWinWindowBehavior::HierachyChange(info, mode);
    // The walk goes over a copy of the list, because a view told of the change may attach or
    // detach views, and DetachView erases from the list or deletes it.
    if (attachedViews)
        for (CView* v : std::vector<CView*>(*attachedViews))
            v->DispatchHierachyChange(info, mode);
    return answer;
}

// ---- Frame metrics and frame conversion ----

void CWinSorvexWindow::CalcFrameMetrics(CWindow* window) {
    // Everything starts from zero, so metrics of an earlier kind do not linger. A kind with no
    // case below keeps the normal caption and has no borders.
    captionHeight = extraLeft = borderWidth = borderHeight = menuHeight = 0;
    captionHeight = MetricByte(kSMCyCaption);
    switch (window ? window->Kind() : 0) {
    case 10:
    case 20:
    case 40:
    case 60:
        borderWidth = MetricByte(kSMCxDlgFrame) + MetricByte(kSMCxBorder);
        borderHeight = MetricByte(kSMCyDlgFrame) + MetricByte(kSMCyBorder);
        break;
    case 21:
    case 75:
        // These kinds have the dialog borders but no caption, so the height set above is taken
        // back.
        captionHeight = 0;
        borderWidth = MetricByte(kSMCxDlgFrame) + MetricByte(kSMCxBorder);
        borderHeight = MetricByte(kSMCyDlgFrame) + MetricByte(kSMCyBorder);
        break;
    case 80:
    case 81:
    case 82:
        borderWidth = MetricByte(kSMCxEdge) + MetricByte(kSMCxFrame);
        borderHeight = MetricByte(kSMCyEdge) + MetricByte(kSMCyFrame);
        break;
    case 110:
        // The small caption replaces the normal one here and in the next case. The two cases
        // differ in their borders: the thin window border here, the sizing frame there.
        captionHeight = MetricByte(kSMCySmCaption);
        borderWidth = MetricByte(kSMCxBorder);
        borderHeight = MetricByte(kSMCyBorder);
        break;
    case 111:
        captionHeight = MetricByte(kSMCySmCaption);
        borderWidth = MetricByte(kSMCxFrame);
        borderHeight = MetricByte(kSMCyFrame);
        break;
    default:
        break;
    }
}

// The menu's height counts only while the window has a menu. Insets are signed outward from the
// content, so left and top are negative: a border of 3, a caption of 22 and no menu give -3, -25,
// 3, 3.
bool CWinSorvexWindow::SizeInfo(int16_t kind, TRect* out) {
    const int32_t menu = HasMenu() ? menuHeight : 0;
    if (kind == kSizeInfoFrameInsets) {
        *out = TRect(PixelsToFixed(-borderWidth),
                     PixelsToFixed(-(borderHeight + captionHeight + menu)),
                     PixelsToFixed(borderWidth), PixelsToFixed(borderHeight));
        return true;
    }
    if (kind == kSizeInfoNativeFrame) {
        CView* view = View();
        if (!view) return false;
        // Rounds to the nearest pixel with halves going up: 10.5 gives 11 and -10.5 gives -10. The
        // sum is made in 64 bits, so a value near the top of the fixed range does not overflow.
        const auto round = [](Fixed v) {
            return static_cast<int32_t>((static_cast<int64_t>(v) + kSorvexFixedOne / 2) >> 16);
        };
        const int32_t left = round(view->Location().x);
        const int32_t top = round(view->Location().y);
        // The far edges are rounded from the sum of place and size, not from two rounded numbers.
        // A place of 10.4 and a size of 20.4 end at 31, where separate rounding would give 30.
        const int32_t right = round(view->Location().x + view->Size().x);
        const int32_t bottom = round(view->Location().y + view->Size().y);
        *out = TRect(PixelsToFixed(left - borderWidth),
                     PixelsToFixed(top - borderHeight - captionHeight - menu),
                     PixelsToFixed(right + borderWidth), PixelsToFixed(bottom + borderHeight));
        return true;
    }
    return CWinWindowBehavior::SizeInfo(kind, out);
}

// The same amounts are added outward or, with the sign turned, taken off again, so both directions
// cancel out as long as the metrics and the menu stay the same. With borders of 4 and a caption of
// 20, a content frame of 100, 100, 300, 200 becomes 96, 76, 304, 204.
bool CWinSorvexWindow::ConvertFrame(TRect* frame, bool toOuter) {
    const int32_t sign = toOuter ? 1 : -1;
    const int32_t menu = HasMenu() ? menuHeight : 0;
    frame->left -= sign * PixelsToFixed(extraLeft + borderWidth);
    frame->top -= sign * PixelsToFixed(borderHeight + captionHeight + menu);
    frame->right += sign * PixelsToFixed(borderWidth);
    frame->bottom += sign * PixelsToFixed(borderHeight);
    return true;
}

// The caption strip spans the frame's full width and takes in the top border as well as the
// caption; a menu is not counted.
void CWinSorvexWindow::CaptionRect(const TFloatRect* frame, TFloatRect* caption) const {
    *caption = *frame;
    caption->bottom = caption->top + static_cast<float>(borderHeight + captionHeight);
}

// ---- Target and activation ----

void CWinSorvexWindow::BecomeTarget() {
    // Without this test a window already in front would deactivate itself through the pointer
    // below.
    if (gFrontWindowAccess == &windowAccess) return;
    CWindow* window = Window();
    if (!window) return;
    // The window is held to the end, since the targets and the document called below may let go of
    // it.
    TempRef<CWindow> hold(window);
    window->AddRef();
    CContextTarget* target = window->ContextTarget();
    if (target) {
        // The former front window gives up before the pointer moves, and this window's target is
        // activated only after that. A window without a context target skips the block and leaves
        // the former front window as it was.
        if (gFrontWindowAccess) gFrontWindowAccess->Deactivate();
        gFrontWindowAccess = &windowAccess;
        target->TakeSelTargeteer(true);
        // A modal window becomes the front one but does not become the modeless target, so the
        // window behind it keeps that role while the dialog is open.
        if (window->Modality() == 0) {
            gTargetWindowAccess = &windowAccess;
            target->AddTargeteer(&gModelessSelTargeteer);
            gTargetWndTargeteer.SetTargetPiece(window, nullptr);
        }
        target->Activate(true);
    }
    // The document target follows the panel flag alone, so it is set even without a context
    // target; only the document's selection needs one.
    if (window->PanelFlags() & kPanelFlagDocumentTarget) {
        gDocuWndTargeteer.SetTargetPiece(window, nullptr);
        if (target) target->AddTargeteer(&gDocuSelTargeteer);
    }
    if (CDocument* document = SorvexWindowDocument(window)) document->WndTargetChange(window, true);
    window->HandleStateChange(0);
}

void CWinSorvexWindow::Deactivate() {
    // Deactivating a target can lead back here, and the flag stops the second entry. It is cleared
    // on the exception path too, or this window could not be deactivated again.
    if (losingTarget) return;
    losingTarget = true;
    try {
        CWindow* window = Window();
        CDesktop* desktop = SorvexDesktopView();
        const int32_t modality = desktop ? desktop->Modality() : 0;
        if (window) {
            CContextTarget* target = window->ContextTarget();
            bool keep = false;
            if (target) {
                // When the top selection belongs to a view in another window, the target stays
                // active and the document is not told of a loss.
                CSelection* top = target->TopSelection();
                CObject* owner = top ? top->OwnerObject() : nullptr;
                if (owner && owner->IsA(kCViewClassTag)) {
                    CView* ownerWindow = static_cast<CView*>(owner)->GetWindow();
                    keep = ownerWindow && ownerWindow != window;
                }
            } else if (CSelection* temp = gTempSelTargeteer.TemporarySelection(nullptr);
                       temp && modality != 0) {
                // A window with no context target of its own may, in a modal state, still hold the
                // temporary selection. If the selection's owner lies in this window, that
                // selection's target is the one to deactivate.
                CObject* owner = temp->OwnerObject();
                if (owner && owner->IsA(kCViewClassTag) &&
                    static_cast<CView*>(owner)->GetWindow() == window)
                    target = temp->ContextTarget();
            }
            if (!keep) {
                if (target) target->Activate(false);
                if (CDocument* document = SorvexWindowDocument(window))
                    document->WndTargetChange(window, false);
            }
            // The window's state is brought up to date even when its target was kept.
            window->HandleStateChange(0);
        }
    } catch (...) {
        losingTarget = false;
        throw;
    }
    losingTarget = false;
}

// A state other than zero means the window was activated. The document is told in both directions,
// and the two branches undo each other for the front target, the highlight and the modal
// dispatching.
void CWinSorvexWindow::ActivationChanged(uint16_t state, HWND) {
    CWindow* window = Window();
    if (!window) return;
    CDocument* document = SorvexWindowDocument(window);
    const bool modal = window->Modality() != 0;
    if (state != 0) {
        if (document) document->InFrontChange(true, nullptr);
        if (window->ContextTarget() || modal) gFrontWndTargeteer.SetTargetPiece(window, nullptr);
        window->SetHiliteState(kHiliteActive);
        // BecomeTarget returns at once for the window already in front, without reporting a state
        // change, so the other branch reports it.
        if (gFrontWindowAccess != &windowAccess)
            BecomeTarget();
        else
            window->HandleStateChange(0);
        // Only the active half changes; the shown half is passed on as it stands.
        if (modal) ForceModalDispatching(dispatchForShown, true);
        return;
    }
    if (modal) ForceModalDispatching(dispatchForShown, false);
    // Another window may already have become the front target, and its entry must not be cleared.
    if (gFrontWndTargeteer.TargetObject() == window) gFrontWndTargeteer.ClearTargetPiece(false);
    if (document) document->InFrontChange(false, nullptr);
    CDesktop* desktop = SorvexDesktopView();
    // A window that is still the desktop's front one while the application is in front gets its
    // own highlight state, apart from that of the windows behind it.
    const bool front = desktop && desktop->FrontWindow() == window && !ApplicationInBackground();
    window->SetHiliteState(front ? kHiliteFrontInactive : kHiliteInactive);
    window->HandleStateChange(0);
}

void CWinSorvexWindow::ForceModalDispatching(bool shown, bool active) {
    CThread* thread = gLoom ? gLoom->MainThread() : nullptr;
    CMainThread* main =
        thread && thread->IsA(kCMainThreadClassTag) ? static_cast<CMainThread*>(thread) : nullptr;
    const bool before = dispatchForShown || dispatchForActive;
    dispatchForShown = shown;
    dispatchForActive = active;
    const bool now = shown || active;
    if (!main || before == now) return;
    // Shown and active each keep the dispatching forced: the state before the first is
    // restored after the last.
    if (now)
        savedDispatching = main->ForceDispatching();
    else
        main->RestoreDispatching(savedDispatching);
}

// The tests go from the widest to the narrowest. An application in the background has no front
// window; with the low modality bit set, only the desktop's modal window counts; otherwise the
// native window is asked, whose status is 1 while its caption is active.
bool CWinSorvexWindow::InFront() {
    if (ApplicationInBackground()) return false;
    if (CDesktop* desktop = SorvexDesktopView(); desktop && (desktop->Modality() & 1))
        return desktop->ModalWindow() == Window();
    HWND window = WinWindow();
    if (!window) return false;
    WINDOWINFO info{};
    info.cbSize = sizeof(info);
    return GetWindowInfo(window, &info) && info.dwWindowStatus == 1;
}

// ---- Visibility, selecting, title ----

void CWinSorvexWindow::Hide(bool show) {
    // Hiding nests: each call with false adds one and each call with true takes one away, so two
    // hides need two shows. A surplus show is ignored, as a count below zero would swallow the
    // next hide.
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
    // Only a native window this object owns is shown or hidden here.
    if (!window || !view || !ownsWinWindow) return;
    // The style bit tells the window's own state. IsWindowVisible would also answer false when
    // just the parent is hidden, and the window would then be shown again needlessly.
    const bool visible = (GetWindowLongW(window, kGWLStyle) & kWSVisible) != 0;
    if (view->VisibleOnScreen() && hideCount <= 0) {
        if (!visible) VHShowWindow(window, kSWShowNormal);
        return;
    }
    if (!visible) return;
    HWND parent = GetParent(window);
    if (parent && !IsWindowVisible(parent)) return; // it disappears with its parent
    VHShowWindow(window, kSWHide);
}

void CWinSorvexWindow::Select() {
    CView* view = View();
    if (view) view->DispatchSetVisible(true, nullptr);
    HWND window = WinWindow();
    if (!window) return;
    // SetActiveWindow works on windows of the calling thread's message queue, which is why the
    // call goes through the main thread.
    RunOnMainThread([window] { SetActiveWindow(window); });
    if (gLoom) gLoom->RaisePendingException();
}

// The native window's title counts once there is one, before that the pending title, and failing
// both an empty string. With a null argument the caller gets a new string; otherwise the given
// string is filled and returned.
CStr* CWinSorvexWindow::GetTitle(CStr* into) {
    if (WinWindow()) return GetDisplayTitle(into);
    if (pendingTitle) {
        if (!into) return CStr::Create(*pendingTitle);
        *into = *pendingTitle;
        return into;
    }
    if (!into) return CStr::Create("");
    *into = "";
    return into;
}

void CWinSorvexWindow::SetTitle(const CStr& title) {
    if (WinWindow()) {
        SetDisplayTitle(title);
        return;
    }
    // The copy is made before the old title is released, so passing in the pending title itself
    // still works.
    CStr* copy = CloneTitle(title);
    if (pendingTitle) pendingTitle->Release();
    pendingTitle = copy;
}

// The string's ownership passes to the caller, and a second call answers null until another title
// is set.
CStr* CWinSorvexWindow::TakePendingTitle() {
    CStr* title = pendingTitle;
    pendingTitle = nullptr;
    return title;
}

void CWinSorvexWindow::InitWindow(CView* view, uint16_t flags, const CStr* title) {
    if (!view) return;
    view->SetNoDisplay();
    windowFlags = flags;
    CWindow* window = view->IsA(kCWindowClassTag) ? static_cast<CWindow*>(view) : nullptr;
    // A given title comes first, then the application's standard name for kinds up to 30. For
    // other windows nothing replaces a title that is already pending.
    CStr* replacement = nullptr;
    if (title) {
        replacement = CloneTitle(*title);
    } else if (window && window->Kind() <= kLastStdNameKind && gApplication) {
        replacement = CStr::Create("");
        gApplication->GetStdName(0, *replacement);
    }
    if (replacement) {
        if (pendingTitle) pendingTitle->Release();
        pendingTitle = replacement;
    }
    // If a native window is already there, the view takes its place and size from it. The casts to
    // 16 bits keep the pixel numbers within what the fixed format can hold.
    if (HWND adopted = WinWindow()) {
        RECT r{};
        if (VHGetWindowRect(adopted, &r)) {
            view->SetLocation(::TPoint(PixelsToFixed(static_cast<int16_t>(r.left)),
                                       PixelsToFixed(static_cast<int16_t>(r.top))));
            view->SetSizeDirect(::TPoint(PixelsToFixed(static_cast<int16_t>(r.right - r.left)),
                                         PixelsToFixed(static_cast<int16_t>(r.bottom - r.top))));
        }
    }
    AddTo(view);
    // For a view that is not a CWindow the argument is null, which gives the normal caption and no
    // borders.
    CalcFrameMetrics(window);
}

void CWinSorvexWindow::AdoptWinWindow(HWND window) {
    SetWinWindow(window, true);
    // If no registry can be made, the native window is still set but its procedure is not
    // attached.
    TempRef<Sorvex::Win::IWindowProcRegistry> registry(CreateWindowProcRegistry(nullptr, false));
    if (registry) registry->Attach(window);
}

void CWinSorvexWindow::ForgetWindow() {
    // The shared pointers are cleared only when they are this window's, and before the early
    // return, so that this also happens when no views are attached.
    if (gFrontWindowAccess == &windowAccess) gFrontWindowAccess = nullptr;
    if (gTargetWindowAccess == &windowAccess) gTargetWindowAccess = nullptr;
    if (!attachedViews) return;
    CView* view = View();
    std::vector<CView*>* views = attachedViews;
    // The member is cleared before the walk, so a DetachView called while the views are being
    // removed finds no list and leaves the one being walked alone.
    attachedViews = nullptr;
    for (CView* v : *views) {
        if (view) v->RemoveSuperView(view, false);
        // This gives back the reference taken in AttachView, after the view has left its parent.
        v->Release();
    }
    delete views;
}

// A view without a parent is put under the desktop view first. The answer is null when there is no
// view or no desktop.
CView* CWinSorvexWindow::EnsureParentView() {
    CView* view = View();
    if (!view) return nullptr;
    if (CView* super = view->SuperView()) return super;
    CDesktop* desktop = SorvexDesktopView();
    if (!desktop) return nullptr;
    desktop->AddSubView(view, nullptr, 0);
    return view->SuperView();
}

IVLUnknown* CWinSorvexWindow::XWindowImpl::AcquireOwnerInterface() {
    return window->AcquireInterface(Sorvex::IID_IAggregatee);
}

void CWinSorvexWindow::XWindowImpl::InvalidateMousePos(bool setCursor) {
    Sorvex::Win::XWinDesktop* desktop = Sorvex::Win::XWinDesktop::Current();
    if (!desktop) return;
    // While a gesture holds the mouse in this window the cursor is the gesture's, and the
    // tracker asks for it anew when it ends; but a cached view removed from the window, or a
    // window closing, is let go of at once, or the cache would keep what the close frees.
    CObject* tracker = gApplication ? gApplication->MouseTracker() : nullptr;
    CView* cached = desktop->CursorView();
    if (tracker && tracker->IsA(kCMouseTrackerClassTag) &&
        static_cast<CMouseTracker*>(tracker)->TrackView() == window->View() && cached &&
        cached->GetWindow() == window->View() &&
        !(window->Window() && (window->Window()->OptionFlags() & kWindowClosing)))
        return;
    // The cursor is worked out again at the mouse's next move; asking the window under the
    // mouse at once (setCursor) is not done: layout asks so at each change, and a refresh for
    // each made a walk that types into flowing text fail (its capitals lost). The changes that
    // move what lies under a still pointer post a cursor refresh themselves (PostCursorRefresh).
    (void)setCursor;
    desktop->ClearCursorRegion();
}

// ---- Placement ----

void CWinSorvexWindow::PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                                      bool* posValid) {
    *sizeValid = false;
    *posValid = false;
    CWindow* window = Window();
    if (!window) return;
    TRect frame;
    window->DispatchSizeInfo(2, &frame, nullptr);
    // A window with a saved state is recorded only if it was moved or resized and is not docked;
    // otherwise both valid flags stay false.
    if (window->SavedState() != 0 && !(window->PosOrSizeChanged() && window->DockState() == 0))
        return;
    const auto whole = [](Fixed v) {
        return static_cast<int16_t>((static_cast<int64_t>(v) + 0x8000) >> 16);
    };
    // A window of fixed size gets no size recorded, though its position may still be.
    if (sizeable || sizeableAlt) {
        size->x = whole(frame.right - frame.left);
        size->y = whole(frame.bottom - frame.top);
        *sizeValid = true;
    }
    *pos = TWindowPos();
    CView* super = window->SuperView();
    // Without a parent there is nothing to measure the position against, so a size can be valid
    // while the position is not.
    if (!super) return;
    const ::TPoint bounds = super->Size();
    // The quotient is 16.16, and half the divisor is added to round it. A divisor of zero answers
    // with all bits set instead of dividing.
    const auto fraction = [](int64_t a, int64_t b) -> int32_t {
        if (b == 0) return static_cast<int32_t>(0xFFFFFFFF);
        return static_cast<int32_t>(((a << 16) + b / 2) / b);
    };
    // The centre is kept as a share of the parent, so it still fits when the parent has another
    // size. A frame from 100 to 300 in a parent 800 wide has its centre at 200, which gives 0.25,
    // or 16384.
    pos->hCentre = fraction((static_cast<int64_t>(frame.left) + frame.right) / 2, bounds.x);
    pos->vCentre = fraction((static_cast<int64_t>(frame.top) + frame.bottom) / 2, bounds.y);
    // The frame is cut to the parent's area, and a frame wholly outside gives 0 rather than a
    // negative extent.
    const int64_t visW = std::max<int64_t>(0, std::min<int64_t>(frame.right, bounds.x) -
                                                  std::max<int64_t>(frame.left, 0));
    const int64_t visH = std::max<int64_t>(0, std::min<int64_t>(frame.bottom, bounds.y) -
                                                  std::max<int64_t>(frame.top, 0));
    // A fully visible extent would be 65536, one too many for 16 bits, so the share is shifted
    // down by two: full is 16384 and half is 8192.
    pos->visibleWidth = static_cast<uint16_t>(fraction(visW, frame.right - frame.left) >> 2);
    pos->visibleHeight = static_cast<uint16_t>(fraction(visH, frame.bottom - frame.top) >> 2);
    *posValid = true;
}

void CWinSorvexWindow::FlattenGeometry(bool restore, TWindowFlattenPB* pb) {
    // This only writes; a call that restores returns without touching the window.
    if (restore || !pb || !pb->info) return;
    CWindow* window = Window();
    if (!window) return;
    TRect frame;
    window->DispatchSizeInfo(2, &frame, nullptr);
    WriteWindowPlacement(pb->info, frame, sizeable || sizeableAlt);
}

// The position is stored as the distances to the nearer side edge and the nearer of top and
// bottom, with the screen's index. ReadWindowPlacement can thus keep a window near its edge when
// the screen has another size.
void WriteWindowPlacement(Sorvex::IMutableDictionary* info, const TRect& frame, bool withSize) {
    const auto toFloat = [](Fixed v) { return static_cast<float>(v) / kSorvexFixedOne; };
    const TFloatRect r{toFloat(frame.left), toFloat(frame.top), toFloat(frame.right),
                       toFloat(frame.bottom)};
    const auto key = [info](const char* name) { return info->KeyForName(name); };
    if (withSize) {
        info->SetNumber(key(kPlacementWidth), r.right - r.left, false);
        info->SetNumber(key(kPlacementHeight), r.bottom - r.top, false);
    } else {
        // Entries from an earlier write are removed, or the reader would apply an old size to a
        // window that has none to store.
        info->Remove(key(kPlacementWidth));
        info->Remove(key(kPlacementHeight));
    }
    // Without a desktop only the size entries are brought up to date; the screen and the distances
    // stay as they were.
    if (!Sorvex::Win::XWinDesktop::Current()) return;
    RECT screen{};
    info->SetInteger(key(kPlacementScreenIndex), ScreenOfFrame(r, &screen), false);
    const float leftDist = r.left - static_cast<float>(screen.left);
    const float rightDist = static_cast<float>(screen.right) - r.right;
    // Only the nearer side is kept and the other key removed, so the reader finds just one. On a
    // screen from 0 to 1920 a frame from 1500 to 1900 is 20 from the right, and 20 is stored;
    // equal distances also go to the right.
    if (leftDist < rightDist) {
        info->SetNumber(key(kPlacementLeftDist), leftDist, false);
        info->Remove(key(kPlacementRightDist));
    } else {
        info->SetNumber(key(kPlacementRightDist), rightDist, false);
        info->Remove(key(kPlacementLeftDist));
    }
    const float topDist = r.top - static_cast<float>(screen.top);
    const float bottomDist = static_cast<float>(screen.bottom) - r.bottom;
    if (topDist < bottomDist) {
        info->SetNumber(key(kPlacementTopDist), topDist, false);
        info->Remove(key(kPlacementBottomDist));
    } else {
        info->SetNumber(key(kPlacementBottomDist), bottomDist, false);
        info->Remove(key(kPlacementTopDist));
    }
}

// The frame passed in supplies the size when none was stored, and takes the result. It is left
// unchanged when the answer is false, which happens unless there is a distance for each axis.
bool ReadWindowPlacement(Sorvex::IDictionary* info, TRect* frame) {
    if (!info || !frame) return false;
    const auto key = [info](const char* name) { return info->KeyForName(name); };
    bool transient = false;
    const bool hasLeft = info->KindFor(key(kPlacementLeftDist), &transient) != 0;
    const bool hasRight = info->KindFor(key(kPlacementRightDist), &transient) != 0;
    const bool hasTop = info->KindFor(key(kPlacementTopDist), &transient) != 0;
    const bool hasBottom = info->KindFor(key(kPlacementBottomDist), &transient) != 0;
    if ((!hasLeft && !hasRight) || (!hasTop && !hasBottom)) return false;
    const std::vector<THostScreen> screens = HostScreens();
    const int32_t index = info->GetInteger(key(kPlacementScreenIndex), 0);
    // An index that no longer matches a screen, as after a monitor was unplugged, falls back to
    // the first one.
    const RECT screen = screens.empty() ? RECT{0, 0, kDefaultScreenWidth, kDefaultScreenHeight}
                        : index >= 0 && static_cast<size_t>(index) < screens.size()
                            ? screens[static_cast<size_t>(index)].bounds
                            : screens.front().bounds;
    const float values[] = {
        info->GetNumber(key(kPlacementWidth), 0),    info->GetNumber(key(kPlacementHeight), 0),
        info->GetNumber(key(kPlacementLeftDist), 0), info->GetNumber(key(kPlacementRightDist), 0),
        info->GetNumber(key(kPlacementTopDist), 0),  info->GetNumber(key(kPlacementBottomDist), 0)};
    // The numbers are checked before any of them is used, since std::clamp lets a NaN through and
    // std::lround has no specified result for one.
    for (float value : values)
        if (!std::isfinite(value)) return false;
    const float screenWidth = static_cast<float>(screen.right - screen.left);
    const float screenHeight = static_cast<float>(screen.bottom - screen.top);
    const float kept = static_cast<float>(frame->right - frame->left) / kSorvexFixedOne;
    const float keptHeight = static_cast<float>(frame->bottom - frame->top) / kSorvexFixedOne;
    // The upper limit is at least 1, because std::clamp needs its bounds in order.
    const float width =
        std::clamp(info->GetNumber(key(kPlacementWidth), kept), 1.0f, std::max(1.0f, screenWidth));
    const float height = std::clamp(info->GetNumber(key(kPlacementHeight), keptHeight), 1.0f,
                                    std::max(1.0f, screenHeight));
    // The left distance wins if both are present. A right distance of 20 with a width of 400 on a
    // screen from 0 to 1920 gives 1920 - 20 - 400 = 1500.
    float left = hasLeft
                     ? static_cast<float>(screen.left) + info->GetNumber(key(kPlacementLeftDist), 0)
                     : static_cast<float>(screen.right) -
                           info->GetNumber(key(kPlacementRightDist), 0) - width;
    float top = hasTop ? static_cast<float>(screen.top) + info->GetNumber(key(kPlacementTopDist), 0)
                       : static_cast<float>(screen.bottom) -
                             info->GetNumber(key(kPlacementBottomDist), 0) - height;
    // The size was limited to the screen above, so the whole window can be moved inside it,
    // whatever distance was stored.
    left =
        std::clamp(left, static_cast<float>(screen.left), static_cast<float>(screen.right) - width);
    top =
        std::clamp(top, static_cast<float>(screen.top), static_cast<float>(screen.bottom) - height);
    const auto toFixed = [](float v) {
        return static_cast<Fixed>(std::lround(v * kSorvexFixedOne));
    };
    *frame = TRect(toFixed(left), toFixed(top), toFixed(left + width), toFixed(top + height));
    return true;
}

bool CWinSorvexWindow::DefaultPosition(const float* size, float* pos, int32_t* screen) {
    if (!pos) return false;
    CWindow* window = Window();
    const int8_t kind = window ? window->Kind() : 0;
    if (kind <= kLastDialogKeysKind) {
        if (!Sorvex::Win::XWinDesktop::Current() || !size) return false;
        const std::vector<THostScreen> screens = HostScreens();
        const RECT main = screens.empty() ? RECT{0, 0, kDefaultScreenWidth, kDefaultScreenHeight}
                                          : screens.front().bounds;
        const float width = static_cast<float>(main.right - main.left);
        const float height = static_cast<float>(main.bottom - main.top);
        // The window is centred across and sits above the middle. On a screen of 1920 by 1080 a
        // window of 400 by 300 goes to 760, 260, and one of kind 10 to 760, 156.
        const float divisor = kind == kDialogFifthKind ? 5.0f : 3.0f;
        pos[0] = static_cast<float>(main.left) + (width - size[0]) * 0.5f;
        pos[1] = static_cast<float>(main.top) + (height - size[1]) / divisor;
        if (screen) *screen = 0;
        return true;
    }
    // The other windows stagger as the desktop says.
    if ((kind > kLastDocumentKind && !size) || !gWindowDesktop) return false;
    const float w = size ? size[0] : 0;
    const float h = size ? size[1] : 0;
    // Each search gets the extent at right angles to its direction: the height for the place
    // across, the width for the place down.
    pos[0] = StaggeredPosition(h, 0, window);
    pos[1] = StaggeredPosition(w, 1, window);
    if (screen) *screen = 0;
    return true;
}

// ---- Icon ----

bool ReadWindowIconResource(const TResSpec* spec, TColourIconImage* image) {
    if (!spec || !image) return false;
    RItem item;
    // A resource that cannot be loaded is an ordinary answer of false here: the exception is
    // released and goes no further.
    try {
        item.New(kResTypeColourIcon, *spec);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (item.IsEmpty()) return false;
    THandle h;
    item.Lock(&h, false);
    bool read = false;
    if (h.handle) {
        const uint8_t* bytes = h.Lock();
        // A negative size is taken as 0, since the cast would turn it into an enormous length.
        const auto size = static_cast<size_t>(std::max<int32_t>(item.Size(), 0));
        read = bytes && ReadColourIcon(std::span<const uint8_t>(bytes, size), image);
    }
    // The data stay locked only while they are read.
    item.Unlock(&h, false);
    return read;
}

HICON MakeColourIconHandle(const TColourIconImage& image) {
    using HostGraphics::TBitmap;
    HostGraphics::TGraphicsStatus status{};
    std::unique_ptr<TBitmap> colour =
        TBitmap::Create(image.width, image.height, HostGraphics::kPixelFormat32bppARGB, &status);
    std::unique_ptr<TBitmap> mask =
        TBitmap::Create(image.width, image.height, HostGraphics::kPixelFormat32bppARGB, &status);
    if (!colour || !mask) return nullptr;
    // In an icon's mask white lets the screen show through and black marks the icon's own pixels.
    constexpr uint32_t kMaskThrough = 0xFFFFFFFFu;
    constexpr uint32_t kMaskOpaque = 0xFF000000u;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t argb = image.argb[static_cast<size_t>(y) * image.width + x];
            colour->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), argb);
            // Any alpha other than zero counts as part of the icon, so a pixel with alpha 1 gets
            // the opaque mask and only alpha 0 the other.
            mask->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                           (argb >> 24) ? kMaskOpaque : kMaskThrough);
        }
    ICONINFO info;
    info.hbmMask = mask.get();
    info.hbmColor = colour.get();
    return CreateIconIndirect(&info);
}

void SendSmallWindowIcon(HWND window, HICON icon) {
    if (!window) return;
    const auto iconParam = reinterpret_cast<LPARAM>(icon);
    // With a loom the message goes by way of the main thread; before there is one it is sent
    // directly from the calling thread.
    if (gLoom)
        gLoom->SendMainThreadMessage(window, kWMSetIcon, kIconSmall, iconParam);
    else
        SendMessageW(window, kWMSetIcon, kIconSmall, iconParam);
}

void CWinSorvexWindow::SetWindowIcon(const TResSpec* spec) {
    TColourIconImage image;
    // An icon that cannot be read leaves the present one in place.
    if (ReadWindowIconResource(spec, &image)) SetIconImage(image);
}

// The new handle is made first, so a failure changes nothing. The handle stays this object's own:
// the next change or the destructor destroys it.
bool CWinSorvexWindow::SetIconImage(const TColourIconImage& image) {
    HICON made = MakeColourIconHandle(image);
    if (!made) return false;
    if (icon) DestroyIcon(icon);
    icon = made;
    // Without a native window nothing is sent, but the handle is still kept in icon.
    SendSmallWindowIcon(WinWindow(), icon);
    return true;
}

// ---- Views attached by the overlay and non-client containers ----

void CWinSorvexWindow::AttachView(CView* view) {
    CView* window = View();
    if (!view || !window) return;
    if (!attachedViews) attachedViews = new std::vector<CView*>;
    // The list owns one reference to each entry, given back in DetachView or ForgetWindow.
    view->AddRef();
    attachedViews->push_back(view);
    view->AddSuperView(window);
    window->InvalidateMousePos(true);
}

void CWinSorvexWindow::DetachView(CView* view) {
    if (!view || !attachedViews) return;
    auto at = std::find(attachedViews->begin(), attachedViews->end(), view);
    // A view not in the list is left alone, since there is no reference of ours to release.
    if (at == attachedViews->end()) return;
    attachedViews->erase(at);
    CView* window = View();
    // The area is marked for redrawing while the view still has its parent; once removed, it would
    // no longer have a place in the window.
    if (view->VisibleOnScreen()) view->InvalidateView(nullptr);
    if (window) {
        view->RemoveSuperView(window, false);
        window->InvalidateMousePos(true);
    }
    // The release comes after the last use of the view, as it may be the one that destroys it.
    view->Release();
    // An empty list is deleted, so a null pointer means that no views are attached.
    if (attachedViews->empty()) {
        delete attachedViews;
        attachedViews = nullptr;
    }
}
