#include "ui/window.h"

TClass CPanel::sClass(kCPanelClassTag, kCContainerClassTag, 0, &CPanel::RegisterClass);
TClass CWindow::sClass(kCWindowClassTag, kCPanelClassTag, 0, &CWindow::RegisterClass);

CWindow::CWindow(const CObject* owner, int8_t kind_) : CPanel(owner), kind(kind_) {}

void CWindow::CloseWindow(int32_t) {
    ++closes;
    AddRef(); // the superview's reference goes first
    if (CView* super = SuperView()) super->RemoveSubView(this, kRemoveForDisposal);
    Release();
}
