/*
 * Works out where a sheet of paper lies in a view and paints it there. DrawPaperPreview asks
 * LayoutPaperPreview for the rectangles and then draws from back to front, each shape covering
 * part of the one before. The layout depends on nothing but the state and the view size, and no
 * state is kept between calls.
 */
#include "print/preview/paper_preview.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// The broken line of the printable area: an 8 x 8 diagonal.
constexpr T8Pattern kDiagonal = {{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}};
constexpr uint16_t kHalfGrey = 0x8000;
constexpr uint16_t kFull = 0xFFFF;

// Rounds to the nearest Fixed step instead of cutting off towards zero.
Fixed Scaled(Fixed v, double scale) {
    return static_cast<Fixed>(std::lround(v * scale));
}

RShape Box(const TRect& rect, int16_t fill, const RInk& ink, const RStyle* style) {
    TRect r = rect;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(fill);
    shape.SetInk(ink.Record());
    if (style) shape.SetStyle(style->Record());
    return shape;
}

RInk Grey(uint16_t level) {
    RInk ink;
    ink.SetColor(TDirectColor(kColorRGB, level, level, level));
    return ink;
}

} // namespace

TRect ClampPreviewMargins(const TRect& m) {
    return TRect(std::max(m.left, 0), std::max(m.top, 0), std::min(m.right, 0),
                 std::min(m.bottom, 0));
}

TPaperPreviewLayout LayoutPaperPreview(const TPaperPreviewState& state, TPoint view) {
    TPaperPreviewLayout layout;
    const TRect m = ClampPreviewMargins(state.margins);
    TPoint paper = state.paper;
    TRect margins = m;
    // The margins turn with the paper and keep their signs. Left 18, top 36, right -20, bottom -40
    // become 40, 18, -36, -20 for a positive direction and 36, 20, -40, -18 otherwise.
    if (state.landscape) {
        paper = TPoint(state.paper.y, state.paper.x);
        // Turned as the job turns its margins for display.
        margins = state.landscapeDirection > 0 ? TRect(-m.bottom, m.left, -m.top, m.right)
                                               : TRect(m.top, -m.right, m.bottom, -m.left);
    }
    // In a view 226 wide and high, a paper of 612 x 792 counts as 1000 and gets scale 0.2; one
    // with a side of 2000 gets 0.1.
    const double larger = std::max({static_cast<double>(paper.x), static_cast<double>(paper.y),
                                    static_cast<double>(kPreviewLeastSide)});
    const double room = static_cast<double>(std::min(view.x, view.y)) - kPreviewRoom;
    // A view no larger than the room gives scale 0, which shrinks both rectangles to the view's
    // centre.
    layout.scale = room > 0 ? room / larger : 0;
    const Fixed width = Scaled(paper.x, layout.scale);
    const Fixed height = Scaled(paper.y, layout.scale);
    const Fixed left = (view.x - width) / 2;
    const Fixed top = (view.y - height) / 2;
    layout.paper = TRect(left, top, left + width, top + height);
    // Right and bottom margins are negative, so adding them moves those edges inwards.
    layout.printable =
        TRect(left + Scaled(margins.left, layout.scale), top + Scaled(margins.top, layout.scale),
              left + width + Scaled(margins.right, layout.scale),
              top + height + Scaled(margins.bottom, layout.scale));
    return layout;
}

void DrawPaperPreview(const TPaperPreviewState& state, TPoint view, IFocus* focus,
                      Sorvex::ISorvexIconModel* symbol) {
    if (!focus) return;
    const TPaperPreviewLayout layout = LayoutPaperPreview(state, view);
    TRect shadow = layout.paper;
    // The layout leaves at least 13 free on each side, which holds this shift of 7.
    shadow.left += kPreviewShadowOffset;
    shadow.right += kPreviewShadowOffset;
    shadow.top += kPreviewShadowOffset;
    shadow.bottom += kPreviewShadowOffset;
    focus->DrawShape(Box(shadow, kFillPaint, Grey(kHalfGrey), nullptr));
    focus->DrawShape(Box(layout.paper, kFillPaint, Grey(state.blackPaper ? 0 : kFull), nullptr));
    RStyle broken;
    broken.Set8Pattern(&kDiagonal);
    focus->DrawShape(Box(layout.printable, kFillClosedFrame, Grey(0), &broken));
    if (symbol) {
        ::TPoint size;
        // The symbol keeps its own size, whatever the paper's scale.
        symbol->GetSize(&size);
        const Fixed cx = layout.paper.left + (layout.paper.right - layout.paper.left) / 2;
        const Fixed cy = layout.paper.top + (layout.paper.bottom - layout.paper.top) / 2;
        const ::TRect where(cx - size.x / 2, cy - size.y / 2, cx + size.x / 2, cy + size.y / 2);
        symbol->DrawInRect(&where, focus,
                           (state.option1 ? kPreviewOption1 : 0) |
                               (state.option2 ? kPreviewOption2 : 0));
    }
    // Drawn last, so that neither the symbol nor the broken outline covers the edge.
    RStyle edge;
    edge.SetLineWidth(kPreviewEdgeWidth);
    focus->DrawShape(Box(layout.paper, kFillClosedFrame, Grey(0), &edge));
}
