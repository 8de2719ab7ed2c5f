#include "components/cont_iterator.h"

#include "components/containers.h"
#include "core/kernel/token.h"
#include "storage/address.h"

TContIterator::TContIterator(CContainers* list, bool tokens, int32_t slot, bool enterPipelines)
    : TListIterator(list, slot ? slot : 1, slot ? slot : (list ? list->Count() : 0), false),
      options(
          static_cast<uint8_t>((tokens ? kTokens : 0) | (enterPipelines ? kEnterPipelines : 0))) {}

void TContIterator::SetFilters(TElementFilter filter, TPipeIndexChooser chooser, CObject* object,
                               uint32_t value) {
    elementFilter = filter;
    pipeIndexChooser = chooser;
    userObject = object;
    userValue = value;
}

bool TContIterator::PlusPlus(TAddress* address, TContData* head, void* data, int32_t length,
                             int32_t* dataSize) {
    chosenPipeIndex = 0;
    auto* slots = static_cast<CContainers*>(List());
    int32_t slot = 0;
    while (slots && TListIterator::PlusPlus(&slot)) {
        if (!slots->ElementValid(slot)) continue;
        TAddress found;
        TContData h;
        slots->GetAt(slot, &found, &h, data, length, dataSize);
        if (found.IsEmpty()) continue;
        if ((options & kSkipHidden) && (h.flags & kContHidden)) continue;
        if (elementFilter && !elementFilter(slot, 0, nullptr, userObject, userValue)) continue;
        current = slot;
        if (head) *head = h;
        if (address) *address = found;
        return true;
    }
    return false;
}

bool TContIterator::PlusPlus(TToken* token, TContData* head, void* data, int32_t length,
                             int32_t* dataSize) {
    TAddress address;
    if (!PlusPlus(&address, head, data, length, dataSize)) return false;
    if (token) address.GetAddressToken(token);
    return true;
}

bool TContIterator::UPlusPlus(void* out) {
    if (options & kTokens) return PlusPlus(static_cast<TToken*>(out), nullptr, nullptr, 0, nullptr);
    return PlusPlus(static_cast<TAddress*>(out), nullptr, nullptr, 0, nullptr);
}
