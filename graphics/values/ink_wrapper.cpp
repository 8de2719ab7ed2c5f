#include "graphics/values/ink_wrapper.h"

#include "core/numeric/integer_helpers.h"
#include "core/strings/str.h"

XInkWrapper::XInkWrapper(TInkData* record) : ink(record), stamp(ink.ChangeStamp()) {}

IVLUnknown* XInkWrapper::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown && iid != Sorvex::IID_IFillStyle) return nullptr;
    AddRef();
    return this;
}

int32_t XInkWrapper::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

CStr* XInkWrapper::GetColorName(CStr* into) {
    return ink.CopyColorName(into);
}

int32_t XInkWrapper::GetAlpha() {
    return MulDivRound(kAlphaOpaqueFixed, ink.Alpha(), kAlphaOpaque);
}
