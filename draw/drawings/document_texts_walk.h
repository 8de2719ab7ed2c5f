// The walk of a document for the text services (search and replace, spelling, hyphenation):
// a document answers the iterator request with TDocumentTextsTIterator, which hands out the
// components that its pages show, page by page and each object of a page in its drawing's
// order: the text of each frame (a chain that runs through frames on several pages comes once,
// where it first shows) and every other component placed in an object (a sheet, a picture);
// then the components not yet handed out (frames floating in a text, the texts of master pages)
// as the document's list holds them. The traversal walks each with the component's own
// iterator, which in a document's walk does not enter components inside it: each comes once.
#pragma once

#include "core/kernel/iterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDrawContents;
class CMivoDocument;
class CObject;
class TMessage;

// One text of a walk: a component, or (with a part other than 0) one part of a multi-part
// text, such as the text of a drawing's text object.
struct TWalkedText {
    CObject* component = nullptr;
    uint32_t part = 0;
    bool operator==(const TWalkedText&) const = default;
};

class TDocumentTextsTIterator : public TIterator {
public:
    // Over the document's components as they are now; with `start` (one of them) the walk
    // begins behind it.
    TDocumentTextsTIterator(CMivoDocument* document, CObject* start);
    // Over the components given (not counted), in their order.
    TDocumentTextsTIterator(std::vector<CObject*> given, CObject* start);
    // Over the texts given (not counted), in their order; with `start` (one of them, its part
    // `startPart`) the walk begins behind it.
    TDocumentTextsTIterator(std::vector<TWalkedText> given, CObject* start, uint32_t startPart);
    ~TDocumentTextsTIterator() override;

    // The next component, as the piece of the traversal's step data (TTraversalData*); false at
    // the end.
    bool UPlusPlus(void* data) override;
    bool UCurrentPos(void* data) override;
    bool More() override;
    void Reset() override;

    // The texts in the order of the walk (one reference to each component, the iterator's).
    const std::vector<TWalkedText>& Texts() const { return texts; }

private:
    std::vector<TWalkedText> texts;
    std::size_t first = 0;
    std::size_t position = 0;
};

// The components of the document that the walk visits, in its order (no references).
std::vector<CObject*> DocumentTexts(CMivoDocument* document);

// The texts a drawing's objects hold, in the drawing's order (no references): the component
// placed in an object (a text frame's chain by its text) or the part of the drawing's small
// text that a text object shows. What a search of the drawing alone walks.
std::vector<TWalkedText> DrawingTexts(CDrawContents* drawing);

// The drawing's answer to the traversals' iterator request: TDocumentTextsTIterator over
// DrawingTexts; an object of the drawing named in the request is left to others.
uintptr_t DrawingTextsIteratorHandler(CObject* self, TMessage* message);

// Lets the documents answer the traversals' iterator request (at start-up).
void InstallDocumentTextsWalk();
