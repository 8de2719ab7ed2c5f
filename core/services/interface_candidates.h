// The candidate list of one resolution in an aggregate: the offers of the members for the
// interface being resolved, through which members negotiate which offer stands.
#pragma once

#include "core/services/aggregate.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Sorvex {

struct TCandidateEntry {
    XAggregate::TMemberNode* member; // the member that produced it; null after ClearAt
    IVLUnknown* interface;           // one reference, or null
    bool ownCount;
    int16_t tag;
};

class XInterfaceCandidates final : public XBase<TInterfaceList<IInterfaceCandidates>> {
public:
    void GetInterfaceID(TGUID* out) override;
    int32_t CurrentIndex() override;
    int32_t Count() override { return static_cast<int32_t>(entries.size()); }
    int32_t CandidateCount() override { return candidateCount; }
    bool HasInterfaceAt(int32_t index) override;
    IVLUnknown* InterfaceAt(int32_t index) override;
    IAggregateeUnknown* MemberAt(int32_t index) override;
    int16_t TagAt(int32_t index) override;
    void RemoveAt(int32_t index) override;
    void ClearAt(int32_t index) override;
    void SetCurrent(IVLUnknown* iface, bool ownCount) override;
    void SetCurrentTag(int16_t tag) override;
    int32_t InsertCandidate(IAggregateeUnknown* member, IVLUnknown* iface, bool ownCount,
                            int16_t tag) override;
    IVLUnknown* TakeOther(int32_t mode) override;
    IVLUnknown* ReplaceWithOther(IVLUnknown* iface, bool ownCount, int32_t mode) override;
    bool RemoveCurrent() override;

    // The resolution's side. A list waits, emptied, for the next resolution, so that a
    // resolution normally allocates only its entries.
    static XInterfaceCandidates* TakeSpare();              // one reference for the caller
    static void Park(XInterfaceCandidates* list) noexcept; // takes over the caller's reference
    static XInterfaceCandidates* sSpareCandidates;

    void Begin(XAggregate* asked, const TGUID* iid);
    // Appends the member's offer (taking over its reference) as the current entry; its index.
    int32_t AppendOffer(XAggregate::TMemberNode* node, IVLUnknown* iface, bool ownCount);
    void ClearCurrent() { current = entries.size(); }
    void SetCurrentPosition(size_t position) { current = position; }
    size_t CurrentPosition() const { return current; }
    bool CurrentHandled() const { return currentHandled; }
    void SetCurrentHandled(bool handled) { currentHandled = handled; }
    const std::vector<TCandidateEntry>& Entries() const { return entries; }

private:
    TCandidateEntry& EntryAt(int32_t index); // throws for a bad index
    TCandidateEntry& CurrentEntry();         // throws when there is none
    size_t OtherPosition(int32_t mode, int32_t wantedCandidates, bool* found) const;
    IVLUnknown* HandOverOther(size_t other);
    void ReleaseEntries();

    std::vector<TCandidateEntry> entries;
    int32_t candidateCount = 0;
    XAggregate* aggregate = nullptr; // the aggregate being asked, no reference
    const TGUID* id = nullptr;
    size_t current = 0; // position in entries; entries.size() means none
    bool currentHandled = false;
};

} // namespace Sorvex
