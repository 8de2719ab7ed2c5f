#include "ui/application_frame/docking_view.h"

#include "core/kernel/exception.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

TClass CDockingView::sClass(kCDockingViewClassTag, kCContainerClassTag, 0,
                            &CDockingView::RegisterClass);

namespace {

constexpr uint32_t kDockingViewTags[kDockSideCount] = {0x348837, 0x348817, 0x348847, 0x348827};

} // namespace

CDockingView::CDockingView(CWindow* frame, CView* parent, int32_t s) : CContainer(frame), side(s) {
    if (side < 0 || side >= kDockSideCount) ThrowError(kStatusBadParameter);
    SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    SetTag(ViewTagOfSide(side));
    if (parent) parent->AddSubView(this, nullptr, 0);
}

uint32_t CDockingView::ViewTagOfSide(int32_t s) {
    return s >= 0 && s < kDockSideCount ? kDockingViewTags[s] : 0;
}

Fixed CDockingView::Thickness(Fixed) {
    Fixed across = 0;
    ForEachSubView(this, 0, [&](CView* docked) {
        if (!docked->IsHidden()) across += IsVertical() ? docked->Size().x : docked->Size().y;
        return true;
    });
    return across;
}

void CDockingView::DesiredSizeSelf(TLayoutPB* request) {
    if (IsVertical()) {
        request->desired.x = Thickness(request->desired.y);
        if (request->kindY == kLayoutPBFree) request->desired.y = Size().y;
    } else {
        request->desired.y = Thickness(request->desired.x);
        if (request->kindX == kLayoutPBFree) request->desired.x = Size().x;
    }
}
