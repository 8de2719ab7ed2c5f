/*
 * Answers the messages that create, delete, read and recalculate formulas, and carries document
 * events and clock ticks into recalculation. RegisterClass ties each message to a handler that
 * turns pointer-wide arguments back into typed ones and calls the matching member. Document events
 * reach the import and export lists of the document's module, the function groups and the
 * recalculation thread. The service keeps an uncounted pointer to that thread, a signal that
 * exists while a big change runs, and one timer slot per trigger period. A big change holds the
 * thread back, so whoever starts one must also end it, on failure too.
 */
#include "calc/formula/formula_service.h"

#include "calc/dependency/dependency_store.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/module_functions.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/mivo_document.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "core/lists/list32.h"
#include "core/number_text/date_time.h"
#include "core/services/service_registry.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_transfer.h"
#include "calc/module/calc_export_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/module/global_imp_exp_list.h"
#include "components/kernel/mivo_component.h"
#include "calc/recalc/recalc_group.h"
#include "calc/recalc/recalc_thread.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/document.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Held without a reference, so whoever sets it must keep the object alive until another value
// replaces it. While it is null, GetNamedObject answers null for every name.
IObjectNames* sObjectNames = nullptr;

} // namespace

// Hands back the previous resolver so that a caller can install its own for a while and then
// restore the one before.
IObjectNames* SetObjectNames(IObjectNames* names) {
    IObjectNames* before = sObjectNames;
    sObjectNames = names;
    return before;
}

CObject* CFormulaService::GetNamedObject(CDocument* document, const CStr* name) {
    if (!sObjectNames || !name) return nullptr;
    return sObjectNames->AcquireNamedObject(document, name);
}

// Picks what a reference points to after a move between documents. Within one document the object
// stays as it is; across documents the receiver's module document supplies its virtual list for an
// object that is a virtual list, and its import list for any other object. Null comes back when
// there is no object or no module document.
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

namespace {

// The message handlers: the receiver and the drawn arguments, pointer-wide each.
using U = uintptr_t;
// The cast is unchecked; it relies on the handlers being registered for this class alone.
CFormulaService* Self(CObject* self) {
    return static_cast<CFormulaService*>(self);
}
// The arguments arrive by position, so their order must match the parameter list in RegisterClass.
// Booleans are read from the low byte only: a slot holding 0x0100 counts as false, 0x0101 as true.
U OnCreateFormula(CObject* self, U message, U text, U receiver, U compiled, U flags, U r1c1,
                  U format) {
    return static_cast<U>(Self(self)->CreateFormula(
        reinterpret_cast<TMessage*>(message), reinterpret_cast<const TValue*>(text),
        reinterpret_cast<TAddress*>(receiver), reinterpret_cast<bool*>(compiled),
        static_cast<uint16_t>(flags), (r1c1 & 0xFF) != 0, static_cast<int16_t>(format)));
}
U OnCreateTAddressFormula(CObject* self, U message, U source, U receiver, U compiled, U flags) {
    return static_cast<U>(Self(self)->CreateTAddressFormula(
        reinterpret_cast<TMessage*>(message), reinterpret_cast<const TAddress*>(source),
        reinterpret_cast<TAddress*>(receiver), reinterpret_cast<bool*>(compiled),
        static_cast<uint16_t>(flags)));
}
U OnCreateTValueFormula(CObject* self, U message, U value, U receiver, U compiled, U flags) {
    return static_cast<U>(Self(self)->CreateTValueFormula(
        reinterpret_cast<TMessage*>(message), reinterpret_cast<const TValue*>(value),
        reinterpret_cast<TAddress*>(receiver), reinterpret_cast<bool*>(compiled),
        static_cast<uint16_t>(flags)));
}
// Here the receiver comes before the direct object, unlike in the create handlers; the
// registration lists the two in the same order.
U OnDeleteFormula(CObject* self, U message, U receiver, U formula) {
    return static_cast<U>(Self(self)->DeleteFormula(reinterpret_cast<TMessage*>(message),
                                                    reinterpret_cast<const TAddress*>(receiver),
                                                    reinterpret_cast<TAddress*>(formula)));
}
U OnGetFormulaText(CObject* self, U message, U receiver, U index, U owner, U text, U flags,
                   U r1c1) {
    return static_cast<U>(Self(self)->GetFormulaText(
        reinterpret_cast<TMessage*>(message), reinterpret_cast<TAddress*>(receiver),
        static_cast<int32_t>(index), reinterpret_cast<CObject*>(owner),
        reinterpret_cast<CStr*>(text), static_cast<uint16_t>(flags), (r1c1 & 0xFF) != 0));
}
U OnRecalcAllFormulas(CObject* self, U message, U target, U all) {
    return static_cast<U>(Self(self)->RecalcAllFormulas(reinterpret_cast<TMessage*>(message),
                                                        reinterpret_cast<CObject*>(target),
                                                        (all & 0xFF) != 0));
}

// One row of a message's parameter table. The size is in bytes, and flags of 0 mark a parameter
// the sender must supply.
struct TParam {
    uint32_t tag;
    uint32_t type;
    uint16_t flags;
    int16_t size;
};

// Registers the method first, because its index is needed to attach parameters. The message itself
// goes in as the first parameter, matching the handlers' first argument after the receiver; the
// rest follow in list order.
void Register(uint32_t message, const THandlerCall& handler, std::initializer_list<TParam> params) {
    const int32_t p = CObject::RegisterMethod(&CFormulaService::sClass, message, handler);
    CObject::AddParameter(&CFormulaService::sClass, p, kParamMessage, 0, 0, 4, 0);
    for (const TParam& param : params)
        CObject::AddParameter(&CFormulaService::sClass, p, param.tag, param.type, param.flags,
                              param.size, 0);
}

template <class F>
THandlerCall Handler(F f) {
    return THandlerCall::Of(f);
}

} // namespace

