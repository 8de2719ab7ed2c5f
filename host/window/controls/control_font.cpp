/*
 * Turns font handles into drawing fonts and measures text with them. A handle with no drawing font
 * behind it falls back to the default control font, and when that is missing too the measures come
 * from fixed numbers. SelectFont stores font and handle in the context, where both measuring calls
 * look first.
 */
#include "host/window/controls/control_font.h"

#include <cmath>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/fonts/font_face.h"
#include "host/graphics/graphics_text.h"
#include "host/window/window_calls.h"

namespace {

// The measures answered when no font is installed (the dialog base units).
constexpr int32_t kFallbackHeight = 13;
constexpr int32_t kFallbackAverageWidth = 6;

std::shared_ptr<const HostGraphics::TFont> ContextFont(HDC context) {
    return context && context->font ? context->font : HostFontOf(nullptr);
}

} // namespace

// The handle is given out only when a drawing font stands behind it, so null reliably means that
// there is nothing to draw with.
HFONT HostDefaultControlFont() {
    HFONT font = HostNonClientFontHandle(THostNonClientFont::kMessage);
    return HostDrawingFont(font) ? font : nullptr;
}

std::shared_ptr<const HostGraphics::TFont> HostFontOf(HFONT font) {
    auto drawing = font ? HostDrawingFont(font) : nullptr;
    return drawing ? drawing : HostDrawingFont(HostDefaultControlFont());
}

HFONT SelectFont(HDC context, HFONT font) {
    if (!context) return nullptr;
    const auto before = reinterpret_cast<HFONT>(context->fontHandle);
    // A null handle clears the context's font, and measuring then uses the default. An unknown
    // handle is kept as given beside the default's drawing font, so the next call answers the same
    // handle.
    context->font = font ? HostFontOf(font) : nullptr;
    context->fontHandle = context->font ? reinterpret_cast<uintptr_t>(font) : 0;
    return before;
}

BOOL GetTextMetricsW(HDC context, TEXTMETRICW* metrics) {
    if (!metrics) return 0;
    const auto font = ContextFont(context);
    if (!font) {
        *metrics = TEXTMETRICW();
        metrics->tmHeight = kFallbackHeight;
        metrics->tmAscent = kFallbackHeight;
        metrics->tmAveCharWidth = kFallbackAverageWidth;
        return 1;
    }
    // The metrics are taken at a whole pixel size: an em of 12.6 pixels is measured at 13.
    const HostFonts::TLineMetrics line =
        font->Face()->MetricsAtPixels(static_cast<int32_t>(std::lround(font->EmPixels())));
    metrics->tmHeight = line.height;
    metrics->tmAscent = line.ascent;
    metrics->tmDescent = line.descent;
    metrics->tmInternalLeading = line.internalLeading;
    metrics->tmExternalLeading = line.externalLeading;
    metrics->tmAveCharWidth = line.averageWidth;
    return 1;
}

BOOL GetTextExtentPoint32W(HDC context, const char16_t* text, int32_t count, SIZE* size) {
    // Null text is accepted only with a count of 0.
    if (!size || count < 0 || (!text && count > 0)) return 0;
    TEXTMETRICW metrics;
    GetTextMetricsW(context, &metrics);
    const auto font = ContextFont(context);
    if (!font) {
        *size = {count * kFallbackAverageWidth, metrics.tmHeight};
        return 1;
    }
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font->Layout(std::u16string(text, static_cast<size_t>(count)), &glyphs, &advances);
    // The advances are summed unrounded and rounded once: three of 5.4 make 16.2 and give 16,
    // where rounding each would give 15.
    float width = 0;
    for (const float advance : advances)
        width += advance;
    *size = {static_cast<int32_t>(std::lround(width)), metrics.tmHeight};
    return 1;
}
