#include "storage/document.h"

TClass CDocument::sClass(kCDocumentClassTag, kCActorClassTag, 4, &CDocument::RegisterClass);

void CDocument::DocuIncDirty() {
    if (!readOnly) ++changeCount;
}

void CDocument::DocuDecDirty() {
    if (!readOnly) --changeCount;
}
