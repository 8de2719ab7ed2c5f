#include "extensions/Chartwork/drawing/symbol_drawer.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

#include <cstdlib>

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

namespace {

TRect HiliteSquare(const TPoint& at, const TPoint& half) {
    return TRect(at.x - half.x, at.y - half.y, at.x + half.x, at.y + half.y);
}

Sorvex::IDisplayFocus* DisplayOf(IFocus* focus) {
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!display) ThrowError(kStatusMissing);
    return display;
}

} // namespace

void TGSymbol::DrawHiliteSymbol(IFocus* focus, const TPoint& at, uint8_t mode) {
    const uint8_t m = mode & kCgHiliteModeMask;
    if (!focus || (m != kCgHiliteDimmed && m != kCgHiliteOpaque && m != kCgHiliteOpaqueToo)) return;
    TRect box = HiliteSquare(at, hiliteHalfSize);
    RShape square(kShapeRect, &box, kShapeCopy);
    square.SetFill(kFillPaint);
    square.SetInk(kBlackInk.Record());
    if (m != kCgHiliteDimmed) {
        focus->DrawShape(square);
        return;
    }
    focus->BeginLayer(kCgHiliteDimmedOpacity, RShape());
    try {
        focus->DrawShape(square);
    } catch (...) {
        focus->EndLayer();
        throw;
    }
    focus->EndLayer();
}

void TGSymbol::OutsidePoints(const TPoint& a, const TPoint& b, TPoint* p, TPoint* q) const {
    const Fixed w = hiliteHalfSize.x, h = hiliteHalfSize.y;
    const int64_t dx = std::llabs(int64_t(a.x) - b.x), dy = std::llabs(int64_t(a.y) - b.y);
    if (dx < dy) {
        const Fixed s = b.y < a.y ? h : -h;
        *p = TPoint(a.x, a.y + s);
        *q = TPoint(b.x, b.y - s);
    } else {
        const Fixed s = b.x < a.x ? w : -w;
        *p = TPoint(a.x + s, a.y);
        *q = TPoint(b.x - s, b.y);
    }
}

void TGSymbol::DrawHiliteSymbolsOutside(IFocus* focus, const TPoint& a, const TPoint& b,
                                        uint8_t mode) {
    TPoint p, q;
    OutsidePoints(a, b, &p, &q);
    DrawHiliteSymbol(focus, p, mode);
    DrawHiliteSymbol(focus, q, mode);
}

void TGSymbol::InvalidateHiliteSymbol(IFocus* focus, const TPoint& at) {
    if (!focus) return;
    Sorvex::IDisplayFocus* display = DisplayOf(focus);
    display->InvalidateRect(HiliteSquare(at, hiliteHalfSize));
    display->Release();
}

void TGSymbol::InvalidateHiliteSymbolsOutside(IFocus* focus, const TPoint& a, const TPoint& b) {
    TPoint p, q;
    OutsidePoints(a, b, &p, &q);
    InvalidateHiliteSymbol(focus, p);
    InvalidateHiliteSymbol(focus, q);
}