void CFormulaService::RegisterClass() {
    // No flag bit means required, so only the optional parameters carry one.
    constexpr uint16_t kMust = 0;
    constexpr uint16_t kMay = kParamOptional;
    Register(kMsgCreateFormula, Handler(&OnCreateFormula),
             {{kElemDirectObject, kTypeAnyValueRef, kMust, 4},
              {kElemFormulaReceiver, kTypeAddressRef, kMust, 4},
              {kElemCompiled, kTypeBooleanRef, kMay, 4},
              {kElemFormulaFlags, kTypeFormulaFlags, kMay, 2},
              {kElemR1C1, kTypeBoolean, kMay, 1},
              {kElemFormatIndex, kTypeFormatIndex, kMay, 2}});
    Register(kMsgCreateTAddressFormula, Handler(&OnCreateTAddressFormula),
             {{kElemDirectObject, kTypeAddressRef, kMust, 4},
              {kElemFormulaReceiver, kTypeAddressRef, kMust, 4},
              {kElemCompiled, kTypeBooleanRef, kMay, 4},
              {kElemFormulaFlags, kTypeFormulaFlags, kMay, 2}});
    Register(kMsgCreateTValueFormula, Handler(&OnCreateTValueFormula),
             {{kElemDirectObject, kTypeAnyValueRef, kMust, 4},
              {kElemFormulaReceiver, kTypeAddressRef, kMust, 4},
              {kElemCompiled, kTypeBooleanRef, kMay, 4},
              {kElemFormulaFlags, kTypeFormulaFlags, kMay, 2}});
    Register(kMsgDeleteFormula, Handler(&OnDeleteFormula),
             {{kElemFormulaReceiver, kTypeAddressRef, kMay, 4},
              {kElemDirectObject, kTypeAddressRef, kMay, 4}});
    Register(kMsgGetFormulaText, Handler(&OnGetFormulaText),
             {{kElemFormulaReceiver, kTypeAddressRef, kMay, 4},
              {kElemDirectObject, kTypeFormulaIndex, kMay, 4},
              {kElemFormulaOwner, kTypeObjectRef, kMay, 4},
              {kElemFormulaText, kTypeStringObjectRef, kMust, 4},
              {kElemFormulaFlags, kTypeFormulaFlags, kMay, 2},
              {kElemR1C1, kTypeBoolean, kMay, 1}});
    Register(kMsgRecalcAllFormulas, Handler(&OnRecalcAllFormulas),
             {{kElemDirectObject, kTypeDocumentOrObjectRef, kMust, 4},
              {kElemAllFormulas, kTypeBoolean, kMust, 1}});
}

