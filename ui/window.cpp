#include "ui/window.h"

#include "core/kernel/temp_ref.h"
#include "ui/update_group.h"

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
