#include "desktop/window_behaviors/ants.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/values/ink.h"
#include "host/window/menus/menus.h"
#include "ui/views/text_caret_interfaces.h"
#include "ui/desktop/desktop.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using Sorvex::ITimer;
using Sorvex::ITimerService;
using Sorvex::IViewOverlay;
using Sorvex::Win::XWinAntHill;

TClass CWinAnts::sClass(kCWinAntsClassTag, kCViewBehaviorClassTag, 0, &CWinAnts::RegisterClass);

namespace {

TSorvexClassFactoryCreater<CWinAnts> sAntsCreater(Sorvex::kAntsClassId);

XWinAntHill* sHill = nullptr;

// The outline's fill attribute.
constexpr int16_t kOutlineFill = 2;
// Dashes and gaps of about this many pixels; the length of a shape other than a rectangle.
constexpr double kAntPixels = 4.0;
constexpr Fixed kAntLength = 0x40000;
// Fifteen ticks a second.
constexpr double kTickInterval = 1.0 / 15.0;
constexpr uint32_t kMenuLoopMessages[] = {kWMEnterMenuLoop, kWMExitMenuLoop};

// A shape of its own for each drawing: shapes share their records, and the two drawings set
// different inks.
RShape OutlineShape(TRect bounds) {
    RShape outline(kShapeRect, &bounds, kShapeCopy);
    outline.SetFill(kOutlineFill);
    return outline;
}

} // namespace

CWinAnts::CWinAnts() : CViewBehavior(nullptr, 0) {}

CWinAnts::~CWinAnts() {
    // Ants let go of while they still march leave the hill here.
    if (ticking) {
        ticking = false;
        if (XWinAntHill* hill = XWinAntHill::Existing()) hill->Remove(this);
    }
    if (overlay) {
        overlay->Remove();
        overlay->Release();
    }
}

IVLUnknown* CWinAnts::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IAnts) {
        CObject::AddRef();
        return static_cast<Sorvex::IAnts*>(this);
    }
    if (iid == Sorvex::IID_IViewOverlayEvents) {
        CObject::AddRef();
        return static_cast<Sorvex::IViewOverlayEvents*>(this);
    }
    return CViewBehavior::AcquireInterface(iid);
}

void CWinAnts::AttachTo(CView* view) {
    AddTo(view);
    // The next drawing measures the dashes again.
    if (view) seed = int16_t(view->FocusSeed() - 1);
}

void CWinAnts::SetKind(int32_t k) {
    if (k == kind) return;
    kind = k;
    CView* view = View();
    if (view && view->VisibleOnScreen()) Update();
}

void CWinAnts::Remove() {
    Stop();
    CViewBehavior::Remove();
}

bool CWinAnts::VisibilityChanges(bool visible, CView*) {
    if (!visible)
        Stop();
    else if (kind != kAntsNothing)
        Update();
    return false;
}

void CWinAnts::SetShape(const RShape* given, int32_t) {
    if (!given) ThrowError(kStatusMissing);
    AddRef();
    TempRef<CWinAnts> hold(this);
    // The outline keeps a rectangle of its own: the given shape's, or its bounds.
    TRect bounds;
    if (given->Type() != kShapeRect || !given->GetRectangle(&bounds)) given->LocalBounds(&bounds);
    shape = OutlineShape(bounds);
    if (overlay) {
        TRect bounds;
        shape.LocalBounds(&bounds);
        overlay->SetBounds(&bounds);
    }
    CView* view = View();
    if (!view) return;
    seed = int16_t(view->FocusSeed() - 1);
    if (kind != kAntsNothing && view->VisibleOnScreen()) Update();
}

void CWinAnts::Update() {
    if (!shape.Record()) return;
    switch (kind) {
    case kAntsOff:
        Stop();
        break;
    case kAntsStillGrey:
    case kAntsStillBlack:
        if (!overlayMade) MakeOverlay();
        if (overlay) overlay->Show();
        if (ticking) {
            ticking = false;
            XWinAntHill::Get().Remove(this);
        }
        if (overlay) overlay->Refresh();
        break;
    case kAntsMarching:
        if (!overlayMade) MakeOverlay();
        if (overlay) overlay->Show();
        if (!ticking) {
            // Joining first: a refused timer leaves the outline off the list.
            XWinAntHill::Get().Add(this);
            ticking = true;
        }
        break;
    default:
        break;
    }
}

void CWinAnts::Stop() {
    if (ticking) {
        ticking = false;
        XWinAntHill::Get().Remove(this);
    }
    if (overlay) {
        IViewOverlay* going = overlay;
        overlay = nullptr;
        going->Remove();
        going->Release();
    }
    overlayMade = false;
}

void CWinAnts::MakeOverlay() {
    overlayMade = true;
    CView* view = View();
    TempRef<Sorvex::Win::IWinBackBuffer> buffer(Sorvex::Win::AcquireViewBackBuffer(view));
    if (!buffer) return;
    TRect bounds;
    shape.LocalBounds(&bounds);
    auto* made = static_cast<IViewOverlay*>(buffer->CreateOverlay(
        view, &bounds, static_cast<Sorvex::IAnts*>(this), 0, false, Sorvex::IID_IViewOverlay));
    if (overlay) {
        overlay->Remove();
        overlay->Release();
    }
    overlay = made;
}

