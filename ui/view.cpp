#include "ui/view.h"

#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/focus_views.h"

TClass CView::sClass(kCViewClassTag, kCActorClassTag, 0, &CView::RegisterClass);

CView::CView(const CObject* parent) : CActor(parent) {}

IFocus* CView::CalcFocus(IFocus* focus, uint16_t) {
    if (focus) focus->SetFocusSeed(static_cast<int16_t>(focusSeed - 1));
    return nullptr;
}

IFocus* CView::Focus(uint16_t options) {
    if (hidden && !(options & kFocusEvenHidden)) return nullptr;
    IFocus* focus = CalcFocus(nullptr, options);
    if (focus) {
        focus->SetView(this);
        focus->SetFocusSeed(focusSeed);
    }
    return focus;
}

namespace {

// Lets the focus of the drawing layer reach the views.
class TFocusViews final : public IFocusViews {
public:
    CObject* ViewObject(CView* view) override { return view; }
    int16_t FocusSeed(CView* view) override { return view->FocusSeed(); }
    IFocus* CalcFocus(CView* view, IFocus* focus, uint16_t options) override {
        return view->CalcFocus(focus, options);
    }
    IFocus* Focus(CView* view, uint16_t options) override { return view->Focus(options); }
};

TFocusViews sFocusViews;

struct TInstaller {
    TInstaller() { gFocusViews = &sFocusViews; }
} sInstaller;

} // namespace
