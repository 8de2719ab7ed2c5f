/*
 * Composes a view's mapping from three matrices so that the given one acts about a chosen centre.
 */
#include "ui/mivo_view.h"

TClass CMivoView::sClass(kCMivoViewClassTag, kCContainerClassTag, 0, &CMivoView::RegisterClass);

void CMivoView::SetMapping(const TSMatrix& matrix, const TPoint& centre) {
    TSMatrix around;
    around.Move(-centre.x, -centre.y);
    TSMatrix back;
    back.Move(centre.x, centre.y);
    // Applies `around` first, then the matrix, then `back`.
    TSMatrix step;
    // With centre (10, 10) and a doubling matrix, (12, 10) becomes (2, 0), then (4, 0), then (14,
    // 10).
    step.SetProduct(matrix, around);
    mapping.SetProduct(back, step);
}
