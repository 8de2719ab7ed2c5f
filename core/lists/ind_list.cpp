/*
 * Keeps a list of 32-bit entries that point into another list, so that they can be filtered and
 * sorted without moving the observed elements. Reads and edits by position resolve an entry and go
 * on to the observed list; its change notices come back through ListChange, which shifts, adds or
 * drops entries, or rebuilds them all. SetObservedList takes a reference, registers as observer
 * and rebuilds, while the constructor leaves the first rebuild to its caller. Several methods
 * suspend the sorting flags while they write entries by position, so the settled flag must match
 * the real order once they are done.
 */
#include "core/lists/ind_list.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list_companions.h"
#include "core/lists/list_value.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"

#include <cstring>
#include <vector>

TClass CIndList::sClass(kCIndListClassTag, kCList32ClassTag, 0, &CIndList::RegisterClass);

namespace {

constexpr uint32_t kTypeObjectPointer = 0x3C052;
constexpr uint32_t kTypeChangeCode = 0x3E800;
constexpr uint32_t kStatusNotMine = 0x0003B018;
constexpr uint16_t kSortingFlags = kListKeepSorted | kListBinarySearch | kListOrderSettled;

uintptr_t ListChangeHandler(CObject* self, uintptr_t sender, uintptr_t info) {
    // The cast to 32 bits comes first so that a negative status is zero-extended into the
    // pointer-wide result rather than sign-extended.
    return static_cast<uint32_t>(static_cast<CIndList*>(self)->ListChange(
        reinterpret_cast<CObject*>(sender), reinterpret_cast<TListChangeInfo*>(info)));
}

uintptr_t ChangedHandler(CObject* self, uintptr_t sender, uintptr_t change) {
    return static_cast<uint32_t>(static_cast<CIndList*>(self)->ChangedNotification(
        reinterpret_cast<CObject*>(sender), static_cast<uint32_t>(change)));
}

// Clears the sorting flags for the life of the holder and puts them back.
class TSortingSuspender {
public:
    explicit TSortingSuspender(CList* list) : list(list), saved(list->ListFlags() & kSortingFlags) {
        list->ClearListFlags(kSortingFlags);
    }
    ~TSortingSuspender() {
        // Clearing first drops a flag that was switched on during the holder's life. The settled
        // bit comes back as it was at construction, whatever was written since, so a method that
        // changes the order, or knows it to be right, must adjust that bit after the holder is
        // gone.
        list->ClearListFlags(kSortingFlags);
        list->SetListFlags(saved);
    }
    TSortingSuspender(const TSortingSuspender&) = delete;
    TSortingSuspender& operator=(const TSortingSuspender&) = delete;

private:
    CList* list;
    uint16_t saved;
};

// The list and, when `wholeChain`, the lists of its chain after it (a ring counted once), at
// most as many as the chain bits can name.
std::vector<CList*> ChainOf(CList* list, bool wholeChain) {
    std::vector<CList*> lists;
    const size_t most = wholeChain ? kIndMaxChainPositions : 1;
    // A ring that never leads back to its first list is ended by the limit of 128 lists. Without
    // `wholeChain` the limit is 1, so the same loop yields just the list itself, and a null list
    // yields an empty result.
    for (CList* l = list; l && lists.size() < most; l = l->NextList()) {
        if (!lists.empty() && l == list) break;
        lists.push_back(l);
    }
    return lists;
}

} // namespace

void CIndList::RegisterClass() {
    // Index lists are not stored: no constructor, only the two notice handlers.
    const int32_t change = RegisterMethod(&sClass, kMsgListChange, &ListChangeHandler);
    AddParameter(&sClass, change, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, change, kElemListChange, kTypeListChangePtr, 0, sizeof(void*), 0);
    const int32_t changed = RegisterMethod(&sClass, kMsgChanged, &ChangedHandler);
    AddParameter(&sClass, changed, kParamSender, kTypeObjectPointer, 0, sizeof(void*), 0);
    AddParameter(&sClass, changed, kElemDirectObject, kTypeChangeCode, kParamOptional, 4, 0);
}

