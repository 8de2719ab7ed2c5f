/*
 * Runs a native scroll bar and a native trackbar on behalf of framework controls. Settings travel
 * down: the framework's range, position and value are turned into the native control's integers
 * and sent to its window. User action travels back up as reflected scroll messages, which the
 * scroll bar passes to its scroll target and the slider turns into a value for its view. The
 * scroll bar can take its state before its window exists, and it keeps that state until the window
 * is made. The slider computes its native range, style and thumb afresh from the fields that
 * SetRange stores.
 */
#include "desktop/window_behaviors/native_value_controls.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "desktop/window_behaviors/view_overlay_service.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/views/controls/value_controls.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

TClass CWinScrollbar::sClass(kCWinScrollbarClassTag, kCWinControlBehaviorClassTag, 0,
                             &CWinScrollbar::RegisterClass);
TClass CWinSlider::sClass(kCWinSliderClassTag, kCWinControlBehaviorClassTag, 0,
                          &CWinSlider::RegisterClass);

namespace {

// The two mouse button messages have no case in CWinScrollbar::WindowProc, so they go on to the
// base class.
constexpr uint32_t kScrollbarMessages[] = {kWMLButtonDown, kWMLButtonUp, kControlReflectedMessage};
constexpr uint32_t kSliderMessages[] = {kControlReflectedMessage};
// The thumb length: the line height times 1.55 as a 16.16 factor.
constexpr int64_t kThumbFactor = 101581;

// The scroll bar's calls, with the run permission given up around them on another thread.
BOOL ScrollInfoOf(HWND window, SCROLLINFO* info) {
    TPreemptiveSectionWithUI section;
    return GetScrollInfo(window, kSBCtl, info);
}

void SetScrollInfoOf(HWND window, const SCROLLINFO* info) {
    TPreemptiveSectionWithUI section;
    SetScrollInfo(window, kSBCtl, info, 1);
}

// A reflected message carries the number of the original message in wParam and the original
// wParam, with the scroll code in its low word, in lParam.
bool IsScrollRequest(WPARAM message) {
    return message == kWMHScroll || message == kWMVScroll;
}

} // namespace

// ---- the scroll bar ----

void CWinScrollbar::RegisterClass() {
    EnterNativeControlMaker(kScrollbarImplTag, &MakeNativeControlMember<CWinScrollbar>);
}

CWinScrollbar::~CWinScrollbar() {
    if (target) target->Release();
}

