#include "desktop/palettes/docked_view_with_target.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/palettes/palette_service.h"
#include "desktop/windows/floating_window.h"
#include "desktop/windows/win_sorvex_window.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_support.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "host/window/window_manager.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CDockedViewWithTargetImpl::sClass(kCDockedViewWithTargetImplClassTag,
                                         kCDockedViewImplementationClassTag, 0,
                                         &CDockedViewWithTargetImpl::RegisterClass);

namespace {

constexpr uint32_t kWithTargetMessages[] = {kWMNCActivate, kWMNCLButtonUp, kWMClose,
                                            kWMDockedChildClicked, kWMPaletteTakeKeyboard};
// The thinnest caption that still holds a close box.
constexpr int32_t kSmallestCaption = 12;

CDockedViewWithTargetImpl* sActive = nullptr;

// A document window that comes to the front shows the active docked palette inactive.
const bool sDeactivatorInstalled = [] {
    SetDockedPaletteDeactivator([] { CDockedViewWithTargetImpl::Activate(nullptr); });
    return true;
}();

int8_t CaptionHeight() {
    const int32_t height = GetSystemMetrics(kSMCySmCaption);
    return static_cast<int8_t>(height < kSmallestCaption ? kSmallestCaption
                                                         : (height > 64 ? 64 : height));
}

} // namespace

CDockedViewWithTargetImpl::CDockedViewWithTargetImpl(CView* view, IVLUnknown* outer)
    : CDockedViewImplementation(view, outer) {
    SetGripperSize(CaptionHeight());
    if (view) contextTarget = new CContextTarget(view, view);
}

CDockedViewWithTargetImpl::~CDockedViewWithTargetImpl() {
    const bool wasActive = sActive == this;
    Deactivate(this);
    if (CContextTarget* target = contextTarget) {
        // The targeteers it still holds are cleared with it. The palette's views no longer find
        // it once it is let go (giving the target back below reaches them).
        target->MarkClosed();
        target->MakeEmpty();
        contextTarget = nullptr;
        target->Release();
    }
    // The active palette went (its close box): the menus' commands go to the front document
    // window again without waiting for a click into it.
    if (wasActive) {
        try {
            GiveTargetBack();
        } catch (CException* e) {
            e->Release(); // the next click into a window makes it the target
        }
    }
}

void CDockedViewWithTargetImpl::GiveTargetBack() {
    if (gFrontWindowAccess) return;
    CObject* front = gFrontWndTargeteer.TargetObject();
    if (!CObject::IsA(front, kCWindowClassTag)) return;
    CBehavior* behavior = static_cast<CWindow*>(front)->FindBehavior(kCWinSorvexWindowClassTag);
    if (behavior) static_cast<CWinSorvexWindow*>(behavior)->BecomeTarget();
}

bool CDockedViewWithTargetImpl::TargetObject(uint16_t* flags, CContextTarget** target) {
    if (!contextTarget) return false;
    if (flags) *flags = 0;
    if (target) *target = contextTarget;
    return true;
}

CDockedViewWithTargetImpl* CDockedViewWithTargetImpl::ActivePalette() {
    return sActive;
}

void CDockedViewWithTargetImpl::Activate(CDockedViewWithTargetImpl* palette) {
    if (palette == sActive) return;
    CDockedViewWithTargetImpl* before = sActive;
    sActive = palette;
    if (before) before->SetActive(false);
    if (palette) palette->SetActive(true);
}

void CDockedViewWithTargetImpl::Deactivate(CDockedViewWithTargetImpl* palette) {
    if (palette && palette == sActive) sActive = nullptr;
}

bool CDockedViewWithTargetImpl::HiliteLimit(int32_t* limit) {
    if (limit) *limit = hiliteLimit;
    return true;
}

void CDockedViewWithTargetImpl::SetActive(bool on) {
    CView* view = View();
    if (!view) return;
    if (HWND window = WinWindow())
        SendMessageW(window, kWMNCActivate, on ? 1 : 0, 0);
    else
        active = on;
    hiliteLimit = on ? kDockedHiliteActive : kDockedHiliteInactive;
    if (on && contextTarget) {
        // The palette's selection takes the menus' commands from the front window, which
        // takes them back when it becomes the target again.
        if (Sorvex::Win::ISorvexWindowAccess* front = gFrontWindowAccess) {
            gFrontWindowAccess = nullptr;
            front->Deactivate();
        }
        contextTarget->TakeSelTargeteer(true);
        contextTarget->AddTargeteer(&gModelessSelTargeteer);
        contextTarget->Activate(true);
    } else if (!on && contextTarget) {
        contextTarget->Activate(false);
    }
    view->HandleStateChange(0);
    if (on)
        if (HWND window = WinWindow()) SetFocus(window);
}

void CDockedViewWithTargetImpl::ChildClicked(uint32_t) {
    if (!active) Activate(this);
}

