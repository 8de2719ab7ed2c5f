/*
 * Shares one zoom among the layout views of a window and tracks which view's vertical synchroniser
 * is active. Views enter through RegisterView and take the current zoom there; later changes run
 * through ChangeZoom or ApplyZoom, which reach only the views that WindowViews lets through. The
 * lists hold plain pointers, so a view must be unregistered, and an active synchroniser forgotten,
 * before it is destroyed. Fit zooms are worked out by a view, not here.
 */
#include "layout/views/layout_view_controller.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_scroll_synchronizer.h"
#include "layout/views/layout_view.h"
#include "ui/views/view.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

XLayoutViewController::XLayoutViewController(CPages* owner, CView* content, bool overview_)
    : XZoomViewController(owner, content, true), overview(overview_) {
    // The zoom is an inherited field, so it is set in the body, before a view can register and
    // copy it.
    if (overview) zoom = kLayoutMinZoom;
}

CPages* XLayoutViewController::Owner() const {
    return static_cast<CPages*>(Subject());
}

// ---- the views ----

void XLayoutViewController::RegisterView(CLayoutView* view) {
    if (!view) return;
    views.push_back(view);
    view->SetZoomValue(zoom);
}

void XLayoutViewController::UnregisterView(CLayoutView* view) {
    // This takes out every entry for the view, so no pointer to it stays in the list. The active
    // synchroniser is left alone here; ForgetSynchronizer drops it.
    views.erase(std::remove(views.begin(), views.end(), view), views.end());
    if (current == view) current = nullptr;
}

void XLayoutViewController::MakeCurrent(CLayoutView* view) {
    if (!view || view == current) return;
    current = view;
    XLayoutScrollSynchronizer* next = view->Synchronizer(1);
    // Two views may answer the same synchroniser; it then stays active without being switched off
    // and on.
    if (next == currentVertical) return;
    if (currentVertical) currentVertical->SetActive(false);
    currentVertical = next;
    if (currentVertical) currentVertical->SetActive(true);
}

void XLayoutViewController::ForgetSynchronizer(XLayoutScrollSynchronizer* synchronizer) {
    if (synchronizer && synchronizer == currentVertical) currentVertical = nullptr;
}

CLayoutView* XLayoutViewController::CurrentView() const {
    if (current) return current;
    return views.empty() ? nullptr : views.front();
}

std::vector<CLayoutView*> XLayoutViewController::WindowViews() const {
    std::vector<CLayoutView*> inside;
    for (CLayoutView* v : views)
        if (v->Pages() == Owner() && InWindow(v)) inside.push_back(v);
    return inside;
}

// ---- zoom ----

Fixed XLayoutViewController::MinZoom() const {
    return kLayoutMinZoom;
}

Fixed XLayoutViewController::MaxZoom() const {
    return kLayoutMaxZoom;
}

bool XLayoutViewController::SetZoom(Fixed next, bool keepCentre, XLayoutScrollSynchronizer* h,
                                    XLayoutScrollSynchronizer* v) {
    // The views get z, the value ChangeZoom passes in, and not next, the value asked for.
    return ChangeZoom(next, [&](Fixed z) {
        // A view may leave while it zooms: the views are taken first.
        for (CLayoutView* view : WindowViews()) {
            if (keepCentre)
                view->ZoomAround(z, h, v);
            else
                view->SetZoomValue(z);
        }
    });
}

void XLayoutViewController::ApplyZoom(Fixed next) {
    for (CLayoutView* view : WindowViews())
        view->ZoomAround(next, nullptr, nullptr);
}

int32_t XLayoutViewController::PaneCount() const {
    return static_cast<int32_t>(WindowViews().size());
}

Fixed XLayoutViewController::FitZoom() {
    const std::vector<CLayoutView*> inside = WindowViews();
    if (inside.empty()) ThrowError(kStatusMissing);
    return inside.front()->FitZoom(true);
}

int32_t XLayoutViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                           bool flag) {
    // Only the plain property is refused; a request with a parameter still reaches the base class,
    // even in an overview.
    if (tag == kPropZoom && !parameter && overview) return kStatusPropertyRefused;
    return XZoomViewController::GetProperty(tag, out, parameter, flag);
}

int32_t XLayoutViewController::SetProperty(uint32_t tag, const TValue* value,
                                           const TValue* parameter) {
    if (tag == kPropZoom && !parameter && overview) return kStatusPropertyRefused;
    return XZoomViewController::SetProperty(tag, value, parameter);
}

int32_t XLayoutViewController::SetZoomCommand(uint32_t code) {
    Fixed next;
    if (code == kZoomFitPage || code == kZoomFitWidth) {
        // A fit is the one pane's: with several panes there is no one view to fit.
        const std::vector<CLayoutView*> inside = WindowViews();
        // This also covers a window with no pane, so front() below is never called on an empty
        // list.
        if (inside.size() != 1) return kStatusNotAvailable;
        next = inside.front()->FitZoom(code == kZoomFitPage);
    } else {
        next = CalcZoomInOut(zoom, code, kZoomStepsId, nullptr);
    }
    return SetZoom(next) ? kStatusZoomChanged : 0;
}
