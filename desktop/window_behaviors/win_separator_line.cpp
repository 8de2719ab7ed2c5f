/*
 * Draws an etched line, with a title when it is horizontal and has one, either in a native window
 * or straight through the view's focus. Window painting, printing and focus drawing all meet in
 * Paint, which picks the font and title and leaves the drawing to PaintSeparatorLine. Init stores
 * the orientation before the behaviour joins its view, and both painting and the desired size
 * depend on it. Sizes are measured with the same routine that positions the line after its title.
 */
#include "desktop/window_behaviors/win_separator_line.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/services/input_state.h"
#include "desktop/window_procedures/window_procedures.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"

#include <iterator>

using Sorvex::Win::IFocusDCDrawing;
using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kIID_IFocusDCDrawing;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinSeparatorLine::sClass(kCWinSeparatorLineClassTag, kCWinControlBehaviorClassTag, 0,
                                 &CWinSeparatorLine::RegisterClass);

namespace {

// WS_CHILD with the low bits of a frame line.
constexpr uint32_t kSeparatorStyle = 0x40000007;
constexpr uint32_t kSeparatorMessages[] = {kWMPaint, kWMPrintClient};

ATOM SeparatorClass() {
    // Static, so that each call hands the same storage to the registration. CreateWinWindow treats
    // a 0 result as a class that could not be registered.
    static ATOM atom = 0;
    return RegisterFrameworkWindowClass(kSeparatorWindowClass, &atom);
}

// The title's measures in the font: its width, and the font's ascent and descent.
struct TTitleMeasure {
    int32_t width = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
};

// Without a context all measures are 0. An empty title still yields the font's ascent and descent,
// with width 0.
TTitleMeasure MeasureTitle(HDC context, const std::u16string& title, HFONT font) {
    TTitleMeasure m;
    if (!context) return m;
    HFONT before = SelectFont(context, font);
    TEXTMETRICW metrics;
    if (GetTextMetricsW(context, &metrics)) {
        m.ascent = metrics.tmAscent;
        m.descent = metrics.tmDescent;
    }
    SIZE size{};
    if (!title.empty() &&
        GetTextExtentPoint32W(context, title.c_str(), static_cast<int32_t>(title.size()), &size))
        m.width = size.cx;
    // The context belongs to the caller, so its former font goes back before returning.
    SelectFont(context, before);
    return m;
}

} // namespace

// The horizontal bit is tested first and wins if both are set. With neither, 2 by 40 is vertical,
// 40 by 2 is horizontal, and a square of 10 by 10 counts as vertical.
bool SeparatorIsVertical(uint16_t orientation, const RECT& r) {
    if (orientation & kSeparatorHorizontal) return false;
    return (orientation & kSeparatorVertical) || (r.bottom - r.top) >= (r.right - r.left);
}

void PaintSeparatorLine(HDC context, const RECT& rect, uint16_t orientation,
                        const std::u16string& title, HFONT font) {
    if (!context) return;
    // A working copy: the title moves its top and left edges, while the caller's rectangle stays
    // as it was.
    RECT r = rect;
    if (SeparatorIsVertical(orientation, r)) {
        // Only the left side of the rectangle is drawn, so the line stands at the left edge
        // however wide the view is. Returning here is what keeps a title off vertical lines.
        DrawEdge(context, &r, kEdgeEtched, kBFLeft);
        return;
    }
    if (!title.empty()) {
        const TTitleMeasure m = MeasureTitle(context, title, font);
        const RECT box{r.left, r.top, r.right, r.top + m.ascent + m.descent};
        HostControls::DrawControlText(context, title, font, box, HostControls::kTextLeft,
                                      static_cast<int32_t>(kColorBtnText));
        // The line runs at half the title's height, from just after it.
        r.top += (m.ascent + m.descent) / 2;
        // With a rectangle starting at 0, 0 and a title 50 wide in a font of ascent 12 and descent
        // 4, the line starts at x = 50 + 2 = 52 and y = 16 / 2 = 8.
        r.left += m.width + kSeparatorTitleGap;
    }
    DrawEdge(context, &r, kEdgeEtched, kBFTop);
}

void CWinSeparatorLine::RegisterClass() {
    EnterNativeControlMaker(kSeparatorLineImplTag, &MakeNativeControlMember<CWinSeparatorLine>);
}

IVLUnknown* CWinSeparatorLine::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISeparatorLineImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinSeparatorLine::Init(CView* line, uint16_t lineFlags, uint16_t controlFlags) {
    SetHideIfDoesNotApply(controlFlags & kAttachHideIfDoesNotApply);
    // Other bits of the line flags are dropped, so the later tests see orientation bits only.
    orientation = static_cast<uint16_t>(lineFlags & (kSeparatorHorizontal | kSeparatorVertical));
    AddTo(line);
    // Drawn through the view's focus while it has no window of its own.
    SetDrawMask(static_cast<uint16_t>(DrawMask() | CView::kPassBefore));
}