// Chain observation switches chain lookup on as well, because its entries carry a position above
// the index bits that must be masked off. `observed` is only referenced and watched here; no
// entries are made until RebuildIndirection runs.
CIndList::CIndList(const CObject* owner, CList* list, int32_t capacity, uint16_t flags_,
                   int32_t refCon, int sizeHint)
    : CList32(owner, capacity, sizeHint,
              static_cast<uint16_t>(flags_ |
                                    ((flags_ & kIndListChainObserved) ? kIndListChainLookup : 0)),
              kTypeIndex) {
    SetRefCon(refCon);
    if (list) {
        list->AddRef();
        observed = list;
        Observe(list, true);
    }
}

// The last filter call comes while the observed list is still held. Observation ends before the
// reference is released, since the release may destroy the list.
CIndList::~CIndList() {
    if (Filter()) LastFilterCall();
    if (CList* old = observed) {
        Observe(old, false);
        observed = nullptr;
        old->Release();
    }
}

// Walks the chain as it is linked at the moment of the call, so a list that left the chain earlier
// is not reached when observation stops. A null list does nothing.
void CIndList::Observe(CList* list, bool observe) {
    for (CList* l : ChainOf(list, ChainObserved())) {
        if (observe)
            l->AddObserver(this);
        else
            l->RemoveObserver(this);
    }
}

// All 25 low bits must match, so an element never passes for a marker: the marker of position 2 is
// 0x05000000, while element 7 of that position is 0x04000007. Without the chain groups flag no
// value is a marker.
bool CIndList::IsMarker(int32_t value) const {
    return (ListFlags() & kIndListChainGroups) &&
           (static_cast<uint32_t>(value) & kIndLowBits) == kIndGroupMarker;
}

bool CIndList::IsMarkerAt(int32_t position) {
    return IsMarker(CList32::At(position));
}

// With chain observation 0x04000007 splits into position 2 and index 7. Without it the whole value
// is the index, even if the lookup flag is set. `index` is written in every case, also when the
// answer is null.
CList* CIndList::Resolve(int32_t value, int32_t* index) {
    *index = value;
    if (!observed) return nullptr;
    if (!ChainObserved()) return observed;
    if (IsMarker(value)) return nullptr;
    const auto v = static_cast<uint32_t>(value);
    *index = static_cast<int32_t>(v & kIndLookupBits);
    return observed->FollowChain(static_cast<int>(v >> kIndChainShift));
}

// The answer is 64 bits wide so that -1 stays apart from real chain bits: position 127 gives
// 0xFE000000, which would be negative in 32 bits. Positions from 128 up do not fit the seven bits
// and count as not observed.
int64_t CIndList::ChainBitsOf(CObject* sender) {
    if (!observed || !sender) return -1;
    if (sender == observed) return 0;
    if (!ChainObserved()) return -1;
    const int position = observed->FindInChain(static_cast<CList*>(sender));
    if (position < 0 || position >= kIndMaxChainPositions) return -1;
    return int64_t{position} << kIndChainShift;
}

// The range check comes before the filter, so an index past the end of the list fails without a
// question; the incremental rebuild relies on this to drop outdated entries. With no filter, or
// one that does not answer, the element belongs in the view.
bool CIndList::TestInsert(CList* list, int32_t index, int kind) {
    if (!list || index < 1 || index > list->Count()) return false;
    if (!Filter()) return true;
    TIndListTestData d;
    d.list = this;
    d.chainPosition = ChainObserved() && observed ? observed->FindInChain(list) : 0;
    d.observed = list;
    d.index = index;
    d.kind = kind;
    if (Filter()(reinterpret_cast<TListFilterData*>(&d))) return d.result;
    return true;
}

// ---- element operations go to the observed list ----

int32_t CIndList::VInsertBefore(int32_t index, const TValue* value, bool unsorted) {
    // A position outside the view appends to the first observed list, not to the end of its chain.
    // The answer is the position in the list that took the element; the view gains its entry only
    // through the change notice.
    if (!observed) ThrowError(kStatusMissing);
    int32_t at = observed->Count() + 1;
    CList* list = observed;
    if (index >= 1 && index <= Count()) {
        list = Resolve(At(index), &at);
        if (!list) ThrowError(kStatusBadListIndex);
    }
    return list->VInsertBefore(at, value, unsorted);
}

