#include "word/views/word_view_controller.h"

#include "core/kernel/exception.h"
#include "storage/documents/mivo_document.h"
#include "ui/panes/std_ruler_controller.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"

namespace {
constexpr int32_t kStatusNoText = static_cast<int32_t>(0x80041018);
} // namespace

XWordViewController::XWordViewController(CWordContents* text_, CView* content_) {
    if (!text_) ThrowError(kStatusNoText);
    rulerController = AggregateMivoStdRulerController(static_cast<IVLProperty*>(this),
                                                      text_->MivoDocument(), content_, &rulerInner);
    text = text_;
    text->AddRef();
    content = content_;
    if (content) content->AddRef();
}

XWordViewController::~XWordViewController() {
    Disconnect();
    if (rulerInner) rulerInner->Release();
}

IVLUnknown* XWordViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLProperty*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulerInner ? rulerInner->AcquireInterface(iid, nullptr) : nullptr;
}

int32_t XWordViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    return rulerController ? rulerController->GetProperty(tag, out, parameter, flag)
                           : kStatusRefused;
}

int32_t XWordViewController::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    return rulerController ? rulerController->SetProperty(tag, value, parameter) : kStatusRefused;
}

void XWordViewController::Disconnect() {
    openView = nullptr;
    if (content) content->Release();
    content = nullptr;
    if (text) text->Release();
    text = nullptr;
    if (rulerController) rulerController->Disconnect();
}

void XWordViewController::RegisterOpenView(COpenWordView* view) {
    if (!openView) openView = view;
}

void XWordViewController::ForgetOpenView(COpenWordView* view) {
    if (view != openView) return;
    openView = nullptr;
    if (!text) return;
    TViewsIterator* views = text->NewViewsIterator();
    if (!views) return;
    for (CObject* o = nullptr; views->PlusPlus(&o);) {
        if (o == view || !CObject::IsA(o, kCOpenWordViewClassTag)) continue;
        auto* candidate = static_cast<COpenWordView*>(o);
        bool inside = content == nullptr;
        for (CView* up = candidate; up && !inside; up = up->SuperView())
            inside = up == content;
        if (inside) {
            openView = candidate;
            break;
        }
    }
    delete views;
}
