#include "calc/formula/formula_service.h"

namespace {

IObjectNames* sObjectNames = nullptr;

} // namespace

IObjectNames* SetObjectNames(IObjectNames* names) {
    IObjectNames* before = sObjectNames;
    sObjectNames = names;
    return before;
}

CObject* CFormulaService::GetNamedObject(CDocument* document, const CStr* name) {
    if (!sObjectNames || !name) return nullptr;
    return sObjectNames->AcquireNamedObject(document, name);
}
