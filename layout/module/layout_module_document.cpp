/*
 * Connects the layout's module document to the class list and to its document's messages, and
 * turns container changes into recalculated page formulas. Opening runs through WatchContainers,
 * which starts the observation; a later container notice reaches ContainerChanged, which decides
 * whether RecalcPageFunctions runs. CloseDocument ends the observation, and the `watching` flag
 * pairs the two. The grid values travel separately: taken from document properties at
 * construction, registered as stored fields, and changed through setters that mark the cluster
 * dirty.
 */
#include "layout/module/layout_module_document.h"

#include "calc/functions/function_group.h"
#include "calc/module/calc_module_document.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"

namespace {

constexpr uint32_t kPropGridStart = 0x014BD01A;
constexpr uint32_t kPropGridStep = 0x014BD02A;

CObject* MakeStoredLayoutModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CLayoutModuleDocument(item, size);
}

} // namespace

TClass CLayoutModuleDocument::sClass(kCLayoutModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                     &CLayoutModuleDocument::RegisterClass);

void CLayoutModuleDocument::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CLayoutModuleDocument),
                                                &MakeStoredLayoutModuleDocument);
    // Only the two grid values are registered as fields. `watching` is not, so it is run-time
    // state that starts false in a new object and is set once observation begins.
    gClassList->AddField(c, kFldBaselineGridStart, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CLayoutModuleDocument, gridStart));
    gClassList->AddField(c, kFldBaselineGridStep, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CLayoutModuleDocument, gridStep));
    RegisterMessageMethod(&sClass, kMsgContainerChanged, &CLayoutModuleDocument::ContainerChanged);
    RegisterMessageMethod(&sClass, kMsgUpdateCrossPageRefs,
                          &CLayoutModuleDocument::UpdateXPageRefs);
}

CLayoutModuleDocument::CLayoutModuleDocument(CDocument* document)
    : CModuleDocument(document, kLayoutModuleKind) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document);
    if (!mivo) return;
    TValue start, step;
    // Both properties must be answered and non-empty before either is taken, so start and step
    // never come from different sources. A document that gives a start but no step keeps start 0
    // and step 0x000C0000.
    if (mivo->GetDocuPropertyOrDefault(kPropGridStart, &start) == 0 &&
        mivo->GetDocuPropertyOrDefault(kPropGridStep, &step) == 0 && !start.IsEmpty() &&
        !step.IsEmpty()) {
        gridStart = static_cast<Fixed>(start.payload);
        gridStep = static_cast<Fixed>(step.payload);
    }
}

CLayoutModuleDocument::CLayoutModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

bool CLayoutModuleDocument::SetBaseLineGridStart(Fixed value) {
    // Returning before the assignment spares the cluster a dirty mark when nothing changes.
    if (value == gridStart) return false;
    gridStart = value;
    SetClusterDirty();
    return true;
}

bool CLayoutModuleDocument::SetBaseLineGridDist(Fixed value) {
    if (value == gridStep) return false;
    gridStep = value;
    SetClusterDirty();
    return true;
}

void CLayoutModuleDocument::WatchContainers() {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    // The flag makes repeated calls harmless to the pairing: a second call neither observes nor
    // asks for notices again, so one CloseDocument matches it.
    if (!document || watching) return;
    // Its observation is stored with the document's cluster: a file saved while it watched
    // names it already, and watching again at the opening changes nothing stored.
    ObserveAsStored();
    document->WantContainerNotices(true);
    watching = true;
}

bool CLayoutModuleDocument::Opened(uint16_t how) {
    WatchContainers();
    // The page functions read the texts that show them, and a text read before the document
    // has loaded its style sheets loses its styles: the other behaviours and the document open
    // first.
    if (CDocument* document = Document()) document->Opened(how, this);
    RecalcPageFunctions();
    return true;
}

void CLayoutModuleDocument::CloseDocument() {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (!document || !watching) return;
    // Cleared before the calls into the document, so a nested or second CloseDocument returns at
    // the guard above.
    watching = false;
    document->WantContainerNotices(false);
    document->RemoveObserver(this);
}

void RecalcLayoutPageFunctions(CDocument* document) {
    // RecalcPageFunctions passes Document() unchecked, so a module without a document ends here.
    if (!document) return;
    for (uint32_t function : {kFnPageNumber, kFnPagePosition, kFnPageCount, kFnPageOfReference})
        CFunctionGroup::RecalcFunction(function, document);
}

void CLayoutModuleDocument::RecalcPageFunctions() {
    RecalcLayoutPageFunctions(Document());
}

uintptr_t CLayoutModuleDocument::ContainerChanged(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message ? message->LookupElement(kElemContChangeKind) : nullptr);
    // A missing message or element reads as 0, the unknown kind, and recalculates to be sure. A
    // change with the slots bit set recalculates whatever other bits accompany it; one with other
    // bits alone does nothing.
    const uintptr_t change = kind ? kind->payload : 0;
    if (change == 0 || (change & kContChangeKindSlots))
        static_cast<CLayoutModuleDocument*>(self)->RecalcPageFunctions();
    return 0;
}

CObject* CLayoutModuleDocument::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CModuleDocument::Clone(pb);
    // A result that is already set is kept, and the purpose check is skipped with it. If the
    // destination is no document, the result stays null and the base class gets the request that
    // way.
    if (!pb->result) {
        if (pb->value1 != 0 && pb->value1 != kClonePurposePiece)
            ThrowError(kStatusCloneRequestRefused);
        CObject* destination = pb->destination;
        if (destination && destination->IsA(kCDocumentClassTag))
            pb->result = new CLayoutModuleDocument(static_cast<CDocument*>(destination));
    }
    CObject* made = CModuleDocument::Clone(pb);
    if (auto* copy = dynamic_cast<CLayoutModuleDocument*>(made); copy && copy != this) {
        // The constructor may have taken the grid from the destination document's properties, so
        // the source's values must be written after it. With a source step of 14 points
        // (0x000E0000) and a destination property of 12, the copy ends with 14.
        copy->gridStart = gridStart;
        copy->gridStep = gridStep;
        copy->SetClusterDirty();
    }
    return made;
}

bool CLayoutModuleDocument::HasCrossPageRefs() {
    CCalcModuleDocument* calc = Document() ? CCalcModule::LookupModuleDoc(Document()) : nullptr;
    if (!calc) return false;
    const int32_t number = calc->Functions().LookupFunction(kFnPageOfReference);
    // Number 0 means the function was not found, and it is tested first so that dependents are not
    // asked for with it.
    return number != 0 && calc->GetFuncDeps(number) != 0;
}

uintptr_t CLayoutModuleDocument::UpdateXPageRefs(CObject* self, TMessage* message) {
    auto* module = static_cast<CLayoutModuleDocument*>(self);
    // A query only reports and recalculates nothing. Any other call, a null message included, goes
    // on to the recalculation.
    if (message && message->IsQuery())
        return module->HasCrossPageRefs() ? 0 : static_cast<uintptr_t>(kStatusNotAvailable);
    CFunctionGroup::RecalcFunction(kFnPageOfReference, module->Document());
    return 0;
}
