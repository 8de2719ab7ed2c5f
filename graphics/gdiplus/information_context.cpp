/*
 * Builds a device context that holds only the primary screen's measures. The shared one is built
 * through the same path as the caller-owned ones.
 */
#include "graphics/gdiplus/information_context.h"

#include "host/window/screens.h"

namespace Sorvex::Win {

HostGraphics::TDeviceContext* AcquireIC() {
    const THostScreen primary = HostScreens().front();
    auto* context = new HostGraphics::TDeviceContext;
    HostGraphics::TDeviceCaps& caps = context->caps;
    caps.logPixelsX = caps.logPixelsY = primary.dpi;
    caps.horzRes = caps.physicalWidth = primary.bounds.right - primary.bounds.left;
    caps.vertRes = caps.physicalHeight = primary.bounds.bottom - primary.bounds.top;
    return context;
}

HostGraphics::TDeviceContext* GetIC() {
    // The static initialiser runs once, so later screen changes don't reach this context.
    static HostGraphics::TDeviceContext* shared = AcquireIC();
    return shared;
}

} // namespace Sorvex::Win
