// The desktop's factors from user-interface points to screen pixels are the desktop's own
// (CDesktop::GetUIPointToPixel, CDesktop::SetUIPointToPixel); this header names them for the
// callers that only scale.
#pragma once

#include "ui/desktop/desktop.h"
