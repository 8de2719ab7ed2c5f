/*
 * Puts the view's fixed width or height into both reported sizes before the caller's results see
 * them.
 */
#include "ui/layout_wrappers.h"

IVLUnknown* XLayoutResultsWrapper::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == Sorvex::IID_ILayoutResults) return this;
    return nullptr;
}

// With only the width fixed at 100, (80, 30) becomes (100, 30).
Sorvex::TLayoutPoint XLayoutResultsWrapper::Forced(const Sorvex::TLayoutPoint& size) const {
    return {fixedX ? width : size.x, fixedY ? height : size.y};
}

void XLayoutResultsWrapper::SetMinimalSize(const Sorvex::TLayoutPoint& size) {
    results->SetMinimalSize(Forced(size));
}

void XLayoutResultsWrapper::SetMaximalSize(const Sorvex::TLayoutPoint& size) {
    results->SetMaximalSize(Forced(size));
}
