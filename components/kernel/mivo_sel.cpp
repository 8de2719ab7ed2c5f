#include "components/kernel/mivo_sel.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "graphics/focus/focus_views.h"

TClass CMivoSel::sClass(kCMivoSelClassTag, kCSelectionClassTag, 0, &CMivoSel::RegisterClass);

namespace {

// The views live in a higher area: they are counted through the object they are.
void HoldView(CView* view, bool hold) {
    if (!view || !gFocusViews) return;
    CObject* object = gFocusViews->ViewObject(view);
    if (!object) return;
    if (hold)
        object->AddRef();
    else
        object->Release();
}

} // namespace

void CMivoSel::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CMivoSel), nullptr);
    gClassList->AddField(c, kFieldSelContainerNumber, kTypeSelContainerNumber, 2,
                         VL_FIELD_OFFSET(CMivoSel, containerNumber));
    gClassList->AddField(c, kFieldSelContainerChain, kTypeFixedAddrListPtr, 0,
                         VL_FIELD_OFFSET(CMivoSel, containerChain));
}

CMivoSel::CMivoSel(const CObject* owner, CContextTarget* target, CMivoComponent* component,
                   int16_t containerNumber_, CView* view)
    : CSelection(owner, target, component), focusView(view), containerNumber(containerNumber_) {
    HoldView(focusView, true);
}

CMivoSel::CMivoSel(const RItem& item, TClassInstanceSize size) : CSelection(item, size) {}

CMivoSel::~CMivoSel() {
    DisconnectFromOwner();
    if (containerChain) containerChain->Release();
    HoldView(focusView, false);
}

CMivoComponent* CMivoSel::Component() const {
    if (componentGone) return nullptr;
    CObject* owner = OwnerObject();
    return owner && owner->IsA(kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(owner)
                                                        : nullptr;
}

bool CMivoSel::SetFocusView(CView* view) {
    if (view == focusView) return false;
    HoldView(view, true);
    CView* old = focusView;
    focusView = view;
    HoldView(old, false);
    return true;
}

void CMivoSel::BeInTargetObj(CContextTarget* target) {
    CSelection::BeInTargetObj(target);
    CMivoComponent* component = Component();
    if (target) {
        if (component && component->Selections() != this) {
            DisconnectFromOwner();
            nextSelection = component->Selections();
            component->SetSelections(this);
        }
    } else {
        DisconnectFromOwner();
        SetFocusView(nullptr);
    }
}

void CMivoSel::DisconnectFromOwner() {
    CMivoComponent* component = Component();
    if (!component) return;
    for (CMivoSel** link = component->SelectionsLink(); *link; link = &(*link)->nextSelection) {
        if (*link == this) {
            *link = nextSelection;
            break;
        }
    }
    nextSelection = nullptr;
}

void CMivoSel::ComponentGone() {
    componentGone = true;
    nextSelection = nullptr;
}

int32_t CMivoSel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropSelRefused) return kStatusComponentRefused;
    if ((tag == kPropSelComponent || tag == kPropSelComponentClass) && Component()) {
        TToken token(Component(), nullptr);
        out->AddToList(&token, true, true);
        return 0;
    }
    return CSelection::GetProperty(tag, out, parameter, flag);
}
