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
    // Moves a sub-view that has a platform window of its own by whole units; false when it has
    // none and the caller moves and redraws it itself.
    virtual bool MoveForScrolling(CView* view, int32_t dx, int32_t dy) = 0;

protected:
    ~ISorvexViewFocus() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexViewFocus>) {
    return IID_ISorvexViewFocus;
}

class CStr;

namespace Sorvex {
// {054A1B70-58C0-11D8-A84B-000A958A2DE0}
inline constexpr TGUID IID_IViewManagement = {
    0x054A1B70, 0x58C0, 0x11D8, {0xA8, 0x4B, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// Keeps a view's platform window shown exactly while the view is shown.
class IViewManagement : public IVLUnknown {
public:
    virtual void FixVisibility() = 0;

protected:
    ~IViewManagement() = default;
};
} // namespace Sorvex
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IViewManagement>) {
    return Sorvex::IID_IViewManagement;
}

// {CA3E5A68-B439-11D6-9547-000393B0893C}
inline constexpr TGUID IID_ISorvexDisplayTitle = {
    0xCA3E5A68, 0xB439, 0x11D6, {0x95, 0x47, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// The title a view's platform window shows.
class ISorvexDisplayTitle : public IVLUnknown {
public:
    virtual void SetDisplayTitle(const CStr& title) = 0;
    // The title into `title` (null: a new string with one reference); null without a window.
    virtual CStr* GetDisplayTitle(CStr* title) = 0;

protected:
    ~ISorvexDisplayTitle() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexDisplayTitle>) {
    return IID_ISorvexDisplayTitle;
}
