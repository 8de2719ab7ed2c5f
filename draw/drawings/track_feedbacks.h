// The overlays that the drawing view shows while it tracks the mouse over objects: the selector
// rectangle of a box selection, the outline and the centre line of a rotation, the outline of a
// scale or a skew; and the steps their constrained values keep.
#pragma once

#include "draw/drawings/mouse_feedback.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDCFocus;
class IFocus;
class TShapeDragger;

// A rotation kept to steps of a 24th of a turn (15°): the nearest even number of 48ths, a full
// turn none (angles: 0x10000 a turn), with the sign of `angle`.
int32_t RotationInSteps(int32_t angle);
// A factor kept to steps of 0.125, rounded to nearest, with its sign.
Fixed FactorInEighths(Fixed factor);
// The turn from the reference direction to `direction`, within one turn with its sign.
int32_t TurnBetween(int32_t reference, int32_t direction);

// The feedback of a base class for the three: a counted overlay painter that holds its focus.
class XTrackFeedback : public Sorvex::IViewOverlayEvents {
public:
    explicit XTrackFeedback(IFocus* focus);
    XTrackFeedback(const XTrackFeedback&) = delete;
    XTrackFeedback& operator=(const XTrackFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    IFocus* AcquireOverlayFocus() override;

protected:
    virtual ~XTrackFeedback();

private:
    int32_t references = 1;
    IFocus* focus; // counted
};

// The box of a box selection.
class XSelectorRectangleFeedback final : public XTrackFeedback {
public:
    explicit XSelectorRectangleFeedback(IFocus* focus);
    void DrawOverlay(IFocus* on) override;
    void SetRect(const TRect& rect);
    const RShape& Shape() const { return shape; }

private:
    RShape shape;
};

// A move of the selection: the outlines of the moved objects' rectangles in 50 % grey, drawn
// through a shape dragger straight onto the overlay focus's device context, moved by the drag.
class XMoveObjectsFeedback final : public XTrackFeedback {
public:
    XMoveObjectsFeedback(IFocus* focus, const std::vector<TRect>& rects);
    void DrawOverlay(IFocus* on) override;
    void SetOffset(const TPoint& by) { offset = by; }
    const TPoint& Offset() const { return offset; }
    const RShape& Shape() const { return shape; }

private:
    ~XMoveObjectsFeedback() override;
    // The outlines moved, drawn by the focus itself.
    void DrawMovedOn(IFocus* on);

    RShape shape;
    TPoint offset;
    CDCFocus* deviceFocus = nullptr; // counted; made at the first drawing
    std::unique_ptr<TShapeDragger> dragger;
};

// A rotation: the object's extent in the turned mapping, the grey line from the centre to the
// pointer and the angle's label.
class XRotateObjectsFeedback final : public XTrackFeedback {
public:
    XRotateObjectsFeedback(IFocus* focus, const TRect& extent, const TSMatrix& mapping);
    void DrawOverlay(IFocus* on) override;
    void SetLine(const TPoint& from, const TPoint& to);
    void SetTransform(const TSMatrix& mapping);
    const TSMatrix& Transform() const { return transform; }
    TTextFeedback& Label() { return label; }
    const RShape& Extent() const { return extentShape; }
    const RShape& Line() const { return line; }

private:
    RShape extentShape;
    RShape line;
    TTextFeedback label;
    TSMatrix transform;
};

// A scale or a skew: the object's shape in the new mapping and the factor's label. The mapping
// is rebuilt about the centre from the object's own rotation, scale and skew.
class XScaleSkewObjectsFeedback final : public XTrackFeedback {
public:
    // `own` is the object's own transformation, split into its rotation, scale and skew.
    XScaleSkewObjectsFeedback(IFocus* focus, RShape objectShape, const TSMatrix& own,
                              const TPoint& centre);
    void DrawOverlay(IFocus* on) override;
    // Skew (k0, 0), scale (sx, sy), rotate r0, about the centre.
    void Rescale(Fixed sx, Fixed sy);
    // Skew (kx, ky), scale (sx0, sy0), rotate r0, about the centre.
    void Reskew(Fixed kx, Fixed ky);
    const TSMatrix& Transform() const { return transform; }
    TTextFeedback& Label() { return label; }
    int32_t Rotation() const { return r0; }
    TPoint Scale() const { return s0; }
    Fixed Skew() const { return k0; }
    bool skewMode = false;

private:
    void Apply();

    RShape shape;
    TSMatrix transform;
    TTextFeedback label;
    TPoint centre;
    int32_t r0 = 0;
    TPoint s0;
    Fixed k0 = 0;
};
