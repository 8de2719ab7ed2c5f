// The typography service's text object. For the program's measuring and screen drawing it lays
// the text out in the character style's font (or the installed sans-serif face when the style has
// none the host can draw), mapped character by character to glyphs, which the font's layout
// tables (OpenType or Apple: ligatures, substitutions, positioning) or its 'kern' pairs then set;
// measuring and drawing read the same advances, so what is drawn stands where it was measured.
// For lines it splits the text into runs, by style range and by the font that shows each
// character (a replacement character the font has, else another font that has it), and makes
// measured, hit-tested and drawable lines of them.
#pragma once

#include "core/kernel/interfaces.h"

namespace TPX {

// A new text object, as `iid`.
IVLUnknown* CreateTextObject(bool useStyleMetrics, const TGUID& iid);

} // namespace TPX
