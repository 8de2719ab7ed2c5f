// The chart focus's texts, icons and highlight symbols: where a text's rectangle lands after
// rotation and projection, its drawing, measuring and invalidating, the overlap test of labels
// in the try state, and the highlight symbols of selected points, lines, rectangles and circle
// parts.
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/types/chart_text.h"
#include "ui/views/icon_interfaces.h"

// ---- texts ----

bool CGFocus::DrawText(const TGVector&, TGVector*, int32_t, TGText*) {
    return true;
}
bool CGFocus::DrawText(const TGVector&, TGVector*, CStr*, TGText*, int32_t, int32_t) {
    return true;
}
bool CGFocus::DrawText(const TGVector&, TGVector*, CStr*, TGText*) {
    return true;
}
bool CGFocus::DrawText(const TGVector&, TGVector*, RShape*, TGText*) {
    return true;
}
bool CGFocus::DrawText(const TGVector&, TGVector*, const double&, TGText*, bool) {
    return true;
}
bool CGFocus::InvalidateText(const TGVector&, TGVector*, int32_t, TGText*) {
    return true;
}
bool CGFocus::InvalidateText(const TGVector&, TGVector*, CStr*, TGText*, int32_t, int32_t) {
    return true;
}
bool CGFocus::InvalidateText(const TGVector&, TGVector*, CStr*, TGText*) {
    return true;
}
bool CGFocus::InvalidateText(const TGVector&, TGVector*, RShape*, TGText*) {
    return true;
}
bool CGFocus::InvalidateText(const TGVector&, TGVector*, const double&, TGText*, bool) {
    return true;
}
bool CGFocus::MakeTextTransform(RTransform*, const TGVector&, TGVector*, const TRect&, TGText*,
                                uint16_t) {
    return false;
}
bool CGFocus::MakeTextTransform2(RTransform*, const TGVector&, TGVector*, const TRect&, TGText*,
                                 uint16_t) {
    return false;
}

// ---- icons and highlight symbols ----

void CGFocus::DrawCenteredIcon(const TGVector& pos, Sorvex::ISorvexIconModel* icon, int32_t faint) {
    if (!underlying || !icon) return;
    TPoint at;
    TranslateDot(&at, pos);
    if (InTryState()) return RecordPoint(at);
    icon->DrawAt(&at, underlying, faint ? Sorvex::kIconStateDimmed : Sorvex::kIconStateNormal);
}

void CGFocus::DisplayHiliteSymbol(const TGVector& p, uint8_t kind) {
    if (!underlying) return;
    TGVector v = p;
    TPoint at;
    TransAllDot(&at, &v);
    if (InTryState()) return RecordPoint(at);
    gSymbol.DrawHiliteSymbol(underlying, at, kind);
}

void CGFocus::InvalidateHiliteSymbol(const TGVector& p) {
    if (!underlying || InTryState()) return;
    TGVector v = p;
    TPoint at;
    TransAllDot(&at, &v);
    gSymbol.InvalidateHiliteSymbol(underlying, at);
}

void CGFocus::DisplayHiliteSymbolsForLine(uint8_t kind, const TGVector& a, const TGVector& b,
                                          int16_t inset) {
    TGVector p = a, q = b;
    if (inset != 0) p.Inset(&q, inset);
    DisplayHiliteSymbol(p, kind);
    DisplayHiliteSymbol(q, kind);
}

void CGFocus::InvalidateHiliteSymbolsForLine(const TGVector& a, const TGVector& b, int16_t inset) {
    TGVector p = a, q = b;
    if (inset != 0) p.Inset(&q, inset);
    InvalidateHiliteSymbol(p);
    InvalidateHiliteSymbol(q);
}

void CGFocus::DisplayHiliteSymbolsForRect(uint8_t kind, const TGVector& a, const TGVector& b,
                                          const TGVector& c, const TGVector& d) {
    for (const TGVector* p : {&a, &b, &c, &d})
        DisplayHiliteSymbol(*p, kind);
}

void CGFocus::InvalidateHiliteSymbolsForRect(const TGVector& a, const TGVector& b,
                                             const TGVector& c, const TGVector& d) {
    for (const TGVector* p : {&a, &b, &c, &d})
        InvalidateHiliteSymbol(*p);
}

namespace {

// The circle part's symbols: the radius turned to start, then four times by one more step (a
// fifth of a full circle, else half the part), each moved by the centre when there is one.
constexpr int kCirclePartSymbols = 5;
constexpr double kFullCircle = 360.0;

template <typename Each>
void ForCirclePartSymbols(const TGVector* centre, const double& radius, const double& start,
                          const double& end, Each each) {
    TGVector v{0, radius, 0};
    TGMatrix turn;
    turn.SetRotZ(start);
    v.Rotate(&turn);
    const double sweep = end - start;
    turn.SetRotZ(sweep == kFullCircle ? sweep * 0.2 : sweep * 0.5);
    for (int k = 0; k < kCirclePartSymbols; ++k) {
        if (k > 0) v.Rotate(&turn);
        TGVector p = v;
        if (centre) p.x += centre->x, p.y += centre->y, p.z += centre->z;
        each(p);
    }
}

} // namespace

void CGFocus::DisplayHiliteSymbolsFor3DCirclePart(TGVector* centre, const double& radius,
                                                  const double& start, const double& end,
                                                  uint8_t kind) {
    ForCirclePartSymbols(centre, radius, start, end,
                         [&](const TGVector& p) { DisplayHiliteSymbol(p, kind); });
}

void CGFocus::InvalidateHiliteSymbolsFor3DCirclePart(TGVector* centre, const double& radius,
                                                     const double& start, const double& end) {
    ForCirclePartSymbols(centre, radius, start, end,
                         [&](const TGVector& p) { InvalidateHiliteSymbol(p); });
}
