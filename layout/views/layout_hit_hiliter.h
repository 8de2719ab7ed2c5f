// XLayoutHitHiliter: while pages are dragged over a layout view, the hilite service asks the
// view under the mouse for a hiliter of the drop position its hit test found. The hiliter shows
// the insertion mark of that position in an overlay above the view, so that the mark comes and
// goes without the pages being drawn again. A view that closes meanwhile makes every operation
// a no-op.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>

class CLayoutView;
class CPage;
class CView;

class XLayoutHitHiliter final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::IHitHiliter, Sorvex::IViewOverlayEvents>> {
public:
    // The mark of the place `position` (the before, after and beside flags) at `page` in the
    // view; the service (counted) makes the overlay and draws the mark.
    XLayoutHitHiliter(Sorvex::IHiliteService* service, CLayoutView* view, CPage* page,
                      int16_t position);
    ~XLayoutHitHiliter() override;

    // IHitHiliter: the overlay over the mark (it replaces one shown before), and away again.
    void Show() override;
    void Hide() override;
    CView* AcquireView() override;
    // IViewOverlayEvents: the mark's rectangles in the hilite ink, when the page is in sight.
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The view while it lives, else null.
    CLayoutView* LiveView() const;
    bool Showing() const { return overlay != nullptr; }
    CPage* Page() const { return page; }
    int16_t Position() const { return position; }
    // The rectangles of the mark in the view (the bar beside a lone left page first); the
    // count, 0 when the view is gone or the page is not in sight.
    int32_t MarkRects(TRect out[2]) const;

private:
    Sorvex::IHiliteService* service = nullptr; // counted
    CObject* view = nullptr;                   // zombie-held
    CPage* page = nullptr;
    int16_t position = 0;
    Sorvex::IViewOverlay* overlay = nullptr; // counted; null while hidden
};
