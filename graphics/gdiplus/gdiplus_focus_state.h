// The state record of the drawing focus: one level of saved drawing state, shared by the focus's
// own sources (state, shapes, gradients and shadows).
#pragma once

#include "graphics/gdiplus/gdiplus_focus.h"

namespace Sorvex::Win {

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

} // namespace Sorvex::Win
