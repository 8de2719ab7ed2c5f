// Documents as the application finds them: the document a window shows, a document by its file,
// and a document's neighbours in the order of the desktop's document windows.
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"

#include <algorithm>

namespace {

CDocument* AsDocument(CActor* actor) {
    return CObject::IsA(actor, kCDocumentClassTag) ? static_cast<CDocument*>(actor) : nullptr;
}

// The application's documents as the document area knows them.
class XDocumentLookups final : public IDocumentLookups {
public:
    XDocumentLookups() { SetDocumentLookups(this); }
    CActor* DocumentOfWindow(CObject* window) override {
        if (!gApplication || !window) return nullptr;
        for (CActor* actor : gApplication->DocumentList()) {
            CDocument* document = AsDocument(actor);
            const std::vector<CObject*>* windows = document ? document->WindowList() : nullptr;
            if (windows && std::find(windows->begin(), windows->end(), window) != windows->end())
                return document;
        }
        return nullptr;
    }
    bool HasFile(CActor* actor, const TFilePath& file) override {
        // The document's file as it answers it (its container's file when it has one), not only
        // a path set on it: a document opened from a file must be found by that file.
        CDocument* document = AsDocument(actor);
        TFilePath held;
        const TFilePath* own = document ? document->GetFile(&held) : nullptr;
        return own && IsSameDocumentFile(*own, file);
    }
    bool IsVisible(CActor* actor) override {
        CDocument* document = AsDocument(actor);
        return document && document->Visible();
    }
    void Show(CActor* actor) override {
        if (CDocument* document = AsDocument(actor)) document->Show(0);
    }
} sDocumentLookups;

// The key data of a relative position as a four-character code.
uint32_t RelativeKeyword(const TSimpleValue* keyData) {
    if (!keyData) ThrowError(kStatusUnknownPositionKeyword);
    TValue* keyword = static_cast<const TValue*>(keyData)->Convert(kTypeKeyword);
    const auto code = static_cast<uint32_t>(keyword->payload);
    keyword->Release();
    return code;
}

} // namespace

int32_t CDocument::TokenAccessor(int32_t request, void* params) {
    auto* element = static_cast<TTokGetElementParams*>(params);
    if (request == kTokRequestGetElement && element && gApplication &&
        element->elementClass == kCDocumentClassTag && element->keyForm == kKeyFormRelative) {
        gApplication->DocuIndexHelper(0, this, RelativeKeyword(element->keyData),
                                      static_cast<TToken*>(element->result));
        return 0;
    }
    return CActor::TokenAccessor(request, params);
}
