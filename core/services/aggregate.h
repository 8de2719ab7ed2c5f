// An aggregate joins member objects into one object identity: asked for an interface, it asks
// its members in order, lets them negotiate when several offer it, and remembers every answer
// (negative ones too) until its membership changes.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/single_object_iterator.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace Sorvex {

class XInterfaceCandidates;

// Pointers that a member hands out without their own count count on the aggregate. Whenever
// the aggregate keeps such a pointer itself (its cache, a member's IAggregatee, a dispatcher's
// targets) it gives up one count right after taking it and takes it back right before letting
// the pointer go, so that an aggregate never holds itself alive.
class XAggregate final : public XBase<TInterfaceList<IAggregate>, 1, 0> {
public:
    struct TMemberNode {
        IAggregateeUnknown* member = nullptr; // one reference
        IAggregatee* aggregatee = nullptr;    // the member's negotiating part, or null
        bool aggregateeOwnCount = false;      // it keeps its own count (else counts on us)
    };

    // An empty aggregate; members are added with AddMember.
    XAggregate();
    // An aggregate with a first member, whose earlier references now count on the aggregate.
    // The new aggregate's address goes to `where` (when given) before anything else happens.
    XAggregate(IAggregateeUnknown* first, IAggregate** where);
    ~XAggregate() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    void AddMember(IAggregateeUnknown* member) override;
    void RemoveMember(IAggregateeUnknown* member) override;
    IVLUnknown* NewMemberIterator(const TGUID& iteratorId, const TGUID& filterId) override;
    void ForgetInterface(const TGUID* iid, bool ownCount) override;

    IVLUnknown* Unknown() { return static_cast<IAggregate*>(this); }
    int32_t RefCount() const { return refCount; }
    int32_t MemberCount() const { return static_cast<int32_t>(members.size()); }

    // The counting rule, for the candidate list when it hands a pointer to a member.
    void GiveUpCountForKeptPointer() { --refCount; }

    // The node of `member` (the first one), or null.
    TMemberNode* FindNode(IAggregateeUnknown* member);

private:
    void AppendMember(IAggregateeUnknown* member, bool fetchAggregatee);
    void FetchAggregatee(TMemberNode& node);
    void ReleaseAggregatee(TMemberNode& node);
    void ClearCache(bool final);
    IVLUnknown* Resolve(const TGUID& iid, bool* ownCount);
    IVLUnknown* Choose(XInterfaceCandidates* list, const TGUID& iid, bool* ownCount);
    template <class D>
    IVLUnknown* GatherIntoDispatcher(XInterfaceCandidates* list);

    std::list<TMemberNode> members; // in order of addition; nodes stay put while others come
    std::map<TGUID, IVLUnknown*> cache;
    int16_t ownCounted = 0; // cache entries whose pointer keeps its own count
    bool firstAggregateeFetched;
};

// Iterates over members of an aggregate (their inner unknowns, one reference each).
class XAggregateMemberIterator final : public XBase<TInterfaceList<ISorvexIterateUnknown>> {
public:
    explicit XAggregateMemberIterator(const std::vector<IAggregateeUnknown*>& chosen);
    ~XAggregateMemberIterator() override;

    bool Next() override;
    void Reset() override { position = -1; }
    IVLUnknown* AcquireCurrent(const TGUID& iid) override;

private:
    int32_t position = -1;
    std::vector<IAggregateeUnknown*> members;
};

} // namespace Sorvex
