// The chain between its containers and its contents: merging into the contents, the messages
// by which the chain is the contents' container, the forwarding of container messages to the
// contents with the element index added, and the views in the containers.
#include "layout/chains/pipeline.h"

#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/chains/pipe_view.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kTypeNoticeTag = 0x3E800;
constexpr uint32_t kPropContentsData = 0x0007D0CA;
constexpr uint32_t kPositionBeginning = 0x62676E67; // 'bgng'
constexpr uint32_t kPositionAppend = 0x69417064;    // 'iApd'
constexpr uint32_t kElemDataMode = 0x0007D1D7;
constexpr uint32_t kElemValue = 0x0007D017;
constexpr int16_t kDataModeMerge = 17;
constexpr uint32_t kMsgOpenChain = 0x0007D080;
constexpr uint32_t kMsgSelectChain = 0x0007D134;
constexpr uint32_t kElemSource = 0x0007D267;
constexpr int32_t kStatusNotSelectable = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusChainNoContents = static_cast<int32_t>(0x81454818);
constexpr int32_t kStatusReplacedContents = 0x0003C028;
// The type of the token of what the contents show at an element.
constexpr uint32_t kTypeTokenOut = 0x00064050;
constexpr uint32_t kMsgCreateChainView = 0x01451864;
constexpr uint32_t kElemViewContainer = 0x01451817;
constexpr uint32_t kElemViewOut = 0x01451887;

// Answers a boolean property of the token's object; false when it does not answer.
bool AnswersTrue(const TToken& token, uint32_t property) {
    TValue answer;
    return token.GetProperty(property, &answer, 0, false) == 0 && answer.payload != 0;
}

const TToken* TokenIn(TMessage* message, uint32_t key, TempRef<TValue>* hold) {
    *hold = TempRef<TValue>(message->LookupElement(key));
    return (*hold && TToken::IsToken(hold->Get())) ? static_cast<const TToken*>(hold->Get())
                                                   : nullptr;
}

} // namespace

// ---- forwarding ----

bool CPipeline::InContentsFlow(int16_t index) {
    if ((chainFlags & kChainFlowsNext) && !IsDirectSuccessor(index, head, false)) return false;
    if ((chainFlags & kChainFlowsHori) && !IsDirectSuccessor(index, head, true)) return false;
    return true;
}

int32_t CPipeline::ForwardToContents(TMessage* message, int16_t index) {
    CObject* contents = contentsAddress.Object();
    if (!contents) return kStatusNotAvailable;
    TMessage copy(*message);
    copy.SetSender(this);
    copy.DeleteElement(kElemContTarget);
    copy.DeleteElement(kElemElementIndex);
    TAddress target = contentsAddress;
    TValue targetValue = CPipeline::AddressPointer(&target);
    copy.AppendMessage(2, kElemContTarget, kEncodeCopy, &targetValue, kElemElementIndex, kEncode32,
                       kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(index)));
    return contents->Message(&copy);
}

// ---- merging ----

bool CPipeline::AddContents(const TToken& other, bool noAsk, bool atBeginning) {
    if (AnswersTrue(other, kPropIsEmpty)) return false;
    CMivoComponent* contents = Contents();
    if (AnswersTrue(other, kPropChainable) &&
        (!contents || AnswersTrue(TToken(contents, nullptr), kPropIsEmpty)))
        return InstallContents(other);
    if (!contents) return false;
    if (!noAsk) {
        TRecord answer;
        TValue no(kTypeBoolean, 0);
        answer.AddElement(kElemAnswer, &no, true);
        if (gApplication)
            gApplication->AskUser(kQuestionMergeContents, this, &answer);
        else if (gAskUserService)
            gAskUserService->AskUser(kQuestionMergeContents, this, &answer);
        TempRef<TValue> yes(answer.LookupElement(kElemAnswer));
        if (!yes || yes->payload == 0) return false;
    }
    TToken at(contents, nullptr);
    at.MakeInsertionPos(atBeginning ? kPositionBeginning : kPositionAppend);
    TValue data;
    const int32_t got = other.GetProperty(kPropContentsData, &data, 0, false);
    if (got < 0) ThrowError(got);
    TMessage merge(kMsgSetData, this, 0, 3, kElemDirectObject, kEncodeCopy, &at, kElemDataMode,
                   kEncode32, kTypeInt16, static_cast<uint32_t>(kDataModeMerge), kElemValue,
                   kEncodeCopy, &data);
    const int32_t status = contents->Message(&merge);
    if (status < 0) ThrowError(status);
    return true;
}

// ---- the containers ----

int32_t CPipeline::MessageToContainer(TMessage* message, int16_t index) {
    TAddress container;
    if (!GetAt(index, &container, nullptr, true) || container.IsEmpty()) return kStatusNotHandled;
    CObject* owner = container.Object();
    if (!owner) return kStatusNotHandled;
    TValue target = CPipeline::AddressPointer(&container);
    message->DeleteElement(kElemDirectObject);
    message->AppendMessage(1, kElemDirectObject, kEncodeCopy, &target);
    return owner->Message(message);
}

