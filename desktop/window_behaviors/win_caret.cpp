#include "desktop/window_behaviors/win_caret.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/window_access.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/window/caret_blink_time.h"
#include "host/window/painting/line_pens.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstdlib>

using Sorvex::ITimer;
using Sorvex::ITimerService;
using Sorvex::IViewOverlay;
using Sorvex::Win::XWinCaretBlinker;

TClass CWinCaret::sClass(kCWinCaretClassTag, kCViewBehaviorClassTag, 0, &CWinCaret::RegisterClass);

namespace {

constexpr double kMillisecond = 0.001;

TSorvexClassFactoryCreater<CWinCaret> sCaretCreater(Sorvex::kTextCaretClassId);

XWinCaretBlinker* sBlinker = nullptr;

// A 16.16 device coordinate to the nearest pixel, as a signed 16-bit value.
int32_t CaretPixel(Fixed value) {
    return static_cast<int16_t>(static_cast<uint32_t>(value + 0x8000) >> 16);
}

} // namespace

CWinCaret::CWinCaret() : CViewBehavior(nullptr, 0) {}

CWinCaret::~CWinCaret() {
    // A caret let go of while it still blinks leaves the blinker here.
    if (blinking) {
        blinking = 0;
        if (XWinCaretBlinker* blinker = XWinCaretBlinker::Existing()) blinker->Remove(this);
    }
    if (overlay) {
        overlay->Remove();
        overlay->Release();
    }
    if (blackPen) DeleteObject(blackPen);
    if (greyPen) DeleteObject(greyPen);
}

IVLUnknown* CWinCaret::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_ITextCaret) {
        CObject::AddRef();
        return static_cast<Sorvex::ITextCaret*>(this);
    }
    if (iid == Sorvex::IID_IViewOverlayEvents) {
        CObject::AddRef();
        return static_cast<Sorvex::IViewOverlayEvents*>(this);
    }
    return CViewBehavior::AcquireInterface(iid);
}

void CWinCaret::AttachTo(CView* view) {
    AddTo(view);
}

void CWinCaret::SetKind(int32_t k) {
    if (k == static_cast<int8_t>(kind)) return;
    kind = static_cast<uint8_t>(k);
    CView* view = View();
    if (view && view->VisibleOnScreen()) Update();
}

void CWinCaret::Detach() {
    Remove();
}

void CWinCaret::Remove() {
    Stop();
    CViewBehavior::Remove();
}

bool CWinCaret::VisibilityChanges(bool visible, CView*) {
    if (!visible)
        Stop();
    else if (kind != 0)
        Update();
    return false;
}

TRect CWinCaret::Bounds() const {
    return TRect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
                 std::max(start.y, end.y));
}

void CWinCaret::SetPosition(const ::TPoint& top, const ::TPoint& bottom) {
    AddRef();
    TempRef<CWinCaret> hold(this);
    if (overlay) overlay->Hide();
    suspended = 0;
    start = top;
    end = bottom;
    if (overlay) {
        const TRect bounds = Bounds();
        overlay->SetBounds(&bounds);
    }
    CView* view = View();
    if (view && kind != 0 && view->VisibleOnScreen()) Update();
}

void CWinCaret::Suspend(bool suspend) {
    if (!suspend) {
        Stop();
        return;
    }
    suspended = 1;
    if (overlay) overlay->Hide();
}

void CWinCaret::Offset(int32_t dx, int32_t dy) {
    if (std::abs(static_cast<int64_t>(dx)) < kCaretLargestOffset &&
        std::abs(static_cast<int64_t>(dy)) < kCaretLargestOffset) {
        start.x += dx;
        start.y += dy;
        end.x += dx;
        end.y += dy;
        if (overlay) {
            const TRect bounds = Bounds();
            overlay->SetBounds(&bounds);
        }
        return;
    }
    suspended = 1;
    if (overlay) overlay->Hide();
}

void CWinCaret::Update() {
    if (suspended) return;
    // Showing the overlay draws the view, which may let the caret go: it holds itself until
    // its state is written.
    AddRef();
    TempRef<CWinCaret> hold(this);
    switch (kind) {
    case Sorvex::kCaretStopped:
        Stop();
        break;
    case Sorvex::kCaretSteadyGrey:
    case Sorvex::kCaretSteadyBlack:
        if (!overlayMade) MakeOverlay();
        if (blinking) {
            blinking = 0;
            XWinCaretBlinker::Get().Remove(this);
        }
        if (overlay) {
            if (overlay->IsHidden())
                overlay->Show();
            else
                overlay->Refresh();
        }
        break;
    case Sorvex::kCaretBlinking:
        if (!overlayMade) MakeOverlay();
        if (overlay) overlay->Show();
        if (!blinking) {
            // Joining first: a refused timer leaves the caret off the list.
            XWinCaretBlinker::Get().Add(this);
            blinking = 1;
        }
        break;
    default:
        break;
    }
}

