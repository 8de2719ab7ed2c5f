// What fills a shape: a solid straight-ARGB colour, a bitmap tiled as a texture, a linear
// gradient between two points or across a rectangle at an angle, or a path gradient from a
// centre colour to colours around a boundary. Gradients take a preset blend (colours at positions
// 0 to 1) in place of their two end colours; a brush has a transform of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/graphics/graphics_matrix.h"

namespace HostGraphics {

class TBitmap;

enum class TBrushKind : int32_t {
    kSolid = 0,
    kTexture = 2,
    kPathGradient = 3,
    kLinearGradient = 4
};
enum class TWrapMode : int32_t {
    kTile = 0,
    kTileFlipX = 1,
    kTileFlipY = 2,
    kTileFlipXY = 3,
    kClamp = 4
};

struct TBlendStop {
    float position = 0; // 0 to 1
    uint32_t argb = 0;
};

class TBrush {
public:
    static TBrush Solid(uint32_t argb);
    // The texture shares the bitmap, which must not change while the brush is used.
    static TBrush Texture(std::shared_ptr<const TBitmap> bitmap, TWrapMode wrap = TWrapMode::kTile);
    static TBrush LinearGradient(TPointF from, TPointF to, uint32_t fromArgb, uint32_t toArgb);
    // Across the rectangle at `angle` degrees (clockwise from the x axis): the colours reach their
    // ends where the lines at right angles to the gradient touch the rectangle's corners.
    static TBrush LinearGradientAtAngle(TRectF rect, uint32_t fromArgb, uint32_t toArgb,
                                        float angle);
    // The boundary polygon (flattened if it holds curves) with a colour at each point (the last
    // colour repeats when fewer are given); the centre defaults to the points' mean.
    static TBrush PathGradient(std::vector<TPointF> boundary, uint32_t centreArgb,
                               std::vector<uint32_t> surround);

    TBrushKind Kind() const { return kind; }
    uint32_t Colour() const { return colour; }
    const std::shared_ptr<const TBitmap>& TextureBitmap() const { return texture; }
    TWrapMode Wrap() const { return wrap; }
    void SetWrap(TWrapMode mode) { wrap = mode; }
    const TMatrix& Transform() const { return transform; }
    void SetTransform(const TMatrix& m) { transform = m; }

    // Linear: start and end points and the stops. Path: centre point and boundary.
    TPointF Start() const { return start; }
    TPointF End() const { return end; }
    const std::vector<TBlendStop>& Stops() const { return stops; }
    // kInvalidParameter unless positions rise from 0 to 1 with at least two stops.
    TGraphicsStatus SetPresetBlend(std::vector<TBlendStop> preset);

    TPointF Centre() const { return start; }
    void SetCentre(TPointF centre) { start = centre; }
    uint32_t CentreColour() const { return colour; }
    const std::vector<TPointF>& Boundary() const { return boundary; }
    const std::vector<uint32_t>& Surround() const { return surround; }
    bool HasPresetBlend() const { return preset; }

private:
    TBrushKind kind = TBrushKind::kSolid;
    uint32_t colour = 0;
    std::shared_ptr<const TBitmap> texture;
    TWrapMode wrap = TWrapMode::kTile;
    TMatrix transform;
    TPointF start;
    TPointF end;
    std::vector<TBlendStop> stops;
    std::vector<TPointF> boundary;
    std::vector<uint32_t> surround;
    bool preset = false;
};

} // namespace HostGraphics
