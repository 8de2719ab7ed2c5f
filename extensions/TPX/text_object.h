// The typography service's text object, in its least form: one piece of text in one font (the
// character style's, or the installed sans-serif face when the style has none the host can
// draw), mapped character by character to glyphs, which the font's layout tables (OpenType or
// Apple: ligatures, substitutions, positioning) or its 'kern' pairs then set. Measuring and
// drawing read the same advances, so what is drawn stands where it was measured.
#pragma once

#include "core/kernel/interfaces.h"

namespace TPX {

// A new text object, as `iid`.
IVLUnknown* CreateTextObject(bool useStyleMetrics, const TGUID& iid);

} // namespace TPX
