#include "calc/module/calc_module_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/value.h"

bool CCalcListInterface::DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser*,
                                        uint32_t* part) {
    return DescToDataPart(desc, part);
}

void CCalcListInterface::UseFreeReference(uint32_t part, bool use) {
    static_cast<CCalcModuleList*>(Component())->UseFreeAt(static_cast<int32_t>(part), use);
}

int32_t CCalcModuleList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag != kPropCalcInterface) return CUseVarList::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(listInterface));
    return 0;
}

TReferenceDesc* CCalcModuleList::CopyElementDesc(int32_t element) {
    return CopyStoredDesc(this, element);
}
