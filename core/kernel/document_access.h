// What objects need of the document they belong to: telling it of changes, and seeing it as
// the object it is. Documents are the storage area's class, seen here only as pointers; the
// storage area installs the access at start-up. Without it no object is taken for a document.
#pragma once

#include <cstdint>

class CDocument;
class CObject;

class IDocumentAccess {
public:
    // The document as an object, and an object as a document (null when it is none).
    virtual CObject* AsObject(CDocument* document) = 0;
    virtual CDocument* AsDocument(CObject* object) = 0;
    // One change more, one change less, and a change that is not counted.
    virtual void IncDirty(CDocument* document) = 0;
    virtual void DecDirty(CDocument* document) = 0;
    virtual void SetNitDirty(CDocument* document) = 0;
    // The changes it counts now, and the start and end of a stretch of changes that count
    // nothing (the storage area's TUncountedChanges). An access without counts has neither.
    virtual int32_t ChangeCount(CDocument*) { return 0; }
    virtual void CountChanges(CDocument*, bool) {}

protected:
    ~IDocumentAccess() = default;
};

// Installs the access and answers the one it replaces (tests restore it); null uninstalls.
IDocumentAccess* SetDocumentAccess(IDocumentAccess* access);

// Through the installed access; null documents are passed over.
CObject* DocumentObject(CDocument* document);
CDocument* ObjectAsDocument(CObject* object);
void DocumentIncDirty(CDocument* document);
void DocumentDecDirty(CDocument* document);
void DocumentSetNitDirty(CDocument* document);
int32_t DocumentChangeCount(CDocument* document);

// Changes made in its life count nothing, as under the storage area's TUncountedChanges, for
// the areas beneath it.
class TUncountedDocumentChanges {
public:
    explicit TUncountedDocumentChanges(CDocument* document);
    ~TUncountedDocumentChanges();
    TUncountedDocumentChanges(const TUncountedDocumentChanges&) = delete;
    TUncountedDocumentChanges& operator=(const TUncountedDocumentChanges&) = delete;

private:
    CDocument* document;
};