void CWinCaret::Stop() {
    if (blinking) {
        blinking = 0;
        XWinCaretBlinker::Get().Remove(this);
    }
    if (overlay) {
        IViewOverlay* going = overlay;
        overlay = nullptr;
        going->Remove();
        going->Release();
    }
    overlayMade = 0;
}

void CWinCaret::MakeOverlay() {
    overlayMade = 1;
    CView* view = View();
    TempRef<Sorvex::Win::IWinBackBuffer> buffer(Sorvex::Win::AcquireViewBackBuffer(view));
    if (!buffer) return;
    const TRect bounds = Bounds();
    auto* made = static_cast<IViewOverlay*>(
        buffer->CreateOverlay(view, &bounds, static_cast<Sorvex::ITextCaret*>(this), 0,
                              XWinCaretBlinker::Get().Phase() == 0, Sorvex::IID_IViewOverlay));
    if (overlay) {
        overlay->Remove();
        overlay->Release();
    }
    overlay = made;
}

void CWinCaret::DrawOverlay(IFocus* focus) {
    if (suspended) return;
    if (!focus) ThrowError(kStatusMissing);
    bool saved = false;
    CView* view = View();
    focus->AddRef();
    TempRef<IFocus> held(focus);
    if (prepareFocus) {
        focus->SaveState();
        saved = true;
    }
    try {
        if (prepareFocus && view && view->SuperView()) {
            TempRef<Sorvex::IVLDeferredClipping> clipping(static_cast<Sorvex::IVLDeferredClipping*>(
                view->SuperView()->AcquireInterface(Sorvex::IID_IVLDeferredClipping)));
            if (clipping) clipping->ApplyClipping(focus, view, 0, 0);
        }
        TempRef<Sorvex::IDisplayFocus> display(static_cast<Sorvex::IDisplayFocus*>(
            focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
        if (!display) ThrowMissingInterface(Sorvex::kIID_IDisplayFocus, "CWinCaret");
        const ::TPoint from = display->LocalToDevice(start);
        const ::TPoint to = display->LocalToDevice(end);
        TempRef<Sorvex::Win::IFocusDCDrawing> drawing(static_cast<Sorvex::Win::IFocusDCDrawing*>(
            focus->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
        if (!drawing) ThrowMissingInterface(Sorvex::Win::kIID_IFocusDCDrawing, "CWinCaret");
        HDC context = drawing->AcquireDC(false);
        HPEN pen = nullptr;
        if (kind == Sorvex::kCaretSteadyGrey) {
            if (!greyPen) greyPen = CreatePen(kPSSolid, 0, kCaretGreyColour);
            pen = greyPen;
        } else if (kind == Sorvex::kCaretSteadyBlack || kind == Sorvex::kCaretBlinking) {
            if (!blackPen) blackPen = CreatePen(kPSSolid, 0, kCaretBlackColour);
            pen = blackPen;
        }
        HPEN before = nullptr;
        if (pen) before = SelectObject(context, pen);
        SetROP2(context, kR2NotXorPen);
        MoveToEx(context, CaretPixel(from.x), CaretPixel(from.y), nullptr);
        LineTo(context, CaretPixel(to.x), CaretPixel(to.y));
        if (pen) SelectObject(context, before);
        drawing->ReleaseDC();
    } catch (...) {
        if (saved) focus->RestoreState();
        throw;
    }
    if (saved) focus->RestoreState();
}

// ---- the blinker ----

namespace Sorvex::Win {

XWinCaretBlinker& XWinCaretBlinker::Get() {
    if (!sBlinker) sBlinker = new XWinCaretBlinker();
    return *sBlinker;
}

XWinCaretBlinker* XWinCaretBlinker::Existing() {
    return sBlinker;
}

void XWinCaretBlinker::End() {
    if (!sBlinker || !sBlinker->carets.empty()) return;
    XWinCaretBlinker* going = sBlinker;
    sBlinker = nullptr;
    going->Release();
}

void XWinCaretBlinker::Add(CWinCaret* caret) {
    StartTimer(HostCaretBlinkMilliseconds() * kMillisecond);
    // Listed once: a second entry would outlive the caret's one removal and leave the blinker
    // a caret that is gone.
    if (std::find(carets.begin(), carets.end(), caret) == carets.end()) carets.push_back(caret);
}

void XWinCaretBlinker::Remove(CWinCaret* caret) {
    auto found = std::find(carets.begin(), carets.end(), caret);
    if (found == carets.end()) return;
    carets.erase(found);
    if (carets.empty()) StopTimer();
}

void XWinCaretBlinker::Fire(ITimer*) {
    phase = phase ? 0 : 1;
    const std::vector<CWinCaret*> now = carets;
    for (CWinCaret* caret : now) {
        // A caret that an earlier one's drawing stopped (or let go of) is passed over.
        if (std::find(carets.begin(), carets.end(), caret) == carets.end()) continue;
        if (caret->Suspended() || !caret->Overlay()) continue;
        if (phase == 1)
            caret->Overlay()->Show();
        else
            caret->Overlay()->Hide();
    }
}

} // namespace Sorvex::Win
