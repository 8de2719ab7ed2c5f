#include "calc/formula/formula_service.h"

#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// ---- the calculation service ----

TClass CFormulaService::sClass(kCFormulaServiceClassTag, kCCalculatorClassTag, 0,
                               &CFormulaService::RegisterClass);

CFormulaService* CFormulaService::Service() {
    CCalculator* service = CCalculator::Service();
    return service && service->IsA(kCFormulaServiceClassTag)
               ? static_cast<CFormulaService*>(service)
               : nullptr;
}

int32_t CFormulaService::GetDirtyFormulas(RClusterItem& formulaList, int32_t** numbers) {
    *numbers = nullptr;
    CObject* head = *formulaList;
    if (!head || !head->IsA(kCFormulaListClassTag)) return 0;
    const std::vector<int32_t> dirty = static_cast<CFormulaList*>(head)->DirtyFormulas();
    if (dirty.empty()) return 0;
    auto* block = static_cast<int32_t*>(std::malloc(dirty.size() * sizeof(int32_t)));
    if (!block) ThrowError(kStatusOutOfMemory);
    std::copy(dirty.begin(), dirty.end(), block);
    *numbers = block;
    return static_cast<int32_t>(dirty.size());
}

namespace {

// The store a dependency goes into: the cluster's head when it is a store, else the document
// store of the component's module document.
CDependencyStore* DependencyStoreFor(CObject* component, RClusterItem* cluster) {
    if (cluster) {
        CObject* head = **cluster;
        if (head && head->IsA(kCDependencyStoreClassTag))
            return static_cast<CDependencyStore*>(head);
    }
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(component, true);
    if (!module) return nullptr;
    CDependencyStore* store = module->CreateDepStore(component, kCalcListDocuments | kCalcListMake);
    // The module document keeps the store; the use the call handed out goes back.
    if (store) store->ClusterItem()->Release();
    return store;
}

} // namespace

void CFormulaService::CreateDependency(int32_t* depIndex, CObject* component,
                                       const TAddress& formula, uint16_t flags,
                                       RClusterItem* cluster) {
    if (CDependencyStore* store = DependencyStoreFor(component, cluster))
        *depIndex = store->AddDependent(*depIndex, formula, flags);
}

void CFormulaService::RemoveDependency(int32_t* depIndex, CObject* component,
                                       const TAddress& formula, uint16_t flags,
                                       RClusterItem* cluster) {
    if (*depIndex == 0) return;
    if (CDependencyStore* store = DependencyStoreFor(component, cluster))
        *depIndex = store->RemoveDependent(*depIndex, formula, flags);
}

void CFormulaService::RecalcDependee(CObject* component, uint32_t part, bool) {
    if (component && component->IsA(kCFormulaListClassTag))
        static_cast<CFormulaList*>(component)->SetDirty(static_cast<int32_t>(part), false);
}

void CFormulaService::DocumentOpened(CDocument*) {}

void CFormulaService::DocumentShown(CDocument* document) {
    if (CCalcModuleDocument* module = CCalcModule::ModuleDoc(document, false))
        module->RecalcMoreFormulas();
}

void CFormulaService::DocumentClosed(CDocument*) {}
void CFormulaService::DocumentFileSaved(CDocument*) {}
void CFormulaService::DocumentFileChanged(CDocument*, const TFileSpec&) {}

void CFormulaService::DocuPropChanged(uint32_t property, CDocument* document) {
    switch (property) {
    case kDocuPropAutoCalculation:
    case kDocuPropIterationsOn:
    case kDocuPropMaxIterations:
    case kDocuPropMaxAbsoluteChange:
    case kDocuPropMaxRelativeChange:
        if (CCalcModuleDocument* module = CCalcModule::ModuleDoc(document, false))
            module->SettingsChanged();
        break;
    default:
        break;
    }
}

CFormulaList* CFormulaService::CreateFormulaList(CObject* component, uint16_t flags) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(component, (flags & kCalcListMake) != 0);
    if (!module) return nullptr;
    for (int32_t n = 2; CFormulaList* list = module->FormulaList(n); ++n)
        if (list->ListOwner() == component) return list;
    if (!(flags & kCalcListMake)) return nullptr;
    return module->CreateFormulaList(component, 0, 0);
}

CDependencyStore* CFormulaService::CreateDepStore(CObject* component, uint16_t flags) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(component, (flags & kCalcListMake) != 0);
    if (!module) return nullptr;
    CDependencyStore* store =
        module->CreateDepStore(component, kCalcListDocuments | (flags & kCalcListMake));
    if (store) store->ClusterItem()->Release();
    return store;
}
