// A series' entry in a series legend: a symbol in the series' colour and the series' name.
#include "extensions/Chartwork/model/series.h"

#include "core/kernel/exception.h"
#include "extensions/Chartwork/types/category_legend.h"

void CGSeries::DesiredSizeForLegend(TLayoutPB* layout) {
    try {
        CgLegendEntrySize(Contents(), namePart > 0 ? static_cast<uint32_t>(namePart) : 0, layout);
    } catch (CException* e) {
        // The entry keeps the size the layout held.
        e->Release();
    }
}

void CGSeries::DrawLegendPart(IFocus* focus, CView*, const TRect& rect) {
    try {
        CgDrawLegendEntry(focus, Contents(), namePart > 0 ? static_cast<uint32_t>(namePart) : 0,
                          GetForeColor(0), rect, this);
    } catch (CException* e) {
        e->Release();
    }
}
