#include "draw/drawings/draw_view_controller.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_view.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstdlib>

XDrawViewController::XDrawViewController(CDrawContents* drawing, CView* content)
    : XZoomViewController(drawing, content, true) {}

CDrawContents* XDrawViewController::Drawing() const {
    return static_cast<CDrawContents*>(Subject());
}

// ---- the views ----

void XDrawViewController::RegisterView(COpenDrawView* view) {
    if (!view) return;
    ++viewCount;
    if (!current) current = view;
    view->SetZoomValue(zoom);
}

void XDrawViewController::UnregisterView(COpenDrawView* view) {
    if (!view) return;
    viewCount = std::max(viewCount - 1, 0);
    if (view != current) return;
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
        if (!CObject::IsA(view, kCOpenDrawViewClassTag) || !view->IsOpenView()) continue;
        auto* open = static_cast<COpenDrawView*>(view);
        if (open->Controller() != this) continue;
        if (!InWindow(view)) continue;
        inside.push_back(open);
    }
    return inside;
}

// ---- zoom ----

Fixed XDrawViewController::MaxZoom() const {
    CDrawContents* drawing = Drawing();
    if (!drawing) return kDrawMinZoom;
    TPoint size;
    drawing->GetComponentSize(&size);
    const int64_t d = std::max(std::llabs(int64_t{size.x}), std::llabs(int64_t{size.y}));
    if (d <= 0) return kDrawMinZoom;
    // 30000 points over the larger side, as a 16.16 factor of 16.16 lengths.
    const int64_t largest =
        (static_cast<int64_t>(kDrawZoomExtent) * (int64_t{1} << 32) + d / 2) / d;
    return static_cast<Fixed>(std::clamp<int64_t>(largest, kDrawMinZoom, INT32_MAX));
}

bool XDrawViewController::SetZoom(Fixed next, bool adjust, XDrawScrollSynchronizer* h,
                                  XDrawScrollSynchronizer* v) {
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
    if (!current) ThrowError(kStatusMissing);
    return kFixedOne;
}
