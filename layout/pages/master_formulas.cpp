/*
 * Connects the calculation interface to a layout's pages and gives access to the formulas of
 * master pages. An address is first resolved to a master page, through its part where needed, and
 * the formula is then read from or written to that master; an address that leads to none reads as
 * 0 and ignores writes.
 */
#include "layout/pages/master_formulas.h"

#include "calc/formula/formula_list.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"

TClass CCalcPagesInterface::sClass(kCCalcPagesInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                   &CCalcPagesInterface::RegisterClass);
TClass CCalcMPagesInterface::sClass(kCCalcMPagesInterfaceClassTag, kCCalcPagesInterfaceClassTag, 0,
                                    &CCalcMPagesInterface::RegisterClass);

CCalcPagesInterface::CCalcPagesInterface(CPages* pages) : CCalcInterface(pages, pages) {}

CCalcMPagesInterface::CCalcMPagesInterface(CMasterPages* owner)
    : CCalcPagesInterface(owner), list(owner) {}

namespace {

CMasterPage* MasterOfPart(CMasterPages* list, uint32_t part) {
    if (!(part & kAddressPagePart)) return nullptr;
    // The low 16 bits are a signed page reference, so 0xFFFF is passed on as -1.
    CPage* page = list->ResolvePageRef(static_cast<int16_t>(part & 0xFFFF));
    if (CObject::IsA(page, kCMPagePartClassTag)) return static_cast<CMPagePart*>(page)->Master();
    return CObject::IsA(page, kCMasterPageClassTag) ? static_cast<CMasterPage*>(page) : nullptr;
}

} // namespace

void CCalcMPagesInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t) {
    if (CMasterPage* master = MasterOfPart(list, part))
        master->SetFormula(static_cast<uint32_t>(formula));
}

int32_t CCalcMPagesInterface::GetFormulaAddr(uint32_t part) {
    CMasterPage* master = MasterOfPart(list, part);
    return master ? static_cast<int32_t>(master->Formula()) : 0;
}

CFormulaList* CCalcMPagesInterface::FormulaList() {
    CFormulaList* known = FormulaListField();
    // Both the not-looked-up marker and null lead to a new attempt. The field is read again
    // afterwards, and the marker is turned into null so that callers never receive it.
    if (known == kFormulaListNotLookedUp || !known) MakeFormulaList(kMakeMissingList);
    known = FormulaListField();
    return known == kFormulaListNotLookedUp ? nullptr : known;
}