IVLUnknown* CWinScrollbar::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IScrollbarImpl) return Hand(&impl, ownCount);
    if (iid == Sorvex::IID_ISimpleLayoutable) return Hand(&layout, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

// 1 means vertical. A view that is not a CScrollbar counts as 0, which CreateWinWindow and
// DesiredSize treat as horizontal.
int32_t CWinScrollbar::Direction() const {
    CView* view = View();
    return CObject::IsA(view, kCScrollbarClassTag) ? static_cast<CScrollbar*>(view)->Direction()
                                                   : 0;
}

void CWinScrollbar::Attach(CControl* scrollbar, uint32_t flags) {
    autoHide = (flags & kAttachScrollAutoHide) ? 1 : 0;
    AddTo(scrollbar);
}

// The behaviour owns one reference to its target. The new interface is acquired before the old one
// is released, so setting the same client again cannot drop its last reference in between, and a
// throw leaves the old target in place. A null client just clears the target.
void CWinScrollbar::SetTarget(IVLUnknown* client) {
    ISorvexScrollEvents* next = nullptr;
    if (client) {
        next = static_cast<ISorvexScrollEvents*>(client->AcquireInterface(IID_ISorvexScrollEvents));
        if (!next) ThrowMissingInterface(IID_ISorvexScrollEvents, "CWinScrollbar::SetTarget");
    }
    if (target) target->Release();
    target = next;
}

void CWinScrollbar::CreateWinWindow(CView* parentWinView) {
    const uint32_t style = kWSChild | (Direction() == 1 ? kSBSVert : kSBSHorz);
    HWND made = MakeNativeControl(parentWinView, kScrollBarClass, style, 0, -1, false);
    if (!made) return;
    SCROLLINFO info;
    info.fMask = kSIFRange | kSIFPage | kSIFDisableNoScroll;
    info.nMin = 0;
    info.nMax = 0;
    info.nPage = 1;
    // Range 0 to 0 is less than the page: the bar turns itself off, and on again once it
    // scrolls. (Turned off by EnableScrollBar it would stay off for good.)
    SetScrollInfoOf(made, &info);
    // The mask is cleared before the call, so state kept from before the window existed is applied
    // once. Parts that were not kept are read back from the range and page set just above.
    const uint32_t kept = std::exchange(keptMask, 0);
    if (kept) SetState(keptMax, keptVisible, keptPos, kept);
}

// Applies the parts named in the mask and ignores the values of the others. The native page is
// visible + 1 because the range includes both ends: with max 100 and visible 30 the page is 31,
// and the last reachable position is 100 - 31 + 1 = 70, which is max - visible.
void CWinScrollbar::SetState(int32_t max, int32_t visible, int32_t pos, uint32_t mask) {
    if (!(mask & kScrollBarAll)) return;
    if (CView* view = View()) Sorvex::Win::NotifyViewOverlays(view);
    HWND window = WinWindow();
    // Without a window the given parts are merged into the kept ones, so a later call that names
    // only the position leaves an earlier kept maximum alone.
    if (!window) {
        if (mask & kScrollBarMax) keptMax = max;
        if (mask & kScrollBarVisible) keptVisible = visible;
        if (mask & kScrollBarPosition) keptPos = pos;
        keptMask |= mask & kScrollBarAll;
        return;
    }
    SCROLLINFO info;
    info.fMask = 0;
    const bool rangeGiven = mask & kScrollBarRange;
    uint32_t page = 0;
    if (rangeGiven) {
        // Range and page are set together below, so when just one is given the other is read from
        // the native bar, with page - 1 turning the page back into visible.
        if ((mask & kScrollBarRange) != kScrollBarRange) {
            SCROLLINFO now;
            now.fMask = kSIFRange | kSIFPage;
            if (ScrollInfoOf(window, &now)) {
                if (!(mask & kScrollBarMax)) max = now.nMax;
                if (!(mask & kScrollBarVisible)) visible = static_cast<int32_t>(now.nPage) - 1;
            }
        }
        page = static_cast<uint32_t>(visible + 1);
        // An empty or negative maximum becomes the range 0 to 0 with position 0.
        if (max <= 0) {
            max = 0;
            pos = 0;
        }
        info.fMask = kSIFRange | kSIFPage;
        info.nMin = 0;
        info.nMax = max;
        info.nPage = page;
        // The same test decides visibility here and enabling below: there is something to scroll
        // when max is at least the page. With max 100, visible 99 gives page 100 and passes, while
        // visible 100 gives page 101 and does not. Both sides are widened because max is signed
        // and page is not.
        if (autoHide)
            if (CView* view = View())
                view->DispatchSetVisible(static_cast<int64_t>(max) >= static_cast<int64_t>(page));
    }
    int32_t oldPos = 0;
    if (mask & kScrollBarPosition) {
        info.fMask |= kSIFPos;
        info.nPos = pos;
    } else {
        // The position is read before the change, because Windows pulls it back into the new range
        // by itself and this is how the move is noticed afterwards.
        SCROLLINFO now;
        now.fMask = kSIFPos;
        if (ScrollInfoOf(window, &now)) oldPos = now.nPos;
    }
    // With nothing to scroll, the caller's position is left out and Windows settles the bar at 0.
    if (rangeGiven && page > static_cast<uint32_t>(max)) info.fMask &= ~kSIFPos;
    info.fMask |= kSIFDisableNoScroll;
    SetScrollInfoOf(window, &info);
    if (rangeGiven) VHEnableWindow(window, static_cast<int64_t>(max) >= static_cast<int64_t>(page));
    // A caller that gave the position already knows it. Otherwise the target hears of a forced
    // move: at position 70 with visible 30, lowering max from 100 to 50 leaves 20 as the last
    // position, so the target gets ScrollTo with 20.
    if (mask & kScrollBarPosition) return;
    SCROLLINFO now;
    now.fMask = kSIFPos;
    if (!ScrollInfoOf(window, &now) || now.nPos == oldPos || !target) return;
    target->ScrollTo(Aggregate(), kScrollToRangeChanged, Direction(), now.nPos, 0);
}

// Each out pointer may be null. All three values are 0 when there is no native window or the query
// fails.
void CWinScrollbar::GetState(int32_t* max, int32_t* visible, int32_t* pos) {
    int32_t m = 0, v = 0, p = 0;
    if (HWND window = WinWindow()) {
        SCROLLINFO info;
        info.fMask = kSIFRange | kSIFPage | kSIFPos;
        if (ScrollInfoOf(window, &info)) {
            m = info.nMax;
            v = static_cast<int32_t>(info.nPage) - 1;
            p = info.nPos;
        }
    }
    if (max) *max = m;
    if (visible) *visible = v;
    if (pos) *pos = p;
}

void CWinScrollbar::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kScrollbarMessages,
                              static_cast<int32_t>(std::size(kScrollbarMessages)));
}

