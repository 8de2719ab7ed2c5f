// TShapeDragger: draws a shape as feedback on a device-context focus while it is dragged. It
// keeps an aligned device area around the feedback (re-established only when the shape leaves
// it) and clips its drawing to that area, and moves the pattern origin to the shape's device
// position while it draws, so that a patterned feedback moves with the shape.
#pragma once

#include "graphics/shapes/shape.h"
#include "host/graphics/graphics_region.h"

#include <cstdint>

class CDCFocus;
class IFocus;

class TShapeDragger {
public:
    // A device rectangle in whole pixels, and whether the feedback's area is established.
    struct TSavedArea {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool shown = false;
    };

    // The focus must be a device-context focus (kStatusBadParameter otherwise); it is counted
    // for the dragger's life and the shape is shared.
    TShapeDragger(IFocus* focus, const RShape* shape);
    ~TShapeDragger();
    TShapeDragger(const TShapeDragger&) = delete;
    TShapeDragger& operator=(const TShapeDragger&) = delete;

    // Draws the dragger's own shape where it now is on its own focus; the arguments are
    // accepted and not used. Earlier feedback is not erased: the caller's redraw does that.
    void Draw(IFocus* focus, RShape* shape);
    void Hide() {}
    static void Hider(int, IFocus*, unsigned long) {}

    const TSavedArea& SavedArea() const { return saved; }
    // The saved area grown to the screen's alignment, by 16 pixels on every side, and cut to the
    // screen.
    static void AlignRect(TSavedArea* area, int32_t screenDepth, const HostGraphics::TRect& screen);

private:
    // The shape's device pixels; with `withLine` grown to every pixel its frame can take.
    TSavedArea DeviceBounds(bool withLine) const;
    void Show();
    void DrawClipped(const RShape* shape);

    CDCFocus* focus;
    RShape shape;
    TSavedArea saved;
    bool hasShape = false;
};
