/*
 * Keeps one styled rectangle shape for the object's whole life: SetRect moves it, DrawOverlay
 * paints it on the focus passed in, and the stored focus is only handed out by
 * AcquireOverlayFocus.
 */
#include "word/views/text_click_feedback.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/style.h"

namespace {

constexpr int16_t kFeedbackFillMode = 2;

} // namespace

XTextSelListMouseDownInViewFeedback::XTextSelListMouseDownInViewFeedback(IFocus* focus_,
                                                                         const TRect& rect)
    : focus(focus_) {
    if (focus) focus->AddRef();
    // The shape outlives this local, so it must copy the coordinates, not keep the pointer.
    TRect r = rect;
    shape = RShape(kShapeRect, &r, kShapeCopy);
    shape.SetStyle(kGrayPatStyle.Record());
    shape.SetFill(kFeedbackFillMode);
}

XTextSelListMouseDownInViewFeedback::~XTextSelListMouseDownInViewFeedback() {
    if (focus) focus->Release();
}

IVLUnknown* XTextSelListMouseDownInViewFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XTextSelListMouseDownInViewFeedback::Release() {
    // The count is saved first because the member is gone after the delete.
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

void XTextSelListMouseDownInViewFeedback::DrawOverlay(IFocus* on) {
    if (on) on->DrawShape(shape);
}

// The caller owns the added reference; null when built without a focus.
IFocus* XTextSelListMouseDownInViewFeedback::AcquireOverlayFocus() {
    if (focus) focus->AddRef();
    return focus;
}

void XTextSelListMouseDownInViewFeedback::SetRect(const TRect& rect) {
    TRect r = rect;
    shape.SetRect(&r, kShapeCopy);
}
