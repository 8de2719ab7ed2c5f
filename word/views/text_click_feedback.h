// The grey rubber rectangle a text view shows while a floating object is resized by a handle of
// its frame: an overlay painter of the view's mouse feedback, living for one resize.
#pragma once

#include "graphics/shapes/shape.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>

class XTextSelListMouseDownInViewFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // A rectangle shape in the grey pattern style with fill mode 2; the focus gets a reference
    // for the feedback's life.
    XTextSelListMouseDownInViewFeedback(IFocus* focus, const TRect& rect);
    XTextSelListMouseDownInViewFeedback(const XTextSelListMouseDownInViewFeedback&) = delete;
    XTextSelListMouseDownInViewFeedback&
    operator=(const XTextSelListMouseDownInViewFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override;

    void SetRect(const TRect& rect);
    const RShape& Shape() const { return shape; }

private:
    ~XTextSelListMouseDownInViewFeedback();

    int32_t references = 1;
    IFocus* focus; // counted
    RShape shape;
};
