// The 24 user-interface text styles in which controls, menus, rulers and palettes draw their
// labels: empty handles from program load until the typography start-up fills them.
#pragma once

#include "graphics/values/char_style_hooks.h"
#include "graphics/values/style.h"

// Entry i (1..24) holds user-interface style i; entry 0 is not used.
extern RStyle gUITextStyles[kUITextStyleCount + 1];

// The record of style `index` (1..24); 0 gives null, any other index style 3.
TStyleData* UITextStyle(int32_t index);
