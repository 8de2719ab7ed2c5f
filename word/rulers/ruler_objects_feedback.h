// XRulerObjectsFeedback: what a drag of a text ruler's markers shows over the window while the
// mouse moves: a guide line through the marker's new place across the view, the dragged markers
// there, and the new value as a label in the document's unit above the strip.
#pragma once

#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/views/view_overlay_interfaces.h"
#include "word/rulers/word_ruler.h"

#include <vector>

class CStr;
class CView;
class IPositionLabel;

class XRulerObjectsFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // The feedback of the dragged items of the ruler (the first is the one the mouse holds) over
    // `view`, which holds the ruler.
    XRulerObjectsFeedback(CWordRuler* ruler, CView* view, std::vector<TWordRulerItem> dragged);
    XRulerObjectsFeedback(const XRulerObjectsFeedback&) = delete;
    XRulerObjectsFeedback& operator=(const XRulerObjectsFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The drag distance along the strip (ruler coordinates) and the label's text (null: none).
    void SetDelta(Fixed delta, const CStr* text);
    Fixed Delta() const { return delta; }
    size_t DraggedCount() const { return dragged.size(); }
    // Where the guide line runs in the view's coordinates (its x, or its y for a vertical ruler).
    Fixed GuideAt() const;

private:
    ~XRulerObjectsFeedback();
    // A point of the strip in the view's coordinates.
    TPoint ToView(TPoint p) const;

    int32_t references = 1;
    CWordRuler* ruler; // counted
    CView* view;       // not counted: it outlives the drag
    std::vector<TWordRulerItem> dragged;
    Fixed delta = 0;
    RShape guide;
    RInk guideInk;
    IPositionLabel* label = nullptr; // owned
};
