/*
 * Stacks a scale, the held word ruler and a white strip from top to bottom. AddSubRuler places the
 * word ruler and marks the layout dirty, after which DesiredSizeSelf counts its height, and
 * DeltaNotification refits its width when this ruler changes. Drawing takes two passes, the
 * backgrounds first and the ticks afterwards, with TickZero combining origin, scale and scroll
 * offset.
 */
#include "word/rulers/open_word_ruler.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/rulers/sub_ruler.h"
#include "ui/views/layout/layouter.h"
#include "word/rulers/word_ruler.h"

#include <cmath>

TClass COpenWordRuler::sClass(kCOpenWordRulerClassTag, kCRulerClassTag, 0,
                              &COpenWordRuler::RegisterClass);

namespace {

constexpr Fixed kPoint = 0x10000;
// The white strip below the band, and the gap between the scale and the word ruler.
constexpr Fixed kBottomStrip = 3 * kPoint;
constexpr Fixed kSubRulerGap = kPoint;
constexpr Fixed kOpenRulerWidth = 0x27100000; // 10000 points
constexpr int kBandGrey = 2;

Fixed Round16(double value) {
    return static_cast<Fixed>(std::lround(value * 65536.0));
}

} // namespace

COpenWordRuler::COpenWordRuler(const CObject* owner, IVLUnknown* controller)
    : CRuler(owner, controller, 0, 1) {}

COpenWordRuler::~COpenWordRuler() = default;

void COpenWordRuler::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    // With a 12-point scale and a 20-point word ruler the height is 12 + 3 + 20 + 1 = 36 points;
    // without a word ruler it is 15.
    Fixed height = Round16(ScaleBand()) + kBottomStrip;
    if (subRuler) height += subRuler->Size().y + kSubRulerGap;
    request->desired = TPoint(kOpenRulerWidth, height);
}

void COpenWordRuler::AddSubRuler(CSubRuler* sub) {
    if (!sub) return;
    // The class check guards the cast: a sub-ruler of another class is still added, but without
    // the widened band.
    if (CObject::IsA(sub, kCWordRulerClassTag))
        static_cast<CWordRuler*>(sub)->SetInOpenRuler(true, kOpenRulerBandWidening);
    sub->SetMainRuler(this);
    TLayoutPB request;
    sub->DispatchDesiredSizeSelf(&request);
    const Fixed top = Round16(ScaleBand());
    sub->Resize(0, top, Size().x, top + request.desired.y, 0);
    AddSubView(sub, nullptr, 0);
    subRuler = sub;
    // The ruler grows by the strip: the window lays out again, so that the strip is shown and
    // takes its clicks, rather than lying under the text below the ruler.
    MarkLayoutDirty();
    if (CView* super = SuperView()) super->InvalidateView(nullptr);
    InvalidateView(nullptr);
}

void COpenWordRuler::RemoveSubRuler(CSubRuler* sub) {
    const bool held = sub && sub == subRuler;
    // The pointer is not counted, so it is cleared before the base class handles the removal.
    // Removing some other sub-ruler does not mark the layout dirty here.
    if (held) subRuler = nullptr;
    CRuler::RemoveSubRuler(sub);
    if (held) MarkLayoutDirty();
}

uint16_t COpenWordRuler::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    if ((delta & 1) && subRuler && changed == this) {
        const Fixed top = Round16(ScaleBand());
        // The word ruler keeps its height and takes this ruler's current width.
        subRuler->Resize(0, top, Size().x, top + subRuler->Size().y, 0);
    }
    return CRuler::DeltaNotification(changed, delta, layouter);
}

Fixed COpenWordRuler::RulerStartOffset(const TPoint& where) {
    return CRuler::RulerStartOffset(where) + kOpenRulerBandWidening;
}

double COpenWordRuler::TickZero() const {
    // An origin of 72 at scale 1.5 with a scroll offset of 10 gives 72 * 1.5 + 3 - 10 = 101.
    return Round16(tickOrigin) * static_cast<double>(scale) / 65536.0 + 3.0 - ScrollOffset();
}

void COpenWordRuler::Draw(IFocus* focus, uint16_t pass) {
    if (!focus) return;
    if (pass & kPassBefore) {
        const TPoint size = Size();
        TRect bottom(0, size.y - kBottomStrip, size.x, size.y);
        RShape white(kShapeRect, &bottom, kShapeCopy);
        white.SetFill(kFillPaint);
        white.SetInk(kWhiteInk.Record());
        focus->DrawShape(white);
        TRect band(0, Round16(bandTop), size.x, size.y - kBottomStrip);
        if (band.bottom > band.top) {
            RShape grey(kShapeRect, &band, kShapeCopy);
            grey.SetFill(kFillPaint);
            grey.SetInk(kGrayInks[kBandGrey].Record());
            focus->DrawShape(grey);
        }
        return;
    }
    // With no scale height set, this pass falls through to the plain ruler's drawing.
    if ((pass & kPassAfter) && scaleHeight > 0) {
        focus->SaveState();
        try {
            DrawTicks(focus, TickZero());
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
        return;
    }
    CRuler::Draw(focus, pass);
}
