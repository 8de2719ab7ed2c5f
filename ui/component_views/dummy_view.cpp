/*
 * Draws a placeholder component's description over what the base view has drawn. The view holds a
 * reference to its component from construction to destruction, and leaves the component's view
 * list before giving that reference up. A static object at the end hands the component class a
 * maker function, so the component can create these views through a callback.
 */
#include "ui/component_views/dummy_view.h"

#include "components/component_list/dummy_comp.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"

TClass CDummyView::sClass(kCDummyViewClassTag, kCMivoViewClassTag, 0, &CDummyView::RegisterClass);

CDummyView::CDummyView(CObject* home, CDummyComp* component_, int16_t slot, int16_t position,
                       const TRect& frame, bool own)
    : CMivoView(home, slot, position), component(component_), ownWindow(own) {
    SetLocation(TPoint(frame.left, frame.top));
    // The size is the difference of the edges: a frame from 10 to 110 across gives a width of 100.
    SetSizeDirect(TPoint(frame.right - frame.left, frame.bottom - frame.top));
    SetMivoViewFlags(kMivoViewDropInSubViews, true);
    DeclareHINeeds(0x2, 0); // the pass after the contents
    // The component may be null; otherwise this reference is paired with the Release in the
    // destructor.
    if (component) component->AddRef();
}

CDummyView* CDummyView::Make(CObject* home, CDummyComp* component, int16_t slot,
                             int16_t position, CView* parent, const TRect& frame, bool own) {
    auto* view = new CDummyView(home, component, slot, position, frame, own);
    if (!parent) return view;
    try {
        parent->AddSubView(view, nullptr, 0);
    } catch (...) {
        // Until the parent has taken the view, the creator's reference is the one to drop.
        view->Release();
        throw;
    }
    return view;
}

CDummyView::~CDummyView() {
    if (!component) return;
    // RemoveView must come first, since the Release may drop the last reference and destroy the
    // component.
    component->RemoveView(this);
    component->Release();
}

void CDummyView::Draw(IFocus* focus, uint16_t pass) {
    CMivoView::Draw(focus, pass);
    if (!focus || pass != kPassAfter || !component) return;
    TempRef<CStr> text;
    // Attach takes over the string's reference, so it is released when drawing ends.
    text.Attach(component->DescriptionText());
    component->DrawCenteredDescription(focus, Size(), text.Get());
}

namespace {

// The constructor runs during static initialization. The maker passes no parent, so whoever asks
// for the view must place it.
const struct TDummyViewMakerInstaller {
    TDummyViewMakerInstaller() {
        CDummyComp::SetViewMaker([](CObject* home, CDummyComp* component, int16_t slot,
                                    int16_t position, const TRect& frame,
                                    bool own) -> CObject* {
            return CDummyView::Make(home, component, slot, position, nullptr, frame, own);
        });
    }
} sDummyViewMakerInstaller;

} // namespace
