#include "text/search/search_and_replace.h"

TClass CSaR::sClass(kCSaRClassTag, kCTraversalClassTag, 0, &CSaR::RegisterClass);

CSaR::CSaR(const CObject* owner) : CTraversal(owner, kCSaRClassTag, kTraverseEnterComponents) {
    searchData.text = &searchPrepared;
}

void CSaR::SetSearchText(const CStr& text) {
    searchText = text;
    searchPrepared = text;
}

bool CSaR::FindNext(bool backwards, TToken* found) {
    searchData.backwards = backwards;
    searchData.text = &searchPrepared;
    if (!PlusPlus(&searchData)) return false;
    if (found) CurrentPos(found);
    return true;
}
