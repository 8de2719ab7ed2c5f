// Growing and shrinking a chain: whether an element may get a new container after it, the
// request to the layout for one (optionally waiting for it), the filled marks by which the
// contents reports the containers it uses, and the extent messages between containers and
// contents.
#include "layout/chains/pipeline.h"
#include "layout/chains/master_pipe.h"
#include "layout/chains/pipe_updater.h"
#include "layout/chains/slave_updater.h"

#include "components/kernel/containers.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/pages/pages.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/signal.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/item_addresses/address.h"

#include <vector>
#include <cstring>

namespace {

constexpr uint32_t kTypeMessage = 0x3B050;

// Posts a request from the chain to the layout: through the message dispatcher (the chain is
// told when it failed), or the notification queue where no dispatcher runs.
void PostRequest(TMessage* message, CObject* receiver, CObject* chain) {
    PostToDispatcher(message, receiver, chain, kPipeRequestPostFlags);
}

} // namespace

int32_t CPipeline::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropPipeUpdater && out && IsSlave()) {
        // A new updater for the layout's master-page updater, which holds it: one that rebuilds
        // the chain from a master chain, or one that only keeps the chain's passes.
        CObject* master = TAddress(masterRef.Record(), 0).Object();
        CSlaveUpdater* updater = nullptr;
        if (CObject::IsA(master, kCMasterPipeClassTag))
            updater = new CPipeUpdater(this, static_cast<CMasterPipe*>(master));
        else
            updater = new CSlaveUpdater(this);
        out->Dispose();
        out->Set(updater, kCSlaveUpdaterClassTag);
        updater->Release();
        return 0;
    }
    if (tag == kPropAutoExtend && out) {
        out->Dispose();
        out->Set(kTypeBoolean, (chainFlags & kChainAutoExtend) ? 1 : 0);
        return 0;
    }
    if (tag == kPropElementContainer && out) {
        // The element of the token's part: a page continuing the chain copies its container.
        TPipeTokenData part;
        ResolvePartCode(parameter, &part);
        TAddress container;
        if (!parameter || !GetAt(part.index, &container, nullptr, true) || container.IsEmpty())
            return kStatusRefused;
        answeredContainer = container;
        out->Dispose();
        out->Set(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&answeredContainer));
        return 0;
    }
    return CMivoComponent::GetProperty(tag, out, parameter, flag);
}

bool CPipeline::SetExitId(int16_t index, int16_t exitId, bool dirty) {
    TPipeElement e;
    if (exitId >= 0 || !GetAt(index, nullptr, &e, true) || e.next != 0) return false;
    e.next = exitId;
    e.flags |= kPipeEleExit;
    PutAt(index, e);
    if (dirty) SetClusterDirty();
    return true;
}

bool CPipeline::IsPending(bool hori, int16_t index) const {
    for (const TPendingNode* node = hori ? pendingHori : pendingDirect; node; node = node->next)
        if (node->element == index) return true;
    return false;
}

void CPipeline::AddPending(bool hori, int16_t index, int16_t exitId) {
    // Appended: the queue is taken in the order the pages left it.
    TPendingNode** at = hori ? &pendingHori : &pendingDirect;
    while (*at)
        at = &(*at)->next;
    *at = new TPendingNode{nullptr, index, exitId};
}

bool CPipeline::TakePending(bool hori, int16_t exitId, int16_t* element) {
    for (TPendingNode** at = hori ? &pendingHori : &pendingDirect; *at; at = &(*at)->next) {
        if (((*at)->exitId & 0x7FFF) != exitId) continue;
        TPendingNode* node = *at;
        *at = node->next;
        if (element) *element = node->element;
        delete node;
        return true;
    }
    return false;
}

std::vector<std::pair<int16_t, int16_t>> CPipeline::PendingNodes(bool hori) const {
    std::vector<std::pair<int16_t, int16_t>> nodes;
    for (const TPendingNode* node = hori ? pendingHori : pendingDirect; node; node = node->next)
        nodes.emplace_back(node->element, node->exitId);
    return nodes;
}

void CPipeline::ClearPending() {
    for (TPendingNode** list : {&pendingDirect, &pendingHori}) {
        while (*list) {
            TPendingNode* next = (*list)->next;
            delete *list;
            *list = next;
        }
    }
}

bool CPipeline::IsSlave() const {
    return !masterRef.IsEmpty();
}

CObject* CPipeline::Owner() {
    if (!ownerRef.IsEmpty()) return TAddress(ownerRef.Record(), 0).Object();
    return FindOwner();
}

