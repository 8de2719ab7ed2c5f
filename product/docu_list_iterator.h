// TDocuListTIterator: the application's answer to the iterator request: a walk through the open
// documents in the order of the application's document list, each step handing out the document
// as the piece of the traversal's step. A document closed during the walk is passed over.
#pragma once

#include "components/kernel/traversal.h"
#include "core/kernel/iterator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CActor;
class CApplication;
class TMessage;

class TDocuListTIterator : public TIterator {
public:
    // Over the application's documents as they are now; with `start` (one of them) the walk
    // begins there.
    TDocuListTIterator(CApplication* application, CActor* start);

    // The next document that is still open, as the piece of the traversal's step data
    // (TTraversalData*); false at the end.
    bool UPlusPlus(void* data) override;
    // The document handed out last, the same way; false before the first step or when it closed.
    bool UCurrentPos(void* data) override;
    bool More() override;
    void Reset() override;

private:
    bool StillOpen(CActor* document) const;

    CApplication* application;
    std::vector<CActor*> documents; // not counted: checked against the open list at each step
    size_t first = 0;
    size_t position = 0;
    CActor* current = nullptr;
};
