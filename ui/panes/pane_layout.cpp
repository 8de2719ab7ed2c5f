#include "ui/panes/pane_layout.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"

IVLUnknown* XPaneLayoutPart::AcquireInterface(const TGUID& iid) {
    return view->AcquireInterface(iid);
}
int32_t XPaneLayoutPart::AddRef() {
    return view->AddRef();
}
int32_t XPaneLayoutPart::Release() {
    return view->Release();
}

bool XPaneLayoutPart::IsLayoutValid() {
    return view->IsLayoutValid();
}

void XPaneLayoutPart::CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                  uint32_t flags, Sorvex::IAxisConstraints* axis, bool wantMaximal,
                                  Sorvex::ILayoutSession* session,
                                  Sorvex::ILayoutResults* results) {
    if (!session || !results) ThrowError(kStatusMissing);
    pane->PaneCalcDesires(kindH, sizeH, kindV, sizeV, flags, axis, !wantMaximal, session, results);
}

void XPaneLayoutPart::Layout(const Sorvex::TLayoutPoint& size, uint32_t flags,
                             Sorvex::IAxisConstraints* axis, IVLUnknown*,
                             Sorvex::ILayoutSession* session) {
    if (!session) ThrowError(kStatusMissing);
    pane->PaneLayout(size, flags, axis, session);
    view->SetLayoutValidity(true);
}

Sorvex::ILayoutInfo* AcquirePaneItem(Sorvex::ILayoutSession* session, CView* view) {
    // Through the session's layouter when it has one: the layouter notes the frames the view
    // had before, so that the pass's end tells the view it moved or changed size (its native
    // window follows, and what it left and what it covers now are drawn again).
    TempRef<Sorvex::ILayouterAccess> access(static_cast<Sorvex::ILayouterAccess*>(
        session->AcquireInterface(Sorvex::IID_ILayouterAccess)));
    if (TLayouter* layouter = access ? access->Layouter() : nullptr) {
        Sorvex::ILayoutInfo* item = layouter->Add(view);
        item->AddRef();
        return item;
    }
    return session->AcquireInfo(view->UnknownInterface());
}

Sorvex::TLayoutPoint PaneItemSize(Sorvex::ILayoutInfo* item, int8_t kindH, float sizeH,
                                  int8_t kindV, float sizeV, uint32_t flags, bool minimum) {
    item->SetConstraints(kindH, sizeH, kindV, sizeV, flags);
    return PaneItemSize(item, minimum);
}

Sorvex::TLayoutPoint PaneItemSize(Sorvex::ILayoutInfo* item, bool minimum) {
    Sorvex::TLayoutPoint size{0, 0};
    const bool answered = minimum ? item->GetMinimalSize(&size) : item->GetMaximalSize(&size);
    return answered ? size : Sorvex::TLayoutPoint{0, 0};
}