RECT CDockedViewWithTargetImpl::CloseBoxOf(const RECT& r) const {
    if (!HasCaption()) return RECT{0, 0, 0, 0};
    const int32_t g = GripperSize();
    const int32_t size = std::clamp(GetSystemMetrics(kSMCxSmSize), 1, g);
    const int32_t top = r.top + kDockedEdge + (g - size) / 2;
    const int32_t right = r.right - kDockedCloseRight;
    return RECT{right - size, top, right, top + size};
}

int32_t CDockedViewWithTargetImpl::HitTestWithClose(const RECT& r, POINT p) const {
    const int32_t hit = HitTest(r, p);
    if (hit != kHTCaption) return hit;
    const RECT box = CloseBoxOf(r);
    if (p.x >= box.left && p.x < box.right && p.y >= box.top && p.y < box.bottom) return kHTClose;
    return hit;
}

void CDockedViewWithTargetImpl::InstallMessages(IWindowProcRegistration* registration) {
    CDockedViewImplementation::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kWithTargetMessages,
                              static_cast<int32_t>(std::size(kWithTargetMessages)));
}

int32_t CDockedViewWithTargetImpl::WindowProc(HWND window, uint32_t message, WPARAM wParam,
                                              LPARAM lParam, LRESULT* result,
                                              TWindowProcContext* context) {
    auto base = [&] {
        return CDockedViewImplementation::WindowProc(window, message, wParam, lParam, result,
                                                     context);
    };
    if (!IsFramed()) return base();
    switch (message) {
    case kWMNCHitTest: {
        RECT r;
        GetWindowRect(window, &r);
        *result = HitTestWithClose(r, UnpackScreenPoint(lParam));
        return kWindowProcHandled;
    }
    case kWMNCActivate:
        active = wParam != 0;
        PaintFrame(window);
        *result = 1;
        return kWindowProcHandled;
    case kWMNCLButtonDown:
        // The close box acts on the button's release; a press anywhere else of the frame moves
        // the palette in its bar, and makes it the active one.
        if (wParam == static_cast<WPARAM>(kHTClose)) {
            *result = 0;
            return kWindowProcHandled;
        }
        ChildClicked(message);
        return base();
    case kWMNCLButtonUp:
        if (wParam == static_cast<WPARAM>(kHTClose)) PostMessageW(window, kWMClose, 0, 0);
        return base();
    case kWMClose:
        // The palette closes through its bar's window, as this window goes with it. It stays
        // as it is shown until then: its content may refuse to go, and a palette that goes
        // stops being the active one as its view goes.
        if (Palette())
            if (HWND bar = BarWindow()) PostMessageW(bar, kWMPaletteClose, Palette()->Tag(), 0);
        *result = 0;
        return kWindowProcHandled;
    case kWMDockedChildClicked:
        // A press anywhere in the palette (its lists too) makes it the active one.
        ChildClicked(static_cast<uint32_t>(wParam));
        *result = 0;
        return kWindowProcHandled;
    case kWMPaletteTakeKeyboard:
        // As a press into it: the palette becomes the active one and takes the keys.
        if (!active) Activate(this);
        SetFocus(PaletteKeyboardWindow(window, wParam));
        *result = 0;
        return kWindowProcHandled;
    default:
        return base();
    }
}

void CDockedViewWithTargetImpl::PaintFrame(HWND window) {
    if (!HasCaption()) {
        CDockedViewImplementation::PaintFrame(window);
        return;
    }
    HDC dc = GetDCEx(window, nullptr, kDCXWindow | kDCXCache | kDCXClipSiblings);
    if (!dc) return;
    RECT r;
    GetWindowRect(window, &r);
    const int32_t w = r.right - r.left;
    const int32_t h = r.bottom - r.top;
    const int32_t g = GripperSize();
    RECT all{0, 0, w, h};
    DrawEdge(dc, &all, kBdrRaisedInner, kBFRect);
    const RECT strip{kDockedEdge, kDockedEdge, w - kDockedEdge, kDockedEdge + g};
    HostFillSystemColor(dc, strip,
                        active ? kColorActiveCaption : static_cast<int32_t>(kColorBtnFace));
    const std::u16string title = Palette() ? Palette()->Title().ToUTF16() : std::u16string();
    HFONT font = HostNonClientFontHandle(THostNonClientFont::kSmallCaption);
    const RECT closeBox = CloseBoxOf(RECT{0, 0, w, h});
    if (!title.empty() && font) {
        const int32_t textHeight = HostControls::LineHeight(font);
        const int32_t top = (g - textHeight) / 2 + 1;
        const RECT box{kDockedTitleLeft, top, closeBox.left - kDockedTitleLeft, top + textHeight};
        HostControls::DrawControlText(dc, title, font, box, 0,
                                      active ? kColorCaptionText : kColorBtnText);
    }
    RECT close = closeBox;
    DrawFrameControl(dc, &close, kDFCCaption, kDFCSCaptionClose);
    ReleaseDC(window, dc);
}
