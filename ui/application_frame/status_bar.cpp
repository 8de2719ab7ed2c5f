#include "ui/application_frame/status_bar.h"

#include "core/strings/str.h"
#include "ui/views/layout/layouter.h"

TClass CStatusbar::sClass(kCStatusbarClassTag, kCViewClassTag, 0, &CStatusbar::RegisterClass);

CStatusbar::CStatusbar(const CObject* owner, CView* superView)
    : CView(owner, nullptr, nullptr, kViewFlexibleWidth | kViewFlexibleHeight) {
    SetTag(kStatusbarViewTag);
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CStatusbar::~CStatusbar() {
    if (shownText) shownText->Release();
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
}

void CStatusbar::Clear() {
    if (shownText) shownText->Release();
    shownText = nullptr;
    shown = false;
}
