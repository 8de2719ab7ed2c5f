/*
 * Shows and draws the hilite of whatever a hit value names in a drawing view. MakeDrawHitHiliter
 * picks the class from the hit's type; Show then works out a rectangle and hands it to
 * ShowClipped, which makes an overlay with the hiliter as its event handler, and the picture
 * itself is drawn in DrawOverlay. Objects and guides are kept as indices, not pointers, so they
 * are looked up and range-checked again at each step. The view is reached through LiveView, which
 * gives null once the view is gone.
 */
#include "draw/drawings/draw_hit_hiliters.h"

#include "core/kernel/value.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "ui/hilite/hilite_service.h"

XDrawHitHiliter::XDrawHitHiliter(Sorvex::IHiliteService* service_, CDrawView* view_)
    : service(service_), view(view_) {
    if (service) service->AddRef();
    // A zombie hold, unlike the counted reference on the service, does not keep the view in use;
    // it only lets TestZombie be asked later whether the view still lives.
    if (view) view->ZombieHold();
}

XDrawHitHiliter::~XDrawHitHiliter() {
    if (overlay) overlay->Release();
    overlay = nullptr;
    CObject::ZombieFree(view);
    view = nullptr;
    if (service) service->Release();
}

// The cast down is valid because the constructor, which takes a CDrawView, is what fills the
// field. The result carries no added reference.
CDrawView* XDrawHitHiliter::LiveView() const {
    return static_cast<CDrawView*>(CObject::TestZombie(view));
}

void XDrawHitHiliter::Hide() {
    Sorvex::RemoveHiliteOverlay(&overlay);
}

// The caller receives a reference of its own to release, or null when the view is gone.
CView* XDrawHitHiliter::AcquireView() {
    CDrawView* live = LiveView();
    if (live) live->AddRef();
    return live;
}

void XDrawHitHiliter::ShowClipped(const TRect& clip) {
    CDrawView* live = LiveView();
    if (!live) return;
    // A drawing's own window view does not clip its focus to its pane: the hilite keeps to the
    // part of the drawing in sight, or it would be drawn over the rulers beside the pane and the
    // next scroll would carry those pixels into the drawing.
    TRect area = clip;
    if (live->IsOpenView()) {
        area &= live->Bounds();
        if (area.Empty()) return;
    }
    Sorvex::IViewOverlay* made = Sorvex::CreateHiliteOverlay(
        service, live, static_cast<Sorvex::IViewOverlayEvents*>(this), kFocusEvenHidden, &area);
    // If no overlay could be made, the one already held stays. Otherwise the old one is released
    // only after its successor exists.
    if (!made) return;
    if (overlay) overlay->Release();
    overlay = made;
}

// ---- objects ----

XDrawObjHitHiliter::XDrawObjHitHiliter(Sorvex::IHiliteService* service_, CDrawView* view_,
                                       int32_t index_, int16_t border_)
    : XDrawHitHiliter(service_, view_), index(index_), border(border_) {}

void XDrawObjHitHiliter::Show() {
    CDrawView* live = LiveView();
    CDrawContents* contents = live ? live->Contents() : nullptr;
    // Indices run from 1 to Count(), so 0 or an index past the end of a shortened drawing shows
    // nothing.
    if (!contents || index < 1 || index > contents->Count()) return;
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return;
    TRect area;
    {
        // The block ends the hold on the record before the overlay is made.
        THeldDrawRecord held(contents, index, false);
        area = tool->InvalidationRect(contents, index, &held.handle, 0);
    }
    // Negative insets enlarge the rectangle, leaving room for a hilite drawn just outside the
    // object.
    area.Inset(-kObjectHiliteMargin, -kObjectHiliteMargin);
    ShowClipped(area);
}

void XDrawObjHitHiliter::DrawOverlay(IFocus* focus) {
    CDrawView* live = LiveView();
    CDrawContents* contents = live ? live->Contents() : nullptr;
    // Checked anew because the drawing may have changed since Show.
    if (!contents || !focus || index < 1 || index > contents->Count()) return;
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return;
    THeldDrawRecord held(contents, index, false);
    tool->HitHilite(contents, index, &held.handle, held.size, 1, focus, border);
}