bool CPipeline::MayExtend(int16_t index, bool hori) {
    TPipeElement e;
    if (!GetAt(index, nullptr, &e, true)) return false;
    const int16_t link = hori ? e.hori : e.next;
    if (link > 0) return false;
    if (link == 0) return IsPending(hori, index);
    TAddress container;
    GetAt(index, &container, nullptr, true);
    TToken token;
    if (!GetContainerToken(container, &token)) return false;
    CObject* owner = Owner();
    if (!owner) return false;
    TMessage query(kMsgExtendRequest, this, 0, 1, kElemExitId, kEncode32, kTypeInt16,
                   static_cast<uint32_t>(static_cast<uint16_t>(link)));
    query.MakeQuery();
    return owner->Message(&query) >= 0;
}

bool CPipeline::ExtendPipeline(int16_t index, bool hori, bool wait, int16_t* changedFrom) {
    if (changedFrom) *changedFrom = 0;
    if (ComponentFlags() & kCompHidden) return false;
    TPipeElement e;
    if (!GetAt(index, nullptr, &e, true)) return false;
    const int16_t link = hori ? e.hori : e.next;
    const uint16_t bit = hori ? kPipeEleExtendHori : kPipeEleExtendNext;
    if (link > 0) return false;
    bool result = link < 0 || IsPending(hori, index);
    if (e.flags & bit) {
        if (result && extendElement == 0) extendElement = index;
        return result;
    }
    e.flags |= bit;
    PutAt(index, e);
    if (!result) return false;
    extendElement = index;
    extendState = 1;

    TToken container;
    TToken place;
    const bool exitFlag = (e.flags & kPipeEleExit) != 0;
    if (link < 0) {
        TAddress address;
        GetAt(index, &address, nullptr, true);
        if (!GetContainerToken(address, &container)) result = false;
        const TPipeTokenData code{
            static_cast<int16_t>(hori ? kPipeKindAfterHori : kPipeKindAfterNext), index};
        uint32_t payload = 0;
        std::memcpy(&payload, &code, sizeof payload);
        TempRef<TValue> part(new TValue(kPipeTokenDataType, payload));
        place = TToken(this, part.Get());
    }
    CObject* owner = Owner();
    // Only a request that went out is answered: without one a wait would never end.
    const bool requested = result && owner;
    if (requested) {
        TMessage request(kMsgExtendRequest, this, 0, 1, kElemPipeElement, kEncode32, kTypeInt16,
                         static_cast<uint32_t>(static_cast<uint16_t>(index)));
        if (link < 0) {
            const auto exitId = static_cast<int16_t>(exitFlag ? link : -link);
            request.AppendMessage(3, kElemDirectObject, kEncodeCopy, &container, kElemInsertPos,
                                  kEncodeCopy, &place, kElemExitId, kEncode32, kTypeInt16,
                                  static_cast<uint32_t>(static_cast<uint16_t>(exitId)));
        }
        PostRequest(&request, owner, this);
    }
    if (wait && requested) WaitForExtension(changedFrom);
    return result;
}

bool CPipeline::WaitsForRoom() {
    for (int16_t i = 1; i <= ElementCount(); ++i) {
        TPipeElement e;
        if (!ElementValid(i) || !GetAt(i, nullptr, &e, true) || (e.flags & kPipeEleHidden))
            continue;
        if (((e.flags & kPipeEleExtendNext) && e.next <= 0) ||
            ((e.flags & kPipeEleExtendHori) && e.hori <= 0))
            return true;
    }
    return false;
}

