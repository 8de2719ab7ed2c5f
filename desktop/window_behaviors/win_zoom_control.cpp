#include "desktop/window_behaviors/win_zoom_control.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/window_behaviors/native_controls.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "text/styles/ui_text_styles.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"

#include <cmath>
#include <string>

TClass CWinZoomControl::sClass(kCWinZoomControlClassTag, kCViewBehaviorClassTag, 0,
                               &CWinZoomControl::RegisterClass);

namespace {

// The pass after the view's own drawing: the control draws all of itself then.
constexpr uint16_t kZoomControlDrawPass = 0x4000;
// The text style of the factor and the buttons' signs.
constexpr int32_t kZoomControlTextStyle = 12;
// The frame line and the face of the buttons.
constexpr int kZoomFrameInk = 5;
// The largest percentage shown (the zoom is never near it).
constexpr double kMostShownPercent = 100000.0;

} // namespace

void CWinZoomControl::RegisterClass() {
    EnterNativeControlMaker(kZoomControlImplTag, &MakeNativeControlMember<CWinZoomControl>);
}

CWinZoomControl::CWinZoomControl(const CObject* control, IVLUnknown* outer_)
    : CJoinedViewBehavior(control, kZoomControlDrawPass) {
    JoinAggregate(outer_, "CWinZoomControl");
}

CWinZoomControl::~CWinZoomControl() {
    CViewBehavior::Remove();
}

IVLUnknown* CWinZoomControl::OwnInterface(const TGUID& iid) {
    if (iid == IID_IMivoZoomControlImpl) {
        impl.AddRef();
        return &impl;
    }
    return nullptr;
}

void CWinZoomControl::SetZoomView(CView* view) {
    if (view && View() != view) AddTo(view);
}

void CWinZoomControl::ShowZoom(double factor) {
    double percent = factor * 100.0;
    if (!std::isfinite(percent) || percent < 0) percent = 0;
    if (percent > kMostShownPercent) percent = kMostShownPercent;
    const std::string digits = std::to_string(static_cast<int64_t>(std::floor(percent + 0.5)));
    std::u16string next(digits.begin(), digits.end());
    next += u'%';
    if (next == shown) return;
    shown = next;
    if (CView* view = View()) view->InvalidateView(nullptr);
}

int32_t CWinZoomControl::PartAt(const TPoint& where) const {
    CView* view = View();
    if (!view || where.x < 0 || where.y < 0 || where.x >= view->Size().x ||
        where.y >= view->Size().y)
        return -1;
    const Fixed button = IntToFixed(kZoomControlButtonWidth);
    const Fixed right = view->Size().x;
    if (where.x >= right - button) return kZoomCommandIn;
    if (where.x >= right - 2 * button) return kZoomCommandOut;
    return kZoomCommandToggle;
}

bool CWinZoomControl::DesiredSizeSelf(TLayoutPB* pb) {
    if (!pb) return true;
    pb->desired = TPoint(IntToFixed(kZoomControlFactorWidth + 2 * kZoomControlButtonWidth),
                         IntToFixed(kZoomControlHeight));
    return true;
}

bool CWinZoomControl::DoHitTest(TViewHitTest* test, bool* isHit, bool*, bool* handled) {
    if (!test || test->message != kHitTestEveryView) return false;
    const bool hit = PartAt(test->point) >= 0;
    if (handled) *handled = hit;
    if (isHit) *isHit = hit;
    if (hit && test->rect) *test->rect = TRect(0, 0, View()->Size().x, View()->Size().y);
    return true;
}

int32_t CWinZoomControl::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                         uint8_t, int16_t, int32_t, CMouseCommand*,
                                         TEventData* event) {
    if (!(button & (1 | kTrackLeftButton))) return 0;
    const int32_t part = PartAt(where);
    auto* control = static_cast<CMivoZoomControl*>(View());
    if (part < 0 || !CObject::IsA(control, kCMivoZoomControlClassTag)) return 0;
    // A part acts when the button goes up over it: a press moved off it, or cancelled with
    // Escape, does nothing.
    int32_t releasedOver = -1;
    {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            control, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
        tracker->NoAutoScrolling();
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            if (changes & (kTrackReleased | kTrackReleasedForever)) {
                releasedOver = PartAt(tracker->CurrentPoint());
                break;
            }
            if (changes & kTrackCancelled) break;
        }
    }
    if (releasedOver == part) control->ZoomCommand(part);
    return 1;
}

void CWinZoomControl::Draw(IFocus* focus, uint16_t pass) {
    if (!(pass & kZoomControlDrawPass)) return;
    if (!focus) ThrowError(kStatusMissing);
    CView* view = View();
    if (!view) return;
    const Fixed width = view->Size().x, height = view->Size().y;
    const Fixed button = IntToFixed(kZoomControlButtonWidth);
    RStyle textStyle(UITextStyle(kZoomControlTextStyle));
    const auto drawBox = [&](TRect r, const char16_t* label, bool raised) {
        RShape face(kShapeRect, &r, kShapeCopy);
        face.SetFill(kFillPaint);
        face.SetInk(raised ? kInkBtnFace.Record() : kGrayInks[0].Record());
        focus->DrawShape(face);
        RShape frame(kShapeRect, &r, kShapeCopy);
        frame.SetFill(kFillClosedFrame);
        frame.SetInk(kGrayInks[kZoomFrameInk].Record());
        focus->DrawShape(frame);
        const CStr text(label);
        const Fixed textWidth = textStyle.TextWidth(text);
        TPoint anchor((r.left + r.right - textWidth) / 2, r.bottom - IntToFixed(4));
        RShape shape(&text, &anchor);
        shape.SetStyle(textStyle.Record());
        focus->DrawShape(shape);
    };
    drawBox(TRect(0, 0, width - 2 * button, height), shown.c_str(), false);
    drawBox(TRect(width - 2 * button, 0, width - button, height), u"-", true);
    drawBox(TRect(width - button, 0, width, height), u"+", true);
}
