/*
 * Reduces a set of points to one offset, built axis by axis: the drawing view is asked first, and
 * an axis still at zero goes to the outer adjuster. The points themselves are left unchanged. The
 * mapping between the two views is taken once, in the constructor, and AdjustLocation reuses it.
 */
#include "draw/drawings/draw_guide_adjuster.h"

#include "draw/drawings/draw_view.h"

#include <vector>

XMouseLocationGuideAdjuster::XMouseLocationGuideAdjuster(CDrawView* view, CView* points,
                                                         RAVudoro::IAdjustMouseLocation* outerOne)
    : drawView(view), pointsView(points ? points : view), outer(outerOne) {
    if (drawView) drawView->AddRef();
    if (pointsView) pointsView->AddRef();
    if (outer) outer->AddRef();
    // For one and the same view the mapping keeps its default value, which AdjustLocation tests
    // for to skip the conversion.
    if (drawView && pointsView && pointsView != drawView)
        CView::GetMappingBetween(pointsView, drawView, &mapping);
}

XMouseLocationGuideAdjuster::~XMouseLocationGuideAdjuster() {
    if (outer) outer->Release();
    if (pointsView) pointsView->Release();
    if (drawView) drawView->Release();
}

TPoint* XMouseLocationGuideAdjuster::AdjustLocation(TPoint* out, uint8_t axes, int32_t count,
                                                    const TPoint* points, bool noGuides) {
    TPoint offset(0, 0);
    if (drawView && points && count > 0) {
        if (mapping == TSMatrix()) {
            drawView->ForcePointsToDrawMagnets(&offset, count, points, noGuides);
        } else {
            // Snapped in the drawing's coordinates, the offset mapped back.
            std::vector<TPoint> mapped(points, points + count);
            mapping.TransformPoints(count, mapped.data());
            TPoint inDrawing(0, 0);
            drawView->ForcePointsToDrawMagnets(&inDrawing, count, mapped.data(), noGuides);
            const TPoint back = mapping.IDTransform(inDrawing.x, inDrawing.y);
            // Only an axis caught in the drawing is copied: with a mapping that doubles, inDrawing
            // (6, 0) gives offset (3, 0), and y stays open for the outer adjuster.
            if (inDrawing.x != 0) offset.x = back.x;
            if (inDrawing.y != 0) offset.y = back.y;
        }
    }
    if (outer) {
        TPoint grid(0, 0);
        // Bit 1 of axes asks for x and bit 2 for y. With axes 3 and offset (5, 0), only the y
        // request below is made.
        if (offset.x == 0 && (axes & 1)) {
            outer->AdjustLocation(&grid, 1, count, points, noGuides);
            offset.x = grid.x;
        }
        if (offset.y == 0 && (axes & 2)) {
            // Cleared so that nothing from the x request carries over into y.
            grid = TPoint(0, 0);
            outer->AdjustLocation(&grid, 2, count, points, noGuides);
            offset.y = grid.y;
        }
    }
    if (out) *out = offset;
    return out;
}

TPoint* XMouseLocationGuideAdjuster::AdjustToMicroGrid(TPoint* out, uint8_t axes, int32_t count,
                                                       const TPoint* points) {
    TPoint grid(0, 0);
    if (outer) outer->AdjustToMicroGrid(&grid, axes, count, points);
    if (out) *out = grid;
    return out;
}
