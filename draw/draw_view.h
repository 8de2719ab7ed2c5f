// CDrawView: the view that shows one drawing. This form keeps what the tools ask of it: the
// size of a device pixel in the view's units, from which the handle sizes follow, and the
// areas invalidated in it; display, hit testing and mouse tracking come with the view's own
// work.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CDrawContents;

class CDrawView {
public:
    // A view of the drawing (which lists it until the view goes); one device pixel is 1.0.
    explicit CDrawView(CDrawContents* contents);
    ~CDrawView();
    CDrawView(const CDrawView&) = delete;
    CDrawView& operator=(const CDrawView&) = delete;

    CDrawContents* Contents() const { return contents; }
    // The drawing went first.
    void DetachContents() { contents = nullptr; }
    // The size of one device pixel in view units, per axis (16.16); a change of it (a new zoom,
    // a new layout) drops the cached handle hit size.
    TPoint DevicePointSize() const { return devicePoint; }
    void SetDevicePointSize(const TPoint& size);

    // Half the width and height of the square around a handle point in which a click hits
    // the handle: 3 device pixels, a pixel below 1.0 grown by 5 % of what it lacks.
    void GetHandleHitSize(TPoint* out);
    // `size` device pixels in view units.
    void GetHandleSize(Fixed size, TPoint* out) const;
    // Whether `where` lies within the handle hit size of `handle` on both axes (edges
    // included); then `out` is the square around the handle.
    bool HitTestHandle(const TPoint& handle, const TPoint& where, TRect& out);

    // The view's invalid area: the rectangles invalidated since it was last drawn (an empty
    // list after an invalidation of the whole view, which sets the flag).
    void Invalidate(const TRect* rect);
    const std::vector<TRect>& InvalidRects() const { return invalid; }
    bool WhollyInvalid() const { return wholeInvalid; }
    void Validate();

private:
    CDrawContents* contents; // not counted: the drawing outlives its views
    TPoint devicePoint{0x10000, 0x10000};
    TPoint hitSize;
    bool hitSizeCached = false;
    std::vector<TRect> invalid;
    bool wholeInvalid = false;
};
