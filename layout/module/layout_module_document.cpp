#include "layout/module/layout_module_document.h"

#include "core/kernel/class_list.h"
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
