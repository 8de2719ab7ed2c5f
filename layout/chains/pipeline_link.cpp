// Linking containers into a chain and taking them out again: making an element for a container
// and installing the chain in it, the raw link setters, linking a container after an element
// or before the head (with what the container showed before: nothing, a component, this chain
// or another chain), cutting links, moving a cut-off part into a chain of its own, and the part
// of the contents that linking needs.
#include "components/component_list/component_list.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/containers.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "layout/chains/master_pipe.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// The code keeps a chain as a tree of numbered elements, each tied to a container, with a
// predecessor and two successor links, next and hori. A positive link names an element of the
// tree, 0 means none, and a negative one is a link back, an exit or the remembered place of a
// hidden element. SetProperty hands link requests to ChangeSuccessor or ChangePredecessor, which
// make elements, join them on both sides and install contents when the chain has none. Delete
// takes elements out, and Show reverses its hidden form. Chain, containers and contents reach each
// other through messages that carry addresses.
TValue CPipeline::AddressPointer(TAddress* address) {
    return TValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(address));
}

// The pointer leads to an address that belongs to the sender, often a local variable of the method
// that sent the message. A handler may read or write it while it handles the message but must not
// keep it. Null comes back when the message has nothing under the key.
TAddress* CPipeline::AddressIn(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? TAddress::TargetOf(value.Get()) : nullptr;
}

