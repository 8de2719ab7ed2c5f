// The controls' text: the default control font, the font behind a control's handle, the font a
// device context measures in, and the text measures the callers size their controls by. Fonts
// themselves are the window layer's (window_fonts.h).
#pragma once

#include <memory>

#include "host/window/window_fonts.h"
#include "host/window/window_types.h"

namespace HostGraphics {
class TFont;
}

// The default control font: the message font of the non-client parts (the fonts layer's menu
// family and size). Never deleted; null when no font is installed.
HFONT HostDefaultControlFont();
// The font that draws a handle's text: the default control font's for null, a deleted or
// unknown handle.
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
