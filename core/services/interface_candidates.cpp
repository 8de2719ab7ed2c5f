#include "core/services/interface_candidates.h"

#include "core/kernel/exception.h"
#include "core/lists/list.h"

namespace Sorvex {

XInterfaceCandidates* XInterfaceCandidates::sSpareCandidates = nullptr;

XInterfaceCandidates* XInterfaceCandidates::TakeSpare() {
    XInterfaceCandidates* list = sSpareCandidates;
    sSpareCandidates = nullptr;
    return list ? list : new XInterfaceCandidates;
}

void XInterfaceCandidates::Park(XInterfaceCandidates* list) noexcept {
    try {
        list->ReleaseEntries();
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
    list->entries.clear();
    list->candidateCount = 0;
    list->aggregate = nullptr;
    list->id = nullptr;
    list->current = 0;
    list->currentHandled = false;
    XInterfaceCandidates* parked = sSpareCandidates;
    sSpareCandidates = list;
    if (parked) parked->Release();
}

void XInterfaceCandidates::Begin(XAggregate* asked, const TGUID* iid) {
    entries.clear();
    candidateCount = 0;
    aggregate = asked;
    id = iid;
    current = 0;
    currentHandled = false;
}

int32_t XInterfaceCandidates::AppendOffer(XAggregate::TMemberNode* node, IVLUnknown* iface,
                                          bool ownCount) {
    try {
        entries.push_back({node, iface, ownCount, 0});
    } catch (...) {
        if (iface) iface->Release();
        throw;
    }
    if (iface) ++candidateCount;
    current = entries.size() - 1;
    currentHandled = false;
    return Count();
}

void XInterfaceCandidates::ReleaseEntries() {
    // Entries leave the list before their interface is released, so that a release that
    // comes back here finds a consistent list.
    while (!entries.empty()) {
        IVLUnknown* iface = entries.back().interface;
        entries.pop_back();
        if (iface) iface->Release();
    }
    candidateCount = 0;
    current = 0;
}

TCandidateEntry& XInterfaceCandidates::EntryAt(int32_t index) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadListIndex);
    return entries[static_cast<size_t>(index - 1)];
}

TCandidateEntry& XInterfaceCandidates::CurrentEntry() {
    if (current >= entries.size()) ThrowError(kStatusBadListIndex);
    return entries[current];
}

void XInterfaceCandidates::GetInterfaceID(TGUID* out) {
    if (out && id) *out = *id;
}

int32_t XInterfaceCandidates::CurrentIndex() {
    return current < entries.size() ? static_cast<int32_t>(current + 1) : 0;
}

bool XInterfaceCandidates::HasInterfaceAt(int32_t index) {
    return EntryAt(index).interface != nullptr;
}

IVLUnknown* XInterfaceCandidates::InterfaceAt(int32_t index) {
    IVLUnknown* iface = EntryAt(index).interface;
    if (iface) iface->AddRef();
    return iface;
}

IAggregateeUnknown* XInterfaceCandidates::MemberAt(int32_t index) {
    XAggregate::TMemberNode* node = EntryAt(index).member;
    if (!node) return nullptr;
    node->member->AddRef();
    return node->member;
}

int16_t XInterfaceCandidates::TagAt(int32_t index) {
    return EntryAt(index).tag;
}

void XInterfaceCandidates::RemoveAt(int32_t index) {
    TCandidateEntry& entry = EntryAt(index);
    if (entry.tag == 1) ThrowError(kStatusCandidateKept);
    IVLUnknown* iface = entry.interface;
    size_t position = static_cast<size_t>(index - 1);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
    if (iface) --candidateCount;
    if (position == current)
        currentHandled = true; // the following entry is current now
    else if (position < current)
        --current; // the current entry stays current
    if (iface) iface->Release();
}

void XInterfaceCandidates::ClearAt(int32_t index) {
    TCandidateEntry& entry = EntryAt(index);
    entry.member = nullptr;
    IVLUnknown* iface = entry.interface;
    entry.interface = nullptr;
    if (iface) {
        --candidateCount;
        iface->Release();
    }
}

