/*
 * Keeps a pen, mixing rule and current position for each device context, and draws lines pixel by
 * pixel into the context's surface. The state sits in one map keyed by the context's address, and
 * an entry appears with default values on first use. HostForgetLineState must run when a context
 * ends, or a later one at the same address would inherit its state.
 */
#include "host/window/painting/line_pens.h"

#include "host/graphics/device_context.h"

#include <cstdlib>
#include <unordered_map>

namespace HostGraphics {

struct TLinePen {
    uint32_t colour; // 0x00BBGGRR
};

} // namespace HostGraphics

namespace {

struct TLineState {
    HPEN pen = nullptr;
    int32_t rule = kR2CopyPen;
    int32_t x = 0;
    int32_t y = 0;
};

std::unordered_map<const HostGraphics::TDeviceContext*, TLineState>& States() {
    static std::unordered_map<const HostGraphics::TDeviceContext*, TLineState> states;
    return states;
}

// The 0x00RRGGBB of a surface pixel for a COLORREF.
uint32_t SurfaceColour(uint32_t colourRef) {
    return (colourRef & 0xFF) << 16 | (colourRef & 0xFF00) | (colourRef >> 16 & 0xFF);
}

void Plot(HostGraphics::TDeviceContext& context, int32_t x, int32_t y, uint32_t pen, int32_t rule) {
    HostGraphics::TBitmap* surface = context.surface.get();
    const int32_t sx = x + context.originX;
    const int32_t sy = y + context.originY;
    // Bounds and clip are both tested in surface coordinates, after the origin is added.
    if (sx < 0 || sy < 0 || sx >= static_cast<int32_t>(surface->Width()) ||
        sy >= static_cast<int32_t>(surface->Height()) || !context.clip.Contains(sx, sy))
        return;
    uint32_t pixel = 0;
    if (surface->GetPixel(sx, sy, &pixel) != HostGraphics::TGraphicsStatus::kOk) return;
    const uint32_t alpha = pixel & 0xFF000000u;
    uint32_t colour = pen;
    // Drawing twice restores the pixel: with a black pen 0x123456 becomes 0xEDCBA9, then 0x123456
    // again. Other rules simply copy the pen, and alpha is kept either way.
    if (rule == kR2NotXorPen) colour = ~(pixel ^ pen) & 0x00FFFFFFu;
    surface->SetPixel(sx, sy, alpha | colour);
}

} // namespace

HPEN CreatePen(int32_t style, int32_t, uint32_t colour) {
    if (style != kPSSolid) return nullptr;
    return new HostGraphics::TLinePen{colour & 0x00FFFFFFu};
}

BOOL DeleteObject(HPEN pen) {
    if (!pen) return 0;
    // A pen selected in any context is refused; select another there first.
    for (auto& [context, state] : States())
        if (state.pen == pen) return 0; // still selected
    delete pen;
    return 1;
}

HPEN SelectObject(HDC context, HPEN pen) {
    if (!context) return nullptr;
    TLineState& state = States()[context];
    HPEN before = state.pen;
    state.pen = pen;
    // Null here means the default pen, so passing the answer back restores it.
    return before;
}

int32_t SetROP2(HDC context, int32_t rule) {
    if (!context) return 0;
    TLineState& state = States()[context];
    const int32_t before = state.rule;
    state.rule = rule;
    return before;
}

BOOL MoveToEx(HDC context, int32_t x, int32_t y, POINT* before) {
    if (!context) return 0;
    TLineState& state = States()[context];
    if (before) *before = POINT{state.x, state.y};
    state.x = x;
    state.y = y;
    return 1;
}

BOOL LineTo(HDC context, int32_t x, int32_t y) {
    if (!context) return 0;
    TLineState& state = States()[context];
    const int32_t x0 = state.x;
    const int32_t y0 = state.y;
    // The position moves even when there is no surface to draw on.
    state.x = x;
    state.y = y;
    if (!context->surface) return 1;
    const uint32_t pen = SurfaceColour(state.pen ? state.pen->colour : 0);
    // Bresenham's walk, every pixel but the last.
    const int32_t dx = std::abs(x - x0);
    const int32_t dy = -std::abs(y - y0);
    const int32_t stepX = x0 < x ? 1 : -1;
    const int32_t stepY = y0 < y ? 1 : -1;
    int32_t error = dx + dy;
    int32_t px = x0;
    int32_t py = y0;
    // From (0, 0) to (3, 1) this plots (0, 0), (1, 0) and (2, 1). Omitting the end keeps joined
    // lines from inverting their shared pixel twice.
    while (px != x || py != y) {
        Plot(*context, px, py, pen, state.rule);
        const int32_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += stepX;
        }
        if (twice <= dx) {
            error += dx;
            py += stepY;
        }
    }
    return 1;
}

void HostForgetLineState(HDC context) {
    // The pen itself is not deleted; its owner still has to do that.
    States().erase(context);
}