int32_t CPipeline::ChangedToContainer(uint32_t notice, int16_t index) {
    TAddress container;
    if (!GetAt(index, &container, nullptr, true) || container.IsEmpty()) return kStatusNotHandled;
    CObject* owner = container.Object();
    if (!owner) return kStatusNotHandled;
    TValue tag(kTypeNoticeTag, notice);
    TMessage changed(kMsgChanged, this, 0, 1, kElemDirectObject, kEncodeCopy, &tag);
    return owner->Message(&changed);
}

void CPipeline::InvalidateViews(int16_t index) {
    ViewsMessage(kMsgInvalidateContentsView, index);
}

void CPipeline::RemoveViews(int16_t index) {
    ViewsMessage(kMsgRemoveContentsView, index);
}

void CPipeline::ViewsMessage(uint32_t tag, int16_t index) {
    std::vector<int16_t> targets;
    if (index > 0) {
        targets.push_back(index);
    } else {
        std::unique_ptr<TPipelineIter> walk(PipelineIter(
            0, (chainFlags & kChainFlowsNext) != 0, (chainFlags & kChainFlowsHori) != 0, false));
        TPipeElement e;
        while (walk->PlusPlus(&e))
            targets.push_back(walk->Current());
    }
    for (const int16_t at : targets) {
        TAddress address;
        TPipeElement e;
        if (!GetAt(at, &address, &e, true) || address.IsEmpty() || (e.flags & kPipeEleHidden))
            continue;
        CObject* host = address.Object();
        if (!host) continue;
        TValue target = CPipeline::AddressPointer(&address);
        TMessage message(tag, this, 0, 1, kElemContTarget, kEncodeCopy, &target);
        // One owner's failure leaves the others' views served.
        try {
            host->Message(&message);
        } catch (CException* x) {
            x->Release();
        }
    }
}

bool CPipeline::GetContainerContents(const TToken& container, RClusterItem* out) {
    TValue tenant;
    if (container.GetProperty(kPropContentsData, &tenant, 0, false) != 0 ||
        !TToken::IsToken(&tenant))
        return false;
    CObject* object = **static_cast<const TToken*>(&tenant);
    if (!object || object->IsA(kCPipelineClassTag)) return false;
    if (out && object->ClusterItem()) {
        object->ClusterItem()->AddRef();
        *out = RClusterItem(RItem(object->ClusterItem()));
    }
    return true;
}

void CPipeline::ShowHide(bool show) {
    const bool hidden = (ComponentFlags() & kCompHidden) != 0;
    if (show != hidden) return;
    if (CObject* contents = HasContents() ? contentsAddress.Object() : nullptr) {
        TAddress target = contentsAddress;
        TValue targetValue = CPipeline::AddressPointer(&target);
        TMessage message(kMsgHideTenantForUndo, this, 0, 2, kElemContTarget, kEncodeCopy,
                         &targetValue, kElemHideKind, kEncode32, kTypeHideKind,
                         static_cast<uint32_t>(show ? kTenantShow : kTenantHide));
        contents->Message(&message);
    }
    // A chain's frames are its containers: shown again with them, it still goes with them, and
    // takes no stored reference of its own.
    const bool autoDelete = (ComponentFlags() & kCompAutoDelete) != 0;
    CMivoComponent::ShowHide(show);
    if (show && autoDelete && !(ComponentFlags() & kCompAutoDelete)) SetAutoDelete(true);
    FlagsChanged();
}

// ---- messages ----

