// Word 6's sixteen colours with 16-bit components: the colours of characters, borders and
// shading, and of the drawing styles made for coloured underlines.
#pragma once

#include "graphics/values/colour.h"

namespace Word6 {

// The colour of the low byte of a Word colour index; 0, 1 and every index above 16 are black.
TDirectColor Word6ColorFromIndex(int ico);

} // namespace Word6
