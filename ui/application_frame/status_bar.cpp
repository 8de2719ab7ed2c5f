#include "ui/application_frame/status_bar.h"

#include "core/kernel/constructor_list.h"
#include "core/strings/str.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"

TClass CStatusbar::sClass(kCStatusbarClassTag, kCViewClassTag, 0, &CStatusbar::RegisterClass);

CStatusbar::CStatusbar(const CObject* owner, CView* superView)
    : CView(owner, nullptr, nullptr, kViewFlexibleWidth | kViewFlexibleHeight) {
    SetTag(kStatusbarViewTag);
    // The native bar where the window layer makes one.
    if (gConstructorList && gConstructorList->FindConstructor(kStatusbarImplTag) > 0) {
        native = static_cast<IStatusbarImpl*>(
            MakeViewImplementation(this, kStatusbarImplTag, IID_IStatusbarImpl, "CStatusbar"));
        native->Attach(this);
    }
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CStatusbar::~CStatusbar() {
    native = nullptr;
    if (shownText) shownText->Release();
}

void CStatusbar::NativeCommand(int32_t command) {
    if (native) native->ToggleIndicator(command);
}

Fixed CStatusbar::HeightAt(Fixed) const {
    return IntToFixed(kStatusbarHeight);
}

void CStatusbar::DesiredSizeSelf(TLayoutPB* request) {
    if (request->kindX == kLayoutPBFree) request->desired.x = Size().x;
    request->desired.y = HeightAt(request->desired.x);
}

void CStatusbar::SetText(const CStr* text, uint32_t) {
    if (!text || text->ByteLength() == 0) {
        Clear();
        return;
    }
    CStr* copy = CStr::Create(*text);
    if (shownText) shownText->Release();
    shownText = copy;
    shown = true;
    if (native) native->SetText(0, shownText);
}

void CStatusbar::Clear() {
    if (shownText) shownText->Release();
    shownText = nullptr;
    shown = false;
    if (native) native->SetText(0, nullptr);
}
