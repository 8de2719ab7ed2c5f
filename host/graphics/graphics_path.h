// A path of figures: points with a type byte each (start, line, cubic Bézier, with a flag that
// closes the figure), filled by the alternate (even-odd) or winding rule. Rectangles, ellipses,
// arcs and polygons are added as lines and Béziers.
#pragma once

#include <cstdint>
#include <vector>

#include "host/graphics/graphics_matrix.h"

namespace HostGraphics {

enum class TFillMode : int32_t { kAlternate = 0, kWinding = 1 };

constexpr uint8_t kPathPointStart = 0;
constexpr uint8_t kPathPointLine = 1;
constexpr uint8_t kPathPointBezier = 3;
constexpr uint8_t kPathPointTypeMask = 0x07;
constexpr uint8_t kPathPointCloseSubpath = 0x80;

class TPen;

class TPath {
public:
    explicit TPath(TFillMode mode = TFillMode::kAlternate) : fillMode(mode) {}

    TFillMode FillMode() const { return fillMode; }
    void SetFillMode(TFillMode mode) { fillMode = mode; }
    const std::vector<TPointF>& Points() const { return points; }
    const std::vector<uint8_t>& Types() const { return types; }
    bool Empty() const { return points.empty(); }
    // kWrongState for an empty path.
    TGraphicsStatus LastPoint(TPointF* point) const;

    void StartFigure() { newFigure = true; }
    void CloseFigure();
    void AddLine(TPointF from, TPointF to);
    void AddLines(const TPointF* line, int32_t count);
    void AddBezier(TPointF p1, TPointF c1, TPointF c2, TPointF p2);
    // 1 + 3n points; kInvalidParameter otherwise.
    TGraphicsStatus AddBeziers(const TPointF* bezierPoints, int32_t count);
    void AddRectangle(TRectF rect);
    void AddEllipse(TRectF rect);
    // An arc of the ellipse in rect, from startAngle sweeping sweepAngle degrees clockwise. The
    // angles are those of the rays from the centre to the arc's ends, not the ellipse's
    // parameter, so that an arc mapped by a scale ends where the mapped angles point.
    void AddArc(TRectF rect, float startAngle, float sweepAngle);
    void AddPolygon(const TPointF* polygon, int32_t count);
    void AddPath(const TPath& other);

    void Transform(const TMatrix& matrix);
    // The same figures with every Bézier replaced by lines within `flatness` device units.
    TPath Flattened(const TMatrix* matrix, float flatness) const;
    // The outline of the path stroked with the pen under `matrix` (null: identity), as a winding
    // path of polygons. Curves are flattened within `flatness`.
    void Widen(const TPen& pen, const TMatrix* matrix, float flatness);
    TRectF Bounds() const;

private:
    void Add(TPointF point, uint8_t type);
    void ArcBeziers(TRectF rect, float startAngle, float sweepAngle, bool join);

    TFillMode fillMode;
    std::vector<TPointF> points;
    std::vector<uint8_t> types;
    bool newFigure = true;
};

} // namespace HostGraphics
