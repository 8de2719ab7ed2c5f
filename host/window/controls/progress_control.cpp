// The "msctls_progress32" class: a sunken bar filled in the highlight colour as far as its
// position lies within its range (0 to 100 unless set).
#include <algorithm>

#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"

namespace HostControls {

namespace {

constexpr int32_t kDefaultMax = 100;
constexpr int32_t kDefaultStep = 10;
// The style of a bar that fills from the bottom up.
constexpr uint32_t kPBSVertical = 0x04;

struct TProgress : TControlRecord {
    int32_t min = 0;
    int32_t max = kDefaultMax;
    int32_t pos = 0;
    int32_t step = kDefaultStep;
};

// Sets the position within the range and repaints; answers the one before.
LRESULT MoveTo(HWND window, TProgress& bar, int64_t pos) {
    const int32_t before = bar.pos;
    bar.pos = static_cast<int32_t>(std::clamp<int64_t>(pos, bar.min, bar.max));
    if (bar.pos != before) Redraw(window);
    return before;
}

LRESULT SetRange(HWND window, TProgress& bar, int32_t min, int32_t max) {
    const LRESULT before = PackWords(bar.min, bar.max);
    bar.min = min;
    bar.max = std::max(min, max);
    MoveTo(window, bar, bar.pos);
    Redraw(window);
    return before;
}

void PaintProgress(HWND window, const TProgress& bar, HDC context, const RECT& client) {
    RECT inner = client;
    DrawEdge(context, &inner, kBdrSunkenOuter, kBFRect | kBFMiddle | kBFAdjust);
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    if (range > 0 && bar.pos > bar.min) {
        const bool vertical = StyleOf(window) & kPBSVertical;
        const int64_t length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
        const auto filled = static_cast<int32_t>(length * (bar.pos - bar.min) / range);
        RECT done = inner;
        if (vertical)
            done.top = inner.bottom - filled;
        else
            done.right = inner.left + filled;
        HostFillSystemColor(context, done,
                            IsWindowEnabled(window) ? kColorHighlight : kColorBtnShadow);
    }
}

LRESULT AnswerProgress(HWND window, TProgress& bar, uint32_t message, WPARAM wParam,
                       LPARAM lParam) {
    switch (message) {
    case kPBMSetPos:
        return MoveTo(window, bar, static_cast<int32_t>(wParam));
    case kPBMDeltaPos:
        return MoveTo(window, bar, static_cast<int64_t>(bar.pos) + static_cast<int32_t>(wParam));
    case kPBMGetPos:
        return bar.pos;
    case kPBMSetStep: {
        const int32_t before = bar.step;
        bar.step = static_cast<int32_t>(wParam);
        return before;
    }
    case kPBMStepIt: {
        // Past the end the bar starts again from the beginning.
        int64_t next = static_cast<int64_t>(bar.pos) + bar.step;
        if (next > bar.max) next = bar.min + (next - bar.max);
        return MoveTo(window, bar, next);
    }
    case kPBMSetRange:
        return SetRange(window, bar, static_cast<uint16_t>(lParam),
                        static_cast<uint16_t>(static_cast<uintptr_t>(lParam) >> 16));
    case kPBMSetRange32:
        return SetRange(window, bar, static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    case kPBMGetRange:
        return wParam ? bar.min : bar.max;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ProgressProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TProgress> parts{PaintProgress, AnswerProgress};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
