// The fonts of the window layer: logical font records turned into font handles, drawn and
// measured through the graphics layer's fonts, and the fonts of the non-client parts (captions,
// menus, status bars, message boxes) taken from the fonts layer, so that what the system
// parameters answer is what our frames draw with. A face name that is not installed is matched
// by fontconfig; the record of a handle names the family actually used.
#pragma once

#include <memory>
#include <string>

#include "host/window/logical_font.h"
#include "host/window/window_types.h"

namespace HostGraphics {
class TFont;
}

// The font of a window (WM_SETFONT: the font and whether to redraw; WM_GETFONT answers it).
constexpr uint32_t kWMSetFont = 0x0030;
constexpr uint32_t kWMGetFont = 0x0031;

// The largest character height a font is made with, in pixels.
constexpr int32_t kLargestFontPixels = 1024;

// Null with kErrorInvalidParameter for no record.
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL DeleteObject(HFONT font);
// Copies the font's record (the family actually used as its face name) into `out`; answers the
// bytes written, 0 for no font or a buffer too small.
int32_t GetObjectW(HFONT font, int32_t size, void* out);

// The graphics layer's font that draws the handle's text; null for no font or when no face
// could be found. It lives as long as the handle.
std::shared_ptr<const HostGraphics::TFont> HostDrawingFont(HFONT font);
// The width of the text in the font, in pixels (0 without a drawing font).
int32_t HostTextWidth(HFONT font, const std::u16string& text);
// The lines the text takes in the font when broken at spaces to `width` pixels: a line feed
// breaks too, a word wider than the width takes a line of its own, an empty text one line.
int32_t HostWrappedLines(HFONT font, const std::u16string& text, int32_t width);
// The font's dialog base units: the average width of the Latin letters and the cell height.
SIZE HostFontBaseUnits(HFONT font);
// The character height in pixels of a font of `points` on a screen of `dpi`.
int32_t HostPointsToPixels(int32_t points, int32_t dpi);

// The fonts of the non-client parts, made once from the fonts layer's menu font (its family
// and size; captions in bold) and kept for the program's life.
enum class THostNonClientFont { kCaption, kSmallCaption, kMenu, kStatus, kMessage };
LOGFONTW HostNonClientFont(THostNonClientFont which);
HFONT HostNonClientFontHandle(THostNonClientFont which);
