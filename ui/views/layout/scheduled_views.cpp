// The views as the view update scheduler sees them: flag bits, the superview chain and the
// sub-views, and what applying a group does to a view. Applying runs on the main thread.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/layout/view_update_scheduler.h"
#include "core/services/view_notification.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/layout/layout_service_holder.h"
#include "ui/views/sub_views.h"
#include "ui/views/view.h"
#include "ui/views/view_interfaces.h"

namespace {

CView* V(CObject* object) {
    return static_cast<CView*>(object);
}

struct TShownChange {
    CView* view;
    bool shown;
};

// Brings the view's platform window in line with its shown state: a window made while its view
// was not yet on screen (as one made while the view enters a shown window) is shown now. A
// failure leaves the window as it is; a thread being killed stops the change.
void FixPlatformVisibility(CView* view) {
    TempRef<Sorvex::IViewManagement> management(
        static_cast<Sorvex::IViewManagement*>(view->AcquireInterface(Sorvex::IID_IViewManagement)));
    if (!management) return;
    try {
        management->FixVisibility();
    } catch (CException* x) {
        if (x->IsA(kCKillThreadExceptionClassTag)) throw;
        x->Release();
    }
}

// The parts of the view that take notice of its coming on and leaving the screen (a control
// registers with its command and sets itself up again when it comes back). A failure of one
// is dropped; a thread being killed stops the change.
void NotifyParts(CView* view, bool shown) {
    TempRef<Sorvex::IViewNotification> parts(static_cast<Sorvex::IViewNotification*>(
        view->AcquireInterface(Sorvex::IID_IViewNotification)));
    if (!parts) return;
    try {
        parts->VisibilityWillChange(shown);
    } catch (CException* x) {
        if (x->IsA(kCKillThreadExceptionClassTag)) throw;
        x->Release();
    }
}

// A view that came on screen is drawn; the area of one that left is drawn by its superview.
// The view's own hooks and behaviours hear of it first, then its notified parts.
uintptr_t ApplyShown(uintptr_t argument) {
    const auto* change = reinterpret_cast<const TShownChange*>(argument);
    CView* view = change->view;
    TempRef<CView> hold(view);
    view->AddRef();
    view->DispatchVisibilityChanges(change->shown, view);
    NotifyParts(view, change->shown);
    FixPlatformVisibility(view);
    if (change->shown) {
        view->InvalidateView(nullptr);
        return 0;
    }
    CView* super = view->SuperView();
    if (!super || !super->VisibleOnScreen()) return 0;
    TRect extent;
    view->DispatchSizeInfo(CView::kSizeExtent, &extent);
    super->Invalidate(nullptr, &extent, 1);
    return 0;
}

// A root that takes part in layout is laid out again in place by the layout service.
uintptr_t ApplyLayout(uintptr_t argument) {
    auto* root = reinterpret_cast<CView*>(argument);
    IVLUnknown* element = root->AcquireInterface(Sorvex::IID_IComplexLayoutable);
    if (!element) return 0;
    try {
        GetLayoutService()->Relayout(element);
    } catch (...) {
        element->Release();
        throw;
    }
    element->Release();
    return 0;
}

class TScheduledViews final : public IScheduledViews {
public:
    CObject* SuperView(CObject* view) override { return V(view)->SuperView(); }
    void EachSubView(CObject* view, void (*visit)(CObject*, void*), void* data) override {
        ForEachSubView(V(view), 0, [&](CView* sub) {
            visit(sub, data);
            return true;
        });
    }
    bool IsHidden(CObject* view) override { return V(view)->IsHidden(); }
    void SetHidden(CObject* view, bool hidden) override { V(view)->SetHidden(hidden); }
    bool IsShown(CObject* view) override { return V(view)->VisibleOnScreen(); }
    void SetShown(CObject* view, bool shown) override { V(view)->SetVisibleOnScreen(shown); }
    bool ContainsDirtyLayout(CObject* view) override {
        return V(view)->StateA() & CView::kStateContainsDirtyLayout;
    }
    bool DoesLayout(CObject* view) override { return V(view)->StateA() & CView::kStateDoesLayout; }
    bool IgnoredForLayout(CObject* view) override {
        return V(view)->StateA() & CView::kStateIgnoredForLayout;
    }
    void SetLayoutDirty(CObject* view) override {
        V(view)->SetStateA(CView::kStateLayoutDirty, true);
    }
    bool PassesLayoutUp(CObject* view) override { return V(view)->PassesLayoutUp(); }
    void ShownChanged(CObject* view, bool shown) override {
        TShownChange change{V(view), shown};
        RunOnMainThread(&ApplyShown, reinterpret_cast<uintptr_t>(&change));
    }
    void LayOut(CObject* root) override {
        RunOnMainThread(&ApplyLayout, reinterpret_cast<uintptr_t>(V(root)));
    }
};

TScheduledViews sScheduledViews;

struct TVisibleChange {
    CView* view;
    bool visible;
};

uintptr_t ApplyVisible(uintptr_t argument) {
    const auto* change = reinterpret_cast<const TVisibleChange*>(argument);
    ScheduleVisible(change->view, change->visible, false);
    return 0;
}

const struct TInstaller {
    TInstaller() { gScheduledViews = &sScheduledViews; }
} sInstaller;

} // namespace

void CView::SetVisible(bool visible) {
    TVisibleChange change{this, visible};
    RunOnMainThread(&ApplyVisible, reinterpret_cast<uintptr_t>(&change));
}
