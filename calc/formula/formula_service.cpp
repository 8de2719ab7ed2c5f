#include "calc/formula/formula_service.h"

#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "core/kernel/object.h"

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

CObject* CFormulaService::NewReferenceTarget(CDocument* source, CDocument* target, CObject* object,
                                             uint32_t, CObject* newReceiver) {
    if (source == target) return object;
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(newReceiver, true);
    if (!module || !object) return nullptr;
    if (object->IsA(kCCalcVirtualListClassTag)) return module->VirtualList(true);
    return module->ImportList(true);
}