void CPipeline::WaitForExtension(int16_t* changedFrom) {
    CUIThread* thread = CUIThread::Current();
    if (!thread || !thread->IsA(kCMainThreadClassTag)) return;
    waiting = 1;
    lowestChanged = kPipeChainEnd;
    batching = 1;
    waitSignal = new CSignal(this);
    auto finish = [this] {
        if (waitSignal) waitSignal->Release();
        waitSignal = nullptr;
        batching = 0;
        waiting = 0;
    };
    try {
        thread->WaitAndDispatch(waitSignal, 0xFFFFFFFF, false);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (lowestChanged != kPipeChainEnd && changedFrom) *changedFrom = lowestChanged;
}

void CPipeline::ReleaseWaiter() {
    if (!waiting) return;
    waiting = 0;
    if (waitSignal) waitSignal->Alert();
}

void CPipeline::DropRequests(int16_t index) {
    TPipeElement e;
    if (!ElementValid(index) || !GetAt(index, nullptr, &e, true)) return;
    constexpr uint16_t kBits = kPipeEleExtendNext | kPipeEleExtendHori;
    if (!(e.flags & kBits)) return;
    e.flags = static_cast<uint16_t>(e.flags & ~kBits);
    PutAt(index, e);
    ReleaseWaiter();
}

bool CPipeline::ExtensionFailed(TMessage* failed) {
    if (!failed) return false;
    TempRef<TValue> element(failed->LookupElement(kElemPipeElement));
    if (!element) return false;
    const auto index = static_cast<int16_t>(element->payload);
    DropRequests(index);
    // A request that failed is answered even when its element went meanwhile.
    ReleaseWaiter();
    return true;
}

void CPipeline::HoldNotices() {
    if (batching) return;
    batching = 1;
    lowestChanged = kPipeChainEnd;
}

void CPipeline::SendHeldNotices() {
    if (!batching) return;
    batching = 0;
    if (lowestChanged != kPipeChainEnd) NotifyContents(lowestChanged, 0);
}

// ---- filled marks ----

namespace {

bool KeepsFilledMarks(const CPipeline* chain) {
    return chain->IsSlave() || (chain->ChainFlags() & kChainAutoExtend);
}

} // namespace

void CPipeline::SetEleFilled(int16_t index) {
    if (!KeepsFilledMarks(this) || !ElementValid(index)) return;
    int16_t at = index;
    while (at > 0) {
        TPipeElement e;
        if (!GetAt(at, nullptr, &e, true) || (e.flags & kPipeElementFilled)) return;
        e.flags |= kPipeElementFilled;
        PutAt(at, e);
        if (e.flags & kPipeEleGroupStart) return;
        at = e.prev;
    }
}

void CPipeline::ClearEleFilled(int16_t index) {
    if (!KeepsFilledMarks(this) || index == head) return;
    // Without master pages there is nothing to synchronise with first.
    if (!IsSlave() || SendSynchronize(index) < 0) ClearEleFilledInternal(index);
}

int16_t CPipeline::ContainerPage(const TAddress& container, TToken* pageToken) {
    if (container.IsEmpty()) return 0;
    if (const int16_t id = GetContainerUniqueId(container, nullptr)) {
        if (pageToken) GetContainerPageToken(container, pageToken);
        return id;
    }
    // A page holds its drawing without being a container of it: the layout's page whose
    // contents hold the container.
    auto* layout = dynamic_cast<CPages*>(Owner());
    if (!layout) return 0;
    TToken token;
    container.GetAddressToken(&token);
    CObject* object = *token;
    CObject* holder = object ? object->ClusterHead() : nullptr;
    if (!holder) return 0;
    for (int32_t i = 1; i <= layout->PageCount(); ++i) {
        CPage* page = layout->PageAt(i);
        if (!page || page->Hidden() || page->Contents() != holder) continue;
        if (pageToken) layout->MakeToken(pageToken, page);
        return static_cast<int16_t>(i);
    }
    return 0;
}

bool CPipeline::IsEmptyOverflowElement(int16_t index) {
    TPipeElement e;
    if (!(chainFlags & kChainAutoExtend) || IsSlave() || index == head ||
        !GetAt(index, nullptr, &e, true))
        return false;
    return !(e.flags & (kPipeElementFilled | kPipeEleHidden));
}

bool CPipeline::Synchronize() {
    if (!IsSlave() || ownerRef.IsEmpty()) return false;
    return SendSynchronize(0) >= 0;
}

int32_t CPipeline::SendSynchronize(int16_t index) {
    CObject* owner = ownerRef.IsEmpty() ? nullptr : TAddress(ownerRef.Record(), 0).Object();
    if (!owner) return kStatusNotAvailable;
    TToken self(this, nullptr);
    TMessage clear(kMsgClearEleFilled, owner, 0, 2, kElemDirectObject, kEncodeCopy, &self,
                   kElemElementIndex, kEncode32, kTypeInt16,
                   static_cast<uint32_t>(static_cast<uint16_t>(index)));
    TMessage wrapper(kMsgSynchronizeWithMaster, this, 0, 0);
    wrapper.AddElement(kElemWrappedMessage, &clear, true);
    return owner->Message(&wrapper);
}

void CPipeline::ClearEleFilledInternal(int16_t index) {
    int16_t shrinkAt = 0;
    bool decided = false;
    std::unique_ptr<TPipelineIter> walk(PipelineIter(index, false, false, true));
    TPipeElement e;
    while (walk->PlusPlus(&e)) {
        if (!(e.flags & kPipeElementFilled)) break;
        const int16_t at = walk->Current();
        e.flags = static_cast<uint16_t>(e.flags & ~kPipeElementFilled);
        PutAt(at, e);
        if (decided) continue;
        TAddress container;
        GetAt(at, &container, nullptr, true);
        const int16_t page = ContainerPage(container, nullptr);
        if (page == 0) continue;
        if (e.prev <= 0 || (e.flags & kPipeEleGroupStart)) {
            shrinkAt = at;
            decided = true;
            continue;
        }
        TAddress before;
        if (GetAt(e.prev, &before, nullptr, true) && !before.IsEmpty()) {
            const int16_t prevPage = ContainerPage(before, nullptr);
            if (prevPage != 0 && prevPage < page) {
                shrinkAt = e.prev;
                decided = true;
            }
        }
    }
    if (!shrinkAt || ownerRef.IsEmpty()) return;
    CObject* owner = TAddress(ownerRef.Record(), 0).Object();
    TAddress container;
    TToken token;
    // The layout is told the page from which on its pages may go.
    if (!owner || !GetAt(shrinkAt, &container, nullptr, true) ||
        ContainerPage(container, &token) == 0 || token.IsEmpty())
        return;
    TMessage request(kMsgShrinkRequest, this, 0, 1, kElemDirectObject, kEncodeCopy, &token);
    PostRequest(&request, owner, this);
}

// ---- messages ----

namespace {

uintptr_t MsgClearEleFilled(CObject* self, TMessage* message) {
    TempRef<TValue> index(message->LookupElement(kElemElementIndex));
    static_cast<CPipeline*>(self)->ClearEleFilledInternal(
        index ? static_cast<int16_t>(index->payload) : int16_t{0});
    return 0;
}

// The dispatcher's report that a posted request failed: the element's request is no longer
// outstanding. (A request the layout carries out is answered by the successor it links.)
uintptr_t ChangedNotification(CObject* self, TMessage* message) {
    TempRef<TValue> change(message->LookupElement(kParamChange));
    if (!change || change->payload != kChangeMessageFailed)
        return static_cast<uintptr_t>(kStatusPassToBase);
    TempRef<TValue> failed(message->LookupElement(kParamFailedMessage));
    if (failed && (failed->typeId == kTypeMessage || failed->typeId == kTypeRecord))
        static_cast<CPipeline*>(self)->ExtensionFailed(static_cast<TMessage*>(failed.Get()));
    return 0;
}

uintptr_t MsgGetExtend(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    TPipeElement e;
    if (at <= 0 || !chain->GetAt(at, nullptr, &e, true)) return 0;
    TempRef<TValue> extent(message->LookupElement(kElemContExtent));
    if (extent && extent->typeId == kTypeContPoint && extent->payload)
        *reinterpret_cast<TPoint*>(extent->payload) = e.extent;
    TempRef<TValue> extendable(message->LookupElement(kElemContExtentFlag));
    if (extendable && extendable->typeId == kTypeContFlagOut && extendable->payload)
        *reinterpret_cast<bool*>(extendable->payload) = (e.flags & kPipeEleExtendable) != 0;
    return 0;
}

uintptr_t MsgExtendChanged(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    TPipeElement e;
    if (at <= 0 || !chain->GetAt(at, nullptr, &e, true)) return 0;
    TempRef<TValue> extent(message->LookupElement(kElemContNewExtent));
    if (extent && extent->typeId == kTypeContPoint && extent->payload)
        e.extent = *reinterpret_cast<const TPoint*>(extent->payload);
    TempRef<TValue> extendable(message->LookupElement(kElemExtendable));
    if (extendable)
        e.flags = static_cast<uint16_t>(extendable->payload ? (e.flags | kPipeEleExtendable)
                                                            : (e.flags & ~kPipeEleExtendable));
    chain->PutAt(at, e);
    if (!chain->HasContents() || !chain->InContentsFlow(at)) return 0;
    return static_cast<uintptr_t>(chain->ForwardToContents(message, at));
}

} // namespace

void CPipeline::RegisterExtendMessages() {
    RegisterMessageMethod(&sClass, kMsgClearEleFilled, &MsgClearEleFilled);
    RegisterMessageMethod(&sClass, kMsgChanged, &ChangedNotification);
    RegisterMessageMethod(&sClass, kMsgGetExtend, &MsgGetExtend);
    RegisterMessageMethod(&sClass, kMsgExtendChanged, &MsgExtendChanged);
}
