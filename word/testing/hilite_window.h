// A headless window of stripes with a root view that makes display foci over it: where the
// hilite tests and benchmarks put a word view to read the pixels it inverts.
#pragma once

#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "ui/testing/window_root_view.h"

namespace word_testing {

constexpr char16_t kHiliteWindowClass[] = u"WordViewHiliteTestWindow";
constexpr int32_t kSide = 200;
constexpr int32_t kStripe = 7;

// Stripes of two colours, so that a pixel inverted in the wrong place shows.
inline LRESULT StripedProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMPaint) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        for (int32_t x = 0; x < kSide; x += kStripe)
            HostFillSystemColor(context, RECT{x, 0, x + kStripe, kSide},
                                (x / kStripe) % 2 ? kColorActiveCaption : kColorInactiveCaption);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window's root view: it makes display foci over the window.
using CHiliteRootView = ui_testing::CWindowRootView;

} // namespace word_testing
