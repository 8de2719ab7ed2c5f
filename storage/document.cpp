#include "storage/document.h"

#include "core/kernel/document_access.h"

TClass CDocument::sClass(kCDocumentClassTag, kCActorClassTag, 4, &CDocument::RegisterClass);

void CDocument::DocuIncDirty() {
    if (!readOnly) ++changeCount;
}

void CDocument::DocuDecDirty() {
    if (!readOnly) --changeCount;
}

namespace {

// Objects reach their document through this.
class XDocumentAccess final : public IDocumentAccess {
public:
    XDocumentAccess() { SetDocumentAccess(this); }

    CObject* AsObject(CDocument* document) override { return document; }
    CDocument* AsDocument(CObject* object) override {
        return object->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(object) : nullptr;
    }
    void IncDirty(CDocument* document) override { document->DocuIncDirty(); }
    void DecDirty(CDocument* document) override { document->DocuDecDirty(); }
    void SetNitDirty(CDocument* document) override { document->DocuSetNitDirty(); }
} sDocumentAccess;

} // namespace
