/*
 * Turns the drawing layer's matrices, paths, bitmaps and brushes into what cairo draws with. Brush
 * colours are split from 32-bit ARGB into cairo's fractions, while bitmaps become premultiplied
 * pixels in a new image surface. A brush becomes a pattern by its kind: a texture goes through the
 * bitmap copy and a path gradient through a mesh, and the brush's transform is set last, inverted,
 * on the kinds that have a geometry. Surfaces and patterns come back in owning pointers, and no
 * state is kept between calls.
 */
#include "host/graphics/cairo_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace HostGraphics {

namespace {

// The straight colour as cairo's source colour (cairo premultiplies it itself).
void AddStop(cairo_pattern_t* pattern, double offset, uint32_t argb) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, ((argb >> 16) & 0xFF) / 255.0,
                                      ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                                      (argb >> 24) / 255.0);
}

void CornerColour(cairo_pattern_t* mesh, unsigned corner, uint32_t argb) {
    cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, ((argb >> 16) & 0xFF) / 255.0,
                                             ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                                             (argb >> 24) / 255.0);
}

cairo_extend_t Extend(TWrapMode wrap) {
    switch (wrap) {
    case TWrapMode::kTile:
        return CAIRO_EXTEND_REPEAT;
    case TWrapMode::kClamp:
        return CAIRO_EXTEND_PAD;
    default:
        return CAIRO_EXTEND_REFLECT;
    }
}

// A path gradient: a patch per boundary edge, from the edge to the centre. With a preset blend,
// each patch is cut into rings, one per pair of stops (position 0 at the boundary, 1 at the
// centre); without one, the edge's corner colours blend to the centre colour.
TPatternPtr PathGradientPattern(const TBrush& brush) {
    TPatternPtr mesh(cairo_pattern_create_mesh());
    const auto& boundary = brush.Boundary();
    const TPointF c = brush.Centre();
    auto toward = [c](TPointF p, float t) {
        return TPointF{p.x + (c.x - p.x) * t, p.y + (c.y - p.y) * t};
    };
    // The modulo joins the last point to the first, so the boundary is closed. An empty boundary
    // gives a mesh without patches, which paints nothing.
    for (size_t i = 0; i < boundary.size(); ++i) {
        const size_t j = (i + 1) % boundary.size();
        const TPointF a = boundary[i], b = boundary[j];
        std::vector<TBlendStop> rings;
        if (brush.HasPresetBlend())
            rings = brush.Stops();
        else
            rings = {{0, 0}, {1, brush.CentreColour()}};
        // Each pair of neighbouring stops makes one ring, so three stops on a four-sided boundary
        // give 8 patches. Fewer than two stops give none.
        for (size_t k = 0; k + 1 < rings.size(); ++k) {
            const float t0 = rings[k].position, t1 = rings[k + 1].position;
            const TPointF q[4] = {toward(a, t0), toward(b, t0), toward(b, t1), toward(a, t1)};
            cairo_mesh_pattern_begin_patch(mesh.get());
            cairo_mesh_pattern_move_to(mesh.get(), q[0].x, q[0].y);
            // Cairo closes the patch with the fourth side itself and numbers the corners in the
            // order of these points, so 0 and 1 are the outer ones, 2 and 3 the inner ones.
            for (int n = 1; n < 4; ++n)
                cairo_mesh_pattern_line_to(mesh.get(), q[n].x, q[n].y);
            if (brush.HasPresetBlend()) {
                CornerColour(mesh.get(), 0, rings[k].argb);
                CornerColour(mesh.get(), 1, rings[k].argb);
                CornerColour(mesh.get(), 2, rings[k + 1].argb);
                CornerColour(mesh.get(), 3, rings[k + 1].argb);
            } else {
                // The surround colours are indexed by boundary point, so there must be one for
                // each point.
                CornerColour(mesh.get(), 0, brush.Surround()[i]);
                CornerColour(mesh.get(), 1, brush.Surround()[j]);
                CornerColour(mesh.get(), 2, brush.CentreColour());
                CornerColour(mesh.get(), 3, brush.CentreColour());
            }
            cairo_mesh_pattern_end_patch(mesh.get());
        }
    }
    return mesh;
}

} // namespace

cairo_matrix_t ToCairo(const TMatrix& matrix) {
    const float* m = matrix.Elements();
    cairo_matrix_t out;
    cairo_matrix_init(&out, m[0], m[1], m[2], m[3], m[4], m[5]);
    return out;
}

