/*
 * Steps through a container list slot by slot and, inside an entered pipeline slot, element by
 * element. A call to PlusPlus first goes on with the pipeline the call before left open, then
 * takes further slots from the base TListIterator. The token form and UPlusPlus both end in the
 * address form, so the options and filters work the same way in all of them. Filters belong before
 * the first step, since slots already passed are not looked at again.
 */
#include "components/kernel/cont_iterator.h"

#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "core/kernel/token.h"
#include "storage/item_addresses/address.h"

// Slot 4 gives the range 4 to 4; slot 0 gives 1 to Count(), and with a null list 1 to 0, which is
// empty.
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

bool TContIterator::DeliverElement(int16_t element, TAddress* address) {
    TAddress found;
    if (!PipelineCalls().getAt(pipeline, element, &found, nullptr, false)) return false;
    if (address) *address = found;
    return true;
}

bool TContIterator::PlusPlus(TAddress* address, TContData* head, void* data, int32_t length,
                             int32_t* dataSize) {
    chosenPipeIndex = 0;
    auto* slots = static_cast<CContainers*>(List());
    for (;;) {
        // The elements of the pipeline entered last, each through the filter.
        while (pipeline) {
            TPipeElement element;
            // Element 0 stands for "before the first" on the way in and for "no more" on the way
            // out. Head and data are not written again for further elements; they were filled when
            // the slot was entered.
            pipeElement = PipelineCalls().nextElement(pipeline, pipeElement, &element);
            if (!pipeElement) {
                pipeline = nullptr;
                break;
            }
            if (elementFilter &&
                !elementFilter(current, pipeElement, &element, userObject, userValue))
                continue;
            if (DeliverElement(pipeElement, address)) return true;
        }
        int32_t slot = 0;
        if (!slots || !TListIterator::PlusPlus(&slot)) return false;
        if (!slots->ElementValid(slot)) continue;
        TAddress found;
        TContData h;
        // The slot is read before the filters are asked, so the caller's data may be written for a
        // slot that is then passed over.
        slots->GetAt(slot, &found, &h, data, length, dataSize);
        if (found.IsEmpty()) continue;
        if ((options & kSkipHidden) && (h.flags & kContHidden)) continue;
        if (head) *head = h;
        CObject* host = (options & kEnterPipelines) ? found.Object() : nullptr;
        if (IsWalkablePipeline(host)) {
            current = slot;
            if (pipeIndexChooser) {
                // With a chooser the element filter is not asked about this slot.
                const auto chosen =
                    static_cast<int16_t>(pipeIndexChooser(slot, host, userObject, userValue));
                if (!chosen) continue; // the slot is dropped
                chosenPipeIndex = chosen;
                // DeliverElement reads the pipeline from the member. It is cleared right after, so
                // that the next call goes on with the next slot and CurrentPipeIndex answers the
                // chosen element.
                pipeline = host;
                const bool delivered = DeliverElement(chosen, address);
                pipeline = nullptr;
                if (delivered) return true;
                chosenPipeIndex = 0;
                continue;
            }
            pipeline = host;
            pipeElement = 0;
            continue;
        }
        if (elementFilter && !elementFilter(slot, 0, nullptr, userObject, userValue)) continue;
        current = slot;
        if (address) *address = found;
        return true;
    }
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
