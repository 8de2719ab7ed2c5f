#include "word/views/word_view_controller.h"

#include "core/kernel/exception.h"
#include "ui/views/view.h"
#include "ui/views/view_list.h"
#include "word/views/open_word_view.h"
#include "word/word_contents.h"

namespace {
constexpr int32_t kStatusNoText = static_cast<int32_t>(0x80041018);
} // namespace

XWordViewController::XWordViewController(CWordContents* text_, CView* content_) {
    if (!text_) ThrowError(kStatusNoText);
    text = text_;
    text->AddRef();
    content = content_;
    if (content) content->AddRef();
}

XWordViewController::~XWordViewController() {
    Disconnect();
}

int32_t XWordViewController::GetProperty(uint32_t, TValue*, const TValue*, bool) {
    return kStatusRefused;
}

int32_t XWordViewController::SetProperty(uint32_t, const TValue*, const TValue*) {
    return kStatusRefused;
}

void XWordViewController::Disconnect() {
    openView = nullptr;
    if (content) content->Release();
    content = nullptr;
    if (text) text->Release();
    text = nullptr;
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
