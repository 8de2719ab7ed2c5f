#include "ui/panes/component_view_controller.h"

#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/panes/mivo_scroller.h"

#include <algorithm>

// The window's ruler controller as far as panes need one: it keeps the rulers registered with
// it, shows them, no grid and no snapping, with the zero points at 0.
class XComponentViewController::XRulerController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController>> {
public:
    uint32_t AddRuler(CRuler* ruler) override {
        if (ruler) rulersHeld.push_back(ruler);
        return ruler ? ruler->Validate() : 0;
    }
    void RemoveRuler(CRuler* ruler) override {
        rulersHeld.erase(std::remove(rulersHeld.begin(), rulersHeld.end(), ruler),
                         rulersHeld.end());
    }
    void SetRulerSetting(CRulerSetting* s) override { setting = s; }
    int GetRulers(CRuler** out, int max, int orientation) override {
        int n = 0;
        for (CRuler* r : rulersHeld)
            if (n < max && (orientation == kRulerBoth || r->Vertical() == (orientation == 1)))
                out[n++] = r;
        return n;
    }
    CRulerSetting* RulerSetting() override { return setting; }
    int16_t RulerDescIndex(int) override { return 1; }
    int32_t ZeroPoint(int) override { return 0; }
    bool IsRulerVisible(int) override { return true; }
    bool IsGridVisible(int) override { return false; }
    bool IsSnapToGrid(int) override { return false; }
    void TrackZeros(CView*, const TPoint&, bool, bool) override {}
    void TrackGuide(int, CRuler*, const TPoint&, int, int, int) override {}
    void RulerChanged(CRuler*, uint32_t) override {}

private:
    std::vector<CRuler*> rulersHeld; // not counted: each removes itself
    CRulerSetting* setting = nullptr;
};

XComponentViewController::XComponentViewController() : rulers(new XRulerController) {}

XComponentViewController::~XComponentViewController() {
    if (rulers) rulers->Release();
}

IVLUnknown* XComponentViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLRulerController) return rulers->AcquireInterface(iid);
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
