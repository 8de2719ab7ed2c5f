#include "ui/views/controls/edit_text.h"

#include "core/kernel/temp_ref.h"
#include "ui/views/view.h"

TClass CEditText::sClass(kCEditTextClassTag, kCControlClassTag, 0, &CEditText::RegisterClass);

CEditText::CEditText(const CObject* owner) : CControl(owner) {}

CEditText::~CEditText() {
    if (impl) {
        impl->DetachBacklink();
        impl->Release();
    }
}

bool CEditText::MakeImplementation(const TSettings& settings, CCommand* listCommand) {
    if (impl) return true;
    impl = static_cast<ITextEditImpl*>(AcquireImplementation(kEditTextImplTag, IID_ITextEditImpl));
    if (!impl) return false;
    TempRef<ISorvexEditTextSettings> configure(
        static_cast<ISorvexEditTextSettings*>(impl->AcquireInterface(IID_ISorvexEditTextSettings)));
    if (configure) {
        configure->SetJustification(settings.justification);
        configure->SetMaxLength(settings.maxLength);
        configure->SetWidthInChars(settings.widthInChars);
        configure->SetLines(settings.lines);
        configure->SetReturnEndsEntry(settings.returnEndsEntry);
    }
    TempRef<IVLUnknown> outer(AcquireAggregation(IID_IVLUnknown));
    impl->Attach(this, outer.Get(), &backlink, listCommand, settings.creationFlags);
    impl->SetEditable(settings.editable);
    return true;
}

ISorvexBasicTextAccess* CEditText::AcquireTextAccess() {
    return impl ? static_cast<ISorvexBasicTextAccess*>(
                      impl->AcquireInterface(IID_ISorvexBasicTextAccess))
                : nullptr;
}

ISorvexTextSelection* CEditText::AcquireTextSelection() {
    return impl ? static_cast<ISorvexTextSelection*>(
                      impl->AcquireInterface(IID_ISorvexTextSelection))
                : nullptr;
}

CObject* CEditText::Target() {
    return nullptr;
}

void CEditText::MakeTarget() {}

void CEditText::OKOrCancel(bool ok) {
    ++endings;
    lastEndingOK = ok;
}
