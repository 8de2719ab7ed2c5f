// The state record of the drawing focus: one level of saved drawing state, shared by the focus's
// own sources (state, shapes, gradients and shadows).
#pragma once

#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus.h"

#include <vector>

namespace Sorvex::Win {

// A 16.16 value as a float.
inline float FixedToFloat(Fixed v) {
    return static_cast<float>(v) / 65536.0f;
}

constexpr uint8_t kAntialiasInherited = 0;
constexpr uint8_t kAntialiasOff = 1;
constexpr uint8_t kAntialiasOn = 2;

// One level of saved drawing state.
struct XGDIPlusFocus::TState {
    TState* previous = nullptr;
    int16_t pendingSaves = 0;
    uint32_t restoreToken = 0;
    bool pixelAlignment = false;
    float lineWidth = 1.0f;
    float deviceLineWidthX = 0;
    float deviceLineWidthY = 0;
    bool pixelLine = false;
    bool deviceLineWidthValid = false;
    std::unique_ptr<TLayer> layer;
    bool worldCacheValid = false;
    HostGraphics::TMatrix world;
    HostGraphics::TMatrix inverseWorld;
    float shadowOffsetX = 0;
    float shadowOffsetY = 0;
    TDirectColor shadowColour{kColorGrey, 0};
    float shadowBlur = 0;
    float shadowOpacity = 1.0f;
    uint8_t antialias = kAntialiasInherited;

    TState() = default;
    // A copy that returns to `from` through `token`.
    TState(TState* from, uint32_t token)
        : previous(from), restoreToken(token), pixelAlignment(from->pixelAlignment),
          lineWidth(from->lineWidth), deviceLineWidthX(from->deviceLineWidthX),
          deviceLineWidthY(from->deviceLineWidthY), pixelLine(from->pixelLine),
          shadowOffsetX(from->shadowOffsetX), shadowOffsetY(from->shadowOffsetY),
          shadowColour(from->shadowColour), shadowBlur(from->shadowBlur),
          shadowOpacity(from->shadowOpacity), antialias(from->antialias) {}
};

// The kinds the shape walker gives an outline: lines, rectangles, polygons, curves, ovals,
// rounded rectangles and arcs.
bool IsGeometricKind(int16_t kind);

// Style bit: the shape is drawn without antialiasing.
constexpr uint32_t kStyleNoAntialias = 0x200;

// Switches antialiasing off for one shape or fill when its style asks, and puts the smoothing
// mode back however the drawing ends.
class TSmoothingOverride {
public:
    TSmoothingOverride(XGDIPlusFocus& focus, bool off);
    ~TSmoothingOverride();
    TSmoothingOverride(const TSmoothingOverride&) = delete;
    TSmoothingOverride& operator=(const TSmoothingOverride&) = delete;

private:
    XGDIPlusFocus& focus;
    bool active;
    bool wasDeviceSpace = false;
    int32_t previous = 0;
};

// The entry of an alternatives shape meant for drawing devices (its device byte reaches 32),
// or null.
const TAlternativeEntry* DrawingAlternative(const RShape& shape);

template <class Visit>
void XGDIPlusFocus::ForEachPicturePart(const RShape& picture, const HostGraphics::TMatrix* matrix,
                                       Visit visit) {
    const int32_t count = picture.PictureCount();
    if (count <= 0) return;
    std::vector<TShapeData*> parts(static_cast<size_t>(count));
    parts.resize(static_cast<size_t>(picture.GetPictureParts(1, count, parts.data())));
    SaveState();
    try {
        if (matrix) ConcatFloatMatrix(*matrix);
        for (TShapeData* record : parts) {
            if (!record) continue;
            const RShape part(record);
            HostGraphics::TMatrix own;
            const bool hasOwn = ShapeMatrix(part, &own);
            visit(part, hasOwn ? &own : nullptr);
        }
    } catch (...) {
        RestoreState();
        throw;
    }
    RestoreState();
}

} // namespace Sorvex::Win