// Yields null when the current calculator is of another class, so callers must test the result
// before using members that only this class has.
CFormulaService* CFormulaService::Service() {
    CCalculator* service = CCalculator::Service();
    return service && service->IsA(kCFormulaServiceClassTag)
               ? static_cast<CFormulaService*>(service)
               : nullptr;
}

// Returns the count and hands the caller a malloc block of formula numbers to free. With nothing
// dirty, or a head that is not a formula list, the result is 0 and the pointer stays null.
int32_t CFormulaService::GetDirtyFormulas(RClusterItem& formulaList, int32_t** numbers) {
    *numbers = nullptr;
    CObject* head = *formulaList;
    if (!head || !head->IsA(kCFormulaListClassTag)) return 0;
    std::vector<int32_t> dirty = static_cast<CFormulaList*>(head)->DirtyFormulas();
    // With the formulas still queued on the thread.
    if (recalcThread) {
        int32_t* queued = nullptr;
        // The thread fills a block of its own, which is freed here once its numbers are copied.
        const int32_t n = recalcThread->DirtyFormulas(formulaList, &queued);
        for (int32_t k = 0; k < n; ++k)
            dirty.push_back(queued[k]);
        std::free(queued);
        // A formula can be dirty in the list and queued as well, and unique drops only
        // neighbouring equals, so the sort must come first. List numbers 5, 2 and queued numbers
        // 2, 9 become 2, 2, 5, 9 and then 2, 5, 9. Without a thread the list's own order is kept.
        std::sort(dirty.begin(), dirty.end());
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    }
    if (dirty.empty()) return 0;
    auto* block = static_cast<int32_t*>(std::malloc(dirty.size() * sizeof(int32_t)));
    if (!block) ThrowError(kStatusOutOfMemory);
    std::copy(dirty.begin(), dirty.end(), block);
    *numbers = block;
    return static_cast<int32_t>(dirty.size());
}

bool CFormulaService::RecalculationHasWork() const {
    return recalcThread && recalcThread->HasWork();
}

namespace {

// The module document of an object's document, or of a document itself.
CCalcModuleDocument* ModuleDocOf(CObject* object, bool create) {
    // The cast selects the overload that takes a document; passing the plain object pointer would
    // select the one for objects inside a document.
    if (object && object->IsA(kCDocumentClassTag))
        return CCalcModule::ModuleDoc(static_cast<CDocument*>(object), create);
    return CCalcModule::ModuleDoc(object, create);
}

// The store a dependency goes into: the cluster's head when it is a store, else the document
// store of the component's module document.
CDependencyStore* DependencyStoreFor(CObject* component, RClusterItem* cluster) {
    // A cluster whose head is empty or of another class is no error: the search falls through to
    // the module document.
    if (cluster) {
        CObject* head = **cluster;
        if (head && head->IsA(kCDependencyStoreClassTag))
            return static_cast<CDependencyStore*>(head);
    }
    CCalcModuleDocument* module = ModuleDocOf(component, true);
    if (!module) return nullptr;
    CDependencyStore* store = module->CreateDepStore(component, kCalcListDocuments | kCalcListMake);
    // The module document keeps the store; the use the call handed out goes back.
    if (store) store->ClusterItem()->Release();
    return store;
}

} // namespace

// The index is both input and output: the store receives the current one and returns the one to
// keep for later calls. When no store is found it stays unchanged.
void CFormulaService::CreateDependency(int32_t* depIndex, CObject* component,
                                       const TAddress& formula, uint16_t flags,
                                       RClusterItem* cluster) {
    if (CDependencyStore* store = DependencyStoreFor(component, cluster))
        *depIndex = store->AddDependent(*depIndex, formula, flags);
}

