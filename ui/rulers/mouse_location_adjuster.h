// The rulers' snapping of mouse locations: a view that knows the rulers of its pane (the
// scrollables container, a page view, a drawing view) hands out an adjuster for a view inside
// it, and the adjuster answers how far points must move to sit on the ruler grid or on its fine
// micro grid.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;

namespace RAVudoro {

// {633CEA90-3C72-11D9-A4C1-000A95A27B30}
inline constexpr TGUID IID_IAcquireMouseLocationAdjuster = {
    0x633CEA90, 0x3C72, 0x11D9, {0xA4, 0xC1, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {5C8E2DDA-CDBF-4124-81CE-382BD85209CC}
inline constexpr TGUID IID_IAdjustMouseLocation = {
    0x5C8E2DDA, 0xCDBF, 0x4124, {0x81, 0xCE, 0x38, 0x2B, 0xD8, 0x52, 0x09, 0xCC}};

// Axes of an adjustment: bit 0 across, bit 1 down.
constexpr uint8_t kAdjustBothAxes = 3;

class IAdjustMouseLocation : public IVLUnknown {
public:
    // The offset (16.16) that moves the `count` points (in the view's coordinates) onto the grid
    // in the axes asked for; `invertSnap` turns the snapping setting round. Written to `out`,
    // which is answered.
    virtual ::TPoint* AdjustLocation(::TPoint* out, uint8_t axes, int32_t count,
                                     const ::TPoint* points, bool invertSnap) = 0;
    // The same onto the micro grid only.
    virtual ::TPoint* AdjustToMicroGrid(::TPoint* out, uint8_t axes, int32_t count,
                                        const ::TPoint* points) = 0;

protected:
    ~IAdjustMouseLocation() = default;
};

class IAcquireMouseLocationAdjuster : public IVLUnknown {
public:
    // An adjuster for the mouse locations of `view` (inside the one asked), answering `iid`, with
    // a reference; `inContainer` says the view shows a container of its component; the points
    // are taken in `reference` when given. Null when there is none.
    virtual IVLUnknown* AcquireMouseLocationAdjuster(CView* view, bool inContainer,
                                                     CView* reference, const TGUID& iid) = 0;

protected:
    ~IAcquireMouseLocationAdjuster() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAdjustMouseLocation>) {
    return IID_IAdjustMouseLocation;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAcquireMouseLocationAdjuster>) {
    return IID_IAcquireMouseLocationAdjuster;
}

} // namespace RAVudoro
