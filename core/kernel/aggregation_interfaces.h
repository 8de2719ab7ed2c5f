// The interfaces by which several objects join into one object identity (an aggregate): the
// aggregate itself, the inner unknown of each member, the member's part in the negotiation of
// an interface that more than one member offers, and the candidate list of that negotiation.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

namespace Sorvex {

class IInterfaceCandidates;

// {97ECA7E4-F100-11D8-9ACF-000A95A27B30}
inline constexpr TGUID IID_IAggregateeUnknown = {
    0x97ECA7E4, 0xF100, 0x11D8, {0x9A, 0xCF, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {506425AF-C1F3-11D7-B256-000A958A2DE0}
inline constexpr TGUID IID_IAggregate = {
    0x506425AF, 0xC1F3, 0x11D7, {0xB2, 0x56, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {6B2B10F5-C1F3-11D7-8100-000A958A2DE0}
inline constexpr TGUID IID_IAggregatee = {
    0x6B2B10F5, 0xC1F3, 0x11D7, {0x81, 0x00, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {73AF15E3-C1F3-11D7-8F76-000A958A2DE0}
inline constexpr TGUID IID_IInterfaceCandidates = {
    0x73AF15E3, 0xC1F3, 0x11D7, {0x8F, 0x76, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// Failures of the negotiation.
constexpr int32_t kStatusEndlessNegotiation = static_cast<int32_t>(0x800EB018); // > 20 passes
constexpr int32_t kStatusCandidateKept = static_cast<int32_t>(0x800EB028); // tag 1: not removed
constexpr int32_t kStatusNoCurrentInterface = static_cast<int32_t>(0x800EB038);
constexpr int32_t kStatusAmbiguousInterface = static_cast<int32_t>(0x800EB048);

// A further pass of the negotiation beyond this many is refused.
constexpr int32_t kMaxNegotiationPasses = 20;

// The inner unknown of a member: it counts on the member itself, whereas the member's
// interfaces count on the aggregate. Not an IVLUnknown, though its first three slots match.
class IAggregateeUnknown {
public:
    // `ownCount` (may be null) receives whether the answer keeps its own count; when false,
    // its AddRef and Release count on the aggregate.
    virtual IVLUnknown* AcquireInterface(const TGUID& iid, bool* ownCount) = 0;
    virtual int32_t AddRef() = 0;  // the new count
    virtual int32_t Release() = 0; // the new count

protected:
    ~IAggregateeUnknown() = default;
};

class IAggregate : public IVLUnknown {
public:
    // The member must already use this aggregate as its outer object.
    virtual void AddMember(IAggregateeUnknown* member) = 0;
    virtual void RemoveMember(IAggregateeUnknown* member) = 0;
    // An ISorvexIterateUnknown (asked for as `iteratorId`) over the members that offer
    // `filterId`, or null when none does.
    virtual IVLUnknown* NewMemberIterator(const TGUID& iteratorId, const TGUID& filterId) = 0;
    // Drops one resolved interface from the cache (all of them for a null `id`); `ownCount`
    // must say how the entry was stored.
    virtual void ForgetInterface(const TGUID* id, bool ownCount) = 0;

protected:
    ~IAggregate() = default;
};

// A member's part in resolving an interface that several members may offer.
class IAggregatee : public IVLUnknown {
public:
    // `ownIndex` is the member's own entry in `candidates` (1-based, 0 for none); true asks for
    // another pass.
    virtual bool CheckCandidates(const TGUID& iid, int32_t pass, int32_t ownIndex,
                                 IInterfaceCandidates* candidates) = 0;
    // Lets go of interfaces gathered from other members (the cache was cleared).
    virtual void DetachInterfaces(bool final) = 0;

protected:
    ~IAggregatee() = default;
};

// The offers for one interface during its resolution. Indexes are 1-based; an index outside
// 1 to Count throws 0x800CE018.
class IInterfaceCandidates : public IVLUnknown {
public:
    virtual void GetInterfaceID(TGUID* out) = 0;
    virtual int32_t CurrentIndex() = 0; // 0 when there is no current entry
    virtual int32_t Count() = 0;        // emptied entries included
    virtual int32_t CandidateCount() = 0;
    virtual bool HasInterfaceAt(int32_t index) = 0;
    virtual IVLUnknown* InterfaceAt(int32_t index) = 0;      // one new reference, or null
    virtual IAggregateeUnknown* MemberAt(int32_t index) = 0; // one new reference, or null
    virtual int16_t TagAt(int32_t index) = 0;
    virtual void RemoveAt(int32_t index) = 0;
    virtual void ClearAt(int32_t index) = 0;
    virtual void SetCurrent(IVLUnknown* iface, bool ownCount) = 0;
    virtual void SetCurrentTag(int16_t tag) = 0;
    virtual int32_t InsertCandidate(IAggregateeUnknown* member, IVLUnknown* iface, bool ownCount,
                                    int16_t tag) = 0;
    virtual IVLUnknown* TakeOther(int32_t mode) = 0;
    virtual IVLUnknown* ReplaceWithOther(IVLUnknown* iface, bool ownCount, int32_t mode) = 0;
    virtual bool RemoveCurrent() = 0;

protected:
    ~IInterfaceCandidates() = default;
};

// Bit 0 of the mode of TakeOther and ReplaceWithOther: the other entry is the first one.
constexpr int32_t kOtherIsFirst = 1;

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAggregate>) {
    return IID_IAggregate;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAggregatee>) {
    return IID_IAggregatee;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IInterfaceCandidates>) {
    return IID_IInterfaceCandidates;
}

// A member made for an aggregate is handed out where an IVLUnknown* is expected (the class
// factories' create operation), though what is handed out is its inner unknown. These two
// conversions are the only place where the one is carried as the other.
inline IVLUnknown* CarryAsUnknown(IAggregateeUnknown* inner) {
    return reinterpret_cast<IVLUnknown*>(inner);
}
inline IAggregateeUnknown* InnerFromCarried(IVLUnknown* carried) {
    return reinterpret_cast<IAggregateeUnknown*>(carried);
}

} // namespace Sorvex
