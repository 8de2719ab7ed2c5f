/*
 * Builds a dotted rectangle from four one-pixel popup windows whose handles live in a single
 * static record. Show registers the window class on first need, makes the edges that are missing
 * and moves the others, so it can be called again for each pointer move. Hide destroys the edges
 * and forgets their handles, and the next Show makes new ones.
 */
#include "desktop/mdi/tear_off_outline.h"

#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t kEdges = 4;
constexpr uint32_t kEdgeStyle = kWSPopup;
constexpr uint32_t kEdgeExStyle = kWSExToolWindow | kWSExTransparent;
constexpr uint32_t kDotInk = 0xFF000000;
constexpr uint32_t kGapInk = 0xFFFFFFFF;

struct TOutline {
    std::array<HWND, kEdges> edges{};
    RECT where{};
    bool shown = false;
};

TOutline& Outline() {
    static TOutline outline;
    return outline;
}

// Every other pixel along the edge is dark, as a focus rectangle is drawn.
void PaintDots(HWND window) {
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    if (!context) return;
    RECT client{};
    GetClientRect(window, &client);
    HostFrameRect(context, client, kGapInk);
    // The longer side gives the direction of the dots, and a square counts as across. With a
    // length of 5, pixels 0, 2 and 4 become dark and 1 and 3 keep the light ink laid down first.
    const bool across = client.right >= client.bottom;
    const int32_t length = across ? client.right : client.bottom;
    for (int32_t k = 0; k < length; k += 2) {
        const RECT dot =
            across ? RECT{k, 0, k + 1, client.bottom} : RECT{0, k, client.right, k + 1};
        HostFrameRect(context, dot, kDotInk);
    }
    EndPaint(window, &paint);
}

LRESULT EdgeProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMPaint:
        PaintDots(window);
        return 0;
    case kWMNCHitTest:
        // Passes the hit on to the window of the same thread underneath, so the outline under the
        // pointer does not catch the drag's mouse messages.
        return kHTTransparent;
    case kWMMouseActivate:
        return kMANoActivate;
    case kWMEraseBkgnd:
        // Claims the background as erased; PaintDots covers the whole edge itself, so a separate
        // erase would only flicker.
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterEdgeClass() {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW description;
    description.lpfnWndProc = EdgeProcedure;
    description.lpszClassName = kTearOffOutlineClassName;
    // A failed registration leaves the flag false, so the next Show tries again.
    registered = RegisterClassExW(&description) != 0;
    return registered;
}

// The edge's rectangle: top, bottom, left, right.
RECT EdgeRect(const RECT& r, int32_t index) {
    // The rectangles share their corner pixels. For {10, 20, 110, 220} they are {10, 20, 110, 21},
    // {10, 219, 110, 220}, {10, 20, 11, 220} and {109, 20, 110, 220}.
    constexpr int32_t e = kTearOffOutlineEdge;
    switch (index) {
    case 0:
        return RECT{r.left, r.top, r.right, r.top + e};
    case 1:
        return RECT{r.left, r.bottom - e, r.right, r.bottom};
    case 2:
        return RECT{r.left, r.top, r.left + e, r.bottom};
    default:
        return RECT{r.right - e, r.top, r.right, r.bottom};
    }
}

} // namespace

namespace TearOffOutline {

void Show(RECT where, HWND owner) {
    TOutline& outline = Outline();
    if (!RegisterEdgeClass()) return;
    // An outline smaller than its edges is drawn at that least size.
    where.right = std::max(where.right, where.left + 2 * kTearOffOutlineEdge);
    where.bottom = std::max(where.bottom, where.top + 2 * kTearOffOutlineEdge);
    for (int32_t k = 0; k < kEdges; ++k) {
        const RECT r = EdgeRect(where, k);
        HWND& edge = outline.edges[static_cast<size_t>(k)];
        // Windows destroys owned popups along with their owner, so a remembered handle may be dead
        // and is then replaced.
        if (edge && !IsWindow(edge)) edge = nullptr;
        if (!edge) {
            edge = CreateWindowExW(kEdgeExStyle, kTearOffOutlineClassName, u"", kEdgeStyle, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top, owner, nullptr,
                                   nullptr, nullptr);
            // An edge that cannot be made is left out and tried again at the next Show; the others
            // still appear.
            if (!edge) continue;
        }
        // New edges pass through here too: they are created without the visible style, and this
        // call shows them without taking the activation.
        SetWindowPos(edge, kHwndTopmost, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     kSWPNoActivate | kSWPShowWindow);
        InvalidateRect(edge, nullptr, 0);
    }
    outline.where = where;
    outline.shown = true;
}

void Hide() {
    TOutline& outline = Outline();
    for (HWND& edge : outline.edges) {
        if (edge && IsWindow(edge)) DestroyWindow(edge);
        edge = nullptr;
    }
    outline.shown = false;
}

bool Shown() {
    return Outline().shown;
}

HWND Edge(int32_t index) {
    if (index < 0 || index >= kEdges || !Outline().shown) return nullptr;
    return Outline().edges[static_cast<size_t>(index)];
}

// Hide leaves the rectangle as it was, so Shown has to be asked whether it still holds.
RECT Where() {
    return Outline().where;
}

} // namespace TearOffOutline