namespace {

// Whether two tokens name the same container: the same object and the same part.
bool SameContainer(const TToken& a, const TToken& b) {
    // A null object matches nothing, not even another null. Two tokens without a part code name
    // the whole object and match; a token with a part and one without do not.
    if (*a != *b || !*a) return false;
    const TValue* pa = a.PartCode();
    const TValue* pb = b.PartCode();
    if (!pa || !pb) return !pa && !pb;
    return pa->typeId == pb->typeId && pa->payload == pb->payload;
}

CPipeline* AsChain(CObject* object) {
    return CObject::IsA(object, kCPipelineClassTag) ? static_cast<CPipeline*>(object) : nullptr;
}

CMivoComponent* AsComponent(CObject* object) {
    return CObject::IsA(object, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(object)
                                                         : nullptr;
}

// Whether the component flows in a chain.
bool Chainable(CMivoComponent* component) {
    // A component that fails the query counts as not chainable: it takes a successful, nonzero
    // answer to let it flow.
    TValue answer;
    TToken token(component, nullptr);
    return token.GetProperty(kPropChainable, &answer, 0, false) == 0 && answer.payload != 0;
}

// Switches a component's auto-delete off for a scope and back on at its end.
class TAutoDeleteOff {
public:
    // The component is remembered only when its flag was on and switching it off succeeded, so a
    // component that had auto-delete off before stays that way at the end of the scope.
    explicit TAutoDeleteOff(CMivoComponent* c) {
        if (c && (c->ComponentFlags() & kCompAutoDelete) && c->SetAutoDelete(false) != 0)
            component = c;
    }
    ~TAutoDeleteOff() { Restore(); }
    // Clearing the pointer makes a second call do nothing, so InitializeData can restore early and
    // the destructor may still run afterwards.
    void Restore() {
        if (component) component->SetAutoDelete(true);
        component = nullptr;
    }
    // A copied guard would switch auto-delete on again at its own end, while the first scope still
    // counts on it being off.
    TAutoDeleteOff(const TAutoDeleteOff&) = delete;
    TAutoDeleteOff& operator=(const TAutoDeleteOff&) = delete;

private:
    CMivoComponent* component = nullptr;
};

// The data of what the container shows go into the chain's contents before the container
// joins the chain: a component's own data, or the contents of another chain. The user is asked
// first; when the user declines, the link is refused before anything changes, so that no text
// loses its container with its data.
bool IsEmptyComponent(CMivoComponent* component);

void MergeTenant(CPipeline* chain, const TToken& tenant, bool atBeginning) {
    // A chain without contents has nothing to merge into: the component found in the container
    // becomes its contents later, through InstallContents. A container that already shows this
    // chain brings no data of its own.
    if (!chain->HasContents() || tenant.IsEmpty() || *tenant == chain) return;
    CMivoComponent* merging = nullptr;
    if (CPipeline* other = AsChain(*tenant))
        merging = other->Contents();
    else
        merging = AsComponent(*tenant);
    if (!merging || merging == chain->Contents()) return;
    // A false answer from AddContents stops the link only when the component holds something. An
    // empty one has no data to lose, so linking goes on without the merge.
    if (!chain->AddContents(TToken(merging, nullptr), false, atBeginning) &&
        !IsEmptyComponent(merging))
        ThrowError(kStatusNotAvailable);
}

uintptr_t MsgInstallTenant(CObject* self, TMessage* message);
uintptr_t MsgPipeChanged(CObject* self, TMessage* message);

} // namespace

// The answer is an empty token both when the container fails the query and when what it answers is
// no token. Callers can therefore treat "shows nothing" and "does not say" alike, and must expect
// a null object behind the result.
TToken TenantOf(const TToken& container) {
    TToken tenant;
    TValue answer;
    if (container.GetProperty(kPropContents, &answer, 0, false) != 0) return tenant;
    if (TToken::IsToken(&answer)) tenant = *static_cast<const TToken*>(&answer);
    return tenant;
}

// ---- raw links ----

int16_t CPipeline::SetSuccessor(int16_t index, bool hori, int16_t value) {
    // This sets one side of a link only. The caller must also give the successor its predecessor
    // with SetPrevious, unless the value is 0 or negative or MakeElement has already recorded it.
    // Index 0, the place before the head, has no record, so the call then changes nothing and
    // answers 0.
    TPipeElement e;
    if (!GetAt(index, nullptr, &e, true)) return 0;
    const uint16_t bit = hori ? kPipeEleExtendHori : kPipeEleExtendNext;
    const bool asked = (e.flags & bit) != 0;
    e.flags = static_cast<uint16_t>(e.flags & ~bit);
    int16_t& link = hori ? e.hori : e.next;
    // The former link is answered so that a caller inserting an element can hang the old successor
    // behind the new one.
    const int16_t old = link;
    link = value;
    PutAt(index, e);
    // A successor linked (or the link cleared) answers the element's request in that direction,
    // however the layout came to link it: a caller waiting for it goes on.
    if (asked) ReleaseWaiter();
    return old;
}

void CPipeline::SetPrevious(int16_t index, int16_t value, uint16_t addFlags) {
    TPipeElement e;
    // A negative index has no record and leaves just the dirty mark. ChangeSuccessor relies on
    // this when it passes on a link that may point back, such as -4, and so names no successor
    // whose predecessor would change.
    if (index >= 0 && GetAt(index, nullptr, &e, true)) {
        e.flags |= addFlags;
        e.prev = value;
        PutAt(index, e);
        // Giving the head a predecessor moves the head to that predecessor: with head 3, setting
        // the previous of 3 to 7 makes 7 the head. Clearing the link with 0 leaves the head alone,
        // and so does an element that starts a group.
        if (value != 0 && !(e.flags & kPipeEleGroupStart) && index == head) head = value;
    }
    SetClusterDirty();
}

// ---- elements for containers ----

int16_t CPipeline::ElementOfContainer(const TToken& container) {
    // Slots can be unused or, while an element is being taken out, without a container address;
    // both are passed over, since neither can name the container sought.
    for (int32_t i = 1; i <= elements.Count(); ++i) {
        TAddress address;
        if (!GetAt(static_cast<int16_t>(i), &address, nullptr, true) || address.IsEmpty()) continue;
        TToken token;
        address.GetAddressToken(&token);
        if (SameContainer(token, container)) return static_cast<int16_t>(i);
    }
    // The container may be named in another form than the one its owner answered when the
    // element was installed (a drawing object by its index rather than its tenant slot): the
    // tenant it shows names the element then.
    const TToken tenant = TenantOf(container);
    if (*tenant != this) return 0;
    const TValue* part = tenant.PartCode();
    // Only an address part can be resolved to an element index. A container that shows the chain
    // as a whole gives 0, so callers must be ready for "shows this chain, but no element found".
    if (!part || part->Type() != kTypeAddressPart) return 0;
    return ResolveAddrData(static_cast<uint32_t>(part->payload));
}

// Answers 0 when the container is not an element of this chain, 1 when it is but the flow may not
// continue into it, and 2 when it may. The index is filled in for both 1 and 2, so a caller has to
// look at the answer and not just at the index.
int CPipeline::TestCircularity(const TToken* container, int16_t* index) {
    if (!container) return 0;
    const TToken tenant = TenantOf(*container);
    if (*tenant != this) return 0;
    const int16_t f = ElementOfContainer(*container);
    if (!f) return 0;
    if (index) *index = f;
    TAddress address;
    TPipeElement e;
    GetAt(f, &address, &e, true);
    // The ids serve as an order. With the container on 5 and its predecessor on 3 the answer is 2;
    // with both on 5 it is 1. An id of 0 on either side gives 1, because no order can be told,
    // while an element without a predecessor needs nothing but an id of its own to give 2.
    const int16_t page = GetContainerUniqueId(address, nullptr);
    if (page == 0) return 1;
    if (e.prev <= 0) return 2;
    TAddress before;
    GetAt(e.prev, &before, nullptr, true);
    const int16_t previous = GetContainerUniqueId(before, nullptr);
    return previous != 0 && previous < page ? 2 : 1;
}

void CPipeline::InstallEleInContainer(int16_t index, const TToken* container, bool,
                                      TAddress* installedAt) {
    CObject* host = container ? **container : nullptr;
    if (!host) ThrowError(kStatusMissing);
    // The container is told which element it shows through an address made of the chain and the
    // element's index. The index must therefore exist before this call, which is why MakeElement
    // inserts its record first.
    TAddress element(this, kPipeElementPart | static_cast<uint16_t>(index));
    TValue tenant = CPipeline::AddressPointer(&element);
    // The owner writes the address under which it installed the element through this pointer. The
    // caller stores that address in the element, since it may differ in form from the token that
    // was passed in.
    TValue out = CPipeline::AddressPointer(installedAt);
    TMessage message(kMsgInstallTenant, this, 0, 3, kElemContTarget, kEncodeCopy, container,
                     kElemContSlotAddress, kEncodeCopy, &tenant, kElemContTenantAddress,
                     kEncodeCopy, &out);
    const int32_t status = host->Message(&message);
    if (status < 0) ThrowError(status);
    // Observers hear of the change only after the owner has accepted the element, so a refusal,
    // which throws above, is not reported as a change.
    CMivoDocument* document = ChainDocument();
    if (document && document->NotifyContainerChange()) {
        TMessage notice(kMsgContainerChanged, this, 0, 2, kElemContTarget, kEncodeCopy, container,
                        kElemContChangeKind, kEncode32, kTypeContChangeKind, kContChangeKindSlots);
        document->NotifyObservers(&notice, true);
    }
}

void CPipeline::GetExtendInfo(const TAddress* container, TPipeElement* element) {
    CObject* host = container && !container->IsEmpty() ? container->Object() : nullptr;
    if (!host) ThrowError(kStatusMissing);
    // The message needs a pointer it could write through, so a local copy of the address is passed
    // and the caller's constant one stays untouched.
    TAddress target = *container;
    TValue targetValue = CPipeline::AddressPointer(&target);
    TValue extentOut(kTypeContPoint, reinterpret_cast<uintptr_t>(&element->extent));
    bool extendable = false;
    // Extent and flag are written straight into the element and the local variable by the
    // container's owner. The flag starts as false, so an owner that leaves it alone gives an
    // element that cannot be extended.
    TValue flagOut(kTypeContFlagOut, reinterpret_cast<uintptr_t>(&extendable));
    TMessage message(kMsgGetExtend, this, 0, 3, kElemContTarget, kEncodeCopy, &targetValue,
                     kElemContExtent, kEncodeCopy, &extentOut, kElemContExtentFlag, kEncodeCopy,
                     &flagOut);
    const int32_t status = host->Message(&message);
    if (status < 0) ThrowError(status);
    element->flags = static_cast<uint16_t>(extendable ? (element->flags | kPipeEleExtendable)
                                                      : (element->flags & ~kPipeEleExtendable));
}

// Makes an element and installs it in the container, but records only the predecessor: the forward
// link, and the head if this is the first element, are left to the caller. An answer of 0 means no
// element was made, either because the flow was led back into an existing one or because the
// container already belongs to the chain and cannot continue it.
int16_t CPipeline::MakeElement(const TToken* container, int16_t prev, bool hori, bool check) {
    if (check) {
        int16_t f = 0;
        const int r = TestCircularity(container, &f);
        if (r == 2) {
            // The container is a later element of this chain: the flow continues into it.
            SetSuccessor(prev, hori, static_cast<int16_t>(-f));
            return 0;
        }
        if (r == 1) return 0;
    }
    // The limit keeps the number of elements in use below kPipeChainEnd, which serves elsewhere as
    // the index that means "no element" and as the start value for lowestChanged.
    if (elements.UsedCount() >= kPipeChainEnd - 1) ThrowError(kStatusOutOfMemory);
    uint8_t record[kPipeRecordBytes] = {};
    TPipeElement e;
    e.prev = prev;
    e.flags = hori ? kPipeEleMadeHori : 0;
    std::memcpy(record, &e, sizeof e);
    // The record goes in first with its predecessor and without an address, because the container
    // has to be given a valid index. Once the owner has answered, the record is written again with
    // the extent and the installed address.
    const auto i = static_cast<int16_t>(elements.InsertInOrder(nullptr, record));
    try {
        TAddress address;
        InstallEleInContainer(i, container, false, &address);
        GetExtendInfo(&address, &e);
        std::memcpy(record, &e, sizeof e);
        elements.ReplaceAt(i, &address, record);
    } catch (...) {
        // A container that refuses must not leave a slot behind that later walks would take for an
        // element, so the record is removed before the error goes on to the caller.
        elements.DeleteAt(i);
        throw;
    }
    SetClusterDirty();
    return i;
}

// ---- containment ----

bool CPipeline::IsInContainerChain(CMivoComponent* component, const TToken& token) {
    // Tells whether the object named by the token is the component or lies somewhere inside it.
    // The test climbs from the component that holds the object through each container showing it,
    // since one component can be shown in several places.
    CObject* object = *token;
    if (!component || !object) return false;
    if (object == component) return true;
    CMivoComponent* holder = AsComponent(object->ClusterHead());
    if (!holder) return false;
    TToken single;
    // The call answers in two ways: an iterator when there are several containers, or no iterator
    // and the one container in `single`. Both end up in the same list, so the climb below has one
    // form.
    std::unique_ptr<TIterator> several(holder->GetContainersIterator(&token, &single, 0));
    std::vector<TToken> containers;
    if (several) {
        TToken next;
        while (containers.size() < 0x7FFF && several->UPlusPlus(&next))
            containers.push_back(next);
    } else if (!single.IsEmpty()) {
        containers.push_back(single);
    }
    // The limits, 0x7FFF containers and 256 levels for each, make the search end even if the
    // containers were nested in a ring.
    constexpr int32_t kMaxLevels = 256;
    for (const TToken& container : containers) {
        TContTreeIter tree(&container);
        TToken at;
        for (int32_t level = 0; level < kMaxLevels && tree.UPlusPlus(&at); ++level)
            if (*at == component || (*at && (*at)->ClusterHead() == component)) return true;
    }
    return false;
}

// Throws when either container lies inside what the other one shows, since text flowing from one
// to the other would then change the size of its own surroundings. Containers of the same object
// pass without a search, and so does a call with one of them missing.
void CPipeline::ValidContainment(const TToken* a, CMivoComponent* componentA, const TToken* b,
                                 CMivoComponent* componentB) {
    if (!a || !b || **a == **b) return;
    if ((componentA && IsInContainerChain(componentA, *b)) ||
        (componentB && IsInContainerChain(componentB, *a)))
        ThrowError(kStatusChainCircular);
}

// ---- linking ----

namespace {

// The structure of a part of a chain, in walk order: each element's container and where it
// hangs (the position of its predecessor in the list, -1 for the first).
struct TMovedElement {
    // Elements are named by their container and by positions in the list, not by their indexes:
    // the indexes belong to the old chain and are gone by the time the new elements are made.
    TToken container;
    int32_t parent;
    bool hori;
};

std::vector<TMovedElement> CollectTree(CPipeline* from, int16_t root) {
    std::vector<TMovedElement> moved;
    std::vector<int16_t> indexes;
    std::unique_ptr<TPipelineIter> walk(from->PipelineIter(root, false, false, true));
    TPipeElement e;
    bool hori = false;
    while (walk->PlusPlus(&e, &hori)) {
        const int16_t at = walk->Current();
        TAddress address;
        from->GetAt(at, &address, nullptr, true);
        TMovedElement m;
        address.GetAddressToken(&m.container);
        // The predecessor is looked up among the elements already walked. If the walk visits 4, 7
        // and 9, and both 7 and 9 follow 4, the parents become -1, 0 and 0. The root gets -1 even
        // when it had a predecessor, because its new place is given by the caller of AdoptTree.
        const auto parentAt = std::find(indexes.begin(), indexes.end(), e.prev);
        m.parent = at == root || parentAt == indexes.end()
                       ? -1
                       : static_cast<int32_t>(parentAt - indexes.begin());
        m.hori = at != root && from->IsHoriSuccessor(at, &e);
        moved.push_back(m);
        indexes.push_back(at);
    }
    return moved;
}

} // namespace

// Moves the part of `from` that starts at `root` into this chain behind `parent` (along `hori`
// there); answers the first new element.
static int16_t AdoptTree(CPipeline* self, CPipeline* from, int16_t root, int16_t parent,
                         bool hori) {
    // The shape is taken down before anything is cut, because DeleteSubTree destroys both the
    // links and the container addresses. An empty result leaves both chains as they were.
    const std::vector<TMovedElement> moved = CollectTree(from, root);
    if (moved.empty()) return 0;
    // The containers let the other chain go before they show this one.
    TPipeElement r;
    // The predecessor outside the moved part must lose its link first, or it would go on naming an
    // index that is deleted, and perhaps used again, a moment later.
    if (from->GetAt(root, nullptr, &r, true) && r.prev > 0) {
        TPipeElement p;
        from->GetAt(r.prev, nullptr, &p, true);
        from->SetSuccessor(r.prev, p.hori == root, 0);
    } else if (root == from->Head()) {
        from->SetPrevious(root, 0, 0);
    }
    from->DeleteSubTree(root, false);
    if (root == from->Head() || !from->ElementValid(from->Head())) from->ResetHead();
    // `made` turns list positions into new indexes. If position 0 became element 5, an entry with
    // parent 0 is made with predecessor 5. This needs a predecessor to stand before its successors
    // in the list.
    std::vector<int16_t> made(moved.size(), 0);
    for (size_t k = 0; k < moved.size(); ++k) {
        const TMovedElement& m = moved[k];
        const int16_t before = m.parent < 0 ? parent : made[static_cast<size_t>(m.parent)];
        const bool sideways = m.parent < 0 ? hori : m.hori;
        // No check for circularity is needed here: the containers have just been released by the
        // other chain.
        const int16_t i = self->MakeElement(&m.container, before, sideways, false);
        made[k] = i;
        if (k == 0 && before == 0 && !self->Head()) self->SetHead(i);
        // Links inside the moved part are completed here. The link from `parent` to the first new
        // element is not, so the caller has to set it from the index this function answers.
        if (before > 0 && m.parent >= 0) self->SetSuccessor(before, sideways, i);
    }
    return made.front();
}

// Lets through an empty container, one that shows a chain and one whose tenant is no component. It
// throws only for a component that cannot flow, and callers run it before they make an element,
// while refusing still costs nothing.
void CPipeline::CheckComponentFlows(const TToken* container) {
    if (!container || container->IsEmpty() || !**container) return;
    const TToken tenant = TenantOf(*container);
    if (AsChain(*tenant)) return;
    if (CMivoComponent* component = AsComponent(*tenant); component && !Chainable(component))
        ThrowError(kStatusNotChainable);
}

// Links the container behind element b, or before the head when b is 0; an empty container cuts
// the link. What happens depends on the link already there: a new container is inserted between b
// and its old successor, whereas a cut, or a link back into this chain, first moves the old
// successor and what follows it into a chain of its own. The answer tells whether the contents was
// notified.
bool CPipeline::ChangeSuccessor(int16_t b, const TToken* container, bool hori) {
    const bool empty = !container || container->IsEmpty() || !**container;
    int16_t cur = 0;
    TPipeElement eb;
    if (b != 0) {
        if (!GetAt(b, nullptr, &eb, true)) ThrowError(kStatusBadParameter);
        cur = hori ? eb.hori : eb.next;
    }
    // The record is read again each time because the steps in between, such as CopySection, may
    // have rewritten it. Unlike SetSuccessor this leaves a pending request in the flags, so paths
    // that need a waiter released must do that themselves.
    auto setLink = [&](int16_t value) {
        GetAt(b, nullptr, &eb, true);
        (hori ? eb.hori : eb.next) = value;
        PutAt(b, eb);
        InvalidateViews(b);
    };
    TToken tenant = empty ? TToken() : TenantOf(*container);
    MergeTenant(this, tenant, false);
    // While batching is set, NotifyContents just notes the lowest index. The many small changes
    // below thus reach the contents as one notice at the end, when the chain is whole again. A
    // call made inside another batch leaves the notice to the outer one.
    const uint8_t oldBatching = batching;
    if (!batching) {
        batching = 1;
        lowestChanged = kPipeChainEnd;
    }
    bool notify = oldBatching == 0;
    try {
        bool finished = false;
        const bool tenantIsThis = !tenant.IsEmpty() && *tenant == this;
        int16_t f = 0;
        // A container of this chain: only a later page may continue the flow.
        if (tenantIsThis) {
            // Nothing can come before the head from within the chain itself, so b of 0 is refused
            // as well as a container that does not lie later.
            if (b == 0 || TestCircularity(container, &f) != 2) ThrowError(kStatusChainCircular);
            if (cur <= 0) {
                // The link back is stored as a negative number: continuing into element 4 stores
                // -4. Walks that follow positive links stop there and do not run in a circle, and
                // element 4 keeps its own predecessor.
                setLink(static_cast<int16_t>(-f));
                notify = false;
                finished = true;
            } else if (cur == f) {
                notify = false;
                finished = true;
            }
        }
        // Cutting a link back or an exit just clears it. No element leaves the chain, so neither a
        // new chain nor a notice is needed.
        if (!finished && cur < 0 && empty) {
            setLink(0);
            notify = false;
            finished = true;
        }
        CPipeline* other = tenantIsThis ? nullptr : AsChain(*tenant);
        CMivoComponent* component = other || tenantIsThis ? nullptr : AsComponent(*tenant);
        // This check comes before the first change to the links. A chain that has contents needs
        // no check, since the component's data has been merged by then and the component does not
        // become the contents.
        if (!finished && component && !HasContents()) CheckComponentFlows(container);
        // Only these two cases cut off the old successor. For any other container the old
        // successor stays in the chain and is hung behind the new element further down.
        if (!finished && cur > 0 && (tenantIsThis || empty)) {
            CopySection(b, cur, container, tenantIsThis, hori);
            SetSuccessor(b, hori, 0);
        }
        if (!finished && other) {
            const int16_t l = other->ElementOfContainer(*container);
            TPipeElement el;
            other->GetAt(l, nullptr, &el, true);
            // The other chain is taken over whole only when the container is its head, nothing
            // follows b yet and there is more than this one element to bring. With cur set, its
            // further elements would have no free link to go to, so the single container is taken
            // instead.
            if (l == other->Head() && cur == 0 && (el.next > 0 || el.hori > 0)) {
                // The other chain comes along whole, with its branches.
                const int16_t first = AdoptTree(this, other, l, b, hori);
                if (b != 0)
                    SetSuccessor(b, hori, first);
                else if (!head)
                    head = first;
                lowestChanged = std::min(lowestChanged, b);
                finished = true;
            } else if (other->UsedElements() > 1) {
                other->Delete(l, true, false);
                // Taking one container out may leave the other chain with a single element. A
                // chain of one is given up: its contents goes back into the remaining container
                // directly.
                if (other->OneElementPipeline()) other->DeleteLastElement();
                tenant = TToken();
            } else {
                // Giving up a chain of one puts its contents into the container itself, so what
                // the container shows has to be asked again. Without contents there is nothing to
                // find and the tenant counts as empty.
                const bool hadContents = other->HasContents();
                other->DeleteLastElement();
                tenant = hadContents ? TenantOf(*container) : TToken();
            }
            component = AsChain(*tenant) ? nullptr : AsComponent(*tenant);
        }
        if (!finished) {
            // The component leaves its container when the chain's element is installed there and
            // has no place until InstallContents puts it into the chain. With auto-delete on it
            // could be deleted in between.
            TAutoDeleteOff autoDelete(!HasContents() ? component : nullptr);
            if (!empty) {
                if (tenantIsThis) {
                    setLink(static_cast<int16_t>(-f));
                } else {
                    const int16_t i = MakeElement(container, b, hori, false);
                    int16_t m;
                    if (b != 0) {
                        // Inserts the new element between two others. With b = 2, its next = 5 and
                        // a new element 7, the links become 2 to 7 and 7 to 5, and the predecessor
                        // of 5 becomes 7. A negative old link moves to the new element in the same
                        // way.
                        m = SetSuccessor(b, hori, i);
                    } else {
                        m = head;
                        head = i;
                    }
                    if (m != 0) {
                        SetSuccessor(i, hori, m);
                        SetPrevious(m, i, 0);
                    }
                    // An exit stays at the chain's end: the new element leaves it there now.
                    if (m < 0 && !hori && b != 0 && (eb.flags & kPipeEleExit)) {
                        TPipeElement moved;
                        GetAt(b, nullptr, &moved, true);
                        moved.flags = static_cast<uint16_t>(moved.flags & ~kPipeEleExit);
                        PutAt(b, moved);
                        GetAt(i, nullptr, &moved, true);
                        moved.flags |= kPipeEleExit;
                        PutAt(i, moved);
                    }
                    // The contents goes in last, when the new element is already linked, so that
                    // it meets a chain with its final shape.
                    if (!HasContents() && component) InstallContents(TToken(component, nullptr));
                }
            } else {
                TPipeElement now;
                GetAt(b, nullptr, &now, true);
                const int16_t otherLink = hori ? now.next : now.hori;
                // If b is the head and nothing follows in the other direction either, the cut
                // leaves a chain of one element. Such a chain is given up, and its contents
                // returns to the container.
                if (b != head || otherLink != 0) {
                    SetSuccessor(b, hori, 0);
                } else {
                    notify = false;
                    DeleteLastElement();
                }
            }
            lowestChanged = std::min(lowestChanged, b);
            // The container linked is what a waiting request asked for, also where no link of
            // the element changed through SetSuccessor.
            ReleaseWaiter();
        }
    } catch (...) {
        // The flag has to be put back on the way out too, or each later notice would be held back
        // and the contents would no longer hear of changes.
        batching = oldBatching;
        throw;
    }
    batching = oldBatching;
    if (notify) {
        lowestChanged = std::min(lowestChanged, b);
        CMivoDocument* document = ChainDocument();
        // Mode 2 sends the notice directly instead of posting it, which is wanted while the
        // document is at a clone level of 1 or more.
        NotifyContents(lowestChanged, document && document->CloneLevel() >= 1 ? 2 : 0);
    }
    return notify;
}

// Serves an element that has no predecessor; SetProperty sends the other cases to ChangeSuccessor
// of the predecessor. A container that already belongs to this chain is refused before anything is
// merged, and an empty one merely clears the previous link.
bool CPipeline::ChangePredecessor(int16_t a, const TToken* container, bool hori) {
    const bool empty = !container || container->IsEmpty() || !**container;
    const TToken tenant = empty ? TToken() : TenantOf(*container);
    if (!tenant.IsEmpty() && *tenant == this) ThrowError(kStatusChainCircular);
    MergeTenant(this, tenant, true);
    CMivoComponent* component = AsChain(*tenant) ? nullptr : AsComponent(*tenant);
    if (!empty && component && !HasContents()) CheckComponentFlows(container);
    TAutoDeleteOff autoDelete(!HasContents() ? component : nullptr);
    if (empty) {
        SetPrevious(a, 0, 0);
    } else {
        const int16_t i = MakeElement(container, 0, hori, false);
        // If `a` was the head, this call also makes the new element the head, so the head needs no
        // separate step here. The forward link then completes the pair.
        SetPrevious(a, i, 0);
        SetSuccessor(i, hori, a);
        if (!HasContents() && component) InstallContents(TToken(component, nullptr));
    }
    CMivoDocument* document = ChainDocument();
    NotifyContents(a, document && document->CloneLevel() >= 1 ? 2 : 0);
    return true;
}

// Moves the part that starts at the successor out of this chain. A single element without
// successors is just deleted, which frees its container; a longer part becomes a new chain. No
// contents is installed in that new chain here, and the link that led to the part is left for the
// caller to clear.
void CPipeline::CopySection(int16_t, int16_t successor, const TToken* container, bool targetIsThis,
                            bool) {
    TPipeElement s;
    if (!GetAt(successor, nullptr, &s, true)) return;
    if (s.next <= 0 && s.hori <= 0) {
        Delete(successor, true, false);
        return;
    }
    // With the target in the cut-off part, the new chain stops before it.
    const int16_t stopAt = targetIsThis && container ? ElementOfContainer(*container) : 0;
    CMivoDocument* document = ChainDocument();
    CObject* found = document ? document->ComponentList() : nullptr;
    if (!CObject::IsA(found, kCComponentListClassTag)) ThrowError(kStatusMissing);
    auto* list = static_cast<CComponentList*>(found);
    // The new chain is made before any link is touched, so failing to find the list or to make the
    // chain leaves this one as it was.
    RClusterItem made =
        list->CreateComponent(document, kCPipelineClassTag, 0, nullptr, nullptr, nullptr);
    CPipeline* chain = AsChain(*made);
    if (!chain) ThrowError(kStatusMissing);
    if (stopAt > 0) {
        // The target stays here; the rest of its line goes along.
        TPipeElement t;
        GetAt(stopAt, nullptr, &t, true);
        if (t.prev > 0) {
            TPipeElement p;
            GetAt(t.prev, nullptr, &p, true);
            SetSuccessor(t.prev, p.hori == stopAt, 0);
        }
        // With the link to it cut and its own predecessor cleared, the target is out of reach of
        // the walk that collects the moved part and keeps its index here. The caller needs that
        // index for the link back.
        SetPrevious(stopAt, 0, 0);
    }
    AdoptTree(chain, this, successor, 0, false);
}

// ---- removing ----

void CPipeline::ResetHead() {
    // A head that is valid and not hidden stays. Otherwise the lowest index that has no
    // predecessor and is not hidden takes over, and the head remains 0 if there is none.
    if (ElementValid(head)) {
        TPipeElement e;
        GetAt(head, nullptr, &e, true);
        if (!(e.flags & kPipeEleHidden)) return;
    }
    head = 0;
    for (int32_t i = 1; i <= elements.Count() && !head; ++i) {
        TPipeElement e;
        // The hidden flag must be tested as well: Delete remembers the place of a hidden element
        // as a negated predecessor, and for a former head that is still 0.
        if (GetAt(static_cast<int16_t>(i), nullptr, &e, true) && e.prev == 0 &&
            !(e.flags & kPipeEleHidden))
            head = static_cast<int16_t>(i);
    }
    SetClusterDirty();
}

// Tells the container's owner and the contents that an element goes, without touching the links or
// the record itself. `detach` is false when the owner already knows, and `keep` leaves the
// container's address in the element so that it can be shown again.
void CPipeline::UnconnectElement(int16_t index, bool detach, bool keep) {
    TAddress address;
    TPipeElement e;
    if (!GetAt(index, &address, &e, true)) return;
    TToken containerToken;
    if (!address.IsEmpty()) address.GetAddressToken(&containerToken);
    CObject* host = address.IsEmpty() ? nullptr : address.Object();
    if (detach && host) {
        TAddress none;
        // The element loses its address before the owner is called, so whatever the owner asks of
        // the chain during the message no longer finds the container tied to this element. For a
        // hidden element the address is put back afterwards.
        elements.ReplaceAt(index, &none, nullptr);
        TAddress old = address;
        TValue target = CPipeline::AddressPointer(&old);
        TAddress kept;
        TValue keepOut = CPipeline::AddressPointer(&kept);
        TMessage message(kMsgDeInstallTenant, this, 0, keep ? 2 : 1, kElemContTarget, kEncodeCopy,
                         &target, kElemContHiddenTenant, kEncodeCopy, &keepOut);
        try {
            host->Message(&message);
        } catch (CException* x) {
            // An owner or contents that throws does not stop the removal: the caller goes on to
            // take the element out, and breaking off halfway would leave the links in disorder.
            x->Release();
        }
        if (keep) elements.ReplaceAt(index, &address, nullptr);
    }
    // A hidden element was already reported when it was hidden, so it is not reported to the
    // contents a second time when it goes for good.
    if (HasContents() && (chainFlags & kChainContentsInstalled) && !(e.flags & kPipeEleHidden)) {
        if (CObject* contents = contentsAddress.Object()) {
            TAddress self(this, 0);
            TAddress target = contentsAddress;
            TValue targetValue = CPipeline::AddressPointer(&target);
            TValue selfValue = CPipeline::AddressPointer(&self);
            TMessage message(kMsgDeInstallFromContainer, this, 0, 3, kElemContTarget, kEncodeCopy,
                             &targetValue, kElemElementIndex, kEncode32, kTypeInt16,
                             static_cast<uint32_t>(static_cast<uint16_t>(index)),
                             kElemChainContainer, kEncodeCopy, &selfValue);
            try {
                contents->Message(&message);
            } catch (CException* x) {
                x->Release();
            }
        }
    }
    CMivoDocument* document = ChainDocument();
    if (document && document->NotifyContainerChange() && !containerToken.IsEmpty()) {
        TMessage notice(kMsgContainerChanged, this, 0, 1, kElemContTarget, kEncodeCopy,
                        &containerToken);
        document->NotifyObservers(&notice, true);
    }
}

void CPipeline::DeleteSubTree(int16_t index, bool keep) {
    if (index <= 0) return;
    // The indexes are collected first because the loop below deletes the records the iterator
    // would still have to read.
    std::vector<int16_t> order;
    {
        std::unique_ptr<TPipelineIter> walk(PipelineIter(index, false, false, true));
        TPipeElement e;
        while (walk->PlusPlus(&e))
            order.push_back(walk->Current());
    }
    for (const int16_t at : order) {
        UnconnectElement(at, true, keep);
        DropRequests(at);
        if (keep) {
            TPipeElement e;
            GetAt(at, nullptr, &e, true);
            // Hidden elements of a subtree keep their positive links, unlike the single element
            // Delete hides. ShowSubTree depends on that to find its way through them.
            e.flags |= kPipeEleHidden;
            PutAt(at, e);
        } else {
            elements.DeleteAt(at);
        }
        // The head is merely cleared; choosing a new one is up to the caller, as AdoptTree does
        // with ResetHead.
        if (at == head) head = 0;
    }
    SetClusterDirty();
}

// Takes one element out and closes the gap. Say 3 follows 2 and has next 4 and hori 6: then 2 gets
// 4 as next and, if its hori is free, 6 as hori. If 2 already has a hori, the branch at 6 goes
// along with element 3. With `keep`, element 3 stays as a hidden record that holds -2, -4 and -6
// as its former neighbours.
void CPipeline::Delete(int16_t a, bool detach, bool keep) {
    TPipeElement e;
    if (!GetAt(a, nullptr, &e, true)) return;
    const int16_t p = e.prev;
    int16_t notifyFrom = -1;
    UnconnectElement(a, detach, keep);
    // An element that leaves the flow gets no successor: its requests are answered no more,
    // and a hidden one shown again asks anew.
    DropRequests(a);
    // Notifying owner and contents and dropping the requests can change the record, so the copy
    // read at the start is no longer good enough to write back.
    GetAt(a, nullptr, &e, true);
    auto handOn = [](int16_t& own, int16_t& theirs) {
        // A positive link goes to the predecessor when its slot is free; negatives are dropped.
        if (own > 0 && theirs == 0) {
            theirs = own;
            // The sign records what became of the link: negative means the successor lives on
            // under another element, positive means it still hangs here and is removed with this
            // one. The loop further down acts on exactly that difference.
            own = static_cast<int16_t>(-own);
        } else if (own < 0) {
            own = 0;
        }
    };
    // An element that is already hidden was taken out of the line before. Its negative links name
    // elements that now belong elsewhere and must not be touched, whereas a positive one still
    // names a hidden subtree that has to go with it.
    if (e.flags & kPipeEleHidden) {
        if (e.next < 0) e.next = 0;
        if (e.hori < 0) e.hori = 0;
    } else if (p > 0 && ElementValid(p)) {
        notifyFrom = p;
        TPipeElement pe;
        GetAt(p, nullptr, &pe, true);
        if (pe.next == a) {
            pe.next = e.next;
            // The chain's exit goes back to the element before: the flow leaves the chain there.
            if (e.next < 0 && (e.flags & kPipeEleExit)) {
                pe.flags |= kPipeEleExit;
                e.flags = static_cast<uint16_t>(e.flags & ~kPipeEleExit);
            }
            e.next = e.next < 0 ? 0 : static_cast<int16_t>(-e.next);
            handOn(e.hori, pe.hori);
        } else {
            pe.hori = e.hori;
            e.hori = e.hori < 0 ? 0 : static_cast<int16_t>(-e.hori);
            handOn(e.next, pe.next);
        }
        PutAt(p, pe);
    } else {
        if (e.next < 0) e.next = 0;
        if (e.hori < 0) e.hori = 0;
        // For the head the next element takes over and a hori branch is removed with the old head.
        // The branch gets to be the head only when there is no next.
        if (e.next > 0) {
            head = e.next;
            e.next = static_cast<int16_t>(-e.next);
        } else if (e.hori > 0) {
            head = e.hori;
            e.hori = static_cast<int16_t>(-e.hori);
        } else {
            head = 0;
        }
        notifyFrom = head;
    }
    for (const int16_t link : {e.next, e.hori}) {
        if (link > 0) DeleteSubTree(link, keep);
        if (link < 0) SetPrevious(static_cast<int16_t>(-link), p > 0 ? p : 0, 0);
    }
    if (keep) {
        e.flags |= kPipeEleHidden;
        // The negated predecessor keeps the place for Show. A former head stores 0, which Show
        // reads as "back to the front".
        e.prev = static_cast<int16_t>(-e.prev);
        PutAt(a, e);
    } else {
        elements.DeleteAt(a);
    }
    // No back link may name the element that went; exits stay.
    for (int32_t i = 1; i <= elements.Count(); ++i) {
        TPipeElement o;
        if (!GetAt(static_cast<int16_t>(i), nullptr, &o, true) || (o.flags & kPipeEleExit))
            continue;
        bool changed = false;
        for (int16_t* link : {&o.next, &o.hori})
            if (*link == -a) {
                *link = 0;
                changed = true;
            }
        if (changed) PutAt(static_cast<int16_t>(i), o);
    }
    // The notice goes out when the links are complete again, naming the predecessor or the new
    // head. With neither there is no element left to name, and nothing is sent.
    if (notifyFrom > 0) NotifyContents(notifyFrom, 0);
    SetClusterDirty();
}

// Puts a hidden element back by undoing what Delete did to its neighbours. For element 3 with -2,
// -4 and -6, element 2 gets 3 as next and loses the hori it had taken over, then 4 and 6 get 3 as
// predecessor again. The element's container is not installed here; HideForUndo does that when it
// is needed.
void CPipeline::Show(int16_t a, bool) {
    TPipeElement e;
    if (!GetAt(a, nullptr, &e, true)) return;
    // An element linked after the predecessor while this one was away follows this one.
    int16_t taken = 0;
    if (e.prev < 0) {
        e.prev = static_cast<int16_t>(-e.prev);
        TPipeElement pe;
        if (!(e.flags & kPipeEleGroupStart) && GetAt(e.prev, nullptr, &pe, true)) {
            // The flag set when the element was made tells which of the predecessor's two links it
            // goes back into, since the hidden record itself holds just the predecessor's number.
            if (e.flags & kPipeEleMadeHori) {
                pe.hori = a;
                // A negative link shows that the predecessor took the branch over, so its slot is
                // cleared. Otherwise the branch would hang from two elements at once.
                if (e.next < 0) pe.next = 0;
            } else {
                // The exit the element gave its predecessor comes back to it.
                if (pe.next < 0 && (pe.flags & kPipeEleExit) && e.next == 0) {
                    e.next = pe.next;
                    e.flags |= kPipeEleExit;
                    pe.flags = static_cast<uint16_t>(pe.flags & ~kPipeEleExit);
                }
                if (pe.next > 0 && pe.next != a && e.next == 0) taken = pe.next;
                pe.next = a;
                if (e.hori < 0) pe.hori = 0;
            }
            PutAt(e.prev, pe);
        }
    } else {
        head = a;
    }
    auto restore = [&](int16_t& link, uint16_t stop, bool exit) {
        if (e.flags & stop) return;
        if (link > 0) {
            // A link that stayed positive leads to a subtree that was hidden together with this
            // element, so it is brought back as a whole.
            ShowSubTree(link);
        } else if (link < 0 && !exit) {
            link = static_cast<int16_t>(-link);
            SetPrevious(link, a, 0);
        }
    };
    restore(e.next, kPipeEleStopNext, (e.flags & kPipeEleExit) != 0);
    restore(e.hori, kPipeEleStopHori, false);
    if (taken) {
        e.next = taken;
        SetPrevious(taken, a, 0);
    }
    e.flags = static_cast<uint16_t>(e.flags & ~kPipeEleHidden);
    // Changes to this element are gathered in the local copy and written once, after the
    // neighbours are done. An earlier write would miss the links restored above.
    PutAt(a, e);
    SetClusterDirty();
    NotifyContents(e.prev > 0 ? e.prev : a, 0);
}

void CPipeline::ShowSubTree(int16_t index) {
    // Branches wait on a stack while the line of next links is followed to its end. The step count
    // runs across all branches, so the walk ends even if links formed a ring.
    std::vector<int16_t> branches{index};
    int32_t steps = 0;
    while (!branches.empty()) {
        int16_t at = branches.back();
        branches.pop_back();
        while (at > 0 && steps++ < kPipeChainEnd) {
            TAddress container;
            TPipeElement e;
            if (!GetAt(at, &container, &e, true)) break;
            e.flags = static_cast<uint16_t>(e.flags & ~kPipeEleHidden);
            PutAt(at, e);
            TToken token;
            if (!container.IsEmpty()) container.GetAddressToken(&token);
            if (!token.IsEmpty()) {
                TAddress installed;
                try {
                    // DeleteSubTree made the containers let go of their elements, so each one has
                    // to be installed again, and the owner may answer with a new address that
                    // replaces the stored one.
                    InstallEleInContainer(at, &token, false, &installed);
                    if (!installed.IsEmpty()) elements.ReplaceAt(at, &installed, nullptr);
                } catch (CException* x) {
                    x->Release(); // that container stays without the element
                }
            }
            if (e.hori > 0 && !(e.flags & kPipeEleStopHori)) branches.push_back(e.hori);
            at = (e.flags & kPipeEleStopNext) ? 0 : e.next;
        }
    }
    SetClusterDirty();
}

// Handles a container owner's request to hide, show or remove the element of its container. An
// index of 0 or less, an element that does not exist, hiding one already hidden or showing one
// that is not hidden all answer 0 and change nothing.
int32_t CPipeline::HideForUndo(int16_t a, int32_t mode) {
    TAddress container;
    TPipeElement e;
    if (a <= 0 || !GetAt(a, &container, &e, true)) return 0;
    CObject* owner = container.IsEmpty() ? nullptr : container.Object();
    // Asks the container's owner to let the element go, keeping its place when asked.
    auto deInstall = [&](TAddress* keep) {
        if (!owner) return;
        TAddress target = container;
        TValue targetValue = CPipeline::AddressPointer(&target);
        TValue keepValue = CPipeline::AddressPointer(keep);
        // With no address to keep, the count of 1 leaves the second entry out of the message, so
        // the null pointer is not passed to the owner.
        TMessage message(kMsgDeInstallTenant, this, 0, keep ? 2 : 1, kElemContTarget, kEncodeCopy,
                         &targetValue, kElemContHiddenTenant, kEncodeCopy, &keepValue);
        const int32_t status = owner->Message(&message);
        // A refusal by the owner throws before the element's links have been changed.
        if (status < 0) ThrowError(status);
    };
    switch (mode) {
    case kTenantHide:
    case kTenantHideDeInstall:
        if (e.flags & kPipeEleHidden) return 0;
        if (mode == kTenantHideDeInstall) {
            TAddress kept;
            deInstall(&kept);
            GetAt(a, nullptr, &e, true);
            // The flag remembers that the container was made to let go, as opposed to being hidden
            // along with its element. Showing the element later installs it in the container again
            // only when this flag is set.
            e.flags |= kPipeEleTenantRemoved;
            PutAt(a, e);
            if (!kept.IsEmpty()) elements.ReplaceAt(a, &kept, nullptr);
        }
        // `detach` is false because the container has been dealt with by now: either its owner
        // made this request, or it has just been asked to let the element go.
        Delete(a, false, true);
        // With the last visible element gone the chain has no head, and the chain as a whole is
        // hidden too. Showing an element first makes the chain visible again.
        if (head == 0) ShowHide(false);
        return 0;
    case kTenantShow: {
        if (!(e.flags & kPipeEleHidden)) return 0;
        if (ComponentFlags() & kCompHidden) ShowHide(true);
        Show(a, false);
        GetAt(a, &container, &e, true);
        if (e.flags & kPipeEleTenantRemoved) {
            TToken token;
            if (!container.IsEmpty()) container.GetAddressToken(&token);
            TAddress installed;
            InstallEleInContainer(a, &token, false, &installed);
            GetAt(a, nullptr, &e, true);
            e.flags = static_cast<uint16_t>(e.flags & ~kPipeEleTenantRemoved);
            PutAt(a, e);
            if (!installed.IsEmpty()) elements.ReplaceAt(a, &installed, nullptr);
        }
        return 0;
    }
    case kTenantRemove:
        deInstall(nullptr);
        Delete(a, false, false);
        LetGoWhenEmpty();
        return 0;
    default:
        return 0;
    }
}

// Gives up a chain of one element and puts its contents back into that element's container. The
// order matters: the contents leaves the chain first, then the container lets the element go, and
// only then can the contents be installed there.
void CPipeline::DeleteLastElement() {
    const bool hadContents = HasContents();
    TToken contentsToken;
    CMivoComponent* contents = Contents();
    std::unique_ptr<TAutoDeleteOff> autoDelete;
    if (hadContents) {
        // Between leaving the chain and reaching the container the contents is shown nowhere, so
        // its auto-delete stays off until the end of this method.
        autoDelete = std::make_unique<TAutoDeleteOff>(contents);
        if (contents) contentsToken = TToken(contents, nullptr);
        DeInstallContents(false);
    }
    TAddress former;
    const int16_t first = head;
    GetAt(first, &former, nullptr, true);
    // The container's token is taken before Delete, which clears or removes the address it comes
    // from.
    TToken formerToken;
    if (!former.IsEmpty()) former.GetAddressToken(&formerToken);
    // When there was contents the element is kept as a hidden record instead of being deleted;
    // without contents it goes for good.
    Delete(first, true, hadContents);
    if (hadContents && contents && !formerToken.IsEmpty()) {
        // The contents moves into the former head's container itself.
        TMessage message(kMsgInstallInContainer, this, 0, 2, kElemDirectObject, kEncodeCopy,
                         &contentsToken, kElemChainContainer, kEncodeCopy, &formerToken);
        const int32_t status = contents->Message(&message);
        if (status < 0) ThrowError(status);
    }
}

// Hidden elements count as valid here, so a chain that an undo could still bring back keeps its
// contents. The answer is true only when contents was really let go.
bool CPipeline::LetGoWhenEmpty() {
    for (int16_t i = 1; i <= ElementCount(); ++i)
        if (ElementValid(i)) return false;
    CMivoComponent* contents = Contents();
    if (!contents) return false;
    DeInstallContents(false);
    // The use the chain held of its contents goes with it (and the contents with that use when
    // it was the last, so nothing of it is touched after); a contents shown elsewhere, or held
    // by an undo, stays.
    CContainers* slots = contents->Containers();
    Sorvex::IItemRecord* item = contents->ClusterItem();
    if ((contents->ComponentFlags() & kCompAutoDelete) && (!slots || slots->IsEmpty()) && item &&
        item->StoredUseCount() > 0)
        item->ChangeUseCount(false);
    return true;
}

// ---- contents ----

CMivoComponent* CPipeline::Contents() const {
    return contentsAddress.IsEmpty() ? nullptr : AsComponent(contentsAddress.Object());
}

// Offers the chain to the component as its container. The contents address is not set here:
// AcceptContents stores it when the component's install message reaches the chain. Installing the
// contents it already has answers false and changes nothing.
bool CPipeline::InstallContents(const TToken& contents) {
    CObject* object = *contents;
    CMivoComponent* component = AsComponent(object);
    if (!component) ThrowError(kStatusBadParameter);
    if (component == Contents()) return false;
    if (HasContents()) DeInstallContents(false);
    // The data areas start empty for the new contents.
    const uint8_t zero[kPipeContentsBytes] = {};
    const int16_t size = contentsDataSize;
    // The size is raised to the full area for the loop so that all bytes are cleared, whatever
    // size the former contents used, and is then put back.
    contentsDataSize = kPipeContentsBytes;
    for (int32_t i = 1; i <= elements.Count(); ++i)
        SetContentsDataAt(static_cast<int16_t>(i), zero);
    contentsDataSize = size;
    TToken self(this, nullptr);
    TMessage message(kMsgInstallInContainer, this, 0, 2, kElemDirectObject, kEncodeCopy, &contents,
                     kElemChainContainer, kEncodeCopy, &self);
    const int32_t status = component->Message(&message);
    if (status < 0) ThrowError(status);
    TValue flow;
    if (contents.GetProperty(kPropFlowDirections, &flow, 0, false) == 0)
        chainFlags |= static_cast<uint16_t>(flow.payload & (kChainFlowsNext | kChainFlowsHori));
    else
        chainFlags = static_cast<uint16_t>(chainFlags & ~(kChainFlowsNext | kChainFlowsHori));
    // Views made for the former contents are dropped before the change is announced, so the next
    // display starts from the new one.
    RemoveViews(0);
    SetClusterDirty();
    Changed(0, false);
    return true;
}

// With `caution` the contents first gets a separate message ahead of the actual one. Answers false
// when there is no contents.
bool CPipeline::DeInstallContents(bool caution) {
    if (!HasContents()) return false;
    TAddress old = contentsAddress;
    // The chain forgets the address before it calls the contents, and the messages use the copy. A
    // call that comes back to the chain during the message thus no longer finds the old contents
    // in place.
    contentsAddress = TAddress();
    CObject* contents = old.Object();
    if (contents && caution) {
        TValue oldValue = CPipeline::AddressPointer(&old);
        TMessage message(kMsgDeInstallFromContainerCaution, this, 0, 1, kElemContTarget,
                         kEncodeCopy, &oldValue);
        contents->Message(&message);
    }
    RemoveViews(0);
    if (contents) {
        TAddress self(this, 0);
        TValue oldValue = CPipeline::AddressPointer(&old);
        TValue selfValue = CPipeline::AddressPointer(&self);
        // The same message is used as for a single element in UnconnectElement. Here it carries no
        // element index, as it concerns the whole chain.
        TMessage message(kMsgDeInstallFromContainer, this, 0, 2, kElemContTarget, kEncodeCopy,
                         &oldValue, kElemChainContainer, kEncodeCopy, &selfValue);
        const int32_t status = contents->Message(&message);
        if (status < 0) ThrowError(status);
    }
    chainFlags = static_cast<uint16_t>(chainFlags & ~kChainContentsInstalled);
    SetClusterDirty();
    Changed(0, false);
    return true;
}

// Tells the contents from which element on the chain has changed; 0 stands for the whole chain.
// Mode 0 posts the notice if an application is running, any other mode sends it at once.
void CPipeline::NotifyContents(int16_t first, int16_t mode) {
    if (!HasContents()) {
        InvalidateViews(0);
        return;
    }
    // A change from the start (0) lies on every line.
    if (first > 0 && (chainFlags & kChainFlowsNext) && !IsDirectSuccessor(first, head, false))
        return;
    // Contents that flows along one direction is not concerned by an element off that line from
    // the head, so such a change ends here. With both flow flags set, an element has to lie on
    // both lines to be reported.
    if (first > 0 && (chainFlags & kChainFlowsHori) && !IsDirectSuccessor(first, head, true))
        return;
    if (batching) {
        lowestChanged = std::min(lowestChanged, first);
        return;
    }
    CObject* contents = contentsAddress.Object();
    if (!contents) return;
    TAddress target = contentsAddress;
    IApplicationHooks* application = RunningApplication();
    const bool posted = mode == 0 && application;
    // A posted notice is read after this frame is gone: it carries its own copy of the address.
    TValue targetValue;
    if (posted)
        target.ToValue(&targetValue);
    else
        targetValue = CPipeline::AddressPointer(&target);
    TMessage message(kMsgPipelineChanged, this, 0, 2, kElemContTarget, kEncodeCopy, &targetValue,
                     kElemElementIndex, kEncode32, kTypeInt16,
                     static_cast<uint32_t>(static_cast<uint16_t>(first)));
    if (posted)
        application->PostNotification(&message, contents);
    else
        contents->Message(&message);
    lowestChanged = kPipeChainEnd;
}

// ---- messages ----

namespace {

// A component installs itself as the chain's contents: the chain is its one container.
uintptr_t MsgInstallTenant(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const TAddress* tenant = CPipeline::AddressIn(message, kElemContSlotAddress);
    TAddress* installedAt = CPipeline::AddressIn(message, kElemContTenantAddress);
    if (!tenant || tenant->IsEmpty()) ThrowError(kStatusMissing);
    // The address is stored before the notice goes out, since NotifyContents sends nothing without
    // contents.
    chain->AcceptContents(*tenant);
    if (installedAt) *installedAt = TAddress(chain, 0);
    chain->NotifyContents(0, 0);
    return 0;
}

uintptr_t MsgPipeChanged(CObject* self, TMessage* message) {
    TempRef<TValue> first(message->LookupElement(kElemElementIndex));
    // A change reported to the chain is handed on to its contents. A message without an index
    // counts as a change from the start.
    static_cast<CPipeline*>(self)->NotifyContents(
        first ? static_cast<int16_t>(first->payload) : int16_t{0}, 0);
    return 0;
}

} // namespace

void CPipeline::AcceptContents(const TAddress& tenant) {
    // Accepting the same address again must not take the contents out first, so only a different
    // one is removed.
    if (HasContents() && !(contentsAddress == tenant)) DeInstallContents(false);
    contentsAddress = tenant;
    SetClusterDirty();
}

// ---- link properties ----

int32_t CPipeline::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // Setting this property is ignored and answers 0; an exit is set through its id below.
    if (tag == kPropExit) return 0;
    if (tag == kPropExitId) {
        TPipeTokenData part;
        ResolvePartCode(parameter, &part);
        // Without a parameter no element is named, and kPipeChainEnd stands in as an index that
        // the checks for a valid element turn down.
        const int16_t i = parameter ? part.index : kPipeChainEnd;
        if (!value || !ElementValid(i) || !SetExitId(i, static_cast<int16_t>(value->payload)))
            return 0;
        TMessage changed(kMsgChanged, this, 0, 0);
        NotifyObservers(&changed, true);
        return kStatusFlagChanged;
    }
    if (tag == kPropAutoExtend) {
        const uint16_t now = value && value->payload
                                 ? static_cast<uint16_t>(chainFlags | kChainAutoExtend)
                                 : static_cast<uint16_t>(chainFlags & ~kChainAutoExtend);
        if (now == chainFlags) return 0;
        chainFlags = now;
        SetClusterDirty();
        TMessage changed(kMsgChanged, this, 0, 0);
        NotifyObservers(&changed, true);
        return kStatusFlagChanged;
    }
    const bool successor = tag == kPropSuccessor || tag == kPropHoriSuccessor;
    const bool predecessor = tag == kPropPredecessor || tag == kPropHoriPredecessor;
    if (!successor && !predecessor) return CMivoComponent::SetProperty(tag, value, parameter);
    const bool hori = tag == kPropHoriSuccessor || tag == kPropHoriPredecessor;
    // A slave follows its master chain: its links are the master's to change.
    if (IsSlave() && CObject::IsA(TAddress(masterRef.Record(), 0).Object(), kCMasterPipeClassTag))
        ThrowError(kStatusChainIsSlave);
    TPipeTokenData part;
    ResolvePartCode(parameter, &part);
    const int16_t i = parameter ? part.index : kPipeChainEnd;
    TToken target;
    if (value && TToken::IsToken(value)) target = *static_cast<const TToken*>(value);
    const TToken* container = target.IsEmpty() ? nullptr : &target;
    bool reported = false;
    if (successor) {
        // Index 0 is allowed for a successor and means "before the head", which makes the
        // container the new start of the chain.
        if (i != 0 && !ElementValid(i)) return kStatusRefused;
        reported = ChangeSuccessor(i, container, hori);
    } else {
        TPipeElement e;
        if (!GetAt(i, nullptr, &e, true)) return kStatusRefused;
        if (e.prev > 0) {
            TPipeElement p;
            GetAt(e.prev, nullptr, &p, true);
            // Setting the predecessor of an element that has one is the same as changing that
            // predecessor's successor. If 5 follows 2, a new container goes between them, and an
            // empty value cuts 5 off. The request is refused when 5 hangs from 2 in the other
            // direction than the one asked for.
            if ((hori ? p.hori : p.next) != i) return kStatusRefused;
            reported = ChangeSuccessor(e.prev, container, hori);
        } else {
            reported = ChangePredecessor(i, container, hori);
        }
    }
    IncDirty();
    TMessage changed(kMsgChanged, this, 0, 0);
    NotifyObservers(&changed, true);
    // Contents redraws itself after the notice. Without contents there is nobody to do so, and the
    // chain's own views are invalidated.
    if (reported && !HasContents()) InvalidateViews(0);
    return kStatusFlagChanged;
}

