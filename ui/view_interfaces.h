// Interfaces by which the view hierarchy reaches the parts that give views a drawing surface
// and a platform window.
#pragma once

#include "core/kernel/interfaces.h"
#include "graphics/focus/window_access.h" // IID_IWinWindowAccess

#include <cstdint>

class CView;
class IFocus;

// {BCE1EC9A-AADE-11D6-9A86-000393B0893C}
inline constexpr TGUID IID_ISorvexViewFocus = {
    0xBCE1EC9A, 0xAADE, 0x11D6, {0x9A, 0x86, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// The focus provider of a view with a window of its own: it makes and resets the foci of the
// views under it and learns of sub-views that need platform support.
class ISorvexViewFocus : public IVLUnknown {
public:
    virtual bool IsFocusRoot() = 0;
    virtual IFocus* CreateFocus(uint16_t flags) = 0; // owned by the caller
    virtual void ResetFocus(IFocus* focus, uint16_t flags) = 0;
    virtual void SetInvalidated(bool on) = 0;
    virtual bool Invalidated() = 0;
    virtual void SubViewNeedsUISupport(CView* view) = 0;
    virtual void MoveForScrolling(CView* view, int32_t dx, int32_t dy) = 0;

protected:
    ~ISorvexViewFocus() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexViewFocus>) {
    return IID_ISorvexViewFocus;
}
