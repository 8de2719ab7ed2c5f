/*
 * Stores the entries in a vector and finds them through a hash index from key to vector position;
 * FindOrAdd and RemoveAtPosition keep the two in step. Reads go through Find. Setters that need a
 * new object build it before they add an entry, so a failed build leaves the table alone. They
 * store the value first and then call Changed if the persistent content or an entry's transient
 * flag may have altered. Running walks are listed in `visits`, which lets a removal correct their
 * positions.
 */
#include "core/collections/collection_dictionary.h"

#include "core/services/atoms.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

#include <algorithm>
#include <utility>

namespace Sorvex {

XSimpleDictionary::XSimpleDictionary(TSimpleCollectionParent* holder)
    : TSimpleCollectionBase(holder) {}

XSimpleDictionary::~XSimpleDictionary() {
    // The table is emptied before the members are cleared, so that code run by a member's release
    // finds an empty dictionary and not half-cleared entries.
    std::vector<TEntry> gone;
    gone.swap(entries);
    positions.clear();
    for (TEntry& entry : gone)
        entry.member.Clear();
}

IVLUnknown* XSimpleDictionary::AcquireInterface(const TGUID& iid) {
    // These two are bases of IMutableDictionary and not in the interface list, so they are
    // answered by hand. The cast names the path because IVLUnknown is also a base through
    // ICollectionSerialize, which makes a direct conversion ambiguous.
    if (iid == IID_ICollectionObject || iid == IID_IDictionary) {
        AddRef();
        return static_cast<IDictionary*>(static_cast<IMutableDictionary*>(this));
    }
    return XBase::AcquireInterface(iid);
}

int32_t XSimpleDictionary::Kind() {
    return kCollectionKindDictionary;
}

IVLUnknown* XSimpleDictionary::AcquireContainer(const TGUID& iid) {
    return TSimpleCollectionBase::AcquireContainer(iid);
}

IVLUnknown* XSimpleDictionary::AcquireParent(const TGUID& iid) {
    return TSimpleCollectionBase::AcquireParent(iid);
}

int32_t XSimpleDictionary::Visit(ICollectionVisitor* visitor) {
    // Holds a reference for the length of the walk, since the visitor may release the last outside
    // one.
    TempRef<IMutableDictionary> self;
    self.Assign(this);
    TRunningVisit visit{0};
    TVisitRegistration<TRunningVisit> registration(visits, &visit);
    while (visit.next < entries.size()) {
        const size_t position = visit.next;
        // Advanced before the visitor is called, so that a removal can correct it. While position
        // 2 is visited, next is 3: removing entry 2 makes it 2, where the old entry 3 now stands;
        // removing entry 3 leaves it at 3, now the old entry 4. The loop rereads the size, so
        // entries added during the walk are visited too.
        visit.next = position + 1;
        const TEntry& entry = entries[position];
        if (entry.member.VisitWith(visitor, entry.key, entry.transient) == 1) return 1;
    }
    return 0;
}

void XSimpleDictionary::Serialize(ICollectionFormatter* formatter) {
    formatter->BeginDictionary();
    for (size_t i = 0; i < entries.size(); ++i) {
        const TEntry& entry = entries[i];
        if (entry.transient) continue;
        formatter->WriteKey(entry.key);
        entry.member.SerializeTo(formatter);
    }
    formatter->EndDictionary();
}

// ---- table ----

XSimpleDictionary::TEntry* XSimpleDictionary::Find(uint32_t key) {
    auto found = positions.find(key);
    return found == positions.end() ? nullptr : &entries[found->second];
}

XSimpleDictionary::TEntry& XSimpleDictionary::FindOrAdd(uint32_t key, bool* added) {
    auto found = positions.find(key);
    if (found != positions.end()) {
        *added = false;
        return entries[found->second];
    }
    entries.push_back(TEntry{key, TCollectionMember{}, false});
    try {
        // The entry is already in the vector, so its position is size - 1: the third entry gets 2.
        // If the index cannot grow, the entry is taken out again, as one without an index could
        // never be found.
        positions.emplace(key, entries.size() - 1);
    } catch (...) {
        entries.pop_back();
        throw;
    }
    *added = true;
    return entries.back();
}

void XSimpleDictionary::RemoveAtPosition(size_t position) {
    // Copied out so that the member outlives its slot and the key stays readable after the erase.
    TEntry gone = entries[position];
    positions.erase(gone.key);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
    // Everything behind the gap has moved down by one: with three entries, removing position 1
    // turns the third one's 2 into 1. The cost grows with the number of entries that follow.
    for (size_t i = position; i < entries.size(); ++i)
        positions[entries[i].key] = i;
    // A walk past the removed entry steps back; one that was to visit it now visits the
    // entry that followed it.
    for (TRunningVisit* visit : visits)
        if (visit->next > position) --visit->next;
    // Cleared last, because releasing an object can run code that comes back here; by now the
    // index and the walks agree with the vector.
    gone.member.Clear();
}

// ---- reading ----

uint32_t XSimpleDictionary::KeyForName(const std::string& name) {
    TempRef<INameAtoms> names(static_cast<INameAtoms*>(AcquireProgramNameAtoms(IID_INameAtoms)));
    if (!names) ThrowMissingInterface(IID_INameAtoms);
    return names->Atomize(name);
}

int32_t XSimpleDictionary::KindFor(uint32_t key, bool* transient) {
    TEntry* entry = Find(key);
    if (!entry) return kCollectionKindNone;
    if (transient) *transient = entry->transient;
    return entry->member.ReportedKind();
}

IVLUnknown* XSimpleDictionary::AcquireFor(uint32_t key, const TGUID& iid) {
    TEntry* entry = Find(key);
    if (!entry) return nullptr;
    // A read that can change how the member is stored: an inline value becomes a child object,
    // with no holder if the entry is transient. Changed is not called here, as the value stays the
    // same.
    return entry->member.Promote(HolderFor(entry->transient), iid);
}

bool XSimpleDictionary::GetBoolean(uint32_t key, bool byDefault) {
    TEntry* entry = Find(key);
    return entry ? entry->member.ReadBoolean(byDefault) : byDefault;
}

int32_t XSimpleDictionary::GetInteger(uint32_t key, int32_t byDefault) {
    TEntry* entry = Find(key);
    return entry ? entry->member.ReadInteger(byDefault) : byDefault;
}

float XSimpleDictionary::GetNumber(uint32_t key, float byDefault) {
    TEntry* entry = Find(key);
    return entry ? entry->member.ReadNumber(byDefault) : byDefault;
}

uint32_t XSimpleDictionary::GetName(uint32_t key, uint32_t byDefault) {
    TEntry* entry = Find(key);
    return entry ? entry->member.ReadName(byDefault) : byDefault;
}

double XSimpleDictionary::GetDate(uint32_t key, double byDefault) {
    TEntry* entry = Find(key);
    if (!entry) return byDefault;
    // Dates are never inline, so the member is asked for as an object; one without ICollectionDate
    // gives byDefault.
    TempRef<ICollectionDate> date(static_cast<ICollectionDate*>(
        entry->member.Promote(HolderFor(entry->transient), IID_ICollectionDate)));
    return date ? date->GetTime() : byDefault;
}

int32_t XSimpleDictionary::Count() {
    return static_cast<int32_t>(entries.size());
}

int32_t XSimpleDictionary::GetKeys(uint32_t* keys, bool* transient, int32_t max) {
    // Tested before the pointer, so a null `keys` with max 0 answers 0 and does not throw. It also
    // keeps a negative max from becoming a huge size_t below.
    if (max <= 0) return 0;
    if (!keys) ThrowError(kStatusMissing);
    const size_t count = std::min(entries.size(), static_cast<size_t>(max));
    for (size_t i = 0; i < count; ++i) {
        keys[i] = entries[i].key;
        if (transient) transient[i] = entries[i].transient;
    }
    return static_cast<int32_t>(count);
}

// ---- setting ----

template <class F>
void XSimpleDictionary::SetScalar(uint32_t key, bool transient, F setInline) {
    // Tells the holder when the written form may differ. A persistent 5 set to 5 again is silent,
    // and set to 6 it tells; a transient 5 set to 6 is silent. A changed flag tells even with an
    // equal value, because the entry enters or leaves the written form.
    bool added = false;
    TEntry& entry = FindOrAdd(key, &added);
    const bool flagChanged = !added && entry.transient != transient;
    entry.transient = transient;
    const bool valueChanged = setInline(entry.member);
    if (added) {
        if (!transient) Changed();
        return;
    }
    if (flagChanged || (valueChanged && !transient)) Changed();
}

void XSimpleDictionary::SetBoolean(uint32_t key, bool value, bool transient) {
    SetScalar(key, transient, [value](TCollectionMember& m) { return m.SetInlineBoolean(value); });
}

void XSimpleDictionary::SetInteger(uint32_t key, int32_t value, bool transient) {
    SetScalar(key, transient, [value](TCollectionMember& m) { return m.SetInlineInteger(value); });
}

void XSimpleDictionary::SetNumber(uint32_t key, float value, bool transient) {
    SetScalar(key, transient, [value](TCollectionMember& m) { return m.SetInlineNumber(value); });
}

void XSimpleDictionary::SetName(uint32_t key, uint32_t atom, bool transient) {
    SetScalar(key, transient, [atom](TCollectionMember& m) { return m.SetInlineName(atom); });
}

void XSimpleDictionary::SetDate(uint32_t key, double time, double zone, bool transient) {
    TEntry* entry = Find(key);
    // Only a child date is changed in place, so that clients holding it see the new time. A date
    // stored by SetObject is a reference to someone else's object, and is replaced instead.
    if (entry && entry->member.kind == kMemberChild && entry->member.object) {
        TempRef<ICollectionDate> date;
        if (date.AcquireFrom(entry->member.object, IID_ICollectionDate)) {
            const bool flagChanged = entry->transient != transient;
            if (flagChanged) {
                entry->transient = transient;
                // The holder is switched before SetDate, so that the date's own notice follows the
                // new flag: a date that turns transient has no holder left to tell.
                if (TSimpleCollectionBase* value = CollectionBaseOf(entry->member.object))
                    value->SetParent(HolderFor(transient));
            }
            date->SetDate(time, zone); // tells through its own holder link when it changed
            if (flagChanged) Changed();
            return;
        }
    }
    const bool existed = entry != nullptr;
    // Read before the flag is overwritten below. A transient date that takes the place of a
    // persistent entry must still tell, because the written form loses that entry.
    const bool wasPersistent = existed && !entry->transient;
    IVLUnknown* made =
        static_cast<ICollectionDate*>(new XSimpleCollectionDate(HolderFor(transient), time, zone));
    bool added = false;
    TEntry* target = nullptr;
    try {
        target = &FindOrAdd(key, &added);
    } catch (...) {
        made->Release();
        throw;
    }
    target->member.SetChild(made);
    target->transient = transient;
    if (!transient || wasPersistent) Changed();
}

IVLUnknown* XSimpleDictionary::SetNew(uint32_t key, int32_t kind, const TGUID& iid,
                                      bool transient) {
    TEntry* entry = Find(key);
    // Both kind and flag must match. Asking for an existing persistent dictionary as transient
    // therefore gives a new, empty one, and the old one is let go with its contents.
    if (entry && entry->transient == transient && entry->member.ReportedKind() == kind)
        return entry->member.Promote(HolderFor(transient), iid);
    const bool wasPersistent = entry && !entry->transient;
    IVLUnknown* made = CreateObject(kind, IID_IVLUnknown, HolderFor(transient));
    bool added = false;
    TEntry* target = nullptr;
    try {
        target = &FindOrAdd(key, &added);
    } catch (...) {
        if (made) made->Release();
        throw;
    }
    target->member.SetChild(made);
    target->transient = transient;
    if (!transient || wasPersistent) Changed();
    // Null when CreateObject made nothing for the kind or the object lacks `iid`; the entry exists
    // all the same.
    return target->member.object ? target->member.object->AcquireInterface(iid) : nullptr;
}

void XSimpleDictionary::SetCopy(uint32_t key, IVLUnknown* value, bool transient) {
    if (!value) ThrowError(kStatusMissing);
    TempRef<ICollectionObject> object;
    if (!object.AcquireFrom(value, IID_ICollectionObject)) {
        // Not a collection value: kept as a reference, always transient.
        SetObject(key, value);
        return;
    }
    // A null value is not stored as a member: copying one removes the key.
    if (object->Kind() == kCollectionKindNull) {
        Remove(key);
        return;
    }
    TEntry* entry = Find(key);
    if (entry && (entry->member.kind == kCollectionKindBoolean ||
                  entry->member.kind == kCollectionKindInteger ||
                  entry->member.kind == kCollectionKindNumber ||
                  entry->member.kind == kCollectionKindName)) {
        // An inline member may take the copy in place (no change when it is equal).
        const int32_t kind = object->Kind();
        if (kind == kCollectionKindBoolean || kind == kCollectionKindInteger ||
            kind == kCollectionKindNumber || kind == kCollectionKindName) {
            const bool flagChanged = entry->transient != transient;
            entry->transient = transient;
            const bool valueChanged = CopyValueInto(entry->member, value, HolderFor(transient));
            if (flagChanged || (valueChanged && !transient)) Changed();
            return;
        }
    }
    // Built apart first: the source may be this very entry's member.
    TMemberHolder built;
    // For example, a dictionary copied onto its own key: clearing the entry first could destroy
    // the source before it was read.
    CopyValueInto(built.member, value, HolderFor(transient));
    bool added = false;
    entry = &FindOrAdd(key, &added);
    const bool flagChanged = !added && entry->transient != transient;
    TCollectionMember old = entry->member;
    // Emptying `built` hands its member over, so that the entry alone owns it.
    entry->member = std::exchange(built.member, TCollectionMember{});
    entry->transient = transient;
    old.Clear();
    // The old and new values are not compared on this path, so a persistent copy tells even when
    // it equals what it replaced.
    if (flagChanged || !transient) Changed();
}

void XSimpleDictionary::SetObject(uint32_t key, IVLUnknown* object) {
    bool added = false;
    TEntry* entry = Find(key);
    const bool wasPersistent = entry && !entry->transient;
    // Taken before the old member is cleared: if the same object is set again, the entry's
    // reference may be its last. A null object is accepted and stored as an empty reference.
    if (object) object->AddRef();
    try {
        entry = &FindOrAdd(key, &added);
    } catch (...) {
        if (object) object->Release();
        throw;
    }
    TCollectionMember old = entry->member;
    entry->member = TCollectionMember{};
    entry->member.object = object;
    entry->member.kind = kMemberReference;
    entry->transient = true;
    // Runs once the entry is complete, since the release may call back into this dictionary.
    old.Clear();
    if (wasPersistent) Changed();
}

void XSimpleDictionary::Remove(uint32_t key) {
    auto found = positions.find(key);
    if (found == positions.end()) return;
    // The position is passed by value, so it stays valid when RemoveAtPosition erases the index
    // element that `found` refers to. The notice that follows does not depend on the entry's
    // transient flag, unlike in the setters; a missing key gives none.
    RemoveAtPosition(found->second);
    Changed();
}

} // namespace Sorvex