// No control and no title both give an empty string, which painting and sizing take as a plain
// line.
std::u16string CWinSeparatorLine::TitleText() {
    CControl* control = Control();
    if (!control) return {};
    TempRef<CStr> title(const_cast<CStr*>(control->AcquireTitle()));
    return title ? title->ToUTF16() : std::u16string();
}

void CWinSeparatorLine::CreateWinWindow(CView* parentWinView) {
    if (!parentWinView) return;
    const ATOM atom = SeparatorClass();
    // Without its class the line has no window and draws nothing.
    if (!atom) return;
    CControl* control = Control();
    // Done before the title is read, so that the window is created with the command's current
    // text.
    if (control) control->UpdateTitleFromCommand(0, nullptr);
    TempRef<CStr> title(control ? const_cast<CStr*>(control->AcquireTitle()) : nullptr);
    // The font is set only if the window was really made.
    if (MakeWinWindowW(MakeIntAtom(atom), kSeparatorStyle, 0, title.Get(), parentWinView,
                       kNoNativeControlId, 0, &DefWindowProcW))
        SetWindowFont(HostDefaultControlFont());
}

void CWinSeparatorLine::InstallMessages(IWindowProcRegistration* registration) {
    // The base class enters its own messages first; the two painting messages are added to them,
    // not put in their place.
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kSeparatorMessages,
                              static_cast<int32_t>(std::size(kSeparatorMessages)));
}

void CWinSeparatorLine::Paint(HDC context, const RECT& rect) {
    // Before there is a window font the default control font is used, the same one DesiredSizeSelf
    // measures with.
    HFONT font = WindowFont() ? WindowFont() : HostDefaultControlFont();
    PaintSeparatorLine(context, rect, orientation, TitleText(), font);
}

int32_t CWinSeparatorLine::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                      LRESULT* result, TWindowProcContext* context) {
    // Under a back buffer the paint message falls through to the base class at the end.
    if (message == kWMPaint && !IsUnderBackBuffer()) {
        ClearRepaintPending();
        // BeginPaint and EndPaint must stay paired even when no context comes back, because the
        // pair marks the window's area as painted. Windows would otherwise keep sending the paint
        // message.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc) {
            RECT client;
            GetClientRect(window, &client);
            // The class has no brush: the parent's face shows behind the line.
            HostFillSystemColor(dc, client,
                                HostControls::AskBackground(window, kWMCtlColorStatic, dc,
                                                            static_cast<int32_t>(kColorBtnFace)));
            Paint(dc, client);
        }
        EndPaint(window, &paint);
        *result = 0;
        return kWindowProcHandled;
    }
    // The context to draw into arrives in wParam and belongs to the sender, so it is not released
    // here. Only the line and title are drawn; no background is filled.
    if (message == kWMPrintClient) {
        RECT client;
        GetClientRect(window, &client);
        Paint(reinterpret_cast<HDC>(wParam), client);
        *result = 0;
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinSeparatorLine::Draw(IFocus* focus, uint16_t pass) {
    if (WinWindow()) {
        // A window of its own draws itself, or prints into the back buffer it lies under.
        if (IsUnderBackBuffer()) CWinNativeControl::Draw(focus, pass);
        return;
    }
    // Drawing happens in one pass only; other passes would draw the line again.
    if (!(pass & CView::kPassBefore) || !focus) return;
    CView* view = View();
    if (!view) return;
    TempRef<IFocusDCDrawing> drawing(
        static_cast<IFocusDCDrawing*>(focus->AcquireInterface(kIID_IFocusDCDrawing)));
    if (!drawing) return;
    // The rectangle starts at 0, 0 and takes its extent from the view's size, rounded from fixed
    // point to whole units.
    const RECT r{0, 0, FixedRound(view->Size().x), FixedRound(view->Size().y)};
    HDC dc = drawing->AcquireDC(true);
    // Painting builds title strings and may throw. The context is given back on that path too
    // before the exception goes on.
    try {
        Paint(dc, r);
    } catch (...) {
        drawing->ReleaseDC();
        throw;
    }
    drawing->ReleaseDC();
}

bool CWinSeparatorLine::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return true;
    // With both sides fixed, the request's desired size is left untouched.
    if (request->kindX == kLayoutPBFixed && request->kindY == kLayoutPBFixed) return true;
    // Only the explicit vertical bit counts here. A line whose direction follows from its shape
    // goes on to the title and the 2 by 2 default below.
    if (orientation & kSeparatorVertical) {
        request->desired = TPoint(IntToFixed(kSeparatorThickness), 0);
        return true;
    }
    const std::u16string title = TitleText();
    if (!title.empty()) {
        // The screen's context serves for measuring, as the line may have no window yet. If there
        // is none, the measures and so the desired size are 0.
        HDC context = GetDC(nullptr);
        const TTitleMeasure m = MeasureTitle(context, title, HostDefaultControlFont());
        if (context) ReleaseDC(nullptr, context);
        request->desired = TPoint(IntToFixed(m.width), IntToFixed(m.ascent + m.descent));
        return true;
    }
    request->desired =
        TPoint((orientation & kSeparatorHorizontal) ? 0 : IntToFixed(kSeparatorThickness),
               IntToFixed(kSeparatorThickness));
    return true;
}
