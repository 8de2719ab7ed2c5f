/*
 * Supplies the do-nothing defaults of a reference selection: both constructors hand their
 * arguments on to the base class and leave the reference word at 0, and the three handlers ignore
 * theirs, so a concrete kind overrides what it needs.
 */
#include "calc/reference/reference_sel.h"

#include "core/strings/character.h"

TClass CReferenceSel::sClass(kCReferenceSelClassTag, kCMivoSelClassTag, 0,
                             &CReferenceSel::RegisterClass);

CReferenceSel::CReferenceSel(const CObject* owner, CContextTarget* target,
                             CMivoComponent* component, int16_t kind, CView* view)
    : CMivoSel(owner, target, component, kind, view) {}

CReferenceSel::CReferenceSel(const RItem& item, TClassInstanceSize size) : CMivoSel(item, size) {}

int32_t CReferenceSel::HandleMouseDown(CView*, uint8_t, const TPoint&, uint32_t, uint8_t, int32_t) {
    return 0;
}

bool CReferenceSel::KeyCommand(TChar, uint8_t) {
    return false;
}

void CReferenceSel::UpdateHilite(IFocus*, CView*, CView*) {}
