// One scroll bar, wherever it lies: the "ScrollBar" control's client, or a window's own bar in its
// frame (WS_VSCROLL, WS_HSCROLL). Its range, page and position; its parts along its length; its
// classic look; and the pointer held on it, which repeats on a timer and tracks the thumb. The bar
// moves nothing itself: its site sends the requests.
#pragma once

#include "host/window/controls/control_messages.h"

namespace HostControls {

enum class TScrollPart { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

struct TScrollBarState {
    int32_t min = 0;
    int32_t max = 0;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t trackPos = 0;
    uint32_t disabledArrows = kESBEnableBoth;
    bool disabledForRange = false;         // turned off by kSIFDisableNoScroll
    TScrollPart held = TScrollPart::kNone; // pressed and held under capture
    bool thumbTracking = false;
    bool keepCapture = false; // the window held the capture before the press
    int32_t grab = 0;         // the pointer's offset into the thumb along the bar
    POINT pointer;            // the last pointer position while held
};

// Where a bar lies and how it talks: its rectangle in the coordinates its pointer positions come
// in, its direction, the window that captures and times for it, and how it asks for a scroll and
// shows itself again.
class TScrollBarSite {
public:
    virtual ~TScrollBarSite() = default;
    virtual RECT Area() const = 0;
    virtual bool Vertical() const = 0;
    virtual HWND Window() const = 0;
    virtual uintptr_t Timer() const = 0;
    // Sends WM_HSCROLL or WM_VSCROLL with the code and 16-bit position.
    virtual void Request(uint32_t code, int32_t position) = 0;
    virtual void Redraw() = 0;
};

// Whether anything lies beyond the page.
bool ScrollBarScrolls(const TScrollBarState& bar);
// Whether the pointer and keys reach it: the window enabled and not both arrows off.
bool ScrollBarTakesInput(const TScrollBarSite& site, const TScrollBarState& bar);
// Sets what the record carries (SetScrollInfo's rules); answers the position.
int32_t SetScrollBarInfo(TScrollBarState& bar, const SCROLLINFO& info);
BOOL GetScrollBarInfo(const TScrollBarState& bar, SCROLLINFO* info);
TScrollPart ScrollBarPartAt(const TScrollBarSite& site, const TScrollBarState& bar, POINT point);
// The arrows, the shaft in the colour given and the thumb, in the bar's area.
void PaintScrollBar(HDC context, const TScrollBarSite& site, const TScrollBarState& bar,
                    int32_t shaftColour);

// The pointer held on the bar: a press on a part (capturing the pointer, unless the window holds
// it already), its moves, its release, the repeat timer's tick and the capture lost. Press answers
// false when the point is on no part that takes it.
bool ScrollBarPress(TScrollBarSite& site, TScrollBarState& bar, POINT point);
void ScrollBarTrack(TScrollBarSite& site, TScrollBarState& bar, POINT point);
void ScrollBarRelease(TScrollBarSite& site, TScrollBarState& bar);
void ScrollBarRepeat(TScrollBarSite& site, TScrollBarState& bar);
void ScrollBarCaptureLost(TScrollBarSite& site, TScrollBarState& bar);

} // namespace HostControls
