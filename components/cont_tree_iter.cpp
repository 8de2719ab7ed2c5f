#include "components/cont_tree_iter.h"

#include "components/containers.h"
#include "components/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/value_list.h"
#include "storage/address.h"

void ContainerTokensOf(CMivoComponent* component, std::vector<TToken>* tokens) {
    CContainers* slots = component ? component->Containers() : nullptr;
    if (!slots || slots->UsedCount() == 0) return;
    const bool single = slots->UsedCount() == 1;
    for (int32_t i = 1; i <= slots->Count(); ++i) {
        if (!slots->ElementValid(i)) continue;
        TAddress address;
        TContData head;
        slots->GetAt(i, &address, &head, nullptr, 0, nullptr);
        if (address.IsEmpty() || (head.flags & kContHidden)) continue;
        TToken token;
        address.GetAddressToken(&token);
        tokens->push_back(token);
        if (single) return;
    }
}

TContTreeIter::TContTreeIter(const TToken* start_) {
    if (start_) start = *start_;
}

TContTreeIter::~TContTreeIter() {
    Reset();
}

const TToken& TContTreeIter::CurrentToken() const {
    return stack.empty() ? start : stack.back().delivered;
}

void TContTreeIter::Pop() {
    const bool saved = stack.back().savedChainFlag;
    stack.pop_back();
    if (!chainFlag) {
        chainFlag = saved;
        return;
    }
    if (!chain) return;
    TToken below = stack.empty() ? start : stack.back().delivered;
    chain->AddElement(&below, true);
}

bool TContTreeIter::UPlusPlus(void* out) {
    auto* token = static_cast<TToken*>(out);
    if (!started) {
        started = true;
        if (token) *token = start;
        return true;
    }
    CObject* object = *CurrentToken();
    if (!object) ThrowError(kStatusMissing);
    CObject* head = object->ClusterHead();
    if (!CObject::IsA(head, kCMivoComponentClassTag)) ThrowError(kStatusBadParameter);
    TFrame frame;
    ContainerTokensOf(static_cast<CMivoComponent*>(head), &frame.containers);
    if (!frame.containers.empty()) {
        frame.savedChainFlag = chainFlag;
        chainFlag = false;
        stack.push_back(std::move(frame));
    }
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.next < top.containers.size()) {
            top.delivered = top.containers[top.next++];
            if (token) *token = top.delivered;
            return true;
        }
        Pop();
    }
    return false;
}

void TContTreeIter::Reset() {
    while (!stack.empty())
        Pop();
    started = false;
}

void TContTreeIter::BuildChain(TValueList* into) {
    chain = into;
    if (!chain) return;
    chain->SetList(4); // emptied, a list from now on
    TToken current = CurrentToken();
    chain->AddElement(&current, true);
    chainFlag = true;
}