void AppendPath(cairo_t* cr, const TPath& path) {
    const auto& points = path.Points();
    const auto& types = path.Types();
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & kPathPointTypeMask;
        // Cairo needs a current point for a line or curve, so where there is none yet, the point
        // starts a subpath whatever its type says.
        if (kind == kPathPointStart || !cairo_has_current_point(cr)) {
            cairo_move_to(cr, points[i].x, points[i].y);
        } else if (kind == kPathPointBezier && i + 2 < points.size()) {
            cairo_curve_to(cr, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                           points[i + 2].x, points[i + 2].y);
            // A curve takes three points of the list. Skipping two leaves i on the last of them,
            // where the close flag is then looked up.
            i += 2;
        } else {
            cairo_line_to(cr, points[i].x, points[i].y);
        }
        if (types[i] & kPathPointCloseSubpath) cairo_close_path(cr);
    }
}

TSurfacePtr SurfaceCopy(const TBitmap& bitmap, const float* colourMatrix, const TRect* part) {
    const TRect whole{0, 0, static_cast<int32_t>(bitmap.Width()),
                      static_cast<int32_t>(bitmap.Height())};
    const TRect r = part ? *part : whole;
    TSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height));
    // Cairo answers failure with an error surface, not null, so the status must be asked; the
    // owning pointer then releases that surface.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo wants a flush before its pixels are touched directly and a dirty mark afterwards, or
    // it may draw stale contents.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int32_t y = 0; y < r.height; ++y) {
        uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
        const uint8_t* source = bitmap.Row(static_cast<uint32_t>(r.y + y));
        for (int32_t x = 0; x < r.width; ++x) {
            const uint32_t argb = ReadPixel(bitmap.Format(), source, static_cast<uint32_t>(r.x + x),
                                            bitmap.PaletteView());
            uint32_t out = argb;
            if (colourMatrix) {
                // The fifth input is always 1, so the matrix's last row adds constants: in an
                // otherwise identity matrix, 0.2 at element 20 turns red 128 into 179. The fifth
                // column is not used.
                const float in[5] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                                     (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f, 1.0f};
                uint32_t channel[4];
                for (int column = 0; column < 4; ++column) {
                    float sum = 0;
                    for (int k = 0; k < 5; ++k)
                        sum += in[k] * colourMatrix[k * 5 + column];
                    channel[column] =
                        static_cast<uint32_t>(std::lround(std::clamp(sum, 0.0f, 1.0f) * 255));
                }
                out = (channel[3] << 24) | (channel[0] << 16) | (channel[1] << 8) | channel[2];
            }
            // The matrix has worked on the colours before premultiplication, which is left to this
            // write and its target format.
            WritePixel(kPixelFormat32bppPARGB, row, static_cast<uint32_t>(x), out, {});
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

TPatternPtr BrushPattern(const TBrush& brush, cairo_filter_t filter) {
    TPatternPtr pattern;
    switch (brush.Kind()) {
    case TBrushKind::kSolid: {
        const uint32_t c = brush.Colour();
        return TPatternPtr(cairo_pattern_create_rgba(((c >> 16) & 0xFF) / 255.0,
                                                     ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                                     (c >> 24) / 255.0));
    }
    case TBrushKind::kTexture: {
        if (!brush.TextureBitmap()) return TPatternPtr(cairo_pattern_create_rgba(0, 0, 0, 0));
        TSurfacePtr surface = SurfaceCopy(*brush.TextureBitmap());
        if (!surface) return TPatternPtr(cairo_pattern_create_rgba(0, 0, 0, 0));
        // The pattern takes its own reference to the surface, which therefore outlives the local
        // pointer.
        pattern.reset(cairo_pattern_create_for_surface(surface.get()));
        // A clamped texture paints nothing outside the bitmap, whereas a clamped gradient goes on
        // with its end colours.
        cairo_pattern_set_extend(pattern.get(), brush.Wrap() == TWrapMode::kClamp
                                                    ? CAIRO_EXTEND_NONE
                                                    : Extend(brush.Wrap()));
        cairo_pattern_set_filter(pattern.get(), filter);
        break;
    }
    case TBrushKind::kLinearGradient:
        pattern.reset(cairo_pattern_create_linear(brush.Start().x, brush.Start().y, brush.End().x,
                                                  brush.End().y));
        for (const TBlendStop& stop : brush.Stops())
            AddStop(pattern.get(), stop.position, stop.argb);
        cairo_pattern_set_extend(pattern.get(), Extend(brush.Wrap()));
        break;
    case TBrushKind::kPathGradient:
        pattern = PathGradientPattern(brush);
        break;
    }
    // The brush's transform maps its own space to the user space; cairo wants the reverse.
    TMatrix inverse = brush.Transform();
    // A brush moved right by 10 must look up user x 15 at its own x 5, which the inverse gives. A
    // transform that cannot be inverted is left out, and the pattern keeps cairo's identity
    // matrix.
    if (inverse.Invert() == TGraphicsStatus::kOk) {
        const cairo_matrix_t m = ToCairo(inverse);
        cairo_pattern_set_matrix(pattern.get(), &m);
    }
    return pattern;
}

} // namespace HostGraphics
