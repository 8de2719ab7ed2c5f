#include "extensions/Button/selection/button_selection.h"

#include "core/kernel/class_list.h"
#include "extensions/Button/contents/button_contents.h"

TClass CButtonSelection::sClass(kCButtonSelectionClassTag, kCMivoSelClassTag, 1,
                                &CButtonSelection::RegisterClass);

void CButtonSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 1, sizeof(CButtonSelection), nullptr);
}

CButtonSelection::CButtonSelection(CButtonContents* button, CContextTarget* target,
                                   int16_t containerNumber, CView* view)
    : CMivoSel(button, target, button, containerNumber, view) {}

CButtonContents* CButtonSelection::Button() const {
    CMivoComponent* component = Component();
    return CObject::IsA(component, kCButtonContentsClassTag)
               ? static_cast<CButtonContents*>(component)
               : nullptr;
}
