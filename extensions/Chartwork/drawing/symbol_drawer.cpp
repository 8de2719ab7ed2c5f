#include "extensions/Chartwork/drawing/symbol_drawer.h"

#include "components/styles/draw_style_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

TGSymbol gSymbol;

TGSymbolPB::TGSymbolPB(IFocus* focus_, CDrawStyleList* styles, int16_t inkIndex)
    : focus(focus_), drawStyles(styles) {
    if (styles && inkIndex != 0) styles->GetInk(inkIndex, &backgroundInk);
}

bool TGSymbol::Draw2DLegendSymbol(TGSymbolPB* pb, bool) {
    if (!pb || !pb->focus || !pb->drawStyles) return true;
    TRect box(pb->position.x - pb->legendHalfSize.x, pb->position.y - pb->legendHalfSize.y,
              pb->position.x + pb->legendHalfSize.x, pb->position.y + pb->legendHalfSize.y);
    RShape shape(kShapeRect, &box, kShapeCopy);
    pb->drawStyles->Draw(pb->foreColour, shape, kFillPaint, pb->focus);
    return true;
}
