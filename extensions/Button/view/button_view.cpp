#include "extensions/Button/view/button_view.h"

#include "core/kernel/class_list.h"
#include "extensions/Button/contents/button_contents.h"

#include <algorithm>

TClass CButtonView::sClass(kCButtonViewClassTag, kCMivoViewClassTag, 0,
                           &CButtonView::RegisterClass);

void CButtonView::RegisterClass() {
    // Views are never stored: the record has no constructor and no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CButtonView), nullptr);
}

CButtonView::CButtonView(CObject* home, CButtonContents* button, int16_t containerNumber,
                         const TRect& frame, int16_t layouter)
    : CMivoView(home, containerNumber), layouterId(layouter) {
    SetShownComponent(button);
    SetLocation(TPoint(frame.left, frame.top));
    SetSizeDirect(TPoint(frame.right - frame.left, frame.bottom - frame.top));
    RecalcButtons();
}

CButtonView::~CButtonView() {
    if (CButtonContents* button = Button()) button->RemoveView(this);
}

CButtonContents* CButtonView::Button() const {
    CMivoComponent* shown = ShownComponent();
    return CObject::IsA(shown, kCButtonContentsClassTag) ? static_cast<CButtonContents*>(shown)
                                                         : nullptr;
}

void CButtonView::RecalcButtons(TRect* measured) {
    items.clear();
    CButtonContents* button = Button();
    TRect all;
    if (button) {
        // Only a radio group shows one item per title; the other kinds show one item.
        const int32_t count =
            button->Kind() == kBtKindRadio ? std::max(1, button->TitleCount()) : 1;
        Fixed top = 0;
        for (int32_t n = 1; n <= count; ++n) {
            const TPoint size = button->ItemSize(n);
            items.emplace_back(0, top, size.x, top + size.y);
            all.right = std::max(all.right, size.x);
            top += size.y;
        }
        all.bottom = top;
    }
    if (measured) *measured = all;
}
