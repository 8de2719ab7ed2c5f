#include "desktop/mdi/docking_view_implementation.h"

#include "ui/application_frame/docking_view.h"

TClass CDockingViewImplementation::sClass(kCDockingViewImplementationClassTag,
                                          kCWinWindowBehaviorClassTag, 0,
                                          &CDockingViewImplementation::RegisterClass);

CDockingViewImplementation::CDockingViewImplementation(const CObject* owner, CView* view,
                                                       IVLUnknown* outer, int32_t s)
    : CWinWindowBehavior(owner, 0, outer), side(s),
      vertical(s == kDockSideLeft || s == kDockSideRight) {
    if (view) AddTo(view);
    SetCanContainWinChilds();
}