void CFormulaService::RemoveDependency(int32_t* depIndex, CObject* component,
                                       const TAddress& formula, uint16_t flags,
                                       RClusterItem* cluster) {
    // Index 0 stands for no registered dependency. Leaving here also avoids looking up, and
    // perhaps making, a store just to remove nothing.
    if (*depIndex == 0) return;
    if (CDependencyStore* store = DependencyStoreFor(component, cluster))
        *depIndex = store->RemoveDependent(*depIndex, formula, flags);
}

namespace {

// The stamp of the versions whose documents may hold damaged formula records: major 4, and
// below 4.10, stage 0x60, build 2.
constexpr uint8_t kDamagedMajor = 4;
constexpr uint8_t kDamagedMinor = 0x10;
constexpr uint8_t kDamagedStage = 0x60;
// The last build that counts as damaged, hence the inclusive comparison in DamagedVersion.
constexpr uint8_t kDamagedBuild = 1;
constexpr const char* kCodeName = "Vorlano";
// The progress text while background calculation is finished: string 77 of list 700.
constexpr int16_t kFinishCalculationStrings = 700;
constexpr int32_t kFinishCalculationTitle = 77;

} // namespace

// Compares from the most significant byte down, and the first difference decides. {4, 0x0F, 0x80,
// 9} is damaged because the minor is lower, {4, 0x10, 0x60, 1} still is, and {4, 0x10, 0x60, 2} is
// not. Another major, lower or higher, never matches.
bool CFormulaService::DamagedVersion(const uint8_t stamp[4]) {
    if (stamp[0] != kDamagedMajor) return false;
    if (stamp[1] != kDamagedMinor) return stamp[1] < kDamagedMinor;
    if (stamp[2] != kDamagedStage) return stamp[2] < kDamagedStage;
    return stamp[3] <= kDamagedBuild;
}

// The module document is looked up but not made, so opening a document that has none ends at once.
void CFormulaService::DocumentOpened(CDocument* document) {
    CCalcModuleDocument* module = document ? CCalcModule::ModuleDoc(document, false) : nullptr;
    if (!module) return;
    auto* mivo =
        document->IsA(kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document) : nullptr;
    if (mivo && mivo != CMivoDocument::HomeDocument()) {
        // The version stamp in the document's container says which code wrote it last.
        TCodeVersion last{};
        // The stamp is looked at only when it could be read. The acquired list is not used here,
        // so its reference goes straight back.
        if (GetDocuLastCodeVersion(mivo->Container(), kCodeName, &last) &&
            DamagedVersion(last.bytes))
            if (CList32* damaged = module->AcquireDamagedFunctionList()) damaged->Release();
    }
    // Imports made while the document was closed wait in closed entries: the document takes
    // them even when it has no exports of its own yet.
    CGlobalImpExpList* exchange = CGlobalImpExpList::Existing();
    const bool closedImports = exchange && exchange->HasClosedEntries();
    if (CCalcExportList* exports = module->ExportList(closedImports))
        exports->DocumentOpened(document);
}

// Imports are brought up to date first, then pending formulas go on, and last the functions that
// depend on time or on the document are recalculated. A time trigger starts only when its
// recalculation reports a formula that uses it.
void CFormulaService::DocumentShown(CDocument* document) {
    CCalcModuleDocument* module = document ? CCalcModule::ModuleDoc(document, false) : nullptr;
    if (!module) return;
    if (CCalcImportList* imports = module->ImportList(false)) {
        // The formulas that read imported values wait for the whole update.
        const bool was = DoingBigChange(true);
        // Only the call that began the big change ends it: if one was already running, it belongs
        // to an outer caller. The catch block matters because a signal left behind by an exception
        // would keep the service in a big change.
        try {
            imports->DocumentShown(document);
        } catch (...) {
            if (!was) DoingBigChange(false);
            throw;
        }
        if (!was) DoingBigChange(false);
    }
    module->RecalcMoreFormulas();
    if (CFunctionGroup::RecalcFunction(kFunctionTriggerSeconds, document)) TriggerSeconds();
    if (CFunctionGroup::RecalcFunction(kFunctionTriggerMinutes, document)) TriggerMinutes();
    if (CFunctionGroup::RecalcFunction(kFunctionTriggerHours, document)) TriggerHours();
    CFunctionGroup::RecalcFunction(kFnToday, document);
    CFunctionGroup::RecalcFunction(kFnDocumentName, document);
    if (CFunctionGroupList* groups = CFunctionGroupList::Existing())
        groups->NotifyEvent(kGroupEventDocumentShown, document);
}

