// XMouseLocationGuideAdjuster: the snapping of mouse locations in a drawing view. The points
// (given in the coordinates of the view that asks) snap to the drawing's guides and magnetic
// points, in the drawing's own coordinates; an axis that neither catches is left to the adjuster
// of an enclosing view (the rulers' grid), when there is one.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/values/matrix.h"
#include "ui/rulers/mouse_location_adjuster.h"

#include <cstdint>

class CDrawView;
class CView;

class XMouseLocationGuideAdjuster final
    : public Sorvex::XBase<Sorvex::TInterfaceList<RAVudoro::IAdjustMouseLocation>> {
public:
    // Holds the drawing view, the view whose coordinates the points are in (the drawing view
    // when null) and the outer adjuster (may be null), each with a reference.
    XMouseLocationGuideAdjuster(CDrawView* drawView, CView* pointsView,
                                RAVudoro::IAdjustMouseLocation* outer);
    ~XMouseLocationGuideAdjuster() override;

    // `noGuides` leaves the guides out (magnetic points still snap).
    TPoint* AdjustLocation(TPoint* out, uint8_t axes, int32_t count, const TPoint* points,
                           bool noGuides) override;
    // The outer adjuster's grid alone; (0, 0) without one.
    TPoint* AdjustToMicroGrid(TPoint* out, uint8_t axes, int32_t count,
                              const TPoint* points) override;

private:
    CDrawView* drawView;
    CView* pointsView;
    TSMatrix mapping; // from the points' view to the drawing view
    RAVudoro::IAdjustMouseLocation* outer;
};