// ---- building from a list of containers ----

namespace {

// Carries the state of both passes over the list: the first fills in the choice of contents, the
// second uses `prev` as the element the next container follows.
struct TDataListParams {
    CMivoComponent* contents = nullptr; // the contents chosen in the collecting pass
    bool collect = false;               // whether a contents is to be chosen
    bool chosen = false;
    bool merge = false; // several containers show different contents that are not empty
    bool contentsEmpty = false;
    int16_t prev = 0;
    bool check = true;
};

// Whether the component holds nothing (one that does not say is taken as holding something).
bool IsEmptyComponent(CMivoComponent* component) {
    // No component at all counts as empty, so a container that shows nothing does not get in the
    // way of choosing contents.
    if (!component) return true;
    TValue answer;
    TToken token(component, nullptr);
    return token.GetProperty(kPropIsEmpty, &answer, 0, false) == 0 && answer.payload != 0;
}

// Walks the list in one of two passes: without `create` it just checks and chooses contents, with
// it the elements are made. A nested list turns the direction and hangs from the element before
// it. For A, {B, C}, D this gives A hori B, B hori C and A next D. The first element made is
// answered.
int16_t DoOneDataList(CPipeline* chain, const TValue* list, bool hori, bool create,
                      TDataListParams* params, int depth) {
    if (!list || list->typeId != kTypeValueList) return 0;
    const auto* entries = static_cast<const TValueList*>(list);
    int16_t first = 0;
    for (int32_t n = 1; n <= entries->ElementCount(); ++n) {
        TempRef<TValue> entry(entries->NthElement(n));
        if (!entry) continue;
        int16_t made = 0;
        if (entry->typeId == kTypeValueList) {
            if (depth > kMaxDataListDepth) ThrowError(kStatusBadParameter);
            // The predecessor is put back after the nested list, so the next entry follows the
            // element before the branch and not the branch's last one.
            const int16_t kept = params->prev;
            made = DoOneDataList(chain, entry.Get(), !hori, create, params, depth + 1);
            params->prev = kept;
        } else if (TToken::IsToken(entry.Get())) {
            const auto* token = static_cast<const TToken*>(entry.Get());
            if (!create) {
                // A container that shows another chain stays that chain's: the list is refused
                // before anything changes, as a link into it is.
                const TToken tenant = TenantOf(*token);
                if (CPipeline* other = AsChain(*tenant); other && other != chain)
                    ThrowError(other->IsSlave() ? kStatusChainIsSlave : kStatusNotChainable);
                // A chain that has contents keeps it, so what the listed containers show plays no
                // part; the test against other chains above still applies.
                if (!params->collect) continue;
                CMivoComponent* c = AsChain(*tenant) ? nullptr : AsComponent(*tenant);
                const bool empty = IsEmptyComponent(c);
                // The first container's component is taken even if it is empty or missing, and the
                // first one that holds something replaces it. With an empty one, then T, then U,
                // the choice is T, and U sets `merge`, which makes InitializeData refuse the list.
                if (!params->chosen) {
                    params->chosen = true;
                    params->contents = c;
                    params->contentsEmpty = empty;
                } else if (!empty && c != params->contents) {
                    if (params->contentsEmpty) {
                        params->contents = c;
                        params->contentsEmpty = false;
                    } else {
                        params->merge = true;
                    }
                }
                continue;
            }
            made = chain->MakeElement(token, params->prev, hori, params->check);
            // A result of 0 means the container was already in the chain, for instance because it
            // is listed twice. The predecessor then stays the same, and the next entry follows the
            // last element really made.
            if (made != 0) {
                if (params->prev != 0) chain->SetSuccessor(params->prev, hori, made);
                params->prev = made;
            }
        }
        if (create && first == 0) first = made;
    }
    return first;
}

} // namespace