// A group marker has no element behind it and ends in the same error as an entry whose list has
// left the chain.
bool CIndList::VReplaceAt(int32_t index, const TValue* value) {
    if (!observed) ThrowError(kStatusMissing);
    CheckIndex(index);
    int32_t at;
    CList* list = Resolve(At(index), &at);
    if (!list) ThrowError(kStatusBadListIndex);
    return list->VReplaceAt(at, value);
}

void CIndList::VGetAt(int32_t index, TValue* out) {
    if (!observed) ThrowError(kStatusMissing);
    CheckIndex(index);
    int32_t at;
    CList* list = Resolve(At(index), &at);
    if (!list) ThrowError(kStatusBadListIndex);
    list->VGetAt(at, out);
}

// Removes the observed element, not the entry, which goes when the notice of the deletion arrives.
// DeleteOwnAt is the way to drop an entry alone. Bad positions and markers are ignored here, where
// reading or replacing throws.
void CIndList::DeleteAt(int32_t index) {
    if (!observed || index < 1 || index > Count()) return;
    int32_t at;
    if (CList* list = Resolve(At(index), &at)) list->DeleteAt(at);
}

void CIndList::Compare(TListCompareFilterData* d) {
    auto read = [](const TListOperand& o) {
        int32_t v = 0;
        // An empty or too short operand reads as 0. The copy avoids any demand on the alignment of
        // the locked bytes.
        if (o.handle && !o.handle->IsEmpty() && o.size >= 4) std::memcpy(&v, o.handle->Lock(), 4);
        return v;
    };
    const int32_t a = read(d->first), b = read(d->second);
    if (ChainObserved()) {
        // The chain groups decide first; a marker closes its group.
        const auto ga = static_cast<int32_t>(static_cast<uint32_t>(a) & kIndChainBits);
        const auto gb = static_cast<int32_t>(static_cast<uint32_t>(b) & kIndChainBits);
        if (ga != gb) {
            d->result = ga < gb ? kCompareLess : kCompareGreater;
            return;
        }
        // Both values are in the same group from here on. A marker is greater than each element of
        // its group, which keeps it at the group's end.
        const bool ma = IsMarker(a), mb = IsMarker(b);
        if (ma || mb) {
            d->result = ma == mb ? kCompareEqual : (ma ? kCompareGreater : kCompareLess);
            return;
        }
    }
    // The filter is asked only after groups and markers are settled, so its order applies within a
    // group and cannot mix groups.
    if (CompareFilter(d)) return;
    if (a == b) {
        d->result = kCompareEqual;
        return;
    }
    int32_t ia, ib;
    // One list serves both entries, since their chain bits are equal by now; the second call is
    // needed only for its index.
    CList* list = Resolve(a, &ia);
    Resolve(b, &ib);
    // If the observed list is sorted and settled, its index order already is the element order,
    // and comparing two numbers replaces comparing the elements.
    if (!list || (list->ListFlags() & (kListKeepSorted | kListOrderSettled)) ==
                     (kListKeepSorted | kListOrderSettled)) {
        d->result = ia < ib ? kCompareLess : kCompareGreater;
        return;
    }
    const uint16_t c = list->CompareElements(ia, ib);
    // Equal elements keep the observed order, so that the view has one order.
    d->result = (c & kCompareEqual) ? (ia < ib ? kCompareLess : kCompareGreater) : c;
}

// The filter is asked first, then the object itself, and only then the observed list. Refused and
// not handled both mean that the next one is tried.
int32_t CIndList::GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) {
    const int32_t filtered = GetPropertyWithFilter(tag, out, part);
    // Without a filter that answers, the list answers itself.
    if (filtered != kStatusRefused && filtered != kStatusNotHandled) return filtered;
    const int32_t own = CObject::GetProperty(tag, out, part, flag);
    if ((own != kStatusNotHandled && own != kStatusRefused) || !observed) return own;
    if (!part) {
        const int32_t answer = observed->GetProperty(tag, out, nullptr, flag);
        if ((answer != kStatusNotHandled && answer != kStatusRefused) || tag != kPropIndexInGroup ||
            !ChainObserved() || !out || out->IsEmpty())
            return answer;
        // Counts down from the given position to the marker that ends its group.
        const int32_t payload = ListValueInt32(out);
        int32_t counter = payload;
        for (int32_t p = 1; p <= Count(); ++p) {
            if (IsMarkerAt(p) && counter == 1) break;
            --counter;
        }
        SetListValue(out, kTypeIndex, static_cast<uint32_t>(payload - counter));
        return 0;
    }
    if ((ListFlags() & (kIndListChainLookup | kIndListChainObserved)) == kIndListChainLookup)
        return kStatusNotHandled;
    // `part` names a position in this view; the observed list gets the index behind that entry
    // instead, as its own positions differ.
    const int32_t index = PartCodeToIndex(part);
    if (index < 1 || index > Count()) return kStatusNotHandled;
    int32_t at;
    CList* list = Resolve(At(index), &at);
    if (!list) return kStatusNotHandled;
    TValue observedPart;
    SetListValue(&observedPart, kTypeIndex, static_cast<uint32_t>(at));
    return list->GetProperty(tag, out, &observedPart, flag);
}

