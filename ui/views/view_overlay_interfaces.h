// View overlays: transient drawing on top of a view that is not part of its content (rubber
// bands, the outlines that follow the mouse, highlights). The mouse feedbacks create them
// through the view-overlay service (made on first request through its class factory) and
// move, hide, show and remove them; the view is never repainted for that.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;
class IFocus;
struct TRect;

namespace Sorvex {

// {A9773DE6-A7E4-11D7-AE5B-000393B0893C}: the service's class factory.
inline constexpr TGUID kViewOverlayServiceId = {
    0xA9773DE6, 0xA7E4, 0x11D7, {0xAE, 0x5B, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {C6F68308-A7E4-11D7-8608-000393B0893C}
inline constexpr TGUID IID_IViewOverlayService = {
    0xC6F68308, 0xA7E4, 0x11D7, {0x86, 0x08, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {6B8D4CD4-B6C7-11D7-901E-0003931BAB54}
inline constexpr TGUID IID_IViewOverlay = {
    0x6B8D4CD4, 0xB6C7, 0x11D7, {0x90, 0x1E, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {DD8992E6-A7E4-11D7-8DEB-000393B0893C}
inline constexpr TGUID IID_IViewOverlayEvents = {
    0xDD8992E6, 0xA7E4, 0x11D7, {0x8D, 0xEB, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// The painter a feedback gives with its overlay.
class IViewOverlayEvents : public IVLUnknown {
public:
    virtual void DrawOverlay(IFocus* focus) = 0;
    // A focus whose clip bounds enclose what the painter draws (with a reference), or null.
    virtual IFocus* AcquireOverlayFocus() = 0;

protected:
    ~IViewOverlayEvents() = default;
};

class IViewOverlay : public IVLUnknown {
public:
    // Draws the overlay again (after the painter's picture changed).
    virtual void Refresh() = 0;
    virtual void Hide() = 0;
    virtual void Show() = 0;
    virtual bool IsHidden() = 0;
    // New bounds in the view's coordinates (null: the view's size at its origin).
    virtual void SetBounds(const TRect* bounds) = 0;
    // Takes the overlay away for good; the screen under it shows again.
    virtual void Remove() = 0;

protected:
    ~IViewOverlay() = default;
};

class IViewOverlayService : public IVLUnknown {
public:
    // An overlay drawn with `focus` on the focus's view (null focus, or one without a view:
    // 0x80041018); answers its interface `iid` with a reference.
    virtual IVLUnknown* CreateOverlay(IFocus* focus, IVLUnknown* painter, int32_t order,
                                      bool hidden, const TGUID& iid) = 0;
    // An overlay drawn on `view` with the view's drawing focus (null view, or a view without a
    // focus: 0x80041018); `area` reaches only a window's own back buffer.
    virtual IVLUnknown* CreateViewOverlay(CView* view, const TRect* area, IVLUnknown* painter,
                                          int32_t order, bool hidden, const TGUID& iid) = 0;

protected:
    ~IViewOverlayService() = default;
};

// The view-overlay service from the service registry, with a reference; null when the
// registry or the service is missing.
IViewOverlayService* AcquireViewOverlayService();
// Takes `overlay` off its view and lets it go (it becomes null). A failure to take it off is
// dropped: the overlay is going away either way.
void DropViewOverlay(IViewOverlay*& overlay);
// An overlay on `in` drawn by `painter`, above the view's overlays of a lower order; null
// without the service or when the view has no drawing focus (a drag then goes on without its
// feedback).
TempRef<IViewOverlay> ShowViewOverlay(CView* in, IVLUnknown* painter, bool hidden = false,
                                      int32_t order = 0);
// Takes the overlay off its view and lets it go; a failure leaves only the feedback behind.
void RemoveViewOverlay(TempRef<IViewOverlay>& overlay);
// Draws the overlay again; one that fails is given up.
void RefreshViewOverlay(TempRef<IViewOverlay>& overlay);

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IViewOverlayEvents>) {
    return IID_IViewOverlayEvents;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IViewOverlay>) {
    return IID_IViewOverlay;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IViewOverlayService>) {
    return IID_IViewOverlayService;
}

} // namespace Sorvex