// Builds the chain anew from a list of containers, nested lists being branches. The elements the
// chain had are removed, so a missing list leaves a chain without elements. Contents the chain
// already has stays and flows through the new elements.
void CPipeline::InitializeData(const TValue* list) {
    TDataListParams params;
    // The list is looked through before anything changes: the contents chosen when the chain
    // has none yet, and what it may not take.
    params.collect = !HasContents();
    DoOneDataList(this, list, false, false, &params, 0);
    if (params.collect) {
        // Merging the data of several texts into one comes with the contents' own work; until
        // then such a chain is refused before anything changes.
        if (params.merge) ThrowError(kStatusNotAvailable);
        if (params.contents && !Chainable(params.contents)) ThrowError(kStatusNotChainable);
    }
    // The list is taken: the undo history does not survive the chain built anew. A list refused
    // above leaves it.
    if (CMivoDocument* document = ChainDocument()) document->KillUndo();
    // The chosen component loses its place when its container takes up the chain, and gets a new
    // one only with InstallContents near the end.
    TAutoDeleteOff autoDelete(params.contents);
    for (int16_t i = 1; i <= ElementCount(); ++i) {
        if (!ElementValid(i)) continue;
        UnconnectElement(i, true, false);
        DropRequests(i);
        elements.DeleteAt(i);
    }
    // The deleted elements leave the head naming nothing valid. It is cleared first so that
    // nothing called while the new elements are made can follow it.
    head = 0;
    params.collect = false;
    params.prev = 0;
    head = DoOneDataList(this, list, false, true, &params, 0);
    SetClusterDirty();
    if (params.contents) InstallContents(TToken(params.contents, nullptr));
    autoDelete.Restore();
    NotifyContents(0, 0);
}

