// Text laid out by the typography service in a drawing style: the style is handed to the
// service's text object through a small wrapper that answers the character style the text
// object reads (the style's font and size). Shapes measure with it and the drawing focus
// draws its glyphs, so both see the same widths.
#pragma once

#include <cstdint>

struct TStyleData;
namespace TPX {
class IText;
}

// A text object holding the `count` UTF-16 characters laid out in the style (the standard
// style when null), with one reference; null while the typography service is not there.
TPX::IText* LayOutText(TStyleData* style, const char16_t* chars, int32_t count);
// Whether the typography service is there, so that texts can be laid out and measured.
bool TypographyAvailable();
