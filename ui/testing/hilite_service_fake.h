// A highlight service for tests that makes nothing: no overlays, no controllers, no hit
// hiliters, and highlights dropped. A test derives from it and overrides what it watches.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/views/hit_hilite_interfaces.h"

namespace ui_testing {

class XHiliteServiceFake : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IHiliteService>> {
public:
    IVLUnknown* CreateOverlay(IFocus*, IVLUnknown*, int32_t, bool, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* CreateViewOverlay(CView*, const TRect*, IVLUnknown*, int32_t, bool,
                                  const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* CreateHitHiliteController(const TGUID&) override { return nullptr; }
    Sorvex::IHitHiliter* AcquireHitHiliter(CView*, const TValue*) override { return nullptr; }
    void DrawHilite(RShape, IFocus*) override {}
    RInk* GetHiliteInk(RInk* out, int32_t, int32_t) override { return out; }
};

} // namespace ui_testing
