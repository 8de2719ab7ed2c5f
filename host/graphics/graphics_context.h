// Drawing on a bitmap or a device context: a world matrix, a clip kept as a device region, a
// stack of saved states, and lines, shapes, paths, images and glyph runs drawn with pens and
// brushes. Anti-aliasing follows the smoothing mode; pixel centres lie on whole coordinates
// unless the pixel offset is half.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_matrix.h"
#include "host/graphics/graphics_path.h"
#include "host/graphics/graphics_pen.h"
#include "host/graphics/graphics_region.h"
#include "host/graphics/graphics_status.h"

namespace HostFonts {
class TFontFace;
}

namespace HostGraphics {

class TFont;

// The numbers of the quality settings, as the callers pass them.
constexpr int32_t kSmoothingHighQuality = 2;
constexpr int32_t kSmoothingNone = 3;
constexpr int32_t kSmoothingAntiAlias = 4;
constexpr int32_t kPixelOffsetNone = 3;
constexpr int32_t kPixelOffsetHalf = 4;
constexpr int32_t kCompositingSourceOver = 0;
constexpr int32_t kCompositingSourceCopy = 1;
// Each colour channel becomes the difference of source and destination: white inverts, and
// inverting twice gives the pixels back exactly (drawn without anti-aliasing).
constexpr int32_t kCompositingDifference = 2;
constexpr int32_t kInterpolationLowQuality = 1;
constexpr int32_t kInterpolationNearestNeighbor = 5;
constexpr int32_t kTextHintSingleBitPerPixelGridFit = 1;
constexpr int32_t kTextHintSingleBitPerPixel = 2;
constexpr int32_t kTextHintAntiAliasGridFit = 3;
constexpr int32_t kTextHintAntiAlias = 4;
constexpr int32_t kTextHintClearTypeGridFit = 5; // drawn as kTextHintAntiAlias

// A 5×5 colour matrix, row-major: [r g b a 1] (0 to 1) times the matrix.
struct TColourMatrix {
    float m[25] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
};

struct TGraphicsParts; // cairo's context and surface, only in the layer's own source

class TGraphics {
public:
    // Over a bitmap of any non-indexed format (others are drawn on a premultiplied copy that is
    // written back by Flush and on destruction). Null with *status kInvalidParameter or
    // kOutOfMemory.
    static std::unique_ptr<TGraphics> FromImage(std::shared_ptr<TBitmap> bitmap,
                                                TGraphicsStatus* status);
    static std::unique_ptr<TGraphics> FromDeviceContext(const TDeviceContext& context,
                                                        TGraphicsStatus* status);
    ~TGraphics();
    TGraphics(const TGraphics&) = delete;
    TGraphics& operator=(const TGraphics&) = delete;

    // States: Save answers a token; Restore returns to the state saved under it and drops every
    // state saved after it (kInvalidParameter for an unknown token).
    uint32_t Save();
    TGraphicsStatus Restore(uint32_t token);

    const TMatrix& WorldTransform() const;
    TGraphicsStatus SetWorldTransform(const TMatrix& matrix);
    void ResetWorldTransform();
    TGraphicsStatus MultiplyWorldTransform(const TMatrix& matrix,
                                           TMatrixOrder order = TMatrixOrder::kPrepend);
    void TranslateWorldTransform(float dx, float dy, TMatrixOrder order = TMatrixOrder::kPrepend);
    void ScaleWorldTransform(float sx, float sy, TMatrixOrder order = TMatrixOrder::kPrepend);
    void RotateWorldTransform(float degrees, TMatrixOrder order = TMatrixOrder::kPrepend);
    // World to device pixels and back (kInvalidParameter when the world matrix is singular).
    void WorldToDevice(TPointF* points, int32_t count) const;
    TGraphicsStatus DeviceToWorld(TPointF* points, int32_t count) const;

