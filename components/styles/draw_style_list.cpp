#include "components/styles/draw_style_list.h"

#include "components/styles/draw_styles.h"
#include "graphics/shapes/shape.h"
#include "storage/mivo_document.h"

TClass CDrawStyleList::sClass(kCDrawStyleListClassTag, kCStyleListClassTag, 1,
                              &CDrawStyleList::RegisterClass);

void CDrawStyleList::RegisterClass() {
    CFillStyle::RegisterClass();
    CLineStyle::RegisterClass();
}

CDrawStyleList::CDrawStyleList(const CObject* owner, CMivoDocument* d)
    : CStyleList(owner, nullptr, 0, 0), document(d) {
    SetStyleDocument(d);
    if (d) d->SetDrawStyleList(this);
}

CDrawStyleList::~CDrawStyleList() {
    if (document && document->DrawStyleList() == this) document->SetDrawStyleList(nullptr);
}

CDrawStyle* CDrawStyleList::DrawStyleAt(int32_t index) {
    if (index < 1) return nullptr;
    return dynamic_cast<CDrawStyle*>(StyleAt(index, 0));
}

CFillStyle* CDrawStyleList::FillStyleAt(int32_t index) {
    return dynamic_cast<CFillStyle*>(DrawStyleAt(index));
}

CLineStyle* CDrawStyleList::LineStyleAt(int32_t index) {
    return dynamic_cast<CLineStyle*>(DrawStyleAt(index));
}

void CDrawStyleList::Draw(int16_t index, RShape& shape, int16_t mode, IFocus* focus) {
    if (CDrawStyle* style = DrawStyleAt(index)) style->Draw(shape, mode, focus);
}

bool CDrawStyleList::GetInk(int16_t index, RInk* out) {
    CDrawStyle* style = DrawStyleAt(index);
    return style && style->GetInk(out);
}
