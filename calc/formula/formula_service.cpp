#include "calc/formula/formula_service.h"

#include "calc/dependency/dependency_store.h"
#include "calc/formula/formula_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/recalc/recalc_group.h"
#include "calc/recalc/recalc_thread.h"
#include "runtime/loom.h"
#include "storage/documents/document.h"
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
    if (!component || !component->IsA(kCFormulaListClassTag)) return;
    auto* list = static_cast<CFormulaList*>(component);
    list->SetDirty(static_cast<int32_t>(part), false);
    // The recalculation thread calculates it (none without a loom).
    if (CRecalcThread* thread = AcquireRecalcThread()) {
        thread->ScheduleFormula(list, static_cast<int32_t>(part));
        thread->Release();
    }
}

void CFormulaService::DocumentOpened(CDocument*) {}

void CFormulaService::DocumentShown(CDocument* document) {
    if (CCalcModuleDocument* module = CCalcModule::ModuleDoc(document, false))
        module->RecalcMoreFormulas();
}

void CFormulaService::DocumentClosed(CDocument* document) {
    if (recalcThread && document) recalcThread->DocumentClosed(document);
}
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

// ---- recalculation ----

CFormulaService::~CFormulaService() {
    if (recalcThread) {
        // The thread ends once it finds no service.
        recalcThread->ForgetService();
        recalcThread->Wake();
        recalcThread = nullptr;
    }
    if (bigChange) {
        bigChange->SetPending(false);
        bigChange->Release();
    }
}

CRecalcThread* CFormulaService::AcquireRecalcThread() {
    if (recalcThread) {
        recalcThread->AddRef();
        return recalcThread;
    }
    if (!gLoom) return nullptr;
    // The loom keeps its own reference; the maker's goes to the caller.
    return new CRecalcThread(gLoom, this);
}

void CFormulaService::RegisterRecalcThread(CRecalcThread* thread) {
    recalcThread = thread;
}

void CFormulaService::UnregisterRecalcThread(CRecalcThread* thread) {
    if (recalcThread == thread) recalcThread = nullptr;
    if (thread) thread->ForgetService();
}

bool CFormulaService::SuspendRecalc(CRecalcThread* thread) {
    if (!bigChange || !bigChange->Pending() || !thread) return false;
    CSignal* signal = bigChange;
    signal->AddRef();
    try {
        thread->Wait(signal, kWaitInterruptible);
    } catch (...) {
        signal->Release();
        throw;
    }
    signal->Release();
    return true;
}

bool CFormulaService::DoingBigChange(bool start) {
    const bool was = bigChange != nullptr;
    if (start) {
        if (!bigChange) bigChange = new CSignal;
        if (recalcThread) recalcThread->WaitForStep(false);
    } else if (bigChange) {
        CSignal* signal = bigChange;
        bigChange = nullptr;
        signal->SetPending(false);
        signal->Release();
    }
    return was;
}

bool CFormulaService::InBigChange() {
    return bigChange != nullptr;
}

void CFormulaService::RecalcDependee(const TAddress& address, bool) {
    if (address.IsEmpty()) return;
    CRecalcThread* thread = AcquireRecalcThread();
    if (!thread) return;
    thread->ScheduleDependees(address);
    thread->Release();
}

void CFormulaService::RecalcAllDependees(TAddress* address, bool) {
    if (!address || address->IsEmpty()) return;
    std::vector<int32_t> elements;
    CDependencyStore* store = DependencyElements(address->Object(), address->Part(), &elements);
    if (!store) return;
    CRecalcThread* thread = AcquireRecalcThread();
    if (!thread) return;
    for (int32_t element : elements) {
        const int32_t count = store->DependentCount(element);
        for (int32_t k = 0; k < count; ++k) {
            const TRecordEntry entry = store->DependentAt(element, k);
            // Bit 30: a change of the part does not make this dependent dirty.
            if (!entry.item || (entry.value & 0x40000000u)) continue;
            CObject* target = TAddress(entry.item, 0).Object();
            const uint32_t key = entry.value & kDepIndexMask;
            if (target && target->IsA(kCFormulaListClassTag))
                thread->ScheduleFormula(static_cast<CFormulaList*>(target),
                                        static_cast<int32_t>(key));
            else if (target)
                thread->ScheduleDependees(TAddress(target, key));
        }
    }
    thread->Release();
}

CThread* CFormulaService::CurrentRecalcThread(bool make) {
    if (make) {
        CRecalcThread* thread = AcquireRecalcThread();
        if (thread) thread->Release(); // the loom keeps it
        return thread;
    }
    return recalcThread && recalcThread->HasWork() ? recalcThread : nullptr;
}

CCalculator* CFormulaService::CalcService() {
    return CCalculator::Service();
}

void CFormulaService::FormulaListChanged(CFormulaList* list) {
    if (list && list->Group()) list->Group()->Invalidate();
}
