#include "ui/window.h"

#include "core/kernel/temp_ref.h"
#include "ui/update_group.h"
#include "runtime/context_target.h"

TClass CPanel::sClass(kCPanelClassTag, kCContainerClassTag, 0, &CPanel::RegisterClass);
TClass CWindow::sClass(kCWindowClassTag, kCPanelClassTag, 0, &CWindow::RegisterClass);

CWindow::CWindow(const CObject* owner, int8_t kind_) : CPanel(owner), kind(kind_) {}

void CWindow::CloseWindow(int32_t) {
    ++closes;
    AddRef(); // the superview's reference goes first
    TempRef<CWindow> hold(this);
    // What the closing changes is repainted once, when the sequence is over.
    TUpdateGroup group(this, 0);
    if (CView* super = SuperView()) super->RemoveSubView(this, kRemoveForDisposal);
}

CWindow::~CWindow() {
    SetContextTarget(nullptr);
}

void CWindow::SetContextTarget(CContextTarget* target) {
    if (target) target->AddRef();
    CContextTarget* old = contextTarget;
    contextTarget = target;
    if (old) old->Release();
}

bool CWindow::Milieu(uint32_t* out) {
    if (contextTarget) {
        contextTarget->TargetMilieu(out);
        return true;
    }
    if (milieuProperty == 0) return false;
    out[0] = milieuProperty;
    out[1] = 0;
    return true;
}
