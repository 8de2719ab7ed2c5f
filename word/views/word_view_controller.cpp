/*
 * Ties an open view and the ruler controller to the life of one text and its content view.
 * Property requests go straight to the rulers, while interface requests try the object itself
 * first. The remembered view is a bare pointer, so a dying view has to report itself through
 * ForgetOpenView before it goes. Disconnect ends the whole arrangement and also runs from the
 * destructor, so it must bear being called twice.
 */
#include "word/views/word_view_controller.h"

#include "core/kernel/exception.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"

namespace {

// Runs while the members are being initialised, so a null text throws before the rulers'
// initialiser asks it for its document.
CWordContents* Required(CWordContents* text) {
    if (!text) ThrowError(kStatusMissing);
    return text;
}

} // namespace

XWordViewController::XWordViewController(CWordContents* text_, CView* content_)
    : text(Required(text_)), content(content_),
      rulers(static_cast<IVLProperty*>(this), text_->MivoDocument(), content_) {
    text->AddRef();
    if (content) content->AddRef();
}

XWordViewController::~XWordViewController() {
    Disconnect();
}

IVLUnknown* XWordViewController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown) {
        AddRef();
        return static_cast<IVLProperty*>(this);
    }
    if (IVLUnknown* own = XBase::AcquireInterface(iid)) return own;
    return rulers.AcquireInterface(iid);
}

int32_t XWordViewController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    return rulers.GetProperty(tag, out, parameter, flag);
}

int32_t XWordViewController::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    return rulers.SetProperty(tag, value, parameter);
}

void XWordViewController::Disconnect() {
    openView = nullptr;
    if (content) content->Release();
    // Cleared after the release, so a second Disconnect does not release again.
    content = nullptr;
    if (text) text->Release();
    text = nullptr;
    rulers.Disconnect();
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
        // The dying view may still be in the text's list and must not be picked again.
        if (o == view || !CObject::IsA(o, kCOpenWordViewClassTag)) continue;
        auto* candidate = static_cast<COpenWordView*>(o);
        // Without a content view, any other open view of the text will do.
        if (!content || candidate->InSuperViewChain(content)) {
            openView = candidate;
            break;
        }
    }
    delete views;
}