// The lists are asked for without making them, since a closing document needs no new ones. The
// thread is told even when the document has no module document.
void CFormulaService::DocumentClosed(CDocument* document) {
    if (!document) return;
    if (CFunctionGroupList* groups = CFunctionGroupList::Existing())
        groups->NotifyEvent(kGroupEventDocumentClosed, document);
    if (CCalcModuleDocument* module = CCalcModule::ModuleDoc(document, false)) {
        if (CCalcImportList* imports = module->ImportList(false)) imports->DocumentClosed(document);
        if (CCalcExportList* exports = module->ExportList(false)) exports->DocumentClosed(document);
    }
    if (recalcThread) recalcThread->DocumentClosed(document);
}

void CFormulaService::DocumentFileSaved(CDocument* document) {
    if (CFunctionGroupList* groups = CFunctionGroupList::Existing())
        groups->NotifyEvent(kGroupEventDocumentSaved, document);
}

// Formulas showing the document name are recalculated whether or not the document has an export
// list.
void CFormulaService::DocumentFileChanged(CDocument* document, const TFileSpec& file) {
    if (CCalcModuleDocument* module = document ? CCalcModule::ModuleDoc(document, false) : nullptr)
        if (CCalcExportList* exports = module->ExportList(false))
            exports->DocumentFileChanged(document, file);
    CFunctionGroup::RecalcFunction(kFnDocumentName, document);
}

namespace {

// An empty export list counts as none, so callers need a single null test before they use it.
CCalcExportList* ExportsOf(CDocument* document) {
    CCalcModuleDocument* module = document ? CCalcModule::ModuleDoc(document, false) : nullptr;
    CCalcExportList* exports = module ? module->ExportList(false) : nullptr;
    return exports && exports->Count() > 0 ? exports : nullptr;
}

} // namespace

void CFormulaService::RemoveExportListEntries(CDocument* document) {
    if (CCalcExportList* exports = ExportsOf(document)) exports->RemoveEntries();
}

// Passes on the component together with the number of its old name. Number 0 means the module
// document does not know that name, and then nothing is passed on.
void CFormulaService::CompNameChanged(CMivoComponent* component, CStr* oldName) {
    CCalcExportList* exports = component && oldName ? ExportsOf(component->Document()) : nullptr;
    CCalcModuleDocument* module = exports ? exports->Module() : nullptr;
    if (!module) return;
    // The old name's number, when the list has it: no export names a name it lacks.
    const uint16_t number = module->FindComponentName(oldName->ToUTF16());
    if (number != 0) exports->CompNameChanged(component, number);
}

void CFormulaService::InvalidateRefs(CObject* component) {
    CCalcExportList* exports = component ? ExportsOf(component->Document()) : nullptr;
    if (!exports) return;
    // Elements are numbered from 1 to Count inclusive: with three exports the loop visits 1, 2 and
    // 3. Elements without a readable target are passed over.
    for (int32_t element = 1; element <= exports->Count(); ++element) {
        TAddress target;
        if (exports->GetTarget(element, &target) && target.Object() == component) {
            // The reference is invalidated before its dependents are recalculated, so that they do
            // not work with the old target again.
            exports->InvalidateRef(element);
            RecalcDependee(exports, static_cast<uint32_t>(element), true);
        }
    }
}