    TGraphicsStatus SetClipRect(TRectF rect, TCombineMode mode);
    TGraphicsStatus SetClipPath(const TPath& path, TCombineMode mode);
    // The region is in device pixels of this graphics.
    TGraphicsStatus SetClipRegion(const TRegion& region, TCombineMode mode);
    void ResetClip();
    bool IsClipInfinite() const;
    // The clip in device pixels (infinite when unclipped) and its bounds in world coordinates.
    TRegion Clip() const;
    TRectF ClipBounds() const;
    // The bounds of what is both clipped and on the surface, in world coordinates.
    TRectF VisibleClipBounds() const;

    void SetSmoothingMode(int32_t mode);
    int32_t SmoothingMode() const;
    void SetPixelOffsetMode(int32_t mode);
    int32_t PixelOffsetMode() const;
    void SetCompositingMode(int32_t mode);
    int32_t CompositingMode() const;
    void SetInterpolationMode(int32_t mode);
    void SetTextRenderingHint(int32_t hint);

    TGraphicsStatus Clear(uint32_t argb);
    TGraphicsStatus DrawLine(const TPen& pen, TPointF from, TPointF to);
    TGraphicsStatus DrawLines(const TPen& pen, const TPointF* points, int32_t count);
    TGraphicsStatus DrawRectangle(const TPen& pen, TRectF rect);
    TGraphicsStatus DrawEllipse(const TPen& pen, TRectF rect);
    TGraphicsStatus DrawArc(const TPen& pen, TRectF rect, float startAngle, float sweepAngle);
    TGraphicsStatus DrawBeziers(const TPen& pen, const TPointF* points, int32_t count);
    TGraphicsStatus DrawPolygon(const TPen& pen, const TPointF* points, int32_t count);
    TGraphicsStatus DrawPath(const TPen& pen, const TPath& path);
    TGraphicsStatus FillRectangle(const TBrush& brush, TRectF rect);
    TGraphicsStatus FillEllipse(const TBrush& brush, TRectF rect);
    TGraphicsStatus FillPolygon(const TBrush& brush, const TPointF* points, int32_t count,
                                TFillMode mode = TFillMode::kAlternate);
    TGraphicsStatus FillPath(const TBrush& brush, const TPath& path);
    TGraphicsStatus FillRegion(const TBrush& brush, const TRegion& region);

    // Draws the source rectangle of the image (pixels; null for all) into the destination
    // rectangle (world), through the colour matrix when given.
    TGraphicsStatus DrawImage(const TBitmap& image, TRectF destination, const TRectF* source,
                              const TColourMatrix* colours = nullptr);

    // Glyphs of the face at `emSize` world units, each with the origin of its base line. The
    // bold and italic of `style` (a TFont style) that the face lacks are made up: its strokes
    // thickened, its glyphs slanted.
    TGraphicsStatus DrawGlyphs(const std::shared_ptr<HostFonts::TFontFace>& face, float emSize,
                               const uint32_t* glyphs, const TPointF* origins, int32_t count,
                               const TBrush& brush, int32_t style = 0);

    // The text with the font from the point (the top left of its first line), without
    // wrapping; a line feed starts the next line.
    TGraphicsStatus DrawString(const std::u16string& text, const TFont& font, TPointF origin,
                               const TBrush& brush);

    // Finishes drawing into the bitmap's own rows.
    void Flush();
    // A PNG of the surface as drawn so far.
    TGraphicsStatus SnapshotPng(std::vector<uint8_t>* png);

private:
    TGraphics();
    TGraphicsStatus Draw(const TPath& path, const TPen* pen, const TBrush* brush);
    void ApplyClip();

    std::unique_ptr<TGraphicsParts> parts;
};

// Whether a world point lies inside the path's fill or on its outline drawn with the pen.
bool PathContains(const TPath& path, TPointF point);
bool PathOutlineContains(const TPath& path, const TPen& pen, TPointF point);
// The same with the pen's width under `ctm` (null: identity), as a graphics whose world matrix
// is `ctm` strokes it; the path and the point are in the coordinates `ctm` maps from.
bool PathOutlineContains(const TPath& path, const TPen& pen, TPointF point, const TMatrix* ctm);

} // namespace HostGraphics
