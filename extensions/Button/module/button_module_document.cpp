/*
 * Registers the button module's document part and, in MoveToCluster, copies its running number
 * into a document property. The constructor for a new part passes the module kind; the one for a
 * stored part leaves everything to the base.
 */
#include "extensions/Button/module/button_module_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"

namespace {

CObject* MakeStoredModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CButtonModuleDocument(item, size);
}

} // namespace

TClass CButtonModuleDocument::sClass(kCButtonModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                     &CButtonModuleDocument::RegisterClass);

void CButtonModuleDocument::RegisterClass() {
    // No fields of its own: the base's running number is what older documents stored.
    gClassList->RegisterClass(&sClass, 0, sizeof(CButtonModuleDocument), &MakeStoredModuleDocument);
}

CButtonModuleDocument::CButtonModuleDocument(CDocument* document)
    : CModuleDocument(document, kBtModuleKind) {}

CButtonModuleDocument::CButtonModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

bool CButtonModuleDocument::MoveToCluster() {
    if (auto* document = dynamic_cast<CMivoDocument*>(Document())) {
        // The number passes through an unsigned 32-bit type first, so a negative one is not
        // sign-extended when uintptr_t is wider. A document of another class is skipped, and the
        // result is still true.
        const TValue number(kTypeIndex, uintptr_t(uint32_t(SequenceNumber())));
        document->SetDocuProperty(kDocuPropButtonNumber, &number);
    }
    return true;
}
