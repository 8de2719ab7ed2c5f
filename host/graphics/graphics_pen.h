// A pen: colour or brush, width, one cap for both ends, joins, miter limit, dashes in pen widths
// with an offset, and a transform of its own applied to the stroke's width.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_matrix.h"

namespace HostGraphics {

enum class TLineCap : int32_t { kFlat = 0, kSquare = 1, kRound = 2 };
enum class TLineJoin : int32_t { kMiter = 0, kBevel = 1, kRound = 2 };

class TPen {
public:
    TPen(uint32_t argb, float width) : brush(TBrush::Solid(argb)), width(width) {}
    TPen(TBrush fill, float width) : brush(std::move(fill)), width(width) {}

    const TBrush& Brush() const { return brush; }
    float Width() const { return width; }
    void SetWidth(float w) { width = w; }
    TLineCap LineCap() const { return cap; }
    void SetLineCap(TLineCap both) { cap = both; }
    TLineJoin LineJoin() const { return join; }
    void SetLineJoin(TLineJoin j) { join = j; }
    float MiterLimit() const { return miterLimit; }
    void SetMiterLimit(float limit) { miterLimit = limit < 1 ? 1 : limit; }
    // Dash and gap lengths in pen widths (empty for a solid line); kInvalidParameter for an odd
    // count or a length not above zero.
    TGraphicsStatus SetDashPattern(std::vector<float> lengths);
    const std::vector<float>& DashPattern() const { return dashes; }
    float DashOffset() const { return dashOffset; }
    void SetDashOffset(float offset) { dashOffset = offset; }
    const TMatrix& Transform() const { return transform; }
    void SetTransform(const TMatrix& m) { transform = m; }

private:
    TBrush brush;
    float width;
    TLineCap cap = TLineCap::kFlat;
    TLineJoin join = TLineJoin::kMiter;
    float miterLimit = 10;
    std::vector<float> dashes;
    float dashOffset = 0;
    TMatrix transform;
};

} // namespace HostGraphics
