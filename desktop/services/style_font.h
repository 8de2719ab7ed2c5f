// The native font of a text style, for the native controls that show text in it: the desktop's
// message font at the style's size. Fonts are made once per pixel size and kept for the run.
#pragma once

#include "host/window/window_types.h"

class RStyle;

// The default control font for a null style or one without a size.
HFONT StyleNativeFont(const RStyle* style);
