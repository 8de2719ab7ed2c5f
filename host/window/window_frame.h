// The frames we draw round windows: how thick each kind of frame is, where the caption and its
// buttons lie, which area a point is in, and the client rectangle that is left inside. The
// frame follows the window's styles; its sizes are the system metrics, so what the metrics
// say, what is hit and what is drawn agree.
#pragma once

#include "host/window/window_types.h"

namespace HostWindow {

struct TFrameLayout {
    int32_t edge = 0;       // the frame on each side
    int32_t clientEdge = 0; // a sunken edge inside the frame
    int32_t caption = 0;    // the caption's height, 0 for none
    int32_t menuBar = 0;    // the menu bar's height under the caption, 0 for none
    int32_t vScroll = 0;    // the width of the vertical scroll bar inside the edges, 0 for none
    int32_t hScroll = 0;    // the height of the horizontal one
    bool smallCaption = false;
    bool sizable = false; // the edges and corners size the window
    bool sysMenuIcon = false;
    bool closeBox = false;
    bool minimizeBox = false;
    bool maximizeBox = false;
    bool helpBox = false;
};

// The caption and its parts, relative to the window's top left corner; an empty rectangle
// for a part the frame does not have.
struct TCaptionParts {
    RECT caption;
    RECT sysMenu;
    RECT close;
    RECT maximize;
    RECT minimize;
    RECT help;
};

TFrameLayout FrameLayoutOf(uint32_t style, uint32_t exStyle);
// The layout of a window's own frame: a top-level whose menu field holds a menu has the menu
// bar's row (kSMCyMenu high) under its caption.
TFrameLayout WindowFrameLayout(uint32_t style, uint32_t exStyle, LONG_PTR menu);
// The menu bar's row, relative to the window's top left corner; empty without one.
RECT MenuBarRectOf(const TFrameLayout& layout, int32_t width);
// The client rectangle inside a window rectangle (in any coordinates).
RECT FrameClient(const TFrameLayout& layout, const RECT& window);
TCaptionParts CaptionPartsOf(const TFrameLayout& layout, int32_t width);
// The vertical or horizontal scroll bar of the frame (WS_VSCROLL, WS_HSCROLL) between the client
// and the edges, relative to the window's top left corner; empty when the frame has none.
RECT FrameScrollBar(const TFrameLayout& layout, int32_t width, int32_t height, bool vertical);
// The hit-test area of a point, all in one coordinate system: the window's rectangle, its
// client rectangle and the point. A maximised window does not size.
int32_t FrameHitTest(const TFrameLayout& layout, const RECT& window, const RECT& client,
                     POINT point, bool maximized);

} // namespace HostWindow
