// Fonts for the controls' text: handles to fonts of the installed faces at a pixel size, the
// default control font, the font a device context measures in, and the text measures the
// callers size their controls by.
#pragma once

#include <memory>
#include <string>

#include "platform/host/window/window_types.h"

namespace HostGraphics {
class TFont;
}

struct THostFontTag;
using HFONT = THostFontTag*;

// The default control font: the installed sans-serif family at 11 pixels (8 points at 96 dots
// per inch). Never deleted. Null when no font is installed.
HFONT HostDefaultControlFont();
// A font of an installed family ("" for the sans-serif one) at `emPixels` in a style of the
// graphics layer; null (with kErrorInvalidParameter) for an unknown family or a size not above
// zero. The caller deletes it when no window uses it any more.
HFONT HostCreateFont(const std::string& family, float emPixels, int32_t style);
BOOL HostDeleteFont(HFONT font);
// The font behind a handle: the default control font for null, a deleted or unknown handle.
std::shared_ptr<const HostGraphics::TFont> HostFontOf(HFONT font);

// The font the context measures text in; answers the one it had before (null: the default).
HFONT SelectFont(HDC context, HFONT font);

// The measures of the context's font, rounded to pixels.
struct TEXTMETRICW {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
};
BOOL GetTextMetricsW(HDC context, TEXTMETRICW* metrics);
// The width and height of `count` characters in the context's font (one line).
BOOL GetTextExtentPoint32W(HDC context, const char16_t* text, int32_t count, SIZE* size);
