#include "ui/rulers/std_ruler_controller.h"

#include "ui/rulers/ruler.h"

#include <algorithm>
#include <new>

XMivoStdRulerController::XMivoStdRulerController(CMivoDocument*, CView*, uint16_t) {}

uint32_t XMivoStdRulerController::AddRuler(CRuler* ruler) {
    if (!ruler) return 0;
    rulers.push_back(ruler);
    return ruler->Validate();
}

void XMivoStdRulerController::RemoveRuler(CRuler* ruler) {
    rulers.erase(std::remove(rulers.begin(), rulers.end(), ruler), rulers.end());
}

int XMivoStdRulerController::GetRulers(CRuler** out, int max, int orientation) {
    int n = 0;
    for (CRuler* r : rulers)
        if (n < max && (orientation == kRulerBoth || r->Vertical() == (orientation == 1)))
            out[n++] = r;
    return n;
}

XMivoStdRulerController* CreateMivoStdRulerController(IVLUnknown* outer, const TGUID& iid,
                                                      void** out, CMivoDocument* document,
                                                      CView* view, uint16_t options) {
    if (out) *out = nullptr;
    if (outer || !out) return nullptr;
    auto* made = new (std::nothrow) XMivoStdRulerController(document, view, options);
    if (!made) return nullptr;
    *out = made->AcquireInterface(iid);
    made->Release();
    return *out ? made : nullptr;
}
