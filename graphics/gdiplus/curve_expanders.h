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

class XGDIPlusFocus::TQuadraticExpander : public XGDIPlusFocus::TExpandToCubic {
public:
    explicit TQuadraticExpander(const TQuadratics* list) : list(list) {}
    int32_t ContourCount() const override;
    bool NextSize(int32_t& capacity) override;
    int32_t Next(HostGraphics::TPointF* out) override;

private:
    const TQuadratics* list;
    int32_t index = -1;
    const TQuadratic* contour = nullptr;
};

class XGDIPlusFocus::TCubicExpander : public XGDIPlusFocus::TExpandToCubic {
public:
    explicit TCubicExpander(const TCubics* list) : list(list) {}
    int32_t ContourCount() const override;
    bool NextSize(int32_t& capacity) override;
    int32_t Next(HostGraphics::TPointF* out) override;

private:
    const TCubics* list;
    int32_t index = -1;
    const TCubic* contour = nullptr;
};

} // namespace Sorvex::Win