// ---- guides ----

XDrawGuideHitHiliter::XDrawGuideHitHiliter(Sorvex::IHiliteService* service_, CDrawView* view_,
                                           int32_t guide_)
    : XDrawHitHiliter(service_, view_), guide(guide_) {}

// Guides count from 1: guide 3 reads guides[2], and with two guides left the answer is false. On
// false the outputs are not touched.
bool XDrawGuideHitHiliter::Find(Fixed* position, bool* vertical) const {
    CDrawView* live = LiveView();
    if (!live) return false;
    const std::vector<CDrawView::TGuide> guides = live->Guides();
    if (guide < 1 || guide > static_cast<int32_t>(guides.size())) return false;
    const CDrawView::TGuide& g = guides[static_cast<size_t>(guide - 1)];
    *position = g.position;
    *vertical = (g.flags & kGuideVertical) != 0;
    return true;
}

void XDrawGuideHitHiliter::Show() {
    Fixed position = 0;
    bool vertical = false;
    if (!Find(&position, &vertical)) return;
    // LiveView() is not null here, since Find has just succeeded through it.
    const TPoint size = LiveView()->Size();
    TRect area(0, 0, size.x, size.y);
    // The area is a band along the whole view, narrowed only across the guide: a vertical guide at
    // 0x100000 gives left 0xC0000 and right 0x140000.
    if (vertical) {
        area.left = position - kGuideHiliteReach;
        area.right = position + kGuideHiliteReach;
    } else {
        area.top = position - kGuideHiliteReach;
        area.bottom = position + kGuideHiliteReach;
    }
    ShowClipped(area);
}

void XDrawGuideHitHiliter::DrawOverlay(IFocus* focus) {
    Fixed position = 0;
    bool vertical = false;
    if (!focus || !service || !Find(&position, &vertical)) return;
    const TPoint size = LiveView()->Size();
    TLine line =
        vertical ? TLine{position, 0, position, size.y} : TLine{0, position, size.x, position};
    service->DrawHilite(RShape(&line, kShapeCopy), focus);
}

Sorvex::IHitHiliter* MakeDrawHitHiliter(Sorvex::IHiliteService* service, CDrawView* view,
                                        const TValue* hit) {
    XDrawHitHiliter* made = nullptr;
    const uint32_t type = hit ? hit->Type() : 0;
    if (type == kTypeDrawObjectHit) {
        // A payload of 0x02000005 gives index 5 with border 2; 0x00000005 gives the same object
        // with border 0.
        const auto value = static_cast<uint32_t>(hit->payload);
        made =
            new XDrawObjHitHiliter(service, view, static_cast<int32_t>(value & kDrawHitIndexMask),
                                   (value & kDrawHitBorder) ? 2 : 0);
    } else if (type == kTypeRefPartCode && hit->payload && view->Contents() &&
               reinterpret_cast<const TRefPartCode*>(hit->payload)->contents == view->Contents()) {
        // An object of the drawing named by its part code, as a token names it (a frame that a
        // link would reach).
        int32_t index = 0;
        view->Contents()->ResolvePartCode(hit, &index, nullptr, nullptr);
        // The index stays 0 if the part code resolves to no object, and the plain hiliter is used.
        // A part code of another drawing does not enter this branch at all.
        made = index > 0 ? new XDrawObjHitHiliter(service, view, index, 0)
                         : new XDrawHitHiliter(service, view);
    } else if (type == kTypeVerticalGuideHit || type == kTypeHorizontalGuideHit) {
        // Both guide types lead to the same class; the direction is read from the guide's own
        // flags in Find.
        made = new XDrawGuideHitHiliter(service, view, static_cast<int32_t>(hit->payload));
    } else {
        made = new XDrawHitHiliter(service, view);
    }
    auto* answer =
        static_cast<Sorvex::IHitHiliter*>(made->AcquireInterface(Sorvex::IID_IHitHiliter));
    // Drops the creation reference after the interface has taken its own, so the caller is left
    // with one. Released first, the object would be destroyed before it could be asked.
    made->Release();
    return answer;
}
