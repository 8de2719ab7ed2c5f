/*
 * Forwards document calls to the one installed access, held in a file-level pointer. With no
 * access, or for a null argument, the calls do nothing and answer null or 0.
 */
#include "core/kernel/document_access.h"

namespace {

IDocumentAccess* sAccess = nullptr;

} // namespace

IDocumentAccess* SetDocumentAccess(IDocumentAccess* access) {
    IDocumentAccess* previous = sAccess;
    sAccess = access;
    return previous;
}

CObject* DocumentObject(CDocument* document) {
    return sAccess && document ? sAccess->AsObject(document) : nullptr;
}

CDocument* ObjectAsDocument(CObject* object) {
    return sAccess && object ? sAccess->AsDocument(object) : nullptr;
}

void DocumentIncDirty(CDocument* document) {
    if (sAccess && document) sAccess->IncDirty(document);
}

void DocumentDecDirty(CDocument* document) {
    if (sAccess && document) sAccess->DecDirty(document);
}

void DocumentSetNitDirty(CDocument* document) {
    if (sAccess && document) sAccess->SetNitDirty(document);
}

int32_t DocumentChangeCount(CDocument* document) {
    return sAccess && document ? sAccess->ChangeCount(document) : 0;
}

TUncountedDocumentChanges::TUncountedDocumentChanges(CDocument* d) : document(d) {
    if (sAccess && document) sAccess->CountChanges(document, false);
}

// Asks whichever access is installed by now, so the same one must stay installed through the
// object's life for the two CountChanges calls to pair up.
TUncountedDocumentChanges::~TUncountedDocumentChanges() {
    if (sAccess && document) sAccess->CountChanges(document, true);
}
