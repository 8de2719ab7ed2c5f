#include "draw/drawings/track_feedbacks.h"

#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/dc_focus.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/shape_dragger.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/transform.h"
#include "graphics/values/ink.h"

#include <cstdlib>

namespace {

// The line's 50 % grey.
constexpr int16_t kGreyKind = 10;
constexpr uint16_t kGrey = 0x8000;
constexpr int32_t kTurn = 0x10000;
// 48ths of a turn, and a 24th of a turn in angle units less its third.
constexpr Fixed kFortyEight = 0x00300000;
constexpr int32_t kStepAngle = 2730;

// The shape takes a transformation of the mapping (its own use of it).
void GiveMapping(RShape& shape, const TSMatrix& m) {
    RTransform t;
    t.Init();
    TMatrix full;
    static_cast<TSMatrix&>(full) = m;
    t.SetMapping(full);
    shape.SetTransform(t.Record());
}

} // namespace

int32_t RotationInSteps(int32_t angle) {
    const int64_t magnitude = std::llabs(int64_t(angle));
    // The 16.16 product rounded, then its whole part.
    int32_t n = int32_t(((magnitude * kFortyEight) + 0x8000) >> 16 >> 16);
    if (n % 2 != 0) n = n == 47 ? 0 : n + 1;
    const int32_t stepped = (n / 2) * kStepAngle + n / 3;
    return angle < 0 ? -stepped : stepped;
}

Fixed FactorInEighths(Fixed factor) {
    const int64_t magnitude = (std::llabs(int64_t(factor)) + 0x1000) & ~int64_t(0x1FFF);
    return Fixed(factor < 0 ? -magnitude : magnitude);
}

int32_t TurnBetween(int32_t reference, int32_t direction) {
    const int32_t a = direction - reference;
    const int32_t magnitude = std::abs(a) & (kTurn - 1);
    return a < 0 ? -magnitude : magnitude;
}

// ---- the common painter ----

XTrackFeedback::XTrackFeedback(IFocus* focus) : focus(focus) {
    if (focus) focus->AddRef();
}

XTrackFeedback::~XTrackFeedback() {
    if (focus) focus->Release();
}

IVLUnknown* XTrackFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XTrackFeedback::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

IFocus* XTrackFeedback::AcquireOverlayFocus() {
    if (focus) focus->AddRef();
    return focus;
}

// ---- the selector rectangle ----

XSelectorRectangleFeedback::XSelectorRectangleFeedback(IFocus* focus) : XTrackFeedback(focus) {
    TRect none;
    shape = RShape(kShapeRect, &none, kShapeCopy);
    shape.SetFill(kFillClosedFrame);
}

void XSelectorRectangleFeedback::DrawOverlay(IFocus* on) {
    if (on) on->DrawShape(shape);
}

void XSelectorRectangleFeedback::SetRect(const TRect& rect) {
    TRect r = rect;
    shape.SetRect(&r, kShapeCopy);
}

// ---- moving ----

