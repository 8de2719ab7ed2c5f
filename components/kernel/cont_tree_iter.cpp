/*
 * Walks upward from a token with an explicit stack, one frame for each open level, instead of
 * recursion. Each step tries to open a level above the token delivered last; when there is none,
 * it advances the top level and pops those that are used up. A recorded chain grows only in Pop,
 * so it is complete once the walk has ended, or after Reset or the destructor. The chain must
 * therefore outlive the iterator.
 */
#include "components/kernel/cont_tree_iter.h"

#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/value_list.h"

TContTreeIter::TContTreeIter(const TToken* start_) {
    if (start_) start = *start_;
}

TContTreeIter::~TContTreeIter() {
    Reset();
}

const TToken& TContTreeIter::CurrentToken() const {
    return stack.empty() ? start : stack.back().delivered;
}

// A true flag means the level being popped lies on the recorded path; a side branch only restores
// the flag it saved. With start S, A above S and B above A, BuildChain at B gives B, and the two
// later pops add A and then S.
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
    // The next level is made in place (the levels below stay where they are): a single
    // container's token is written straight into it.
    const TToken& current = CurrentToken();
    stack.emplace_back();
    TFrame& frame = stack.back();
    try {
        frame.containers.reset(static_cast<CMivoComponent*>(head)->GetContainersIterator(
            &current, &frame.delivered, 1));
    } catch (...) {
        // The flag has not been saved in this frame yet, so the frame is dropped directly and not
        // through Pop, which would read it.
        stack.pop_back();
        throw;
    }
    const bool one = !frame.delivered.IsEmpty();
    if (frame.containers || one) {
        frame.savedChainFlag = chainFlag;
        chainFlag = false;
        if (one) {
            if (token) *token = frame.delivered;
            return true;
        }
    } else {
        stack.pop_back(); // no level above this token
    }
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.containers && top.containers->UPlusPlus(&top.delivered)) {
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
