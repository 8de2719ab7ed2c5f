#include "extensions/Chartwork/model/chart_module_document_factory.h"

// The module document does not yet know how to find the document of an owner: no chart module
// document is made through the module until it does.
CModuleDocument* NewCGModuleDocument(const CObject*) {
    return nullptr;
}
