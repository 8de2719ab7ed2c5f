/*
 * Keeps the open views of one drawing window at a common zoom and picks which is current.
 * Registering and unregistering maintain just a count and the current pointer. The views
 * themselves are looked up afresh from the drawing by WindowViews, which both zoom changes and the
 * choice of a successor use.
 */
#include "draw/drawings/draw_view_controller.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_view.h"
#include "ui/panes/component_view_controller.h"
#include "ui/views/view.h"

#include <algorithm>

XDrawViewController::XDrawViewController(CDrawContents* drawing, CView* content)
    : XZoomViewController(drawing, content, true) {}

CDrawContents* XDrawViewController::Drawing() const {
    return static_cast<CDrawContents*>(Subject());
}

// ---- the views ----

void XDrawViewController::RegisterView(COpenDrawView* view) {
    if (!view) return;
    // Calls are counted, not distinct views, so each registration needs one matching
    // UnregisterView.
    ++viewCount;
    if (!current) current = view;
    view->SetZoomValue(zoom);
}

void XDrawViewController::UnregisterView(COpenDrawView* view) {
    if (!view) return;
    viewCount = std::max(viewCount - 1, 0);
    if (view != current) return;
    // Cleared before the search, so it stays null when no other view qualifies.
    current = nullptr;
    for (COpenDrawView* other : WindowViews())
        if (other != view) {
            current = other;
            break;
        }
}

std::vector<COpenDrawView*> XDrawViewController::WindowViews() const {
    std::vector<COpenDrawView*> inside;
    CDrawContents* drawing = Drawing();
    if (!drawing) return inside;
    TDrawViewsIterator views(drawing);
    CDrawView* view = nullptr;
    while (views.Next(&view)) {
        // The tag test must precede the cast to COpenDrawView below.
        if (!CObject::IsA(view, kCOpenDrawViewClassTag) || !view->IsOpenView()) continue;
        auto* open = static_cast<COpenDrawView*>(view);
        if (open->Controller() != this) continue;
        if (!InWindow(view)) continue;
        inside.push_back(open);
    }
    return inside;
}

// ---- zoom ----

Fixed DrawWindowMaxZoom(CDrawContents* drawing) {
    const int32_t largest = drawing ? drawing->CalcMaxZoom() : -1;
    // Only a negative result means no limit of its own: 0 or 0x1000 is raised to kDrawMinZoom
    // (0x1999), while -1 gives kViewZoomMax.
    if (largest < 0) return kViewZoomMax;
    return std::max(largest, kDrawMinZoom);
}

Fixed XDrawViewController::MaxZoom() const {
    return DrawWindowMaxZoom(Drawing());
}

bool XDrawViewController::SetZoom(Fixed next, bool adjust, XDrawScrollSynchronizer* h,
                                  XDrawScrollSynchronizer* v) {
    // The views take z, the value ChangeZoom passes back, rather than the requested next.
    return ChangeZoom(next, [&](Fixed z) {
        for (COpenDrawView* view : WindowViews()) {
            if (adjust)
                view->ZoomWithScrollAdjust(z, h, v);
            else
                view->SetZoomValue(z);
        }
    });
}

void XDrawViewController::ApplyZoom(Fixed next) {
    for (COpenDrawView* view : WindowViews())
        view->ZoomWithScrollAdjust(next, nullptr, nullptr);
}

Fixed XDrawViewController::FitZoom() {
    // Without a current view, as after ForgetViews, this throws instead of returning 1.0.
    if (!current) ThrowError(kStatusMissing);
    return kFixedOne;
}
