#include "storage/documents/module_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"

TClass CModuleDocument::sClass(kCModuleDocumentClassTag, kCDocuBehaviorClassTag, 1,
                               &CModuleDocument::RegisterClass);

namespace {

constexpr uint32_t kFieldModuleKind = 0x1459015;
constexpr uint32_t kFieldSequenceNumber = 0x1459025;

CObject* MakeModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CModuleDocument(item, size);
}

} // namespace

void CModuleDocument::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CModuleDocument), &MakeModuleDocument);
    gClassList->AddField(c, kFieldModuleKind, kTypeTag, 0,
                         VL_FIELD_OFFSET(CModuleDocument, moduleKind));
    gClassList->AddField(c, kFieldSequenceNumber, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CModuleDocument, sequenceNumber));
}

CModuleDocument::CModuleDocument(CDocument* document, uint32_t moduleKind)
    : CDocuBehavior(document), moduleKind(moduleKind), document(document) {}

CModuleDocument::CModuleDocument(const RItem& item, TClassInstanceSize size)
    : CDocuBehavior(item, size) {}

int32_t CModuleDocument::GetNextSequenzNumber() {
    SetClusterDirty();
    return ++sequenceNumber;
}

CObject* CModuleDocument::Clone(TClonePB* pb) {
    if (!pb->result && pb->kind == 0) {
        CObject* destination = pb->destination;
        CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                              ? static_cast<CDocument*>(destination)
                              : nullptr;
        auto* copy = new CModuleDocument(into, moduleKind);
        copy->sequenceNumber = sequenceNumber;
        pb->result = copy;
    }
    return pb->result;
}