// Needs a target, which WindowProc checks before calling. The request is the original wParam, with
// the code in the low word and a 16-bit position in the high word.
int32_t CWinScrollbar::Scrolled(WPARAM request) {
    const auto code = static_cast<uint32_t>(request & 0xFFFF);
    const int32_t messagePos = static_cast<int16_t>((request >> 16) & 0xFFFF);
    const int32_t direction = Direction();
    IVLUnknown* sender = Aggregate();
    HWND window = WinWindow();
    switch (code) {
    case kSBLineUp:
    case kSBLineDown:
        target->ScrollLine(sender, direction, code == kSBLineDown, 0);
        return kWindowProcHandled;
    case kSBPageUp:
    case kSBPageDown:
        target->ScrollPage(sender, direction, code == kSBPageDown, 0);
        return kWindowProcHandled;
    case kSBThumbPosition:
    case kSBThumbTrack: {
        // The 32-bit position, which the message's 16 bits cannot carry beyond 32767.
        SCROLLINFO info;
        // During a drag the live position is in nTrackPos; nPos is used once the thumb is
        // released. If the query fails, the message's own position stands.
        info.fMask = code == kSBThumbTrack ? kSIFTrackPos : kSIFPos;
        int32_t pos = messagePos;
        if (window && ScrollInfoOf(window, &info))
            pos = code == kSBThumbTrack ? info.nTrackPos : info.nPos;
        target->ScrollTo(sender, code == kSBThumbTrack ? kScrollToTracking : kScrollToReleased,
                         direction, pos, 0);
        return kWindowProcHandled;
    }
    case kSBEndScroll:
        InvalidateInBackBuffer(nullptr);
        return kWindowProcHandled;
    // Other codes count as handled, but the target is not called.
    default:
        return kWindowProcHandled;
    }
}

