// Curve expanders: turn the contours of a quadratic or cubic contour list (16.16 points) one at a
// time into cubic Bézier points in floats, ready for a sink's AddBeziers. A quadratic contour of
// n points gives at most 3n + 1 points, a cubic one its own n. A contour that claims more than the
// record holds is refused (status 2) before anything is read from it.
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

// Throws the status of a contour list that claims more than its record holds.
[[noreturn]] void ThrowDamagedContours();

// Walks the contours of a list one after another, within the `bytes` of the record the list
// lies in: the list may come from a damaged document, so every count is checked against what
// the record really holds before anything is read by it.
template <class List, class Contour>
class TContourWalk : public XGDIPlusFocus::TExpandToCubic {
public:
    TContourWalk(const List* list, uint32_t bytes) : list(list), bytes(list ? bytes : 0) {}
    int32_t ContourCount() const override {
        return bytes >= kCountBytes && list->contourCount > 0 ? list->contourCount : 0;
    }

protected:
    static constexpr uint32_t kCountBytes = 4;

    // The contour after the current one, or null after the last; one that does not lie whole
    // within the record is refused.
    const Contour* Peek() const {
        if (index + 1 >= ContourCount()) return nullptr;
        if (uint64_t{next} + kCountBytes > bytes) ThrowDamagedContours();
        const auto* c =
            reinterpret_cast<const Contour*>(reinterpret_cast<const uint8_t*>(list) + next);
        if (c->count < 0 || ContourBytes(c, c->count) > bytes - next) ThrowDamagedContours();
        return c;
    }
    const Contour* Step() {
        const Contour* c = Peek();
        if (c) {
            contour = c;
            ++index;
            next += static_cast<uint32_t>(ContourBytes(c, c->count));
        }
        return c;
    }

    const List* list;
    uint32_t bytes;
    int32_t index = -1;
    const Contour* contour = nullptr;
    uint32_t next = kCountBytes; // where the next contour starts in the record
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
