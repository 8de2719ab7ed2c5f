// Lending a focus's device context to code that draws on the context itself, with the focus's
// clip selected, and turning shapes into device regions.
#pragma once

#include "graphics/focus/focus_interfaces.h"
#include "host/window/window_types.h"

#include <cstdint>

namespace Sorvex::Win {

class IFocusDCDrawing : public IVLUnknown {
public:
    virtual bool IsDCDrawingNeeded() = 0;
    // The context with the focus's clip; with `offsetOrigin` the focus's translation is its
    // origin. A second call before ReleaseDC refuses (0x8003B018); a focus without a context
    // throws 0x80041018. Drawing through the focus waits until it is given back.
    virtual HDC AcquireDC(bool offsetOrigin) = 0;
    virtual void ReleaseDC() = 0;
    // The device pixels of the shape's `part` (see BuildOutline), owned by the caller; null for
    // kinds without an area. `exact` tells whether the region stands for the whole shape.
    virtual HRGN ShapeToRegion(TShapeData* shape, int16_t part, int32_t extra, bool halfShift,
                               bool* exact) = 0;
    // Combines the shape into the region of the region shape `target` with a region mode (1
    // intersection, 2 union, 3 exclusive or, 4 difference). A region shape is combined as it
    // is; any other is made a region first, of its geometry when the option's two low bits are
    // 0, of its frame's outer edge for options 1 and 3 and its inner edge for option 2.
    virtual void CombineShapeRegion(TShapeData* target, TShapeData* shape, int32_t mode,
                                    int32_t option) = 0;

protected:
    ~IFocusDCDrawing() = default;
};

} // namespace Sorvex::Win