// ---- cutting by message ----

namespace {

// Cuts the links the flags name of every element token among the targets; the undo history
// goes before and after.
uintptr_t MsgCutPipeline(CObject* self, TMessage* message) {
    // A query must not cut anything, and this handler is registered for it too.
    if (message->IsQuery()) return 0;
    auto* chain = static_cast<CPipeline*>(self);
    auto flag = [&](uint32_t key) {
        TempRef<TValue> v(message->LookupElement(key));
        return v && v->payload != 0;
    };
    const bool cutHori = flag(kElemCutHoriSuccessor);
    const bool cutNext = flag(kElemCutSuccessor);
    const bool cutPrev = flag(kElemCutPredecessor);
    CMivoDocument* document = static_cast<CMivoDocument*>(chain->Document());
    if (document) document->KillUndo();
    TempRef<TValue> targets(message->LookupElement(kElemDirectObject));
    std::vector<TToken> tokens;
    if (targets && TToken::IsToken(targets.Get())) {
        // The targets are copied into a list of tokens first, so one token and a list of them are
        // handled by the same loop.
        tokens.push_back(*static_cast<const TToken*>(targets.Get()));
    } else if (targets && targets->typeId == kTypeValueList) {
        const auto* list = static_cast<const TValueList*>(targets.Get());
        for (int32_t n = 1; n <= list->ElementCount(); ++n) {
            TempRef<TValue> one(list->NthElement(n));
            if (one && TToken::IsToken(one.Get()))
                tokens.push_back(*static_cast<const TToken*>(one.Get()));
        }
    }
    // An empty value reaches SetProperty as "no container", which is how a link is cut. The cuts
    // thus go through the same checks, including the one for slaves.
    const TValue none;
    for (const TToken& token : tokens) {
        // Tokens of other objects are passed over silently; the chain cuts only its own elements.
        if (*token != chain) continue;
        const TValue* part = token.PartCode();
        if (cutHori) chain->SetProperty(kPropHoriSuccessor, &none, part);
        if (cutNext) chain->SetProperty(kPropSuccessor, &none, part);
        if (cutPrev) chain->SetProperty(kPropPredecessor, &none, part);
    }
    if (document) document->KillUndo();
    return 0;
}

// A container owner's requests about one element: hidden or shown for undo, gone with its
// container, or moved to another container. Addresses that name no element of the chain are
// the component's own.
uintptr_t MsgHideForUndo(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    // The status hands the message on to the component's own handling, for addresses that name the
    // chain as a whole. A message without a mode hides the element.
    if (at <= 0) return static_cast<uintptr_t>(kStatusPassToBase);
    TempRef<TValue> mode(message->LookupElement(kElemHideKind));
    return static_cast<uintptr_t>(
        chain->HideForUndo(at, mode ? static_cast<int32_t>(mode->payload) : kTenantHide));
}

uintptr_t MsgDeInstallFromContainer(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    if (at <= 0) return static_cast<uintptr_t>(kStatusPassToBase);
    if (chain->ElementValid(at)) {
        // The container itself is going, so its owner is not asked to let the element go. If this
        // was the last element, the chain also gives up its contents.
        chain->Delete(at, false, false);
        chain->LetGoWhenEmpty();
    }
    return 0;
}

uintptr_t MsgChangeContainer(CObject* self, TMessage* message) {
    auto* chain = static_cast<CPipeline*>(self);
    const int16_t at = chain->ResolveAddr(CPipeline::AddressIn(message, kElemContTarget));
    if (at <= 0) return static_cast<uintptr_t>(kStatusPassToBase);
    if (TAddress* moved = CPipeline::AddressIn(message, kElemNewTenantAddress)) {
        // Only the address changes: links, flags and extent stay, so the element keeps its place
        // in the flow under the new container.
        chain->Elements()->ReplaceAt(at, moved, nullptr);
        chain->SetClusterDirty();
    }
    return 0;
}

} // namespace

// Binds the handlers to the chain's class. A handler that answers kStatusPassToBase leaves the
// message to the component's own one, so chains can also act as ordinary components.
void CPipeline::RegisterMessages() {
    RegisterMessageMethod(&sClass, kMsgInstallTenant, &MsgInstallTenant);
    RegisterMessageMethod(&sClass, kMsgHideTenantForUndo, &MsgHideForUndo);
    RegisterMessageMethod(&sClass, kMsgDeInstallFromContainer, &MsgDeInstallFromContainer);
    RegisterMessageMethod(&sClass, kMsgChangeContainer, &MsgChangeContainer);
    RegisterMessageMethod(&sClass, kMsgPipelineChanged, &MsgPipeChanged);
    // Under the tag that takes every form of the message, the query too.
    RegisterMessageMethod(&sClass, kMsgCutPipeline & ~0xFu, &MsgCutPipeline);
}