void CWinAnts::Tick() {
    if (kind != kAntsMarching) return;
    phase -= kFixedOne;
    // A window whose last picture is not on the screen yet gets no new one.
    auto* buffered = dynamic_cast<XWinBackBufferOverlay*>(overlay);
    if (buffered && buffered->BufferBlitPending()) return;
    if (!overlayMade) MakeOverlay();
    // The back buffer draws the outline again with its new phase over the kept picture.
    if (overlay) overlay->Refresh();
}

Fixed CWinAnts::DashLength(double perimeter) {
    const double n = std::floor(perimeter / kAntPixels + 0.5);
    // An outline too short for one dash and one gap: dashes of the usual length.
    if (n < 1) return kAntLength;
    return Fixed(std::floor(perimeter / n * 65536.0 + 0.5));
}

void CWinAnts::DrawAnts(IFocus* to) {
    CView* view = View();
    if (!to || !shape.Record()) return;
    if (!view || view->FocusSeed() != seed || dash == 0) {
        if (view) seed = view->FocusSeed();
        dash = kAntLength;
        TRect r;
        if (shape.GetRectangle(&r)) {
            // The sides as the device shows them.
            TempRef<Sorvex::IDisplayFocus> display(static_cast<Sorvex::IDisplayFocus*>(
                to->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
            ::TPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom},
                                   {r.left, r.bottom}};
            if (display)
                for (::TPoint& p : corners)
                    p = display->LocalToDevice(p);
            double perimeter = 0;
            for (int i = 0; i < 4; ++i) {
                const ::TPoint& a = corners[i];
                const ::TPoint& b = corners[(i + 1) % 4];
                perimeter += std::hypot((double(b.x) - a.x) / 65536.0, (double(b.y) - a.y) / 65536.0);
            }
            dash = DashLength(perimeter);
        }
        TDashDescriptor descriptor;
        descriptor.count = 2;
        descriptor.word = 1;
        descriptor.lengths = {dash, dash};
        style.SetDash(descriptor);
    }
    TRect bounds;
    shape.GetRectangle(&bounds);
    RShape white = OutlineShape(bounds);
    white.SetInk(kWhiteInk.Record());
    to->DrawShape(white);
    style.SetDashPhase(phase);
    RShape dashes = OutlineShape(bounds);
    dashes.SetInk(kind == kAntsStillGrey ? kGrayInks[6].Record() : kBlackInk.Record());
    dashes.SetStyle(style.Record());
    to->DrawShape(dashes);
}

void CWinAnts::DrawOverlay(IFocus* to) {
    if (!to) return;
    to->AddRef();
    TempRef<IFocus> held(to);
    CView* view = View();
    bool saved = false;
    if (clipToSuperView && view && view->SuperView()) {
        to->SaveState();
        saved = true;
        TempRef<Sorvex::IVLDeferredClipping> clipping(static_cast<Sorvex::IVLDeferredClipping*>(
            view->SuperView()->AcquireInterface(Sorvex::IID_IVLDeferredClipping)));
        if (clipping) clipping->ApplyClipping(to, view, 0, 0);
    }
    try {
        DrawAnts(to);
    } catch (...) {
        if (saved) to->RestoreState();
        throw;
    }
    if (saved) to->RestoreState();
}

// ---- the ant hill ----

namespace Sorvex::Win {

XWinAntHill& XWinAntHill::Get() {
    if (!sHill) sHill = new XWinAntHill();
    return *sHill;
}

XWinAntHill* XWinAntHill::Existing() {
    return sHill;
}

void XWinAntHill::End() {
    if (!sHill || !sHill->marching.empty()) return;
    XWinAntHill* going = sHill;
    sHill = nullptr;
    going->Release();
}

XWinAntHill::~XWinAntHill() {
    if (registration) {
        registration->Unregister(this);
        registration->Release();
    }
}

IVLUnknown* XWinAntHill::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IWindowProc) {
        AddRef();
        return static_cast<IWindowProc*>(this);
    }
    return XSharedTicker::AcquireInterface(iid);
}

void XWinAntHill::Add(CWinAnts* ants) {
    StartTimer(kTickInterval);
    marching.push_back(ants);
    CDesktop* desktop =
        gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    if (!registration && desktop)
        if (CWindow* frame = desktop->Frame()) {
            TempRef<IWindowProcRegistration> made(static_cast<IWindowProcRegistration*>(
                frame->AcquireInterface(IID_IWindowProcRegistration)));
            if (made) {
                made->Register(this, false, kMenuLoopMessages, int32_t(std::size(kMenuLoopMessages)));
                registration = made.Get();
                registration->AddRef();
            }
        }
}

void XWinAntHill::Remove(CWinAnts* ants) {
    auto found = std::find(marching.begin(), marching.end(), ants);
    if (found == marching.end()) return;
    marching.erase(found);
    if (!marching.empty()) return;
    StopTimer();
    if (registration) {
        IWindowProcRegistration* going = registration;
        registration = nullptr;
        going->Unregister(this);
        going->Release();
    }
}

void XWinAntHill::Fire(ITimer*) {
    const std::vector<CWinAnts*> now = marching;
    for (CWinAnts* ants : now)
        ants->Tick();
}

int32_t XWinAntHill::WindowProc(HWND, uint32_t message, WPARAM, LPARAM, LRESULT*,
                                TWindowProcContext*) {
    if (message == kWMEnterMenuLoop) StopTimer();
    if (message == kWMExitMenuLoop && !marching.empty()) StartTimer(kTickInterval);
    return kWindowProcPass;
}

} // namespace Sorvex::Win
