// The hilite service's own hit hiliting: a controller that keeps the one view (and part)
// hilited during a drag, and the default hiliter that frames a view inside an overlay of its
// parent view in the service's hit-hilite ink. Views are held by zombie holds, so a view that
// dies meanwhile simply shows nothing.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/hit_hilite_interfaces.h"

namespace Sorvex {

class XDefHitHiliteController final : public XBase<TInterfaceList<IHitHiliteController>> {
public:
    explicit XDefHitHiliteController(IHiliteService* service);
    ~XDefHitHiliteController() override;

    // A view or part other than the current one: the old hilite goes, the service gives the
    // new hiliter and shows it (a null view: 0x80041018, after the old target went).
    bool SetTarget(CObject* view, const TSimpleValue* part) override;
    void ClearTarget() override;
    // Does nothing.
    void Unused(uintptr_t) override {}

    CObject* TargetView() const;
    IHitHiliter* Hiliter() const { return hiliter; }

private:
    IHiliteService* service = nullptr; // counted
    CObject* view = nullptr;           // zombie-held
    TValue* part = nullptr;            // owned copy; null when no part was given
    IHitHiliter* hiliter = nullptr;    // counted; null while nothing is hilited
};

class XDefHitHiliter final : public XBase<TInterfaceList<IViewOverlayEvents, IHitHiliter>> {
public:
    // `active`: frame the view inside its parent view; otherwise the hiliter shows nothing.
    XDefHitHiliter(IHiliteService* service, CView* view, bool active);
    ~XDefHitHiliter() override;

    void Show() override;
    void Hide() override;
    // The parent view while active, else the view itself; null once the view is gone.
    CView* AcquireView() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    bool Active() const { return active; }
    bool Showing() const { return overlay != nullptr; }

private:
    CView* LiveView() const;

    CObject* view = nullptr;           // zombie-held
    IHiliteService* service = nullptr; // counted
    IViewOverlay* overlay = nullptr;   // counted; null while hidden
    bool active = false;
};

} // namespace Sorvex
