#include "word/small_text_session.h"

#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "storage/item_addresses/address.h"
#include "text/reflow/text_reflow.h"
#include "word/small_text.h"

#include <cstring>
#include <vector>

namespace {

TPartReflowCalls sPartReflowCalls;

} // namespace

TPartReflowCalls SetPartReflowCalls(const TPartReflowCalls& calls) {
    const TPartReflowCalls before = sPartReflowCalls;
    sPartReflowCalls = calls;
    return before;
}

const TPartReflowCalls& PartReflowCalls() {
    return sPartReflowCalls;
}

int32_t CSmallText::NewPartSlot() {
    CContainers* slots = MakeContainers(kSmallTextSlotEntryType);
    // A slot naming the text itself, with room for the index of its reflow.
    uint8_t head[kContHeadWithTransformBytes];
    const int32_t headSize = PackContHead(TContDataHead{}, head);
    std::vector<uint8_t> element(head, head + headSize);
    element.resize(element.size() + sizeof(int32_t), 0);
    const int32_t slot = slots->CVarAddrList::InsertInOrder(nullptr, element.data(),
                                                            static_cast<int16_t>(element.size()));
    const TAddress self(this, 0);
    const int32_t none = 0;
    slots->ReplaceAt(slot, &self, nullptr, &none, sizeof none);
    return slot;
}

CTextReflow* CSmallText::NewViewReflow() {
    const TPartReflowCalls& calls = PartReflowCalls();
    if (!calls.make) return nullptr;
    const int32_t slot = NewPartSlot();
    CTextReflow* reflow = nullptr;
    try {
        reflow = calls.make(this, slot, kSmallViewReflowPipe);
        if (!reflow) ThrowError(kStatusNotHandled);
        const int32_t index = AddReflow(reflow); // the list takes the reference
        Containers()->ReplaceAt(slot, nullptr, nullptr, &index, sizeof index);
    } catch (...) {
        Containers()->DeleteAt(slot);
        throw;
    }
    return reflow;
}

void CSmallText::DropPartReflow(CTextReflow* reflow) {
    if (!reflow) return;
    const int32_t slot = reflow->ContainerSlot();
    for (int32_t index = 1; index <= ReflowCount(); ++index)
        if (ReflowAt(index) == reflow) {
            DeleteReflowAt(index);
            break;
        }
    CContainers* slots = Containers();
    if (slots && slot >= 1 && slot <= slots->Count() && slots->ElementValid(slot))
        slots->DeleteAt(slot);
}

uint32_t CSmallText::PartOfReflow(const CTextReflow* reflow) {
    const TPartReflowCalls& calls = PartReflowCalls();
    return reflow && calls.partOf ? calls.partOf(reflow) : 0;
}
