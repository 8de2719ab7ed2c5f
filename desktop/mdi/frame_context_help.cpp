// The frame's context help: while the mode is on, WM_HELP for a view shows the balloon of the
// deepest view under the point asked about.
#include "desktop/mdi/mdi_frame.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/windows/help_balloon.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_template.h"

namespace {

// How deep the view under the point is looked for.
constexpr int32_t kHelpHitDepth = 0x7FFF;
constexpr uint16_t kHelpHitFlags = kHitStartsHit;

} // namespace

// Returns false when there is no MDI frame, so the caller must then deal with the message itself.
// The result is written only when HandleHelp returns true.
bool FrameHandlesHelp(CView* view, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    CMDIFrame* frame = DesktopMDIFrame();
    return frame &&
           frame->HandleHelp(view, wParam, reinterpret_cast<const HELPINFO*>(lParam), result);
}

// ---- the frame's context help ----

CMDIFrame::TContextHelpScope::TContextHelpScope(CMDIFrame* f) : frame(f) {
    if (!frame) return;
    // The earlier value is kept rather than assumed false, so scopes can nest: when an inner one
    // ends, the mode stays on for the outer one.
    was = frame->contextHelpMode;
    frame->contextHelpMode = true;
}

CMDIFrame::TContextHelpScope::~TContextHelpScope() {
    if (frame) frame->contextHelpMode = was;
}

bool CMDIFrame::HandleHelp(CView* view, WPARAM, const HELPINFO* info, LRESULT* result) {
    // This test comes before the one for info, so a null info throws only while the mode is on.
    if (!contextHelpMode) return false;
    if (!info) ThrowError(kStatusMissing);
    if (!view) return false;
    TempRef<Sorvex::Win::IWinWindowAccess> access(
        static_cast<Sorvex::Win::IWinWindowAccess*>(view->AcquireInterface(IID_IWinWindowAccess)));
    HWND window = access ? access->WinWindow() : nullptr;
    if (!window && view == this) window = FrameWindow();
    // GetParent also answers with the owner of an owned popup, so such windows pass; a window with
    // neither parent nor owner is refused unless it is the frame's own.
    if (!window || (!GetParent(window) && window != FrameWindow())) return false;
    // The pointer's place on the screen is a global point: into the view's coordinates.
    ::TPoint point(IntToFixed(info->MousePos.x), IntToFixed(info->MousePos.y));
    view->GlobalToLocal(&point, nullptr, 1);
    ShowHelpAt(view, &point, &info->MousePos);
    if (result) *result = 1;
    return true;
}

void CMDIFrame::ShowHelpAt(CView* view, const ::TPoint* point, const POINT* screen) {
    if (!view) return;
    CView* asked = view;
    ::TPoint anchor;
    if (point) {
        TViewHitTest test;
        test.point = *point;
        test.message = kHitTestEveryView;
        // If nothing is hit, the view passed in stays the one asked.
        if (CView* hit = view->FindViewAt(&test, kHelpHitDepth, kHelpHitFlags)) asked = hit;
        if (screen) {
            anchor = ::TPoint(IntToFixed(screen->x), IntToFixed(screen->y));
        } else {
            anchor = *point;
            view->LocalToGlobal(&anchor, nullptr, 1);
        }
    } else {
        TRect frame;
        view->DispatchSizeInfo(CView::kSizeOuterFrame, &frame);
        // The outer frame is in the superview's coordinates, so its middle is made global through
        // the superview and not through the view.
        anchor = ::TPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        if (CView* super = view->SuperView()) super->LocalToGlobal(&anchor, nullptr, 1);
    }
    const std::u16string text = ViewHelpString(asked, kPropToolTip);
    if (text.empty()) return;
    const std::u16string title = ViewHelpString(asked, kPropStatusHelp);
    TempRef<CStr> shown(new CStr(text.c_str()));
    TempRef<CStr> titled(title.empty() ? nullptr : new CStr(title.c_str()));
    ShowHelpDescription(shown.Get(), titled.Get(), &anchor);
}

void CMDIFrame::ShowHelpDescription(const CStr* text, const CStr* title, const ::TPoint* anchor) {
    if (!text) return;
    const std::u16string shown = text->ToUTF16();
    if (shown.empty()) return;
    POINT at{};
    // The fixed-point anchor is rounded to whole pixels, halves upward: 1.5 is 0x18000, plus
    // 0x8000 gives 0x20000, shifted to 2. The sum is made in 64 bits so that a coordinate near the
    // top of the range can't overflow. Without an anchor the balloon goes to the mouse pointer.
    if (anchor)
        at = POINT{static_cast<int32_t>((static_cast<int64_t>(anchor->x) + 0x8000) >> 16),
                   static_cast<int32_t>((static_cast<int64_t>(anchor->y) + 0x8000) >> 16)};
    else
        GetCursorPos(&at);
    ShowHelpBalloon(shown, title ? title->ToUTF16() : std::u16string(), at, FrameWindow());
}
