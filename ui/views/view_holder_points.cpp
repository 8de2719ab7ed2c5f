// The views' part of a display focus's point conversion: between a view and the focus's view
// holder.
#include "core/kernel/application_hooks.h"
#include "graphics/gdiplus/display_focus.h"
#include "ui/views/view.h"

namespace {

void ViewHolderPoints(TPoint* points, int32_t count, CView* view, CObject* holder, bool toHolder) {
    auto* holderView = dynamic_cast<CView*>(holder);
    if (!holderView || !points || count <= 0) return;
    if (!toHolder) {
        holderView->TransformPoints(points, view, count);
        return;
    }
    if (view) {
        view->TransformPoints(points, holderView, count);
        return;
    }
    // From the desktop's coordinates; without a desktop, from the holder's root's.
    if (auto* desktop = dynamic_cast<CView*>(gDesktop))
        desktop->TransformPoints(points, holderView, count);
    else
        holderView->GlobalToLocal(points, nullptr, count);
}

struct TInstallViewHolderPoints {
    TInstallViewHolderPoints() { gViewHolderPoints = &ViewHolderPoints; }
} sInstallViewHolderPoints;

} // namespace
