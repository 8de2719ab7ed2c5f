#include "ui/panes/component_view_controller.h"

#include "core/kernel/exception.h"
#include "ui/panes/mivo_scroller.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/std_ruler_controller.h"

#include <algorithm>

XComponentViewController::XComponentViewController() {
    void* made = nullptr;
    CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &made, nullptr, nullptr, 0);
    if (!made) ThrowError(kStatusMissing);
    rulers = static_cast<IVLRulerController*>(made);
}

XComponentViewController::~XComponentViewController() {
    if (rulers) rulers->Release();
}

IVLUnknown* XComponentViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLRulerController) {
        rulers->AddRef();
        return rulers;
    }
    return XBase::AcquireInterface(iid);
}

void XComponentViewController::RegisterScroller(CMivoScroller* scroller) {
    if (!scroller) return;
    scrollers.push_back(scroller);
    if (!primary) primary = scroller;
    scroller->SetZoom(zoom);
}

void XComponentViewController::UnregisterScroller(CMivoScroller* scroller) {
    scrollers.erase(std::remove(scrollers.begin(), scrollers.end(), scroller), scrollers.end());
    if (primary == scroller) primary = scrollers.empty() ? nullptr : scrollers.front();
}

void XComponentViewController::SetZoom(Fixed next) {
    if (next == zoom) return;
    zoom = next;
    const std::vector<CMivoScroller*> told = scrollers;
    for (CMivoScroller* s : told)
        s->SetZoom(zoom);
}
