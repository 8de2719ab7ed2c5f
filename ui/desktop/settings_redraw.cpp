// Redraws every window when a drawing-quality setting changes: each view that the desktop's
// frame view holds is invalidated in full.
#include "core/kernel/application_hooks.h"
#include "graphics/gdiplus/gdiplus_settings.h"
#include "ui/desktop/desktop.h"
#include "ui/views/sub_views.h"

namespace {

void RedrawAllViews() {
    auto* desktop = dynamic_cast<CDesktop*>(gDesktop);
    CView* frame = desktop ? desktop->FrameView() : nullptr;
    if (!frame) return;
    ForEachSubView(frame, 0, [](CView* view) {
        view->Invalidate(nullptr, nullptr, 0);
        return true;
    });
}

struct TRedrawInstaller {
    TRedrawInstaller() { Sorvex::Win::gRedrawAllViews = &RedrawAllViews; }
} sRedrawInstaller;

} // namespace