void XInterfaceCandidates::SetCurrent(IVLUnknown* iface, bool ownCount) {
    TCandidateEntry& entry = CurrentEntry();
    if (iface) {
        iface->AddRef();
        ++candidateCount;
    }
    IVLUnknown* old = entry.interface;
    entry.interface = iface;
    entry.ownCount = ownCount;
    if (old) {
        --candidateCount;
        old->Release();
    }
}

void XInterfaceCandidates::SetCurrentTag(int16_t tag) {
    CurrentEntry().tag = tag;
}

int32_t XInterfaceCandidates::InsertCandidate(IAggregateeUnknown* member, IVLUnknown* iface,
                                              bool ownCount, int16_t tag) {
    XAggregate::TMemberNode* node = aggregate ? aggregate->FindNode(member) : nullptr;
    if (!node) ThrowError(kStatusMissing);
    size_t position = current < entries.size() ? current + 1 : entries.size();
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(position),
                   {node, iface, ownCount, tag});
    if (iface) {
        iface->AddRef();
        ++candidateCount;
    }
    current = position;
    return static_cast<int32_t>(position + 1);
}

// The other entry that TakeOther and ReplaceWithOther combine with the current one: with
// bit 0 of the mode the first entry, when the current one is the second; otherwise the one
// after the current entry (or the first) when there are exactly two entries holding
// `wantedCandidates` interfaces between them.
size_t XInterfaceCandidates::OtherPosition(int32_t mode, int32_t wantedCandidates,
                                           bool* found) const {
    *found = false;
    if (mode & kOtherIsFirst) {
        if (current != 1 || !entries[0].interface) return 0;
        *found = true;
        return 0;
    }
    if (entries.size() != 2 || candidateCount != wantedCandidates) return 0;
    *found = true;
    return current + 1 < entries.size() ? current + 1 : 0;
}

// Hands the other entry's interface to the member that combines it with its own offer: one
// new reference for the caller, which keeps the pointer without counting on the aggregate.
// The other entry goes; the entry after the current one becomes current.
IVLUnknown* XInterfaceCandidates::HandOverOther(size_t other) {
    TCandidateEntry taken = entries[other];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(other));
    --candidateCount;
    if (other < current) --current;
    ++current;
    currentHandled = true;
    if (!taken.ownCount && aggregate) aggregate->GiveUpCountForKeptPointer();
    return taken.interface; // the entry's reference passes to the caller
}

IVLUnknown* XInterfaceCandidates::TakeOther(int32_t mode) {
    if (currentHandled) return nullptr;
    if (!CurrentEntry().interface) ThrowError(kStatusNoCurrentInterface);
    bool found = false;
    size_t other = OtherPosition(mode, 2, &found);
    if (!found) return nullptr;
    return HandOverOther(other);
}

IVLUnknown* XInterfaceCandidates::ReplaceWithOther(IVLUnknown* iface, bool ownCount, int32_t mode) {
    if (!iface) ThrowError(kStatusMissing);
    if (currentHandled) return nullptr;
    TCandidateEntry& entry = CurrentEntry();
    if (entry.interface) return nullptr;
    bool found = false;
    size_t other = OtherPosition(mode, 1, &found);
    if (!found || !entries[other].interface) return nullptr;
    iface->AddRef();
    entry.interface = iface;
    entry.ownCount = ownCount;
    ++candidateCount; // and one less when the other entry goes
    return HandOverOther(other);
}

bool XInterfaceCandidates::RemoveCurrent() {
    if (current >= entries.size()) return false;
    if (currentHandled) return true;
    IVLUnknown* iface = entries[current].interface;
    // The last candidate is never removed.
    if (iface ? candidateCount <= 1 : candidateCount <= 0) return false;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(current));
    if (iface) --candidateCount;
    currentHandled = true;
    if (iface) iface->Release();
    return true;
}

} // namespace Sorvex
