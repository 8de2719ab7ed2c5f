/*
 * Attaches a legend sub-view to its container on construction and answers its size in its own
 * coordinates. SizeInfo handles one kind itself and leaves the others to the base class.
 */
#include "extensions/Chartwork/views/special_legend_view.h"

#include "core/kernel/class_list.h"
#include "extensions/Chartwork/views/chart_container.h"

namespace {

// A user-sizeable view that the user neither moves nor sizes by itself.
constexpr uint16_t kSpecialLegendViewOptions = 0x4018;

} // namespace

TClass CGSpecialLegendView::sClass(kCGSpecialLegendViewClassTag, kCUserSizeableViewClassTag, 0,
                                   &CGSpecialLegendView::RegisterClass);

void CGSpecialLegendView::RegisterClass() {
    // Views are never stored.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGSpecialLegendView), nullptr);
}

CGSpecialLegendView::CGSpecialLegendView(const CObject* owner, CGContents* contents, CView* legend,
                                         const TRect& frame, int16_t kind)
    : CUserSizeableView(owner, nullptr, &frame, kSpecialLegendViewOptions), contents(contents),
      legend(legend), kind(kind) {
    // Without a legend the view is joined to no parent and LegendContainer returns null.
    if (legend) legend->AddSubView(this, nullptr, 0);
}

void CGSpecialLegendView::SizeInfo(int16_t kind, TRect* out) {
    if (!out) return;
    if (kind == kCgSizeAtOrigin) {
        // The location is left out: a view of 80 by 20 at (10, 50) answers (0, 0, 80, 20).
        const TPoint size = Size();
        *out = TRect(0, 0, size.x, size.y);
        return;
    }
    CUserSizeableView::SizeInfo(kind, out);
}
