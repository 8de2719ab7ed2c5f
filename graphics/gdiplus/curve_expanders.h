// Curve expanders: turn the contours of a quadratic or cubic contour list (16.16 points) one at a
// time into cubic Bézier points in floats, ready for a sink's AddBeziers. A quadratic contour of
// n points gives at most 3n + 1 points, a cubic one its own n.
#pragma once

#include "graphics/gdiplus/gdiplus_focus.h"

#include <cstdint>

struct TCubic;
struct TCubics;
struct TQuadratic;
struct TQuadratics;

namespace Sorvex::Win {

class XGDIPlusFocus::TExpandToCubic {
public:
    virtual ~TExpandToCubic() = default;
    virtual int32_t ContourCount() const = 0;
    // False when no contour follows the current one; else true with the number of points that
    // Next may write for it.
    virtual bool NextSize(int32_t& capacity) = 0;
    // Steps to the next contour and writes its points; answers how many.
    virtual int32_t Next(HostGraphics::TPointF* out) = 0;
};

// Walks the contours of a list one after another.
template <class List, class Contour>
class TContourWalk : public XGDIPlusFocus::TExpandToCubic {
public:
    explicit TContourWalk(const List* list) : list(list) {}
    int32_t ContourCount() const override {
        return list && list->contourCount > 0 ? list->contourCount : 0;
    }

protected:
    // The contour after the current one, or null after the last.
    const Contour* Peek() const {
        return index + 1 < ContourCount() ? static_cast<const Contour*>(list->NextContour(contour))
                                          : nullptr;
    }
    const Contour* Step() {
        const Contour* next = Peek();
        if (next) contour = next, ++index;
        return next;
    }

    const List* list;
    int32_t index = -1;
    const Contour* contour = nullptr;
};

class XGDIPlusFocus::TQuadraticExpander : public TContourWalk<TQuadratics, TQuadratic> {
public:
    using TContourWalk::TContourWalk;
    bool NextSize(int32_t& capacity) override;
    int32_t Next(HostGraphics::TPointF* out) override;
};

class XGDIPlusFocus::TCubicExpander : public TContourWalk<TCubics, TCubic> {
public:
    using TContourWalk::TContourWalk;
    bool NextSize(int32_t& capacity) override;
    int32_t Next(HostGraphics::TPointF* out) override;
};

} // namespace Sorvex::Win
