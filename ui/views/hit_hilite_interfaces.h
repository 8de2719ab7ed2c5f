// Hit hiliting: while the user drags something over the views, the view under the mouse shows
// in an overlay which of its parts the drop or click would reach. The hilite service makes the
// overlays, draws the hilites in one ink and hands out hiliters; a view may give its own
// hiliter through IAcquireHitHiliter.
#pragma once

#include "core/kernel/interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>

class CObject;
class CView;
class IFocus;
class TSimpleValue;
class TValue;

namespace Sorvex {

// {A4028A4C-DC8A-11D7-B4A9-000A958A2DE0}
inline constexpr TGUID IID_IHiliteService = {
    0xA4028A4C, 0xDC8A, 0x11D7, {0xB4, 0xA9, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {7DA5947C-DA08-11D7-BC3D-000A958A2DE0}
inline constexpr TGUID IID_IHitHiliter = {
    0x7DA5947C, 0xDA08, 0x11D7, {0xBC, 0x3D, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {76CEAF22-DA08-11D7-A69E-000A958A2DE0}
inline constexpr TGUID IID_IAcquireHitHiliter = {
    0x76CEAF22, 0xDA08, 0x11D7, {0xA6, 0x9E, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// {A99231BA-DC8A-11D7-A816-000A958A2DE0}: the class id the hilite service is registered under.
inline constexpr TGUID kHiliteServiceId = {
    0xA99231BA, 0xDC8A, 0x11D7, {0xA8, 0x16, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {69F4654A-DA08-11D7-87E3-000A958A2DE0}
inline constexpr TGUID IID_IHitHiliteController = {
    0x69F4654A, 0xDA08, 0x11D7, {0x87, 0xE3, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// The hilite that follows a drag: the target view with what the drop would reach there.
class IHitHiliteController : public IVLUnknown {
public:
    // Hilites the part of the view (null: the view as a whole), taking away the hilite shown
    // before; the same view and part again changes nothing. The result tells nothing.
    virtual bool SetTarget(CObject* view, const TSimpleValue* part) = 0;
    virtual void ClearTarget() = 0;
    // Holds the third place of the interface's operations, which no caller uses.
    virtual void Unused(uintptr_t argument) = 0;

protected:
    ~IHitHiliteController() = default;
};

class IHitHiliter : public IVLUnknown {
public:
    // Shows the hilite in an overlay, and takes it away again.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // The view hilited, with a reference; null once it is gone.
    virtual CView* AcquireView() = 0;

protected:
    ~IHitHiliter() = default;
};

class IHiliteService : public IViewOverlayService {
public:
    // A controller of the hilite that follows the mouse, asked for `iid`.
    virtual IVLUnknown* CreateHitHiliteController(const TGUID& iid) = 0;
    // The view's own hiliter, or one that frames the view (a null view: 0x80041018).
    virtual IHitHiliter* AcquireHitHiliter(CView* view, const TValue* part) = 0;
    // Draws a copy of the shape on the focus in the hilite ink, frames at least 5 points wide.
    virtual void DrawHilite(RShape shape, IFocus* focus) = 0;
    virtual RInk* GetHiliteInk(RInk* out, int32_t part, int32_t kind) = 0;

protected:
    ~IHiliteService() = default;
};

class IAcquireHitHiliter : public IVLUnknown {
public:
    // The view's hiliter for the hit descriptor (null: none given), with one reference.
    virtual IHitHiliter* AcquireHitHiliter(IHiliteService* service, const TValue* hit) = 0;

protected:
    ~IAcquireHitHiliter() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IHiliteService>) {
    return IID_IHiliteService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IHitHiliter>) {
    return IID_IHitHiliter;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IHitHiliteController>) {
    return IID_IHitHiliteController;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAcquireHitHiliter>) {
    return IID_IAcquireHitHiliter;
}

} // namespace Sorvex
