#include "layout/module/layout_module_document.h"

#include "calc/functions/function_group.h"
#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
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
    gClassList->AddField(c, kFldBaselineGridStart, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CLayoutModuleDocument, gridStart));
    gClassList->AddField(c, kFldBaselineGridStep, kTypeFixed, 0,
                         VL_FIELD_OFFSET(CLayoutModuleDocument, gridStep));
    RegisterMessageMethod(&sClass, kMsgContainerChanged, &CLayoutModuleDocument::ContainerChanged);
}

CLayoutModuleDocument::CLayoutModuleDocument(CDocument* document)
    : CModuleDocument(document, kLayoutModuleKind) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document);
    if (!mivo) return;
    TValue start, step;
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
    if (!document || watching) return;
    document->AddObserver(this);
    document->WantContainerNotices(true);
    watching = true;
}

bool CLayoutModuleDocument::Opened(uint16_t) {
    WatchContainers();
    RecalcPageFunctions();
    // Other behaviours hear of the opening too.
    return false;
}

void CLayoutModuleDocument::CloseDocument() {
    auto* document = dynamic_cast<CMivoDocument*>(Document());
    if (!document || !watching) return;
    watching = false;
    document->WantContainerNotices(false);
    document->RemoveObserver(this);
}

void CLayoutModuleDocument::RecalcPageFunctions() {
    CDocument* document = Document();
    if (!document) return;
    for (uint32_t function : {kFnPageNumber, kFnPagePosition, kFnPageCount, kFnPageOfReference})
        CFunctionGroup::RecalcFunction(function, document);
}

uintptr_t CLayoutModuleDocument::ContainerChanged(CObject* self, TMessage* message) {
    TempRef<TValue> kind(message ? message->LookupElement(kElemContChangeKind) : nullptr);
    const uintptr_t change = kind ? kind->payload : 0;
    if (change == 0 || (change & kContChangeKindSlots))
        static_cast<CLayoutModuleDocument*>(self)->RecalcPageFunctions();
    return 0;
}
