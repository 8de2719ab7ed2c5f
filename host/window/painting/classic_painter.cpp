/*
 * Draws classic window edges, frames and caption buttons on a device context, and answers system
 * colours and parameters. A colour travels as an index: GetSysColor reads it from a fixed table,
 * HostSystemColorArgb puts it in the drawing layer's byte order, and Fill paints whole-pixel
 * rectangles with it. DrawFrameControl builds on DrawEdge, which lays its bands through Band, and
 * then adds a glyph inside what the edge left. The one value here that changes at run time is the
 * wheel's line count, which HostSetWheelScrollLines writes and SystemParametersInfoW reads.
 */
#include "host/window/painting/classic_painter.h"

#include <algorithm>
#include <array>

#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/window/screens.h"
#include "host/window/window_fonts.h"

namespace {

// Red goes in the lowest byte: Rgb(10, 36, 106) is 0x006A240A. Each part must be at most 255, or
// it would spill into its neighbour.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r | g << 8 | b << 16;
}

// The classic scheme, by index.
constexpr std::array<uint32_t, kLargestSystemColor + 1> kScheme{
    Rgb(200, 200, 200), // scroll bar
    Rgb(0, 0, 0),       // background
    Rgb(10, 36, 106),   // active caption
    Rgb(128, 128, 128), // inactive caption
    Rgb(240, 240, 240), // menu
    Rgb(255, 255, 255), // window
    Rgb(100, 100, 100), // window frame
    Rgb(0, 0, 0),       // menu text
    Rgb(0, 0, 0),       // window text
    Rgb(255, 255, 255), // caption text
    Rgb(212, 208, 200), // active border
    Rgb(212, 208, 200), // inactive border
    Rgb(171, 171, 171), // application workspace
    Rgb(0, 120, 215),   // highlight
    Rgb(255, 255, 255), // highlight text
    Rgb(240, 240, 240), // button face
    Rgb(160, 160, 160), // button shadow
    Rgb(109, 109, 109), // grey text
    Rgb(0, 0, 0),       // button text
    Rgb(212, 208, 200), // inactive caption text
    Rgb(255, 255, 255), // button highlight
    Rgb(105, 105, 105), // 3D dark shadow
    Rgb(227, 227, 227), // 3D light
    Rgb(0, 0, 0),       // info text
    Rgb(255, 255, 225), // info background
    Rgb(0, 0, 0),       // (unused)
    Rgb(0, 102, 204),   // hot light
    Rgb(166, 202, 240), // gradient active caption
    Rgb(192, 192, 192), // gradient inactive caption
    Rgb(51, 153, 255),  // menu highlight
    Rgb(240, 240, 240), // menu bar
};

constexpr int32_t kWindowColour = static_cast<int32_t>(kColorWindow);
constexpr int32_t kFaceColour = static_cast<int32_t>(kColorBtnFace);

// Right and bottom are exclusive. An empty or inverted rectangle draws nothing, so callers may
// pass sides computed from very small controls without checking them.
void Fill(HostGraphics::TGraphics& graphics, int32_t colour, int32_t left, int32_t top,
          int32_t right, int32_t bottom) {
    if (right <= left || bottom <= top) return;
    graphics.FillRectangle(HostGraphics::TBrush::Solid(HostSystemColorArgb(colour)),
                           {static_cast<float>(left), static_cast<float>(top),
                            static_cast<float>(right - left), static_cast<float>(bottom - top)});
}

// One band of an edge: the top and left sides in one colour, the bottom and right in another.
void Band(HostGraphics::TGraphics& graphics, RECT* rect, uint32_t flags, int32_t topLeft,
          int32_t bottomRight) {
    RECT& r = *rect;
    // The chosen sides are all painted before the rectangle shrinks, since they are measured from
    // the same bounds. Bottom and right come last and so own the shared corners: in a 10 by 10
    // rectangle at the origin, pixels (9, 0) and (0, 9) end in the bottomRight colour.
    if (flags & kBFTop) Fill(graphics, topLeft, r.left, r.top, r.right, r.top + 1);
    if (flags & kBFLeft) Fill(graphics, topLeft, r.left, r.top, r.left + 1, r.bottom);
    if (flags & kBFBottom) Fill(graphics, bottomRight, r.left, r.bottom - 1, r.right, r.bottom);
    if (flags & kBFRight) Fill(graphics, bottomRight, r.right - 1, r.top, r.right, r.bottom);
    // Only a side that was drawn moves inward, so the next band lies against this one and an
    // omitted side keeps its full extent.
    if (flags & kBFTop) ++r.top;
    if (flags & kBFLeft) ++r.left;
    if (flags & kBFBottom) --r.bottom;
    if (flags & kBFRight) --r.right;
}

// The status is not passed on, so callers must test the pointer; it is null for a null context.
std::unique_ptr<HostGraphics::TGraphics> GraphicsOf(HDC context) {
    if (!context) return nullptr;
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    // Whole pixels: a rectangle's edges lie between pixels, not through their centres.
    if (graphics) graphics->SetPixelOffsetMode(HostGraphics::kPixelOffsetHalf);
    return graphics;
}

} // namespace

