// Help windows: small borderless pop-ups next to the mouse that show context help or hints.
// They float above every window, never take the focus or a click, draw their contents through
// their owner's painter (an IViewOverlayEvents) and tell a watching client once the mouse has
// left them. Made by the help-window service.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class RShape;

namespace Sorvex {

class IMouseInRegionWatcher;

// {F35A970B-CF3E-4C65-B2EC-4D1DE66E1AC6}
inline constexpr TGUID IID_IHelpWindowService = {
    0xF35A970B, 0xCF3E, 0x4C65, {0xB2, 0xEC, 0x4D, 0x1D, 0xE6, 0x6E, 0x1A, 0xC6}};
// {3B31ED92-2BB0-4976-9459-FBAC46F2D376}: the service's class.
inline constexpr TGUID CLSID_XWinHelpWindowService = {
    0x3B31ED92, 0x2BB0, 0x4976, {0x94, 0x59, 0xFB, 0xAC, 0x46, 0xF2, 0xD3, 0x76}};
// {7B2D0F41-5C3E-4B8A-9E61-2A4F8C0D3B57}
inline constexpr TGUID IID_IHelpWindow = {
    0x7B2D0F41, 0x5C3E, 0x4B8A, {0x9E, 0x61, 0x2A, 0x4F, 0x8C, 0x0D, 0x3B, 0x57}};
// {5E8A2C63-1D47-4F90-A3B8-6C0E9D2F7A14}
inline constexpr TGUID IID_IWatchMouseInRegion = {
    0x5E8A2C63, 0x1D47, 0x4F90, {0xA3, 0xB8, 0x6C, 0x0E, 0x9D, 0x2F, 0x7A, 0x14}};

// Where the position lies on the window: its left (top) edge, centre, right (bottom) edge.
constexpr int32_t kHelpAnchorStart = 0;
constexpr int32_t kHelpAnchorCentre = 1;
constexpr int32_t kHelpAnchorEnd = 2;

class IHelpWindow : public IVLUnknown {
public:
    // Shows the window with its anchor at `position` (screen pixels) and a client area of
    // `size` pixels, without activating it.
    virtual void ShowAt(const float position[2], const float size[2]) = 0;
    virtual void Hide() = 0;
    // Repaints the whole client area.
    virtual void Invalidate() = 0;
    // The client area's size (0, 0 before the first ShowAt).
    virtual void GetSize(float out[2]) = 0;
    // New client size at the kept position; false without a window.
    virtual bool SetSize(const float size[2]) = 0;
    virtual bool IsMouseInside() = 0;

protected:
    ~IHelpWindow() = default;
};

// A help window watches the mouse over itself: the watcher it answers is its own (the region
// is not used).
class IWatchMouseInRegion : public IVLUnknown {
public:
    virtual IVLUnknown* CreateWatcher(const RShape& region) = 0;

protected:
    ~IWatchMouseInRegion() = default;
};

class IHelpWindowService : public IVLUnknown {
public:
    // A new help window for `owner` (null: 0x80041018), whose painter (IViewOverlayEvents) it
    // keeps (missing: the missing-interface error), anchored by `horizontal` and `vertical`;
    // answers its interface `iid`.
    virtual IVLUnknown* CreateHelpWindow(IVLUnknown* owner, int32_t horizontal, int32_t vertical,
                                         const TGUID& iid) = 0;
    // Not supported.
    virtual IVLUnknown* CreateHelpWindowForView(IVLUnknown* owner, const TGUID& iid) = 0;

protected:
    ~IHelpWindowService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IHelpWindow>) {
    return IID_IHelpWindow;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWatchMouseInRegion>) {
    return IID_IWatchMouseInRegion;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IHelpWindowService>) {
    return IID_IHelpWindowService;
}

} // namespace Sorvex
