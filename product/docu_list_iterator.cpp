/*
 * Walks a copy of the document list taken at construction, so changes to the live list cannot
 * disturb the position. Each stored pointer is looked up in the live list before it is handed out;
 * documents opened later are not visited.
 */
#include "product/docu_list_iterator.h"

#include "components/kernel/traversal.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"

#include <algorithm>

TDocuListTIterator::TDocuListTIterator(CApplication* application_, CActor* start)
    : application(application_), documents(application_->DocumentList()) {
    // A null or unlisted start leaves first at 0, the whole list.
    const auto at = std::find(documents.begin(), documents.end(), start);
    if (start && at != documents.end()) first = static_cast<size_t>(at - documents.begin());
    position = first;
}

// Compares addresses only, so a pointer to a closed document is never followed here.
bool TDocuListTIterator::StillOpen(CActor* document) const {
    const std::vector<CActor*>& open = application->DocumentList();
    return std::find(open.begin(), open.end(), document) != open.end();
}

bool TDocuListTIterator::UPlusPlus(void* data) {
    // Cleared first, so that UCurrentPos answers false once the walk has ended.
    current = nullptr;
    while (position < documents.size()) {
        CActor* document = documents[position++];
        if (!StillOpen(document)) continue;
        current = document;
        return UCurrentPos(data);
    }
    return false;
}

bool TDocuListTIterator::UCurrentPos(void* data) {
    if (!current || !StillOpen(current)) return false;
    // The traversal's step data: the document is its piece, an object to walk.
    auto* step = static_cast<TTraversalData*>(data);
    // Without step data or a piece the answer is still true; nothing is filled in.
    if (step && step->piece) {
        step->piece->SetToken(current, nullptr);
        step->place = false;
    }
    return true;
}

bool TDocuListTIterator::More() {
    for (size_t k = position; k < documents.size(); ++k)
        if (StillOpen(documents[k])) return true;
    return false;
}

// Returns to the starting document over the same copy of the list.
void TDocuListTIterator::Reset() {
    position = first;
    current = nullptr;
}
