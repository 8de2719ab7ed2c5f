#include "product/docu_list_iterator.h"

#include "core/kernel/token.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"

#include <algorithm>

TDocuListTIterator::TDocuListTIterator(CApplication* application_, CActor* start)
    : application(application_), documents(application_->DocumentList()) {
    const auto at = std::find(documents.begin(), documents.end(), start);
    if (start && at != documents.end()) first = static_cast<size_t>(at - documents.begin());
    position = first;
}

bool TDocuListTIterator::StillOpen(CActor* document) const {
    const std::vector<CActor*>& open = application->DocumentList();
    return std::find(open.begin(), open.end(), document) != open.end();
}

bool TDocuListTIterator::UPlusPlus(void* token) {
    current = nullptr;
    while (position < documents.size()) {
        CActor* document = documents[position++];
        if (!StillOpen(document)) continue;
        current = document;
        return UCurrentPos(token);
    }
    return false;
}

bool TDocuListTIterator::UCurrentPos(void* token) {
    if (!current || !StillOpen(current)) return false;
    if (token) static_cast<TToken*>(token)->SetToken(current, nullptr);
    return true;
}

bool TDocuListTIterator::More() {
    for (size_t k = position; k < documents.size(); ++k)
        if (StillOpen(documents[k])) return true;
    return false;
}

void TDocuListTIterator::Reset() {
    position = first;
    current = nullptr;
}