XMoveObjectsFeedback::XMoveObjectsFeedback(IFocus* focus, const std::vector<TRect>& rects)
    : XTrackFeedback(focus) {
    // One closed contour of five points per rectangle.
    std::vector<int32_t> words{int32_t(rects.size())};
    for (const TRect& r : rects)
        words.insert(words.end(), {5, r.left, r.top, r.right, r.top, r.right, r.bottom, r.left,
                                   r.bottom, r.left, r.top});
    shape = RShape(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
    shape.SetFill(kFillClosedFrame);
    shape.SetInk(RInk(TDirectColor(kGreyKind, kGrey, 0, 0, 0)).Record());
}

XMoveObjectsFeedback::~XMoveObjectsFeedback() {
    dragger.reset();
    if (deviceFocus) deviceFocus->Release();
}

void XMoveObjectsFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    TempRef<Sorvex::Win::IFocusDCDrawing> lender(static_cast<Sorvex::Win::IFocusDCDrawing*>(
        on->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
    TempRef<Sorvex::IFocusCTM> ctm(
        static_cast<Sorvex::IFocusCTM*>(on->AcquireInterface(Sorvex::kIID_IFocusCTM)));
    if (!lender || !ctm) {
        DrawMovedOn(on);
        return;
    }
    TSMatrix m;
    ctm->GetCTM(&m);
    // The outlines move by the drag in local units. A one-pixel frame centred on device
    // coordinate n takes pixel n, as the view's own frames do.
    const TPoint by = m.DTransform(offset.x, offset.y);
    m.tx = Fixed(int64_t{m.tx} + by.x);
    m.ty = Fixed(int64_t{m.ty} + by.y);
    m.UpdateComplexity();
    HDC context = nullptr;
    try {
        context = lender->AcquireDC(false);
    } catch (CException* e) {
        e->Release(); // a focus without a context of its own to lend draws the outlines itself
        DrawMovedOn(on);
        return;
    }
    // A focus that is not current lends nothing (and has nothing to take back).
    if (!context) {
        DrawMovedOn(on);
        return;
    }
    // The context goes back however the drawing ends; giving it back may throw, so it is done
    // here and not from a destructor.
    auto giveBack = [&] {
        if (deviceFocus) deviceFocus->SetContext(nullptr);
        lender->ReleaseDC();
    };
    try {
        if (!deviceFocus) deviceFocus = new CDCFocus(nullptr, context);
        deviceFocus->SetContext(context);
        deviceFocus->SetCTM(m);
        if (!dragger) dragger = std::make_unique<TShapeDragger>(deviceFocus, &shape);
        dragger->Draw(on, &shape);
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

void XMoveObjectsFeedback::DrawMovedOn(IFocus* on) {
    on->SaveState();
    on->Translate(offset.x, offset.y);
    try {
        on->DrawShape(shape);
    } catch (...) {
        on->RestoreState();
        throw;
    }
    on->RestoreState();
}

// ---- rotating ----

XRotateObjectsFeedback::XRotateObjectsFeedback(IFocus* focus, const TRect& extent,
                                               const TSMatrix& mapping)
    : XTrackFeedback(focus), transform(mapping) {
    TRect r = extent;
    extentShape = RShape(kShapeRect, &r, kShapeCopy);
    extentShape.SetFill(kFillClosedFrame);
    SetTransform(mapping);
    TLine none;
    line = RShape(&none, kShapeCopy);
    line.SetInk(RInk(TDirectColor(kGreyKind, kGrey, 0, 0, 0)).Record());
}

void XRotateObjectsFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    on->DrawShape(extentShape);
    on->DrawShape(line);
    label.Draw(on);
}

void XRotateObjectsFeedback::SetLine(const TPoint& from, const TPoint& to) {
    TLine l;
    l.x0 = from.x;
    l.y0 = from.y;
    l.x1 = to.x;
    l.y1 = to.y;
    line.SetLine(&l, kShapeCopy);
}

void XRotateObjectsFeedback::SetTransform(const TSMatrix& mapping) {
    transform = mapping;
    GiveMapping(extentShape, mapping);
}

// ---- scaling and skewing ----

XScaleSkewObjectsFeedback::XScaleSkewObjectsFeedback(IFocus* focus, RShape objectShape,
                                                     const TSMatrix& own, const TPoint& centre)
    : XTrackFeedback(focus), shape(objectShape), centre(centre) {
    TSMatrix parts = own;
    parts.ExtractTransform(&r0, &s0, &k0, false);
    Rescale(s0.x, s0.y);
}

void XScaleSkewObjectsFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    on->DrawShape(shape);
    label.Draw(on);
}

void XScaleSkewObjectsFeedback::Rescale(Fixed sx, Fixed sy) {
    transform.SetIdentity();
    transform.Skew(k0, 0, &centre);
    transform.Scale(sx, sy, &centre);
    transform.Rotate(r0, &centre);
    Apply();
}

void XScaleSkewObjectsFeedback::Reskew(Fixed kx, Fixed ky) {
    transform.SetIdentity();
    transform.Skew(kx, ky, &centre);
    transform.Scale(s0.x, s0.y, &centre);
    transform.Rotate(r0, &centre);
    Apply();
}

void XScaleSkewObjectsFeedback::Apply() {
    GiveMapping(shape, transform);
}
