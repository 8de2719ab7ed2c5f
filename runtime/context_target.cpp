#include "runtime/context_target.h"

#include "runtime/selection.h"

TClass CContextTarget::sClass(kCContextTargetClassTag, kCForwarderClassTag, 0,
                              &CContextTarget::RegisterClass);

CContextTarget::CContextTarget(const CObject* owner, CActor* actor) : CForwarder(owner, actor) {}

CContextTarget::~CContextTarget() {
    if (current) current->Release();
}

CSelection* CContextTarget::GetSelection(CObject*) {
    return current;
}

void CContextTarget::SetSelection(CSelection* selection, uint16_t) {
    if (selection) selection->AddRef();
    CSelection* old = current;
    current = selection;
    if (old) old->Release();
}
