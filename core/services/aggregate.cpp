/*
 * Answers interface requests for a group of members and keeps the reference counts balanced while
 * doing so. AcquireInterface tries the cache first; on a miss Resolve collects the members' offers
 * in a candidate list, lets them negotiate, and Choose picks one or has a dispatcher combine
 * several. The cache, the aggregatee pointers and refCount are tied together: a kept pointer that
 * counts on the aggregate has its count subtracted, and it must be added back before the release.
 * Membership changes clear the cache first, since old answers may no longer hold.
 */
#include "core/services/aggregate.h"

#include "core/services/aggregate_dispatchers.h"
#include "core/kernel/exception.h"
#include "core/services/interface_candidates.h"

namespace Sorvex {

XAggregate::XAggregate() : firstAggregateeFetched(true) {}

XAggregate::XAggregate(IAggregateeUnknown* first, IAggregate** where)
    : firstAggregateeFetched(false) {
    if (where) *where = this;
    if (first)
        AppendMember(first, false); // its IAggregatee is fetched at the first cache miss
    else
        firstAggregateeFetched = true;
}

XAggregate::~XAggregate() {
    // The order matters: cached pointers and aggregatees are interfaces of the members, so they
    // are let go while the members are still referenced.
    ClearCache(true);
    for (TMemberNode& node : members)
        ReleaseAggregatee(node);
    // Last added first; a node leaves the list before its member is released.
    while (!members.empty()) {
        IAggregateeUnknown* member = members.back().member;
        members.pop_back();
        if (members.empty()) firstAggregateeFetched = true;
        member->Release();
    }
}

XAggregate::TMemberNode* XAggregate::FindNode(IAggregateeUnknown* member) {
    for (TMemberNode& node : members)
        if (node.member == member) return &node;
    return nullptr;
}

// The references the member gathered before it joined now count on the aggregate; the node
// keeps the member at a count of 1.
void XAggregate::AppendMember(IAggregateeUnknown* member, bool fetchAggregatee) {
    // Example: a member with a count of 3 gets 4 from AddRef, so refCount grows by 3 and three
    // releases leave the member at 1. Those three outside references are now carried by the
    // aggregate.
    if (!member) ThrowError(kStatusMissing);
    members.push_back({member, nullptr, false});
    TMemberNode& node = members.back();
    int32_t count = member->AddRef();
    refCount += count - 1;
    for (int32_t i = 1; i < count; ++i)
        member->Release();
    if (fetchAggregatee) FetchAggregatee(node);
}

void XAggregate::FetchAggregatee(TMemberNode& node) {
    if (node.aggregatee) return;
    bool ownCount = false;
    // The acquired reference is kept in the node. If it counts on the aggregate, the decrement
    // below cancels it; otherwise the aggregate would hold itself alive.
    IVLUnknown* aggregatee = node.member->AcquireInterface(IID_IAggregatee, &ownCount);
    if (!aggregatee) return;
    node.aggregatee = static_cast<IAggregatee*>(aggregatee);
    node.aggregateeOwnCount = ownCount;
    if (!ownCount) --refCount;
}

void XAggregate::ReleaseAggregatee(TMemberNode& node) {
    IAggregatee* aggregatee = node.aggregatee;
    if (!aggregatee) return;
    // Cleared before the release, so a nested call no longer sees the pointer. The count is taken
    // back first because this Release then lowers the aggregate's own count.
    node.aggregatee = nullptr;
    if (!node.aggregateeOwnCount) ++refCount;
    aggregatee->Release();
}

void XAggregate::ClearCache(bool final) {
    // Takes back one count per entry that lacks its own count, null entries included. With 5
    // entries, 1 of them own-counted and 1 null, refCount rises by 4; three releases lower it by
    // 3, and the null entry's surplus is subtracted after the loop, for a net change of 0.
    refCount += static_cast<int32_t>(cache.size()) - ownCounted;
    ownCounted = 0;
    std::map<TGUID, IVLUnknown*> cleared;
    cleared.swap(cache); // a release that asks the aggregate again finds an empty cache
    int32_t nullEntries = 0;
    for (auto& entry : cleared) {
        if (entry.second)
            entry.second->Release();
        else
            ++nullEntries;
    }
    refCount -= nullEntries;
    // Negotiating parts are told only after the cached pointers are gone; `final` is true only
    // when the destructor calls.
    for (TMemberNode& node : members)
        if (node.aggregatee) node.aggregatee->DetachInterfaces(final);
}

IVLUnknown* XAggregate::AcquireInterface(const TGUID& iid) {
    // These two are answered by the aggregate itself and never by a member, which gives the group
    // one identity.
    if (iid == IID_IVLUnknown || iid == IID_IAggregate) {
        AddRef();
        return Unknown();
    }
    auto hit = cache.find(iid);
    if (hit != cache.end()) {
        // A stored null is a remembered refusal: it is returned without asking the members again.
        if (hit->second) hit->second->AddRef();
        return hit->second;
    }
    if (!firstAggregateeFetched) {
        // Set before the fetch, because the member may call back into the aggregate while it is
        // being asked.
        firstAggregateeFetched = true;
        if (!members.empty()) FetchAggregatee(members.front());
    }
    bool ownCount = false;
    // `found` arrives with one reference, which becomes the cache's; the AddRef further down makes
    // the caller's. For a pointer counting on an aggregate at 2, the count goes to 3, back to 2
    // once the cache keeps it, and to 3 for the caller.
    IVLUnknown* found = Resolve(iid, &ownCount);
    std::pair<std::map<TGUID, IVLUnknown*>::iterator, bool> stored;
    try {
        stored = cache.emplace(iid, found);
    } catch (...) {
        if (found) found->Release();
        throw;
    }
    if (!stored.second) {
        // A resolution started by a member meanwhile stored an answer: that one stands.
        IVLUnknown* existing = stored.first->second;
        // The cache gained no entry here, so neither ownCounted nor refCount is adjusted.
        if (existing) existing->AddRef();
        if (found) found->Release();
        return existing;
    }
    if (found) {
        if (ownCount)
            ++ownCounted;
        else
            --refCount;
        found->AddRef();
    }
    return found;
}

IVLUnknown* XAggregate::Resolve(const TGUID& iid, bool* ownCount) {
    // The list is borrowed and must be parked on both the normal and the throwing path.
    XInterfaceCandidates* list = XInterfaceCandidates::TakeSpare();
    IVLUnknown* result = nullptr;
    try {
        list->Begin(this, &iid);
        // First pass: every member offers, then its negotiating part sees the offers so far.
        bool anotherPass = false;
        for (TMemberNode& node : members) {
            bool memberOwnCount = false;
            IVLUnknown* offer = node.member->AcquireInterface(iid, &memberOwnCount);
            // Candidate indices passed to members start at 1; 0 tells a member that it made no
            // offer itself.
            int32_t ownIndex = 0;
            if (offer)
                ownIndex = list->AppendOffer(&node, offer, memberOwnCount);
            else
                list->ClearCurrent();
            if (node.aggregatee && node.aggregatee->CheckCandidates(iid, 0, ownIndex, list))
                anotherPass = true;
        }
        // Further passes over the entries, as long as some member asks for one.
        for (int32_t pass = 1; anotherPass; ++pass) {
            // Members can keep asking for another pass indefinitely, so the number of passes is
            // capped and exceeding the cap is an error.
            if (pass > kMaxNegotiationPasses) ThrowError(kStatusEndlessNegotiation);
            anotherPass = false;
            list->SetCurrentPosition(0);
            // Members may change the list while they are being asked, so its size and current
            // position are read again at each step. The position moves on here only if the member
            // did not mark the current entry as handled.
            while (list->CurrentPosition() < list->Entries().size()) {
                list->SetCurrentHandled(false);
                size_t position = list->CurrentPosition();
                TMemberNode* node = list->Entries()[position].member;
                if (node && node->aggregatee &&
                    node->aggregatee->CheckCandidates(iid, pass, static_cast<int32_t>(position + 1),
                                                      list))
                    anotherPass = true;
                if (!list->CurrentHandled()) list->SetCurrentPosition(list->CurrentPosition() + 1);
            }
        }
        // Must run before the list is parked: Choose takes the result's own reference while the
        // entries are still there.
        result = Choose(list, iid, ownCount);
    } catch (...) {
        XInterfaceCandidates::Park(list);
        throw;
    }
    XInterfaceCandidates::Park(list);
    return result;
}

IVLUnknown* XAggregate::Choose(XInterfaceCandidates* list, const TGUID& iid, bool* ownCount) {
    // With a single offer, that pointer is the answer along with its counting mode; with none the
    // answer is null, which the caller caches as a refusal.
    if (list->CandidateCount() < 2) {
        for (const TCandidateEntry& entry : list->Entries()) {
            if (!entry.interface) continue;
            entry.interface->AddRef();
            *ownCount = entry.ownCount;
            return entry.interface;
        }
        return nullptr;
    }
    *ownCount = false;
    // Several remaining offers can be combined only for these two interfaces: two property offers,
    // for instance, end up behind one XVLPropertyDispatcher. Any other interface is reported as
    // ambiguous.
    if (iid == IID_IVLProperty) return GatherIntoDispatcher<XVLPropertyDispatcher>(list);
    if (iid == IID_IViewNotification)
        return GatherIntoDispatcher<XViewNotificationDispatcher>(list);
    ThrowError(kStatusAmbiguousInterface);
}

// A dispatcher member takes every offer; its own interface is the answer. The creation
// reference of the dispatcher, counting on the aggregate once it is a member, is the answer's.
template <class D>
IVLUnknown* XAggregate::GatherIntoDispatcher(XInterfaceCandidates* list) {
    D* dispatcher = new D(Unknown());
    try {
        for (const TCandidateEntry& entry : list->Entries())
            if (entry.interface) dispatcher->KeepTarget(entry.interface);
        // AppendMember is used instead of AddMember, so the cache is not cleared in the middle of
        // a resolution.
        AppendMember(dispatcher->InnerUnknown(), true);
    } catch (...) {
        // If the dispatcher never reached the list, its creation reference is still held here and
        // must be released; once it is listed, its node owns it.
        if (!FindNode(dispatcher->InnerUnknown())) dispatcher->OwnRelease();
        throw;
    }
    return static_cast<IVLUnknown*>(static_cast<typename D::TTargetInterface*>(dispatcher));
}

void XAggregate::AddMember(IAggregateeUnknown* member) {
    // Remembered refusals go too, since the new member may offer what the others did not.
    ClearCache(false);
    AppendMember(member, true);
}

void XAggregate::RemoveMember(IAggregateeUnknown* member) {
    ClearCache(false);
    auto found = members.end();
    for (auto it = members.begin(); it != members.end(); ++it)
        if (it->member == member) found = it; // the last node of this member
    if (found == members.end()) return;
    // Copied because erase destroys the node. The node leaves the list before either release, so
    // nested calls no longer find the member, and the aggregatee goes before the member that
    // supplied it.
    TMemberNode node = *found;
    // Every member after the first had its IAggregatee fetched when it was added.
    if (found == members.begin()) firstAggregateeFetched = true;
    members.erase(found);
    ReleaseAggregatee(node);
    node.member->Release();
}

IVLUnknown* XAggregate::NewMemberIterator(const TGUID& iteratorId, const TGUID& filterId) {
    std::vector<IAggregateeUnknown*> chosen;
    for (TMemberNode& node : members) {
        if (filterId == IID_IVLUnknown) {
            chosen.push_back(node.member);
            continue;
        }
        bool ownCount = false;
        // The interface is requested only as a test and released at once; the iterator works with
        // the member itself.
        if (IVLUnknown* offer = node.member->AcquireInterface(filterId, &ownCount)) {
            offer->Release();
            chosen.push_back(node.member);
        }
    }
    if (chosen.empty()) return nullptr;
    auto* iterator = new XAggregateMemberIterator(chosen);
    IVLUnknown* answer = nullptr;
    try {
        answer = iterator->AcquireInterface(iteratorId);
    } catch (...) {
        iterator->Release();
        throw;
    }
    // Drops the creation reference. The answer's reference then keeps the iterator alive, and
    // without an answer the iterator ends here.
    iterator->Release();
    return answer;
}

void XAggregate::ForgetInterface(const TGUID* iid, bool ownCount) {
    if (!iid) {
        ClearCache(false);
        return;
    }
    auto hit = cache.find(*iid);
    if (hit == cache.end()) return;
    IVLUnknown* pointer = hit->second;
    // The entry is removed before the release, so a nested request resolves afresh instead of
    // finding a pointer that is being let go.
    cache.erase(hit);
    if (!pointer) return;
    // `ownCount` must match the way the entry was counted when it was stored, or refCount and
    // ownCounted drift apart.
    if (ownCount)
        --ownCounted;
    else
        ++refCount;
    pointer->Release();
}

XAggregateMemberIterator::XAggregateMemberIterator(const std::vector<IAggregateeUnknown*>& chosen)
    : members(chosen) {
    // Holding references keeps the members valid for the iterator even if they leave the aggregate
    // meanwhile.
    for (IAggregateeUnknown* member : members)
        member->AddRef();
}

XAggregateMemberIterator::~XAggregateMemberIterator() {
    for (IAggregateeUnknown* member : members)
        member->Release();
}

bool XAggregateMemberIterator::Next() {
    const auto count = static_cast<int32_t>(members.size());
    // Iteration starts at -1, so Next comes before the first AcquireCurrent. With two members it
    // gives true at 0 and 1, then false at 2; the position is held at 2, so repeated calls keep
    // returning false.
    ++position;
    if (position < count) return true;
    position = count;
    return false;
}

IVLUnknown* XAggregateMemberIterator::AcquireCurrent(const TGUID& iid) {
    // Before the first Next and after the last member there is no current member, and the answer
    // is null.
    if (position < 0 || position >= static_cast<int32_t>(members.size())) return nullptr;
    bool ownCount = false;
    return members[static_cast<size_t>(position)]->AcquireInterface(iid, &ownCount);
}

} // namespace Sorvex
