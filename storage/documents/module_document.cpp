#include "storage/documents/module_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"

TClass CModuleDocument::sClass(kCModuleDocumentClassTag, kCDocuBehaviorClassTag, 1,
                               &CModuleDocument::RegisterClass);

namespace {

constexpr uint32_t kFieldModuleKind = 0x1459015;

} // namespace

void CModuleDocument::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CModuleDocument), nullptr);
    gClassList->AddField(c, kFieldModuleKind, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CModuleDocument, moduleKind));
}

CModuleDocument::CModuleDocument(CDocument* document, uint32_t moduleKind)
    : CDocuBehavior(document), moduleKind(moduleKind), document(document) {}

CObject* CModuleDocument::Clone(TClonePB* pb) {
    if (!pb->result && pb->kind == 0) {
        CObject* destination = pb->destination;
        CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                              ? static_cast<CDocument*>(destination)
                              : nullptr;
        pb->result = new CModuleDocument(into, moduleKind);
    }
    return pb->result;
}