uint32_t GetSysColor(int32_t index) {
    // The 0 for an unknown index equals the table's real black entries, so a caller cannot tell
    // the two apart.
    if (index < 0 || index > kLargestSystemColor) return 0;
    return kScheme[static_cast<size_t>(index)];
}

uint32_t HostSystemColorArgb(int32_t index) {
    const uint32_t colour = GetSysColor(index);
    // Swaps red and blue and sets full alpha: index 2, 0x006A240A, becomes 0xFF0A246A. An unknown
    // index becomes opaque black.
    return 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

BOOL HostFillSystemColor(HDC context, const RECT& rect, int32_t index) {
    auto graphics = GraphicsOf(context);
    if (!graphics) return 0;
    // An empty rectangle paints nothing here but still answers 1, whereas HostFrameRect refuses
    // one with 0.
    Fill(*graphics, index, rect.left, rect.top, rect.right, rect.bottom);
    graphics->Flush();
    return 1;
}

BOOL HostFrameRect(HDC context, const RECT& rect, uint32_t argb) {
    auto graphics = GraphicsOf(context);
    if (!graphics || rect.right <= rect.left || rect.bottom <= rect.top) return 0;
    const auto brush = HostGraphics::TBrush::Solid(argb);
    const auto band = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        graphics->FillRectangle(brush, {static_cast<float>(l), static_cast<float>(t),
                                        static_cast<float>(r - l), static_cast<float>(b - t)});
    };
    // The four strips lie inside the bounds and overlap at the corners, which does not show
    // because the colour is expected to be opaque.
    band(rect.left, rect.top, rect.right, rect.top + 1);
    band(rect.left, rect.bottom - 1, rect.right, rect.bottom);
    band(rect.left, rect.top, rect.left + 1, rect.bottom);
    band(rect.right - 1, rect.top, rect.right, rect.bottom);
    graphics->Flush();
    return 1;
}

BOOL DrawEdge(HDC context, RECT* rect, uint32_t edge, uint32_t flags) {
    if (!rect) return 0;
    auto graphics = GraphicsOf(context);
    if (!graphics) return 0;
    // The work is done on a copy, so the caller's rectangle changes only at the end, and only with
    // kBFAdjust.
    RECT inner = *rect;
    const uint32_t sides = flags & kBFRect;
    const bool mono = flags & kBFMono;
    // Mono implies flat: flat picks the one-colour path below, and mono then only picks which
    // colour.
    const bool flat = flags & (kBFFlat | kBFMono);
    // The outer band, then the inner one; flat and mono edges are one colour a band.
    if (edge & (kBdrRaisedOuter | kBdrSunkenOuter)) {
        const bool raised = edge & kBdrRaisedOuter;
        // The final 0 is never painted, because shadow is used only on the flat path, where one of
        // the first two choices applies.
        const int32_t shadow = mono ? kColorWindowFrame : flat ? kColorBtnShadow : 0;
        if (flat)
            Band(*graphics, &inner, sides, shadow, shadow);
        else
            Band(*graphics, &inner, sides, raised ? kColor3DLight : kColorBtnShadow,
                 raised ? kColor3DDkShadow : kColorBtnHighlight);
    }
    // This band starts where the outer one stopped, or at the rectangle's own edge if no outer
    // band was asked for. With kEdgeRaised on all sides, a rectangle from 0 to 20 leaves 2 to 18.
    // If both bits of a pair are set, raised wins.
    if (edge & (kBdrRaisedInner | kBdrSunkenInner)) {
        const bool raised = edge & kBdrRaisedInner;
        const int32_t face = mono ? kWindowColour : kFaceColour;
        if (flat)
            Band(*graphics, &inner, sides, face, face);
        else
            Band(*graphics, &inner, sides, raised ? kColorBtnHighlight : kColor3DDkShadow,
                 raised ? kColorBtnShadow : kColor3DLight);
    }
    if (flags & kBFMiddle)
        Fill(*graphics, mono ? kWindowColour : kFaceColour, inner.left, inner.top, inner.right,
             inner.bottom);
    graphics->Flush();
    if (flags & kBFAdjust) *rect = inner;
    return 1;
}

