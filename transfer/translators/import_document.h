// The new document an import makes when what it reads becomes a document of its own (a
// picture, a sound, a text or a sheet opened from its file): empty, with no first component of
// its own and not shown while it is empty. An open of a file holds each such document in its
// making until the open ends.
#pragma once

#include <memory>
#include <vector>

class CDocument;
class TDocumentMaking;
class TToken;

// Asks the application for such a document and sets `out` to its token. False when there is no
// application or its answer names no document; a refusal of the application is thrown. A
// document made while an open runs is that open's (see TOpeningMakings).
bool MakeImportDocument(TToken* out);

// The documents that an open through the translators made for the file, each in its making
// until the open ends: an import fills the document it made and makes its windows before the
// open is done, and other work runs meanwhile (a quit among it). The innermost open of the
// thread takes them.
class TOpeningMakings {
public:
    TOpeningMakings();
    ~TOpeningMakings();
    TOpeningMakings(const TOpeningMakings&) = delete;
    TOpeningMakings& operator=(const TOpeningMakings&) = delete;
    // A document made for the open that runs now; nothing without one.
    static void Made(CDocument* document);

private:
    std::vector<std::unique_ptr<TDocumentMaking>> made;
    TOpeningMakings* outer;
};