int32_t CWinScrollbar::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result, TWindowProcContext* context) {
    // Without a target the request goes to the base class instead.
    if (message == kControlReflectedMessage && target && IsScrollRequest(wParam)) {
        *result = 1;
        return Scrolled(static_cast<WPARAM>(lParam));
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

// The system's bar thickness across and twice that along the bar: a 17 pixel vertical bar asks for
// 17 by 34.
POINT CWinScrollbar::DesiredSize() const {
    if (Direction() == 1) {
        const int32_t width = GetSystemMetrics(kSMCxVScroll);
        return POINT{width, 2 * width};
    }
    const int32_t height = GetSystemMetrics(kSMCyHScroll);
    return POINT{2 * height, height};
}

void CWinScrollbar::XLayout::CalcDesires(int8_t, float, int8_t, float, uint32_t,
                                         Sorvex::IAxisConstraints*, bool,
                                         Sorvex::ILayoutResults* results) {
    ReportNativeControlSize(results, behavior->DesiredSize());
}

// ---- the slider ----

void CWinSlider::RegisterClass() {
    EnterNativeControlMaker(kSliderImplTag, &MakeNativeControlMember<CWinSlider>);
}

IVLUnknown* CWinSlider::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISliderImpl) return Hand(&impl, ownCount);
    if (iid == Sorvex::IID_ISimpleLayoutable) return Hand(&layout, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinSlider::Attach(CControl* slider, bool hideIfDoesNotApply) {
    SetHideIfDoesNotApply(hideIfDoesNotApply);
    AddTo(slider);
}

// Maps a value to the nearest native step, from 0 at the minimum to resolution at the far end.
// With range 10 to 20 and 5 steps, resolution is 4 and span 10, so 13 gives floor(0.4 * 3 + 0.5) =
// 1. A zero span would divide by zero, so it gives 0.
int32_t CWinSlider::PositionOf(double value) const {
    if (span == 0.0) return 0;
    return static_cast<int32_t>(std::floor(resolution / span * (value - minimum) + 0.5));
}

// The inverse of PositionOf, up to rounding: in that example position 1 gives 2.5 * 1 + 10 = 12.5.
// A single step leaves resolution 0, and the minimum is the answer.
double CWinSlider::ValueOf(int32_t position) const {
    if (resolution == 0) return minimum;
    return span / resolution * position + minimum;
}

// The span is negative when the range runs downwards, so the bounds are sorted first; std::clamp
// requires low not to exceed high.
double CWinSlider::Clamped(double value) const {
    const double low = std::min(minimum, minimum + span);
    const double high = std::max(minimum, minimum + span);
    return std::clamp(value, low, high);
}

// Native steps between tick marks, by whole division: 100 steps and 10 ticks give 10. The result
// is 0 when there are more ticks than steps, and callers then send no frequency.
int32_t CWinSlider::TickFrequency() const {
    if (ticks <= 0 || tickPlacement == kTBSBoth) return 0;
    return (PositionOf(minimum + span) - PositionOf(minimum)) / ticks;
}

// The fixed-length style is what lets the trackbar accept the thumb length that CreateWinWindow
// sends.
uint32_t CWinSlider::NativeStyle() const {
    uint32_t style = kWSChild | kTBSFixedLength | tickPlacement;
    if (vertical) style |= kTBSVert;
    style |= (ticks != 0 && tickPlacement != kTBSBoth) ? kTBSAutoTicks : kTBSNoTicks;
    return style;
}

// Computed in 16.16 fixed point, rounded after the multiplication and again to whole pixels: a
// line height of 16 gives 24.8 and so 25. The product needs 64 bits.
int32_t CWinSlider::ThumbLength() const {
    const int64_t line = static_cast<int64_t>(NativeControlLineHeight()) << 16;
    const int64_t product = (line * kThumbFactor + 0x8000) >> 16;
    return static_cast<int32_t>((product + 0x8000) >> 16);
}

void CWinSlider::SetRange(double min, double max, int32_t steps, int32_t tickCount,
                          int32_t tickKind, int32_t isVertical) {
    minimum = min;
    span = max - min;
    // N steps have N - 1 intervals, and the native positions run from 0 to that number.
    resolution = static_cast<int16_t>(steps - 1);
    ticks = static_cast<int16_t>(tickCount);
    tickPlacement = tickKind == 2 ? kTBSTop : tickKind == 3 ? kTBSBoth : 0;
    vertical = isVertical;
    // Before the window exists the fields are enough, since CreateWinWindow reads them. Tick
    // placement and orientation are style bits, which are used only when the window is made.
    if (!WinWindow()) return;
    // The trackbar takes both ends in one parameter, the minimum in the low word and the maximum
    // in the high word, so 5 steps give 0x00040000.
    const auto range = static_cast<LPARAM>(
        (static_cast<uint32_t>(static_cast<uint16_t>(PositionOf(minimum + span))) << 16) |
        static_cast<uint16_t>(PositionOf(minimum)));
    SendToControl(kTBMSetRange, 1, range);
    if (const int32_t frequency = TickFrequency())
        SendToControl(kTBMSetTicFreq, static_cast<WPARAM>(frequency), 0);
}

// Values outside the range are moved to its nearer end before the conversion.
void CWinSlider::SetValue(double value) {
    SendToControl(kTBMSetPos, 1, PositionOf(Clamped(value)));
}

void CWinSlider::CreateWinWindow(CView* parentWinView) {
    HWND made = MakeNativeControl(parentWinView, kTrackbarClass, NativeStyle(), 0, -1, false);
    if (!made) return;
    const auto range = static_cast<LPARAM>(
        (static_cast<uint32_t>(static_cast<uint16_t>(PositionOf(minimum + span))) << 16) |
        static_cast<uint16_t>(PositionOf(minimum)));
    VHSendMessageW(made, kTBMSetRange, 0, range);
    if (const int32_t frequency = TickFrequency())
        VHSendMessageW(made, kTBMSetTicFreq, static_cast<WPARAM>(frequency), 0);
    VHSendMessageW(made, kTBMSetThumbLength, static_cast<WPARAM>(ThumbLength()), 0);
}

void CWinSlider::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kSliderMessages,
                              static_cast<int32_t>(std::size(kSliderMessages)));
}

int32_t CWinSlider::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                               LRESULT* result, TWindowProcContext* context) {
    // The low word of lParam is the trackbar's notification code, and codes above the
    // end-of-tracking one are not treated as a change.
    if (message == kControlReflectedMessage && IsScrollRequest(wParam) &&
        (static_cast<uintptr_t>(lParam) & 0xFFFF) <= kTBEndTrack) {
        // The position is asked from the trackbar itself, because only some notification codes
        // carry it in the message. Clamping then keeps floating-point rounding from pushing the
        // value past an end.
        const auto position = static_cast<int32_t>(VHSendMessageW(window, kTBMGetPos, 0, 0));
        const double value = Clamped(ValueOf(position));
        CView* view = View();
        if (CObject::IsA(view, kCSliderClassTag)) static_cast<CSlider*>(view)->ValueChanged(value);
        *result = 1;
    }
    // Unlike the scroll bar, the slider passes the message on to the base class even after
    // reporting the value.
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

// Four thumb lengths along the track and one plus 5 pixels across it: a thumb of 25 gives 100 by
// 30 when horizontal.
POINT CWinSlider::DesiredSize() const {
    const int32_t thumb = ThumbLength();
    return vertical ? POINT{thumb + 5, 4 * thumb} : POINT{4 * thumb, thumb + 5};
}

void CWinSlider::XLayout::CalcDesires(int8_t, float, int8_t, float, uint32_t,
                                      Sorvex::IAxisConstraints*, bool,
                                      Sorvex::ILayoutResults* results) {
    ReportNativeControlSize(results, behavior->DesiredSize());
}
