#include "host/window/window_frame.h"

#include <algorithm>

#include "host/window/menus/menus.h"
#include "host/window/screens.h"

namespace HostWindow {

namespace {

bool Inside(const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
           point.y < rect.bottom;
}

} // namespace

TFrameLayout FrameLayoutOf(uint32_t style, uint32_t exStyle) {
    TFrameLayout layout;
    if (style & kWSThickFrame)
        layout.edge = HostSystemMetric(kSMCxFrame);
    else if ((style & kWSDlgFrame) || (exStyle & kWSExDlgModalFrame))
        layout.edge = HostSystemMetric(kSMCxDlgFrame);
    else if (style & kWSBorder)
        layout.edge = HostSystemMetric(kSMCxBorder);
    if (exStyle & kWSExClientEdge) layout.clientEdge = HostSystemMetric(kSMCxEdge);
    layout.sizable = style & kWSThickFrame;
    if (style & kWSVScroll) layout.vScroll = HostSystemMetric(kSMCxVScroll);
    if (style & kWSHScroll) layout.hScroll = HostSystemMetric(kSMCyHScroll);
    if ((style & kWSCaption) != kWSCaption) return layout;
    layout.smallCaption = exStyle & kWSExToolWindow;
    layout.caption = HostSystemMetric(layout.smallCaption ? kSMCySmCaption : kSMCyCaption);
    if (!(style & kWSSysMenu)) return layout;
    layout.closeBox = true;
    // Children and tool windows carry no system menu icon nor minimise and maximise boxes.
    const bool topLevelFrame = !(style & kWSChild) && !layout.smallCaption;
    layout.sysMenuIcon = topLevelFrame;
    layout.minimizeBox = topLevelFrame && (style & kWSMinimizeBox);
    layout.maximizeBox = topLevelFrame && (style & kWSMaximizeBox);
    layout.helpBox = (exStyle & kWSExContextHelp) && !layout.minimizeBox && !layout.maximizeBox;
    return layout;
}

TFrameLayout WindowFrameLayout(uint32_t style, uint32_t exStyle, LONG_PTR menu) {
    TFrameLayout layout = FrameLayoutOf(style, exStyle);
    if (!(style & kWSChild) && menu && IsMenu(reinterpret_cast<HMENU>(menu)))
        layout.menuBar = HostSystemMetric(kSMCyMenu);
    return layout;
}

RECT MenuBarRectOf(const TFrameLayout& layout, int32_t width) {
    if (!layout.menuBar) return {};
    const int32_t top = layout.edge + layout.caption;
    return {layout.edge, top, std::max(layout.edge, width - layout.edge), top + layout.menuBar};
}

RECT FrameClient(const TFrameLayout& layout, const RECT& window) {
    const int32_t inset = layout.edge + layout.clientEdge;
    RECT client{window.left + inset, window.top + inset + layout.caption + layout.menuBar,
                window.right - inset - layout.vScroll, window.bottom - inset - layout.hScroll};
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}

TCaptionParts CaptionPartsOf(const TFrameLayout& layout, int32_t width) {
    TCaptionParts parts;
    if (!layout.caption) return parts;
    const int32_t top = layout.edge;
    parts.caption = {layout.edge, top, std::max(layout.edge, width - layout.edge),
                     top + layout.caption};
    const int32_t size =
        HostSystemMetric(layout.smallCaption ? kSMCxSmSize : kSMCxSize); // square buttons
    const int32_t buttonTop = top + (layout.caption - size) / 2;
    // Buttons from the right: close, then maximise and minimise, or help.
    int32_t right = parts.caption.right - 1;
    auto place = [&](RECT* part) {
        *part = {right - size, buttonTop, right, buttonTop + size};
        right -= size;
    };
    if (layout.closeBox) {
        place(&parts.close);
        right -= 2; // a gap between the close box and the others
    }
    if (layout.maximizeBox) place(&parts.maximize);
    if (layout.minimizeBox) place(&parts.minimize);
    if (layout.helpBox) place(&parts.help);
    if (layout.sysMenuIcon)
        parts.sysMenu = {parts.caption.left + 1, buttonTop, parts.caption.left + 1 + size,
                         buttonTop + size};
    return parts;
}

RECT FrameScrollBar(const TFrameLayout& layout, int32_t width, int32_t height, bool vertical) {
    const RECT client = FrameClient(layout, {0, 0, width, height});
    if (vertical && layout.vScroll)
        return {client.right, client.top, client.right + layout.vScroll, client.bottom};
    if (!vertical && layout.hScroll)
        return {client.left, client.bottom, client.right, client.bottom + layout.hScroll};
    return {};
}

int32_t FrameHitTest(const TFrameLayout& layout, const RECT& window, const RECT& client,
                     POINT point, bool maximized) {
    if (!Inside(window, point)) return kHTNowhere;
    if (Inside(client, point)) return kHTClient;
    const POINT local{point.x - window.left, point.y - window.top};
    if (Inside(MenuBarRectOf(layout, window.right - window.left), local)) return kHTMenu;
    const int32_t width = window.right - window.left, height = window.bottom - window.top;
    if (Inside(FrameScrollBar(layout, width, height, true), local)) return kHTVScroll;
    if (Inside(FrameScrollBar(layout, width, height, false), local)) return kHTHScroll;
    const TCaptionParts parts = CaptionPartsOf(layout, window.right - window.left);
    if (Inside(parts.caption, local)) {
        if (Inside(parts.close, local)) return kHTClose;
        if (Inside(parts.maximize, local)) return kHTMaxButton;
        if (Inside(parts.minimize, local)) return kHTMinButton;
        if (Inside(parts.help, local)) return kHTHelp;
        if (Inside(parts.sysMenu, local)) return kHTSysMenu;
        return kHTCaption;
    }
    const RECT inner{window.left + layout.edge, window.top + layout.edge,
                     window.right - layout.edge, window.bottom - layout.edge};
    if (!layout.sizable || maximized || Inside(inner, point)) return kHTBorder;
    // Along an edge, the corner areas reach as far as a caption button.
    const int32_t reach = HostSystemMetric(kSMCxSize);
    const bool left = point.x < inner.left;
    const bool right = point.x >= inner.right;
    const bool top = point.y < inner.top;
    const bool bottom = point.y >= inner.bottom;
    const bool nearLeft = point.x < window.left + reach;
    const bool nearRight = point.x >= window.right - reach;
    const bool nearTop = point.y < window.top + reach;
    const bool nearBottom = point.y >= window.bottom - reach;
    if ((top && nearLeft) || (left && nearTop)) return kHTTopLeft;
    if ((top && nearRight) || (right && nearTop)) return kHTTopRight;
    if ((bottom && nearLeft) || (left && nearBottom)) return kHTBottomLeft;
    if ((bottom && nearRight) || (right && nearBottom)) return kHTBottomRight;
    if (left) return kHTLeft;
    if (right) return kHTRight;
    if (top) return kHTTop;
    return kHTBottom;
}

} // namespace HostWindow
