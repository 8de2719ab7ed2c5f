#include "extensions/Spreadsheet/views/sp_selection.h"

#include "core/kernel/class_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "runtime/application/actors/context_target.h"

TClass CSpSelection::sClass(kCSpSelectionClassTag, kCMivoSelClassTag, 6,
                            &CSpSelection::RegisterClass);

void CSpSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpSelection), nullptr);
}

CSpSelection::CSpSelection(CSpContents* sheet, int16_t containerIndex, CView* frameView,
                           int16_t pane_)
    : CMivoSel(sheet, nullptr, sheet, containerIndex, frameView), pane(pane_) {}

CSpContents* CSpSelection::Sheet() const {
    return static_cast<CSpContents*>(Component());
}

bool CSpSelection::EndEditSession() {
    const bool ran = editing;
    editing = false;
    return ran;
}

void CSpSelection::UpdateTargetSelection() {
    if (!editing) return;
    if (CContextTarget* target = ContextTarget()) target->SetSelection(this, 0);
}

void CSpSelection::SetChainOffset(int16_t x, int16_t y, int16_t z) {
    chainOffset[0] = x;
    chainOffset[1] = y;
    chainOffset[2] = z;
}

CSpSelection* CSpSelection::SelectionOf(CSpContents* sheet) {
    if (!sheet) return nullptr;
    for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
        if (CObject::IsA(s, kCSpSelectionClassTag)) return static_cast<CSpSelection*>(s);
    return nullptr;
}