// Handles the creation date apart from the calculation settings; properties outside these two
// groups are ignored.
void CFormulaService::DocuPropChanged(uint32_t property, CDocument* document) {
    if (property == CMivoDocument::kDocuPropDate) {
        // Formulas that show the document's creation date show the new one.
        if (document) CFunctionGroup::RecalcFunction(kFnCreationDate, document);
        return;
    }
    switch (property) {
    case kDocuPropAutoCalculation:
    case kDocuPropIterationsOn:
    case kDocuPropMaxIterations:
    case kDocuPropMaxAbsoluteChange:
    case kDocuPropMaxRelativeChange:
        break;
    default:
        return;
    }
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(document, false);
    if (!module) return;
    // The module document must learn of the change before AutoCalculation is asked below and
    // before any recalculation starts.
    module->SettingsChanged();
    // Switching iteration on or off recalculates either way, while automatic calculation does so
    // only when it is now on. The iteration count and change limits update the settings without
    // starting a recalculation.
    const bool recalc = property == kDocuPropIterationsOn ||
                        (property == kDocuPropAutoCalculation && module->AutoCalculation());
    if (!recalc || !document) return;
    // The recalculation goes out as a message instead of a direct call. Both parameters are
    // registered as required, so both have to be appended.
    TMessage message(kMsgRecalcAllFormulas, nullptr);
    message.AppendMessage(1, kElemDirectObject, kEncodeObject, static_cast<CObject*>(document),
                          uint32_t{0});
    message.AppendMessage(1, kElemAllFormulas, kEncode32, kTypeBoolean, 1u);
    Message(&message);
}

// Finds the component's list or, when the make flag is set, creates one. Without the flag a
// missing module document or list gives null and nothing is created.
CFormulaList* CFormulaService::CreateFormulaList(CObject* component, uint16_t flags) {
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(component, (flags & kCalcListMake) != 0);
    if (!module) return nullptr;
    // The search starts at number 2 and stops at the first number that has no list, so a gap in
    // the numbering would hide the lists after it.
    for (int32_t n = 2; CFormulaList* list = module->FormulaList(n); ++n)
        if (list->OwnerObject() == component) return list;
    if (!(flags & kCalcListMake)) return nullptr;
    return module->CreateFormulaList(component, 0, 0);
}

// The store comes back as a borrowed pointer: the reference gained from the module document is
// released here, so the caller must not release it again.
CDependencyStore* CFormulaService::CreateDepStore(CObject* component, uint16_t flags) {
    CCalcModuleDocument* module = ModuleDocOf(component, (flags & kCalcListMake) != 0);
    if (!module) return nullptr;
    CDependencyStore* store =
        module->CreateDepStore(component, kCalcListDocuments | (flags & kCalcListMake));
    if (store) store->ClusterItem()->Release();
    return store;
}

// ---- recalculation ----

CFormulaService::~CFormulaService() {
    delete transferCache;
    transferCache = nullptr;
    if (recalcThread) {
        // The thread ends once it finds no service.
        recalcThread->ForgetService();
        // Waking comes after ForgetService; in the other order the thread could wake, still find
        // this service and carry on with it while it is being destroyed.
        recalcThread->Wake();
        recalcThread = nullptr;
    }
    // A running timer holds itself: stopped, it goes with the service's reference.
    for (Sorvex::ITimer*& timer : timers) {
        if (timer) {
            timer->Invalidate();
            timer->Release();
        }
        timer = nullptr;
    }
    if (bigChange) {
        // Clearing the pending state lets go of anyone waiting in SuspendRecalc. Such a waiter
        // holds its own reference, so releasing the service's one does not pull the signal from
        // under it.
        bigChange->SetPending(false);
        bigChange->Release();
    }
}

// The caller owns one reference and must release it, whether the thread existed or was just made.
// The field is not set here; that is done by RegisterRecalcThread. Without a loom the result is
// null.
CRecalcThread* CFormulaService::AcquireRecalcThread() {
    if (recalcThread) {
        recalcThread->AddRef();
        return recalcThread;
    }
    if (!gLoom) return nullptr;
    // The loom keeps its own reference; the maker's goes to the caller.
    return new CRecalcThread(gLoom, this);
}

// No reference is taken, so the thread has to unregister before it goes away, or the field would
// point to a dead object.
void CFormulaService::RegisterRecalcThread(CRecalcThread* thread) {
    recalcThread = thread;
}

void CFormulaService::UnregisterRecalcThread(CRecalcThread* thread) {
    // Only the registered thread can clear the field; a late call from an earlier thread leaves
    // its successor in place.
    if (!thread || recalcThread != thread) return;
    recalcThread = nullptr;
    thread->ForgetService();
}