// ---- keeping in step ----

void CIndList::SetObservedList(CList* list) {
    // SetNoObserveList has to come first, as it ends the observation of the old chain while
    // `observed` still names it. The rebuild runs even for the same list, and a null list empties
    // the view.
    if (list != observed) {
        SetNoObserveList(list);
        Observe(list, true);
    }
    RebuildIndirection();
}

// Swaps the list without observing the new one or touching the entries. The new reference is taken
// before the old is released, so a list kept alive only by the old one, or the same list passed
// again, survives the exchange.
void CIndList::SetNoObserveList(CList* list) {
    if (list) list->AddRef();
    CList* old = observed;
    if (old) Observe(old, false);
    observed = list;
    if (old) old->Release();
}

void CIndList::RebuildIndirection() {
    // With nothing to observe the view's own entries go too, and Rebuilt is not called.
    if (!observed) {
        SetArrayCount(0, 0);
        NotifyAllChanged();
        return;
    }
    // The list is held through the rebuild, because filter calls run code that could give up other
    // references to it.
    TSafeObjPtr keep(this);
    AddRef();
    if (ListFlags() & kIndListIncremental)
        RebuildIncremental();
    else
        RebuildFull();
    Rebuilt();
}

void CIndList::RebuildIncremental() {
    TListNotiSuspender suspender(this);
    // Going from the end, a deletion moves only positions already visited.
    for (int32_t p = Count(); p >= 1; --p) {
        const int32_t value = CList32::At(p);
        if (IsMarker(value) || IsOwnEntry(value)) continue;
        int32_t index;
        CList* list = Resolve(value, &index);
        if (!list || !TestInsert(list, index, 0)) DeleteOwnAt(p);
    }
    if (!observed) return; // let go of meanwhile
    // The observed elements may have changed under the entries that stay, so the old order cannot
    // be relied on. Sorting has to come before the loop below, whose Find and InsertInOrder work
    // on the order.
    ClearListFlags(kListOrderSettled);
    Sort();
    const std::vector<CList*> lists = ChainOf(observed, ChainObserved());
    for (size_t position = 0; position < lists.size(); ++position) {
        CList* list = lists[position];
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(position) << kIndChainShift);
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ElementValid(i) && !Find(bits | i, 0) && TestInsert(list, i, 0))
                InsertInOrder(bits | i);
    }
    if (ListFlags() & kIndListChainGroups) FixChainGroups();
}

void CIndList::RebuildFull() {
    TListNotiSuspender suspender(this);
    NotifyAllChanged();
    {
        TSortingSuspender unsorted(this);
        // Own entries are saved before the count is cut to 0 and put back first, so they stand
        // ahead of the observed elements until the next sort.
        std::vector<int32_t> own;
        for (int32_t p = 1; p <= Count(); ++p)
            if (IsOwnEntry(CList32::At(p))) own.push_back(CList32::At(p));
        SetArrayCount(0, 0);
        for (const int32_t value : own)
            CList32::InsertBefore(Count() + 1, value, true);
        const std::vector<CList*> lists = ChainOf(observed, ChainObserved());
        for (size_t position = 0; position < lists.size(); ++position) {
            CList* list = lists[position];
            const auto bits =
                static_cast<int32_t>(static_cast<uint32_t>(position) << kIndChainShift);
            for (int32_t i = 1; i <= list->Count(); ++i)
                if (list->ElementValid(i) && TestInsert(list, i, 0))
                    CList32::InsertBefore(Count() + 1, bits | i, true);
        }
    }
    // Back in the observed order; sorted again by this list's own order when next read.
    ClearListFlags(kListOrderSettled);
    if (ListFlags() & kIndListChainGroups) FixChainGroups();
}

