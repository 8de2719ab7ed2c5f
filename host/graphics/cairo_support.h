// What the drawing layer's own sources share on top of cairo: paths, matrices, brushes and
// bitmaps turned into cairo's. Only the layer's sources include this (it brings cairo's header).
#pragma once

#include <cairo.h>
#include <memory>

#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_path.h"

namespace HostGraphics {

cairo_matrix_t ToCairo(const TMatrix& matrix);
// Appends the path in the current user space.
void AppendPath(cairo_t* cr, const TPath& path);

struct TSurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using TSurfacePtr = std::unique_ptr<cairo_surface_t, TSurfaceFree>;
struct TPatternFree {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using TPatternPtr = std::unique_ptr<cairo_pattern_t, TPatternFree>;

// A premultiplied copy of the bitmap as a cairo image surface (colours through `colourMatrix`,
// 5×5 row-major, when given), of the part of it when given (which must lie inside it). Null
// when cairo cannot make it.
TSurfacePtr SurfaceCopy(const TBitmap& bitmap, const float* colourMatrix = nullptr,
                        const TRect* part = nullptr);
// The brush as a cairo source pattern over the user space of the moment of drawing.
TPatternPtr BrushPattern(const TBrush& brush, cairo_filter_t filter);

} // namespace HostGraphics
