/*
 * Draws a box view's frame and keeps the box's content inside it. The frame kind set in Init
 * decides both the edge that is drawn and the four insets, which the coordinate conversions and
 * ConvertFrame then use. With a window of its own the box paints the frame on the paint message;
 * without one, Draw paints it through the view's focus. Both ways end in PaintBoxFrame, so the
 * look is the same.
 */
#include "desktop/window_behaviors/win_box_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/services/input_state.h"
#include "desktop/window_procedures/window_procedures.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "ui/views/view.h"

#include <algorithm>
#include <iterator>

using Sorvex::Win::IFocusDCDrawing;
using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kIID_IFocusDCDrawing;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinBoxView::sClass(kCWinBoxViewClassTag, kCWinControlBehaviorClassTag, 0,
                           &CWinBoxView::RegisterClass);

namespace {

constexpr uint32_t kBoxExControlParent = 0x00010000;
// Registered in addition to the base class's messages; WindowProc below handles both.
constexpr uint32_t kBoxMessages[] = {kWMPaint, kWMWindowPosChanging};

// The class is registered once for the program; 0 when that failed.
ATOM BoxViewClass() {
    // The static keeps the atom between calls, as the registration works on its address.
    static ATOM atom = 0;
    return RegisterFrameworkWindowClass(kBoxViewWindowClass, &atom, kColorWindow);
}

bool ListFrame(int16_t kind) {
    return kind == kBoxFrameList || kind == kBoxFrameList3 || kind == kBoxFrameList4;
}

} // namespace

// The order is left, top, right, bottom. An edit frame is 1 pixel on each side, list frames take
// the system's edge size, and any other kind gets zeros. The widths must match the edge from
// BoxFrameEdge, or content would overlap the frame.
void BoxFrameInsets(int16_t kind, int16_t out[4]) {
    std::fill(out, out + 4, int16_t{0});
    if (kind == kBoxFrameEdit) {
        std::fill(out, out + 4, int16_t{1});
    } else if (ListFrame(kind)) {
        out[0] = out[2] = static_cast<int16_t>(GetSystemMetrics(kSMCxEdge));
        out[1] = out[3] = static_cast<int16_t>(GetSystemMetrics(kSMCyEdge));
    }
}

uint32_t BoxFrameEdge(int16_t kind) {
    if (kind == kBoxFrameEdit) return kBdrSunkenInner;
    if (ListFrame(kind)) return kEdgeSunken;
    // Zero means no frame, and PaintBoxFrame then draws nothing.
    return 0;
}

void PaintBoxFrame(HDC context, const RECT& rect, int16_t kind) {
    const uint32_t edge = BoxFrameEdge(kind);
    if (!context || edge == 0) return;
    // DrawEdge wants a writable rectangle, so it gets a copy. The flags name the four sides
    // without the middle, which leaves the content area untouched.
    RECT r = rect;
    DrawEdge(context, &r, edge, kBFRect);
}

void CWinBoxView::RegisterClass() {
    EnterNativeControlMaker(kBoxViewImplTag, &MakeNativeControlMember<CWinBoxView>);
}

IVLUnknown* CWinBoxView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IBoxViewImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinBoxView::Init(CView* box, int16_t k, uint16_t) {
    // Must be set before SetUpFrame, which reads it.
    kind = k;
    // The frame's widths are known before the window is made, so the box lays out its content
    // inside them from the start.
    SetUpFrame();
    AddTo(box);
    // Drawn through the view's focus while it has no window of its own.
    SetDrawMask(static_cast<uint16_t>(DrawMask() | CView::kPassBefore));
}

void CWinBoxView::SetUpFrame() {
    BoxFrameInsets(kind, insets);
}

void CWinBoxView::CreateWinWindow(CView* parentWinView) {
    if (!parentWinView) return;
    const ATOM atom = BoxViewClass();
    // Without its class the box has no window (and no error).
    if (!atom) return;
    // Once the window is made the insets are worked out again, so list frames pick up the current
    // system metrics.
    if (MakeWinWindowW(MakeIntAtom(atom), kWSChild, kBoxExControlParent, nullptr, parentWinView,
                       kNoNativeControlId, 0, &DefWindowProcW))
        SetUpFrame();
}

void CWinBoxView::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kBoxMessages,
                              static_cast<int32_t>(std::size(kBoxMessages)));
}