// Walks the sorted entries with the group of the last element in hand. From 0x00000001, 0x02000001
// it makes 0x00000001, 0x01000000, 0x02000001: the marker carries the position before it. A
// position without elements gets no marker.
void CIndList::FixChainGroups() {
    TListNotiSuspender suspender(this);
    Sort();
    {
        TSortingSuspender unsorted(this);
        bool previousIsMarker = true; // at the start a marker has nothing before it
        uint32_t group = 0;
        for (int32_t p = 1; p <= Count();) {
            const auto value = static_cast<uint32_t>(CList32::At(p));
            if (IsMarker(static_cast<int32_t>(value))) {
                // A marker at the start or right behind another one closes an empty group. After
                // the deletion `p` stays, because the next entry has moved into its place.
                if (previousIsMarker) {
                    DeleteOwnAt(p);
                    continue;
                }
                // The elements that this marker used to close are gone, so it takes over the group
                // that now stands before it.
                if ((value & kIndChainBits) != group)
                    CList32::ReplaceAt(p, static_cast<int32_t>(group | kIndGroupMarker));
                previousIsMarker = true;
                ++p;
                continue;
            }
            const uint32_t bits = value & kIndChainBits;
            if (!previousIsMarker && bits != group) {
                CList32::InsertBefore(p, static_cast<int32_t>(group | kIndGroupMarker), false);
                ++p;
            }
            group = bits;
            previousIsMarker = false;
            ++p;
        }
        // Markers only separate groups, so the last group has none.
        if (Count() > 0 && IsMarkerAt(Count())) DeleteOwnAt(Count());
    }
    // The walk kept the order. This must follow the block, since the suspender's end would
    // overwrite the flag.
    SetListFlags(kListOrderSettled);
}

// For entries 2, 3, 5, an insertion at 3 with delta +1 gives 2, 4, 6. A deletion at 3 with delta
// -1 drops 3, as it lies below 3 + 1, and gives 2, 4. Suspended sorting keeps every entry in place
// while its number changes.
bool CIndList::InsDelInObs(int32_t at, int32_t delta, uint32_t chainBits) {
    bool deleted = false;
    const bool chain = ChainObserved();
    const uint32_t mask = (ListFlags() & kIndListChainLookup) ? kIndLookupBits : 0xFFFFFFFFu;
    TSortingSuspender unsorted(this);
    for (int32_t p = Count(); p >= 1; --p) {
        const auto value = static_cast<uint32_t>(CList32::At(p));
        if (IsMarker(static_cast<int32_t>(value)) || IsOwnEntry(static_cast<int32_t>(value)))
            continue;
        if (chain && (value & kIndChainBits) != chainBits) continue;
        const auto index = static_cast<int32_t>(value & mask);
        if (index < at) continue;
        if (index < at - delta) {
            DeleteOwnAt(p);
            deleted = true;
        } else {
            // The bits above the mask, such as the chain position, are kept; only the index moves.
            CList32::ReplaceAt(
                p, static_cast<int32_t>((value & ~mask) | static_cast<uint32_t>(index + delta)));
        }
    }
    return deleted;
}

void CIndList::PostRebuild() {
    IApplicationHooks* application = RunningApplication();
    if (!application) {
        RebuildIndirection(); // no queue to wait in
        return;
    }
    TMessage message(kMsgListChange, this);
    // ListChange accepts only this kind from the list itself and answers it with a rebuild.
    TListChangeInfo record{nullptr, nullptr, kListChangeAll, 0, 0};
    TValue parameter;
    SetListChangeCopy(&parameter, &record, static_cast<int32_t>(sizeof record));
    message.AddElement(kElemListChange, &parameter, true);
    application->PostNotification(&message, this);
}

