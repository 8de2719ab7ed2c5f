/*
 * Makes a chart module document only when the owner's dynamic type is CDocument; other owners,
 * null included, give null.
 */
#include "extensions/Chartwork/model/chart_module_document_factory.h"

#include "extensions/Chartwork/model/module_document.h"
#include "storage/documents/document.h"

CModuleDocument* NewCGModuleDocument(const CObject* owner) {
    auto* document = dynamic_cast<CDocument*>(const_cast<CObject*>(owner));
    return document ? new CGModuleDocument(document) : nullptr;
}
