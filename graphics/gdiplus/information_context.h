// Information contexts on the display, for measuring without drawing: they answer the primary
// screen's resolution and size as the window core gives them.
#pragma once

#include "host/graphics/device_context.h"

namespace Sorvex::Win {

// A new context; the caller owns it and deletes it.
HostGraphics::TDeviceContext* AcquireIC();
// The shared context, made on the first call and kept for the program's life; never deleted by
// its callers.
HostGraphics::TDeviceContext* GetIC();

} // namespace Sorvex::Win