int32_t CIndList::ListChange(CObject* sender, TListChangeInfo* info) {
    if (!info) return static_cast<int32_t>(kStatusNotMine);
    if (sender == this) {
        // The rebuild posted after an exchange in the observed list.
        if (info->kind != kListChangeAll) return static_cast<int32_t>(kStatusNotMine);
        RebuildIndirection();
        return 0;
    }
    const int64_t chainBits = ChainBitsOf(sender);
    if (chainBits < 0) return static_cast<int32_t>(kStatusNotMine);
    const auto bits = static_cast<uint32_t>(chainBits);
    auto* list = static_cast<CList*>(sender);
    TSafeObjPtr keep(this);
    AddRef();
    TListNotiSuspender suspender(this);
    const TListChangeInfo* newest = info;
    if ((ListFlags() & kIndListRebuildAlways) || newest->kind == kListChangeAll ||
        newest->kind == 1) {
        RebuildIndirection();
        // A rebuild does not tell watchers which element changed, so a lone element change is
        // passed on at its position in the view, if it is shown there.
        if (newest->kind == kListChangeElement && !newest->older) {
            if (const int32_t p = Find(static_cast<int32_t>(bits) | newest->index, 0))
                NotifyChangeAt(p, static_cast<uint32_t>(newest->second));
        }
        return 0;
    }
    bool changedCount = false, posted = false;
    // Changes are replayed from the oldest, because each shift builds on the numbering left by the
    // one before. The loop ends at the record it was given, even if newer ones are linked behind
    // it.
    for (TListChangeInfo* c = TListChangeInfo::FirstChange(info); c; c = c->newer) {
        const int32_t q = c->index;
        const int32_t element = static_cast<int32_t>(bits) | q;
        switch (c->kind) {
        case kListChangeInserted:
            // Entries from `q` on must move up first; otherwise Find would take the old entry `q`
            // for the new element. In a view of 1 and 2, an insertion at 2 first gives 1, 3, and
            // then 2 is tested and added.
            changedCount |= InsDelInObs(q, +1, bits);
            [[fallthrough]];
        case kListChangeAdded:
            if (!Find(element, 0) && TestInsert(list, q, c->kind)) {
                InsertInOrder(element);
                changedCount = true;
            }
            break;
        case kListChangeDeleted:
            InsDelInObs(q, -1, bits);
            changedCount = true;
            break;
        case kListChangeFreed:
            // A freed slot keeps its place in the observed list, so the other entries are not
            // renumbered.
            if (const int32_t p = Find(element, 0)) {
                DeleteOwnAt(p);
                changedCount = true;
            }
            break;
        case kListChangeExchanged:
            // Followed later, once, by a rebuild that the list posts to itself.
            if (!posted) PostRebuild();
            posted = true;
            break;
        case kListChangeElement: {
            const int32_t p = Find(element, 0);
            const bool passes = TestInsert(list, q, c->kind);
            if (p && passes) {
                // The new content may belong elsewhere in the view's order, so the entry is sorted
                // again and looked up anew; `p` may be out of date by then.
                ClearListFlags(kListOrderSettled);
                Sort();
                NotifyChangeAt(Find(element, 0), static_cast<uint32_t>(c->second));
            } else if (p) {
                DeleteOwnAt(p);
                changedCount = true;
            } else if (passes) {
                InsertInOrder(element);
                changedCount = true;
            }
            break;
        }
        default:
            RebuildIndirection();
            break;
        }
        if (c == newest) break;
    }
    // Entries that came or went can open or empty a group, so the markers are set right once,
    // after the whole run of changes.
    if (changedCount && (ListFlags() & kIndListChainGroups)) FixChainGroups();
    return 0;
}

int32_t CIndList::ChangedNotification(CObject* sender, uint32_t change) {
    if (change != kNoticeDeleted) return kStatusNotHandled;
    if (!sender || !observed) return 0;
    // Dropping the observed list also releases the view's reference to it and empties the view.
    if (sender == observed) {
        SetObservedList(nullptr);
        return 0;
    }
    if (!ChainObserved()) return 0;
    // A list of the chain is being deleted: the list that linked to it has already let go of
    // it, so it and every list after it leave the view.
    for (CList* l : ChainOf(static_cast<CList*>(sender), true))
        if (l != observed) l->RemoveObserver(this);
    RebuildIndirection();
    return 0;
}