int32_t CWinBoxView::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result, TWindowProcContext* context) {
    if (message == kWMPaint) {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even for a box without a frame: they validate the window,
        // and without them the paint message would keep coming.
        HDC dc = BeginPaint(window, &paint);
        if (dc && kind != kBoxFrameNone) {
            RECT client;
            GetClientRect(window, &client);
            PaintBoxFrame(dc, client, kind);
        }
        EndPaint(window, &paint);
        *result = 1;
        return kWindowProcHandled;
    }
    if (message == kWMWindowPosChanging && lParam) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // With the no-size bit set, cx and cy carry no meaning and must not be compared.
        if (!(pos->flags & kSWPNoSize)) {
            // The old right and bottom borders are drawn again where the new size leaves them.
            RECT now;
            GetWindowRect(window, &now);
            const int32_t w = now.right - now.left;
            const int32_t h = now.bottom - now.top;
            if (pos->cx != w) {
                // With a right inset of 2, growing from 100 to 140 invalidates 98 to 100, where
                // the old border would otherwise remain. Shrinking to 60 invalidates 58 to 60,
                // where the new border belongs.
                const int32_t x = std::min(pos->cx, w);
                const RECT strip{x - insets[2], 0, x, h};
                InvalidateRect(window, &strip, 1);
            }
            if (pos->cy != h) {
                // The same for the bottom border: growing from 50 to 80 with an inset of 2
                // invalidates rows 48 to 50. The message then still goes to the base class.
                const int32_t y = std::min(pos->cy, h);
                const RECT strip{0, y - insets[3], w, y};
                InvalidateRect(window, &strip, 1);
            }
        }
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinBoxView::Draw(IFocus* focus, uint16_t pass) {
    if (WinWindow()) {
        // A window of its own draws itself, or prints into the back buffer it lies under.
        if (IsUnderBackBuffer()) CWinNativeControl::Draw(focus, pass);
        return;
    }
    // Without a window the frame belongs to the before pass alone; drawing it in other passes
    // would repeat it.
    if (!(pass & CView::kPassBefore) || !focus || kind == kBoxFrameNone) return;
    CView* view = View();
    if (!view) return;
    TempRef<IFocusDCDrawing> drawing(
        static_cast<IFocusDCDrawing*>(focus->AcquireInterface(kIID_IFocusDCDrawing)));
    // A focus that offers no device context drawing leaves the box without a frame.
    if (!drawing) return;
    const RECT r{0, 0, FixedRound(view->Size().x), FixedRound(view->Size().y)};
    HDC dc = drawing->AcquireDC(true);
    // The device context must be given back exactly once, whether the painting returns or throws.
    try {
        PaintBoxFrame(dc, r, kind);
    } catch (...) {
        drawing->ReleaseDC();
        throw;
    }
    drawing->ReleaseDC();
}

bool CWinBoxView::ConvertFrame(TRect* r, bool toFrame) {
    if (!r) return false;
    const Fixed left = IntToFixed(insets[0]), top = IntToFixed(insets[1]);
    const Fixed right = IntToFixed(insets[2]), bottom = IntToFixed(insets[3]);
    // Towards the frame the rectangle grows, otherwise it shrinks to the content. With insets of
    // 2, content from 2 to 98 becomes a frame from 0 to 100, and the other direction undoes it
    // exactly.
    if (toFrame) {
        r->left -= left;
        r->top -= top;
        r->right += right;
        r->bottom += bottom;
    } else {
        r->left += left;
        r->top += top;
        r->right -= right;
        r->bottom -= bottom;
    }
    return true;
}

TPoint CWinBoxView::WinPosToViewPos(POINT p) {
    // The view's origin lies inside the frame: window x 12 with a left inset of 2 is view x 10.
    // The base class is not asked.
    return TPoint(IntToFixed(static_cast<int16_t>(p.x - insets[0])),
                  IntToFixed(static_cast<int16_t>(p.y - insets[1])));
}

TIntPoint CWinBoxView::ViewPosToWinPos(TPoint v) {
    TIntPoint p = static_cast<TIntPoint>(v);
    // Puts back what WinPosToViewPos takes off, so view x 10 becomes window x 12 again.
    p.x += insets[0];
    p.y += insets[1];
    return p;
}
