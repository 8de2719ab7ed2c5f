// XMivoStdRulerController: the ruler controller of a component's window. So far it keeps the
// rulers registered with it and shows them, with no grid and no snapping and the zero points
// at 0; it is made on its own, not yet as a part of the view controller.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/rulers/ruler_controller.h"

#include <cstdint>
#include <vector>

class CMivoDocument;
class CView;

class XMivoStdRulerController final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IVLRulerController>> {
public:
    XMivoStdRulerController(CMivoDocument* document, CView* view, uint16_t options);

    uint32_t AddRuler(CRuler* ruler) override;
    void RemoveRuler(CRuler* ruler) override;
    void SetRulerSetting(CRulerSetting* setting) override { this->setting = setting; }
    int GetRulers(CRuler** out, int max, int orientation) override;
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
    std::vector<CRuler*> rulers; // not counted: each removes itself
    CRulerSetting* setting = nullptr;
};

// Makes a controller; `*out` receives its interface `iid` (the only reference; null when it has
// none) and the controller is answered without a reference of its own. An outer object to
// aggregate into is not taken yet: the answer is then null, as it is without memory.
XMivoStdRulerController* CreateMivoStdRulerController(IVLUnknown* outer, const TGUID& iid,
                                                      void** out, CMivoDocument* document,
                                                      CView* view, uint16_t options);