// Blocks the given thread while a big change is pending. True means it has waited, false that
// there was nothing to wait for.
bool CFormulaService::SuspendRecalc(CRecalcThread* thread) {
    if (!bigChange || !bigChange->Pending() || !thread) return false;
    CSignal* signal = bigChange;
    // DoingBigChange(false) drops the service's reference while this thread may still be inside
    // Wait, so the signal needs a reference of its own here. The catch block gives it back when
    // the wait is broken off.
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

int32_t CFormulaService::ResolveToFunctionName(TToken* token, int32_t index, CStr* name,
                                               int32_t* first, int32_t* last) {
    constexpr int32_t kStatusNoFunction = static_cast<int32_t>(0x8007D018);
    CObject* object = token ? **token : nullptr;
    // The payload is read as a function tag, which holds only for a part of type kTypeTag. The
    // object must also be a function group, or the cast below would be wrong.
    TValue* part = token ? token->PartCode() : nullptr;
    if (!CObject::IsA(object, kCFunctionGroupClassTag) || !part || part->Type() != kTypeTag ||
        !name)
        return kStatusNoFunction;
    auto* group = static_cast<CFunctionGroup*>(object);
    return group->GetFunctionCallText(static_cast<uint32_t>(part->payload), index, name, first,
                                      last)
               ? 0
               : kStatusNoFunction;
}

// Returns whether a big change was already running, which is how nested callers avoid ending each
// other's. The outer caller gets false and ends it later; an inner one gets true and leaves it
// alone. The changes are not counted, so a single call with false ends them.
bool CFormulaService::DoingBigChange(bool start) {
    const bool was = bigChange != nullptr;
    if (start) {
        if (!bigChange) bigChange = new CSignal;
        // Lets the recalculation thread complete its step before the change goes on. When that
        // thread makes the call itself, the wait is skipped, since it would be waiting for itself.
        if (recalcThread && !recalcThread->IsCurrentThread()) recalcThread->WaitForStep(false);
    } else if (bigChange) {
        CSignal* signal = bigChange;
        // The field is cleared before the signal is let go, so a thread that wakes and asks
        // SuspendRecalc again finds no big change.
        bigChange = nullptr;
        signal->SetPending(false);
        signal->Release();
    }
    return was;
}

void CFormulaService::FinishCalculation(CObject*) {
    if (!gLoom) return;
    // Another thread waits until the recalculation thread has nothing left; the recalculation
    // thread does not wait for itself.
    if (recalcThread && !recalcThread->IsCurrentThread()) {
        CThread* current = gLoom->ThisThread();
        CRecalcThread* thread = recalcThread;
        // The service's pointer is uncounted and may be cleared during the wait, so a local
        // pointer with its own reference is used throughout.
        thread->AddRef();
        try {
            // A return from Wait does not prove that the work is done, so Pending is tested again
            // each time.
            while (current && thread->Pending())
                current->Wait(thread, kWaitInterruptible);
        } catch (...) {
            thread->Release();
            throw;
        }
        thread->Release();
    }
    CStr* title = AcquireProgramString(kFinishCalculationStrings, kFinishCalculationTitle);
    try {
        gLoom->FinishBackTasks(kBackTaskRecalculation, title);
    } catch (...) {
        if (title) title->Release();
        throw;
    }
    if (title) title->Release();
}

bool CFormulaService::InBigChange() {
    return bigChange != nullptr;
}

// The result is borrowed in both cases. When not asked to make one, an idle thread is reported as
// null, so a non-null answer then means there is work.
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

// ---- time triggers ----

namespace {

// Period lengths in seconds. This table, kTriggerFunctions and the service's timers share one
// index: 0 for seconds, 1 for minutes, 2 for hours.
constexpr double kTriggerPeriods[3] = {1.0, 60.0, 3600.0};
constexpr uint32_t kTriggerFunctions[3] = {kFunctionTriggerSeconds, kFunctionTriggerMinutes,
                                           kFunctionTriggerHours};

// A plain function, since it is installed as a callback without an object; it looks up the service
// at each call and does nothing when there is none.
void StartTrigger(TCalcTrigger trigger) {
    CFormulaService* service = CFormulaService::Service();
    if (!service) return;
    switch (trigger) {
    case TCalcTrigger::kSeconds:
        service->TriggerSeconds();
        break;
    case TCalcTrigger::kMinutes:
        service->TriggerMinutes();
        break;
    case TCalcTrigger::kHours:
        service->TriggerHours();
        break;
    }
}

} // namespace

void CFormulaService::InstallTriggerStarter() {
    SetCalcTriggerStarter(&StartTrigger);
}

// Answers for its own two interfaces and passes any other request to the owning service.
IVLUnknown* CFormulaService::XTimerFunction::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ITimerFunction || iid == IID_IVLUnknown) {
        AddRef();
        return this;
    }
    return owner->AcquireInterface(iid);
}

