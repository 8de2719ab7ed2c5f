/*
 * Picks a native font by pixel size: a style's size is rounded, looked up in a table kept for the
 * whole run and, on a miss, made from the system's message font.
 */
#include "desktop/services/style_font.h"

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/style.h"
#include "host/window/controls/control_font.h"
#include "host/window/logical_font.h"
#include "host/window/window_fonts.h"

#include <map>

namespace {

// Sizes beyond these make no font of their own.
constexpr int32_t kSmallestStylePixels = 4;
constexpr int32_t kLargestStylePixels = 400;

} // namespace

HFONT StyleNativeFont(const RStyle* style) {
    if (!style) return HostDefaultControlFont();
    const Fixed size = const_cast<RStyle*>(style)->GetSize();
    const int32_t pixels = FixedRound(size);
    if (pixels < kSmallestStylePixels || pixels > kLargestStylePixels)
        return HostDefaultControlFont();
    static std::map<int32_t, HFONT> fonts;
    auto found = fonts.find(pixels);
    // The font is shared by later callers of the same size, so a caller must not delete it.
    if (found != fonts.end()) return found->second;
    LOGFONTW description = HostNonClientFont(THostNonClientFont::kMessage);
    // A negative height asks Windows for the character height, not the cell height: size 12 gives
    // -12.
    description.lfHeight = -pixels;
    HFONT made = CreateFontIndirectW(&description);
    if (!made) return HostDefaultControlFont();
    fonts.emplace(pixels, made);
    return made;
}
