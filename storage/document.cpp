#include "storage/document.h"

#include "core/kernel/document_access.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/strings/str.h"

TClass CDocument::sClass(kCDocumentClassTag, kCActorClassTag, 4, &CDocument::RegisterClass);

void CDocument::DocuIncDirty() {
    if (!readOnly) ++changeCount;
}

void CDocument::DocuDecDirty() {
    if (!readOnly) --changeCount;
}

int32_t CDocument::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropElementName || parameter) return CActor::GetProperty(tag, out, parameter, flag);
    if (out) {
        auto* text = new CStr(name.c_str());
        out->Set(text, kTypeCStr);
        text->Release();
    }
    return 0;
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