// The function lives as long as its service, which stops its timers as it goes: a timer's
// hold on it does not keep the service (and with it the timer) alive for ever.
int32_t CFormulaService::XTimerFunction::AddRef() {
    // The constant is no real count: the object is a member of the service and is never deleted
    // through Release.
    return 1;
}

int32_t CFormulaService::XTimerFunction::Release() {
    return 1;
}

IVLUnknown* CFormulaService::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ITimerFunction) {
        timerFunction.AddRef();
        return &timerFunction;
    }
    return CCalculator::AcquireInterface(iid);
}

// Starts the timer for one index from 0 to 2. A slot already in use is left alone, so the call can
// be repeated freely.
void CFormulaService::Trigger(int which) {
    if (timers[which]) return;
    ISorvexServiceRegistry* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) ThrowError(kStatusNoParser);
    IVLUnknown* found = registry->AcquireService(kTimerServiceId, IID_ITimerService);
    // Released before the result is tested, so the failing path gives the registry back as well.
    registry->Release();
    if (!found) ThrowError(kStatusNoParser);
    auto* timerService = static_cast<Sorvex::ITimerService*>(found);
    const double period = kTriggerPeriods[which];
    // Rounds up to the next whole period so that ticks fall on full seconds, minutes or hours. At
    // 125.3 with period 60, ceil gives 3 and the first tick is at 180; at exactly 120 it is 120
    // itself.
    const double first = std::ceil(Sorvex::GetCurrentAbsoluteTime() / period) * period;
    Sorvex::ITimer* timer = nullptr;
    try {
        timer = timerService->CreateTimerAt(first, &timerFunction, IID_ITimer);
    } catch (...) {
        timerService->Release();
        throw;
    }
    timerService->Release();
    // Stored only after creation has succeeded: an exception leaves the slot empty and a later
    // call can try again. The reference is given up in TimerFired or in the destructor.
    timers[which] = timer;
}

void CFormulaService::TriggerSeconds() {
    Trigger(0);
}

void CFormulaService::TriggerMinutes() {
    Trigger(1);
}

void CFormulaService::TriggerHours() {
    Trigger(2);
}

bool CFormulaService::TriggerRunning(TTrigger trigger) const {
    // Any value other than seconds or minutes is taken as hours.
    const int which = trigger == kTriggerSeconds ? 0 : trigger == kTriggerMinutes ? 1 : 2;
    return timers[which] != nullptr;
}

// Recalculates the functions of the timer that fired, then either sets its next time or gives it
// up. A timer found in none of the slots is ignored.
void CFormulaService::TimerFired(Sorvex::ITimer* timer) {
    if (!timer) return;
    for (int which = 0; which < 3; ++which) {
        if (timers[which] != timer) continue;
        if (CFunctionGroup::RecalcFunction(kTriggerFunctions[which], nullptr)) {
            const double period = kTriggerPeriods[which];
            // Uses floor plus one, not ceil, so the next time lies after the present one: at
            // exactly 180 with period 60 it gives 240, where ceil would give 180 again. Counting
            // from the current time also skips missed ticks: a call at 307 leads to 360.
            timer->SetFireTime((std::floor(Sorvex::GetCurrentAbsoluteTime() / period) + 1) *
                               period);
            return;
        }
        // No formula uses the function any more.
        timers[which] = nullptr;
        // The slot is already empty at this point, so Trigger can start a new timer once a formula
        // needs the function again.
        timer->Invalidate();
        timer->Release();
        return;
    }
}
