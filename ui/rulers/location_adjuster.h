// XMouseLocationAdjuster: the rulers' snapping of the mouse locations of one view. Per axis the
// points snap to the ruler's grid when the controller's snapping says so (or the other way round
// when the user inverts it), else to a fine micro grid of the ruler's unit, whose steps fit the
// size of a device pixel. The grid is that of the reference view (the pane's content view), in
// whose coordinates the points are mapped first.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/values/matrix.h"
#include "ui/rulers/mouse_location_adjuster.h"

#include <cstdint>

class CRuler;
class CView;
class IVLRulerController;

class XMouseLocationAdjuster final
    : public Sorvex::XBase<Sorvex::TInterfaceList<RAVudoro::IAdjustMouseLocation>> {
public:
    // Holds the view, the controller and the rulers (either may be null); the points of `view`
    // are mapped into `referenceView`'s coordinates when that is another view.
    XMouseLocationAdjuster(CView* view, bool absolute, IVLRulerController* controller,
                           CRuler* hRuler, CRuler* vRuler, CView* referenceView);
    ~XMouseLocationAdjuster() override;

    TPoint* AdjustLocation(TPoint* out, uint8_t axes, int32_t count, const TPoint* points,
                           bool invertSnap) override;
    TPoint* AdjustToMicroGrid(TPoint* out, uint8_t axes, int32_t count,
                              const TPoint* points) override;

    int16_t HorizontalSteps() const { return hSteps; }
    int16_t VerticalSteps() const { return vSteps; }

private:
    CView* view;
    IVLRulerController* controller;
    CRuler* hRuler;
    CRuler* vRuler;
    TSMatrix mapping;
    int16_t hSteps = 0;
    int16_t vSteps = 0;
    float devicePoint[2] = {1.0f, 1.0f};
    bool absolute;
};
