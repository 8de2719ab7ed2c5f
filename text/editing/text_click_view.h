// What a text selection asks of the view a mouse-down lands in: the view's reflow and options,
// its drawing focus, the handles of the selected floating object's frame and their resize, the
// floating objects and text positions under a point, the drag of the selected text, the text's
// own click tracking and the cursor. The word views implement it; the selection decides which
// of them a click needs.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/event_data.h"
#include "text/calculated/calculated_text.h"

#include <cstdint>

class CObject;
class CTextSelList;
class CView;
class IFocus;

// The smallest size a resized floating object keeps in each direction (8 points, 16.16).
constexpr Fixed kMinFloatingSize = 8 << 16;
// The frame handles: the corner, the side edge and the bottom edge.
constexpr int32_t kHandleCorner = 1;
constexpr int32_t kHandleSide = 2;
constexpr int32_t kHandleBottom = 3;
// The modification key group of a resize, and the modification that keeps the proportions.
constexpr uint32_t kModsFrameResize = 0x15E18C7;
constexpr uint32_t kModKeepProportions = 0x15E18D7;
// The set-data message of a resize: the part code and the value type of the new size.
constexpr uint32_t kPartFloatingSize = 0x7D0BA;
constexpr uint32_t kTypeSizeRect = 0x74840;
// The flag byte of a mouse-down: a context click.
constexpr uint8_t kClickContextBits = 0x2 | 0x4;
// The text hit test kind.
constexpr uint32_t kHitTextRange = 0x15E0927;

// The frame a resize by the handle gives when the mouse is at `point`: the frame's origin
// stays, the handle's edges follow the point and keep at least 8 points from the origin. With
// `proportional` (corner only), the axis that moved farther decides the factor by which the
// element's recorded size (`elementSize`) scales both edges.
TRect ResizedFloatingFrame(const TRect& frame, int32_t handle, const TPoint& point,
                           bool proportional, const TPoint& elementSize);

// The outcome of a drag of the selected text.
struct TTextDragResult {
    bool moved = false;     // the drag started (the text was dragged)
    bool released = false;  // the mouse went up
    bool cancelled = false; // the tracking ended early (context bits are cleared)
};

class ITextClickView {
public:
    // The view itself.
    virtual CView* ClickedView() = 0;
    // The reflow the view shows while it is alive, else null; the view's 16-bit options.
    virtual CObject* ClickReflow() = 0;
    virtual uint16_t ClickViewOptions() = 0;
    // The view's drawing focus with a reference, or null.
    virtual IFocus* AcquireClickFocus() = 0;
    // The handle of the selected floating object's frame under the point (0: none, or no
    // frame), with the frame.
    virtual int32_t ClickFrameHandle(const TPoint& point, TRect* frame) = 0;
    // The recorded size of the floating object the selection lies at (false: not a valid one).
    virtual bool FloatingElementSize(CTextSelList* selection, TPoint* size) = 0;
    // Follows the mouse while the frame is resized by the handle, showing the grey feedback;
    // true when the mouse was released, with the last frame in `result`.
    virtual bool TrackFrameResize(IFocus* focus, int32_t handle, const TRect& frame,
                                  const TPoint& elementSize, TRect* result) = 0;
    // The range of a valid floating object under the point (new pointers the caller frees).
    virtual bool FloatingObjectAt(const TPoint& point, TTextRange* range) = 0;
    // The text's range at the point (new pointers the caller frees); `final` as the click's
    // end. False when the point names no position.
    virtual bool TextRangeAt(const TPoint& point, bool final, TTextRange* range) = 0;
    // Drags the selected text until the mouse goes up.
    virtual TTextDragResult TrackTextDrag(CTextSelList* selection, IFocus* focus,
                                          TEventData* event) = 0;
    // The text's own click tracking: characters, words or paragraphs by the click count.
    virtual void TrackTextClick(CTextSelList* selection, const TPoint& point, uint32_t options,
                                uint8_t clicks, TEventData* event) = 0;
    virtual void SetClickCursor(uint32_t cursor) = 0;
    // The selection's context menu at the point.
    virtual void ShowContextMenu(CTextSelList* selection, const TPoint& point) = 0;

protected:
    ~ITextClickView() = default;
};