BOOL DrawFrameControl(HDC context, RECT* rect, uint32_t type, uint32_t state) {
    if (!rect || (type != kDFCCaption && type != kDFCButton)) return 0;
    RECT inner = *rect;
    const uint32_t edge = (state & kDFCSPushed) ? kEdgeSunken : kEdgeRaised;
    // The adjusted copy becomes the glyph's area, and the caller's rectangle stays as it was. A
    // push button is finished after this step.
    if (!DrawEdge(context, &inner, edge, kBFRect | kBFMiddle | kBFAdjust)) return 0;
    if (type == kDFCButton) return 1;
    auto graphics = GraphicsOf(context);
    if (!graphics) return 0;
    const int32_t ink = (state & kDFCSInactive) ? kColorGrayText : kColorBtnText;
    const int32_t width = inner.right - inner.left;
    const int32_t height = inner.bottom - inner.top;
    // Leaves a margin of about three pixels and rounds down to an even size, so the two-pixel
    // strokes can be centred. A 20 by 18 button has 16 by 14 inside its edge, giving size 8,
    // offset by 4 and 3. Tiny buttons give 0 rather than a negative size.
    const int32_t size = std::max(0, std::min(width, height) - 6) & ~1;
    const int32_t left = inner.left + (width - size) / 2;
    const int32_t top = inner.top + (height - size) / 2;
    // The low byte names the glyph; the pushed and inactive bits lie above it. Close is 0, so a
    // caption state without a glyph code draws the cross. An unknown code answers 0, although the
    // edge is already painted.
    switch (state & 0xFF) {
    case kDFCSCaptionClose:
        // A cross, two pixels thick.
        for (int32_t i = 0; i < size; ++i) {
            // One stroke steps right and the other left on each row. With size 8, row 0 covers
            // columns 0-1 and 6-7, and in row 3 both cover 3-4.
            Fill(*graphics, ink, left + i, top + i, left + i + 2, top + i + 1);
            Fill(*graphics, ink, left + size - i - 2, top + i, left + size - i, top + i + 1);
        }
        break;
    case kDFCSCaptionMin:
        Fill(*graphics, ink, left, top + size - 2, left + size * 2 / 3, top + size);
        break;
    case kDFCSCaptionMax:
    case kDFCSCaptionRestore:
        // Maximize and restore share one picture: a box with a two-pixel top and one-pixel other
        // sides.
        Fill(*graphics, ink, left, top, left + size, top + 2);
        Fill(*graphics, ink, left, top, left + 1, top + size);
        Fill(*graphics, ink, left + size - 1, top, left + size, top + size);
        Fill(*graphics, ink, left, top + size - 1, left + size, top + size);
        break;
    case kDFCSCaptionHelp:
        // The question mark is built from its dot, top bar, right side and middle hook. With size
        // 8 the dot covers columns 3-4 of rows 6-7.
        Fill(*graphics, ink, left + size / 2 - 1, top + size - 2, left + size / 2 + 1, top + size);
        Fill(*graphics, ink, left + size / 4, top, left + size * 3 / 4, top + 2);
        Fill(*graphics, ink, left + size * 3 / 4 - 2, top, left + size * 3 / 4, top + size / 2);
        Fill(*graphics, ink, left + size / 2 - 1, top + size / 2 - 1, left + size * 3 / 4,
             top + size / 2 + 1);
        break;
    default:
        return 0;
    }
    graphics->Flush();
    return 1;
}

namespace {
uint32_t sHostWheelScrollLines = kWheelScrollLines;
} // namespace

void HostSetWheelScrollLines(uint32_t lines) {
    // Stored as given with no range check, so the page value 0xFFFFFFFF reaches callers unchanged.
    sHostWheelScrollLines = lines;
}

// The action decides what type pvParam must point to. A null pointer or an unknown action answers
// 0 and writes nothing.
BOOL SystemParametersInfoW(uint32_t action, uint32_t, void* pvParam, uint32_t) {
    if (!pvParam) return 0;
    switch (action) {
    case kSPIGetDragFullWindows:
        *static_cast<BOOL*>(pvParam) = 1;
        return 1;
    case kSPIGetWheelScrollLines:
        *static_cast<uint32_t*>(pvParam) = sHostWheelScrollLines;
        return 1;
    case kSPIGetWorkArea:
        *static_cast<RECT*>(pvParam) = HostPrimaryWorkArea();
        return 1;
    case kSPIGetNonClientMetrics: {
        auto* metrics = static_cast<NONCLIENTMETRICSW*>(pvParam);
        // The caller must set cbSize first; any other size is refused before a field is written.
        if (metrics->cbSize != sizeof(NONCLIENTMETRICSW)) return 0;
        metrics->iBorderWidth = HostSystemMetric(kSMCxFrame);
        metrics->iScrollWidth = HostSystemMetric(kSMCxVScroll);
        metrics->iScrollHeight = HostSystemMetric(kSMCyHScroll);
        metrics->iCaptionWidth = HostSystemMetric(kSMCxSize);
        metrics->iCaptionHeight = HostSystemMetric(kSMCyCaption);
        metrics->iSmCaptionWidth = HostSystemMetric(kSMCxSmSize);
        metrics->iSmCaptionHeight = HostSystemMetric(kSMCySmCaption);
        metrics->iMenuWidth = HostSystemMetric(kSMCyMenu);
        metrics->iMenuHeight = HostSystemMetric(kSMCyMenu);
        metrics->lfCaptionFont = HostNonClientFont(THostNonClientFont::kCaption);
        metrics->lfSmCaptionFont = HostNonClientFont(THostNonClientFont::kSmallCaption);
        metrics->lfMenuFont = HostNonClientFont(THostNonClientFont::kMenu);
        metrics->lfStatusFont = HostNonClientFont(THostNonClientFont::kStatus);
        metrics->lfMessageFont = HostNonClientFont(THostNonClientFont::kMessage);
        return 1;
    }
    default:
        return 0;
    }
}
