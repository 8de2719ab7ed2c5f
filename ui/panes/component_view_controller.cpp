/*
 * Keeps the scrollers of one window at a common zoom. Zoom() asks the primary scroller first, and
 * registering, unregistering and ApplyZoom work on one list of plain pointers, so a scroller must
 * unregister before it goes.
 */
#include "ui/panes/component_view_controller.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/zoom/zoom_steps.h"

#include <algorithm>

XComponentViewController::XComponentViewController(CMivoComponent* component, CView* panes)
    : XZoomViewController(component, panes, false) {}

Fixed XComponentViewController::Zoom() const {
    return primary ? primary->Zoom() : zoom;
}

void XComponentViewController::RegisterScroller(CMivoScroller* scroller) {
    if (!scroller) return;
    // A new scroller (of a new pane) takes the window's zoom.
    const Fixed current = Zoom();
    // The zoom had to be read before this point: once the newcomer is primary, Zoom() would answer
    // with its own.
    scrollers.push_back(scroller);
    if (!primary) primary = scroller;
    scroller->SetZoom(current);
}

void XComponentViewController::UnregisterScroller(CMivoScroller* scroller) {
    scrollers.erase(std::remove(scrollers.begin(), scrollers.end(), scroller), scrollers.end());
    if (primary == scroller) primary = scrollers.empty() ? nullptr : scrollers.front();
}

void XComponentViewController::ApplyZoom(Fixed next) {
    // A scroller may leave while it zooms: the list is walked on a copy.
    const std::vector<CMivoScroller*> told = scrollers;
    for (CMivoScroller* s : told)
        s->SetZoom(next);
}

Fixed XComponentViewController::FitZoom() {
    if (!primary) ThrowError(kStatusMissing);
    return 0x10000;
}

int32_t XComponentViewController::SetZoomCommand(uint32_t code) {
    // Other codes are refused here, before the base class sees them.
    if (code != kZoomFitCode && code != kZoomStepIn && code != kZoomStepOut)
        return kStatusBadParameter;
    return XZoomViewController::SetZoomCommand(code);
}
