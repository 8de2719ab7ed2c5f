/*
 * Puts an insertion mark above a layout view by way of the hilite service. Show has the service
 * make an overlay clipped to the mark, and DrawOverlay paints the mark when the overlay calls
 * back. Both take their rectangles afresh from MarkRects, which starts from LiveView, so a closed
 * view yields a count of 0 and nothing is shown or drawn.
 */
#include "layout/views/layout_hit_hiliter.h"

#include "graphics/shapes/shape.h"
#include "layout/views/layout_view.h"
#include "ui/hilite/hilite_service.h"

XLayoutHitHiliter::XLayoutHitHiliter(Sorvex::IHiliteService* service_, CLayoutView* view_,
                                     CPage* page_, int16_t position_)
    : service(service_), view(view_), page(page_), position(position_) {
    if (service) service->AddRef();
    if (view) view->ZombieHold();
}

XLayoutHitHiliter::~XLayoutHitHiliter() {
    if (overlay) overlay->Release();
    overlay = nullptr;
    CObject::ZombieFree(view);
    view = nullptr;
    if (service) service->Release();
}

CLayoutView* XLayoutHitHiliter::LiveView() const {
    return static_cast<CLayoutView*>(CObject::TestZombie(view));
}

int32_t XLayoutHitHiliter::MarkRects(TRect out[2]) const {
    CLayoutView* live = LiveView();
    // The page is handed on only when the view still has a page view for it; on 0 the caller must
    // not read `out`.
    if (!live || !page || !live->FindPageViewOf(page)) return 0;
    return live->DropFeedbackRects(page, position, out);
}

void XLayoutHitHiliter::Show() {
    CLayoutView* live = LiveView();
    if (!live) return;
    TRect rects[2];
    const int32_t count = MarkRects(rects);
    if (count <= 0) return;
    TRect clip = rects[0];
    if (count > 1) clip |= rects[1];
    Sorvex::IViewOverlay* made = Sorvex::CreateHiliteOverlay(
        service, live, static_cast<Sorvex::IViewOverlayEvents*>(this), kFocusEvenHidden, &clip);
    if (!made) return;
    // The old overlay goes only once the new one exists, so a failed creation leaves the earlier
    // mark showing.
    if (overlay) overlay->Release();
    overlay = made;
}

void XLayoutHitHiliter::Hide() {
    Sorvex::RemoveHiliteOverlay(&overlay);
}

CView* XLayoutHitHiliter::AcquireView() {
    CLayoutView* live = LiveView();
    if (live) live->AddRef();
    return live;
}

void XLayoutHitHiliter::DrawOverlay(IFocus* focus) {
    if (!focus || !service) return;
    TRect rects[2];
    const int32_t count = MarkRects(rects);
    for (int32_t i = 0; i < count; ++i) {
        RShape mark(kShapeRect, &rects[i], kShapeCopy);
        mark.SetFill(kFillPaint);
        service->DrawHilite(mark, focus);
    }
}
