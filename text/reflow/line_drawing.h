// Line drawing: how a composed line of a reflow is drawn into a focus (its runs in their inks,
// selected text in the selection's ink, tab leaders, underlines and strike-through, the symbols
// of invisible characters) and how its part of a selection hilite is shaped.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class IVLUnknown;

// Adds a page-reference insertion for the key pair and area to the focus's insertions; false
// when the focus takes none. The PostScript output installs it with the program.
using TPageRefInsertionHook = bool (*)(IVLUnknown* focus, int32_t first, int32_t second,
                                       const TRect& area);
// Installs the hook (null: none) and answers the one it replaces.
TPageRefInsertionHook SetPageRefInsertionHook(TPageRefInsertionHook hook);
TPageRefInsertionHook PageRefInsertionHook();
