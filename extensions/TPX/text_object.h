// The typography service's text object, in its least form: its creation answers null until the
// text object itself is there.
#pragma once

#include "core/kernel/interfaces.h"

namespace TPX {

// A new text object, as `iid`; null for now.
IVLUnknown* CreateTextObject(bool useStyleMetrics, const TGUID& iid);

} // namespace TPX
