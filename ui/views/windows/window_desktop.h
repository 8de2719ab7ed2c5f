// What a window asks of the desktop that holds it: the desktop (ui/desktop) installs its
// answers here, since the views may not reach the desktop's own header. Without one a window
// behaves as on a desktop of no screens that keeps no record of its windows.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CWindow;

class IWindowDesktop {
public:
    // A user-interface window (kinds 51 to 100) was shown or hidden.
    virtual void FixUIWindows(CWindow* window, bool visible) = 0;
    // The window's title changed.
    virtual void TitleChanged(CWindow* window) = 0;
    // Brackets around a change of the windows' state (showing, closing); they nest.
    virtual void StartStateChange() = 0;
    virtual void EndStateChange() = 0;
    // The window left the desktop for good.
    virtual void RemoveWindow(CWindow* window) = 0;
    // The bounds of the screens windows are placed on.
    virtual void GetScreenBounds(TRect* out, int32_t screen, int32_t flags) = 0;
    // The next staggered place, across and down, of a window of the given extent.
    virtual Fixed FindHStaggerPos(Fixed from, Fixed to, Fixed extent, int32_t flags,
                                  CWindow* window) = 0;
    virtual Fixed FindVStaggerPos(Fixed from, Fixed to, Fixed extent, int32_t flags,
                                  CWindow* window) = 0;

protected:
    ~IWindowDesktop() = default;
};

// The installed desktop, or null.
extern IWindowDesktop* gWindowDesktop;