namespace {

uintptr_t MsgDeInstallTenant(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const TAddress* container = CPipeline::AddressIn(message, kElemContTarget);
    if (container && (container->Part() & kPipeChainPart)) return 0;
    TAddress* keep = CPipeline::AddressIn(message, kElemContHiddenTenant);
    chain->DropContents();
    if (keep) *keep = TAddress(chain, kPipeChainPart);
    return 0;
}

uintptr_t MsgGetTenant(CObject* self, TMessage* message) {
    if (TAddress* out = CPipeline::AddressIn(message, kElemTenantSlot))
        *out = static_cast<CPipeline*>(self)->ContentsAddress();
    return 0;
}

uintptr_t MsgOpen(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    CMivoComponent* contents = chain->Contents();
    if (!contents) return static_cast<uintptr_t>(kStatusChainNoContents);
    TToken token(contents, nullptr);
    message->DeleteElement(kElemDirectObject);
    message->AppendMessage(1, kElemDirectObject, kEncodeCopy, &token);
    return static_cast<uintptr_t>(contents->Message(message));
}

uintptr_t MsgSelect(CObject* self, TMessage* message) {
    TempRef<TValue> hold;
    const TToken* target = TokenIn(message, kElemDirectObject, &hold);
    if (target && **target == self && !target->PartCode()) return 0;
    ThrowError(kStatusNotSelectable);
    return 0;
}

// A token of what the contents show at an element; an empty token elsewhere.
uintptr_t MsgContentsToToken(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    if (at > 0 && chain->HasContents())
        return static_cast<uintptr_t>(chain->ForwardToContents(message, at));
    TempRef<TValue> out(message->LookupElement(kElemContentsToken));
    if (out && out->typeId == kTypeTokenOut && out->payload)
        *reinterpret_cast<TToken*>(out->payload) = TToken();
    return 0;
}

// The view of a container of the chain: the contents' where they flow through the element,
// else a chain view of the element. A container given is remembered as the element's when it
// has none; one it holds already is left as it is (writing it again would mark the chain, and
// the next save write it with the same bytes).
uintptr_t MsgCreateView(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    if (at <= 0) return static_cast<uintptr_t>(kStatusNotHandled);
    if (const TAddress* container = CPipeline::AddressIn(message, kElemViewContainer)) {
        TAddress now;
        if (chain->GetAt(at, &now, nullptr, true) && now.IsEmpty())
            chain->SetContainerAt(at, *container);
    }
    if (chain->HasContents() && chain->InContentsFlow(at))
        return static_cast<uintptr_t>(chain->ForwardToContents(message, at));
    TempRef<TValue> out(message->LookupElement(kElemViewOut));
    if (!out || !out->payload) return static_cast<uintptr_t>(kStatusBadParameter);
    TPoint extent;
    TempRef<TValue> size(message->LookupElement(kElemContNewExtent));
    if (size && size->payload) extent = *reinterpret_cast<const TPoint*>(size->payload);
    CMivoDocument* document = chain->MivoDocument();
    const CObject* home = document && document->RuntimeOnlyHome()
                              ? static_cast<const CObject*>(document->RuntimeOnlyHome())
                              : chain;
    *reinterpret_cast<CView**>(out->payload) =
        new CPipeView(home, chain, at, TRect(0, 0, extent.x, extent.y));
    return 0;
}

// A walk of the document meets the contents once: at the chain's head.
uintptr_t MsgCreateTIterator(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    CMivoComponent* contents = chain->Contents();
    TempRef<TValue> hold;
    const TToken* target = TokenIn(message, kElemDirectObject, &hold);
    if (!contents || !target || !target->PartCode())
        return static_cast<uintptr_t>(kStatusNotHandled);
    TPipeTokenData code;
    CPipeline::ResolvePartCode(target->PartCode(), &code);
    const int16_t at = chain->ResolveAddrData(static_cast<uint32_t>(target->PartCode()->payload));
    const int16_t element = at ? at : code.index;
    if (element != chain->Head() || element == 0) return static_cast<uintptr_t>(kStatusNotHandled);
    TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
    TValue outValue = out ? *out.Get() : TValue();
    TMessage copy(*message);
    for (const uint32_t key :
         {kElemDirectObject, kElemIteratorStart, kElemIteratorOptions, kElemIteratorOut})
        copy.DeleteElement(key);
    TToken token(contents, nullptr);
    copy.AppendMessage(2, kElemDirectObject, kEncodeCopy, &token, kElemIteratorOut, kEncodeCopy,
                       &outValue);
    return static_cast<uintptr_t>(contents->Message(&copy));
}

uintptr_t SetDataFromToken(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    TempRef<TValue> targetHold;
    TempRef<TValue> sourceHold;
    if (!TokenIn(message, kElemDirectObject, &targetHold))
        return static_cast<uintptr_t>(kStatusNotHandled);
    const TToken* source = TokenIn(message, kElemSource, &sourceHold);
    if (source && AnswersTrue(*source, kPropChainable)) {
        int32_t result = 0;
        if (chain->HasContents()) {
            chain->DeInstallContents(false);
            result = kStatusReplacedContents;
        }
        if (chain->InstallContents(*source)) result = 0;
        chain->SetClusterDirty();
        return static_cast<uintptr_t>(result);
    }
    TAddress only;
    if (!chain->HasContents() && chain->MasterRef().IsEmpty() && chain->UsedElements() == 1 &&
        chain->GetAt(chain->Head(), &only, nullptr, true) && !only.IsEmpty() && only.Object()) {
        TToken container;
        only.GetAddressToken(&container);
        TMessage copy(*message);
        copy.DeleteElement(kElemDirectObject);
        copy.AppendMessage(1, kElemDirectObject, kEncodeCopy, &container);
        return static_cast<uintptr_t>(only.Object()->Message(&copy));
    }
    ThrowError(kStatusNotChainable);
    return 0;
}

} // namespace

void CPipeline::DropContents() {
    contentsAddress = TAddress();
    RemoveViews(0);
    SetClusterDirty();
}

void CPipeline::RegisterContentsMessages() {
    RegisterMessageMethod(&sClass, kMsgDeInstallTenant, &MsgDeInstallTenant);
    RegisterMessageMethod(&sClass, kMsgGetTenant, &MsgGetTenant);
    RegisterMessageMethod(&sClass, kMsgOpenChain, &MsgOpen);
    RegisterMessageMethod(&sClass, kMsgSelectChain, &MsgSelect);
    RegisterMessageMethod(&sClass, kMsgCreateTIterator, &MsgCreateTIterator);
    RegisterMessageMethod(&sClass, kMsgContentsToToken, &MsgContentsToToken);
    RegisterMessageMethod(&sClass, kMsgCreateChainView, &MsgCreateView);
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &SetDataFromToken);
}
